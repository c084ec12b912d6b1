// CWinIOUtility and the library-frame helpers against the simulated computer:
// the port sequence of every transaction, statuses that never come, the
// reference count and the switch helpers.
#include "hwaccess/LibraryFrame.h"

#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace hwaccess;

// A port access cut down to what the tests compare. The direction counts, so a read and a write of
// the same byte at one port are different accesses.
struct Access {
    unsigned port;
    bool write;
    unsigned value;
    bool operator==(const Access &o) const {
        return port == o.port && write == o.write && value == o.value;
    }
};

// Lets gtest print a sequence that does not match: Out(0x6C, 0x01) appears as "out 0x6C 0x01". Two
// full 32-bit values make 25 characters, so the buffer holds them.
std::ostream &operator<<(std::ostream &os, const Access &a) {
    char text[40];
    std::snprintf(text, sizeof text, "%s 0x%02X 0x%02X", a.write ? "out" : "in", a.port, a.value);
    return os << text;
}

// The accesses since the log was last cleared, oldest first. Direct vmsim::read and vmsim::write
// calls leave no entry, so a test can prepare or inspect a register without changing the sequence
// it expects.
std::vector<Access> Log() {
    std::vector<Access> out;
    for (const vmsim::PortAccess &a : vmsim::accessLog())
        out.push_back({a.port, a.write, a.value});
    return out;
}

// Out is a byte sent to a port. In is a byte taken from one, and its value is what the simulator
// answered, so the expected lists also fix the status seen at each wait.
Access Out(unsigned p, unsigned v) { return {p, true, v}; }
Access In(unsigned p, unsigned v) { return {p, false, v}; }

// Holds one driver reference for the length of each test and checks at the end that the EC
// protocol was kept.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(4));
        vmsim::clearFaults();
        ready_ = CWinIOUtility::InitWinIo();
        ASSERT_TRUE(ready_);
        // Cleared only after the start-up, so that a test's expected sequence begins with its own
        // first access.
        vmsim::clearAccessLog();
        vmsim::clearProtocolErrors();
    }
    // gtest runs this even when an assertion in SetUp failed; ready_ is then still false and
    // UninitWinIo does nothing. The protocol errors are checked after the shut-down, so errors
    // made by it count too.
    void TearDown() override {
        CWinIOUtility::UninitWinIo(ready_);
        EXPECT_TRUE(vmsim::protocolErrors().empty());
    }
    bool ready_ = false;
};

TEST_F(PortTest, ReadECByteRunsTheReadHandshake) {
    vmsim::write(vmsim::Space::Ec, 0x90, 0x04);
    EXPECT_EQ(CWinIOUtility::ReadECByte(0x90), 0x04u);
    // Command 0x01 opens a read. Status 0x08 comes before the address goes to the data port, and
    // 0x01 before the answer is taken from it. The simulator answers at once, so each wait costs a
    // single poll.
    std::vector<Access> want = {Out(0x6C, 0x01), In(0x6C, 0x08), Out(0x68, 0x90), In(0x6C, 0x01),
                                In(0x68, 0x04)};
    EXPECT_EQ(Log(), want);
}

TEST_F(PortTest, WriteECByteWritesTheLowByte) {
    CWinIOUtility::WriteECByte(0x9E, 0x1FF);
    // A write has the same shape as a read, but under command 0x02, and the second status is 0x00
    // instead of 0x01. Of 0x1FF only 0xFF reaches the data port.
    std::vector<Access> want = {Out(0x6C, 0x02), In(0x6C, 0x08), Out(0x68, 0x9E), In(0x6C, 0x00),
                                Out(0x68, 0xFF)};
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9E), 0xFF);
}

TEST_F(PortTest, SendECCommandSendsTheCodeAndTracesIt) {
    ::testing::internal::CaptureStdout();
    CWinIOUtility::SendECCommand(0x34);
    std::string out = ::testing::internal::GetCapturedStdout();
    // A command has no address phase: one wait, then the code itself, three accesses in place of
    // the five of a read or write.
    std::vector<Access> want = {Out(0x6C, 0x03), In(0x6C, 0x08), Out(0x68, 0x34)};
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x34});
    EXPECT_EQ(out, "CWinIOUtility::SendECCommand:0x34\n");
}

