// The rules of a term book entry's own page ("idatasource") that do not need its window: the
// steps of its two layouts and the moves between them, when a step is complete, which field
// controls a user mode shows, the choice of another module and the prohibited-term switches.
#pragma once
#include <string>
#include <vector>
#include <win32/types.h>

struct IRecordSetQV;
class CExchangeList;
class bMultiLangModule;
class iDataSource;

namespace entrypage {

enum : UINT {
  STEP_MODULE = 2001,      // combo box of all modules (section layout)
  STEP_OPEN = 2002,        // connection text and "..."
  STEP_FIELDS = 2003,
  STEP_MODULE_LIST = 2004,  // list of the modules (step-by-step layout)
  STEP_MODULE_PAGES = 2005,
  STEP_LANGUAGES = 2006,
};

// User modes 4 to 99 are advanced.
bool IsAdvanced(int userMode);

// The steps: the section layout 2001, 2002 (2005 while module pages exist), 2003 and 2006
// unless the user mode is 0; the step-by-step layout 2004, 2005, 2002, 2003 and 2006 in an
// advanced user mode.
std::vector<UINT> BuildSteps(bool stepByStep, bool modulePages, int userMode);

// Where the step-by-step layout stands and what it may enter.
struct STEP_STATE {
  std::vector<UINT> steps;
  int current = 0;       // index into steps
  int modulePage = 0;    // current module page inside 2002/2005
  int modulePages = 0;   // module pages embedded
  int userMode = 0;
  bool moduleList = true;  // the module list exists
  bool sourceValid = false;
  // The step actually shown for a step id: 2002 as 2005 while module pages exist and
  // 2005 as 2002 without them.
  UINT Shown(UINT step) const;
  UINT Current() const { return current >= 0 && current < int(steps.size()) ? Shown(steps[current]) : 0; }
  bool CanEnter(UINT step) const;
  // Next and Prev as the frame's buttons do them; false when nothing moved.
  bool Next();
  bool Prev();
  bool CanNext() const;
  bool CanPrev() const;

 private:
  int IndexOf(UINT step) const;
  bool Enter(int index);
  bool InModuleStep() const;
};

// Whether a step is complete: 2001 needs the module list; 2002 the first module page's
// validation (pageValid) or, without module pages, a valid source; 2003 a valid source;
// the others always.
bool StepComplete(UINT step, bool moduleList, int modulePages, bool pageValid, bool sourceValid);

// Shown state of a field control outside an advanced user mode (every control in one).
// moduleFixed is the entry's module-fixed bit set, pageFlags its offered prohibited sides
// (1 target, 2 source).
bool FieldControlShown(UINT id, int userMode, DWORD moduleFixed, DWORD pageFlags);

// The entry takes another module: from the backup when the backup was taken for that
// module, else with an empty connection text; the entry's class id becomes clsid.
// false when the class id is the entry's already.
bool TakeModule(iDataSource &entry, const iDataSource &backup, REFCLSID clsid);

// A prohibited-term check box read back (target side when target): the field-use bit
// follows it; unchecked, or not offered, empties that side's field and value.
void ReadProhibitedSwitch(iDataSource &entry, bool target, bool offered, bool checked);

// The page's validation: a module chosen, both term columns set and, unless languages may
// stay unset, both languages chosen.
bool EntryValid(const iDataSource &entry, bool languagesMayStayUnset);

// A control the step-by-step layout's resize handler moves, with its anchor flags (1 left,
// 2 top, 4 right, 8 bottom; 0x10 and 0x40 let the left and the right edge follow the width
// in proportion).
struct STEP_ANCHOR {
  UINT id;
  UINT flags;
};

// The controls registered for a step; none for 2005 (its module pages are placed when the
// step is entered), 2001 and unknown steps.
std::vector<STEP_ANCHOR> StepAnchors(UINT step);

// The source without module pages: the entry's module exists, its connection text is not
// empty and the source opens for IRecordSetQV (released at once).
bool SourceValid(iDataSource &entry, const CExchangeList &modules);

// The "..." button: the module's ChooseSource over owner with the current connection text;
// on 0 the text it gives replaces the connection (and is freed). true when it did; any
// other answer, or no module, changes nothing.
bool ChooseEntrySource(iDataSource &entry, const CExchangeList &modules, HWND owner);

// A module offered by the page's module lists: its index in the module list and its title.
struct MODULE_CHOICE {
  UINT module;
  std::u16string title;
};

// The modules in module order: every one (combo box 102), or only those that are no
// word-list learning modules (list box 113).
std::vector<MODULE_CHOICE> ModuleChoices(const CExchangeList &modules, bool withWordLists);

// Fills combo box 102 and list box 113 (either may be null) with their modules, each item's
// data its module index, and selects the module of class id clsid (none when missing).
void FillModuleControls(HWND combo, HWND list, const CExchangeList &modules, REFCLSID clsid);

// The module index of the item selected in the combo box or list box; -1 for none.
int SelectedModule(HWND control, bool listBox);

// The record set's field names in index order, up to the first GetFieldName that fails.
std::vector<std::u16string> FieldNames(IRecordSetQV *set);

// Fills a field combo box: the item `none` (data -1), then the fields with their index as
// data, leaving out the indexes in usedElsewhere (the other mappings outside an advanced
// user mode); selects column or, when it is -1, the field named name. Without a record set
// (fields null) the box stays empty; either way it is disabled when it lists no field.
void FillFieldCombo(HWND combo, const std::vector<std::u16string> *fields, const WCHAR *none, int column,
                    const WCHAR *name, const std::vector<int> &usedElsewhere);

// The column of the selection (-1 for none or "none") and its field name (empty for -1).
int ReadFieldCombo(HWND combo, const std::vector<std::u16string> &fields, std::u16string &name);

// Fills a language combo box: the item allLanguages (data 0), then the project's languages
// (each once) or, without a project list, every language identifier whose name the system
// knows (primary languages 1-1022, sublanguages 1-31), each with its identifier as data;
// selects current (nothing when it is not listed).
void FillLanguageCombo(HWND combo, const WCHAR *allLanguages, const std::vector<LONG> *projectLanguages, LONG current,
                       bMultiLangModule &texts);

// The distinct non-empty values of a field over all records, in the order first met:
// through the record set's ITableDataW column when it answers that, else record by record
// from record 0. Empty for a missing set or a column of -1.
std::vector<std::u16string> FieldValues(IRecordSetQV *set, int column);

// Fills a prohibited-value combo box with the values and selects current; enabled as given.
void FillValueCombo(HWND combo, const std::vector<std::u16string> &values, const WCHAR *current, bool enabled);

// The language of the selection; 0 when none.
LONG SelectedLanguage(HWND combo);

}  // namespace entrypage
