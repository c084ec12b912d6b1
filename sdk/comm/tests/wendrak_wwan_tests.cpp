// The WWAN module operations of CWendrak against the simulated computer:
// EC 0x9D (bit 1 power, bit 2 radio, bit 3 SIM slot 2; bit 0 belongs to the
// watchdog and must survive every switch) and EC 0xA3 bit 0 (present).
#include "comm_test_support.h"

using namespace commtest;

namespace {

// Runs CWendrak's WWAN calls from a table of cases, then checks read order, trace text and the
// kept error code in three separate tests. A Row holds the starting registers, the fault, the call
// and everything expected afterwards; Rows builds the list, the suite instantiation feeds it to
// the WwanTable body, and Call turns the Op into a member call. Each test must call Prepare before
// it creates the CWendrak, and the tests that look at the access log clear it after construction
// so that it shows just the call under test.
enum class Op { PowerOnOff, PowerStatus, ModuleSwitch, ModuleStatus, HWStatus, SlotSwitch, SlotStatus };

// Rows fills this aggregate by position, so the order of the fields is part of the table: moving
// or inserting one shifts the initialisers after it.
struct Row {
    const char* name;
    Op op;
    int model;
    std::vector<Reg> start;
    int arg;
    Fault fault;
    // expected
    int result;
    int error;
    // Checked one register at a time, so an empty list checks nothing. Status rows leave it empty
    // and rely on ecWrites to show that the EC was not written.
    std::vector<Reg> after;
    // Compared as a whole, so an empty list means no EC write may happen. A write that the fault
    // swallows still counts: the model 3 power row logs 0x03 while the register stays 0x01.
    std::vector<std::pair<uint8_t, uint8_t>> ecWrites;  // (address, value), in order
    int output;         // status operations: the value written to *out; -1: not written
    bool waits;         // the 500 ms read-back wait happens
    bool touchesPort;   // any port access at all
};

// Switch operations leave out alone, so it keeps the test's -1; status operations ignore arg,
// which the table sets to 0.
int Call(CWendrak& w, Op op, int arg, int* out) {
    switch (op) {
    case Op::PowerOnOff: return w.vCM_WWANPowerOnOff(arg);
    case Op::PowerStatus: return w.vCM_WWANPowerStatus(out);
    case Op::ModuleSwitch: return w.vCM_WWANModuleSwitch(arg);
    case Op::ModuleStatus: return w.vCM_WWANModuleStatus(out);
    case Op::HWStatus: return w.vCM_WWANModuleHWStatus(out);
    case Op::SlotSwitch: return w.vCM_WWANSIMSlotSwitch(arg);
    case Op::SlotStatus: return w.vCM_WWANSIMSlotStatus(out);
    }
    // Matches no expected result in the table, which are all 0 or 1, so an Op without a case makes
    // its row fail.
    return -1;
}

const Reg kEc9D(uint8_t v) { return Reg{Space::Ec, 0x9D, v}; }

// Expected values come from changing one bit of the start value. Power off clears bit 1, so 0x0F
// becomes 0x0D; radio off clears bit 2, giving 0x0B; slot 1 clears bit 3, giving 0x07. An argument
// of 2 for power or radio is expected to set the bit and yet fail the read-back.
std::vector<Row> Rows() {
    const Fault none;
    // Used where the register must keep its start value although the write is logged, which
    // separates verified switches from the unverified one.
    const Fault noWrite = NoWrite(Space::Ec, 0x9D);
    return {
        // Power: unverified on model 7, verified (500 ms) elsewhere, model 8 included.
        {"Power_on_model7_unverified", Op::PowerOnOff, 7, {kEc9D(0x01)}, 1, none,
         1, kNoError, {kEc9D(0x03)}, {{0x9D, 0x03}}, -1, false, true},
        {"Power_on_model8_verified", Op::PowerOnOff, 8, {kEc9D(0x01)}, 1, none,
         1, kNoError, {kEc9D(0x03)}, {{0x9D, 0x03}}, -1, true, true},
        {"Power_off_model1_keeps_other_bits", Op::PowerOnOff, 1, {kEc9D(0x0F)}, 0, none,
         1, kNoError, {kEc9D(0x0D)}, {{0x9D, 0x0D}}, -1, true, true},
        {"Power_2_sets_bit_then_mismatch", Op::PowerOnOff, 1, {kEc9D(0x01)}, 2, none,
         0, kReadBackMismatch, {kEc9D(0x03)}, {{0x9D, 0x03}}, -1, true, true},
        {"Power_write_not_taken_model3", Op::PowerOnOff, 3, {kEc9D(0x01)}, 1, noWrite,
         0, kReadBackMismatch, {kEc9D(0x01)}, {{0x9D, 0x03}}, -1, true, true},
        {"Power_write_not_taken_model7_unnoticed", Op::PowerOnOff, 7, {kEc9D(0x01)}, 1, noWrite,
         1, kNoError, {kEc9D(0x01)}, {{0x9D, 0x03}}, -1, false, true},
        // Radio enable: bit 2, verified on every model.
        {"Radio_on_model7_verified", Op::ModuleSwitch, 7, {kEc9D(0x01)}, 1, none,
         1, kNoError, {kEc9D(0x05)}, {{0x9D, 0x05}}, -1, true, true},
        {"Radio_off_write_not_taken_model7", Op::ModuleSwitch, 7, {kEc9D(0x05)}, 0, noWrite,
         0, kReadBackMismatch, {kEc9D(0x05)}, {{0x9D, 0x01}}, -1, true, true},
        {"Radio_off_model4_verified", Op::ModuleSwitch, 4, {kEc9D(0x0F)}, 0, none,
         1, kNoError, {kEc9D(0x0B)}, {{0x9D, 0x0B}}, -1, true, true},
        {"Radio_2_mismatch_model8", Op::ModuleSwitch, 8, {kEc9D(0x00)}, 2, none,
         0, kReadBackMismatch, {kEc9D(0x04)}, {{0x9D, 0x04}}, -1, true, true},
        {"Radio_write_not_taken_model2", Op::ModuleSwitch, 2, {kEc9D(0x00)}, 1, noWrite,
         0, kReadBackMismatch, {kEc9D(0x00)}, {{0x9D, 0x04}}, -1, true, true},
        // SIM slot: bit 3, range checked first.
        {"Slot2_model1", Op::SlotSwitch, 1, {kEc9D(0x07)}, 2, none,
         1, kNoError, {kEc9D(0x0F)}, {{0x9D, 0x0F}}, -1, true, true},
        {"Slot1_model7_verified_too", Op::SlotSwitch, 7, {kEc9D(0x0F)}, 1, none,
         1, kNoError, {kEc9D(0x07)}, {{0x9D, 0x07}}, -1, true, true},
        {"Slot3_rejected_no_port", Op::SlotSwitch, 1, {kEc9D(0x07)}, 3, none,
         0, kInvalidArgument, {kEc9D(0x07)}, {}, -1, false, false},
        {"SlotMinus1_rejected_no_port", Op::SlotSwitch, 1, {kEc9D(0x07)}, -1, none,
         0, kInvalidArgument, {kEc9D(0x07)}, {}, -1, false, false},
        {"Slot0_rejected_after_read", Op::SlotSwitch, 1, {kEc9D(0x0F)}, 0, none,
         0, kInvalidArgument, {kEc9D(0x0F)}, {}, -1, false, true},
        {"Slot2_write_not_taken", Op::SlotSwitch, 5, {kEc9D(0x01)}, 2, noWrite,
         0, kReadBackMismatch, {kEc9D(0x01)}, {{0x9D, 0x09}}, -1, true, true},
        // Status reads.
        {"PowerStatus_on", Op::PowerStatus, 1, {kEc9D(0x02)}, 0, none, 1, kNoError, {}, {}, 1, false, true},
        {"PowerStatus_off_model7", Op::PowerStatus, 7, {kEc9D(0x0D)}, 0, none, 1, kNoError, {}, {}, 0, false, true},
        {"RadioStatus_on", Op::ModuleStatus, 8, {kEc9D(0x04)}, 0, none, 1, kNoError, {}, {}, 1, false, true},
        {"RadioStatus_off", Op::ModuleStatus, 3, {kEc9D(0x0B)}, 0, none, 1, kNoError, {}, {}, 0, false, true},
        {"Present", Op::HWStatus, 7, {{Space::Ec, 0xA3, 0x01}}, 0, none, 1, kNoError, {}, {}, 1, false, true},
        {"Absent", Op::HWStatus, 2, {{Space::Ec, 0xA3, 0xFE}}, 0, none, 1, kNoError, {}, {}, 0, false, true},
        {"SlotStatus_2", Op::SlotStatus, 1, {kEc9D(0x08)}, 0, none, 1, kNoError, {}, {}, 2, false, true},
        {"SlotStatus_1", Op::SlotStatus, 8, {kEc9D(0xF7)}, 0, none, 1, kNoError, {}, {}, 1, false, true},
    };
}

class WwanTable : public ::testing::TestWithParam<Row> {};

TEST_P(WwanTable, Row) {
    const Row& r = GetParam();
    Prepare(r.model, r.start, r.fault);
    CWendrak w;
    // Drops accesses made during setup and construction; otherwise touchesPort and ecWrites would
    // not describe the call alone.
    vmsim::clearAccessLog();
    // No status row expects -1 as output, so this value shows whether the call wrote to out.
    int out = -1;
    ULONGLONG start = GetTickCount64();
    int result = Call(w, r.op, r.arg, &out);
    // Taken straight after the call, so that the time spent on the checks below is not counted.
    unsigned long long elapsed = ElapsedMs(start);

    EXPECT_EQ(result, r.result);
    EXPECT_EQ(w.getLastErrorNumber(), r.error);
    EXPECT_EQ(out, r.output);
    for (const Reg& a : r.after)
        EXPECT_EQ(vmsim::read(a.space, a.addr), a.value) << RegName(a);
    EXPECT_EQ(vmsim::ecWrites(), r.ecWrites);
    EXPECT_TRUE(vmsim::ecCommandsSent().empty());
    EXPECT_EQ(!vmsim::accessLog().empty(), r.touchesPort);
    // The bounds leave a gap on purpose: a call of 450 to 499 ms fails whichever branch applies.
    if (r.waits)
        EXPECT_GE(elapsed, 500u);
    else
        EXPECT_LT(elapsed, 450u);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Wendrak, WwanTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The read-back of a verified WWAN switch is a read of EC 0x9D after the
// write; a slot 0 request stops after reading it.
TEST(WwanSequence, VerifiedSwitchReadsBackAfterWrite) {
    Prepare(1, {kEc9D(0x01)}, Fault{});
    CWendrak w;
    vmsim::clearAccessLog();
    ASSERT_EQ(w.vCM_WWANModuleSwitch(1), 1);
    // The first read fetches the bits to be kept, the second is the read-back.
    EXPECT_EQ(vmsim::ecReads(), (std::vector<uint8_t>{0x9D, 0x9D}));

    // Without this the two reads above would still be in the list.
    vmsim::clearAccessLog();
    // Slot 0 passes the range check that stops 3 and -1, so one read is expected before the
    // refusal, and no write.
    EXPECT_EQ(w.vCM_WWANSIMSlotSwitch(0), 0);
    EXPECT_EQ(vmsim::ecReads(), (std::vector<uint8_t>{0x9D}));
    EXPECT_TRUE(vmsim::ecWrites().empty());
}

TEST(WwanTrace, Model7PowerSwitchTracesReadAndWrite) {
    Prepare(7, {kEc9D(0x01)}, Fault{});
    CWendrak w;
    // The register starts at 0x01, so the trace must show 0x1 as read and, with bit 1 added, 0x3
    // as the value to set.
    std::string text = CaptureOutput([&] { EXPECT_EQ(w.vCM_WWANPowerOnOff(1), 1); });
    EXPECT_NE(text.find("vCM_WWANPowerOnOff: read value 0x1, from 0x9d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vCM_WWANPowerOnOff: I'm going to set 0x3, to EC ADDR 0x9d\n"), std::string::npos) << text;
}

// A failure's code stays until the next failure; successes do not clear it.
TEST(WwanErrors, SuccessKeepsLastError) {
    Prepare(1, {kEc9D(0x00)}, Fault{});
    CWendrak w;
    EXPECT_EQ(w.vCM_WWANSIMSlotSwitch(3), 0);
    // Starts at 0, which is no slot number, so the 1 expected below proves that the call wrote it.
    int slot = 0;
    EXPECT_EQ(w.vCM_WWANSIMSlotStatus(&slot), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(w.getLastErrorNumber(), kInvalidArgument);
}

}  // namespace
