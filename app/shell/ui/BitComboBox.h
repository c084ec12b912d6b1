// The skinned drop-down list: its closed face is drawn from three numbered bitmaps (left
// cap, stretched middle, right cap); its list items are white text on a coloured band,
// the selected item on a darker band.
#pragma once

#include "afx.h"

class CBitComboBox;

// The combo's drop-down list window, known once the list is first shown.
class CBitListBox : public CListBox {
public:
    CBitComboBox* m_pCombo = nullptr;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
};

class CBitComboBox : public CComboBox {
public:
    CBitComboBox();
    CBitComboBox(UINT leftId, UINT middleId, UINT rightId);
    ~CBitComboBox() override;

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;
    void OnDestroy() override;

    // The list window (null before the list was first shown).
    HWND GetListWindow() const { return m_listBox.m_hWnd; }

    CBitListBox m_listBox;
    COLORREF m_selectedFill = RGB(40, 50, 60);
    COLORREF m_selectedText = RGB(255, 255, 255);
    COLORREF m_normalFill;
    COLORREF m_normalText = RGB(255, 255, 255);
    CFont* m_pFont = nullptr;
    UINT m_leftBitmapId, m_rightBitmapId, m_middleBitmapId;
    int m_fieldHeight;
    int m_itemHeight;
    int m_drawText;

private:
    void PaintList();
};

// The one program-wide window procedure slot of the combo lists (they share one class).
LRESULT CALLBACK ComboListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
