/*
 * Runs a page window from modal start to teardown: loading its picture, placing and painting it,
 * and closing its sub-pages. Initialisation loads the bitmap first, because the placement is
 * computed from its size; the resulting position and band heights are then shared by the frame
 * messages, the backdrop and the repositioning on paint. Closing finds child windows by title,
 * falling back on a list of pages still waiting in their initialisation, which have no title yet.
 * A scope object also guards stretches during which a page must not accept input, and the page's
 * switch results are run from its message handler.
 */
#include "PageFrame.h"

#include "UiTrace.h"

#include <utility>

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

// The caller owns the returned font; the page frees its two in the destructor, in DestroyWindow
// and before making new ones.
CFont* CPageFrame::MakeArial(int height, int weight) {
    CFont* font = new CFont();
    font->CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FF_SWISS, L"Arial");
    return font;
}

void CPageFrame::LoadBackground() {
    m_background.DeleteObject();
    // When the name is empty or the load fails, m_backgroundInfo keeps the previous bitmap's size
    // while m_background holds no bitmap, which the paint code tests for.
    if (!m_backgroundName.empty() && m_background.LoadBitmap(m_backgroundName.c_str())) {
        m_background.GetBitmap(&m_backgroundInfo);
    }
}

INT_PTR CPageFrame::DoModal() {
    // The reads start only while there is no window, so the worker runs alongside the window's
    // creation in the base DoModal.
    if (!m_hWnd) StartOpeningReads();
    return CDialogEx::DoModal();
}

BOOL CPageFrame::OnInitDialog() {
    CDialogEx::OnInitDialog();  // binds the controls
    UiTraceLong(L"%ls: OnInitDialog()", m_traceName.c_str());

    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    m_bPortrait = cy >= cx ? 1 : 0;

    LoadBackground();
    m_bgWidth = m_backgroundInfo.bmWidth;
    m_bgHeight = m_backgroundInfo.bmHeight;
    PlaceOnScreen();

    delete m_pFontNormal;
    delete m_pFontBold;
    m_pFontNormal = MakeArial(m_fontNormalHeight, FW_NORMAL);
    m_pFontBold = MakeArial(m_fontBoldHeight, FW_BOLD);
    return TRUE;
}

void CPageFrame::PlaceOnScreen() {
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    GetClientRect(&m_rcClient);
    GetWindowRect(&m_rcWindow);
    // The frame's width is measured as window minus client. Bands change only the height, so they
    // never enter this figure.
    m_extraWidth = (m_rcWindow.right - m_rcWindow.left) - (m_rcClient.right - m_rcClient.left);
    m_left = (cx - m_extraWidth - m_bgWidth) / 2;
    m_top = (cy - m_bgHeight) / 2;
    // A page that spans the screen's width covers its height too; a pop-up stays its size.
    bool coversScreen = m_bgWidth > 0 && m_bgWidth + m_extraWidth >= cx && m_bgHeight < cy;
    // On a 1024x768 screen with a 1024x600 picture and no frame width, m_top is 84 and both bands
    // are 84, so the window spans 0 to 768. With 601 rows, m_top rounds down to 83 and the lower
    // band takes 84. The bands must be set before SetWindowPos, whose SWP_FRAMECHANGED raises
    // WM_NCCALCSIZE, which reads them.
    m_bandTop = coversScreen ? m_top : 0;
    m_bandBottom = coversScreen ? cy - m_top - m_bgHeight : 0;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_left, m_top - m_bandTop, m_bgWidth + m_extraWidth,
                   m_bandTop + m_bgHeight + m_bandBottom, SWP_FRAMECHANGED);
}

// Reuses the geometry stored by PlaceOnScreen and omits SWP_FRAMECHANGED, since the bands have not
// changed and the client area needs no recalculation.
void CPageFrame::KeepPlace() {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_left, m_top - m_bandTop, m_bgWidth + m_extraWidth,
                   m_bandTop + m_bgHeight + m_bandBottom, 0);
}

