// The EC, CMOS, RTC and Super I/O of the simulated machine, through the
// exports of WinIo.dll, with the control library to set up and observe.
#include <vmsim/control.h>

#include "winio_port.h"

using namespace porttest;
using vmsim::Space;

namespace {

// Drives the simulated machine through its I/O ports and checks the outcome with the control
// library, so the two views of one memory test each other. Port 0x6C takes command bytes and gives
// the status, while port 0x68 takes addresses and values and gives data. A test typically prepares
// state with vmsim::write or a fault, acts through out, in or the ecRead, ecWrite and ecCommand
// helpers, then compares registers, recorded errors or event counts. Each test starts on model 1
// with the logs cleared and the driver open. The parameterized fixtures build on that start and
// then select the model of their own row.
class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here ends the setup, and googletest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(vmsim::selectModel(1));
        vmsim::clearAccessLog();
        vmsim::clearProtocolErrors();
        vmsim::clearWatchdogLog();
        ASSERT_TRUE(InitializeWinIo());
    }
    void TearDown() override {
        // Faults go first, because an init fault left behind would make InitializeWinIo fail in
        // the next test's SetUp.
        vmsim::clearFaults();
        ShutdownWinIo();
    }
};

TEST_F(Machine, ReadTransactionShowsEachStatusAndReturnsTheByte) {
    vmsim::write(Space::Ec, 0x42, 0x5A);
    EXPECT_EQ(status(), 0x00u);  // idle
    // 0x01 opens a read. The status then goes from 0x08 (address wanted) to 0x01 (byte ready), and
    // taking the byte from 0x68 brings it back to 0x00.
    out(0x6C, 0x01);
    EXPECT_EQ(status(), 0x08u);
    EXPECT_EQ(status(), 0x08u);  // polling does not change it
    out(0x68, 0x42);
    EXPECT_EQ(status(), 0x01u);
    EXPECT_EQ(in(0x68), 0x5Au);
    EXPECT_EQ(status(), 0x00u);
    EXPECT_TRUE(vmsim::protocolErrors().empty());
    // One finished read gives one entry, however often the status was polled.
    EXPECT_EQ(vmsim::ecReads(), std::vector<uint8_t>{0x42});
}

TEST_F(Machine, WriteTransactionStoresOnlyWithTheValueByte) {
    vmsim::write(Space::Ec, 0x80, 0x11);
    out(0x6C, 0x02);
    EXPECT_EQ(status(), 0x08u);
    out(0x68, 0x80);
    // The status is already back at its idle value although the value byte is still due, so the
    // status alone does not tell a finished write from a half one.
    EXPECT_EQ(status(), 0x00u);
    EXPECT_EQ(vmsim::read(Space::Ec, 0x80), 0x11);  // not yet
    out(0x68, 0x1FF);                               // the low byte is what counts
    EXPECT_EQ(vmsim::read(Space::Ec, 0x80), 0xFF);
    EXPECT_EQ(ecRead(0x80), 0xFFu);
    EXPECT_TRUE(vmsim::protocolErrors().empty());
    // Only the write through the ports is listed. The 0x11 placed by vmsim::write above does not
    // count.
    auto writes = vmsim::ecWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::make_pair(uint8_t{0x80}, uint8_t{0xFF}));
}

TEST_F(Machine, CommandTransactionCarriesOutTheCode) {
    out(0x6C, 0x03);
    EXPECT_EQ(status(), 0x08u);
    // After 0x03 the second byte is the command code itself, not an address. Code 0x36 leaves 0x04
    // in the low three bits of 0xA1, and the mask 0x07 keeps the other bits out of the check.
    out(0x68, 0x36);
    EXPECT_EQ(vmsim::read(Space::Ec, 0xA1) & 0x07, 0x04);
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x36});
}