TEST_F(PortTest, ClearWatchDogKicksWithoutSleeping) {
    vmsim::clearWatchdogLog();
    DWORD start = GetTickCount();
    CWinIOUtility::ClearWatchDog();
    DWORD elapsed = GetTickCount() - start;
    // The kick is the write handshake with fixed bytes, 0xAA to address 0x9F. The watchdog log has
    // to show it as well, because the right port traffic alone does not prove that the simulated
    // watchdog took it.
    std::vector<Access> want = {Out(0x6C, 0x02), In(0x6C, 0x08), Out(0x68, 0x9F), In(0x6C, 0x00),
                                Out(0x68, 0xAA)};
    EXPECT_EQ(Log(), want);
    auto log = vmsim::watchdogLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().event, vmsim::WatchdogEvent::Kick);
    // GetTickCount moves in steps of roughly 10 to 16 ms, so the limit leaves room for a few of
    // them.
    EXPECT_LT(elapsed, 50u);
}

// CMOS bytes go through the index and data pair 0x72 and 0x73, with the index first. The locked
// port calls are single accesses; here the caller builds an index and data pair of its own on 0x70
// and 0x71.
TEST_F(PortTest, CmosAndLockedPortOperations) {
    vmsim::write(vmsim::Space::Cmos, 0x63, 0x80);
    EXPECT_EQ(CWinIOUtility::ReadCMOSByte(0x63), 0x80u);
    CWinIOUtility::WriteCMOSByte(0x65, 0x08);
    CWinIOUtility::WritePortLocked(0x70, 0x05);
    // The clock's byte is not fixed by the test, so the value read also goes into the expected
    // list. That list then proves only the order, and the comparison with the simulated clock
    // below proves the value.
    unsigned hour = CWinIOUtility::ReadPortLocked(0x71);
    std::vector<Access> want = {Out(0x72, 0x63), In(0x73, 0x80), Out(0x72, 0x65), Out(0x73, 0x08),
                                Out(0x70, 0x05), In(0x71, hour)};
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x65), 0x08);
    EXPECT_EQ(hour, vmsim::read(vmsim::Space::Rtc, 0x05));
}

// The EC never shows the status waited for: every wait gives up after its
// poll limit and the transaction goes on; the EC still carries out the bytes.
TEST_F(PortTest, StatusThatNeverComesStillCompletesTheTransaction) {
    vmsim::write(vmsim::Space::Ec, 0xFE, 0x01);
    // From here each status read gives 0xFF, which satisfies neither wait of a transaction.
    vmsim::faultNoStatus(0xFF);
    vmsim::clearAccessLog();

    DWORD start = GetTickCount();
    EXPECT_EQ(CWinIOUtility::ReadECByte(0xFE), 0x01u);
    DWORD elapsed = GetTickCount() - start;
    std::vector<Access> log = Log();
    // The command, 100 polls, the address, 100 polls and the data byte make 203 accesses. The
    // command is therefore entry 0, the address entry 101 and the data byte entry 202.
    ASSERT_EQ(log.size(), 1u + 100 + 1 + 100 + 1);
    EXPECT_EQ(log[0], Out(0x6C, 0x01));
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(log[i], In(0x6C, 0xFF)) << i;
    EXPECT_EQ(log[101], Out(0x68, 0xFE));
    EXPECT_EQ(log[202], In(0x68, 0x01));
    EXPECT_GE(elapsed, 600u);  // 3 ms after each of the 200 polls and 3 steps

    vmsim::clearAccessLog();
    CWinIOUtility::WriteECByte(0x9E, 0x13);
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9E), 0x13);
    EXPECT_EQ(Log().size(), 203u);

    vmsim::clearAccessLog();
    CWinIOUtility::SendECCommand(0x1D);
    // One wait instead of two: the command, 100 polls and the code byte.
    EXPECT_EQ(Log().size(), 102u);
    EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x1D});

    vmsim::clearAccessLog();
    vmsim::clearWatchdogLog();
    CWinIOUtility::ClearWatchDog();
    log = Log();
    // 20003 accesses; the log ring keeps the latest 16384: the address, the
    // 10000 polls of the second wait and the value are all in it.
    ASSERT_GE(log.size(), 10002u);
    // Counted from the end, because the start of the sequence may have dropped out of the ring.
    // With 16384 entries kept, the address is entry 6382, the polls are 6383 to 16382 and the
    // value is 16383.
    size_t addr = log.size() - 10002;
    EXPECT_EQ(log[addr], Out(0x68, 0x9F));
    for (size_t i = addr + 1; i < log.size() - 1; ++i)
        ASSERT_EQ(log[i], In(0x6C, 0xFF)) << i;
    EXPECT_EQ(log.back(), Out(0x68, 0xAA));
    ASSERT_FALSE(vmsim::watchdogLog().empty());
    EXPECT_EQ(vmsim::watchdogLog().back().event, vmsim::WatchdogEvent::Kick);
    vmsim::clearFaults();
}

