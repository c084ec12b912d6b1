/*
 * Publishes the simulated computer's BIOS and EC firmware identity in the registry. The version
 * text and model entry are settled first, then the key is opened and the values go through two
 * small typed setters. Input comes as plain arguments, so the caller reads the machine state
 * beforehand. A value that fails does not stop the others; it turns the result false.
 */
#include "bios.h"

#include <cstdio>
#include <string>

#include "models.h"

namespace vmsim {

namespace {

const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";

// Going through unsigned char keeps bytes above 0x7F positive, so 0xE9 becomes U+00E9. Null gives
// an empty string.
std::wstring widen(const char *s) {
    std::wstring w;
    for (; s && *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
}

bool setString(HKEY key, const wchar_t *name, const std::wstring &value) {
    // REG_SZ sizes are in bytes and include the terminator: "A00" takes (3 + 1) * 2 = 8.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool setDword(HKEY key, const wchar_t *name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

}  // namespace

bool writeBiosValues(uint32_t model, const char *customer, uint8_t ecMajor, uint8_t ecMinor) {
    char bios[64];
    const ModelInfo *m = modelInfo(model);
    if (!biosVersion(model, customer, bios, sizeof bios)) {
        // No model: a version that matches no known prefix.
        char cc[3] = {customer && customer[0] ? customer[0] : '0',
                      customer && customer[0] && customer[1] ? customer[1] : '0', 0};
        std::snprintf(bios, sizeof bios, "VMSR1%sV1.08", cc);
    }
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBiosKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring board = widen(m ? m->board : "A00");
    bool ok = setString(key, L"BIOSVersion", widen(bios));
    // The setter stands before "&& ok" so that it still runs after an earlier failure.
    ok = setString(key, L"BIOSVendor", L"Velmora Simulated Firmware") && ok;
    ok = setString(key, L"SystemSKU", board) && ok;
    ok = setString(key, L"BaseBoardVersion", board) && ok;
    ok = setString(key, L"SystemProductName", widen(m ? m->name : "Simulated vehicle computer")) && ok;
    ok = setDword(key, L"ECFirmwareMajorRelease", ecMajor) && ok;
    ok = setDword(key, L"ECFirmwareMinorRelease", ecMinor) && ok;
    RegCloseKey(key);
    return ok;
}

}  // namespace vmsim
