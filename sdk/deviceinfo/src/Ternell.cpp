// Device information: model, BIOS/EC/board versions, customer code and the
// COM port of a serial device.
#include "Ternell.h"

#include "hwaccess/LibraryFrame.h"
#include "hwaccess/Trace.h"

#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace {

// Answers questions about the computer from values under one registry key, two EC bytes and the
// SetupAPI device list. The text methods read through ReadBiosString, and those with a raw buffer
// finish in CopyText; an unreadable value ends as empty text, not as a failure. The model is
// worked out from the BIOS version on each call and decides which value holds the board version.
// m_winIoReady follows the object's port-I/O reference and selects the source in
// vDI_ECVersionNumber, while m_lastError keeps a failure code for getLastErrorNumber.
const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";

// Device classes the COM-port lookup searches.
const GUID kClassModem = {0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
const GUID kClassPorts = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

const wchar_t kSierraModem[] = L"Sierra Wireless WWAN Modem";

struct ModelPrefix {
    wchar_t prefix[260];
    int model;
};

// vDI_ModelType compares exactly three characters, so a prefix of another length would not match a
// normal BIOS version. The numbers are cast to ModelType and must agree with that enum.
const ModelPrefix kModelTable[8] = {
    {L"JQD", 1}, {L"JQF", 2}, {L"KQC", 3}, {L"KQD", 4},
    {L"KQG", 5}, {L"JVA", 6}, {L"JZB", 7}, {L"KYB", 8},
};

using hwaccess::Trace;

// Converts to UTF-8 for Trace. The length is passed explicitly, so the count n includes no
// terminator; a failed conversion gives n = 0 and an empty string.
std::string Narrow(const std::wstring &text) {
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n,
                            nullptr, nullptr);
    return out;
}

// Reads a REG_SZ value of the BIOS key: returns the Windows error code and
// the text up to its terminator (the registry does not promise one).
LONG ReadBiosString(const wchar_t *name, std::wstring &out) {
    HKEY key;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBiosKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD type = 0, size = 0;
    // With no data buffer this call fetches just the type and the size in bytes, so a wrong type
    // is refused before anything is allocated.
    rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type != REG_SZ)
        rc = ERROR_UNSUPPORTED_TYPE;
    if (rc != ERROR_SUCCESS) {
        RegCloseKey(key);
        return rc;
    }
    // Room for a terminator of our own behind whatever the value holds.
    size_t chars = size / sizeof(wchar_t) + 1;
    // A 10-byte value gives chars = 6: five characters for the data and one for the terminator.
    // The nothrow form returns null, so the key can still be closed on that path.
    wchar_t *data = new (std::nothrow) wchar_t[chars];
    if (!data) {
        RegCloseKey(key);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::wmemset(data, 0, chars);
    // Keeps the last element out of the registry's reach. If the value has grown since the size
    // was queried, the second read fails with ERROR_MORE_DATA and out stays unchanged.
    DWORD readSize = static_cast<DWORD>((chars - 1) * sizeof(wchar_t));
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &readSize);
    if (rc == ERROR_SUCCESS && type != REG_SZ)
        rc = ERROR_UNSUPPORTED_TYPE;
    if (rc == ERROR_SUCCESS) {
        data[chars - 1] = L'\0';
        // Copies up to the first zero, so anything stored behind an embedded terminator is
        // dropped.
        out.assign(data);
    }
    delete[] data;
    RegCloseKey(key);
    return rc;
}

// Writes out on success alone, so callers set it to 0 beforehand and get 0 for a missing value or
// one that is not a four-byte REG_DWORD.
bool ReadBiosNumber(const wchar_t *name, DWORD &out) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBiosKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return false;
    out = value;
    return true;
}

// Copies text into a caller's buffer of CTernell::kTextChars characters:
// only the text and its terminator are written, a longer text is cut.
void CopyText(const std::wstring &text, wchar_t *buffer) {
    size_t n = text.size();
    // The terminator needs one place: a text of 2048 characters is cut to 2047.
    if (n > static_cast<size_t>(CTernell::kTextChars - 1))
        n = CTernell::kTextChars - 1;
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
}

inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The number of a port name "COM<n>" with one or two digits; -1 for anything else.
int ParseComPortName(const std::wstring &name) {
    // Four or five characters leave room for one or two digits after the prefix, whose case is
    // ignored. "COM12" gives 1 * 10 + 2 = 12; "COM100" is too long and gives -1.
    if (name.size() < 4 || name.size() > 5 || _wcsnicmp(name.c_str(), L"COM", 3) != 0)
        return -1;
    if (!IsDigit(name[3]))
        return -1;
    int number = name[3] - L'0';
    if (name.size() == 5) {
        if (!IsDigit(name[4]))
            return -1;
        number = number * 10 + (name[4] - L'0');
    }
    return number;
}

