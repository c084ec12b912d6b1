// A box that a worker raises at start-up, while the user-interface thread is named but has
// no message window yet: it waits and is shown once the window exists. A program of its
// own, since the window is made once per process.
#include "MyMessageboxDlg.h"
#include "UiDriver.h"

#include <gtest/gtest.h>

#include <thread>

using namespace uidriver;

TEST(MessageboxAtStart, AWorkersBoxWaitsForTheMessageWindowAndIsShownThen) {
    UiThread ui;
    ui.Run([] { ReserveMessageboxUiThread(); });
    std::thread worker([] { EXPECT_EQ(ShowMyMessagebox(L"Raised at start-up"), IDCANCEL); });
    worker.join();
    Settle(300);
    EXPECT_EQ(::FindWindowW(nullptr, L"MyMessagebox"), nullptr);

    ui.Run([] { SetMessageboxUiThread(); });
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindowThreadProcessId(box, nullptr), ui.ThreadId());
    EXPECT_EQ(TextOf(::GetDlgItem(box, 1277)), L"Raised at start-up");
    Settle(200);
    ClickWindow(::GetDlgItem(box, 1233));
    EXPECT_TRUE(WaitForNoWindow(L"MyMessagebox"));
}
