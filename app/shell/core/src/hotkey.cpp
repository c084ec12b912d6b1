/*
 * Turns a hardware button's scan code into an effect in two lookups and supplies the pieces that
 * carry effects out. LookupHotKeyAction gives an action number, and EffectOfAction translates that
 * number for the same model. Both must get the same hardType, because the numbers differ between
 * the two tables: action 6 is the under-voltage shutdown in the first and a program button in the
 * extended one. The remaining functions keep no state.
 */
#include "shellcore/hotkey.h"

#include "shellcore/keymap.h"

#include <cwchar>

const HotKeyRow kHotKeyMap[9] = {
    {0x70, 6}, {0x01, 8}, {0x40, 9}, {0xA1, 7}, {0x55, 1}, {0x56, 2}, {0x57, 3}, {0x6E, 4}, {0x12, 5},
};

const HotKeyRow kHotKeyMapExt[23] = {
    {0x70, 19}, {0x01, 21}, {0x40, 22}, {0x4C, 23}, {0xA1, 20}, {0x55, 1},  {0x56, 2},  {0x57, 3},
    {0x6E, 4},  {0x12, 5},  {0x13, 6},  {0x14, 7},  {0x15, 8},  {0x16, 9},  {0x1B, 10}, {0x1E, 11},
    {0x1F, 12}, {0x23, 13}, {0x25, 14}, {0x26, 15}, {0x27, 16}, {0x28, 17}, {0x29, 18},
};

namespace {
// Models 3 and 4 use the extended table; any other index, unknown ones included, falls to the
// first.
bool IsExt(int hardType) { return hardType == 3 || hardType == 4; }
}  // namespace

// Returns 0 for a code outside the model's table; no row uses action 0, and EffectOfAction maps it
// to kNone.
int LookupHotKeyAction(int hardType, int code) {
  if (IsExt(hardType)) {
    for (const auto& r : kHotKeyMapExt)
      if (r.code == code) return r.action;
  } else {
    for (const auto& r : kHotKeyMap)
      if (r.code == code) return r.action;
  }
  return 0;
}

HotKeyEffect EffectOfAction(int hardType, int action) {
  if (IsExt(hardType)) {
    switch (action) {
      case 19: return HotKeyEffect::kUnderVoltageShutdown;
      case 21: return HotKeyEffect::kIgnitionOffShutdown;
      case 22: return HotKeyEffect::kEmergencyButton;
      case 20: return HotKeyEffect::kToggleMainDialog;
      case 23: return HotKeyEffect::kEveryOtherPress;
      default: return (action >= 1 && action <= 18) ? HotKeyEffect::kProgramButton : HotKeyEffect::kNone;
    }
  }
  switch (action) {
    case 6: return HotKeyEffect::kUnderVoltageShutdown;
    case 8: return HotKeyEffect::kIgnitionOffShutdown;
    case 9: return HotKeyEffect::kEmergencyButton;
    case 7: return HotKeyEffect::kToggleMainDialog;
    default:
      // The programmable buttons of the first table act on the HX4400 only.
      return (action >= 1 && action <= 5 && hardType == 0) ? HotKeyEffect::kProgramButton : HotKeyEffect::kNone;
  }
}

std::wstring FormatShutdownLog(bool underVoltage, WPARAM code, LPARAM lParam, const SYSTEMTIME& t) {
  wchar_t buf[200];
  // The casts narrow both message parameters to the 32 bits that %X reads; in a 64-bit build they
  // are wider.
  swprintf(buf, 200,
           underVoltage ? L"Shutdown! Get UVP <0X%X> <0X%X>,time = %d/%d/%d - %d:%d:%d.%03d;\n"
                        : L"Shutdown! Get ACC_POWEROFF <0X%X> <0X%X>,time = %d/%d/%d - %d:%d:%d.%03d;\n",
           static_cast<unsigned>(code), static_cast<unsigned>(lParam), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, 0);
  buf[199] = L'\0';
  return buf;
}

int BrightnessAfter(int current, int innerCmd) {
  if (innerCmd == kCmdBrightnessUp) return current + 10 > 100 ? 100 : current + 10;
  if (innerCmd == kCmdBrightnessDown) return current - 10 < 0 ? 0 : current - 10;
  return current;
}

// Presses the keys in order and releases them in reverse, so earlier keys are held while later
// ones go down. For two keys, i = 0 fills slots 0 and 3 and i = 1 fills slots 1 and 2: A down, B
// down, B up, A up. Keys beyond kMaxKeysPerSequence are dropped.
std::vector<INPUT> BuildKeyInputs(const std::vector<int>& keys) {
  size_t n = keys.size() > kMaxKeysPerSequence ? kMaxKeysPerSequence : keys.size();
  std::vector<INPUT> inputs(2 * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j : {i, 2 * n - 1 - i}) {
      INPUT& in = inputs[j];
      ZeroMemory(&in, sizeof in);
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = static_cast<WORD>(keys[i]);
      in.ki.wScan = 0;
      in.ki.time = 1;
      in.ki.dwExtraInfo = 0;
      in.ki.dwFlags = (j == i) ? 0 : KEYEVENTF_KEYUP;
    }
  }
  return inputs;
}

// On false, out is left untouched.
bool JumpForInnerCmd(int innerCmd, JumpRequest& out) {
  switch (innerCmd) {
    case kCmdHome: out = {0, 1}; return true;
    case kCmdSystem: out = {4, 5}; return true;
    case kCmdVehicle: out = {2, 3}; return true;
    default: return false;
  }
}

// Returns the number of events inserted, two per key when all went in, not the number of keys.
UINT SendVirtualKeys(const std::vector<int>& keys) {
  std::vector<INPUT> inputs = BuildKeyInputs(keys);
  if (inputs.empty()) return 0;
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
