// CWendrak: object frame and the radio switches of the embedded controller
// (EC RAM and one-byte EC commands) and CMOS bank 1.
#include "Wendrak.h"

#include "Ternell.h"
#include "hwaccess/ECRegisters.h"
#include "hwaccess/LibraryFrame.h"
#include "hwaccess/Trace.h"
#include "hwaccess/WatchdogKicks.h"
#include "hwaccess/WinIOUtility.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

using namespace hwaccess;

namespace {

// Switches and reads the radios by one of several routes chosen by the model number: a bit in an
// EC RAM byte, a one-byte EC command with the state in CMOS, or Windows for the WLAN module.
// Port-based status members check PortIoReady before the read and ECTransactionsDone after it, and
// write the out parameter, which may be null, only when both pass. Some switches also read the new
// state back and fail with ERR_READBACK_MISMATCH when it differs. The port flag, the last error
// and the device-information object are the state the members share.
constexpr int kModel4 = 4;
constexpr int kModel5 = 5;
constexpr int kModel7 = 7;
constexpr int kModel8 = 8;

// Applies to WLAN and Bluetooth. The WWAN members, and vCM_WLANPowerOnOff, test for model 7 alone,
// so model 8 does not follow model 7 everywhere.
bool IsEcRadioModel(int model) { return model == kModel7 || model == kModel8; }

// Trace lines of the switches that change one bit of an EC byte directly
// (model 7's WWAN, the EC-RAM models' WLAN and Bluetooth): the byte as read
// and the byte about to be written, each with the byte's address.
constexpr ECSwitchTraces EcRamTraces(const char* read, const char* toBeSet) {
    // Both formats must print the value first and the address second. No text is given for a
    // read-back byte.
    return {ECTraceValueAddress(read), ECTraceValueAddress(toBeSet)};
}
constexpr ECSwitchTraces kWwanPowerEcRam =
    EcRamTraces("vCM_WWANPowerOnOff: read value 0x%x, from 0x%x\n",
                "vCM_WWANPowerOnOff: I'm going to set 0x%x, to EC ADDR 0x%x\n");
// Unlike the other EC RAM pairs, this one is used with ECSwitchVerified, because
// vCM_WWANModuleSwitch reads back on model 7 as well.
constexpr ECSwitchTraces kWwanModuleEcRam =
    EcRamTraces("vCM_WWANModuleSwitch: read value 0x%x, from 0x%x\n",
                "vCM_WWANModuleSwitch: I'm going to set 0x%x, to EC ADDR 0x%x\n");
constexpr ECSwitchTraces kWlanPowerEcRam =
    EcRamTraces("vCM_WLANPowerOnOff: read value 0x%x, from 0x%x\n",
                "vCM_WLANPowerOnOff: I'm going to set 0x%x, to EC ADDR 0x%x\n");
constexpr ECSwitchTraces kWlanModuleEcRam =
    EcRamTraces("vCM_WLANModuleSwitch: read value 0x%x, from 0x%x\n",
                "vCM_WLANModuleSwitch: I'm going to set 0x%x, to EC ADDR 0x%x\n");
constexpr ECSwitchTraces kBluetoothPowerEcRam =
    EcRamTraces("vCM_BluetoothPowerOnOff: read value 0x%x, from 0x%x\n",
                "vCM_BluetoothPowerOnOff: I'm going to set 0x%x, to EC ADDR 0x%x\n");
constexpr ECSwitchTraces kBluetoothModuleEcRam =
    EcRamTraces("vCM_BluetoothModuleSwitch: read value 0x%x, from 0x%x\n",
                "vCM_BluetoothModuleSwitch: I'm going to set 0x%x, to EC ADDR 0x%x\n");

// The verified WWAN switches of the other models: the byte as read, the byte
// written and (power) the byte read back.
constexpr ECSwitchTraces kWwanPower = {ECTraceValue("vCM_WWANPowerOnOff,readECDate =0x%x\n"),
                                       ECTraceValue("vCM_WWANPowerOnOff,writeECDate =0x%x\n"),
                                       ECTraceValue("vCM_WWANPowerStatus,readECDate =0x%x\n")};
constexpr ECSwitchTraces kWwanModule = {
    ECTraceValue("vCM_WWANModuleSwitch: byte read from EC_WWAN_BASE_ADDRESS = 0x%x\n"),
    ECTraceValue("vCM_WWANModuleSwitch: byte wrote to EC_WWAN_BASE_ADDRESS = 0x%x\n")};

// Reduces a masked bit to exactly 1 or 0: value 0x0A with mask 0x08 gives 1, not 8. The read-back
// checks compare this result directly with the requested 1 or 0.
int Bit(unsigned value, unsigned mask) { return (value & mask) ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Object frame
// ---------------------------------------------------------------------------

CWendrak::CWendrak() : m_lastError(0), m_winIoReady(false), m_deviceInfo(new CTernell()) {
    // A failed start of port I/O does not stop construction. The flag records it, and members that
    // use ports consult it through PortIoReady, while the Windows-based ones work regardless.
    m_winIoReady = CWinIOUtility::InitWinIo();
}

CWendrak::CWendrak(const CWendrak& other)
    : m_lastError(other.m_lastError), m_winIoReady(false), m_deviceInfo(new CTernell()) {
    // The flag is set to false in the initialiser list first, so CopyPortReference sees an object
    // that holds no reference yet. The copy makes its own CTernell because each destructor deletes
    // the one it points to.
    CopyPortReference(m_winIoReady, other.m_winIoReady);
}

CWendrak::~CWendrak() {
    CWinIOUtility::UninitWinIo(m_winIoReady);
    // Deleting is harmless when the pointer is null, as it is in a zero-filled object.
    delete m_deviceInfo;
}

CWendrak& CWendrak::operator=(const CWendrak& other) {
    // Assigning an object to itself must not touch its own port reference.
    if (this != &other) {
        m_lastError = other.m_lastError;
        // Each object keeps its own port-I/O reference and its own
        // device-information object, so neither is given back twice.
        CopyPortReference(m_winIoReady, other.m_winIoReady);
    }
    return *this;
}

void CWendrak::__autoclassinit2(size_t size) {
    // Raw zeroing releases nothing: on a constructed object it would drop the CTernell pointer
    // without deleting it and lose the port flag. It therefore belongs before construction. A size
    // beyond the object is cut down so that neighbouring memory is not cleared.
    std::memset(static_cast<void*>(this), 0, size < sizeof(*this) ? size : sizeof(*this));
}

bool CWendrak::Initialize() {
    // The outcome is kept in the flag only; the return value is true either way.
    m_winIoReady = CWinIOUtility::InitWinIo();
    return true;
}

bool CWendrak::Uninitialize() {
    CWinIOUtility::UninitWinIo(m_winIoReady);
    return true;
}

int CWendrak::getLastErrorNumber() { return m_lastError; }

int CWendrak::modelType() {
    // The pointer can be null after zero-filling. Model 0 matches none of the special models, so
    // callers then take their default branch.
    if (!m_deviceInfo)
        return 0;
    return static_cast<int>(m_deviceInfo->vDI_ModelType());
}

// ---------------------------------------------------------------------------
// WWAN module: EC 0x9D bits 1 (power), 2 (radio), 3 (SIM slot 2)
// ---------------------------------------------------------------------------

int CWendrak::vCM_WWANPowerOnOff(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Any non-zero argument means on. Model 7 changes the bit through ECSwitch without the
    // read-back condition that the other models pass to ECSwitchVerified.
    if (modelType() == kModel7)
        return ECSwitch(m_winIoReady, m_lastError, ec::SHARED_CONTROL, ECBits(ec::WWAN_POWER, on != 0),
                        kWwanPowerEcRam);
    // Read back as vCM_WWANPowerStatus reads it.
    return ECSwitchVerified(m_winIoReady, m_lastError, ec::SHARED_CONTROL, ECBits(ec::WWAN_POWER, on != 0),
                            kWwanPower, ECBitsReadBack(ec::WWAN_POWER, on));
}

int CWendrak::vCM_WWANPowerStatus(int* on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::SHARED_CONTROL);
    // ReadECByte hands back a byte with no sign of failure in it, so the value may be used only
    // after this check. On failure *on keeps its old content.
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (modelType() != kModel7)
        Trace("vCM_WWANPowerStatus,readECDate =0x%x\n", value);
    if (on)
        *on = Bit(value, ec::WWAN_POWER);
    return 1;
}

int CWendrak::vCM_WWANModuleSwitch(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Read back on every model: a radio byte that did not take is a failure, not a
    // success. Model 7 keeps its own trace lines.
    return ECSwitchVerified(m_winIoReady, m_lastError, ec::SHARED_CONTROL, ECBits(ec::WWAN_RADIO, on != 0),
                            modelType() == kModel7 ? kWwanModuleEcRam : kWwanModule,
                            ECBitsReadBack(ec::WWAN_RADIO, on));
}

// Reads the same EC byte as vCM_WWANPowerStatus. Power, radio and SIM slot are separate bits of
// it, so a switch for one must leave the others as they are.
int CWendrak::vCM_WWANModuleStatus(int* on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::SHARED_CONTROL);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (on)
        *on = Bit(value, ec::WWAN_RADIO);
    return 1;
}

