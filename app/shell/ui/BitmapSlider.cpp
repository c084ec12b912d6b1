/*
 * Draws a slider from a channel bitmap and a masked thumb bitmap, and turns mouse drags and keys
 * into an integer position. PositionToPixel and PixelToPosition tie that position to the centre of
 * the thumb; painting and dragging both rely on them, so a change to one needs the matching change
 * in the other. Input handling updates m_pos, invalidates the window and posts the result to the
 * parent, and OnPaint later redraws from the fields. Load the channel before the thumb: the
 * channel sets the window to its own size, which the thumb may then enlarge.
 */
#include "BitmapSlider.h"

#include "MMemDC.h"
#include "UiDefs.h"

// The message ids sit in public fields, so an owner can give one slider different ids without
// touching the posting code.
CBitmapSlider::CBitmapSlider() : m_msgMoving(WM_BITMAPSLIDER_MOVING), m_msgMoved(WM_BITMAPSLIDER_MOVED) {}

CBitmapSlider::~CBitmapSlider() {
    m_bmThumbBg.DeleteObject();
    m_bmThumbActiveMask.DeleteObject();
    m_bmThumbActive.DeleteObject();
    m_bmThumbMask.DeleteObject();
    m_bmThumb.DeleteObject();
    m_bmChannelActiveMask.DeleteObject();
    m_bmChannelActive.DeleteObject();
    m_bmChannelMask.DeleteObject();
    m_bmChannel.DeleteObject();
}

// The 1 by 1 size is a placeholder until the bitmaps are applied and resize the window.
BOOL CBitmapSlider::Create(CWnd* parent, UINT id) {
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, 0, 0, 1, 1, parent ? parent->m_hWnd : nullptr, id);
}

BOOL CBitmapSlider::SetBitmapChannel(const wchar_t* name) {
    m_bmChannel.DeleteObject();
    if (!m_bmChannel.LoadBitmap(name)) return FALSE;
    // A new channel starts in the plain style; OnPaint draws the two-part channel only while this
    // flag is set.
    m_bChannelActive = FALSE;
    ApplyChannelBitmap();
    return TRUE;
}

BOOL CBitmapSlider::SetBitmapThumb(const wchar_t* name) {
    m_bmThumb.DeleteObject();
    if (!m_bmThumb.LoadBitmap(name)) return FALSE;
    m_bThumbActive = FALSE;
    ApplyThumbBitmap();
    return TRUE;
}

void CBitmapSlider::ApplyChannelBitmap() {
    BITMAP bm{};
    m_bmChannel.GetBitmap(&bm);
    m_width = m_channelWidth = bm.bmWidth;
    m_height = m_channelHeight = bm.bmHeight;
    // Resize first: the client rectangle read next is the area that OnPaint buffers and copies to
    // the screen.
    SetWindowPos(nullptr, 0, 0, m_width, m_height, SWP_NOZORDER | SWP_NOMOVE);
    GetClientRect(&m_clientRect);
    m_bTransparentChannel = FALSE;
    m_bChannel = TRUE;
}

void CBitmapSlider::ApplyThumbBitmap() {
    // PrepareMask blackens the transparent pixels in the thumb bitmap itself, so it is meant for a
    // freshly loaded image.
    PrepareMask(&m_bmThumb, &m_bmThumbMask);
    if (m_bThumbActive) PrepareMask(&m_bmThumbActive, &m_bmThumbActiveMask);
    BITMAP bm{};
    m_bmThumb.GetBitmap(&bm);
    m_thumbWidth = bm.bmWidth;
    m_thumbHeight = bm.bmHeight;
    // With no channel bitmap, the window as the owner sized it defines the track.
    if (!m_bChannel) {
        GetClientRect(&m_clientRect);
        m_width = m_clientRect.right - m_clientRect.left;
        m_height = m_clientRect.bottom - m_clientRect.top;
    }
    // Only the size across the track can grow. A 200 by 10 channel with a 20 by 24 thumb gives a
    // 200 by 24 window, and OnPaint then centres the plain channel in it.
    bool grow = m_bVertical ? (m_thumbWidth > m_width) : (m_thumbHeight > m_height);
    if (grow) {
        if (m_bVertical) m_width = m_thumbWidth;
        else m_height = m_thumbHeight;
        SetWindowPos(nullptr, 0, 0, m_width, m_height, SWP_NOZORDER | SWP_NOMOVE);
        GetClientRect(&m_clientRect);
    }
    m_bThumb = TRUE;
    m_bTransparentThumb = TRUE;
}

