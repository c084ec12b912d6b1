/*
 * Implements three nested pages for the UI tests: TestPage opens TestChild, which opens
 * TestGrandChild, each by OpenPage from a button click. The handlers write short text events to
 * g_log, whose order lets a test check clicks, cancels and the closing of the pages. Each class
 * counts its living objects in s_live. A parent deletes the page object it holds in its
 * destructor, while DestroyChildPages destroys only the window. Each OnInitDialog runs the base
 * class first, then sets up its controls, and calls FinishInitDialog last.
 */
#include "TestPages.h"

#include "MyMessageboxDlg.h"
#include "test_ids.h"

TestLog g_log;
int TestPage::s_live = 0;
int TestChild::s_live = 0;
int TestGrandChild::s_live = 0;

TestGrandChild::TestGrandChild()
    : CPageFrame(IDD_TEST_GRANDCHILD, L"TestGrandChild", L"UiTestGrandChild", L"IDB_MYMESSAGEBASE_L", 20, 20) {
    ++s_live;
}
TestGrandChild::~TestGrandChild() { --s_live; }

BOOL TestGrandChild::OnInitDialog() {
    CPageFrame::OnInitDialog();
    return FinishInitDialog();
}

BOOL TestGrandChild::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Logged before the base class handles the command, so the entry precedes whatever the cancel
    // sets off.
    if (LOWORD(wParam) == IDCANCEL) g_log.Add(L"cancel:grandchild");
    return CPageFrame::OnCommand(wParam, lParam);
}

LRESULT TestGrandChild::OnClosePages() {
    g_log.Add(L"close:grandchild");
    return CPageFrame::OnClosePages();
}

TestChild::TestChild()
    : CPageFrame(IDD_TEST_CHILD, L"TestChild", L"UiTestChild", L"IDB_SYSWATCHDOG_SIMULATE_ALERT_L", 20, 20) {
    // Must equal the title that TestGrandChild passes to its base class.
    m_childTitles = {L"UiTestGrandChild"};
    ++s_live;
}
TestChild::~TestChild() {
    delete m_grandChild;
    --s_live;
}

void TestChild::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_TEST_CHILD_OPEN, m_open); }

BOOL TestChild::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_open.Place(20, 190, 190, 134, L"IDB_SYSWATCHDOG_HOME_L", L"IDB_SYSWATCHDOG_HOME_L");
    return FinishInitDialog();
}

BOOL TestChild::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_TEST_CHILD_OPEN && HIWORD(wParam) == BN_CLICKED) {
        // The entry below is written only when OpenPage has given control back, so its place in
        // the log shows what happened before that.
        OpenPage(m_grandChild, &m_open);
        g_log.Add(L"returned:grandchild");
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) g_log.Add(L"cancel:child");
    return CPageFrame::OnCommand(wParam, lParam);
}

LRESULT TestChild::OnClosePages() {
    g_log.Add(L"close:child");
    return CPageFrame::OnClosePages();
}

void TestChild::DestroyChildPages() {
    // Leaves the object alone; the destructor deletes it. The pointer is null while the page has
    // not been opened.
    if (m_grandChild) m_grandChild->DestroyWindow();
}

TestPage::TestPage()
    : CPageFrame(IDD_TEST_PAGE, L"TestPage", L"UiTestPage", L"IDB_SYSBRIGHTNESS_BASE_L", 30, 12) {
    m_childTitles = {L"UiTestChild"};
    SetLabelColour(IDC_TEST_LABEL);
    ++s_live;
}

TestPage::~TestPage() {
    delete m_child;
    --s_live;
}

void TestPage::DoDataExchange(CDataExchange* dx) {
    // Ties the members to the dialog's controls by id; the calls in OnInitDialog then work on
    // these members. The slider is missing here because OnInitDialog creates it in code.
    DDX_Control(dx, IDC_TEST_SWITCH, m_switch);
    DDX_Control(dx, IDC_TEST_GREY, m_grey);
    DDX_Control(dx, IDC_TEST_OPEN, m_open);
    DDX_Control(dx, IDC_TEST_MESSAGE, m_message);
    DDX_Control(dx, IDC_TEST_COMBO, m_combo);
    DDX_Control(dx, IDC_TEST_LABEL, m_label);
}

