// Wake on SMS through the exports, against the simulated WWAN modem on COM2:
// the commands of each dialogue in order, the modem's answers and failures, the
// ports that cannot be opened or set up, wake-string checks, the access code
// from its setting, and traces without secrets. (The 15 s preparation dialogue
// runs in quorlan_modem_init_test.)
#include "quorlan_modem_fixture.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <thread>

using namespace qtest;

namespace {

class QuorlanModem : public ModemTest {
protected:
    // What the modem received, once the last bytes have surely arrived.
    std::string Received() {
        Sleep(50);
        return modem.received();
    }
};

// --- the dialogues and what they send ------------------------------------------

TEST_F(QuorlanModem, SetStoresTheStringAndGetReadsItBack) {
    char wake[] = "ABCDEFGH";
    HandleWatch set;
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_EQ(set.Leaked(), 0) << "the port, its events and its thread are gone after the dialogue";
    EXPECT_EQ(Received(), EnterCnd() + "at!smswake=1,ABCDEFGH\r\nat!smswake?\r\n");

    ASSERT_TRUE(modem.clear_received());
    char out[9];
    std::memset(out, 'x', sizeof out);
    HandleWatch get;
    ASSERT_EQ(q.vWU_WakeOnSMSStringGet(out), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_EQ(get.Leaked(), 0);
    EXPECT_STREQ(out, "ABCDEFGH");
    EXPECT_EQ(Received(), EnterCnd() + "at!smswake?\r\n");
}

TEST_F(QuorlanModem, NineCharacterStringIsSentWholeAndReadBackAsEight) {
    char wake[] = "Wake12345";
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_NE(Received().find("at!smswake=1,Wake12345\r\n"), std::string::npos) << modem.received();
    char out[9] = {};
    ASSERT_EQ(q.vWU_WakeOnSMSStringGet(out), 1);
    EXPECT_STREQ(out, "Wake1234");
}

TEST_F(QuorlanModem, GetTakesTheStringAfterEnabledUpToItsLineEnd) {
    struct Row {
        const char *config;
        const char *expected;
    } rows[] = {
        // "Enabled", two characters, then the string.
        {"\"answers\": {\"AT!SMSWAKE?\": \"!SMSWAKE: Enabled::ABCDEFGH\\r\\n\\r\\nOK\"}", "ABCDEFGH"},
        // A string shorter than 8 characters ends at its line end, not in the "OK" after it.
        {"\"smswake\": [true, \"AB12\"]", "AB12"},
        {"\"smswake\": [true, \"Z\"]", "Z"},
        // Enabled without a string: nothing of the next line is taken for one.
        {"\"answers\": {\"AT!SMSWAKE?\": \"!SMSWAKE: Enabled\\r\\nOK\"}", ""},
        {"\"answers\": {\"AT!SMSWAKE?\": \"!SMSWAKE: Enabled\\nOK\"}", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.config);
        Configure(row.config);
        char out[9];
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(q.vWU_WakeOnSMSStringGet(out), 1) << std::hex << q.getLastErrorNumber();
        EXPECT_STREQ(out, row.expected);
    }
}

TEST_F(QuorlanModem, GetWaitsForTheRestOfAnAnswerThatComesInPieces) {
    // The modem's answer to the query starts at once but ends only 0.6 s later:
    // the string must not be cut after what came first.
    Configure("\"answers\": {\"AT!SMSWAKE?\": \"silent\"}");
    std::thread modemSide([this] {
        if (!modem.wait_received("at!smswake?\r\n", 5000))
            return;
        modem.send("\r\n!SMSWAKE: Enabled, AB");
        Sleep(600);
        modem.send("CDEFGH\r\n\r\nOK\r\n");
    });
    char out[9] = {};
    int result = q.vWU_WakeOnSMSStringGet(out);
    modemSide.join();
    ASSERT_EQ(result, 1) << std::hex << q.getLastErrorNumber();
    EXPECT_STREQ(out, "ABCDEFGH");
}

TEST_F(QuorlanModem, GetReadsALongAnswerWhileThePortsMonitorRuns) {
    // More than the 300 bytes at which the port's monitor would take queued text
    // for itself: the whole answer is the dialogue's.
    std::string answer = "!SMSWAKE: Enabled, ABCDEFGH\\r\\n";
    for (int i = 0; i < 6; ++i)
        answer += "!SMSWAKE: detail " + std::to_string(i) + " " + std::string(40, 'x') + "\\r\\n";
    answer += "\\r\\nOK";
    ASSERT_GT(answer.size(), 300u);
    Configure("\"answers\": {\"AT!SMSWAKE?\": \"" + answer + "\"}");
    char out[9] = {};
    ASSERT_EQ(q.vWU_WakeOnSMSStringGet(out), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_STREQ(out, "ABCDEFGH");
}

TEST_F(QuorlanModem, SetSucceedsWhenEveryCommandIsAnsweredOkAndTracesWhetherTheQueryShowsTheString) {
    struct Row {
        const char *config;
        const char *trace;
    } rows[] = {
        {"", "The modem reports the new wake string"},
        {"\"answers\": {\"AT!SMSWAKE?\": \"!SMSWAKE: Disabled\\r\\n\\r\\nOK\"}",
         "The modem's answer does not show the new wake string yet"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.trace);
        Configure(row.config);
        char wake[] = "ABCDEFGH";
        StdoutCapture capture;
        EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
        std::string text = capture.Stop();
        EXPECT_NE(text.find(row.trace), std::string::npos) << text;
    }
}

TEST_F(QuorlanModem, GetWithoutEnabledFailsWithoutRecordingACode) {
    char bad[] = "no!";
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(bad), 0);  // leaves 0x80000003 as the last code
    ASSERT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    for (const char *config : {"\"smswake\": [false, \"ABCDEFGH\"]", "\"answers\": {\"AT!SMSWAKE?\": \"ERROR\"}"}) {
        SCOPED_TRACE(config);
        Configure(config);
        char out[9] = "keepthis";
        HandleWatch watch;
        EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 0);
        EXPECT_EQ(watch.Leaked(), 0) << "the port is closed";
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument) << "no code of its own";
        EXPECT_STREQ(out, "keepthis") << "nothing written on failure";
    }
}

