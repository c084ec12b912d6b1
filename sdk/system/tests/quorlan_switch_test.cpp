// Verified switches (power timers, wake on RTC and SMS) and the COM-port modes
// with their Super I/O sequence, against the simulated EC and chip.
#include "quorlan_test_support.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>

using namespace qtest;

namespace {

class QuorlanSwitch : public MachineTest {};

// --- power timers: whole-byte read-back ------------------------------------------

TEST_F(QuorlanSwitch, PowerTimerEnablesCompareTheWholeByte) {
    CQuorlan q;
    const struct {
        const char *name;
        int (CQuorlan::*set)(int);
        int (CQuorlan::*get)(int *);
        uint8_t bit;
    } rows[] = {{"on timer", &CQuorlan::vPM_PowerOnTimerEnable, &CQuorlan::vPM_PowerOnTimerEnableStatus, 0x01},
                {"off timer", &CQuorlan::vPM_PowerOffTimerEnable, &CQuorlan::vPM_PowerOffTimerEnableStatus, 0x02}};
    for (const auto &row : rows) {
        // The high bits of 0xF0 stand for unrelated settings that must survive: the on timer gives
        // 0xF1, the off timer 0xF2, and switching off returns to 0xF0.
        SetEc(0x95, 0xF0);
        EXPECT_EQ((q.*row.set)(1), 1) << row.name;
        EXPECT_EQ(Ec(0x95), 0xF0 | row.bit) << row.name;
        int state = -1;
        EXPECT_EQ((q.*row.get)(&state), 1);
        EXPECT_EQ(state, 1);
        EXPECT_EQ((q.*row.set)(0), 1) << row.name;
        EXPECT_EQ(Ec(0x95), 0xF0) << row.name;
        EXPECT_EQ((q.*row.get)(&state), 1);
        EXPECT_EQ(state, 0);
        // Any non-zero argument counts as on for a whole-byte comparison.
        EXPECT_EQ((q.*row.set)(2), 1) << row.name;
        // The argument is not stored as it is: 2 passed to the on timer must still give 0xF1, not
        // 0xF2.
        EXPECT_EQ(Ec(0x95), 0xF0 | row.bit) << row.name;
    }
    SetEc(0x95, 0x00);
    // With the write dropped, the register stays at 0x00 while enabling needs 0x01, so the
    // read-back has to report the mismatch.
    vmsim::faultNoWrite(vmsim::Space::Ec, 0x95);
    EXPECT_EQ(q.vPM_PowerOnTimerEnable(1), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
}

// --- wake on RTC and SMS: bit read-back -----------------------------------------------

TEST_F(QuorlanSwitch, WakeOnRtcWritesTheCmosFlagThenTheVerifiedBit) {
    CQuorlan q;
    // Bits 0 and 6 of 0x41 belong to others. Switching on adds 0x04 and gives 0x45, and switching
    // off restores 0x41, while the CMOS byte moves between 0x38 for on and 0x37 for off.
    SetEc(0x98, 0x41);
    EXPECT_EQ(q.vWU_WakeOnRTCSwitch(1), 1);
    EXPECT_EQ(Cmos(0x70), 0x38);
    EXPECT_EQ(Ec(0x98), 0x45);
    int on = -1;
    EXPECT_EQ(q.vWU_WakeOnRTCStatus(&on), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(q.vWU_WakeOnRTCSwitch(0), 1);
    EXPECT_EQ(Cmos(0x70), 0x37);
    EXPECT_EQ(Ec(0x98), 0x41);

    // A bit comparison: 2 sets the bit and then fails.
    EXPECT_EQ(q.vWU_WakeOnRTCSwitch(2), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
    // The failed call is not rolled back: the bit it set is still there, so a caller that gets 0
    // cannot assume the register is unchanged.
    EXPECT_EQ(Ec(0x98), 0x45);

    // The CMOS flag is written even when the EC write does not take.
    vmsim::write(vmsim::Space::Cmos, 0x70, 0x37);
    SetEc(0x98, 0x00);
    vmsim::faultNoWrite(vmsim::Space::Ec, 0x98);
    EXPECT_EQ(q.vWU_WakeOnRTCSwitch(1), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
    // The byte was preset to 0x37, so 0x38 must come from this call. The flag stays on although
    // the EC bit is off, and the two can disagree after a failure.
    EXPECT_EQ(Cmos(0x70), 0x38);
}

TEST_F(QuorlanSwitch, WakeOnSmsIsBitOne) {
    CQuorlan q;
    // Switching on adds 0x02 to 0x81 and gives 0x83. Bits 0 and 7 must come through both switches
    // unchanged.
    SetEc(0x98, 0x81);
    EXPECT_EQ(q.vWU_WakeOnSMSSwitch(1), 1);
    EXPECT_EQ(Ec(0x98), 0x83);
    int on = -1;
    EXPECT_EQ(q.vWU_WakeOnSMSStatus(&on), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(q.vWU_WakeOnSMSSwitch(0), 1);
    EXPECT_EQ(Ec(0x98), 0x81);
    EXPECT_EQ(q.vWU_WakeOnSMSStatus(&on), 1);
    EXPECT_EQ(on, 0);
}

// --- COM1 supply ------------------------------------------------------------------

TEST_F(QuorlanSwitch, Com1SupplyIsOneHot) {
    CQuorlan q;
    const struct {
        unsigned char volts;
        uint8_t reg;
    } rows[] = {{5, 0x02}, {12, 0x04}, {0, 0x01}};
    for (const auto &row : rows) {
        // A read-modify-write would keep the high bits of 0xF8 and leave, for example, 0xFA for 5
        // V. Only a plain write of the whole byte gives exactly 0x02.
        SetEc(0xA0, 0xF8);
        EXPECT_EQ(q.vIO_COM1VoltageSet(row.volts), 1) << int(row.volts);
        EXPECT_EQ(Ec(0xA0), row.reg) << "the whole byte is written, nothing read first";
        unsigned char back = 99;
        EXPECT_EQ(q.vIO_COM1VoltageGet(&back), 1);
        EXPECT_EQ(back, row.volts);
    }
}

TEST_F(QuorlanSwitch, Com1SupplyOtherThan0_5_12IsRefusedBeforeTheSupplyIsTouched) {
    CQuorlan q;
    SetEc(0xA0, 0x04);  // 12 V on the connector
    for (unsigned char volts : {1, 3, 6, 7, 11, 13, 24, 255}) {
        // The log is emptied for each value, so the check below proves that this refusal came
        // before any port access, even a read. The supply therefore never leaves its 12 V setting
        // of 0x04.
        vmsim::clearAccessLog();
        EXPECT_EQ(q.vIO_COM1VoltageSet(volts), 0) << int(volts);
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
        EXPECT_TRUE(vmsim::accessLog().empty()) << int(volts);
    }
    EXPECT_EQ(Ec(0xA0), 0x04);
}

// The decode rows include bytes with several bits set, and they fit a fixed order: bit 0 means 0
// V, then bit 1 means 5 V, then bit 2 means 12 V. So 0x03 reads as 0, 0x06 as 5 and 0x0C as 12,
// and a byte with none of the three, such as 0x08, reads as 0.
TEST_F(QuorlanSwitch, Com1DecodeAndReadBackMismatch) {
    CQuorlan q;
    const struct {
        uint8_t reg;
        unsigned char volts;
    } rows[] = {{0x06, 5}, {0x08, 0}, {0x01, 0}, {0x04, 12}, {0x00, 0}, {0x0C, 12}, {0x03, 0}};
    for (const auto &row : rows) {
        SetEc(0xA0, row.reg);
        unsigned char volts = 99;
        EXPECT_EQ(q.vIO_COM1VoltageGet(&volts), 1);
        EXPECT_EQ(volts, row.volts) << std::hex << int(row.reg);
    }
    SetEc(0xA0, 0x01);
    vmsim::faultNoWrite(vmsim::Space::Ec, 0xA0);
    EXPECT_EQ(q.vIO_COM1VoltageSet(5), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
}

// --- COM2 mode and the Super I/O ------------------------------------------------------

// Index of the first access in the log that matches.
template <typename Pred>
int IndexOf(const std::vector<vmsim::PortAccess> &log, Pred pred) {
    for (size_t i = 0; i < log.size(); ++i)
        if (pred(log[i]))
            return static_cast<int>(i);
    // Callers must rule out -1 before comparing positions, since it sorts ahead of every real
    // index.
    return -1;
}

TEST_F(QuorlanSwitch, Com2Rs485SetsTheSuperIoBitsBeforeTheEcCommand) {
    CQuorlan q;
    // RS485 sets bits 4 and 5 (0x30) and keeps the rest, so 0x41 becomes 0x71.
    SetSioUart(0xF0, 0x41);
    vmsim::clearAccessLog();
    StdoutCapture out;
    EXPECT_EQ(q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS485), 1);
    std::string text = out.Stop();
    EXPECT_EQ(SioUart(0xF0), 0x71);
    EXPECT_EQ(Ec(0xA1) & 0x07, 0x04);
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x36});

    // Each pair is a port and the value written to it; reads do not show up here. Both sessions
    // open with 0x77 twice and close with 0xAA. Register 0xF0 is selected three times, for the
    // read, the write and the read-back, but only the write puts a value, 0x71, on 0x2F.
    const std::vector<std::pair<int, int>> sio = {
        {0x2E, 0x77}, {0x2E, 0x77}, {0x2E, 0x20}, {0x2E, 0x21}, {0x2E, 0xAA},  // identify the chip
        {0x2E, 0x77}, {0x2E, 0x77}, {0x2E, 0x07}, {0x2F, 0x01},                // logical device 1
        {0x2E, 0xF0}, {0x2E, 0xF0}, {0x2F, 0x71}, {0x2E, 0xF0}, {0x2E, 0xAA},  // read, write, read back
    };
    EXPECT_EQ(PortWrites(0x2E, 0x2F), sio);
    auto log = vmsim::accessLog();
    // This scan counts reads as well as writes, so even the final read-back of the Super I/O must
    // come before the EC command.
    int lastSio = -1;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].port == 0x2E || log[i].port == 0x2F)
            lastSio = static_cast<int>(i);
    int command = IndexOf(log, [](const vmsim::PortAccess &a) { return a.write && a.port == 0x6C && a.value == 0x03; });
    ASSERT_GE(command, 0);
    EXPECT_LT(lastSio, command) << "the Super I/O is switched before the EC command";
    EXPECT_NE(text.find("0xf0 = 0x41 with rs485 enabled\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0xf0 = 0x71 with RS485 after enabled\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CWinIOUtility::SendECCommand:0x36\n"), std::string::npos) << text;

    CQuorlan::ECOM2Type type = CQuorlan::COM2_TYPE_NONE;
    EXPECT_EQ(q.vIO_COM2TypeGet(&type), 1);
    EXPECT_EQ(type, CQuorlan::COM2_TYPE_RS485);
}

TEST_F(QuorlanSwitch, Com2Rs232AndRs422ClearTheSuperIoBits) {
    CQuorlan q;
    const struct {
        CQuorlan::ECOM2Type type;
        uint8_t command, bits;
    } rows[] = {{CQuorlan::COM2_TYPE_RS232, 0x34, 0x01}, {CQuorlan::COM2_TYPE_RS422, 0x35, 0x02}};
    for (const auto &row : rows) {
        // Starting from all ones shows that only bits 4 and 5 are cleared: 0xFF becomes 0xCF.
        SetSioUart(0xF0, 0xFF);
        vmsim::clearAccessLog();
        EXPECT_EQ(q.vIO_COM2TypeSet(row.type), 1);
        EXPECT_EQ(SioUart(0xF0), 0xCF);
        EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{row.command});
        EXPECT_EQ(Ec(0xA1) & 0x07, row.bits);
    }
}

TEST_F(QuorlanSwitch, Com2NoneSendsOnlyTheEcCommand) {
    CQuorlan q;
    SetSioUart(0xF0, 0x30);
    // These are all the patterns of the low three bits except the one-hot values 1, 2 and 4. Each
    // must pass the read-back as none, so the mode has no single register value of its own.
    for (uint8_t reads : {0x00, 0x03, 0x05, 0x06, 0x07}) {
        vmsim::clearFaults();
        vmsim::clearAccessLog();
        vmsim::faultReadValue(vmsim::Space::Ec, 0xA1, reads);
        EXPECT_EQ(q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_NONE), 1) << int(reads);
        EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x33});
        EXPECT_TRUE(PortWrites(0x2E, 0x2F).empty()) << "no Super I/O access for none";
    }
    EXPECT_EQ(SioUart(0xF0), 0x30);
}

