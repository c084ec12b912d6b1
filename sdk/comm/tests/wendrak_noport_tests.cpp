// CWendrak without port I/O (the driver cannot start): every operation that
// reaches the EC or the CMOS fails with 0x80000002 and touches no port; the
// WLAN module switch and status of the models without a WLAN switch in the
// EC still work through Windows. And the shared EC register 0x9D: the
// watchdog's bit 0 and this library's bits 1-3 never undo each other.
#include "comm_test_support.h"

#include "wlan_sim.h"

#include "hwaccess/LibraryFrame.h"
#include "hwaccess/WinIOUtility.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace commtest;

namespace {

struct Row {
    const char* name;
    int model;
    std::function<int(CWendrak&, int*)> call;
    int error;
};

std::vector<Row> Rows() {
    auto arg = [](int (CWendrak::*fn)(int), int value) {
        return [fn, value](CWendrak& w, int*) { return (w.*fn)(value); };
    };
    auto status = [](int (CWendrak::*fn)(int*)) { return [fn](CWendrak& w, int* out) { return (w.*fn)(out); }; };
    const int E = kPortIoNotReady;
    return {
        {"WWANPowerOnOff", 1, arg(&CWendrak::vCM_WWANPowerOnOff, 1), E},
        {"WWANPowerStatus", 7, status(&CWendrak::vCM_WWANPowerStatus), E},
        {"WWANModuleSwitch", 8, arg(&CWendrak::vCM_WWANModuleSwitch, 0), E},
        {"WWANModuleStatus", 2, status(&CWendrak::vCM_WWANModuleStatus), E},
        {"WWANModuleHWStatus", 3, status(&CWendrak::vCM_WWANModuleHWStatus), E},
        {"WWANSIMSlotSwitch", 4, arg(&CWendrak::vCM_WWANSIMSlotSwitch, 2), E},
        {"WWANSIMSlotSwitch_range_first", 4, arg(&CWendrak::vCM_WWANSIMSlotSwitch, 3), kInvalidArgument},
        {"WWANSIMSlotStatus", 5, status(&CWendrak::vCM_WWANSIMSlotStatus), E},
        {"WLANPowerOnOff_model7", 7, arg(&CWendrak::vCM_WLANPowerOnOff, 1), E},
        {"WLANPowerOnOff_model1", 1, arg(&CWendrak::vCM_WLANPowerOnOff, 0), E},
        {"WLANPowerStatus_model7", 7, status(&CWendrak::vCM_WLANPowerStatus), E},
        {"WLANPowerStatus_model5", 5, status(&CWendrak::vCM_WLANPowerStatus), E},
        {"WLANPowerStatus_model1", 1, status(&CWendrak::vCM_WLANPowerStatus), E},
        {"BluetoothPowerStatus_model8", 8, status(&CWendrak::vCM_BluetoothPowerStatus), E},
        {"BluetoothPowerStatus_model4", 4, status(&CWendrak::vCM_BluetoothPowerStatus), E},
        {"WLANModuleSwitch_model5", 5, arg(&CWendrak::vCM_WLANModuleSwitch, 1), E},
        {"WLANModuleSwitch_model7", 7, arg(&CWendrak::vCM_WLANModuleSwitch, 1), E},
        {"WLANModuleSwitch_model8", 8, arg(&CWendrak::vCM_WLANModuleSwitch, 0), E},
        {"WLANModuleStatus_model5", 5, status(&CWendrak::vCM_WLANModuleStatus), E},
        {"WLANModuleStatus_model7", 7, status(&CWendrak::vCM_WLANModuleStatus), E},
        {"WLANModuleStatus_model8", 8, status(&CWendrak::vCM_WLANModuleStatus), E},
        {"WLANModuleHWStatus", 6, status(&CWendrak::vCM_WLANModuleHWStatus), E},
        {"BluetoothPowerOnOff", 8, arg(&CWendrak::vCM_BluetoothPowerOnOff, 1), E},
        {"BluetoothModuleSwitch", 2, arg(&CWendrak::vCM_BluetoothModuleSwitch, 1), E},
        {"BluetoothModuleStatus", 7, status(&CWendrak::vCM_BluetoothModuleStatus), E},
        {"WLANAntennaSwitch", 1, arg(&CWendrak::vCM_WLANAntennaSwitch, 1), E},
        {"WLANAntennaStatus", 3, status(&CWendrak::vCM_WLANAntennaStatus), E},
    };
}

class NoPortIo : public ::testing::TestWithParam<Row> {};

TEST_P(NoPortIo, FailsWithoutTouchingAPort) {
    const Row& r = GetParam();
    wlansim::Settings s;
    s.interfaces.push_back(wlansim::makeInterface(0, wlansim::kRadioOn));
    ASSERT_TRUE(wlansim::writeSettings(s));
    Prepare(r.model, {}, Fault{});
    vmsim::faultInitFail(-1);
    CWendrak w;
    vmsim::clearAccessLog();
    int out = -1;
    EXPECT_EQ(r.call(w, &out), 0);
    EXPECT_EQ(w.getLastErrorNumber(), r.error);
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(vmsim::accessLog().empty());
    vmsim::clearFaults();
}

INSTANTIATE_TEST_SUITE_P(Wendrak, NoPortIo, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// On a model that switches the WLAN radio through Windows, the module switch
// and status need no port.
TEST(NoPortIoWindows, WlanModuleThroughWindowsStillWorks) {
    wlansim::Settings s;
    s.interfaces.push_back(wlansim::makeInterface(0, wlansim::kRadioOn));
    ASSERT_TRUE(wlansim::writeSettings(s));
    Prepare(1, {}, Fault{});
    vmsim::faultInitFail(-1);
    CWendrak w;
    vmsim::clearAccessLog();
    EXPECT_EQ(w.vCM_WLANModuleSwitch(0), 1);
    EXPECT_EQ(wlansim::readSettings().interfaces.at(0).software, wlansim::kRadioOff);
    int on = -1;
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, 0);
    EXPECT_TRUE(vmsim::accessLog().empty());
    vmsim::clearFaults();
}

// Starting port I/O later makes the same object work.
TEST(NoPortIoWindows, InitializeLaterStartsPortIo) {
    Prepare(7, {{Space::Ec, 0x9D, 0x02}}, Fault{});
    vmsim::faultInitFail(-1);
    CWendrak w;
    int on = -1;
    EXPECT_EQ(w.vCM_WWANPowerStatus(&on), 0);
    vmsim::clearFaults();
    EXPECT_TRUE(w.Initialize());
    EXPECT_EQ(w.vCM_WWANPowerStatus(&on), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(w.getLastErrorNumber(), kPortIoNotReady);  // kept after the success
}

// Each object, copies included, holds its own port-I/O reference: the
// library's driver start-up stays valid while any of them lives.
TEST(ObjectFrame, CopiesHoldTheirOwnReference) {
    Prepare(8, {{Space::Ec, 0x9D, 0x04}}, Fault{});
    int on = -1;
    {
        auto* source = new CWendrak();
        CWendrak copy(*source);
        CWendrak assigned;
        assigned = *source;
        delete source;
        vmsim::faultInitFail(-1);  // a start-up from no reference would fail now
        CWendrak later;            // the copies still hold references: no start-up needed
        EXPECT_EQ(later.vCM_WWANModuleStatus(&on), 1);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(copy.vCM_WWANModuleStatus(&on), 1);
        EXPECT_EQ(assigned.vCM_WWANModuleStatus(&on), 1);
    }
    // All released: the next object has to start the driver, which fails.
    CWendrak last;
    on = -1;
    EXPECT_EQ(last.vCM_WWANModuleStatus(&on), 0);
    EXPECT_EQ(last.getLastErrorNumber(), kPortIoNotReady);
    vmsim::clearFaults();
}

// The watchdog (another library, here the hardware-access layer linked into
// the test) toggles bit 0 of EC 0x9D with its own read-modify-write while
// this library switches bit 1 as fast as it can. Each side must find its own
// bit as it left it: a read-modify-write that lets the other side in between
// its read and its write puts back a stale bit.
TEST(SharedRegister, WatchdogBitAndWwanBitsNeverUndone) {
    Prepare(7, {{Space::Ec, 0x9D, 0x00}}, Fault{});
    ASSERT_TRUE(CWinIOUtility::InitWinIo());
    CWendrak w;

    std::atomic<bool> stop{false};
    std::atomic<int> watchdogLost{0};
    std::atomic<int> watchdogWrites{0};
    std::thread watchdog([&] {
        // Under the EC lock: the bit must still be what this side wrote last
        // time; then it is toggled.
        unsigned bit = 0;
        while (!stop.load()) {
            {
                hwaccess::ECLock lock;
                unsigned value = CWinIOUtility::ReadECByte(0x9D);
                if ((value & 0x01) != bit)
                    ++watchdogLost;
                bit ^= 0x01;
                CWinIOUtility::WriteECByte(0x9D, (value & ~0x01u) | bit);
            }
            ++watchdogWrites;
            Sleep(1);
        }
    });
    int wwanLost = 0;
    for (int i = 0; i < 40; ++i) {
        int on = i & 1;
        ASSERT_EQ(w.vCM_WWANPowerOnOff(on), 1);
        int state = -1;
        ASSERT_EQ(w.vCM_WWANPowerStatus(&state), 1);
        if (state != on)
            ++wwanLost;
    }
    stop = true;
    watchdog.join();
    bool ready = true;
    CWinIOUtility::UninitWinIo(ready);

    EXPECT_GT(watchdogWrites.load(), 20);
    EXPECT_EQ(watchdogLost.load(), 0);
    EXPECT_EQ(wwanLost, 0);
}

}  // namespace
