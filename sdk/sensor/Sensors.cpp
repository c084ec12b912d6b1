// GSensor and CTSensor: the accelerometer and the temperature sensor through
// the Windows Sensor API.
#include "Solvey.h"

#include <objbase.h>
#include <portabledevicetypes.h>
#include <propidl.h>
#include <sensors.h>
#include <sensorsapi.h>

#include <cstdio>

namespace {

// The interfaces one sensor object holds at a time.
struct SensorSet {
    ISensorManager *&manager;
    ISensorCollection *&collection;
    ISensor *&sensor;
    ISensorDataReport *&report;
};

template <typename T>
void releaseInterface(T *&p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Detaches the sensor's event sink (its status into *detachResult when a
// sensor was held) and releases every interface of the set, each once.
void releaseSet(const SensorSet &set, long *detachResult) {
    if (set.sensor) {
        HRESULT hr = set.sensor->SetEventSink(nullptr);
        if (detachResult)
            *detachResult = hr;
    }
    releaseInterface(set.report);
    releaseInterface(set.sensor);
    releaseInterface(set.collection);
    releaseInterface(set.manager);
}

// Steps 2 to 4 of the search: manager, sensors of the category, a request for
// permission without waiting. Returns the first failure.
HRESULT openCategory(const SensorSet &set, const GUID &category, bool traceFailures) {
    HRESULT hr = CoCreateInstance(CLSID_SensorManager, nullptr, CLSCTX_INPROC_SERVER, IID_ISensorManager,
                                  reinterpret_cast<void **>(&set.manager));
    if (hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DISABLED_BY_POLICY) && traceFailures)
        printf("Unable to retrieve sensor manager due to group policy settings.");
    if (FAILED(hr) || !set.manager) {
        set.manager = nullptr;
        return FAILED(hr) ? hr : E_POINTER;
    }
    hr = set.manager->GetSensorsByCategory(category, &set.collection);
    if (FAILED(hr))
        return hr;
    if (!set.collection)
        return E_POINTER;
    set.manager->RequestPermissions(nullptr, set.collection, FALSE);
    return S_OK;
}

// The status of a set whose sensor is chosen: ask the user when access is
// denied, then fetch the first data report.
HRESULT stateAndReport(const SensorSet &set, int &notReady, bool traceFailures) {
    SensorState state = SENSOR_STATE_NOT_AVAILABLE;
    HRESULT hr = set.sensor->GetState(&state);
    if (SUCCEEDED(hr) && state == SENSOR_STATE_ACCESS_DENIED) {
        if (traceFailures)
            printf("\nSensor not enabled, requesting permissions...\n");
        hr = set.manager->RequestPermissions(nullptr, set.collection, TRUE);
        if (traceFailures && (hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))) {
            printf("\nYou have previously denied access to this sensor.\n");
            printf("Please use the Location and Other Sensors control panel\n");
            printf("to enable the WDK Time Sensor and run this program again.\n");
        }
        if (FAILED(hr))
            return hr;
    }
    notReady = 0;
    return set.sensor->GetData(&set.report);
}

// A data field as a double; VT_R8 and VT_R4 are taken, anything else is a
// failed read. The value holder is cleared after use.
HRESULT readDouble(ISensorDataReport *report, REFPROPERTYKEY key, double *out) {
    *out = 0.0;
    PROPVARIANT v;
    PropVariantInit(&v);
    HRESULT hr = report->GetSensorValue(key, &v);
    if (SUCCEEDED(hr)) {
        if (v.vt == VT_R8)
            *out = v.dblVal;
        else if (v.vt == VT_R4)
            *out = v.fltVal;
        else
            hr = DISP_E_TYPEMISMATCH;
    }
    PropVariantClear(&v);
    return hr;
}

HRESULT setInterval(ISensor *sensor, unsigned long ms) {
    IPortableDeviceValues *values = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IPortableDeviceValues, reinterpret_cast<void **>(&values));
    if (FAILED(hr))
        return hr;
    hr = values->SetUnsignedIntegerValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, ms);
    if (FAILED(hr)) {
        values->Release();
        return hr;
    }
    IPortableDeviceValues *results = nullptr;
    hr = sensor->SetProperties(values, &results);
    if (hr == S_FALSE && results) {
        HRESULT propertyError = S_OK;
        HRESULT read = results->GetErrorValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, &propertyError);
        if (FAILED(read)) {
            hr = read;
        } else {
            wprintf(L"\nSetting current report interval failed with error 0x%X\n",
                    static_cast<unsigned>(propertyError));
            hr = propertyError;
        }
    }
    if (results)
        results->Release();
    values->Release();
    return hr;
}

}  // namespace

// ---- GSensor ----------------------------------------------------------------

GSensor::GSensor()
    : m_category(&SENSOR_CATEGORY_MOTION), m_notReady(1), m_reportInterval(1000), m_pSensorManager(nullptr),
      m_pSensorCollection(nullptr), m_pSensor(nullptr), m_pDataReport(nullptr), m_comInits(0) {
    initSensor();
}

GSensor::~GSensor() {
    releaseSet(nullptr);
    while (m_comInits > 0)
        balanceCom();
}

void GSensor::releaseSet(long *detachResult) {
    ::releaseSet(SensorSet{m_pSensorManager, m_pSensorCollection, m_pSensor, m_pDataReport}, detachResult);
}

void GSensor::balanceCom() {
    if (m_comInits > 0) {
        --m_comInits;
        CoUninitialize();
    }
}

