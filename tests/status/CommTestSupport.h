// Fixture of the communication pages' tests: the status pages' fixture, with the radios
// of the simulated machine set up per row (WWAN card vendor, ready SIM, WLAN interface,
// how long the card and the WLAN interface take to come back), the communication page
// opened through the main dialog's opener (so the main dialog's destroy can be played)
// and readers of the label colours.
#pragma once

#include "HU_CommDlg.h"
#include "HU_CommWwanDlg.h"
#include "StatusTestSupport.h"
#include "mbn_sim.h"
#include "status_resource.h"
#include "wlan_sim.h"

namespace commtest {

using namespace sttest;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(100, 116, 130);

enum class Card { None, Sierra, Quectel };

struct Radios {
    Card card = Card::Sierra;
    bool wwanPresent = true;
    bool wwanPowered = true;
    bool wlanOn = true;      // WLAN radio (Native Wi-Fi) and WLAN/Bluetooth modules on
    uint32_t cardDelayMs = 800;
    uint32_t wlanDelayMs = 800;
};

class CommTest : public StatusTest {
protected:
    std::vector<const wchar_t*> PageTitles() const override { return {TITLE_COMM_WWAN, TITLE_COMM}; }

    // A fresh machine of that model with its HARD_TYPE and these radios.
    void CommMachine(int model, const wchar_t* hardType, const Radios& r = Radios()) {
        Machine(model, hardType);
        vmsim::setRadioDelays(r.cardDelayMs, r.wlanDelayMs);
        std::vector<mbnsim::Card> cards;
        if (r.card == Card::Sierra) cards.push_back(mbnsim::makeCard(L"sierra"));
        if (r.card == Card::Quectel) cards.push_back(mbnsim::makeCard(L"quectel"));
        ASSERT_TRUE(mbnsim::setCards(cards));
        mbnsim::Settings s;
        s.interfaces.push_back(mbnsim::makeInterface(0, 1, 1));
        ASSERT_TRUE(mbnsim::writeSettings(s));
        ASSERT_EQ(mbnsim::registerServer(), static_cast<DWORD>(ERROR_SUCCESS));
        wlansim::Settings w;
        w.interfaces.push_back(wlansim::makeInterface(0, r.wlanOn ? wlansim::kRadioOn : wlansim::kRadioOff));
        ASSERT_TRUE(wlansim::writeSettings(w));
        wlansim::resetCounters();
        if (!r.wlanOn) {
            uint8_t be = Ec(0xBE);
            SetEc(0xBE, static_cast<uint8_t>(be & ~0x06));
            vmsim::ecCommand(0x21);
            vmsim::ecCommand(0x23);
        }
        if (!r.wwanPresent) SetEc(0xA3, static_cast<uint8_t>(Ec(0xA3) & ~0x01));
        if (!r.wwanPowered) SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) & ~0x02));
        // The card's entries follow at once (as the program's WinIo.dll makes them follow).
        mbnsim::followMachine();
        vmsim::clearAccessLog();
    }

    // Opens the communication page as the main dialog does; returns its window.
    HWND OpenComm(DWORD timeoutMs = 8000) {
        m_done = false;
        ui->Post([this] {
            m_result = OpenCommPage(nullptr);
            m_done = true;
        });
        HWND h = uidriver::WaitForWindow(TITLE_COMM, timeoutMs);
        uidriver::Settle(250);
        m_open = true;
        return h;
    }

    // What the main dialog does when the toggle key closes it: the page's window goes
    // (the object once its loop has ended).
    void DestroyLikeMainDialog() {
        OnUi([] {
            DestroyCommPage();
            return 0;
        });
    }

    // The text colour the page gives a static.
    COLORREF Colour(HWND dlg, int id) {
        return OnUi([&] {
            HDC dc = ::CreateCompatibleDC(nullptr);
            ::SendMessageW(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
            COLORREF c = ::GetTextColor(dc);
            ::DeleteDC(dc);
            return c;
        });
    }

    std::vector<uint8_t> EcCommands() { return vmsim::ecCommandsSent(); }
};

}  // namespace commtest
