// The rules of the terminology settings page that do not need its window: which controls a
// user mode shows, when the page's buttons are enabled, the separator text as edited, the
// stored panel state and the rows of the dictionary list.
#pragma once
#include <string>
#include <vector>
#include <win32/types.h>

class CExchangeList;
class CDataSources;

namespace termpage {

// Whether control id is shown in the user mode. Modes 0 to 3 hide some controls, every
// other mode shows all of them.
bool ControlShown(int userMode, UINT id);
// "&Up" (1006) and "&Down" (1007) appear only in user modes 0 and 1.
bool UpDownShown(int userMode);

// ---- command states ----
// The fuzzy buttons of a language group need prefixes (0x1) or suffixes (0x2).
bool FuzzyEnabled(DWORD behaviourFlags);
struct TAG_PAIR_VIEW {
  const std::u16string *before, *after;
};
// Whether a pair with exactly these two texts exists (the expression flag does not count).
bool PairExists(const std::vector<TAG_PAIR_VIEW> &pairs, const std::u16string &before, const std::u16string &after);
struct TAG_EDIT_STATE {
  int examineTagged = 0;  // "examine_tagged"
  int selected = -1;      // selected pair of the list, -1 without one
  std::u16string before, after;
};
bool TagAddEnabled(const TAG_EDIT_STATE &s, const std::vector<TAG_PAIR_VIEW> &pairs);
bool TagModifyEnabled(const TAG_EDIT_STATE &s, const std::vector<TAG_PAIR_VIEW> &pairs);
bool TagDeleteEnabled(const TAG_EDIT_STATE &s);
// The dictionary buttons over the selected entry (-1 = none) of count entries; state is the
// selected entry's State word, offersInfo whether its source has term information.
bool RemoveEnabled(int selected, UINT count);
bool ModifyEnabled(int selected, UINT count, DWORD state);
bool TermInfoEnabled(int selected, UINT count, DWORD state, bool offersInfo);
bool UpEnabled(int selected, UINT count);
bool DownEnabled(int selected, UINT count);

// ---- separator characters ----
// The edited text is the stored setting without its first line feed and its first tab;
// extras bit 0 = a line feed was taken out, bit 1 = a tab.
struct SEPARATOR_EDIT {
  std::u16string text;
  int extras = 0;
};
SEPARATOR_EDIT TakeOverSeparators(const std::u16string &stored);
// The setting from the edited text: a line feed added for bit 0 and a tab for bit 1, each
// only when the text holds none.
std::u16string ComposeSeparators(const std::u16string &edited, int extras);

// ---- the "blind_state" block: a 32-bit version word 101, then the container's bytes ----
constexpr DWORD kBlindStateVersion = 101;
// The container's part of a stored block; false (nothing to apply) for a block shorter than
// 5 bytes or with another version word.
bool BlindStateBytes(const std::vector<BYTE> &block, const BYTE **bytes, ULONG *size);
std::vector<BYTE> MakeBlindState(const BYTE *bytes, ULONG size);

// ---- the dictionary list ----
enum : UINT { COL_SOURCE_NAME, COL_SOURCE_LANGUAGE, COL_TARGET_LANGUAGE, COL_SOURCE_FIELD, COL_TARGET_FIELD,
              COL_OPEN, COL_COUNT };
// The interface text of each column's title, in the list's order.
extern const UINT kColumnTexts[COL_COUNT];
struct DICT_ROW {
  UINT entry = 0;  // the entry the row shows (its item data)
  std::u16string cells[COL_COUNT];
  bool checked = false;   // the entry is in use
  bool dimmed = false;    // its module is missing
  bool unusable = false;  // drawn in red
};
// One row per entry, in list order (ModuleTitle refreshes each entry's module-present bit).
std::vector<DICT_ROW> DictionaryRows(CDataSources &entries, const CExchangeList &modules);
// Sorts by column: texts compared code unit by code unit (a beginning first), equal texts
// by the other columns in column order, all in the one direction.
void SortRows(std::vector<DICT_ROW> &rows, UINT column, bool ascending);
// The sort state after a column click: 1 (ascending) first, then the opposite of the last.
int NextSortState(int state);
// The row selected after a refill: the previous position when it still exists, else the
// first row; -1 for an empty list.
int SelectionAfterRefill(int previous, int count);

// ---- "open..." of the simple layout ----
// The file types of the file-based exchange modules, in module order: "type|*.a;*.b|" for
// each module that gives a type name; modules[i] is the module index of filter i + 1.
struct FILE_FILTER {
  std::u16string text;
  std::vector<UINT> modules;
};
FILE_FILTER BuildFileFilter(const CExchangeList &modules);

}  // namespace termpage
