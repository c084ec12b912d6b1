// The application object and loop, worker threads, the event object, text, file dialog.
#include "afx_state.h"

#include <commctrl.h>
#include <dlgs.h>
#include <process.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <mutex>

using namespace afx_detail;

namespace {
CWinApp* g_app = nullptr;
HANDLE g_displayOpener = nullptr;

DWORD WINAPI OpenDisplay(LPVOID) {
    if (HDC dc = ::GetDC(nullptr)) ::ReleaseDC(nullptr, dc);
    // The common controls stated so far load here too, beside start-up, so the first
    // dialog finds them ready.
    AfxEnsureCommonControls();
    return 0;
}

void WaitForDisplayOpener() {
    if (!g_displayOpener) return;
    ::WaitForSingleObject(g_displayOpener, INFINITE);
    ::CloseHandle(g_displayOpener);
    g_displayOpener = nullptr;
}
}  // namespace

void AfxOpenDisplayEarly() {
    if (!g_displayOpener) g_displayOpener = ::CreateThread(nullptr, 0, OpenDisplay, nullptr, 0, nullptr);
}

CWinApp::CWinApp(const wchar_t* appName) {
    g_app = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
    if (appName) m_pszAppName = appName;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_nExitCode; }

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) AfxOnIdle();
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) break;
        if (!PreTranslate(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    AfxOnIdle();
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleW(nullptr); }

namespace {
std::atomic<DWORD> g_controlsWanted{0};
std::atomic<DWORD> g_controlsDone{0};
std::mutex g_controlsLock;
}  // namespace

void AfxInitCommonControls(DWORD classes) { g_controlsWanted.fetch_or(classes); }

BOOL AfxEnsureCommonControls() {
    if ((g_controlsWanted.load() & ~g_controlsDone.load()) == 0) return TRUE;
    std::lock_guard<std::mutex> lock(g_controlsLock);
    DWORD missing = g_controlsWanted.load() & ~g_controlsDone.load();
    if (!missing) return TRUE;
    // comctl32 is delay-loaded: this first call loads it.
    INITCOMMONCONTROLSEX icc{sizeof(icc), missing};
    if (!::InitCommonControlsEx(&icc)) return FALSE;
    g_controlsDone.fetch_or(missing);
    return TRUE;
}

namespace {
std::atomic<void (*)()> g_keepAlive{nullptr};
}  // namespace

void AfxSetKeepAlive(void (*keepAlive)()) { g_keepAlive = keepAlive; }

void AfxKeepAlive() {
    if (void (*keepAlive)() = g_keepAlive.load()) keepAlive();
}

namespace {
void AwaitFileDialogPreparation(DWORD timeoutMs);
}  // namespace

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int cmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = cmdLine ? cmdLine : L"";
    app->m_nCmdShow = cmdShow;
    // The user-interface thread lives in a single-threaded apartment for the whole run: a
    // library that asks for the multithreaded one here (RPC_E_CHANGED_MODE) no longer moves
    // it, and file dialogs and other COM user interface run on it. Not undone at the end:
    // page objects that live to the process's end still hold interfaces of this apartment.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int code;
    if (!app->InitInstance()) {
        AfxOnIdle();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    WaitForDisplayOpener();
    // A file dialog's preparation still loading libraries is not cut off by the end, nor
    // are the workers of closed pages still in a library call.
    AwaitFileDialogPreparation(CFileDialog::kPrepareWaitMs);
    AfxWaitDetachedWorkers(kDetachedWorkersEndWaitMs);
    return code;
}

// ---------------------------------------------------------------------------
// Threads

namespace {
struct ThreadStart {
    AFX_THREADPROC proc;
    LPVOID param;
    CWinThread* thread;
    HANDLE ready;  // the object is filled in before the thread body runs
};

unsigned __stdcall ThreadEntry(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    ::WaitForSingleObject(start.ready, INFINITE);
    ::CloseHandle(start.ready);
    delete static_cast<ThreadStart*>(arg);
    UINT code = start.proc(start.param);
    if (start.thread->m_bAutoDelete) delete start.thread;
    return code;
}
}  // namespace

CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
    if (!proc) return nullptr;
    CWinThread* thread = new CWinThread();
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ThreadStart* start = new ThreadStart{proc, param, thread, ready};
    unsigned id = 0;
    uintptr_t h = _beginthreadex(security, stackSize, ThreadEntry, start, CREATE_SUSPENDED, &id);
    if (!h) {
        ::CloseHandle(ready);
        delete start;
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(h);
    thread->m_nThreadID = id;
    ::SetThreadPriority(thread->m_hThread, priority);
    ::SetEvent(ready);
    if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(thread->m_hThread);
    return thread;
}

// ---------------------------------------------------------------------------
// Event

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, const wchar_t* name, LPSECURITY_ATTRIBUTES security) {
    m_hObject = ::CreateEventW(security, manualReset, initiallyOwn, name);
}
CEvent::~CEvent() {
    if (m_hObject) ::CloseHandle(m_hObject);
}
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }
BOOL CEvent::Lock(DWORD timeout) { return ::WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0; }

