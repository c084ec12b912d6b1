// vmsim verbs for the vehicle: buttons, ignition, battery, the event queue and
// the run mode.
#include <windows.h>

#include <cstdio>

#include <vmsim/control.h>

#include "verbs.h"

namespace vmsim::tool {

namespace {

// Waits until nothing is queued any more, delivering as events come due.
void deliverAll() {
    while (!pendingEvents().empty()) {
        deliverDueEvents();
        Sleep(50);
    }
}

int pressVerb(Args &a) {
    uint64_t code;
    if (a.size() != 1 || !parseNumber(a[0], 0, 0xFF, &code)) return usage(a);
    if (!pressButton(static_cast<uint32_t>(code))) {
        std::fprintf(stderr, "vmsim: the key could not be sent\n");
        return 1;
    }
    return 0;
}
VMSIM_VERB(press, "press <scancode>", pressVerb);

int emergencyVerb(Args &a) {
    if (a.size() != 0) return usage(a);
    pressEmergencyButton();
    deliverAll();
    return 0;
}
VMSIM_VERB(emergency, "emergency", emergencyVerb);

// vmsim ignition on|off [--no-wait]: off waits for the power-off delay and
// delivers the event, unless --no-wait (then `vmsim run` or a later vmsim call
// delivers it).
int ignitionVerb(Args &a) {
    if (a.size() < 1 || a.size() > 2 || (a[0] != "on" && a[0] != "off")) return usage(a);
    bool wait = true;
    if (a.size() == 2) {
        if (a[1] != "--no-wait") return usage(a);
        wait = false;
    }
    setIgnition(a[0] == "on");
    if (wait) deliverAll();
    return 0;
}
VMSIM_VERB(ignition, "ignition on|off [--no-wait]", ignitionVerb);

int batteryVerb(Args &a) {
    uint64_t mv;
    if (a.size() == 0) {
        std::printf("%u\n", read(Space::Ec, 0x9B) | (read(Space::Ec, 0x9C) << 8));
        return 0;
    }
    if (a.size() != 1 || !parseNumber(a[0], 0, 65535, &mv)) return usage(a);
    setBatteryMillivolts(static_cast<uint32_t>(mv));
    deliverAll();
    return 0;
}
VMSIM_VERB(battery, "battery [<millivolts>]", batteryVerb);

int upsVerb(Args &a) {
    uint64_t percent;
    if (a.size() != 1 || !parseNumber(a[0], 0, 100, &percent)) return usage(a);
    setUpsPercent(static_cast<uint32_t>(percent));
    return 0;
}
VMSIM_VERB(ups, "ups <percent>", upsVerb);

// vmsim events: the queued button events, "<scancode> <due time>".
int eventsVerb(Args &a) {
    if (a.size() != 0) return usage(a);
    for (const auto &e : pendingEvents()) std::printf("0x%02x %s\n", e.first, formatTime(e.second).c_str());
    return 0;
}
VMSIM_VERB(events, "events", eventsVerb);

// vmsim run [<seconds>]: the machine's running side: delivers button events
// when due and reports each watchdog reset ("reset <time>") and event
// ("event 0x..") as it happens. Runs until killed, or for the given time.
int runVerb(Args &a) {
    uint64_t seconds = 0;
    if (a.size() > 1 || (a.size() == 1 && !parseNumber(a[0], 1, 86400 * 365, &seconds))) return usage(a);
    uint64_t end = seconds ? now() + seconds * 10000000ULL : 0;
    uint32_t expiries = watchdog().expiries;
    uint32_t delivered = eventsDelivered();
    for (;;) {
        deliverDueEvents();
        WatchdogState w = watchdog();
        if (w.expiries != expiries) {
            if (w.expiries > expiries) std::printf("reset %s\n", formatTime(w.lastExpiry).c_str());
            expiries = w.expiries;
        }
        uint32_t d = eventsDelivered();
        if (d != delivered) {
            if (d > delivered) std::printf("events %u\n", d - delivered);
            delivered = d;
        }
        std::fflush(stdout);
        if (end && now() >= end) return 0;
        Sleep(100);
    }
}
VMSIM_VERB(run, "run [<seconds>]", runVerb);

}  // namespace

}  // namespace vmsim::tool
