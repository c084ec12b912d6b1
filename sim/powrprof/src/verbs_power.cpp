// vmsim verb for the simulated machine's power state: the AC line status that
// the power-scheme substitute reports, and the display values of the active scheme.
#include <windows.h>

#include <cstdio>

#include <vmsim/power.h>

#include "verbs.h"

namespace vmsim::tool {

namespace {

void printValues() {
    namespace p = vmsim::power;
    BYTE line = p::acLineStatus();
    std::printf("line %s\n", line == 0 ? "battery" : line == 1 ? "ac" : "unknown");
    const GUID scheme = p::activeScheme();
    const struct {
        const char *name;
        const GUID &setting;
    } rows[] = {{"brightness", p::kDisplayBrightness}, {"adaptive", p::kAdaptiveBrightness}};
    for (const auto &row : rows) {
        DWORD ac = 0, dc = 0;
        p::readIndex(p::Line::Ac, scheme, p::kDisplaySubgroup, row.setting, &ac);
        p::readIndex(p::Line::Dc, scheme, p::kDisplaySubgroup, row.setting, &dc);
        std::printf("%s ac %lu dc %lu\n", row.name, static_cast<unsigned long>(ac), static_cast<unsigned long>(dc));
    }
}

// vmsim power [ac|battery|unknown]: sets the AC line status (if given), then
// prints the line status and the display values of the active power scheme.
int powerVerb(Args &a) {
    if (a.size() > 1) return usage(a);
    if (a.size() == 1) {
        BYTE status;
        if (a[0] == "ac")
            status = 1;
        else if (a[0] == "battery")
            status = 0;
        else if (a[0] == "unknown")
            status = 255;
        else
            return usage(a);
        if (!vmsim::power::setACLineStatus(status)) {
            std::fprintf(stderr, "vmsim: the line status could not be stored\n");
            return 1;
        }
    }
    printValues();
    return 0;
}
VMSIM_VERB(power, "power [ac|battery|unknown]", powerVerb);

}  // namespace

}  // namespace vmsim::tool
