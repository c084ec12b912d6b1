// CQuorlan: object frame (life cycle, copies) and the supply-system and threshold
// operations.
#include "QuorlanOps.h"

#include "Ternell.h"
#include "threshold_steps.h"

#include <cmath>
#include <new>

using hwaccess::ErrorCode;

// The brightness-control object: its presence enables the brightness operations.
struct CQuorlanBrightnessControl {};

// Returning TRUE lets the library load; nothing is set up here. Port I/O is started per object in
// Initialize, which keeps such work out of the loader lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Gives 0 when there is no device-information object, which is the case after a failed allocation
// or after Uninitialize.
int CQuorlanOps::Model(CQuorlan &q) {
    return q.m_pDeviceInfo ? static_cast<int>(q.m_pDeviceInfo->vDI_ModelType()) : 0;
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

CQuorlan::CQuorlan()
    : m_pBrightnessControl(nullptr), m_pDeviceInfo(nullptr), m_watchdogTimerId(0), m_modemPortOpen(false),
      m_brightnessReady(false), m_winIoReady(false), m_lastError(0), m_modemComPort(2), m_modemBaudRate(9600),
      m_pModemPort(nullptr) {
    // The result carries no news, since Initialize returns true in every case. Whether port I/O
    // started is kept in m_winIoReady.
    Initialize();
}

// Delegating to the default constructor gives the copy its own objects first. A member-wise copy
// would leave two destructors deleting the same pointers.
CQuorlan::CQuorlan(const CQuorlan &other) : CQuorlan() {
    m_lastError = other.m_lastError;
    m_modemComPort = other.m_modemComPort;
    m_modemBaudRate = other.m_modemBaudRate;
}

CQuorlan &CQuorlan::operator=(const CQuorlan &other) {
    // The owned objects, the port-I/O reference, the watchdog timer and the modem
    // port stay with the object that made them: only the settings are copied.
    if (this != &other) {
        m_lastError = other.m_lastError;
        m_modemComPort = other.m_modemComPort;
        m_modemBaudRate = other.m_modemBaudRate;
    }
    return *this;
}

CQuorlan::~CQuorlan() { Uninitialize(); }

bool CQuorlan::Initialize() {
    // A second Initialize replaces the owned objects instead of leaking them; the
    // port-I/O count still rises by one.
    delete m_pBrightnessControl;
    // The nothrow form yields null instead of an exception, so a failed allocation shows up as
    // m_brightnessReady being false.
    m_pBrightnessControl = new (std::nothrow) CQuorlanBrightnessControl;
    m_brightnessReady = m_pBrightnessControl != nullptr;
    m_winIoReady = CWinIOUtility::InitWinIo();
    delete m_pDeviceInfo;
    m_pDeviceInfo = new (std::nothrow) CTernell;
    return true;
}

bool CQuorlan::Uninitialize() {
    // Neither the watchdog kick timer nor the modem port is touched here: a watchdog
    // switched on through this object goes on being kicked by its thread.
    CWinIOUtility::UninitWinIo(m_winIoReady);
    // Clearing the flag and the pointers keeps a second call, such as the destructor after an
    // explicit Uninitialize, from deleting the objects again.
    if (m_brightnessReady) {
        m_brightnessReady = false;
        delete m_pBrightnessControl;
        m_pBrightnessControl = nullptr;
    }
    if (m_pDeviceInfo) {
        delete m_pDeviceInfo;
        m_pDeviceInfo = nullptr;
    }
    return true;
}

// Reading the code does not clear it. It starts at 0 and is overwritten when another object is
// assigned to this one.
int CQuorlan::getLastErrorNumber() { return m_lastError; }

// ---------------------------------------------------------------------------
// Supply system
// ---------------------------------------------------------------------------

namespace {

// The index is the bit number, so the order must not change: entry 3 is 36 V and is written as 1
// << 3 = 0x08. Entry 0 stands for the wide range.
constexpr int kSupplyVolts[5] = {9, 12, 24, 36, 48};  // bit 0 .. bit 4 of EC 0x90

}  // namespace

int CQuorlan::vPM_InputVoltageSet(int volts) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // An unlisted value is not an error: 24 gives bit 2 and writes 0x04, while 19 matches nothing,
    // stays at bit 0 and writes 0x01, which reads back as 9.
    int bit = 0;  // every value but 12, 24, 36 and 48 selects the wide range
    for (int i = 1; i < 5; ++i)
        if (kSupplyVolts[i] == volts)
            bit = i;
    // Writes the whole byte with exactly one bit set, replacing the earlier selection. Unlike the
    // thresholds, it does not go through ECSwitchVerified.
    CWinIOUtility::WriteECByte(hwaccess::ec::SUPPLY_SYSTEM, 1u << bit);
    return CQuorlanOps::Done(*this);
}

