// vmsim verbs of the simulated Mobile Broadband service and WWAN card:
//   vmsim sim                      SIM ready state of the modem's interface
//   vmsim sim none                 no Mobile Broadband interface
//   vmsim sim <state>              one interface whose ready state is <state>:
//                                  0-7 or off, ready, missing, bad, failure,
//                                  inactive, locked, blocked
//   vmsim mbnradio [on|off]        software radio state of the first interface
//   vmsim mbn register|unregister  the COM server in the simulated registry
//   vmsim wwancard [none|quectel|sierra|both]   the WWAN card's network adapter
//   vmsim wwancard delay [<ms>]    how long the card takes to come back after
//                                  WWAN power-on or a SIM-slot change
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <vmsim/control.h>

#include "mbn_sim.h"
#include "verbs.h"

namespace vmsim::tool {

namespace {

const char* const kReadyNames[] = {"off", "ready", "missing", "bad", "failure", "inactive", "locked", "blocked"};

bool parseReady(const std::string& word, DWORD* state) {
    for (DWORD n = 0; n < 8; ++n) {
        if (word == kReadyNames[n]) {
            *state = n;
            return true;
        }
    }
    uint64_t value;
    if (!parseNumber(word, 0, 7, &value))
        return false;
    *state = static_cast<DWORD>(value);
    return true;
}

int simVerb(Args& a) {
    mbnsim::Settings s = mbnsim::readSettings();
    if (a.size() == 0) {
        if (s.interfaces.empty())
            std::printf("none\n");
        else
            std::printf("%s\n", s.interfaces[0].readyState < 8 ? kReadyNames[s.interfaces[0].readyState] : "?");
        return 0;
    }
    if (a.size() != 1)
        return usage(a);
    if (a[0] == "none") {
        s.interfaces.clear();
    } else {
        DWORD state;
        if (!parseReady(a[0], &state))
            return usage(a);
        if (s.interfaces.empty())
            s.interfaces.push_back(mbnsim::makeInterface(0, state, 1));
        else
            s.interfaces[0].readyState = state;
    }
    if (!mbnsim::writeSettings(s))
        return 1;
    return mbnsim::registerServer() == ERROR_SUCCESS ? 0 : 1;
}
VMSIM_VERB(sim, "sim [none | 0-7 | off|ready|missing|bad|failure|inactive|locked|blocked]", simVerb);

int mbnRadioVerb(Args& a) {
    mbnsim::Settings s = mbnsim::readSettings();
    if (a.size() == 0) {
        if (s.interfaces.empty())
            std::printf("none\n");
        else
            std::printf("%s\n", s.interfaces[0].software ? "on" : "off");
        return 0;
    }
    if (a.size() != 1 || (a[0] != "on" && a[0] != "off"))
        return usage(a);
    if (s.interfaces.empty()) {
        std::fprintf(stderr, "vmsim: no Mobile Broadband interface (vmsim sim <state> first)\n");
        return 1;
    }
    s.interfaces[0].software = a[0] == "on" ? 1 : 0;
    return mbnsim::writeSettings(s) ? 0 : 1;
}
VMSIM_VERB(mbnradio, "mbnradio [on|off]", mbnRadioVerb);

int mbnVerb(Args& a) {
    if (a.size() != 1)
        return usage(a);
    if (a[0] == "register")
        return mbnsim::registerServer() == ERROR_SUCCESS ? 0 : 1;
    if (a[0] == "unregister")
        return mbnsim::unregisterServer() == ERROR_SUCCESS ? 0 : 1;
    return usage(a);
}
VMSIM_VERB(mbn, "mbn register|unregister", mbnVerb);

int wwanCardVerb(Args& a) {
    if (a.size() == 0) {
        std::vector<mbnsim::Card> cards = mbnsim::readCards();
        if (cards.empty())
            std::printf("none\n");
        for (const mbnsim::Card& c : cards)
            std::printf("%ls\n", c.hardwareId.c_str());
        if (!cards.empty() && !vmsim::radios().wwanCard)
            std::printf("away\n");
        return 0;
    }
    if (a[0] == "delay") {
        vmsim::RadioDelays d = vmsim::radioDelays();
        if (a.size() == 1) {
            std::printf("%u\n", d.wwanMs);
            return 0;
        }
        uint64_t ms;
        if (a.size() != 2 || !parseNumber(a[1], 0, 600000, &ms))
            return usage(a);
        vmsim::setRadioDelays(static_cast<uint32_t>(ms), d.wlanMs);
        return 0;
    }
    if (a.size() != 1)
        return usage(a);
    std::vector<mbnsim::Card> cards;
    if (a[0] == "quectel" || a[0] == "sierra") {
        cards.push_back(mbnsim::makeCard(a[0] == "quectel" ? L"quectel" : L"sierra"));
    } else if (a[0] == "both") {
        cards.push_back(mbnsim::makeCard(L"sierra"));
        cards.push_back(mbnsim::makeCard(L"quectel"));
    } else if (a[0] != "none") {
        return usage(a);
    }
    return mbnsim::setCards(cards) ? 0 : 1;
}
VMSIM_VERB(wwancard, "wwancard [none|quectel|sierra|both | delay [<ms>]]", wwanCardVerb);

// A verb that changed the EC (WWAN power, SIM slot) leaves the card's entries in step
// before the tool ends, whether or not another process follows the machine.
struct FollowAtExit {
    ~FollowAtExit() { mbnsim::followMachine(); }
} g_followAtExit;

}  // namespace

}  // namespace vmsim::tool
