// A file's bytes as they are on disk, for the tests that compare files before and after.
#pragma once

#include <windows.h>

#include <string>

namespace testfiles {

// The whole file (empty when it cannot be read).
inline std::string FileBytes(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[8192];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    ::CloseHandle(h);
    return out;
}

}  // namespace testfiles
