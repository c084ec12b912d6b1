// Resource ids of the program itself: the main dialog, its buttons, the icon and the
// strings. The skin's bitmaps are loaded by name and are never #defined here.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_HX4400_UTILITY_DIALOG 102
#define IDS_USER_CMD_DESC 414

#define IDC_MAIN_EXIT 1000
#define IDC_MAIN_DEVINFO 1001
#define IDC_MAIN_VEHICLE 1002
#define IDC_MAIN_COMM 1003
#define IDC_MAIN_SETTING 1004
#define IDC_MAIN_LOCATION 1005
