// Velmora's small application framework over Win32.
//
// It gives the program what its pages expect of a classic C++ window framework:
// an application object with its message loop, CWnd with message dispatch,
// dialogs from templates (modal with a nested loop, or modeless), control binding
// by id with subclassing, owner-draw and reflected notifications, the common
// controls, device contexts and GDI objects, worker threads, an event object and
// the file-open dialog. Windows belong to the user-interface thread; worker
// threads post to it.
//
// Dispatch: every window message reaches the virtual CWnd::WindowProc, which
// calls OnMessage first (return true when handled) and then the typed virtuals
// (OnCommand, OnNotify, OnPaint, OnTimer, OnCtlColor, OnDestroy, owner draw...).
// Anything not handled goes to Default(), the window's original procedure.
//
// Lifetime: never delete a window object whose handler or modal loop may still be
// on the stack; use AfxDeleteLater / AfxDestroyAndDelete, which free it once it
// is idle.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commdlg.h>

#include <cstdarg>
#include <string>
#include <functional>
#include <vector>

class CWnd;
class CDC;
class CWinThread;

// ---------------------------------------------------------------------------
// Text

// A small wide string with the operations page code uses.
class CString {
public:
    CString() = default;
    CString(const wchar_t* s) : m_s(s ? s : L"") {}
    CString(const std::wstring& s) : m_s(s) {}
    CString(const wchar_t* s, int n) : m_s(s ? std::wstring(s, static_cast<size_t>(n < 0 ? 0 : n)) : std::wstring()) {}

    operator const wchar_t*() const { return m_s.c_str(); }
    const wchar_t* GetString() const { return m_s.c_str(); }
    const std::wstring& str() const { return m_s; }
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    wchar_t GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    void Format(const wchar_t* fmt, ...);
    void FormatV(const wchar_t* fmt, va_list args);
    void AppendFormat(const wchar_t* fmt, ...);
    CString Left(int n) const;
    CString Mid(int first, int count = -1) const;
    CString Right(int n) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int Find(wchar_t ch, int start = 0) const;
    void MakeUpper();
    void MakeLower();
    CString& Trim();
    int CompareNoCase(const wchar_t* other) const;
    // Buffer access: GetBuffer(n) gives room for n characters and a terminator;
    // ReleaseBuffer() takes the length from the terminator.
    wchar_t* GetBuffer(int minChars);
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(const wchar_t* s) { m_s = s ? s : L""; return *this; }
    CString& operator+=(const wchar_t* s) { if (s) m_s += s; return *this; }
    CString& operator+=(wchar_t c) { m_s += c; return *this; }
    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.m_s + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.m_s); }
    bool operator==(const wchar_t* s) const { return m_s == (s ? s : L""); }
    bool operator!=(const wchar_t* s) const { return !(*this == s); }
    bool operator==(const CString& s) const { return m_s == s.m_s; }
    bool operator!=(const CString& s) const { return m_s != s.m_s; }

private:
    std::wstring m_s;
};

// ---------------------------------------------------------------------------
// Geometry helpers

class CRect : public RECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    POINT TopLeft() const { return POINT{left, top}; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void DeflateRect(int dx, int dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// ---------------------------------------------------------------------------
// GDI objects

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    operator HGDIOBJ() const { return m_hObject; }
};

class CBitmap : public CGdiObject {
public:
    // A bitmap resource of the program (the executable's module) by name or number: a
    // packed skin bitmap (resource type SKINBMP, decoded once per process and kept, see
    // AfxDecodeSkinImage), else a plain BITMAP resource. Each call gives a bitmap of its own.
    BOOL LoadBitmap(const wchar_t* resourceName);
    BOOL LoadBitmap(UINT resourceId);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int GetBitmap(BITMAP* info) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // A wrapper for a handle that this framework does not own (valid until idle).
    static CBitmap* FromHandle(HBITMAP h);
};

// A packed skin bitmap decoded: pixels 0x00RRGGBB in rows from the top.
struct SkinImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
};

