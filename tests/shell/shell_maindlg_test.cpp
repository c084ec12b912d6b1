// The main dialog on the 1024x600 models (HX4400, LP3800): layouts with and without the
// customer code "QZ", the page buttons, Exit and the foreground timer.
#include "MainDlgLayout.h"

using namespace velmora_e2e;

namespace {

class MainDlgTest : public ::testing::Test {
 protected:
  TraceViewer trace;
};


const LayoutRow kRows[] = {
    {1, L"", L"HX4400_default.INI", L"km_config_HX4400.ini", 208, 445, true, {37, 227, 417, 607, 797},
     L"shell_main_HX4400"},
    {1, L"QZ", L"HX4400_default.INI", L"km_config_HX4400.ini", 208, 445, false, {87, 307, 527, 747, 0},
     L"shell_main_HX4400_QZ"},
    // The customer code is compared without regard to case, as every INI text that selects behaviour.
    {1, L"qz", L"HX4400_default.INI", L"km_config_HX4400.ini", 208, 445, false, {87, 307, 527, 747, 0},
     L"shell_main_HX4400_qz"},
    {4, L"", L"LP3800_default.INI", L"km_config_LP3800.ini", 208, 445, true, {37, 227, 417, 607, 797},
     L"shell_main_LP3800"},
    // "QZ" hides nothing on the LP3800.
    {4, L"QZ", L"LP3800_default.INI", L"km_config_LP3800.ini", 208, 445, true, {37, 227, 417, 607, 797},
     L"shell_main_LP3800_QZ"},
    // Another customer code changes nothing.
    {1, L"JW", L"HX4400_default.INI", L"km_config_HX4400.ini", 208, 445, true, {37, 227, 417, 607, 797},
     L"shell_main_HX4400_JW"},
};

}  // namespace

TEST_F(MainDlgTest, LayoutPerModelAndCustomerCode) {
  for (const LayoutRow& row : kRows) CheckLayout(row, trace);
}

// The settings menu and the power page fill the 1024x600 screen exactly.
// Pictures: build/artifacts/ui/shell_HX4400_settings_menu.png, shell_HX4400_power.png.
TEST_F(MainDlgTest, SettingsPagesCoverTheScreen) {
  CheckSettingsPagesCoverScreen(1, L"HX4400_default.INI", L"km_config_HX4400.ini", L"shell_HX4400", trace);
}

// The page buttons: each area whose page is built opens it and its Home returns; areas
// whose pages are not built yet are traced and open nothing; the buttons stay where the
// customer-code rule put them.
TEST_F(MainDlgTest, PageButtonsAndExit) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  WriteIni(L"PROJECT", L"CUSTOM_CODE", L"QZ");
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true));
  HWND dlg = MainDialog();
  uidriver::Settle(300);

  const struct {
    int id;
    const wchar_t* handler;
    const wchar_t* title;  // the page it opens; null: not built yet, nothing opens
    int home;              // the page's Home button
    const wchar_t* box;    // the message box the page raises first, or null
  } buttons[] = {{1001, L"OnClicked_MainDevInfo", L"DeviceInfomation", 1006, nullptr},
                 // No vehicle interface is configured ([VEHICLE_STATUS] COM_PORT 0).
                 {1002, L"OnClicked_MainVehicle", L"VehicleStatus", 1017,
                  L"Open COM port or initialize vehicle status fail!"},
                 // WWAN powered off: the page opens without waiting for a card.
                 {1003, L"OnClicked_MainComm", L"CommunicationStatus", 1018, nullptr}};
  vmsim::write(vmsim::Space::Ec, 0x9D, 0x04);
  for (const auto& b : buttons) {
    SCOPED_TRACE(testing::Message() << "button " << b.id);
    trace.Clear();
    uidriver::ClickWindow(::GetDlgItem(dlg, b.id));
    if (b.title) {
      HWND page = nullptr;
      ASSERT_TRUE(uidriver::WaitFor([&] { return (page = ::FindWindowW(nullptr, b.title)) != nullptr; }))
          << trace.Dump();
      uidriver::Settle(300);
      if (b.box) {
        // Shown on the program's user-interface thread, over the page.
        HWND box = nullptr;
        ASSERT_TRUE(uidriver::WaitFor([&] { return (box = ::FindWindowW(nullptr, L"MyMessagebox")) != nullptr; }))
            << trace.Dump();
        uidriver::Settle(200);
        EXPECT_EQ(uidriver::TextOf(::GetDlgItem(box, 1277)), b.box);
        EXPECT_EQ(::GetWindowThreadProcessId(box, nullptr), ::GetWindowThreadProcessId(dlg, nullptr));
        uidriver::ClickWindow(::GetDlgItem(box, 1233));
        EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"MyMessagebox") == nullptr; }));
      }
      uidriver::ClickWindow(::GetDlgItem(page, b.home));
      EXPECT_TRUE(uidriver::WaitFor([&] { return ::FindWindowW(nullptr, b.title) == nullptr; })) << trace.Dump();
    } else {
      EXPECT_TRUE(trace.WaitFor(std::wstring(L"CHX4400_UtilityDlg::") + b.handler + L"(): the page is not part"))
          << trace.Dump();
      EXPECT_FALSE(::FindWindowW(nullptr, L"DeviceInfomation"));
      EXPECT_FALSE(::FindWindowW(nullptr, L"VehicleStatus"));
      EXPECT_FALSE(::FindWindowW(nullptr, L"CommunicationStatus"));
    }
    EXPECT_EQ(MainDialog(), dlg);
  }
  // The settings area opens its menu over the main dialog; its Home button returns.
  uidriver::ClickWindow(::GetDlgItem(dlg, 1004));
  HWND settings = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (settings = ::FindWindowW(nullptr, L"SystemSetting")) != nullptr; }))
      << trace.Dump();
  uidriver::Settle(300);
  SaveScreen(L"shell_main_settings_open");
  uidriver::ClickWindow(::GetDlgItem(settings, 1094));
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemSetting") == nullptr; })) << trace.Dump();
  EXPECT_EQ(MainDialog(), dlg);
  // The customer-code rule holds after the settings page.
  EXPECT_TRUE(uidriver::WaitFor([&] { return ControlVisible(dlg, 1004); }));
  EXPECT_FALSE(ControlVisible(dlg, 1005));
  EXPECT_EQ(ControlRect(dlg, 1001).left, 87);
  EXPECT_EQ(ControlRect(dlg, 1004).left, 747);

  // Exit posts the WAKEUP_CODE (A1 in the defaults): the hot-key window closes the dialog.
  trace.Clear();
  uidriver::ClickWindow(::GetDlgItem(dlg, 1000));
  EXPECT_TRUE(WaitForMainDialog(false)) << trace.Dump();
  EXPECT_TRUE(trace.Has(L"App tstrWakeupCode = <A1>"));
  EXPECT_TRUE(trace.Has(L"CHX4400_UtilityDlg::DestroyWindow()"));
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(app.Close());
}

