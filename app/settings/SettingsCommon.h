// Helpers shared by the settings pages.
#pragma once

#include "MyMessageboxDlg.h"

// Shows a failure or notice text in the program's message box over a page. The page's
// pending paint runs first: a page repaints itself topmost and in the foreground, and
// a paint left for the box's loop would put the page back over the box.
inline INT_PTR ReportToUser(CWnd* page, const wchar_t* text) {
    if (page && page->IsWindow()) page->UpdateWindow();
    return ShowMyMessagebox(text);
}
