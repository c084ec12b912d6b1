// The frame of every page and pop-up: a borderless pop-up the size of its background
// bitmap, centred on the screen and kept topmost, labels in transparent white text,
// found and closed by its fixed window title (WM_CLOSE_PAGES).
//
// A page as wide as the screen but shorter (a 600-line page on a 768-line screen) covers
// the whole screen: its client area is the picture, centred as before, and the bands above
// and below it are the window's own non-client area, painted as a backdrop that continues
// the picture's top and bottom rows. So nothing behind the page shows, and every control
// keeps its place on the picture.
//
// A page derives from CPageFrame, binds its controls in DoDataExchange, and in
// OnInitDialog calls CPageFrame::OnInitDialog() first (binding, trace, background,
// placement, fonts), then lays out its controls, and ends with `return FinishInitDialog();`
// (sets the title). A page whose opening reads the hardware can start those reads before
// its window exists (StartOpeningReads, OpeningReads.h). Child pages to close are listed in m_childTitles, in order.
#pragma once

#include "afx.h"
#include "MyBitmapButton.h"
#include "OpeningReads.h"
#include "SwitchWork.h"
#include "UiDefs.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPageFrame : public CDialogEx {
public:
    // traceName: the class name used in trace lines ("HU_SysBrightnessDlg").
    CPageFrame(UINT templateId, const wchar_t* traceName, const wchar_t* title, const wchar_t* background,
               int normalFontHeight, int boldFontHeight);
    ~CPageFrame() override;

    // Starts the page's opening reads (StartOpeningReads), then runs it modally.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // The last step of a page's initialisation: the window title; returns TRUE.
    BOOL FinishInitDialog();
    void OnPaint() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL DestroyWindow() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // WM_CLOSE_PAGES: closes each child page of m_childTitles (its own children first,
    // then IDCANCEL); searches only this program's windows. Returns 0.
    virtual LRESULT OnClosePages();
    // Pages whose opening waits on the hardware start those reads here, on a worker, before
    // their window exists, and take them in OnInitDialog (OpeningReads.h).
    virtual void StartOpeningReads() {}
    // Owner pages: destroy their open sub-pages through their pointers (without deleting).
    virtual void DestroyChildPages() {}

    // The colour rule: these statics are drawn in their colour on a hollow brush.
    void SetLabelColour(int id, COLORREF colour = RGB(255, 255, 255)) { m_labelColours[id] = colour; }
    enum class StaticRule { Labels, AllHollow, BaseOnly };
    StaticRule m_staticRule = StaticRule::Labels;
    bool m_whiteFill = true;  // the main dialog paints without the white fill

    const std::wstring& TraceName() const { return m_traceName; }
    const std::wstring& Title() const { return m_title; }
    void SetBackgroundName(const wchar_t* name) { m_backgroundName = name ? name : L""; }
    const std::wstring& BackgroundName() const { return m_backgroundName; }

    CBitmap m_background;
    BITMAP m_backgroundInfo{};
    int m_bPortrait = 0;
    // m_left, m_top: the picture's place on the screen (the client area's origin).
    int m_left = 0, m_top = 0, m_bgWidth = 0, m_bgHeight = 0, m_extraWidth = 0;
    // The backdrop bands above and below the picture (0 unless the page covers the screen).
    int m_bandTop = 0, m_bandBottom = 0;
    RECT m_rcClient{}, m_rcWindow{};
    CFont* m_pFontNormal = nullptr;
    CFont* m_pFontBold = nullptr;
    int m_fontNormalHeight, m_fontBoldHeight;
    std::vector<std::wstring> m_childTitles;

protected:
    // The page's slow switches run here (SwitchWork.h): a click handler starts one and
    // returns; its result comes back to the page through WM_SWITCH_WORK_DONE.
    PageSwitchWork m_switchWork{*this};
    // Takes the page's opening reads (OpeningReads::Take, which dispatches messages). While
    // it waits, the close protocol finds the page under its title, which the page gets only
    // at the end of its initialisation; a page closed meanwhile stops waiting at once (its
    // reads end on their own) and ClosedWhileOpening then tells it so.
    template <class Values>
    std::optional<Values> TakeOpeningReads(OpeningReads<Values>& reads) {
        OpeningPage opening(m_title, m_hWnd);
        return reads.Take(kOpeningReadsWaitMs, [this] { return ClosedWhileOpening(); });
    }
    // The page was ended or destroyed by a handler that ran inside its initialisation: the
    // page stops there (returns FALSE) and touches nothing more.
    bool ClosedWhileOpening() const { return m_bEndModal || !m_hWnd || !::IsWindow(m_hWnd); }
    // A page waiting in its initialisation, found by the close protocol under its title.
    class OpeningPage {
    public:
        OpeningPage(const std::wstring& title, HWND hwnd);
        ~OpeningPage();
        OpeningPage(const OpeningPage&) = delete;
        OpeningPage& operator=(const OpeningPage&) = delete;
        static HWND Find(const std::wstring& title);
    private:
        HWND m_hwnd;
    };
    void LoadBackground();
    // Reads the screen and the window's frame and places the window: the picture centred,
    // topmost, with the backdrop bands when the page covers the screen.
    void PlaceOnScreen();
    // Puts the window back at its place (each paint does).
    void KeepPlace();
    void PaintBackdrop();
    static CFont* MakeArial(int height, int weight);
    std::wstring m_traceName, m_title, m_backgroundName;
    std::map<int, COLORREF> m_labelColours;
};

// Brings a window of this program to the foreground even when another thread has it.
void ForceForegroundPage(HWND hwnd);

// While a page's handler runs a stretch that dispatches messages or blocks (a status
// refresh with its wait box, a switch made on this thread): the page's busy flag set and
// its switches disabled; every click handler of the page tests the flag first. The end
// clears the flag and, while the page still exists, drops the clicks and keys for the page
// that queued up meanwhile (so they are not replayed as new switches) and calls `ended` to
// give the switches back their states. Input for the program's other windows is left alone.
class PageSwitchScope {
public:
    PageSwitchScope(CWnd& page, bool& busy, std::initializer_list<CWnd*> switches, std::function<void()> ended);
    ~PageSwitchScope();
    PageSwitchScope(const PageSwitchScope&) = delete;
    PageSwitchScope& operator=(const PageSwitchScope&) = delete;

private:
    CWnd& m_page;
    bool& m_busy;
    std::function<void()> m_ended;
};

// The opening steps: destroy and (once idle) delete the previous page of that class,
// redraw the clicked button, create the page, store it, run it modally.
// `setup` runs after construction and before DoModal (handing the page its opener).
template <class T, class Setup>
INT_PTR OpenPage(T*& pagePointer, CMyBitmapButton* clicked, Setup setup) {
    AfxDestroyAndDelete(pagePointer);
    if (clicked) clicked->Redraw();
    T* page = new T();
    pagePointer = page;
    setup(page);
    return page->DoModal();
}

template <class T> INT_PTR OpenPage(T*& pagePointer, CMyBitmapButton* clicked = nullptr) {
    return OpenPage(pagePointer, clicked, [](T*) {});
}
