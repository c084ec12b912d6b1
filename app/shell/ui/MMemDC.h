// A flicker-free drawing surface for one paint: collects the drawing in an off-screen
// bitmap and copies it to the target when it goes out of scope.
#pragma once

#include "afx.h"

class CMMemDC : public CDC {
public:
    explicit CMMemDC(CDC* target, const RECT* area = nullptr, BOOL copyBackground = FALSE);
    ~CMMemDC() override;
    CMMemDC* operator->() { return this; }
    operator CMMemDC*() { return this; }

private:
    CBitmap m_offscreenBitmap;
    CBitmap* m_previousBitmap = nullptr;
    CDC* m_targetDC;
    RECT m_area{};
    BOOL m_isOffscreen;
};
