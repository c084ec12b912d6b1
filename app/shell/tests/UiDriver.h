// A driver for UI tests under Wine: runs the user-interface thread, gives real mouse and
// key input (SendInput), waits for windows and states, and saves screenshots as PNG in
// the run's artifacts folder (VELMORA_ARTIFACTS).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uidriver {

// The user-interface thread of a test: a message loop of its own (with the framework's
// idle work) and a helper window to run code on it.
class UiThread {
public:
    UiThread();
    ~UiThread();
    // Runs fn on the UI thread and waits for it (it is dispatched inside whatever modal
    // loop runs there).
    void Run(const std::function<void()>& fn);
    // Queues fn on the UI thread (for code that blocks there, like DoModal).
    void Post(std::function<void()> fn);
    DWORD ThreadId() const { return m_threadId; }

private:
    static DWORD WINAPI Main(LPVOID self);
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
    HANDLE m_ready = nullptr;
};

// Mouse input in screen pixels.
void MoveTo(int x, int y);
void LeftDown();
void LeftUp();
void Click(int x, int y);
// The centre of a window (or a point relative to its top-left corner).
POINT CentreOf(HWND hwnd);
POINT PointIn(HWND hwnd, int dx, int dy);
void ClickWindow(HWND hwnd);
// Presses and releases a virtual key.
void Key(WORD vk);
// Types text into the focused control as the keyboard does, a character at a time.
void TypeText(const std::wstring& text);

// Polls pred every 20 ms until it is true or the time is up.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs = 5000);
// A window of this process with this title (waits for it).
HWND WaitForWindow(const wchar_t* title, DWORD timeoutMs = 5000);
bool WaitForNoWindow(const wchar_t* title, DWORD timeoutMs = 5000);
std::wstring TextOf(HWND hwnd);
void Settle(DWORD ms = 150);

// Picks a file in an open file dialog as a user types it: `name` goes into the file
// name box (the dialog's first visible edit box), then the dialog's OK is pressed.
// False, with nothing done, when the dialog shows no such box.
bool PickInFileDialog(HWND dialog, const std::wstring& name);
// The file dialog's file name box (its first visible edit box; null when it shows none).
HWND FileNameBox(HWND dialog);
// A visible top-level window that `owner` owns (a dialog's box; null when there is none).
HWND VisibleOwnedWindow(HWND owner);

// The pixels of a w by h bitmap, 0xRRGGBB, rows from the top (empty when they cannot be read).
std::vector<unsigned> BitmapPixels(HBITMAP bitmap, int w, int h);

// Screen pixel (as COLORREF).
COLORREF ScreenPixel(int x, int y);

// A rectangle of the screen as it shows now: pixels 0xRRGGBB, rows from the top.
struct ScreenImage {
    RECT rect{};  // in screen pixels (clipped to the screen)
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    // The pixel at a screen point (0 outside the rectangle).
    unsigned At(int x, int y) const;
};
ScreenImage CaptureScreen(RECT screenRect);

// The height in pixels of the text of a skinned control's label inside `area` (screen
// pixels): the tallest run of rows in which the text shows, text being pixels much
// brighter than the face behind it (the darker tenth of the row). Rows with only a stray pixel or two (an
// overshoot, the tail of a slash) do not count. 0 when no text shows.
int TextHeight(const ScreenImage& image, RECT area);
// Saves the screen rectangle as <artifacts>\ui\<name>.png; returns the Windows path ("" on failure).
std::wstring SaveScreenPng(RECT screenRect, const wchar_t* name);
// The same into a file of the caller's choice.
std::wstring SaveScreenPngAs(RECT screenRect, const std::wstring& path);
std::wstring SaveWindowPng(HWND hwnd, const wchar_t* name, int margin = 6);

}  // namespace uidriver
