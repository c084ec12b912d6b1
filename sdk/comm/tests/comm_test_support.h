// Shared helpers of the communication library's tests: the simulated
// machine's starting state, what the library sent to it, and the trace text
// a call printed.
#pragma once

#include <Wendrak.h>

#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace commtest {

using vmsim::Space;

constexpr int kPortIoNotReady = static_cast<int>(0x80000002u);
constexpr int kInvalidArgument = static_cast<int>(0x80000003u);
constexpr int kReadBackMismatch = static_cast<int>(0x80000006u);
// getLastErrorNumber of a fresh object that has not failed.
constexpr int kNoError = 0;

struct Reg {
    Space space;
    uint32_t addr;
    uint8_t value;
};

inline std::string RegName(const Reg& r) {
    char text[32];
    std::snprintf(text, sizeof(text), "%s 0x%02X", r.space == Space::Ec ? "EC" : "CMOS", r.addr);
    return text;
}

// An injected fault of the simulated machine.
struct Fault {
    enum Kind { None, NoWrite, IgnoreCommand } kind = None;
    Space space = Space::Ec;
    uint32_t addr = 0;
};
inline Fault NoWrite(Space space, uint32_t addr) { return Fault{Fault::NoWrite, space, addr}; }
inline Fault IgnoreCommand(uint8_t code) { return Fault{Fault::IgnoreCommand, Space::Ec, code}; }

inline void Apply(const Fault& f) {
    if (f.kind == Fault::NoWrite)
        vmsim::faultNoWrite(f.space, f.addr);
    else if (f.kind == Fault::IgnoreCommand)
        vmsim::faultIgnoreCommand(static_cast<uint8_t>(f.addr));
}

// Model, registers and fault of a row; the watchdog time-out is set long so
// that an enabled watchdog bit in EC 0x9D stays as the row put it.
inline void Prepare(int model, const std::vector<Reg>& start, const Fault& fault) {
    ASSERT_TRUE(vmsim::selectModel(model));
    vmsim::clearFaults();
    vmsim::write(Space::Ec, 0x9E, 0xFF);
    for (const Reg& r : start)
        vmsim::write(r.space, r.addr, r.value);
    Apply(fault);
    vmsim::clearAccessLog();
}

// CMOS bank-1 indexes selected (written to port 0x72), in order.
inline std::vector<uint8_t> CmosIndexesSelected() {
    std::vector<uint8_t> out;
    for (const vmsim::PortAccess& a : vmsim::accessLog())
        if (a.write && a.port == 0x72)
            out.push_back(a.value);
    return out;
}

// Milliseconds since `start` (GetTickCount64).
inline unsigned long long ElapsedMs(ULONGLONG start) { return GetTickCount64() - start; }

// Standard output printed while `fn` runs.
template <typename Fn>
std::string CaptureOutput(Fn fn) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace commtest
