// COM-port lookup against devices that the simulated machine's SetupAPI lists.
#include <Ternell.h>

#include <simdevices/SimDevices.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Runs vmsim.exe (beside this program) with `args`; its exit code and output.
int RunVmsim(const std::wstring &args, std::string *output) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe(self, n);
    exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"vmsim.exe";
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(L'\0');
    BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &pi);
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return -1;
    }
    char buf[4096];
    DWORD got;
    output->clear();
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i)
            if (buf[i] != '\r')  // text-mode line ends
                output->push_back(buf[i]);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

const wchar_t kSierra[] = L"Sierra Wireless WWAN Modem";

class ComPortLookup : public ::testing::Test {
protected:
    void TearDown() override {
        for (const simdev::Device &d : added_)
            simdev::RemoveDevice(d);
    }
    void Add(const simdev::Device &d) {
        ASSERT_EQ(simdev::AddDevice(d), 0);
        added_.push_back(d);
    }
    int Lookup(const std::wstring &description) {
        std::vector<wchar_t> text(description.begin(), description.end());
        text.push_back(L'\0');
        return ternell.vDI_ModuleSerialPortNumber(text.data());
    }
    CTernell ternell;
    std::vector<simdev::Device> added_;
};

TEST_F(ComPortLookup, SierraModemPortNumber) {
    struct Row {
        const wchar_t *portName;
        int result;
    };
    const Row rows[] = {
        {L"COM7", 7}, {L"COM12", 12}, {L"COM3", 3}, {L"com9", 9},
        // Not a COM number: no made-up port.
        {L"COMX", -1}, {L"COM", -1}, {L"COM1A", -1}, {L"COM123", -1}, {L"LPT1", -1}, {L"XY12", -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "port name length " << std::wstring(row.portName).size()
                                        << " want " << row.result);
        Add(simdev::ModemDevice(kSierra, row.portName));
        EXPECT_EQ(Lookup(kSierra), row.result);
    }
}

TEST_F(ComPortLookup, SierraModemTraceAndAbsentModem) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lookup(kSierra), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sierra Wireless WWAN Modem NOT FOUND!!!!!\n");

    // A modem with another description, and a port device with the modem's
    // name, are not the modem.
    Add(simdev::ModemDevice(L"Other Vendor Modem", L"COM4"));
    Add(simdev::PortDevice(kSierra, L"COM5"));
    EXPECT_EQ(Lookup(kSierra), -1);

    // Description compared without regard to case.
    simdev::Device modem = simdev::ModemDevice(L"SIERRA wireless wwan MODEM", L"COM12", L"0001");
    Add(modem);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lookup(kSierra), 12);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sierra Wireless WWAN Modem: COM12\n"), std::string::npos) << out;
    EXPECT_NE(out.find("firstC = 1: SecondC = 2\n"), std::string::npos) << out;
}

TEST_F(ComPortLookup, PortsClassByFriendlyName) {
    // The modem name in other case is searched among the ports (substring, case-sensitive).
    Add(simdev::PortDevice(L"sierra wireless wwan modem", L"COM5", L"0000"));
    Add(simdev::PortDevice(L"u-blox GNSS Receiver", L"COM11", L"0001"));
    Add(simdev::PortDevice(L"STN1110 Interface", L"COM3", L"0002"));
    EXPECT_EQ(Lookup(L"sierra wireless wwan modem"), 5);
    EXPECT_EQ(Lookup(L"u-blox GNSS Receiver"), 11);
    EXPECT_EQ(Lookup(L"GNSS Receiver"), 11);  // a substring of the friendly name
    EXPECT_EQ(Lookup(L"STN1110 Interface"), 3);
    EXPECT_EQ(Lookup(L"stn1110 interface"), -1);
    EXPECT_EQ(Lookup(L"Nothing Like It"), -1);
}

TEST_F(ComPortLookup, PortsClassEdgeCases) {
    // Two matching devices: the later one in enumeration order wins.
    Add(simdev::PortDevice(L"USB Serial Port", L"COM4", L"0000"));
    Add(simdev::PortDevice(L"USB Serial Port", L"COM9", L"0001"));
    EXPECT_EQ(Lookup(L"USB Serial Port"), 9);

    // The description twice in one friendly name: the first occurrence counts.
    Add(simdev::PortDevice(L"GPS", L"COM6", L"0000", L"GPS (COM6) GPS (COM8)"));
    EXPECT_EQ(Lookup(L"GPS"), 6);

    // Names that do not carry a COM number behind the description give no port.
    Add(simdev::PortDevice(L"Printer Port", L"LPT1", L"0000", L"Printer Port (LPT1)"));
    Add(simdev::PortDevice(L"Bare Device", L"COM2", L"0000", L"Bare Device"));
    Add(simdev::PortDevice(L"Odd Device", L"COM2", L"0000", L"Odd Device (COMA)"));
    EXPECT_EQ(Lookup(L"Printer Port"), -1);
    EXPECT_EQ(Lookup(L"Bare Device"), -1);
    EXPECT_EQ(Lookup(L"Odd Device"), -1);

    // A device without a COM number does not spoil a match of another.
    Add(simdev::PortDevice(L"Printer Port", L"COM10", L"0001", L"Printer Port (COM10)"));
    EXPECT_EQ(Lookup(L"Printer Port"), 10);
}

// The control tool plugs and unplugs the same devices from outside.
TEST_F(ComPortLookup, VmsimDeviceVerb) {
    std::string out;
    ASSERT_EQ(RunVmsim(L"device modem \"Sierra Wireless WWAN Modem\" COM12", &out), 0) << out;
    EXPECT_EQ(Lookup(kSierra), 12);
    ASSERT_EQ(RunVmsim(L"device add ACPI PNP0501 0007 ports \"Comm Port\" --friendly "
                       L"\"Communications Port (COM1)\" --port COM1 --hwid ACPI\\PNP0501",
                       &out),
              0)
        << out;
    EXPECT_EQ(Lookup(L"Communications Port"), 1);
    ASSERT_EQ(RunVmsim(L"device list", &out), 0);
    EXPECT_NE(out.find("ACPI\\PNP0501\\0007\t{4D36E978-E325-11CE-BFC1-08002BE10318}\tComm Port\t"
                       "Communications Port (COM1)\tCOM1\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(RunVmsim(L"device remove USB\\VID_1199&PID_68A3&MI_03\\0000", &out), 0) << out;
    ASSERT_EQ(RunVmsim(L"device remove ACPI\\PNP0501\\0007", &out), 0) << out;
    EXPECT_EQ(Lookup(kSierra), -1);
    EXPECT_EQ(Lookup(L"Communications Port"), -1);
    EXPECT_EQ(RunVmsim(L"device add ACPI PNP0501 0008 printers \"X\"", &out), 2);
}

TEST_F(ComPortLookup, NullDescriptionIsAnInvalidArgument) {
    EXPECT_EQ(ternell.getLastErrorNumber(), 0);
    EXPECT_EQ(ternell.vDI_ModuleSerialPortNumber(nullptr), -1);
    EXPECT_EQ(ternell.getLastErrorNumber(), static_cast<int>(0x80000003u));
}

}  // namespace
