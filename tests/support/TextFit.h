// Texts measured in the fonts the pages draw them with. The pages are laid out for Arial:
// a text fits its control when GDI, with the control's own font, draws it within the
// control's width.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagetest {

// The width in pixels of a one-line text in that font.
inline int TextWidth(HFONT font, const std::wstring& text) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return size.cx;
}

// The control's font (WM_GETFONT).
inline HFONT ControlFont(HWND control) {
    return reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
}

// Whether GDI draws the character with that font as a glyph (of the font or of one linked
// to it), not as the box of a missing one: it must look otherwise than an unassigned code
// point, which no font has.
inline bool DrawsGlyph(HFONT font, wchar_t c) {
    const int w = 64, h = 64;
    HDC dc = ::CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    auto draw = [&](wchar_t ch) {
        RECT r{0, 0, w, h};
        ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::TextOutW(dc, 2, 2, &ch, 1);
        ::GdiFlush();
        const unsigned* p = static_cast<const unsigned*>(bits);
        return std::vector<unsigned>(p, p + w * h);
    };
    bool differs = draw(c) != draw(L'\x0378');
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return differs;
}

// The font GDI draws a page font with answers to "Arial" and has Arial's advance widths,
// regular or bold as asked (design units of 2048 to the em, measured at that size).
inline void ExpectArial(HFONT font) {
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_NE(::GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, L"Arial");
    bool bold = lf.lfWeight >= FW_BOLD;
    lf.lfHeight = -2048;
    lf.lfWidth = 0;
    HFONT em = ::CreateFontIndirectW(&lf);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, em);
    wchar_t face[LF_FACESIZE] = L"";
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, L"Arial") << "GDI draws \"Arial\" with another face";
    struct Advance {
        wchar_t c;
        int regular, bold;
    };
    for (Advance a : {Advance{L'0', 1139, 1139}, Advance{L'L', 1139, 1251}, Advance{L'm', 1706, 1821},
                      Advance{L' ', 569, 569}, Advance{L'S', 1366, 1366}}) {
        INT width = 0;
        ::GetCharWidth32W(dc, a.c, a.c, &width);
        EXPECT_EQ(width, bold ? a.bold : a.regular) << "advance of '" << static_cast<char>(a.c) << "' in "
                                                     << (bold ? "bold" : "regular");
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(em);
}

}  // namespace pagetest
