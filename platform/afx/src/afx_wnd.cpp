// CWnd: handle maps, subclassing, message dispatch, deferred deletion.
#include "afx_state.h"

#include <algorithm>
#include <list>
#include <mutex>

using namespace afx_detail;

namespace {

// Binds CWnd objects to window handles and carries window messages to them. AfxWndProc finds the
// object in a map shared by all threads and calls its WindowProc, which tries OnMessage, then
// DispatchStandard; unhandled messages reach the window's original procedure through Default.
// Handles without an object get temporary wrappers, kept per thread beside the current message,
// the deletion queue and the dispatch depth. Objects enter the map through creation,
// SubclassWindow or Attach and leave it at WM_NCDESTROY or Detach. Message loops must call
// AfxOnIdle, as AfxPumpMessages does, for queued deletions and wrappers to go while the thread
// runs.
std::mutex g_mapLock;
// Holds plain pointers and owns nothing: an object has to take itself out, through Detach or
// WM_NCDESTROY, before it dies. Guarded by g_mapLock.
std::unordered_map<HWND, CWnd*> g_permanent;

// Window property that keeps the original procedure, so that AfxWndProc can still forward messages
// when the object is gone.
const wchar_t kSuperProp[] = L"VelmoraAfxSuper";

}  // namespace

namespace afx_detail {

namespace {

DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
DWORD g_flsIndex = FLS_OUT_OF_INDEXES;
std::once_flag g_slotsOnce;

// Runs on the ending thread: drops the deferred deletions and the temporary wrappers
// (borrowed handles are detached, never deleted) while the state is still reachable.
void WINAPI FreeThreadState(void* p) {
    ThreadState* st = static_cast<ThreadState*>(p);
    if (!st) return;
    ::TlsSetValue(g_tlsIndex, st);
    // Swapped out first, because each CWnd destructor removes its own pointer from st->deleteQueue
    // and would disturb a loop over that vector.
    std::vector<CWnd*> queued;
    queued.swap(st->deleteQueue);
    for (CWnd* w : queued) delete w;
    st->tempWnds.clear();
    // A CDC deletes its handle when destroyed, so the borrowed ones are taken away first. The
    // window wrappers above need no such step: m_bTemporary makes their destructor leave the
    // window alone.
    for (auto& kv : st->tempDCs) kv.second->Detach();
    st->tempDCs.clear();
    for (auto& kv : st->tempGdi) kv.second->Detach();
    st->tempGdi.clear();
    ::TlsSetValue(g_tlsIndex, nullptr);
    delete st;
}

void AllocSlots() {
    g_tlsIndex = ::TlsAlloc();
    g_flsIndex = ::FlsAlloc(FreeThreadState);
}

}  // namespace

ThreadState* StateIfAny() {
    // Whichever thread comes first allocates both slots; the others wait until the indexes are
    // valid.
    std::call_once(g_slotsOnce, AllocSlots);
    return static_cast<ThreadState*>(::TlsGetValue(g_tlsIndex));
}

ThreadState& State() {
    if (ThreadState* st = StateIfAny()) return *st;
    ThreadState* st = new ThreadState();
    ::TlsSetValue(g_tlsIndex, st);
    // Reads go through the TLS slot; this one exists for its callback, which Windows runs at
    // thread exit only if the stored value is not null.
    if (g_flsIndex != FLS_OUT_OF_INDEXES) ::FlsSetValue(g_flsIndex, st);
    return *st;
}

void MapAdd(HWND h, CWnd* w) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    // A later registration for the same handle replaces the earlier one.
    g_permanent[h] = w;
}

void MapRemove(HWND h) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_permanent.erase(h);
}

const wchar_t* SuperProp() { return kSuperProp; }

// WM_NULL does nothing by itself; its arrival makes a blocked GetMessage return.
void WakeLoop() { ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0); }

bool PreTranslate(MSG* msg) {
    HWND h = msg->hwnd;
    // Asks the target window first, then each parent up to and including the first window without
    // WS_CHILD. For an edit in a dialog that is the edit, then the dialog, but not the dialog's
    // owner. A thread message has a null hwnd and is never consumed here.
    while (h) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg)) return true;
        if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetAncestor(h, GA_PARENT);
    }
    return false;
}

}  // namespace afx_detail

