// Fixture of the status pages' tests: the shared page fixture (../support/PageTestSupport.h)
// with the status pages' close protocol, and pictures named after the screen's size.
#pragma once

#include "../support/PageTestSupport.h"
#include "UiDefs.h"

#include <string>
#include <vector>

namespace sttest {

using pagetest::Ec;
using pagetest::IniText;
using pagetest::kIniPath;
using pagetest::SetEc;
using pagetest::ToUtf8;
using pagetest::TraceLog;

class StatusTest : public pagetest::PageTest {
protected:
    // The pages' titles, innermost first: what CloseAll closes.
    virtual std::vector<const wchar_t*> PageTitles() const = 0;

    // Closes what is open, innermost first, the way the close protocol does.
    void CloseAll() override {
        HWND box = AfxFindProcessWindow(TITLE_MY_MESSAGEBOX);
        if (box) ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        for (const wchar_t* t : PageTitles()) {
            HWND h = AfxFindProcessWindow(t);
            if (!h) continue;
            Send(h, WM_CLOSE_PAGES);
            if (::IsWindow(h)) ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            uidriver::WaitForNoWindow(t, 10000);
        }
        if (m_open) {
            EXPECT_TRUE(WaitClosed());
        }
        m_open = false;
        // The closed pages' workers end on their own: the next case starts without them.
        EXPECT_TRUE(AfxWaitDetachedWorkers(20000)) << "a closed page's worker did not end";
        uidriver::Settle(100);
    }

    // A picture of the page, named after it and the screen's size
    // (<name>_1024x600.png or <name>_1024x768.png).
    static std::wstring Shot(HWND hwnd, const wchar_t* name) {
        uidriver::Settle(300);
        std::wstring full = std::wstring(name) + L"_" + std::to_wstring(::GetSystemMetrics(SM_CXSCREEN)) + L"x" +
                            std::to_wstring(::GetSystemMetrics(SM_CYSCREEN));
        return uidriver::SaveWindowPng(hwnd, full.c_str(), 0);
    }

    void Opened(const wchar_t*) override { m_open = true; }

    // A page was opened since the last close: CloseAll waits for its loop to end.
    bool m_open = false;
};

}  // namespace sttest
