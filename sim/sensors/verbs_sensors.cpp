// vmsim verbs for the simulated Sensor API: register the server in the
// prefix and set what the accelerometer and the temperature sensor report.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sensor_sim.h"
#include "verbs.h"

namespace vmsim::tool {

namespace {

// Turns the words of a sensor command into changes of the stored settings. sensorVerb deals with
// install and uninstall first, then reads the whole settings; sensorSettingVerb changes one sensor
// in that copy, and finish writes all of it back. Words that do not fit lead to usage before
// anything is written, so a mistyped command leaves the stored settings alone.
bool parseDouble(const std::string &word, double *out) {
    if (word.empty())
        return false;
    char *end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (!end || *end != 0)
        return false;
    *out = v;
    return true;
}

// Takes exactly "on" or "off"; for other words *out stays untouched, so the result must be checked
// first.
bool parseOnOff(const std::string &word, bool *out) {
    if (word == "on") {
        *out = true;
        return true;
    }
    if (word == "off") {
        *out = false;
        return true;
    }
    return false;
}

// `values` is the number of readings to print: 3 for the accelerometer, 1 for the temperature,
// which uses only values[0].
void show(const char *name, const sensorsim::SensorSettings &s, int values) {
    std::printf("%s %s%s%s%s", name, s.present ? "present" : "absent", s.otherType ? " other-type" : "",
                s.denied ? " denied" : "", s.noReport ? " no-report" : "");
    for (int i = 0; i < values; ++i)
        std::printf(" %g", s.values[i]);
    std::printf(" unreadable=%ls\n", s.unreadable.empty() ? L"none" : s.unreadable.c_str());
}

// The result serves as the verb's exit code.
int finish(const sensorsim::Settings &s) {
    if (!sensorsim::write(s)) {
        std::fprintf(stderr, "vmsim: the sensor settings could not be written\n");
        return 1;
    }
    return 0;
}

// vmsim sensor accel|temp <what> ...
int sensorSettingVerb(Args &a, sensorsim::Settings &all) {
    const bool accel = a[0] == "accel";
    sensorsim::SensorSettings &s = accel ? all.accelerometer : all.temperature;
    const std::string &what = a[1];
    if (a.size() == 2 && (what == "present" || what == "absent" || what == "other")) {
        // Both flags are set each time, so "present" after "other" also brings back the usual
        // type.
        s.present = what != "absent";
        s.otherType = what == "other";
        return finish(all);
    }
    if (accel && what == "values" && a.size() == 5) {
        // Parsed into a local array first, so that "0 1 x" changes nothing in s.
        double v[3];
        for (int i = 0; i < 3; ++i)
            if (!parseDouble(a[2 + i], &v[i]))
                return usage(a);
        for (int i = 0; i < 3; ++i)
            s.values[i] = v[i];
        return finish(all);
    }
    if (!accel && what == "value" && a.size() == 3) {
        double v;
        if (!parseDouble(a[2], &v))
            return usage(a);
        s.values[0] = v;
        return finish(all);
    }
    if (what == "unreadable" && a.size() == 3) {
        const std::string allowed = accel ? "xyz" : "t";
        // The new letters replace the old set: after "xz", y is readable again. "none" leaves the
        // string empty.
        std::wstring letters;
        if (a[2] != "none") {
            for (char c : a[2]) {
                if (allowed.find(c) == std::string::npos)
                    return usage(a);
                letters += static_cast<wchar_t>(c);
            }
        }
        s.unreadable = letters;
        return finish(all);
    }
    // Set by parseOnOff before it is read, since the conditions below stop at the first part that
    // fails.
    bool flag;
    if (what == "denied" && a.size() == 3 && parseOnOff(a[2], &flag)) {
        s.denied = flag;
        return finish(all);
    }
    if (what == "noreport" && a.size() == 3 && parseOnOff(a[2], &flag)) {
        s.noReport = flag;
        return finish(all);
    }
    return usage(a);
}

int sensorVerb(Args &a) {
    if (a.size() == 0)
        return usage(a);
    if (a[0] == "install" && a.size() == 1) {
        DWORD err = sensorsim::install();
        if (err)
            std::fprintf(stderr, "vmsim: the sensor server could not be registered (%lu)\n", err);
        return err ? 1 : 0;
    }
    if (a[0] == "uninstall" && a.size() == 1)
        return sensorsim::uninstall() ? 1 : 0;
    // Each verb below that changes a single setting needs the full current settings, because
    // finish writes them all.
    sensorsim::Settings all = sensorsim::read();
    if (a[0] == "show" && a.size() == 1) {
        std::printf("policy %s\n", all.policyDisabled ? "disabled" : "enabled");
        show("accel", all.accelerometer, 3);
        show("temp", all.temperature, 1);
        return 0;
    }
    // Also puts the policy back to its default.
    if (a[0] == "reset" && a.size() == 1)
        return finish(sensorsim::defaults());
    if (a[0] == "policy" && a.size() == 2 && (a[1] == "disabled" || a[1] == "enabled")) {
        all.policyDisabled = a[1] == "disabled";
        return finish(all);
    }
    // The size check lets sensorSettingVerb read a[1] without a check of its own.
    if ((a[0] == "accel" || a[0] == "temp") && a.size() >= 2)
        return sensorSettingVerb(a, all);
    return usage(a);
}

}  // namespace

VMSIM_VERB(sensor,
           "sensor install|uninstall|show|reset | policy disabled|enabled | accel|temp present|absent|other | "
           "accel values <x> <y> <z> | temp value <celsius> | accel|temp unreadable <xyz|t|none> | "
           "accel|temp denied on|off | accel|temp noreport on|off",
           sensorVerb);

}  // namespace vmsim::tool