// ---------------------------------------------------------------------------
// Text

void CString::FormatV(const wchar_t* fmt, va_list args) {
    if (!fmt) {
        m_s.clear();
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int n = _vscwprintf(fmt, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    std::wstring out(static_cast<size_t>(n) + 1, L'\0');
    _vsnwprintf(&out[0], out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    m_s = out;
}

void CString::Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* fmt, ...) {
    CString more;
    va_list args;
    va_start(args, fmt);
    more.FormatV(fmt, args);
    va_end(args);
    m_s += more.m_s;
}

CString CString::Left(int n) const { return CString(m_s.substr(0, static_cast<size_t>(std::max(0, n)))); }
CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (static_cast<size_t>(first) >= m_s.size()) return CString();
    return CString(m_s.substr(static_cast<size_t>(first), count < 0 ? std::wstring::npos : static_cast<size_t>(count)));
}
CString CString::Right(int n) const {
    if (n <= 0) return CString();
    size_t k = std::min(m_s.size(), static_cast<size_t>(n));
    return CString(m_s.substr(m_s.size() - k));
}
int CString::Find(const wchar_t* sub, int start) const {
    size_t p = m_s.find(sub ? sub : L"", static_cast<size_t>(std::max(0, start)));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}
int CString::Find(wchar_t ch, int start) const {
    size_t p = m_s.find(ch, static_cast<size_t>(std::max(0, start)));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}
void CString::MakeUpper() {
    for (auto& c : m_s) c = static_cast<wchar_t>(std::towupper(c));
}
void CString::MakeLower() {
    for (auto& c : m_s) c = static_cast<wchar_t>(std::towlower(c));
}
CString& CString::Trim() {
    size_t b = m_s.find_first_not_of(L" \t\r\n");
    size_t e = m_s.find_last_not_of(L" \t\r\n");
    m_s = b == std::wstring::npos ? std::wstring() : m_s.substr(b, e - b + 1);
    return *this;
}
int CString::CompareNoCase(const wchar_t* other) const { return _wcsicmp(m_s.c_str(), other ? other : L""); }
wchar_t* CString::GetBuffer(int minChars) {
    size_t n = static_cast<size_t>(std::max(0, minChars));
    if (m_s.size() < n) m_s.resize(n);
    m_s.push_back(L'\0');
    m_s.pop_back();
    return &m_s[0];
}
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) m_s.resize(wcslen(m_s.c_str()));
    else m_s.resize(static_cast<size_t>(newLength));
}

// ---------------------------------------------------------------------------
// System dialogs

