// The power state of the simulated machine in its registry (see vmsim/power.h).
#include "vmsim/power.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace vmsim::power {

namespace {

// Root for every key in this file: scheme values sit under Schemes, injected errors under Fault,
// and the rest directly here, so deleting this tree returns the state to its defaults.
constexpr wchar_t kRoot[] = L"Software\\Velmora\\Simulator\\Power";

// The text has 32 hex digits, 4 hyphens and 2 braces, so 38 characters plus the terminator fit the
// 40 reserved. ParseGuid reads this same layout, so the two formats must change together.
std::wstring GuidText(const GUID &g) {
    wchar_t text[40];
    std::swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseGuid(const wchar_t *text, GUID *out) {
    unsigned long d1;
    unsigned d2, d3, b[8];
    // All 11 fields must convert before anything is stored, so a malformed string leaves *out
    // untouched.
    if (std::swscanf(text, L"{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                     &b[4], &b[5], &b[6], &b[7]) != 11)
        return false;
    out->Data1 = d1;
    out->Data2 = static_cast<unsigned short>(d2);
    out->Data3 = static_cast<unsigned short>(d3);
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

// The scheme GUID is part of the path, which keeps the same setting separate for each scheme.
std::wstring SettingKey(const GUID &scheme, const GUID &subgroup, const GUID &setting) {
    return std::wstring(kRoot) + L"\\Schemes\\" + GuidText(scheme) + L"\\" + GuidText(subgroup) + L"\\" +
           GuidText(setting);
}

// A missing key, a missing value and a value of another registry type all give false, which
// callers turn into their own default.
bool ReadDword(const std::wstring &key, const wchar_t *name, DWORD *value) {
    DWORD size = sizeof(DWORD);
    return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &size) ==
           ERROR_SUCCESS;
}

DWORD WriteDword(const std::wstring &key, const wchar_t *name, DWORD value) {
    HKEY h;
    LONG err = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (err != ERROR_SUCCESS)
        return static_cast<DWORD>(err);
    err = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(h);
    return static_cast<DWORD>(err);
}

// Fallback for settings that were never written. It ignores the scheme: brightness gives 100 on AC
// and 50 on DC under any scheme, and false means the setting has no default.
bool DefaultIndex(Line line, const GUID &subgroup, const GUID &setting, DWORD *value) {
    if (!IsEqualGUID(subgroup, kDisplaySubgroup))
        return false;
    if (IsEqualGUID(setting, kDisplayBrightness)) {
        *value = line == Line::Ac ? 100 : 50;
        return true;
    }
    if (IsEqualGUID(setting, kAdaptiveBrightness)) {
        *value = 0;
        return true;
    }
    return false;
}

const wchar_t *IndexName(Line line) { return line == Line::Ac ? L"ACSettingIndex" : L"DCSettingIndex"; }

}  // namespace

DWORD readIndex(Line line, const GUID &scheme, const GUID &subgroup, const GUID &setting, DWORD *value) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    // A stored value wins over the default. The lines are looked up separately, so after an AC
    // write of 30 alone, DC brightness still reads 50.
    if (ReadDword(SettingKey(scheme, subgroup, setting), IndexName(line), value))
        return ERROR_SUCCESS;
    return DefaultIndex(line, subgroup, setting, value) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD writeIndex(Line line, const GUID &scheme, const GUID &subgroup, const GUID &setting, DWORD value) {
    return WriteDword(SettingKey(scheme, subgroup, setting), IndexName(line), value);
}

// Falls back to the balanced scheme when the value is absent or its text does not parse.
GUID activeScheme() {
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    GUID g;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRoot, L"ActiveScheme", RRF_RT_REG_SZ, nullptr, text, &size) ==
            ERROR_SUCCESS &&
        ParseGuid(text, &g))
        return g;
    return kBalancedScheme;
}

DWORD setActiveScheme(const GUID &scheme) {
    HKEY h;
    LONG err = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (err != ERROR_SUCCESS)
        return static_cast<DWORD>(err);
    std::wstring text = GuidText(scheme);
    // The REG_SZ size is in bytes and includes the terminator: (38 + 1) * 2 = 78 with Windows'
    // 2-byte wchar_t.
    err = RegSetValueExW(h, L"ActiveScheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    if (err != ERROR_SUCCESS)
        return static_cast<DWORD>(err);
    // The count rises only after the scheme is stored, and also when the same scheme is set again.
    return WriteDword(kRoot, L"Applied", appliedCount() + 1);
}

DWORD appliedCount() {
    DWORD n = 0;
    return ReadDword(kRoot, L"Applied", &n) ? n : 0;
}

// Without a stored status the machine counts as on AC (1).
BYTE acLineStatus() {
    DWORD v = 1;
    if (!ReadDword(kRoot, L"ACLineStatus", &v))
        v = 1;
    return static_cast<BYTE>(v);
}

bool setACLineStatus(BYTE status) { return WriteDword(kRoot, L"ACLineStatus", status) == ERROR_SUCCESS; }

bool setFault(const wchar_t *function, DWORD error) {
    std::wstring key = std::wstring(kRoot) + L"\\Fault";
    if (error == 0) {
        HKEY h;
        // Error 0 removes the fault; with no Fault key there is nothing to remove, and that counts
        // as success.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS)
            return true;
        RegDeleteValueW(h, function);
        RegCloseKey(h);
        return true;
    }
    return WriteDword(key, function, error) == ERROR_SUCCESS;
}

DWORD fault(const wchar_t *function) {
    DWORD v = 0;
    return ReadDword(std::wstring(kRoot) + L"\\Fault", function, &v) ? v : 0;
}

// Removes only the injected errors; schemes, line status and the applied count stay.
void clearFaults() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kRoot) + L"\\Fault").c_str()); }

void reset() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRoot); }

}  // namespace vmsim::power