TEST_F(Machine, StepsOutOfOrderAreIgnoredAndRecorded) {
    vmsim::write(Space::Ec, 0x10, 0x33);
    // A data byte with no transaction open: nothing changes.
    out(0x68, 0x10);
    EXPECT_EQ(status(), 0x00u);
    EXPECT_EQ(vmsim::read(Space::Ec, 0x10), 0x33);
    // An unknown command byte: status unchanged.
    out(0x6C, 0x07);
    EXPECT_EQ(status(), 0x00u);
    // A data read with nothing ready.
    in(0x68);
    // Mid-write a new read starts over; the half write never lands.
    out(0x6C, 0x02);
    out(0x68, 0x10);
    // ecRead sends a new command byte while the write still waits for its value. That drops the
    // write, which is recorded as Abandoned, and the read itself completes normally.
    EXPECT_EQ(ecRead(0x10), 0x33u);
    out(0x68, 0x99);  // the read is complete: this byte is out of order too
    EXPECT_EQ(vmsim::read(Space::Ec, 0x10), 0x33);

    auto errors = vmsim::protocolErrors();
    // The errors stand in the order of the steps above, and value holds the byte that was refused,
    // such as 0x07 for the unknown command.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0].reason, vmsim::ProtocolError::DataWriteIdle);
    EXPECT_EQ(errors[1].reason, vmsim::ProtocolError::UnknownCommand);
    EXPECT_EQ(errors[1].value, 0x07);
    EXPECT_EQ(errors[2].reason, vmsim::ProtocolError::DataReadNotReady);
    EXPECT_EQ(errors[3].reason, vmsim::ProtocolError::Abandoned);
    EXPECT_EQ(errors[4].reason, vmsim::ProtocolError::DataWriteIdle);
    EXPECT_EQ(errors[4].value, 0x99);
    vmsim::clearProtocolErrors();
    EXPECT_TRUE(vmsim::protocolErrors().empty());
}

// One row names a command code, the model it runs on and the bits it must switch. A row with set
// true needs a single-bit mask, since the check passes as soon as one masked bit is on. With set
// false, a wider mask such as 0x07 must be fully clear.
struct CommandCase {
    int model;
    BYTE code;
    Space space;
    uint32_t addr;
    uint8_t mask;
    bool set;  // the bits after the command
};

class Commands : public Machine, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, CommandSwitchesItsBit) {
    const CommandCase &c = GetParam();
    ASSERT_TRUE(vmsim::selectModel(c.model));
    // Read after the model is selected, so the other bits are compared with that model's own
    // defaults.
    uint8_t before = vmsim::read(c.space, c.addr);
    // Start from the opposite state, so the command must make the change.
    vmsim::write(c.space, c.addr, c.set ? (before & ~c.mask) : (before | c.mask));
    // For the row with code 0x07, bit 0x08 of CMOS 0x65 has just been cleared, so a command that
    // did nothing would leave it clear and fail.
    ecCommand(c.code);
    uint8_t after = vmsim::read(c.space, c.addr);
    EXPECT_EQ((after & c.mask) != 0, c.set) << "command 0x" << std::hex << int(c.code);
    EXPECT_EQ(after & ~c.mask, before & ~c.mask & 0xFF) << "other bits kept";
}

// The model belongs to the row because one code can act on different places: 0x3D sets bit 0x10 of
// CMOS 0x64 on model 4, but bit 0x01 of EC 0xBE on model 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(CommandCase{1, 0x07, Space::Cmos, 0x65, 0x08, true},   // antenna external
                      CommandCase{1, 0x06, Space::Cmos, 0x65, 0x08, false},  // antenna internal
                      CommandCase{5, 0x20, Space::Cmos, 0x60, 0x80, true},   // WLAN module on
                      CommandCase{5, 0x21, Space::Cmos, 0x60, 0x80, false},
                      CommandCase{1, 0x22, Space::Cmos, 0x61, 0x80, true},   // Bluetooth module
                      CommandCase{1, 0x23, Space::Cmos, 0x61, 0x80, false},
                      CommandCase{4, 0x3D, Space::Cmos, 0x64, 0x10, true},   // WLAN/BT power
                      CommandCase{4, 0x3E, Space::Cmos, 0x64, 0x10, false},
                      CommandCase{8, 0x3D, Space::Ec, 0xBE, 0x01, true},
                      CommandCase{8, 0x3E, Space::Ec, 0xBE, 0x01, false},
                      CommandCase{1, 0x1D, Space::Cmos, 0x63, 0x80, true},   // GPS power
                      CommandCase{1, 0x1E, Space::Cmos, 0x63, 0x80, false},
                      CommandCase{7, 0x1E, Space::Ec, 0xBF, 0x02, false},
                      CommandCase{1, 0x33, Space::Ec, 0xA1, 0x07, false}));  // COM2 none

