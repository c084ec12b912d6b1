// The power-management page: ignition (ACC) handling, the supply system, the start-up
// and shut-down voltage pair (edited in the voltage pickers) and the power-on and
// power-off delays, all held in the EC and read again at every opening. Two shapes by
// model: the HX family (HX4400, LP3800_L) and the LP5120 family (LP5120, LP5110).
// A switch that makes verified EC switches, with the reads after it (the ACC detection, the
// sensor mode, the power button, the delay switches, the supply system, the power-off
// delay), is switch work (SwitchWork.h: an EC that never shows its status makes it take
// many seconds): the page stays usable with its switches disabled, and what the work read
// is then shown as before.
#pragma once

#include "BitComboBox.h"
#include "HU_SysPowerMgtVSetDlg.h"
#include "OpeningReads.h"
#include "PageFrame.h"
#include "Quorlan.h"

#include <functional>
#include <optional>
#include <string>

class HU_SysPowerMgtDlg : public CPageFrame {
public:
    HU_SysPowerMgtDlg();
    ~HU_SysPowerMgtDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DestroyChildPages() override;

    void OnClicked_SyspowerHome();
    void OnClicked_SyspowerAccDetect();
    void OnClicked_SyspowerAccSensorMode();
    void OnClicked_SyspowerPowerbtn();
    void OnClicked_SyspowerPoweronDelay();
    void OnClicked_SyspowerPoweroffDelay();
    void OnSelchange_SyspowerInputvoltageCombo();
    void OnSelchange_SyspowerOnDelayCombo();
    void OnSelchange_SyspowerOffDelayCombo();
    void OnClicked_SyspowerSsvoltageSet();
    LRESULT OnRefreshSysPowerDlg();
    // A voltage picker's Save read the pair of the page's supply system again after writing
    // it (on the switch worker): the refresh that follows takes those reads.
    void OfferThresholdReads(const LibraryRead<float>& start, const LibraryRead<float>& shut);

    // The page's view of the hardware.
    CQuorlan m_quorlan;
    int inputVoltage = 0;      // volts: 9, 12, 24, 36, 48 as read; 0 unread or failed
    int inputVoltageCur = 0;   // list position shown
    int m_startV = 0, m_shutdownV = 0;  // tenths, for the summary
    bool m_ssKnown = false;    // both thresholds were read
    int powerOnDelayCur = 1, powerOnDelayPos = 0;
    int powerOffDelayCur = 1, powerOffDelayPos = 0;

    CMyBitmapButton m_home, m_accDetect, m_accStatus, m_accStatusDisable, m_accSensorMode, m_powerBtn;
    CMyBitmapButton m_inputLabel, m_ssLabel, m_ssSet, m_powerOn, m_powerOnDisable, m_powerOff, m_powerOffDisable;
    CBitComboBox m_inputCombo, m_onDelayCombo, m_offDelayCombo;
    CStatic m_inputText, m_ssText, m_onDelayText, m_offDelayText;

    // Kept for the program, shared by every instance of the page (set again by every
    // initialisation before use).
    static int m_hard_type;  // 0..4; -1 when HARD_TYPE names no model
    static int m_bAcc_Detect, m_bAccStatus, m_bAcc_Sensor_mode, m_bPowerBtn;
    static int m_bPowerOnDelay, m_bPowerOffDelay;
    // The picker of each supply system the page opened last (12, 24, 36, 48 V).
    static HU_SysPowerMgtVSetDlg* p_VSetDlg[4];

    bool IsHxFamily() const { return m_hard_type == 0 || m_hard_type == 1; }
    bool IsLpFamily() const { return m_hard_type == 3 || m_hard_type == 4; }
    bool Gate() const { return IsHxFamily() ? m_bAcc_Detect != 0 : m_bAcc_Sensor_mode != 0; }
    bool IsPickerVoltage(int volts) const;
    // The summary text as shown ("23.5V - 21.0V").
    std::wstring SummaryText() const;