namespace {
bool IsOurs(HWND h) { return CWnd::FromHandlePermanent(h) != nullptr; }

bool IsDialogBox(HWND h) {
    wchar_t cls[16];
    return ::GetClassNameW(h, cls, 16) > 0 && wcscmp(cls, L"#32770") == 0;
}

// True when `h` is `owner` or `owner` owns it through a chain of owners and parents.
bool OwnedBy(HWND h, HWND owner) {
    for (int depth = 0; h && depth < 64; ++depth) {
        if (h == owner) return true;
        HWND up = ::GetWindow(h, GW_OWNER);
        if (!up && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) up = ::GetParent(h);
        h = up;
    }
    return false;
}

// Records the top-level windows that the innermost system dialog makes: those made while
// its own code runs, at the dispatch depth it was started from. A window made deeper, by a
// handler of ours dispatched in the dialog's loop (a box of the program's, one of our
// dialogs), is the program's, whichever window owns it.
LRESULT CALLBACK RecordSystemDialogWindows(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState* st = code >= 0 ? StateIfAny() : nullptr;
    if (st && !st->systemDialogs.empty()) {
        HWND h = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_CREATEWND) {
            const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            ThreadState::SystemDialog& innermost = st->systemDialogs.back();
            if (st->dispatchDepth == innermost.depth && cs && !(cs->style & WS_CHILD))
                innermost.windows.push_back(h);
        } else if (code == HCBT_DESTROYWND) {
            for (auto& run : st->systemDialogs)
                run.windows.erase(std::remove(run.windows.begin(), run.windows.end(), h), run.windows.end());
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// True when the system dialog's own code made `h`.
bool MadeBy(const ThreadState::SystemDialog& run, HWND h) {
    return h && std::find(run.windows.begin(), run.windows.end(), h) != run.windows.end();
}

// True when `h` is the system dialog's own: made by its code and owned by the dialog's
// owner through windows that are its own too (its dialog, then the boxes it shows).
bool IsOwnWindow(const ThreadState::SystemDialog& run, HWND h) {
    HWND top = run.owner ? ::GetAncestor(run.owner, GA_ROOT) : nullptr;
    for (int depth = 0; depth < 16 && MadeBy(run, h); ++depth) {
        HWND up = ::GetWindow(h, GW_OWNER);
        if (up == run.owner || up == top) return true;
        h = up;
    }
    return false;
}

// The system dialog's own dialog box that its owner owns (the classic file dialog; null
// when it shows none).
HWND OwnDialog(const ThreadState::SystemDialog& run) {
    HWND top = run.owner ? ::GetAncestor(run.owner, GA_ROOT) : nullptr;
    for (HWND h : run.windows) {
        HWND up = ::GetWindow(h, GW_OWNER);
        if (::IsWindow(h) && IsDialogBox(h) && !IsOurs(h) && (up == run.owner || up == top)) return h;
    }
    return nullptr;
}

// Ends the boxes that a system dialog shows (all of its own dialog boxes but `dialog`), as
// their Cancel would, the last made first: each returns from its loop once the running
// handler has returned. A box of the program's stays up for its owner to answer.
void EndOwnBoxes(const ThreadState::SystemDialog& run, HWND dialog) {
    for (auto it = run.windows.rbegin(); it != run.windows.rend(); ++it)
        if (*it != dialog && ::IsWindow(*it) && IsDialogBox(*it) && !IsOurs(*it) && IsOwnWindow(run, *it))
            ::EndDialog(*it, IDCANCEL);
}

// The run of one system dialog on this thread, registered while it lasts; while any runs,
// the thread's hook records the windows each one makes.
class SystemDialogRun {
public:
    SystemDialogRun(HWND owner, std::function<void(const ThreadState::SystemDialog&)> end) {
        ThreadState& st = State();
        if (!st.systemDialogHook)
            st.systemDialogHook =
                ::SetWindowsHookExW(WH_CBT, RecordSystemDialogWindows, nullptr, ::GetCurrentThreadId());
        st.systemDialogs.push_back(ThreadState::SystemDialog{owner, st.dispatchDepth, {}, std::move(end)});
    }
    ~SystemDialogRun() {
        ThreadState& st = State();
        st.systemDialogs.pop_back();
        if (st.systemDialogs.empty() && st.systemDialogHook) {
            ::UnhookWindowsHookEx(st.systemDialogHook);
            st.systemDialogHook = nullptr;
        }
    }
    SystemDialogRun(const SystemDialogRun&) = delete;
    SystemDialogRun& operator=(const SystemDialogRun&) = delete;
};

// Runs, once no system dialog runs any more, the actions that waited for that.
void RunAfterSystemDialogs() {
    ThreadState& st = State();
    while (st.systemDialogs.empty() && !st.afterSystemDialogs.empty()) {
        std::function<void()> action = std::move(st.afterSystemDialogs.front());
        st.afterSystemDialogs.erase(st.afterSystemDialogs.begin());
        action();
    }
}
}  // namespace

BOOL AfxSystemDialogRunning() {
    ThreadState* st = StateIfAny();
    return st && !st->systemDialogs.empty();
}

BOOL AfxEndSystemDialogs(HWND owner) {
    ThreadState* st = StateIfAny();
    if (!st) return FALSE;
    BOOL asked = FALSE;
    // A copy: asking runs no loop, but an answer might still register or end one.
    std::vector<ThreadState::SystemDialog> running = st->systemDialogs;
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        if (owner && !OwnedBy(it->owner, owner)) continue;
        it->end(*it);
        asked = TRUE;
    }
    return asked;
}

void AfxAfterSystemDialogs(std::function<void()> action) {
    if (!action) return;
    ThreadState& st = State();
    if (st.systemDialogs.empty()) {
        action();
        return;
    }
    st.afterSystemDialogs.push_back(std::move(action));
    AfxEndSystemDialogs(nullptr);
}

// ---------------------------------------------------------------------------
// File dialog

namespace {
// The item dialog's window while it shows (null before and after).
HWND FileDialogWindow(IFileDialog* fd) {
    HWND dialog = nullptr;
    IOleWindow* window = nullptr;
    if (SUCCEEDED(fd->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) && window) {
        window->GetWindow(&dialog);
        window->Release();
    }
    return dialog;
}

// Ends a showing item dialog as its Cancel would: its boxes first, then the dialog.
void CancelItemDialog(IFileDialog* fd, const ThreadState::SystemDialog& run) {
    EndOwnBoxes(run, FileDialogWindow(fd));
    fd->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

// Ends the classic dialog as its Cancel would: its boxes first, then the dialog, whose
// loop gives GetOpenFileName (or GetSaveFileName) FALSE.
void CancelClassicDialog(const ThreadState::SystemDialog& run) {
    HWND dialog = OwnDialog(run);
    EndOwnBoxes(run, dialog);
    if (dialog) ::EndDialog(dialog, FALSE);
}

// Wine's file dialogs join the folder shown and the text of the file name box in a buffer
// of MAX_PATH characters when a file is opened, and write past its end for a longer path
// (the program then ends inside comdlg32); no option or buffer size of ours changes that.
// So the box is kept to what fits: it takes no more than fits beside the folder shown, and
// a name that no longer fits there (a file picked in a deep folder, a longer folder opened)
// is taken out of it. A caller could not keep a path that long anyway (MAX_PATH).
class FileNameFit : public IFileDialogEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IFileDialogEvents ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Lives on the stack of the dialog's DoModal, beyond the dialog's last use of it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* fd) override { return Fit(fd); }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* fd) override { return Fit(fd); }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

private:
    static HRESULT Fit(IFileDialog* fd) {
        // The folder as the dialog names it in the path (the current folder when it has no name).
        size_t folder = 0;
        IShellItem* item = nullptr;
        PWSTR text = nullptr;
        if (SUCCEEDED(fd->GetFolder(&item)) && item) {
            if (SUCCEEDED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &text)) && text) folder = wcslen(text);
            ::CoTaskMemFree(text);
            text = nullptr;
            item->Release();
        }
        if (folder == 0) folder = ::GetCurrentDirectoryW(0, nullptr);
        // The folder, a backslash, the name and its NUL.
        size_t room = folder + 3 < MAX_PATH ? MAX_PATH - 2 - folder : 1;
        HWND dialog = FileDialogWindow(fd);
        if (HWND box = dialog ? ::GetDlgItem(dialog, edt1) : nullptr) ::SendMessageW(box, EM_LIMITTEXT, room, 0);
        if (SUCCEEDED(fd->GetFileName(&text)) && text && wcslen(text) > room) fd->SetFileName(L"");
        ::CoTaskMemFree(text);
        return S_OK;
    }
};
}  // namespace

