#include "PageFrame.h"

#include "UiTrace.h"

CPageFrame::CPageFrame(UINT templateId, const wchar_t* traceName, const wchar_t* title, const wchar_t* background,
                       int normalFontHeight, int boldFontHeight)
    : CDialogEx(templateId), m_fontNormalHeight(normalFontHeight), m_fontBoldHeight(boldFontHeight),
      m_traceName(traceName ? traceName : L""), m_title(title ? title : L""),
      m_backgroundName(background ? background : L"") {
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    m_bPortrait = cy >= cx ? 1 : 0;
}

CPageFrame::~CPageFrame() {
    delete m_pFontNormal;
    delete m_pFontBold;
}

CFont* CPageFrame::MakeArial(int height, int weight) {
    CFont* font = new CFont();
    font->CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FF_SWISS, L"Arial");
    return font;
}

void CPageFrame::LoadBackground() {
    m_background.DeleteObject();
    if (!m_backgroundName.empty() && m_background.LoadBitmap(m_backgroundName.c_str())) {
        m_background.GetBitmap(&m_backgroundInfo);
    }
}

BOOL CPageFrame::OnInitDialog() {
    CDialogEx::OnInitDialog();  // binds the controls
    UiTraceLong(L"%ls: OnInitDialog()", m_traceName.c_str());

    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    m_bPortrait = cy >= cx ? 1 : 0;

    LoadBackground();
    m_bgWidth = m_backgroundInfo.bmWidth;
    m_bgHeight = m_backgroundInfo.bmHeight;

    GetClientRect(&m_rcClient);
    GetWindowRect(&m_rcWindow);
    m_extraWidth = (m_rcWindow.right - m_rcWindow.left) - (m_rcClient.right - m_rcClient.left);
    m_left = (cx - m_extraWidth - m_bgWidth) / 2;
    m_top = (cy - m_bgHeight) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_left, m_top, m_bgWidth + m_extraWidth, m_bgHeight, 0);

    delete m_pFontNormal;
    delete m_pFontBold;
    m_pFontNormal = MakeArial(m_fontNormalHeight, FW_NORMAL);
    m_pFontBold = MakeArial(m_fontBoldHeight, FW_BOLD);
    return TRUE;
}

BOOL CPageFrame::FinishInitDialog() {
    SetWindowText(m_title.c_str());
    return TRUE;
}

void ForceForegroundPage(HWND hwnd) {
    if (!hwnd || ::GetForegroundWindow() == hwnd) return;
    HWND fg = ::GetForegroundWindow();
    DWORD fgThread = fg ? ::GetWindowThreadProcessId(fg, nullptr) : 0;
    DWORD me = ::GetCurrentThreadId();
    bool attached = fgThread && fgThread != me && ::AttachThreadInput(me, fgThread, TRUE);
    ::BringWindowToTop(hwnd);
    ::SetForegroundWindow(hwnd);
    if (attached) ::AttachThreadInput(me, fgThread, FALSE);
}

void CPageFrame::OnPaint() {
    UiTraceLong(L"%ls::OnPaint()", m_traceName.c_str());
    // A page re-asserts itself as the topmost foreground window on every paint, except
    // while a dialog that it owns runs (the page is disabled then): raising the page would
    // bury its own sub-page or message box.
    if (::IsWindowEnabled(m_hWnd)) {
        ForceForegroundPage(m_hWnd);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_left, m_top, m_bgWidth + m_extraWidth, m_bgHeight, 0);
        ::SetForegroundWindow(m_hWnd);
    }

    CPaintDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    HGDIOBJ old = m_background.m_hObject ? mem.SelectObject(m_background.m_hObject) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    if (m_whiteFill) dc.FillSolidRect(0, 0, m_bgWidth, m_bgHeight, RGB(255, 255, 255));
    if (old) {
        dc.BitBlt(0, 0, m_bgWidth, m_bgHeight, &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }
    mem.DeleteDC();
    LoadBackground();
}

HBRUSH CPageFrame::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
    if (m_staticRule == StaticRule::BaseOnly || !wnd) return brush;
    if (m_staticRule == StaticRule::AllHollow) {
        if (ctlColor == CTLCOLOR_STATIC) {
            dc->SetBkMode(TRANSPARENT);
            return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
        }
        return brush;
    }
    auto it = m_labelColours.find(wnd->GetDlgCtrlID());
    if (it != m_labelColours.end()) {
        dc->SetTextColor(it->second);
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return brush;
}

BOOL CPageFrame::DestroyWindow() {
    delete m_pFontNormal;
    m_pFontNormal = nullptr;
    delete m_pFontBold;
    m_pFontBold = nullptr;
    DestroyChildPages();
    return CDialogEx::DestroyWindow();
}

LRESULT CPageFrame::OnClosePages() {
    for (const auto& title : m_childTitles) {
        HWND child = AfxFindProcessWindow(title.c_str());
        if (!child) continue;
        ::SendMessageW(child, WM_CLOSE_PAGES, 0, 0);
        if (::IsWindow(child)) ::SendMessageW(child, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

bool CPageFrame::OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg == WM_CLOSE_PAGES) {
        *result = OnClosePages();
        return true;
    }
    return false;
}
