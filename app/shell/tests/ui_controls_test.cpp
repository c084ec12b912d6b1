// The skinned controls on a page built on the frame, driven with real mouse input.
#include "UiFixture.h"
#include "UiTrace.h"

using namespace uidriver;

// Drives the page's controls with real mouse and key input and compares what they do with three
// sources: member state read through OnUi, notices collected in g_log, and pixels on the screen.
// Input is handled on the UI thread after the sending call, so the tests poll with WaitFor for an
// expected change before relying on it. The fixture clears g_log for each test, so counts start at
// zero, but entries pile up within a test.
uidriver::UiThread* PageTest::ui = nullptr;

namespace {
// Compares whole entries, state digit included, and also finds old ones: it tells that something
// was logged, not that it was logged just now.
bool Logged(const std::wstring& e) {
    for (const auto& x : g_log.Snapshot())
        if (x == e) return true;
    return false;
}
}  // namespace

TEST_F(PageTest, SwitchClickTogglesBeforeTheHandlerRunsAndGreyStaysGrey) {
    HWND sw = Ctl(IDC_TEST_SWITCH);
    SaveWindowPng(hwnd, L"page_frame", 0);
    SaveWindowPng(sw, L"button_switch_off");
    ClickWindow(sw);
    // The logged digit must already be the new state, 1, which shows that the toggle came before
    // the handler ran.
    ASSERT_TRUE(WaitFor([] { return Logged(L"click:switch:1"); }));
    EXPECT_EQ(OnUi([&] { return page->m_switch.m_state; }), 1);
    Settle();
    SaveWindowPng(sw, L"button_switch_on");
    ClickWindow(sw);
    ASSERT_TRUE(WaitFor([] { return Logged(L"click:switch:0"); }));
    EXPECT_EQ(OnUi([&] { return page->m_switch.m_state; }), 0);

    HWND grey = Ctl(IDC_TEST_GREY);
    ClickWindow(grey);
    ClickWindow(grey);
    // Both clicks log the same text, so only a count of 2 proves that the second one arrived.
    ASSERT_TRUE(WaitFor([] { return g_log.Count(L"click:grey:2") == 2; }));
    EXPECT_EQ(OnUi([&] { return page->m_grey.m_state; }), 2);
    SaveWindowPng(grey, L"button_grey");
}

TEST_F(PageTest, CancelledPressPutsTheSwitchBack) {
    HWND sw = Ctl(IDC_TEST_SWITCH);
    POINT c = CentreOf(sw);
    MoveTo(c.x, c.y);
    LeftDown();
    // The state changes while the button is still down, before there is any click to log.
    ASSERT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_switch.m_state; }) == 1; }));
    SaveWindowPng(sw, L"button_switch_held");
    MoveTo(c.x, c.y + 200);  // slides off: the press would not click
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_switch.m_state; }) == 0; }));
    MoveTo(c.x, c.y);  // back on: shows the toggle once, not twice
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_switch.m_state; }) == 1; }));
    MoveTo(c.x, c.y + 200);
    LeftUp();  // released outside: no click
    // An absent event cannot be polled for, so a late click gets 300 ms to reach the log before
    // the count is checked.
    Settle(300);
    EXPECT_EQ(g_log.Count(L"click:switch"), 0);
    EXPECT_EQ(OnUi([&] { return page->m_switch.m_state; }), 0);
}

TEST_F(PageTest, RepaintOfAHeldButtonDoesNotToggleAgain) {
    HWND sw = Ctl(IDC_TEST_SWITCH);
    POINT c = CentreOf(sw);
    MoveTo(c.x, c.y);
    LeftDown();
    ASSERT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_switch.m_state; }) == 1; }));
    // The odd number of repaints matters: if each one toggled, the state would go 1, 0, 1, 0 and
    // fail the check, while two would end at 1 again and hide the error. UpdateWindow makes each
    // paint happen at once instead of merging with the next.
    for (int i = 0; i < 3; ++i) ui->Run([&] {
            page->m_switch.Invalidate(FALSE);
            page->m_switch.UpdateWindow();
        });
    EXPECT_EQ(OnUi([&] { return page->m_switch.m_state; }), 1);
    LeftUp();
    ASSERT_TRUE(WaitFor([] { return Logged(L"click:switch:1"); }));
    EXPECT_EQ(OnUi([&] { return page->m_switch.m_state; }), 1);
}

