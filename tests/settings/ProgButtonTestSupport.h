// Fixture of the programmable-buttons page and editor tests: a stand-in for the hot-key
// window (its key map loaded from the public folder's km_config.ini, the reload, the
// HardType), key maps written as the program's defaults are (UTF-16 with a byte-order
// mark), and the file read back as bytes and as text.
#pragma once

#include "../support/FileBytes.h"
#include "HU_SysProgButtonsOtherDlg.h"
#include "HU_SysProgramButtonDlg.h"
#include "ProgramButtons.h"
#include "SettingsTestSupport.h"
#include "settings_resource.h"

#include <shellcore/keymap.h>
#include <shellcore/sysutil.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace ptest {

using namespace stest;

class TestKeyMapHost : public progbuttons::KeyMapHost {
public:
    std::shared_ptr<const KeyMap> KeyMapSnapshot() const override { return store.Snapshot(); }
    void ReloadKeyMap() override {
        store.Reload(GetKmConfigPath());
        ++reloads;  // counted once the new map is in place
    }
    int HardType() const override { return hardType; }

    KeyMapStore store;
    std::atomic<int> reloads{0};
    int hardType = 0;
};

inline std::wstring KeyMapPath() { return GetKmConfigPath(); }

inline std::string ReadBytes(const std::wstring& path) { return testfiles::FileBytes(path); }

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    ::CloseHandle(h);
    return ok && n == bytes.size();
}

inline bool HasUtf16Bom(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// The file's text (UTF-16LE after its byte-order mark).
inline std::wstring TextOfBytes(const std::string& bytes) {
    std::wstring t;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        t += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return t;
}

inline bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return WriteBytes(path, bytes);
}

// A key map like the models' defaults: functions 1 to `functions` (1 to 17 inner commands
// and keys, 18 and up user-defined programs), one key set whose bindings have the funids
// given (scan codes 0x55 up). Laid out as Wine's profile writer writes a file (no blank
// lines), so that a write that changes one value changes nothing else byte for byte.
inline std::wstring KeyMapText(int functions, const std::vector<int>& funids) {
    std::wstring t = L"; test key map\r\n[HK_Config]\r\nFunctionNumber=" + std::to_wstring(functions) +
                     L"\r\nHardButtons=" + std::to_wstring(funids.size()) + L"\r\nFnSets=1\r\n";
    for (int i = 1; i <= functions; ++i) {
        bool user = i >= 18;
        t += L"[FunDef" + std::to_wstring(i) + L"]\r\nname=" +
             (user ? L"User Defined Command " + std::to_wstring(i - 17) : L"Function " + std::to_wstring(i)) +
             L"\r\ntype=" + (user ? L"2" : L"1") + L"\r\ndescpt=" + (user ? L"" : L"Inner " + std::to_wstring(i)) +
             L"\r\ncmd=" + (user ? L"" : L"switchutility_home") + L"\r\npara=\r\navl=true\r\n";
    }
    for (size_t k = 0; k < funids.size(); ++k) {
        wchar_t code[8];
        swprintf(code, 8, L"%X", static_cast<unsigned>(0x55 + k));
        t += L"[KeyDef1-" + std::to_wstring(k + 1) + L"]\r\nfunid=" + std::to_wstring(funids[k]) + L"\r\ndescpt=F" +
             std::to_wstring(k + 1) + L"\r\nscancode=" + code + L"\r\nfn=1\r\n";
    }
    return t;
}

// The text with key's value in [section] replaced (the line "key=..." of that section).
inline std::wstring WithValue(std::wstring text, const std::wstring& section, const std::wstring& key,
                              const std::wstring& value) {
    size_t s = text.find(L"[" + section + L"]\r\n");
    if (s == std::wstring::npos) return L"<no section " + section + L">";
    size_t k = text.find(L"\r\n" + key + L"=", s);
    size_t next = text.find(L"\r\n[", s + 1);
    if (k == std::wstring::npos || (next != std::wstring::npos && k > next)) return L"<no key " + key + L">";
    size_t v = k + 2 + key.size() + 1;
    size_t e = text.find(L"\r\n", v);
    return text.replace(v, e - v, value);
}

inline size_t CountOf(const std::wstring& text, const std::wstring& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::wstring::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

inline std::string Utf8(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

class ProgButtonTest : public SettingsTest {
protected:
    static void SetUpTestSuite() {
        SettingsTest::SetUpTestSuite();
        InitPaths();  // the public folder, where the key map lives
        progbuttons::SetKeyMapHost(&host());
    }

    static TestKeyMapHost& host() {
        static TestKeyMapHost h;
        return h;
    }

    void SetUp() override {
        SettingsTest::SetUp();
        progbuttons::SetProgramPicker(nullptr);
        OnUi([] {
            progbuttons::SetFnSetOn(false);
            return 0;
        });
        host().reloads = 0;
    }

    void TearDown() override {
        for (const wchar_t* t : {TITLE_MY_MESSAGEBOX, TITLE_SYS_PROGRAM_BUTTON_OTHER, TITLE_SYS_PROGRAM_BUTTON}) {
            HWND h = AfxFindProcessWindow(t);
            if (h) ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            if (h) uidriver::WaitForNoWindow(t, 5000);
        }
        SettingsTest::TearDown();
        progbuttons::SetProgramPicker(nullptr);
    }

    // A machine of that model (the INI's HardType) with that key map, loaded as the
    // hot-key window loads it at start.
    void Start(int model, const wchar_t* hardTypeText, int hardType, const std::wstring& keyMap,
               const wchar_t* customCode = nullptr) {
        Machine(model, hardTypeText, customCode);
        ASSERT_TRUE(WriteUtf16(KeyMapPath(), keyMap));
        host().hardType = hardType;
        host().store.Replace(KeyMap());
        host().store.Reload(KeyMapPath());
        host().reloads = 0;
    }

    HWND OpenPage() {
        return Open(m_page, TITLE_SYS_PROGRAM_BUTTON,
                    std::function<void(HU_SysProgramButtonDlg*)>(
                        [](HU_SysProgramButtonDlg* p) { p->m_hard_type = progbuttons::HostHardType(); }));
    }

    HWND OpenEditor(int button) {
        return Open(m_editor, TITLE_SYS_PROGRAM_BUTTON_OTHER,
                    std::function<void(HU_SysProgButtonsOtherDlg*)>(
                        [button](HU_SysProgButtonsOtherDlg* e) { e->m_buttonNo = button; }));
    }

    // The funid of binding b in the hot-key window's map now.
    int HostFunid(int binding) { return progbuttons::FunidOfBinding(*host().store.Snapshot(), binding); }

    HU_SysProgramButtonDlg* m_page = nullptr;
    HU_SysProgButtonsOtherDlg* m_editor = nullptr;
};

}  // namespace ptest