// ---------------------------------------------------------------------------
// The window procedure of every window that this framework owns.

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ThreadState& st = State();
    CWnd* w = CWnd::FromHandlePermanent(hwnd);
    if (!w) {
        if (st.creatingWnd) {
            w = st.creatingWnd;
            // Cleared before the message is handled, so that another window created from within
            // the handler is not bound to this object too.
            st.creatingWnd = nullptr;
            w->m_hWnd = hwnd;
            w->m_pfnSuper = ::DefWindowProcW;
            MapAdd(hwnd, w);
        } else {
            // The object went away while the window stayed subclassed: pass to the original.
            WNDPROC super = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, kSuperProp));
            // Last message of the window, so the property is removed; super was already read and
            // still serves the call below.
            if (msg == WM_NCDESTROY) ::RemovePropW(hwnd, kSuperProp);
            return super ? ::CallWindowProcW(super, hwnd, msg, wParam, lParam)
                         : ::DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }

    // Handlers can send messages that come back here before they return. Saving and restoring
    // keeps Default right: if a WM_COMMAND handler sends WM_SETTEXT to another window of ours and
    // then calls Default, it still forwards WM_COMMAND.
    CurrentMessage saved = st.current;
    st.current = CurrentMessage{hwnd, msg, wParam, lParam};
    ++w->m_nDispatchDepth;
    ++st.dispatchDepth;
    LRESULT result = w->WindowProc(msg, wParam, lParam);
    --st.dispatchDepth;
    // The object is used again after its handler returns, so a handler must not delete its own
    // object directly. AfxDeleteLater puts the deletion off while IsBusy is true.
    --w->m_nDispatchDepth;
    st.current = saved;

    // The handle is compared because a handler may have detached the object or bound it to another
    // window meanwhile.
    if (msg == WM_NCDESTROY && w->m_hWnd == hwnd) {
        // The procedure is put back only if ours is still the outermost; otherwise another
        // subclass installed later would be cut off.
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == AfxWndProc && w->m_pfnSuper)
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w->m_pfnSuper));
        ::RemovePropW(hwnd, kSuperProp);
        MapRemove(hwnd);
        w->m_hWnd = nullptr;
        w->m_pfnSuper = nullptr;
        // The modal loop may be blocked in GetMessage and has to notice that its window is gone.
        if (w->m_bInModalLoop) WakeLoop();
        // Comes last because an override may delete the object here; nothing below touches w.
        w->PostNcDestroy();
    }
    return result;
}

// ---------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd && !m_bTemporary) {
        HWND h = m_hWnd;
        // Runs before DestroyWindow, so that the destruction messages go to the original procedure
        // and not to an object whose derived parts are already destroyed.
        UnsubclassWindow();
        ::DestroyWindow(h);
    }
    // Never leave a queued pointer behind.
    if (ThreadState* st = StateIfAny()) {
        // Covers an object that was queued with AfxDeleteLater and then deleted by other means;
        // AfxOnIdle would otherwise delete it a second time.
        auto& q = st->deleteQueue;
        q.erase(std::remove(q.begin(), q.end(), this), q.end());
    }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
    if (!h) return nullptr;
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = g_permanent.find(h);
    return it == g_permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND h) {
    if (!h) return nullptr;
    // The permanent object wins even if a temporary wrapper was made for this handle earlier.
    if (CWnd* w = FromHandlePermanent(h)) return w;
    auto& temps = State().tempWnds;
    auto it = temps.find(h);
    if (it != temps.end()) return it->second.get();
    auto w = std::make_unique<CWnd>();
    w->m_hWnd = h;
    // Tells the destructor that the window is only borrowed. The wrapper lives until an idle
    // cleanup or the end of the thread, so the pointer must not be kept across messages.
    w->m_bTemporary = true;
    CWnd* raw = w.get();
    temps.emplace(h, std::move(w));
    return raw;
}

