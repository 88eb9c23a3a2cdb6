/*
 * Decides how a dialog for setting up a term source moves between its steps, and moves data
 * between its controls and an iDataSource entry. STEP_STATE walks a step list such as BuildSteps
 * returns, using the page count and validity flags set on it. The Fill functions store a module
 * index, column number or language id as item data, and the Selected and Read functions take that
 * number back, so row position carries no meaning. FieldNames supplies the vector that
 * FillFieldCombo and ReadFieldCombo must share, because its indexes are the column numbers.
 */
#include "entrypagerules.h"
#include <algorithm>
#include <win32/controls.h>
#include <win32/langid.h>
#include <win32/nls.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "datasources.h"
#include "lang/multilang.h"
#include "interfaces/tabledata.h"
#include "objects/alloc.h"

namespace entrypage {

// The range is closed at both ends, so mode 100 and above counts as not advanced, just like 0 to
// 3.
bool IsAdvanced(int userMode) { return userMode >= 4 && userMode <= 99; }

// The step-by-step list holds both STEP_MODULE_PAGES and STEP_OPEN, and STEP_STATE::Shown later
// folds them into one. The short list picks one of the two here.
std::vector<UINT> BuildSteps(bool stepByStep, bool modulePages, int userMode) {
  if (stepByStep) {
    std::vector<UINT> steps = {STEP_MODULE_LIST, STEP_MODULE_PAGES, STEP_OPEN, STEP_FIELDS};
    if (IsAdvanced(userMode)) steps.push_back(STEP_LANGUAGES);
    return steps;
  }
  std::vector<UINT> steps = {STEP_MODULE, modulePages ? UINT(STEP_MODULE_PAGES) : UINT(STEP_OPEN), STEP_FIELDS};
  if (userMode != 0) steps.push_back(STEP_LANGUAGES);
  return steps;
}

// STEP_OPEN and STEP_MODULE_PAGES are two faces of one step, and modulePages decides which is
// showing. Comparing steps through this mapping keeps a list usable when the page count changes
// after it was built.
UINT STEP_STATE::Shown(UINT step) const {
  if (step == STEP_OPEN && modulePages > 0) return STEP_MODULE_PAGES;
  if (step == STEP_MODULE_PAGES && modulePages <= 0) return STEP_OPEN;
  return step;
}

bool STEP_STATE::InModuleStep() const {
  const UINT shown = Current();
  return shown == STEP_OPEN || shown == STEP_MODULE_PAGES;
}

// Both sides are mapped first, so either name of the module step finds the earlier of the pair. In
// the step-by-step list, STEP_OPEN and STEP_MODULE_PAGES both give index 1. A step not in the list
// gives -1, which Enter refuses.
int STEP_STATE::IndexOf(UINT step) const {
  for (size_t i = 0; i < steps.size(); ++i)
    if (Shown(steps[i]) == Shown(step)) return static_cast<int>(i);
  return -1;
}

bool STEP_STATE::CanEnter(UINT step) const {
  step = Shown(step);
  if (step == STEP_MODULE) return true;
  if (step == STEP_FIELDS) return IsAdvanced(userMode) && sourceValid;
  if (step == STEP_LANGUAGES && !IsAdvanced(userMode)) return false;
  return moduleList;
}

// A refused move leaves current untouched, so callers can pass an unchecked index, including -1 or
// one past the end.
bool STEP_STATE::Enter(int index) {
  if (index < 0 || index >= static_cast<int>(steps.size()) || !CanEnter(steps[index])) return false;
  current = index;
  return true;
}

// Inside the module step this turns the module's own pages before leaving. With modulePages 3,
// modulePage goes 0, 1, 2, and the next call moves to STEP_FIELDS.
bool STEP_STATE::Next() {
  if (InModuleStep()) {
    if (modulePage + 1 < modulePages) {
      ++modulePage;
      return true;
    }
    // Jumping straight to STEP_FIELDS passes over the twin module entry in the step-by-step list;
    // a plain current + 1 would show the same step twice. The loop below does the same for a list
    // without STEP_FIELDS.
    int to = IndexOf(STEP_FIELDS);
    if (to < 0) {
      to = current + 1;
      while (to < static_cast<int>(steps.size()) &&
             (Shown(steps[to]) == STEP_OPEN || Shown(steps[to]) == STEP_MODULE_PAGES))
        ++to;
    }
    return Enter(to);
  }
  const int was = current;
  if (!Enter(current + 1)) return false;
  // Coming in from the front starts at the first page, whereas Prev comes in from behind and
  // starts at the last.
  if (InModuleStep()) modulePage = 0;
  return current != was;
}

bool STEP_STATE::Prev() {
  if (InModuleStep()) {
    if (modulePage > 0) {
      --modulePage;
      return true;
    }
    return Enter(IndexOf(STEP_MODULE_LIST));
  }
  if (Current() == STEP_FIELDS) {
    const int to = IndexOf(STEP_OPEN);
    if (!Enter(to)) return false;
    // Going back lands on the page the user left last: 3 pages give index 2, while 1 or 0 pages
    // give 0.
    modulePage = modulePages >= 2 ? modulePages - 1 : 0;
    return true;
  }
  return Enter(current - 1);
}

// Runs the real move on a copy, so the answer cannot drift from what Next does and this state
// stays unchanged.
bool STEP_STATE::CanNext() const {
  STEP_STATE probe = *this;
  return probe.Next();
}

bool STEP_STATE::CanPrev() const {
  STEP_STATE probe = *this;
  return probe.Prev();
}

bool StepComplete(UINT step, bool moduleList, int modulePages, bool pageValid, bool sourceValid) {
  switch (step) {
    case STEP_MODULE:
      return moduleList;
    case STEP_OPEN:
      // A module with its own pages is judged by its current page; without pages, the source
      // itself has to be valid.
      return modulePages > 0 ? pageValid : sourceValid;
    case STEP_FIELDS:
      return sourceValid;
    default:
      return true;
  }
}

// Advanced users see every control. For the others, ids 105 to 108 disappear when both low bits of
// moduleFixed are set; one bit alone, such as 1, still shows them. The two later groups need their
// moduleFixed bit clear and their pageFlags bit set.
bool FieldControlShown(UINT id, int userMode, DWORD moduleFixed, DWORD pageFlags) {
  if (IsAdvanced(userMode)) return true;
  if (id >= 105 && id <= 108) return (moduleFixed & 3) != 3;
  if (id >= 114 && id <= 118) return false;
  if (id >= 122 && id <= 125) return !(moduleFixed & 8) && (pageFlags & 1);
  if (id >= 126 && id <= 129) return !(moduleFixed & 4) && (pageFlags & 2);
  return true;
}

// Returns false when the module is unchanged, leaving the entry as it is. Switching back to the
// backup's module restores the backup's settings; any other module starts with an empty
// connection, since the old text was meant for a different module.
bool TakeModule(iDataSource &entry, const iDataSource &backup, REFCLSID clsid) {
  if (IsEqualGuid(entry.clsid, clsid)) return false;
  if (IsEqualGuid(backup.clsid, clsid) && &backup != &entry)
    entry.CopyFrom(static_cast<IDataSourceTerm *>(const_cast<iDataSource *>(&backup)));
  else
    entry.SetConnection(u"");
  entry.clsid = clsid;
  return true;
}

// Switching on just sets the bit and leaves the column and names alone. A switch that is not
// offered counts as off, so leftover field, value and column are wiped along with the bit.
void ReadProhibitedSwitch(iDataSource &entry, bool target, bool offered, bool checked) {
  const DWORD bit = target ? 2 : 1;
  if (offered && checked) {
    entry.fieldUse |= bit;
    return;
  }
  entry.SetField(target ? iDataSource::F_PROH : iDataSource::F_PROH_SRC, u"");
  entry.SetField(target ? iDataSource::F_PROHV : iDataSource::F_PROHV_SRC, u"");
  (target ? entry.targetProhibitedColumn : entry.sourceProhibitedColumn) = -1;
  entry.fieldUse &= ~bit;
}

bool EntryValid(const iDataSource &entry, bool languagesMayStayUnset) {
  static const GUID kNone{};
  if (IsEqualGuid(entry.clsid, kNone)) return false;
  // Column -1 means not assigned; column 0 is a valid first column.
  if (entry.sourceColumn == -1 || entry.targetColumn == -1) return false;
  return languagesMayStayUnset || (entry.sLCID != 0 && entry.tLCID != 0);
}

std::vector<STEP_ANCHOR> StepAnchors(UINT step) {
  switch (step) {
    case STEP_OPEN:
      return {{103, 5}, {104, 4}};
    case STEP_FIELDS:
      return {{105, 0x41}, {106, 0x41}, {115, 0x41}, {116, 0x41}, {107, 0x14}, {108, 0x14},
              {117, 0x14}, {118, 0x14}, {114, 5},    {121, 5},    {123, 5},    {125, 5},
              {126, 5},    {129, 5},    {120, 1}};
    case STEP_MODULE_LIST:
      return {{113, 15}};
    case STEP_LANGUAGES:
      return {{601, 0x41}, {602, 0x41}, {603, 0x14}, {604, 0x14}};
    default:
      return {};
  }
}

// Each choice keeps the module's index in the full list, because skipping word lists shifts
// positions. If module 1 of three is skipped, the second choice still carries 2.
std::vector<MODULE_CHOICE> ModuleChoices(const CExchangeList &modules, bool withWordLists) {
  std::vector<MODULE_CHOICE> choices;
  tArr<WCHAR> title;
  for (UINT i = 0; i < modules.Count(); ++i) {
    IExchangeData *module = modules.Module(i);
    if (!withWordLists && IsWordListModule(module)) continue;
    ModuleTitleOf(module, title);
    choices.push_back({i, title.Count() ? std::u16string(title.Items()) : std::u16string()});
  }
  return choices;
}

namespace {
void FillModules(HWND control, bool listBox, const CExchangeList &modules, REFCLSID clsid) {
  if (!control) return;
  const UINT reset = listBox ? LB_RESETCONTENT : CB_RESETCONTENT;
  const UINT add = listBox ? LB_ADDSTRING : CB_ADDSTRING;
  const UINT data = listBox ? LB_SETITEMDATA : CB_SETITEMDATA;
  const UINT select = listBox ? LB_SETCURSEL : CB_SETCURSEL;
  SendMessageW(control, reset, 0, 0);
  LRESULT chosen = -1;
  // The combo box offers word list modules too, the list box leaves them out. A word list module
  // chosen in the combo therefore leaves the list box without a selection.
  for (const MODULE_CHOICE &choice : ModuleChoices(modules, !listBox)) {
    LRESULT item = SendMessageW(control, add, 0, reinterpret_cast<LPARAM>(choice.title.c_str()));
    if (item < 0) continue;
    SendMessageW(control, data, static_cast<WPARAM>(item), static_cast<LPARAM>(choice.module));
    if (IsEqualGuid(modules.ClassId(choice.module), clsid)) chosen = item;
  }
  // When no row matched, chosen is still -1, which clears the selection in both kinds of control.
  SendMessageW(control, select, static_cast<WPARAM>(chosen), 0);
}
}  // namespace

void FillModuleControls(HWND combo, HWND list, const CExchangeList &modules, REFCLSID clsid) {
  FillModules(combo, false, modules, clsid);
  FillModules(list, true, modules, clsid);
}

// Returns the item data of the selected row, not its position. A missing control, no selection and
// item data of -1 all come back as -1.
int SelectedModule(HWND control, bool listBox) {
  if (!control) return -1;
  LRESULT item = SendMessageW(control, listBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
  if (item < 0) return -1;
  LRESULT module = SendMessageW(control, listBox ? LB_GETITEMDATA : CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
  return module < 0 ? -1 : static_cast<int>(module);
}

// Asks for names by rising index until the call stops returning S_OK; the upper limit ends the
// loop for a set that never does. The caller keeps ownership of set.
std::vector<std::u16string> FieldNames(IRecordSetQV *set) {
  std::vector<std::u16string> names;
  if (!set) return names;
  iMallocHeap *heap = new iMallocHeap;
  for (LONG i = 0; i <= 100000; ++i) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (set->GetFieldName(i, heap, &text, &length) != S_OK) {
      if (text) heap->Free(text);
      break;
    }
    // A null name is kept as an empty string, since dropping it would shift every later index away
    // from its column number.
    names.emplace_back(text ? text : u"");
    if (text) heap->Free(text);
  }
  heap->Release();
  return names;
}

// A null fields pointer leaves the combo empty and disabled. Otherwise the first row stands for no
// field, with item data -1, and is selected unless a field matches. It does not count as listed,
// so a combo holding nothing else is disabled.
void FillFieldCombo(HWND combo, const std::vector<std::u16string> *fields, const WCHAR *none, int column,
                    const WCHAR *name, const std::vector<int> &usedElsewhere) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int listed = 0;
  LRESULT chosen = -1;
  if (fields) {
    LRESULT first = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none ? none : u""));
    if (first >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(first), static_cast<LPARAM>(-1));
    chosen = first;
    const std::u16string wanted = name ? name : u"";
    for (size_t i = 0; i < fields->size(); ++i) {
      const int index = static_cast<int>(i);
      // Fields taken by other combos are hidden, but this combo's own column stays. With fields A,
      // B, C, column 2 and usedElsewhere {0, 2}, the rows are the empty choice, B and C, with C
      // selected.
      if (index != column && std::find(usedElsewhere.begin(), usedElsewhere.end(), index) != usedElsewhere.end())
        continue;
      LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((*fields)[i].c_str()));
      if (item < 0) continue;
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(index));
      ++listed;
      // The name decides only while column is -1; a known column number wins over it.
      if (column == index || (column == -1 && !wanted.empty() && (*fields)[i] == wanted)) chosen = item;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  EnableWindow(combo, listed > 0);
}

