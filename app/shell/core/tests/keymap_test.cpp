/*
 * Writes key map files and follows them through loading, button lookup, reloading and the registry
 * copy. LoadKeyMap turns the numbered sections of the file into vectors of functions and key sets,
 * and ResolveButton joins the two for one scan code. The middle part checks the shipped default
 * maps, and the last part runs the whole-file reader against the value-by-value reader on the same
 * files. Numbers in the file start at 1 and positions in the vectors at 0, so most index checks
 * here are one lower than the section name.
 */
#include "shellcore/keymap.h"
#include "shellcore/privprofile.h"
#include "shellcore/trace.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

namespace {

void Quiet(const wchar_t*) {}

// Silences the debugger output for each test and gives it a folder of its own.
class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTraceDebugSink(Quiet); }
  void TearDown() override { SetTraceDebugSink(nullptr); }
  // Uses the same file name on each call, so a later text takes the place of an earlier one. The
  // check is an EXPECT because an ASSERT can only be used in a function that returns void.
  std::wstring Write(const std::string& text) {
    std::wstring p = dir.file(L"km_config.ini");
    EXPECT_TRUE(testutil::WriteFileText(p, text));
    return p;
  }
  testutil::TempDir dir;
};

// In [KeyDefS-B], S is the key set and B the button, so [KeyDef2-1] ends up in kKeySets[1][0]. The
// oddities are needed by the tests: function 4 has an unknown type, [KeyDef1-3] names function 9,
// which does not exist, [KeyDef2-3] is absent, and set 2 binds code 55 twice. Scan codes are
// hexadecimal with or without 0x.
const char* kGoodMap =
    "[HK_Config]\r\nFunctionNumber=4\r\nHardButtons=3\r\nFnSets=2\r\n"
    "[FunDef1]\r\nname=Home\r\ntype=1\r\ndescpt=home page\r\ncmd=SwitchUtility_HOME\r\npara=\r\navl=TRUE\r\n"
    "[FunDef2]\r\nname=Notes\r\ntype=2\r\ncmd=notepad.exe\r\npara=C:\\x.txt\r\navl=0\r\n"
    "[FunDef3]\r\nname=Ctrl Alt Del\r\ntype=3\r\ncmd=,11,,0x12, 2e ,\r\navl=1\r\n"
    "[FunDef4]\r\nname=Odd\r\ntype=7\r\ncmd=switchutility_home\r\navl=yes\r\n"
    "[KeyDef1-1]\r\nfunid=1\r\ndescpt=F1\r\nscancode=55\r\nfn=1\r\n"
    "[KeyDef1-2]\r\nfunid=3\r\nscancode=0x56\r\nfn=1\r\n"
    "[KeyDef1-3]\r\nfunid=9\r\nscancode=57\r\n"
    "[KeyDef2-1]\r\nfunid=2\r\nscancode=55\r\nfn=2\r\n"
    "[KeyDef2-2]\r\nfunid=1\r\nscancode=55\r\n";

TEST_F(KeyMapTest, LoadsFunctionsAndKeySetsOfAGoodFile) {
  KeyMap map;
  ASSERT_TRUE(LoadKeyMap(Write(kGoodMap), map));
  ASSERT_EQ(map.kFunDefs.size(), 4u);
  const FunDef& home = map.kFunDefs[0];
  EXPECT_EQ(home.index, 1);
  EXPECT_EQ(home.type, kFunInnerCmd);
  EXPECT_EQ(home.innerCmd, kCmdHome);  // compared after lower-casing
  EXPECT_EQ(home.descpt, L"home page");
  EXPECT_TRUE(home.avl);
  const FunDef& notes = map.kFunDefs[1];
  EXPECT_EQ(notes.type, kFunProgram);
  EXPECT_EQ(notes.cmd, L"notepad.exe");
  EXPECT_EQ(notes.para, L"C:\\x.txt");
  EXPECT_FALSE(notes.avl);
  EXPECT_EQ(notes.innerCmd, kCmdNone);
  const FunDef& keys = map.kFunDefs[2];
  // From ",11,,0x12, 2e ,": empty pieces are skipped, blanks around a piece are ignored and the 0x
  // is optional.
  EXPECT_EQ(keys.keys, (std::vector<int>{0x11, 0x12, 0x2E}));
  EXPECT_TRUE(keys.avl);
  EXPECT_EQ(map.kFunDefs[3].type, kFunNone);  // 7 counts as 0
  EXPECT_FALSE(map.kFunDefs[3].avl);

  ASSERT_EQ(map.kKeySets.size(), 2u);
  // Each set has HardButtons entries whatever sections exist, so a button has the same position in
  // every set.
  for (const auto& set : map.kKeySets) EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(map.kKeySets[0][0].scancode, 0x55);
  EXPECT_EQ(map.kKeySets[0][0].descpt, L"F1");
  EXPECT_EQ(map.kKeySets[0][1].scancode, 0x56);
  EXPECT_EQ(map.kKeySets[0][1].funid, 3);
  EXPECT_EQ(map.kKeySets[1][0].fn, 2);
  EXPECT_EQ(map.kKeySets[1][2].funid, 0);  // missing section: defaults
  EXPECT_EQ(map.kKeySets[1][2].scancode, 0);
}

