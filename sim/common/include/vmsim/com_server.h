// The pieces every in-process COM server of the simulated machine needs: its
// class factories, DllGetClassObject and QueryInterface.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vmsim {
namespace com {

// A class factory that lives as long as its module (AddRef and Release do not
// count). CreateInstance refuses aggregation and otherwise answers with
// `create`; LockServer counts in `locks` when given.
class ClassFactory : public IClassFactory {
public:
    typedef HRESULT (*CreateFn)(REFIID iid, void** out);
    explicit ClassFactory(CreateFn create, volatile LONG* locks = nullptr) : create_(create), locks_(locks) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    CreateFn create_;
    volatile LONG* locks_;
};

// Answers `iid` from a new `object` and drops the creator's reference to it;
// E_OUTOFMEMORY when `object` is nullptr.
template <class T>
HRESULT handOver(T* object, REFIID iid, void** out) {
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

struct ClassEntry {
    const CLSID* clsid;
    IClassFactory* factory;
};

// DllGetClassObject of a server that has the classes in `classes`.
HRESULT getClassObject(const ClassEntry* classes, size_t count, REFCLSID clsid, REFIID iid, void** out);
template <size_t N>
HRESULT getClassObject(const ClassEntry (&classes)[N], REFCLSID clsid, REFIID iid, void** out) {
    return getClassObject(classes, N, clsid, iid, out);
}

// What DllMain of a server does when the module is loaded: keeps its handle
// in `module`, and asks for no thread notices.
void attachModule(HINSTANCE instance, DWORD reason, HMODULE* module);

// QueryInterface of an object with the interfaces in `table` (IID, the
// object's pointer of that interface); the first one also answers IUnknown.
// A pointer handed out gets a reference.
typedef std::pair<const IID*, IUnknown*> InterfaceEntry;
HRESULT queryInterface(const InterfaceEntry* table, size_t count, REFIID iid, void** out);
template <size_t N>
HRESULT queryInterface(const InterfaceEntry (&table)[N], REFIID iid, void** out) {
    return queryInterface(table, N, iid, out);
}

// IUnknown's AddRef and Release, in a class whose base keeps the count with
// addRef() and release().
#define VMSIM_COM_REFCOUNT                                              \
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); } \
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

// A getter's answer: E_POINTER without a place for it, else `value` in `out`.
template <class T>
HRESULT answer(T* out, const typename std::common_type<T>::type& value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}
// A text getter's answer: a new BSTR copy of `text` in `out`.
HRESULT answerString(BSTR* out, const wchar_t* text);

// A method the server does not offer: clears the result it would give.
template <class T>
HRESULT notImplemented(T** out) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace com
}  // namespace vmsim
