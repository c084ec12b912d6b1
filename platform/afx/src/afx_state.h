// Internal state of the framework, shared by its source files.
#pragma once

#include "afx.h"

#include <memory>
#include <unordered_map>

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace afx_detail {

// The message being dispatched on this thread (for CWnd::Default).
struct CurrentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct ThreadState {
    CurrentMessage current;
    int dispatchDepth = 0;           // AfxWndProc frames on this thread's stack
    CWnd* creatingWnd = nullptr;     // a window of ours being created (first message attaches it)
    CDialog* creatingDialog = nullptr;
    std::vector<CWnd*> deleteQueue;  // deferred deletions
    std::vector<CDialog*> modalStack;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> tempWnds;
    std::unordered_map<HDC, std::unique_ptr<CDC>> tempDCs;
    std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> tempGdi;
    // System dialogs running here (innermost last): the window that owns each, the dispatch
    // depth its own code runs at, the top-level windows made while that code ran (its dialog
    // and the boxes it shows, in the order made), and how to ask it to end. Actions wait for
    // the last one to return.
    struct SystemDialog {
        HWND owner;
        int depth;
        std::vector<HWND> windows;
        std::function<void(const SystemDialog&)> end;
    };
    std::vector<SystemDialog> systemDialogs;
    HHOOK systemDialogHook = nullptr;  // records their windows while one runs
    std::vector<std::function<void()>> afterSystemDialogs;
};

// The calling thread's state, made on first use. It lives in a Win32 TLS slot (not a C++
// thread_local: MinGW frees thread_local storage before running the destructors of the
// objects in it) and is freed by a fiber-local-storage callback when the thread ends.
ThreadState& State();
// The calling thread's state if it has one (never creates it).
ThreadState* StateIfAny();

// Registers a window object for its handle (permanent map).
void MapAdd(HWND h, CWnd* w);
void MapRemove(HWND h);

// Runs one message through the pre-translation chain; true when it was consumed.
bool PreTranslate(MSG* msg);

// Wakes the thread's blocking GetMessage so that a loop re-checks its end condition.
void WakeLoop();

const wchar_t* SuperProp();

// A packed skin bitmap of the module by name, as a new bitmap for the screen; null when
// the module has none of that name (packed false) or it could not be made (packed true).
HBITMAP LoadSkinBitmap(HINSTANCE inst, const wchar_t* name, bool* packed);

}  // namespace afx_detail
