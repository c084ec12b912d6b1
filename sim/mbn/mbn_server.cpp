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

#include <vmsim/com_server.h>
#include <vmsim/module.h>

#include "MbnInterfaces.h"
#include "mbn_sim.h"

#include <vmsim/control.h>

namespace {

using vmsim::com::answer;
using vmsim::com::notImplemented;

HMODULE g_module = nullptr;
// This count, g_serverLocks and g_threads must all be zero before DllCanUnloadNow lets the DLL go.
volatile LONG g_liveObjects = 0;
volatile LONG g_serverLocks = 0;
volatile LONG g_threads = 0;
volatile LONG g_completions = 0;
volatile LONG g_requestId = 0;

// Guards g_sinks and g_nextCookie. The map owns one reference on each sink, taken in Advise and
// given up in Unadvise.
std::mutex g_lock;
std::map<DWORD, IMbnRadioEvents*> g_sinks;
DWORD g_nextCookie = 1;

// The settings as the service sees them now: no interface while the WWAN card is off the
// bus (WWAN powered off, or enumerating again after power-on or a SIM-slot change).
mbnsim::Settings liveSettings() {
    mbnsim::Settings s = mbnsim::readSettings();
    if (!vmsim::radios().wwanCard)
        s.interfaces.clear();
    return s;
}

// Reads the settings anew on each call, so a card that went off the bus is noticed at once. Ids
// are compared without regard to case, and *out is left alone when nothing matches.
bool findInterface(const std::wstring& id, mbnsim::Interface* out) {
    mbnsim::Settings s = liveSettings();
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
    // Virtual because release() deletes through this base class, and the derived object has to be
    // destroyed in full.
    virtual ~Counted() { InterlockedDecrement(&g_liveObjects); }

protected:
    ULONG addRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG release() {
        // The count is kept in a local variable, since refs_ no longer exists after the delete.
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

private:
    // Starts at 1: whoever creates the object owns that reference, so it can be handed to a caller
    // without a further addRef.
    volatile LONG refs_ = 1;
};

class MbnInterface;
// Declared ahead of the class because SetSoftwareRadioState calls it, while its definition needs
// the complete class.
void startCompletion(MbnInterface* radio, ULONG requestId, DWORD delayMs);

// Stores only the interface id and looks up everything else per call. An object can thus outlive
// its card: it answers kNotFound while the interface is gone and works again once an interface
// with that id is back.
class MbnInterface : public IMbnInterface, public IMbnRadio, private Counted {
public:
    explicit MbnInterface(const std::wstring& id) : id_(id) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const vmsim::com::InterfaceEntry table[] = {{&IID_IMbnInterface, static_cast<IMbnInterface*>(this)},
                                                    {&IID_IMbnRadio, static_cast<IMbnRadio*>(this)}};
        return vmsim::com::queryInterface(table, iid, out);
    }
    VMSIM_COM_REFCOUNT

    // IMbnInterface
    HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* interfaceId) override {
        return vmsim::com::answerString(interfaceId, id_.c_str());
    }
    HRESULT STDMETHODCALLTYPE GetInterfaceCapability(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSubscriberInformation(IUnknown** out) override { return notImplemented(out); }
    HRESULT STDMETHODCALLTYPE GetReadyState(MBN_READY_STATE* readyState) override {
        return fromSettings(readyState, [](const mbnsim::Interface& i) { return i.readyState; });
    }
    HRESULT STDMETHODCALLTYPE InEmergencyMode(VARIANT_BOOL* mode) override { return answer(mode, VARIANT_FALSE); }
    HRESULT STDMETHODCALLTYPE GetHomeProvider(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPreferredProviders(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPreferredProviders(SAFEARRAY*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVisibleProviders(ULONG*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScanNetwork(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnection(IUnknown** out) override { return notImplemented(out); }

    // IMbnRadio
    HRESULT STDMETHODCALLTYPE get_SoftwareRadioState(MBN_RADIO* state) override {
        return fromSettings(state, [](const mbnsim::Interface& i) { return i.software; });
    }
    HRESULT STDMETHODCALLTYPE get_HardwareRadioState(MBN_RADIO* state) override {
        return fromSettings(state, [](const mbnsim::Interface& i) { return i.hardware; });
    }
    // Only starts the switch; the outcome reaches the advised sinks later, from completionThread,
    // under the request id returned here.
    HRESULT STDMETHODCALLTYPE SetSoftwareRadioState(MBN_RADIO state, ULONG* requestId) override {
        if (!requestId)
            return E_POINTER;
        if (state != MBN_RADIO_OFF && state != MBN_RADIO_ON)
            return E_INVALIDARG;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        // Recorded before the configured error is looked at, so that a request which is then
        // refused leaves its trace too.
        mbnsim::recordSet(static_cast<DWORD>(state));
        mbnsim::Settings s = mbnsim::readSettings();
        if (s.setError)
            return static_cast<HRESULT>(s.setError);
        mbnsim::setSoftwareState(id_, static_cast<DWORD>(state));
        *requestId = static_cast<ULONG>(InterlockedIncrement(&g_requestId));
        // The id is stored before the thread starts. With a short delay the sinks may be called
        // before this method has returned.
        startCompletion(this, *requestId, s.completionDelayMs);
        return S_OK;
    }

private:
    // Answers with a value of this interface's settings; kNotFound when the
    // interface is gone.
    template <class T, class Pick>
    HRESULT fromSettings(T* out, Pick pick) const {
        if (!out)
            return E_POINTER;
        mbnsim::Interface i;
        if (!findInterface(id_, &i))
            return kNotFound;
        *out = static_cast<T>(pick(i));
        return S_OK;
    }

    std::wstring id_;
};

// Handed to the thread through its void* parameter. The thread deletes it and releases the radio
// reference it carries; if no thread could be created, startCompletion does both.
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
        // The sinks are copied under the lock but called outside it, because g_lock is not
        // recursive and a sink that calls Advise or Unadvise from its callback would block. The
        // extra AddRef keeps a sink alive if it is unadvised in the meantime; it can still receive
        // this one notification.
        std::lock_guard<std::mutex> guard(g_lock);
        for (auto& entry : g_sinks) {
            entry.second->AddRef();
            sinks.push_back(entry.second);
        }
    }
    for (IMbnRadioEvents* sink : sinks) {
        // Each sink first learns that its request is complete and then that the state has changed.
        sink->OnSetSoftwareRadioStateComplete(static_cast<IMbnRadio*>(c->radio), c->requestId, S_OK);
        sink->OnRadioStateChange(static_cast<IMbnRadio*>(c->radio));
        sink->Release();
    }
    // Counted after the last sink has returned, so a rise in this number means the notifications
    // are over.
    InterlockedIncrement(&g_completions);
    c->radio->Release();
    delete c;
    // CoUninitialize may only balance a successful CoInitializeEx, and S_FALSE counts as success.
    if (SUCCEEDED(init))
        CoUninitialize();
    InterlockedDecrement(&g_threads);
    return 0;
}

void startCompletion(MbnInterface* radio, ULONG requestId, DWORD delayMs) {
    Completion* c = new (std::nothrow) Completion{radio, requestId, delayMs};
    if (!c)
        return;
    // The thread needs its own reference, as the client may release the radio during the delay.
    radio->AddRef();
    // Raised before the thread exists, so that no running thread goes uncounted, and taken back
    // below if creation fails.
    InterlockedIncrement(&g_threads);
    HANDLE thread = CreateThread(nullptr, 0, completionThread, c, 0, nullptr);
    if (thread) {
        // Closing the handle does not end the thread; nobody waits for it.
        CloseHandle(thread);
    } else {
        InterlockedDecrement(&g_threads);
        radio->Release();
        delete c;
    }
}

class Manager;

// FindConnectionPoint creates a new one each time. The sinks are kept in the global map and not
// here, so they outlast this object, and a cookie from one point can be unadvised through another.
// The reference on the container keeps the manager alive as long as the point.
class RadioEventsPoint : public IConnectionPoint, private Counted {
public:
    explicit RadioEventsPoint(IConnectionPointContainer* container) : container_(container) {
        container_->AddRef();
    }
    ~RadioEventsPoint() override { container_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const vmsim::com::InterfaceEntry table[] = {{&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)}};
        return vmsim::com::queryInterface(table, iid, out);
    }
    VMSIM_COM_REFCOUNT

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override { return answer(iid, IID_IMbnRadioEvents); }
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
        // The reference that QueryInterface returns is not released here: it becomes the one the
        // map owns.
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
        // Released after the lock is dropped, because the last Release runs the sink's own
        // cleanup, which may call back into this server.
        events->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override { return notImplemented(out); }

private:
    IConnectionPointContainer* container_;
};

class Manager : public IMbnInterfaceManager, public IConnectionPointContainer, private Counted {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const vmsim::com::InterfaceEntry table[] = {
            {&IID_IMbnInterfaceManager, static_cast<IMbnInterfaceManager*>(this)},
            {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)}};
        return vmsim::com::queryInterface(table, iid, out);
    }
    VMSIM_COM_REFCOUNT

    HRESULT STDMETHODCALLTYPE GetInterface(LPCWSTR interfaceId, IMbnInterface** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!interfaceId)
            return E_INVALIDARG;
        mbnsim::Interface i;
        if (!findInterface(interfaceId, &i))
            return kNotFound;
        // Uses the id as spelled in the settings, not as the caller typed it. Each call gives a
        // separate object, whose first reference passes to the caller.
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
        mbnsim::Settings s = liveSettings();
        // With no interface present, the emptyArray setting decides between the two answers a
        // client may have to handle: an empty array, or kNotFound.
        if (s.interfaces.empty() && !s.emptyArray)
            return kNotFound;
        SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(s.interfaces.size()));
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG n = 0; n < static_cast<LONG>(s.interfaces.size()); ++n) {
            auto* created = new (std::nothrow) MbnInterface(s.interfaces[n].id);
            if (!created) {
                // Destroying the array also releases the interfaces already placed in it.
                SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
            // The cast names IMbnInterface because the class reaches IUnknown through two bases,
            // and a direct conversion would be ambiguous.
            IUnknown* unknown = static_cast<IMbnInterface*>(created);
            HRESULT hr = SafeArrayPutElement(array, &n, unknown);
            // SafeArrayPutElement takes its own reference on a VT_UNKNOWN element. Dropping the
            // creator's leaves the array as sole owner, or frees the object if the call failed.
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
        return notImplemented(out);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Radio events are the single kind of notification offered here.
        if (!IsEqualIID(iid, IID_IMbnRadioEvents))
            return CONNECT_E_NOCONNECTION;
        auto* point = new (std::nothrow) RadioEventsPoint(this);
        if (!point)
            return E_OUTOFMEMORY;
        *out = point;
        return S_OK;
    }
};

