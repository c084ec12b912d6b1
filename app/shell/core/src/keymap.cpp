/*
 * Reads the key-map INI into a KeyMap, resolves scan codes to functions, shares the current map
 * between threads and mirrors its bindings to the registry. A load runs from LoadKeyMap through
 * ReadKeyMap, which reads the functions first and then the key sets that refer to them by number.
 * KeyMapStore publishes each finished map as an immutable snapshot, so readers need its lock only
 * to fetch the pointer. Numbers in the file start at 1, while the vectors and the registry names
 * start at 0.
 */
#include "shellcore/keymap.h"

#include "shellcore/privprofile.h"
#include "shellcore/sysutil.h"
#include "shellcore/trace.h"

#include <cwctype>

// The names in the table must stay in lower case, since only the incoming command is folded before
// the exact comparison.
int GetInnerCmdId(const std::wstring& cmd) {
  static const struct {
    const wchar_t* name;
    int id;
  } kCmds[] = {
      {L"switchutility_home", kCmdHome},       {L"switchutility_system", kCmdSystem},
      {L"switchutility_vehicle", kCmdVehicle}, {L"brightnessup", kCmdBrightnessUp},
      {L"brightnessdown", kCmdBrightnessDown}, {L"volumeup", kCmdVolumeUp},
      {L"volumedown", kCmdVolumeDown},         {L"ctrl_alt_del", kCmdCtrlAltDel},
  };
  std::wstring lower = cmd;
  for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
  for (const auto& c : kCmds) {
    if (lower == c.name) return c.id;
  }
  return kCmdNone;
}

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A format with a single %d, such as FunDef%d, ignores the second argument.
std::wstring Section(const wchar_t* format, int a, int b = 0) {
  wchar_t buf[64];
  swprintf(buf, 64, format, a, b);
  return buf;
}

// Reads [FunDef<i>]; false when one of the reads failed.
bool ReadFunction(const QOR::CPrivProfile& ini, int i, FunDef& f) {
  std::wstring sec = Section(L"FunDef%d", i);
  const wchar_t* s = sec.c_str();
  bool ok = true;
  f.index = i;
  // A text cut at 255 characters comes back as a failure code, so an overlong name, description,
  // command or parameter rejects the whole function.
  ok &= SUCCEEDED(ini.GetString(s, L"name", f.name, L""));
  ini.GetInt(s, L"type", f.type, 0);
  // An unknown type does not reject the function; it is kept as kFunNone.
  if (f.type < 0 || f.type >= 5) f.type = kFunNone;
  ok &= SUCCEEDED(ini.GetString(s, L"descpt", f.descpt, L""));
  ok &= SUCCEEDED(ini.GetString(s, L"cmd", f.cmd, L""));
  if (f.type == kFunInnerCmd) {
    f.innerCmd = GetInnerCmdId(f.cmd);
  } else if (f.type == kFunKeys) {
    // The command is a comma-separated list in hexadecimal: "11,43" gives 0x11 and 0x43. A list
    // that is too long is refused here, because BuildKeyInputs would send only its first keys.
    HRESULT hr = ini.GetHexList(f.cmd, f.keys, L",");
    if (FAILED(hr) || f.keys.size() > kMaxKeysPerSequence) ok = false;
    for (int k : f.keys) {
      if (k < 0x01 || k > 0xFE) ok = false;  // not a virtual-key code
    }
  }
  ok &= SUCCEEDED(ini.GetString(s, L"para", f.para, L""));
  ok &= SUCCEEDED(ini.GetBool(s, L"avl", f.avl));
  return ok;
}

}  // namespace

// Returns false, with out unchanged, when the file does not exist. Without this check a missing
// file would read as all defaults and pass for a valid empty map.
bool LoadKeyMap(const std::wstring& path, KeyMap& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);

  QOR::CPrivProfile ini(path);
  // One read of the file for the few hundred values of a map (each profile call opens it).
  ini.ReadWhole();
  out = ReadKeyMap(ini);
  return true;
}