// Does not use the PortTest fixture, whose own reference would keep the count above 0 and hide the
// first start-up. It relies on earlier tests having given back their references.
TEST(PortStartUp, ReferenceCountAndDriverStartUp) {
    ASSERT_TRUE(vmsim::selectModel(4));
    ASSERT_EQ(CWinIOUtility::ReferenceCount(), 0);

    // The driver cannot start: 11 calls, 2 ms apart, then false; nothing changes.
    vmsim::faultInitFail(-1);
    // Ten gaps of 2 ms make 20 ms; the lower bound of 15 allows for the coarse tick count.
    DWORD start = GetTickCount();
    EXPECT_FALSE(CWinIOUtility::InitWinIo());
    EXPECT_GE(GetTickCount() - start, 15u);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 0);

    // Ten failures are retried; the eleventh call starts it.
    vmsim::clearFaults();
    // Ten is the largest number of failures that one start-up survives, so this is the edge of the
    // retry loop.
    vmsim::faultInitFail(10);
    bool a = CWinIOUtility::InitWinIo();
    EXPECT_TRUE(a);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 1);

    // Once started, a start-up only counts (the driver is not asked again).
    vmsim::faultInitFail(-1);
    // The driver would refuse now, so success shows that a count above 0 is enough. Each
    // successful start-up still needs a shut-down of its own.
    bool b = CWinIOUtility::InitWinIo();
    EXPECT_TRUE(b);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 2);

    // The flag is taken by reference and cleared, so each flag gives back its reference once and a
    // repeated shut-down cannot take the one that b still holds.
    CWinIOUtility::UninitWinIo(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 1);
    CWinIOUtility::UninitWinIo(a);  // not ready any more: nothing
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 1);
    // The start-up fault set before b is still active. The next InitWinIo therefore fails only if
    // reaching 0 really made the layer ask the driver again.
    CWinIOUtility::UninitWinIo(b);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 0);

    // From 0 the driver is asked again, which now fails.
    EXPECT_FALSE(CWinIOUtility::InitWinIo());
    vmsim::clearFaults();
    // A failed start-up leaves nothing behind that would block a later one.
    bool c = CWinIOUtility::InitWinIo();
    EXPECT_TRUE(c);
    vmsim::clearAccessLog();
    vmsim::write(vmsim::Space::Ec, 0x70, 0x41);
    EXPECT_EQ(CWinIOUtility::ReadECByte(0x70), 0x41u);  // the driver still works
    // Brings the count back to 0, so that this test leaves no reference to others in the same
    // process.
    CWinIOUtility::UninitWinIo(c);
}

// ---- Library-frame helpers ------------------------------------------------

// The format check of the switches' trace lines, at compile time.
static_assert(detail::ECTraceConversions("read value 0x%x, from 0x%x\n") == 2, "two conversions");
// The doubled percent sign is passed over as a pair; otherwise the second sign would be taken for
// the start of another conversion.
static_assert(detail::ECTraceConversions("100%% = 0x%02X\n") == 1, "%% is no conversion; flags and width");
static_assert(detail::ECTraceConversions("no value\n") == 0, "no conversion");
// One unsuitable conversion spoils the whole line: the result is -1 although a valid 0x%x follows.
static_assert(detail::ECTraceConversions("%s: 0x%x\n") == -1, "a text is not a byte");
static_assert(detail::ECTraceConversions("0x%lx\n") == -1, "a long is not a byte");
// Address and value lines both have two conversions, so the count cannot tell them apart; args
// records which of the two is printed first.
static_assert(ECTraceAddressValue("0x%x=0x%x\n").args == ECTraceLine::AddressValue, "the order is kept");