namespace {
// The first file dialog's preparation: started once per process, its end signalled.
struct FileDialogPreparation {
    std::mutex lock;
    HANDLE done = nullptr;  // manual-reset; null until a preparation starts
};

FileDialogPreparation& Preparation() {
    static FileDialogPreparation* preparation = new FileDialogPreparation();  // kept to the end
    return *preparation;
}

HANDLE PreparationDone() {
    FileDialogPreparation& p = Preparation();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.done;
}

// How many items of a folder the preparation looks at: the first screenful is what the
// dialog draws at once; a large folder's other items load as the user scrolls.
constexpr int kPreparedItems = 64;

// Puts an item's icon into the shell's icon cache, as the dialog's views ask for it.
void CacheItemIcon(PCIDLIST_ABSOLUTE item) {
    SHFILEINFOW info{};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof info,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
}

// Puts the icons of the first items of `folder` (absolute; the desktop when empty) into the
// shell's icon cache.
void CacheItemIcons(IShellFolder* desktop, PCIDLIST_ABSOLUTE folder) {
    IShellFolder* shellFolder = nullptr;
    if (folder->mkid.cb == 0) {
        desktop->AddRef();
        shellFolder = desktop;
    } else if (FAILED(desktop->BindToObject(folder, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&shellFolder))) ||
               !shellFolder) {
        return;
    }
    IEnumIDList* items = nullptr;
    if (SUCCEEDED(shellFolder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)) && items) {
        PITEMID_CHILD child = nullptr;
        for (int n = 0; n < kPreparedItems && items->Next(1, &child, nullptr) == S_OK; ++n) {
            if (PIDLIST_ABSOLUTE item = ::ILCombine(folder, child)) {
                CacheItemIcon(item);
                ::ILFree(item);
            }
            ::CoTaskMemFree(child);
        }
        items->Release();
    }
    shellFolder->Release();
}

