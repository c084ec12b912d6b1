// CWwanControl: the WWAN radio through the Mobile Broadband interface manager,
// and CMbnSinks, the sink of the radio events.
#include "Wendrak.h"

#include "hwaccess/Trace.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>

namespace {

using hwaccess::Trace;

// Marks a CWwanControl that holds no COM initialisation of its own.
constexpr HRESULT kNoComInit = 0x23F;

// Library-wide state, shared by every CWwanControl and the sinks. The lock
// covers the pointers and the event handle: the completion notice arrives on
// a thread of the multithreaded apartment while the caller may be closing the
// event or replacing the manager.
std::mutex g_lock;
// Owns one reference. It is null until CreateManager first succeeds and again after ClearManager,
// so read it through CurrentManager.
IMbnInterfaceManager* g_manager = nullptr;
HANDLE g_completionEvent = nullptr;
// The radio handed over by the latest completion notice, with a reference of its own that
// ClearSinkRadio gives back.
IMbnRadio* g_sinkRadio = nullptr;

// Creates a new interface manager and makes it the library-wide one (the one
// it replaces is released). On success *own receives a reference of its own.
HRESULT CreateManager(IMbnInterfaceManager** own) {
    if (own)
        *own = nullptr;
    IMbnInterfaceManager* created = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MbnInterfaceManager, nullptr, CLSCTX_ALL, IID_IMbnInterfaceManager,
                                  reinterpret_cast<void**>(&created));
    // A success code with a null pointer is turned into E_POINTER, so a successful return always
    // means that a manager exists.
    if (FAILED(hr) || !created)
        return FAILED(hr) ? hr : E_POINTER;
    IMbnInterfaceManager* old;
    {
        // Only the pointer swap happens under the lock. The old manager is released after it,
        // because a COM release can run foreign code and a std::mutex must not be locked twice by
        // the same thread.
        std::lock_guard<std::mutex> guard(g_lock);
        old = g_manager;
        g_manager = created;
        if (own) {
            // The caller's reference is taken before the lock opens. Once g_manager is visible,
            // another thread may replace it and release the library's reference.
            created->AddRef();
            *own = created;
        }
    }
    if (old)
        old->Release();
    return hr;
}

// The library-wide manager with a reference of the caller's own, or null.
IMbnInterfaceManager* CurrentManager() {
    // The AddRef has to share the lock with the read. Otherwise the manager could be replaced and
    // destroyed between the two.
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_manager)
        g_manager->AddRef();
    return g_manager;
}

// Gives up the library's reference only. References handed out by CreateManager or CurrentManager
// stay valid, and a second call finds null and does nothing.
void ClearManager() {
    IMbnInterfaceManager* old;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        old = g_manager;
        g_manager = nullptr;
    }
    if (old)
        old->Release();
}

void ClearSinkRadio() {
    IMbnRadio* old;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        old = g_sinkRadio;
        g_sinkRadio = nullptr;
    }
    if (old)
        old->Release();
}

