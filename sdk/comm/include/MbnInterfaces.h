// Mobile Broadband interfaces used by the communication library.
//
// The MinGW-w64 headers do not declare the Mobile Broadband API, so the few
// interfaces the library needs are declared here: same identifiers, same
// method order as the platform's interfaces. Methods the library never calls
// keep their slot with a loosely typed signature (the slot order is what the
// binary interface depends on). The simulated machine's Mobile Broadband
// server implements the same declarations.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <ocidl.h>

typedef enum MBN_RADIO {
    MBN_RADIO_OFF = 0,
    MBN_RADIO_ON = 1
} MBN_RADIO;

typedef enum MBN_READY_STATE {
    MBN_READY_STATE_OFF = 0,
    MBN_READY_STATE_INITIALIZED = 1,
    MBN_READY_STATE_SIM_NOT_INSERTED = 2,
    MBN_READY_STATE_BAD_SIM = 3,
    MBN_READY_STATE_FAILURE = 4,
    MBN_READY_STATE_NOT_ACTIVATED = 5,
    MBN_READY_STATE_DEVICE_LOCKED = 6,
    MBN_READY_STATE_DEVICE_BLOCKED = 7
} MBN_READY_STATE;

// {BDFEE05B-4418-11DD-90ED-001C257CCFF1}
static const CLSID CLSID_MbnInterfaceManager =
    {0xBDFEE05B, 0x4418, 0x11DD, {0x90, 0xED, 0x00, 0x1C, 0x25, 0x7C, 0xCF, 0xF1}};
// {DCBBBAB6-201B-4BBB-AAEE-338E368AF6FA}
static const IID IID_IMbnInterfaceManager =
    {0xDCBBBAB6, 0x201B, 0x4BBB, {0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA}};
// {DCBBBAB6-2001-4BBB-AAEE-338E368AF6FA}
static const IID IID_IMbnInterface =
    {0xDCBBBAB6, 0x2001, 0x4BBB, {0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA}};
// {DCCCCAB6-201F-4BBB-AAEE-338E368AF6FA}
static const IID IID_IMbnRadio =
    {0xDCCCCAB6, 0x201F, 0x4BBB, {0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA}};
// {DCDDDAB6-201F-4BBB-AAEE-338E368AF6FA}
static const IID IID_IMbnRadioEvents =
    {0xDCDDDAB6, 0x201F, 0x4BBB, {0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA}};

struct IMbnInterface;
struct IMbnRadio;

// IMbnInterface: the slots up to GetReadyState are typed; the rest are kept
// for the layout only.
struct IMbnInterface : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* interfaceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterfaceCapability(void* interfaceCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubscriberInformation(IUnknown** subscriberInformation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReadyState(MBN_READY_STATE* readyState) = 0;
    virtual HRESULT STDMETHODCALLTYPE InEmergencyMode(VARIANT_BOOL* emergencyMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHomeProvider(void* homeProvider) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreferredProviders(SAFEARRAY** preferredProviders) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreferredProviders(SAFEARRAY* preferredProviders, ULONG* requestId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVisibleProviders(ULONG* age, SAFEARRAY** visibleProviders) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScanNetwork(ULONG* requestId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnection(IUnknown** connection) = 0;
};

struct IMbnInterfaceManager : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInterface(LPCWSTR interfaceId, IMbnInterface** mbnInterface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** mbnInterfaces) = 0;
};

struct IMbnRadio : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_SoftwareRadioState(MBN_RADIO* softwareRadioState) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HardwareRadioState(MBN_RADIO* hardwareRadioState) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSoftwareRadioState(MBN_RADIO radioState, ULONG* requestId) = 0;
};

struct IMbnRadioEvents : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnRadioStateChange(IMbnRadio* newInterface) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnSetSoftwareRadioStateComplete(IMbnRadio* newInterface, ULONG requestId,
                                                                      HRESULT status) = 0;
};
