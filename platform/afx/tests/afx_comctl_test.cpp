// The common controls load before the first dialog from a template, not at start-up. A
// program of its own: nothing may have loaded them before the test.
#include "afx.h"
#include "afx_test_ids.h"

#include <commctrl.h>
#include <gtest/gtest.h>

TEST(AfxCommonControls, StatedAtStartLoadedBeforeTheFirstDialog) {
    ASSERT_EQ(::GetModuleHandleW(L"comctl32.dll"), nullptr);
    AfxInitCommonControls(ICC_WIN95_CLASSES);
    EXPECT_EQ(::GetModuleHandleW(L"comctl32.dll"), nullptr);

    // The first dialog loads them, whatever controls it has (this one only buttons: the
    // window system does not load the library for those on its own).
    CDialog plain;
    ASSERT_TRUE(plain.Create(IDD_AFX_PLAIN, nullptr));
    EXPECT_NE(::GetModuleHandleW(L"comctl32.dll"), nullptr);
    plain.DestroyWindow();

    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_AFX_CONTROLS, nullptr));
    HWND bar = ::GetDlgItem(dlg.m_hWnd, IDC_AFX_TRACKBAR);
    ASSERT_NE(bar, nullptr);
    wchar_t cls[64] = L"";
    ::GetClassNameW(bar, cls, 64);
    EXPECT_STREQ(cls, L"msctls_trackbar32");
    // A working trackbar, not only a window of that class name.
    ::SendMessageW(bar, TBM_SETRANGE, FALSE, MAKELPARAM(0, 40));
    ::SendMessageW(bar, TBM_SETPOS, TRUE, 25);
    EXPECT_EQ(::SendMessageW(bar, TBM_GETPOS, 0, 0), 25);
    EXPECT_EQ(::SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 40);
    dlg.DestroyWindow();
    EXPECT_TRUE(AfxEnsureCommonControls());
}