TEST_F(Machine, Com2CommandsSetOneModeBit) {
    const std::pair<BYTE, uint8_t> rows[] = {{0x34, 0x01}, {0x35, 0x02}, {0x36, 0x04}, {0x33, 0x00}};
    // All three mode bits start set, so the first command must clear two of them: 0x34 turns 0xF7
    // into 0xF1. The register is not reset between rows, so each later command must also remove
    // the bit of the one before, and the high half must stay 0xF0.
    vmsim::write(Space::Ec, 0xA1, 0xF7);
    for (const auto &r : rows) {
        ecCommand(r.first);
        EXPECT_EQ(ecRead(0xA1), 0xF0u | r.second) << "command 0x" << std::hex << int(r.first);
    }
}

// The transaction is well formed here and only the code is unknown. It is therefore recorded as
// UnknownEcCommand, not as the UnknownCommand that a bad byte on 0x6C gives.
TEST_F(Machine, UnknownEcCommandChangesNothingAndIsRecorded) {
    uint8_t ec[256], cmos[256];
    for (int i = 0; i < 256; ++i) ec[i] = vmsim::read(Space::Ec, i), cmos[i] = vmsim::read(Space::Cmos, i);
    ecCommand(0x99);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vmsim::read(Space::Ec, i), ec[i]) << i;
        EXPECT_EQ(vmsim::read(Space::Cmos, i), cmos[i]) << i;
    }
    auto errors = vmsim::protocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].reason, vmsim::ProtocolError::UnknownEcCommand);
}

// ---- Faults -------------------------------------------------------------------

TEST_F(Machine, InitFailsForTheGivenNumberOfCalls) {
    // The driver is already open from SetUp, yet the next three calls still fail. The last call
    // shows that opening it again while open succeeds.
    vmsim::faultInitFail(3);
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_TRUE(InitializeWinIo());
    EXPECT_TRUE(InitializeWinIo());
}

TEST_F(Machine, InitFailsAlwaysAndPortsRefuseWithoutIt) {
    // SetUp left the driver open, so it is closed first to test the ports without it.
    ShutdownWinIo();
    // -1 sets no limit on the failures, in contrast to the counted fault above.
    vmsim::faultInitFail(-1);
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(InitializeWinIo());
    DWORD v = 0;
    EXPECT_FALSE(GetPortVal(0x6C, &v, 1));
    EXPECT_FALSE(SetPortVal(0x6C, 1, 1));
    // Refused accesses leave no entry in the log.
    EXPECT_TRUE(vmsim::accessLog().empty());
    vmsim::clearFaults();
    EXPECT_TRUE(InitializeWinIo());
    EXPECT_TRUE(GetPortVal(0x6C, &v, 1));
}

TEST_F(Machine, EcWithoutStatusStillCarriesOutTheBytes) {
    vmsim::write(Space::Ec, 0x42, 0x77);
    vmsim::faultNoStatus();
    // The bytes are sent without waiting for a status, since 0xFF never shows the usual steps. The
    // EC still follows the protocol underneath.
    out(0x6C, 0x01);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(status(), 0xFFu);
    out(0x68, 0x42);
    EXPECT_EQ(status(), 0xFFu);
    EXPECT_EQ(in(0x68), 0x77u);
    vmsim::clearFaults();
    // The idle value returns at once, so the fault hid the status but did not disturb the
    // transaction.
    EXPECT_EQ(status(), 0x00u);
}