int CWendrak::vCM_WWANModuleHWStatus(int* present) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Presence bits live in a different EC byte from the switch bits, so a module can be reported
    // as present while its power or radio is off.
    unsigned value = CWinIOUtility::ReadECByte(ec::RADIO_PRESENT);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (modelType() == kModel7)
        Trace("vCM_WWANModuleHWStatus: get value:0x%x from 0x%x\n", value, ec::RADIO_PRESENT);
    if (present)
        *present = Bit(value, ec::WWAN_PRESENT);
    return 1;
}

int CWendrak::vCM_WWANSIMSlotSwitch(int slot) {
    // The cast also rejects negative slots, as -1 becomes 4294967295. The test comes before the
    // port check, so such a slot is reported as an invalid argument even without port I/O.
    if (static_cast<unsigned>(slot) > 2u) {
        m_lastError = ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Slot 0 passes the range test above and is refused only here, so without port I/O the call
    // ends at PortIoReady instead.
    if (slot == 0) {
        // Refused once the slot byte has been read, as it always was.
        CWinIOUtility::ReadECByte(ec::SHARED_CONTROL);
        m_lastError = ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    // Read back as vCM_WWANSIMSlotStatus reads it.
    return ECSwitchVerified(m_winIoReady, m_lastError, ec::SHARED_CONTROL, ECBits(ec::SIM_SLOT_2, slot == 2), {},
                            [slot](unsigned readBack, unsigned) {
                                // Turns the byte back into a slot number: bit set is 2, bit clear
                                // is 1. Asking for slot 2 and reading the bit clear gives 1 == 2,
                                // a mismatch.
                                return ((readBack & ec::SIM_SLOT_2) ? 2 : 1) == slot;
                            });
}

int CWendrak::vCM_WWANSIMSlotStatus(int* slot) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::SHARED_CONTROL);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    // One bit can only tell the two slots apart; a clear bit means slot 1, not an empty slot.
    if (slot)
        *slot = (value & ec::SIM_SLOT_2) ? 2 : 1;
    return 1;
}

