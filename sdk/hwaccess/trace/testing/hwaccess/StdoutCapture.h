// Tests only: collects what this process, and every library that shares its C run-time,
// writes to standard output while the capture lives. The libraries trace there.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace hwaccess {

class StdoutCapture {
public:
    StdoutCapture() {
        wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"out", 0, file);
        path_ = file;
        std::fflush(stdout);
        saved_ = _dup(_fileno(stdout));
        int fd = _wopen(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
        if (fd >= 0) {
            _dup2(fd, _fileno(stdout));
            _close(fd);
        }
    }
    ~StdoutCapture() {
        Stop();
        DeleteFileW(path_.c_str());
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Ends the capture (once) and returns the bytes written, as written.
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            _dup2(saved_, _fileno(stdout));
            _close(saved_);
            saved_ = -1;
            if (FILE *f = _wfopen(path_.c_str(), L"rb")) {
                char buf[4096];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                    text_.append(buf, n);
                std::fclose(f);
            }
        }
        return text_;
    }

private:
    std::wstring path_;
    int saved_ = -1;
    std::string text_;
};

}  // namespace hwaccess