TEST_F(Machine, WriteToOneAddressDoesNotTake) {
    vmsim::faultNoWrite(Space::Ec, 0x95);
    // Cleared beforehand so that the 0x04 read below can only come from ecWrite. This neighbour
    // shows that the fault covers one address and not the whole EC.
    vmsim::write(Space::Ec, 0x96, 0x00);
    ecWrite(0x95, 0x02);
    ecWrite(0x96, 0x04);
    EXPECT_EQ(ecRead(0x95), 0x00u);
    EXPECT_EQ(ecRead(0x96), 0x04u);
    vmsim::faultNoWrite(Space::Cmos, 0x70);
    cmosWrite(0x70, 0x38);
    // The cell keeps its earlier 0x37 instead of taking 0x38.
    EXPECT_EQ(cmosRead(0x70), 0x37u);
}

TEST_F(Machine, IgnoredCommandDoesNothingOthersWork) {
    vmsim::faultIgnoreCommand(0x36);
    ecCommand(0x36);
    EXPECT_EQ(ecRead(0xA1) & 7, 0x01u);
    ecCommand(0x35);
    EXPECT_EQ(ecRead(0xA1) & 7, 0x02u);
    // An ignored command is silent: the mode bits stay at 0x01 and no error is recorded, unlike
    // with an unknown code.
    EXPECT_TRUE(vmsim::protocolErrors().empty());
}

TEST_F(Machine, RegisterReadsTheGivenValue) {
    vmsim::faultReadValue(Space::Ec, 0x06, 0x65);
    EXPECT_EQ(ecRead(0x06), 0x65u);
    // The write does reach the register, but reads keep giving the fault's 0x65 until the fault is
    // cleared, and then 0x10 appears.
    ecWrite(0x06, 0x10);
    EXPECT_EQ(ecRead(0x06), 0x65u);
    vmsim::clearFaults();
    EXPECT_EQ(ecRead(0x06), 0x10u);
}

// ---- Access log -------------------------------------------------------------------

TEST_F(Machine, AccessLogHoldsEveryPortAccessInOrder) {
    // Control library writes do not pass through the ports, so the log below holds only the five
    // steps of ecRead.
    vmsim::write(Space::Ec, 0x20, 0xAB);
    ecRead(0x20);
    auto log = vmsim::accessLog();
    struct Step {
        uint16_t port;
        bool write;
        uint8_t value;
    };
    // The steps are the read command, the status asking for the address, the address, the status
    // announcing the byte, and the byte itself.
    const Step expected[] = {{0x6C, true, 0x01}, {0x6C, false, 0x08}, {0x68, true, 0x20},
                             {0x6C, false, 0x01}, {0x68, false, 0xAB}};
    // Fatal on purpose, because the loop indexes expected by the length of the log.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].port, expected[i].port) << i;
        EXPECT_EQ(log[i].write, expected[i].write) << i;
        EXPECT_EQ(log[i].value, expected[i].value) << i;
        EXPECT_EQ(log[i].pid, GetCurrentProcessId());
        if (i) {
            EXPECT_GE(log[i].time, log[i - 1].time);
        }
    }
    // Times count in units of 100 ns, so 5e7 allows five seconds between the last access and this
    // check.
    EXPECT_NEAR(static_cast<double>(log.back().time), static_cast<double>(vmsim::now()), 5e7);
    vmsim::clearAccessLog();
    EXPECT_TRUE(vmsim::accessLog().empty());
}

