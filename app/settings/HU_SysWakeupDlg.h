// The wake-up page: switches wake on the RTC alarm on and off and stores the alarm time
// (hour, minute, second). The wake-on-SMS controls are always shown unavailable. After a
// new alarm time is stored the hot-key window is asked to re-read it (its suspend wake
// timer) through the refresh that the program installs. The wake switch and the alarm read
// after it are switch work (SwitchWork.h): the page stays usable with the switch, Save and
// the time fields disabled until the result comes.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Quorlan.h"
#include "Wendrak.h"

#include <functional>

// How the page asks the hot-key window to re-read the RTC alarm (CTrayWnd::GetRTCSetting);
// the program installs it when the hot-key window is created, null removes it.
void SetRtcSettingRefresh(std::function<void()> refresh);

class HU_SysWakeupDlg : public CPageFrame {
public:
    HU_SysWakeupDlg();
    ~HU_SysWakeupDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    // Enter in a time field must not end the page (the typed time would be lost).
    void OnOK() override;

    void OnClicked_SyswakeupHome();
    void OnClicked_SyswakeupRtc();
    void OnClicked_SyswakeupRtcSave();
    void OnSetfocus_TimeField();

    // A time field's text as a number no greater than `max`: an empty field is 0; digits
    // (after optional white space and a '+') and nothing after them; false otherwise.
    static bool ParseTimeField(const wchar_t* text, unsigned long max, unsigned char* value);
    // The longest text a time field may hold.
    static constexpr int kFieldChars = 259;

    CQuorlan m_quorlan;
    CWendrak m_wendrak;
    CMyBitmapButton m_home, m_rtc, m_rtcContent, m_save, m_sms, m_smsContent, m_smsText, m_smsTextSave;
    CEdit m_hour, m_minute, m_second, m_smsEdit, m_smsEdit2;
    CStatic m_smsLabel;
    int m_bRtc = 0;      // 1: wake on the RTC alarm is on
    BOOL m_bWow64 = FALSE;

private:
    struct RtcTime {
        unsigned char hour = 0, minute = 0, second = 0;
    };
    // The EC reads the page shows when it opens, made on a worker while its window is made
    // (another user may keep the EC for seconds).
    struct OpeningValues {
        LibraryRead<int> rtc;
        LibraryRead<RtcTime> rtcTime;  // made when wake on the RTC alarm is on
        LibraryRead<int> wwanPower;
    };
    OpeningReads<OpeningValues> m_openingReads;
    std::optional<OpeningValues> m_opening;  // taken in OnInitDialog, dropped at its end

    void GetWakeupRtcStatus();
    // Shows the stored alarm: from `taken` when a worker read it, else read here.
    void GetWakeupRtcSetting(LibraryRead<RtcTime>* taken = nullptr);
    void GetWakeupSmsStatus();
    void ShowRtcState();
    // While the wake switch runs: the switch, Save and the time fields disabled.
    void DisableWhileSwitching();
    // The three fields, parsed; false (and the message shown) when one is not a time.
    bool ReadTimeFields(unsigned char* hour, unsigned char* minute, unsigned char* second);
};