// ---------------------------------------------------------------------------
// WLAN and Bluetooth
// ---------------------------------------------------------------------------

int CWendrak::vCM_WLANPowerOnOff(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Only model 7 changes the power bit itself here. Model 8 goes on to the EC command, although
    // vCM_WLANPowerStatus reads its state from the same EC RAM bit as model 7.
    if (modelType() == kModel7)
        return ECSwitch(m_winIoReady, m_lastError, ec::WIRELESS_CONTROL, ECBits(ec::WLAN_BT_POWER, on != 0),
                        kWlanPowerEcRam);
    CWinIOUtility::SendECCommand(on ? eccmd::WLAN_BT_POWER_ON : eccmd::WLAN_BT_POWER_OFF);
    // There is no read-back: 1 means the command was delivered, not that the power state was seen
    // to change.
    return ECTransactionsDone(m_lastError) ? 1 : 0;
}

// One body for both names: WLAN and Bluetooth share one power switch. Every
// model path reads a port, so without port I/O the state is unknown.
int CWendrak::vCM_WLANPowerStatus(int* on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Models 7 and 8 have the power bit in EC RAM, models 4 and 5 in CMOS. For the rest the state
    // is derived from the two modules.
    int model = modelType();
    int state;
    if (IsEcRadioModel(model)) {
        unsigned value = CWinIOUtility::ReadECByte(ec::WIRELESS_CONTROL);
        Trace("vCM_BluetoothPowerStatus: read value 0x%x, from 0x%x\n", value, ec::WIRELESS_CONTROL);
        state = Bit(value, ec::WLAN_BT_POWER);
    } else if (model == kModel4 || model == kModel5) {
        unsigned value = CWinIOUtility::ReadCMOSByte(cmos::WLAN_BT_POWER);
        Trace("read from CMOS1 index = 0x64 value =0x%x\n", value);
        state = Bit(value, cmos::WLAN_BT_POWER_BIT);
    } else {
        // Power counts as on when either module is on. Both start at 0, so a status call that
        // fails without writing its value counts as off: WLAN unreadable and Bluetooth on still
        // gives 1.
        int wlan = 0;
        int bluetooth = 0;
        vCM_WLANModuleStatus(&wlan);
        vCM_BluetoothModuleStatus(&bluetooth);
        state = (wlan || bluetooth) ? 1 : 0;
    }
    // A single check after the branches covers whichever port reads were made.
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (on)
        *on = state;
    return 1;
}

