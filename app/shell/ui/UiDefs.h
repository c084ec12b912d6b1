// Message numbers and window titles of the program's windows: one list for every page.
#pragma once

#include <windows.h>

// WM_HOTKEY_EVENT (hardware-button event or wake code to the hot-key window) is the
// shell core's.
#include <shellcore/messages.h>

// Posted by the bitmap slider while its thumb is dragged (control id, position).
#define WM_BITMAPSLIDER_MOVING (WM_USER + 1000)
// Close your child pages (each child found by title gets this, then IDCANCEL).
#define WM_CLOSE_PAGES (WM_USER + 1001)
// To the main dialog: open the vehicle page / the settings page.
#define WM_SHOW_VEHICLE_PAGE (WM_USER + 1002)
#define WM_SHOW_SETTING_PAGE (WM_USER + 1003)
// To the communication page: refresh the radio status.
#define WM_REFRESH_COMM_STATUS (WM_USER + 1004)
// To the location page: restart its status thread.
#define WM_RESTART_LOCATION_MONITOR (WM_USER + 1005)
// From a voltage picker to the power-management page.
#define WM_REFRESH_SYSPOWER_PAGE (WM_USER + 1006)
// Posted by the bitmap slider when a move ends (mouse release or key). A number of its
// own: it must never be mistaken for WM_CLOSE_PAGES.
#define WM_BITMAPSLIDER_MOVED (WM_USER + 1010)
// Internal: a message-box request handed from a worker thread to the user-interface thread.
#define WM_VELMORA_UI_MESSAGEBOX (WM_APP + 1100)
// Internal: switch work has ended (to its completion window, then to the page that started it).
#define WM_SWITCH_WORK_DONE (WM_APP + 1101)
// Internal: a task that switch work hands to the user-interface thread at once.
#define WM_SWITCH_WORK_TASK (WM_APP + 1102)

static_assert(WM_BITMAPSLIDER_MOVED != WM_CLOSE_PAGES, "slider end-of-move must not close pages");

// Window titles by which the program finds its windows.
#define TITLE_TRAY_WND L"TORVEX_TRAY_WND"
#define TITLE_MAIN_DLG L"MainDlg"
#define TITLE_DEVINFO L"DeviceInfomation"
#define TITLE_VEHICLE L"VehicleStatus"
#define TITLE_COMM L"CommunicationStatus"
#define TITLE_COMM_WWAN L"WWAN Setting"
#define TITLE_LOCSENSOR L"LocationStatus"
#define TITLE_GPS_SETTING L"LocationSetting"
#define TITLE_SYSTEM_SETTING L"SystemSetting"
#define TITLE_SYS_IOCONF L"SystemIOConf"
#define TITLE_SYS_POWERMGT L"SystemPowerMgt"
#define TITLE_SYS_WATCHDOG L"SystemWatchdog"
#define TITLE_SYS_WAKEUP L"SystemWakeup"
#define TITLE_SYS_BRIGHTNESS L"SystemBrightness"
#define TITLE_SYS_PROGRAM_BUTTON L"SystemProgramButton"
#define TITLE_SYS_POWERMGT_12V L"SystemPowerMgt12V"
#define TITLE_SYS_POWERMGT_24V L"SystemPowerMgt24V"
#define TITLE_SYS_POWERMGT_36V L"SystemPowerMgtLP5120_36V"
#define TITLE_SYS_POWERMGT_48V L"SystemPowerMgtLP5120_48V"
#define TITLE_SYS_PROGRAM_BUTTON_OTHER L"SystemProgramButtonOther"
#define TITLE_WATCHDOG_SIMULATE L"Watchdog Simulate"
#define TITLE_SMSON_ALERT L"SmsOn Alert"
#define TITLE_MY_MESSAGEBOX L"MyMessagebox"
