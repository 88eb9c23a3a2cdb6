// The exporter's page (dialog 202): term columns with their languages, descriptive fields
// and the identifier column, edited through the exporter's model operations only.
#include <new>
#include <win32/controls.h>
#include <win32/user.h>
#include "export.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"

namespace {

// Shows the export definitions in dialog 202 and turns control events into model calls. The
// column, identifier, langSet and field boxes keep the zero-based column plus one as item data, so
// 0 is free to mean "no column"; the language box keeps the plain LCID. Handlers read the
// selection through Selected and call the model's add, remove and set operations, and Refresh
// rebuilds the boxes from the model while restoring what was selected.
enum : int {
  kColumnBox = 102, kLangSetList = 104, kAddLangSet = 105, kRemoveLangSet = 106, kFieldName = 108,
  kLanguageBox = 110, kFieldList = 112, kAddField = 113, kRemoveField = 114, kIdBox = 116,
};

// Gives 0 when there is no notification header, a value that matches neither of the codes the
// handlers test for.
UINT NotifyCodeOf(LPARAM *lParam) { return lParam && *lParam ? reinterpret_cast<NMHDR *>(*lParam)->code : 0; }

// Item data is attached only if the insert succeeded; a negative return is the box's error code.
int AddItem(HWND box, bool combo, const WCHAR *text, LPARAM data) {
  LRESULT at = SendMessageW(box, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : u""));
  if (at >= 0) SendMessageW(box, combo ? CB_SETITEMDATA : LB_SETITEMDATA, WPARAM(at), data);
  return int(at);
}

// Selects the first item whose data matches. Without a match the selection is cleared rather than
// left where it was, and FillColumns relies on that to notice that a column has gone.
void SelectData(HWND box, bool combo, LPARAM data) {
  LRESULT count = SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(box, combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(i), 0) == data) {
      SendMessageW(box, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  SendMessageW(box, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(-1), 0);
}

// Combo boxes and list boxes use different message numbers for the same operation, so a new combo
// box must be listed here or Selected will send it list box messages.
bool IsCombo(int control) { return control == kColumnBox || control == kLanguageBox || control == kIdBox; }

}  // namespace

MessageMap iTBXExport::map_{};
// The array size is fixed in the class declaration, so adding a handler means raising the 9 there
// as well.
MessageMapEntry iTBXExport::entries_[9] = {
    MapEntry(MessageKey(kColumnBox, WM_NOTIFY), &iTBXExport::OnColumnChosen),
    MapEntry(MessageKey(kLanguageBox, WM_NOTIFY), &iTBXExport::OnLanguageChosen),
    MapEntry(MessageKey(kIdBox, WM_NOTIFY), &iTBXExport::OnIdChosen),
    MapEntry(MessageKey(kLangSetList, WM_NOTIFY), &iTBXExport::OnLangSetChosen),
    MapEntry(MessageKey(kFieldList, WM_NOTIFY), &iTBXExport::OnFieldChosen),
    MapEntry(MessageKey(kAddLangSet, WM_COMMAND), &iTBXExport::OnAddLangSet),
    MapEntry(MessageKey(kRemoveLangSet, WM_COMMAND), &iTBXExport::OnRemoveLangSet),
    MapEntry(MessageKey(kAddField, WM_COMMAND), &iTBXExport::OnAddField),
    MapEntry(MessageKey(kRemoveField, WM_COMMAND), &iTBXExport::OnRemoveField),
};

HRESULT iTBXExport::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // These two interfaces are answered here by an explicit cast and counted by the AddRef at the
  // end; the other branches return a base class's answer without adding a reference here.
  if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv)
    return S_OK;
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

bool iTBXExport::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iTBXExport::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TbxTexts().LoadDialogTemplate(IDD_TBX_EXPORT_PAGE, &n);
  // The size is reported as 0 when the resource is not found, so size and pointer agree.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iTBXExport::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, TbxText(IDS_TBX_EXPORT_TITLE), capacity);
}

int iTBXExport::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// S_FALSE is still a success code, so a caller has to compare with S_OK; SUCCEEDED would accept an
// empty definition list.
HRESULT iTBXExport::Validate() { return langSets.empty() ? S_FALSE : S_OK; }

const std::vector<std::pair<std::u16string, LCID>> &iTBXExport::Languages() {
  static const std::vector<std::pair<std::u16string, LCID>> languages = [] {
    std::vector<std::pair<std::u16string, LCID>> found;
    // Tries each primary and sublanguage pair in these ranges and keeps those with a name. Primary
    // 9 with sublanguage 1 gives 9 | (1 << 10) = 0x409. That is 1022 * 31 = 31682 lookups, which
    // is why the result is kept in a static.
    for (LCID primary = 1; primary <= 1022; ++primary)
      for (LCID sub = 1; sub <= 31; ++sub) {
        LCID lcid = primary | (sub << 10);
        WCHAR name[256] = {};
        if (TbxTexts().GetLocaleInfo(lcid, LOCALE_SLANGUAGE, name, 256, nullptr) > 0 && name[0])
          found.emplace_back(name, lcid);
      }
    return found;
  }();
  return languages;
}

