// A check of the screen shared by the page tests and the running program's tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "UiDriver.h"

namespace pagetest {

// A page as wide as the screen covers all of it: its picture centred as the client
// area, the bands above and below it the page's own backdrop, which continues the
// picture's first and last rows. On a screen of the picture's size it is just that.
inline void ExpectCoversScreen(HWND page, int pictureWidth, int pictureHeight) {
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    RECT window{}, client{};
    ::GetWindowRect(page, &window);
    ::GetClientRect(page, &client);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.right, cx);
    EXPECT_EQ(window.bottom, cy);
    EXPECT_EQ(client.right, pictureWidth);
    EXPECT_EQ(client.bottom, pictureHeight);
    POINT origin{0, 0};
    ::ClientToScreen(page, &origin);
    EXPECT_EQ(origin.x, (cx - pictureWidth) / 2);
    EXPECT_EQ(origin.y, (cy - pictureHeight) / 2);
    int top = origin.y, bottom = cy - origin.y - pictureHeight;
    if (top == 0 && bottom == 0) return;
    for (POINT p : {POINT{cx / 2, 2}, POINT{5, top - 1}, POINT{cx - 5, cy - 2}, POINT{cx / 2, cy - bottom}}) {
        EXPECT_EQ(::GetAncestor(::WindowFromPoint(p), GA_ROOT), page) << "at " << p.x << "," << p.y;
    }
    uidriver::Settle(200);
    RECT screen{0, 0, cx, cy};
    uidriver::ScreenImage image = uidriver::CaptureScreen(screen);
    int differing = 0;
    for (int x = 0; x < cx; x += 7) {
        for (int y = 0; y < top; y += 5) differing += image.At(x, y) != image.At(x, top);
        for (int y = top + pictureHeight; y < cy; y += 5) differing += image.At(x, y) != image.At(x, top + pictureHeight - 1);
    }
    EXPECT_EQ(differing, 0) << "backdrop pixels that do not continue the picture's edge rows";
}

}  // namespace pagetest