// Decodes a SKINBMP resource: "VSK1", width and height (16 bits each, little-endian,
// 1..4096), then packets over the pixels in rows from the top, each pixel 3 bytes blue,
// green, red; a packet's first byte c: c < 0x80, c + 1 pixels follow as they are;
// c >= 0x80, the one pixel that follows stands c - 0x7F times. Packets run on across the
// end of a row and must give exactly width * height pixels; anything else (short data,
// a packet past the last pixel, bytes left over) is refused and out is left empty.
bool AfxDecodeSkinImage(const void* data, size_t size, SkinImage& out);
// How many packed skin bitmaps this process has decoded (each name once per module).
size_t AfxSkinImagesDecoded();

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, const wchar_t* faceName);
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    int GetLogFont(LOGFONTW* lf) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

// ---------------------------------------------------------------------------
// Device contexts

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;        // output
    HDC m_hAttribDC = nullptr;  // attributes (the same DC here)
    BOOL m_bPrinting = FALSE;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC h);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }
    static CDC* FromHandle(HDC h);

    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);
    HGDIOBJ SelectObject(HGDIOBJ obj);
    HGDIOBJ SelectStockObject(int index);

    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop);
    void FillSolidRect(const RECT* r, COLORREF colour);
    void FillSolidRect(int x, int y, int w, int h, COLORREF colour);
    void FillRect(const RECT* r, HBRUSH brush);
    void DrawFocusRect(const RECT* r);
    int DrawText(const wchar_t* text, int count, RECT* r, UINT format);
    int DrawText(const CString& text, RECT* r, UINT format) { return DrawText(text, text.GetLength(), r, format); }
    BOOL TextOut(int x, int y, const wchar_t* text, int count);
    int SetBkMode(int mode);
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF GetPixel(int x, int y) const;
    int GetClipBox(RECT* r) const;
    void LPtoDP(RECT* r) const;
    void DPtoLP(RECT* r) const;
    int SetMapMode(int mode);
    int GetMapMode() const;
    SIZE GetWindowExt() const;
    SIZE SetWindowExt(SIZE s);
    SIZE GetViewportExt() const;
    SIZE SetViewportExt(SIZE s);
    POINT SetWindowOrg(int x, int y);
};

// BeginPaint/EndPaint over a window.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};
private:
    HWND m_hWnd;
};

// GetDC/ReleaseDC over a window's client area.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
private:
    HWND m_hWnd;
};

// ---------------------------------------------------------------------------
// Windows

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds a control member to the dialog's control of that id (subclassing it).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // The object that owns a window of this program (subclassed or created here), or null.
    static CWnd* FromHandlePermanent(HWND h);
    // That object, or a temporary wrapper that lives until the outermost loop is idle.
    static CWnd* FromHandle(HWND h);

    // Creation of a window of any class. An empty class name uses the framework's own.
    virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                          int x, int y, int w, int h, HWND parent, UINT_PTR idOrMenu, void* param = nullptr);
    // Registers (once) a window class that is handled by this framework, and returns its name.
    static const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                              HICON icon = nullptr);
    virtual BOOL DestroyWindow();

    BOOL Attach(HWND h);
    HWND Detach();
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Dispatch.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Any message: return true when handled, with the result in *result.
    virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_COMMAND: control id in LOWORD(wParam), notification in HIWORD, control in lParam.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification or owner-draw request that the parent reflects to this control.
    virtual bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnPaint();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy();
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();

    // The usual operations.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    void SetWindowText(const wchar_t* text);
    int GetWindowText(wchar_t* buffer, int max) const;
    void GetWindowText(CString& text) const;
    CString GetWindowTextString() const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, const wchar_t* text);
    int GetDlgItemText(int id, wchar_t* buffer, int max) const;
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE);
    void MoveWindow(const RECT* r, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags);
    BOOL ShowWindow(int cmd);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* r, BOOL erase = TRUE);
    void UpdateWindow();
    void GetClientRect(RECT* r) const;
    void GetWindowRect(RECT* r) const;
    void ScreenToClient(RECT* r) const;
    void ClientToScreen(RECT* r) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL SetForegroundWindow();
    BOOL BringWindowToTop();
    HICON SetIcon(HICON icon, BOOL big);
    CWnd* SetCapture();
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    static CWnd* FindWindow(const wchar_t* className, const wchar_t* title);

    // Deferred deletion bookkeeping: handlers of this object on the stack, and modal loop.
    int m_nDispatchDepth = 0;
    bool m_bInModalLoop = false;
    bool IsBusy() const { return m_nDispatchDepth > 0 || m_bInModalLoop; }

