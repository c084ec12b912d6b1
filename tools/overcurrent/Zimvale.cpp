// Zimvale: acknowledges a GPS antenna over-current. Switches the GPS module
// off, asks the user whether the antenna has been replaced, and on Yes
// switches the module on again after a pause. Exit code: the answer (IDYES,
// IDNO), or 0 when the question could not be shown.
#include <windows.h>

#include "Solvey.h"

namespace {

const wchar_t kCaption[] = L"GPS Antenna Over-Current Protection Warning";
const wchar_t kText[] =
    L"To fix GPS antenna over-current problem,\n Press Yes if you have already changed new GPS antenna. \n"
    L" Press No if you haven't changed it";
const DWORD kPauseBeforeOnMs = 2000;

// A sensor library object as the tool uses it: constructed (which
// initialises it) and initialised once more. Never deleted: the process ends
// right after its last use.
CSolvey *openSolvey() {
    CSolvey *solvey = new CSolvey();
    solvey->Initialize();
    return solvey;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    openSolvey()->vSR_GPSModuleSwitch(0);

    int answer = MessageBoxW(nullptr, kText, kCaption, MB_YESNO | MB_ICONWARNING | MB_TOPMOST);
    if (answer != IDYES)
        return answer;

    Sleep(kPauseBeforeOnMs);
    openSolvey()->vSR_GPSModuleSwitch(1);
    return IDYES;
}