const wchar_t* CWnd::AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // Window classes belong to the process: so do their names.
    static std::mutex namesLock;
    // A list, because its elements stay in place as it grows: the c_str() pointers handed out
    // earlier remain valid, which a vector of short strings would not ensure.
    static std::list<std::wstring> names;
    std::lock_guard<std::mutex> lock(namesLock);
    wchar_t name[96];
    // The name is built from all four arguments, so equal arguments share one class and different
    // ones cannot collide. A classStyle of 3, for example, puts 3 in the first field.
    swprintf(name, 96, L"VelmoraAfx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
             static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Registers on the first request only; later requests with the same arguments find the class.
    if (!::GetClassInfoExW(AfxGetInstanceHandle(), name, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof(wc);
        wc.style = classStyle;
        wc.lpfnWndProc = AfxWndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        ::RegisterClassExW(&wc);
    }
    // Returns the stored copy, since name is a local buffer. The list thus holds each name once.
    for (const auto& n : names)
        if (n == name) return n.c_str();
    names.emplace_back(name);
    return names.back().c_str();
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                    int w, int h, HWND parent, UINT_PTR idOrMenu, void* param) {
    if (m_hWnd) return FALSE;
    if (!className || !*className) className = AfxRegisterWndClass(0);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // A class with our procedure attaches the object at its first message, so it sees creation
    // messages. Any other class, such as a system control, is subclassed after CreateWindowExW
    // returns, so the object never receives its WM_CREATE.
    bool ours = ::GetClassInfoExW(AfxGetInstanceHandle(), className, &wc) && wc.lpfnWndProc == AfxWndProc;
    if (!ours) AfxEnsureCommonControls();
    ThreadState& st = State();
    if (ours) st.creatingWnd = this;
    HWND hwnd = ::CreateWindowExW(exStyle, className, windowName ? windowName : L"", style, x, y, w, h, parent,
                                  reinterpret_cast<HMENU>(idOrMenu), AfxGetInstanceHandle(), param);
    // Still set if creation failed before any message arrived; the next unknown window on this
    // thread would then be bound to this object.
    st.creatingWnd = nullptr;
    if (!hwnd) {
        // The first message may have set the handle before creation failed.
        m_hWnd = nullptr;
        return FALSE;
    }
    if (!ours) return SubclassWindow(hwnd);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // m_hWnd is not cleared here: for a window that runs AfxWndProc that happens when WM_NCDESTROY
    // arrives, during this call.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::Attach(HWND h) {
    if (!h || m_hWnd) return FALSE;
    // Only registers the object: the window keeps its procedure, so lookups find the object but
    // messages do not pass through it. SubclassWindow does both.
    m_hWnd = h;
    MapAdd(h, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    // Leaves the window and its procedure as they are; UnsubclassWindow restores the procedure
    // first.
    if (h) MapRemove(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
    // One object per window and one window per object: a handle that already has a permanent
    // object is refused.
    if (!h || m_hWnd || FromHandlePermanent(h)) return FALSE;
    m_hWnd = h;
    MapAdd(h, this);
    // The override can already use m_hWnd and be found by handle, while messages it sends still go
    // to the old procedure.
    PreSubclassWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // The window's class already uses AfxWndProc. Keeping that as the original would make Default
    // call back into AfxWndProc without end.
    if (old == AfxWndProc) old = ::DefWindowProcW;
    m_pfnSuper = old;
    ::SetPropW(h, kSuperProp, reinterpret_cast<HANDLE>(old));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || !parent->m_hWnd) return FALSE;
    HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    HWND h = m_hWnd;
    if (!h) return nullptr;
    // If someone else subclassed the window after us, the procedure and the property both stay.
    // AfxWndProc then finds no object and forwards through the property.
    if (m_pfnSuper &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC)) == AfxWndProc) {
        ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        ::RemovePropW(h, kSuperProp);
    }
    m_pfnSuper = nullptr;
    // The window itself lives on, and the caller gets its handle.
    return Detach();
}

// ---------------------------------------------------------------------------
// Dispatch

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // An override that returns true has handled the message fully, and what it put in result is
    // the answer; DispatchStandard is then skipped.
    if (OnMessage(msg, wParam, lParam, &result)) return result;
    return DispatchStandard(msg, wParam, lParam);
}