void CPageFrame::PaintBackdrop() {
    if (!m_bandTop && !m_bandBottom) return;
    // A window DC has its origin at the window's corner and reaches the non-client area, so the
    // upper band starts at 0 and the lower one at m_bandTop + m_bgHeight, for example 84 + 600 =
    // 684.
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc) return;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    int width = window.right - window.left;
    int bottom = m_bandTop + m_bgHeight;
    HDC mem = m_background.m_hObject ? ::CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ old = mem ? ::SelectObject(mem, m_background.m_hObject) : nullptr;
    if (old) {
        // The picture's first and last rows, stretched over the bands.
        ::StretchBlt(dc, 0, 0, width, m_bandTop, mem, 0, 0, m_bgWidth, 1, SRCCOPY);
        ::StretchBlt(dc, 0, bottom, width, m_bandBottom, mem, 0, m_bgHeight - 1, m_bgWidth, 1, SRCCOPY);
        ::SelectObject(mem, old);
    } else {
        // Without a bitmap or a memory DC the bands are filled black.
        RECT top{0, 0, width, m_bandTop}, low{0, bottom, width, bottom + m_bandBottom};
        ::FillRect(dc, &top, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::FillRect(dc, &low, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    if (mem) ::DeleteDC(mem);
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CPageFrame::FinishInitDialog() {
    SetWindowText(m_title.c_str());
    return TRUE;
}

PageSwitchScope::PageSwitchScope(CWnd& page, bool& busy, std::initializer_list<CWnd*> switches,
                                 std::function<void()> ended)
    : m_page(page), m_busy(busy), m_ended(std::move(ended)) {
    // The flag is a plain bool, not a counter: a nested scope on the same flag would clear it when
    // the inner one ends. It must outlive the scope, because the destructor writes it even when
    // the window is gone.
    m_busy = true;
    for (CWnd* w : switches)
        if (w->IsWindow()) w->EnableWindow(FALSE);
}

PageSwitchScope::~PageSwitchScope() {
    m_busy = false;
    if (!m_page.IsWindow()) return;
    // A window filter takes the messages of the page and of its controls.
    MSG msg;
    // The queue is emptied before m_ended runs, while the switches are still disabled. Only mouse
    // and key messages are dropped; paints and timers stay queued.
    while (::PeekMessageW(&msg, m_page.m_hWnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (::PeekMessageW(&msg, m_page.m_hWnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    if (m_ended) m_ended();
}

void ForceForegroundPage(HWND hwnd) {
    if (!hwnd || ::GetForegroundWindow() == hwnd) return;
    HWND fg = ::GetForegroundWindow();
    DWORD fgThread = fg ? ::GetWindowThreadProcessId(fg, nullptr) : 0;
    DWORD me = ::GetCurrentThreadId();
    // Windows restricts which thread may take the foreground; sharing the input state of the
    // thread that has it lets the calls below succeed. The attachment is undone afterwards, and
    // skipped when there is no foreground window or it belongs to this thread.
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
        KeepPlace();
        ::SetForegroundWindow(m_hWnd);
    }

    CPaintDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    HGDIOBJ old = m_background.m_hObject ? mem.SelectObject(m_background.m_hObject) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    // The picture covers the same rectangle, so the white stays visible only when no bitmap is
    // loaded.
    if (m_whiteFill) dc.FillSolidRect(0, 0, m_bgWidth, m_bgHeight, RGB(255, 255, 255));
    if (old) {
        dc.BitBlt(0, 0, m_bgWidth, m_bgHeight, &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }
    mem.DeleteDC();
    // Reloading deletes the old bitmap, so it must first be selected out of the memory DC, as
    // above. A name changed by SetBackgroundName is therefore drawn from the next paint on, unless
    // LoadBackground ran earlier.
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
    // The lookup goes by control ID alone; a control without an entry keeps the base class's
    // brush. The stock hollow brush is never to be deleted.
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
    // Nulled because the destructor deletes both fonts again.
    m_pFontNormal = nullptr;
    delete m_pFontBold;
    m_pFontBold = nullptr;
    DestroyChildPages();
    return CDialogEx::DestroyWindow();
}

namespace {
// The pages of the user-interface thread that wait in their initialisation, innermost last.
std::vector<std::pair<std::wstring, HWND>>& OpeningPages() {
    // There is no lock, so the list must be used from one thread only.
    static std::vector<std::pair<std::wstring, HWND>> pages;
    return pages;
}
}  // namespace

CPageFrame::OpeningPage::OpeningPage(const std::wstring& title, HWND hwnd) : m_hwnd(hwnd) {
    OpeningPages().emplace_back(title, hwnd);
}

CPageFrame::OpeningPage::~OpeningPage() {
    auto& pages = OpeningPages();
    // Matching uses the handle copied at construction, so the entry is removed even if the page's
    // window was destroyed during the wait.
    for (auto it = pages.begin(); it != pages.end(); ++it)
        if (it->second == m_hwnd) {
            pages.erase(it);
            break;
        }
}

HWND CPageFrame::OpeningPage::Find(const std::wstring& title) {
    // Titles compare without regard to case, and entries whose window is already destroyed are
    // skipped.
    for (const auto& page : OpeningPages())
        if (::CompareStringOrdinal(page.first.c_str(), -1, title.c_str(), -1, TRUE) == CSTR_EQUAL &&
            ::IsWindow(page.second))
            return page.second;
    return nullptr;
}

LRESULT CPageFrame::OnClosePages() {
    for (const auto& title : m_childTitles) {
        HWND child = AfxFindProcessWindow(title.c_str());
        if (!child) child = OpeningPage::Find(title);
        if (!child) continue;
        ::SendMessageW(child, WM_CLOSE_PAGES, 0, 0);
        // SendMessage returns only after the child has closed its own sub-pages; that handling may
        // have destroyed the child too, hence the second test.
        if (::IsWindow(child)) ::SendMessageW(child, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

bool CPageFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
    // The switch worker's completion sends this after storing the result function, which OnDone
    // then runs inside this handler.
    case WM_SWITCH_WORK_DONE:
        m_switchWork.OnDone();
        *result = 0;
        return true;
    case WM_CLOSE_PAGES:
        // A system dialog over this page or one of its sub-pages (a file dialog, or a box
        // of its) is cancelled first, so that the sub-pages' loops can end.
        AfxEndSystemDialogs(m_hWnd);
        *result = OnClosePages();
        return true;
    case WM_NCCALCSIZE:
        if (!m_bandTop && !m_bandBottom) return false;
        *result = DefWindowProc(msg, wParam, lParam);
        {
            // The client area is the picture; the bands belong to the frame.
            RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(lParam);
            // The default handling has left the client rectangle here; a window from 0 to 768 with
            // bands of 84 gets a client area from 84 to 684, exactly the picture's 600 rows.
            client->top += m_bandTop;
            client->bottom -= m_bandBottom;
        }
        return true;
    case WM_NCPAINT:
    // Default activation handling may redraw the frame, so the bands are painted after it here as
    // well.
    case WM_NCACTIVATE:
        if (!m_bandTop && !m_bandBottom) return false;
        *result = DefWindowProc(msg, wParam, lParam);
        PaintBackdrop();
        return true;
    default:
        return false;
    }
}
