#include "StatusCommon.h"

#include <string>

void CPostedTexts::Post(int id, const std::wstring& text) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_texts[id] = text;
    }
    if (m_page) ::PostMessageW(m_page, WM_STATUS_TEXT, static_cast<WPARAM>(id), 0);
}

void CPostedTexts::Show(CWnd* page, int id) {
    std::wstring text;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_texts.find(id);
        if (it == m_texts.end()) return;
        text = it->second;
    }
    ShowControlText(page, id, text.c_str());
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
    std::wstring shown(static_cast<size_t>(length) + 1, L'\0');
    shown.resize(static_cast<size_t>(::GetWindowTextW(control, &shown[0], length + 1)));
    if (shown == (text ? text : L"")) return;
    page->SetDlgItemText(id, text);
    InvalidateControl(page, id);
}