// The counts come from a file that can hold any number, and they decide how large the vectors get.
// Negative counts become 0, but there is at least one key set, and large ones stop at the kMax
// constants. FunctionNumber=2000000000 therefore yields kMaxFunctions entries, though no [FunDef]
// section exists.
TEST_F(KeyMapTest, CountsAreClampedBeforeAnythingIsAllocated) {
  struct Case {
    const char* config;
    size_t functions, sets, buttons;
  } cases[] = {
      {"", 0, 1, 0},  // empty [HK_Config]: one key set without buttons
      {"FunctionNumber=-5\r\nHardButtons=-1\r\nFnSets=0\r\n", 0, 1, 0},
      {"FunctionNumber=2000000000\r\nHardButtons=3\r\nFnSets=1\r\n", kMaxFunctions, 1, 3},
      {"FunctionNumber=1\r\nHardButtons=99999999\r\nFnSets=4000000\r\n", 1, kMaxFnSets, kMaxHardButtons},
  };
  for (const auto& c : cases) {
    KeyMap map;
    ASSERT_TRUE(LoadKeyMap(Write(std::string("[HK_Config]\r\n") + c.config), map));
    EXPECT_EQ(map.kFunDefs.size(), c.functions) << c.config;
    ASSERT_EQ(map.kKeySets.size(), c.sets) << c.config;
    for (const auto& set : map.kKeySets) EXPECT_EQ(set.size(), c.buttons) << c.config;
  }
}

TEST_F(KeyMapTest, ABrokenFunctionKeepsTheNumbersOfTheOnesAfterIt) {
  struct Case {
    const char* broken;  // body of [FunDef2]
  } cases[] = {
      {"name=bad keys\r\ntype=3\r\ncmd=11,zz,2E\r\n"},
      {"name=not a key\r\ntype=3\r\ncmd=11,1FF\r\n"},
      {"name=too many\r\ntype=3\r\ncmd=1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10,11\r\n"},
  };
  for (const auto& c : cases) {
    std::string descpt(300, 'd');
    // FnSets is left out here, which gives the single key set that both [KeyDef1-...] sections
    // belong to.
    std::string text = std::string("[HK_Config]\r\nFunctionNumber=4\r\nHardButtons=2\r\n") +
                       "[FunDef1]\r\nname=one\r\ntype=2\r\ncmd=a.exe\r\n" + "[FunDef2]\r\n" + c.broken +
                       "[FunDef3]\r\nname=three\r\ntype=1\r\ncmd=brightnessup\r\n" +
                       "[FunDef4]\r\nname=long\r\ntype=2\r\ncmd=b.exe\r\ndescpt=" + descpt + "\r\n" +
                       "[KeyDef1-1]\r\nfunid=2\r\nscancode=55\r\n[KeyDef1-2]\r\nfunid=3\r\nscancode=56\r\n";
    KeyMap map;
    ASSERT_TRUE(LoadKeyMap(Write(text), map));
    ASSERT_EQ(map.kFunDefs.size(), 4u) << c.broken;
    // The broken function stays in the list as an empty entry that keeps its index. If it were
    // removed, "three" would move to position 1, while funid=3 in the file still means the third
    // function.
    EXPECT_FALSE(map.kFunDefs[1].loaded);
    EXPECT_EQ(map.kFunDefs[1].type, kFunNone);
    EXPECT_TRUE(map.kFunDefs[1].keys.empty());
    EXPECT_EQ(map.kFunDefs[1].index, 2);
    EXPECT_EQ(map.kFunDefs[2].name, L"three");
    EXPECT_EQ(map.kFunDefs[2].innerCmd, kCmdBrightnessUp);
    // A text longer than 255 characters does not load either.
    EXPECT_FALSE(map.kFunDefs[3].loaded);
    // The button bound to function 3 still runs function 3; the broken one runs nothing.
    auto bound = ResolveButton(map, 0x56);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].fun.name, L"three");
    // A broken function still gives a result, one of type kFunNone. This differs from a funid that
    // names no function at all, for which ResolveButton returns nothing.
    auto broken = ResolveButton(map, 0x55);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].fun.type, kFunNone);
  }
}

