/*
 * Shows a modal box with either a text and an OK button or a waiting message that polls the WWAN
 * card. Boxes run on a single user-interface thread, claimed explicitly or by the first caller.
 * Texts from other threads are posted to a hidden window there, or queued until that window
 * exists; those callers do not wait for an answer. g_marshalLock guards the window handle and the
 * queue.
 */
#include "MyMessageboxDlg.h"

#include "UiTrace.h"
#include "resource.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

HU_MyMessageboxDlg* p_MyMessageboxDlg = nullptr;
int HU_MyMessageboxDlg::s_live = 0;

HU_MyMessageboxDlg::HU_MyMessageboxDlg()
    : CPageFrame(IDD_MYMESSAGEBOX, L"HU_MyMessageboxDlg", TITLE_MY_MESSAGEBOX, L"IDB_MYMESSAGEBASE_L", 24, 20) {
    m_text[0] = L'\0';
    m_cardCheck = CreateWwanCardCheck();
    SetLabelColour(IDC_MYMESSAGE_TEXT);
    ++s_live;
}

HU_MyMessageboxDlg::~HU_MyMessageboxDlg() { --s_live; }

void HU_MyMessageboxDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_MYMESSAGE_OK, m_okButton);
    DDX_Control(dx, IDC_MYMESSAGE_TEXT, m_textStatic);
}

BOOL HU_MyMessageboxDlg::OnInitDialog() {
    m_fontNormalHeight = m_boxMode == 1 ? 32 : 24;
    m_fontBoldHeight = 20;
    CPageFrame::OnInitDialog();

    m_okButton.Place(193, 170, 114, 114, L"IDB_MYMESSAGE_OK_L", L"IDB_MYMESSAGE_OK_L");
    if (m_boxMode == 1) {
        m_textStatic.MoveWindow(20, 80, 460, 250);
        m_textStatic.SetFont(m_pFontNormal);
        m_textStatic.SetWindowText(L"Please waiting.");
        m_okButton.ShowWindow(SW_HIDE);
        m_textStatic.ShowWindow(SW_SHOW);
        m_waitFailed = 0;
        SetTimer(kWaitTimer, kWaitInterval);
    } else {
        m_textStatic.MoveWindow(20, 30, 460, 100);
        m_textStatic.SetFont(m_pFontNormal);
        m_textStatic.SetWindowText(m_text);
        m_okButton.ShowWindow(SW_SHOW);
        m_textStatic.ShowWindow(SW_SHOW);
    }
    return FinishInitDialog();
}

void HU_MyMessageboxDlg::OnTimer(UINT_PTR id) {
    if (id != kWaitTimer || m_boxMode != 1) {
        CPageFrame::OnTimer(id);
        return;
    }
    // After the failure text appears, ticks are ignored and the box stays until OK is pressed.
    if (m_waitFailed == 1) return;
    if (m_tickCount == 0) wcscpy(m_text, L"Please waiting.");
    else if (wcslen(m_text) < 1023) wcscat(m_text, L".");
    m_textStatic.SetWindowText(m_text);
    int old = m_tickCount++;
    // Counting from 0, the 31st tick finds the value 30 and gives up. That tick does not check the
    // card.
    if (old == 30) {
        m_waitFailed = 1;
        _snwprintf(m_text, 1023, L" WWAN operation failed. \n Return code = [%d]", 0);
        // _snwprintf writes no terminator when the text fills the limit.
        m_text[1023] = L'\0';
        m_textStatic.SetWindowText(m_text);
        m_okButton.ShowWindow(SW_SHOW);
        RECT r;
        m_textStatic.GetWindowRect(&r);
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
    } else if (m_cardCheck && m_cardCheck->WWANCardCheck() == 1) {
        OnCancel();
    }
    CPageFrame::OnTimer(id);
}

