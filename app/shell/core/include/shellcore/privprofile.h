// QOR::CPrivProfile: reader of the key-map file through the private-profile calls, or
// from one read of the whole file (QOR::CProfileText) that answers as those calls do.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace QOR {

// A profile (INI) file read and parsed once. Its answers are those of
// GetPrivateProfileStringW and GetPrivateProfileIntW on the same file, without a
// file access per value: sections and keys match without regard to case and
// surrounding blanks, the first section of a name is the one searched, a value
// loses the blanks around it and one pair of enclosing quotes, and the file's
// text is UTF-16 (either byte order) or UTF-8 with a byte-order mark, else ANSI.
class CProfileText {
 public:
  static constexpr LONGLONG kMaxFileBytes = 4 * 1024 * 1024;  // a larger file is not read

  // Reads the whole file; false (and nothing kept) when it cannot be read.
  bool Load(const std::wstring& path);
  // Parses text that is already wide.
  void Parse(const std::wstring& text);
  // As GetPrivateProfileStringW(section, key, def, buf, size): the characters
  // copied (at most size - 1, with a terminator), the default when the key is absent.
  DWORD GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* buf, DWORD size) const;
  // As GetPrivateProfileIntW: the number the value starts with (decimal, or 0x hex,
  // 0o octal, 0b binary; a sign allowed), def for an absent or empty value.
  UINT GetInt(const wchar_t* section, const wchar_t* key, int def) const;

 private:
  struct Key {
    std::wstring name;
    bool hasValue = false;  // a line without '=' is a key without a value
    std::wstring value;
  };
  struct Section {
    std::wstring name;
    std::vector<Key> keys;
  };
  const Key* Find(const wchar_t* section, const wchar_t* key) const;
  std::vector<Section> m_sections;
};

class CPrivProfile {
 public:
  static constexpr size_t kTextChars = 256;  // texts are read up to 255 characters
  static constexpr size_t kMaxHexItems = 32;

  CPrivProfile() = default;
  explicit CPrivProfile(std::wstring path) : m_path(std::move(path)) {}
  virtual ~CPrivProfile() = default;

  void SetPath(const std::wstring& path) {
    m_path = path;
    m_text.reset();
  }
  const std::wstring& GetPath() const { return m_path; }
  // Reads the whole file once: the reads after it answer from that copy (the same
  // answers, one file access). False when the file cannot be read; the reads then
  // go to the file one by one.
  bool ReadWhole();

  // Reads the text into out. S_OK; a text cut at 255 characters is kept cut
  // and reported as HRESULT_FROM_WIN32(ERROR_MORE_DATA).
  HRESULT GetString(const wchar_t* section, const wchar_t* key, std::wstring& out, const wchar_t* def) const;
  // The text (empty default) through StringToBool; out is false before the read.
  HRESULT GetBool(const wchar_t* section, const wchar_t* key, bool& out) const;
  // GetPrivateProfileInt with def.
  HRESULT GetInt(const wchar_t* section, const wchar_t* key, int& out, int def) const;
  // Splits text at any of delims and reads each piece as hexadecimal. A piece
  // that is not a whole hexadecimal number, or more than kMaxHexItems pieces,
  // fails with E_INVALIDARG; out then holds the pieces read before the fault.
  HRESULT GetHexList(const std::wstring& text, std::vector<int>& out, const wchar_t* delims) const;

 private:
  std::wstring m_path;
  std::shared_ptr<const CProfileText> m_text;
};

}  // namespace QOR

// Maximal runs of characters other than delims; no empty pieces.
void SplitString(const std::wstring& text, const wchar_t* delims, std::vector<std::wstring>& out);
