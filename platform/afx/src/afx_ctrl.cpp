// The common controls and their owner-draw reflection.
#include "afx_state.h"


// ---------------------------------------------------------------------------
// Buttons

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, redraw); }
// The base version paints nothing, yet OnChildNotify still answers TRUE, so an owner-draw button
// stays blank until a derived class supplies the drawing, as CBitmapButton does.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// A true return means the message is finished and *result holds the reply; on false *result is
// left untouched, so the caller must not read it.
bool CButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return true;
    }
    return false;
}

// All four old images go first, so a reload never mixes two sets. Only the normal image is
// required: if it fails, every slot ends up empty. A failed optional image gives FALSE but keeps
// what did load, and a null name just leaves its slot empty.
BOOL CBitmapButton::LoadBitmaps(const wchar_t* normal, const wchar_t* selected, const wchar_t* focused,
                                const wchar_t* disabled) {
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (!m_bitmap.LoadBitmap(normal)) return FALSE;
    BOOL ok = TRUE;
    if (selected && !m_bitmapSel.LoadBitmap(selected)) ok = FALSE;
    if (focused && !m_bitmapFocus.LoadBitmap(focused)) ok = FALSE;
    if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) ok = FALSE;
    return ok;
}

void CBitmapButton::SizeToContent() {
    BITMAP bm{};
    // The normal image alone sets the size; without one the window keeps its size. SWP_NOMOVE
    // makes the -1, -1 position ignored.
    if (m_bitmap.GetBitmap(&bm))
        SetWindowPos(nullptr, -1, -1, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CBitmap* bmp = &m_bitmap;
    // Pressed wins over focused, and focused over disabled. A state without an image falls through
    // to the next test: a button both pressed and focused, with no selected image, shows the focus
    // image if there is one, else the normal one.
    if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) bmp = &m_bitmapSel;
    else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) bmp = &m_bitmapFocus;
    else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) bmp = &m_bitmapDisabled;
    if (!bmp->m_hObject) return;
    HDC mem = ::CreateCompatibleDC(dis->hDC);
    // The previous object must be selected back before the DC is deleted, because a bitmap still
    // selected into a DC cannot be deleted or selected into another.
    HGDIOBJ old = ::SelectObject(mem, bmp->m_hObject);
    // The copy is not scaled, so a button smaller than the image shows only its top-left part.
    const RECT& r = dis->rcItem;
    ::BitBlt(dis->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

// ---------------------------------------------------------------------------
// Combo box

int CComboBox::AddString(const wchar_t* text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::InsertString(int index, const wchar_t* text) {
    // Index -1 appends. Unlike AddString, this does not sort, even in a list with the sort style.
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
// Index -1 clears the selection, and the control then returns CB_ERR although nothing failed.
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
// The control does not know the buffer's size: the caller must provide GetLBTextLen(index) + 1
// characters.
int CComboBox::GetLBText(int index, wchar_t* buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
// Sizes its own buffer, then uses the raw overload. For "abc", n is 3, the buffer has 4
// characters, and the resize to 3 drops the terminator.
void CComboBox::GetLBText(int index, CString& text) const {
    int n = GetLBTextLen(index);
    // CB_ERR is -1, so a bad index yields an empty string.
    if (n < 0) {
        text.Empty();
        return;
    }
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    int got = GetLBText(index, &s[0]);
    // The reported length may exceed the real one, so the count actually copied decides; an error
    // counts as 0.
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    text = CString(s);
}
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
// Index -1 addresses the selection field instead of the list items.
int CComboBox::SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
}
int CComboBox::GetItemHeight(int index) const {
    return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// An error comes back as all bits set, the same as a stored value of -1.
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, show); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
// The search begins after start and wraps around; -1 covers the list from the top. The whole
// string must match, ignoring case.
int CComboBox::FindStringExact(int start, const wchar_t* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}
// Matches on a prefix, unlike FindStringExact, and selects the item found.
int CComboBox::SelectString(int start, const wchar_t* text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

bool CComboBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return true;
    }
    if (msg == WM_MEASUREITEM) {
        // With the empty base MeasureItem the structure goes back with the sizes it came with.
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// List box

int CListBox::AddString(const wchar_t* text) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
// As with the combo box, the buffer needs GetTextLen(index) + 1 characters.
int CListBox::GetText(int index, wchar_t* buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
int CListBox::GetTextLen(int index) const {
    return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
}
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetItemRect(int index, RECT* r) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r)));
}
int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

bool CListBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return true;
    }
    if (msg == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Static and edit

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    // Returns the previous bitmap, or null, so that the caller can delete it.
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }

void CEdit::LimitText(int max) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
// SetSel(0, -1) selects all the text; a start of -1 removes the selection.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // EM_SETSEL does not bring the caret into view by itself.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
}
void CEdit::SetReadOnly(BOOL readOnly) { SendMessage(EM_SETREADONLY, readOnly); }
// TRUE makes the replacement undoable; with no selection the text goes in at the caret.
void CEdit::ReplaceSel(const wchar_t* text) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text)); }
