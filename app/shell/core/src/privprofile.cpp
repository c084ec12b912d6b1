/*
 * Reads INI files, either from a copy of the whole file held in memory or through the Windows
 * profile calls. CProfileText::Load decodes the bytes, Parse splits them into sections and keys,
 * and its getters search that result. CPrivProfile uses such a copy once ReadWhole has succeeded
 * and otherwise asks Windows on each call, so both routes are meant to give the same answers. A
 * change in the file after ReadWhole is not seen until ReadWhole runs again.
 */
#include "shellcore/privprofile.h"

#include "shellcore/sysutil.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace QOR {

namespace {

// 0x1A is the old Ctrl-Z end-of-file mark; counting it as a blank keeps it out of names and
// values.
bool ProfileSpace(wchar_t c) { return iswspace(c) || c == 0x1A; }

// The file's bytes as text, by its byte-order mark as the profile calls read it.
std::wstring DecodeProfileBytes(const std::string& bytes) {
  // Converts in two passes: the first call measures the text, the second fills a string of that
  // length. The length is passed in, so the bytes need no terminator.
  auto widen = [](UINT codePage, const char* p, int n) {
    std::wstring w;
    if (n <= 0) return w;
    int len = MultiByteToWideChar(codePage, 0, p, n, nullptr, 0);
    if (len <= 0) return w;
    w.resize(static_cast<size_t>(len));
    MultiByteToWideChar(codePage, 0, p, n, &w[0], len);
    return w;
  };
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return widen(CP_UTF8, bytes.data() + 3, static_cast<int>(n - 3));
  // UTF-16 in either byte order: the bytes 00 41 after a FE FF mark and 41 00 after FF FE both
  // give 0x0041. An odd last byte is dropped.
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    bool big = b[0] == 0xFE;
    std::wstring w;
    w.reserve(n / 2);
    for (size_t i = 2; i + 1 < n; i += 2)
      w.push_back(static_cast<wchar_t>(big ? (b[i] << 8) | b[i + 1] : b[i] | (b[i + 1] << 8)));
    return w;
  }
  // Without a mark the bytes are taken as text in the system's ANSI code page.
  return widen(CP_ACP, bytes.data(), static_cast<int>(n));
}

// Compares without regard to case. The lengths are compared first because wanted may run on past
// len, as a trimmed name does.
bool SameName(const std::wstring& name, const wchar_t* wanted, size_t len) {
  return name.size() == len && _wcsnicmp(name.c_str(), wanted, len) == 0;
}

// A name asked for, without the blanks around it.
const wchar_t* Trimmed(const wchar_t* s, size_t& len) {
  while (ProfileSpace(*s)) ++s;
  len = wcslen(s);
  while (len > 0 && ProfileSpace(s[len - 1])) --len;
  return s;
}

}  // namespace

// Drops the old content first, so after a failure there are no sections left and lookups fall back
// to their defaults. The sharing flags let other programs write, rename or delete the file while
// it is open here.
bool CProfileText::Load(const std::wstring& path) {
  m_sections.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart < kMaxFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read, without a ReadFile call. Trimming to the bytes really read
    // covers a file that shrank after its size was taken.
    ok = bytes.empty() || (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) != FALSE);
    bytes.resize(got);
  }
  CloseHandle(h);
  if (!ok) return false;
  Parse(DecodeProfileBytes(bytes));
  return true;
}

