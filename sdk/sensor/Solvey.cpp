// CSolvey: GPS module power, EC temperature, accelerometer and the GPS antenna
// over-current acknowledge.
#include "Solvey.h"

#include "HalvornClient.h"
#include "Ternell.h"
#include "hwaccess/LibraryFrame.h"
#include "hwaccess/Trace.h"

#include <cstdio>

using hwaccess::Trace;

namespace {

// The switch, the acknowledge and the status read all choose their path through this test, so the
// state is read from the register that the switch changes. A model added here moves all three to
// EC RAM at once.
bool keepsGpsInEcRam(int model) { return model == 7 || model == 8; }

// Trace lines of the two GPS control switches in EC RAM: the byte as read and
// the byte about to be written, each with the byte's address.
constexpr hwaccess::ECSwitchTraces kGpsModuleTraces = {
    hwaccess::ECTraceValueAddress("vSR_GPSModuleSwitch: read value 0x%x, from 0x%x\n"),
    hwaccess::ECTraceValueAddress("vSR_GPSModuleSwitch: I'm going to set 0x%x, to EC ADDR 0x%x\n")};
constexpr hwaccess::ECSwitchTraces kAntennaAckTraces = {
    hwaccess::ECTraceValueAddress("vSR_GPSAntennaOverCurrentAck: read value 0x%x, from 0x%x\n"),
    hwaccess::ECTraceValueAddress("GPSAntennaOverCurrentAck: I'm going to set 0x%x, to EC ADDR 0x%x\n")};

// Switches one bit of the GPS control: in EC RAM on the models that keep it there,
// otherwise by the EC's GPS power command. 1, or 0 with lastError.
int switchGpsControl(bool winIoReady, int &lastError, int model, unsigned bit, bool on,
                     const hwaccess::ECSwitchTraces &traces) {
    // ECSwitch gets a single bit with its wanted state; the other bits of the GPS control byte
    // keep their values.
    if (keepsGpsInEcRam(model))
        return hwaccess::ECSwitch(winIoReady, lastError, hwaccess::ec::GPS_CONTROL, hwaccess::ECBits(bit, on),
                                  traces);
    // The command alone carries the state here; bit and traces serve only the EC RAM path.
    CWinIOUtility::SendECCommand(on ? hwaccess::eccmd::GPS_POWER_ON : hwaccess::eccmd::GPS_POWER_OFF);
    // Success is judged after the command has been sent, and ECTransactionsDone receives lastError
    // to report the reason.
    return hwaccess::ECTransactionsDone(lastError) ? 1 : 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, void *) { return TRUE; }

// Both pointers must be null before Initialize runs, because it begins by deleting what each one
// holds, and delete on null does nothing.
CSolvey::CSolvey()
    : m_pGSensor(nullptr), m_lastError(0), m_winIoReady(false), m_bGSensorReady(false), m_pDeviceInfo(nullptr) {
    Initialize();
}

CSolvey::~CSolvey() { Uninitialize(); }

bool CSolvey::Initialize() {
    // A repeated call replaces the accelerometer and device-information
    // objects; the earlier ones are released once, with their interfaces.
    delete m_pGSensor;
    // The GSensor constructor already makes one search and ignores its result, so a computer
    // without an accelerometer still gets an object here and Initialize goes on.
    m_pGSensor = new GSensor();
    m_bGSensorReady = m_pGSensor != nullptr;
    // A failed start does not end Initialize; the flag makes each later port operation refuse
    // through PortIoReady.
    m_winIoReady = CWinIOUtility::InitWinIo();
    delete m_pDeviceInfo;
    m_pDeviceInfo = new CTernell();
    return true;
}

// Both pointers are null afterwards, so the destructor can follow an explicit call without
// deleting an object twice.
bool CSolvey::Uninitialize() {
    if (m_pGSensor) {
        delete m_pGSensor;
        m_pGSensor = nullptr;
        m_bGSensorReady = false;
    }
    CWinIOUtility::UninitWinIo(m_winIoReady);
    delete m_pDeviceInfo;
    m_pDeviceInfo = nullptr;
    return true;
}

int CSolvey::getLastErrorNumber() { return m_lastError; }

// Without the device-information object the answer is 0, which takes the path of the models that
// do not keep the GPS control in EC RAM.
int CSolvey::modelType() {
    if (!m_pDeviceInfo)
        return 0;
    return static_cast<int>(m_pDeviceInfo->vDI_ModelType());
}

int CSolvey::vSR_GPSModuleSwitch(int on) {
    // This check comes first so that no port is touched when the driver did not start.
    if (!hwaccess::PortIoReady(m_winIoReady, m_lastError))
        return 0;
    return switchGpsControl(m_winIoReady, m_lastError, modelType(), hwaccess::ec::GPS_POWER, on != 0,
                            kGpsModuleTraces);
}

// When port I/O is not ready, *on keeps the caller's value; once a read has been tried, failure
// leaves 0 there.
int CSolvey::vSR_GPSModuleStatus(int *on) {
    if (!hwaccess::PortIoReady(m_winIoReady, m_lastError))
        return 0;
    if (!on) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (keepsGpsInEcRam(modelType())) {
        const unsigned addr = hwaccess::ec::GPS_CONTROL;
        unsigned value = CWinIOUtility::ReadECByte(addr);
        Trace("vSR_GPSModuleStatus: get value:0x%x from 0x%x\n", value, addr);
        *on = (value & hwaccess::ec::GPS_POWER) ? 1 : 0;
    } else {
        unsigned value = CWinIOUtility::ReadCMOSByte(hwaccess::cmos::GPS);
        *on = (value & hwaccess::cmos::GPS_POWER) ? 1 : 0;
    }
    // By now *on may hold a state worked out from a failed transaction, so it is put back to 0
    // before the failure is returned.
    if (!hwaccess::ECTransactionsDone(m_lastError)) {
        *on = 0;
        return 0;
    }
    return 1;
}

int CSolvey::vSR_TempSensorValueGet(float *celsius) {
    if (!hwaccess::PortIoReady(m_winIoReady, m_lastError))
        return 0;
    if (!celsius) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    // The mask limits the value to 0 to 255. It is turned into an int before the offset is taken
    // off, so low readings become negative instead of wrapping: 0x00 gives -40 and 0x41 (65) gives
    // 25.
    unsigned value = CWinIOUtility::ReadECByte(hwaccess::ec::TEMPERATURE) & 0xFF;
    if (!hwaccess::ECTransactionsDone(m_lastError))
        return 0;
    *celsius = static_cast<float>(static_cast<int>(value) - hwaccess::ec::TEMPERATURE_OFFSET);
    return 1;
}

int CSolvey::vSR_GSensorValueGet(GSensorData *data) {
    // After Uninitialize there is no accelerometer object: no sensor.
    if (!data) {
        m_lastError = hwaccess::ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (!m_pGSensor) {
        m_lastError = hwaccess::ErrorCode(ERR_GSENSOR_INIT);
        return 0;
    }
    int result = 0;
    long hr = m_pGSensor->initSensor();
    // Only S_OK counts as started; another success code would also end here, with data left
    // untouched.
    if (hr != S_OK) {
        m_lastError = hwaccess::ErrorCode(ERR_GSENSOR_INIT);
    } else {
        GSENSOR_DATA_TYPE reading = {0.0, 0.0, 0.0};
        // The axes are copied before the status is looked at, so a failed read still hands over
        // the axes that worked, with 0.0 for one that did not.
        hr = m_pGSensor->getSensorData(&reading);
        data->X = reading.x;
        data->Y = reading.y;
        data->Z = reading.z;
        if (hr != S_OK)
            m_lastError = hwaccess::ErrorCode(ERR_GSENSOR_READ);
        else
            result = 1;
    }
    // Every reading ends released, with this call's COM initialisation balanced.
    m_pGSensor->uninitSensor();
    return result;
}

int CSolvey::GPSAntennaOverCurrentAck(int set) {
    if (!hwaccess::PortIoReady(m_winIoReady, m_lastError))
        return 0;
    return switchGpsControl(m_winIoReady, m_lastError, modelType(), hwaccess::ec::ANTENNA_OVERCURRENT_ACK, set != 0,
                            kAntennaAckTraces);
}

// Asks the companion service instead of the EC, so port I/O need not be ready. The service gives
// whole degrees. A null celsius is accepted: the request is still made and its success returned.
int CSolvey::vSR_TempSensorValueGet_serviceWay(float *celsius) {
    if (!IsTempServiceAvailable()) {
        m_lastError = hwaccess::ErrorCode(ERR_SERVICE_UNAVAILABLE);
        return 0;
    }
    int value = 0;
    if (!GetCpuTemperatureFromService(&value)) {
        m_lastError = hwaccess::ErrorCode(ERR_CPU_TEMPERATURE);
        return 0;
    }
    if (celsius)
        *celsius = static_cast<float>(value);
    return 1;
}
