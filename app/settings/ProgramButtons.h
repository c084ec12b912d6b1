// What the programmable-buttons page and the user-defined command editor share: the
// rows and the bindings they show, the function list of the combo boxes, the key-map
// writes, the way to the hot-key window's key map, and the program picker.
//
// Bindings are those of key set 1 of the key map: binding b is [KeyDef1-<b>]; its
// user-defined function is [FunDef<17+b>].
#pragma once

#include "afx.h"

#include <shellcore/keymap.h>
#include <shellcore/privprofile.h>

#include <functional>
#include <memory>
#include <string>

namespace progbuttons {

constexpr int kEntryCount = 18;          // entries of every combo box
constexpr int kUserDefinedEntry = 17;    // "User Defined Command"
constexpr int kUserFunctionBase = 17;    // binding b runs [FunDef<17+b>] when user defined
constexpr int kMaxButton = 18;           // buttons F1 to F18
constexpr int kLpRows = 9;               // rows of the LP5120/LP5110 layout
constexpr int kHxRows = 5;               // rows of the HX4400 layout
// The longest text the key-map loader reads back; a longer command would be cut on the
// next load and start nothing.
constexpr size_t kKeyMapTextMax = QOR::CPrivProfile::kTextChars - 1;

enum class Layout { None, HX4400, LP5100 };

// The page's layout for a HardType: 0 HX4400, 3 LP5120 and 4 LP5110; any other none.
Layout LayoutFor(int hardType);
int RowCount(Layout layout);

// The binding (1-based) that row k (1-based) shows: k, or k + 9 on the LP5120/LP5110
// with the Fn set on. 0 for a row the layout does not have.
int BindingOfRow(Layout layout, int row, bool fnSetOn);

// Whether funid is one of the row's own user-defined functions (the Other button shows).
bool IsRowUserFunction(Layout layout, int row, int funid);

// The combo entry that shows a binding to funid in that row: "User Defined Command" for
// the row's own functions, funid - 1 for the functions 1 to 18, -1 (no selection) for
// anything else (unbound, unknown, or no binding in the key map).
int EntryForFunid(Layout layout, int row, int funid);

// The funid that choosing entry writes for binding b: entry + 1, 17 + b for "User Defined
// Command"; -1 when nothing may be written (no selection, or a binding out of range).
int FunidForEntry(int entry, int binding);

// The funid of binding b (1-based) in key set 1 of the map; 0 when the map has no such
// binding.
int FunidOfBinding(const KeyMap& map, int binding);

// The entry texts, with the "JW" customer's key names once UseCustomerKeyNames ran (it
// stays so for the rest of the program).
const wchar_t* EntryText(int entry);
void UseCustomerKeyNames();

// The Fn-set switch of the LP5120/LP5110 layout; kept for the program's life.
bool FnSetOn();
void SetFnSetOn(bool on);

// Section names of binding b and of function f.
std::wstring KeySection(int binding);
std::wstring FunSection(int funid);

// One key-map value, written into the key map of the public folder as it is now: only
// an existing file is written (a missing one is never created: start-up would then not
// copy the model's default map). False, traced, when the file is missing or the write
// failed.
bool KeyMapFileExists();
bool WriteKeyMapValue(const std::wstring& section, const wchar_t* key, const std::wstring& value);

// A description as it is written: up to its first line break, at most kKeyMapTextMax
// characters.
std::wstring DescriptionForKeyMap(const std::wstring& text);
// Whether a command fits the key map (read back whole by the loader).
bool CommandFitsKeyMap(const std::wstring& command);

// The hot-key window as the pages see it: its key map, the reload after a write, its
// HardType. The program connects its hot-key window; tests connect their own.
class KeyMapHost {
public:
    virtual ~KeyMapHost() = default;
    virtual std::shared_ptr<const KeyMap> KeyMapSnapshot() const = 0;
    virtual void ReloadKeyMap() = 0;
    virtual int HardType() const = 0;
};
void SetKeyMapHost(KeyMapHost* host);  // null: none (empty map, no reload, HardType 0)
std::shared_ptr<const KeyMap> HostKeyMap();
void HostReloadKeyMap();
int HostHardType();

// Asks the user for a program: IDOK with its full path, any other result for none. The
// default is the file-open dialog (filter, title and places of the editor); tests replace
// it. Runs a nested loop: the owner may be gone when it returns.
using ProgramPicker = std::function<INT_PTR(CWnd* owner, std::wstring& path)>;
void SetProgramPicker(ProgramPicker picker);  // empty: the file-open dialog
INT_PTR PickProgram(CWnd* owner, std::wstring& path);
// Prepares the file-open dialog's first opening on a worker (CFileDialog::Prepare) while
// the editor that may open it shows; nothing when a test's picker stands in for it.
void PrepareProgramPicker();

}  // namespace progbuttons
