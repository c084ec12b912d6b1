// The I/O configuration page on the simulated computer: the COM1 supply and COM2 line
// mode it shows by model and customer code, each button with what it writes to the EC,
// the Super I/O and the INI, and what the page shows after the hardware refuses.
#include "SettingsTestSupport.h"

#include "HU_SysIOConfDlg.h"
#include "settings_resource.h"

using namespace stest;
using uidriver::WaitFor;

namespace {

constexpr uint32_t kCom1 = 0xA0, kCom2 = 0xA1;
const int kCom1Ids[3] = {IDC_SYSIOCONF_COM1_0V, IDC_SYSIOCONF_COM1_5V, IDC_SYSIOCONF_COM1_12V};
const int kCom2Ids[3] = {IDC_SYSIOCONF_COM2_232, IDC_SYSIOCONF_COM2_422, IDC_SYSIOCONF_COM2_485};

class IoConfTest : public SettingsTest {
protected:
    HWND OpenPage() { return Open(m_page, TITLE_SYS_IOCONF); }
    // The lit button of a group: 0..2, -1 for none, -2 for more than one.
    int Lit(HWND page, const int (&ids)[3]) {
        int lit = -1;
        for (int i = 0; i < 3; ++i)
            if (State(page, ids[i]) == 1) lit = lit == -1 ? i : -2;
        return lit;
    }
    bool Com2Shown(HWND page) {
        bool any = Visible(page, IDC_SYSIOCONF_COM2);
        for (int id : kCom2Ids) any = any || Visible(page, id);
        return any;
    }
    std::wstring IniCom2() {
        wchar_t buf[16] = L"";
        ::GetPrivateProfileStringW(L"SYS_IOCONF", L"COM2_TYPE", L"<none>", buf, 16, kIniPath);
        return buf;
    }
    bool Com2Read() {
        for (const auto& l : TraceLog::Get().Lines())
            if (l.rfind(L"getCOM2_Type: vIO_COM2TypeGet:", 0) == 0) return true;
        return false;
    }
    HU_SysIOConfDlg* m_page = nullptr;
};

}  // namespace

TEST_F(IoConfTest, OpeningShowsTheHardwareByModelAndCustomerCode) {
    struct Case {
        int model;
        const wchar_t* hardType;
        const wchar_t* custom;
        uint8_t com1, com2;
        int com1Lit, com2Lit;  // -1 none
        bool com2Shown;
        const wchar_t* shot;
    } cases[] = {
        {1, L"HX4400", nullptr, 0x02, 0x04, 1, 2, true, L"settings_ioconf_hx4400_600"},
        {7, L"LP5120", L"", 0x04, 0x01, 2, 0, true, nullptr},
        {8, L"lp5110", L"JW", 0x01, 0x02, 0, 1, true, nullptr},
        {1, L"HX4400", L"qz", 0x02, 0x04, 1, -1, false, nullptr},
        {7, L"LP5120", L"QZ", 0x04, 0x04, 2, -1, false, nullptr},
        {4, L"LP3800_L", nullptr, 0x01, 0x04, 0, -1, false, L"settings_ioconf_lp3800_600"},
        {4, L"LP3800_H", nullptr, 0x04, 0x04, 2, -1, false, nullptr},
        // A mode none of the three lights none and says nothing.
        {1, L"HX4400", nullptr, 0x00, 0x00, 0, -1, true, nullptr},  // no supply bit reads as 0 V
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType) + " " + (c.custom ? ToUtf8(c.custom) : "-"));
        Machine(c.model, c.hardType, c.custom);
        SetEc(kCom1, c.com1);
        SetEc(kCom2, c.com2);
        TraceLog::Get().Clear();
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Lit(page, kCom1Ids), c.com1Lit);
        for (int id : kCom1Ids) EXPECT_TRUE(Visible(page, id) && Enabled(page, id));
        EXPECT_EQ(Com2Shown(page), c.com2Shown);
        EXPECT_EQ(Com2Read(), c.com2Shown) << "the COM2 mode is read only when its group is shown";
        if (c.com2Shown) {
            EXPECT_EQ(Lit(page, kCom2Ids), c.com2Lit);
            EXPECT_FALSE(Enabled(page, IDC_SYSIOCONF_COM2)) << "the COM2 label";
        } else {
            for (int id : kCom2Ids) EXPECT_FALSE(Enabled(page, id));
        }
        EXPECT_EQ(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX), nullptr);
        if (c.shot) ScreenShot(c.shot);
        CloseAll();
    }
}

// Opening reads the COM1 supply, and the COM2 mode where the page offers it, once each:
// the same EC bytes as the calls alone.
TEST_F(IoConfTest, OpeningReadsEachValueOnce) {
    struct {
        int model;
        const wchar_t* hardType;
        const wchar_t* customCode;
        bool com2;
    } cases[] = {{7, L"LP5120", nullptr, true}, {1, L"HX4400", L"QZ", false}, {4, L"LP3800_L", nullptr, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType));
        Machine(c.model, c.hardType, c.customCode);
        ExpectOpeningReads([&](CQuorlan& q) {
            unsigned char volts = 0;
            CQuorlan::ECOM2Type type = CQuorlan::COM2_TYPE_NONE;
            q.vIO_COM1VoltageGet(&volts);
            if (c.com2) q.vIO_COM2TypeGet(&type);
        }, [this] { return OpenPage(); });
    }
}

