// vmsim verbs for the machine itself: model, registers, faults, logs, watchdog.
#include <cstdio>

#include <vmsim/control.h>

#include "verbs.h"

namespace vmsim::tool {

namespace {

// Leaves *out untouched for an unknown name, so callers must test the result before they use the
// space.
bool parseSpace(const std::string &w, Space *out) {
    if (w == "ec") *out = Space::Ec;
    else if (w == "cmos") *out = Space::Cmos;
    else if (w == "rtc") *out = Space::Rtc;
    else if (w == "sio") *out = Space::Sio;
    else return false;
    return true;
}

// Highest address accepted for a space. The limit 0xFFF for sio gives 4096 addresses, which
// matches 16 logical devices of 256 registers each, the ranges that sioVerb accepts.
uint64_t addrLimit(Space s) { return s == Space::Rtc ? 0x7F : s == Space::Sio ? 0xFFF : 0xFF; }

// vmsim model [<0-8> [--customer XX]]
int modelVerb(Args &a) {
    if (a.size() == 0) {
        std::printf("%d\n", model());
        return 0;
    }
    uint64_t m;
    // All arguments are checked before selectModel() is called, so a bad customer code does not
    // leave the model changed.
    if (!parseNumber(a[0], 0, 8, &m)) return usage(a);
    std::string cc;
    if (a.size() == 3 && a[1] == "--customer") {
        cc = a[2];
        // The code must be two characters from '!' to '~', which excludes spaces and control
        // characters. As unsigned values, bytes above 0x7F fail the '~' test.
        if (cc.size() != 2 || static_cast<unsigned char>(cc[0]) <= ' ' || static_cast<unsigned char>(cc[1]) <= ' ' ||
            static_cast<unsigned char>(cc[0]) > '~' || static_cast<unsigned char>(cc[1]) > '~')
            return usage(a);
    } else if (a.size() != 1) {
        // Reached with two arguments, with more than three, or with three whose second is not
        // --customer; one argument alone is complete.
        return usage(a);
    }
    // A null pointer tells selectModel() that no customer code was given, as opposed to passing an
    // empty one.
    if (!selectModel(static_cast<int>(m), cc.empty() ? nullptr : cc.c_str())) {
        std::fprintf(stderr, "vmsim: the BIOS values could not be written to the registry\n");
        return 1;
    }
    std::printf("%s\n", biosVersion().c_str());
    return 0;
}
// The macro turns the first word into the verb's name and builds the registrar's variable name
// from the line number, so two registrations cannot share a line.
VMSIM_VERB(model, "model [<0-8> [--customer XX]]", modelVerb);

// vmsim boot: what the machine does at each start of the Wine server.
int bootVerb(Args &a) {
    if (a.size() != 0) return usage(a);
    // Writes the registry values without selecting a model, unlike the model verb.
    if (!writeBiosRegistry()) {
        std::fprintf(stderr, "vmsim: the BIOS values could not be written to the registry\n");
        return 1;
    }
    std::printf("%s\n", biosVersion().c_str());
    return 0;
}
VMSIM_VERB(boot, "boot", bootVerb);

int resetVerb(Args &a) {
    if (a.size() != 0) return usage(a);
    reset();
    return 0;
}
VMSIM_VERB(reset, "reset", resetVerb);

// Shared by ec, cmos and rtc: read <addr> | write <addr> <value>.
int registerVerb(Args &a, Space space) {
    // Numbers are range-checked before they are narrowed, so a value of 256 gives the usage line
    // rather than being cut to 0. The limit depends on the space: rtc refuses 0x80, while ec and
    // cmos accept it.
    uint64_t addr, value;
    if (a.size() == 2 && a[0] == "read" && parseNumber(a[1], 0, addrLimit(space), &addr)) {
        printByte(read(space, static_cast<uint32_t>(addr)));
        return 0;
    }
    if (a.size() == 3 && a[0] == "write" && parseNumber(a[1], 0, addrLimit(space), &addr) &&
        parseNumber(a[2], 0, 0xFF, &value)) {
        write(space, static_cast<uint32_t>(addr), static_cast<uint8_t>(value));
        return 0;
    }
    return usage(a);
}

int ecVerb(Args &a) {
    uint64_t code;
    // Only a complete, valid command is handled here. Something like "ec command 300" falls
    // through to registerVerb, which knows no such word and returns the usage code.
    if (a.size() == 2 && a[0] == "command" && parseNumber(a[1], 0, 0xFF, &code)) {
        ecCommand(static_cast<uint8_t>(code));
        return 0;
    }
    return registerVerb(a, Space::Ec);
}
VMSIM_VERB(ec, "ec read <addr> | ec write <addr> <value> | ec command <code>", ecVerb);

int cmosVerb(Args &a) { return registerVerb(a, Space::Cmos); }
VMSIM_VERB(cmos, "cmos read <index> | cmos write <index> <value>", cmosVerb);

// vmsim rtc read: the alarm hour, minute and second (BCD bytes).
int rtcVerb(Args &a) {
    if (a.size() == 1 && a[0] == "read") {
        // Hour, minute and second are read from registers 5, 3 and 1. BCD digits show directly in
        // hexadecimal, so an alarm at 07:30:00 prints 0x07, 0x30 and 0x00.
        printByte(read(Space::Rtc, 0x05));
        printByte(read(Space::Rtc, 0x03));
        printByte(read(Space::Rtc, 0x01));
        return 0;
    }
    // A read with a register number, and any write, take the shared path; only the bare "read"
    // means the alarm time.
    return registerVerb(a, Space::Rtc);
}
VMSIM_VERB(rtc, "rtc read [<reg>] | rtc write <reg> <value>", rtcVerb);

int sioVerb(Args &a) {
    uint64_t ldn, reg, value;
    // The size test comes first so that a[1] and a[2] exist. Device and register are parsed once
    // for both operations, and sioAddr() combines them into one address in the Sio space.
    if (a.size() >= 3 && parseNumber(a[1], 0, 15, &ldn) && parseNumber(a[2], 0, 0xFF, &reg)) {
        uint32_t addr = sioAddr(static_cast<uint32_t>(ldn), static_cast<uint32_t>(reg));
        if (a.size() == 3 && a[0] == "read") {
            printByte(read(Space::Sio, addr));
            return 0;
        }
        if (a.size() == 4 && a[0] == "write" && parseNumber(a[3], 0, 0xFF, &value)) {
            write(Space::Sio, addr, static_cast<uint8_t>(value));
            return 0;
        }
    }
    return usage(a);
}
VMSIM_VERB(sio, "sio read <ldn> <reg> | sio write <ldn> <reg> <value>", sioVerb);

// vmsim fault init <calls>|always | nostatus [<value>] | nowrite <space> <addr>
//            | ignore <command> | read <space> <addr> <value> | clear
int faultVerb(Args &a) {
    // Each branch tests the argument count before it looks at the words, so an index never passes
    // the end. Whatever matches no branch reaches the usage line with no fault set.
    uint64_t n, addr, value;
    Space space;
    if (a.size() == 1 && a[0] == "clear") {
        clearFaults();
        return 0;
    }
    // With no arguments the verb lists the faults and changes nothing; an empty list prints
    // nothing.
    if (a.size() == 0) {
        for (const std::string &f : faults()) std::printf("%s\n", f.c_str());
        return 0;
    }
    if (a.size() == 2 && a[0] == "init") {
        if (a[1] == "always") {
            // -1 stands for "always". The number form starts at 1, so a user cannot enter it as a
            // count.
            faultInitFail(-1);
            return 0;
        }
        if (parseNumber(a[1], 1, 1000000, &n)) {
            faultInitFail(static_cast<int>(n));
            return 0;
        }
        return usage(a);
    }
    if (a.size() >= 1 && a.size() <= 2 && a[0] == "nostatus") {
        // 0xFF is used when no value is given. A value that is given but invalid is an error and
        // does not fall back to this default.
        value = 0xFF;
        if (a.size() == 2 && !parseNumber(a[1], 0, 0xFF, &value)) return usage(a);
        faultNoStatus(static_cast<uint8_t>(value));
        return 0;
    }
    // The order of the conditions matters: parseSpace() must succeed before addrLimit() reads
    // space. "fault nowrite rtc 0x80" is refused because rtc ends at 0x7F, while the same address
    // in cmos is accepted.
    if (a.size() == 3 && a[0] == "nowrite" && parseSpace(a[1], &space) &&
        parseNumber(a[2], 0, addrLimit(space), &addr)) {
        faultNoWrite(space, static_cast<uint32_t>(addr));
        return 0;
    }
    if (a.size() == 2 && a[0] == "ignore" && parseNumber(a[1], 0, 0xFF, &value)) {
        faultIgnoreCommand(static_cast<uint8_t>(value));
        return 0;
    }
    // Uses the same order as nowrite, with the value checked last, so the fault is set only when
    // all three arguments are valid.
    if (a.size() == 4 && a[0] == "read" && parseSpace(a[1], &space) && parseNumber(a[2], 0, addrLimit(space), &addr) &&
        parseNumber(a[3], 0, 0xFF, &value)) {
        faultReadValue(space, static_cast<uint32_t>(addr), static_cast<uint8_t>(value));
        return 0;
    }
    return usage(a);
}
VMSIM_VERB(fault,
           "fault | fault init <calls>|always | fault nostatus [<value>] | fault nowrite ec|cmos|rtc|sio <addr> | "
           "fault ignore <command> | fault read ec|cmos|rtc|sio <addr> <value> | fault clear",
           faultVerb);

// vmsim log: "<time> <pid> <port> r|w <value>" per access.
int logVerb(Args &a) {
    if (a.size() == 1 && a[0] == "clear") {
        clearAccessLog();
        return 0;
    }
    // An unknown word gives the usage line, so a mistyped "clear" neither prints nor empties the
    // log.
    if (a.size() != 0) return usage(a);
    for (const PortAccess &e : accessLog())
        std::printf("%s %u 0x%02x %c 0x%02x\n", formatTime(e.time).c_str(), e.pid, e.port, e.write ? 'w' : 'r',
                    e.value);
    return 0;
}
VMSIM_VERB(log, "log | log clear", logVerb);

// Without a default label, compilers can warn when a new enumerator has no name here. The "?"
// covers values outside the enumeration.
const char *protocolName(ProtocolError r) {
    switch (r) {
    case ProtocolError::DataWriteIdle: return "data-write-idle";
    case ProtocolError::DataReadNotReady: return "data-read-not-ready";
    case ProtocolError::UnknownCommand: return "unknown-command";
    case ProtocolError::Abandoned: return "abandoned";
    case ProtocolError::UnknownEcCommand: return "unknown-ec-command";
    }
    return "?";
}

// vmsim protocol: EC protocol steps out of order, "<time> <port> r|w <value> <reason>".
int protocolVerb(Args &a) {
    if (a.size() == 1 && a[0] == "clear") {
        clearProtocolErrors();
        return 0;
    }
    if (a.size() != 0) return usage(a);
    // Neither the time nor the reason words contain spaces, so each line splits into exactly five
    // fields.
    for (const ProtocolRecord &e : protocolErrors())
        std::printf("%s 0x%02x %c 0x%02x %s\n", formatTime(e.time).c_str(), e.port, e.write ? 'w' : 'r', e.value,
                    protocolName(e.reason));
    return 0;
}
VMSIM_VERB(protocol, "protocol | protocol clear", protocolVerb);

// These words are part of the output that scripts read, so changing one changes the format of the
// event lines.
const char *watchdogName(WatchdogEvent e) {
    switch (e) {
    case WatchdogEvent::Enabled: return "enabled";
    case WatchdogEvent::Disabled: return "disabled";
    case WatchdogEvent::Kick: return "kick";
    case WatchdogEvent::Timeout: return "timeout";
    case WatchdogEvent::Expired: return "expired";
    }
    return "?";
}

// vmsim watchdog: state lines "key value", then "event <time> <kind> <value>".
int watchdogVerb(Args &a) {
    if (a.size() == 1 && a[0] == "clear") {
        clearWatchdogLog();
        return 0;
    }
    if (a.size() != 0) return usage(a);
    // The five state lines come from one copy of the state, so they belong to the same moment. The
    // events are fetched afterwards in a separate call and may already include a later one.
    WatchdogState w = watchdog();
    std::printf("enabled %d\n", w.enabled ? 1 : 0);
    std::printf("timeout %u\n", w.timeoutSeconds);
    // A time of zero prints as "-", so the line is present even when no time is recorded.
    std::printf("last_kick %s\n", formatTime(w.lastKick).c_str());
    std::printf("expiries %u\n", w.expiries);
    std::printf("last_expiry %s\n", formatTime(w.lastExpiry).c_str());
    for (const WatchdogRecord &r : watchdogLog())
        std::printf("event %s %s %u\n", formatTime(r.time).c_str(), watchdogName(r.event), r.value);
    return 0;
}
VMSIM_VERB(watchdog, "watchdog | watchdog clear", watchdogVerb);

}  // namespace

}  // namespace vmsim::tool