// Works line by line; a run of CR and LF characters ends one line, so blank lines vanish. The
// unnamed first section also ensures that m_sections.back() exists for keys that come before a
// header.
void CProfileText::Parse(const std::wstring& text) {
  m_sections.clear();
  m_sections.push_back(Section());  // the lines before the first section header
  const wchar_t* p = text.c_str();
  const wchar_t* end = p + text.size();
  while (p < end) {
    const wchar_t* start = p;
    while (p < end && *p != L'\n' && *p != L'\r') ++p;
    const wchar_t* stop = p;
    while (p < end && (*p == L'\n' || *p == L'\r')) ++p;
    while (start < stop && ProfileSpace(*start)) ++start;
    while (stop > start && ProfileSpace(stop[-1])) --stop;
    if (start >= stop) continue;
    if (*start == L'[') {
      // The name runs to the last ']' of the line; a line without one reads as a key.
      size_t len = static_cast<size_t>(stop - start);
      while (len > 0 && start[len - 1] != L']') --len;
      // For "[ Main ] x" the text up to the last ']' is nine characters less the tail, and
      // trimming inside the brackets leaves "Main". What follows the bracket is ignored.
      if (len > 0) {
        // The name without the blanks inside the brackets.
        const wchar_t* b = start + 1;
        const wchar_t* e = start + len - 1;
        while (b < e && ProfileSpace(*b)) ++b;
        while (e > b && ProfileSpace(e[-1])) --e;
        Section s;
        s.name.assign(b, e);
        m_sections.push_back(std::move(s));
        continue;
      }
    }
    Key k;
    const wchar_t* nameEnd = stop;
    // The first '=' divides name and value, so "a = b=c" gives the name "a" and the value "b=c". A
    // line without '=' becomes a key with hasValue false, for which GetString gives the default.
    const wchar_t* eq = std::find(start, stop, L'=');
    if (eq != stop) {
      nameEnd = eq;
      while (nameEnd > start && ProfileSpace(nameEnd[-1])) --nameEnd;
      const wchar_t* v = eq + 1;
      while (v < stop && ProfileSpace(*v)) ++v;
      k.hasValue = true;
      k.value.assign(v, stop);
    }
    k.name.assign(start, nameEnd);
    // An unnamed key directly after another unnamed key is dropped, as the profile calls do.
    std::vector<Key>& keys = m_sections.back().keys;
    if (!k.name.empty() || keys.empty() || !keys.back().name.empty()) keys.push_back(std::move(k));
  }
}

// Returns the first match for a key, so a later duplicate is never reached. The pointer leads into
// m_sections and ends with the next Load or Parse. Neither name may be null; GetString checks that
// before calling.
const CProfileText::Key* CProfileText::Find(const wchar_t* section, const wchar_t* key) const {
  size_t secLen = 0, keyLen = 0;
  section = Trimmed(section, secLen);
  key = Trimmed(key, keyLen);
  for (const Section& s : m_sections) {
    if (!SameName(s.name, section, secLen)) continue;
    for (const Key& k : s.keys) {
      if (SameName(k.name, key, keyLen)) return &k;
    }
    return nullptr;  // only the first section of a name counts
  }
  return nullptr;
}

// Returns the number of characters written, without the terminator, and cuts a value that does not
// fit.
DWORD CProfileText::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* buf,
                              DWORD size) const {
  if (!buf || size == 0) return 0;
  std::wstring fallback = def ? def : L"";
  while (fallback.size() > 1 && fallback.back() == L' ') fallback.pop_back();
  const Key* k = section && key ? Find(section, key) : nullptr;
  const std::wstring& value = k && k->hasValue ? k->value : fallback;
  // One pair of enclosing quotes is dropped; the closing one only when it was copied.
  const wchar_t* v = value.c_str();
  size_t len = value.size();
  // With size 256, the value "abc" in double quotes has len 5. Skipping the opening quote leaves
  // four characters to copy, and the closing quote is then cut from the buffer, so 3 is returned.
  bool quoted = len >= 2 && (v[0] == L'\'' || v[0] == L'"') && v[len - 1] == v[0];
  if (quoted) {
    ++v;
    --len;
  }
  size_t copied = len < size - 1 ? len : size - 1;
  wmemcpy(buf, v, copied);
  buf[copied] = L'\0';
  if (quoted && size >= len && copied > 0) buf[--copied] = L'\0';
  return static_cast<DWORD>(copied);
}

// A missing key and an empty value both give def, but a value that starts with no digit gives 0.
// Reading stops at the first character that is no digit of the base: "12abc" gives 12 and "0x1F"
// gives 1 * 16 + 15 = 31. Large numbers wrap, as the total is unsigned.
UINT CProfileText::GetInt(const wchar_t* section, const wchar_t* key, int def) const {
  wchar_t buf[30];
  if (GetString(section, key, L"", buf, 30) == 0) return static_cast<UINT>(def);
  const wchar_t* p = buf;
  while (*p && *p <= L' ') ++p;
  bool minus = false;
  if (*p == L'+' || *p == L'-') minus = *p++ == L'-';
  unsigned base = 10;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'o' || p[1] == L'b')) {
    base = p[1] == L'x' ? 16 : (p[1] == L'o' ? 8 : 2);
    p += 2;
  }
  UINT total = 0;
  for (; *p; ++p) {
    unsigned digit;
    if (*p >= L'0' && *p <= L'9') digit = static_cast<unsigned>(*p - L'0');
    else if (*p >= L'a' && *p <= L'z') digit = static_cast<unsigned>(*p - L'a' + 10);
    else if (*p >= L'A' && *p <= L'Z') digit = static_cast<unsigned>(*p - L'A' + 10);
    else break;
    if (digit >= base) break;
    total = total * base + digit;
  }
  return minus ? 0u - total : total;
}