long GSensor::initSensor() {
    releaseSet(nullptr);  // a set still held from an earlier search
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        ++m_comInits;
    SensorSet set{m_pSensorManager, m_pSensorCollection, m_pSensor, m_pDataReport};
    HRESULT hr = openCategory(set, *m_category, false);
    if (FAILED(hr))
        return hr;
    ULONG count = 0;
    hr = m_pSensorCollection->GetCount(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0)
        return E_UNEXPECTED;
    for (ULONG i = 0; i < count && !m_pSensor; ++i) {
        ISensor *candidate = nullptr;
        if (FAILED(m_pSensorCollection->GetAt(i, &candidate)) || !candidate)
            continue;
        SENSOR_TYPE_ID type = GUID_NULL;
        if (SUCCEEDED(candidate->GetType(&type)) && IsEqualGUID(type, SENSOR_TYPE_ACCELEROMETER_3D))
            m_pSensor = candidate;
        else
            candidate->Release();
    }
    if (!m_pSensor)
        return E_UNEXPECTED;
    return stateAndReport(set, m_notReady, false);
}

long GSensor::uninitSensor() {
    long result = E_POINTER;
    releaseSet(&result);
    balanceCom();
    return result;
}

long GSensor::getSensorData(GSENSOR_DATA_TYPE *data) {
    if (!data)
        return E_POINTER;
    data->x = data->y = data->z = 0.0;
    if (!m_pSensor || !m_pDataReport)
        return E_INVALIDARG;
    SENSOR_ID id;
    HRESULT hr = m_pSensor->GetID(&id);
    if (FAILED(hr))
        return hr;
    HRESULT hx = readDouble(m_pDataReport, SENSOR_DATA_TYPE_ACCELERATION_X_G, &data->x);
    HRESULT hy = readDouble(m_pDataReport, SENSOR_DATA_TYPE_ACCELERATION_Y_G, &data->y);
    HRESULT hz = readDouble(m_pDataReport, SENSOR_DATA_TYPE_ACCELERATION_Z_G, &data->z);
    // A reading is whole or it failed: an axis that could not be read is not 0 g.
    if (FAILED(hx))
        return hx;
    if (FAILED(hy))
        return hy;
    return hz;
}

long GSensor::setReportInterval(unsigned long ms) {
    if (!m_pSensor)
        return E_POINTER;
    return setInterval(m_pSensor, ms);
}

long GSensor::setEventSink(ISensorEvents *sink) {
    if (!sink)
        return S_OK;
    if (!m_pSensor)
        return E_POINTER;
    return m_pSensor->SetEventSink(sink);
}

// ---- CTSensor ---------------------------------------------------------------

CTSensor::CTSensor()
    : m_category(&SENSOR_CATEGORY_ENVIRONMENTAL), m_sensorType(&SENSOR_TYPE_ENVIRONMENTAL_TEMPERATURE),
      m_notReady(1), m_reportInterval(1000), m_pSensorManager(nullptr), m_pSensorCollection(nullptr),
      m_pSensor(nullptr), m_pDataReport(nullptr), m_comInits(0) {
    initSensor();
}

CTSensor::~CTSensor() {
    releaseSet(nullptr);
    while (m_comInits > 0)
        balanceCom();
}

void CTSensor::releaseSet(long *detachResult) {
    ::releaseSet(SensorSet{m_pSensorManager, m_pSensorCollection, m_pSensor, m_pDataReport}, detachResult);
}

void CTSensor::balanceCom() {
    if (m_comInits > 0) {
        --m_comInits;
        CoUninitialize();
    }
}

long CTSensor::initSensor() {
    releaseSet(nullptr);
    if (SUCCEEDED(CoInitialize(nullptr)))
        ++m_comInits;
    SensorSet set{m_pSensorManager, m_pSensorCollection, m_pSensor, m_pDataReport};
    HRESULT hr = openCategory(set, *m_category, true);
    if (FAILED(hr))
        return hr;
    ULONG count = 0;
    hr = m_pSensorCollection->GetCount(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0) {
        printf("\nNo sensors of the requested category.\n");
        return E_UNEXPECTED;
    }
    hr = m_pSensorCollection->GetAt(0, &m_pSensor);
    if (FAILED(hr) || !m_pSensor) {
        m_pSensor = nullptr;
        return FAILED(hr) ? hr : E_POINTER;
    }
    return stateAndReport(set, m_notReady, true);
}

long CTSensor::uninitSensor() {
    long result = E_POINTER;
    releaseSet(&result);
    balanceCom();
    return result;
}

long CTSensor::getSensorData(float *celsius) {
    if (!celsius)
        return E_POINTER;
    *celsius = 0.0f;
    if (!m_pSensor || !m_pDataReport)
        return E_INVALIDARG;
    double value = 0.0;
    HRESULT hr = readDouble(m_pDataReport, SENSOR_DATA_TYPE_TEMPERATURE_CELSIUS, &value);
    *celsius = static_cast<float>(value);
    return hr;
}

long CTSensor::setReportInterval(unsigned long ms) {
    if (!m_pSensor)
        return E_POINTER;
    return setInterval(m_pSensor, ms);
}

long CTSensor::setEventSink(ISensorEvents *sink) {
    if (!sink)
        return S_OK;
    if (!m_pSensor)
        return E_POINTER;
    return m_pSensor->SetEventSink(sink);
}
