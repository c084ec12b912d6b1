// CQuorlan: object frame (life cycle, copies) and the supply-system and threshold
// operations.
#include "QuorlanOps.h"

#include "Ternell.h"

#include <cmath>
#include <new>

using hwaccess::ErrorCode;

// The brightness-control object: its presence enables the brightness operations.
struct CQuorlanBrightnessControl {};

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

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
    Initialize();
}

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

int CQuorlan::getLastErrorNumber() { return m_lastError; }

// ---------------------------------------------------------------------------
// Supply system
// ---------------------------------------------------------------------------

namespace {

constexpr int kSupplyVolts[5] = {9, 12, 24, 36, 48};  // bit 0 .. bit 4 of EC 0x90

}  // namespace

int CQuorlan::vPM_InputVoltageSet(int volts) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    int bit = 0;  // every value but 12, 24, 36 and 48 selects the wide range
    for (int i = 1; i < 5; ++i)
        if (kSupplyVolts[i] == volts)
            bit = i;
    CWinIOUtility::WriteECByte(hwaccess::ec::SUPPLY_SYSTEM, 1u << bit);
    return 1;
}

int CQuorlan::vPM_InputVoltageGet(int *volts) {
    if (!volts)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *volts = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    int bit = quorlan::LowestSetBit(CWinIOUtility::ReadECByte(hwaccess::ec::SUPPLY_SYSTEM), 5);
    *volts = kSupplyVolts[bit < 0 ? 0 : bit];
    return 1;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down thresholds: base + step/10 volts
// ---------------------------------------------------------------------------

namespace {

struct ThresholdRow {
    unsigned reg;
    double low, high;  // accepted by the setter, inclusive; low is also the setter's base
    unsigned maxStep;
    double getBase;    // what the getter adds to step/10
};

constexpr ThresholdRow k12VShutdown = {0x91, 10.5, 11.5, 10, 10.5};
constexpr ThresholdRow k12VStartup = {0x92, 11.5, 12.5, 10, 11.5};
constexpr ThresholdRow k24VShutdown = {0x93, 21.0, 23.0, 20, 21.0};
constexpr ThresholdRow k24VStartup = {0x94, 23.0, 25.0, 20, 23.0};
constexpr ThresholdRow k36VShutdown = {0xB0, 33.0, 35.0, 20, 33.002};
constexpr ThresholdRow k36VStartup = {0xB1, 35.0, 37.0, 20, 35.002};
constexpr ThresholdRow k48VShutdown = {0xB2, 44.5, 46.5, 20, 44.502};
constexpr ThresholdRow k48VStartup = {0xB3, 46.5, 48.5, 20, 46.502};

int SetThreshold(CQuorlan &q, const ThresholdRow &row, float volts) {
    if (!CQuorlanOps::Guard(q))
        return 0;
    double v = volts;
    if (!(v >= row.low && v <= row.high))  // NaN fails here too
        return CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
    unsigned step = static_cast<unsigned>(static_cast<int>((v + 0.05 - row.low) * 10.0));
    CWinIOUtility::WriteECByte(row.reg, step);
    hwaccess::KickingWait(hwaccess::kReadBackDelayMs);
    if (CWinIOUtility::ReadECByte(row.reg) != step)
        return CQuorlanOps::Fail(q, ERR_READBACK_MISMATCH);
    return 1;
}

int GetThreshold(CQuorlan &q, const ThresholdRow &row, float *volts, bool traceRaw = false) {
    if (!volts)
        return CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
    *volts = 0.0f;
    if (!CQuorlanOps::Guard(q))
        return 0;
    unsigned raw = CWinIOUtility::ReadECByte(row.reg);
    if (traceRaw)
        quorlan::Trace("\n the EC address 0x%x = 0x%x ! \n", row.reg, raw);
    unsigned step = raw > row.maxStep ? row.maxStep : raw;
    float tenths = static_cast<float>(step) / 10.0f;
    *volts = static_cast<float>(static_cast<double>(tenths) + row.getBase);
    return 1;
}

}  // namespace

int CQuorlan::vPM_12VStartupSet(float volts) { return SetThreshold(*this, k12VStartup, volts); }
int CQuorlan::vPM_12VStartupGet(float *volts) { return GetThreshold(*this, k12VStartup, volts); }
int CQuorlan::vPM_12VShutdownSet(float volts) { return SetThreshold(*this, k12VShutdown, volts); }
int CQuorlan::vPM_12VShutdownGet(float *volts) { return GetThreshold(*this, k12VShutdown, volts); }
int CQuorlan::vPM_24VStartupSet(float volts) { return SetThreshold(*this, k24VStartup, volts); }
int CQuorlan::vPM_24VStartupGet(float *volts) { return GetThreshold(*this, k24VStartup, volts); }
int CQuorlan::vPM_24VShutdownSet(float volts) { return SetThreshold(*this, k24VShutdown, volts); }
int CQuorlan::vPM_24VShutdownGet(float *volts) { return GetThreshold(*this, k24VShutdown, volts); }
int CQuorlan::vPM_36VStartupSet(float volts) { return SetThreshold(*this, k36VStartup, volts); }
int CQuorlan::vPM_36VStartupGet(float *volts) { return GetThreshold(*this, k36VStartup, volts, true); }
int CQuorlan::vPM_36VShutdownSet(float volts) { return SetThreshold(*this, k36VShutdown, volts); }
int CQuorlan::vPM_36VShutdownGet(float *volts) { return GetThreshold(*this, k36VShutdown, volts); }
int CQuorlan::vPM_48VStartupSet(float volts) { return SetThreshold(*this, k48VStartup, volts); }
int CQuorlan::vPM_48VStartupGet(float *volts) { return GetThreshold(*this, k48VStartup, volts); }
int CQuorlan::vPM_48VShutdownSet(float volts) { return SetThreshold(*this, k48VShutdown, volts); }
int CQuorlan::vPM_48VShutdownGet(float *volts) { return GetThreshold(*this, k48VShutdown, volts); }