// A failed Reload changes neither the map nor the generation, so buttons keep working from the
// last good file, and code that watches Generation sees no change.
TEST_F(KeyMapTest, MissingFileLeavesTheMapAsItWas) {
  KeyMapStore store;
  ASSERT_TRUE(store.Reload(Write(kGoodMap)));
  unsigned gen = store.Generation();
  EXPECT_FALSE(store.Reload(dir.file(L"absent.ini")));
  EXPECT_EQ(store.Generation(), gen);
  EXPECT_EQ(store.Snapshot()->kFunDefs.size(), 4u);
}

// Code 55 is bound in both sets, so the result holds one entry for each, in the order of the sets.
// set and button are positions counted from 0, not the numbers in the section names.
TEST_F(KeyMapTest, ResolveRunsOneFunctionPerKeySetAndSkipsUnknownFunctions) {
  KeyMap map;
  ASSERT_TRUE(LoadKeyMap(Write(kGoodMap), map));
  auto bound = ResolveButton(map, 0x55);
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].set, 0);
  EXPECT_EQ(bound[0].button, 0);
  EXPECT_EQ(bound[0].fun.name, L"Home");
  EXPECT_EQ(bound[1].set, 1);
  EXPECT_EQ(bound[1].button, 0);  // first binding of the code in the set, not the second
  EXPECT_EQ(bound[1].fun.name, L"Notes");
  EXPECT_TRUE(ResolveButton(map, 0x57).empty());  // funid 9 names no function
  EXPECT_TRUE(ResolveButton(map, 0x13).empty());
}

TEST_F(KeyMapTest, AKeySetLoopSurvivesAReloadFromInsideAnAction) {
  KeyMapStore store;
  std::wstring path = Write(kGoodMap);
  ASSERT_TRUE(store.Reload(path));
  // As the hot-key window does: take the snapshot, then run each set's function;
  // the first action rewrites the key map and reloads it (as the button pages do).
  auto snap = store.Snapshot();
  std::vector<std::wstring> ran;
  for (const auto& b : ResolveButton(*snap, 0x55)) {
    ran.push_back(b.fun.name);
    WritePrivateProfileStringW(L"HK_Config", L"FnSets", L"1", path.c_str());
    WritePrivateProfileStringW(L"HK_Config", L"FunctionNumber", L"0", path.c_str());
    ASSERT_TRUE(store.Reload(path));
  }
  EXPECT_EQ(ran, (std::vector<std::wstring>{L"Home", L"Notes"}));
  EXPECT_EQ(snap->kKeySets.size(), 2u);  // the loop's map stayed whole
  EXPECT_EQ(store.Snapshot()->kKeySets.size(), 1u);
  EXPECT_TRUE(store.Snapshot()->kFunDefs.empty());
  // One load before the loop and one in each of its two rounds.
  EXPECT_EQ(store.Generation(), 3u);
}

