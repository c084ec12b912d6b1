// The vehicle status page on the simulated computer with the STN1110 interface on COM5
// (demo truck), the GPS receiver on COM3 and the WWAN modem on COM2: the values of the
// demo stream, the ticks past a failing query, an absent interface, the battery voltage,
// the LP5120 with customer code QZ, closing while a query runs (the page goes at once) and
// opening again then.
#include "StatusTestSupport.h"
#include "../support/TextFit.h"

#include "HU_VehicleDlg.h"
#include "Quorlan.h"
#include "StatusTexts.h"
#include "serial_peer_control.h"
#include "status_resource.h"

#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace sttest;
using uidriver::WaitFor;

namespace {

const wchar_t kCelsius[] = L"\u2103";

// The parameter groups the page asks for, in the order of a full tick.
const char* const kTacho = "ATMP00FE6C";
const char* const kEngine = "ATMP00F004";
const char* const kFuel = "ATMP00FEE9";
const char* const kTemps = "ATMP00FEEE";

// The demo truck's answers per parameter group (as --stn-demo gives them); a test
// replaces single groups and puts the rest back.
const std::map<std::string, std::string> kDemoGroups = {
    {"F004", R"({"lines": ["6 0F004 00 F0 7D 7D 00 1C FF FF FF"], "period_ms": 50})"},
    {"FEE9", R"({"lines": ["6 0FEE9 00 FF FF FF FF 20 4E 00 00"], "period_ms": 100})"},
    {"FEEE", R"({"lines": ["6 0FEEE 00 5A 28 FF FF FF FF FF FF"], "period_ms": 100})"},
    {"FE6C", R"({"lines": ["6 0FE6C 00 FF FF FF FF FF FF 00 48"], "period_ms": 50})"},
};

// The queries as the interface saw them, read from its record every 10 ms on a thread of
// its own: when each monitor command arrived and when the carriage return that ends its
// query followed.
class QueryClock {
public:
    struct Query {
        std::string command;
        DWORD sent = 0, ended = 0;
    };
    explicit QueryClock(SerialPeer& stn) : m_thread([this, &stn] { Run(stn); }) {}
    ~QueryClock() {
        m_stop = true;
        m_thread.join();
    }
    // Waits until n commands have arrived; the queries seen until then.
    std::vector<Query> Sent(size_t n, DWORD timeoutMs) {
        WaitFor([&] { return Snapshot().size() >= n; }, timeoutMs);
        return Snapshot();
    }

private:
    std::vector<Query> Snapshot() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_queries;
    }
    void Run(SerialPeer& stn) {
        while (!m_stop) {
            std::string rx = stn.received();
            DWORD now = ::GetTickCount();
            std::lock_guard<std::mutex> g(m_lock);
            size_t i = 0;
            // "ATMP" + 6 digits + CR, then the CR of the query's end.
            for (size_t at = rx.find("ATMP"); at != std::string::npos && at + 11 <= rx.size();
                 at = rx.find("ATMP", at + 11), ++i) {
                if (i == m_queries.size()) m_queries.push_back({rx.substr(at, 10), now, 0});
                if (!m_queries[i].ended && at + 11 < rx.size() && rx[at + 11] == '\r') m_queries[i].ended = now;
            }
            ::Sleep(10);
        }
    }
    std::mutex m_lock;
    std::vector<Query> m_queries;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The queries split into ticks: a tick ends where the next command comes more than half
// the poll interval after the end of a query.
std::vector<std::vector<std::string>> Ticks(const std::vector<QueryClock::Query>& queries, DWORD interval) {
    std::vector<std::vector<std::string>> ticks;
    for (size_t i = 0; i < queries.size(); ++i) {
        if (i == 0 || queries[i].sent - queries[i - 1].ended > interval / 2) ticks.emplace_back();
        ticks.back().push_back(queries[i].command);
    }
    return ticks;
}

class VehicleTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        ASSERT_TRUE(stn.available()) << "no vehicle interface on COM5";
        ASSERT_TRUE(stn.configure("{\"delay_ms\": 0, \"silent\": false}"));
        ASSERT_TRUE(Groups({}));
        ASSERT_TRUE(stn.clear_received());
        ASSERT_TRUE(modem.clear_received());
        ASSERT_TRUE(gps.configure("{\"enabled\": true, \"fix\": 1, \"period_ms\": 500}"));
    }
    std::vector<const wchar_t*> PageTitles() const override { return {TITLE_VEHICLE}; }

    // A machine with the vehicle interface at `port` ([VEHICLE_STATUS] COM_PORT) and a
    // short poll interval.
    void Vehicle(int model, const wchar_t* hardType, const wchar_t* customCode = nullptr,
                 const wchar_t* port = L"5") {
        Machine(model, hardType, customCode);
        if (port) mainini::WriteText(L"VEHICLE_STATUS", L"COM_PORT", port);
        mainini::WriteText(L"VEHICLE_STATUS", L"BAUD_RATE", L"115200");
        mainini::WriteText(L"VEHICLE_STATUS", L"INTERVAL", L"50");
    }
    HWND OpenPage() { return Open(m_page, TITLE_VEHICLE); }

    // The monitor commands the interface received, in order.
    std::vector<std::string> Monitors() {
        std::vector<std::string> out;
        std::string rx = stn.received();
        static const std::regex kMonitor("ATMP[0-9A-F]{6}");
        for (std::sregex_iterator it(rx.begin(), rx.end(), kMonitor), end; it != end; ++it) out.push_back(it->str());
        return out;
    }
    // The interface's answers: the demo's, with the given groups answering otherwise
    // ({"text": "NO DATA"}, {"silent": true}, lines with a delay).
    bool Groups(const std::map<std::string, std::string>& changed) {
        std::map<std::string, std::string> groups = kDemoGroups;
        for (const auto& g : changed) groups[g.first] = g.second;
        std::string json = "{\"pgn\": {";
        for (const auto& g : groups) json += (json.back() == '{' ? "\"" : ", \"") + g.first + "\": " + g.second;
        return stn.configure(json + "}}");
    }

    // The first ticks of a page opened now with a poll interval of 1 s; the command after
    // them must start a tick of its own (the last expected tick has ended).
    void ExpectTicks(std::vector<std::vector<std::string>> expected, HWND* opened) {
        const DWORD interval = 1000;
        mainini::WriteText(L"VEHICLE_STATUS", L"INTERVAL", std::to_wstring(interval).c_str());
        ASSERT_TRUE(stn.clear_received());
        QueryClock clock(stn);
        HWND page = *opened = OpenPage();
        ASSERT_NE(page, nullptr);
        size_t n = 0;
        for (const auto& tick : expected) n += tick.size();
        std::vector<QueryClock::Query> queries = clock.Sent(n + 1, 30000);
        ASSERT_GT(queries.size(), n) << TraceLog::Get().Dump();
        queries.resize(n + 1);
        expected.push_back({queries[n].command});
        EXPECT_EQ(Ticks(queries, interval), expected);
    }

    SerialPeer stn{5}, gps{3}, modem{2};
    HU_VehicleDlg* m_page = nullptr;
};

}  // namespace

