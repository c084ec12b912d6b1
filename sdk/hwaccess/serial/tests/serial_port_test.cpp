// _base_com, _asyn_com, _thread_com and the AT answer wait of CSerialPortUtility,
// on COM4 (a simulated GPS receiver) and COM6 (a simulated WWAN modem).
#include <serial_com.h>
#include <serial_peer_control.h>
#include <serial_port_utility.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Drives the serial port classes against two simulated devices and checks both ends: what the port
// object returns, and what the SerialPeer on the other side received. Plain tests read by polling
// through AsynPort, monitor tests let _thread_com report through the call counters or a window
// message, and the AT tests send a command and then wait for its answer with CSerialPortUtility.
// The two fixtures put the simulated device into a known state before a test runs. A port is given
// its number first, then opened, then set up, and only then given its speed.
const int kLinePort = 4;
const int kModemPort = 6;

class SerialPortTest : public ::testing::Test {
protected:
    // Tests that count queued bytes need a line carrying only what they send, so the simulated
    // receiver is switched off and the log of earlier traffic emptied. A failed ASSERT here makes
    // googletest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(line.available()) << "the simulated devices did not start";
        ASSERT_TRUE(line.configure("{\"enabled\": false}")) << line.last_error();
        ASSERT_TRUE(line.clear_received()) << line.last_error();
    }
    SerialPeer line{kLinePort};
};

// The && chain stops at the first step that fails, so true means that the port is open, set up and
// running at 9600.
struct AsynPort : _asyn_com {
    bool open_on(int n) {
        set_port(n);
        return open_port() && setup_port() && set_state(9600);
    }
};

// Reads until n bytes came or the time is up.
std::string read_some(_asyn_com& port, size_t n, DWORD timeout_ms) {
    // Returns what came, even if short, so that the caller's comparison shows it. The result can
    // also be longer than n, since a round takes whatever is queued up to the buffer size.
    std::string got;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0.
    while (got.size() < n && GetTickCount() - start < timeout_ms) {
        char buf[512];
        int r = port.read(buf, sizeof buf);
        if (r > 0) got.append(buf, static_cast<size_t>(r));
        else Sleep(10);
    }
    return got;
}

TEST(BaseCom, DeviceNameIsComFollowedByTheNumber) {
    AsynPort p;
    p.set_port(12);
    // Unescaped this is \\.\COM12. Windows needs the device prefix for port numbers above 9; bare
    // names work only for COM1 to COM9.
    EXPECT_STREQ(p.device_name(), "\\\\.\\COM12");
    EXPECT_EQ(p.port(), 12);
    p.set_port(1024);
    EXPECT_STREQ(p.device_name(), "\\\\.\\COM1024");
}

TEST(BaseCom, EveryOperationOnAClosedPortFails) {
    AsynPort p;
    p.set_port(kLinePort);
    EXPECT_FALSE(p.is_open());
    EXPECT_FALSE(p.setup_port());
    EXPECT_FALSE(p.set_state(9600));
    char buf[8] = "xyz";
    // A closed port gives 0 bytes, the same result as an open port with nothing queued, so 0 alone
    // does not tell the two apart.
    EXPECT_EQ(p.read(buf, sizeof buf), 0);
    EXPECT_EQ(p.write("at\r\n", 4), 0);
    p.close_port();
    EXPECT_FALSE(p.is_open());
}

TEST(BaseCom, MissingPortDoesNotOpen) {
    AsynPort p;
    // Relies on the test machine having no COM9.
    p.set_port(9);
    EXPECT_FALSE(p.open_port());
    EXPECT_FALSE(p.is_open());
}

TEST_F(SerialPortTest, OpenSetUpCloseAndReopen) {
    AsynPort p;
    ASSERT_TRUE(p.open_on(kLinePort));
    EXPECT_TRUE(p.is_open());
    // A second open of an open port closes it first and opens it again.
    EXPECT_TRUE(p.open_port());
    EXPECT_TRUE(p.setup_port());
    EXPECT_TRUE(p.set_state(4800));
    p.close_port();
    EXPECT_FALSE(p.is_open());
    p.close_port();  // closing a closed port does nothing
    ASSERT_TRUE(p.open_on(kLinePort));
    // The 6 bytes must reach the peer, which shows that the reopened port carries data and does
    // not merely report itself open.
    EXPECT_EQ(p.write("ping\r\n", 6), 6);
    EXPECT_TRUE(line.wait_received("ping\r\n", 2000));
}