TEST_F(PageTest, ComboOpensPicksAndShowsTheChoiceOnItsFace) {
    HWND combo = Ctl(IDC_TEST_COMBO);
    SaveWindowPng(combo, L"combo_closed");
    RECT face{};
    ::GetWindowRect(combo, &face);
    Click(face.left + 100, face.top + 30);
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    // The dropped list is a window apart from the combo, and its handle comes from here.
    ASSERT_TRUE(::GetComboBoxInfo(combo, &info));
    HWND list = info.hwndList;
    Settle(300);
    RECT lr{};
    ::GetWindowRect(list, &lr);
    RECT both{face.left, face.top, face.right, lr.bottom};
    SaveScreenPng(RECT{both.left - 6, both.top - 6, both.right + 6, both.bottom + 6}, L"combo_open");
    // The list window became known to the combo when it was first drawn.
    EXPECT_EQ(OnUi([&] { return page->m_combo.GetListWindow(); }), list);

    // Index 2 is the third row. The rectangle comes back in the list's client coordinates, while
    // the mouse helpers take screen pixels, so it is mapped as two corner points.
    RECT item{};
    ::SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item), 2);
    Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ASSERT_TRUE(WaitFor([] { return Logged(L"combo:2"); }));
    EXPECT_TRUE(WaitFor([&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    EXPECT_EQ(TextOf(combo), L"30 seconds");
    Settle();
    SaveWindowPng(combo, L"combo_picked");
}

TEST_F(PageTest, ComboListDrawnWholeKeepsTheSelectedBand) {
    HWND combo = Ctl(IDC_TEST_COMBO);
    RECT face{};
    ::GetWindowRect(combo, &face);
    Click(face.left + 100, face.top + 30);
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetComboBoxInfo(combo, &info));
    HWND list = info.hwndList;
    RECT item3{}, item1{};
    ::SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item3));
    ::SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item1));
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item3), 2);
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item1), 2);
    // Hovering is enough to move the list's selection to row 3; no click is sent, which would pick
    // the row and close the list.
    MoveTo((item3.left + item3.right) / 2, (item3.top + item3.bottom) / 2);
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(list, LB_GETCURSEL, 0, 0) == 3; }));
    // The face paint draws the list whole.
    ui->Run([&] {
        page->m_combo.Invalidate(TRUE);
        page->m_combo.UpdateWindow();
    });
    int y3 = (item3.top + item3.bottom) / 2, y1 = (item1.top + item1.bottom) / 2;
    // Sampled at mid-height, 4 pixels in from the right edge: the selected row 3 must keep its own
    // colour after the full redraw, and row 1 must show the ordinary one.
    EXPECT_EQ(ScreenPixel(item3.right - 4, y3), RGB(40, 50, 60));
    EXPECT_EQ(ScreenPixel(item1.right - 4, y1), RGB(58, 95, 205));
    SaveScreenPng(RECT{face.left - 6, face.top - 6, face.right + 6, item3.bottom + 40}, L"combo_list_repainted");
    // Closes the list without picking, so that TearDown meets a page with no open drop-down.
    Key(VK_ESCAPE);
}

TEST_F(PageTest, SliderFollowsDragsAndKeysAndReportsWithItsOwnMessages) {
    HWND slider = OnUi([&] { return page->m_slider.m_hWnd; });
    ASSERT_NE(slider, nullptr);
    RECT sr{};
    ::GetWindowRect(slider, &sr);
    EXPECT_EQ(sr.right - sr.left, 213);
    EXPECT_EQ(sr.bottom - sr.top, 30);
    // The thumb's key colour never reaches the screen.
    int thumbLeft = OnUi([&] { return page->m_slider.PositionToPixel(0) - page->m_slider.m_thumbWidth / 2; });
    EXPECT_NE(ScreenPixel(sr.left + thumbLeft, sr.top), RGB(255, 0, 255));
    SaveWindowPng(slider, L"slider_at_0", 10);

    // Press on the thumb (it keeps the grab offset), drag to the middle, then past the end.
    int thumbCentre = OnUi([&] { return page->m_slider.PositionToPixel(0); });
    MoveTo(sr.left + thumbCentre, sr.top + 15);
    LeftDown();
    // The press was on the thumb's centre, so the grab offset is nil and the centre follows the
    // pointer: x = 106 is the middle of the 213-pixel width, giving position 50.
    MoveTo(sr.left + 106, sr.top + 15);
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_slider.m_pos; }) == 50; }));
    EXPECT_TRUE(WaitFor([] { return Logged(L"moving:0:50"); }));
    SaveWindowPng(slider, L"slider_at_50", 10);
    // x = 400 lies far outside the 213-pixel control, so the drag must go on beyond its edge and
    // the position must stop at 100.
    MoveTo(sr.left + 400, sr.top + 15);
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_slider.m_pos; }) == 100; }));
    // Dragging reports only "moving"; "moved" must wait for the button's release.
    EXPECT_EQ(g_log.Count(L"moved"), 0);
    LeftUp();
    EXPECT_TRUE(WaitFor([] { return Logged(L"moved:0:100"); }));

    // A press on the track away from the thumb moves the thumb's centre there at once.
    Click(sr.left + 60, sr.top + 15);
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return page->m_slider.m_pos; }) == 22; }));
    EXPECT_TRUE(Logged(L"moving:0:22"));

    struct KeyCase {
        int start;
        WORD vk;
        int expected;
    };
    // Page keys step by 20 and arrows by 1, held within 0 to 100: 90 + 20 stops at 100, and 0 - 1
    // stays at 0.
    const KeyCase cases[] = {{22, VK_NEXT, 42}, {90, VK_NEXT, 100}, {50, VK_PRIOR, 30}, {50, VK_HOME, 0},
                             {50, VK_END, 100}, {50, VK_LEFT, 49}, {50, VK_RIGHT, 51}, {0, VK_LEFT, 0}};
    for (const auto& k : cases) {
        ui->Run([&] { page->m_slider.SetPosition(k.start); });
        // Texts repeat ("moved:0:100" is already there from the drag), so a rise of exactly one
        // shows that this key reported. That holds for the last case too, where the position does
        // not change.
        int movedBefore = g_log.Count(L"moved:");
        Key(k.vk);
        EXPECT_TRUE(WaitFor([&] { return g_log.Count(L"moved:") == movedBefore + 1; })) << "key " << k.vk;
        EXPECT_EQ(OnUi([&] { return page->m_slider.m_pos; }), k.expected) << "key " << k.vk;
        EXPECT_TRUE(Logged(L"moved:0:" + std::to_wstring(k.expected)));
    }
    // The end-of-move notice never closes anything.
    EXPECT_EQ(g_log.Count(L"close:"), 0);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    SaveWindowPng(slider, L"slider_end", 10);
}