TEST(VehicleTexts, Table) {
    EXPECT_EQ(statustext::LeadingIntegerText("72"), L"72");
    EXPECT_EQ(statustext::LeadingIntegerText("896 rpm"), L"896");
    EXPECT_EQ(statustext::LeadingIntegerText(""), L"0");
    EXPECT_EQ(statustext::UnitText(true, 10000, L"L"), L"10000 L");
    EXPECT_EQ(statustext::UnitText(false, 10000, L"L"), L"- L");
    EXPECT_EQ(statustext::UnitText(true, -12, kCelsius), std::wstring(L"-12 ") + kCelsius);
    EXPECT_EQ(statustext::UnitText(false, 0, kCelsius), std::wstring(L"- ") + kCelsius);
    EXPECT_EQ(statustext::BatteryText(true, 12800), L"12.80 V");
    EXPECT_EQ(statustext::BatteryText(true, 0), L"0.00 V");
    EXPECT_EQ(statustext::BatteryText(false, 0), L"- V");
}

// First in this program (port I/O starts with the first library object): port I/O that
// cannot start. The battery shows "- V" (not a voltage of 0.00), the module state is
// unknown, the vehicle values come all the same.
TEST_F(VehicleTest, A_PortIoDown) {
    Vehicle(7, L"LP5120");
    vmsim::setBatteryMillivolts(24350);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_VEHICLE_BATTERY), L"--- V");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_BATTERY, L"- V", 5000), L"- V");
    EXPECT_TRUE(TraceLog::Get().Has(L"OnInitDialog: vSR_GPSModuleStatus: bRet = 0, bRFModuleStatus = 0"));
    EXPECT_EQ(State(page, IDC_VEHICLE_LOCATION), 1);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    CloseAll();
    vmsim::clearFaults();
}