TEST(PrivProfile, HexListsAndSplitting) {
  QOR::CPrivProfile reader;
  // Filled beforehand to show that GetHexList replaces the contents and does not add to them.
  std::vector<int> v{9, 9, 9};
  EXPECT_EQ(reader.GetHexList(L",11,,,2e", v, L","), S_OK);
  EXPECT_EQ(v, (std::vector<int>{0x11, 0x2E}));
  EXPECT_EQ(reader.GetHexList(L"", v, L","), S_OK);
  EXPECT_TRUE(v.empty());
  // The last argument is a set of single separators, not one separator text: here both the
  // semicolon and the blank split the list.
  EXPECT_EQ(reader.GetHexList(L"0x10;FF 1", v, L"; "), S_OK);
  EXPECT_EQ(v, (std::vector<int>{0x10, 0xFF, 1}));
  // One bad piece fails the whole list: "0x" has no digits after the prefix and "g1" starts with a
  // character that is not hexadecimal. Failure is a negative HRESULT, hence the test for below
  // zero.
  EXPECT_LT(reader.GetHexList(L"10,0x,20", v, L","), 0);
  EXPECT_LT(reader.GetHexList(L"10,g1", v, L","), 0);

  std::vector<std::wstring> pieces;
  // Separators at the ends or in a row produce no empty pieces. With an empty separator text the
  // input comes back as one piece.
  SplitString(L"--a-bc---d-", L"-", pieces);
  EXPECT_EQ(pieces, (std::vector<std::wstring>{L"a", L"bc", L"d"}));
  SplitString(L"abc", L"", pieces);
  EXPECT_EQ(pieces, (std::vector<std::wstring>{L"abc"}));

  EXPECT_EQ(GetInnerCmdId(L"BrightnessDown"), kCmdBrightnessDown);
  EXPECT_EQ(GetInnerCmdId(L"switchutility_vehicle"), kCmdVehicle);
  EXPECT_EQ(GetInnerCmdId(L"switchutility_home "), kCmdNone);  // whole text only
}

TEST_F(KeyMapTest, BooleansReadAsTheirTexts) {
  Write("[B]\r\na=TRUE\r\nb=False\r\nc=1\r\nd=0\r\ne=maybe\r\n");
  QOR::CPrivProfile reader(dir.file(L"km_config.ini"));
  struct {
    const wchar_t* key;
    bool value;
  } cases[] = {{L"a", true}, {L"b", false}, {L"c", true}, {L"d", false}, {L"e", false}, {L"missing", false}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a reader that returns S_OK without writing
    // the result is caught. A text that is no boolean and a missing key both read as false and
    // still count as success.
    bool v = !c.value;
    EXPECT_EQ(reader.GetBool(L"B", c.key, v), S_OK);
    EXPECT_EQ(v, c.value) << c.key;
  }
}

// Works on the real SOFTWARE\TORVEX key of the user running the tests. SetUp deletes it with
// everything below it, so the counts of written values start from nothing. The base SetUp is
// called explicitly because overriding it would otherwise leave the trace sink unset.
class RegistryMirrorTest : public KeyMapTest {
 protected:
  void SetUp() override {
    KeyMapTest::SetUp();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX");
  }
  // Set and button are counted from 0 in the registry names, so [KeyDef1-2] is KeyDef1 under
  // KeySet0. RRF_RT_REG_DWORD makes the read fail for a value of another type, just as for a
  // missing one.
  static bool ReadDword(int set, int button, DWORD& v) {
    wchar_t sub[64], name[32];
    swprintf(sub, 64, L"SOFTWARE\\TORVEX\\KeySet%d", set);
    swprintf(name, 32, L"KeyDef%d", button);
    DWORD size = sizeof v;
    return RegGetValueW(HKEY_CURRENT_USER, sub, name, RRF_RT_REG_DWORD, nullptr, &v, &size) == ERROR_SUCCESS;
  }
};