// Interface GUIDs of the interfaces in a SAFEARRAY of IMbnInterface.
HRESULT GetInterfaceIdsFromSafeArray(SAFEARRAY* interfaces, ULONG* count, GUID** ids) {
    // On success the caller frees *ids with CoTaskMemFree. On any failure past this check *count
    // is 0 and *ids is null, so the caller may free without testing.
    if (!interfaces || !count || !ids)
        return E_POINTER;
    *count = 0;
    *ids = nullptr;
    LONG lower = 0;
    LONG upper = -1;
    HRESULT hr = SafeArrayGetLBound(interfaces, 1, &lower);
    if (FAILED(hr))
        return hr;
    hr = SafeArrayGetUBound(interfaces, 1, &upper);
    if (FAILED(hr))
        return hr;
    // An empty array has its upper bound one below the lower, such as 0 and -1. It is reported as
    // a failure, so success guarantees at least one id.
    if (upper < lower)
        return E_FAIL;
    // Widened before the subtraction so that extreme bounds cannot overflow a LONG. Bounds 0 and 2
    // give 2 - 0 + 1 = 3 elements.
    LONGLONG elements = static_cast<LONGLONG>(upper) - lower + 1;
    GUID* list = static_cast<GUID*>(CoTaskMemAlloc(static_cast<SIZE_T>(elements) * sizeof(GUID)));
    if (!list)
        return E_OUTOFMEMORY;
    // Counts the ids stored, apart from the loop index, so a failed element leaves no gap. If the
    // middle one of three fails, the list holds two ids at 0 and 1 and the count is 2.
    ULONG appended = 0;
    HRESULT last = E_FAIL;
    for (LONG i = lower; i <= upper; ++i) {
        IMbnInterface* element = nullptr;
        // SafeArrayGetElement adds a reference to an interface it copies out, which is why each
        // element is released at the end of the pass.
        hr = SafeArrayGetElement(interfaces, &i, &element);
        if (FAILED(hr) || !element) {
            last = FAILED(hr) ? hr : E_POINTER;
            continue;
        }
        BSTR text = nullptr;
        hr = element->get_InterfaceID(&text);
        if (SUCCEEDED(hr) && text) {
            GUID id;
            hr = IIDFromString(text, &id);
            if (SUCCEEDED(hr))
                list[appended++] = id;
            else
                last = hr;
        } else {
            last = FAILED(hr) ? hr : E_POINTER;
        }
        // Runs on the failure path too, since SysFreeString accepts null.
        SysFreeString(text);
        element->Release();
    }
    // One usable id is enough for success. Only when none was found does the caller get the error
    // of the last element that failed.
    if (appended == 0) {
        CoTaskMemFree(list);
        return last;
    }
    *count = appended;
    *ids = list;
    return S_OK;
}

// Returns null for a null id and also when memory runs out. It allocates with CoTaskMemAlloc
// because the id members are freed with CoTaskMemFree, as the texts from StringFromIID must be. An
// id of 4 characters takes (4 + 1) * 2 = 10 bytes.
wchar_t* CopyId(const wchar_t* id) {
    if (!id)
        return nullptr;
    size_t bytes = (std::wcslen(id) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy)
        std::memcpy(copy, id, bytes);
    return copy;
}

}  // namespace

// The sink of IMbnRadioEvents. It stays advised on the manager's connection
// point once SetRadioState has advised it.
class CMbnSinks : public IMbnRadioEvents {
public:
    // The count starts at 0, so the first reference comes from QueryInterface. Until then the
    // object has to be deleted directly, not released.
    CMbnSinks() : m_refCount(0) {}
    virtual ~CMbnSinks() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMbnRadioEvents)) {
            *out = static_cast<IMbnRadioEvents*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decremented value is kept in a local because m_refCount must not be read once the
        // object may be deleted.
        LONG count = InterlockedDecrement(&m_refCount);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

    HRESULT STDMETHODCALLTYPE OnRadioStateChange(IMbnRadio* /*radio*/) override {
        Trace("*****Received OnRadioStateChange Event\n");
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OnSetSoftwareRadioStateComplete(IMbnRadio* radio, ULONG requestId,
                                                              HRESULT /*status*/) override {
        Trace("***Received OnSetSoftwareRadioStateComplete Event for requestID = %d\n",
               static_cast<int>(requestId));
        // The pointer is only lent for the duration of the call, so keeping it in g_sinkRadio
        // needs a reference. A null radio simply empties the slot.
        if (radio)
            radio->AddRef();
        IMbnRadio* old;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            old = g_sinkRadio;
            g_sinkRadio = radio;
            // The event exists only while SetRadioState runs; a notice that
            // comes later signals nothing (the handle may be closed, or even
            // reused for another object by then).
            if (g_completionEvent)
                SetEvent(g_completionEvent);
        }
        if (old)
            old->Release();
        return S_OK;
    }

private:
    volatile LONG m_refCount;
};

// ---------------------------------------------------------------------------
// CWwanControl
// ---------------------------------------------------------------------------