// With WAKEUP_CODE missing, Exit posts 0x3E, which no row of the table maps: the dialog stays.
TEST_F(MainDlgTest, ExitWithoutWakeCodeChangesNothing) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true));
  HWND dlg = MainDialog();
  WriteIni(L"PROJECT", L"WAKEUP_CODE", nullptr);  // removes the key
  uidriver::Settle(300);
  trace.Clear();
  uidriver::ClickWindow(::GetDlgItem(dlg, 1000));
  EXPECT_TRUE(trace.WaitFor(L"App eButton = <3E>")) << trace.Dump();
  uidriver::Settle(500);
  EXPECT_EQ(MainDialog(), dlg);
  EXPECT_TRUE(app.Close());
}

// The foreground timer pulls the dialog to the front TOP_RETRY_MAX times, every 3 s.
TEST_F(MainDlgTest, ForegroundTimerStopsAtItsMaximum) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  WriteIni(L"PROJECT", L"TOP_RETRY_MAX", L"1");
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true));
  EXPECT_TRUE(trace.WaitFor(L"OnInitDialog(): m_topRetryMax=[1]"));
  EXPECT_TRUE(trace.WaitFor(L"m_topRetryCount=[1] m_topRetryMax=[1]", 6000)) << trace.Dump();
  ::Sleep(3500);
  EXPECT_EQ(trace.Count(L"CHX4400_UtilityDlg::OnTimer()"), 1u);
  EXPECT_TRUE(app.Close());
}

// A page opened while the foreground timer still runs stays in front: the timer's pulls
// never raise the dialog over it.
TEST_F(MainDlgTest, ForegroundTimerLeavesAnOpenPageInFront) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  WriteIni(L"PROJECT", L"TOP_RETRY_MAX", L"4");  // pulls at 3, 6, 9 and 12 s
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true));
  HWND dlg = MainDialog();
  uidriver::ClickWindow(::GetDlgItem(dlg, 1004));
  HWND settings = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (settings = ::FindWindowW(nullptr, L"SystemSetting")) != nullptr; }))
      << trace.Dump();
  trace.Clear();
  ASSERT_TRUE(trace.WaitFor(L"a page is open, the dialog stays underneath", 12000)) << trace.Dump();
  uidriver::Settle(500);
  HWND home = ::GetDlgItem(settings, 1094);
  EXPECT_EQ(::WindowFromPoint(uidriver::CentreOf(home)), home);
  uidriver::ClickWindow(home);
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemSetting") == nullptr; })) << trace.Dump();
  EXPECT_TRUE(app.Close());
}