TEST_F(RegistryMirrorTest, WritesMissingValuesForEveryKeySetAndKeepsExistingOnes) {
  KeyMap map;
  ASSERT_TRUE(LoadKeyMap(Write(kGoodMap), map));
  // Two key sets of three buttons with three values each: KeyDef, UserCmd and UserCmdDesc. The
  // result counts the values written, which is why the later calls expect 0 and 1.
  EXPECT_EQ(SaveKeyMapToReg(map, kDefaultUserCmdDesc), 2 * 3 * 3);
  DWORD v = 0;
  ASSERT_TRUE(ReadDword(0, 1, v));
  EXPECT_EQ(v, 3u);
  ASSERT_TRUE(ReadDword(1, 0, v));
  EXPECT_EQ(v, 2u);
  // Button 3 and set 2 are the first positions past the end, so nothing may have been written
  // there.
  EXPECT_FALSE(ReadDword(0, 3, v));
  EXPECT_FALSE(ReadDword(2, 0, v));
  std::wstring s = L"x";
  ASSERT_TRUE(GetRegString(L"SOFTWARE\\TORVEX\\KeySet1", L"UserCmd2", s));
  EXPECT_EQ(s, L"");
  ASSERT_TRUE(GetRegString(L"SOFTWARE\\TORVEX\\KeySet1", L"UserCmdDesc2", s));
  EXPECT_EQ(s, L"User Defined Command");

  // The file binds other functions now: the mirror keeps the first values.
  WritePrivateProfileStringW(L"KeyDef1-2", L"funid", L"4", dir.file(L"km_config.ini").c_str());
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // Stands for a command entered by the user. The next save must leave it alone, along with the
  // old function number 3 for the button that the file now binds to function 4.
  ASSERT_TRUE(SetRegString(L"UserCmd0", L"C:\\tools\\run.exe", key));
  ASSERT_TRUE(LoadKeyMap(dir.file(L"km_config.ini"), map));
  EXPECT_EQ(SaveKeyMapToReg(map, L"other"), 0);
  ASSERT_TRUE(ReadDword(0, 1, v));
  EXPECT_EQ(v, 3u);
  ASSERT_TRUE(GetRegString(L"SOFTWARE\\TORVEX\\KeySet0", L"UserCmd0", s));
  EXPECT_EQ(s, L"C:\\tools\\run.exe");

  // A value of the wrong kind counts as missing and is written.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_TRUE(SetRegString(L"KeyDef2", L"text", key));
  EXPECT_EQ(SaveKeyMapToReg(map, L"other"), 1);
  ASSERT_TRUE(ReadDword(0, 2, v));
  // The number from [KeyDef1-3] is copied as it stands, although no function 9 is defined.
  EXPECT_EQ(v, 9u);
}