TEST_F(IoConfTest, EachButtonWritesTheHardware) {
    Machine(1, L"HX4400");
    SetEc(kCom1, 0x01);
    SetEc(kCom2, 0x01);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    struct {
        int id;
        uint8_t com1;
        int lit;
    } com1[] = {{IDC_SYSIOCONF_COM1_12V, 0x04, 2}, {IDC_SYSIOCONF_COM1_5V, 0x02, 1}, {IDC_SYSIOCONF_COM1_0V, 0x01, 0}};
    for (const auto& r : com1) {
        Click(page, r.id);
        EXPECT_TRUE(WaitFor([&] { return Ec(kCom1) == r.com1; }));
        EXPECT_TRUE(WaitFor([&] { return Lit(page, kCom1Ids) == r.lit; }));
    }
    EXPECT_EQ(IniCom2(), L"<none>") << "the COM1 supply is not stored";
    struct {
        int id;
        uint8_t mode;
        uint8_t rs485Bits;
        const wchar_t* ini;
        int lit;
    } com2[] = {{IDC_SYSIOCONF_COM2_485, 0x04, 0x30, L"485", 2},
                {IDC_SYSIOCONF_COM2_422, 0x02, 0x00, L"422", 1},
                {IDC_SYSIOCONF_COM2_232, 0x01, 0x00, L"232", 0}};
    for (const auto& r : com2) {
        Click(page, r.id);
        EXPECT_TRUE(WaitFor([&] { return IniCom2() == r.ini; }));
        EXPECT_EQ(Ec(kCom2) & 0x07, r.mode);
        EXPECT_EQ(vmsim::read(vmsim::Space::Sio, vmsim::sioAddr(1, 0xF0)) & 0x30, r.rs485Bits);
        EXPECT_EQ(Lit(page, kCom2Ids), r.lit);
    }
    // The lit mode again: written again and stored again.
    ::WritePrivateProfileStringW(L"SYS_IOCONF", L"COM2_TYPE", nullptr, kIniPath);
    Click(page, IDC_SYSIOCONF_COM2_232);
    EXPECT_TRUE(WaitFor([&] { return IniCom2() == L"232"; }));
}

TEST_F(IoConfTest, AFailedWriteIsReportedAndThePageShowsTheHardware) {
    Machine(7, L"LP5120");
    SetEc(kCom1, 0x02);  // 5 V
    SetEc(kCom2, 0x02);  // RS-422
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);

    vmsim::faultNoWrite(vmsim::Space::Ec, kCom1);
    Click(page, IDC_SYSIOCONF_COM1_12V);
    EXPECT_EQ(AnswerMessageBox(), L"Set COM1 voltage fail!");
    EXPECT_TRUE(WaitFor([&] { return Lit(page, kCom1Ids) == 1; })) << "5 V, as the port still has";

    vmsim::faultIgnoreCommand(0x36);  // RS-485
    Click(page, IDC_SYSIOCONF_COM2_485);
    EXPECT_EQ(AnswerMessageBox(), L"Set COM2 type fail!");
    EXPECT_TRUE(WaitFor([&] { return Lit(page, kCom2Ids) == 1; })) << "RS-422, as the port still has";
    EXPECT_EQ(IniCom2(), L"<none>");
    vmsim::clearFaults();
}

// Port I/O that cannot start: COM1 lights nothing (it is not known to be 0 V), and the
// COM2 failure box comes while the page already has its title, so the close protocol
// finds the page; the page then ends without going on with its initialisation.
TEST_F(IoConfTest, UnreadableHardwareAndTheCloseProtocolDuringTheFailureBox) {
    Machine(1, L"HX4400");
    SetEc(kCom1, 0x02);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr) << "the page has its title while the failure box shows";
    HWND box = uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 5000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(uidriver::TextOf(::GetDlgItem(box, 1277)), L"Get COM2 type fail!");
    EXPECT_EQ(Lit(page, kCom1Ids), -1);
    // The opener's teardown: the page's window goes, and with it the box it owns.
    OnUi([&] { return m_page->DestroyWindow(); });
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX));
    EXPECT_TRUE(WaitClosed());
    vmsim::clearFaults();
}

TEST_F(IoConfTest, ModeNumbersAndLibraryTypes) {
    struct {
        int mode, type;
    } rows[] = {{232, 1}, {422, 2}, {485, 3}};
    for (const auto& r : rows) {
        EXPECT_EQ(HU_SysIOConfDlg::Com2TypeOfMode(r.mode), r.type);
        EXPECT_EQ(HU_SysIOConfDlg::ModeOfCom2Type(r.type), r.mode);
    }
    for (int mode : {0, 1, 2, 3, 231, 486}) EXPECT_EQ(HU_SysIOConfDlg::Com2TypeOfMode(mode), 0) << mode;
    for (int type : {0, 4, -1}) EXPECT_EQ(HU_SysIOConfDlg::ModeOfCom2Type(type), 0) << type;
}
