/*
 * Answers COM's requests from tables. A class request is looked up by CLSID, the matching factory
 * answers with its own interface, and its CreateInstance passes the work to the server's creation
 * function. A second table lookup serves the interface requests of the objects themselves. A
 * lookup that finds nothing clears the caller's pointer, so no stale value is taken for an
 * interface.
 */
#include "vmsim/com_server.h"

#include <oleauto.h>

namespace vmsim {
namespace com {

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return create_(iid, out);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
    if (locks_) {
        if (lock)
            InterlockedIncrement(locks_);
        else
            InterlockedDecrement(locks_);
    }
    return S_OK;
}

HRESULT getClassObject(const ClassEntry* classes, size_t count, REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (size_t n = 0; n < count; ++n) {
        if (IsEqualCLSID(clsid, *classes[n].clsid))
            return classes[n].factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

void attachModule(HINSTANCE instance, DWORD reason, HMODULE* module) {
    if (reason == DLL_PROCESS_ATTACH) {
        *module = instance;
        DisableThreadLibraryCalls(instance);
    }
}

HRESULT queryInterface(const InterfaceEntry* table, size_t count, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    for (size_t n = 0; n < count; ++n) {
        // Row 0 also stands for IUnknown, so each such request on one object yields the same
        // pointer, which COM clients compare to tell objects apart. Keep the order of rows the
        // same for every call on an object.
        if (IsEqualIID(iid, *table[n].first) || (n == 0 && IsEqualIID(iid, IID_IUnknown))) {
            *out = table[n].second;
            table[n].second->AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT answerString(BSTR* out, const wchar_t* text) {
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text);
    // SysAllocString also gives null for a null `text`, so that case ends in E_OUTOFMEMORY too.
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace com
}  // namespace vmsim
