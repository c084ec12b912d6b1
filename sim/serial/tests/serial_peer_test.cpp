// The simulated WWAN modem (COM2) and interpreter (COM7) answer a blocking
// Windows handle as the products expect: exact answers, settings, silence.
#include <serial_peer_control.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A blocking client of one simulated COM port. The constructor opens and configures the handle and
// the destructor closes it, so a port stays open just as long as the object's scope. The
// constructor cannot report failure, so callers test ok() before they use ask() or read_all().
class BlockingPort {
public:
    explicit BlockingPort(int n) {
        std::string name = "\\\\.\\COM" + std::to_string(n);
        // Share mode 0 makes the open exclusive, and without the overlapped flag ReadFile and
        // WriteFile block the caller. The device-path prefix also keeps the name valid for ports
        // above COM9.
        h_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) return;
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        GetCommState(h_, &dcb);
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        ok_ = SetCommState(h_, &dcb) != 0;
        COMMTIMEOUTS to = {};
        GetCommTimeouts(h_, &to);
        // Windows computes the total read limit as multiplier * bytes + constant, here 0 * 511 +
        // 500 = 500 ms whatever size is asked for. The time-out checks in the tests below depend
        // on this value.
        to.ReadIntervalTimeout = 0;
        to.ReadTotalTimeoutMultiplier = 0;
        to.ReadTotalTimeoutConstant = 500;
        to.WriteTotalTimeoutMultiplier = 0;
        to.WriteTotalTimeoutConstant = 500;
        ok_ = ok_ && SetCommTimeouts(h_, &to) != 0;
    }
    ~BlockingPort() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && ok_; }

    // Writes the command, waits 100 ms, then one read of up to 511 bytes.
    std::string ask(const std::string& command, DWORD* took = nullptr) {
        DWORD n = 0;
        WriteFile(h_, command.data(), static_cast<DWORD>(command.size()), &n, nullptr);
        // ask() reads just once, so this pause lets the device put its whole answer in the buffer
        // first.
        Sleep(100);
        char buf[512] = {};
        // The clock starts after the pause, so took covers the read alone: about 500 ms when the
        // device says nothing.
        DWORD start = GetTickCount();
        ReadFile(h_, buf, 511, &n, nullptr);
        if (took) *took = GetTickCount() - start;
        // A read that times out still succeeds with n = 0, so silence comes back as an empty
        // string.
        return std::string(buf, n);
    }

    // Everything that arrives until the line stays quiet for one read time-out.
    std::string read_all() {
        // Unlike ask(), this keeps reading, so a text that arrives in pieces is joined as long as
        // no gap lasts a full 500 ms read.
        std::string text;
        char buf[512];
        DWORD n = 0;
        while (ReadFile(h_, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        return text;
    }

private:
    // These defaults cover the early return in the constructor: ok() is then false and the
    // destructor closes nothing.
    HANDLE h_ = INVALID_HANDLE_VALUE;
    bool ok_ = false;
};

// Each test gets a new fixture. The members are built before SetUp runs, so the port is already
// open when the modem is configured, and a failed ASSERT in SetUp keeps the test body from
// running.
class ModemPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(modem.available()) << modem.last_error();
        // Names each setting that the tests change through configure(), so that a test does not
        // depend on which one ran before it. The reset_ms value of 1000 sets the timing used in
        // PreparationDialogue.
        ASSERT_TRUE(modem.configure("{\"access_code\": \"K3R8\", \"wakehosten\": true, \"silent\": false, "
                                    "\"answers\": {}, \"reset_ms\": 1000, \"smswake\": [false, \"\"]}")) << modem.last_error();
        ASSERT_TRUE(port.ok());
    }
    SerialPeer modem{2};
    BlockingPort port{2};
};

