// Fixture of the settings pages' tests: the shared page fixture
// (../support/PageTestSupport.h) with the settings pages closed by cancelling them.
#pragma once

#include "../support/PageTestSupport.h"
#include "HU_SysPowerMgtDlg.h"
#include "HU_SysPowerMgtVSetDlg.h"
#include "HU_SystemSettingDlg.h"

#include <string>
#include <vector>

namespace stest {

using pagetest::Ec;
using pagetest::kIniPath;
using pagetest::Narrow;
using pagetest::SetEc;
using pagetest::ToUtf8;
using pagetest::TraceLog;

class SettingsTest : public pagetest::PageTest {
protected:
    // Closes what is open, innermost first, the way the close protocol does.
    void CloseAll() override {
        for (const wchar_t* t : {L"MyMessagebox", TITLE_SYS_POWERMGT_12V, TITLE_SYS_POWERMGT_24V,
                                 TITLE_SYS_POWERMGT_36V, TITLE_SYS_POWERMGT_48V, TITLE_SYS_POWERMGT,
                                 TITLE_WATCHDOG_SIMULATE, TITLE_SYS_WATCHDOG, TITLE_SYS_IOCONF, TITLE_SYS_WAKEUP,
                                 TITLE_SYS_BRIGHTNESS, TITLE_SYSTEM_SETTING}) {
            HWND h = AfxFindProcessWindow(t);
            if (h) ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            if (h) uidriver::WaitForNoWindow(t, 5000);
        }
        if (!m_open.empty()) WaitClosed();
        m_open.clear();
        uidriver::Settle(100);
    }

    static std::wstring Shot(HWND hwnd, const wchar_t* name) {
        uidriver::Settle(300);
        return uidriver::SaveWindowPng(hwnd, name, 0);
    }

    void Opened(const wchar_t* title) override { m_open.push_back(title); }

    // Opens a page with `open` and expects its opening to read exactly the EC bytes that
    // `calls` read alone on this thread, in order: each value once, whichever thread of
    // the page reads it. Closes what is open afterwards.
    void ExpectOpeningReads(const std::function<void(CQuorlan&)>& calls, const std::function<HWND()>& open) {
        std::vector<uint8_t> alone;
        {
            CQuorlan quorlan;
            vmsim::clearAccessLog();
            calls(quorlan);
            alone = vmsim::ecReads();
        }
        ASSERT_FALSE(alone.empty());
        vmsim::clearAccessLog();
        HWND page = open();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(vmsim::ecReads(), alone);
        CloseAll();
    }

    // Titles of the pages opened since the last close (CloseAll waits for their loop).
    std::vector<const wchar_t*> m_open;
};

}  // namespace stest