// The demo truck: every value of the stream, the battery from the EC, units and Home.
TEST_F(VehicleTest, ValuesFromTheDemoStream) {
    Vehicle(7, L"LP5120", L"JW");
    vmsim::setBatteryMillivolts(12800);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_TACHO_SPEED, L"72"), L"72");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_FUEL_USED, L"10000 L"), L"10000 L");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_FUEL_TEMP, std::wstring(L"0 ") + kCelsius), std::wstring(L"0 ") + kCelsius);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"50 ") + kCelsius),
              std::wstring(L"50 ") + kCelsius);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_BATTERY, L"12.80 V", 5000), L"12.80 V");
    EXPECT_EQ(Text(page, IDC_VEHICLE_SPEED_UNIT), L"KM/H");
    EXPECT_EQ(Text(page, IDC_VEHICLE_RPM_UNIT), L"RPM");
    EXPECT_FALSE(Visible(page, IDC_VEHICLE_LOCATION));
    // The GPS worker reads the position alongside.
    EXPECT_TRUE(TraceLog::Get().WaitFor(L"vS_GPSPositionDouble: dlongitude=11.516667 dlatitude=48.117300"))
        << TraceLog::Get().Dump();
    EXPECT_TRUE(TraceLog::Get().Has(L"LOCATION_SENSOR: COM_PORT=3  BAUD_RATE = 9600"));
    EXPECT_EQ(stn.open_state(), 1);
    EXPECT_EQ(gps.open_state(), 1);
    // Home while polling: the page closes once the poller has released the port.
    Click(page, IDC_VEHICLE_HOME);
    EXPECT_TRUE(WaitClosed(10000));
    EXPECT_EQ(m_result.load(), 1);
    m_open = false;
    EXPECT_TRUE(TraceLog::Get().Has(L"MonitorVehicleStatusThread: stopped, COM5 released"));
    EXPECT_TRUE(stn.wait_open_state(false, 3000));
    EXPECT_TRUE(gps.wait_open_state(false, 3000));
    // Nothing went to the modem's port.
    EXPECT_EQ(modem.received(), "");
}

// A group that answers NO DATA: the tick ends there and the next one starts after it, so
// the page alternates between a tick of one query and a tick of three.
TEST_F(VehicleTest, RotationPastAFailingQuery) {
    Vehicle(1, L"HX4400");
    ASSERT_TRUE(Groups({{"FE6C", R"({"text": "NO DATA"})"}}));
    HWND page = nullptr;
    ExpectTicks({{kTacho}, {kEngine, kFuel, kTemps}, {kTacho}, {kEngine, kFuel, kTemps}}, &page);
    EXPECT_EQ(Text(page, IDC_VEHICLE_TACHO_SPEED), L"-");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"50 ") + kCelsius),
              std::wstring(L"50 ") + kCelsius);
    CloseAll();

    // Every group failing: each tick runs one query, and the dash texts show.
    ASSERT_TRUE(Groups({{"FE6C", R"({"text": "NO DATA"})"},
                        {"F004", R"({"text": "NO DATA"})"},
                        {"FEE9", R"({"text": "NO DATA"})"},
                        {"FEEE", R"({"text": "NO DATA"})"}}));
    ExpectTicks({{kTacho}, {kEngine}, {kFuel}, {kTemps}}, &page);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_FUEL_USED, L"- L"), L"- L");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_FUEL_TEMP, std::wstring(L"- ") + kCelsius), std::wstring(L"- ") + kCelsius);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"- ") + kCelsius),
              std::wstring(L"- ") + kCelsius);
    EXPECT_EQ(Text(page, IDC_VEHICLE_TACHO_SPEED), L"-");
    EXPECT_EQ(Text(page, IDC_VEHICLE_ENGINE_SPEED), L"-");
}