// The number behind a description in a friendly name "<description> (COM<n>)"
// (one or two digits, not followed by a further digit); -1 when the text at
// `after` is not of that form.
int ParseFriendlyComNumber(const wchar_t *after) {
    // The prefix is five characters long, which is why the digits start at after + 5.
    if (std::wcsncmp(after, L" (COM", 5) != 0)
        return -1;
    const wchar_t *digits = after + 5;
    if (!IsDigit(digits[0]))
        return -1;
    int number = digits[0] - L'0';
    // Each character is looked at only after the one before it proved to be a digit, so the scan
    // cannot run past the terminator. " (COM12)" gives 12, " (COM123)" gives -1.
    if (IsDigit(digits[1])) {
        if (IsDigit(digits[2]))
            return -1;
        number = number * 10 + (digits[1] - L'0');
    }
    return number;
}

// A position past the end gives a space, so a one-digit name such as "COM3" can be traced at index
// 4; characters outside printable ASCII become '?'.
char TraceChar(const std::wstring &text, size_t pos) {
    if (pos >= text.size())
        return ' ';
    wchar_t c = text[pos];
    return (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

CTernell::CTernell() : m_lastError(0), m_winIoReady(CWinIOUtility::InitWinIo()) {}

// The flag starts as false because the new object holds no reference yet; the source's flag must
// not simply be copied, since each object gives its own reference back in the destructor.
CTernell::CTernell(const CTernell &other) : m_lastError(other.m_lastError), m_winIoReady(false) {
    hwaccess::CopyPortReference(m_winIoReady, other.m_winIoReady);
}

CTernell::~CTernell() { CWinIOUtility::UninitWinIo(m_winIoReady); }

CTernell &CTernell::operator=(const CTernell &other) {
    if (this != &other) {
        m_lastError = other.m_lastError;
        hwaccess::CopyPortReference(m_winIoReady, other.m_winIoReady);
    }
    return *this;
}

bool CTernell::Initialize() {
    m_winIoReady = CWinIOUtility::InitWinIo();
    return true;
}

bool CTernell::Uninitialize() {
    CWinIOUtility::UninitWinIo(m_winIoReady);
    return true;
}

int CTernell::getLastErrorNumber() { return m_lastError; }

// Returns the Windows error code and leaves biosVersion as it was on failure. It does not touch
// m_lastError, so callers pass an empty string and treat a failure as an empty version.
int CTernell::vDI_BIOSVersionString(std::wstring &biosVersion) {
    std::wstring value;
    LONG rc = ReadBiosString(L"BIOSVersion", value);
    if (rc == ERROR_SUCCESS)
        biosVersion = value;
    return static_cast<int>(rc);
}

CTernell::ModelType CTernell::vDI_ModelType() {
    std::wstring bios;
    vDI_BIOSVersionString(bios);
    // Position 0 is valid even for an empty string, so a short or unreadable version gives a short
    // prefix, matches no row and ends as MODEL_UNKNOWN.
    std::wstring prefix = bios.substr(0, 3);
    for (const ModelPrefix &row : kModelTable) {
        if (prefix == row.prefix)
            return static_cast<ModelType>(row.model);
    }
    return MODEL_UNKNOWN;
}

int CTernell::vDI_BIOSVersion(wchar_t *buffer) {
    if (!buffer) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    std::wstring bios;
    vDI_BIOSVersionString(bios);
    CopyText(bios, buffer);
    return 1;
}

int CTernell::vDI_CustomerID(std::wstring &customerId) {
    customerId.clear();
    vDI_BIOSVersionString(customerId);
    // Six characters are the least for which index 5 exists. "KQD12AB9" gives "AB", and "KQD12A"
    // gives "A".
    if (customerId.size() < 6)
        customerId.clear();
    else
        customerId = customerId.substr(5, 2);
    Trace("%s\n", Narrow(customerId).c_str());
    return 1;
}

int CTernell::vDI_ECVersion(wchar_t *buffer) {
    if (!buffer) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    // A number that cannot be read stays 0, so with both missing the text is "0000".
    DWORD major = 0, minor = 0;
    ReadBiosNumber(L"ECFirmwareMajorRelease", major);
    Trace("ECFirmware ECFirmwareMajorRelease : 0x%02x.", static_cast<unsigned>(major));
    ReadBiosNumber(L"ECFirmwareMinorRelease", minor);
    Trace("ECFirmwareMinorRelease = 0x%02x\n", static_cast<unsigned>(minor));
    // Each release is one byte (as vDI_ECVersionNumber gives it): two digits.
    wchar_t text[8];
    // The masks keep each part at two digits: 0x112 is written as "12". Four digits and the
    // terminator fit into the eight characters.
    std::swprintf(text, 8, L"%02x%02x", static_cast<unsigned>(major & 0xFF),
                  static_cast<unsigned>(minor & 0xFF));
    CopyText(text, buffer);
    return 1;
}

int CTernell::vDI_ECVersionNumber(unsigned char *major, unsigned char *minor) {
    if (!major || !minor) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (m_winIoReady) {
        // Must come before the two reads, and the check after both, so that the outcome covers
        // this pair and not an earlier access.
        hwaccess::ClearECUnavailable();
        unsigned ma = CWinIOUtility::ReadECByte(hwaccess::ec::FIRMWARE_MAJOR);
        unsigned mi = CWinIOUtility::ReadECByte(hwaccess::ec::FIRMWARE_MINOR);
        // One check covers both bytes; on failure both outputs become 0, so the caller never gets
        // half a version.
        if (!hwaccess::ECTransactionsDone(m_lastError)) {
            *major = *minor = 0;
            return 0;
        }
        *major = static_cast<unsigned char>(ma);
        *minor = static_cast<unsigned char>(mi);
        return 1;
    }
    DWORD ma = 0, mi = 0;
    ReadBiosNumber(L"ECFirmwareMajorRelease", ma);
    ReadBiosNumber(L"ECFirmwareMinorRelease", mi);
    *major = static_cast<unsigned char>(ma & 0xFF);
    *minor = static_cast<unsigned char>(mi & 0xFF);
    return 1;
}

int CTernell::vDI_SystemPCBVersion(wchar_t *buffer) {
    if (!buffer) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    // An unreadable BIOS version gives model 0, which leads to BaseBoardVersion below.
    int model = vDI_ModelType();
    Trace("ModelType = %d\n", model);
    std::wstring text;
    ReadBiosString(model == 7 || model == 8 ? L"SystemSKU" : L"BaseBoardVersion", text);
    CopyText(text, buffer);
    return 1;
}

bool CTernell::FindDeviceComPort(const GUID *deviceClass, bool interfaces, wchar_t *description,
                                 std::wstring &portName) {
    // With the interface flag SetupAPI takes the GUID as an interface class, without it as a setup
    // class. The modem lookup passes a setup class and therefore false.
    DWORD flags = DIGCF_PRESENT | (interfaces ? DIGCF_DEVICEINTERFACE : 0);
    HDEVINFO set = SetupDiGetClassDevsW(deviceClass, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    static const GUID kNullGuid = {};
    bool found = false;
    SP_DEVINFO_DATA device;
    // SetupAPI checks this size, and the enumeration fails if it is not set first.
    device.cbSize = sizeof device;
    // Stops at the first device whose description matches and whose port name can be read; a match
    // without a readable name does not end the search.
    for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        if (IsEqualGUID(device.ClassGuid, kNullGuid))
            continue;
        wchar_t desc[256 + 1] = {};  // 512 bytes for the value, one more for our terminator
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr,
                                               reinterpret_cast<BYTE *>(desc), 512, nullptr))
            continue;
        desc[256] = L'\0';
        // The whole description must match, apart from case, unlike the substring search used for
        // the ports class.
        if (_wcsicmp(desc, description) != 0)
            continue;
        // Opens the device's hardware key, where the PortName value is kept. The failure value is
        // INVALID_HANDLE_VALUE, not null as with many other handles.
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE || !key)
            continue;
        wchar_t port[260 + 1] = {};  // 520 bytes for the value
        DWORD type = 0, size = 520;
        LONG rc = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(port),
                                   &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        port[260] = L'\0';
        portName = port;
        found = true;
    }
    // Every path through the loop uses continue rather than return, so the device list is released
    // here in each case.
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

