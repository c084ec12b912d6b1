// Small helpers of the shell core's tests: a scratch folder and INI files in it.
#pragma once

#include <windows.h>

#include <string>

namespace testutil {

// A fresh folder under TEMP, removed with its files when the object ends.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%lsshellcore_%lu_%ld", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_path = name;
    CreateDirectoryW(m_path.c_str(), nullptr);
  }
  ~TempDir() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((m_path + L"\\" + fd.cFileName).c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(m_path.c_str());
  }
  const std::wstring& path() const { return m_path; }
  std::wstring file(const wchar_t* name) const { return m_path + L"\\" + name; }

 private:
  std::wstring m_path;
};

// Writes 8-bit text as the file's whole content.
inline bool WriteFileText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == text.size();
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::wstring ReadIniText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                                const wchar_t* def = L"<missing>") {
  wchar_t buf[1024];
  GetPrivateProfileStringW(section, key, def, buf, 1024, path.c_str());
  return buf;
}

// The folder of the running test program, with "\".
inline std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p = buf;
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

}  // namespace testutil
