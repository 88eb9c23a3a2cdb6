// CNewLang: the new-language dialog, its filter and the system language list.
#include "newlang.h"

#include <algorithm>
#include <win32/controls.h>
#include "lang/multilang.h"
#include "langdb.h"
#include "parsetable.h"
#include "windows/proppage.h"

// ---- the filter ----

CFillNotExistingLanguages::CFillNotExistingLanguages(iParseTable *language) {
  // Without a language object the list stays empty, and Accept then lets every language through.
  if (!language) return;
  ULONG count = language->GetLanguageCount();
  lcids.reserve(count);
  for (ULONG i = 0; i < count; ++i) lcids.push_back(language->GetLanguageLcid(static_cast<int>(i)));
  // Accept searches by bisection, which needs the numbers in ascending order.
  std::sort(lcids.begin(), lcids.end());
}

// Answers 1 for a language the database does not have yet and 0 for one it already lists, so the
// combo offers only languages that can be added.
int CFillNotExistingLanguages::Accept(LCID lcid) {
  return std::binary_search(lcids.begin(), lcids.end(), lcid) ? 0 : 1;
}

// ---- the system language list ----

int FillSystemLanguages(HWND combo, vFillLang *filter, LANGID select) {
  if (!combo) return 0;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (UINT primary = 1; primary <= 1022; ++primary) {
    for (UINT sub = 1; sub <= 31; ++sub) {
      // A LANGID keeps the primary language in its low 10 bits and the sublanguage above them,
      // hence the factor 1024: primary 9 with sub 1 gives 9 + 1024 = 1033, English (United
      // States).
      auto langid = static_cast<LANGID>(primary + sub * 1024);
      if (filter && !filter->Accept(langid)) continue;
      WCHAR name[256] = {};
      // Most combinations name no language; those without a name are skipped.
      if (LanguageTexts().GetLocaleInfo(langid, LOCALE_SLANGUAGE, name, 256, nullptr) <= 0 || !name[0]) continue;
      LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      if (index < 0) continue;
      // The identifier goes to the index CB_ADDSTRING returned, so it stays with its name even
      // when the combo sorts its entries. Later lookups rely on this item data, not on the
      // position.
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), langid);
    }
  }
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  // With select 0, or a language that was filtered out, chosen stays -1, and CB_SETCURSEL with -1
  // clears the selection.
  int chosen = -1;
  for (int i = 0; i < count; ++i)
    if (select && static_cast<LANGID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == select) chosen = i;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  return count;
}