// Fills a new object and puts it in m_text only after a successful load. On failure m_text is
// cleared, so the getters go back to the Windows calls instead of using an older copy.
bool CPrivProfile::ReadWhole() {
  auto text = std::make_shared<CProfileText>();
  if (!text->Load(m_path)) {
    m_text.reset();
    return false;
  }
  m_text = std::move(text);
  return true;
}

HRESULT CPrivProfile::GetString(const wchar_t* section, const wchar_t* key, std::wstring& out,
                                const wchar_t* def) const {
  // One character more than kept, to tell a text of 255 characters from a longer one.
  wchar_t buf[kTextChars + 1];
  DWORD n = m_text ? m_text->GetString(section, key, def ? def : L"", buf, kTextChars + 1)
                   : GetPrivateProfileStringW(section, key, def ? def : L"", buf, kTextChars + 1, m_path.c_str());
  // A longer text still comes back, cut to kTextChars - 1 characters, with the ERROR_MORE_DATA
  // result to tell the caller.
  bool cut = n >= kTextChars;
  if (cut) n = kTextChars - 1;
  buf[n] = L'\0';
  out.assign(buf, n);
  return cut ? HRESULT_FROM_WIN32(ERROR_MORE_DATA) : S_OK;
}

HRESULT CPrivProfile::GetBool(const wchar_t* section, const wchar_t* key, bool& out) const {
  out = false;
  std::wstring text;
  HRESULT hr = GetString(section, key, text, L"");
  out = StringToBool(text);
  return hr;
}

HRESULT CPrivProfile::GetInt(const wchar_t* section, const wchar_t* key, int& out, int def) const {
  out = static_cast<int>(m_text ? m_text->GetInt(section, key, def)
                                : GetPrivateProfileIntW(section, key, def, m_path.c_str()));
  return S_OK;
}

// Turns a delimited list such as "0x1F, 20" into 31 and 32. After E_INVALIDARG, out may hold the
// pieces that came before the bad one, so the result has to be checked before out is used.
HRESULT CPrivProfile::GetHexList(const std::wstring& text, std::vector<int>& out, const wchar_t* delims) const {
  std::vector<std::wstring> pieces;
  SplitString(text, delims, pieces);
  out.clear();
  if (pieces.size() > kMaxHexItems) return E_INVALIDARG;
  out.reserve(pieces.size());
  for (const auto& raw : pieces) {
    // Blanks around a piece are allowed; inside it only hex digits (after an optional 0x).
    size_t b = 0, e = raw.size();
    while (b < e && iswspace(raw[b])) ++b;
    while (e > b && iswspace(raw[e - 1])) --e;
    std::wstring p = raw.substr(b, e - b);
    size_t digits = 0;
    if (p.size() > 2 && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) digits = 2;
    // Catches a piece that held only blanks. A bare "0x" is too short to count as a prefix and
    // fails on its 'x' in the loop below.
    if (digits == p.size()) return E_INVALIDARG;
    for (size_t i = digits; i < p.size(); ++i) {
      if (!iswxdigit(p[i])) return E_INVALIDARG;
    }
    if (p.size() - digits > 8) return E_INVALIDARG;
    out.push_back(HexStringToInt(p));
  }
  return S_OK;
}

}  // namespace QOR

// Runs of delimiters give no empty pieces: "1,,2;" split at ",;" gives "1" and "2". With null
// delims the whole text is one piece. Since out is cleared first, text must not be one of its
// elements.
void SplitString(const std::wstring& text, const wchar_t* delims, std::vector<std::wstring>& out) {
  out.clear();
  const wchar_t* d = delims ? delims : L"";
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && wcschr(d, text[i]) && text[i] != L'\0') ++i;
    size_t start = i;
    while (i < text.size() && !(wcschr(d, text[i]) && text[i] != L'\0')) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
}