CWwanControl::CWwanControl()
    : m_comResult(kNoComInit), m_managerResult(kNoComInit), m_firstInterfaceId(nullptr),
      m_secondInterfaceId(nullptr) {
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and must
    // be balanced by CoUninitialize. RPC_E_CHANGED_MODE is a failure and leaves nothing to undo.
    m_comResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(m_comResult)) {
        m_managerResult = CreateManager(nullptr);
        // Without a manager the initialisation is undone at once and the marker restored, so the
        // destructor does not undo it again and ensureCom can retry later.
        if (FAILED(m_managerResult)) {
            CoUninitialize();
            m_comResult = kNoComInit;
        }
    }
}

// The copy owns its own id texts but no COM initialisation. ensureCom makes one when the copy
// first needs it.
CWwanControl::CWwanControl(const CWwanControl& other)
    : m_comResult(kNoComInit), m_managerResult(other.m_managerResult),
      m_firstInterfaceId(CopyId(other.m_firstInterfaceId)), m_secondInterfaceId(CopyId(other.m_secondInterfaceId)) {}

CWwanControl::~CWwanControl() {
    CoTaskMemFree(m_firstInterfaceId);
    CoTaskMemFree(m_secondInterfaceId);
    m_firstInterfaceId = nullptr;
    m_secondInterfaceId = nullptr;
    // The manager has to be released while COM is still initialised, so this comes before
    // CoUninitialize.
    DeInitInterfaceMgr();
    // kNoComInit is a positive value and passes SUCCEEDED, so the marker has to be excluded
    // separately.
    if (m_comResult != kNoComInit && SUCCEEDED(m_comResult))
        CoUninitialize();
}

CWwanControl& CWwanControl::operator=(const CWwanControl& other) {
    if (this != &other) {
        // The interface ids are copied as texts of this object's own; the COM
        // initialisation stays the one this object made (it is undone once,
        // by the object that made it).
        m_managerResult = other.m_managerResult;
        // Both copies are made before the old texts are freed. If one runs out of memory that id
        // becomes null, and for the first id the default-interface methods then enumerate again.
        wchar_t* first = CopyId(other.m_firstInterfaceId);
        wchar_t* second = CopyId(other.m_secondInterfaceId);
        CoTaskMemFree(m_firstInterfaceId);
        CoTaskMemFree(m_secondInterfaceId);
        m_firstInterfaceId = first;
        m_secondInterfaceId = second;
    }
    return *this;
}

// Clears no more than the object itself, whatever size is passed. The id pointers are overwritten
// without being freed, so they must not own texts at this point.
void CWwanControl::__autoclassinit2(size_t size) {
    std::memset(static_cast<void*>(this), 0, size < sizeof(*this) ? size : sizeof(*this));
}

// The result is not kept in m_comResult, so the destructor does not undo it. Each successful call
// needs its own DeInitApp on the same thread.
long CWwanControl::InitApp() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

long CWwanControl::InitInterfaceMgr() { return CreateManager(nullptr); }

void CWwanControl::DeInitApp() { CoUninitialize(); }

// Acts on the manager shared by the whole library, not on one belonging to this object.
void CWwanControl::DeInitInterfaceMgr() { ClearManager(); }

bool CWwanControl::ensureCom() {
    bool holdsNone = m_comResult == kNoComInit;
    // The marker is tested by itself because it does not count as a failure. RPC_E_CHANGED_MODE is
    // accepted: COM already runs on this thread under another threading model, and there is no
    // initialisation to undo.
    if (holdsNone || (FAILED(m_comResult) && m_comResult != RPC_E_CHANGED_MODE)) {
        m_comResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(m_comResult) && m_comResult != RPC_E_CHANGED_MODE)
            return false;
    }
    return true;
}