// Returns the zero-based column of the selected item: data 3 means column 2. Both an empty
// selection and an item with data 0 give -1. Not usable for the language box, whose data is an
// LCID without the added one.
int iTBXExport::Selected(int control) {
  HWND box = GetDlgItem(hwnd, control);
  bool combo = IsCombo(control);
  LRESULT at = SendMessageW(box, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (at < 0) return -1;
  return int(SendMessageW(box, combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(at), 0)) - 1;
}

// The pointer leads into langSets, so it must not be kept across a call that adds or removes
// definitions.
const iTBXExport::LangSet *iTBXExport::DefinitionOf(int column) const {
  for (const auto &definition : langSets)
    if (definition.column == column) return &definition;
  return nullptr;
}

void iTBXExport::FillLanguages() {
  HWND box = GetDlgItem(hwnd, kLanguageBox);
  // Redrawing is off during the fill, so the box is not repainted for each of the many languages.
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (const auto &[name, lcid] : Languages()) AddItem(box, true, name.c_str(), LPARAM(lcid));
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);
}

// Offers only columns that have no role yet. The select argument is a column plus one, and 0 asks
// for the first item.
void iTBXExport::FillColumns(int select) {
  HWND box = GetDlgItem(hwnd, kColumnBox);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  if (source) {
    for (int c = 0; c < ColumnCount(); ++c)
      if (columnFlags[size_t(c)] == 0) AddItem(box, true, source->GetColumnTitle(c), c + 1);
    if (select > 0) SelectData(box, true, select);
    // The wanted column may have been given a role and so be absent from the list; the first free
    // column is then chosen instead.
    if (select <= 0 || SendMessageW(box, CB_GETCURSEL, 0, 0) < 0) SendMessageW(box, CB_SETCURSEL, 0, 0);
    int chosen = Selected(kColumnBox);
    // The field name box is reset to the title of the chosen column, which replaces text typed
    // there.
    SetDlgItemTextW(hwnd, kFieldName, chosen >= 0 ? source->GetColumnTitle(chosen) : u"");
  }
  EnableWindow(box, SendMessageW(box, CB_GETCOUNT, 0, 0) > 0);
}

// Lists the free columns and the present identifier column. The automatic entry carries data 0, so
// idColumn + 1 selects it when idColumn is -1.
void iTBXExport::FillIds(int select) {
  HWND box = GetDlgItem(hwnd, kIdBox);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  if (!source) return;
  AddItem(box, true, TbxText(IDS_TBX_AUTO_ID), 0);
  for (int c = 0; c < ColumnCount(); ++c)
    if (columnFlags[size_t(c)] == 0 || columnFlags[size_t(c)] == kIdColumn)
      AddItem(box, true, source->GetColumnTitle(c), c + 1);
  SelectData(box, true, select);
}

void iTBXExport::FillLangSets(int select) {
  HWND box = GetDlgItem(hwnd, kLangSetList);
  SendMessageW(box, LB_RESETCONTENT, 0, 0);
  if (source) {
    for (const auto &definition : langSets) {
      // The title is tested first because a u16string cannot be built from a null pointer.
      std::u16string text = source->GetColumnTitle(definition.column) ? source->GetColumnTitle(definition.column) : u"";
      WCHAR code[32] = {};
      if (TbxTexts().GetLocaleInfo(definition.lcid, 0x20001, code, 32, u"") > 0 && code[0])
        text += u" (" + std::u16string(code) + u")";
      AddItem(box, false, text.c_str(), definition.column + 1);
    }
    SelectData(box, false, select);
  }
  // The field list depends on the selected langSet, so it is refilled after the selection is set;
  // with no selection this empties it.
  FillFields(Selected(kLangSetList), -1);
}

// Unlike the other fill methods, select is a zero-based column here. With -1 the search is for
// data 0, which no field item has, so nothing stays selected.
void iTBXExport::FillFields(int langSetColumn, int select) {
  HWND box = GetDlgItem(hwnd, kFieldList);
  SendMessageW(box, LB_RESETCONTENT, 0, 0);
  const LangSet *definition = source && langSetColumn >= 0 ? DefinitionOf(langSetColumn) : nullptr;
  if (!definition) return;
  for (const auto &field : definition->fields) {
    std::u16string text = source->GetColumnTitle(field.column) ? source->GetColumnTitle(field.column) : u"";
    if (field.named) text += u" '" + field.name + u"'";
    AddItem(box, false, text.c_str(), field.column + 1);
  }
  SelectData(box, false, select + 1);
}

void iTBXExport::UpdateStates() {
  if (!hwnd) return;
  bool column = SendMessageW(GetDlgItem(hwnd, kColumnBox), CB_GETCURSEL, 0, 0) >= 0;
  bool language = SendMessageW(GetDlgItem(hwnd, kLanguageBox), CB_GETCURSEL, 0, 0) >= 0;
  // A field can be added only if both selections are real columns of the current table, hence the
  // range check on top of the test for -1.
  auto valid = [&](int c) { return c >= 0 && c < ColumnCount(); };
  EnableWindow(GetDlgItem(hwnd, kAddLangSet), column && language);
  EnableWindow(GetDlgItem(hwnd, kRemoveLangSet), Selected(kLangSetList) >= 0);
  EnableWindow(GetDlgItem(hwnd, kAddField), valid(Selected(kColumnBox)) && valid(Selected(kLangSetList)));
  EnableWindow(GetDlgItem(hwnd, kRemoveField), valid(Selected(kFieldList)));
}

