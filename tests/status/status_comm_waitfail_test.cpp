// The one run of the wait box's failure path (about 62 s): WWAN switched on and the card
// never returns. The box reports it, the page goes on without the card.
#include "CommTestSupport.h"

using namespace commtest;

namespace {

class CommWaitFailTest : public CommTest {};

TEST_F(CommWaitFailTest, CardNeverReturns) {
    Radios r;
    r.wwanPowered = false;
    r.card = Card::None;
    CommMachine(1, L"HX4400", r);
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    DWORD start = ::GetTickCount();
    Click(page, IDC_COMM_WWAN_SWITCH);
    ASSERT_TRUE(uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 5000));
    HWND box = uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 1000);
    ASSERT_TRUE(uidriver::WaitFor([&] { return Visible(box, 1233); }, 80000)) << "no failure text";
    DWORD took = ::GetTickCount() - start;
    EXPECT_GE(took, 58000u);
    EXPECT_EQ(Text(box, 1277).find(L"WWAN operation failed."), 1u) << ToUtf8(Text(box, 1277));
    uidriver::ClickWindow(::GetDlgItem(box, 1233));
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX, 5000));
    uidriver::Settle(300);
    EXPECT_EQ(State(page, IDC_COMM_WWAN_SWITCH), 1);
    EXPECT_TRUE(Enabled(page, IDC_COMM_WWAN_SWITCH));
    EXPECT_FALSE(Visible(page, IDC_COMM_WWAN_SETTING));
    EXPECT_FALSE(Visible(page, IDC_COMM_WWAN_MODULE));
    EXPECT_FALSE(Visible(page, IDC_COMM_SIM_SLOT));
    EXPECT_EQ(Colour(page, IDC_COMM_SIM_SLOT_T), kGrey);
    EXPECT_EQ(IniText(L"COMMUNICATION", L"WWAN_POWER"), L"1");
}

}  // namespace