LRESULT CWnd::DispatchStandard(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Messages about a control are offered first to the control's own object through
    // OnChildNotify, so a control class can handle its own notifications. WM_COMMAND and WM_NOTIFY
    // then go to this window's virtual handler, and what nobody takes ends in Default.
    switch (msg) {
    case WM_COMMAND: {
        HWND ctl = reinterpret_cast<HWND>(lParam);
        // Menu and accelerator commands carry a null lParam and go straight to OnCommand.
        if (ctl && ctl != m_hWnd) {
            CWnd* child = FromHandlePermanent(ctl);
            if (child && child->OnChildNotify(msg, wParam, lParam, &result)) return result;
        }
        if (OnCommand(wParam, lParam)) return 0;
        return Default();
    }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom && hdr->hwndFrom != m_hWnd) {
            CWnd* child = FromHandlePermanent(hdr->hwndFrom);
            if (child && child->OnChildNotify(msg, wParam, lParam, &result)) return result;
        }
        if (OnNotify(wParam, lParam, &result)) return result;
        return Default();
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle, not a window.
        if (dis && dis->CtlType != ODT_MENU) {
            CWnd* child = FromHandlePermanent(dis->hwndItem);
            // A combo's drop-down list draws its items for the combo (same control id).
            if (!child) child = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(dis->CtlID)));
            if (child && child != this && child->OnChildNotify(msg, wParam, lParam, &result)) return TRUE;
        }
        return Default();
    }
    case WM_MEASUREITEM: {
        const MEASUREITEMSTRUCT* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        if (mis && mis->CtlType != ODT_MENU) {
            // This structure carries no window handle, only the control id. An owner-drawn control
            // may send it while being created, before SubclassWindow has registered its object;
            // child is then null and Default answers.
            CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(mis->CtlID)));
            if (child && child->OnChildNotify(msg, wParam, lParam, &result)) return TRUE;
        }
        return Default();
    }
    case WM_DELETEITEM:
    case WM_COMPAREITEM: {
        HWND item = msg == WM_DELETEITEM ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem
                                         : reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem;
        CWnd* child = FromHandlePermanent(item);
        if (child && child != this && child->OnChildNotify(msg, wParam, lParam, &result)) return result;
        return Default();
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // Both may be temporary wrappers, valid for this call but not to be stored by an override.
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        CWnd* ctl = FromHandle(reinterpret_cast<HWND>(lParam));
        // The seven messages are consecutive, so the difference is the control type: 0 for a
        // message box, 1 for an edit, up to 6 for a static.
        return reinterpret_cast<LRESULT>(OnCtlColor(dc, ctl, msg - WM_CTLCOLORMSGBOX));
    }
    case WM_PAINT:
        // An override has to validate the window, usually with a CPaintDC, or call Default;
        // otherwise Windows keeps sending WM_PAINT.
        OnPaint();
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return Default();
    }
}

LRESULT CWnd::Default() {
    // Takes the message from the thread's state, not from the caller, so it forwards the original
    // parameters and makes sense only while a message is being dispatched.
    const CurrentMessage& cur = State().current;
    return DefWindowProc(cur.msg, cur.wParam, cur.lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A handler may have detached or destroyed the window before it called Default.
    if (!m_hWnd) return 0;
    // CallWindowProcW is required, since the value from SetWindowLongPtrW may be a special handle
    // instead of a callable address.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

// Returning false from these hooks means not handled and lets the dispatch go on to the next
// candidate.
bool CWnd::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDestroy() { Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
    const CurrentMessage& cur = State().current;
    if (wnd && wnd != this) {
        // wnd may be a mere wrapper; only a permanent object can have its own OnChildNotify. It
        // gets the raw message from the thread's state, and its result is the brush.
        CWnd* child = FromHandlePermanent(wnd->m_hWnd);
        LRESULT result = 0;
        if (child && child->OnChildNotify(cur.msg, cur.wParam, cur.lParam, &result))
            return reinterpret_cast<HBRUSH>(result);
    }
    return reinterpret_cast<HBRUSH>(Default());
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------------------
// Operations

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
void CWnd::SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text ? text : L""); }
int CWnd::GetWindowText(wchar_t* buffer, int max) const { return ::GetWindowTextW(m_hWnd, buffer, max); }

void CWnd::GetWindowText(CString& text) const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One extra place for the terminator: a length of 5 allocates 6 characters. The resize below
    // then cuts to what was really copied, as the reported length can exceed the text.
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    int got = ::GetWindowTextW(m_hWnd, &s[0], n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    text = CString(s);
}

CString CWnd::GetWindowTextString() const {
    CString s;
    GetWindowText(s);
    return s;
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
void CWnd::SetDlgItemText(int id, const wchar_t* text) { ::SetDlgItemTextW(m_hWnd, id, text ? text : L""); }
int CWnd::GetDlgItemText(int id, wchar_t* buffer, int max) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, id, buffer, max));
}
void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
void CWnd::MoveWindow(const RECT* r, BOOL repaint) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    // A null after means HWND_TOP, so pass SWP_NOZORDER to leave the order unchanged.
    HWND insertAfter = after ? after->m_hWnd : nullptr;
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, w, h, flags);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(const RECT* r, BOOL erase) { ::InvalidateRect(m_hWnd, r, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
void CWnd::GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
// Both corners are mapped in one call, which also lets Windows keep left and right in order for
// mirrored windows. The null window stands for the screen.
void CWnd::ScreenToClient(RECT* r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(r), 2); }
void CWnd::ClientToScreen(RECT* r) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(r), 2); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
}

namespace {
// A window DC that gives itself back on destruction. It keeps the window handle because ReleaseDC
// needs it, even if the CWnd is detached in between.
class CWindowDCOwned : public CDC {
public:
    CWindowDCOwned(HWND h, bool whole) : m_h(h) { Attach(whole ? ::GetWindowDC(h) : ::GetDC(h)); }
    // Detach empties the base object, whose destructor would otherwise call DeleteDC on the
    // released handle.
    ~CWindowDCOwned() override { ::ReleaseDC(m_h, Detach()); }
    HWND m_h;
};
}  // namespace

