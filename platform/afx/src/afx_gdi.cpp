// GDI objects and device contexts.
#include "afx_state.h"

using namespace afx_detail;

// Wraps GDI handles and device contexts in objects that own them: creating or attaching takes a
// handle, the destructor deletes it and Detach gives it up. An object holds one handle at a time,
// so creating, loading or attaching fails while it has one. FromHandle serves handles owned
// elsewhere with wrappers kept in the thread's state; whoever drops such a wrapper must call
// Detach on it first, or its destructor deletes the borrowed handle. Drawing goes to m_hDC, while
// queries such as GetTextColor read m_hAttribDC; Attach and Detach change both together.
CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h || m_hObject) return FALSE;
    m_hObject = h;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    // Cleared whatever the call returned, so the destructor does not try the same handle again.
    m_hObject = nullptr;
    return ok;
}

namespace {
template <class T> T* TempGdi(HGDIOBJ h) {
    if (!h) return nullptr;
    auto& temps = State().tempGdi;
    auto it = temps.find(h);
    if (it != temps.end()) {
        // Windows reuses handle values, so a wrapper found here may be of another type: a value
        // first wrapped as a CBitmap can come back as an HFONT. The cast then fails and the old
        // wrapper is replaced, which ends the life of pointers to it.
        if (T* t = dynamic_cast<T*>(it->second.get())) return t;
        // Without this the erase would run the destructor and delete a handle that the wrapper
        // only borrowed.
        it->second->Detach();
        temps.erase(it);
    }
    auto obj = std::make_unique<T>();
    obj->m_hObject = h;
    T* raw = obj.get();
    temps.emplace(h, std::move(obj));
    return raw;
}
}  // namespace

BOOL CBitmap::LoadBitmap(const wchar_t* resourceName) {
    if (m_hObject || !resourceName) return FALSE;
    HINSTANCE inst = AfxGetResourceHandle();
    bool packed = false;
    m_hObject = afx_detail::LoadSkinBitmap(inst, resourceName, &packed);
    // The plain BITMAP resource is tried only when no packed image has this name. If a packed one
    // exists but its bitmap could not be made, m_hObject stays null and the load fails.
    if (!packed) m_hObject = ::LoadBitmapW(inst, resourceName);
    return m_hObject != nullptr;
}

BOOL CBitmap::LoadBitmap(UINT resourceId) { return LoadBitmap(MAKEINTRESOURCEW(resourceId)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    if (m_hObject || !dc) return FALSE;
    // The format follows the bitmap selected into dc. A new memory DC holds a monochrome one, so
    // pass a window or screen DC to get colour.
    m_hObject = ::CreateCompatibleBitmap(dc->m_hDC, width, height);
    return m_hObject != nullptr;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (m_hObject) return FALSE;
    m_hObject = ::CreateBitmap(width, height, planes, bitsPerPixel, bits);
    return m_hObject != nullptr;
}

int CBitmap::GetBitmap(BITMAP* info) const {
    if (!m_hObject) return 0;
    return ::GetObjectW(m_hObject, sizeof(BITMAP), info);
}

CBitmap* CBitmap::FromHandle(HBITMAP h) { return TempGdi<CBitmap>(h); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const wchar_t* faceName) {
    if (m_hObject) return FALSE;
    m_hObject = ::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
    return m_hObject != nullptr;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lf) {
    if (m_hObject || !lf) return FALSE;
    m_hObject = ::CreateFontIndirectW(lf);
    return m_hObject != nullptr;
}

int CFont::GetLogFont(LOGFONTW* lf) const { return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGFONTW), lf) : 0; }
CFont* CFont::FromHandle(HFONT h) { return TempGdi<CFont>(h); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    if (m_hObject) return FALSE;
    m_hObject = ::CreateSolidBrush(colour);
    return m_hObject != nullptr;
}

