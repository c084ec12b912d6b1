// The skin of the settings menu, the power page and the pickers on a 1024x768 model
// (LP5120 and LP5110; the HX family's pages on the same screen too): one label size per
// kind of button, every value inside its field, and a 600-line page that covers the
// whole screen, so nothing behind it shows above or below its picture.
// Pictures: build/artifacts/ui/settings_skin_*_768.png.
#include "SkinChecks.h"

using namespace stest;

TEST_F(SkinPagesTest, MenuOnTheLargerScreen) {
    ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 768);
    CheckMenu(7, L"LP5120", L"settings_skin_menu_lp5120_768");
    CheckMenu(5, L"HX4400", L"settings_skin_menu_hx4400_768");
}

TEST_F(SkinPagesTest, PowerPageOnTheLargerScreen) {
    CheckPower(7, L"LP5120", 0x10, L"settings_skin_power_lp5120_768");
    CheckPower(4, L"LP3800_L", 0x04, L"settings_skin_power_lp3800_768");
}

TEST_F(SkinPagesTest, PickersOnTheLargerScreen) {
    CheckPicker(8, L"LP5110", 0x10, TITLE_SYS_POWERMGT_48V);
    CheckPicker(1, L"HX4400", 0x02, TITLE_SYS_POWERMGT_12V);
}
