// The skinned button of every page: up to three state bitmaps chosen by m_state
// (0 off / the only image, 1 on, 2 grey). Each press toggles 0 and 1; 2 stays.
#pragma once

#include "afx.h"

class CMyBitmapButton : public CBitmapButton {
public:
    CMyBitmapButton();
    ~CMyBitmapButton() override;

    // Loads image 0 (required), 1 and 2 (optional) by resource name; releases the old set
    // first. FALSE when any requested bitmap failed.
    BOOL LoadBitmaps(const wchar_t* image0, const wchar_t* image1 = nullptr, const wchar_t* image2 = nullptr);
    // Paints the bitmap of m_state at once, where the last owner draw was.
    void Redraw();
    // The page convention: move to (x, y, w, h), load the images, then size to image 0.
    void Place(int x, int y, int w, int h, const wchar_t* image0, const wchar_t* image1 = nullptr,
               const wchar_t* image2 = nullptr);
    // Resizes the control to bitmap 0 (position and Z order kept, no redraw, no activation).
    void SizeToBitmap();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int m_state;
    RECT m_drawRect;
    CBitmap m_stateBitmaps[3];

private:
    void ReleaseBitmaps();
    void EndPress();
    // A press in progress: the state before it, and whether its release will click.
    bool m_pressActive = false;
    bool m_pressCommits = false;
    int m_pressBase = 0;
};
