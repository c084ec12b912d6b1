// The texts the status pages build from library values, kept apart from the windows so
// that each rule can be checked with a table.
#pragma once

#include <string>

namespace statustext {

// Module names are put together in a buffer of this many wide characters (the text is
// cut to one less).
constexpr size_t kModuleNameChars = 260;

// The module name of the device information page from the BIOS customer id, the main
// INI's [PROJECT] HARD_TYPE and CUSTOM_CODE. Customer id "_D" (exactly): the hardware
// type text itself, then "_" and the code when there is one. Any other customer id: the
// module of that hardware type (compared without regard to case), then "_" and the code
// when there is one; false (the field keeps what it shows) for an unknown hardware type.
bool ModuleName(const std::wstring& customerId, const std::wstring& hardType, const std::wstring& customCode,
                std::wstring* name);

// The location page's accelerometer and temperature rows: "X=%f Y=%f Z=%f" and
// "%.2f ℃", or the failure texts (the accelerometer's also when an axis is not finite or
// beyond 1000 g either way: no sensor reports that).
std::wstring GSensorText(bool ok, double x, double y, double z);
std::wstring TemperatureText(bool ok, float celsius);
// The location page's position: the second text (latitude), a blank and a line feed,
// then the first (longitude); 8-bit texts widened with the ANSI code page, the whole cut
// to 259 characters. Null texts count as empty.
std::wstring PositionText(const char* first, const char* second);

// The vehicle page's values: the leading decimal integer of a library text ("%d"), a
// number with a unit ("%d L", "%d ℃"), the battery voltage from millivolts ("%.2f V"),
// and the dash texts a failed query leaves ("-", "- L", "- ℃", "- V").
std::wstring LeadingIntegerText(const char* text);
std::wstring UnitText(bool ok, long value, const wchar_t* unit);
std::wstring BatteryText(bool ok, int millivolts);

}  // namespace statustext
