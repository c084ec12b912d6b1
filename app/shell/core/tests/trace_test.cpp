/*
 * Tests the trace functions from both ends: a line goes out through TraceOut or TraceOutLong and
 * is read back either from a window that plays the viewer or from a captured debugger sink.
 * FakeViewer runs that window on its own thread and copies the records it gets into a list behind
 * a lock. The TraceTest fixture installs CaptureDebug as the sink, so the list in which a line
 * lands shows the route it took. The cases cover a missing viewer, the record layout, overlong
 * lines, several sending threads and a viewer that stops answering.
 */
#include "shellcore/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for the trace viewer: a window of the viewer's class on a thread of
// its own that records every WM_COPYDATA record.
class FakeViewer {
 public:
  struct Record {
    ULONG_PTR tag;
    DWORD bytes;
    std::wstring text;  // the bytes the record announces, as wide characters
  };
  static constexpr UINT kHang = WM_APP + 1;  // wParam: milliseconds to stop answering

  // Waits until Run has created the window, so a test can trace to the viewer, or post to m_hwnd,
  // as soon as the object exists.
  FakeViewer() {
    m_thread = std::thread([this] { Run(); });
    while (!m_ready.load()) Sleep(5);
  }
  ~FakeViewer() {
    PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  // The request is posted so the caller is not held; the pause gives the viewer thread time to
  // enter its Sleep before the test sends the next line.
  void Hang(DWORD ms) { PostMessageW(m_hwnd, kHang, ms, 0); Sleep(50); }
  std::vector<Record> Records() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_records;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<FakeViewer*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // self is still null for the messages that arrive during CreateWindowExW, because Run sets the
    // user data only afterwards.
    if (msg == WM_COPYDATA && self) {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      // The sender's buffer is valid only while this message is handled, so the text is copied.
      // Its length comes from cbData, not from a terminator: 10 bytes give 5 wide characters.
      Record r{cds->dwData, cds->cbData,
               std::wstring(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t))};
      std::lock_guard<std::mutex> g(self->m_lock);
      self->m_records.push_back(r);
      return TRUE;
    }
    if (msg == kHang) {
      Sleep(static_cast<DWORD>(w));
      return 0;
    }
    if (msg == WM_CLOSE) {
      DestroyWindow(h);
      return 0;
    }
    // Last step of the shutdown: WM_CLOSE destroys the window, this ends the GetMessageW loop, Run
    // returns and the destructor's join can finish.
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTraceViewerClass;
    RegisterClassW(&wc);
    m_hwnd = CreateWindowExW(0, kTraceViewerClass, L"viewer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Set last, since it tells the constructor that m_hwnd and the user data are in place.
    m_ready.store(true);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Frees the class name so that the next test's FakeViewer can register it again with its own
    // window.
    UnregisterClassW(kTraceViewerClass, wc.hInstance);
  }

  std::thread m_thread;
  std::atomic<bool> m_ready{false};
  HWND m_hwnd = nullptr;
  std::mutex m_lock;
  std::vector<Record> m_records;
};

std::mutex g_debugLock;
std::vector<std::wstring> g_debugLines;
void CaptureDebug(const wchar_t* line) {
  std::lock_guard<std::mutex> g(g_debugLock);
  g_debugLines.push_back(line);
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> g(g_debugLock);
    g_debugLines.clear();
    SetTraceDebugSink(CaptureDebug);
  }
  void TearDown() override { SetTraceDebugSink(nullptr); }
  std::vector<std::wstring> DebugLines() {
    std::lock_guard<std::mutex> g(g_debugLock);
    return g_debugLines;
  }
};

TEST_F(TraceTest, WithoutViewerLinesGoToDebuggerOutputWithLineEnd) {
  TraceOut(L"abc");
  TraceOutLong(L"path=<%ls> n=%d", L"C:\\Users\\Public", 7);
  auto lines = DebugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"abc\r\n");
  EXPECT_EQ(lines[1], L"path=<C:\\Users\\Public> n=7\r\n");
}

