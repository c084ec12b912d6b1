// vmsim verbs of the simulated WLAN:
//   vmsim wlan                       the interfaces, one line each, "away" while the WLAN
//                                    power keeps them off the list, then the set counters:
//                                    "sets <n> last <on|off|-> <interface|->"
//   vmsim wlan delay [<ms>]          how long the interface takes to return after the
//                                    WLAN/Bluetooth power comes on
//   vmsim wlan none                  no WLAN interface
//   vmsim wlan on|off|unknown ...    one interface per word, with that software radio state
//   vmsim wlan fail none|open|enum|set   make a Native Wi-Fi call fail
#include <windows.h>

#include <cstdio>

#include <vmsim/control.h>

#include "verbs.h"
#include "wlan_sim.h"

namespace vmsim::tool {

namespace {

const char* radioText(DWORD state) {
    switch (state) {
    case wlansim::kRadioOn: return "on";
    case wlansim::kRadioOff: return "off";
    default: return "unknown";
    }
}

bool parseRadio(const std::string& word, DWORD* state) {
    if (word == "on")
        *state = wlansim::kRadioOn;
    else if (word == "off")
        *state = wlansim::kRadioOff;
    else if (word == "unknown")
        *state = wlansim::kRadioUnknown;
    else
        return false;
    return true;
}

int wlanVerb(Args& a) {
    wlansim::Settings s = wlansim::readSettings();
    if (a.size() == 0) {
        if (s.interfaces.empty())
            std::printf("none\n");
        for (size_t n = 0; n < s.interfaces.size(); ++n)
            std::printf("%zu %ls software %s hardware %s\n", n, wlansim::guidText(s.interfaces[n].guid).c_str(),
                        radioText(s.interfaces[n].software), radioText(s.interfaces[n].hardware));
        if (!s.interfaces.empty() && !vmsim::radios().wlan)
            std::printf("away\n");
        wlansim::Counters c = wlansim::readCounters();
        std::printf("sets %lu last %s %ls\n", static_cast<unsigned long>(c.setCalls),
                    c.setCalls ? radioText(c.lastSetState) : "-",
                    c.lastSetInterface.empty() ? L"-" : c.lastSetInterface.c_str());
        return 0;
    }
    if (a[0] == "delay") {
        vmsim::RadioDelays d = vmsim::radioDelays();
        if (a.size() == 1) {
            std::printf("%u\n", d.wlanMs);
            return 0;
        }
        uint64_t ms;
        if (a.size() != 2 || !parseNumber(a[1], 0, 600000, &ms))
            return usage(a);
        vmsim::setRadioDelays(d.wwanMs, static_cast<uint32_t>(ms));
        return 0;
    }
    if (a[0] == "fail") {
        if (a.size() != 2)
            return usage(a);
        constexpr DWORD kError = ERROR_SERVICE_NOT_ACTIVE;
        if (a[1] == "none")
            s.openError = s.enumError = s.setError = 0;
        else if (a[1] == "open")
            s.openError = kError;
        else if (a[1] == "enum")
            s.enumError = kError;
        else if (a[1] == "set")
            s.setError = kError;
        else
            return usage(a);
        return wlansim::writeSettings(s) ? 0 : 1;
    }
    if (a.size() == 1 && a[0] == "none") {
        s.interfaces.clear();
        return wlansim::writeSettings(s) ? 0 : 1;
    }
    if (a.size() > wlansim::kMaxInterfaces)
        return usage(a);
    std::vector<wlansim::Interface> interfaces;
    for (size_t n = 0; n < a.size(); ++n) {
        DWORD state;
        if (!parseRadio(a[n], &state))
            return usage(a);
        interfaces.push_back(wlansim::makeInterface(static_cast<unsigned>(n), state));
    }
    s.interfaces = interfaces;
    return wlansim::writeSettings(s) ? 0 : 1;
}
VMSIM_VERB(wlan, "wlan [none | on|off|unknown ... | fail none|open|enum|set | delay [<ms>]]", wlanVerb);

}  // namespace

}  // namespace vmsim::tool
