// vmsim.exe refuses bad input with its usage and exit code 2 and changes
// nothing on the machine.
#include <vmsim/control.h>

#include <string>
#include <vector>

#include "tool_run.h"

using namespace porttest;
using namespace tooltest;
using vmsim::Space;

namespace {

// Starts vmsim.exe once for each bad argument list and expects the usage text on stderr, nothing
// on stdout and exit code 2. A snapshot of the EC, the CMOS and the BIOS version, taken before the
// runs, is compared afterwards, so a command that acted before refusing its input is caught.
TEST_F(Tool, BadInputGetsUsageAndExitTwoAndChangesNothing) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"ec"},
        {"ec", "read"},
        {"ec", "read", "0x100"},
        {"ec", "read", "-1"},
        {"ec", "write", "0x80"},
        {"ec", "write", "0x80", "256"},
        {"ec", "write", "0x8g", "1"},
        {"ec", "write", "0x80", "1", "2"},
        {"ec", "command", "0x1FF"},
        {"cmos", "write", "0x60", "0x"},
        {"rtc", "read", "0x80"},
        {"sio", "read", "16", "0x20"},
        {"sio", "read", "1"},
        {"model", "9"},
        {"model", "5", "--customer", "Q"},
        {"model", "5", "--customer"},
        {"model", "five"},
        {"press"},
        {"press", "0x100"},
        {"ignition", "maybe"},
        {"ignition", "off", "--later"},
        {"battery", "-1"},
        {"battery", "70000"},
        {"fault", "nowrite", "flash", "1"},
        {"fault", "init", "0"},
        {"fault", "explode"},
        {"log", "everything"},
        {"reset", "now"},
        {"ups", "101"},
        {"ups"},
    };
    // The refused writes aim at this register with values such as 1, so a known 0x11 makes a
    // partial write visible.
    vmsim::write(Space::Ec, 0x80, 0x11);
    uint8_t ec[256], cmos[256];
    for (int i = 0; i < 256; ++i) ec[i] = vmsim::read(Space::Ec, i), cmos[i] = vmsim::read(Space::Cmos, i);
    std::wstring bios = biosString(L"BIOSVersion");
    // Every row runs at the same time; each is checked on its own.
    std::vector<ToolResult> results = vmsimTools(bad);
    for (size_t row = 0; row < bad.size(); ++row) {
        std::string shown;
        for (const auto &a : bad[row]) shown += a + " ";
        // Names the arguments in each failure message, since the rows share the same checks.
        SCOPED_TRACE(shown);
        const ToolResult &r = results[row];
        EXPECT_EQ(r.exitCode, 2u);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vmsim"), std::string::npos) << r.err;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vmsim::read(Space::Ec, i), ec[i]) << "EC " << i;
        EXPECT_EQ(vmsim::read(Space::Cmos, i), cmos[i]) << "CMOS " << i;
    }
    EXPECT_EQ(biosString(L"BIOSVersion"), bios);
    // SetUp chose model 1, so a refused model command that still took effect would show here.
    EXPECT_EQ(vmsim::model(), 1);
    // Would fail if the refused init fault had been stored.
    EXPECT_TRUE(InitializeWinIo()) << "no init fault was set";
    EXPECT_TRUE(vmsim::pendingEvents().empty());
}

}  // namespace
