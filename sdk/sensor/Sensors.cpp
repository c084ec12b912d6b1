// GSensor and CTSensor: the accelerometer and the temperature sensor through
// the Windows Sensor API.
#include "Solvey.h"
#include "hwaccess/Trace.h"

#include <objbase.h>
#include <portabledevicetypes.h>
#include <propidl.h>
#include <sensors.h>
#include <sensorsapi.h>

#include <cstdio>

using hwaccess::Trace;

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
        Trace("Unable to retrieve sensor manager due to group policy settings.");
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
            Trace("\nSensor not enabled, requesting permissions...\n");
        hr = set.manager->RequestPermissions(nullptr, set.collection, TRUE);
        if (traceFailures && (hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))) {
            Trace("\nYou have previously denied access to this sensor.\n");
            Trace("Please use the Location and Other Sensors control panel\n");
            Trace("to enable the WDK Time Sensor and run this program again.\n");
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
            Trace("\nSetting current report interval failed with error 0x%X\n",
                    static_cast<unsigned>(propertyError));
            hr = propertyError;
        }
    }
    if (results)
        results->Release();
    values->Release();
    return hr;
}

// What the two sensor classes differ in.
struct SensorKind {
    const GUID *type;    // the sensor type to look for; nullptr: the first sensor of the category
    DWORD apartment;     // COINIT_MULTITHREADED or COINIT_APARTMENTTHREADED
    bool traceFailures;  // print why the search failed
};

// A sensor object's members, for the code both classes share.
struct SensorObject {
    SensorSet set;
    int &notReady;
    int &comInits;
};

// Balances one successful COM initialisation of the object, if any is left.
void balanceCom(int &comInits) {
    if (comInits > 0) {
        --comInits;
        CoUninitialize();
    }
}

void destroySensor(SensorObject o) {
    releaseSet(o.set, nullptr);
    while (o.comInits > 0)
        balanceCom(o.comInits);
}

// The sensor of the kind in its category.
HRESULT chooseSensor(const SensorObject &o, const SensorKind &kind) {
    ULONG count = 0;
    HRESULT hr = o.set.collection->GetCount(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0) {
        if (kind.traceFailures)
            Trace("\nNo sensors of the requested category.\n");
        return E_UNEXPECTED;
    }
    if (!kind.type) {
        hr = o.set.collection->GetAt(0, &o.set.sensor);
        if (FAILED(hr) || !o.set.sensor) {
            o.set.sensor = nullptr;
            return FAILED(hr) ? hr : E_POINTER;
        }
        return S_OK;
    }
    for (ULONG i = 0; i < count && !o.set.sensor; ++i) {
        ISensor *candidate = nullptr;
        if (FAILED(o.set.collection->GetAt(i, &candidate)) || !candidate)
            continue;
        SENSOR_TYPE_ID type = GUID_NULL;
        if (SUCCEEDED(candidate->GetType(&type)) && IsEqualGUID(type, *kind.type))
            o.set.sensor = candidate;
        else
            candidate->Release();
    }
    return o.set.sensor ? S_OK : E_UNEXPECTED;
}

// The search: a set still held from an earlier search is released, the thread
// joins the kind's COM apartment, then manager, category, sensor, state and the
// first data report.
HRESULT initSensorOf(SensorObject o, const GUID &category, const SensorKind &kind) {
    releaseSet(o.set, nullptr);
    if (SUCCEEDED(CoInitializeEx(nullptr, kind.apartment)))
        ++o.comInits;
    HRESULT hr = openCategory(o.set, category, kind.traceFailures);
    if (FAILED(hr))
        return hr;
    hr = chooseSensor(o, kind);
    if (FAILED(hr))
        return hr;
    return stateAndReport(o.set, o.notReady, kind.traceFailures);
}

long uninitSensorOf(SensorObject o) {
    long result = E_POINTER;
    releaseSet(o.set, &result);
    balanceCom(o.comInits);
    return result;
}

long setReportIntervalOf(ISensor *sensor, unsigned long ms) {
    if (!sensor)
        return E_POINTER;
    return setInterval(sensor, ms);
}

long setEventSinkOf(ISensor *sensor, ISensorEvents *sink) {
    if (!sink)
        return S_OK;
    if (!sensor)
        return E_POINTER;
    return sensor->SetEventSink(sink);
}

}  // namespace

// The members of either sensor class as the shared code takes them.
struct SensorAccess {
    template <typename S>
    static SensorObject of(S &s) {
        return SensorObject{SensorSet{s.m_pSensorManager, s.m_pSensorCollection, s.m_pSensor, s.m_pDataReport},
                            s.m_notReady, s.m_comInits};
    }
};

// ---- GSensor ----------------------------------------------------------------

namespace {
const SensorKind kAccelerometer = {&SENSOR_TYPE_ACCELEROMETER_3D, COINIT_MULTITHREADED, false};
}  // namespace

GSensor::GSensor()
    : m_category(&SENSOR_CATEGORY_MOTION), m_notReady(1), m_reportInterval(1000), m_pSensorManager(nullptr),
      m_pSensorCollection(nullptr), m_pSensor(nullptr), m_pDataReport(nullptr), m_comInits(0) {
    initSensor();
}

GSensor::~GSensor() { destroySensor(SensorAccess::of(*this)); }

void GSensor::releaseSet(long *detachResult) { ::releaseSet(SensorAccess::of(*this).set, detachResult); }

void GSensor::balanceCom() { ::balanceCom(m_comInits); }

long GSensor::initSensor() {
    return initSensorOf(SensorAccess::of(*this), *m_category, kAccelerometer);
}

long GSensor::uninitSensor() { return uninitSensorOf(SensorAccess::of(*this)); }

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

long GSensor::setReportInterval(unsigned long ms) { return setReportIntervalOf(m_pSensor, ms); }

long GSensor::setEventSink(ISensorEvents *sink) { return setEventSinkOf(m_pSensor, sink); }

// ---- CTSensor ---------------------------------------------------------------

namespace {
// The first sensor of the environmental category.
const SensorKind kTemperature = {nullptr, COINIT_APARTMENTTHREADED, true};
}  // namespace

CTSensor::CTSensor()
    : m_category(&SENSOR_CATEGORY_ENVIRONMENTAL), m_sensorType(&SENSOR_TYPE_ENVIRONMENTAL_TEMPERATURE),
      m_notReady(1), m_reportInterval(1000), m_pSensorManager(nullptr), m_pSensorCollection(nullptr),
      m_pSensor(nullptr), m_pDataReport(nullptr), m_comInits(0) {
    initSensor();
}

CTSensor::~CTSensor() { destroySensor(SensorAccess::of(*this)); }

void CTSensor::releaseSet(long *detachResult) { ::releaseSet(SensorAccess::of(*this).set, detachResult); }

void CTSensor::balanceCom() { ::balanceCom(m_comInits); }

long CTSensor::initSensor() {
    return initSensorOf(SensorAccess::of(*this), *m_category, kTemperature);
}

long CTSensor::uninitSensor() { return uninitSensorOf(SensorAccess::of(*this)); }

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

long CTSensor::setReportInterval(unsigned long ms) { return setReportIntervalOf(m_pSensor, ms); }

long CTSensor::setEventSink(ISensorEvents *sink) { return setEventSinkOf(m_pSensor, sink); }