TEST_F(TraceTest, ViewerGetsTaggedRecordWithByteCountOfWholeLine) {
  FakeViewer viewer;
  EXPECT_EQ(TraceOut(L"abc"), 1);
  TraceOut(L"\nApp tstrWakeupCode = <%ls>", L"A1");
  auto recs = viewer.Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].tag, 0x6E697774u);
  // Three characters and "\r\n" are five wide characters: ten bytes.
  EXPECT_EQ(recs[0].bytes, 10u);
  EXPECT_EQ(recs[0].text, L"abc\r\n");
  EXPECT_EQ(recs[1].text, L"\nApp tstrWakeupCode = <A1>\r\n");
  EXPECT_TRUE(DebugLines().empty());
}

TEST_F(TraceTest, OverlongLinesAreCutAndStillEndTheLine) {
  struct Case {
    bool longer;
    size_t capacity;
  } cases[] = {{false, kTraceLineChars}, {true, kTraceLongLineChars}};
  for (const auto& c : cases) {
    // Called again by hand to empty the captured lines, so that each case finds exactly one.
    SetUp();
    std::wstring big(c.capacity * 2, L'x');
    if (c.longer) {
      TraceOutLong(L"%ls", big.c_str());
    } else {
      TraceOut(L"%ls", big.c_str());
    }
    auto lines = DebugLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring& line = lines[0];
    // The line, "\r\n" and the terminator fill the buffer exactly.
    EXPECT_EQ(line.size(), c.capacity - 1) << c.capacity;
    EXPECT_EQ(line.substr(line.size() - 2), L"\r\n");
    // The first character that is not x must be the "\r", so nothing but the cut text stands
    // before the line end: capacity - 3 characters of it.
    EXPECT_EQ(line.find_first_not_of(L'x'), line.size() - 2);
  }
}

TEST_F(TraceTest, LinesFromSeveralThreadsArriveWhole) {
  FakeViewer viewer;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats its own letter, so a line mixed from two threads would show in the
      // tail. The temporary string lives until the call returns, which keeps c_str() valid.
      for (int i = 0; i < 25; ++i) TraceOutLong(L"thread %d line %d %ls", t, i, std::wstring(300, L'a' + t).c_str());
    });
  }
  for (auto& th : threads) th.join();
  auto recs = viewer.Records();
  ASSERT_EQ(recs.size(), 100u);
  for (const auto& r : recs) {
    int t = -1, i = -1;
    ASSERT_EQ(swscanf(r.text.c_str(), L"thread %d line %d", &t, &i), 2) << r.text;
    std::wstring tail = r.text.substr(r.text.find(L' ', r.text.find(L"line ") + 5) + 1);
    EXPECT_EQ(tail, std::wstring(300, L'a' + t) + L"\r\n");
  }
}

TEST_F(TraceTest, ViewerThatStopsAnsweringDoesNotHoldTheProgram) {
  FakeViewer viewer;
  TraceOut(L"before");
  viewer.Hang(3000);
  DWORD t0 = GetTickCount();
  TraceOut(L"while hung 1");
  DWORD first = GetTickCount() - t0;
  t0 = GetTickCount();
  TraceOut(L"while hung 2");
  DWORD second = GetTickCount() - t0;
  // One bounded wait, then the stalled viewer is skipped.
  EXPECT_LT(first, kTraceSendTimeoutMs + 800u);  // the viewer hangs for 3000 ms
  EXPECT_LT(second, 150u);  // below one time-out: no send was tried
  // "before" went to the viewer, so the sink holds just the two lines sent during the hang.
  auto lines = DebugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"while hung 1\r\n");
  EXPECT_EQ(lines[1], L"while hung 2\r\n");

  // Once the back-off is over and the viewer answers again, it gets lines again.
  Sleep(kTraceViewerBackoffMs + 200);
  TraceOut(L"after");
  auto recs = viewer.Records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().text, L"after\r\n");
  // A line that fell back to the debugger output must not turn up at the viewer as well.
  for (const auto& r : recs) EXPECT_EQ(r.text.find(L"while hung"), std::wstring::npos);
}

}  // namespace
