// vmsim verbs for the simulated companion temperature service Halvorn:
// install and run it under the service control manager, and set how it
// answers (a temperature after a delay, an error status, or never).
#include <windows.h>

#include <cstdio>
#include <string>

#include "halvorn_sim.h"
#include "verbs.h"

namespace vmsim::tool {

namespace {

// Turns a service call's error code into the verb's exit code: 0 stays 0, anything else is printed
// and becomes 1.
int result(DWORD err, const char *what) {
    if (err)
        std::fprintf(stderr, "vmsim: companion %s failed (%lu)\n", what, err);
    return err ? 1 : 0;
}

int save(const halvornsim::Settings &s) {
    if (!halvornsim::writeSettings(s)) {
        std::fprintf(stderr, "vmsim: the companion settings could not be written\n");
        return 1;
    }
    return 0;
}

// Optional trailing delay in milliseconds (at most a minute).
bool parseDelay(const Args &a, size_t index, DWORD *delay) {
    // An absent delay counts as success and leaves *delay alone, so the caller has to set its
    // default first.
    if (a.size() <= index)
        return true;
    uint64_t v;
    // The delay must be the last argument: with index 2, four arguments are refused even when a[2]
    // is a good number.
    if (a.size() != index + 1 || !parseNumber(a[index], 0, 60000, &v))
        return false;
    *delay = static_cast<DWORD>(v);
    return true;
}

int companionVerb(Args &a) {
    if (a.size() == 0)
        return usage(a);
    const std::string &what = a[0];
    // With an extra word these four names match nothing further down and end in the usage text.
    if (a.size() == 1) {
        if (what == "install")
            return result(halvornsim::install(), "install");
        if (what == "start")
            return result(halvornsim::start(), "start");
        if (what == "stop")
            return result(halvornsim::stop(), "stop");
        if (what == "remove")
            return result(halvornsim::remove(), "remove");
    }
    // The setting verbs change some fields of the stored settings and write the whole set back, so
    // what they leave alone survives.
    halvornsim::Settings s = halvornsim::readSettings();
    if (what == "show" && a.size() == 1) {
        std::printf("%s temperature=%d status=%lu delay-ms=%lu objects=%s commands=%lu last-section=%ls\n",
                    s.silent ? "silent" : "answering", s.temperature, s.status, s.delayMs,
                    s.objects ? "on" : "off", halvornsim::commandCount(), halvornsim::lastSection().c_str());
        return 0;
    }
    if (what == "answer" && a.size() >= 2) {
        uint64_t t;
        // The sign is taken off before parsing because the parsed number is unsigned: "-12" parses
        // as 12 and is stored as -12, which makes the range -1000 to 1000.
        bool negative = !a[1].empty() && a[1][0] == '-';
        if (!parseNumber(negative ? a[1].substr(1) : a[1], 0, 1000, &t))
            return usage(a);
        DWORD delay = 0;
        if (!parseDelay(a, 2, &delay))
            return usage(a);
        s.temperature = negative ? -static_cast<int>(t) : static_cast<int>(t);
        // Status 1 goes with a temperature answer, which is why the error verb accepts status
        // values from 2 up.
        s.status = 1;
        s.delayMs = delay;
        s.silent = false;
        return save(s);
    }
    if (what == "error" && a.size() >= 2) {
        uint64_t status;
        DWORD delay = 0;
        if (!parseNumber(a[1], 2, 0xFFFFFFFFu, &status) || !parseDelay(a, 2, &delay))
            return usage(a);
        s.status = static_cast<DWORD>(status);
        s.delayMs = delay;
        s.silent = false;
        return save(s);
    }
    if (what == "silent" && a.size() == 1) {
        // Temperature, status and delay stay stored; a later answer or error clears the flag
        // again.
        s.silent = true;
        return save(s);
    }
    if (what == "objects" && a.size() == 2 && (a[1] == "on" || a[1] == "off")) {
        s.objects = a[1] == "on";
        return save(s);
    }
    return usage(a);
}

}  // namespace

VMSIM_VERB(companion,
           "companion install|start|stop|remove|show | answer <celsius> [delay-ms] | error <status> [delay-ms] | "
           "silent | objects on|off (takes effect at the next start)",
           companionVerb);

}  // namespace vmsim::tool