int CTernell::vDI_ModuleSerialPortNumber(wchar_t *description) {
    if (!description) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return -1;
    }
    // This one description, compared exactly, is looked up in the modem class through its PortName
    // value; other descriptions go through the friendly names of the ports class below.
    if (std::wcscmp(description, kSierraModem) == 0) {
        std::wstring portName;
        if (!FindDeviceComPort(&kClassModem, false, description, portName)) {
            Trace("Sierra Wireless WWAN Modem NOT FOUND!!!!!\n");
            return -1;
        }
        Trace("%s: %s\n", Narrow(description).c_str(), Narrow(portName).c_str());
        // Indexes 3 and 4 are where the digits stand after "COM".
        Trace("firstC = %c: SecondC = %c\n", TraceChar(portName, 3), TraceChar(portName, 4));
        return ParseComPortName(portName);
    }

    HDEVINFO set = SetupDiGetClassDevsW(&kClassPorts, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return -1;
    int result = -1;
    size_t length = std::wcslen(description);
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t friendly[260 + 1];
        std::wmemset(friendly, 0, 261);
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                               reinterpret_cast<BYTE *>(friendly),
                                               260 * sizeof(wchar_t), nullptr))
            continue;
        friendly[260] = L'\0';
        // Finds the description anywhere in the name, with case significant, but the port suffix
        // must follow directly. "USB Serial" in "USB Serial Port (COM3)" leaves " Port (COM3)" and
        // is not accepted.
        const wchar_t *match = std::wcsstr(friendly, description);
        if (!match)
            continue;
        int number = ParseFriendlyComNumber(match + length);
        // A match without a usable number is skipped, so it does not overwrite a number found
        // earlier.
        if (number >= 0)
            result = number;  // the last matching device wins
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}