// Builds a map from whatever the profile answers; bad counts are held to their limits and
// unreadable functions become placeholders, so it has no failure result.
KeyMap ReadKeyMap(const QOR::CPrivProfile& ini) {
  KeyMap map;

  int n = 0;
  ini.GetInt(L"HK_Config", L"FunctionNumber", n, 0);
  // The limit comes before the reserve and the loop, so a wild number in the file can cause
  // neither a huge allocation nor a long run of reads.
  if (n < 0 || n > kMaxFunctions) {
    TraceOutLong(L"LoadKeyConfig: FunctionNumber %d held to %d", n, Clamp(n, 0, kMaxFunctions));
    n = Clamp(n, 0, kMaxFunctions);
  }
  map.kFunDefs.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    FunDef f;
    if (ReadFunction(ini, i, f)) {
      f.loaded = true;
    } else {
      // Keeps its place, so the functions after it keep their numbers; it runs nothing.
      TraceOutLong(L"LoadKeyConfig: [FunDef%d] could not be read and runs nothing", i);
      // Drops the fields read before the failure; only a complete read sets loaded.
      f = FunDef();
      f.index = i;
    }
    map.kFunDefs.push_back(std::move(f));
  }

  int b = 0, fs = 1;
  ini.GetInt(L"HK_Config", L"HardButtons", b, 0);
  ini.GetInt(L"HK_Config", L"FnSets", fs, 1);
  // A HardButtons value below 1 means no buttons, and FnSets below 2 means one set, so kKeySets
  // holds at least one set, possibly empty.
  if (b < 1) b = 0;
  if (fs < 2) fs = 1;
  if (b > kMaxHardButtons || fs > kMaxFnSets) {
    TraceOutLong(L"LoadKeyConfig: HardButtons %d FnSets %d held to %d and %d", b, fs, Clamp(b, 0, kMaxHardButtons),
                 Clamp(fs, 1, kMaxFnSets));
    b = Clamp(b, 0, kMaxHardButtons);
    fs = Clamp(fs, 1, kMaxFnSets);
  }
  // All sets get their full size before the loop, which makes the indexing below valid:
  // [KeyDef2-3] lands in kKeySets[1][2].
  map.kKeySets.assign(static_cast<size_t>(fs), std::vector<KeyDef>(static_cast<size_t>(b)));
  for (int s = 1; s <= fs; ++s) {
    for (int k = 1; k <= b; ++k) {
      std::wstring sec = Section(L"KeyDef%d-%d", s, k);
      KeyDef& kd = map.kKeySets[s - 1][k - 1];
      ini.GetInt(sec.c_str(), L"funid", kd.funid, 0);
      ini.GetString(sec.c_str(), L"descpt", kd.descpt, L"");
      std::wstring code;
      ini.GetString(sec.c_str(), L"scancode", code, L"");
      // A missing or unreadable scan code becomes 0.
      kd.scancode = HexStringToInt(code);
      ini.GetInt(sec.c_str(), L"fn", kd.fn, 0);
    }
  }
  return map;
}

// Returns at most one function per set, in set order. The results are copies and stay valid after
// the map is replaced.
std::vector<BoundFunction> ResolveButton(const KeyMap& map, int code) {
  std::vector<BoundFunction> result;
  for (size_t s = 0; s < map.kKeySets.size(); ++s) {
    const auto& set = map.kKeySets[s];
    for (size_t k = 0; k < set.size(); ++k) {
      if (set[k].scancode != code) continue;
      int funid = set[k].funid;
      // funid counts from 1, so 0 binds nothing and 5 in a map of four functions is skipped. Such
      // a match still ends the search of its set, and a later button with the same code is not
      // tried.
      if (funid >= 1 && static_cast<size_t>(funid) <= map.kFunDefs.size()) {
        BoundFunction bf;
        bf.set = static_cast<int>(s);
        bf.button = static_cast<int>(k);
        bf.key = set[k];
        bf.funIndex = funid - 1;
        bf.fun = map.kFunDefs[static_cast<size_t>(funid - 1)];
        result.push_back(std::move(bf));
      }
      break;  // only the first binding of the code in each set
    }
  }
  return result;
}

// Starting with an empty map means Snapshot has a map to return before the first Reload.
KeyMapStore::KeyMapStore() : m_current(std::make_shared<const KeyMap>()) {}

// The returned pointer keeps its map alive and unchanged even if Replace installs another
// meanwhile; callers should take one snapshot and use it for the whole operation.
std::shared_ptr<const KeyMap> KeyMapStore::Snapshot() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_current;
}

// Changes with each Replace, so a caller can compare it with a remembered value to notice a new
// map. It is locked separately from Snapshot, and a Replace may fall between the two calls.
unsigned KeyMapStore::Generation() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_generation;
}

// File reading happens before the lock is taken, so readers do not wait on the disk. A failed load
// leaves the current map and the generation as they were.
bool KeyMapStore::Reload(const std::wstring& path) {
  KeyMap map;
  if (!LoadKeyMap(path, map)) return false;
  Replace(std::move(map));
  return true;
}

void KeyMapStore::Replace(KeyMap map) {
  auto next = std::make_shared<const KeyMap>(std::move(map));
  std::lock_guard<std::mutex> g(m_lock);
  m_current = std::move(next);
  ++m_generation;
}

