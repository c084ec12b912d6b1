// The skin as the settings pages show it on the screen: the buttons of one kind carry
// their labels at one size, every value's text lies inside its field (and on its panel
// where the page draws one), and a page covers the whole screen of its model.
#pragma once

#include "../support/ScreenChecks.h"
#include "SettingsTestSupport.h"

#include "settings_resource.h"

#include <algorithm>
#include <vector>

namespace stest {

class SkinTest : public SettingsTest {
protected:
    // Where a kind of button carries its label: a push button or a choice in the middle of
    // its face, a switch left of its pill, a row label right of its accent bar.
    enum class Face { Button, Switch, Label };

    static RECT ScreenRectOf(HWND dlg, int id) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(dlg, id), &r);
        return r;
    }

    static RECT LabelArea(RECT r, Face face) {
        int w = r.right - r.left;
        switch (face) {
        case Face::Switch: return RECT{r.left + 12, r.top + 6, r.left + w * 55 / 100, r.bottom - 6};
        case Face::Label: return RECT{r.left + 20, r.top + 6, r.right - 10, r.bottom - 6};
        case Face::Button: break;
        }
        return RECT{r.left + 10, r.top + 6, r.right - 10, r.bottom - 6};
    }

    // The visible controls of a window among ids (all its visible children when ids is empty).
    static std::vector<int> VisibleControls(HWND dlg, std::vector<int> ids = {}) {
        if (ids.empty())
            for (HWND h = ::GetWindow(dlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) ids.push_back(::GetDlgCtrlID(h));
        std::vector<int> out;
        for (int id : ids)
            if (Visible(dlg, id)) out.push_back(id);
        return out;
    }

    // Every visible control of ids shows its label at one height (the text's pixels on
    // the screen; two pixels apart at most, for anti-aliasing).
    static void ExpectOneLabelSize(HWND dlg, const std::vector<int>& ids, Face face) {
        std::vector<int> shown = VisibleControls(dlg, ids);
        ASSERT_GE(shown.size(), 2u) << "too few controls to compare";
        uidriver::Settle(200);
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        uidriver::ScreenImage image = uidriver::CaptureScreen(screen);
        std::vector<std::pair<int, int>> heights;
        for (int id : shown) heights.emplace_back(id, uidriver::TextHeight(image, LabelArea(ScreenRectOf(dlg, id), face)));
        auto [low, high] = std::minmax_element(heights.begin(), heights.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
        std::string all;
        for (auto& h : heights) all += std::to_string(h.first) + ":" + std::to_string(h.second) + " ";
        EXPECT_GE(low->second, 8) << all;
        EXPECT_LE(high->second - low->second, 2) << "label heights (id:pixels) " << all;
    }

    // The rectangle, in the page's client pixels, that a value static's text covers.
    static RECT ValueTextRect(HWND page, int id) {
        HWND value = ::GetDlgItem(page, id);
        RECT r{};
        ::GetWindowRect(value, &r);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        std::wstring text = uidriver::TextOf(value);
        HFONT font = reinterpret_cast<HFONT>(::SendMessageW(value, WM_GETFONT, 0, 0));
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        if (old) ::SelectObject(dc, old);
        ::DeleteDC(dc);
        LONG align = ::GetWindowLongW(value, GWL_STYLE) & SS_TYPEMASK;
        int left = align == SS_CENTER ? (r.left + r.right - extent.cx) / 2
                   : align == SS_RIGHT ? r.right - extent.cx
                                       : r.left;
        return RECT{left, r.top, left + extent.cx, r.top + extent.cy};
    }

    // A value's text lies whole inside its static and on the page's picture, touches no
    // other control, and (onPanel) sits on a panel that the page draws behind it, not on
    // the bare page.
    static void ExpectValueFits(HWND page, int id, bool onPanel) {
        SCOPED_TRACE(testing::Message() << "value " << id << " \"" << ToUtf8(Text(page, id)) << "\"");
        ASSERT_TRUE(Visible(page, id));
        RECT text = ValueTextRect(page, id);
        RECT field{};
        ::GetWindowRect(::GetDlgItem(page, id), &field);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&field), 2);
        RECT picture{};
        ::GetClientRect(page, &picture);
        EXPECT_GT(text.right - text.left, 0);
        EXPECT_GE(text.left, field.left);
        EXPECT_LE(text.right, field.right) << "the text is cut off on the right";
        EXPECT_LE(text.bottom, field.bottom) << "the text is cut off below";
        EXPECT_GE(text.left, picture.left);
        EXPECT_LE(text.right, picture.right);
        EXPECT_LE(text.bottom, picture.bottom);
        for (HWND h = ::GetWindow(page, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            if (h == ::GetDlgItem(page, id) || !::IsWindowVisible(h)) continue;
            RECT other{}, both{};
            ::GetWindowRect(h, &other);
            ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&other), 2);
            EXPECT_FALSE(::IntersectRect(&both, &text, &other)) << "the text runs into control " << ::GetDlgCtrlID(h);
        }
        if (!onPanel) return;
        // The ring just outside the text shows the panel's colour, never the bare page's
        // (the page's left margin, beside the Home button's column, is bare).
        POINT origin{0, 0};
        ::ClientToScreen(page, &origin);
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        uidriver::ScreenImage image = uidriver::CaptureScreen(screen);
        unsigned bare = image.At(origin.x + 8, origin.y + 300);
        int onBare = 0;
        for (int y = text.top - 4; y < text.bottom + 4; ++y)
            for (int x = text.left - 4; x < text.right + 4; ++x) {
                bool ring = y < text.top || y >= text.bottom || x < text.left || x >= text.right;
                if (ring && image.At(origin.x + x, origin.y + y) == bare) ++onBare;
            }
        EXPECT_EQ(onBare, 0) << "pixels of the bare page around the text";
    }
};

