// Pieces shared by the status pages: texts that a worker thread hands to its page, the
// turns of the devices that page workers use, the repaint of a value static over the page's
// background, the placing of a page's skinned buttons, the page's model index, the failure
// box and the WWAN card check.
#pragma once

#include "MyBitmapButton.h"
#include "Wendrak.h"
#include "afx.h"

#include <atomic>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

// Posted by a page's worker to the page: show the text the worker left for control
// wParam (see CPostedTexts).
#define WM_STATUS_TEXT (WM_APP + 1140)

// Texts of a page's controls written by its workers. A worker never touches a window:
// it leaves the text here and posts WM_STATUS_TEXT; the page shows it on the
// user-interface thread. The page and its workers share this object, so a worker that
// outlives its page still has it; a post to a page that is gone is dropped by Windows.
class CPostedTexts {
public:
    // The page window the posts go to (set at initialisation, before any worker starts).
    void Attach(HWND page) { m_page = page; }
    // Any thread: the control's next text.
    void Post(int id, const std::wstring& text);
    // Any thread: posts another message of the worker to the page.
    void Notify(UINT msg, WPARAM wParam) const {
        if (m_page) ::PostMessageW(m_page, msg, wParam, 0);
    }
    // User-interface thread, on WM_STATUS_TEXT: shows the control's text and repaints it.
    void Show(CWnd* page, int id);

private:
    std::mutex m_lock;
    std::map<int, std::wstring> m_texts;
    HWND m_page = nullptr;
};

// A device of the process that one page worker at a time uses (the vehicle interface, the
// GPS reader). A closed page's worker ends on its own; the worker of a page opened meanwhile
// waits here for its turn, on its own thread, never on the user-interface thread. The turn
// belongs to the worker thread that took it, which gives it back before it returns.
class DeviceTurn {
public:
    DeviceTurn() : m_lock(::CreateMutexW(nullptr, FALSE, nullptr)) {}
    DeviceTurn(const DeviceTurn&) = delete;
    DeviceTurn& operator=(const DeviceTurn&) = delete;
    // Waits until no other worker has the device, or until the stop; true: the calling
    // worker has it now.
    bool Take(HANDLE stopEvent);
    void Give() { ::ReleaseMutex(m_lock); }

private:
    HANDLE m_lock;
};

// A worker's use of the GPS reader (vS_GPSStart until vS_GPSStop), which the location page's
// worker and the vehicle page's GPS worker share: waits for the reader's turn, and at the end
// stops the reader (whether it started or not) before the next worker may start it. So the
// reader is stopped once the last worker using it has ended.
class GpsReaderUse {
public:
    explicit GpsReaderUse(HANDLE stopEvent);
    ~GpsReaderUse();
    GpsReaderUse(const GpsReaderUse&) = delete;
    GpsReaderUse& operator=(const GpsReaderUse&) = delete;
    // False: stopped before the turn came (the reader is not to be used).
    bool Held() const { return m_held; }

private:
    bool m_held;
};

// The GPS reader's position in degrees (vS_GPSPositionDouble, traced), kept where a page
// keeps its last one; 255.0 both when the reader gives none. For a worker that has the
// reader's turn.
void ReadGpsPosition(std::atomic<double>& longitude, std::atomic<double>& latitude);

// Repaints a static over the page's background (its rectangle in the page, erased).
void InvalidateControl(CWnd* page, int id);
// Sets a static's text and repaints it over the background.
void ShowControlText(CWnd* page, int id, const wchar_t* text);

// One skinned button of a page: where it goes and its state images (see
// CMyBitmapButton::Place; the button is sized to image0).
struct ButtonPlacement {
    CMyBitmapButton* button;
    int x, y;
    const wchar_t* image0;
    const wchar_t* image1;
    const wchar_t* image2;
};
void PlaceButtons(std::initializer_list<ButtonPlacement> buttons);

// The program's model index from [PROJECT] HARD_TYPE (0 for a text that names no model),
// traced under the page's name.
int ReadPageHardType(const wchar_t* page);

// Shows a failure in the program's message box over the page (painted first); false
// when the page is gone afterwards.
bool ShowPageFailure(CWnd* page, const wchar_t* text);

// The WWAN card check (Wendrak's WWANCardCheck, its texts freed): result 1 when a card is
// present, and then whether its vendor text names "Quectel".
struct WwanCardCheck {
    int result = 0;
    bool quectel = false;
    std::string vendor;  // as the library gave it, empty when none came back
};
WwanCardCheck CheckWwanCard(CWendrak& wendrak);
