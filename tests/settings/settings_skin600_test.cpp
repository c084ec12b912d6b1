// The skin of the settings menu, the power page and the pickers on a 1024x600 model
// (HX4400, LP3800): one label size per kind of button, every value inside its field,
// and each page exactly on the screen. Pictures: build/artifacts/ui/settings_skin_*_600.png.
#include "SkinChecks.h"

using namespace stest;

TEST_F(SkinPagesTest, MenuOnTheSmallerScreen) {
    ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 600);
    CheckMenu(5, L"HX4400", L"settings_skin_menu_hx4400_600");
    CheckMenu(4, L"LP3800_L", L"settings_skin_menu_lp3800_600");
}

TEST_F(SkinPagesTest, PowerPageOnTheSmallerScreen) {
    CheckPower(1, L"HX4400", 0x04, L"settings_skin_power_hx4400_600");
    CheckPower(4, L"LP3800_L", 0x02, L"settings_skin_power_lp3800_600");
}

TEST_F(SkinPagesTest, PickersOnTheSmallerScreen) {
    CheckPicker(4, L"LP3800_L", 0x04, TITLE_SYS_POWERMGT_24V);
}