int ReadFieldCombo(HWND combo, const std::vector<std::u16string> &fields, std::u16string &name) {
  name.clear();
  int column = SelectedModule(combo, false);  // the selection's item data, -1 for none
  // The bounds check covers a combo filled from a longer field list than the one passed now; name
  // stays empty then.
  if (column < 0 || static_cast<size_t>(column) >= fields.size()) return -1;
  name = fields[static_cast<size_t>(column)];
  return column;
}

void FillLanguageCombo(HWND combo, const WCHAR *allLanguages, const std::vector<LONG> *projectLanguages, LONG current,
                       bMultiLangModule &texts) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  LRESULT chosen = -1;
  auto add = [&](const WCHAR *name, LONG language) {
    LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (item < 0) return;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(language));
    if (language == current) chosen = item;
  };
  add(allLanguages ? allLanguages : u"", 0);
  WCHAR name[256];
  // Writes into the shared name buffer, so add must use it before the next call. False means the
  // system has no name for that id, and the language is left out.
  auto named = [&](LONG language) {
    name[0] = 0;
    return texts.GetLocaleInfo(static_cast<LCID>(language), LOCALE_SLANGUAGE, name, 256, nullptr) > 0 && name[0];
  };
  if (projectLanguages) {
    std::vector<LONG> seen;
    for (LONG language : *projectLanguages) {
      if (language == 0 || std::find(seen.begin(), seen.end(), language) != seen.end()) continue;
      seen.push_back(language);
      if (!named(language)) continue;
      add(name, language);
    }
  } else {
    // Without project languages, every primary and sublanguage pair is tried: 1022 * 31 = 31682
    // lookups. The sublanguage sits above the 10 primary bits, so primary 7 with sub 1 gives 1031.
    for (WORD primary = 1; primary <= 1022; ++primary)
      for (WORD sub = 1; sub <= 31; ++sub) {
        const LONG language = MAKELANGID(primary, sub);
        if (named(language)) add(name, language);
      }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// Returns 0 when nothing is selected, the same value as the row for all languages.
LONG SelectedLanguage(HWND combo) {
  if (!combo) return 0;
  LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item < 0) return 0;
  LRESULT language = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
  return language < 0 ? 0 : static_cast<LONG>(language);
}

