/*
 * Keeps simulated devices and device interfaces as plain registry keys under HKEY_LOCAL_MACHINE.
 * Adding a device clears its old key and writes the values anew, and listing walks the same three
 * key levels back into Device structs, so both sides must agree on value names and types. Removal
 * deletes one subtree and then prunes parents that have become empty. Interfaces live in a
 * separate tree, under a key name derived from their symbolic link. No state is held in memory:
 * each call opens and closes its own keys, and the functions that write or delete return a Windows
 * error code, 0 for success.
 */
#include "simdevices/SimDevices.h"

#include <windows.h>

#include <cwchar>

namespace simdev {

// A const at namespace scope has internal linkage by default; the extern declarations in the
// header make these three visible to other sources.
const wchar_t kClassModem[] = L"{4D36E96D-E325-11CE-BFC1-08002BE10318}";
const wchar_t kClassPorts[] = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
const wchar_t kClassNet[] = L"{4D36E972-E325-11CE-BFC1-08002BE10318}";

namespace {

// Both roots are relative to HKEY_LOCAL_MACHINE and carry no trailing backslash, so code that
// appends a key name adds the separator.
const wchar_t kEnumRoot[] = L"System\\CurrentControlSet\\Enum";
const wchar_t kClassesRoot[] = L"System\\CurrentControlSet\\Control\\DeviceClasses";

// The size is in bytes and includes the terminator: L"USB" is stored as (3 + 1) * 2 = 8 bytes.
long SetString(HKEY key, const wchar_t *name, const std::wstring &value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Each string gets its own terminator and one more ends the list: {"A", "BC"} becomes A 0 B C 0 0,
// six characters or 12 bytes. An empty string in the middle would look like the end of the list to
// GetMultiString.
long SetMultiString(HKEY key, const wchar_t *name, const std::vector<std::wstring> &values) {
    std::wstring data;
    for (const std::wstring &v : values) {
        data += v;
        data.push_back(L'\0');
    }
    data.push_back(L'\0');
    return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

// Creates missing parent keys as well, and opens the key if it already exists. On success the
// caller must close the handle.
long CreateKey(const std::wstring &path, HKEY *key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key, nullptr);
}

// Deletes `path` when it has neither subkeys nor values.
void DeleteIfEmpty(const std::wstring &path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0, values = 0;
    LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    // The value count matters because RegDeleteKeyW refuses a key with subkeys but would delete
    // one that still holds values.
    if (rc == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

// A key that is missing at either step counts as deleted. That covers a path that never existed as
// well as a tree deletion that already took the top key with it.
long DeleteTree(const std::wstring &path) {
    LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc == ERROR_SUCCESS)
        rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

std::wstring Device::InstanceId() const { return enumerator + L"\\" + deviceId + L"\\" + instance; }

long AddDevice(const Device &device) {
    if (device.enumerator.empty() || device.deviceId.empty() || device.instance.empty())
        return ERROR_INVALID_PARAMETER;
    std::wstring path = std::wstring(kEnumRoot) + L"\\" + device.InstanceId();
    // Optional values are written only when they are not empty, so without this an old
    // FriendlyName or PortName would live on in the replaced device.
    DeleteTree(path);
    HKEY key;
    long rc = CreateKey(path, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // From here rc carries the first error: later writes are skipped, but control still reaches
    // the RegCloseKey at the end.
    rc = SetString(key, L"ClassGUID", device.classGuid);
    if (rc == ERROR_SUCCESS && !device.className.empty())
        rc = SetString(key, L"Class", device.className);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, L"DeviceDesc", device.description);
    if (rc == ERROR_SUCCESS && !device.friendlyName.empty())
        rc = SetString(key, L"FriendlyName", device.friendlyName);
    if (rc == ERROR_SUCCESS && !device.hardwareIds.empty())
        rc = SetMultiString(key, L"HardwareID", device.hardwareIds);
    if (rc == ERROR_SUCCESS && !device.portName.empty()) {
        HKEY params;
        rc = RegCreateKeyExW(key, L"Device Parameters", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &params, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = SetString(params, L"PortName", device.portName);
            RegCloseKey(params);
        }
    }
    RegCloseKey(key);
    return rc;
}

long RemoveDevice(const std::wstring &enumerator, const std::wstring &deviceId,
                  const std::wstring &instance) {
    // With an empty part the path would no longer name a single instance key, and the deletion
    // below is recursive.
    if (enumerator.empty() || deviceId.empty() || instance.empty())
        return ERROR_INVALID_PARAMETER;
    std::wstring enumPath = std::wstring(kEnumRoot) + L"\\" + enumerator;
    std::wstring idPath = enumPath + L"\\" + deviceId;
    long rc = DeleteTree(idPath + L"\\" + instance);
    // The order counts: the enumerator key can only become empty once the device id key below it
    // is gone. Another instance or device id keeps its parents alive.
    DeleteIfEmpty(idPath);
    DeleteIfEmpty(enumPath);
    return rc;
}

namespace {

std::vector<std::wstring> SubKeys(HKEY key) {
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites len with the length of the name found, so the full capacity
        // must be set again in each round. Registry key names have at most 255 characters, which
        // fits with the terminator.
        DWORD len = 256;
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

// Reads from `key` itself when `sub` is null. A value that is missing, is not a REG_SZ, or does
// not fit in 1024 characters with its terminator comes back as an empty string, so callers cannot
// tell these cases apart.
std::wstring GetString(HKEY key, const wchar_t *sub, const wchar_t *name) {
    wchar_t data[1024 + 1] = {};
    DWORD size = 1024 * sizeof(wchar_t);
    if (RegGetValueW(key, sub, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::wstring();
    data[1024] = L'\0';
    return data;
}

std::vector<std::wstring> GetMultiString(HKEY key, const wchar_t *name) {
    std::vector<std::wstring> out;
    // RegQueryValueExW does not guarantee terminators. The two zeroed elements beyond the size
    // passed to it make sure the loop below stops. A list over 4096 bytes yields an empty result.
    wchar_t data[2048 + 2] = {};
    DWORD type = 0, size = 2048 * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        return out;
    for (const wchar_t *p = data; *p; p += wcslen(p) + 1)
        out.emplace_back(p);
    return out;
}

}  // namespace

// Keys that cannot be opened are skipped, and if Enum itself cannot be opened the list is empty;
// no error is reported.
std::vector<Device> ListDevices() {
    std::vector<Device> out;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnumRoot, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return out;
    for (const std::wstring &enumerator : SubKeys(root)) {
        HKEY e;
        if (RegOpenKeyExW(root, enumerator.c_str(), 0, KEY_READ, &e) != ERROR_SUCCESS)
            continue;
        for (const std::wstring &id : SubKeys(e)) {
            HKEY d;
            if (RegOpenKeyExW(e, id.c_str(), 0, KEY_READ, &d) != ERROR_SUCCESS)
                continue;
            for (const std::wstring &inst : SubKeys(d)) {
                HKEY k;
                if (RegOpenKeyExW(d, inst.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
                    continue;
                Device dev;
                dev.enumerator = enumerator;
                dev.deviceId = id;
                dev.instance = inst;
                // A missing value leaves its field empty, which mirrors how AddDevice leaves out
                // empty optional fields.
                dev.classGuid = GetString(k, nullptr, L"ClassGUID");
                dev.className = GetString(k, nullptr, L"Class");
                dev.description = GetString(k, nullptr, L"DeviceDesc");
                dev.friendlyName = GetString(k, nullptr, L"FriendlyName");
                dev.hardwareIds = GetMultiString(k, L"HardwareID");
                dev.portName = GetString(k, L"Device Parameters", L"PortName");
                out.push_back(dev);
                RegCloseKey(k);
            }
            RegCloseKey(d);
        }
        RegCloseKey(e);
    }
    RegCloseKey(root);
    return out;
}

namespace {

// The interface key: the symbolic link without its "\<ref>" tail, '\' turned into '#'.
std::wstring InterfaceKeyName(const DeviceInterface &iface) {
    std::wstring name = iface.symbolicLink;
    // With ref GLOBAL, \\?\USB#X\GLOBAL first loses \GLOBAL and then becomes ##?#USB#X. A link
    // that does not end in the ref is kept whole, and its backslashes are all replaced.
    std::wstring tail = L"\\" + iface.ref;
    if (!iface.ref.empty() && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        name.erase(name.size() - tail.size());
    for (wchar_t &c : name)
        if (c == L'\\')
            c = L'#';
    return name;
}

}  // namespace

// Unlike AddDevice this does not clear the key first, so links that differ only in their reference
// string can share one interface key, each with its own "#<ref>" subkey. An empty ref gives the
// subkey "#".
long AddDeviceInterface(const DeviceInterface &iface) {
    if (iface.interfaceClass.empty() || iface.deviceInstance.empty() || iface.symbolicLink.empty())
        return ERROR_INVALID_PARAMETER;
    std::wstring path = std::wstring(kClassesRoot) + L"\\" + iface.interfaceClass + L"\\" + InterfaceKeyName(iface);
    HKEY key;
    long rc = CreateKey(path, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = SetString(key, L"DeviceInstance", iface.deviceInstance);
    HKEY refKey = nullptr;
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyExW(key, (L"#" + iface.ref).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &refKey, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = SetString(refKey, L"SymbolicLink", iface.symbolicLink);
        HKEY control;
        if (rc == ERROR_SUCCESS)
            rc = RegCreateKeyExW(refKey, L"Control", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &control, nullptr);
        if (rc == ERROR_SUCCESS) {
            // The Linked value of 1 under Control marks the interface as active, which is what a
            // DIGCF_PRESENT listing asks for.
            DWORD linked = 1;
            rc = RegSetValueExW(control, L"Linked", 0, REG_DWORD,
                                reinterpret_cast<const BYTE *>(&linked), sizeof linked);
            RegCloseKey(control);
        }
        RegCloseKey(refKey);
    }
    RegCloseKey(key);
    return rc;
}

// Deletes the whole interface key, so the subkeys of other reference strings under the same link
// go with it. The class key follows when nothing else is left in it.
long RemoveDeviceInterface(const DeviceInterface &iface) {
    std::wstring classPath = std::wstring(kClassesRoot) + L"\\" + iface.interfaceClass;
    long rc = DeleteTree(classPath + L"\\" + InterfaceKeyName(iface));
    DeleteIfEmpty(classPath);
    return rc;
}

// The device id is fixed, so modems differ only by instance, and adding a second one with the same
// instance replaces the first. className stays empty and is therefore not written.
Device ModemDevice(const std::wstring &description, const std::wstring &portName,
                   const std::wstring &instance) {
    Device d;
    d.enumerator = L"USB";
    d.deviceId = L"VID_1199&PID_68A3&MI_03";
    d.instance = instance;
    d.classGuid = kClassModem;
    d.description = description;
    d.friendlyName = description;
    d.hardwareIds = {L"USB\\VID_1199&PID_68A3&REV_0006&MI_03", L"USB\\VID_1199&PID_68A3&MI_03"};
    d.portName = portName;
    return d;
}

Device PortDevice(const std::wstring &description, const std::wstring &portName,
                  const std::wstring &instance, const std::wstring &friendlyName) {
    Device d;
    d.enumerator = L"ACPI";
    d.deviceId = L"PNP0501";
    d.instance = instance;
    d.classGuid = kClassPorts;
    d.description = description;
    // For example, "Serial" on "COM3" is given the name "Serial (COM3)".
    d.friendlyName = friendlyName.empty() ? description + L" (" + portName + L")" : friendlyName;
    d.hardwareIds = {L"ACPI\\PNP0501", L"*PNP0501"};
    d.portName = portName;
    return d;
}

}  // namespace simdev
