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
};

ThreadState& State();

// Registers a window object for its handle (permanent map).
void MapAdd(HWND h, CWnd* w);
void MapRemove(HWND h);

// Runs one message through the pre-translation chain; true when it was consumed.
bool PreTranslate(MSG* msg);

// Wakes the thread's blocking GetMessage so that a loop re-checks its end condition.
void WakeLoop();

const wchar_t* SuperProp();

}  // namespace afx_detail