// Collects distinct, non-empty values in order of first appearance. Each text is copied on the
// spot, so its buffer can be freed or its table released right after.
std::vector<std::u16string> FieldValues(IRecordSetQV *set, int column) {
  std::vector<std::u16string> values;
  if (!set || column < 0) return values;
  auto take = [&](const WCHAR *text) {
    if (!text || !*text) return;
    std::u16string value(text);
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
  };
  ITableDataW *table = nullptr;
  // A set that also offers ITableDataW is read by cell, which leaves its record position alone.
  // The fallback below rewinds to the start and moves through the records.
  if (set->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)) == S_OK && table) {
    int columns = 0, rows = 0;
    if (table->GetSize(&columns, &rows) == S_OK && column < columns)
      for (int row = 0; row < rows; ++row) take(table->GetText(column, row));
    table->Release();
    return values;
  }
  if (set->MoveTo(0) != S_OK) return values;
  iMallocHeap *heap = new iMallocHeap;
  IRecordQV *record = nullptr;
  while (set->GetNextRecord(&record) == S_OK && record) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (record->GetValue(column, heap, &text, &length) == S_OK) take(text);
    if (text) heap->Free(text);
    record->Release();
    // Cleared so that the loop test cannot see the record just released if the next call leaves
    // the pointer unset.
    record = nullptr;
  }
  heap->Release();
  return values;
}