// What a test of the skin opens: the settings menu with a three-digit UPS capacity, the
// power page of each family, and the pickers.
class SkinPagesTest : public SkinTest {
protected:
    HWND OpenMenu(int model, const wchar_t* hardType) {
        Machine(model, hardType);
        if (model == 5) {
            mainini::WriteText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"1");
        }
        SetEc(0x06, 100);  // models 1 to 5: the capacity itself
        SetEc(0x07, 0);
        return Open(m_menu, TITLE_SYSTEM_SETTING);
    }
    HWND OpenPower(int model, const wchar_t* hardType, uint8_t supply) {
        Machine(model, hardType);
        SetEc(0x98, 0x01);  // detection / sensor mode on: every row shows
        SetEc(0x90, supply);
        return Open(m_power, TITLE_SYS_POWERMGT);
    }

    static const std::vector<int>& MenuButtons() {
        static const std::vector<int> ids{IDC_SYS_POWERMGT, IDC_SYS_IOCONF,     IDC_SYS_WATCHDOG, IDC_SYS_WAKEUP,
                                          IDC_SYS_EMERGENCYBUTTON, IDC_SYS_BRIGHTNESS, IDC_SYS_PROGBUTTON};
        return ids;
    }
    static const std::vector<int>& PowerSwitches() {
        static const std::vector<int> ids{IDC_SYSPOWER_ACC_DETECT,         IDC_SYSPOWER_ACC_STATUS,
                                          IDC_SYSPOWER_ACC_STATUS_DISABLE, IDC_SYSPOWER_ACC_SENSOR_MODE,
                                          IDC_SYSPOWER_POWERBTN,           IDC_SYSPOWER_POWERON_DELAY,
                                          IDC_SYSPOWER_POWERON_DELAY_DISABLE, IDC_SYSPOWER_POWEROFF_DELAY,
                                          IDC_SYSPOWER_POWEROFF_DELAY_DISABLE};
        return ids;
    }
    static const std::vector<int>& PowerValues() {
        static const std::vector<int> ids{IDC_SYSPOWER_INPUTVOLTAGE_TEXT, IDC_SYSPOWER_SSVOLTAGE_TEXT,
                                          IDC_SYSPOWER_ONDELAY_TEXT, IDC_SYSPOWER_OFFDELAY_TEXT};
        return ids;
    }

    // The menu: one label size for its buttons, the UPS capacity on its panel, and the
    // page over the whole screen. The picture: build/artifacts/ui/<shot>.png.
    void CheckMenu(int model, const wchar_t* hardType, const wchar_t* shot) {
        SCOPED_TRACE(ToUtf8(hardType));
        HWND menu = OpenMenu(model, hardType);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(Text(menu, IDC_SYS_UPS_TEXT), L"100%");
        pagetest::ExpectCoversScreen(menu, 1024, 600);
        ExpectOneLabelSize(menu, MenuButtons(), Face::Button);
        ExpectValueFits(menu, IDC_SYS_UPS_TEXT, true);
        EXPECT_FALSE(ScreenShot(shot).empty());
        CloseAll();
    }

    // The power page: one label size for its switches and one for its row labels, each
    // shown value inside its field, the page over the whole screen.
    void CheckPower(int model, const wchar_t* hardType, uint8_t supply, const wchar_t* shot) {
        SCOPED_TRACE(ToUtf8(hardType));
        HWND page = OpenPower(model, hardType, supply);
        ASSERT_NE(page, nullptr);
        pagetest::ExpectCoversScreen(page, 1024, 600);
        ExpectOneLabelSize(page, PowerSwitches(), Face::Switch);
        ExpectOneLabelSize(page, {IDC_SYSPOWER_INPUTVOLTAGE_T, IDC_SYSPOWER_SSVOLTAGE_T}, Face::Label);
        std::vector<int> values = VisibleControls(page, PowerValues());
        EXPECT_GE(values.size(), 2u);
        for (int id : values) ExpectValueFits(page, id, false);
        EXPECT_FALSE(ScreenShot(shot).empty());
        CloseAll();
    }

    // A picker over the power page: its choices and its Save and Cancel at one size.
    void CheckPicker(int model, const wchar_t* hardType, uint8_t supply, const wchar_t* title) {
        SCOPED_TRACE(ToUtf8(title));
        HWND page = OpenPower(model, hardType, supply);
        ASSERT_NE(page, nullptr);
        Click(page, IDC_SYSPOWER_SSVOLTAGE_SET);
        HWND picker = uidriver::WaitForWindow(title, 8000);
        ASSERT_NE(picker, nullptr);
        uidriver::Settle(250);
        ExpectOneLabelSize(picker, {}, Face::Button);
        CloseAll();
    }

    HU_SystemSettingDlg* m_menu = nullptr;
    HU_SysPowerMgtDlg* m_power = nullptr;
};

}  // namespace stest