DWORD WINAPI PrepareFileDialog(LPVOID param) {
    std::unique_ptr<std::wstring> initialFolder(static_cast<std::wstring*>(param));
    HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The item dialog's own library (with the shell's and the printing library it imports)
    // and its navigation pane's, from the system folder as COM loads them; they stay
    // loaded, as they would after the dialog.
    ::LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ::LoadLibraryExW(L"explorerframe.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The shell's icon cache: the system image list, then the icons of the desktop and its
    // items (the navigation pane's root), of each folder on the way to the first folder and
    // their items (the pane's branches down to it) and of the first folder's items (the
    // view's).
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(::SHGetDesktopFolder(&desktop)) && desktop) {
        const ITEMIDLIST empty{};
        CacheItemIcon(&empty);
        CacheItemIcons(desktop, &empty);
        PIDLIST_ABSOLUTE folder = nullptr;
        if (!initialFolder->empty() &&
            SUCCEEDED(::SHParseDisplayName(initialFolder->c_str(), nullptr, &folder, 0, nullptr)) && folder) {
            // Each leading part of the folder's item list is a folder on the way to it.
            for (ITEMIDLIST* id = folder; id->mkid.cb;) {
                ITEMIDLIST* next = reinterpret_cast<ITEMIDLIST*>(reinterpret_cast<BYTE*>(id) + id->mkid.cb);
                USHORT saved = next->mkid.cb;
                next->mkid.cb = 0;  // the list cut after this item
                CacheItemIcons(desktop, folder);
                next->mkid.cb = saved;
                id = next;
            }
            ::ILFree(folder);
        }
        desktop->Release();
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    ::SetEvent(PreparationDone());
    return 0;
}
}  // namespace

void CFileDialog::Prepare(const wchar_t* initialFolder) {
    FileDialogPreparation& p = Preparation();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.done) return;
    p.done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!p.done) return;
    auto* folder = new std::wstring(initialFolder ? initialFolder : L"");
    HANDLE thread = ::CreateThread(nullptr, 0, PrepareFileDialog, folder, 0, nullptr);
    if (thread) {
        ::CloseHandle(thread);
    } else {
        delete folder;
        ::SetEvent(p.done);  // nothing to wait for: the dialog loads what it needs itself
    }
}

namespace {
// Waits at most `timeoutMs` for a preparation that still runs. The calling thread
// dispatches nothing meanwhile (what it would dispatch could start another dialog inside
// this one's opening) and calls the keep-alive every kKeepAliveMs instead.
void AwaitFileDialogPreparation(DWORD timeoutMs) {
    HANDLE done = PreparationDone();
    if (!done) return;
    constexpr DWORD kKeepAliveMs = 100;
    DWORD start = ::GetTickCount();
    for (;;) {
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return;
        if (::WaitForSingleObject(done, std::min(kKeepAliveMs, timeoutMs - elapsed)) != WAIT_TIMEOUT) return;
        AfxKeepAlive();
    }
}
}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defExt, const wchar_t* fileName, DWORD flags,
                         const wchar_t* filter, CWnd* parent)
    : m_bOpen(openFileDialog), m_pParent(parent) {
    if (defExt) m_defExt = defExt;
    if (fileName) m_initialName = fileName;
    if (filter) {
        // "Programs (*.exe)|*.exe|All files (*.*)|*.*||" -> NUL-separated pairs.
        m_filter = filter;
        std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
        m_filter.push_back(L'\0');
    }
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_fileBuffer;
    m_ofn.nMaxFile = static_cast<DWORD>(sizeof(m_fileBuffer) / sizeof(m_fileBuffer[0]));
    m_ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    if (!m_initialName.empty()) wcsncpy(m_fileBuffer, m_initialName.c_str(), MAX_PATH * 2 - 1);
}

void CFileDialog::AddPlace(const wchar_t* folder, BOOL top) {
    if (folder && *folder) m_places.emplace_back(folder, top != FALSE);
}

