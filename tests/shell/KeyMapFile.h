// Key maps written by the tests: a few functions and the buttons bound to them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "VelmoraRun.h"

namespace velmora_e2e {

struct TestFunction {
  int type;
  std::wstring cmd;
  std::wstring para;
};
struct TestBinding {
  int funid;
  const wchar_t* scancode;
};

// FunDef1.. in order; key set s+1 holds sets[s] as KeyDef<s+1>-1.. in order (a set shorter
// than the longest binds nothing on its last buttons).
inline bool WriteKeyMapSets(const std::vector<TestFunction>& funs, const std::vector<std::vector<TestBinding>>& sets) {
  size_t buttons = 0;
  for (const auto& keys : sets) buttons = std::max(buttons, keys.size());
  std::wstring t = L"[HK_Config]\r\nFunctionNumber=" + std::to_wstring(funs.size()) +
                   L"\r\nHardButtons=" + std::to_wstring(buttons) + L"\r\nFnSets=" + std::to_wstring(sets.size()) +
                   L"\r\n";
  for (size_t i = 0; i < funs.size(); ++i) {
    t += L"[FunDef" + std::to_wstring(i + 1) + L"]\r\nname=Test function " + std::to_wstring(i + 1) +
         L"\r\ntype=" + std::to_wstring(funs[i].type) + L"\r\ndescpt=\r\ncmd=" + funs[i].cmd + L"\r\npara=" +
         funs[i].para + L"\r\navl=true\r\n";
  }
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::wstring set = std::to_wstring(s + 1);
    for (size_t k = 0; k < sets[s].size(); ++k) {
      t += L"[KeyDef" + set + L"-" + std::to_wstring(k + 1) + L"]\r\nfunid=" + std::to_wstring(sets[s][k].funid) +
           L"\r\ndescpt=F" + std::to_wstring(k + 1) + L"\r\nscancode=" + sets[s][k].scancode + L"\r\nfn=" + set +
           L"\r\n";
    }
  }
  return WriteUtf16File(KeyMapIni(), t);
}

// FunDef1.. in order, KeyDef1-1.. in order, one key set.
inline bool WriteKeyMap(const std::vector<TestFunction>& funs, const std::vector<TestBinding>& keys) {
  return WriteKeyMapSets(funs, {keys});
}

}  // namespace velmora_e2e