protected:
    WNDPROC m_pfnSuper = nullptr;  // the original window procedure
    bool m_bTemporary = false;
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    friend void AfxOnIdle();
    friend void DDX_Control(CDataExchange*, int, CWnd&);
    LRESULT DispatchStandard(UINT msg, WPARAM wParam, LPARAM lParam);
};

// Finds a top-level window of THIS process by its exact title (case-insensitive, like
// FindWindow), including owned pop-ups and hidden windows; never another process's window.
HWND AfxFindProcessWindow(const wchar_t* title);

// Queues an object for deletion once no handler or modal loop of it is on the stack.
// Deletes at once when it is idle already.
void AfxDeleteLater(CWnd* wnd);
// The opener's "destroy the old page and delete it": DestroyWindow, deferred delete, null.
template <class T> void AfxDestroyAndDelete(T*& wnd) {
    if (wnd) {
        T* p = wnd;
        wnd = nullptr;
        p->DestroyWindow();
        AfxDeleteLater(p);
    }
}
// Idle work: deferred deletions, temporary wrappers. Loops call it when their queue is empty.
void AfxOnIdle();
// Runs the message loop until the queue is empty (tests use it to let the window settle).
void AfxPumpMessages();

// ---------------------------------------------------------------------------
// Controls

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// An owner-draw button that shows its own up-to-four bitmaps (normal, selected, focused, disabled).
class CBitmapButton : public CButton {
public:
    BOOL LoadBitmaps(const wchar_t* normal, const wchar_t* selected = nullptr, const wchar_t* focused = nullptr,
                     const wchar_t* disabled = nullptr);
    void SizeToContent();
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
protected:
    CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

class CComboBox : public CWnd {
public:
    int AddString(const wchar_t* text);
    int InsertString(int index, const wchar_t* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, wchar_t* buffer) const;
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    int FindStringExact(int start, const wchar_t* text) const;
    int SelectString(int start, const wchar_t* text);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CListBox : public CWnd {
public:
    int AddString(const wchar_t* text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, wchar_t* buffer) const;
    int GetTextLen(int index) const;
    void ResetContent();
    int GetItemRect(int index, RECT* r) const;
    int GetTopIndex() const;
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};

class CEdit : public CWnd {
public:
    void LimitText(int max);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetReadOnly(BOOL readOnly = TRUE);
    void ReplaceSel(const wchar_t* text);
};

// ---------------------------------------------------------------------------
// Dialogs

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const wchar_t* templateName, CWnd* parent = nullptr);

    // Modal: a nested message loop; the owner is disabled while it runs. Ends on
    // EndDialog, or when the window is destroyed from outside (then the result is 0).
    // The virtual DestroyWindow runs after the loop.
    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual BOOL Create(const wchar_t* templateName, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool IsModal() const { return m_bModal; }
    // The running modal dialogs of this thread, innermost last.
    static const std::vector<CDialog*>& ModalStack();

protected:
    const wchar_t* m_lpszTemplateName = nullptr;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    bool m_bModal = false;
    bool m_bEndModal = false;
    int m_nModalResult = 0;
    HWND CreateFromTemplate(HWND owner);
};

// The same dialog; kept as its own class for the pages that name it.
class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
    CDialogEx() = default;
    void SetBackgroundColor(COLORREF colour) { m_background = colour; }
protected:
    COLORREF m_background = CLR_INVALID;
};

// ---------------------------------------------------------------------------
// Application, threads, synchronisation, file dialog

class CWinThread {
public:
    CWinThread() = default;
    virtual ~CWinThread();
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;  // the object deletes itself when the thread ends
    DWORD ResumeThread();
    DWORD SuspendThread();
    BOOL SetThreadPriority(int priority);
    operator HANDLE() const { return m_hThread; }
};

typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID);
// Starts a worker thread running proc(param). With CREATE_SUSPENDED the caller resumes it.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

class CEvent {
public:
    CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, const wchar_t* name = nullptr,
           LPSECURITY_ATTRIBUTES security = nullptr);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    HANDLE m_hObject = nullptr;
    BOOL SetEvent();
    BOOL ResetEvent();
    BOOL PulseEvent();
    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock() { return TRUE; }
    operator HANDLE() const { return m_hObject; }
};