BOOL HU_MyMessageboxDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_MYMESSAGE_OK && HIWORD(wParam) == BN_CLICKED) {
        // OK closes the box the same way as a successful card check does.
        OnCancel();
        return TRUE;
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------

namespace {
// 0 means that no thread has claimed the role yet.
std::atomic<DWORD> g_uiThread{0};
// The user-interface thread's hidden window that workers post their boxes to, and the
// boxes posted before it existed (shown once it does; a later box replaces an earlier one
// on the screen, so only the last few are kept).
std::mutex g_marshalLock;
HWND g_marshalWindow = nullptr;
std::vector<std::wstring> g_waitingBoxes;
constexpr size_t kMaxWaitingBoxes = 8;

class CMessageboxMarshal : public CWnd {
public:
    bool OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) override {
        if (msg != WM_VELMORA_UI_MESSAGEBOX) return false;
        wchar_t* text = reinterpret_cast<wchar_t*>(lParam);
        std::wstring copy = text ? text : L"";
        // Freed before the box is shown, because the modal call returns only when the box closes.
        delete[] text;
        ShowMyMessagebox(copy.c_str());
        *result = 0;
        return true;
    }
};

// The text is handed over in a buffer of its own; its handler frees it. Under g_marshalLock.
void PostBox(const std::wstring& text) {
    wchar_t* copy = new wchar_t[text.size() + 1];
    wmemcpy(copy, text.c_str(), text.size() + 1);
    // After a failed post no handler will ever free the copy, so it is freed here.
    if (!::PostMessageW(g_marshalWindow, WM_VELMORA_UI_MESSAGEBOX, 0, reinterpret_cast<LPARAM>(copy))) delete[] copy;
}

// On the user-interface thread.
void EnsureMarshal() {
    static CMessageboxMarshal marshal;
    {
        std::lock_guard<std::mutex> lock(g_marshalLock);
        if (g_marshalWindow) return;
    }
    // Created with the lock released, so workers can go on queueing meanwhile. If it fails, the
    // queue is kept for a later call.
    if (!marshal.CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0)) return;
    std::lock_guard<std::mutex> lock(g_marshalLock);
    // Publishing the handle and emptying the queue under one lock keeps the order: no worker can
    // post a newer text ahead of the waiting ones.
    g_marshalWindow = marshal.m_hWnd;
    for (const auto& text : g_waitingBoxes) PostBox(text);
    g_waitingBoxes.clear();
}

bool OnUiThread() {
    DWORD me = ::GetCurrentThreadId();
    DWORD expected = 0;
    // When the exchange fails, expected receives the id of the owning thread, which the last line
    // compares.
    if (g_uiThread.compare_exchange_strong(expected, me)) {
        EnsureMarshal();
        return true;
    }
    return expected == me;
}

INT_PTR RunBox(int mode, const wchar_t* text) {
    // One box exists at a time: an earlier one is destroyed before its replacement is created.
    AfxDestroyAndDelete(p_MyMessageboxDlg);
    HU_MyMessageboxDlg* box = new HU_MyMessageboxDlg();
    p_MyMessageboxDlg = box;
    box->m_boxMode = mode;
    if (text) {
        wcsncpy(box->m_text, text, 1023);
        box->m_text[1023] = L'\0';
    }
    return box->DoModal();
}
}  // namespace

// Claims the role without creating the hidden window, so texts from other threads wait in the
// queue until SetMessageboxUiThread runs.
void ReserveMessageboxUiThread() { g_uiThread.store(::GetCurrentThreadId()); }

void SetMessageboxUiThread() {
    ReserveMessageboxUiThread();
    EnsureMarshal();
}

INT_PTR ShowMyMessagebox(const wchar_t* text) {
    if (!OnUiThread()) {
        // Copied because the caller's buffer may be gone before the box is shown; cut to the 1023
        // characters a box can hold.
        std::wstring copy(text ? text : L"", text ? wcsnlen(text, 1023) : 0);
        std::lock_guard<std::mutex> lock(g_marshalLock);
        if (g_marshalWindow) {
            PostBox(copy);
        } else {
            // The oldest text is dropped when a ninth arrives.
            if (g_waitingBoxes.size() >= kMaxWaitingBoxes) g_waitingBoxes.erase(g_waitingBoxes.begin());
            g_waitingBoxes.push_back(std::move(copy));
        }
        return IDCANCEL;
    }
    return RunBox(0, text ? text : L"");
}

INT_PTR ShowMyWaitbox() {
    // A wait box is not handed over: from another thread nothing is shown or queued.
    if (!OnUiThread()) return IDCANCEL;
    return RunBox(1, nullptr);
}