int CWendrak::vCM_BluetoothPowerStatus(int* on) { return vCM_WLANPowerStatus(on); }

int CWendrak::vCM_WLANModuleSwitch(int on) {
    // Model 5 uses an EC command with a read-back, models 7 and 8 change a bit in EC RAM, and the
    // rest, model 4 included, set the software radio through Native Wi-Fi.
    int model = modelType();
    if (model == kModel5)
        return vCM_WLANModuleSwitchEc(on);
    if (IsEcRadioModel(model))
        return ECSwitch(m_winIoReady, m_lastError, ec::WIRELESS_CONTROL, ECBits(ec::WLAN_MODULE, on != 0),
                        kWlanModuleEcRam);
    // The radio is switched through Windows: no port, so no port-I/O guard.
    if (on)
        TurnOnWifi();
    else
        TurnOffWifi();
    return 1;
}

int CWendrak::vCM_WLANModuleSwitchEc(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Any non-zero argument selects the on command, but the comparison at the end is exact.
    CWinIOUtility::SendECCommand(on ? eccmd::WLAN_MODULE_ON : eccmd::WLAN_MODULE_OFF);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    // The controller needs time to act on the command; reading at once could still return the old
    // state and look like a failure.
    KickingWait(kReadBackDelayMs);
    int model = modelType();
    int state = -1;
    if (IsEcRadioModel(model)) {
        state = Bit(CWinIOUtility::ReadECByte(ec::WIRELESS_CONTROL), ec::WLAN_MODULE);
        if (!ECTransactionsDone(m_lastError))
            return 0;
    } else if (model == kModel5) {
        int value = 0;
        if (!vCM_WLANModuleStatusEc(&value))
            return 0;
        state = value;
    } else {
        // A failed query, or no interface reporting on or off, counts as a
        // difference: -1 never equals an argument.
        int value = -1;
        if (GetWifiState(&value))
            state = value;
    }
    // The argument must be exactly 1 or 0: a 2 would send the on command, read back 1 and be
    // reported as a mismatch.
    if (state != on) {
        m_lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

// Despite the suffix the state comes from a CMOS byte, not from EC RAM. Serves model 5 both for
// the status query and for the read-back after a switch.
int CWendrak::vCM_WLANModuleStatusEc(int* on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    unsigned value = CWinIOUtility::ReadCMOSByte(cmos::WLAN);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (on)
        *on = Bit(value, cmos::WLAN_MODULE_ON);
    return 1;
}

// Mirrors the routes of vCM_WLANModuleSwitch, so the state is read from where that model's switch
// takes effect. On the Windows route a result of 1 may leave *on unwritten, so callers should
// preset it.
int CWendrak::vCM_WLANModuleStatus(int* on) {
    int model = modelType();
    if (model == kModel5)
        return vCM_WLANModuleStatusEc(on);
    if (IsEcRadioModel(model)) {
        if (!PortIoReady(m_winIoReady, m_lastError))
            return 0;
        unsigned value = CWinIOUtility::ReadECByte(ec::WIRELESS_CONTROL);
        if (!ECTransactionsDone(m_lastError))
            return 0;
        if (on)
            *on = Bit(value, ec::WLAN_MODULE);
        return 1;
    }
    // Through Windows: no port, so no port-I/O guard.
    return GetWifiState(on);
}

int CWendrak::vCM_WLANModuleHWStatus(int* present) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    int state;
    if (IsEcRadioModel(modelType())) {
        unsigned value = CWinIOUtility::ReadECByte(ec::RADIO_PRESENT);
        Trace("vCM_WLANModuleHWStatus: get value:0x%x from 0x%x\n", value, ec::RADIO_PRESENT);
        state = Bit(value, ec::WLAN_PRESENT);
    } else {
        // Here the whole byte is tested, not one bit: 0x10 counts as present, and only 0x00 as
        // absent.
        state = CWinIOUtility::ReadCMOSByte(cmos::WLAN) != 0 ? 1 : 0;
    }
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (present)
        *present = state;
    return 1;
}

int CWendrak::vCM_BluetoothPowerOnOff(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Acts on the power shared with WLAN, so switching Bluetooth off here takes the WLAN power
    // away too. Models 7 and 8 change the bit directly, the others send the same command as
    // vCM_WLANPowerOnOff.
    if (IsEcRadioModel(modelType()))
        return ECSwitch(m_winIoReady, m_lastError, ec::WIRELESS_CONTROL, ECBits(ec::WLAN_BT_POWER, on != 0),
                        kBluetoothPowerEcRam);
    CWinIOUtility::SendECCommand(on ? eccmd::WLAN_BT_POWER_ON : eccmd::WLAN_BT_POWER_OFF);
    return ECTransactionsDone(m_lastError) ? 1 : 0;
}

int CWendrak::vCM_BluetoothModuleSwitch(int on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    if (IsEcRadioModel(modelType()))
        return ECSwitch(m_winIoReady, m_lastError, ec::WIRELESS_CONTROL, ECBits(ec::BT_MODULE, on != 0),
                        kBluetoothModuleEcRam);
    // From here on the model is not 7 or 8, so the status call below reads the result from CMOS.
    CWinIOUtility::SendECCommand(on ? eccmd::BT_MODULE_ON : eccmd::BT_MODULE_OFF);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    KickingWait(kReadBackDelayMs);
    int state = 0;
    // A failed status read ends here with its own error, so it is not mistaken for a mismatch.
    if (!vCM_BluetoothModuleStatus(&state))
        return 0;
    // As with the WLAN switch of model 5, the argument must be exactly 1 or 0 to match the state
    // read back.
    if (state != on) {
        m_lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

int CWendrak::vCM_BluetoothModuleStatus(int* on) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    int state;
    if (IsEcRadioModel(modelType()))
        state = Bit(CWinIOUtility::ReadECByte(ec::WIRELESS_CONTROL), ec::BT_MODULE);
    else
        state = Bit(CWinIOUtility::ReadCMOSByte(cmos::BLUETOOTH), cmos::BT_MODULE_ON);
    // Both branches read a port, so this check must come before the state is handed out.
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (on)
        *on = state;
    return 1;
}

// ---------------------------------------------------------------------------
// WLAN antenna: EC command 0x07 external / 0x06 internal, CMOS 0x65 bit 3
// ---------------------------------------------------------------------------

int CWendrak::vCM_WLANAntennaSwitch(int antenna) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Only 1 selects the external antenna; any other value, such as 2 or -1, selects the internal
    // one. The read-back compares with this reduced value, so antenna = 2 is verified against 0.
    int wanted = antenna == 1 ? 1 : 0;
    CWinIOUtility::SendECCommand(wanted ? eccmd::ANTENNA_EXTERNAL : eccmd::ANTENNA_INTERNAL);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    // The CMOS byte is read after a pause so that it can reflect the command just sent.
    KickingWait(kReadBackDelayMs);
    int state = Bit(CWinIOUtility::ReadCMOSByte(cmos::ANTENNA), cmos::ANTENNA_EXTERNAL);
    // Checked before the comparison, so that a failed read is not reported as a mismatch.
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (state != wanted) {
        m_lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

int CWendrak::vCM_WLANAntennaStatus(int* antenna) {
    if (!PortIoReady(m_winIoReady, m_lastError))
        return 0;
    // Reads the same CMOS bit that vCM_WLANAntennaSwitch verifies, on every model.
    unsigned value = CWinIOUtility::ReadCMOSByte(cmos::ANTENNA);
    if (!ECTransactionsDone(m_lastError))
        return 0;
    if (antenna)
        *antenna = Bit(value, cmos::ANTENNA_EXTERNAL);
    return 1;
}
