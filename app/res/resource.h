// Dialog templates and control ids of Velmora's resources.
// Bitmaps of the skin are loaded by NAME ("IDB_...") and must never be #defined here:
// windres would then store them as numbers and the load by name would fail.
#pragma once

// Message box and wait box.
#define IDD_MYMESSAGEBOX 568
#define IDC_MYMESSAGE_OK 1233
#define IDC_MYMESSAGE_TEXT 1277
