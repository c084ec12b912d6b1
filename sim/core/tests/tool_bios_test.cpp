// vmsim.exe and the BIOS values in the registry: each model writes its own,
// a boot restores values that a new Wine server lost.
#include <vmsim/control.h>

#include <string>
#include <vector>

#include "tool_run.h"

using namespace porttest;
using namespace tooltest;
using vmsim::Space;

namespace {

// Runs vmsim.exe as a separate process and compares the BIOS values in the registry with what the
// tool prints and with the simulated EC's registers. Selecting a model writes the values. The boot
// command writes them again after they were lost, while opening the port driver must not.
TEST_F(Tool, ModelSelectionWritesTheBiosValues) {
    const char *prefixes[] = {"JQD", "JQF", "KQC", "KQD", "KQG", "JVA", "JZB", "KYB"};
    for (int m = 1; m <= 8; ++m) {
        SCOPED_TRACE(m);
        ToolResult r = vmsimTool({"model", std::to_string(m)});
        ASSERT_EQ(r.exitCode, 0u) << r.err;
        std::wstring bios = biosString(L"BIOSVersion");
        ASSERT_GE(bios.size(), 7u);
        // The pointer pair copies three narrow characters into a wide string for the comparison.
        EXPECT_EQ(bios.substr(0, 3), std::wstring(prefixes[m - 1], prefixes[m - 1] + 3));
        EXPECT_EQ(r.out, std::string(bios.begin(), bios.end()) + "\n");
        EXPECT_EQ(vmsim::model(), m);
        EXPECT_EQ(biosDword(L"ECFirmwareMajorRelease"), ecRead(0xFE));
        EXPECT_EQ(biosDword(L"ECFirmwareMinorRelease"), ecRead(0xFF));
        EXPECT_FALSE(biosString(m >= 7 ? L"SystemSKU" : L"BaseBoardVersion").empty());
    }
    ToolResult r = vmsimTool({"model", "5", "--customer", "QZ"});
    ASSERT_EQ(r.exitCode, 0u);
    // The customer code takes the sixth and seventh characters, which is why the loop above asks
    // for at least seven.
    EXPECT_EQ(biosString(L"BIOSVersion").substr(5, 2), L"QZ");
    EXPECT_EQ(vmsim::customerCode(), "QZ");
    // Model 0 must give a version that starts with none of the known prefixes.
    r = vmsimTool({"model", "0"});
    ASSERT_EQ(r.exitCode, 0u);
    std::wstring none = biosString(L"BIOSVersion");
    for (const char *p : prefixes) EXPECT_NE(none.substr(0, 3), std::wstring(p, p + 3));
}

TEST_F(Tool, BootRestoresLostBiosValuesAndPortStartLeavesThemAlone) {
    ASSERT_TRUE(vmsim::selectModel(7, "JW"));
    std::wstring expected = biosString(L"BIOSVersion");
    EXPECT_EQ(expected.substr(0, 3), L"JZB");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const wchar_t empty[] = L"";
    // As a new Wine server leaves it.
    RegSetValueExW(key, L"BIOSVersion", 0, REG_SZ, reinterpret_cast<const BYTE *>(empty), sizeof empty);
    RegCloseKey(key);
    // Reopening the driver must leave the empty string alone, so that the boot below is what
    // restores it.
    ShutdownWinIo();
    ASSERT_TRUE(InitializeWinIo());
    EXPECT_EQ(biosString(L"BIOSVersion"), L"");
    ToolResult r = vmsimTool({"boot"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()) + "\n");
    EXPECT_EQ(biosString(L"BIOSVersion"), expected);
}

}  // namespace
