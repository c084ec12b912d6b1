// The program entry of a framework application: the application object is a global
// CWinApp-derived object; this runs its InitInstance and message loop.
#include "afx.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, LPWSTR cmdLine, int cmdShow) {
    return AfxWinMain(instance, prev, cmdLine, cmdShow);
}