TEST_F(QuorlanModem, CheckAsksForTheCustomSettingsOnItsOwnHandle) {
    struct Row {
        bool wakeHostEn;
        int ready;
    } rows[] = {{true, 0}, {false, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.wakeHostEn ? "WAKEHOSTEN listed" : "WAKEHOSTEN absent");
        Configure(std::string("\"wakehosten\": ") + (row.wakeHostEn ? "true" : "false"));
        ASSERT_TRUE(modem.clear_received());
        int ready = 77;
        HandleWatch watch;
        ASSERT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 1) << std::hex << q.getLastErrorNumber();
        EXPECT_EQ(watch.Leaked(), 0) << "its own handle is closed";
        EXPECT_EQ(ready, row.ready);
        EXPECT_EQ(Received(), EnterCnd() + "at!custom?\r\n");
    }
}

// --- failing answers --------------------------------------------------------------

struct FailureRow {
    const char *what;
    const char *config;
    std::function<int(CQuorlan &)> call;
    std::string sent;  // everything the modem receives: the dialogue stops at the failing step
};

TEST_F(QuorlanModem, AnswersWithoutOkFailWith0x80000005AndCloseThePort) {
    char wake[] = "ABCDEFGH";
    char out[9];
    int ready = 0;
    auto set = [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringSet(wake); };
    auto get = [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringGet(out); };
    auto check = [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringCheck(&ready); };
    const FailureRow rows[] = {
        {"set, wrong access code", "\"access_code\": \"0000\"", set, EnterCnd()},
        {"get, wrong access code", "\"access_code\": \"0000\"", get, EnterCnd()},
        {"check, wrong access code", "\"access_code\": \"0000\"", check, EnterCnd()},
        {"set, smswake refused", "\"answers\": {\"AT!SMSWAKE=\": \"ERROR\"}", set,
         EnterCnd() + "at!smswake=1,ABCDEFGH\r\n"},
        {"check, custom query refused", "\"answers\": {\"AT!CUSTOM?\": \"ERROR\"}", check,
         EnterCnd() + "at!custom?\r\n"},
        {"set, silent modem", "\"silent\": true", set, EnterCnd()},
        {"get, silent modem", "\"silent\": true", get, EnterCnd()},
        {"check, silent modem", "\"silent\": true", check, EnterCnd()},
        {"set, silent after the access code", "\"answers\": {\"AT!SMSWAKE=\": \"silent\"}", set,
         EnterCnd() + "at!smswake=1,ABCDEFGH\r\n"},
    };
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.what);
        Configure(row.config);
        ASSERT_TRUE(modem.clear_received());
        HandleWatch watch;
        DWORD start = GetTickCount();
        EXPECT_EQ(row.call(q), 0);
        DWORD took = GetTickCount() - start;
        EXPECT_EQ(watch.Leaked(), 0) << "the port is closed on failure";
        EXPECT_EQ(q.getLastErrorNumber(), kModemResponse);
        EXPECT_LT(took, 4000u) << "a silent modem is given up after about 2 s";
        EXPECT_EQ(Received(), row.sent);
    }
    // The modem answers again: the next dialogue opens the port and works.
    Configure("");
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
}