// Out-of-range values are clamped, not refused: in the range 0 to 100, 110 becomes 100. Nothing is
// posted to the parent, so an owner can set the position without receiving its own change back.
// The window check allows calls before creation.
void CBitmapSlider::SetPosition(int pos) {
    if (pos > m_max) pos = m_max;
    if (pos < m_min) pos = m_min;
    m_pos = pos;
    if (m_hWnd) Invalidate(TRUE);
}

// Takes effect at the next paint or mouse move, as nothing is invalidated here. Margins shorten
// the track at both ends.
void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
}

// Returns the centre of the thumb, not its edge. The track is what the centre can travel: with
// width 200, thumb width 20, no margins and range 0 to 100 it is 180 pixels, so position 50 gives
// 10 + 90 = 100.
int CBitmapSlider::PositionToPixel(int pos) const {
    if (m_bVertical) {
        int track = m_height - m_marginBottom - m_thumbHeight - m_marginTop;
        return m_thumbHeight / 2 + m_marginTop +
               static_cast<int>(static_cast<double>(pos - m_min) / static_cast<double>(m_max - m_min) * track);
    }
    int track = m_width - m_marginRight - m_thumbWidth - m_marginLeft;
    return m_thumbWidth / 2 + m_marginLeft +
           static_cast<int>(static_cast<double>(pos - m_min) / static_cast<double>(m_max - m_min) * track);
}

// Takes a thumb centre and undoes PositionToPixel: with the same sizes, pixel 100 gives (100 - 10)
// / 180 * 100 = 50. The cast drops the fraction, so pixel 150 gives 77, not 78. The result is not
// clamped; HandleMove does that.
int CBitmapSlider::PixelToPosition(int pixel) const {
    if (m_bVertical) {
        double track = m_height - m_marginBottom - m_thumbHeight - m_marginTop;
        return static_cast<int>(static_cast<double>(pixel - m_thumbHeight / 2 - m_marginTop) / track *
                                    static_cast<double>(m_max - m_min) +
                                m_min);
    }
    double track = m_width - m_marginRight - m_thumbWidth - m_marginLeft;
    return static_cast<int>(static_cast<double>(pixel - m_thumbWidth / 2 - m_marginLeft) / track *
                                static_cast<double>(m_max - m_min) +
                            m_min);
}

// Posting lets the slider finish its own message before the parent reacts. The position travels in
// the message, so the parent gets the value as it was at this moment.
void CBitmapSlider::PostToParent(UINT msg) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::PostMessageW(parent, msg, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_pos));
}

void CBitmapSlider::HandleMove(int x, int y) {
    if (!m_bLButtonDown || !m_bEnable) return;
    int p;
    if (m_bVertical) {
        // Subtracting the grab offset keeps the thumb at the same distance from the pointer for
        // the whole drag.
        p = y - m_dragOffset;
        if (p > m_height - m_thumbHeight / 2 - m_marginBottom) p = m_height - m_thumbHeight / 2 - m_marginBottom;
        if (p < m_marginTop + m_thumbHeight / 2) p = m_marginTop + m_thumbHeight / 2;
    } else {
        p = x - m_dragOffset;
        // The centre stays half a thumb inside the margins. With width 200, thumb width 20 and no
        // margins it runs from 10 to 190.
        if (p < m_marginLeft + m_thumbWidth / 2) p = m_marginLeft + m_thumbWidth / 2;
        if (p > m_width - m_thumbWidth / 2 - m_marginRight) p = m_width - m_thumbWidth / 2 - m_marginRight;
    }
    // A move that leaves the centre on the same pixel neither repaints nor notifies the parent.
    if (p != PositionToPixel(m_pos)) {
        int pos = PixelToPosition(p);
        // Halving an odd thumb width can put the limit one pixel past the track. Width 200 and
        // thumb 21 allow pixel 190 on a track of 179, which in a range of 0 to 1000 converts to
        // 1005.
        if (pos > m_max) pos = m_max;
        if (pos < m_min) pos = m_min;
        m_pos = pos;
        Invalidate(TRUE);
        PostToParent(m_msgMoving);
    }
}

