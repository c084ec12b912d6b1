// Key maps written by the tests: a few functions and the buttons bound to them.
#pragma once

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

// FunDef1.. in order, KeyDef1-1.. in order, one key set.
inline bool WriteKeyMap(const std::vector<TestFunction>& funs, const std::vector<TestBinding>& keys) {
  std::wstring t = L"[HK_Config]\r\nFunctionNumber=" + std::to_wstring(funs.size()) +
                   L"\r\nHardButtons=" + std::to_wstring(keys.size()) + L"\r\nFnSets=1\r\n";
  for (size_t i = 0; i < funs.size(); ++i) {
    t += L"[FunDef" + std::to_wstring(i + 1) + L"]\r\nname=Test function " + std::to_wstring(i + 1) +
         L"\r\ntype=" + std::to_wstring(funs[i].type) + L"\r\ndescpt=\r\ncmd=" + funs[i].cmd + L"\r\npara=" +
         funs[i].para + L"\r\navl=true\r\n";
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    t += L"[KeyDef1-" + std::to_wstring(k + 1) + L"]\r\nfunid=" + std::to_wstring(keys[k].funid) +
         L"\r\ndescpt=F" + std::to_wstring(k + 1) + L"\r\nscancode=" + keys[k].scancode + L"\r\nfn=1\r\n";
  }
  return WriteUtf16File(KeyMapIni(), t);
}

}  // namespace velmora_e2e
