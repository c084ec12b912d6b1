#include "shellcore/hookthread.h"

#include "shellcore/mainini.h"
#include "shellcore/startup.h"
#include "shellcore/trace.h"

namespace {
HHOOK g_hook = nullptr;  // one hook per process, used by the hook procedure
}

KeyboardHookThread::~KeyboardHookThread() { Stop(); }

bool KeyboardHookThread::Start() {
  if (m_thread) return true;
  m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_ready) return false;
  m_hooked = false;
  m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &m_threadId);
  if (!m_thread) {
    CloseHandle(m_ready);
    m_ready = nullptr;
    return false;
  }
  WaitForSingleObject(m_ready, INFINITE);
  CloseHandle(m_ready);
  m_ready = nullptr;
  if (!m_hooked) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    return false;
  }
  return true;
}

void KeyboardHookThread::Stop() {
  if (!m_thread) return;
  PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
  m_threadId = 0;
}

DWORD WINAPI KeyboardHookThread::ThreadMain(void* param) {
  auto* self = static_cast<KeyboardHookThread*>(param);
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from here
  g_hook = SetWindowsHookExW(WH_KEYBOARD_LL, HookProc, GetModuleHandleW(nullptr), 0);
  self->m_hooked = g_hook != nullptr;
  if (!g_hook) TraceOut(L"KeyboardHookThread: SetWindowsHookEx failed (%lu)", GetLastError());
  SetEvent(self->m_ready);
  if (!g_hook) return 1;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  return 0;
}

LRESULT CALLBACK KeyboardHookThread::HookProc(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION && event) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (IsHardwareButtonEvent(message, k->flags)) {
      HWND tray = FindWindowW(nullptr, kTrayWindowTitle);
      if (tray) {
        // The event is posted first, and the line goes to the debugger output: a hook
        // that waited on the trace viewer could overrun the system's hook time-out and
        // be removed without notice. Only the hardware events acted on are traced.
        PostMessageW(tray, WM_HOTKEY_EVENT, k->scanCode, 0);
        TraceToDebugger(L"scancode: 0X%X ", static_cast<unsigned>(k->scanCode));
      }
    }
  }
  return CallNextHookEx(g_hook, code, message, event);
}