LANGID SelectedSystemLanguage(HWND combo) {
  if (!combo) return 0;
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative value when nothing is selected; the 0 returned then means no
  // language, and WriteStates keeps OK disabled for it.
  if (index < 0) return 0;
  return static_cast<LANGID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// ---- the dialog ----

MessageMap CNewLang::map_{};
// The list and the two edit fields are keyed on WM_NOTIFY, and their handlers read CBN_SELENDOK or
// EN_CHANGE from the header's code; the check box is keyed on WM_COMMAND.
MessageMapEntry CNewLang::entries_[4] = {
    MapEntry(MessageKey(kList, WM_NOTIFY), &CNewLang::OnListChosen),
    MapEntry(MessageKey(kUserDefined, WM_COMMAND), &CNewLang::OnUserDefined),
    MapEntry(MessageKey(kNumber, WM_NOTIFY), &CNewLang::OnNumberChanged),
    MapEntry(MessageKey(kName, WM_NOTIFY), &CNewLang::OnNameChanged),
};

CNewLang::CNewLang(iParseTable *languageObject) : language(languageObject) {
  LinkMessageMap(map_, entries_);
  if (language) {
    // The dialog holds its own reference to the language object until the destructor releases it.
    language->AddRef();
    RefreshUserMode(&userMode, static_cast<IParseTable *>(language));
  }
}

CNewLang::~CNewLang() {
  if (language) language->Release();
}

int CNewLang::DoModal(HWND owner) {
  DWORD size = 0;
  const void *found = LanguageTexts().LoadDialogTemplate(kTemplate, &size);
  if (!found) return 0;
  return DoModalIndirect(static_cast<const DLGTEMPLATE *>(found), owner);
}

void CNewLang::OnInitDialog() {
  bDlg::OnInitDialog();
  CFillNotExistingLanguages filter(language);
  FillSystemLanguages(GetDlgItem(hwnd, kList), &filter, 0);
  SendDlgItemMessageW(hwnd, kList, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  WriteStates();
}

// Brings the controls in line with flags, lcid and name; each handler changes those fields first
// and then calls this. Setting an edit's text sends EN_CHANGE at once, so writing stays true
// throughout and the edit handlers ignore changes made here.
void CNewLang::WriteStates() {
  writing = true;
  bool user = AdvancedMode() && (flags & 1);
  ShowWindow(GetDlgItem(hwnd, kUserDefined), AdvancedMode() ? SW_SHOWNA : SW_HIDE);
  CheckDlgButton(hwnd, kUserDefined, (flags & 1) ? BST_CHECKED : BST_UNCHECKED);
  for (int id : {int(kNumber), int(kNameLabel), int(kName)}) ShowWindow(GetDlgItem(hwnd, id), user ? SW_SHOWNA : SW_HIDE);
  if (user) {
    BOOL read = FALSE;
    UINT shown = GetDlgItemInt(hwnd, kNumber, &read, FALSE);
    // The field is written only when it differs from lcid, so typing 1033 is not replaced under
    // the caret. An emptied field does not read as a number and is filled with 0.
    if (!read || shown != lcid) SetDlgItemInt(hwnd, kNumber, lcid, FALSE);
    // One extra character makes room for the terminator; the resize below cuts the text to the
    // characters actually copied.
    std::u16string current(static_cast<size_t>(GetWindowTextLengthW(GetDlgItem(hwnd, kName))) + 1, u'\0');
    current.resize(static_cast<size_t>(GetDlgItemTextW(hwnd, kName, current.data(), static_cast<int>(current.size()))));
    if (current != name) SetDlgItemTextW(hwnd, kName, name.c_str());
  }
  // A number is always required, a name only while the user-defined fields are shown: 1033 picked
  // from the list is enough by itself.
  bool ok = lcid != 0 && (!user || !name.empty());
  EnableWindow(GetDlgItem(hwnd, IDOK), ok);
  writing = false;
}

void CNewLang::OnListChosen(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELENDOK) return;
  lcid = SelectedSystemLanguage(GetDlgItem(hwnd, kList));
  WriteStates();
}

void CNewLang::OnUserDefined(WPARAM *, LPARAM *) {
  // Bit 0 of flags records the user-defined choice; outside advanced mode it is left as it was,
  // and WriteStates restores the check mark from it.
  if (AdvancedMode()) flags = IsDlgButtonChecked(hwnd, kUserDefined) == BST_CHECKED ? flags | 1 : flags & ~1u;
  WriteStates();
}

void CNewLang::OnNumberChanged(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (writing || !header || header->code != EN_CHANGE) return;
  BOOL read = FALSE;
  UINT typed = GetDlgItemInt(hwnd, kNumber, &read, FALSE);
  // Text that is not an unsigned number becomes 0, which disables OK.
  lcid = read ? typed : 0;
  // The matching language of the list, none when the system has no such language.
  HWND combo = GetDlgItem(hwnd, kList);
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int chosen = -1;
  // With lcid 0 the loop does not run and the selection is cleared. A language already in the
  // database finds no entry either, since the filter kept it out of the combo.
  for (int i = 0; i < count && lcid; ++i)
    if (static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == lcid) chosen = i;
  // Selecting by message sends no CBN_SELENDOK, so OnListChosen does not run in turn and the typed
  // number stands.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  WriteStates();
}

void CNewLang::OnNameChanged(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (writing || !header || header->code != EN_CHANGE) return;
  HWND edit = GetDlgItem(hwnd, kName);
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  name = text;
  WriteStates();
}