// Waits until `handle` is signalled or `timeoutMs` has passed, while dispatching this
// thread's messages (paints, timers such as the watchdog kick, hot keys, the close
// protocol). For the user-interface thread, in place of WaitForSingleObject or Sleep.
// Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED; a WM_QUIT seen while waiting is
// posted again for the outer loop and the wait ends with WAIT_ABANDONED.
// Handlers that run inside the wait can destroy the caller's window: check it afterwards.
DWORD AfxWaitDispatching(HANDLE handle, DWORD timeoutMs);
// Lets `ms` pass while dispatching messages (see AfxWaitDispatching). False when a
// WM_QUIT ended it early.
bool AfxSleepDispatching(DWORD ms);
// Waits until `handle` is signalled or `timeoutMs` has passed, serving only this thread's
// thread timers meanwhile (timers set without a window, such as a watchdog's kick timer):
// no window message, no input and nothing posted runs, so nothing that starts new work
// happens inside it. A window's timer tick that comes meanwhile is dropped (the next one
// follows a period later). For a thread that must wait for work to end while it keeps its
// own periodic duties, as a program does at its end. Returns WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD AfxWaitServingTimers(HANDLE handle, DWORD timeoutMs);
// The same on `count` handles (1 to MAXIMUM_WAIT_OBJECTS - 1): WAIT_OBJECT_0 + the index of
// the first one signalled.
DWORD AfxWaitServingTimers(DWORD count, const HANDLE* handles, DWORD timeoutMs);

// A worker thread that its owner starts, asks to stop and joins, or lets go. The body gets
// the stop event, a manual-reset event that Start resets and RequestStop sets; the body
// waits on it in place of Sleep and returns soon after it is set. The object is never
// deleted behind its owner's back; the destructor asks the body to stop and waits for it
// (owners on the user-interface thread join first with Join, which keeps dispatching
// messages, or let the body go with Detach).
class CWorkerThread {
public:
    CWorkerThread();
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the body on a new thread. False (nothing started) when a body still runs or
    // the thread cannot be created; a body that has ended is joined first.
    bool Start(std::function<void(HANDLE stopEvent)> body);
    void RequestStop();
    // Waits for the body to end, dispatching messages; true when the body that ran at the
    // call has ended. A handler dispatched meanwhile may Join (or Start) again.
    bool Join(DWORD timeoutMs = INFINITE);
    // RequestStop, then Join.
    bool Stop(DWORD timeoutMs = INFINITE);
    // Lets the body end on its own: sets its stop event and forgets it without waiting, so
    // the object can start the next body (with a stop event of its own) or be destroyed at
    // once. The body keeps its stop event until it returns; whatever else it uses must live
    // on without the owner (state shared with it, never the owner itself). The program's
    // end waits for such bodies (AfxWaitDetachedWorkers).
    void Detach();
    bool IsRunning() const;
    bool StopRequested() const;
    HANDLE StopEvent() const { return m_stop; }
    DWORD ThreadId() const { return m_threadId; }

private:
    void Close();
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// Waits until the bodies let go with CWorkerThread::Detach have ended, at most `timeoutMs`,
// without dispatching; true when none runs any more. The program's entry calls it after the
// message loop (at most kDetachedWorkersEndWaitMs), so that a library call such a body is
// in is not cut off by the end.
bool AfxWaitDetachedWorkers(DWORD timeoutMs);
constexpr DWORD kDetachedWorkersEndWaitMs = 15000;

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: runs until WM_QUIT, then ExitInstance.
    virtual int Run();

