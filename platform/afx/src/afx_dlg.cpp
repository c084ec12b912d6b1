// CDialog: dialogs from templates, modal (nested loop) and modeless; control binding.
#include "afx_state.h"

#include <algorithm>

using namespace afx_detail;

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (!dx || !dx->m_pDlgWnd || control.m_hWnd) return;  // bound once
    HWND h = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (h) control.SubclassWindow(h);
}

// The dialog procedure: attaches the dialog object at its first message and subclasses the
// window, so that from then on every message goes through CWnd::WindowProc. It answers
// FALSE (default handling) for everything the window procedure passes down to it.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    if (CWnd::FromHandlePermanent(hwnd)) return FALSE;
    ThreadState& st = State();
    CDialog* dlg = st.creatingDialog;
    if (!dlg && msg == WM_INITDIALOG) dlg = reinterpret_cast<CDialog*>(lParam);
    if (!dlg) return FALSE;
    st.creatingDialog = nullptr;
    dlg->m_hWnd = hwnd;
    MapAdd(hwnd, dlg);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    dlg->m_pfnSuper = old;
    ::SetPropW(hwnd, SuperProp(), reinterpret_cast<HANDLE>(old));
    if (msg == WM_INITDIALOG) {
        // This first message came through the original procedure: dispatch it here.
        CurrentMessage saved = st.current;
        st.current = CurrentMessage{hwnd, msg, 0, lParam};
        ++dlg->m_nDispatchDepth;
        ++st.dispatchDepth;
        BOOL r = dlg->OnInitDialog();
        --st.dispatchDepth;
        --dlg->m_nDispatchDepth;
        st.current = saved;
        return r;
    }
    return FALSE;
}

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
CDialog::CDialog(const wchar_t* templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

const std::vector<CDialog*>& CDialog::ModalStack() { return State().modalStack; }

HWND CDialog::CreateFromTemplate(HWND owner) {
    HINSTANCE inst = AfxGetResourceHandle();
    const wchar_t* name = m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCEW(m_nIDTemplate);
    HRSRC res = ::FindResourceW(inst, name, reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!res) return nullptr;
    HGLOBAL mem = ::LoadResource(inst, res);
    const DLGTEMPLATE* tmpl = mem ? static_cast<const DLGTEMPLATE*>(::LockResource(mem)) : nullptr;
    if (!tmpl) return nullptr;
    AfxEnsureCommonControls();
    ThreadState& st = State();
    st.creatingDialog = this;
    HWND h = ::CreateDialogIndirectParamW(inst, tmpl, owner, AfxDlgProc, reinterpret_cast<LPARAM>(this));
    st.creatingDialog = nullptr;
    if (!h && m_hWnd) {
        // Creation failed after the attach (OnInitDialog may have destroyed the window).
        Detach();
    }
    return h;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_lpszTemplateName = nullptr;
    m_pParentWnd = parent;
    m_bModal = false;
    return CreateFromTemplate(parent ? parent->m_hWnd : nullptr) != nullptr;
}

BOOL CDialog::Create(const wchar_t* templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    m_pParentWnd = parent;
    m_bModal = false;
    return CreateFromTemplate(parent ? parent->m_hWnd : nullptr) != nullptr;
}

namespace {
// The owner of a modal dialog without an explicit parent: the innermost running modal
// dialog of this thread, else this thread's active window, else the main window.
HWND PickOwner(CWnd* parent) {
    HWND h = parent ? parent->m_hWnd : nullptr;
    if (!h) {
        const auto& stack = State().modalStack;
        for (auto it = stack.rbegin(); it != stack.rend() && !h; ++it)
            if ((*it)->m_hWnd && ::IsWindow((*it)->m_hWnd)) h = (*it)->m_hWnd;
    }
    if (!h) {
        HWND active = ::GetActiveWindow();
        if (active && ::GetWindowThreadProcessId(active, nullptr) == ::GetCurrentThreadId()) h = active;
    }
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        if (main) h = main->m_hWnd;
    }
    while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return h;
}
}  // namespace

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    HWND owner = PickOwner(m_pParentWnd);
    // Cancel any mouse tracking (a button that opens the dialog from its click still holds
    // the capture): the dialog must get the pointer.
    HWND capture = ::GetCapture();
    if (capture) {
        ::SendMessageW(capture, WM_CANCELMODE, 0, 0);
        if (::GetCapture() == capture) ::ReleaseCapture();
    }
    bool disabledOwner = false;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    m_bModal = true;
    m_bEndModal = false;
    m_nModalResult = 0;
    m_bInModalLoop = true;
    ThreadState& st = State();
    st.modalStack.push_back(this);

    // Making the window and its controls, and then drawing it, runs before the loop below
    // dispatches anything (the thread's timers with it): a proof of life before each
    // (AfxKeepAlive).
    AfxKeepAlive();
    HWND h = CreateFromTemplate(owner);
    if (h && !m_bEndModal && ::IsWindow(h) && !(::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE))
        ::ShowWindow(h, SW_SHOWNORMAL);
    if (h) AfxKeepAlive();

    MSG msg;
    while (h && !m_bEndModal && m_hWnd == h && ::IsWindow(h)) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            AfxOnIdle();
            if (m_bEndModal || m_hWnd != h) break;
        }
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1) break;
        if (!PreTranslate(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    st.modalStack.erase(std::remove(st.modalStack.begin(), st.modalStack.end(), this), st.modalStack.end());
    if (disabledOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        if (owner && ::IsWindow(owner) && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    int result = h ? m_nModalResult : -1;
    DestroyWindow();
    m_bModal = false;
    m_bInModalLoop = false;
    return result;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (m_bModal) {
        m_bEndModal = true;
        WakeLoop();
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        return ::IsDialogMessageW(m_hWnd, msg);
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        LRESULT result = 0;
        if (OnMessage(msg, wParam, lParam, &result)) return result;
        return OnInitDialog();
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
