/*
 * Drives a user interface from a test thread: it runs code on a separate UI thread, sends mouse
 * and keyboard input through the system, polls for windows and reads the screen back. UiThread
 * owns a message loop and a helper window, and Run and Post carry functions to it as window
 * messages. The mouse helpers share the last target in g_cursor, so MoveTo has to come before
 * LeftDown and LeftUp. Screenshots go through CaptureScreen, whose pixels feed both TextHeight and
 * the PNG writer.
 */
#include "UiDriver.h"

#include "afx.h"

#include <objbase.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace uidriver {

namespace {
const UINT kRunMessage = WM_APP + 77;
const UINT kPostMessage = WM_APP + 78;

// Calls the functions on the thread that owns the window. A function from Run is only borrowed,
// since its caller is blocked in SendMessageW; one from Post is a heap copy that belongs to this
// handler and is deleted after the call.
LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    if (msg == kPostMessage) {
        auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
        (*fn)();
        delete fn;
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

UiThread::UiThread() {
    // Has to exist before the thread starts, because Main signals it. The constructor waits on it
    // so that m_window is set before Run or Post is used.
    m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = ::CreateThread(nullptr, 0, Main, this, 0, &m_threadId);
    ::WaitForSingleObject(m_ready, 10000);
}

UiThread::~UiThread() {
    ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    // DefWindowProcW answers WM_CLOSE by destroying the helper window. If the loop takes the quit
    // message first, Main destroys the window itself.
    if (m_window) ::PostMessageW(m_window, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(m_thread, 10000);
    ::CloseHandle(m_thread);
    ::CloseHandle(m_ready);
}

DWORD WINAPI UiThread::Main(LPVOID param) {
    UiThread* self = static_cast<UiThread*>(param);
    // The apartment of the program's user-interface thread (AfxWinMain).
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmoraUiDriver";
    ::RegisterClassW(&wc);
    // A message-only window: it is never visible, and EnumWindows does not list it, so it cannot
    // be mistaken for a window under test.
    self->m_window = ::CreateWindowExW(0, L"VelmoraUiDriver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       wc.hInstance, nullptr);
    // The peek makes sure the thread has a message queue before m_ready is signalled;
    // PostThreadMessageW in the destructor fails on a thread without one.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ::SetEvent(self->m_ready);
    for (;;) {
        // Idle work runs when the queue is empty, just before GetMessageW blocks, so it happens
        // after a burst of messages and not after each one.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) AfxOnIdle();
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT and -1 an error; both end the loop.
        if (got <= 0) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    AfxOnIdle();
    ::DestroyWindow(self->m_window);
    return 0;
}

// Returns only after fn has run, which is why a pointer to the caller's object is enough. Called
// on the UI thread itself, SendMessageW calls the window procedure directly and does not deadlock.
void UiThread::Run(const std::function<void()>& fn) {
    ::SendMessageW(m_window, kRunMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

// Returns at once, so it suits functions that stay in a modal loop and would hold Run until that
// loop ends. If posting fails, no handler will see the copy and it is deleted here.
void UiThread::Post(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    if (!::PostMessageW(m_window, kPostMessage, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
}

// ---------------------------------------------------------------------------

namespace {
void SendMouse(DWORD flags, int x, int y) {
    int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the primary screen. Adding half the divisor
    // rounds to the nearest step: with a width of 1024, x = 512 gives 32800 and x = 1023 gives
    // 65535.
    in.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65535 + (w - 1) / 2) / (w - 1));
    in.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65535 + (h - 1) / 2) / (h - 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    UINT sent = ::SendInput(1, &in, sizeof(in));
    // Without a buffer the call returns the size needed, so the test is true whenever the variable
    // exists.
    if (::GetEnvironmentVariableW(L"VELMORA_UI_TRACE_INPUT", nullptr, 0)) {
        POINT cur{};
        ::GetCursorPos(&cur);
        fprintf(stderr, "sendinput flags 0x%lx at %d,%d -> %u (error %lu), cursor %ld,%ld\n", flags, x, y, sent,
                ::GetLastError(), cur.x, cur.y);
    }
}

// The last target of MoveTo, repeated by LeftDown and LeftUp.
POINT g_cursor{0, 0};
}  // namespace

void MoveTo(int x, int y) {
    g_cursor = POINT{x, y};
    // Wine follows the X pointer when the mouse is captured: move that too, and move
    // again when the cursor has drifted back.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ::SetCursorPos(x, y);
        SendMouse(MOUSEEVENTF_MOVE, x, y);
        ::Sleep(40);
        POINT c{};
        ::GetCursorPos(&c);
        // The cursor has to be on the target twice, 40 ms apart, before the move counts as done.
        // After five attempts the function returns without reporting a miss.
        if (c.x != x || c.y != y) continue;
        ::Sleep(40);
        ::GetCursorPos(&c);
        if (c.x == x && c.y == y) break;
    }
}

// Every event carries the position: Wine may put the cursor back where the X pointer is.
void LeftDown() {
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, g_cursor.x, g_cursor.y);
    ::Sleep(60);
}

void LeftUp() {
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, g_cursor.x, g_cursor.y);
    ::Sleep(60);
}

void Click(int x, int y) {
    // Two clicks close together in time and place would make a double click, which a
    // button reports instead of its second press: leave a gap.
    static DWORD lastTime = 0;
    // Far off the screen, so that the first click does not wait.
    static POINT lastPoint{-1000, -1000};
    // With a double-click time of 500 ms the gap is 550 ms: a click near the last one and 200 ms
    // after it waits another 350 ms. A click 40 pixels or more away in either direction goes out
    // at once.
    DWORD gap = ::GetDoubleClickTime() + 50;
    DWORD since = ::GetTickCount() - lastTime;
    if (since < gap && std::abs(x - lastPoint.x) < 40 && std::abs(y - lastPoint.y) < 40) ::Sleep(gap - since);
    lastPoint = POINT{x, y};
    MoveTo(x, y);
    LeftDown();
    LeftUp();
    lastTime = ::GetTickCount();
}

POINT CentreOf(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT PointIn(HWND hwnd, int dx, int dy) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return POINT{r.left + dx, r.top + dy};
}

void ClickWindow(HWND hwnd) {
    POINT p = CentreOf(hwnd);
    // The window must be the one under the point and able to take the click.
    bool ready = WaitFor([&] {
        return ::WindowFromPoint(p) == hwnd && ::IsWindowEnabled(hwnd) && ::IsWindowEnabled(::GetAncestor(hwnd, GA_ROOT));
    }, 3000);
    // A window that did not get ready in time is only reported; the click is sent all the same,
    // and the output names the window that was in its way.
    if (!ready) {
        HWND at = ::WindowFromPoint(p);
        wchar_t title[128] = L"";
        ::GetWindowTextW(::GetAncestor(at, GA_ROOT), title, 128);
        fprintf(stderr, "uidriver: window %p not ready for a click at %ld,%ld (under it: %p in \"%ls\")\n",
                static_cast<void*>(hwnd), p.x, p.y, static_cast<void*>(at), title);
    }
    Click(p.x, p.y);
}

// Press and release go out in one SendInput call, so no other input can come between them.
void Key(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
    ::Sleep(60);
}

void TypeText(const std::wstring& text) {
    for (wchar_t c : text) {
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        // With KEYEVENTF_UNICODE the character travels in wScan and wVk stays 0, so the text does
        // not depend on the keyboard layout.
        in[0].ki.wScan = in[1].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        ::SendInput(2, in, sizeof(INPUT));
        ::Sleep(5);
    }
    ::Sleep(60);
}

// The predicate is tested before the clock, so it runs at least once even with a time-out of 0.
// The unsigned difference stays right when the tick count wraps.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        if (pred()) return true;
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(20);
    }
}

HWND WaitForWindow(const wchar_t* title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor([&] { return (found = AfxFindProcessWindow(title)) != nullptr && ::IsWindowVisible(found); },
            timeoutMs);
    return found;
}

bool WaitForNoWindow(const wchar_t* title, DWORD timeoutMs) {
    return WaitFor([&] { return AfxFindProcessWindow(title) == nullptr; }, timeoutMs);
}

// Text beyond 2047 characters is cut, and a failed call gives an empty string. For a window of
// this process the call sends WM_GETTEXT, so it waits until the window's thread answers.
std::wstring TextOf(HWND hwnd) {
    wchar_t buf[2048];
    int n = ::GetWindowTextW(hwnd, buf, 2048);
    return std::wstring(buf, static_cast<size_t>(n > 0 ? n : 0));
}

void Settle(DWORD ms) { ::Sleep(ms); }

HWND FileNameBox(HWND dialog) {
    HWND box = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[32];
            ::GetClassNameW(h, cls, 32);
            if (_wcsicmp(cls, L"Edit") == 0 && ::IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(p) = h;
                // Stops at the first visible edit control; if there is none, box stays null.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// The name is sent, so it is in the box before the OK command arrives. The command is posted, so
// the caller is not held while the dialog acts on it. True means only that an edit box was found.
bool PickInFileDialog(HWND dialog, const std::wstring& name) {
    HWND box = FileNameBox(dialog);
    if (!box)
        return false;
    ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
}

HWND VisibleOwnedWindow(HWND owner) {
    // Carries the owner into the callback and the window found back out through the single LPARAM.
    std::pair<HWND, HWND> found{owner, nullptr};
    ::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<std::pair<HWND, HWND>*>(p);
            if (::GetWindow(h, GW_OWNER) == f->first && ::IsWindowVisible(h)) f->second = h;
            return f->second == nullptr;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.second;
}

std::vector<unsigned> BitmapPixels(HBITMAP bitmap, int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height asks for rows from the top down, so pixel (x, y) lies at y * w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    HDC dc = ::GetDC(nullptr);
    int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), px.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    // An incomplete read gives an empty vector rather than partly filled pixels.
    if (rows != h) px.clear();
    // Clears the unused top byte, leaving 0xRRGGBB for plain comparison.
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
}

// The COLORREF is laid out as 0x00BBGGRR, so red and blue are swapped compared with BitmapPixels
// and CaptureScreen.
COLORREF ScreenPixel(int x, int y) {
    HDC dc = ::GetDC(nullptr);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(nullptr, dc);
    return c;
}

// ---------------------------------------------------------------------------
// PNG (stored deflate blocks: no compression library needed)

namespace {
// Builds its table on the first call and returns the running value without the final inversion,
// which Chunk applies.
unsigned long Crc(const unsigned char* data, size_t n, unsigned long crc = 0xFFFFFFFFul) {
    static unsigned long table[256];
    static bool ready = false;
    if (!ready) {
        for (unsigned long i = 0; i < 256; ++i) {
            unsigned long c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// PNG stores numbers with the highest byte first: 0x12345678 becomes 12 34 56 78.
void Put32(std::vector<unsigned char>& out, unsigned long v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// The length counts the data alone, while the checksum covers the type and the data.
void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    Put32(out, static_cast<unsigned long>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc(body.data(), body.size()) ^ 0xFFFFFFFFul);
}

bool WritePng(const std::wstring& path, int w, int h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        // Each row starts with filter type 0, meaning unfiltered bytes. A 2 by 2 image thus gives
        // two rows of 7 bytes, 14 in all.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y) * w * 3,
                   rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * w * 3);
    }
    std::vector<unsigned char> z{0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split: 100000 bytes become blocks
        // of 65535 and 34465, and only the second is marked as last. The length and its complement
        // follow with the low byte first.
        size_t n = raw.size() - pos > 65535 ? 65535 : raw.size() - pos;
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n & 0xFF));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n & 0xFF));
        z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 checksum that ends the zlib stream. It runs over the uncompressed bytes, filter
    // bytes included, and is stored high byte first.
    unsigned long a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::vector<unsigned char> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    Put32(ihdr, static_cast<unsigned long>(w));
    Put32(ihdr, static_cast<unsigned long>(h));
    // Eight bits per channel, colour type 2 (RGB without alpha), then the standard compression and
    // filter methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    fclose(f);
    return ok;
}
}  // namespace

std::wstring SaveScreenPng(RECT r, const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"VELMORA_ARTIFACTS", dir, MAX_PATH);
    // Falls back to the current folder when the variable is unset or so long that little room is
    // left for the rest of the path. The folders may exist already, so the results of creating
    // them are ignored; a missing folder shows when the file cannot be opened.
    if (n == 0 || n >= MAX_PATH - 40) wcscpy(dir, L".");
    std::wstring folder = std::wstring(dir) + L"\\ui";
    ::CreateDirectoryW(dir, nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return SaveScreenPngAs(r, folder + L"\\" + name + L".png");
}

unsigned ScreenImage::At(int x, int y) const {
    // Takes screen coordinates, not image ones. A point outside the captured area gives 0, the
    // same value as black.
    if (x < rect.left || y < rect.top || x >= rect.right || y >= rect.bottom) return 0;
    return pixels[static_cast<size_t>(y - rect.top) * static_cast<size_t>(width) + static_cast<size_t>(x - rect.left)];
}

ScreenImage CaptureScreen(RECT r) {
    ScreenImage image;
    int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // The area is clipped to the primary screen and the clipped rectangle is stored in the image,
    // which keeps At correct. An area wholly outside gives an image without pixels.
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > sw) r.right = sw;
    if (r.bottom > sh) r.bottom = sh;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return image;

    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, dib);
    ::BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ::GdiFlush();
    image.rect = r;
    image.width = w;
    image.height = h;
    // The pixels are read straight from the bitmap's memory. GdiFlush has to come first, because
    // GDI may still hold the copy in its batch, and DeleteObject only afterwards, because it frees
    // that memory.
    const unsigned* p = static_cast<const unsigned*>(bits);
    image.pixels.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
    for (auto& px : image.pixels) px &= 0xFFFFFF;
    ::SelectObject(mem, old);
    ::DeleteObject(dib);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return image;
}

