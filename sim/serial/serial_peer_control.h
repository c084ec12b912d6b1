// Scripting a simulated serial device (sim/serial/velmora-serial-peer) from a
// program that runs in the same Wine prefix. The device's control folder is
// <prefix>/velmora-serial/port-N, reached through Z: (the prefix's Unix path is
// in VELMORA_PREFIX, which the test runner exports).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

class SerialPeer {
public:
    explicit SerialPeer(int com) {
        char prefix[1024] = {};
        DWORD n = GetEnvironmentVariableA("VELMORA_PREFIX", prefix, sizeof prefix);
        if (n == 0 || n >= sizeof prefix) return;
        std::string dir = std::string("Z:") + prefix + "/velmora-serial/port-" + std::to_string(com);
        for (char& c : dir)
            if (c == '/') c = '\\';
        m_dir = dir;
    }

    // The device runs (its control folder exists).
    bool available() const {
        if (m_dir.empty()) return false;
        DWORD a = GetFileAttributesA(m_dir.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }

    const std::string& dir() const { return m_dir; }

    // Hands one JSON control object to the device and waits until it was applied.
    bool control(const std::string& json, DWORD timeout_ms = 10000) {
        m_error.clear();
        if (!available()) return fail("no control folder " + m_dir);
        static LONG counter = 0;
        char name[64];
        std::snprintf(name, sizeof name, "%08lx-%06ld-%010lu", GetCurrentProcessId(), InterlockedIncrement(&counter),
                      GetTickCount());
        std::string tmp = m_dir + "\\tmp-" + name;
        std::string ctl = m_dir + "\\ctl-" + name + ".json";
        std::string ack = m_dir + "\\ack-" + name;
        HANDLE f = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return fail("cannot create " + tmp, GetLastError());
        DWORD written = 0;
        BOOL ok = WriteFile(f, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
        CloseHandle(f);
        if (!ok || written != json.size()) return fail("cannot write " + tmp, GetLastError());
        // The Wine server renames the file and then looks the new name up again.
        // When the device has taken the file and deleted it in between, the call
        // fails (error 8) although the file was handed over, and a repeat fails
        // with error 2 as the temporary file is gone. So a failed rename whose
        // temporary file is gone counts as done (the device's answer confirms
        // it); one that left the temporary file in place is tried again.
        bool handed = false;
        DWORD code = 0;
        for (int attempt = 0; attempt < 20 && !handed; ++attempt) {
            if (MoveFileExA(tmp.c_str(), ctl.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                handed = true;
            } else {
                code = GetLastError();
                handed = GetFileAttributesA(tmp.c_str()) == INVALID_FILE_ATTRIBUTES &&
                         GetLastError() == ERROR_FILE_NOT_FOUND;
                if (!handed) Sleep(20);
            }
        }
        if (!handed) {
            DeleteFileA(tmp.c_str());
            return fail("cannot rename to " + ctl, code);
        }
        DWORD start = GetTickCount();
        while (GetTickCount() - start < timeout_ms) {
            std::string status;
            if (read_file(ack, &status) && !status.empty()) {
                DeleteFileA(ack.c_str());
                if (status == "ok") return true;
                return fail("device: " + status);
            }
            Sleep(5);
        }
        // Not applied later behind the caller's back.
        DeleteFileA(ctl.c_str());
        return fail("no answer from the device for " + ctl);
    }

    // Why the last control failed.
    const std::string& last_error() const { return m_error; }

    bool send(const std::string& text) { return control("{\"send\": " + quote(text) + "}"); }
    bool configure(const std::string& json_object) { return control("{\"config\": " + json_object + "}"); }
    bool clear_received() { return control("{\"clear_rx\": true}"); }

    // Offline: opening the port fails as for an absent device (a handle already
    // open keeps working); online: it opens again.
    bool set_online(bool online) { return control(online ? "{\"online\": true}" : "{\"online\": false}"); }
    // Offline now, online again after ms milliseconds: a device that appears late.
    bool online_after(DWORD ms) { return control("{\"online_after_ms\": " + std::to_string(ms) + "}"); }

    // Whether a program holds the device open: 1 open, 0 closed, -1 the device
    // did not report (last_error tells why).
    int open_state() { return report_flag("\"open\": "); }
    // Whether the device is online: 1, 0, or -1 as above.
    int online_state() { return report_flag("\"online\": "); }
    // Waits until the device is open (or closed); false after timeout_ms.
    bool wait_open_state(bool open, DWORD timeout_ms) {
        DWORD start = GetTickCount();
        for (;;) {
            if (open_state() == (open ? 1 : 0)) return true;
            if (GetTickCount() - start >= timeout_ms) return false;
            Sleep(50);
        }
    }

    // Everything the device received since the last clear.
    std::string received() const {
        std::string text;
        read_file(m_dir + "\\rx.log", &text);
        return text;
    }

    // Waits until the received text contains needle.
    bool wait_received(const std::string& needle, DWORD timeout_ms) const {
        DWORD start = GetTickCount();
        for (;;) {
            if (received().find(needle) != std::string::npos) return true;
            if (GetTickCount() - start >= timeout_ms) return false;
            Sleep(10);
        }
    }

    // A JSON string literal of 8-bit text (each byte one character).
    static std::string quote(const std::string& text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }

private:
    int report_flag(const std::string& key) {
        if (!control("{\"report\": true}")) return -1;
        std::string state;
        if (!read_file(m_dir + "\\state.json", &state)) {
            fail("no state.json in " + m_dir);
            return -1;
        }
        size_t at = state.find(key);
        if (at == std::string::npos) {
            fail("no " + key + " in " + state);
            return -1;
        }
        return state.compare(at + key.size(), 4, "true") == 0 ? 1 : 0;
    }

    static bool read_file(const std::string& path, std::string* out) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return false;
        out->clear();
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
        CloseHandle(f);
        return true;
    }

    bool fail(const std::string& what, DWORD code = 0) {
        m_error = what;
        if (code) m_error += " (error " + std::to_string(code) + ")";
        return false;
    }

    std::string m_dir;
    std::string m_error;
};
