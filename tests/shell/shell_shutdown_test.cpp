// Under-voltage and ignition-off events shut Windows down: the program writes its log
// line to [LOG] CONTENT_2 and asks Windows to shut down. Under Wine the shutdown request
// ends the session: every top-level window gets WM_QUERYENDSESSION and WM_ENDSESSION, so
// the effect shows as the hot-key window's own end-of-session handling (watchdog off,
// [LOG] CONTENT), without the test faking the call. A witness started after the program
// refuses the end, so that the test is not ended with the session.
#include <gtest/gtest.h>

#include <vmsim/control.h>

#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

struct ShutdownRow {
  const char* name;
  void (*trigger)();
  const wchar_t* logStart;
};

const ShutdownRow kRows[] = {
    {"ignition off", [] { vmsim::pressButton(vmsim::kScanIgnitionOff); }, L"Shutdown! Get ACC_POWEROFF <0X1> <0X0>,time = "},
    // The battery falls below the 12 V system's shut-down threshold: the firmware sends 0x70.
    {"under-voltage", [] { vmsim::setBatteryMillivolts(8000); }, L"Shutdown! Get UVP <0X70> <0X0>,time = "},
};

}  // namespace

TEST(ShutdownTest, LogLineAndSessionEnd) {
  for (const ShutdownRow& row : kRows) {
    SCOPED_TRACE(row.name);
    TraceViewer trace;
    ASSERT_TRUE(vmsim::selectModel(1));
    InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
    WriteIni(L"PROJECT", L"WAKEUP_CODE", L"3F");
    WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", L"1");
    Velmora app;
    ASSERT_TRUE(app.StartAndWait());
    // The start posts its wake code once the keyboard hook runs.
    ASSERT_TRUE(trace.WaitFor(L"App eButton = <3F>")) << trace.Dump();
    ASSERT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; })) << trace.Dump();
    // The test outlives the end of the session that the program starts.
    SessionEndWitness witness;
    ASSERT_TRUE(witness.Start());
    std::wstring started = trace.Dump();
    trace.Stop();

    row.trigger();
    ASSERT_TRUE(uidriver::WaitFor([] { return ReadIni(L"LOG", L"CONTENT_2") != L"<missing>"; }, 10000))
        << started;
    std::wstring line = ReadIni(L"LOG", L"CONTENT_2");
    EXPECT_EQ(line.rfind(row.logStart, 0), 0u) << std::string(line.begin(), line.end());
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    EXPECT_NE(line.find(std::to_wstring(now.wYear) + L"/" + std::to_wstring(now.wMonth) + L"/"), std::wstring::npos);

    // The shutdown request reached the session: the window switched the watchdog off
    // and recorded why the program ends.
    EXPECT_TRUE(uidriver::WaitFor(
        [] { return ReadIni(L"LOG", L"CONTENT").find(L"APP Close! On") != std::wstring::npos; }, 15000))
        << started;
    std::wstring content = ReadIni(L"LOG", L"CONTENT");
    EXPECT_TRUE(content == L"APP Close! OnEndSession\xFF01" || content == L"APP Close! OnQueryEndSession\xFF01")
        << std::string(content.begin(), content.end());
    EXPECT_TRUE(uidriver::WaitFor([] { return !vmsim::watchdog().enabled; }));
    EXPECT_TRUE(uidriver::WaitFor([&] { return witness.Asked() != 0; }, 15000)) << "the session was not ended";
    app.Kill();
    WriteIni(L"LOG", nullptr, nullptr);
  }
}