// --- ports that cannot be used ----------------------------------------------------

TEST_F(QuorlanModem, PortsThatCannotBeOpenedOrSetUpFailWith0x80010001) {
    char wake[] = "ABCDEFGH";
    char out[9];
    int ready = 0;
    const std::function<int(CQuorlan &)> calls[] = {
        [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringSet(wake); },
        [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringGet(out); },
        [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringCheck(&ready); },
        [&](CQuorlan &o) { return o.vWU_WakeOnSMSStringInit(); },
    };
    {
        // The handle count sees a port that stays open.
        HandleWatch watch;
        HANDLE h = CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "COM9 opens (it is no serial line)";
        EXPECT_EQ(watch.Leaked(), 1);
        CloseHandle(h);
    }
    for (int port : {0, 1025, -3, kAbsentCom, kSetupFailCom}) {
        q.vPM_GSMSerialPortSet(port);
        for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
            SCOPED_TRACE("port " + std::to_string(port) + ", operation " + std::to_string(i));
            HandleWatch watch;
            EXPECT_EQ(calls[i](q), 0);
            EXPECT_EQ(q.getLastErrorNumber(), kComPortOpen);
            EXPECT_EQ(watch.Leaked(), 0) << "a port that opened but could not be set up is closed again";
        }
    }
    EXPECT_EQ(Received(), "") << "nothing reached the modem";

    // A baud rate the line refuses is a set-up failure too.
    q.vPM_GSMSerialPortSet(kModemCom);
    q.vPM_GSMBaudRateSet(-1);
    HandleWatch watch;
    EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kComPortOpen);
    EXPECT_EQ(watch.Leaked(), 0);

    // After failed set-ups the next dialogue opens the port again.
    q.vPM_GSMBaudRateSet(9600);
    EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
}

// --- wake-string checks -----------------------------------------------------------

