// Wendrak: the communication library.
//
// CWendrak switches and reads the radios of the vehicle computer: the WWAN
// module (power, radio enable, SIM slot, SIM presence, card vendor), the WLAN
// and Bluetooth modules (shared power, module enables), the WLAN antenna and
// the presence of the WWAN and WLAN hardware. Every int operation returns 1 on
// success and 0 on failure; the reason of the last failure is kept for
// getLastErrorNumber (the SDK's EErrorNumber codes).
//
// CWwanControl controls the WWAN radio through the Mobile Broadband
// interface manager.
#pragma once

#include <stddef.h>
#include <wchar.h>

#include "MbnInterfaces.h"

#if defined(WENDRAK_BUILD)
#define WENDRAK_API __declspec(dllexport)
#else
#define WENDRAK_API __declspec(dllimport)
#endif

class CTernell;

class WENDRAK_API CWendrak {
public:
    CWendrak();
    CWendrak(const CWendrak& other);
    ~CWendrak();
    CWendrak& operator=(const CWendrak& other);

    // Zero-fills the first `size` bytes of the object (at most the object).
    void __autoclassinit2(size_t size);

    bool Initialize();
    bool Uninitialize();
    int getLastErrorNumber();

    // WWAN module: EC RAM 0x9D bits 1 (power), 2 (radio), 3 (SIM slot 2).
    int vCM_WWANPowerOnOff(int on);
    int vCM_WWANPowerStatus(int* on);
    int vCM_WWANModuleSwitch(int on);
    int vCM_WWANModuleStatus(int* on);
    int vCM_WWANModuleHWStatus(int* present);
    int vCM_WWANSIMSlotSwitch(int slot);
    int vCM_WWANSIMSlotStatus(int* slot);

    // WLAN and Bluetooth: one shared power switch, one enable per module.
    int vCM_WLANPowerOnOff(int on);
    int vCM_WLANPowerStatus(int* on);
    int vCM_BluetoothPowerStatus(int* on);
    int vCM_WLANModuleSwitch(int on);
    int vCM_WLANModuleStatus(int* on);
    int vCM_WLANModuleHWStatus(int* present);
    int vCM_BluetoothPowerOnOff(int on);
    int vCM_BluetoothModuleSwitch(int on);
    int vCM_BluetoothModuleStatus(int* on);

    // WLAN antenna: 1 external, 0 internal.
    int vCM_WLANAntennaSwitch(int antenna);
    int vCM_WLANAntennaStatus(int* antenna);

    // SIM presence through the Mobile Broadband service: 1 when the first
    // Mobile Broadband interface reports the ready state "initialised".
    int vCM_WWANSIMCardIsInserted();

    // WWAN card vendor from the network adapters' hardware ids. On 1 *vendor
    // receives a malloc'ed copy of "Quectel" or "Sierra" (free it with free);
    // *model is never written (free it too when it is not null).
    int WWANCardCheck(char** vendor, char** model);
    int IsQuectelWWANCard();
    int IsSierraWWANCard();

private:
    int vCM_WLANModuleSwitchEc(int on);
    int vCM_WLANModuleStatusEc(int* on);

    // Native Wi-Fi software radio state and switch.
    int GetWifiState(int* on);
    void TurnOnWifi();
    void TurnOffWifi();

    int modelType();

    int m_lastError;
    bool m_winIoReady;
    CTernell* m_deviceInfo;
};

class WENDRAK_API CWwanControl {
public:
    CWwanControl();
    CWwanControl(const CWwanControl& other);
    ~CWwanControl();
    CWwanControl& operator=(const CWwanControl& other);

    void __autoclassinit2(size_t size);

    MBN_RADIO GetRadioState(const wchar_t* interfaceId);
    MBN_RADIO GetDefaultRadioState();
    int SetRadioState(int radio, wchar_t* interfaceId);
    int SetDefaultRadioState(int radio);
    int isSimCardInserted(wchar_t* interfaceId);
    int isDefaultSimCardInserted();

private:
    long InitApp();
    long InitInterfaceMgr();
    void DeInitApp();
    void DeInitInterfaceMgr();
    void EnumInterface();

    // The COM rule of the operations: true when the thread may use COM.
    bool ensureCom();

    HRESULT m_comResult;
    HRESULT m_managerResult;
    wchar_t* m_firstInterfaceId;
    wchar_t* m_secondInterfaceId;
};