// The result is allocated here and must go back through ReleaseDC, or the DC stays taken.
CDC* CWnd::GetDC() { return new CWindowDCOwned(m_hWnd, false); }
CDC* CWnd::GetWindowDC() { return new CWindowDCOwned(m_hWnd, true); }
int CWnd::ReleaseDC(CDC* dc) {
    // Accepts only what GetDC or GetWindowDC returned. A CDC from FromHandle belongs to the
    // thread's map and must not be passed.
    delete dc;
    return 1;
}
// The window stores the handle and not the object, so the CFont must outlive its use by the
// window.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
    HFONT f = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    // A null handle means that the control draws with the system font.
    return f ? CFont::FromHandle(f) : nullptr;
}
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
BOOL CWnd::BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        ::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
CWnd* CWnd::FindWindow(const wchar_t* className, const wchar_t* title) {
    return FromHandle(::FindWindowW(className, title));
}

// ---------------------------------------------------------------------------
// Own-process title search

namespace {
struct FindState {
    const wchar_t* title;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindOwnProc(HWND h, LPARAM lp) {
    FindState* fs = reinterpret_cast<FindState*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    // Checked before the text is read, because reading the title of a window in this process sends
    // it a message.
    if (pid != fs->pid) return TRUE;
    wchar_t text[512];
    int n = ::GetWindowTextW(h, text, 512);
    // The whole title has to match, ignoring case. Titles are cut to 511 characters by the buffer,
    // so a longer search title finds nothing.
    if (n >= 0 && ::CompareStringOrdinal(text, -1, fs->title, -1, TRUE) == CSTR_EQUAL) {
        fs->found = h;
        // Stops the enumeration, so the first match in Z order wins.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND AfxFindProcessWindow(const wchar_t* title) {
    if (!title) return nullptr;
    FindState fs{title, ::GetCurrentProcessId(), nullptr};
    // Top-level windows (pop-ups, owned or not, visible or not) in Z order, like FindWindow.
    ::EnumWindows(FindOwnProc, reinterpret_cast<LPARAM>(&fs));
    if (!fs.found) {
        // Wine's virtual desktop may parent top-levels under its desktop window; look there too.
        HWND desktop = ::GetDesktopWindow();
        for (HWND h = ::GetWindow(desktop, GW_CHILD); h && !fs.found; h = ::GetWindow(h, GW_HWNDNEXT))
            FindOwnProc(h, reinterpret_cast<LPARAM>(&fs));
    }
    return fs.found;
}

// ---------------------------------------------------------------------------
// Deferred deletion and idle work

void AfxDeleteLater(CWnd* wnd) {
    if (!wnd) return;
    auto& q = State().deleteQueue;
    // Comes before the busy test: a queued object that is no longer busy is left for AfxOnIdle, so
    // it is deleted once.
    if (std::find(q.begin(), q.end(), wnd) != q.end()) return;
    // An idle object is deleted before the function returns, so the caller must not use the
    // pointer afterwards.
    if (!wnd->IsBusy()) {
        delete wnd;
        return;
    }
    q.push_back(wnd);
    // Lets a blocked loop come round to its idle work, where the queue is emptied.
    WakeLoop();
}

void AfxOnIdle() {
    ThreadState& st = State();
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < st.deleteQueue.size(); ++i) {
            CWnd* w = st.deleteQueue[i];
            if (!w->IsBusy()) {
                // Erased before the delete, then the scan restarts. With A busy and B and C idle,
                // the first pass deletes B, the second C, and the third finds only A, which waits
                // for a later call.
                st.deleteQueue.erase(st.deleteQueue.begin() + static_cast<std::ptrdiff_t>(i));
                delete w;
                again = true;  // a destructor may have changed the queue
                break;
            }
        }
    }
    // Code further up the stack may still hold wrappers from FromHandle, so they are dropped only
    // when no handler or modal dialog is active on this thread.
    if (st.dispatchDepth == 0 && st.modalStack.empty()) {
        st.tempWnds.clear();
        for (auto& kv : st.tempDCs) kv.second->Detach();
        st.tempDCs.clear();
        for (auto& kv : st.tempGdi) kv.second->Detach();
        st.tempGdi.clear();
    }
}

void AfxPumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is posted again so that the outer loop sees it too, and pumping stops
        // at once.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!PreTranslate(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Runs even after a quit, so deletions that became possible are not left behind.
    AfxOnIdle();
}
