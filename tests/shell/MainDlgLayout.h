// The main dialog's layout checks shared by the 1024x600 and 1024x768 tests.
#pragma once

#include <gtest/gtest.h>

#include <vmsim/control.h>

#include <string>

#include "../support/ScreenChecks.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

namespace velmora_e2e {

struct LayoutRow {
  int model;
  const wchar_t* customCode;
  const wchar_t* mainDefault;
  const wchar_t* keyMapDefault;
  int pageRowY;       // y of the five page buttons
  int exitY;          // y of Exit
  bool locationShown;
  int pageX[5];       // x of DevInfo, Vehicle, Comm, Setting, Location (Location unused when hidden)
  const wchar_t* shot;  // screenshot name
};

// Opens the main dialog with the model's defaults and the customer code, checks the
// place, size and visibility of every button, saves a screenshot and closes the program.
inline void CheckLayout(const LayoutRow& row, TraceViewer& trace) {
  SCOPED_TRACE(testing::Message() << "model " << row.model << " customer code '" << std::string(row.customCode, row.customCode + wcslen(row.customCode)) << "'");
  ASSERT_TRUE(vmsim::selectModel(row.model));
  InstallDefaults(row.mainDefault, row.keyMapDefault);
  WriteIni(L"PROJECT", L"CUSTOM_CODE", row.customCode);
  trace.Clear();
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  HWND dlg = MainDialog();
  uidriver::Settle(400);

  RECT wr{};
  ::GetWindowRect(dlg, &wr);
  int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(wr.right - wr.left, 1024);
  EXPECT_EQ(wr.bottom - wr.top, screenH);  // the background fills the model's screen
  EXPECT_EQ(wr.left, (screenW - 1024) / 2);
  EXPECT_TRUE(::GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST);

  RECT exitRect = ControlRect(dlg, 1000);
  EXPECT_EQ(exitRect.left, 417);
  EXPECT_EQ(exitRect.top, row.exitY);
  EXPECT_EQ(exitRect.right - exitRect.left, 190);
  EXPECT_EQ(exitRect.bottom - exitRect.top, 134);
  EXPECT_TRUE(ControlVisible(dlg, 1000));
  for (int i = 0; i < 5; ++i) {
    int id = 1001 + i;
    SCOPED_TRACE(testing::Message() << "button " << id);
    if (id == 1005 && !row.locationShown) {
      EXPECT_FALSE(ControlVisible(dlg, id));
      continue;
    }
    EXPECT_TRUE(ControlVisible(dlg, id));
    RECT r = ControlRect(dlg, id);
    EXPECT_EQ(r.left, row.pageX[i]);
    EXPECT_EQ(r.top, row.pageRowY);
    EXPECT_EQ(r.right - r.left, 190);
    EXPECT_EQ(r.bottom - r.top, 190);
  }
  std::wstring png = SaveScreen(row.shot);
  EXPECT_FALSE(png.empty());
  EXPECT_TRUE(app.Close());
}

// A page that the main dialog opens (or one of its sub-pages) covers the whole screen:
// the main dialog's title band shows nowhere around it.
inline void ExpectPageCoversScreen(HWND page) { pagetest::ExpectCoversScreen(page, 1024, 600); }

// Opens the settings menu from the main dialog and the power page from the menu, checks
// that each covers the screen and saves the screen as <shot>_settings_menu.png and
// <shot>_power.png.
inline void CheckSettingsPagesCoverScreen(int model, const wchar_t* mainDefault, const wchar_t* keyMapDefault,
                                          const std::wstring& shot, TraceViewer& trace) {
  ASSERT_TRUE(vmsim::selectModel(model));
  InstallDefaults(mainDefault, keyMapDefault);
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  HWND dlg = MainDialog();
  uidriver::Settle(300);
  uidriver::ClickWindow(::GetDlgItem(dlg, 1004));
  HWND menu = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (menu = ::FindWindowW(nullptr, L"SystemSetting")) != nullptr; }))
      << trace.Dump();
  uidriver::Settle(400);
  SaveScreen((shot + L"_settings_menu").c_str());
  {
    SCOPED_TRACE("settings menu");
    ExpectPageCoversScreen(menu);
  }
  uidriver::ClickWindow(::GetDlgItem(menu, 1095));
  HWND power = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (power = ::FindWindowW(nullptr, L"SystemPowerMgt")) != nullptr; }))
      << trace.Dump();
  uidriver::Settle(600);
  SaveScreen((shot + L"_power").c_str());
  {
    SCOPED_TRACE("power page");
    ExpectPageCoversScreen(power);
  }
  uidriver::ClickWindow(::GetDlgItem(power, 1110));
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemPowerMgt") == nullptr; }));
  uidriver::ClickWindow(::GetDlgItem(menu, 1094));
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemSetting") == nullptr; }));
  EXPECT_TRUE(app.Close());
}

}  // namespace velmora_e2e