BOOL TestPage::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_switch.Place(100, 110, 387, 90, L"IDB_SYSBRIGHTNESS_AUTODIMMING_OFF_L", L"IDB_SYSBRIGHTNESS_AUTODIMMING_ON_L");
    m_grey.Place(100, 220, 510, 70, L"IDB_SYSWAKEUP_SMS_OFF_L", L"IDB_SYSWAKEUP_SMS_ON_L", L"IDB_SYSWAKEUP_SMS_GRAY_L");
    // Starts in state 2, and the click handler logs the state it finds, so a test can tell whether
    // a click changed it.
    m_grey.m_state = 2;
    m_open.Place(40, 445, 190, 134, L"IDB_SYSBRIGHTNESS_HOME_L", L"IDB_SYSBRIGHTNESS_HOME_L");
    m_message.Place(800, 445, 114, 114, L"IDB_MYMESSAGE_OK_L", L"IDB_MYMESSAGE_OK_L");
    // The height is 214: the 5 in 5 * 30 matches the five strings added below and has to change
    // with them.
    m_combo.MoveWindow(560, 110, 425, 60 + 5 * 30 + 4);
    for (const wchar_t* s : {L"5 seconds", L"10 seconds", L"30 seconds", L"1 minute", L"5 minutes"})
        m_combo.AddString(s);
    m_combo.SetCurSel(0);
    m_label.MoveWindow(361, 320, 200, 40);
    m_label.SetFont(m_pFontNormal);
    if (!m_slider.Create(this, 0)) return FALSE;
    m_slider.SetBitmapChannel(L"IDB_SYSBRIGHTNESS_SLIDERBAR");
    m_slider.SetBitmapThumb(L"IDB_SYSBRIGHTNESS_SLIDERTHUMB");
    m_slider.SetMargin(10, 0, 10, 0);
    m_slider.DrawFocusRect(FALSE);
    // The range is set before the position, so that 0 already lies within it.
    m_slider.m_min = 0;
    m_slider.m_max = 100;
    m_slider.SetPosition(0);
    m_slider.MoveWindow(461, 365, 213, 30);
    m_slider.ShowWindow(SW_SHOW);
    return FinishInitDialog();
}

BOOL TestPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_TEST_SWITCH:
            g_log.Add(L"click:switch:" + std::to_wstring(m_switch.m_state));
            return TRUE;
        case IDC_TEST_GREY:
            g_log.Add(L"click:grey:" + std::to_wstring(m_grey.m_state));
            return TRUE;
        case IDC_TEST_OPEN:
            OpenPage(m_child, &m_open);
            g_log.Add(L"returned:child");
            return TRUE;
        case IDC_TEST_MESSAGE:
            // The argument is evaluated first, so the entry appears only after the message box has
            // returned, and it carries the box's result.
            g_log.Add(L"messagebox:" + std::to_wstring(ShowMyMessagebox(L"Set power on delay switch fail!")));
            return TRUE;
        default:
            break;
        }
    }
    if (id == IDC_TEST_COMBO && code == CBN_SELCHANGE) {
        g_log.Add(L"combo:" + std::to_wstring(m_combo.GetCurSel()));
        return TRUE;
    }
    if (id == IDCANCEL) g_log.Add(L"cancel:page");
    return CPageFrame::OnCommand(wParam, lParam);
}

// Slider messages are logged with both parameters and end here with result 0. WM_CLOSE_PAGES is
// logged and still goes on to the base class, which has to carry out the closing; the two child
// pages log theirs in OnClosePages instead.
bool TestPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_BITMAPSLIDER_MOVING) {
        g_log.Add(L"moving:" + std::to_wstring(wParam) + L":" + std::to_wstring(lParam));
        *result = 0;
        return true;
    }
    if (msg == WM_BITMAPSLIDER_MOVED) {
        g_log.Add(L"moved:" + std::to_wstring(wParam) + L":" + std::to_wstring(lParam));
        *result = 0;
        return true;
    }
    if (msg == WM_CLOSE_PAGES) g_log.Add(L"close:page");
    return CPageFrame::OnMessage(msg, wParam, lParam, result);
}

void TestPage::DestroyChildPages() {
    if (m_child) m_child->DestroyWindow();
}