TEST_F(PageTest, LabelsAreWhiteOnTheBackground) {
    HWND label = Ctl(IDC_TEST_LABEL);
    EXPECT_EQ(TextOf(label), L"Brightness");
    SaveWindowPng(label, L"label_static");
    // No opaque box behind the label: its corner shows the page background.
    RECT r{};
    ::GetWindowRect(label, &r);
    EXPECT_NE(ScreenPixel(r.right - 2, r.bottom - 2), RGB(255, 255, 255));
    // The button-face colour is the usual system background of a static control, so seeing it here
    // would mean the label had filled its own box.
    EXPECT_NE(ScreenPixel(r.right - 2, r.bottom - 2), ::GetSysColor(COLOR_BTNFACE));
}

namespace {
// Filled on the UI thread during LoadBitmaps and read by the test only after OnUi has returned, so
// it needs no lock. Each line is copied into a string of its own.
std::vector<std::wstring> g_traces;
void CaptureTrace(const wchar_t* line) { g_traces.emplace_back(line); }
}  // namespace

TEST_F(PageTest, MissingBitmapLeavesTheButtonEmptyAndTracesItsName) {
    // The fields start at the opposite of what is expected, so one that was never set fails its
    // check. They are gathered on the UI thread and checked on the test thread.
    struct Result {
        BOOL missing = TRUE, reload = FALSE;
        bool emptyAfterMissing = false, secondSetReplacedFirst = false;
    };
    Result r = OnUi([&] {
        Result x;
        g_traces.clear();
        SetUiTraceSink(CaptureTrace);
        // One missing name must leave all three slots empty, not just the first.
        x.missing = page->m_switch.LoadBitmaps(L"IDB_NO_SUCH_IMAGE", L"IDB_SYSBRIGHTNESS_AUTODIMMING_ON_L");
        x.emptyAfterMissing = !page->m_switch.m_stateBitmaps[0].m_hObject &&
                              !page->m_switch.m_stateBitmaps[1].m_hObject &&
                              !page->m_switch.m_stateBitmaps[2].m_hObject;
        // Fills the slots with three names, so that the single-name load that follows has old
        // images in slots 1 and 2 to clear.
        page->m_switch.LoadBitmaps(L"IDB_SYSBRIGHTNESS_AUTODIMMING_OFF_L", L"IDB_SYSBRIGHTNESS_AUTODIMMING_ON_L",
                                   L"IDB_SYSWAKEUP_SMS_GRAY_L");
        x.reload = page->m_switch.LoadBitmaps(L"IDB_SYSBRIGHTNESS_AUTODIMMING_OFF_L");
        x.secondSetReplacedFirst = page->m_switch.m_stateBitmaps[0].m_hObject &&
                                   !page->m_switch.m_stateBitmaps[1].m_hObject &&
                                   !page->m_switch.m_stateBitmaps[2].m_hObject;
        SetUiTraceSink(nullptr);
        return x;
    });
    EXPECT_FALSE(r.missing);
    EXPECT_TRUE(r.emptyAfterMissing);
    EXPECT_TRUE(r.reload);
    EXPECT_TRUE(r.secondSetReplacedFirst);
    // Stops the test here when fewer than two lines were traced, since the indexing below would
    // run past the end.
    ASSERT_GE(g_traces.size(), 2u);
    EXPECT_EQ(g_traces[0], L"Failed to load bitmap for normal image.");
    EXPECT_EQ(g_traces[1], L"lpszBitmapResource=<IDB_NO_SUCH_IMAGE>");
}