// Each helper gets a ready flag of false and must return failure with 0x80000002 before any port
// access. The error is reset before each call, so that a code left by the previous one cannot
// satisfy the check.
TEST(FrameGuard, NotReadyFailsWithoutPortTraffic) {
    ASSERT_TRUE(vmsim::selectModel(7));
    vmsim::clearAccessLog();
    int lastError = 0;
    EXPECT_FALSE(PortIoReady(false, lastError));
    EXPECT_EQ(lastError, ErrorCode(ERR_PORT_IO_NOT_READY));
    lastError = 0;
    EXPECT_EQ(ECSwitchVerified(false, lastError, ec::SHARED_CONTROL, ECBits(ec::WWAN_POWER, true)), 0);
    EXPECT_EQ(lastError, static_cast<int>(0x80000002u));
    lastError = 0;
    EXPECT_EQ(ECSwitch(false, lastError, ec::GPS_CONTROL, ECBits(ec::GPS_POWER, true)), 0);
    EXPECT_EQ(lastError, static_cast<int>(0x80000002u));
    lastError = 0;
    EXPECT_EQ(ECSwitchVerified(false, lastError, ec::COM1_SUPPLY, ECByte(ec::COM1_5V)), 0);
    EXPECT_EQ(lastError, static_cast<int>(0x80000002u));
    EXPECT_TRUE(vmsim::accessLog().empty());
}

class SwitchTest : public PortTest {};

// One row of the verified switch table: the register's start value, the change with its check, and
// what must be left in the register, the error and the read log.
struct SwitchCase {
    const char *name;
    unsigned start;         // EC 0x9D before
    ECChange change;
    ECReadBackCheck check;  // empty: the byte read back must equal the byte written
    // With this set, after equals start, and the switch has to notice that from the read-back.
    bool noWrite;           // writes to 0x9D do not take
    int result;
    unsigned after;         // EC 0x9D after
    int lastError;
    std::vector<uint8_t> reads;  // EC addresses read, in order
};

TEST_F(SwitchTest, VerifiedSwitchTable) {
    const int kMismatch = static_cast<int>(0x80000006u);
    const std::vector<uint8_t> rmw = {0x9D, 0x9D};  // the read of the change, then the read-back
    const std::vector<uint8_t> plain = {0x9D};      // the read-back only
    // Succeeds only when both bits of 0x06 are set. It looks at the byte read back and ignores the
    // other argument.
    auto twoBitsAsOne = [](unsigned readBack, unsigned) { return (readBack & 0x06) == 0x06; };
    // Traced by hand: switching 0x04 off in 0x0F leaves 0x0B, and field 0x07 set to 0x04 in 0xF1
    // gives 0xF0 | 0x04 = 0xF4. A bit asked for as 2 is still written, but its read-back never
    // compares equal to 2, so the switch reports a mismatch with the register already changed.
    const SwitchCase cases[] = {
        {"bit on", 0x01, ECBits(0x02, true), ECBitsReadBack(0x02, 1), false, 1, 0x03, 0, rmw},
        {"bit off keeps others", 0x0F, ECBits(0x04, false), ECBitsReadBack(0x04, 0), false, 1, 0x0B, 0, rmw},
        {"bit with 2 sets and fails", 0x00, ECBits(0x02, true), ECBitsReadBack(0x02, 2), false, 0, 0x02, kMismatch,
         rmw},
        {"byte with 2 sets and succeeds", 0x00, ECBits(0x02, true), {}, false, 1, 0x02, 0, rmw},
        {"write does not take", 0x01, ECBits(0x08, true), ECBitsReadBack(0x08, 1), true, 0, 0x01, kMismatch, rmw},
        {"field cleared and set", 0xF1, ECField(0x07, 0x04), {}, false, 1, 0xF4, 0, rmw},
        {"decoded read-back", 0x00, ECField(0x00, 0x06), twoBitsAsOne, false, 1, 0x06, 0, rmw},
        {"whole byte written without a read", 0x0F, ECByte(0x21), {}, false, 1, 0x21, 0, plain},
        {"whole byte that does not take", 0x0F, ECByte(0x21), {}, true, 0, 0x0F, kMismatch, plain},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's write fault, which would otherwise stay active for this one.
        vmsim::clearFaults();
        vmsim::write(vmsim::Space::Ec, 0x9D, static_cast<uint8_t>(c.start));
        if (c.noWrite)
            vmsim::faultNoWrite(vmsim::Space::Ec, 0x9D);
        vmsim::clearAccessLog();
        int lastError = 0;
        DWORD start = GetTickCount();
        EXPECT_EQ(ECSwitchVerified(true, lastError, 0x9D, c.change, {}, c.check), c.result);
        // A verified switch takes at least 500 ms whether it succeeds or fails, so the nine rows
        // need 4.5 s or more.
        EXPECT_GE(GetTickCount() - start, 500u);
        EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), c.after);
        EXPECT_EQ(lastError, c.lastError);
        // A whole byte shows one read and a bit or field change two. The direct look at the
        // register above is not counted.
        EXPECT_EQ(vmsim::ecReads(), c.reads);
    }
    vmsim::clearFaults();
}