TEST_F(SerialPortTest, PortIsOpenedExclusively) {
    AsynPort first, second;
    ASSERT_TRUE(first.open_on(kLinePort));
    // Share mode 0 asks for the port exclusively. If that succeeds while first holds it, the
    // platform does not enforce exclusivity and the test is skipped; the probe is closed before
    // that so the port is not left held.
    HANDLE probe = CreateFileA("\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this platform does not apply share modes to serial devices (Wine): "
                        "a second open of a busy port cannot be refused here";
    }
    second.set_port(kLinePort);
    EXPECT_FALSE(second.open_port());
    first.close_port();
    EXPECT_TRUE(second.open_port()) << "the port is free again once closed";
}

TEST_F(SerialPortTest, WriteSendsExactlyTheBytes) {
    AsynPort p;
    ASSERT_TRUE(p.open_on(kLinePort));
    // The first line is 12 bytes (10 characters plus CR and LF), so a length of 12 ends exactly
    // before "second".
    const char data[] = "at!custom?\r\nsecond\r\n";
    EXPECT_EQ(p.write(data, 12), 12);
    ASSERT_TRUE(line.wait_received("at!custom?\r\n", 2000)) << line.last_error();
    // Leaves time for surplus bytes to arrive; without the pause the comparison could pass before
    // they did.
    Sleep(100);
    EXPECT_EQ(line.received(), "at!custom?\r\n");
}

TEST_F(SerialPortTest, ReadTakesWhatIsQueuedAndTerminatesTheText) {
    AsynPort p;
    ASSERT_TRUE(p.open_on(kLinePort));
    char buf[64];
    EXPECT_EQ(p.read(buf, sizeof buf), 0) << "nothing queued yet";
    ASSERT_TRUE(line.send("hello, world")) << line.last_error();
    Sleep(200);
    // The filler shows that the terminator is written by read itself and was not already in the
    // buffer.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(p.read(buf, 1), 0) << "size 1 leaves room for the terminator only";
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'x', sizeof buf);
    // A size of 6 takes 5 characters and the terminator. Of the 12 queued characters, the 7 of ",
    // world" must stay for the next read.
    ASSERT_EQ(p.read(buf, 6), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(read_some(p, 7, 2000), ", world");
}

// Atomic because the callback runs on the port's monitor thread while the test thread polls. Tests
// set the count back to 0 before the calls they want to count.
std::atomic<int> g_calls{0};
std::atomic<int> g_callPort{0};
void count_call(int port) {
    // The port is stored before the count goes up, so a test that has seen the count also sees the
    // port of that call.
    g_callPort = port;
    ++g_calls;
}

bool wait_calls(int at_least, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (g_calls < at_least) {
        if (GetTickCount() - start > timeout_ms) return false;
        Sleep(10);
    }
    return true;
}

TEST_F(SerialPortTest, MonitorCallsBackOnlyAboveTheThreshold) {
    _thread_com p;
    // Threshold and callback are set before the port opens, so they are in place whenever the
    // monitor starts.
    p.set_port(kLinePort);
    p.set_threshold(300);
    p.set_callback(count_call);
    g_calls = 0;
    ASSERT_TRUE(p.open_port());
    ASSERT_TRUE(p.setup_port());
    ASSERT_TRUE(p.set_state(9600));
    EXPECT_TRUE(p.monitor_running());
    ASSERT_TRUE(line.send(std::string(300, 'a'))) << line.last_error();
    // The absence of a call cannot be polled for, so the test waits a fixed time. At ten bits a
    // byte, 300 bytes take about 0.31 s at 9600 baud, well within it.
    Sleep(600);
    EXPECT_EQ(g_calls.load(), 0) << "300 queued bytes are not more than the threshold";
    // Nothing has read the port, so the first 300 bytes still count and this one makes 301.
    ASSERT_TRUE(line.send("b")) << line.last_error();
    EXPECT_TRUE(wait_calls(1, 2000)) << "301 queued bytes call on_receive";
    EXPECT_EQ(g_callPort.load(), kLinePort);
    p.close_port();
    EXPECT_FALSE(p.monitor_running());
    EXPECT_FALSE(p.is_open());
}

