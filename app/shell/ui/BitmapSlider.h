// The skinned slider: a channel bitmap and a thumb bitmap (its top-left pixel colour is
// transparent), an integer position in a range, mouse drags and keys. Tells its parent
// WM_BITMAPSLIDER_MOVING while the thumb is dragged and WM_BITMAPSLIDER_MOVED when a
// move ends (wParam = control id, lParam = position).
#pragma once

#include "afx.h"

class CBitmapSlider : public CWnd {
public:
    CBitmapSlider();
    ~CBitmapSlider() override;

    // The owner's creation: hidden child, 1 by 1 at (0, 0), control id 0.
    BOOL Create(CWnd* parent, UINT id = 0);

    // Owner's image loading: release, load by name, then apply when it loaded.
    BOOL SetBitmapChannel(const wchar_t* name);
    BOOL SetBitmapThumb(const wchar_t* name);
    void ApplyChannelBitmap();
    void ApplyThumbBitmap();

    void SetPosition(int pos);
    int GetPos() const { return m_pos; }
    void SetMargin(int left, int top, int right, int bottom);
    void DrawFocusRect(BOOL draw) { m_bDrawFocusRect = draw; }

    int PositionToPixel(int pos) const;
    int PixelToPosition(int pixel) const;

    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;
    void OnDestroy() override;

    UINT m_msgMoving;
    UINT m_msgMoved;
    int m_max = 100, m_min = 0, m_pos = 0, m_page = 20;
    RECT m_clientRect{0, 0, 0, 0};
    int m_width = 0, m_height = 0;
    int m_thumbWidth = 0, m_thumbHeight = 0;
    int m_channelWidth = 0, m_channelHeight = 0;
    int m_marginLeft = 0, m_marginRight = 0, m_marginTop = 0, m_marginBottom = 0;
    int m_thumbBgX = -1, m_thumbBgY = -1;
    int m_dragOffset = 0;
    BOOL m_bVertical = FALSE, m_bChannelActive = FALSE, m_bThumbActive = FALSE;
    BOOL m_bTransparentChannel = FALSE, m_bTransparentThumb = FALSE;
    BOOL m_bThumb = FALSE, m_bChannel = FALSE, m_bLButtonDown = FALSE, m_bFocus = FALSE;
    BOOL m_bFocusRect = FALSE, m_bDrawFocusRect = TRUE, m_bEnable = TRUE;
    CBitmap m_bmChannel, m_bmChannelMask, m_bmChannelActive, m_bmChannelActiveMask;
    CBitmap m_bmThumb, m_bmThumbMask, m_bmThumbActive, m_bmThumbActiveMask, m_bmThumbBg;

private:
    void PostToParent(UINT msg);
    void HandleMove(int x, int y);
    static void PrepareMask(CBitmap* image, CBitmap* mask);
    static void DrawTransparent(CDC* dc, int x, int y, int w, int h, CDC* image, int xs, int ys, CBitmap* bmp,
                                CBitmap* mask);
    void ResetState();
};
