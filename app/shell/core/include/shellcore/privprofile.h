// QOR::CPrivProfile: reader of the key-map file through the private-profile calls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace QOR {

class CPrivProfile {
 public:
  static constexpr size_t kTextChars = 256;  // texts are read up to 255 characters
  static constexpr size_t kMaxHexItems = 32;

  CPrivProfile() = default;
  explicit CPrivProfile(std::wstring path) : m_path(std::move(path)) {}
  virtual ~CPrivProfile() = default;

  void SetPath(const std::wstring& path) { m_path = path; }
  const std::wstring& GetPath() const { return m_path; }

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
};

}  // namespace QOR

// Maximal runs of characters other than delims; no empty pieces.
void SplitString(const std::wstring& text, const wchar_t* delims, std::vector<std::wstring>& out);