// A group that stays silent: its query fails after the library's wait and ends the tick;
// the next tick goes on with the other three.
TEST_F(VehicleTest, RotationPastASilentQuery) {
    Vehicle(7, L"LP5120");
    ASSERT_TRUE(Groups({{"FE6C", R"({"silent": true})"}}));
    HWND page = nullptr;
    ExpectTicks({{kTacho}, {kEngine, kFuel, kTemps}}, &page);
    EXPECT_EQ(Text(page, IDC_VEHICLE_TACHO_SPEED), L"-");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"50 ") + kCelsius),
              std::wstring(L"50 ") + kCelsius);
    EXPECT_EQ(Text(page, IDC_VEHICLE_ENGINE_SPEED), L"896");
}

// Parameters that carry J1939's "not available" or "error" markers show dashes, never
// 8191 rpm or 255 km/h.
TEST_F(VehicleTest, NotAvailableValuesShowDashes) {
    Vehicle(7, L"LP5120");
    ASSERT_TRUE(Groups({{"F004", R"({"lines": ["6 0F004 00 F0 7D 7D FF FF FF FF FF"], "period_ms": 50})"},
                        {"FE6C", R"({"lines": ["6 0FE6C 00 FF FF FF FF FF FF FE FF"], "period_ms": 50})"},
                        {"FEEE", R"({"lines": ["6 0FEEE 00 FF 28 FF FF FF FF FF FF"], "period_ms": 100})"}}));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_FUEL_USED, L"10000 L"), L"10000 L");
    ASSERT_TRUE(WaitFor([&] { return Monitors().size() >= 8; }, 10000));
    EXPECT_EQ(Text(page, IDC_VEHICLE_TACHO_SPEED), L"-");
    EXPECT_EQ(Text(page, IDC_VEHICLE_ENGINE_SPEED), L"-");
    EXPECT_EQ(Text(page, IDC_VEHICLE_FUEL_TEMP), std::wstring(L"- ") + kCelsius);
    EXPECT_EQ(Text(page, IDC_VEHICLE_COOLANT_TEMP), std::wstring(L"- ") + kCelsius);
}

// No interface: the failure box, the template's texts, Home closes at once. A port below
// 1 is the same failure, never another port (the modem sits on COM2).
TEST_F(VehicleTest, AbsentInterface) {
    for (const wchar_t* port : {L"9", L"0", L"-3"}) {
        SCOPED_TRACE(ToUtf8(port));
        Vehicle(1, L"HX4400", nullptr, port);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(AnswerMessageBox(), L"Open COM port or initialize vehicle status fail!");
        EXPECT_EQ(Text(page, IDC_VEHICLE_TACHO_SPEED), L"---");
        EXPECT_EQ(Text(page, IDC_VEHICLE_ENGINE_SPEED), L"----");
        EXPECT_EQ(Text(page, IDC_VEHICLE_FUEL_USED), L"--- L");
        EXPECT_EQ(Text(page, IDC_VEHICLE_COOLANT_TEMP), std::wstring(L"-- ") + kCelsius);
        Click(page, IDC_VEHICLE_HOME);
        EXPECT_TRUE(WaitClosed(3000));
        m_open = false;
        EXPECT_EQ(modem.received(), "");
        EXPECT_EQ(stn.received(), "");
    }
}

// The battery voltage every 3 s.
TEST_F(VehicleTest, BatteryVoltage) {
    Vehicle(7, L"LP5120", L"QZ");  // no poller: only the battery changes
    vmsim::setBatteryMillivolts(24350);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_VEHICLE_BATTERY), L"--- V");
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_BATTERY, L"24.35 V", 5000), L"24.35 V");
    vmsim::setBatteryMillivolts(11900);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_BATTERY, L"11.90 V", 5000), L"11.90 V");
}

