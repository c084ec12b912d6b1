// The pages of the tour and the buttons that lead to each, as a user reaches them from the
// main dialog. Ids and titles are the program's own (dialog templates and window titles).
#pragma once

#include <cwchar>
#include <string>
#include <vector>

namespace tour {

constexpr const wchar_t* kMainTitle = L"MainDlg";
constexpr int kMessageTextId = 1277;  // the message box's text

enum class StepKind {
    Click,       // click the first offered control of `controls`
    ChooseLast,  // open the first offered combo and take its last entry
};

struct Step {
    const wchar_t* window;      // title of the window that holds the control
    std::vector<int> controls;  // candidates, the first visible and enabled one is used
    StepKind kind = StepKind::Click;
    bool optional = false;      // no candidate offered: go on instead of skipping the page
    std::vector<int> unless = {};  // one of these offered already: the step is not needed
};

struct Stop {
    const wchar_t* name;                // picture name
    std::vector<Step> path;             // from the main dialog
    std::vector<const wchar_t*> titles; // the page shown at the end (any of them)
};

enum class Result { Shown, Skipped, Failed };

inline const wchar_t* ResultName(Result r) {
    return r == Result::Shown ? L"shown" : r == Result::Skipped ? L"skipped" : L"failed";
}

// The label of a run: a family name, perhaps with the model ("HX4400_model5"); it names
// the pictures, so only letters, digits and underscores.
inline bool IsRunLabel(const wchar_t* label) {
    if (!*label || wcslen(label) > 32) return false;
    for (const wchar_t* c = label; *c; ++c)
        if (!((*c >= L'A' && *c <= L'Z') || (*c >= L'a' && *c <= L'z') || (*c >= L'0' && *c <= L'9') || *c == L'_'))
            return false;
    return true;
}

// A value static that shows no value: "-", "--", "- V", "--- km/h" and the like.
inline bool IsNoValue(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    size_t dashes = 0;
    while (i < text.size() && text[i] == L'-') ++i, ++dashes;
    if (dashes == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != L' ') return false;  // "-5" is a value
    return text.find_first_of(L"0123456789", i) == std::wstring::npos;
}

inline const std::vector<Stop>& Stops() {
    static const Step settings{kMainTitle, {1004}};
    static const Step buttonsPage{L"SystemSetting", {1102}};
    static const std::vector<int> otherButtons{1148, 1149, 1150, 1151, 1152, 1246, 1247, 1248,
                                               1249, 1250, 1251, 1252, 1253, 1254};
    static const std::vector<Stop> stops{
        {L"main", {}, {kMainTitle}},
        {L"device_info", {{kMainTitle, {1001}}}, {L"DeviceInfomation"}},
        {L"vehicle", {{kMainTitle, {1002}}}, {L"VehicleStatus"}},
        {L"communication", {{kMainTitle, {1003}}}, {L"CommunicationStatus"}},
        {L"wwan_setting", {{kMainTitle, {1003}}, {L"CommunicationStatus", {1029}}}, {L"WWAN Setting"}},
        {L"location", {{kMainTitle, {1005}}}, {L"LocationStatus"}},
        {L"gps_setting", {{kMainTitle, {1005}}, {L"LocationStatus", {1068}}}, {L"LocationSetting"}},
        {L"settings", {settings}, {L"SystemSetting"}},
        {L"power", {settings, {L"SystemSetting", {1095}}}, {L"SystemPowerMgt"}},
        {L"voltage_picker",
         {settings, {L"SystemSetting", {1095}}, {L"SystemPowerMgt", {1169}}},
         {L"SystemPowerMgt12V", L"SystemPowerMgt24V", L"SystemPowerMgtLP5120_36V", L"SystemPowerMgtLP5120_48V"}},
        {L"io", {settings, {L"SystemSetting", {1097}}}, {L"SystemIOConf"}},
        {L"wakeup", {settings, {L"SystemSetting", {1099}}}, {L"SystemWakeup"}},
        {L"watchdog", {settings, {L"SystemSetting", {1098}}}, {L"SystemWatchdog"}},
        // The simulate button shows while the watchdog runs: the tour switches it on first
        // (1128), as a user would. The pop-up then holds the program in its hang until the
        // main dialog is hidden; the simulated computer records the expiry.
        {L"watchdog_simulate",
         {settings, {L"SystemSetting", {1098}}, {L"SystemWatchdog", {1128}, StepKind::Click, true, {1127}},
          {L"SystemWatchdog", {1127}}},
         {L"Watchdog Simulate"}},
        {L"brightness", {settings, {L"SystemSetting", {1101}}}, {L"SystemBrightness"}},
        {L"buttons", {settings, buttonsPage}, {L"SystemProgramButton"}},
        // The editor belongs to a button bound to "User Defined Command": on the 18-button
        // models the second Fn set shows two such rows; elsewhere the tour binds the first
        // row to it, as a user would.
        {L"button_editor",
         {settings, buttonsPage,
          {L"SystemProgramButton", {1233}, StepKind::Click, true},
          {L"SystemProgramButton", {1213, 1214, 1215, 1216, 1217, 1237, 1238, 1239, 1240, 1241, 1242, 1243, 1244, 1245},
           StepKind::ChooseLast, true, otherButtons},
          {L"SystemProgramButton", otherButtons}},
         {L"SystemProgramButtonOther"}},
    };
    return stops;
}

}  // namespace tour