// The steps build on each other: the list is refused while locked, a wrong code keeps the lock,
// the right one opens it, and setting WAKEHOSTEN to 0 removes it from the list. The reset must
// come last because it locks the modem again.
TEST_F(ModemPeerTest, PreparationDialogue) {
    EXPECT_NE(port.ask("at!custom?\r\n").find("ERROR"), std::string::npos) << "locked before the access code";
    EXPECT_NE(port.ask("at!entercnd=\"0000\"\r\n").find("ERROR"), std::string::npos);
    EXPECT_NE(port.ask("at!entercnd=\"K3R8\"\r\n").find("OK"), std::string::npos);
    std::string custom = port.ask("at!custom?\r\n");
    EXPECT_NE(custom.find("WAKEHOSTEN"), std::string::npos) << custom;
    EXPECT_NE(custom.find("OK"), std::string::npos) << custom;
    EXPECT_NE(port.ask("at!custom=\"WAKEHOSTEN\",0\r\n").find("OK"), std::string::npos);
    custom = port.ask("at!custom?\r\n");
    EXPECT_EQ(custom.find("WAKEHOSTEN"), std::string::npos) << custom;
    // After a reset the modem is deaf for a while and locked again.
    EXPECT_NE(port.ask("at!reset\r\n").find("OK"), std::string::npos);
    // The at!reset exchange takes about 600 ms at most (100 ms pause plus a 500 ms read), so the
    // next command still falls within the 1000 ms restart and gets no answer.
    DWORD took = 0;
    EXPECT_EQ(port.ask("at!custom?\r\n", &took), "") << "restarting";
    EXPECT_GE(took, 400u) << "the read waits its 500 ms time-out";
    // Waiting the full reset_ms again puts the next command after the restart however long the
    // earlier reads took.
    Sleep(1000);
    EXPECT_NE(port.ask("at!custom?\r\n").find("ERROR"), std::string::npos);
}

// The smswake commands follow the access code, and the string is read back with a fixed offset
// rather than parsed.
TEST_F(ModemPeerTest, WakeStringDialogue) {
    ASSERT_NE(port.ask("at!entercnd=\"K3R8\"\r\n").find("OK"), std::string::npos);
    EXPECT_NE(port.ask("at!smswake?\r\n").find("Disabled"), std::string::npos);
    EXPECT_NE(port.ask("at!smswake=1,ABCDEFGH\r\n").find("OK"), std::string::npos);
    std::string answer = port.ask("at!smswake?\r\n");
    size_t at = answer.find("Enabled");
    ASSERT_NE(at, std::string::npos) << answer;
    // "Enabled" has 7 letters, so an offset of 9 skips it and two more characters; the next 8 are
    // the string itself.
    EXPECT_EQ(answer.substr(at + 9, 8), "ABCDEFGH") << "the string starts 9 characters after \"Enabled\"";
    EXPECT_NE(answer.find("OK"), std::string::npos);
    // received() is searched for the raw command with its line ending, which proves that the bytes
    // arrived unchanged.
    EXPECT_NE(modem.received().find("at!smswake=1,ABCDEFGH\r\n"), std::string::npos);
}

TEST_F(ModemPeerTest, ScriptedAnswersSilenceAndAccessCode) {
    // The configure calls in this test name only the settings they change. The new access code
    // must replace the fixture's one at once, so K3R8 is now refused.
    ASSERT_TRUE(modem.configure("{\"access_code\": \"Q1W2\", \"wakehosten\": false}")) << modem.last_error();
    EXPECT_NE(port.ask("at!entercnd=\"K3R8\"\r\n").find("ERROR"), std::string::npos);
    EXPECT_NE(port.ask("at!entercnd=\"Q1W2\"\r\n").find("OK"), std::string::npos);
    EXPECT_EQ(port.ask("at!custom?\r\n").find("WAKEHOSTEN"), std::string::npos);
    // The key of a scripted answer is the command without its CR LF, and it takes precedence over
    // the normal reply.
    ASSERT_TRUE(modem.configure("{\"answers\": {\"at!custom?\": \"ERROR\"}}")) << modem.last_error();
    EXPECT_NE(port.ask("at!custom?\r\n").find("ERROR"), std::string::npos);
    ASSERT_TRUE(modem.configure("{\"silent\": true}")) << modem.last_error();
    DWORD took = 0;
    EXPECT_EQ(port.ask("at!custom?\r\n", &took), "");
    EXPECT_GE(took, 400u);
}

// The device takes each control file at once (it polls every 10 ms), so
// hand-overs race with its clean-up: every one must still be applied exactly
// once and in order.
TEST_F(ModemPeerTest, ControlsInQuickSuccessionAreEachAppliedOnceInOrder) {
    // The expected text is "0;1;2;" and so on up to "59;". A lost, repeated or swapped control
    // would change it, so one comparison checks all three.
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        std::string text = std::to_string(i) + ";";
        expected += text;
        ASSERT_TRUE(modem.send(text)) << i << ": " << modem.last_error();
    }
    EXPECT_EQ(port.read_all(), expected);
}

