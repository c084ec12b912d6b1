// Devices of the simulated machine that Windows' SetupAPI lists: entries under
// HKLM\System\CurrentControlSet\Enum\<enumerator>\<device-id>\<instance>
// (where Wine's SetupAPI reads them), and device interfaces under
// HKLM\System\CurrentControlSet\Control\DeviceClasses\{class}.
// Used by tests and by vmsim to plug and unplug modems, COM ports, WWAN
// network adapters and the like. The entries persist in the prefix.
#pragma once

#include <string>
#include <vector>

namespace simdev {

// Device setup classes.
extern const wchar_t kClassModem[];  // {4D36E96D-E325-11CE-BFC1-08002BE10318}
extern const wchar_t kClassPorts[];  // {4D36E978-E325-11CE-BFC1-08002BE10318}
extern const wchar_t kClassNet[];    // {4D36E972-E325-11CE-BFC1-08002BE10318}

struct Device {
    std::wstring enumerator;    // e.g. L"USB", L"ACPI", L"ROOT"
    std::wstring deviceId;      // e.g. L"VID_1199&PID_68A3&MI_03"
    std::wstring instance;      // e.g. L"0000"
    std::wstring classGuid;     // "{...}" text, e.g. kClassModem
    std::wstring className;     // Class, e.g. L"Net"; empty: not written
    std::wstring description;   // DeviceDesc
    std::wstring friendlyName;  // FriendlyName; empty: not written
    std::vector<std::wstring> hardwareIds;  // HardwareID (REG_MULTI_SZ); empty: not written
    std::wstring portName;      // Device Parameters\PortName; empty: not written

    // Device instance id "<enumerator>\<device-id>\<instance>".
    std::wstring InstanceId() const;
};

// Writes the device's entries (replacing an earlier device of the same
// instance id completely). Returns 0 or the Windows error code.
long AddDevice(const Device &device);
// Removes the device and its now empty parent keys. 0 also when it did not exist.
long RemoveDevice(const std::wstring &enumerator, const std::wstring &deviceId,
                  const std::wstring &instance);
inline long RemoveDevice(const Device &device) {
    return RemoveDevice(device.enumerator, device.deviceId, device.instance);
}

// Every device listed under Enum (three levels), with the values above as
// far as they are present; in registry order.
std::vector<Device> ListDevices();

// A device interface of class `interfaceClass` ("{...}") on a device, with
// reference string `ref` (without '#'); listed also with DIGCF_PRESENT. The
// interface key is named after the symbolic link without its "\<ref>" tail
// ('\' turned into '#'); the reference string only names the "#<ref>" subkey.
struct DeviceInterface {
    std::wstring interfaceClass;
    std::wstring deviceInstance;  // Device::InstanceId()
    std::wstring ref;             // e.g. L"GLOBAL"
    std::wstring symbolicLink;    // e.g. L"\\\\?\\USB#VID_...#0000#{class}[\\<ref>]"
};
long AddDeviceInterface(const DeviceInterface &iface);
long RemoveDeviceInterface(const DeviceInterface &iface);

// Ready-made devices: a modem with its COM port, and a ports-class device whose
// friendly name is "<description> (<portName>)" unless `friendlyName` is given.
Device ModemDevice(const std::wstring &description, const std::wstring &portName,
                   const std::wstring &instance = L"0000");
Device PortDevice(const std::wstring &description, const std::wstring &portName,
                  const std::wstring &instance = L"0000",
                  const std::wstring &friendlyName = std::wstring());

}  // namespace simdev