// Writes and commands in one list, each timed by its last byte: the address byte of a
// write and the steps before it do not count, the value byte does.
TEST_F(Machine, TimedWritesCarryTheTimeOfTheirLastByteAndTheSender) {
    // The write is sent by hand so that a pause can separate its address byte from its value byte.
    // A time taken at the address would fall before beforeValue and fail. The ecRead after it must
    // not add an entry.
    out(0x6C, 0x02);
    out(0x68, 0x80);
    Sleep(30);
    uint64_t beforeValue = vmsim::now();
    out(0x68, 0x5A);
    uint64_t afterValue = vmsim::now();
    ecRead(0x80);
    Sleep(30);
    uint64_t beforeCommand = vmsim::now();
    ecCommand(0x36);
    uint64_t afterCommand = vmsim::now();
    auto timed = vmsim::ecWritesTimed();
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_FALSE(timed[0].command);
    EXPECT_EQ(timed[0].addr, 0x80);
    EXPECT_EQ(timed[0].value, 0x5A);
    EXPECT_GE(timed[0].time, beforeValue);
    EXPECT_LE(timed[0].time, afterValue);
    // For a command the code is held in value, and addr is left unchecked.
    EXPECT_TRUE(timed[1].command);
    EXPECT_EQ(timed[1].value, 0x36);
    EXPECT_GE(timed[1].time, beforeCommand);
    EXPECT_LE(timed[1].time, afterCommand);
    for (const auto &w : timed) EXPECT_EQ(w.pid, GetCurrentProcessId());
    // The same writes and commands as the untimed lists.
    EXPECT_EQ(vmsim::ecWrites(), (std::vector<std::pair<uint8_t, uint8_t>>{{0x80, 0x5A}}));
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x36});
}

TEST_F(Machine, AccessLogIsABoundedRingOfTheLatest) {
    // The ring keeps 16384 entries, so the first 3616 of the 20000 are dropped. The oldest one
    // left is i = 3616 with value 0x20, and the newest is i = 19999 with value 0x1F.
    for (int i = 0; i < 20000; ++i) out(0x72, i & 0xFF);
    auto log = vmsim::accessLog();
    EXPECT_EQ(log.size(), 16384u);
    EXPECT_EQ(log.back().value, (19999 & 0xFF));
    EXPECT_EQ(log.front().value, ((20000 - 16384) & 0xFF));
}

// ---- CMOS, RTC, Super I/O --------------------------------------------------------

TEST_F(Machine, CmosBankOneIndexAndData) {
    EXPECT_EQ(cmosRead(0x60), 0x81u);  // WLAN present and on by default
    // 0x70 is a cell number in the CMOS here, while the RTC test below uses the same number as a
    // port.
    cmosWrite(0x70, 0x38);
    EXPECT_EQ(vmsim::read(Space::Cmos, 0x70), 0x38);
    EXPECT_EQ(cmosRead(0x70), 0x38u);
}

TEST_F(Machine, RtcAlarmRegistersKeepBcd) {
    // Hours, minutes and seconds of the alarm. All three are written before the first is read
    // back, so registers that shared a cell would show up. The bytes must come back unconverted:
    // 0x23 stays 0x23.
    const std::pair<BYTE, BYTE> alarm[] = {{0x05, 0x23}, {0x03, 0x59}, {0x01, 0x07}};
    for (const auto &a : alarm) {
        out(0x70, a.first);
        out(0x71, a.second);
    }
    for (const auto &a : alarm) {
        out(0x70, a.first);
        EXPECT_EQ(in(0x71), a.second);
        EXPECT_EQ(vmsim::read(Space::Rtc, a.first), a.second);
    }
    // The clock itself runs in BCD.
    out(0x70, 0x00);
    DWORD sec = in(0x71);
    // Each half of the byte is one decimal digit. A clock counting in binary would give 0x3B for
    // 59 seconds, whose low half is 11 and fails.
    EXPECT_LT(sec & 0x0F, 10u);
    EXPECT_LT(sec >> 4, 6u);
}