TEST_F(SwitchTest, FailuresStayRecordedAndUnverifiedSwitchesDoNotReadBack) {
    int lastError = static_cast<int>(0x80000003u);  // an earlier failure stays recorded through successes
    vmsim::write(vmsim::Space::Ec, 0xA1, 0xF1);
    // Builds a check for one mode. The mode is captured by value because the returned check is
    // used after this call has ended.
    auto modeIs = [](unsigned mode) {
        return [mode](unsigned readBack, unsigned) { return (readBack & ec::COM2_MODE_MASK) == mode; };
    };
    EXPECT_EQ(ECSwitchVerified(true, lastError, 0xA1, ECField(ec::COM2_MODE_MASK, ec::COM2_RS485), {},
                               modeIs(ec::COM2_RS485), ECWait::Plain),
              1);
    // Only the mode field changed: the upper four bits of 0xF1 are still there in 0xF4.
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xA1), 0xF4);
    EXPECT_EQ(lastError, static_cast<int>(0x80000003u));

    // Reads now stick at 0xF1, so the requested mode never shows. The new failure replaces the
    // older code, which means the recorded error is the latest failure and not the first.
    vmsim::faultReadValue(vmsim::Space::Ec, 0xA1, 0xF1);
    EXPECT_EQ(ECSwitchVerified(true, lastError, 0xA1, ECField(ec::COM2_MODE_MASK, ec::COM2_RS422), {},
                               modeIs(ec::COM2_RS422)),
              0);
    EXPECT_EQ(lastError, static_cast<int>(0x80000006u));
    vmsim::clearFaults();

    // Unverified: no read-back, success even when the write does not take.
    vmsim::write(vmsim::Space::Ec, 0xBF, 0x00);
    vmsim::faultNoWrite(vmsim::Space::Ec, 0xBF);
    vmsim::clearAccessLog();
    lastError = 0;
    DWORD start = GetTickCount();
    EXPECT_EQ(ECSwitch(true, lastError, 0xBF, ECBits(ec::GPS_POWER, true)), 1);
    // Stays below the 500 ms of a verified switch, which shows that its wait is left out.
    EXPECT_LT(GetTickCount() - start, 400u);
    EXPECT_EQ(lastError, 0);
    // The single read belongs to the change itself, which needs the old byte. The write log holds
    // 0x02 even though the fault kept it from reaching the register.
    EXPECT_EQ(vmsim::ecReads(), std::vector<uint8_t>{0xBF});
    std::vector<std::pair<uint8_t, uint8_t>> writes = {{0xBF, 0x02}};
    EXPECT_EQ(vmsim::ecWrites(), writes);
    vmsim::clearFaults();
}

