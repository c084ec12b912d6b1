// The WLAN, Bluetooth and antenna operations of CWendrak by model: EC 0xBE
// and 0xA3 on models 7 and 8, one-byte EC commands and CMOS bank-1 bits on
// the others, and the Native Wi-Fi radio on the models without a WLAN switch
// in the EC (the simulated machine's wlanapi.dll).
#include "comm_test_support.h"

#include "wlan_sim.h"

using namespace commtest;

namespace {

// Names the member a row exercises; Call maps each value to it, so a new value needs a case there
// as well.
enum class Op {
    WlanPower, BtPower, WlanPowerStatus, BtPowerStatus, WlanModuleSwitch, WlanModuleStatus, WlanHW,
    BtModuleSwitch, BtModuleStatus, AntennaSwitch, AntennaStatus
};

constexpr DWORD On = wlansim::kRadioOn;
constexpr DWORD Off = wlansim::kRadioOff;

// Rows are filled by position, so a field added or moved here shifts the meaning of the values in
// the table.
struct Row {
    const char* name;
    Op op;
    int model;
    std::vector<Reg> start;
    std::vector<DWORD> wifi;  // software radio state of each WLAN interface, in list order
    int arg;
    Fault fault;
    // expected
    int result;
    int error;
    // Only the registers listed are read back, so an empty list checks nothing. ecWrites and
    // commands are different: they are compared in full, and empty there means none may occur.
    std::vector<Reg> after;
    std::vector<std::pair<uint8_t, uint8_t>> ecWrites;
    std::vector<uint8_t> commands;
    int output;  // -1: *out not written
    // True exactly in the rows where a command is sent and then verified through CMOS; those calls
    // must take at least 500 ms.
    bool waits;
    std::vector<DWORD> wifiAfter;  // empty: not checked
};

// Switch members take arg and ignore out, so out keeps the -1 it started with; status members take
// out and ignore arg. The -1 at the end is reached only for a value without a case.
int Call(CWendrak& w, Op op, int arg, int* out) {
    switch (op) {
    case Op::WlanPower: return w.vCM_WLANPowerOnOff(arg);
    case Op::BtPower: return w.vCM_BluetoothPowerOnOff(arg);
    case Op::WlanPowerStatus: return w.vCM_WLANPowerStatus(out);
    case Op::BtPowerStatus: return w.vCM_BluetoothPowerStatus(out);
    case Op::WlanModuleSwitch: return w.vCM_WLANModuleSwitch(arg);
    case Op::WlanModuleStatus: return w.vCM_WLANModuleStatus(out);
    case Op::WlanHW: return w.vCM_WLANModuleHWStatus(out);
    case Op::BtModuleSwitch: return w.vCM_BluetoothModuleSwitch(arg);
    case Op::BtModuleStatus: return w.vCM_BluetoothModuleStatus(out);
    case Op::AntennaSwitch: return w.vCM_WLANAntennaSwitch(arg);
    case Op::AntennaStatus: return w.vCM_WLANAntennaStatus(out);
    }
    return -1;
}

Reg Ec(uint32_t addr, uint8_t v) { return Reg{Space::Ec, addr, v}; }
Reg Cmos(uint32_t addr, uint8_t v) { return Reg{Space::Cmos, addr, v}; }

// The starting values isolate single bits. In EC 0xBE, bit 0 is the shared power (0x06 to 0x07),
// bit 1 the WLAN module (0x05 to 0x07) and bit 2 the Bluetooth module (0x00 to 0x04); the other
// bits must survive. In CMOS the power is bit 4 of 0x64, where 0xEF means off, and the modules are
// bit 7 of 0x60 and 0x61. WLAN presence on models 3 and 6 takes the whole byte 0x60: 0x01 counts
// as present though bit 7 is clear.
std::vector<Row> Rows() {
    // Stands for no injected fault. Rows with IgnoreCommand or NoWrite separate verified from
    // unverified paths: an ignored 0x20 on model 5 gives 0 and kReadBackMismatch, an ignored 0x3D
    // on model 4 still gives 1.
    const Fault none;
    // Several rows make the unused source disagree, so reading the wrong one fails: model 5 has
    // CMOS 0x60 on but the Windows radio off and must report 1. Models 7 and 8 can end alike by
    // different routes: WLAN power takes 0xBE from 0x06 to 0x07 by a direct write on 7 and by
    // command 0x3D on 8. A Bluetooth module argument of 2 sends the on command and sets the bit,
    // yet fails verification, while antenna argument 5 is simply taken as internal.
    return {
        // Shared WLAN/Bluetooth power: the EC register on 7 (WLAN) or 7 and 8 (Bluetooth), else a command.
        {"WlanPower_on_model7_register", Op::WlanPower, 7, {Ec(0xBE, 0x06)}, {}, 1, none,
         1, kNoError, {Ec(0xBE, 0x07)}, {{0xBE, 0x07}}, {}, -1, false, {}},
        {"WlanPower_on_model8_command", Op::WlanPower, 8, {Ec(0xBE, 0x06)}, {}, 1, none,
         1, kNoError, {Ec(0xBE, 0x07)}, {}, {0x3D}, -1, false, {}},
        {"WlanPower_off_model1_command", Op::WlanPower, 1, {Cmos(0x64, 0x10)}, {}, 0, none,
         1, kNoError, {Cmos(0x64, 0x00)}, {}, {0x3E}, -1, false, {}},
        {"WlanPower_on_ignored_unverified", Op::WlanPower, 4, {Cmos(0x64, 0x00)}, {}, 1, IgnoreCommand(0x3D),
         1, kNoError, {Cmos(0x64, 0x00)}, {}, {0x3D}, -1, false, {}},
        {"BtPower_on_model8_register", Op::BtPower, 8, {Ec(0xBE, 0x06)}, {}, 1, none,
         1, kNoError, {Ec(0xBE, 0x07)}, {{0xBE, 0x07}}, {}, -1, false, {}},
        {"BtPower_off_model5_command", Op::BtPower, 5, {Cmos(0x64, 0x10)}, {}, 0, none,
         1, kNoError, {Cmos(0x64, 0x00)}, {}, {0x3E}, -1, false, {}},
        // Power status, one body for both names.
        {"PowerStatus_model7_register", Op::WlanPowerStatus, 7, {Ec(0xBE, 0x01)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"PowerStatus_model8_register_off", Op::WlanPowerStatus, 8, {Ec(0xBE, 0x06)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"PowerStatus_model5_cmos", Op::WlanPowerStatus, 5, {Cmos(0x64, 0x10)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"PowerStatus_model4_cmos_off", Op::WlanPowerStatus, 4, {Cmos(0x64, 0xEF)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"PowerStatus_model1_wifi_on", Op::WlanPowerStatus, 1, {Cmos(0x61, 0x00)}, {On}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"PowerStatus_model1_both_off", Op::WlanPowerStatus, 1, {Cmos(0x61, 0x7F)}, {Off}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"PowerStatus_model2_bluetooth_on", Op::WlanPowerStatus, 2, {Cmos(0x61, 0x80)}, {Off}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"BtPowerStatus_model8_register", Op::BtPowerStatus, 8, {Ec(0xBE, 0x01)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        // WLAN module switch: command verified through CMOS on 5, EC register on 7/8, Windows elsewhere.
        {"WlanModule_on_model5_verified", Op::WlanModuleSwitch, 5, {Cmos(0x60, 0x01)}, {}, 1, none,
         1, kNoError, {Cmos(0x60, 0x81)}, {}, {0x20}, -1, true, {}},
        {"WlanModule_on_model5_ignored", Op::WlanModuleSwitch, 5, {Cmos(0x60, 0x01)}, {}, 1, IgnoreCommand(0x20),
         0, kReadBackMismatch, {Cmos(0x60, 0x01)}, {}, {0x20}, -1, true, {}},
        {"WlanModule_off_model5_verified", Op::WlanModuleSwitch, 5, {Cmos(0x60, 0x81)}, {}, 0, none,
         1, kNoError, {Cmos(0x60, 0x01)}, {}, {0x21}, -1, true, {}},
        {"WlanModule_on_model7_unverified", Op::WlanModuleSwitch, 7, {Ec(0xBE, 0x05)}, {}, 1,
         NoWrite(Space::Ec, 0xBE), 1, kNoError, {Ec(0xBE, 0x05)}, {{0xBE, 0x07}}, {}, -1, false, {}},
        {"WlanModule_off_model8_register", Op::WlanModuleSwitch, 8, {Ec(0xBE, 0x07)}, {}, 0, none,
         1, kNoError, {Ec(0xBE, 0x05)}, {{0xBE, 0x05}}, {}, -1, false, {}},
        {"WlanModule_off_model1_first_interface", Op::WlanModuleSwitch, 1, {}, {On, On}, 0, none,
         1, kNoError, {}, {}, {}, -1, false, {Off, On}},
        {"WlanModule_on_model3_first_interface", Op::WlanModuleSwitch, 3, {}, {Off, Off}, 1, none,
         1, kNoError, {}, {}, {}, -1, false, {On, Off}},
        // WLAN module status.
        {"WlanStatus_model5_cmos", Op::WlanModuleStatus, 5, {Cmos(0x60, 0x80)}, {Off}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"WlanStatus_model7_register", Op::WlanModuleStatus, 7, {Ec(0xBE, 0x02)}, {Off}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"WlanStatus_model8_register_off", Op::WlanModuleStatus, 8, {Ec(0xBE, 0x05)}, {On}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"WlanStatus_model1_windows", Op::WlanModuleStatus, 1, {Cmos(0x60, 0x80)}, {Off}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        // WLAN present.
        {"WlanPresent_model7_register", Op::WlanHW, 7, {Ec(0xA3, 0x02)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"WlanAbsent_model8_register", Op::WlanHW, 8, {Ec(0xA3, 0x01), Cmos(0x60, 0x81)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"WlanAbsent_model3_cmos_zero", Op::WlanHW, 3, {Cmos(0x60, 0x00), Ec(0xA3, 0x02)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        {"WlanPresent_model6_cmos_nonzero", Op::WlanHW, 6, {Cmos(0x60, 0x01)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        // Bluetooth module.
        {"BtModule_on_model8_unverified", Op::BtModuleSwitch, 8, {Ec(0xBE, 0x00)}, {}, 1, none,
         1, kNoError, {Ec(0xBE, 0x04)}, {{0xBE, 0x04}}, {}, -1, false, {}},
        {"BtModule_on_model2_verified", Op::BtModuleSwitch, 2, {Cmos(0x61, 0x00)}, {}, 1, none,
         1, kNoError, {Cmos(0x61, 0x80)}, {}, {0x22}, -1, true, {}},
        {"BtModule_off_model2_ignored", Op::BtModuleSwitch, 2, {Cmos(0x61, 0x80)}, {}, 0, IgnoreCommand(0x23),
         0, kReadBackMismatch, {Cmos(0x61, 0x80)}, {}, {0x23}, -1, true, {}},
        {"BtModule_2_model6_mismatch", Op::BtModuleSwitch, 6, {Cmos(0x61, 0x00)}, {}, 2, none,
         0, kReadBackMismatch, {Cmos(0x61, 0x80)}, {}, {0x22}, -1, true, {}},
        {"BtStatus_model7_register", Op::BtModuleStatus, 7, {Ec(0xBE, 0x04), Cmos(0x61, 0x00)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"BtStatus_model1_cmos", Op::BtModuleStatus, 1, {Cmos(0x61, 0x7F)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
        // Antenna: 1 external, anything else internal; verified through CMOS 0x65 bit 3.
        {"Antenna_external", Op::AntennaSwitch, 1, {Cmos(0x65, 0x00)}, {}, 1, none,
         1, kNoError, {Cmos(0x65, 0x08)}, {}, {0x07}, -1, true, {}},
        {"Antenna_5_means_internal", Op::AntennaSwitch, 7, {Cmos(0x65, 0x08)}, {}, 5, none,
         1, kNoError, {Cmos(0x65, 0x00)}, {}, {0x06}, -1, true, {}},
        {"Antenna_external_ignored", Op::AntennaSwitch, 4, {Cmos(0x65, 0x00)}, {}, 1, IgnoreCommand(0x07),
         0, kReadBackMismatch, {Cmos(0x65, 0x00)}, {}, {0x07}, -1, true, {}},
        {"AntennaStatus_external", Op::AntennaStatus, 8, {Cmos(0x65, 0x08)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 1, false, {}},
        {"AntennaStatus_internal", Op::AntennaStatus, 2, {Cmos(0x65, 0xF7)}, {}, 0, none,
         1, kNoError, {}, {}, {}, 0, false, {}},
    };
}

// An empty list is meaningful: the machine then has no WLAN interface at all.
void SetWifi(const std::vector<DWORD>& states) {
    wlansim::Settings s;
    for (size_t n = 0; n < states.size(); ++n)
        s.interfaces.push_back(wlansim::makeInterface(static_cast<unsigned>(n), states[n]));
    ASSERT_TRUE(wlansim::writeSettings(s));
    wlansim::resetCounters();
}

class WlanBtTable : public ::testing::TestWithParam<Row> {};

// The radio and registers are set up before the object is created, and the measured call comes
// last. Failures carry the row's name through the suite's name function below.
TEST_P(WlanBtTable, Row) {
    const Row& r = GetParam();
    SetWifi(r.wifi);
    Prepare(r.model, r.start, r.fault);
    CWendrak w;
    // Cleared after construction, so that register accesses made by the constructor do not count
    // towards the row's expected writes and commands.
    vmsim::clearAccessLog();
    int out = -1;
    ULONGLONG start = GetTickCount64();
    int result = Call(w, r.op, r.arg, &out);
    unsigned long long elapsed = ElapsedMs(start);

    EXPECT_EQ(result, r.result);
    EXPECT_EQ(w.getLastErrorNumber(), r.error);
    // For switch operations this also holds, since the table gives -1 where out is not passed on.
    EXPECT_EQ(out, r.output);
    for (const Reg& a : r.after)
        EXPECT_EQ(vmsim::read(a.space, a.addr), a.value) << RegName(a);
    EXPECT_EQ(vmsim::ecWrites(), r.ecWrites);
    EXPECT_EQ(vmsim::ecCommandsSent(), r.commands);
    if (!r.wifiAfter.empty()) {
        // Through Windows only: the EC and CMOS are not touched.
        EXPECT_TRUE(vmsim::accessLog().empty());
        wlansim::Settings s = wlansim::readSettings();
        // Fatal on purpose: with different lengths the loop below would index past the end of
        // wifiAfter.
        ASSERT_EQ(s.interfaces.size(), r.wifiAfter.size());
        for (size_t n = 0; n < s.interfaces.size(); ++n)
            EXPECT_EQ(s.interfaces[n].software, r.wifiAfter[n]) << "interface " << n;
    }
    // The limits leave a gap, so a call of 450 to 499 ms fails in either kind of row. An
    // unverified call that starts to wait, or a verified one that stops waiting, is therefore
    // noticed even when its result is right.
    if (r.waits)
        EXPECT_GE(elapsed, 500u);
    else
        EXPECT_LT(elapsed, 450u);
}

INSTANTIATE_TEST_SUITE_P(Wendrak, WlanBtTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Model 5's power status reads CMOS 0x64 and nothing else; model 1 asks
// Windows for the WLAN radio and CMOS 0x61 for Bluetooth.
TEST(WlanBtSources, PowerStatusReadsTheModelsSource) {
    // With the Windows radio off, model 1's answer in the second half depends on the Bluetooth
    // bit, so CMOS 0x61 has to be consulted.
    SetWifi({Off});
    Prepare(5, {}, Fault{});
    {
        CWendrak w;
        vmsim::clearAccessLog();
        int on = -1;
        ASSERT_EQ(w.vCM_BluetoothPowerStatus(&on), 1);
        // The whole list is compared, so a second selection, even of 0x64 again, would fail.
        EXPECT_EQ(CmosIndexesSelected(), (std::vector<uint8_t>{0x64}));
        EXPECT_TRUE(vmsim::ecReads().empty());
    }
    Prepare(1, {}, Fault{});
    {
        // A new object is made after the switch to model 1, and its log starts empty, so nothing
        // from the model 5 half is counted.
        CWendrak w;
        vmsim::clearAccessLog();
        int on = -1;
        ASSERT_EQ(w.vCM_WLANPowerStatus(&on), 1);
        // Index 0x64, the source on model 5, must not appear here.
        EXPECT_EQ(CmosIndexesSelected(), (std::vector<uint8_t>{0x61}));
    }
}

// An unverified command path returns 1 even when the EC ignores it.
TEST(WlanBtTrace, CommandIsTraced) {
    SetWifi({});
    Prepare(3, {}, Fault{});
    CWendrak w;
    // Argument 1 on model 3 takes the command path, so the trace names 0x3d, the power-on command
    // the table lists as 0x3D; the trace prints it in lower case.
    std::string text = CaptureOutput([&] { EXPECT_EQ(w.vCM_BluetoothPowerOnOff(1), 1); });
    EXPECT_NE(text.find("CWinIOUtility::SendECCommand:0x3d\n"), std::string::npos) << text;
}

}  // namespace