// Every shipped default key map loads whole and defines what the buttons and
// the programmable-buttons pages use.
TEST_F(KeyMapTest, ShippedDefaultKeyMapsAreComplete) {
  struct Model {
    const wchar_t* file;
    std::vector<int> codes;  // programmable-button codes of the model's event table
    int pageButtons;         // buttons the programmable-buttons page shows (0: no page)
  };
  // Holds 19 codes while the page of these models shows 18 buttons. The last code, 0x4C, therefore
  // has to be bound but is not part of the order check at the end of the loop.
  const std::vector<int> ext = {0x55, 0x56, 0x57, 0x6E, 0x12, 0x13, 0x14, 0x15, 0x16,
                                0x1B, 0x1E, 0x1F, 0x23, 0x25, 0x26, 0x27, 0x28, 0x29, 0x4C};
  const Model models[] = {
      {L"km_config_HX4400.ini", {0x55, 0x56, 0x57, 0x6E, 0x12}, 5},
      {L"km_config_LP3800.ini", {0x55, 0x56, 0x57, 0x6E, 0x12}, 0},
      {L"km_config_LP5120.ini", ext, 18},
      {L"km_config_LP5110.ini", ext, 18},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(m.file, m.file + wcslen(m.file)));
    // The maps are read from beside the test program, so they have to be copied there for the test
    // to run.
    std::wstring path = testutil::ProgramFolder() + m.file;
    KeyMap map;
    ASSERT_TRUE(LoadKeyMap(path, map));
    // The page's fixed list stands for functions 1 to 17, button n's own command is 17 + n.
    ASSERT_GE(map.kFunDefs.size(), 35u);
    for (const auto& f : map.kFunDefs) {
      EXPECT_TRUE(f.loaded) << f.index;
      EXPECT_FALSE(f.name.empty()) << f.index;
      EXPECT_GE(f.type, kFunInnerCmd) << f.index;
      if (f.type == kFunInnerCmd) {
        EXPECT_NE(f.innerCmd, kCmdNone) << f.index;
      }
      if (f.type == kFunKeys) {
        EXPECT_FALSE(f.keys.empty()) << f.index;
      }
      // Only the functions of the fixed list need a command here. From 18 on, an entry is a
      // button's own command and may be empty in a shipped file.
      if (f.index <= 17 && f.type == kFunProgram) {
        EXPECT_FALSE(f.cmd.empty()) << f.index;
      }
    }
    // With 18 buttons the own commands run from 17 + 1 to 17 + 18. Function n sits at position n -
    // 1.
    for (int n = 18; n <= 35; ++n) EXPECT_EQ(map.kFunDefs[n - 1].type, kFunProgram) << n;
    EXPECT_EQ(map.kFunDefs[1].innerCmd, kCmdHome);
    EXPECT_EQ(map.kFunDefs[2].innerCmd, kCmdSystem);
    EXPECT_EQ(map.kFunDefs[3].innerCmd, kCmdVehicle);
    EXPECT_EQ(map.kFunDefs[6].innerCmd, kCmdBrightnessUp);
    EXPECT_EQ(map.kFunDefs[7].innerCmd, kCmdBrightnessDown);

    ASSERT_EQ(map.kKeySets.size(), 1u);
    const auto& set = map.kKeySets[0];
    ASSERT_GE(static_cast<int>(set.size()), m.pageButtons);
    std::set<int> codes;
    for (const auto& k : set) {
      // A number outside this range names no function, and ResolveButton would return nothing for
      // the button.
      EXPECT_GE(k.funid, 1);
      EXPECT_LE(k.funid, static_cast<int>(map.kFunDefs.size()));
      // insert reports false for a code already in the set. ResolveButton takes only the first
      // binding in a key set, so a second one could never run.
      EXPECT_TRUE(codes.insert(k.scancode).second) << "code bound twice: " << k.scancode;
    }
    for (int code : m.codes) {
      auto bound = ResolveButton(map, code);
      EXPECT_EQ(bound.size(), 1u) << "code " << code;
    }
    // The page's bindings are the first buttons of set 1, in the order of the event table.
    for (int b = 0; b < m.pageButtons; ++b) EXPECT_EQ(set[b].scancode, m.codes[b]) << b;
  }
}

}  // namespace

namespace {

// The same text in the encodings a profile file may have.
std::string Encoded(const std::wstring& text, const char* encoding) {
  // UTF-16 and UTF-8 texts start with their byte order mark; any other encoding name gives ANSI
  // without a mark. For U+00E9 the little-endian form writes E9 00 and the big-endian form 00 E9.
  std::string out;
  if (!strcmp(encoding, "utf16le") || !strcmp(encoding, "utf16be")) {
    bool big = !strcmp(encoding, "utf16be");
    out = big ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (wchar_t c : text) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
      out += big ? hi : lo;
      out += big ? lo : hi;
    }
    return out;
  }
  bool utf8 = !strcmp(encoding, "utf8bom");
  UINT cp = utf8 ? CP_UTF8 : CP_ACP;
  // The first call only asks for the size. Passing the length of the text, not -1, keeps the
  // terminator out of the count and so out of the file.
  int n = WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return utf8 ? "\xEF\xBB\xBF" + out : out;
}