CString CFileDialog::GetFileName() const {
    int slash = std::max(m_path.str().rfind(L'\\') == std::wstring::npos ? -1 : static_cast<int>(m_path.str().rfind(L'\\')),
                         m_path.str().rfind(L'/') == std::wstring::npos ? -1 : static_cast<int>(m_path.str().rfind(L'/')));
    return m_path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    size_t dot = name.str().rfind(L'.');
    return dot == std::wstring::npos ? CString() : name.Mid(static_cast<int>(dot) + 1);
}

INT_PTR CFileDialog::DoModal() {
    HWND owner = m_pParent ? m_pParent->m_hWnd : ::GetActiveWindow();
    m_ofn.hwndOwner = owner;
    HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (init == RPC_E_CHANGED_MODE) {
        // A thread of the multithreaded apartment: the dialog would run on a COM host thread
        // and wait there for the owner's thread, which waits for the dialog. Not shown.
        ::MessageBoxW(owner, kFileDialogWrongApartment, m_ofn.lpstrTitle, MB_OK | MB_ICONERROR);
        return IDCANCEL;
    }
    // A preparation still loading the dialog's libraries and icons ends first: the dialog
    // would otherwise wait for its locks here, without kicks.
    AwaitFileDialogPreparation(kPrepareWaitMs);
    // Last of all, what waited for the dialog to return runs (it may close the owner).
    struct AfterRun {
        ~AfterRun() { RunAfterSystemDialogs(); }
    } afterRun;
    INT_PTR result = -1;
    IFileDialog* fd = nullptr;
    HRESULT hr = ::CoCreateInstance(m_bOpen ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr,
                                    CLSCTX_INPROC_SERVER, m_bOpen ? IID_IFileOpenDialog : IID_IFileSaveDialog,
                                    reinterpret_cast<void**>(&fd));
    if (SUCCEEDED(hr) && fd) {
        std::vector<COMDLG_FILTERSPEC> specs;
        for (size_t i = 0; i + 1 < m_filter.size() && m_filter[i];) {
            const wchar_t* name = m_filter.c_str() + i;
            i += wcslen(name) + 1;
            if (i >= m_filter.size()) break;
            const wchar_t* spec = m_filter.c_str() + i;
            i += wcslen(spec) + 1;
            specs.push_back(COMDLG_FILTERSPEC{name, spec});
        }
        if (!specs.empty()) fd->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        if (!m_defExt.empty()) fd->SetDefaultExtension(m_defExt.c_str());
        if (!m_initialName.empty()) fd->SetFileName(m_initialName.c_str());
        // The title and the first folder shown, as the classic dialog takes them from m_ofn.
        if (m_ofn.lpstrTitle && *m_ofn.lpstrTitle) fd->SetTitle(m_ofn.lpstrTitle);
        if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) {
            IShellItem* folder = nullptr;
            if (SUCCEEDED(::SHCreateItemFromParsingName(m_ofn.lpstrInitialDir, nullptr, IID_IShellItem,
                                                        reinterpret_cast<void**>(&folder)))) {
                fd->SetFolder(folder);
                folder->Release();
            }
        }
        for (const auto& place : m_places) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(::SHCreateItemFromParsingName(place.first.c_str(), nullptr, IID_IShellItem,
                                                        reinterpret_cast<void**>(&item)))) {
                fd->AddPlace(item, place.second ? FDAP_TOP : FDAP_BOTTOM);
                item->Release();
            }
        }
        FileNameFit fit;
        DWORD cookie = 0;
        bool advised = SUCCEEDED(fd->Advise(&fit, &cookie));
        // Showing makes the dialog's windows and draws them before its loop dispatches
        // anything: the longest step of the opening.
        AfxKeepAlive();
        {
            SystemDialogRun run(owner, [fd](const ThreadState::SystemDialog& own) { CancelItemDialog(fd, own); });
            hr = fd->Show(owner);
        }
        if (advised) fd->Unadvise(cookie);
        if (SUCCEEDED(hr)) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(fd->GetResult(&item)) && item) {
                PWSTR path = nullptr;
                if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                    m_path = path;
                    wcsncpy(m_fileBuffer, path, MAX_PATH * 2 - 1);
                    ::CoTaskMemFree(path);
                }
                item->Release();
            }
            result = m_path.IsEmpty() ? IDCANCEL : IDOK;
        } else {
            result = IDCANCEL;
        }
        fd->Release();
    } else {
        BOOL ok;
        AfxKeepAlive();
        {
            SystemDialogRun run(owner, CancelClassicDialog);
            ok = m_bOpen ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
        }
        if (ok) m_path = m_fileBuffer;
        result = ok ? IDOK : IDCANCEL;
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    return result;
}
