/*
 * Translates between the numbers used for the programmable buttons, and reads and writes their key
 * map. BindingOfRow turns a row of the page into a binding, FunidOfBinding finds the function
 * stored for it, and EntryForFunid turns that into a list entry; FunidForEntry goes the other way.
 * Rows, bindings and funids count from 1, entries from 0. The host, the picker and the Fn set live
 * in file-level variables, and the functions here also work while no host or picker is set.
 */
#include "ProgramButtons.h"

#include "settings_resource.h"

#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

#include <shlobj.h>

namespace progbuttons {

namespace {

// The order carries meaning: entry i stands for funid i + 1, so Task Manager at index 5 is funid
// 6. Moving a name would change what saved key maps show.
const wchar_t* g_entries[kEntryCount] = {
    L"Open explore",     L"Velmora home", L"Velmora System Setting", L"Velmora Vehicle Status",
    L"Open Tarquell web site", L"Task Manager", L"Brightness Up", L"Brightness Down",
    L"Volume Up",        L"Volume Down",  L"Up Key",                 L"Down Key",
    L"Left Key",         L"Right Key",    L"Enter Key",              L"Tab Key",
    L"Delete Key",       L"User Defined Command",
};

bool g_fnSetOn = false;
KeyMapHost* g_host = nullptr;
ProgramPicker g_picker;

}  // namespace

Layout LayoutFor(int hardType) {
    switch (hardType) {
        case 0: return Layout::HX4400;
        case 3:
        case 4: return Layout::LP5100;
        default: return Layout::None;
    }
}

int RowCount(Layout layout) {
    switch (layout) {
        case Layout::HX4400: return kHxRows;
        case Layout::LP5100: return kLpRows;
        default: return 0;
    }
}

// Row 2 is binding 2, but kLpRows + 2 on the LP5100 layout with the Fn set on. 0 means no such
// row; FunidOfBinding answers it with 0 and FunidForEntry with -1.
int BindingOfRow(Layout layout, int row, bool fnSetOn) {
    if (row < 1 || row > RowCount(layout)) return 0;
    return (layout == Layout::LP5100 && fnSetOn) ? row + kLpRows : row;
}

bool IsRowUserFunction(Layout layout, int row, int funid) {
    if (row < 1 || row > RowCount(layout)) return false;
    if (funid == kUserFunctionBase + row) return true;
    // The LP5120/LP5110 rows show both of their buttons' functions in either Fn set.
    return layout == Layout::LP5100 && funid == kUserFunctionBase + kLpRows + row;
}

int EntryForFunid(Layout layout, int row, int funid) {
    if (IsRowUserFunction(layout, row, funid)) return kUserDefinedEntry;
    if (funid >= 1 && funid <= kEntryCount) return funid - 1;
    return -1;
}

// A user-defined command gets a number made from its binding, so each button has its own; the
// other entries have one funid whatever the button.
int FunidForEntry(int entry, int binding) {
    if (binding < 1 || binding > kMaxButton) return -1;
    if (entry == kUserDefinedEntry) return kUserFunctionBase + binding;
    if (entry >= 0 && entry < kUserDefinedEntry) return entry + 1;
    return -1;
}

// Reads the first key set only. A binding past its end gives 0, as an empty map does.
int FunidOfBinding(const KeyMap& map, int binding) {
    if (map.kKeySets.empty() || binding < 1) return 0;
    const auto& set = map.kKeySets.front();
    if (static_cast<size_t>(binding) > set.size()) return 0;
    return set[static_cast<size_t>(binding - 1)].funid;
}

const wchar_t* EntryText(int entry) { return (entry >= 0 && entry < kEntryCount) ? g_entries[entry] : L""; }

// Changes only the shown names of entries 10 to 13 (Up, Down, Left and Right); their funids stay
// 11 to 14.
void UseCustomerKeyNames() {
    g_entries[10] = L"F1 Key";
    g_entries[11] = L"F4 Key";
    g_entries[12] = L"F5 Key";
    g_entries[13] = L"F10 Key";
}

bool FnSetOn() { return g_fnSetOn; }
void SetFnSetOn(bool on) { g_fnSetOn = on; }

std::wstring KeySection(int binding) { return L"KeyDef1-" + std::to_wstring(binding); }
std::wstring FunSection(int funid) { return L"FunDef" + std::to_wstring(funid); }

bool KeyMapFileExists() {
    DWORD attr = ::GetFileAttributesW(GetKmConfigPath().c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteKeyMapValue(const std::wstring& section, const wchar_t* key, const std::wstring& value) {
    std::wstring path = GetKmConfigPath();
    // WritePrivateProfileStringW would create a missing file, leaving a key map with this single
    // value in it.
    if (!KeyMapFileExists()) {
        TraceOut(L"WriteKeyMapValue: no key map at [%ls], [%ls] %ls not written", path.c_str(), section.c_str(), key);
        return false;
    }
    if (!::WritePrivateProfileStringW(section.c_str(), key, value.c_str(), path.c_str())) {
        TraceOut(L"WriteKeyMapValue: [%ls] %ls not written to [%ls] (%lu)", section.c_str(), key, path.c_str(),
                 ::GetLastError());
        return false;
    }
    return true;
}

// A profile value is a single line, so the text ends at its first line break and is then cut to
// kKeyMapTextMax.
std::wstring DescriptionForKeyMap(const std::wstring& text) {
    std::wstring line = text.substr(0, text.find_first_of(L"\r\n"));
    if (line.size() > kKeyMapTextMax) line.resize(kKeyMapTextMax);
    return line;
}

// A command is refused where a description is cut, since a shortened command would be a different
// one.
bool CommandFitsKeyMap(const std::wstring& command) {
    return command.size() <= kKeyMapTextMax && command.find_first_of(L"\r\n") == std::wstring::npos;
}

// The host is not owned: it must stay alive until another host or null is set.
void SetKeyMapHost(KeyMapHost* host) { g_host = host; }

// Does not return null: without a host or a snapshot the caller gets an empty map. The shared
// pointer keeps a snapshot alive for as long as the caller holds it.
std::shared_ptr<const KeyMap> HostKeyMap() {
    if (g_host) {
        if (auto map = g_host->KeyMapSnapshot()) return map;
    }
    return std::make_shared<const KeyMap>();
}

void HostReloadKeyMap() {
    if (g_host) g_host->ReloadKeyMap();
}

int HostHardType() { return g_host ? g_host->HardType() : 0; }

void SetProgramPicker(ProgramPicker picker) { g_picker = std::move(picker); }

namespace {

std::wstring LoadText(UINT id) {
    wchar_t buf[512];
    int n = ::LoadStringW(AfxGetResourceHandle(), id, buf, 512);
    return n > 0 ? std::wstring(buf, static_cast<size_t>(n)) : std::wstring();
}

// The first folder the file-open dialog of the editor shows.
const wchar_t kPickerFirstFolder[] = L"C:\\";

// The file-open dialog of the editor: programs, shortcuts or any file, starting at the
// system drive's root, with Program Files and the Start menu among its places.
INT_PTR FileDialogPicker(CWnd* owner, std::wstring& path) {
    std::wstring filter = LoadText(IDS_PROGRAM_FILE_FILTER);
    std::wstring title = LoadText(IDS_PROGRAM_FILE_TITLE);
    CFileDialog dlg(TRUE, L"exe", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING,
                    filter.empty() ? nullptr : filter.c_str(), owner);
    // m_ofn keeps only the pointer, so title has to live until DoModal returns.
    dlg.m_ofn.lpstrTitle = title.c_str();
    dlg.m_ofn.lpstrInitialDir = kPickerFirstFolder;
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_StartMenu}) {
        PWSTR folder = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &folder)) && folder) dlg.AddPlace(folder, FALSE);
        ::CoTaskMemFree(folder);
    }
    INT_PTR r = dlg.DoModal();
    if (r == IDOK) path = dlg.GetPathName().str();
    return r;
}

}  // namespace

INT_PTR PickProgram(CWnd* owner, std::wstring& path) {
    return g_picker ? g_picker(owner, path) : FileDialogPicker(owner, path);
}

void PrepareProgramPicker() {
    if (!g_picker) CFileDialog::Prepare(kPickerFirstFolder);
}

}  // namespace progbuttons
