// vmsim.exe against the machine that this process sees through WinIo.dll:
// one machine for every process, faults, the access log and the watchdog.
#include <vmsim/control.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_run.h"

using namespace porttest;
using namespace tooltest;
using vmsim::Space;

namespace {

TEST_F(Tool, TwoProcessesSeeOneMachine) {
    ToolResult r = vmsimTool({"ec", "write", "0x80", "90"});
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(ecRead(0x80), 90u);

    ecWrite(0x81, 0x3C);
    cmosWrite(0x65, 0x08);
    out(0x70, 0x05), out(0x71, 0x23), out(0x70, 0x03), out(0x71, 0x59), out(0x70, 0x01), out(0x71, 0x07);
    // Readers only: they run side by side.
    std::vector<ToolResult> reads =
        vmsimTools({{"ec", "read", "0x81"}, {"cmos", "read", "0x65"}, {"rtc", "read"}, {"sio", "read", "1", "0x21"}});
    EXPECT_EQ(reads[0].exitCode, 0u);
    EXPECT_EQ(reads[0].out, "0x3c\n");
    EXPECT_EQ(reads[1].out, "0x08\n");
    EXPECT_EQ(reads[2].out, "0x23\n0x59\n0x07\n");
    EXPECT_EQ(reads[3].out, "0x16\n");

    // The tool's port traffic does not exist: it changes the state directly.
    // This process's own accesses are all in the shared log.
    for (const auto &a : vmsim::accessLog()) EXPECT_EQ(a.pid, GetCurrentProcessId());

    r = vmsimTool({"ec", "command", "0x36"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(ecRead(0xA1) & 7, 4u);
}

TEST_F(Tool, FaultsSetByTheToolActOnThisProcess) {
    EXPECT_EQ(vmsimTool({"fault", "nowrite", "ec", "0x95"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault", "read", "ec", "0x06", "0x65"}).exitCode, 0u);
    ecWrite(0x95, 0x02);
    EXPECT_EQ(ecRead(0x95), 0u);
    EXPECT_EQ(ecRead(0x06), 0x65u);
    EXPECT_EQ(vmsimTool({"fault", "init", "2"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault"}).out, "nowrite ec 0x95\nread ec 0x06 0x65\ninit 2\n");
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_TRUE(InitializeWinIo());
    EXPECT_EQ(vmsimTool({"fault", "clear"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault"}).out, "");
    ecWrite(0x95, 0x02);
    EXPECT_EQ(ecRead(0x95), 2u);
}

TEST_F(Tool, LogAndWatchdogVerbs) {
    ecRead(0x9E);
    ToolResult r = vmsimTool({"log"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    EXPECT_NE(r.out.find(" 0x6c w 0x01\n"), std::string::npos) << r.out;
    EXPECT_EQ(vmsimTool({"log", "clear"}).exitCode, 0u);
    EXPECT_TRUE(vmsim::accessLog().empty());

    r = vmsimTool({"watchdog"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out.rfind("enabled 0\ntimeout 64\n", 0), 0u) << r.out;
}

}  // namespace
