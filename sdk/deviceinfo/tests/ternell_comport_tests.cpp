// COM-port lookup against devices that the simulated machine's SetupAPI lists.
#include <Ternell.h>

#include <simdevices/SimDevices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST_F(ComPortLookup, NullDescriptionIsAnInvalidArgument) {
    EXPECT_EQ(ternell.getLastErrorNumber(), 0);
    EXPECT_EQ(ternell.vDI_ModuleSerialPortNumber(nullptr), -1);
    EXPECT_EQ(ternell.getLastErrorNumber(), static_cast<int>(0x80000003u));
}

}  // namespace
