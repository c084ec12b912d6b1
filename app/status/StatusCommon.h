// Pieces shared by the status pages: texts that a worker thread hands to its page, the
// repaint of a value static over the page's background, the placing of a page's skinned
// buttons, the page's model index, the failure box and the WWAN card check.
#pragma once

#include "MyBitmapButton.h"
#include "Wendrak.h"
#include "afx.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

// Posted by a page's worker to the page: show the text the worker left for control
// wParam (see CPostedTexts).
#define WM_STATUS_TEXT (WM_APP + 1140)

// Texts of a page's controls written by its workers. A worker never touches a window:
// it leaves the text here and posts WM_STATUS_TEXT; the page shows it on the
// user-interface thread. A post to a page that is gone is dropped by Windows and leaves
// nothing behind (the texts live in this object, which the page owns).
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
