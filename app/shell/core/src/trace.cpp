#include "shellcore/trace.h"

#include <atomic>
#include <cwchar>
#include <new>

namespace {

std::atomic<TraceDebugSink> g_debugSink{nullptr};

// A viewer that did not answer in time and when that was.
std::atomic<HWND> g_stalledViewer{nullptr};
std::atomic<DWORD> g_stalledSince{0};

void ToDebugger(const wchar_t* line) {
  TraceDebugSink sink = g_debugSink.load();
  if (sink) {
    sink(line);
  } else {
    OutputDebugStringW(line);
  }
}

int TraceWith(size_t capacity, const wchar_t* format, va_list args) {
  // One buffer per call, so threads never share a line being built.
  wchar_t stackBuf[kTraceLineChars];
  wchar_t* buf = stackBuf;
  wchar_t* heapBuf = nullptr;
  if (capacity > kTraceLineChars) {
    heapBuf = new (std::nothrow) wchar_t[capacity];
    if (!heapBuf) {
      capacity = kTraceLineChars;
    } else {
      buf = heapBuf;
    }
  }
  size_t length = FormatTraceLine(buf, capacity, format, args);
  SendTraceLine(buf, length);
  delete[] heapBuf;
  return 1;
}

}  // namespace

size_t FormatTraceLine(wchar_t* buf, size_t capacity, const wchar_t* format, va_list args) {
  if (!buf || capacity == 0) return 0;
  buf[0] = L'\0';
  if (capacity < 3) return 0;
  size_t room = capacity - 2;  // keeps space for "\r\n"; the terminator is inside room
  if (format) {
    vswprintf(buf, room, format, args);
    // A cut line (or a bad format) keeps what was written, terminated inside room.
    buf[room - 1] = L'\0';
  }
  size_t length = wcsnlen(buf, room - 1);
  buf[length++] = L'\r';
  buf[length++] = L'\n';
  buf[length] = L'\0';
  return length;
}

void SendTraceLine(const wchar_t* line, size_t length) {
  HWND viewer = FindWindowW(kTraceViewerClass, nullptr);
  if (viewer) {
    HWND stalled = g_stalledViewer.load();
    if (stalled == viewer && GetTickCount() - g_stalledSince.load() < kTraceViewerBackoffMs) {
      viewer = nullptr;
    }
  }
  if (viewer) {
    COPYDATASTRUCT record;
    record.dwData = kTraceCopyDataTag;
    // The size of the text in bytes (the viewer reads wide characters), without the
    // terminator, which follows the text in the buffer.
    record.cbData = static_cast<DWORD>(length * sizeof(wchar_t));
    record.lpData = const_cast<wchar_t*>(line);
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                                       SMTO_ABORTIFHUNG | SMTO_BLOCK, kTraceSendTimeoutMs, &answer);
    if (sent) {
      if (g_stalledViewer.load() == viewer) g_stalledViewer.store(nullptr);
      return;
    }
    g_stalledSince.store(GetTickCount());
    g_stalledViewer.store(viewer);
  }
  ToDebugger(line);
}

void SetTraceDebugSink(TraceDebugSink sink) { g_debugSink.store(sink); }

void TraceToDebugger(const wchar_t* format, ...) {
  wchar_t buf[kTraceLineChars];
  va_list args;
  va_start(args, format);
  FormatTraceLine(buf, kTraceLineChars, format, args);
  va_end(args);
  ToDebugger(buf);
}

int TraceOut(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  TraceWith(kTraceLineChars, format, args);
  va_end(args);
  return 1;
}

int TraceOutLong(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  TraceWith(kTraceLongLineChars, format, args);
  va_end(args);
  return 1;
}
