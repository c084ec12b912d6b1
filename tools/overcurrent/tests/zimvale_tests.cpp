// Zimvale end to end: the tool runs as its own process on the simulated
// computer; the test finds its message box, checks it, answers it with a
// button click and checks the GPS module's EC traffic and the exit code.
#include <windows.h>

#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef ZIMVALE_YES_MODEL
#error "ZIMVALE_YES_MODEL and ZIMVALE_NO_MODEL choose the models of this executable"
#endif

namespace {

const wchar_t kCaption[] = L"GPS Antenna Over-Current Protection Warning";
const wchar_t kText[] =
    L"To fix GPS antenna over-current problem,\n Press Yes if you have already changed new GPS antenna. \n"
    L" Press No if you haven't changed it";
constexpr uint64_t kFiletimePerMs = 10000;

std::wstring besideExe(const wchar_t *name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

struct Case {
    int model;
    int answer;  // IDYES or IDNO
};

class ZimvaleTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        if (pi_.hProcess) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 5000);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }

    void startTool() {
        std::wstring exe = besideExe(L"Zimvale.exe");
        std::wstring cmd = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            << GetLastError();
    }

    // The tool's message box, or null when it did not show within the time.
    HWND waitForBox(DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            HWND box = FindWindowW(L"#32770", kCaption);
            if (box && IsWindowVisible(box))
                return box;
            if (WaitForSingleObject(pi_.hProcess, 50) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }

    PROCESS_INFORMATION pi_ = {};
};

bool keepsGpsInEcRam(int model) { return model == 7 || model == 8; }

TEST_P(ZimvaleTest, SwitchesGpsOffAsksAndActsOnTheAnswer) {
    const Case c = GetParam();
    ASSERT_TRUE(vmsim::selectModel(c.model));
    // GPS on, and other bits of 0xBF set that the tool must leave alone.
    const uint8_t before = 0xF7;  // bit 1 (GPS) set, bit 3 clear, bit 4 (acknowledge) set
    vmsim::write(vmsim::Space::Ec, 0xBF, before);
    vmsim::write(vmsim::Space::Cmos, 0x63, 0x80);
    vmsim::clearAccessLog();

    startTool();
    HWND box = waitForBox(20000);
    ASSERT_NE(box, nullptr) << "no message box";

    // The question, as the tool shows it: caption, text, Yes and No. (Wine 8
    // does not show MB_TOPMOST as WS_EX_TOPMOST, so that part is not checked.)
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    EXPECT_EQ(std::wstring(text), kText);
    HWND yes = GetDlgItem(box, IDYES);
    HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);

    // The module is off before the user answers.
    if (keepsGpsInEcRam(c.model)) {
        EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), before & ~0x02);
        EXPECT_TRUE(vmsim::ecCommandsSent().empty());
    } else {
        EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x1E});
        EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x63) & 0x80, 0);
        EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), before);
    }

    const uint64_t answeredAt = vmsim::now();
    PostMessageW(c.answer == IDYES ? yes : no, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi_.hProcess, 20000), WAIT_OBJECT_0) << "the tool did not end";
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi_.hProcess, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(c.answer));

    const bool on = c.answer == IDYES;
    if (keepsGpsInEcRam(c.model)) {
        EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), on ? before : (before & ~0x02));
        EXPECT_TRUE(vmsim::ecCommandsSent().empty());
        for (const auto &w : vmsim::ecWrites())
            EXPECT_EQ(w.first, 0xBF);
        EXPECT_EQ(vmsim::ecWrites().size(), on ? 2u : 1u);
    } else {
        const std::vector<uint8_t> expected = on ? std::vector<uint8_t>{0x1E, 0x1D} : std::vector<uint8_t>{0x1E};
        EXPECT_EQ(vmsim::ecCommandsSent(), expected);
        EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x63) & 0x80, on ? 0x80 : 0);
        EXPECT_TRUE(vmsim::ecWrites().empty());
        EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), before);
    }

    // Yes: the module is switched on about 2 s after the answer; No: no
    // port traffic after it at all.
    uint64_t lastData = 0;
    for (const vmsim::PortAccess &a : vmsim::accessLog())
        if (a.port == 0x68 && a.write && a.pid == pi_.dwProcessId)
            lastData = a.time;
    if (on) {
        EXPECT_GE(lastData, answeredAt + 1900 * kFiletimePerMs);
        EXPECT_LE(lastData, answeredAt + 10000 * kFiletimePerMs);
    } else {
        EXPECT_LT(lastData, answeredAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ZimvaleTest,
                         ::testing::Values(Case{ZIMVALE_YES_MODEL, IDYES}, Case{ZIMVALE_NO_MODEL, IDNO}),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return "Model" + std::to_string(i.param.model) +
                                    (i.param.answer == IDYES ? "Yes" : "No");
                         });

}  // namespace
