// With the display opened early, the common controls stated at start load on the helper
// thread beside start-up, before any dialog. A program of its own: nothing may have loaded
// them before the test.
#include "afx.h"

#include <commctrl.h>
#include <gtest/gtest.h>

TEST(AfxCommonControls, OpeningTheDisplayEarlyLoadsThemBesideStartUp) {
    ASSERT_EQ(::GetModuleHandleW(L"comctl32.dll"), nullptr);
    AfxInitCommonControls(ICC_BAR_CLASSES);
    AfxOpenDisplayEarly();
    // No window and no dialog on this thread: only the helper can load them.
    HMODULE comctl = nullptr;
    for (int i = 0; i < 500 && !comctl; ++i) {
        AfxSleepDispatching(10);
        comctl = ::GetModuleHandleW(L"comctl32.dll");
    }
    ASSERT_NE(comctl, nullptr);
    // Registered, not only loaded (the flag is set once the registration returned).
    bool registered = false;
    for (int i = 0; i < 500 && !registered; ++i) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        registered = ::GetClassInfoExW(comctl, TRACKBAR_CLASSW, &wc) != FALSE;
        if (!registered) AfxSleepDispatching(10);
    }
    EXPECT_TRUE(registered);
    EXPECT_TRUE(AfxEnsureCommonControls());
}