TEST_F(QuorlanModem, OnlyOneToNineLettersAndDigitsAreSent) {
    const char *rejected[] = {
        "",
        "ABCDEFGH10",            // 10 characters
        "ABC\r\nat!reset",       // would end the command and start another
        "AB\"CD",
        "AB,CD",
        "AB CD",
        "AB;CD",
        "\xC4" "BCD",            // not an ASCII letter
    };
    for (const char *s : rejected) {
        SCOPED_TRACE(std::string("\"") + s + "\"");
        std::string copy = s;
        EXPECT_EQ(q.vWU_WakeOnSMSStringSet(&copy[0]), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    }
    EXPECT_EQ(q.vWU_WakeOnSMSStringSet(nullptr), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    EXPECT_EQ(Received(), "") << "a rejected string causes no modem traffic";

    char out[9];
    char one[] = "7";
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(one), 1) << std::hex << q.getLastErrorNumber();
    ASSERT_EQ(q.vWU_WakeOnSMSStringGet(out), 1);
    EXPECT_STREQ(out, "7");

    EXPECT_EQ(q.vWU_WakeOnSMSStringGet(nullptr), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(nullptr), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
}

// --- the access code setting ------------------------------------------------------

TEST_F(QuorlanModem, AccessCodeComesFromItsSetting) {
    SetAccessCodeSetting(L"Z9q1");
    Configure("\"access_code\": \"Z9q1\"");
    ASSERT_TRUE(modem.clear_received());
    char wake[] = "ABCDEFGH";
    ASSERT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_EQ(Received().rfind(EnterCnd("Z9q1"), 0), 0u) << modem.received();
    int ready = 0;
    ASSERT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 1);

    // The setting is read at every dialogue: back to the default without it.
    ClearAccessCodeSetting();
    ASSERT_TRUE(modem.clear_received());
    EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kModemResponse);
    EXPECT_EQ(Received(), EnterCnd("K3R8"));
}

TEST_F(QuorlanModem, AnUnusableAccessCodeSettingIsNeverSent) {
    const std::wstring values[] = {
        L"K3R8\"\r\nat!reset\r\nat!entercnd=\"K3R8",  // would smuggle in a command
        L"",
        L"K3 R8",
        L"ABCDEFGHIJKLMNOPQ",  // 17 characters
    };
    char wake[] = "ABCDEFGH";
    char out[9];
    int ready = 0;
    for (const std::wstring &v : values) {
        SCOPED_TRACE(std::to_string(v.size()) + " characters");
        SetAccessCodeSetting(v);
        EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
        EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 0);
        EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    }
    // A value of another type is not a code either.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kQuorlanKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    DWORD number = 3838;
    RegSetValueExW(key, kAccessCodeValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number);
    RegCloseKey(key);
    EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);

    EXPECT_EQ(Received(), "") << "nothing reached the modem";
}

// --- traces -----------------------------------------------------------------------

TEST_F(QuorlanModem, TracesNeverShowTheAccessCodeOrTheWakeString) {
    // A modem that echoes every command puts both secrets into its answers.
    SetAccessCodeSetting(L"Q7X2M");
    Configure("\"access_code\": \"Q7X2M\", \"echo\": true");
    char wake[] = "W4KE9STR";
    char out[9] = {};
    int ready = 0;
    std::string text;
    {
        StdoutCapture capture;
        EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1);
        EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 1);
        EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 1);
        // Failures print the modem's answers: an echo of the access code among them.
        Configure("\"access_code\": \"0000\", \"echo\": true, \"smswake\": [true, \"W4KE9STR\"]");
        EXPECT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 0);
        EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 0);
        EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 0);
        Configure("\"access_code\": \"Q7X2M\", \"echo\": true, "
                  "\"answers\": {\"AT!SMSWAKE?\": \"!SMSWAKE: off W4KE9STR\\r\\nOK\"}");
        EXPECT_EQ(q.vWU_WakeOnSMSStringGet(out), 0);
        text = capture.Stop();
    }
    EXPECT_STREQ(out, "W4KE9STR") << "the first Get read the string";
    std::string upper = text;
    for (char &c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper.find("Q7X2M"), std::string::npos) << text;
    EXPECT_EQ(upper.find("W4KE9STR"), std::string::npos) << text;
    // What the trace does show: the commands with the secrets masked.
    EXPECT_NE(text.find("Send AT command: at!entercnd=\"****\""), std::string::npos) << text;
    EXPECT_NE(text.find("at!smswake=1,********"), std::string::npos) << text;
    EXPECT_NE(text.find("At cmd above send got wrong response!88"), std::string::npos) << text;
}

}  // namespace
