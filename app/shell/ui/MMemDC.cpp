/*
 * Gives a paint routine a device context that draws into a bitmap and copies the result to the
 * target in its destructor. On a printer it borrows the target's handles and draws directly. The
 * target must outlive this object.
 */
#include "MMemDC.h"

CMMemDC::CMMemDC(CDC* target, const RECT* area, BOOL copyBackground) : m_targetDC(target) {
    m_isOffscreen = !target->IsPrinting();
    if (area) m_area = *area;
    else target->GetClipBox(&m_area);

    if (m_isOffscreen) {
        CreateCompatibleDC(target);
        // The bitmap is measured in device pixels, so the area is converted for its creation and
        // back to logical units afterwards.
        target->LPtoDP(&m_area);
        m_offscreenBitmap.CreateCompatibleBitmap(target, m_area.right - m_area.left, m_area.bottom - m_area.top);
        m_previousBitmap = SelectObject(&m_offscreenBitmap);
        SetMapMode(target->GetMapMode());
        SetWindowExt(target->GetWindowExt());
        SetViewportExt(target->GetViewportExt());
        target->DPtoLP(&m_area);
        SetWindowOrg(m_area.left, m_area.top);
    } else {
        m_bPrinting = target->m_bPrinting;
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
    }

    if (copyBackground)
        BitBlt(m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, target, m_area.left,
               m_area.top, SRCCOPY);
    else
        FillSolidRect(&m_area, target->GetBkColor());
}

CMMemDC::~CMMemDC() {
    if (m_isOffscreen) {
        m_targetDC->BitBlt(m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, this,
                           m_area.left, m_area.top, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so the old one returns before the
        // members are destroyed.
        if (m_previousBitmap) SelectObject(m_previousBitmap);
    } else {
        // Shared with the target: not ours to delete.
        m_hDC = m_hAttribDC = nullptr;
    }
}