TEST(StnPeer, PromptEchoAndMonitorStop) {
    SerialPeer stn(7);
    ASSERT_TRUE(stn.available());
    // Gives group FEEE one line to send with a 20 ms period. F004 is left out on purpose for the
    // NO DATA check at the end.
    ASSERT_TRUE(stn.configure("{\"pgn\": {\"FEEE\": {\"lines\": [\"6 0FEEE 00 5A 28 FF\"], \"period_ms\": 20}}}"));
    BlockingPort port(7);
    ASSERT_TRUE(port.ok());
    EXPECT_EQ(port.ask("ATL1\r"), "ATL1\rOK\r\n\r\n>") << "line feeds start after the echo";
    std::string monitor = port.ask("ATMP00FEEE\r");
    // The echo "ATMP00FEEE" is 10 characters and CR LF adds 2, hence 12. The data line is searched
    // for separately, as it may be repeated.
    EXPECT_EQ(monitor.compare(0, 12, "ATMP00FEEE\r\n"), 0) << monitor;
    EXPECT_NE(monitor.find("6 0FEEE 00 5A 28 FF\r\n"), std::string::npos) << monitor;
    // More monitor lines may arrive before the stop takes effect, so only the last character is
    // fixed. The emptiness check must come first because back() needs a non-empty string.
    std::string stop = port.ask("\r");
    ASSERT_FALSE(stop.empty());
    EXPECT_EQ(stop.back(), '>') << "any byte stops the monitor with a prompt";
    EXPECT_EQ(port.ask("ATMP00F004\r"), "ATMP00F004\r\nNO DATA\r\n\r\n>") << "an unknown group has no data";
}

// A device taken offline cannot be opened (as when it is absent or refuses),
// a handle already open keeps working, and the device reports whether a
// program holds it open.
TEST(PeerPort, OfflineAndOpenReport) {
    SerialPeer stn(7);
    ASSERT_TRUE(stn.available());
    ASSERT_EQ(stn.open_state(), 0) << stn.last_error();
    ASSERT_EQ(stn.online_state(), 1) << stn.last_error();
    {
        // The inner scope closes the handle at its end, which the wait below relies on.
        BlockingPort port(7);
        ASSERT_TRUE(port.ok());
        EXPECT_EQ(stn.open_state(), 1) << stn.last_error();
        ASSERT_TRUE(stn.set_online(false)) << stn.last_error();
        EXPECT_EQ(stn.online_state(), 0);
        BlockingPort second(7);
        EXPECT_FALSE(second.ok()) << "an offline device does not open";
        EXPECT_NE(port.ask("ATI\r").find("ELM327"), std::string::npos) << "the open handle still works";
        EXPECT_EQ(stn.open_state(), 1);
    }
    // Waits up to 3 s rather than checking once, since the report may follow the close with a
    // delay.
    EXPECT_TRUE(stn.wait_open_state(false, 3000)) << "closed once the handle is closed: " << stn.last_error();
    ASSERT_TRUE(stn.set_online(true)) << stn.last_error();
    EXPECT_EQ(stn.online_state(), 1);
    BlockingPort again(7);
    EXPECT_TRUE(again.ok());
    EXPECT_NE(again.ask("ATI\r").find("ELM327"), std::string::npos);
    EXPECT_EQ(stn.open_state(), 1);
}

// A device that appears late: opens fail until its time, then succeed.
TEST(PeerPort, DeviceThatAppearsLate) {
    SerialPeer modem(2);
    ASSERT_TRUE(modem.available());
    ASSERT_TRUE(modem.online_after(1500)) << modem.last_error();
    DWORD start = GetTickCount();
    int failed = 0;
    for (;;) {
        // The open happens in the constructor, so each attempt needs a new object. The failed one
        // is destroyed before the next pass.
        BlockingPort port(2);
        if (port.ok()) {
            EXPECT_NE(port.ask("AT\r\n").find("OK"), std::string::npos);
            break;
        }
        ++failed;
        // Limits the loop to about 6 s, so a device that stays away fails the test rather than
        // hanging it.
        ASSERT_LT(GetTickCount() - start, 6000u) << "the device never appeared";
        Sleep(100);
    }
    DWORD took = GetTickCount() - start;
    // With a 100 ms pause per attempt, 1500 ms allows up to about 15 failures; asking for 5 leaves
    // room for slow opens.
    EXPECT_GE(failed, 5) << "the first opens fail";
    // The clock starts after online_after() returns, so slightly less than 1500 ms may be
    // measured. The upper limit also has to cover the successful ask().
    EXPECT_GE(took, 1400u);
    EXPECT_LT(took, 4000u);
    EXPECT_EQ(modem.online_state(), 1);
}

}  // namespace