TEST_F(Machine, SuperIoAnswersOnlyInConfigurationMode) {
    out(0x2E, 0x20);
    EXPECT_EQ(in(0x2F), 0xFFu);
    out(0x2E, 0x77);  // one key is not enough
    out(0x2E, 0x20);
    EXPECT_EQ(in(0x2F), 0xFFu);

    // Two keys in a row open configuration mode. Port 0x2E then takes a register index and 0x2F
    // its data, and the index stays selected over several data accesses.
    out(0x2E, 0x77);
    out(0x2E, 0x77);
    out(0x2E, 0x20);
    EXPECT_EQ(in(0x2F), 0x02u);
    out(0x2E, 0x21);
    EXPECT_EQ(in(0x2F), 0x16u);
    out(0x2E, 0x21);
    out(0x2F, 0x99);  // read-only
    EXPECT_EQ(in(0x2F), 0x16u);

    // Register 0x07 selects a logical device, and 0xF0 then belongs to that device. Device 1 gets
    // 0x30 while device 2 still reads 0x00.
    out(0x2E, 0x07);
    out(0x2F, 0x01);
    out(0x2E, 0xF0);
    EXPECT_EQ(in(0x2F), 0x00u);
    out(0x2F, 0x30);
    EXPECT_EQ(in(0x2F), 0x30u);
    out(0x2E, 0x07);
    out(0x2F, 0x02);  // another device has its own 0xF0
    out(0x2E, 0xF0);
    EXPECT_EQ(in(0x2F), 0x00u);
    out(0x2E, 0xAA);  // leave
    out(0x2E, 0xF0);
    out(0x2F, 0x00);  // ignored outside configuration mode
    EXPECT_EQ(in(0x2F), 0xFFu);
    // Read without configuration mode: device 1 kept its value while device 2 was selected and
    // after the mode was left.
    EXPECT_EQ(vmsim::read(Space::Sio, vmsim::sioAddr(1, 0xF0)), 0x30);
}

TEST_F(Machine, UnknownPortsFloatHigh) { EXPECT_EQ(in(0x300), 0xFFu); }

// ---- Emergency button, ignition, battery ---------------------------------------

TEST_F(Machine, EmergencyButtonSetsItsBitAndTheClearResetsIt) {
    ASSERT_TRUE(vmsim::selectModel(5));
    // Event counts are compared with a starting value, so the test does not depend on what was
    // delivered earlier.
    uint32_t delivered = vmsim::eventsDelivered();
    vmsim::pressEmergencyButton();
    EXPECT_EQ(ecRead(0x9A) & 0x08, 0x08u);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
    // Bit 0x01 of 0xA2 is a request to clear the button's latch. It resets bit 0x08 of 0x9A and
    // then drops back to 0 itself. Reading first keeps the other bits of 0xA2.
    ecWrite(0xA2, ecRead(0xA2) | 0x01);
    EXPECT_EQ(ecRead(0x9A) & 0x08, 0x00u);
    EXPECT_EQ(ecRead(0xA2) & 0x01, 0x00u);
}

TEST_F(Machine, IgnitionOffWithoutTimerDeliversAtOnce) {
    uint32_t delivered = vmsim::eventsDelivered();
    // No power-off timer is set, so the event skips the pending list. Switching the ignition on
    // again changes the register but delivers nothing.
    vmsim::setIgnition(false);
    EXPECT_EQ(ecRead(0x99) & 1, 0u);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
    EXPECT_TRUE(vmsim::pendingEvents().empty());
    vmsim::setIgnition(true);
    EXPECT_EQ(ecRead(0x99) & 1, 1u);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
}