// LP5120 with customer code QZ: "N/A" and no poller; Home closes at once, and the next
// vehicle page (another model) polls and stays open although that Home set the stop.
TEST_F(VehicleTest, Lp5120QzAndTheNextPage) {
    Vehicle(7, L"lp5120", L"qz");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    for (int id : {IDC_VEHICLE_TACHO_SPEED, IDC_VEHICLE_ENGINE_SPEED, IDC_VEHICLE_FUEL_USED, IDC_VEHICLE_FUEL_TEMP,
                   IDC_VEHICLE_COOLANT_TEMP})
        EXPECT_EQ(Text(page, id), L"N/A");
    Click(page, IDC_VEHICLE_HOME);
    EXPECT_TRUE(WaitClosed(3000));
    m_open = false;
    EXPECT_EQ(Monitors().size(), 0u);

    Vehicle(8, L"LP5110", L"QZ");
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    uidriver::Settle(500);
    EXPECT_FALSE(m_done.load());
    EXPECT_TRUE(::IsWindow(page));
}

// Home during a slow query: the buttons grey at once; the page closes after the query.
TEST_F(VehicleTest, HomeDuringASlowQuery) {
    Vehicle(1, L"HX4400");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    // The next engine-speed query answers only after 3 s.
    ASSERT_TRUE(Groups({{"F004", R"({"lines": ["6 0F004 00 F0 7D 7D 00 20 FF FF FF"], "period_ms": 50,
                                      "delay_ms": 3000})"}}));
    ASSERT_TRUE(stn.clear_received());
    ASSERT_TRUE(stn.wait_received(kEngine, 5000));
    Click(page, IDC_VEHICLE_HOME);
    EXPECT_TRUE(WaitFor([&] { return !Enabled(page, IDC_VEHICLE_HOME); }, 500));
    uidriver::Settle(1000);
    EXPECT_FALSE(m_done.load()) << "the page closed before the query ended";
    EXPECT_TRUE(WaitClosed(10000)) << TraceLog::Get().Dump();
    m_open = false;
    EXPECT_TRUE(stn.wait_open_state(false, 3000));
    // The query that ran was finished.
    EXPECT_FALSE(AfxFindProcessWindow(TITLE_VEHICLE));
}

// Closed by title during a slow query, with a 1 s watchdog kicked by the user-interface
// thread: the page's loop ends at once, while the query still runs; its poller ends on its
// own and then releases the port, and the kicks go on.
TEST_F(VehicleTest, CloseByTitleDuringASlowQueryEndsAtOnce) {
    Vehicle(7, L"LP5120");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    CQuorlan* watchdog = OnUi([] { return new CQuorlan(); });
    ASSERT_EQ(OnUi([&] { return watchdog->vTimer_WatchdogTimerSet(0); }), 1);
    ASSERT_EQ(OnUi([&] { return watchdog->vTimer_WatchdogTimerSwitch(1); }), 1);
    ASSERT_TRUE(Groups({{"F004", R"({"silent": true})"}}));
    ASSERT_TRUE(stn.clear_received());
    ASSERT_TRUE(stn.wait_received(kEngine, 5000));
    Send(page, WM_CLOSE_PAGES);
    ::PostMessageW(page, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitClosed(15000));
    m_open = false;
    EXPECT_EQ(stn.open_state(), 1) << "the close waited for the query";
    EXPECT_TRUE(stn.wait_open_state(false, 15000));
    EXPECT_TRUE(TraceLog::Get().WaitFor(L"MonitorVehicleStatusThread: stopped, COM5 released"));
    uidriver::Settle(1500);
    vmsim::WatchdogState state = vmsim::watchdog();
    EXPECT_EQ(state.expiries, 0u);
    EXPECT_TRUE(state.enabled);
    OnUi([&] {
        watchdog->vTimer_WatchdogTimerSwitch(0);
        delete watchdog;
        return 0;
    });
}

// Closed by title during a silent query and opened again 400 ms later (while the old
// page's poller still runs its query): the new page sets the interface up only after the
// old poller has released the port, and polls without a failure.
TEST_F(VehicleTest, OpenedAgainWhileTheClosedPagesQueryRuns) {
    Vehicle(7, L"LP5120");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(WaitText(page, IDC_VEHICLE_ENGINE_SPEED, L"896"), L"896");
    ASSERT_TRUE(Groups({{"F004", R"({"silent": true})"}}));
    ASSERT_TRUE(stn.clear_received());
    ASSERT_TRUE(stn.wait_received(kEngine, 5000));
    Send(page, WM_CLOSE_PAGES);
    ::PostMessageW(page, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(page); }, 1000));
    uidriver::Settle(400);
    HWND again = OpenPage();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, page);
    EXPECT_EQ(WaitText(again, IDC_VEHICLE_TACHO_SPEED, L"72", 15000), L"72") << TraceLog::Get().Dump();
    EXPECT_EQ(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX), nullptr);
    // The old query ended (its closing carriage return) before the new set-up began.
    std::string rx = stn.received();
    size_t oldEnd = rx.find(std::string(kEngine) + "\r\r");
    ASSERT_NE(oldEnd, std::string::npos) << rx;
    EXPECT_GT(rx.find("ATL1"), oldEnd) << rx;
    EXPECT_TRUE(TraceLog::Get().Has(L"MonitorVehicleStatusThread: stopped, COM5 released"));
    EXPECT_EQ(TraceLog::Get().Count(L"MonitorVehicleStatusThread: COM5 115200 baud: vVS_Init: bRet = 1"), 2);
    Send(again, WM_CLOSE_PAGES);
    ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_VEHICLE, 15000));
    EXPECT_TRUE(WaitClosed());
    m_open = false;
}

