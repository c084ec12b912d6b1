/*
 * Turns library readings and settings into display texts, without windows or kept state. A failed
 * reading comes in as a false flag and gives a fixed text in place of a number. The wide buffers
 * are formatted one place short and terminated by hand, since _snwprintf adds no terminator to a
 * text that fills its limit.
 */
#include "StatusTexts.h"

#include <shellcore/mainini.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace statustext {

namespace {
// Module of each HardType, by its index.
const wchar_t* const kModules[] = {L"HX4400", L"RN344_L", L"RN344_H", L"RK208", L"RN208"};

// An acceleration a vehicle computer's sensor can report, in g: finite and within
// kMaxAccelerationG either way (far beyond any shock the computer itself survives).
constexpr double kMaxAccelerationG = 1000.0;
bool IsAcceleration(double g) { return std::isfinite(g) && std::fabs(g) <= kMaxAccelerationG; }
}  // namespace

bool ModuleName(const std::wstring& customerId, const std::wstring& hardType, const std::wstring& customCode,
                std::wstring* name) {
    std::wstring text;
    if (customerId == L"_D") {
        text = hardType;
    } else {
        int type = mainini::HardTypeFromText(hardType);
        // Returning here leaves *name untouched. The table's order must match the indexes
        // HardTypeFromText returns.
        if (type < 0 || type >= static_cast<int>(sizeof kModules / sizeof kModules[0])) return false;
        text = kModules[type];
    }
    // For example, index 3 with code "A1" gives "RK208_A1".
    if (!customCode.empty()) text += L"_" + customCode;
    if (text.size() > kModuleNameChars - 1) text.resize(kModuleNameChars - 1);
    *name = text;
    return true;
}

std::wstring GSensorText(bool ok, double x, double y, double z) {
    // A reading with an axis that is no acceleration is no reading.
    if (!ok || !IsAcceleration(x) || !IsAcceleration(y) || !IsAcceleration(z)) return L"Get gsensor value failed.";
    // The range check keeps this short: "-1000.000000" is 12 characters, so three axes and their
    // labels need at most 44.
    wchar_t text[260];
    _snwprintf(text, 259, L"X=%f Y=%f Z=%f", x, y, z);
    text[259] = L'\0';
    return text;
}

std::wstring TemperatureText(bool ok, float celsius) {
    if (!ok) return L"Get temperature sensor value failed.";
    wchar_t text[64];
    _snwprintf(text, 63, L"%.2f \u2103", static_cast<double>(celsius));
    text[63] = L'\0';
    return text;
}

std::wstring PositionText(const char* first, const char* second) {
    char text[260];
    // The arguments swap places: first "113.5" and second "22.6" give "22.6", a blank, a line
    // feed, then "113.5".
    std::snprintf(text, sizeof text, "%s \n%s", second ? second : "", first ? first : "");
    wchar_t wide[260] = L"";
    int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 260);
    if (n <= 0) return L"";
    wide[259] = L'\0';
    return wide;
}

std::wstring LeadingIntegerText(const char* text) {
    // Parsing ends at the first character that is no digit: "12.7" gives 12. Null, or a text
    // without a leading number, gives 0.
    long value = text ? std::strtol(text, nullptr, 10) : 0;
    return std::to_wstring(static_cast<int>(value));
}

std::wstring UnitText(bool ok, long value, const wchar_t* unit) {
    if (!ok) return std::wstring(L"- ") + unit;
    return std::to_wstring(static_cast<int>(value)) + L" " + unit;
}

std::wstring BatteryText(bool ok, int millivolts) {
    if (!ok) return L"- V";
    wchar_t text[64];
    // Dividing by 1000.0 keeps the fraction: 12600 gives "12.60 V".
    _snwprintf(text, 63, L"%.2f V", millivolts / 1000.0);
    text[63] = L'\0';
    return text;
}

}  // namespace statustext
