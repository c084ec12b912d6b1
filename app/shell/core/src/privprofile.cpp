#include "shellcore/privprofile.h"

#include "shellcore/sysutil.h"

#include <cwchar>
#include <cwctype>

namespace QOR {

HRESULT CPrivProfile::GetString(const wchar_t* section, const wchar_t* key, std::wstring& out,
                                const wchar_t* def) const {
  // One character more than kept, to tell a text of 255 characters from a longer one.
  wchar_t buf[kTextChars + 1];
  DWORD n = GetPrivateProfileStringW(section, key, def ? def : L"", buf, kTextChars + 1, m_path.c_str());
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
  out = static_cast<int>(GetPrivateProfileIntW(section, key, def, m_path.c_str()));
  return S_OK;
}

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
