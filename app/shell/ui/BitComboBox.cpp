/*
 * Draws a combo box by hand: a face made of two end bitmaps with a stretched middle, and list rows
 * as solid bands with text. The drop-down list is a window of its own, which the combo takes hold
 * of at the first WM_CTLCOLORLISTBOX; until then rows get their band but no text, and the face
 * paint leaves the list alone. After that, each face paint redraws the whole list as well, with
 * the same font and colours. Destroying the window lets go of the list and the GDI font, and the
 * destructor frees the font object.
 */
#include "BitComboBox.h"

namespace {
// One procedure is kept for the lists of all combo boxes, which relies on them having the same one
// before they are replaced.
WNDPROC g_comboListProc = nullptr;

// The caller owns the font. A positive height asks for the cell height, not the character height.
CFont* MakeFont(int height) {
    CFont* font = new CFont();
    font->CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FF_SWISS, L"Arial");
    return font;
}
}  // namespace

// Passes every message on unchanged; its address also marks a list that has already been taken
// over.
LRESULT CALLBACK ComboListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(g_comboListProc ? g_comboListProc : ::DefWindowProcW, hwnd, msg, wParam, lParam);
}

void CBitListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (m_pCombo) m_pCombo->DrawItem(dis);
}

void CBitListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    if (m_pCombo) m_pCombo->MeasureItem(mis);
}

// With `m_drawText` at 0 the face shows no text; the rows still do, as they don't look at it.
CBitComboBox::CBitComboBox()
    : m_normalFill(RGB(12, 48, 78)), m_leftBitmapId(267), m_rightBitmapId(268), m_middleBitmapId(266),
      m_fieldHeight(70), m_itemHeight(30), m_drawText(0) {
    m_pFont = MakeFont(20);
    m_listBox.m_pCombo = this;
}

// The left bitmap's number also picks the size: 471 gives field 60, row 30, font 20; 496 gives 40,
// 25 and 16; others give 60, 30 and 18.
CBitComboBox::CBitComboBox(UINT leftId, UINT middleId, UINT rightId)
    : m_normalFill(RGB(58, 95, 205)), m_leftBitmapId(leftId), m_rightBitmapId(rightId), m_middleBitmapId(middleId),
      m_drawText(1) {
    int fontHeight = 18;
    if (leftId == 471) {
        m_fieldHeight = 60;
        m_itemHeight = 30;
        fontHeight = 20;
    } else if (leftId == 496) {
        m_fieldHeight = 40;
        m_itemHeight = 25;
        fontHeight = 16;
    } else {
        m_fieldHeight = 60;
        m_itemHeight = 30;
    }
    m_pFont = MakeFont(fontHeight);
    m_listBox.m_pCombo = this;
}

CBitComboBox::~CBitComboBox() {
    delete m_pFont;
    m_pFont = nullptr;
    // The list window belongs to the combo box control, so the wrapper only gives up the handle
    // before it is destroyed itself.
    if (m_listBox.m_hWnd) m_listBox.Detach();
}

void CBitComboBox::PreSubclassWindow() {
    HDC dc = ::GetDC(m_hWnd);
    // Index -1 is the closed field, 0 the list rows. A control subclassed after its creation may
    // already have been measured, so the heights are set here too. The row heights repeat those of
    // the constructors and must change with them.
    SetItemHeight(-1, static_cast<UINT>(m_fieldHeight));
    SetItemHeight(0, m_leftBitmapId == 496 ? 25u : 30u);
    ::ReleaseDC(m_hWnd, dc);
}

void CBitComboBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    mis->itemHeight = static_cast<UINT>(mis->itemID == static_cast<UINT>(-1) ? m_fieldHeight : m_itemHeight);
}

void CBitComboBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An item of -1 means there is no row to draw, as in an empty combo box.
    if (dis->itemID == static_cast<UINT>(-1)) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&dis->rcItem, selected ? m_selectedFill : m_normalFill);
    if (!m_listBox.m_hWnd) return;
    CString text;
    GetLBText(static_cast<int>(dis->itemID), text);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    COLORREF oldColour = dc->SetTextColor(selected ? m_selectedText : m_normalText);
    RECT r = dis->rcItem;
    r.left += 10;
    CFont* oldFont = dc->SelectObject(m_pFont);
    dc->DrawText(text, &r, DT_VCENTER | DT_SINGLELINE);
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    // A full row draw also renews the face. This doesn't loop, because PaintList draws the rows
    // itself and never calls DrawItem.
    if (dis->itemAction == ODA_DRAWENTIRE) Invalidate(TRUE);
}

