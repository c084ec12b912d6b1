#include "MyBitmapButton.h"

#include "UiTrace.h"

CMyBitmapButton::CMyBitmapButton() : m_state(0), m_drawRect{0, 0, 0, 0} {}

CMyBitmapButton::~CMyBitmapButton() { ReleaseBitmaps(); }

void CMyBitmapButton::ReleaseBitmaps() {
    m_stateBitmaps[2].DeleteObject();
    m_stateBitmaps[1].DeleteObject();
    m_stateBitmaps[0].DeleteObject();
}

BOOL CMyBitmapButton::LoadBitmaps(const wchar_t* image0, const wchar_t* image1, const wchar_t* image2) {
    ReleaseBitmaps();
    if (!image0 || !m_stateBitmaps[0].LoadBitmap(image0)) {
        UiTraceLong(L"Failed to load bitmap for normal image.");
        UiTraceLong(L"lpszBitmapResource=<%ls>", image0 ? image0 : L"");
        return FALSE;
    }
    BOOL ok = TRUE;
    if (image1 && !m_stateBitmaps[1].LoadBitmap(image1)) {
        UiTraceLong(L"Failed to load bitmap for selected image.\n");
        ok = FALSE;
    }
    if (image2 && !m_stateBitmaps[2].LoadBitmap(image2)) ok = FALSE;
    return ok;
}

void CMyBitmapButton::SizeToBitmap() {
    BITMAP bm{};
    if (m_stateBitmaps[0].GetBitmap(&bm))
        SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CMyBitmapButton::Place(int x, int y, int w, int h, const wchar_t* image0, const wchar_t* image1,
                            const wchar_t* image2) {
    MoveWindow(x, y, w, h);
    LoadBitmaps(image0, image1, image2);
    SizeToBitmap();
}

// A press toggles the shown state while the pointer is on the button. The toggle is taken
// from the state the press started with, so redrawing a held button (or the pointer
// leaving and coming back) never toggles twice, and a press that is released outside
// the button (no click) puts the state back: a switch never shows a position that the
// page did not apply.
void CMyBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (dis->itemState & ODS_SELECTED) {
        if (!m_pressActive) {
            m_pressActive = true;
            m_pressCommits = false;
            m_pressBase = m_state;
        }
        if (m_pressBase == 0) m_state = 1;
        else if (m_pressBase == 1) m_state = 0;
        else m_state = m_pressBase;
    } else if (m_pressActive && !m_pressCommits) {
        m_state = m_pressBase;
    }

    CBitmap* bmp = (m_state == 1 || m_state == 2) ? &m_stateBitmaps[m_state] : &m_stateBitmaps[0];
    if (!bmp->m_hObject) return;
    HDC mem = ::CreateCompatibleDC(dis->hDC);
    HGDIOBJ old = ::SelectObject(mem, bmp->m_hObject);
    if (old) {
        m_drawRect = dis->rcItem;
        ::BitBlt(dis->hDC, m_drawRect.left, m_drawRect.top, m_drawRect.right - m_drawRect.left,
                 m_drawRect.bottom - m_drawRect.top, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
    }
    ::DeleteDC(mem);
}

void CMyBitmapButton::EndPress() {
    if (m_pressActive && !m_pressCommits) m_state = m_pressBase;
    m_pressActive = false;
    m_pressCommits = false;
}

bool CMyBitmapButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
    case WM_LBUTTONUP:
    case WM_KEYUP: {
        if (msg == WM_KEYUP && wParam != VK_SPACE) return false;
        if (m_pressActive) {
            // The button clicks when it is released while pushed (pointer on it).
            bool pushed = (SendMessage(BM_GETSTATE) & BST_PUSHED) != 0;
            if (msg == WM_LBUTTONUP) {
                POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                RECT rc;
                GetClientRect(&rc);
                pushed = pushed && ::PtInRect(&rc, pt);
            }
            m_pressCommits = pushed;
        }
        *result = Default();
        EndPress();
        return true;
    }
    case WM_CAPTURECHANGED:
    case WM_KILLFOCUS:
        *result = Default();
        if (m_pressActive && !(SendMessage(BM_GETSTATE) & BST_PUSHED)) {
            EndPress();
            if (m_hWnd) Invalidate(FALSE);
        }
        return true;
    default:
        return false;
    }
}

void CMyBitmapButton::Redraw() {
    // Before its first paint (a page still being set up, or hidden) a button has nothing on
    // the screen to bring up to date: the paint to come draws its state once.
    if (!m_hWnd || ::IsRectEmpty(&m_drawRect) || !::IsWindowVisible(m_hWnd)) return;
    CBitmap* bmp = (m_state == 1 || m_state == 2) ? &m_stateBitmaps[m_state] : &m_stateBitmaps[0];
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = bmp->m_hObject ? ::SelectObject(mem, bmp->m_hObject) : nullptr;
    if (old) {
        ::BitBlt(dc, m_drawRect.left, m_drawRect.top, m_drawRect.right - m_drawRect.left,
                 m_drawRect.bottom - m_drawRect.top, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
    }
    ::DeleteDC(mem);
    ::ReleaseDC(m_hWnd, dc);
}