// A profile file with what a hand-edited key map may hold.
std::wstring OddProfile(const wchar_t* eol) {
  // The long values lie on both sides of 255 characters: the plain one has 300, and the quoted one
  // has 254 plus its two quotes, 256 in all.
  const std::wstring longText(300, L'x');
  const std::wstring quoted255 = L"\"" + std::wstring(254, L'q') + L"\"";
  // Covers section names that differ only in case or blanks, repeated sections and keys, lines
  // without a name or an equals sign, quotes without a partner, a header without its closing
  // bracket, and numbers in several notations. No expected values are given, because the test only
  // requires two readers to agree on each line. A new odd case needs its section and key in the
  // lists of that test too.
  const wchar_t* lines[] = {
      L"stray=before any section", L"[ Spaced ]", L"key = value with blanks   ", L"Key2=  \"quoted\"",
      L"k3='single'", L"k4=\"unbalanced", L"k5=\"\"", L"k6=\"", L"k7 ", L"=novalue", L"=second unnamed",
      L";comment=1", L"caf\u00e9=cr\u00e8me", L"[spaced]", L"dup=second section of the name", L"[Num]", L"a=12",
      L"b=  -7", L"c=0x1F", L"d=0X1F", L"e=12abc", L"f=", L"g=+5", L"h=0o17", L"i=0b101", L"j=99999999999",
      L"k=\"42\"", L"l=   \t", L"m=abc", L"[Dup]", L"x=1", L"x=2", L"[Dup]", L"y=3", L"[Broken", L"z=1",
      L"[Long]", L"t=", L"q=", L"[Tabs]\t", L"\ttab\t=\tv\t", L"[a]b]", L"n=1", L"[]", L"empty=section",
      L"\x1a",
  };
  std::wstring text;
  for (const wchar_t* l : lines) {
    std::wstring line = l;
    // "t=" and "q=" are placeholders in the table; their long values are put in here.
    if (line == L"t=") line += longText;
    if (line == L"q=") line += quoted255;
    text += line + eol;
  }
  return text;
}

}  // namespace

// The one-pass reader answers every value as the profile calls do on the same file, in
// every encoding and line ending the file may have.
TEST_F(KeyMapTest, WholeFileReaderAnswersAsTheProfileCalls) {
  // The names to ask for include ones with other case, outer blanks, brackets and nothing at all,
  // as the lookup has to match the profile calls in the name asked for as well as in the file.
  // Each of the 12 files is asked for all 14 x 37 = 518 pairs.
  const wchar_t* sections[] = {L"HK_Config", L"Spaced", L" spaced ", L"SPACED", L"Num", L"Dup", L"Broken",
                               L"[Broken", L"Long", L"Tabs", L"a]b", L"a", L"", L"missing"};
  const wchar_t* keys[] = {L"stray", L"key", L"KEY", L" key ", L"Key2", L"k3", L"k4", L"k5", L"k6", L"k7",
                           L"", L";comment", L"caf\u00e9", L"dup", L"a", L"b", L"c", L"d", L"e", L"f",
                           L"g", L"h", L"i", L"j", L"k", L"l", L"m", L"x", L"y", L"z", L"t", L"q", L"tab",
                           L"n", L"empty", L"FunctionNumber", L"missing"};
  const char* encodings[] = {"ansi", "utf8bom", "utf16le", "utf16be"};
  const wchar_t* eols[] = {L"\r\n", L"\n", L"\r"};
  std::wstring path = dir.file(L"km_config.ini");
  for (const char* enc : encodings) {
    for (const wchar_t* eol : eols) {
      SCOPED_TRACE(testing::Message() << enc << " line end " << (eol[0] == L'\r' ? (eol[1] ? "CRLF" : "CR") : "LF"));
      ASSERT_TRUE(testutil::WriteFileText(path, Encoded(OddProfile(eol), enc)));
      // Both readers use the same file. Only whole calls ReadWhole; perCall stays with the profile
      // calls and serves as the reference.
      QOR::CPrivProfile perCall(path), whole(path);
      ASSERT_TRUE(whole.ReadWhole());
      for (const wchar_t* s : sections) {
        for (const wchar_t* k : keys) {
          SCOPED_TRACE(testing::Message() << "[" << std::string(s, s + wcslen(s)) << "] "
                                          << std::string(k, k + wcslen(k)));
          std::wstring a, b;
          // The default ends in blanks so that both readers must also treat those alike. The
          // return values are compared as well as the texts.
          EXPECT_EQ(perCall.GetString(s, k, a, L"dflt  "), whole.GetString(s, k, b, L"dflt  "));
          EXPECT_EQ(a, b);
          int ia = 0, ib = 0;
          perCall.GetInt(s, k, ia, -3);
          whole.GetInt(s, k, ib, -3);
          EXPECT_EQ(ia, ib);
        }
      }
    }
  }
}