TEST_F(SwitchTest, ReadModifyWriteIsOneReadThenOneWrite) {
    vmsim::write(vmsim::Space::Ec, 0x9D, 0x09);
    // The return value is the byte written: 0x09 with 0x04 added is 0x0D. The next change clears
    // 0x08 from that and gives 0x05, so it has to start from a fresh read.
    EXPECT_EQ(ECChangeByte(0x9D, ECBits(ec::WWAN_RADIO, true)), 0x0Du);
    EXPECT_EQ(ECChangeByte(0x9D, ECField(ec::SIM_SLOT_2, 0)), 0x05u);
    // Ten accesses for each change, five to read and five to write, with nothing in between. The
    // third line reads back the 0x0D that the second one wrote.
    std::vector<Access> want = {
        Out(0x6C, 0x01), In(0x6C, 0x08), Out(0x68, 0x9D), In(0x6C, 0x01), In(0x68, 0x09),
        Out(0x6C, 0x02), In(0x6C, 0x08), Out(0x68, 0x9D), In(0x6C, 0x00), Out(0x68, 0x0D),
        Out(0x6C, 0x01), In(0x6C, 0x08), Out(0x68, 0x9D), In(0x6C, 0x01), In(0x68, 0x0D),
        Out(0x6C, 0x02), In(0x6C, 0x08), Out(0x68, 0x9D), In(0x6C, 0x00), Out(0x68, 0x05)};
    EXPECT_EQ(Log(), want);
}

// The operation's own lines, each given the byte and its address in its own order,
// around the transactions they describe.
constexpr ECSwitchTraces kVerifiedTraces = {ECTraceValueAddress("read 0x%x from 0x%x\n"),
                                            ECTraceValue("to be set 0x%x\n"),
                                            ECTraceAddressValue("read back 0x%x = 0x%x\n")};
// The three places stand for the byte read, the byte to be written and the byte read back. An
// empty place prints nothing, and a line in the last place makes even an unverified switch read
// back.
constexpr ECSwitchTraces kUnverifiedTraces = {ECTraceValue("before 0x%x\n"), {}, ECTraceValue("after 0x%x\n")};

TEST_F(SwitchTest, TraceLinesShowTheBytesReadWrittenAndReadBack) {
    vmsim::write(vmsim::Space::Ec, 0x98, 0x11);
    vmsim::faultReadValue(vmsim::Space::Ec, 0x98, 0x11);  // the change never shows
    int lastError = 0;
    ::testing::internal::CaptureStdout();
    // 0x11 with 0x08 added is 0x19, which is traced as the byte to be set. The forced read still
    // gives 0x11 afterwards, so the switch fails, and the trace shows the difference.
    EXPECT_EQ(ECSwitchVerified(true, lastError, 0x98, ECBits(0x08, true), kVerifiedTraces), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "read 0x11 from 0x98\nto be set 0x19\nread back 0x98 = 0x11\n");
    // Without this the next switch would read the forced 0x11 instead of the 0x91 written below.
    vmsim::clearFaults();

    // Unverified with a read-back line: read back at once, nothing compared.
    vmsim::write(vmsim::Space::Ec, 0x98, 0x91);
    DWORD start = GetTickCount();
    ::testing::internal::CaptureStdout();
    // 0x91 without the bits of 0x81 is 0x10, and adding 0x02 gives 0x12.
    EXPECT_EQ(ECSwitch(true, lastError, 0x98, ECField(0x81, 0x02), kUnverifiedTraces), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "before 0x91\nafter 0x12\n");
    EXPECT_LT(GetTickCount() - start, 400u);

    // A whole byte is written without a read: no line of a byte read before.
    ::testing::internal::CaptureStdout();
    // The traces include a line for the byte read before, but ECByte needs no old value, so that
    // line is skipped. The last line prints the address first, as its format was declared.
    EXPECT_EQ(ECSwitch(true, lastError, 0x98, ECByte(0x40), kVerifiedTraces), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to be set 0x40\nread back 0x98 = 0x40\n");
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x98), 0x40);
}

}  // namespace
