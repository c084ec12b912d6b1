/*
 * Implements a COM collection of property values as a flat list of key and PROPVARIANT pairs,
 * searched linearly. Writes go through SetValue, which stores a deep copy and replaces an earlier
 * entry for the key; the typed setters only build a variant and hand it on. Reads go through find
 * or an index and give the caller a copy, so no caller holds memory owned by the list. The object
 * is reference counted, starts with one reference that belongs to whoever called newDeviceValues,
 * and frees its variants when the last one is released.
 */
#include "device_values.h"

#include <propidl.h>

#include <vmsim/com_server.h>

#include <new>
#include <utility>
#include <vector>

namespace {

// A property key is a GUID plus a number, and both must match; the cheap number comparison goes
// first.
bool sameKey(REFPROPERTYKEY a, REFPROPERTYKEY b) { return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid); }

// Holds at most one entry per key, in insertion order. The list owns what its variants point to,
// so each path that drops an entry must call PropVariantClear first.
class Values final : public IPortableDeviceValues {
public:
    // PROPVARIANT is a plain C struct without a destructor, so the vector alone would not free
    // strings or other memory that the entries hold.
    ~Values() { Clear(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
        // The table lists the interfaces offered here; a further one needs its own entry.
        const vmsim::com::InterfaceEntry table[] = {
            {&IID_IPortableDeviceValues, static_cast<IPortableDeviceValues *>(this)}};
        return vmsim::com::queryInterface(table, riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decremented count is kept in a local because refs_ no longer exists once the object
        // has deleted itself.
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE GetCount(DWORD *count) override {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(items_.size());
        return S_OK;
    }
    // Both outputs are optional, so a caller may ask for the key or the value alone. Indexes are
    // not stable: removing entry 0 of 3 moves the others down by one.
    HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPERTYKEY *key, PROPVARIANT *value) override {
        if (index >= items_.size())
            return E_INVALIDARG;
        if (key)
            *key = items_[index].first;
        if (value) {
            // Init overwrites the caller's variant without freeing it, so it must not hold
            // anything the caller still needs to release. The caller clears the copy it gets.
            PropVariantInit(value);
            return PropVariantCopy(value, &items_[index].second);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, const PROPVARIANT *value) override {
        if (!value)
            return E_POINTER;
        PROPVARIANT copy;
        PropVariantInit(&copy);
        // The copy is made before the old entry goes. If copying fails, the collection is
        // unchanged, and a value that points into this very list is still valid while it is read.
        HRESULT hr = PropVariantCopy(&copy, value);
        if (FAILED(hr))
            return hr;
        // Replacing a key is a removal plus an append, so the entry moves to the end. With A, B, C
        // stored, setting A again gives B, C, A.
        RemoveValue(key);
        // The pair takes over whatever the copy points to, so the local must not be cleared
        // afterwards.
        items_.emplace_back(key, copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override {
        if (!value)
            return E_POINTER;
        // Done before the search, so the caller gets VT_EMPTY along with the error when the key is
        // absent.
        PropVariantInit(value);
        const PROPVARIANT *found = find(key);
        return found ? PropVariantCopy(value, found) : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE SetUnsignedIntegerValue(REFPROPERTYKEY key, const ULONG v) override {
        return setTyped(key, VT_UI4, [v](PROPVARIANT &p) { p.ulVal = v; });
    }
    HRESULT STDMETHODCALLTYPE GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG *v) override {
        return getTyped(key, VT_UI4, v, [](const PROPVARIANT &p) { return p.ulVal; });
    }
    HRESULT STDMETHODCALLTYPE SetErrorValue(REFPROPERTYKEY key, const HRESULT v) override {
        return setTyped(key, VT_ERROR, [v](PROPVARIANT &p) { p.scode = v; });
    }
    HRESULT STDMETHODCALLTYPE GetErrorValue(REFPROPERTYKEY key, HRESULT *v) override {
        return getTyped(key, VT_ERROR, v, [](const PROPVARIANT &p) { return p.scode; });
    }
    // Removing an absent key also gives S_OK, which lets SetValue call this without checking
    // first. The search can stop at the first match because a key occurs at most once.
    HRESULT STDMETHODCALLTYPE RemoveValue(REFPROPERTYKEY key) override {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (sameKey(it->first, key)) {
                // Must precede the erase, which drops the struct but not the memory behind it.
                PropVariantClear(&it->second);
                items_.erase(it);
                return S_OK;
            }
        }
        return S_OK;
    }
    // Leaves the collection empty but usable; the destructor relies on it too.
    HRESULT STDMETHODCALLTYPE Clear() override {
        for (auto &item : items_)
            PropVariantClear(&item.second);
        items_.clear();
        return S_OK;
    }

    // Accessors the sensor code does not use.
    HRESULT STDMETHODCALLTYPE SetStringValue(REFPROPERTYKEY, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStringValue(REFPROPERTYKEY, LPWSTR *) override { return E_NOTIMPL; }
    // Only the typed shortcut is absent: SetValue and GetValue copy a variant whatever its type,
    // so a VT_I4 can still be stored that way.
    HRESULT STDMETHODCALLTYPE SetSignedIntegerValue(REFPROPERTYKEY, const LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSignedIntegerValue(REFPROPERTYKEY, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnsignedLargeIntegerValue(REFPROPERTYKEY, const ULONGLONG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetUnsignedLargeIntegerValue(REFPROPERTYKEY, ULONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSignedLargeIntegerValue(REFPROPERTYKEY, const LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSignedLargeIntegerValue(REFPROPERTYKEY, LONGLONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFloatValue(REFPROPERTYKEY, const FLOAT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFloatValue(REFPROPERTYKEY, FLOAT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetKeyValue(REFPROPERTYKEY, REFPROPERTYKEY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetKeyValue(REFPROPERTYKEY, PROPERTYKEY *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBoolValue(REFPROPERTYKEY, const WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBoolValue(REFPROPERTYKEY, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIUnknownValue(REFPROPERTYKEY, IUnknown *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIUnknownValue(REFPROPERTYKEY, IUnknown **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGuidValue(REFPROPERTYKEY, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGuidValue(REFPROPERTYKEY, GUID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBufferValue(REFPROPERTYKEY, BYTE *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBufferValue(REFPROPERTYKEY, BYTE **, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetIPortableDevicePropVariantCollectionValue(
        REFPROPERTYKEY, IPortableDevicePropVariantCollection *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIPortableDevicePropVariantCollectionValue(
        REFPROPERTYKEY, IPortableDevicePropVariantCollection **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                   IPortableDeviceKeyCollection *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                   IPortableDeviceKeyCollection **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                      IPortableDeviceValuesCollection *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                      IPortableDeviceValuesCollection **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyValuesFromPropertyStore(IPropertyStore *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyValuesToPropertyStore(IPropertyStore *) override { return E_NOTIMPL; }

private:
    // Stores a value of type `vt` that `fill` puts into the variant.
    template <class Fill>
    HRESULT setTyped(REFPROPERTYKEY key, VARTYPE vt, Fill fill) {
        PROPVARIANT p;
        PropVariantInit(&p);
        p.vt = vt;
        fill(p);
        return SetValue(key, &p);
    }
    // Reads the value at `key` when it is of type `vt`, through `take`.
    template <class T, class Take>
    HRESULT getTyped(REFPROPERTYKEY key, VARTYPE vt, T *v, Take take) const {
        if (!v)
            return E_POINTER;
        const PROPVARIANT *found = find(key);
        if (!found)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (found->vt != vt)
            return DISP_E_TYPEMISMATCH;
        *v = take(*found);
        return S_OK;
    }

    // The pointer leads into the vector, so it holds only until the next insertion or removal;
    // callers copy from it at once.
    const PROPVARIANT *find(REFPROPERTYKEY key) const {
        for (const auto &item : items_)
            if (sameKey(item.first, key))
                return &item.second;
        return nullptr;
    }

    // Starts at 1 for the creator, so newDeviceValues needs no AddRef.
    LONG refs_ = 1;
    std::vector<std::pair<PROPERTYKEY, PROPVARIANT>> items_;
};

}  // namespace

// Returns null when memory runs out instead of throwing. The caller owns the one reference and
// ends it with Release.
IPortableDeviceValues *newDeviceValues() { return new (std::nothrow) Values(); }