// Brings the page in line with the model. A positive select is the column, plus one, to choose in
// the column box; otherwise the present choice is kept if it is still free. Does nothing while the
// page has no window.
void iTBXExport::Refresh(int select) {
  if (!hwnd || !IsWindow(hwnd)) return;
  int column = select > 0 ? select : Selected(kColumnBox) + 1;
  // Selections must be read before the boxes are refilled, since resetting a box loses them. The
  // field stays zero-based because FillFields adds the one itself.
  int langSet = Selected(kLangSetList) + 1, field = Selected(kFieldList);
  FillColumns(column);
  FillIds(idColumn + 1);
  FillLangSets(langSet);
  // FillLangSets has already filled this list but with no selection; the second fill restores the
  // selected field.
  FillFields(Selected(kLangSetList), field);
  UpdateStates();
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_VALIDATE);
}

void iTBXExport::FillControls(HWND) {
  FillLanguages();
  FillColumns(0);
  FillIds(idColumn + 1);
  FillLangSets(0);
  // Must come last, since button states are derived from the selections made above. No language is
  // selected by the fill, so adding a langSet waits for the user's choice.
  UpdateStates();
}

// The handlers pass changes to the model as they happen, so there are no control values left to
// collect here.
void iTBXExport::ReadControls(HWND) { UpdateStates(); }

void iTBXExport::OnColumnChosen(WPARAM *, LPARAM *lParam) {
  if (NotifyCodeOf(lParam) != CBN_SELENDOK) return;
  int chosen = Selected(kColumnBox);
  if (source) SetDlgItemTextW(hwnd, kFieldName, chosen >= 0 ? source->GetColumnTitle(chosen) : u"");
  UpdateStates();
}

void iTBXExport::OnLanguageChosen(WPARAM *, LPARAM *lParam) {
  if (NotifyCodeOf(lParam) == CBN_SELENDOK) UpdateStates();
}

void iTBXExport::OnIdChosen(WPARAM *, LPARAM *lParam) {
  if (NotifyCodeOf(lParam) != CBN_SELENDOK) return;
  // The automatic entry arrives as -1, the same value idColumn starts with.
  SetIdColumn(Selected(kIdBox));
  UpdateStates();
}

void iTBXExport::OnLangSetChosen(WPARAM *, LPARAM *lParam) {
  if (NotifyCodeOf(lParam) != LBN_SELCHANGE) return;
  int column = Selected(kLangSetList);
  if (const LangSet *definition = source ? DefinitionOf(column) : nullptr) {
    // The language box follows the selected definition, so a langSet added next starts from the
    // same language.
    SelectData(GetDlgItem(hwnd, kLanguageBox), true, LPARAM(definition->lcid));
    FillFields(column, -1);
  }
  UpdateStates();
}

void iTBXExport::OnFieldChosen(WPARAM *, LPARAM *lParam) {
  if (NotifyCodeOf(lParam) == LBN_SELCHANGE) UpdateStates();
}

void iTBXExport::OnAddLangSet(WPARAM *, LPARAM *) {
  Guarded([&]() -> HRESULT {
    int column = Selected(kColumnBox);
    HWND languages = GetDlgItem(hwnd, kLanguageBox);
    LRESULT at = SendMessageW(languages, CB_GETCURSEL, 0, 0);
    // The LCID is read directly because Selected would subtract one from it.
    if (column >= 0 && at >= 0) AddLangSet(column, LCID(SendMessageW(languages, CB_GETITEMDATA, WPARAM(at), 0)));
    return S_OK;
  });
}

void iTBXExport::OnRemoveLangSet(WPARAM *, LPARAM *) {
  int column = Selected(kLangSetList);
  if (column >= 0) RemoveLangSet(column);
}

void iTBXExport::OnAddField(WPARAM *, LPARAM *) {
  Guarded([&]() -> HRESULT {
    int column = Selected(kColumnBox), langSet = Selected(kLangSetList);
    if (column < 0 || langSet < 0) return S_FALSE;
    int length = GetWindowTextLengthW(GetDlgItem(hwnd, kFieldName));
    // The extra room holds the terminator. For "abc" the length is 3 and the buffer 7 characters;
    // the resize below cuts it back to the 3 characters before the first null.
    std::u16string name(size_t(length) + 4, u'\0');
    GetDlgItemTextW(hwnd, kFieldName, name.data(), length + 4);
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    AddField(langSet, column, name.c_str());
    return S_OK;
  });
}

void iTBXExport::OnRemoveField(WPARAM *, LPARAM *) {
  // A field is identified by its langSet's column together with its own, so both selections are
  // needed.
  int field = Selected(kFieldList), langSet = Selected(kLangSetList);
  if (field >= 0 && langSet >= 0) RemoveField(langSet, field);
}