namespace {

// A text value of an open key (null: none), at most kPathChars characters.
bool QueryRegString(HKEY key, const wchar_t* valueName, std::wstring& out) {
  if (!key) return false;
  // The buffer has one character more than the size given to the registry call, because a stored
  // string may lack its terminator and buf[n] must stay in bounds even at n = 260. A longer value
  // makes the call fail and counts as absent.
  wchar_t buf[kPathChars + 1];
  DWORD size = kPathChars * sizeof(wchar_t);
  DWORD type = 0;
  LONG r = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  size_t n = size / sizeof(wchar_t);
  if (n > kPathChars) n = kPathChars;
  buf[n] = L'\0';
  // Ends the text at the first null, which also removes the terminator counted in size.
  out.assign(buf, wcsnlen(buf, n));
  return true;
}

bool HasDword(HKEY key, const wchar_t* name) {
  if (!key) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  return r == ERROR_SUCCESS && size == sizeof value;
}

// The byte count includes the terminator, so an empty text is stored as two bytes.
bool WriteRegString(HKEY key, const wchar_t* valueName, const std::wstring& text) {
  return RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

HKEY CreateKey(const wchar_t* subKey) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

}  // namespace

// Takes over the key: it is closed whether or not the write succeeds, and the caller must not use
// or close it afterwards.
bool SetRegString(const wchar_t* valueName, const std::wstring& text, HKEY key) {
  if (!key) return false;
  bool ok = WriteRegString(key, valueName, text);
  RegCloseKey(key);
  return ok;
}

bool GetRegString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& out) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool ok = QueryRegString(key, valueName, out);
  RegCloseKey(key);
  return ok;
}

// Adds only values that are missing and returns how many it wrote. Existing values win over the
// map, so a funid changed in the INI does not replace one already stored. A new set of three
// buttons gives nine writes, and a repeat run gives none.
int SaveKeyMapToReg(const KeyMap& map, const wchar_t* userCmdDesc) {
  int written = 0;
  const wchar_t* desc = userCmdDesc ? userCmdDesc : kDefaultUserCmdDesc;
  for (size_t n = 0; n < map.kKeySets.size(); ++n) {
    wchar_t subKey[64];
    swprintf(subKey, 64, kKeySetRegFormat, static_cast<int>(n));
    const auto& set = map.kKeySets[n];
    // Each set's key is opened once to read (at every start all values are there) and
    // created for writing only when a value is missing.
    HKEY readKey = nullptr;
    // A null readKey makes HasDword and QueryRegString report each value as missing, which is how
    // a new set gets all its values.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &readKey) != ERROR_SUCCESS) readKey = nullptr;
    HKEY writeKey = nullptr;
    // Creates the key at the first missing value and reuses it; it may return null, so each use
    // tests it.
    auto writable = [&]() {
      if (!writeKey) writeKey = CreateKey(subKey);
      return writeKey;
    };
    for (size_t m = 0; m < set.size(); ++m) {
      wchar_t name[48];
      swprintf(name, 48, L"KeyDef%d", static_cast<int>(m));
      if (!HasDword(readKey, name)) {
        if (HKEY key = writable()) {
          DWORD v = static_cast<DWORD>(set[m].funid);
          if (RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS)
            ++written;
        }
      }
      std::wstring existing;
      swprintf(name, 48, L"UserCmd%d", static_cast<int>(m));
      if (!QueryRegString(readKey, name, existing)) {
        // An empty string counts as present on the next run, so this placeholder is written once.
        if (HKEY key = writable(); key && WriteRegString(key, name, L"")) ++written;
      }
      swprintf(name, 48, L"UserCmdDesc%d", static_cast<int>(m));
      if (!QueryRegString(readKey, name, existing)) {
        if (HKEY key = writable(); key && WriteRegString(key, name, desc)) ++written;
      }
    }
    if (writeKey) RegCloseKey(writeKey);
    if (readKey) RegCloseKey(readKey);
  }
  return written;
}

// The printed indexes start at 0: kFunDefs[4] is [FunDef5] in the file.
void TraceBoundFunction(const BoundFunction& b) {
  TraceOut(L"CTrayWnd: SwitchMainDlg():kKeySets[%d][%d] - scancode[%x]", b.set, b.button, b.key.scancode);
  TraceOut(L"CTrayWnd: SwitchMainDlg():kKeySets[%d][%d] - funid[%d]", b.set, b.button, b.key.funid);
  TraceOut(L"CTrayWnd: SwitchMainDlg():kKeySets[%d][%d] - nFnSet[%d]", b.set, b.button, b.key.fn);
  TraceOutLong(L"CTrayWnd: SwitchMainDlg():kFunDefs[%d] - name[%ls]", b.funIndex, b.fun.name.c_str());
  TraceOut(L"CTrayWnd: SwitchMainDlg():kFunDefs[%d] - type[%d]", b.funIndex, b.fun.type);
  TraceOutLong(L"CTrayWnd: SwitchMainDlg():kFunDefs[%d] - cmd[%ls]", b.funIndex, b.fun.cmd.c_str());
  TraceOutLong(L"CTrayWnd: SwitchMainDlg():kFunDefs[%d] - desc[%ls]", b.funIndex, b.fun.descpt.c_str());
  TraceOutLong(L"CTrayWnd: SwitchMainDlg():kFunDefs[%d] - para[%ls]", b.funIndex, b.fun.para.c_str());
}
