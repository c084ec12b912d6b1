// The page openers while no page is built into the program: nothing opens, nothing is
// recorded. The main dialog traces the request.
#include "MainPages.h"

bool OpenMainPage(MainPage, CHX4400_UtilityDlg*, CMyBitmapButton*) { return false; }
bool HasMainPage(MainPage) { return false; }
void DestroyMainPage(MainPage) {}

