// The hot-key window's decisions that need no window: the model's event tables,
// what an action does, the every-other-press gate, the shutdown log line, the
// brightness steps and the inputs of a key sequence.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct HotKeyRow {
  int code;
  int action;
};

// HardType 0, 1 and 2.
extern const HotKeyRow kHotKeyMap[9];
// HardType 3 and 4.
extern const HotKeyRow kHotKeyMapExt[23];

// Action of the first row whose code matches, 0 when none does.
int LookupHotKeyAction(int hardType, int code);

enum class HotKeyEffect {
  kNone,
  kUnderVoltageShutdown,
  kIgnitionOffShutdown,
  kEmergencyButton,
  kToggleMainDialog,
  kProgramButton,       // run the key map's functions bound to the code
  kEveryOtherPress,     // close the main dialog, then as kProgramButton, on every other event
};
HotKeyEffect EffectOfAction(int hardType, int action);

// The gate of the every-other-press button: passes the first, third, fifth... event.
class EveryOtherPressGate {
 public:
  bool Pass() {
    bool pass = m_flag;
    m_flag = !m_flag;
    return pass;
  }

 private:
  bool m_flag = true;
};

// "[LOG] CONTENT_2" line of an under-voltage or ignition-off shutdown.
std::wstring FormatShutdownLog(bool underVoltage, WPARAM code, LPARAM lParam, const SYSTEMTIME& localTime);

// Brightness after a brightness inner command (+10 up to 100, -10 down to 0).
int BrightnessAfter(int current, int innerCmd);

// Inputs that press the keys in list order and release them in reverse order.
std::vector<INPUT> BuildKeyInputs(const std::vector<int>& keys);

// The main dialog's jump requests: jumpID and mode of JumpMainDlg for an inner command.
struct JumpRequest {
  int jumpID;
  int mode;
};
bool JumpForInnerCmd(int innerCmd, JumpRequest& out);

// Types the key sequence with one SendInput call; returns the inputs sent.
UINT SendVirtualKeys(const std::vector<int>& keys);