    // What the page reads when it opens, in its order, for the model it was read for: the
    // HX family the ACC detection (hard type 1 only) and status, the LP5120 family the
    // sensor mode and power button; then both delay switches, the supply system, the
    // start and shut-down pair of a picker voltage, and both delays. Nothing for a model
    // the page does not know.
    struct OpeningValues {
        int hardType = -1;
        LibraryRead<int> accDetect, accStatus, accSensorMode, powerButton, onTimer, offTimer, inputVolts;
        LibraryRead<float> start, shut;
        LibraryRead<unsigned> onDelay, offDelay;
    };
    static OpeningValues ReadOpeningValues(CQuorlan& quorlan, int hardType);
    // Parts of those reads, made in this order: the ACC detection, the ACC status, the sensor
    // mode and power button, both delay switches, the supply system with the pair of a picker
    // supply (for the model of `values.hardType`), both delays.
    static constexpr unsigned kReadAccDetect = 1, kReadAccStatus = 2, kReadLpSwitches = 4, kReadDelaySwitches = 8,
                              kReadSupply = 16, kReadDelays = 32;
    static void ReadParts(CQuorlan& quorlan, unsigned parts, OpeningValues& values);
    static bool IsPickerVoltageFor(int hardType, int volts);

    // Entry texts of the lists.
    static const wchar_t* InputEntryText(int hardType, int pos);
    static const wchar_t* PowerOnDelayText(int index);   // 1..8
    static const wchar_t* PowerOffDelayText(int index);  // 1..8

private:
    void getAccDetect();
    void getAccStatus();
    void getInputVoltage();
    void getSSVoltage();
    void ShowInputVoltage();
    void SetInputRow();
    void SetSSRow();
    void SetDelaySwitchRow(bool powerOn);
    void ShowDelaySwitch(bool powerOn);
    void ReadDelayLists();
    void ReadLpSwitches();
    void DelaySwitchClicked(bool powerOn);
    void DelaySelected(bool powerOn);
    void InvalidateControl(CWnd& wnd);
    static void ShowEnable(CWnd& wnd, bool show, bool enable);
    static void SetState(CMyBitmapButton& b, int state);
    // The sensor-mode and power-button flags are written as one combination of four calls.
    struct LpCombination {
        int sense = 0, wake = 0, button = 0, external = 0;
        bool All() const { return sense && wake && button && external; }
    };
    static LpCombination WriteLpCombination(CQuorlan& quorlan, int sense, int button);
    static void TraceLpCombination(int sense, int button, const LpCombination& written);
    // A switch (`sw`, a library call) on the switch worker with the reads of `readsTook` after
    // it when it took and of `readsRefused` when it did not; `record` traces its result, and
    // `show` shows it taking the reads as at the opening.
    void StartSwitchAndReads(std::function<int(CQuorlan&)> sw, unsigned readsTook, unsigned readsRefused,
                             std::function<void(int ok)> record, std::function<void(int ok)> show);
    // Writes the sensor mode and the power button as the page holds them, on the switch
    // worker, with the reads of `readsWritten` after a combination that took and those of
    // `readsRefused` after a refused one (a failure is told to the user); `show` then takes
    // the reads as at the opening.
    void StartLpCombination(unsigned readsWritten, unsigned readsRefused, std::function<void(bool written)> show);
    // Starts a switch's work with the page's switches and lists disabled; its result gives
    // them back what their rows show (ApplySwitchEnables).
    void StartSwitch(SwitchJob job);
    void ApplySwitchEnables();

    OpeningReads<OpeningValues> m_openingReads;
    // The worker's values while OnInitDialog or a switch's result runs (each taken once by the
    // read functions).
    std::optional<OpeningValues> m_opening;
    template <class T>
    LibraryRead<T>* Opening(LibraryRead<T> OpeningValues::*read) {
        return m_opening ? &(*m_opening.*read) : nullptr;
    }
};