namespace {
// The weights add up to 1000, so the result stays within 0 to 255, with white at 255.
int Luminance(unsigned rgb) {
    return (299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
            114 * static_cast<int>(rgb & 0xFF)) / 1000;
}
}  // namespace

// Measures light text on a darker face: it counts the bright pixels in each row and returns the
// longest unbroken run of rows that have enough of them. An empty area, or one without bright
// pixels, gives 0.
int TextHeight(const ScreenImage& image, RECT area) {
    std::vector<int> counts;
    std::vector<int> row;
    for (int y = area.top; y < area.bottom; ++y) {
        row.clear();
        for (int x = area.left; x < area.right; ++x) row.push_back(Luminance(image.At(x, y)));
        if (row.empty()) return 0;
        // The face behind the text: darker than the text, and most of the row even where
        // the text is large.
        std::vector<int> sorted = row;
        // Takes the level a tenth of the way up the sorted row, index 20 of 200 pixels, so a few
        // stray dark pixels do not set it. nth_element puts just that one value in place, which is
        // cheaper than a full sort.
        size_t tenth = sorted.size() / 10;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(tenth), sorted.end());
        int usual = sorted[tenth];
        int n = 0;
        for (int l : row) n += l > usual + 50;
        counts.push_back(n);
    }
    int most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    if (most == 0) return 0;
    // A row counts from 15 percent of the fullest row, but from no fewer than 3 pixels: a maximum
    // of 60 gives 9, and a maximum of 10 gives 3.
    int threshold = std::max(3, most * 15 / 100);
    int best = 0, run = 0;
    for (int n : counts) {
        // A row below the threshold starts the run anew, so two lines of text with a gap give the
        // height of the taller one, not their sum.
        run = n >= threshold ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Returns the path on success and an empty string when the area is off the screen or the file
// cannot be written.
std::wstring SaveScreenPngAs(RECT r, const std::wstring& path) {
    ScreenImage image = CaptureScreen(r);
    if (image.pixels.empty()) return L"";
    std::vector<unsigned char> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    return WritePng(path, image.width, image.height, rgb) ? path : L"";
}

std::wstring SaveWindowPng(HWND hwnd, const wchar_t* name, int margin) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    // The margin may reach past the screen's edge; CaptureScreen clips it, so the picture can be
    // smaller than asked for.
    r.left -= margin;
    r.top -= margin;
    r.right += margin;
    r.bottom += margin;
    return SaveScreenPng(r, name);
}

}  // namespace uidriver