TEST_F(SerialPortTest, MonitorPostsToTheNotifyWindow) {
    // A message-only window is never shown but still gets posted messages. It belongs to the test
    // thread, which must therefore fetch them itself below.
    HWND window = CreateWindowW(L"STATIC", L"serial notify", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    _thread_com p;
    p.set_port(kLinePort);
    p.set_notify_window(window);
    g_calls = 0;
    p.set_callback(count_call);  // the window wins over the callback
    ASSERT_TRUE(p.open_port());
    ASSERT_TRUE(p.setup_port());
    ASSERT_TRUE(line.send("x")) << line.last_error();
    MSG msg = {};
    bool posted = false;
    DWORD start = GetTickCount();
    while (!posted && GetTickCount() - start < 2000) {
        // The equal lower and upper limits take this one message and leave others in the queue.
        if (PeekMessageW(&msg, window, WM_SERIAL_DATA, WM_SERIAL_DATA, PM_REMOVE)) posted = true;
        else Sleep(10);
    }
    ASSERT_TRUE(posted);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kLinePort));
    EXPECT_EQ(msg.lParam, 0);
    EXPECT_EQ(g_calls.load(), 0);
    // The port closes before the window goes, so the monitor has no destroyed window to post to.
    p.close_port();
    DestroyWindow(window);
}

TEST_F(SerialPortTest, DestroyingAnOpenMonitoredPortStopsItsThread) {
    {
        // On the heap so that the test picks the moment of destruction; close_port is left out on
        // purpose, leaving the whole shutdown to the destructor.
        auto* p = new _thread_com();
        p->set_port(kLinePort);
        p->set_callback(count_call);
        ASSERT_TRUE(p->open_port());
        ASSERT_TRUE(p->setup_port());
        ASSERT_TRUE(line.send(std::string(50, 'z'))) << line.last_error();
        Sleep(100);
        delete p;  // must not hang, and the thread must not outlive the object
    }
    // Calls made before the delete are legitimate, so counting starts afresh here.
    g_calls = 0;
    ASSERT_TRUE(line.send(std::string(50, 'z'))) << line.last_error();
    Sleep(200);
    EXPECT_EQ(g_calls.load(), 0) << "no callback after the port object is gone";
    // Opening again shows that the destructor also gave back the device.
    AsynPort again;
    EXPECT_TRUE(again.open_on(kLinePort));
}

std::wstring BesideExe(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // The + 1 keeps the separator. Without one, npos + 1 is 0, the directory is empty and the bare
    // name is returned.
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

// After ports have been used, threads come and go (page workers) and a library with
// thread-local storage of its own is loaded (a COM server, a driver library), as when
// the wake-up page asks for the SIM after the GPS and modem ports were open. The loader
// visits every thread it lists; a port that left a thread behind in that list (one that
// ended without the loader knowing) makes the load fault inside the loader.
TEST_F(SerialPortTest, ALibraryWithThreadLocalStorageLoadsAfterMonitoredPortsWereUsed) {
    for (int round = 0; round < 2; ++round) {
        _thread_com gps;
        gps.set_port(kLinePort);
        gps.set_callback(count_call);
        ASSERT_TRUE(gps.open_port() && gps.setup_port() && gps.set_state(9600));
        CSerialPortUtility modem;
        modem.set_port(kModemPort);
        ASSERT_TRUE(modem.open_port() && modem.setup_port() && modem.set_state(9600));
        ASSERT_TRUE(line.send(std::string(400, 'g'))) << line.last_error();
        Sleep(150);
        modem.close_port();
        gps.close_port();
        // Each short thread is joined before the next starts, so the loader handles four thread
        // starts and ends per round after the ports have closed.
        for (int i = 0; i < 4; ++i) std::thread([] { Sleep(5); }).join();
    }
    HMODULE probe = LoadLibraryW(BesideExe(L"serial_tls_probe.dll").c_str());
    ASSERT_NE(probe, nullptr) << "error " << GetLastError();
    // The step through void* keeps the compiler from warning about a cast between unlike function
    // types.
    auto count = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "TlsProbeCount")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);
    int other = 0;
    // A new thread starts with its own zeroed counter and gets 1, while the main thread goes on
    // from 2 to 3.
    std::thread([&] { other = count(); }).join();
    EXPECT_EQ(other, 1) << "each thread counts its own calls";
    EXPECT_EQ(count(), 3);
    FreeLibrary(probe);
}

// ------------------------------------------------------------ AT answer wait

