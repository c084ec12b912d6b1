// Solvey.dll: the sensor and location library.
//
// CSolvey switches the GPS module's power and reads its state, reads the
// temperature that the embedded controller keeps and the accelerometer, and
// acknowledges a GPS antenna over-current. GSensor (the 3-axis accelerometer)
// and CTSensor (a temperature sensor) read the Windows Sensor API.
//
// Results: the CSolvey operations return int 1 for success and 0 for failure,
// the reason then in getLastErrorNumber() (EErrorNumber codes:
// 0x80000002 port I/O not ready, 0x80030002 accelerometer start failed or
// no accelerometer, 0x80030003 accelerometer read failed, 0x80030004 companion
// service absent, 0x80030005 companion-service request failed). The GSensor and
// CTSensor operations return COM status codes (HRESULT, 0 = S_OK).
#pragma once

#include <windows.h>

#ifdef SOLVEY_EXPORTS
#define SOLVEY_API __declspec(dllexport)
#else
#define SOLVEY_API __declspec(dllimport)
#endif

// Sensor API interfaces (declared in <sensorsapi.h>; users of this header
// need not include it).
struct ISensorManager;
struct ISensorCollection;
struct ISensor;
struct ISensorDataReport;
struct ISensorEvents;

class CTernell;

// One accelerometer reading, in g: x, y, z as the Sensor API reports them.
struct GSENSOR_DATA_TYPE {
    double x;
    double y;
    double z;
};

// The 3-axis accelerometer (SENSOR_CATEGORY_MOTION, SENSOR_TYPE_ACCELEROMETER_3D).
// Joins the calling thread to the multithreaded COM apartment. Every
// successful COM initialisation of initSensor is balanced by exactly one
// CoUninitialize (in uninitSensor or the destructor), on the same thread.
class SOLVEY_API GSensor {
public:
    GSensor();  // initial values, then initSensor (its result ignored)
    ~GSensor();

    // Finds the accelerometer and fetches its first data report.
    long initSensor();
    // Detaches the event sink and releases what the object holds; balances one
    // COM initialisation. E_POINTER when no sensor was held.
    long uninitSensor();
    // Reads X, Y and Z of the held report. Fails (with the status of the
    // first axis that could not be read; that axis is 0.0) unless all three
    // were read. No sensor or report: E_INVALIDARG and all 0.0.
    long getSensorData(GSENSOR_DATA_TYPE *data);
    // Sets SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL of the held sensor.
    long setReportInterval(unsigned long ms);
    // Null: S_OK, nothing changes. Otherwise ISensor::SetEventSink on the held sensor.
    long setEventSink(ISensorEvents *sink);

private:
    GSensor(const GSensor &) = delete;
    GSensor &operator=(const GSensor &) = delete;
    friend struct SensorAccess;  // the reading code both sensor classes share
    void releaseSet(long *detachResult);
    void balanceCom();

    const GUID *m_category;
    int m_notReady;
    unsigned long m_reportInterval;
    ISensorManager *m_pSensorManager;
    ISensorCollection *m_pSensorCollection;
    ISensor *m_pSensor;
    ISensorDataReport *m_pDataReport;
    int m_comInits;  // successful COM initialisations not yet balanced
};

// A temperature sensor (SENSOR_CATEGORY_ENVIRONMENTAL, the first one found).
// Joins the calling thread to a single-threaded COM apartment.
class SOLVEY_API CTSensor {
public:
    CTSensor();
    ~CTSensor();

    long initSensor();
    long uninitSensor();
    // Degrees Celsius from SENSOR_DATA_TYPE_TEMPERATURE_CELSIUS; 0.0 and the
    // status when the read fails; no sensor or report: 0.0 and E_INVALIDARG.
    long getSensorData(float *celsius);
    long setReportInterval(unsigned long ms);
    long setEventSink(ISensorEvents *sink);

private:
    CTSensor(const CTSensor &) = delete;
    CTSensor &operator=(const CTSensor &) = delete;
    friend struct SensorAccess;
    void releaseSet(long *detachResult);
    void balanceCom();

    const GUID *m_category;
    const GUID *m_sensorType;
    int m_notReady;
    unsigned long m_reportInterval;
    ISensorManager *m_pSensorManager;
    ISensorCollection *m_pSensorCollection;
    ISensor *m_pSensor;
    ISensorDataReport *m_pDataReport;
    int m_comInits;
};

class SOLVEY_API CSolvey {
public:
    // X, Y and Z in g.
    struct GSensorData {
        double X;
        double Y;
        double Z;
    };

    CSolvey();  // clears both flags, then Initialize
    ~CSolvey(); // Uninitialize

    // New accelerometer object, port I/O started (one more reference), new
    // device-information object. A repeated call replaces (and releases) the
    // earlier accelerometer and device-information objects. Returns true.
    bool Initialize();
    // Accelerometer object deleted, port-I/O reference released,
    // device-information object deleted. Returns true.
    bool Uninitialize();
    int getLastErrorNumber();

    // GPS module power on (non-zero) or off (0). Models 7 and 8: EC RAM 0xBF
    // bit 1; other models: EC command 0x1D (on) / 0x1E (off). Not read back.
    int vSR_GPSModuleSwitch(int on);
    // GPS module power: models 7 and 8 EC RAM 0xBF bit 1, others CMOS 0x63 bit 7.
    int vSR_GPSModuleStatus(int *on);
    // EC RAM 0x70 minus 40, degrees Celsius (-40 to 215).
    int vSR_TempSensorValueGet(float *celsius);
    // One accelerometer reading; the sensor is searched for anew each time.
    int vSR_GSensorValueGet(GSensorData *data);
    // GPS antenna over-current acknowledge: models 7 and 8 EC RAM 0xBF bit 4;
    // other models the GPS module commands 0x1D / 0x1E.
    int GPSAntennaOverCurrentAck(int set);

private:
    CSolvey(const CSolvey &) = delete;
    CSolvey &operator=(const CSolvey &) = delete;
    friend struct CSolveyTestPeer;  // tests reach the companion-service read

    // CPU temperature from the companion service Halvorn.
    int vSR_TempSensorValueGet_serviceWay(float *celsius);
    int modelType();

    GSensor *m_pGSensor;
    int m_lastError;
    bool m_winIoReady;
    bool m_bGSensorReady;
    CTernell *m_pDeviceInfo;
};