TEST_F(Machine, IgnitionOffWaitsForThePowerOffDelayAndOnCancels) {
    struct Row {
        uint8_t reg;
        uint64_t seconds;
    };
    // Register 0x97 holds a code for the delay, not seconds: 0x01 gives 10 s, 0x04 gives 60 s and
    // 0x80 gives an hour. The test reads the due time and never waits for it.
    for (Row r : {Row{0x01, 10}, Row{0x04, 60}, Row{0x80, 3600}}) {
        ecWrite(0x95, 0x02);  // power-off timer on
        ecWrite(0x97, r.reg);
        uint32_t delivered = vmsim::eventsDelivered();
        uint64_t t0 = vmsim::now();
        vmsim::setIgnition(false);
        auto pending = vmsim::pendingEvents();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].first, vmsim::kScanIgnitionOff);
        // A delay of 60 s is 600,000,000 units of 100 ns; dividing by 1e7 gives seconds, with one
        // second of tolerance.
        EXPECT_NEAR(static_cast<double>(pending[0].second - t0) / 1e7, static_cast<double>(r.seconds), 1.0);
        EXPECT_EQ(vmsim::eventsDelivered(), delivered);
        // Cancelling also empties the list for the next row, which again expects exactly one
        // pending event.
        vmsim::setIgnition(true);
        EXPECT_TRUE(vmsim::pendingEvents().empty());
    }
}

TEST_F(Machine, IgnitionOffIsNotReportedWithAccSenseOff) {
    // With bit 0x80 set, the ignition bit in 0x99 still follows the switch, but no event is
    // delivered or queued.
    ecWrite(0x98, ecRead(0x98) | 0x80);
    uint32_t delivered = vmsim::eventsDelivered();
    vmsim::setIgnition(false);
    EXPECT_EQ(ecRead(0x99) & 1, 0u);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered);
    EXPECT_TRUE(vmsim::pendingEvents().empty());
}

// A supply setting with one voltage that must stay quiet and one that must report. In the first
// row these are 11000 and 10999, so a voltage exactly at the threshold does not yet count as low.
struct BatteryCase {
    int model;
    uint8_t supply;  // EC 0x90
    uint32_t mvAbove, mvBelow;
};

class Battery : public Machine, public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(Battery, BelowTheShutdownThresholdDeliversUnderVoltageOnce) {
    const BatteryCase &c = GetParam();
    ASSERT_TRUE(vmsim::selectModel(c.model));
    ecWrite(0x90, c.supply);
    uint32_t delivered = vmsim::eventsDelivered();
    vmsim::setBatteryMillivolts(c.mvAbove);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered);
    vmsim::setBatteryMillivolts(c.mvBelow);
    // The voltage is split over two registers, low byte first: 10999 is 0x2AF7, so 0x9B reads 0xF7
    // and 0x9C reads 0x2A.
    EXPECT_EQ(ecRead(0x9B) | (ecRead(0x9C) << 8), c.mvBelow);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
    vmsim::setBatteryMillivolts(c.mvBelow - 100);  // still low: no second event
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
    // The event belongs to the crossing, not to the low level, so the voltage has to recover
    // before a second event can come.
    vmsim::setBatteryMillivolts(c.mvAbove);
    vmsim::setBatteryMillivolts(c.mvBelow);  // low again: a new event
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 2);
}

// Default thresholds: 12 V 11.0 V, 24 V 22.0 V, 36 V 34.0 V, 48 V 45.5 V.
INSTANTIATE_TEST_SUITE_P(Table, Battery,
                         ::testing::Values(BatteryCase{1, 0x02, 11000, 10999}, BatteryCase{2, 0x04, 22000, 21900},
                                           BatteryCase{3, 0x08, 34000, 33900}, BatteryCase{3, 0x10, 45500, 45400},
                                           BatteryCase{3, 0x01, 8500, 8400}));

TEST_F(Machine, ShutdownThresholdFollowsTheRegister) {
    ecWrite(0x91, 10);  // 12 V shut-down at 11.5 V
    uint32_t delivered = vmsim::eventsDelivered();
    // 11.4 V lies above the default 11.0 V and below the new 11.5 V, so only the changed register
    // can cause this event.
    vmsim::setBatteryMillivolts(11400);
    EXPECT_EQ(vmsim::eventsDelivered(), delivered + 1);
}

