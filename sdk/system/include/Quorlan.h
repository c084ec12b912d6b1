// Quorlan.dll: system status and settings of the vehicle computer.
//
// Power management of the vehicle supply (supply system, start-up and shut-down
// thresholds, power timers and delays, ignition, power button, batteries), wake-up
// sources with the RTC alarm, the emergency button, the hardware watchdog, COM-port
// modes, display brightness and wake on SMS.
//
// Result convention: every operation that can fail returns int 1 on success and 0 on
// failure; the code of the failure (EErrorNumber of the hardware access layer, e.g.
// 0x80000002 port I/O not available, 0x80000003 argument out of range, 0x80000006
// value read back differs, 0x80000008 no watchdog kick timer runs, 0x80000009 a
// watchdog switch-on held off for the program's end) is kept in the
// object and read with getLastErrorNumber().
// Out values are written on success; where a caller would go on with an out value
// after a failure, the getter writes a defined value (0) instead of leaving it as it was.
#pragma once

#include <windows.h>

#ifdef QUORLAN_EXPORTS
#define QUORLAN_API __declspec(dllexport)
#else
#define QUORLAN_API __declspec(dllimport)
#endif

class CTernell;
class CSerialPortUtility;
struct CQuorlanBrightnessControl;
class CQuorlanOps;

class QUORLAN_API CQuorlan {
public:
    // Result of EB_EmergencyButton: the button a key code stands for.
    enum EHardButton {
        HARD_BUTTON_NONE = 0,
        HARD_BUTTON_1 = 1,
        HARD_BUTTON_2 = 2,
        HARD_BUTTON_3 = 3,
    };

    // COM2 line mode.
    enum ECOM2Type {
        COM2_TYPE_NONE = 0,
        COM2_TYPE_RS232 = 1,
        COM2_TYPE_RS422 = 2,
        COM2_TYPE_RS485 = 3,
    };

    // Object frame. The constructor starts port I/O (one reference in this library),
    // makes the brightness-control object and the device-information object.
    CQuorlan();
    // A copy owns objects and a port-I/O reference of its own; it takes over the
    // settings (modem port, baud rate, last error), never the owned objects, the
    // watchdog timer or an open modem port of the original.
    CQuorlan(const CQuorlan& other);
    ~CQuorlan();
    CQuorlan& operator=(const CQuorlan& other);
    bool Initialize();
    bool Uninitialize();
    int getLastErrorNumber();

    // Supply system and start-up/shut-down thresholds (volts).
    int vPM_InputVoltageSet(int volts);
    int vPM_InputVoltageGet(int* volts);
    int vPM_12VStartupSet(float volts);
    int vPM_12VStartupGet(float* volts);
    int vPM_12VShutdownSet(float volts);
    int vPM_12VShutdownGet(float* volts);
    int vPM_24VStartupSet(float volts);
    int vPM_24VStartupGet(float* volts);
    int vPM_24VShutdownSet(float volts);
    int vPM_24VShutdownGet(float* volts);
    int vPM_36VStartupSet(float volts);
    int vPM_36VStartupGet(float* volts);
    int vPM_36VShutdownSet(float volts);
    int vPM_36VShutdownGet(float* volts);
    int vPM_48VStartupSet(float volts);
    int vPM_48VStartupGet(float* volts);
    int vPM_48VShutdownSet(float volts);
    int vPM_48VShutdownGet(float* volts);

    // Power timers, ignition, power button and batteries. Delays are 1-based
    // indexes (1 to 8), not seconds.
    int vPM_PowerOnTimerEnable(int on);
    int vPM_PowerOnTimerEnableStatus(int* on);
    int vPM_PowerOffTimerEnable(int on);
    int vPM_PowerOffTimerEnableStatus(int* on);
    int vPM_PowerOnDelaySet(unsigned index);
    int vPM_PowerOnDelayGet(unsigned* index);
    int vPM_PowerOffDelaySet(unsigned index);
    int vPM_PowerOffDelayGet(unsigned* index);
    int vPM_ACCStatus(int* on);
    int vPM_ACCSenseModeSetting(int on);
    int vPM_ACCSenseModeGetting(int* on);
    int WU_WakeOnACCSwitch(int on);
    int WU_WakeOnACCStatus(int* on);
    int vPM_PowerButtonSetting(int on);
    int vPM_PowerButtonGetting(int* on);
    int vPM_ExtennalPowerSetting(int on);
    int vPM_ExtennalPowerGetting(int* on);
    // Output 1 for the high board, 0 for the low board; left as the caller preset
    // it when the EC names neither.
    int vPM_LP3800PowerBoard(int* high);
    // One write of ACC sense off (a), wake on ACC (b), power button (c), external power (d).
    int vPM_WakeOn4in1Switch(int a, int b, int c, int d);
    int vUPSBatteryCapacity(int* percent);
    int vVehicleBatteryVoltage(int* millivolts);

    // Wake-up sources, RTC alarm (hour 0-23, minute and second 0-59), emergency button.
    int vWU_WakeOnRTCSwitch(int on);
    int vWU_WakeOnRTCStatus(int* on);
    int vWU_WakeOnRTCTimer(unsigned char hour, unsigned char minute, unsigned char second);
    int vWU_WakeOnRTCTimerStatus(unsigned char* hour, unsigned char* minute, unsigned char* second);
    int vWU_WakeOnSMSSwitch(int on);
    int vWU_WakeOnSMSStatus(int* on);
    EHardButton EB_EmergencyButton(unsigned key);
    int EB_EmergencyButtonStatus(int* pressed);
    int EB_EmergencyButtonReset();

