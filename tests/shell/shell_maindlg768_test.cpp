// The main dialog on the 1024x768 models (LP5120, LP5110): layouts with and without the
// customer code "QZ", the settings pages over it, and the LP5110's home button that acts
// on every other event.
#include "MainDlgLayout.h"

using namespace velmora_e2e;

namespace {

const LayoutRow kRows[] = {
    {7, L"", L"LP5120_default.INI", L"km_config_LP5120.ini", 292, 531, true, {37, 227, 417, 607, 797},
     L"shell_main_LP5120"},
    {8, L"", L"LP5110_default.INI", L"km_config_LP5110.ini", 292, 529, true, {37, 227, 417, 607, 797},
     L"shell_main_LP5110"},
    {7, L"QZ", L"LP5120_default.INI", L"km_config_LP5120.ini", 292, 531, false, {87, 307, 527, 747, 0},
     L"shell_main_LP5120_QZ"},
    {8, L"QZ", L"LP5110_default.INI", L"km_config_LP5110.ini", 292, 529, false, {87, 307, 527, 747, 0},
     L"shell_main_LP5110_QZ"},
};

}  // namespace

TEST(MainDlg768Test, LayoutPerModelAndCustomerCode) {
  TraceViewer trace;
  for (const LayoutRow& row : kRows) CheckLayout(row, trace);
}

// On the 1024x768 models the 600-line settings pages cover the whole screen: the main
// dialog's title band never shows above a page's own title.
// Pictures: build/artifacts/ui/shell_LP5120_settings_menu.png, shell_LP5120_power.png.
TEST(MainDlg768Test, SettingsPagesCoverTheScreen) {
  TraceViewer trace;
  CheckSettingsPagesCoverScreen(7, L"LP5120_default.INI", L"km_config_LP5120.ini", L"shell_LP5120", trace);
}

// 0x4C on the LP5110, bound to "switchutility_home" by the default key map: the first
// event closes the open dialog and the bound function opens it again at home; the second
// does nothing; the third acts like the first.
TEST(MainDlg768Test, HomeButtonActsOnEveryOtherEvent) {
  TraceViewer trace;
  ASSERT_TRUE(vmsim::selectModel(8));
  InstallDefaults(L"LP5110_default.INI", L"km_config_LP5110.ini");
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true));
  HWND first = MainDialog();

  Press(0x4C);
  ASSERT_TRUE(trace.WaitFor(L"App eButtonin1 = <23>")) << trace.Dump();
  EXPECT_TRUE(trace.WaitFor(L"App jumpIDin 0=2 <0>"));  // the bound function reopened it
  ASSERT_TRUE(WaitForMainDialog(true));
  HWND second = MainDialog();
  EXPECT_NE(second, first);  // a new dialog at its home view

  trace.Clear();
  Press(0x4C);
  EXPECT_TRUE(trace.WaitFor(L"App eButton = <23>"));
  uidriver::Settle(500);
  EXPECT_FALSE(trace.Has(L"App eButtonin"));
  EXPECT_EQ(MainDialog(), second);

  Press(0x4C);
  EXPECT_TRUE(trace.WaitFor(L"App eButtonin1 = <23>"));
  EXPECT_TRUE(trace.WaitFor(L"App jumpIDin 0=2 <0>"));
  EXPECT_TRUE(WaitForMainDialog(true));

  // With the dialog closed, the button opens it at home.
  Press(0xA1);
  ASSERT_TRUE(WaitForMainDialog(false));
  trace.Clear();
  Press(0x4C);  // fourth: skipped
  Press(0x4C);  // fifth
  EXPECT_TRUE(trace.WaitFor(L"App eButtonin2 = <23>")) << trace.Dump();
  EXPECT_TRUE(WaitForMainDialog(true));
  EXPECT_TRUE(app.Close());
}
