// The communication page in the running program: the toggle key pressed (as the hardware
// button, `vmsim press 0xA1`) while the page shows each of its wait boxes: when the page
// opens before the card is seen, after WWAN is switched on, and after a SIM slot change
// on the WWAN setting page. Every time the main dialog and every page over it close, the
// program keeps running, and the page opens and closes again afterwards.
#include <gtest/gtest.h>

#include <string>

#include <vmsim/control.h>

#include "UiDriver.h"
#include "VelmoraRun.h"
#include "WwanMachine.h"
#include "mbn_sim.h"

using namespace velmora_e2e;

namespace {

const wchar_t kCommTitle[] = L"CommunicationStatus";
const wchar_t kWwanTitle[] = L"WWAN Setting";
const wchar_t kBoxTitle[] = L"MyMessagebox";
constexpr int kMainComm = 1003;      // main dialog: Communication
constexpr int kCommHome = 1018;      // communication page: Home
constexpr int kWwanSwitch = 1019;    // WWAN power
constexpr int kWwanSetting = 1029;   // WWAN Setting
constexpr int kSimSlot = 1033;       // WWAN setting page: SIM slot toggle
constexpr int kSimSlotOk = 1039;     // WWAN setting page: SIM Slot OK
constexpr unsigned kToggleKey = 0xA1;

uint8_t Ec(uint32_t a) { return vmsim::read(vmsim::Space::Ec, a); }
void SetEc(uint32_t a, uint8_t v) { vmsim::write(vmsim::Space::Ec, a, v); }


bool NoWindows() {
  for (const wchar_t* t : {kBoxTitle, kWwanTitle, kCommTitle})
    if (::FindWindowW(nullptr, t)) return false;
  return MainDialog() == nullptr;
}

class CommE2ETest : public ::testing::Test {
 protected:
  // The HX4400 with a Sierra card and a ready SIM; the card takes 20 s to come back after
  // WWAN power-on or a slot change, so each wait box stays up until the toggle key.
  void StartHx4400() {
    ASSERT_NO_FATAL_FAILURE(PrepareHx4400WithWwanCard(20000, 800));
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
    uidriver::Settle(300);
  }

  // Main dialog -> communication page (its wait box may come first).
  void ClickComm() {
    if (!MainDialog()) {
      Press(kToggleKey);
      ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
      uidriver::Settle(300);
    }
    uidriver::ClickWindow(::GetDlgItem(MainDialog(), kMainComm));
  }

  // The toggle key while the wait box shows: everything closes, the program runs on.
  // The picture of the screen before the key: shell_comm_wait_box_<name>.png.
  void ToggleDuringWaitBox(const wchar_t* name) {
    HWND box = WaitForTop(kBoxTitle, 8000);
    ASSERT_NE(box, nullptr) << "no wait box\n" << trace.Dump();
    uidriver::Settle(500);
    ASSERT_TRUE(::IsWindow(box)) << "the wait box ended before the key";
    ASSERT_EQ(uidriver::TextOf(::GetDlgItem(box, 1277)).compare(0, 15, L"Please waiting."), 0);
    SaveScreen((std::wstring(L"shell_comm_wait_box_") + name).c_str());
    trace.Clear();
    Press(kToggleKey);
    EXPECT_TRUE(uidriver::WaitFor(NoWindows, 8000)) << trace.Dump();
    uidriver::Settle(500);
    EXPECT_TRUE(app.Running());
    EXPECT_TRUE(NoWindows());
    EXPECT_TRUE(trace.Has(L"CHX4400_UtilityDlg::DestroyWindow()")) << trace.Dump();
  }

  TraceViewer trace;
  Velmora app;
};

}  // namespace

TEST_F(CommE2ETest, ToggleKeyDuringEachWaitBox) {
  StartHx4400();

  // 1. The WWAN setting page's wait box after a SIM slot change.
  {
    SCOPED_TRACE("sim_slot");
    ClickComm();
    HWND page = WaitForTop(kCommTitle);
    ASSERT_NE(page, nullptr) << trace.Dump();
    uidriver::Settle(300);
    ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, kWwanSetting)) != FALSE; }));
    uidriver::ClickWindow(::GetDlgItem(page, kWwanSetting));
    HWND wwan = WaitForTop(kWwanTitle);
    ASSERT_NE(wwan, nullptr) << trace.Dump();
    uidriver::Settle(300);
    uidriver::ClickWindow(::GetDlgItem(wwan, kSimSlot));
    uidriver::ClickWindow(::GetDlgItem(wwan, kSimSlotOk));
    ToggleDuringWaitBox(L"sim_slot");
    EXPECT_EQ(Ec(0x9D) & 0x08, 0x08);  // the slot did change
  }

  // 2. The wait box at the page's opening: WWAN powered, the card not back yet.
  {
    SCOPED_TRACE("opening");
    ClickComm();
    ToggleDuringWaitBox(L"opening");
  }

  // 3. The wait box after WWAN is switched on from the page.
  {
    SCOPED_TRACE("switch_on");
    SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) & ~0x02));  // WWAN off: the card leaves
    mbnsim::followMachine();
    ClickComm();
    HWND page = WaitForTop(kCommTitle);
    ASSERT_NE(page, nullptr) << trace.Dump();
    uidriver::Settle(300);
    uidriver::ClickWindow(::GetDlgItem(page, kWwanSwitch));
    ToggleDuringWaitBox(L"switch_on");
    EXPECT_EQ(Ec(0x9D) & 0x02, 0x02);  // the switch-on was made
  }

  // Afterwards, with the card back, the page opens without a wait and Home closes it.
  vmsim::reset();
  mbnsim::followMachine();
  ClickComm();
  HWND page = WaitForTop(kCommTitle);
  ASSERT_NE(page, nullptr) << trace.Dump();
  uidriver::Settle(500);
  EXPECT_EQ(::FindWindowW(nullptr, kBoxTitle), nullptr);
  uidriver::ClickWindow(::GetDlgItem(page, kCommHome));
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, kCommTitle) == nullptr; })) << trace.Dump();
  EXPECT_NE(MainDialog(), nullptr);
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(app.Close());
}
