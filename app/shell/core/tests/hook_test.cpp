#include "shellcore/hookthread.h"
#include "shellcore/hotkey.h"
#include "shellcore/sysutil.h"
#include "shellcore/startup.h"
#include "shellcore/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shared by the tests that install Capture. It is not emptied between them, so a test that
// compares the whole list has to clear it first.
std::vector<std::wstring> g_lines;
void Capture(const wchar_t* line) { g_lines.push_back(line); }

// A hidden window with the hot-key window's title that collects its events.
class TrayStandIn {
 public:
  // Two tests build this window. The second RegisterClassW fails because the class already exists
  // in the process, which is harmless: CreateWindowExW uses the first registration.
  TrayStandIn() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ShellCoreTrayStandIn";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, kTrayWindowTitle, WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, wc.hInstance, nullptr);
  }
  ~TrayStandIn() { DestroyWindow(hwnd); }
  // Events that arrived, after pumping for ms milliseconds.
  std::vector<WPARAM> Events(DWORD ms) {
    // Runs for the full time even after events have come, so an empty result shows that nothing
    // arrived within ms, and a surplus event is caught as well. It must be called on the thread
    // that created the window, since PeekMessageW reads only the calling thread's queue.
    std::vector<WPARAM> codes;
    DWORD end = GetTickCount() + ms;
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The events are taken straight from the queue and not dispatched, as the window's
        // procedure is DefWindowProcW and would drop them.
        if (msg.message == WM_HOTKEY_EVENT && msg.hwnd == hwnd) {
          codes.push_back(msg.wParam);
          EXPECT_EQ(msg.lParam, 0);
        } else {
          DispatchMessageW(&msg);
        }
      }
      Sleep(10);
    } while (GetTickCount() < end);
    return codes;
  }
  HWND hwnd;
};

// Sends the press and the release in one SendInput call, so no other input gets between them. With
// KEYEVENTF_SCANCODE the system goes by wScan and ignores the virtual key, which stays zero. The
// extended flag is what separates the hardware buttons here from an ordinary key.
void PressScanCode(WORD scan, bool extended) {
  INPUT in[2] = {};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wScan = scan;
    in[i].ki.dwFlags = KEYEVENTF_SCANCODE | (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (i ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(2, in, sizeof(INPUT));
}

TEST(KeyboardHookThread, HardwareButtonsReachTheHotKeyWindowWhileTheUiThreadIsBusy) {
  SetTraceDebugSink(Capture);
  TrayStandIn tray;
  ASSERT_NE(tray.hwnd, nullptr);
  KeyboardHookThread hook;
  ASSERT_TRUE(hook.Start());

  PressScanCode(0x70, true);
  PressScanCode(0x1E, false);  // an ordinary key: passed on, not posted
  PressScanCode(0xA1, true);
  Sleep(1500);  // the user-interface thread is blocked in a long call
  // The events were posted while this thread slept and waited in its queue. Each button appears
  // once although both its press and its release were sent.
  auto codes = tray.Events(1000);
  EXPECT_EQ(codes, (std::vector<WPARAM>{0x70, 0xA1}));

  // Only the posted events are traced.
  int traced = 0;
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  for (const auto& l : g_lines)
    if (l.rfind(L"scancode: ", 0) == 0) ++traced;
  EXPECT_EQ(traced, 2);

  hook.Stop();
  EXPECT_FALSE(hook.Running());
  PressScanCode(0x70, true);
  EXPECT_TRUE(tray.Events(300).empty());

  // Started again after a stop, it works again.
  ASSERT_TRUE(hook.Start());
  PressScanCode(0x01, true);
  EXPECT_EQ(tray.Events(800), (std::vector<WPARAM>{0x01}));
  SetTraceDebugSink(nullptr);
}

// A trace viewer whose thread has stopped answering: a line sent to it waits.
class HungTraceViewer {
 public:
  // A message sent from another thread is handled only when the window's own thread looks for
  // messages. This thread creates the window and then waits on an event, so FindWindowW still
  // finds the viewer but a send to it gets no answer. The thread starts in the constructor body,
  // when m_ready and m_created, declared after it, already exist.
  HungTraceViewer() {
    m_thread = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kTraceViewerClass;
      RegisterClassW(&wc);
      HWND viewer = CreateWindowExW(0, kTraceViewerClass, L"trace", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    wc.hInstance, nullptr);
      // Stored before m_ready, so Created() is final once the constructor's wait has ended.
      m_created = viewer != nullptr;
      m_ready = true;
      WaitForSingleObject(m_release, INFINITE);  // hung: no message is handled
      DestroyWindow(viewer);
    });
    while (!m_ready) Sleep(5);
  }
  ~HungTraceViewer() {
    // The event has to be set before join, or the thread would never end. The window is destroyed
    // inside the thread because only the creating thread may do that.
    SetEvent(m_release);
    m_thread.join();
    CloseHandle(m_release);
  }
  bool Created() const { return m_created; }

 private:
  HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread m_thread;
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_created{false};
};