// Each activation makes a new Manager. The nothrow form keeps an allocation failure from crossing
// the COM boundary as an exception.
vmsim::com::ClassFactory g_factory(
    [](REFIID iid, void** out) { return vmsim::com::handOver(new (std::nothrow) Manager(), iid, out); },
    &g_serverLocks);

const vmsim::com::ClassEntry kClasses[] = {{&CLSID_MbnInterfaceManager, &g_factory}};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    vmsim::com::attachModule(instance, reason, &g_module);
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return vmsim::com::getClassObject(kClasses, clsid, iid, out);
}

// Pending completions count as well: a client may have released every object while a thread is
// still in its delay and has code of this DLL to run.
HRESULT WINAPI DllCanUnloadNow() {
    return (g_liveObjects == 0 && g_serverLocks == 0 && g_threads == 0) ? S_OK : S_FALSE;
}

// Registers the file this DLL was loaded from, found through the g_module that DllMain filled in.
// Whatever goes wrong, the caller sees SELFREG_E_CLASS and not the registry error.
HRESULT WINAPI DllRegisterServer() {
    std::wstring path = vmsim::modulePath(g_module, MAX_PATH * 2);
    if (path.empty())
        return SELFREG_E_CLASS;
    return mbnsim::registerServer(path) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT WINAPI DllUnregisterServer() {
    return mbnsim::unregisterServer() == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

// Diagnostics of the simulated machine.
__declspec(dllexport) long __cdecl VmsimMbnLiveObjects() { return g_liveObjects; }

// Needs the lock, unlike the plain counters beside it, because the map may be changing on another
// thread.
__declspec(dllexport) long __cdecl VmsimMbnAdvisedSinks() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<long>(g_sinks.size());
}

__declspec(dllexport) long __cdecl VmsimMbnCompletions() { return g_completions; }

}  // extern "C"
