// The low-level keyboard hook on a thread of its own with its own message loop.
// Windows drops a low-level hook that does not return in time, and the
// user-interface thread often waits inside library calls; on its own thread the
// hook keeps catching the hardware buttons (under-voltage, ignition off) while
// the user-interface thread is busy. The hook only posts WM_HOTKEY_EVENT to the
// window titled "TORVEX_TRAY_WND"; every key is passed on.
#pragma once

#include <windows.h>

class KeyboardHookThread {
 public:
  KeyboardHookThread() = default;
  ~KeyboardHookThread();
  KeyboardHookThread(const KeyboardHookThread&) = delete;
  KeyboardHookThread& operator=(const KeyboardHookThread&) = delete;

  // Starts the thread and installs the hook for all threads of the desktop.
  // False when the thread or the hook could not be set up.
  bool Start();
  // Removes the hook and ends the thread.
  void Stop();
  bool Running() const { return m_thread != nullptr; }

 private:
  static DWORD WINAPI ThreadMain(void* self);
  static LRESULT CALLBACK HookProc(int code, WPARAM message, LPARAM event);

  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_ready = nullptr;
  bool m_hooked = false;
};