    HINSTANCE m_hInstance = nullptr;
    const wchar_t* m_lpCmdLine = L"";
    int m_nCmdShow = SW_SHOWNORMAL;
    const wchar_t* m_pszAppName = L"";
    CWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The common controls (msctls_*, Sys*32 and the like): a program states in InitInstance
// which classes it wants, and the library is loaded and those classes registered only
// once a window may use them: before the first dialog is created from a template, or a
// window of a class this framework does not own. Start-up does not pay for the library
// when nothing shows a window.
void AfxInitCommonControls(DWORD classes);
// Registers the classes stated so far that are not registered yet; FALSE if that failed.
BOOL AfxEnsureCommonControls();
// Opens the display on a helper thread. The windowing system's share of a process (the
// display driver and its view of the screens) loads at the process's first device context
// or window, which under Wine takes some 40 ms; called at the start of InitInstance, this
// lets it load while start-up does its other work, and the first window then costs only
// its own thread's share. The helper then registers the common controls stated so far
// (AfxInitCommonControls), so the first dialog finds them ready. AfxWinMain waits for the
// helper before the program ends.
void AfxOpenDisplayEarly();
// The user-interface thread's proof of life. A program whose thread is watched through a
// timer of that thread (a watchdog kicked from its message loop) sets a function that kicks
// at once on the calling thread; the framework calls it there before the steps of its own
// that run a while without dispatching messages: a modal dialog's creation (before its
// window and controls are made, and again once they are, before its loop's first paint), a
// system dialog's (just before it is shown), and while a file dialog waits for its
// preparation (CFileDialog::Prepare). Without a function set nothing is called.
void AfxSetKeepAlive(void (*keepAlive)());
void AfxKeepAlive();
// The program entry used by the framework's wWinMain: the thread joins a single-threaded
// COM apartment for the whole run, then InitInstance, then Run or ExitInstance.
int AfxWinMain(HINSTANCE instance, HINSTANCE prev, LPWSTR cmdLine, int cmdShow);

// The file-open (or save) dialog. Uses the shell's item dialog where it exists (so that
// known folders can be added as places) and the classic dialog otherwise. Both take
// their title (m_ofn.lpstrTitle) and first folder (m_ofn.lpstrInitialDir) from m_ofn;
// the texts must outlive DoModal. A thread of the multithreaded COM apartment cannot run
// the dialog: DoModal then shows kFileDialogWrongApartment in a message box and returns
// IDCANCEL.
inline constexpr wchar_t kFileDialogWrongApartment[] =
    L"The file dialog cannot be opened: this thread is in the multithreaded COM apartment, "
    L"and a file dialog needs a single-threaded one.";
// System dialogs: a dialog of the system's (the file dialog, or a box it shows) runs a modal
// loop of its own inside a handler of one of our windows and keeps state that goes with its
// windows, so none of its owners may be destroyed while it runs (it would go on with what
// was freed with them). Whatever closes windows asks it to end first, as its Cancel would,
// and closes them once it has returned. CFileDialog::DoModal registers its dialog.
//
// True while a system dialog runs on this thread.
BOOL AfxSystemDialogRunning();
// Asks each system dialog running on this thread that `owner` owns (directly or through
// other windows; each of them for nullptr) to end as its Cancel would, the boxes it shows
// first. Their loops return once the calling handler has returned. TRUE when one was asked.
// Only the system dialog's own windows are ended: a box or dialog that a handler of ours
// shows inside its loop, whichever window owns it, stays up for the user to answer, and
// the system dialog returns after it.
BOOL AfxEndSystemDialogs(HWND owner = nullptr);
// Runs `action` when no system dialog runs on this thread: at once when none runs; else
// asks each of them to end and runs it right after the outermost one has returned (inside
// the handler that opened it, which then finds its window gone if the action closed it).
void AfxAfterSystemDialogs(std::function<void()> action);

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const wchar_t* defExt = nullptr, const wchar_t* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    CString GetFileName() const;
    CString GetFileExt() const;
    // A folder shown among the dialog's places (e.g. Program Files, the Start Menu).
    void AddPlace(const wchar_t* folder, BOOL top = FALSE);
    // Prepares the process's first file dialog on a worker thread: the first opening of a
    // run otherwise spends most of its time on the calling thread loading the dialog's
    // libraries (the shell's, with the printing library and the navigation pane they pull
    // in) and the shell's icons of what it shows first (the system image list, the items
    // of the desktop, of each folder on the way to `initialFolder` and of that folder).
    // Called when a dialog is likely to follow (a page with a Browse button opens); only
    // the first call of the process starts anything. DoModal first waits for a preparation
    // still running (at most kPrepareWaitMs, calling AfxKeepAlive meanwhile and dispatching
    // nothing), rather than wait for the loader's and the icon cache's locks inside the
    // dialog's opening.
    static void Prepare(const wchar_t* initialFolder);
    static constexpr DWORD kPrepareWaitMs = 5000;
    OPENFILENAMEW m_ofn{};

private:
    BOOL m_bOpen;
    std::wstring m_defExt, m_filter, m_initialName;
    std::vector<std::pair<std::wstring, bool>> m_places;
    CWnd* m_pParent;
    CString m_path;
    wchar_t m_fileBuffer[MAX_PATH * 2]{};
};