bool CBitComboBox::OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg == WM_CTLCOLORLISTBOX) {
        HWND list = reinterpret_cast<HWND>(lParam);
        // Only the first list is attached, and never the combo box's own handle.
        if (!m_listBox.m_hWnd && list && list != m_hWnd) {
            m_listBox.Attach(list);
            WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(list, GWLP_WNDPROC));
            // Without this check a list already taken over would store ComboListWndProc as its own
            // predecessor, and the procedure would call itself without end.
            if (current != ComboListWndProc) {
                g_comboListProc = current;
                ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboListWndProc));
            }
        }
        *result = Default();
        return true;
    }
    return false;
}

void CBitComboBox::OnPaint() {
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);

    // A width stays 0 when its bitmap is absent or fails to load, and the middle then reaches to
    // that edge.
    int leftWidth = 0, rightWidth = 0;
    if (m_leftBitmapId) {
        CBitmap bmp;
        if (bmp.LoadBitmap(m_leftBitmapId)) {
            BITMAP bm{};
            bmp.GetBitmap(&bm);
            leftWidth = bm.bmWidth;
            HGDIOBJ old = mem.SelectObject(bmp.m_hObject);
            dc.BitBlt(rc.left, rc.top, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
            // The bitmap has to leave the DC before `bmp` goes out of scope, since GDI doesn't
            // delete a selected bitmap.
            mem.SelectObject(old);
        }
    }
    if (m_rightBitmapId) {
        CBitmap bmp;
        if (bmp.LoadBitmap(m_rightBitmapId)) {
            BITMAP bm{};
            bmp.GetBitmap(&bm);
            rightWidth = bm.bmWidth;
            HGDIOBJ old = mem.SelectObject(bmp.m_hObject);
            dc.BitBlt(rc.right - bm.bmWidth, rc.top, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
            mem.SelectObject(old);
        }
    }
    if (m_middleBitmapId) {
        CBitmap bmp;
        if (bmp.LoadBitmap(m_middleBitmapId)) {
            BITMAP bm{};
            bmp.GetBitmap(&bm);
            HGDIOBJ old = mem.SelectObject(bmp.m_hObject);
            // Only the width is stretched: in a 200 pixel field with ends of 10 and 30, the middle
            // starts at 10 and is 160 wide.
            dc.StretchBlt(rc.left + leftWidth, rc.top, (rc.right - rc.left) - rightWidth - leftWidth, bm.bmHeight,
                          &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            mem.SelectObject(old);
        }
    }

    CString text;
    GetWindowText(text);
    dc.SetBkMode(TRANSPARENT);
    RECT tr = rc;
    if (m_leftBitmapId == 496) {
        tr.left += 9;
        // DT_VCENTER centres within the rectangle, so lowering its top by 3 moves the text down by
        // about half that.
        if (m_drawText == 1) tr.top += 3;
    } else {
        tr.left += 20;
        if (m_drawText == 1) tr.top += 2;
    }
    CFont* oldFont = dc.SelectObject(m_pFont);
    if (m_drawText == 1) {
        dc.SetTextColor(m_normalText);
        dc.DrawText(text, &tr, DT_VCENTER | DT_SINGLELINE);
    }
    if (oldFont) dc.SelectObject(oldFont);

    if (m_listBox.m_hWnd) PaintList();
}

// The whole list, as the face paint redraws it. The list's current item keeps its
// selected band (drawing everything on the normal band would lose the user's place).
void CBitComboBox::PaintList() {
    HWND list = m_listBox.m_hWnd;
    HDC hdc = ::GetDC(list);
    if (!hdc) return;
    CDC* dc = CDC::FromHandle(hdc);
    RECT client;
    ::GetClientRect(list, &client);
    dc->FillSolidRect(&client, m_normalFill);
    int count = m_listBox.GetCount();
    // With nothing selected this is LB_ERR, -1, which no row index equals, so all rows keep the
    // normal band.
    int current = m_listBox.GetCurSel();
    CFont* oldFont = dc->SelectObject(m_pFont);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        RECT r{};
        if (m_listBox.GetItemRect(i, &r) == LB_ERR) continue;
        bool selected = i == current;
        if (selected) dc->FillSolidRect(&r, m_selectedFill);
        int n = m_listBox.GetTextLen(i);
        if (n < 0) continue;
        // One extra place for the terminating null that GetText writes: a text of 5 takes 6, then
        // is cut back to 5.
        std::wstring s(static_cast<size_t>(n) + 1, L'\0');
        m_listBox.GetText(i, &s[0]);
        s.resize(static_cast<size_t>(n));
        dc->SetTextColor(selected ? m_selectedText : m_normalText);
        r.left += 10;
        dc->DrawText(s.c_str(), -1, &r, DT_VCENTER | DT_SINGLELINE);
    }
    dc->SetBkMode(oldMode);
    if (oldFont) dc->SelectObject(oldFont);
    ::ReleaseDC(list, hdc);
}

void CBitComboBox::OnDestroy() {
    if (m_listBox.m_hWnd) m_listBox.Detach();
    // Only the GDI font goes here; the object stays for the destructor to delete.
    if (m_pFont) m_pFont->DeleteObject();
    Default();
}
