// The steps of the running program's programmable-button tests: the HX4400 started with its
// default files, the way to the programmable-buttons page and its editor, as a user goes.
#pragma once

#include <gtest/gtest.h>

#include <vmsim/control.h>

#include "UiDriver.h"
#include "VelmoraRun.h"

namespace velmora_e2e {

inline constexpr wchar_t kProgButtonPageTitle[] = L"SystemProgramButton";
inline constexpr wchar_t kProgEditorTitle[] = L"SystemProgramButtonOther";
inline constexpr wchar_t kProgFileDialogTitle[] = L"Browse for Program Files";

class ProgButtonSteps {
 protected:
  // The HX4400 with its default files; the start's wake code shows the main dialog.
  void StartHx4400() {
    ASSERT_TRUE(vmsim::selectModel(1));
    InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
    uidriver::Settle(300);
  }

  // Main dialog -> settings menu -> programmable-buttons page.
  HWND OpenPage() {
    uidriver::ClickWindow(::GetDlgItem(MainDialog(), 1004));
    HWND menu = WaitForTop(L"SystemSetting", 8000);
    if (!menu) return nullptr;
    uidriver::Settle(300);
    uidriver::ClickWindow(::GetDlgItem(menu, 1102));
    HWND page = WaitForTop(kProgButtonPageTitle, 8000);
    uidriver::Settle(300);
    return page;
  }

  // A choice in a row's combo box, as the user makes it.
  static void Choose(HWND page, int comboId, int entry) {
    HWND combo = ::GetDlgItem(page, comboId);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }

  // The row's Other button opens the user-defined command editor.
  HWND OpenEditor(HWND page, int otherId) {
    uidriver::ClickWindow(::GetDlgItem(page, otherId));
    HWND editor = WaitForTop(kProgEditorTitle, 8000);
    uidriver::Settle(300);
    return editor;
  }

  TraceViewer trace;
  Velmora app;
};

}  // namespace velmora_e2e
