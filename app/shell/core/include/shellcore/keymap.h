// The key map "km_config.ini": numbered functions and, per key set, the
// function each programmable hardware button runs; its mirror in the registry.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QOR {
class CPrivProfile;
}

// Limits applied to the counts of [HK_Config] before anything is allocated.
constexpr int kMaxFunctions = 128;
constexpr int kMaxHardButtons = 64;
constexpr int kMaxFnSets = 8;
constexpr size_t kMaxKeysPerSequence = 16;

enum FunType { kFunNone = 0, kFunInnerCmd = 1, kFunProgram = 2, kFunKeys = 3 };

enum InnerCmd {
  kCmdNone = 0,
  kCmdHome = 1,
  kCmdSystem = 2,
  kCmdVehicle = 3,
  kCmdBrightnessUp = 4,
  kCmdBrightnessDown = 5,
  kCmdVolumeUp = 6,
  kCmdVolumeDown = 7,
  kCmdCtrlAltDel = 8,
};

struct FunDef {
  int index = 0;  // section number i of [FunDef<i>]
  int type = kFunNone;
  std::wstring name;
  std::wstring descpt;
  std::wstring cmd;
  std::wstring para;
  int innerCmd = kCmdNone;
  std::vector<int> keys;
  bool avl = false;
  bool loaded = false;  // false: the section could not be read and stands in empty
};

struct KeyDef {
  int fn = 0;
  int funid = 0;
  int scancode = 0;
  std::wstring descpt;
};

// One loaded key map. kFunDefs[i] is always [FunDef<i+1>] (a function that fails
// to read stays in its place, empty and inert); kKeySets[s][k] is [KeyDef<s+1>-<k+1>].
struct KeyMap {
  std::vector<FunDef> kFunDefs;
  std::vector<std::vector<KeyDef>> kKeySets;
};

int GetInnerCmdId(const std::wstring& cmd);

// Reads the file at path into out. A missing file returns false and leaves out
// as it was; otherwise out is replaced and true is returned. The file is read once,
// whole (ReadKeyMap over QOR::CPrivProfile::ReadWhole).
bool LoadKeyMap(const std::wstring& path, KeyMap& out);

// The key map as the reader gives it: counts clamped, a function that cannot be read
// kept in its place empty. LoadKeyMap's work, open to a reader of either kind.
KeyMap ReadKeyMap(const QOR::CPrivProfile& ini);

// A function a button is bound to, copied out of the key map.
struct BoundFunction {
  int set = 0;       // key set, from 0
  int button = 0;    // button in the set, from 0
  KeyDef key;
  int funIndex = 0;  // funid - 1
  FunDef fun;
};

// For each key set in order, the first binding whose scancode is code and whose
// funid names a function of the map (1..size). The result holds copies: running
// them cannot be disturbed by a reload of the map.
std::vector<BoundFunction> ResolveButton(const KeyMap& map, int code);

// The key map as the hot-key window holds it: an immutable snapshot replaced
// whole at every reload. Code that loops over the key sets takes a Snapshot()
// first and loops over it; an action inside the loop may reload the map (the
// programmable-button pages do) without invalidating the loop, which finishes
// on the map it started with. Generation() counts the reloads.
class KeyMapStore {
 public:
  KeyMapStore();
  std::shared_ptr<const KeyMap> Snapshot() const;
  unsigned Generation() const;
  // LoadKeyMap into a new snapshot; a missing file keeps the current one.
  bool Reload(const std::wstring& path);
  void Replace(KeyMap map);

 private:
  mutable std::mutex m_lock;
  std::shared_ptr<const KeyMap> m_current;
  unsigned m_generation = 0;
};

// Registry mirror under HKEY_CURRENT_USER.
constexpr const wchar_t* kKeySetRegFormat = L"SOFTWARE\\TORVEX\\KeySet%d";
constexpr const wchar_t* kDefaultUserCmdDesc = L"User Defined Command";

// Writes the mirror's values that are missing ("KeyDef<m>" = funid,
// "UserCmd<m>" = "", "UserCmdDesc<m>" = userCmdDesc); existing values stay.
// Returns the number of values written.
int SaveKeyMapToReg(const KeyMap& map, const wchar_t* userCmdDesc);

// Writes a REG_SZ value into the open key and closes the key.
bool SetRegString(const wchar_t* valueName, const std::wstring& text, HKEY key);
// Reads a REG_SZ value under HKEY_CURRENT_USER (up to 260 characters).
bool GetRegString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& out);

// The eight trace lines of a button's bound function, before it runs.
void TraceBoundFunction(const BoundFunction& bound);
