// Run mode's tour of the program: with Velmora running on the simulated computer and its
// main dialog shown, opens every page that this model family offers by touching its
// buttons with the mouse, as a user would, and saves a picture of the whole screen for
// each page.
//
//   velmora_tour <family> <folder>
//
// (the family is the run's label: letters, digits and underscores, e.g. HX4400_model5)
//
// Writes <folder>\<family>_<page>.png and prints one line per page on standard output:
//   <page> TAB shown|skipped|failed TAB <picture, or why>
// A page whose button the family's layout hides or greys is skipped (not offered); a
// button that is offered but brings up no page is a failure. Exit code 0 when every
// offered page opened, 1 when one failed, 2 for bad arguments. VELMORA_TOUR_ONLY, a list
// of page names, limits the tour to those pages; once the program is no longer running,
// every page left fails at once.
#include "UiDriver.h"
#include "tour_plan.h"

#include <vmsim/control.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace uidriver;

constexpr uint32_t kToggleCode = 0xA1;   // the show/hide button of every model's default INI
constexpr DWORD kPageTimeoutMs = 15000;
constexpr DWORD kWaitBoxTimeoutMs = 90000;  // the WWAN wait box gives the card a minute
constexpr DWORD kSettleMs = 1500;
constexpr DWORD kValuesTimeoutMs = 15000;  // GPS start attempts, sensor reads, vehicle polls

// A top-level window of the running program (another process) that is on screen.
HWND ShownWindow(const wchar_t* title) {
    HWND w = ::FindWindowW(nullptr, title);
    return w && ::IsWindowVisible(w) ? w : nullptr;
}

HWND WaitShown(const wchar_t* title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor([&] { return (found = ShownWindow(title)) != nullptr; }, timeoutMs);
    return found;
}

HWND WaitAnyShown(const std::vector<const wchar_t*>& titles, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor([&] {
        for (const wchar_t* t : titles)
            if ((found = ShownWindow(t)) != nullptr) return true;
        return false;
    }, timeoutMs);
    return found;
}

HWND Offered(HWND page, int id) {
    HWND c = ::GetDlgItem(page, id);
    return c && ::IsWindowVisible(c) && ::IsWindowEnabled(c) ? c : nullptr;
}

HWND FirstOffered(HWND page, const std::vector<int>& ids) {
    for (int id : ids)
        if (HWND c = Offered(page, id)) return c;
    return nullptr;
}

// Hides the main dialog (closing every page) and shows it again at home.
bool BackToMainDialog() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ShownWindow(tour::kMainTitle)) {
            vmsim::pressButton(kToggleCode);
            WaitFor([] { return ShownWindow(tour::kMainTitle) == nullptr; }, 10000);
        }
        Settle(500);
        vmsim::pressButton(kToggleCode);
        if (WaitShown(tour::kMainTitle, 10000)) {
            Settle(800);
            return true;
        }
    }
    return false;
}

std::wstring MessageBoxText() {
    HWND box = ShownWindow(L"MyMessagebox");
    if (!box) return L"";
    HWND text = ::GetDlgItem(box, tour::kMessageTextId);
    return text ? TextOf(text) : L"(no text)";
}

// The ids of the page's statics that show no value ("-", "- V", "---").
std::vector<int> MissingValues(HWND page) {
    std::vector<int> missing;
    ::EnumChildWindows(page, [](HWND child, LPARAM p) -> BOOL {
        wchar_t cls[32] = {};
        ::GetClassNameW(child, cls, 32);
        if (_wcsicmp(cls, L"Static") == 0 && ::IsWindowVisible(child) && tour::IsNoValue(TextOf(child)))
            reinterpret_cast<std::vector<int>*>(p)->push_back(::GetDlgCtrlID(child));
        return TRUE;
    }, reinterpret_cast<LPARAM>(&missing));
    return missing;
}

struct Outcome {
    tour::Result result;
    std::wstring detail;
};

Outcome Visit(const tour::Stop& stop, const std::wstring& picture) {
    for (const tour::Step& step : stop.path) {
        HWND page = WaitShown(step.window, 20000);
        if (!page) return {tour::Result::Failed, std::wstring(L"no window \"") + step.window + L"\""};
        if (!step.unless.empty() && FirstOffered(page, step.unless)) continue;
        HWND control = FirstOffered(page, step.controls);
        if (!control) {
            if (step.optional) continue;
            return {tour::Result::Skipped, L"the button is not offered on this family"};
        }
        ClickWindow(control);
        if (step.kind == tour::StepKind::ChooseLast) {
            Settle(400);
            Key(VK_END);
            Key(VK_RETURN);
        }
        Settle(400);
        // A switch that brings up what the next step needs may take a moment (a read-back).
        if (!step.unless.empty()) WaitFor([&] { return FirstOffered(page, step.unless) != nullptr; }, 5000);
    }
    HWND shown = WaitAnyShown(stop.titles, kPageTimeoutMs);
    // A page that shows the wait box first gets the box's whole time.
    if (!shown && ShownWindow(L"MyMessagebox")) shown = WaitAnyShown(stop.titles, kWaitBoxTimeoutMs);
    if (!shown) {
        std::wstring box = MessageBoxText();
        return {tour::Result::Failed, box.empty() ? L"the page did not open" : L"a message box: " + box};
    }
    // Live values arrive within a few seconds (GPS start attempts, sensor reads, vehicle
    // polls): wait for them, and say which ones never came.
    int dashes = 0;
    ULONGLONG until = ::GetTickCount64() + kValuesTimeoutMs;
    Settle(kSettleMs);
    while ((dashes = static_cast<int>(MissingValues(shown).size())) > 0 && ::GetTickCount64() < until) Settle(500);
    RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (SaveScreenPngAs(screen, picture).empty()) return {tour::Result::Failed, L"the picture could not be written"};
    std::wstring detail = picture;
    std::wstring box = MessageBoxText();
    if (!box.empty()) detail += L" (message box: " + box + L")";
    if (dashes > 0) {
        detail += L" (no value in";
        for (int id : MissingValues(shown)) detail += L" " + std::to_wstring(id);
        detail += L")";
    }
    return {tour::Result::Shown, detail};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || !tour::IsRunLabel(argv[1])) {
        fwprintf(stderr, L"usage: velmora_tour <family> <folder>   (family: HX4400, LP3800, LP5120, LP5110, ...)\n");
        return 2;
    }
    const std::wstring family = argv[1], folder = argv[2];
    ::CreateDirectoryW(folder.c_str(), nullptr);
    bool failed = false;
    wchar_t only[256] = {};
    ::GetEnvironmentVariableW(L"VELMORA_TOUR_ONLY", only, 256);
    for (const tour::Stop& stop : tour::Stops()) {
        if (*only && !wcsstr(only, stop.name)) continue;
        if (!::FindWindowW(nullptr, L"TORVEX_TRAY_WND")) {
            wprintf(L"%ls\t%ls\t%ls\n", stop.name, tour::ResultName(tour::Result::Failed), L"the program is not running");
            failed = true;
            continue;
        }
        std::wstring picture = folder + L"\\" + family + L"_" + stop.name + L".png";
        Outcome o{tour::Result::Failed, L"the main dialog cannot be shown"};
        if (BackToMainDialog()) o = Visit(stop, picture);
        failed |= o.result == tour::Result::Failed;
        wprintf(L"%ls\t%ls\t%ls\n", stop.name, tour::ResultName(o.result), o.detail.c_str());
        fflush(stdout);
    }
    BackToMainDialog();
    return failed ? 1 : 0;
}
