// vmsim_mbn.dll: the simulated machine's Mobile Broadband interface manager,
// an in-process COM server (ThreadingModel Both). It answers from the
// settings in mbn_sim.h and delivers the completion of a software radio
// switch on a thread of the multithreaded apartment after a short delay, as
// the platform's service does.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "MbnInterfaces.h"
#include "mbn_sim.h"

namespace {

HMODULE g_module = nullptr;
volatile LONG g_liveObjects = 0;
volatile LONG g_serverLocks = 0;
volatile LONG g_threads = 0;
volatile LONG g_completions = 0;
volatile LONG g_requestId = 0;

std::mutex g_lock;
std::map<DWORD, IMbnRadioEvents*> g_sinks;
DWORD g_nextCookie = 1;

bool findInterface(const std::wstring& id, mbnsim::Interface* out) {
    mbnsim::Settings s = mbnsim::readSettings();
    for (const mbnsim::Interface& i : s.interfaces) {
        if (_wcsicmp(i.id.c_str(), id.c_str()) == 0) {
            *out = i;
            return true;
        }
    }
    return false;
}

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// Reference counting shared by the server's objects.
class Counted {
public:
    Counted() { InterlockedIncrement(&g_liveObjects); }
    virtual ~Counted() { InterlockedDecrement(&g_liveObjects); }

protected:
    ULONG addRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG release() {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

private:
    volatile LONG refs_ = 1;
};

class MbnInterface;
void startCompletion(MbnInterface* radio, ULONG requestId, DWORD delayMs);

class MbnInterface : public IMbnInterface, public IMbnRadio, private Counted {
public:
    explicit MbnInterface(const std::wstring& id) : id_(id) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMbnInterface))
            *out = static_cast<IMbnInterface*>(this);
        else if (IsEqualIID(iid, IID_IMbnRadio))
            *out = static_cast<IMbnRadio*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        addRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // IMbnInterface
    HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* interfaceId) override {
        if (!interfaceId)
            return E_POINTER;
        *interfaceId = SysAllocString(id_.c_str());
        return *interfaceId ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetInterfaceCapability(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSubscriberInformation(IUnknown** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReadyState(MBN_READY_STATE* readyState) override {
        if (!readyState)
            return E_POINTER;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        *readyState = static_cast<MBN_READY_STATE>(i.readyState);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InEmergencyMode(VARIANT_BOOL* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHomeProvider(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPreferredProviders(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPreferredProviders(SAFEARRAY*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVisibleProviders(ULONG*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScanNetwork(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnection(IUnknown** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    // IMbnRadio
    HRESULT STDMETHODCALLTYPE get_SoftwareRadioState(MBN_RADIO* state) override {
        if (!state)
            return E_POINTER;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        *state = static_cast<MBN_RADIO>(i.software);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HardwareRadioState(MBN_RADIO* state) override {
        if (!state)
            return E_POINTER;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        *state = static_cast<MBN_RADIO>(i.hardware);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSoftwareRadioState(MBN_RADIO state, ULONG* requestId) override {
        if (!requestId)
            return E_POINTER;
        if (state != MBN_RADIO_OFF && state != MBN_RADIO_ON)
            return E_INVALIDARG;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        mbnsim::recordSet(static_cast<DWORD>(state));
        mbnsim::Settings s = mbnsim::readSettings();
        if (s.setError)
            return static_cast<HRESULT>(s.setError);
        mbnsim::setSoftwareState(id_, static_cast<DWORD>(state));
        *requestId = static_cast<ULONG>(InterlockedIncrement(&g_requestId));
        startCompletion(this, *requestId, s.completionDelayMs);
        return S_OK;
    }

private:
    std::wstring id_;
};

struct Completion {
    MbnInterface* radio;
    ULONG requestId;
    DWORD delayMs;
};

DWORD WINAPI completionThread(void* param) {
    Completion* c = static_cast<Completion*>(param);
    Sleep(c->delayMs);
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::vector<IMbnRadioEvents*> sinks;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (auto& entry : g_sinks) {
            entry.second->AddRef();
            sinks.push_back(entry.second);
        }
    }
    for (IMbnRadioEvents* sink : sinks) {
        sink->OnSetSoftwareRadioStateComplete(static_cast<IMbnRadio*>(c->radio), c->requestId, S_OK);
        sink->OnRadioStateChange(static_cast<IMbnRadio*>(c->radio));
        sink->Release();
    }
    InterlockedIncrement(&g_completions);
    c->radio->Release();
    delete c;
    if (SUCCEEDED(init))
        CoUninitialize();
    InterlockedDecrement(&g_threads);
    return 0;
}

void startCompletion(MbnInterface* radio, ULONG requestId, DWORD delayMs) {
    Completion* c = new (std::nothrow) Completion{radio, requestId, delayMs};
    if (!c)
        return;
    radio->AddRef();
    InterlockedIncrement(&g_threads);
    HANDLE thread = CreateThread(nullptr, 0, completionThread, c, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        InterlockedDecrement(&g_threads);
        radio->Release();
        delete c;
    }
}

class Manager;

class RadioEventsPoint : public IConnectionPoint, private Counted {
public:
    explicit RadioEventsPoint(IConnectionPointContainer* container) : container_(container) {
        container_->AddRef();
    }
    ~RadioEventsPoint() override { container_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
            *out = static_cast<IConnectionPoint*>(this);
            addRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid)
            return E_POINTER;
        *iid = IID_IMbnRadioEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out)
            return E_POINTER;
        container_->AddRef();
        *out = container_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie)
            return E_POINTER;
        IMbnRadioEvents* events = nullptr;
        if (FAILED(sink->QueryInterface(IID_IMbnRadioEvents, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        std::lock_guard<std::mutex> guard(g_lock);
        *cookie = g_nextCookie++;
        g_sinks[*cookie] = events;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        IMbnRadioEvents* events = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            auto it = g_sinks.find(cookie);
            if (it == g_sinks.end())
                return CONNECT_E_NOCONNECTION;
            events = it->second;
            g_sinks.erase(it);
        }
        events->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

private:
    IConnectionPointContainer* container_;
};

class Manager : public IMbnInterfaceManager, public IConnectionPointContainer, private Counted {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMbnInterfaceManager))
            *out = static_cast<IMbnInterfaceManager*>(this);
        else if (IsEqualIID(iid, IID_IConnectionPointContainer))
            *out = static_cast<IConnectionPointContainer*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        addRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetInterface(LPCWSTR interfaceId, IMbnInterface** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!interfaceId)
            return E_INVALIDARG;
        mbnsim::Interface i;
        if (!findInterface(interfaceId, &i))
            return kNotFound;
        auto* created = new (std::nothrow) MbnInterface(i.id);
        if (!created)
            return E_OUTOFMEMORY;
        *out = created;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        mbnsim::Settings s = mbnsim::readSettings();
        if (s.interfaces.empty() && !s.emptyArray)
            return kNotFound;
        SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(s.interfaces.size()));
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG n = 0; n < static_cast<LONG>(s.interfaces.size()); ++n) {
            auto* created = new (std::nothrow) MbnInterface(s.interfaces[n].id);
            if (!created) {
                SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
            IUnknown* unknown = static_cast<IMbnInterface*>(created);
            HRESULT hr = SafeArrayPutElement(array, &n, unknown);
            created->Release();
            if (FAILED(hr)) {
                SafeArrayDestroy(array);
                return hr;
            }
        }
        *out = array;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IMbnRadioEvents))
            return CONNECT_E_NOCONNECTION;
        auto* point = new (std::nothrow) RadioEventsPoint(this);
        if (!point)
            return E_OUTOFMEMORY;
        *out = point;
        return S_OK;
    }
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* manager = new (std::nothrow) Manager();
        if (!manager)
            return E_OUTOFMEMORY;
        HRESULT hr = manager->QueryInterface(iid, out);
        manager->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_serverLocks);
        else
            InterlockedDecrement(&g_serverLocks);
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_MbnInterfaceManager))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

HRESULT WINAPI DllCanUnloadNow() {
    return (g_liveObjects == 0 && g_serverLocks == 0 && g_threads == 0) ? S_OK : S_FALSE;
}

HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH * 2 - 1);
    if (n == 0)
        return SELFREG_E_CLASS;
    return mbnsim::registerServer(std::wstring(path, n)) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT WINAPI DllUnregisterServer() {
    return mbnsim::unregisterServer() == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

// Diagnostics of the simulated machine.
__declspec(dllexport) long __cdecl VmsimMbnLiveObjects() { return g_liveObjects; }

__declspec(dllexport) long __cdecl VmsimMbnAdvisedSinks() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<long>(g_sinks.size());
}

__declspec(dllexport) long __cdecl VmsimMbnCompletions() { return g_completions; }

}  // extern "C"