bool CBitmapSlider::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The casts keep the sign. During capture the pointer can be left of or above the window, and
    // -5 would otherwise read as 65531 and throw the thumb to the far end.
    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    switch (msg) {
    case WM_LBUTTONDOWN: {
        if (!m_bEnable) return false;
        ::SetCapture(m_hWnd);
        ::SetFocus(m_hWnd);
        m_bLButtonDown = TRUE;
        int d = (m_bVertical ? y : x) - PositionToPixel(m_pos);
        int half = (m_bVertical ? m_thumbHeight : m_thumbWidth) / 2;
        // A press on the thumb keeps its distance from the centre, so the thumb does not jump:
        // centre 100, press at 106, offset 6. A press elsewhere on the track uses offset 0, and
        // the HandleMove call below brings the thumb's centre to the pointer.
        m_dragOffset = (d >= -half && d <= half) ? d : 0;
        HandleMove(x, y);
        Invalidate(TRUE);
        *result = Default();
        return true;
    }
    case WM_MOUSEMOVE:
        HandleMove(x, y);
        *result = Default();
        return true;
    case WM_LBUTTONUP:
        if (!m_bEnable) return false;
        ::ReleaseCapture();
        m_bLButtonDown = FALSE;
        Invalidate(TRUE);
        // Posted on each release while enabled, even when the position did not change.
        PostToParent(m_msgMoved);
        *result = Default();
        return true;
    case WM_LBUTTONDBLCLK: {
        HWND parent = ::GetParent(m_hWnd);
        if (parent)
            ::PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_DOUBLECLICKED),
                           reinterpret_cast<LPARAM>(m_hWnd));
        *result = Default();
        return true;
    }
    case WM_KEYDOWN: {
        if (!m_bEnable) return false;
        // The new position may lie outside the range here, as with 90 plus a page of 20;
        // SetPosition clamps it before it is posted. Keys report a finished move at once, with no
        // moving message first.
        int pos;
        switch (wParam) {
        case VK_PRIOR: pos = m_pos - m_page; break;
        case VK_NEXT: pos = m_pos + m_page; break;
        case VK_END: pos = m_max; break;
        case VK_HOME: pos = m_min; break;
        case VK_LEFT:
        case VK_UP: pos = m_pos - 1; break;
        case VK_RIGHT:
        case VK_DOWN: pos = m_pos + 1; break;
        default: return false;
        }
        SetPosition(pos);
        PostToParent(m_msgMoved);
        *result = Default();
        return true;
    }
    case WM_GETDLGCODE:
        // While Tab is held the default answer applies, so the dialog can still move the focus on;
        // other keys are claimed for the slider.
        if (::GetKeyState(VK_TAB) & 0x8000) return false;
        *result = DLGC_WANTALLKEYS;
        return true;
    case WM_SETFOCUS:
        m_bFocus = TRUE;
        Invalidate(TRUE);
        *result = Default();
        return true;
    case WM_KILLFOCUS:
        *result = Default();
        m_bFocus = FALSE;
        Invalidate(TRUE);
        return true;
    // Reports the background as erased, because OnPaint covers the client area from its buffer and
    // a separate erase would flicker.
    case WM_ERASEBKGND:
        *result = TRUE;
        return true;
    case WM_ENABLE:
        m_bEnable = wParam ? TRUE : FALSE;
        Invalidate(TRUE);
        *result = Default();
        return true;
    default:
        return false;
    }
}

