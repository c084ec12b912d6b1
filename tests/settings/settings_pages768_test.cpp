// The I/O configuration, wake-up, watchdog and brightness pages on a 1024x768 model
// (LP5120): each covers the larger screen with its picture centred and its controls in
// place. Pictures: build/artifacts/settings_*_768.png.
#include "SettingsTestSupport.h"

#include "HU_SysBrightnessDlg.h"
#include "HU_SysIOConfDlg.h"
#include "HU_SysWakeupDlg.h"
#include "HU_SysWatchdogDlg.h"
#include "settings_resource.h"

using namespace stest;

namespace {

class Pages768Test : public SettingsTest {
protected:
    // The page's picture is 1024x600, centred on the 768-line screen; the page's window
    // covers the whole screen.
    static void ExpectCentred(HWND page) {
        RECT r, client;
        ::GetWindowRect(page, &r);
        ::GetClientRect(page, &client);
        EXPECT_EQ(r.right - r.left, 1024);
        EXPECT_EQ(r.bottom - r.top, ::GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(client.right, 1024);
        EXPECT_EQ(client.bottom, 600);
        POINT origin{0, 0};
        ::ClientToScreen(page, &origin);
        EXPECT_EQ(origin.y, (::GetSystemMetrics(SM_CYSCREEN) - 600) / 2);
    }
};

}  // namespace

TEST_F(Pages768Test, EachPageOnTheLargerScreen) {
    ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 768);
    Machine(7, L"LP5120");
    SetEc(0xA0, 0x04);              // COM1 12 V
    SetEc(0xA1, 0x04);              // COM2 RS-485
    SetEc(0x98, 0x04);              // wake on RTC
    vmsim::write(vmsim::Space::Rtc, 0x05, 0x06);
    vmsim::write(vmsim::Space::Rtc, 0x03, 0x30);
    vmsim::write(vmsim::Space::Rtc, 0x01, 0x00);
    SetEc(0x9E, 31);                // 32 s

    HU_SysIOConfDlg* io = nullptr;
    HWND h = Open(io, TITLE_SYS_IOCONF);
    ASSERT_NE(h, nullptr);
    ExpectCentred(h);
    EXPECT_EQ(State(h, IDC_SYSIOCONF_COM1_12V), 1);
    EXPECT_EQ(State(h, IDC_SYSIOCONF_COM2_485), 1);
    ScreenShot(L"settings_ioconf_lp5120_768");
    CloseAll();

    HU_SysWakeupDlg* wake = nullptr;
    h = Open(wake, TITLE_SYS_WAKEUP);
    ASSERT_NE(h, nullptr);
    ExpectCentred(h);
    EXPECT_EQ(Text(h, IDC_SYSWAKEUP_MINUTE), L"30");
    ScreenShot(L"settings_wakeup_lp5120_768");
    CloseAll();

    HU_SysWatchdogDlg* dog = nullptr;
    h = Open(dog, TITLE_SYS_WATCHDOG);
    ASSERT_NE(h, nullptr);
    ExpectCentred(h);
    EXPECT_EQ(State(h, IDC_SYSWATCHDOG_32SEC), 1);
    ScreenShot(L"settings_watchdog_lp5120_768");
    CloseAll();

    HU_SysBrightnessDlg* bright = nullptr;
    h = Open(bright, TITLE_SYS_BRIGHTNESS);
    ASSERT_NE(h, nullptr);
    ExpectCentred(h);
    EXPECT_TRUE(Visible(h, IDC_SYSBRIGHTNESS_AUTODIMMING));
    ScreenShot(L"settings_brightness_lp5120_768");
    CloseAll();
}
