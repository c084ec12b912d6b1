/*
 * Carries results from worker threads to a page: a text is stored per control id under a lock, a
 * message carries the id, and the user-interface thread looks the text up and redraws the control
 * if it changed. Use of a shared device is serialised by a mutex handle rather than a C++ mutex,
 * so that waiting for it can also end on a stop event. The other functions keep no state of their
 * own.
 */
#include "StatusCommon.h"

#include "Gorsten.h"
#include "MyMessageboxDlg.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <cstdlib>
#include <cstring>
#include <string>

void CPostedTexts::Post(int id, const std::wstring& text) {
    {
        // The text is stored before the message goes out, so Show finds it. Two posts for one id
        // before the page answers leave just the later text.
        std::lock_guard<std::mutex> g(m_lock);
        m_texts[id] = text;
    }
    if (m_page) ::PostMessageW(m_page, WM_STATUS_TEXT, static_cast<WPARAM>(id), 0);
}

void CPostedTexts::Show(CWnd* page, int id) {
    std::wstring text;
    {
        // The text is copied out so that the lock is free while the control is set and painted; a
        // worker in Post never waits for drawing.
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_texts.find(id);
        if (it == m_texts.end()) return;
        text = it->second;
    }
    ShowControlText(page, id, text.c_str());
}

bool DeviceTurn::Take(HANDLE stopEvent) {
    // The stop event comes first because the lowest signalled index wins: with both ready, the
    // wait reports the stop and the mutex is not taken.
    HANDLE waits[2] = {stopEvent, m_lock};
    DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // An abandoned turn (its worker ended without giving it back) is taken over.
    return r == WAIT_OBJECT_0 + 1 || r == WAIT_ABANDONED_0 + 1;
}

namespace {
DeviceTurn& GpsReaderTurn() {
    static DeviceTurn turn;
    return turn;
}
}  // namespace

GpsReaderUse::GpsReaderUse(HANDLE stopEvent) : m_held(GpsReaderTurn().Take(stopEvent)) {}

GpsReaderUse::~GpsReaderUse() {
    if (!m_held) return;
    // Stopping comes before giving the turn back, otherwise it could stop a reader the next worker
    // had just started. The mutex belongs to a thread, so the object must be destroyed on the
    // thread that made it.
    vS_GPSStop();
    GpsReaderTurn().Give();
}

void ReadGpsPosition(std::atomic<double>& longitude, std::atomic<double>& latitude) {
    double x = 0.0, y = 0.0;
    if (vS_GPSPositionDouble(&x, &y)) {
        TraceOut(L"vS_GPSPositionDouble: dlongitude=%7f dlatitude=%7f", x, y);
    } else {
        // No longitude or latitude reaches 255, so the pair cannot be mistaken for a real
        // position.
        x = y = 255.0;
    }
    longitude = x;
    latitude = y;
}

void InvalidateControl(CWnd* page, int id) {
    HWND control = ::GetDlgItem(page->m_hWnd, id);
    if (!control) return;
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, page->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // The background first, then the transparent static over it.
    ::RedrawWindow(page->m_hWnd, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ShowControlText(CWnd* page, int id, const wchar_t* text) {
    HWND control = ::GetDlgItem(page->m_hWnd, id);
    if (!control) return;
    // An unchanged value is not drawn again (the workers repeat theirs every tick).
    int length = ::GetWindowTextLengthW(control);
    // One extra place takes the terminator; the resize then drops it, so the comparison sees the
    // characters alone.
    std::wstring shown(static_cast<size_t>(length) + 1, L'\0');
    shown.resize(static_cast<size_t>(::GetWindowTextW(control, &shown[0], length + 1)));
    if (shown == (text ? text : L"")) return;
    page->SetDlgItemText(id, text);
    InvalidateControl(page, id);
}

void PlaceButtons(std::initializer_list<ButtonPlacement> buttons) {
    for (const ButtonPlacement& b : buttons) b.button->Place(b.x, b.y, 0, 0, b.image0, b.image1, b.image2);
}

int ReadPageHardType(const wchar_t* page) {
    std::wstring text = mainini::HardTypeText();
    int hardType = mainini::HardTypeFromText(text);
    // The caller cannot tell an unknown model from index 0; the trace line keeps the raw text.
    if (hardType < 0) hardType = 0;
    TraceOutLong(L"%ls: PROJECT HARD_TYPE = <%ls>, m_hard_type = %d", page, text.c_str(), hardType);
    return hardType;
}

bool ShowPageFailure(CWnd* page, const wchar_t* text) {
    if (page->IsWindow()) page->UpdateWindow();
    ShowMyMessagebox(text);
    // Asked again because the window may have gone while the box was up; the page object itself
    // must still exist.
    return page->IsWindow() != FALSE;
}

WwanCardCheck CheckWwanCard(CWendrak& wendrak) {
    char* vendor = nullptr;
    char* model = nullptr;
    WwanCardCheck card;
    card.result = wendrak.WWANCardCheck(&vendor, &model);
    // The vendor text is copied before its buffer is freed, and kept even when the result is not
    // 1.
    if (vendor) card.vendor = vendor;
    card.quectel = card.result == 1 && vendor && std::strstr(vendor, "Quectel");
    std::free(vendor);
    std::free(model);
    return card;
}
