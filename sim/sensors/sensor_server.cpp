// vmsensors.dll: the simulated computer's Sensor API, an in-process COM server
// for CLSID_SensorManager (and CLSID_PortableDeviceValues, for sensor properties) with an accelerometer (motion category) and a
// temperature sensor (environmental category). What the sensors report comes
// from the settings in the registry (sensor_sim.h), read when the caller asks.
//
// Objects are never freed: one whose last reference goes stays behind as a
// tombstone, so that a surplus Release is counted (VmSensorsStats) instead of
// touching freed memory. The simulator's objects are few and small.
#include "sensor_sim.h"

#include "device_values.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>
#include <sensorsapi.h>
#include <sensors.h>

#include <cstring>
#include <new>
#include <vector>

#include <vmsim/com_server.h>
#include <vmsim/module.h>

namespace {

using vmsim::com::answer;
using vmsim::com::notImplemented;

// Answers Sensor API calls from simulated settings: a class factory makes a manager, the manager's
// searches build a collection of freshly made sensors, and a sensor's GetData makes a report. The
// settings are read again at each of these steps, while a report keeps the copy it was made with.
// A sensor keeps its kind and its type flag from creation. The classes here share Counted for
// their reference counts and g_stats for counters of the whole process, which change through
// interlocked calls and are copied out by VmSensorsStats.
HMODULE g_module = nullptr;
// Not only counters: GetProperty answers the current report interval from lastReportInterval, so
// all sensors share one interval, and it reads 0 until a SetProperties call has stored one.
sensorsim::Stats g_stats = {};

// Sensor ids of the two simulated devices.
const GUID kAccelerometerId = {0x6b3c9a11, 0x52d4, 0x4d0e, {0x9a, 0x61, 0x1f, 0x0e, 0x3a, 0x77, 0x42, 0x10}};
// Differs from the accelerometer's id in the last byte only (0x11 against 0x10), so a comparison
// has to cover the whole GUID.
const GUID kTemperatureId = {0x6b3c9a11, 0x52d4, 0x4d0e, {0x9a, 0x61, 0x1f, 0x0e, 0x3a, 0x77, 0x42, 0x11}};

// Inclusive lower bound in SetProperties: 16 is taken, 15 is refused.
constexpr ULONG kMinReportIntervalMs = 16;

// Related keys share one fmtid and differ only in pid, so neither part is enough alone.
bool sameKey(REFPROPERTYKEY a, REFPROPERTYKEY b) { return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid); }

// Reference counting with tombstones.
class Counted {
public:
    // release lowers objectsLive again but leaves objectsCreated, so the difference between the
    // two is the number of tombstones.
    Counted() {
        InterlockedIncrement(&g_stats.objectsCreated);
        InterlockedIncrement(&g_stats.objectsLive);
    }
    virtual ~Counted() = default;

protected:
    ULONG addRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    // From 2 to 1 this just returns 1. From 1 to 0 the object leaves the live count and
    // finalRelease runs, without a delete. From 0 to -1 the call is counted as surplus and the
    // count is put back to 0, so that the next surplus call is recognised too. Surplus calls do
    // not lower objectsLive again.
    ULONG release() {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            InterlockedDecrement(&g_stats.objectsLive);
            finalRelease();
        } else if (n < 0) {
            InterlockedIncrement(&g_stats.overReleases);
            InterlockedExchange(&refs_, 0);
            return 0;
        }
        return static_cast<ULONG>(n);
    }
    // Runs when the count reaches zero. No destructor follows, so a class that holds references to
    // other objects must give them back here, as Sensor and Collection do.
    virtual void finalRelease() {}

private:
    // Starts at 1: that first reference belongs to the code that called new, which either passes
    // it to the caller or releases it.
    LONG refs_ = 1;
};

// For a class with a single COM interface. The static_cast picks the Iface part of the object,
// which matters because these classes also derive from Counted, with its own virtual functions.
#define VMS_IUNKNOWN(Iface)                                                                   \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {              \
        const vmsim::com::InterfaceEntry table[] = {{&__uuidof(Iface), static_cast<Iface *>(this)}}; \
        return vmsim::com::queryInterface(table, riid, out);                                  \
    }                                                                                         \
    VMSIM_COM_REFCOUNT