// Rows carry no item data here, since the text is the value. A current value missing from the list
// leaves nothing selected.
void FillValueCombo(HWND combo, const std::vector<std::u16string> &values, const WCHAR *current, bool enabled) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  LRESULT chosen = -1;
  const std::u16string wanted = current ? current : u"";
  for (const std::u16string &value : values) {
    LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
    if (item >= 0 && value == wanted) chosen = item;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  EnableWindow(combo, enabled);
}

// Tests the entry by really opening its source and releasing the result at once, so each call
// costs a full open.
bool SourceValid(iDataSource &entry, const CExchangeList &modules) {
  IExchangeData *module = modules.Find(entry.clsid);
  if (!module || !*entry.Connection()) return false;
  IRecordSetQV *set = nullptr;
  if (module->OpenSource(entry.OpenText().c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&set)) != S_OK || !set)
    return false;
  set->Release();
  return true;
}

bool ChooseEntrySource(iDataSource &entry, const CExchangeList &modules, HWND owner) {
  IExchangeData *module = modules.Find(entry.clsid);
  if (!module) return false;
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  const HRESULT hr = module->ChooseSource(owner, heap, entry.Connection(), &text, &length);
  const bool taken = hr == S_OK && text;
  // The entry changes only on S_OK with a text, so a cancelled or failed choice keeps the old
  // connection. The text has to be handed over before it is freed below.
  if (taken) entry.SetConnection(text);
  if (text) heap->Free(text);
  heap->Release();
  return taken;
}

}  // namespace entrypage