void CWwanControl::EnumInterface() {
    if (!ensureCom())
        return;
    IMbnInterfaceManager* manager = nullptr;
    if (FAILED(CreateManager(&manager)))
        return;
    SAFEARRAY* interfaces = nullptr;
    HRESULT hr = manager->GetInterfaces(&interfaces);
    manager->Release();
    if (FAILED(hr) || !interfaces)
        return;
    ULONG count = 0;
    GUID* ids = nullptr;
    // Success guarantees at least one id, so ids[0] may be read without checking count.
    if (SUCCEEDED(GetInterfaceIdsFromSafeArray(interfaces, &count, &ids))) {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(StringFromIID(ids[0], &text))) {
            // The old text is freed only once the new one exists, so a failed conversion keeps the
            // previous id.
            CoTaskMemFree(m_firstInterfaceId);
            m_firstInterfaceId = text;
        }
        if (count >= 2) {
            text = nullptr;
            if (SUCCEEDED(StringFromIID(ids[1], &text))) {
                CoTaskMemFree(m_secondInterfaceId);
                m_secondInterfaceId = text;
            }
        }
        for (ULONG i = 0; i < count; ++i) {
            text = nullptr;
            if (FAILED(StringFromIID(ids[i], &text)))
                break;
            Trace("Interface [%d] = %ls\n", static_cast<int>(i), text);
            CoTaskMemFree(text);
        }
    }
    // Destroying the array also releases the interfaces it holds. ids is still null if the
    // extraction failed, which CoTaskMemFree accepts.
    SafeArrayDestroy(interfaces);
    CoTaskMemFree(ids);
}

// Every failure is answered with MBN_RADIO_OFF, so a caller cannot tell a radio that is off from
// one that could not be reached.
MBN_RADIO CWwanControl::GetRadioState(const wchar_t* interfaceId) {
    if (!interfaceId) {
        Trace("\t interface not fund \tOff\n");
        return MBN_RADIO_OFF;
    }
    if (!ensureCom())
        return MBN_RADIO_OFF;
    IMbnInterfaceManager* manager = nullptr;
    if (FAILED(CreateManager(&manager)))
        return MBN_RADIO_OFF;
    MBN_RADIO software = MBN_RADIO_OFF;
    IMbnInterface* iface = nullptr;
    if (SUCCEEDED(manager->GetInterface(interfaceId, &iface)) && iface) {
        IMbnRadio* radio = nullptr;
        if (SUCCEEDED(iface->QueryInterface(IID_IMbnRadio, reinterpret_cast<void**>(&radio))) && radio) {
            MBN_RADIO state = MBN_RADIO_OFF;
            if (SUCCEEDED(radio->get_SoftwareRadioState(&state))) {
                software = state;
                if (state == MBN_RADIO_OFF)
                    Trace("\t SoftwareRadioState \tOff\n");
                else if (state == MBN_RADIO_ON)
                    Trace("\t SoftwareRadioState \tOn\n");
                // The hardware switch is only traced. With software on and hardware off the method
                // still returns MBN_RADIO_ON.
                MBN_RADIO hardware = MBN_RADIO_OFF;
                if (SUCCEEDED(radio->get_HardwareRadioState(&hardware))) {
                    if (hardware == MBN_RADIO_OFF)
                        Trace("\t HardwareRadioState \tOff\n");
                    else if (hardware == MBN_RADIO_ON)
                        Trace("\t HardwareRadioState \tOn\n");
                }
            }
            radio->Release();
        }
        iface->Release();
    }
    manager->Release();
    return software;
}

MBN_RADIO CWwanControl::GetDefaultRadioState() {
    // Enumerates only while no id is known. If none is found the id stays null and GetRadioState
    // answers off.
    if (!m_firstInterfaceId)
        EnumInterface();
    return GetRadioState(m_firstInterfaceId);
}