// Each wait lasts a third of the send time-out. Had the hook first sent its trace line to the hung
// viewer, the event would come after that wait and the comparison would fail.
TEST(KeyboardHookThread, AHungTraceViewerNeitherDelaysNorLosesTheEvents) {
  g_lines.clear();
  SetTraceDebugSink(Capture);
  HungTraceViewer viewer;
  ASSERT_TRUE(viewer.Created());
  ASSERT_NE(FindWindowW(kTraceViewerClass, nullptr), nullptr);
  TrayStandIn tray;
  KeyboardHookThread hook;
  ASSERT_TRUE(hook.Start());

  // A line sent to the hung viewer would hold the hook for its whole send time-out.
  PressScanCode(0x70, true);
  EXPECT_EQ(tray.Events(static_cast<DWORD>(kTraceSendTimeoutMs / 3)), (std::vector<WPARAM>{0x70}));
  PressScanCode(0xA1, true);
  EXPECT_EQ(tray.Events(static_cast<DWORD>(kTraceSendTimeoutMs / 3)), (std::vector<WPARAM>{0xA1}));
  hook.Stop();
  // The lines went to the debugger output.
  EXPECT_EQ(g_lines, (std::vector<std::wstring>{L"scancode: 0X70 \r\n", L"scancode: 0XA1 \r\n"}));
  SetTraceDebugSink(nullptr);
}

TEST(KeyboardHookThread, WithoutTheHotKeyWindowNothingIsPosted) {
  KeyboardHookThread hook;
  ASSERT_TRUE(hook.Start());
  PressScanCode(0x70, true);
  // PeekMessageW does not wait, so the hook gets its time before the single look at the queue.
  Sleep(300);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_HOTKEY_EVENT, WM_HOTKEY_EVENT, PM_REMOVE));
}

// Records the keys that reach a low-level hook of the test's own.
class KeyRecorder {
 public:
  // A low-level hook is called on the thread that installed it, and only while that thread pulls
  // messages, hence the loop. The first PeekMessageW makes the thread's message queue exist, so
  // the WM_QUIT posted by the destructor has somewhere to go. s_self is set before the thread
  // starts because Proc is static and finds the recorder through it.
  KeyRecorder() {
    s_self = this;
    m_thread = std::thread([this] {
      MSG msg;
      PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      m_threadId = GetCurrentThreadId();
      HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Proc, GetModuleHandleW(nullptr), 0);
      m_ready = true;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      UnhookWindowsHookEx(hook);
    });
    while (!m_ready) Sleep(5);
  }
  ~KeyRecorder() {
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
    s_self = nullptr;
  }
  // Returns a copy made under the lock, as the hook thread may still be adding keys.
  std::vector<std::pair<DWORD, bool>> Keys() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_keys;
  }

 private:
  // The second part of a record is true for a release; WM_SYSKEYUP is included because releases
  // arrive under that message while Alt is held. Each key is passed on, so the recorder does not
  // change what other programs see.
  static LRESULT CALLBACK Proc(int code, WPARAM msg, LPARAM l) {
    if (code == HC_ACTION && s_self) {
      auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
      std::lock_guard<std::mutex> g(s_self->m_lock);
      s_self->m_keys.push_back({k->vkCode, msg == WM_KEYUP || msg == WM_SYSKEYUP});
    }
    return CallNextHookEx(nullptr, code, msg, l);
  }
  static KeyRecorder* s_self;
  std::thread m_thread;
  std::atomic<DWORD> m_threadId{0};
  std::atomic<bool> m_ready{false};
  std::mutex m_lock;
  std::vector<std::pair<DWORD, bool>> m_keys;
};
KeyRecorder* KeyRecorder::s_self = nullptr;

// Three keys make six input events, which is the count returned. The recorder hears of them on its
// own thread, hence the pause before reading.
TEST(VirtualKeys, KeysGoDownInOrderAndComeUpInReverse) {
  KeyRecorder rec;
  EXPECT_EQ(SendVirtualKeys({0x26, 0x25, 0x27}), 6u);
  Sleep(500);
  auto keys = rec.Keys();
  std::vector<std::pair<DWORD, bool>> expected = {{0x26, false}, {0x25, false}, {0x27, false},
                                                  {0x27, true},  {0x25, true},  {0x26, true}};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(SendVirtualKeys({}), 0u);
}

// A plain window on a thread of its own, to be the foreground window of another thread.
class OtherThreadWindow {
 public:
  // hwnd is a plain member, so it is written before the atomic m_threadId. The constructor waits
  // for the id, and once it is set the handle can be read from the test's thread.
  OtherThreadWindow() {
    m_thread = std::thread([this] {
      hwnd = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
      SetForegroundWindow(hwnd);
      m_threadId = GetCurrentThreadId();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(hwnd);
    });
    while (!m_threadId) Sleep(5);
  }
  ~OtherThreadWindow() {
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND hwnd = nullptr;

 private:
  std::thread m_thread;
  std::atomic<DWORD> m_threadId{0};
};

// Handles this thread's messages for a while. A change of the foreground window reaches the test's
// own window through them, so a plain Sleep would not do.
void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  } while (GetTickCount() < end);
}

TEST(Foreground, WindowIsBroughtToTheFrontAndTheLockTimeOutRestored) {
  DWORD before = 0;
  SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &before, 0);
  HWND mine = CreateWindowExW(0, L"STATIC", L"mine", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(mine, nullptr);
  {
    OtherThreadWindow other;
    Sleep(200);
    // Without the other thread's window in front first, the later check could pass with nothing
    // having been done.
    ASSERT_EQ(GetForegroundWindow(), other.hwnd);
    ForceForegroundWindow(mine);
    Pump(200);
    EXPECT_EQ(GetForegroundWindow(), mine);
    DWORD after = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &after, 0);
    EXPECT_EQ(after, before);
    // Already in front on this thread: stays there.
    ForceForegroundWindow(mine);
    Pump(100);
    EXPECT_EQ(GetForegroundWindow(), mine);
  }
  ForceForegroundWindow(nullptr);  // not a window: nothing happens
  DestroyWindow(mine);
}

}  // namespace