// A snapshot: settings are copied and the time is taken at construction, so X, Y and Z read one
// after another from the same report belong together even if the registry changes in between.
// Fresh readings need another GetData call.
class Report : public ISensorDataReport, public Counted {
public:
    Report(sensorsim::Kind kind, const sensorsim::SensorSettings &s) : kind_(kind), settings_(s) {
        // UTC, and the moment the report was made, not the moment GetTimestamp is called.
        GetSystemTime(&time_);
    }
    VMS_IUNKNOWN(ISensorDataReport)

    HRESULT STDMETHODCALLTYPE GetTimestamp(SYSTEMTIME *t) override { return answer(t, time_); }
    // Looks the key up among the fields of this sensor's kind. An unknown key and a field listed
    // as unreadable give the same ERROR_NOT_FOUND, and the value then stays VT_EMPTY.
    HRESULT STDMETHODCALLTYPE GetSensorValue(REFPROPERTYKEY key, PROPVARIANT *value) override {
        if (!value)
            return E_POINTER;
        // Done before the lookup so that the caller can clear the value after a failure as well.
        // It overwrites without freeing, so the value passed in must not own anything.
        PropVariantInit(value);
        const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (kind_ == sensorsim::Kind::Accelerometer) {
            // axes, letters and settings_.values go by the same index: i = 1 means the Y key, the
            // letter y and values[1]. With unreadable "y" and values 0 0 1, X reads 0.0, Y fails
            // and Z reads 1.0.
            static const PROPERTYKEY *axes[3] = {&SENSOR_DATA_TYPE_ACCELERATION_X_G,
                                                 &SENSOR_DATA_TYPE_ACCELERATION_Y_G,
                                                 &SENSOR_DATA_TYPE_ACCELERATION_Z_G};
            static const wchar_t letters[3] = {L'x', L'y', L'z'};
            for (int i = 0; i < 3; ++i) {
                if (!sameKey(key, *axes[i]))
                    continue;
                if (settings_.unreadable.find(letters[i]) != std::wstring::npos)
                    return notFound;
                value->vt = VT_R8;
                value->dblVal = settings_.values[i];
                return S_OK;
            }
            return notFound;
        }
        if (!sameKey(key, SENSOR_DATA_TYPE_TEMPERATURE_CELSIUS) ||
            settings_.unreadable.find(L't') != std::wstring::npos)
            return notFound;
        // The temperature goes out as a 4-byte float, the acceleration axes as doubles, so a
        // caller has to look at vt before it reads the union.
        value->vt = VT_R4;
        value->fltVal = static_cast<float>(settings_.values[0]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSensorValues(IPortableDeviceKeyCollection *, IPortableDeviceValues **out) override {
        return notImplemented(out);
    }

private:
    sensorsim::Kind kind_;
    sensorsim::SensorSettings settings_;
    SYSTEMTIME time_;
};

// Holds no readings, only which device it stands for and whether that device shows another type.
// State and data are looked up on each call through settings(). Two searches give two separate
// objects with the same id.
class Sensor : public ISensor, public Counted {
public:
    explicit Sensor(sensorsim::Kind kind, bool otherType) : kind_(kind), otherType_(otherType) {}
    VMS_IUNKNOWN(ISensor)

    sensorsim::Kind kind() const { return kind_; }

    HRESULT STDMETHODCALLTYPE GetID(SENSOR_ID *id) override {
        return answer(id, kind_ == sensorsim::Kind::Accelerometer ? kAccelerometerId : kTemperatureId);
    }
    HRESULT STDMETHODCALLTYPE GetCategory(SENSOR_CATEGORY_ID *cat) override {
        return answer(cat, kind_ == sensorsim::Kind::Accelerometer ? SENSOR_CATEGORY_MOTION
                                                                   : SENSOR_CATEGORY_ENVIRONMENTAL);
    }
    // otherType changes the type but not the category: the accelerometer turns into a gyrometer
    // and stays under motion, the temperature sensor turns into a humidity sensor and stays
    // environmental. A program that searches by category therefore still has to check the type.
    HRESULT STDMETHODCALLTYPE GetType(SENSOR_TYPE_ID *type) override {
        if (kind_ == sensorsim::Kind::Accelerometer)
            return answer(type, otherType_ ? SENSOR_TYPE_GYROMETER_3D : SENSOR_TYPE_ACCELEROMETER_3D);
        return answer(type, otherType_ ? SENSOR_TYPE_ENVIRONMENTAL_HUMIDITY : SENSOR_TYPE_ENVIRONMENTAL_TEMPERATURE);
    }
    HRESULT STDMETHODCALLTYPE GetFriendlyName(BSTR *name) override {
        return vmsim::com::answerString(
            name, kind_ == sensorsim::Kind::Accelerometer ? L"Simulated accelerometer" : L"Simulated temperature sensor");
    }
    HRESULT STDMETHODCALLTYPE GetProperty(REFPROPERTYKEY key, PROPVARIANT *value) override {
        if (!value)
            return E_POINTER;
        PropVariantInit(value);
        if (sameKey(key, SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL)) {
            value->vt = VT_UI4;
            // Exchanging 0 for 0 changes nothing and returns the current value, which makes this
            // an atomic read.
            value->ulVal = static_cast<ULONG>(InterlockedCompareExchange(&g_stats.lastReportInterval, 0, 0));
            return S_OK;
        }
        if (sameKey(key, SENSOR_PROPERTY_MIN_REPORT_INTERVAL)) {
            value->vt = VT_UI4;
            value->ulVal = kMinReportIntervalMs;
            return S_OK;
        }
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(IPortableDeviceKeyCollection *, IPortableDeviceValues **out) override {
        return notImplemented(out);
    }
    HRESULT STDMETHODCALLTYPE GetSupportedDataFields(IPortableDeviceKeyCollection **out) override {
        return notImplemented(out);
    }
    // Takes the current report interval (at least the minimum); every other
    // property is refused. Refusals show as error values in the results and
    // make the status S_FALSE.
    HRESULT STDMETHODCALLTYPE SetProperties(IPortableDeviceValues *values, IPortableDeviceValues **out) override {
        if (!values || !out)
            return E_POINTER;
        *out = nullptr;
        // Made before any property is applied, so running out of memory leaves the report interval
        // as it was.
        IPortableDeviceValues *results = newDeviceValues();
        if (!results)
            return E_OUTOFMEMORY;
        DWORD count = 0;
        values->GetCount(&count);
        bool refused = false;
        for (DWORD i = 0; i < count; ++i) {
            PROPERTYKEY key;
            PROPVARIANT v;
            PropVariantInit(&v);
            if (FAILED(values->GetAt(i, &key, &v)))
                continue;
            // The type is checked before ulVal, because the union holds something else for other
            // types. A VT_UI4 of 16 is stored; a VT_UI4 of 10 and a VT_I4 of 100 both end as
            // E_INVALIDARG, and any other key as ERROR_NOT_SUPPORTED.
            if (sameKey(key, SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL) && v.vt == VT_UI4 &&
                v.ulVal >= kMinReportIntervalMs) {
                InterlockedExchange(&g_stats.lastReportInterval, static_cast<LONG>(v.ulVal));
                results->SetUnsignedIntegerValue(key, v.ulVal);
            } else {
                results->SetErrorValue(key, sameKey(key, SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL)
                                                ? E_INVALIDARG
                                                : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
                refused = true;
            }
            // The value may own memory, such as a string, so it is cleared in each round, whether
            // it was taken or refused.
            PropVariantClear(&v);
        }
        *out = results;
        return refused ? S_FALSE : S_OK;
    }
    // Goes by the kind alone: a field listed as unreadable still counts as supported and fails
    // only when it is read from a report.
    HRESULT STDMETHODCALLTYPE SupportsDataField(REFPROPERTYKEY key, VARIANT_BOOL *supported) override {
        if (!supported)
            return E_POINTER;
        bool yes = kind_ == sensorsim::Kind::Accelerometer
                       ? sameKey(key, SENSOR_DATA_TYPE_ACCELERATION_X_G) ||
                             sameKey(key, SENSOR_DATA_TYPE_ACCELERATION_Y_G) ||
                             sameKey(key, SENSOR_DATA_TYPE_ACCELERATION_Z_G)
                       : sameKey(key, SENSOR_DATA_TYPE_TEMPERATURE_CELSIUS);
        *supported = yes ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Shows a denial only. With noReport set the sensor still says it is ready, and the failure
    // appears in GetData.
    HRESULT STDMETHODCALLTYPE GetState(SensorState *state) override {
        return answer(state, settings().denied ? SENSOR_STATE_ACCESS_DENIED : SENSOR_STATE_READY);
    }
    HRESULT STDMETHODCALLTYPE GetData(ISensorDataReport **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Counted before the settings are looked at, so refused calls are included.
        InterlockedIncrement(&g_stats.getDataCalls);
        sensorsim::SensorSettings s = settings();
        // A denial wins when both denied and noReport are set.
        if (s.denied)
            return E_ACCESSDENIED;
        if (s.noReport)
            return HRESULT_FROM_WIN32(ERROR_NO_DATA);
        Report *r = new (std::nothrow) Report(kind_, s);
        if (!r)
            return E_OUTOFMEMORY;
        *out = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SupportsEvent(REFGUID, VARIANT_BOOL *supported) override {
        return answer(supported, VARIANT_FALSE);
    }
    HRESULT STDMETHODCALLTYPE GetEventInterest(GUID **values, ULONG *count) override {
        if (!values || !count)
            return E_POINTER;
        *values = nullptr;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEventInterest(GUID *, ULONG) override { return S_OK; }
    // The new sink gets its reference before it is stored, and the old one loses its reference
    // only after the swap, so setting the same sink twice cannot drop its last reference. The
    // atomic swap hands each old pointer to one caller, which releases it once.
    HRESULT STDMETHODCALLTYPE SetEventSink(ISensorEvents *sink) override {
        if (sink)
            sink->AddRef();
        ISensorEvents *old = static_cast<ISensorEvents *>(InterlockedExchangePointer(
            reinterpret_cast<void **>(&sink_), sink));
        if (old)
            old->Release();
        return S_OK;
    }

private:
    // Reads the registry each time, so two calls can differ. Code that needs several fields should
    // keep one copy, as GetData does.
    sensorsim::SensorSettings settings() const {
        sensorsim::Settings all = sensorsim::read();
        return kind_ == sensorsim::Kind::Accelerometer ? all.accelerometer : all.temperature;
    }
    // Storing null releases the sink held at that moment, if there is one.
    void finalRelease() override { SetEventSink(nullptr); }

    sensorsim::Kind kind_;
    bool otherType_;
    ISensorEvents *sink_ = nullptr;
};

// Owns one reference for each entry in items_: Add takes it; removal, Clear and finalRelease give
// it back. A sensor added twice has two entries and two references.
class Collection : public ISensorCollection, public Counted {
public:
    VMS_IUNKNOWN(ISensorCollection)

    HRESULT STDMETHODCALLTYPE GetAt(ULONG index, ISensor **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The index is unsigned, so one comparison covers the range; an empty collection refuses
        // index 0 as well.
        if (index >= items_.size())
            return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
        *out = items_[index];
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG *count) override {
        return answer(count, static_cast<ULONG>(items_.size()));
    }
    HRESULT STDMETHODCALLTYPE Add(ISensor *s) override {
        if (!s)
            return E_POINTER;
        s->AddRef();
        items_.push_back(s);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Remove(ISensor *s) override {
        return removeFirst([s](ISensor *item) { return item == s; });
    }
    // Asks each entry for its id and passes over one whose GetID fails.
    HRESULT STDMETHODCALLTYPE RemoveByID(REFSENSOR_ID id) override {
        return removeFirst([&id](ISensor *item) {
            SENSOR_ID cur;
            return SUCCEEDED(item->GetID(&cur)) && IsEqualGUID(cur, id);
        });
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        for (ISensor *s : items_)
            s->Release();
        items_.clear();
        return S_OK;
    }

    // Each sensor reads its state afresh, so a denial set after the collection was built counts.
    // An entry whose GetState fails is not taken as denied, and an empty collection gives false.
    bool anyDenied() {
        for (ISensor *s : items_) {
            SensorState st;
            if (SUCCEEDED(s->GetState(&st)) && st == SENSOR_STATE_ACCESS_DENIED)
                return true;
        }
        return false;
    }

private:
    // Drops the first sensor that `match` picks.
    template <class Match>
    HRESULT removeFirst(Match match) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (match(*it)) {
                (*it)->Release();
                // Erasing invalidates the iterator, so the loop must end here. A second entry for
                // the same sensor stays.
                items_.erase(it);
                return S_OK;
            }
        }
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    void finalRelease() override { Clear(); }
    std::vector<ISensor *> items_;
};

// Keeps no state of its own: each search reads the settings and makes new sensors. A changed
// setting shows in the next search, while collections handed out earlier keep their members.
class Manager : public ISensorManager, public Counted {
public:
    Manager() { InterlockedIncrement(&g_stats.managersCreated); }
    VMS_IUNKNOWN(ISensorManager)

    HRESULT STDMETHODCALLTYPE GetSensorsByCategory(REFSENSOR_CATEGORY_ID cat, ISensorCollection **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        sensorsim::Settings s = sensorsim::read();
        // ALL takes the same path as MOTION but sets the flag that makes collect add the
        // temperature sensor after the accelerometer.
        if (IsEqualGUID(cat, SENSOR_CATEGORY_MOTION) || IsEqualGUID(cat, SENSOR_CATEGORY_ALL))
            return collect(s, sensorsim::Kind::Accelerometer, IsEqualGUID(cat, SENSOR_CATEGORY_ALL), out);
        if (IsEqualGUID(cat, SENSOR_CATEGORY_ENVIRONMENTAL))
            return collect(s, sensorsim::Kind::Temperature, false, out);
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetSensorsByType(REFSENSOR_TYPE_ID type, ISensorCollection **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        sensorsim::Settings s = sensorsim::read();
        // A device set to another type is hidden from a search for its usual type, but is still
        // found by category or id. Whether the device is present is left to collect.
        if (IsEqualGUID(type, SENSOR_TYPE_ACCELEROMETER_3D) && !s.accelerometer.otherType)
            return collect(s, sensorsim::Kind::Accelerometer, false, out);
        if (IsEqualGUID(type, SENSOR_TYPE_ENVIRONMENTAL_TEMPERATURE) && !s.temperature.otherType)
            return collect(s, sensorsim::Kind::Temperature, false, out);
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetSensorByID(REFSENSOR_ID id, ISensor **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        sensorsim::Settings s = sensorsim::read();
        // This path does not go through collect, so it checks present itself. The new sensor's
        // first reference goes to the caller.
        if (IsEqualGUID(id, kAccelerometerId) && s.accelerometer.present)
            *out = new Sensor(sensorsim::Kind::Accelerometer, s.accelerometer.otherType);
        else if (IsEqualGUID(id, kTemperatureId) && s.temperature.present)
            *out = new Sensor(sensorsim::Kind::Temperature, s.temperature.otherType);
        return *out ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE SetEventSink(ISensorManagerEvents *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestPermissions(HWND, ISensorCollection *sensors, WINBOOL modal) override {
        if (!sensors)
            return E_POINTER;
        // A call that is not modal succeeds without a look at the sensors and is not counted.
        if (!modal)
            return S_OK;
        InterlockedIncrement(&g_stats.modalPermissionRequests);
        // The simulated user has refused before and is not asked again.
        Collection *c = static_cast<Collection *>(sensors);
        return c->anyDenied() ? E_ACCESSDENIED : S_OK;
    }

private:
    // Builds the collection for the searches by category and type. Absent devices are skipped, and
    // an empty result is released and reported as ERROR_NOT_FOUND, so a search never hands out an
    // empty collection. With only the temperature sensor present, ALL gives one entry and MOTION
    // fails.
    HRESULT collect(const sensorsim::Settings &s, sensorsim::Kind kind, bool all, ISensorCollection **out) {
        Collection *c = new (std::nothrow) Collection();
        if (!c)
            return E_OUTOFMEMORY;
        auto add = [&](sensorsim::Kind k, const sensorsim::SensorSettings &ss) {
            if (!ss.present)
                return;
            Sensor *sensor = new Sensor(k, ss.otherType);
            c->Add(sensor);
            // Add took its own reference, so the count went from 1 to 2; this brings it back to 1
            // and leaves the collection as the only owner. Without it the sensor would never reach
            // zero.
            sensor->Release();
        };
        add(kind, kind == sensorsim::Kind::Accelerometer ? s.accelerometer : s.temperature);
        if (all)
            add(sensorsim::Kind::Temperature, s.temperature);
        ULONG n = 0;
        c->GetCount(&n);
        if (n == 0) {
            c->Release();
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        *out = c;
        return S_OK;
    }
};

// The policy is read each time a manager is to be made. Managers that already exist do not check
// it and keep working after it is switched.
vmsim::com::ClassFactory g_managerFactory([](REFIID riid, void **out) -> HRESULT {
    if (sensorsim::read().policyDisabled)
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DISABLED_BY_POLICY);
    return vmsim::com::handOver(new (std::nothrow) Manager(), riid, out);
});
// Property value sets can be made even while the policy blocks the manager.
vmsim::com::ClassFactory g_valuesFactory(
    [](REFIID riid, void **out) { return vmsim::com::handOver(newDeviceValues(), riid, out); });

const vmsim::com::ClassEntry kClasses[] = {{&CLSID_SensorManager, &g_managerFactory},
                                           {&CLSID_PortableDeviceValues, &g_valuesFactory}};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *) {
    vmsim::com::attachModule(instance, reason, &g_module);
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void **out) {
    return vmsim::com::getClassObject(kClasses, clsid, riid, out);
}

// The counters and tombstones live in this module: it stays loaded.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

HRESULT WINAPI DllRegisterServer() {
    std::wstring path = vmsim::modulePath(g_module, MAX_PATH);
    // Must not reach install, which takes an empty path to mean the DLL beside the calling program
    // and so might register a different file.
    if (path.empty())
        return E_FAIL;
    // install returns a Win32 code; the macro turns 0 into S_OK.
    return HRESULT_FROM_WIN32(sensorsim::install(path));
}

HRESULT WINAPI DllUnregisterServer() { return HRESULT_FROM_WIN32(sensorsim::uninstall()); }

// Each field is read atomically, but the fields are read one after another, so counts may not
// match each other exactly while other threads use the sensors.
void __cdecl VmSensorsStats(sensorsim::Stats *out) {
    if (!out)
        return;
    out->managersCreated = InterlockedCompareExchange(&g_stats.managersCreated, 0, 0);
    out->objectsCreated = InterlockedCompareExchange(&g_stats.objectsCreated, 0, 0);
    out->objectsLive = InterlockedCompareExchange(&g_stats.objectsLive, 0, 0);
    out->overReleases = InterlockedCompareExchange(&g_stats.overReleases, 0, 0);
    out->getDataCalls = InterlockedCompareExchange(&g_stats.getDataCalls, 0, 0);
    out->modalPermissionRequests = InterlockedCompareExchange(&g_stats.modalPermissionRequests, 0, 0);
    out->lastReportInterval = InterlockedCompareExchange(&g_stats.lastReportInterval, 0, 0);
}

}  // extern "C"