// ---------------------------------------------------------------------------

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC h) {
    if (!h || m_hDC) return FALSE;
    // Outside a metafile one handle serves for both output and queries.
    m_hDC = m_hAttribDC = h;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    // A null dc gives a memory DC that matches the screen. Attach refuses a null handle, so a
    // failed creation returns FALSE.
    HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    return Attach(h);
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach empties the object before the handle is deleted, so the destructor finds nothing left
    // to do.
    BOOL ok = ::DeleteDC(Detach());
    return ok;
}

CDC* CDC::FromHandle(HDC h) {
    if (!h) return nullptr;
    auto& temps = State().tempDCs;
    auto it = temps.find(h);
    // Repeated calls for one handle give the same wrapper until the thread's temporary maps are
    // cleared, so callers should not store the pointer.
    if (it != temps.end()) return it->second.get();
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = dc->m_hAttribDC = h;
    CDC* raw = dc.get();
    temps.emplace(h, std::move(dc));
    return raw;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // The previous bitmap comes back as a temporary wrapper that does not own it. Select it back
    // before deleting the new one, and do so before idle cleanup drops the wrapper.
    HGDIOBJ old = ::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr);
    return old ? CBitmap::FromHandle(static_cast<HBITMAP>(old)) : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
    HGDIOBJ old = ::SelectObject(m_hDC, font ? font->m_hObject : nullptr);
    return old ? CFont::FromHandle(static_cast<HFONT>(old)) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
HGDIOBJ CDC::SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    // A null src suits raster operations that read no source, such as PATCOPY.
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
}

void CDC::FillSolidRect(const RECT* r, COLORREF colour) {
    // Opaque text output with no characters paints just the rectangle in the background colour,
    // which spares creating a brush. The old colour is put back for later text.
    COLORREF old = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF colour) {
    // Right and bottom are exclusive: x 10, y 20, w 30, h 40 gives {10, 20, 40, 60}.
    RECT r{x, y, x + w, y + h};
    FillSolidRect(&r, colour);
}

void CDC::FillRect(const RECT* r, HBRUSH brush) { ::FillRect(m_hDC, r, brush); }
void CDC::DrawFocusRect(const RECT* r) { ::DrawFocusRect(m_hDC, r); }
int CDC::DrawText(const wchar_t* text, int count, RECT* r, UINT format) {
    return ::DrawTextW(m_hDC, text ? text : L"", count, r, format);
}
BOOL CDC::TextOut(int x, int y, const wchar_t* text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
COLORREF CDC::SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
COLORREF CDC::SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
int CDC::GetClipBox(RECT* r) const { return ::GetClipBox(m_hDC, r); }
// A RECT is laid out as two POINTs, so both corners are converted in one call.
void CDC::LPtoDP(RECT* r) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<POINT*>(r), 2); }
void CDC::DPtoLP(RECT* r) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<POINT*>(r), 2); }
int CDC::SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
int CDC::GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
SIZE CDC::GetWindowExt() const {
    SIZE s{};
    ::GetWindowExtEx(m_hAttribDC, &s);
    return s;
}
SIZE CDC::SetWindowExt(SIZE s) {
    SIZE old{};
    ::SetWindowExtEx(m_hDC, s.cx, s.cy, &old);
    return old;
}
SIZE CDC::GetViewportExt() const {
    SIZE s{};
    ::GetViewportExtEx(m_hAttribDC, &s);
    return s;
}
SIZE CDC::SetViewportExt(SIZE s) {
    SIZE old{};
    ::SetViewportExtEx(m_hDC, s.cx, s.cy, &old);
    return old;
}
POINT CDC::SetWindowOrg(int x, int y) {
    POINT old{};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

// m_ps must live as long as the object, since EndPaint needs what BeginPaint stored in it.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
    // EndPaint releases this DC, so the base destructor must find no handle to pass to DeleteDC.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::GetDC(m_hWnd)); }
// Detach runs as the argument, which leaves the base destructor nothing to delete: a DC from GetDC
// is released, not deleted.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