    // Watchdog. The time-out code is the time-out in seconds minus 1 (0 -> 1 s,
    // 255 -> 256 s). Switching on starts a thread timer of the calling thread that
    // kicks the watchdog from that thread's message loop.
    int vTimer_WatchdogTimerSwitch(int on);
    // Moves the process's kick timer to the calling thread, which must pump messages: a
    // kick timer of the running one's period starts here in place of it (the old one ends
    // at its next tick), the libraries' waits on this thread kick from now on, and unless
    // a hang is being simulated the watchdog is kicked once at once. For a program that
    // switches the watchdog on from a worker thread (the slow EC work off its
    // user-interface thread): the user-interface thread takes the kicks over as soon as
    // the worker is done, so that the watchdog goes on watching that thread. Fails with
    // 0x80000008 when no kick timer runs (the watchdog is not being kicked by this
    // process: never switched on, switched off, or a switch-on that could not read the
    // time-out).
    int vTimer_WatchdogTimerKickHere();
    // For the end of a program or of its session. Hold 1: from now on no switch-on of
    // this process enables the watchdog (each fails with 0x80000009 and writes nothing);
    // one that runs on another thread meanwhile is asked under the EC mutex right before
    // its enabling write, so its write either does not come or comes before the next EC
    // write of the caller (the off of the end). Hold 0: switch-ons work again (a session's
    // end that was cancelled). Returns 1; needs no port I/O.
    int vTimer_WatchdogTimerHoldOff(int hold);
    // The switch-off of an end: vTimer_WatchdogTimerSwitch(0), tried again while another
    // user keeps the EC mutex (about every 100 ms, the kicks going on in between when this
    // thread owns the kick timer), until it takes or `boundMs` has passed since the call
    // (an attempt under way is finished). Fails at once, as the switch-off does, for
    // anything else (no port I/O, an EC that does not take the write). A switch-off that
    // never took leaves the kick timer running.
    int vTimer_WatchdogTimerSwitchOffWithin(unsigned boundMs);
    int vTimer_WatchdogTimerStatus(int* on);
    int vTimer_WatchdogTimerSimulate();
    int vTimer_WatchdogTimerSet(unsigned char code);
    int vTimer_WatchdogTimerGet(unsigned char* code);
    int vTimer_WatchdogTimerReset();

    // COM-port modes: COM1 supply 0, 5 or 12 V; COM2 line mode.
    int vIO_COM1VoltageSet(unsigned char volts);
    int vIO_COM1VoltageGet(unsigned char* volts);
    int vIO_COM2TypeSet(ECOM2Type type);
    int vIO_COM2TypeGet(ECOM2Type* type);
    // Developer console for the Super I/O RS-485 bits (standard input and output).
    void test();

    // Display brightness and automatic dimming through the active power scheme. The
    // getters and setters fail (0x80020001) when the active scheme cannot be had or
    // refuses the read or the write (a getter's value is 0 then). Automatic dimming is
    // read from the AC value and written to the AC and the DC value: its switch fails
    // only when neither write was taken.
    int vBC_AutoDimmingStatusGet(int* on);
    int vBC_AutoDimmingSwitch(int on);
    int vBC_BrightnessValueGet(int* value);
    int vBC_BrightnessValueSet(int value);
    int vBC_DimmingTable(int a, int b);

    // Wake on SMS: the modem dialogue over the WWAN modem's COM port (port 2 and
    // 9600 baud unless set). Each operation opens the port, enters the modem's
    // extended command mode with the access code, sends its commands and closes
    // the port again before it returns; they block (check about 1.2 s, set and get
    // 1 to 5 s, init more than 15 s). Failures: 0x80010001 the port could not be
    // opened or set up (also a port number outside 1 to 1024), 0x80000005 an answer
    // without "OK" or none within 2 s, 0x80000003 a null pointer, a wake string
    // that is not 1 to 9 letters and digits, or an unusable access-code setting.
    // The access code is the REG_SZ value ModemAccessCode under
    // HKEY_LOCAL_MACHINE\SOFTWARE\TORVEX\Quorlan (default K3R8). Neither it nor
    // the wake string is ever traced in the clear.
    // Check: *ready = 1 when the modem needs no preparation, 0 when it needs Init.
    // Get: `out` takes 9 bytes (at most 8 characters and the NUL); it fails without
    // recording a code when the modem does not report wake on SMS as enabled.
    void vPM_GSMSerialPortSet(int port);
    void vPM_GSMBaudRateSet(int baud);
    int vWU_WakeOnSMSStringCheck(int* ready);
    int vWU_WakeOnSMSStringInit();
    int vWU_WakeOnSMSStringSet(char* wakeString);
    int vWU_WakeOnSMSStringGet(char* out);

private:
    friend class CQuorlanOps;
    friend struct CQuorlanTestPeer;  // tests reach the worker-thread watchdog variant

    int vTimer_WatchdogTimerSwitch_multithread(int on);
    int SIO16AVersionCheck();
    void SwitchRS485Support(int on);
    void initGSM();
    void uninitGSM();
    static void CALLBACK ResetWatchDogTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

    CQuorlanBrightnessControl* m_pBrightnessControl;
    CTernell* m_pDeviceInfo;
    UINT_PTR m_watchdogTimerId;
    bool m_modemPortOpen;
    bool m_brightnessReady;
    bool m_winIoReady;
    int m_lastError;
    int m_modemComPort;
    int m_modemBaudRate;
    CSerialPortUtility* m_pModemPort;
};