// Returns 0 for a null id or when the radio already reads as wanted, otherwise 1. The 1 does not
// report whether the request was accepted.
int CWwanControl::SetRadioState(int radio, wchar_t* interfaceId) {
    if (!interfaceId) {
        Trace("\t input interfaceStr is NULL, 88 \tOff\n");
        return 0;
    }
    MBN_RADIO wanted = radio ? MBN_RADIO_ON : MBN_RADIO_OFF;
    // This call also creates a fresh library-wide manager, which CurrentManager picks up below.
    if (wanted == GetRadioState(interfaceId)) {
        Trace("\t the State you want to set is the same as the original state, 88 \tOff\n");
        return 0;
    }
    if (ensureCom()) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event) {
            {
                // The event is published before the request goes out, so that an early notice
                // already finds it.
                std::lock_guard<std::mutex> guard(g_lock);
                g_completionEvent = event;
            }
            IMbnInterfaceManager* manager = CurrentManager();
            IConnectionPointContainer* container = nullptr;
            IConnectionPoint* point = nullptr;
            IUnknown* sink = nullptr;
            DWORD cookie = 0;
            bool advised = false;
            if (manager &&
                SUCCEEDED(manager->QueryInterface(IID_IConnectionPointContainer,
                                                  reinterpret_cast<void**>(&container))) &&
                container && SUCCEEDED(container->FindConnectionPoint(IID_IMbnRadioEvents, &point)) && point) {
                CMbnSinks* created = new (std::nothrow) CMbnSinks();
                // A successful query raises the count from 0 to 1, and sink holds that reference.
                // After a failure the count is still 0, so the object is deleted directly;
                // deleting null is harmless.
                if (created && SUCCEEDED(created->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&sink))))
                    advised = SUCCEEDED(point->Advise(sink, &cookie));
                else
                    delete created;
            }
            if (advised) {
                IMbnInterface* iface = nullptr;
                if (SUCCEEDED(manager->GetInterface(interfaceId, &iface)) && iface) {
                    IMbnRadio* mbnRadio = nullptr;
                    if (SUCCEEDED(iface->QueryInterface(IID_IMbnRadio, reinterpret_cast<void**>(&mbnRadio))) &&
                        mbnRadio) {
                        ULONG requestId = 0;
                        if (SUCCEEDED(mbnRadio->SetSoftwareRadioState(wanted, &requestId)))
                            Trace("\t SetSoftwareRadioState call successful requestID = %d\n",
                                   static_cast<int>(requestId));
                        mbnRadio->Release();
                    }
                    iface->Release();
                }
            }
            {
                std::lock_guard<std::mutex> guard(g_lock);
                g_completionEvent = nullptr;
                CloseHandle(event);
            }
            // Drops this method's reference only. After a successful Advise the connection point's
            // reference keeps the sink alive; otherwise the count reaches 0 and the sink deletes
            // itself.
            if (sink)
                sink->Release();
            if (point)
                point->Release();
            if (container)
                container->Release();
            if (manager)
                manager->Release();
        }
    }
    // Gives back the radio of a notice that has already arrived. A later one is stored again and
    // kept until the next call that gets this far, or an explicit unload.
    ClearSinkRadio();
    return 1;
}

int CWwanControl::SetDefaultRadioState(int radio) {
    if (!m_firstInterfaceId)
        EnumInterface();
    return SetRadioState(radio, m_firstInterfaceId);
}

int CWwanControl::isSimCardInserted(wchar_t* interfaceId) {
    if (!ensureCom())
        return 0;
    IMbnInterfaceManager* manager = nullptr;
    if (FAILED(CreateManager(&manager)))
        return 0;
    int result = 0;
    IMbnInterface* iface = nullptr;
    if (SUCCEEDED(manager->GetInterface(interfaceId, &iface)) && iface) {
        MBN_READY_STATE state = MBN_READY_STATE_OFF;
        // Any state except SIM_NOT_INSERTED counts as inserted, so even MBN_READY_STATE_OFF gives
        // 1 if the query succeeds. A failed query leaves 0.
        if (SUCCEEDED(iface->GetReadyState(&state)))
            result = state == MBN_READY_STATE_SIM_NOT_INSERTED ? 0 : 1;
        iface->Release();
    }
    manager->Release();
    return result;
}

int CWwanControl::isDefaultSimCardInserted() {
    // As with the radio methods, the first interface found is the default and is looked up once.
    if (!m_firstInterfaceId)
        EnumInterface();
    return isSimCardInserted(m_firstInterfaceId);
}

// ---------------------------------------------------------------------------
// Library entry point
// ---------------------------------------------------------------------------

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // On an explicit unload the radio kept by the sink is given back. At
    // process exit (reserved != null) the server that owns it may be gone
    // already, so it is left alone.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        ClearSinkRadio();
    return TRUE;
}