// The fuel used fits its field in the page's font (the page is laid out for Arial) up to
// six digits; the temperatures' degree sign is drawn, not a missing glyph's box. On the
// model of each screen size.
TEST_F(VehicleTest, WidestValuesFit) {
    if (TallScreen()) Vehicle(7, L"LP5120");
    else Vehicle(1, L"HX4400");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    HWND fuel = ::GetDlgItem(page, IDC_VEHICLE_FUEL_USED);
    struct {
        const char* bytes;  // bytes 5 to 8 of the fuel consumption group: litres used times 2
        const wchar_t* shown;
    } cases[] = {
        {"20 4E 00 00", L"10000 L"},
        {"7E 84 1E 00", L"999999 L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.shown));
        ASSERT_TRUE(Groups(
            {{"FEE9", std::string(R"({"lines": ["6 0FEE9 00 FF FF FF FF )") + c.bytes + R"("], "period_ms": 100})"}}));
        ASSERT_EQ(WaitText(page, IDC_VEHICLE_FUEL_USED, c.shown), c.shown);
        RECT field{};
        ::GetClientRect(fuel, &field);
        EXPECT_LE(pagetest::TextWidth(pagetest::ControlFont(fuel), c.shown), field.right);
    }
    for (int id : {IDC_VEHICLE_FUEL_USED, IDC_VEHICLE_SPEED_UNIT})
        pagetest::ExpectArial(pagetest::ControlFont(::GetDlgItem(page, id)));
    ASSERT_EQ(WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"50 ") + kCelsius),
              std::wstring(L"50 ") + kCelsius);
    EXPECT_TRUE(pagetest::DrawsGlyph(pagetest::ControlFont(::GetDlgItem(page, IDC_VEHICLE_COOLANT_TEMP)), kCelsius[0]));
}

// Pictures for review: the LP5120 on the 1024x768 screen, the HX4400 on the 1024x600 one.
TEST_F(VehicleTest, Screens) {
    if (TallScreen()) Vehicle(7, L"LP5120");
    else Vehicle(1, L"HX4400");
    vmsim::setBatteryMillivolts(12800);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    WaitText(page, IDC_VEHICLE_COOLANT_TEMP, std::wstring(L"50 ") + kCelsius);
    WaitText(page, IDC_VEHICLE_BATTERY, L"12.80 V", 5000);
    EXPECT_FALSE(Shot(page, L"status_vehicle").empty());
}