// Builds a monochrome mask from the colour of pixel (0, 0): matching pixels become 1, the rest 0.
// The second blit then turns the matching pixels of the image black, which DrawTransparent needs
// for its OR step. An unreadable image leaves the mask as it was.
void CBitmapSlider::PrepareMask(CBitmap* image, CBitmap* mask) {
    BITMAP bm{};
    if (!image->GetBitmap(&bm)) return;
    mask->DeleteObject();
    mask->CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    HDC src = ::CreateCompatibleDC(nullptr);
    HDC dst = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = ::SelectObject(src, image->m_hObject);
    HGDIOBJ oldDst = ::SelectObject(dst, mask->m_hObject);
    // In a colour-to-monochrome blit, pixels equal to the source's background colour become 1.
    COLORREF oldBk = ::SetBkColor(src, ::GetPixel(src, 0, 0));
    ::BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    // Going back to colour, 0 bits take the text colour and 1 bits the background colour, so the
    // AND keeps the opaque pixels and blackens the transparent ones.
    COLORREF oldText = ::SetTextColor(src, RGB(255, 255, 255));
    ::SetBkColor(src, RGB(0, 0, 0));
    ::BitBlt(src, 0, 0, bm.bmWidth, bm.bmHeight, dst, 0, 0, SRCAND);
    ::SetTextColor(src, oldText);
    ::SetBkColor(src, oldBk);
    ::SelectObject(src, oldSrc);
    ::SelectObject(dst, oldDst);
    ::DeleteDC(src);
    ::DeleteDC(dst);
}

void CBitmapSlider::DrawTransparent(CDC* dc, int x, int y, int w, int h, CDC* image, int xs, int ys, CBitmap* bmp,
                                    CBitmap* mask) {
    // With the target's text black and background white, the AND blackens the target under opaque
    // pixels and keeps it elsewhere. The OR then fills the black area with the image, whose
    // transparent pixels are black and change nothing.
    HGDIOBJ old = ::SelectObject(image->m_hDC, mask->m_hObject);
    dc->BitBlt(x, y, w, h, image, xs, ys, SRCAND);
    ::SelectObject(image->m_hDC, bmp->m_hObject);
    dc->BitBlt(x, y, w, h, image, xs, ys, SRCPAINT);
    ::SelectObject(image->m_hDC, old);
}