int CQuorlan::vPM_InputVoltageGet(int *volts) {
    if (!volts)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *volts = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // A negative result, meaning no bit was found, falls back to entry 0 and is reported as 9 V. A
    // byte of 0x04 gives bit 2, so 24 V.
    int bit = quorlan::LowestSetBit(CWinIOUtility::ReadECByte(hwaccess::ec::SUPPLY_SYSTEM), 5);
    // Checked before the result is stored, so a failed read leaves the 0 set above.
    if (!CQuorlanOps::Done(*this))
        return 0;
    *volts = kSupplyVolts[bit < 0 ? 0 : bit];
    return 1;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down thresholds: base + step/10 volts (threshold_steps.h)
// ---------------------------------------------------------------------------

namespace {

using quorlan::ThresholdScale;

// Shared by all threshold setters; the scale supplies both the register and the volts-to-step
// conversion. Guard comes first, so an object that is not ready fails before the volts are looked
// at.
int SetThreshold(CQuorlan &q, const ThresholdScale &scale, float volts) {
    if (!CQuorlanOps::Guard(q))
        return 0;
    unsigned step = 0;
    // A voltage the scale does not accept ends here, before anything is written. On a scale with
    // base B, step 15 stands for B + 1.5 V.
    if (!quorlan::ThresholdStep(scale, volts, &step))
        return CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(q), CQuorlanOps::LastError(q), scale.reg,
                                      hwaccess::ECByte(step));
}

// Counterpart of SetThreshold. The null check precedes Guard, so a null pointer is reported as an
// invalid argument whatever the state of port I/O.
int GetThreshold(CQuorlan &q, const ThresholdScale &scale, float *volts, bool traceRaw = false) {
    if (!volts)
        return CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
    *volts = 0.0f;
    if (!CQuorlanOps::Guard(q))
        return 0;
    unsigned raw = CWinIOUtility::ReadECByte(scale.reg);
    // A failed read returns before the trace and the conversion, so the caller keeps 0.0 and no
    // meaningless raw value is printed.
    if (!CQuorlanOps::Done(q))
        return 0;
    if (traceRaw)
        quorlan::Trace("\n the EC address 0x%x = 0x%x ! \n", scale.reg, raw);
    *volts = quorlan::ThresholdVolts(scale, raw);
    return 1;
}

}  // namespace

// The setter and getter of a pair must name the same scale; otherwise the step would be read from
// another register or converted with another base.
int CQuorlan::vPM_12VStartupSet(float volts) { return SetThreshold(*this, quorlan::k12VStartup, volts); }
int CQuorlan::vPM_12VStartupGet(float *volts) { return GetThreshold(*this, quorlan::k12VStartup, volts); }
int CQuorlan::vPM_12VShutdownSet(float volts) { return SetThreshold(*this, quorlan::k12VShutdown, volts); }
int CQuorlan::vPM_12VShutdownGet(float *volts) { return GetThreshold(*this, quorlan::k12VShutdown, volts); }
int CQuorlan::vPM_24VStartupSet(float volts) { return SetThreshold(*this, quorlan::k24VStartup, volts); }
int CQuorlan::vPM_24VStartupGet(float *volts) { return GetThreshold(*this, quorlan::k24VStartup, volts); }
int CQuorlan::vPM_24VShutdownSet(float volts) { return SetThreshold(*this, quorlan::k24VShutdown, volts); }
int CQuorlan::vPM_24VShutdownGet(float *volts) { return GetThreshold(*this, quorlan::k24VShutdown, volts); }
int CQuorlan::vPM_36VStartupSet(float volts) { return SetThreshold(*this, quorlan::k36VStartup, volts); }
// The only getter that passes traceRaw, so a successful read also traces the register address and
// the raw byte.
int CQuorlan::vPM_36VStartupGet(float *volts) { return GetThreshold(*this, quorlan::k36VStartup, volts, true); }
int CQuorlan::vPM_36VShutdownSet(float volts) { return SetThreshold(*this, quorlan::k36VShutdown, volts); }
int CQuorlan::vPM_36VShutdownGet(float *volts) { return GetThreshold(*this, quorlan::k36VShutdown, volts); }
int CQuorlan::vPM_48VStartupSet(float volts) { return SetThreshold(*this, quorlan::k48VStartup, volts); }
int CQuorlan::vPM_48VStartupGet(float *volts) { return GetThreshold(*this, quorlan::k48VStartup, volts); }
// Each threshold is set on its own: SetThreshold is given no start-up value to compare with, so
// keeping the two in a sensible order is up to the caller.
int CQuorlan::vPM_48VShutdownSet(float volts) { return SetThreshold(*this, quorlan::k48VShutdown, volts); }
int CQuorlan::vPM_48VShutdownGet(float *volts) { return GetThreshold(*this, quorlan::k48VShutdown, volts); }