TEST_F(QuorlanSwitch, Com2WithAnotherSuperIoChipLeavesItsRegistersAlone) {
    CQuorlan q;
    SetSioUart(0xF0, 0x00);
    // Forcing another value for register 0x21 makes the identification fail. The call then closes
    // the chip with 0xAA, skips register 0xF0 and still succeeds, because the EC command alone
    // decides the result.
    vmsim::faultReadValue(vmsim::Space::Sio, 0x21, 0x17);
    vmsim::clearAccessLog();
    EXPECT_EQ(q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS485), 1);
    EXPECT_EQ(SioUart(0xF0), 0x00);
    const std::vector<std::pair<int, int>> identifyOnly = {
        {0x2E, 0x77}, {0x2E, 0x77}, {0x2E, 0x20}, {0x2E, 0x21}, {0x2E, 0xAA}};
    EXPECT_EQ(PortWrites(0x2E, 0x2F), identifyOnly);
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x36});
}

TEST_F(QuorlanSwitch, Com2UnknownModeIsRefusedAndAnIgnoredCommandFailsTheReadBack) {
    CQuorlan q;
    vmsim::clearAccessLog();
    EXPECT_EQ(q.vIO_COM2TypeSet(static_cast<CQuorlan::ECOM2Type>(7)), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    EXPECT_TRUE(vmsim::accessLog().empty());
    EXPECT_EQ(Ec(0xA1) & 0x07, 0x01) << "COM2 stays as it was";

    // The register still holds 0x01 from the check above, while RS422 needs 0x02, so a command
    // that the EC ignores shows up as a mismatch.
    vmsim::faultIgnoreCommand(0x35);
    EXPECT_EQ(q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS422), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
}

TEST_F(QuorlanSwitch, Com2Decode) {
    CQuorlan q;
    const struct {
        uint8_t reg;
        CQuorlan::ECOM2Type type;
    } rows[] = {{0x01, CQuorlan::COM2_TYPE_RS232}, {0x02, CQuorlan::COM2_TYPE_RS422},
                {0x04, CQuorlan::COM2_TYPE_RS485}, {0x03, CQuorlan::COM2_TYPE_NONE},
                {0x00, CQuorlan::COM2_TYPE_NONE},  {0xF9, CQuorlan::COM2_TYPE_RS232},
                {0x0C, CQuorlan::COM2_TYPE_RS485}, {0x07, CQuorlan::COM2_TYPE_NONE}};
    // Only the low three bits count, and exactly one of them must be set: 0xF9 masks to 0x01 and
    // is RS232, 0x0C masks to 0x04 and is RS485, while 0x03 and 0x07 have several bits and give
    // none.
    for (const auto &row : rows) {
        SetEc(0xA1, row.reg);
        CQuorlan::ECOM2Type type = CQuorlan::COM2_TYPE_RS422;
        EXPECT_EQ(q.vIO_COM2TypeGet(&type), 1);
        EXPECT_EQ(type, row.type) << std::hex << int(row.reg);
    }
}

// --- developer console ------------------------------------------------------------

TEST_F(QuorlanSwitch, ConsoleMenuSwitchesRs485AndEndsAtTheEndOfInput) {
    CQuorlan q;
    SetSioUart(0xF0, 0x00);
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"qin", 0, file);
    FILE *in = _wfopen(file, L"wb");
    ASSERT_NE(in, nullptr);
    std::fputs("1\nx\n3\n", in);  // enable, a line that is not a number, status; then end of input
    std::fclose(in);
    // The original stdin is kept in a duplicate, because _dup2 below closes the descriptor it
    // replaces. The file's own descriptor can be closed afterwards, since stdin then holds its own
    // copy.
    int savedIn = _dup(_fileno(stdin));
    int fd = _wopen(file, _O_RDONLY | _O_BINARY);
    _dup2(fd, _fileno(stdin));
    _close(fd);
    // This drops any end-of-file or error state left on the stream, so the menu reads the file
    // from a fresh state. The same call after the restore clears the end of file the menu ran
    // into.
    std::clearerr(stdin);
    StdoutCapture out;
    // The input has no 0 line, so the menu can return only by noticing the end of input; a loop
    // that missed it would hang here.
    q.test();
    std::string text = out.Stop();
    _dup2(savedIn, _fileno(stdin));
    _close(savedIn);
    std::clearerr(stdin);
    // The file can be deleted only after stdin is restored, because Windows refuses to delete it
    // while that descriptor is open.
    DeleteFileW(file);
    EXPECT_EQ(SioUart(0xF0), 0x30);
    EXPECT_NE(text.find("1: SIO16A enable\n2: SIO16A disable\n3: SIO16A status\n0: exit\n"), std::string::npos);
    // This line comes from the status choice, which follows the non-numeric line, so it also shows
    // that bad input does not end the menu.
    EXPECT_NE(text.find("0xf0 = 0x30\n"), std::string::npos) << text;
}

}  // namespace