TEST_F(Machine, UpsCapacityGoesWhereTheModelReportsIt) {
    ASSERT_TRUE(vmsim::selectModel(2));
    vmsim::setUpsPercent(42);
    // Model 2 gives the percentage directly as a word. The models in the loop give remaining and
    // full capacity instead, and the percentage has to be worked out from them.
    EXPECT_EQ(ecRead(0x06) | (ecRead(0x07) << 8), 42u);
    for (int m : {4, 7, 8}) {
        ASSERT_TRUE(vmsim::selectModel(m));
        vmsim::setUpsPercent(25);
        unsigned remaining = ecRead(0x0A) | (ecRead(0x0B) << 8), full = ecRead(0x0C) | (ecRead(0x0D) << 8);
        EXPECT_EQ(remaining * 100 / full, 25u) << m;
    }
}

TEST_F(Machine, SharedBlocksOfOtherPartsAreOneMemory) {
    struct Block {
        uint32_t version;
        uint32_t value;
    };
    auto *a = static_cast<Block *>(vmsim::sharedBlock(L"testpart", sizeof(Block)));
    auto *b = static_cast<Block *>(vmsim::sharedBlock(L"testpart", sizeof(Block)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->value, 0u);  // new blocks start zero-filled
    {
        // The lock covers both fields and is released at the end of this block, before the value
        // is read through the second pointer.
        vmsim::MachineLock lock;
        a->version = 1;
        a->value = 0x1234;
    }
    EXPECT_EQ(b->value, 0x1234u);
    EXPECT_NE(GetFileAttributesW(L"C:\\ProgramData\\Velmora\\vmsim-testpart.bin"), INVALID_FILE_ATTRIBUTES);
    // The name becomes part of a file name, so an empty name or one with path parts gives null.
    EXPECT_EQ(vmsim::sharedBlock(L"", 8), nullptr);
    EXPECT_EQ(vmsim::sharedBlock(L"..\\escape", 8), nullptr);
}

TEST_F(Machine, ModelDefaults) {
    // The expected defaults of one model. Where upsWords is true the percentage register reads 0,
    // and the capacity is in the two words checked below.
    struct Row {
        int model;
        uint8_t supply, fwMajor, fwMinor, upsPercent;
        bool upsWords, ecSwitches, powerBoardHigh;
    };
    const Row rows[] = {{1, 0x02, 0x01, 0x11, 85, false, false, false}, {4, 0x02, 0x01, 0x22, 0, true, false, true},
                        {5, 0x04, 0x02, 0x03, 85, false, false, false}, {7, 0x02, 0x03, 0x01, 0, true, true, false},
                        {8, 0x04, 0x03, 0x02, 0, true, true, false}};
    for (const Row &r : rows) {
        ASSERT_TRUE(vmsim::selectModel(r.model));
        SCOPED_TRACE(r.model);
        EXPECT_EQ(vmsim::model(), r.model);
        EXPECT_EQ(ecRead(0x90), r.supply);
        EXPECT_EQ(ecRead(0xFE), r.fwMajor);
        EXPECT_EQ(ecRead(0xFF), r.fwMinor);
        EXPECT_EQ(ecRead(0x06), r.upsPercent);
        if (r.upsWords) {
            unsigned remaining = ecRead(0x0A) | (ecRead(0x0B) << 8), full = ecRead(0x0C) | (ecRead(0x0D) << 8);
            EXPECT_GT(remaining, 0u);
            EXPECT_GE(full, remaining);
        }
        EXPECT_EQ((ecRead(0xA3) & 0x02) != 0, r.ecSwitches);
        // On models with ecSwitches, 0xBE must be exactly 0x07, and bit 0x02 of 0xA3 must be set
        // as well; on the others, neither may hold.
        EXPECT_EQ(ecRead(0xBE) == 0x07, r.ecSwitches);
        EXPECT_EQ((ecRead(0x99) & 0x10) != 0, r.powerBoardHigh);
        EXPECT_EQ(ecRead(0x99) & 0x01, 1u);  // ignition on
        EXPECT_EQ(ecRead(0x9D) & 0x01, 0u);  // watchdog off
    }
}

}  // namespace
