// The wait box without a WWAN card: dots every 2 s, the failure text at about 62 s.
#include "UiFixture.h"

using namespace uidriver;

uidriver::UiThread* PageTest::ui = nullptr;

namespace {
struct NoCard : IWwanCardCheck {
    int WWANCardCheck() override {
        ++checks;
        return 0;
    }
    static std::atomic<int> checks;
};
std::atomic<int> NoCard::checks{0};
}  // namespace

TEST_F(PageTest, WaitBoxWithoutCardGrowsDotsThenReportsFailure) {
    SetWwanCardCheckFactory([]() -> std::unique_ptr<IWwanCardCheck> { return std::make_unique<NoCard>(); });
    std::atomic<bool> returned{false};
    DWORD start = ::GetTickCount();
    ui->Post([&] {
        ShowMyWaitbox();
        returned = true;
    });
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    HWND text = ::GetDlgItem(box, 1277);
    HWND ok = ::GetDlgItem(box, 1233);
    // After about 7 s: three ticks, "Please waiting." and two more dots.
    ::Sleep(7000 - (::GetTickCount() - start));
    EXPECT_EQ(TextOf(text), L"Please waiting...");
    SaveWindowPng(box, L"waitbox_dots");
    const std::wstring failure = L" WWAN operation failed. \n Return code = [0]";
    ASSERT_TRUE(WaitFor([&] { return TextOf(text) == failure; }, 70000));
    DWORD failedAt = ::GetTickCount() - start;
    EXPECT_GE(failedAt, 60000u);
    EXPECT_LE(failedAt, 66000u);
    EXPECT_TRUE(::IsWindowVisible(ok));
    EXPECT_EQ(NoCard::checks.load(), 30);
    Settle(500);
    SaveWindowPng(box, L"waitbox_failed");
    // Further ticks change nothing; the box stays until OK.
    ::Sleep(4500);
    EXPECT_EQ(TextOf(text), failure);
    EXPECT_EQ(NoCard::checks.load(), 30);
    EXPECT_FALSE(returned.load());
    ClickWindow(ok);
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    SetWwanCardCheckFactory(nullptr);
}
