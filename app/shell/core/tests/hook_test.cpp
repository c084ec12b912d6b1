#include "shellcore/hookthread.h"
#include "shellcore/startup.h"
#include "shellcore/trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::wstring> g_lines;
void Capture(const wchar_t* line) { g_lines.push_back(line); }

// A hidden window with the hot-key window's title that collects its events.
class TrayStandIn {
 public:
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
    std::vector<WPARAM> codes;
    DWORD end = GetTickCount() + ms;
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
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
  auto codes = tray.Events(1000);
  EXPECT_EQ(codes, (std::vector<WPARAM>{0x70, 0xA1}));

  // Only the posted events are traced.
  int traced = 0;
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

TEST(KeyboardHookThread, WithoutTheHotKeyWindowNothingIsPosted) {
  KeyboardHookThread hook;
  ASSERT_TRUE(hook.Start());
  PressScanCode(0x70, true);
  Sleep(300);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_HOTKEY_EVENT, WM_HOTKEY_EVENT, PM_REMOVE));
}

}  // namespace