// The key map read in one pass is the map the value-by-value reads give: the shipped
// defaults and maps with clamped counts and broken functions.
TEST_F(KeyMapTest, OnePassKeyMapEqualsTheValueByValueMap) {
  // The shipped maps and kGoodMap cover ordinary files, and the one written below covers the
  // clamps, quoted values, names in other case and UTF-16 with bare line feeds.
  std::vector<std::wstring> files;
  for (const wchar_t* m : {L"km_config_HX4400.ini", L"km_config_LP3800.ini", L"km_config_LP5120.ini",
                           L"km_config_LP5110.ini"})
    files.push_back(testutil::ProgramFolder() + m);
  files.push_back(Write(kGoodMap));
  std::wstring broken = dir.file(L"broken.ini");
  ASSERT_TRUE(testutil::WriteFileText(
      broken, Encoded(L"[HK_Config]\nFunctionNumber=0x3\nHardButtons= 99 \nFnSets=\"2\"\n"
                      L"[FunDef1]\nname=\"Keys\"\ntype=3\ncmd=1,zz\navl=true\n"
                      L"[fundef2]\nNAME = Home \ntype=1\ncmd='switchutility_home'\navl=1\n"
                      L"[KeyDef1-1]\nfunid=2\nscancode= 0x55 \nfn=1\n[KeyDef2-64]\nfunid=1\nscancode=6e\n",
                      "utf16le")));
  files.push_back(broken);
  for (const auto& path : files) {
    SCOPED_TRACE(testing::Message() << std::string(path.begin(), path.end()));
    QOR::CPrivProfile perCall(path);
    // ReadKeyMap goes through a reader that has not called ReadWhole, so map a comes from single
    // profile calls, while b comes from LoadKeyMap.
    KeyMap a = ReadKeyMap(perCall), b;
    ASSERT_TRUE(LoadKeyMap(path, b));
    // The sizes are asserted first because the loop indexes both vectors by the size of one.
    ASSERT_EQ(a.kFunDefs.size(), b.kFunDefs.size());
    for (size_t i = 0; i < a.kFunDefs.size(); ++i) {
      const FunDef &x = a.kFunDefs[i], &y = b.kFunDefs[i];
      // Compares all the listed fields at once. A field added to FunDef is checked only if it is
      // added to both ties, and the same holds for KeyDef below.
      EXPECT_EQ(std::tie(x.index, x.type, x.name, x.descpt, x.cmd, x.para, x.innerCmd, x.keys, x.avl, x.loaded),
                std::tie(y.index, y.type, y.name, y.descpt, y.cmd, y.para, y.innerCmd, y.keys, y.avl, y.loaded))
          << "function " << i + 1;
    }
    ASSERT_EQ(a.kKeySets.size(), b.kKeySets.size());
    for (size_t s = 0; s < a.kKeySets.size(); ++s) {
      ASSERT_EQ(a.kKeySets[s].size(), b.kKeySets[s].size());
      for (size_t k = 0; k < a.kKeySets[s].size(); ++k) {
        const KeyDef &x = a.kKeySets[s][k], &y = b.kKeySets[s][k];
        EXPECT_EQ(std::tie(x.fn, x.funid, x.scancode, x.descpt), std::tie(y.fn, y.funid, y.scancode, y.descpt))
            << "key set " << s + 1 << " button " << k + 1;
      }
    }
  }
  // The broken map's clamps and its broken function are really exercised.
  KeyMap m;
  // Equal maps alone would not show that the file was understood, since both readers could fail in
  // the same way. These checks pin the actual results: 0x3 functions, 99 buttons cut to the limit
  // and a quoted "2" read as two sets.
  ASSERT_TRUE(LoadKeyMap(broken, m));
  ASSERT_EQ(m.kFunDefs.size(), 3u);
  EXPECT_FALSE(m.kFunDefs[0].loaded);
  EXPECT_EQ(m.kFunDefs[1].innerCmd, kCmdHome);
  ASSERT_EQ(m.kKeySets.size(), 2u);
  EXPECT_EQ(m.kKeySets[0].size(), static_cast<size_t>(kMaxHardButtons));
  EXPECT_EQ(m.kKeySets[0][0].scancode, 0x55);
  // [KeyDef2-64] is the highest button number used, so it shows that the last positions of a
  // clamped set are still filled from the file.
  EXPECT_EQ(m.kKeySets[1][63].scancode, 0x6E);
}