void CBitmapSlider::OnPaint() {
    CPaintDC paint(this);
    // Declared after the paint DC, so it is destroyed first and copies its buffer while that DC is
    // still valid.
    CMMemDC dc(&paint, &m_clientRect, m_bTransparentChannel);
    CDC bitmapDC;
    bitmapDC.CreateCompatibleDC(&dc);

    if (m_bFocusRect && (m_bTransparentChannel || !m_bChannel)) {
        dc.DrawFocusRect(&m_clientRect);
        m_bFocusRect = FALSE;
    }

    HGDIOBJ oldBitmap = nullptr;
    if (m_bChannel) {
        oldBitmap = ::SelectObject(bitmapDC.m_hDC, m_bmChannel.m_hObject);
        // The channel is split at the thumb's centre. Horizontally the active image fills the part
        // before it, vertically the part after it. Both images are read at the same coordinates
        // they are drawn to, so they must match in size.
        if (m_bChannelActive && m_bEnable) {
            int pix = PositionToPixel(m_pos);
            if (m_bVertical) {
                dc.BitBlt(0, 0, m_width, pix, &bitmapDC, 0, 0, SRCCOPY);
                ::SelectObject(bitmapDC.m_hDC, m_bmChannelActive.m_hObject);
                dc.BitBlt(0, pix, m_width, m_height - pix, &bitmapDC, 0, pix, SRCCOPY);
            } else {
                ::SelectObject(bitmapDC.m_hDC, m_bmChannelActive.m_hObject);
                dc.BitBlt(0, 0, pix, m_height, &bitmapDC, 0, 0, SRCCOPY);
                ::SelectObject(bitmapDC.m_hDC, m_bmChannel.m_hObject);
                dc.BitBlt(pix, 0, m_width - pix, m_height, &bitmapDC, pix, 0, SRCCOPY);
            }
        } else if (m_bVertical) {
            int offset = m_width > m_channelWidth ? (m_width - m_channelWidth) / 2 : 0;
            if (m_bTransparentChannel)
                DrawTransparent(&dc, offset, 0, m_width - offset, m_height, &bitmapDC, 0, 0, &m_bmChannel,
                                &m_bmChannelMask);
            else
                dc.BitBlt(offset, 0, m_width - offset, m_height, &bitmapDC, 0, 0, SRCCOPY);
        } else {
            // A channel of height 10 in a window of height 24 starts at 7.
            int offset = m_height > m_channelHeight ? (m_height - m_channelHeight) / 2 : 0;
            if (m_bTransparentChannel)
                DrawTransparent(&dc, 0, offset, m_width, m_height - offset, &bitmapDC, 0, 0, &m_bmChannel,
                                &m_bmChannelMask);
            else
                dc.BitBlt(0, offset, m_width, m_height - offset, &bitmapDC, 0, 0, SRCCOPY);
        }
    }

    if (m_thumbBgX != -1) {
        ::SelectObject(bitmapDC.m_hDC, m_bmThumbBg.m_hObject);
        dc.BitBlt(m_thumbBgX, m_thumbBgY, m_thumbWidth, m_thumbHeight, &bitmapDC, 0, 0, SRCCOPY);
        m_thumbBgX = -1;
    }

    if (m_bThumb) {
        bool active = m_bLButtonDown && m_bThumbActive;
        CBitmap* thumb = active ? &m_bmThumbActive : &m_bmThumb;
        CBitmap* mask = active ? &m_bmThumbActiveMask : &m_bmThumbMask;
        int pix = PositionToPixel(m_pos);
        int left = m_bVertical ? m_marginLeft : pix - m_thumbWidth / 2;
        int top = m_bVertical ? pix - m_thumbHeight / 2 : m_marginTop;
        if (m_bTransparentChannel || !m_bChannel) {
            m_bmThumbBg.DeleteObject();
            m_bmThumbBg.CreateCompatibleBitmap(&dc, m_thumbWidth, m_thumbHeight);
            ::SelectObject(bitmapDC.m_hDC, m_bmThumbBg.m_hObject);
            // Taken before the thumb is drawn, so the copy holds what lies beneath it.
            bitmapDC.BitBlt(0, 0, m_thumbWidth, m_thumbHeight, &dc, left, top, SRCCOPY);
            m_thumbBgX = left;
            m_thumbBgY = top;
        }
        DrawTransparent(&dc, left, top, m_thumbWidth, m_thumbHeight, &bitmapDC, 0, 0, thumb, mask);
    }

    if (m_bDrawFocusRect && m_bFocus && m_bEnable) {
        dc.DrawFocusRect(&m_clientRect);
        m_bFocusRect = TRUE;
    }
    if (oldBitmap) ::SelectObject(bitmapDC.m_hDC, oldBitmap);
}

// The range, position, page size and enabled state are left alone.
void CBitmapSlider::ResetState() {
    m_marginLeft = m_marginRight = m_marginTop = m_marginBottom = 0;
    m_thumbWidth = m_thumbHeight = 0;
    m_bLButtonDown = FALSE;
    m_bThumb = m_bChannel = m_bVertical = FALSE;
    m_thumbBgX = m_thumbBgY = -1;
}

void CBitmapSlider::OnDestroy() {
    Default();
    m_bmChannel.DeleteObject();
    m_bmChannelMask.DeleteObject();
    m_bmChannelActive.DeleteObject();
    m_bmChannelActiveMask.DeleteObject();
    m_bmThumb.DeleteObject();
    m_bmThumbMask.DeleteObject();
    m_bmThumbActive.DeleteObject();
    m_bmThumbActiveMask.DeleteObject();
    m_bmThumbBg.DeleteObject();
    ResetState();
}