class AtWaitTest : public ::testing::Test {
protected:
    // Puts back the settings that tests here change, so that a silent modem or another access code
    // does not carry over into the next test.
    void SetUp() override {
        ASSERT_TRUE(modem.available()) << "the simulated modem did not start";
        ASSERT_TRUE(modem.configure("{\"silent\": false, \"access_code\": \"K3R8\", \"answers\": {}}"));
        ASSERT_TRUE(modem.clear_received());
        port.set_port(kModemPort);
        ASSERT_TRUE(port.open_port());
        ASSERT_TRUE(port.setup_port());
        ASSERT_TRUE(port.set_state(9600));
    }
    // Members are destroyed in reverse order, so the port closes before its peer goes; keep the
    // peer declared first.
    SerialPeer modem{kModemPort};
    CSerialPortUtility port;
};

// 20 bytes without the terminating zero: 12 up to the equals sign, 6 for the quoted code, 2 for CR
// and LF. The tests pass that length as a literal, so a longer code needs new lengths.
const char kEnter[] = "at!entercnd=\"K3R8\"\r\n";

TEST_F(AtWaitTest, OkAnswerWithinTheTimeIsSuccess) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(port.sendATCommand(kEnter, 20), 20);
    Sleep(100);
    EXPECT_TRUE(port.waitATResponse());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("shake hand OK\n"), std::string::npos) << out;
    EXPECT_EQ(modem.received(), kEnter);
}

TEST_F(AtWaitTest, ErrorAnswerIsFailure) {
    const char wrong[] = "at!entercnd=\"0000\"\r\n";
    port.sendATCommand(wrong, 20);
    Sleep(100);
    // Capture starts after the send, so the text checked comes from the wait alone.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(port.waitATResponse());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("shake hand fail with bufback as below \n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(AtWaitTest, SilenceFailsAfterTwoSeconds) {
    ASSERT_TRUE(modem.configure("{\"silent\": true}"));
    port.sendATCommand(kEnter, 20);
    testing::internal::CaptureStdout();
    DWORD start = GetTickCount();
    EXPECT_FALSE(port.waitATResponse());
    DWORD took = GetTickCount() - start;
    std::string out = testing::internal::GetCapturedStdout();
    // The lower bound is a little under two seconds because the tick count moves in steps of 10 to
    // 16 ms; the upper one is wide so that a busy machine does not fail the test.
    EXPECT_GE(took, 1900u);
    EXPECT_LT(took, 6000u);
    EXPECT_NE(out.find("shake hand failed with time out \n"), std::string::npos) << out;
}

TEST_F(AtWaitTest, TheAccessCodeIsTheModemsSetting) {
    ASSERT_TRUE(modem.configure("{\"access_code\": \"Z9Y8\"}"));
    // kEnter still carries the former code and must now fail. The same port object then succeeds
    // with the new one, so a failed wait leaves it usable.
    port.sendATCommand(kEnter, 20);
    Sleep(100);
    EXPECT_FALSE(port.waitATResponse());
    const char other[] = "at!entercnd=\"Z9Y8\"\r\n";
    port.sendATCommand(other, 20);
    Sleep(100);
    EXPECT_TRUE(port.waitATResponse());
}

TEST_F(AtWaitTest, ACommandWithASecretIsTracedOnlyAsShown) {
    testing::internal::CaptureStdout();
    // The third argument is traced in place of the command, while the bytes sent stay the real
    // ones.
    port.sendATCommand(kEnter, 20, "at!entercnd=\"****\"");
    Sleep(100);
    ASSERT_TRUE(port.waitATResponse(false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("K3R8"), std::string::npos) << out;
    EXPECT_NE(out.find("at!entercnd=\"****\""), std::string::npos) << out;
    EXPECT_EQ(modem.received(), kEnter) << "the real command is sent";

    // A failing answer that echoes the secret is not traced either.
    ASSERT_TRUE(modem.configure("{\"echo\": true, \"answers\": {\"at!smswake=\": \"ERROR\"}}"));
    // 23 bytes: 11 up to the equals sign, 2 for "1,", 8 for the secret, 2 for the line end. With
    // echo on, the answer repeats the command, so tracing the answer would show the secret.
    port.sendATCommand("at!smswake=1,SECRET12\r\n", 23, "at!smswake=1,********");
    Sleep(100);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(port.waitATResponse(false));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SECRET12"), std::string::npos) << out;
    // SetUp does not reset echo, so it is switched off here for the tests that follow.
    ASSERT_TRUE(modem.configure("{\"echo\": false}"));
}

}  // namespace
