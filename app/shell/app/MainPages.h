// The pages the main dialog opens. Each page module provides these openers; a page that
// is not built into the program has an opener that opens nothing (the caller traces it).
#pragma once

class CHX4400_UtilityDlg;
class CMyBitmapButton;
class CTrayWnd;

enum class MainPage { DevInfo, Vehicle, Comm, LocSensor, SystemSetting };

// Runs the opening steps of the page frame for that page (destroy and delete the old
// page object, redraw the clicked button, create the page, hand the settings page its
// opener, DoModal) and returns when the page has ended. False when this program has no
// such page: nothing was opened.
bool OpenMainPage(MainPage page, CHX4400_UtilityDlg* mainDlg, CMyBitmapButton* clicked);

// Whether a page object of that kind is recorded (its global pointer is set).
bool HasMainPage(MainPage page);
// Destroys the window of the recorded page (not the object: its DoModal may still be
// on the stack) and clears the pointer.
void DestroyMainPage(MainPage page);

// Lets the pages that register themselves with the hot-key window find it.
void ConnectMainPages(CTrayWnd* tray);
