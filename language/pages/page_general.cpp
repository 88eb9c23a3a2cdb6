// iParseTable_PageGeneral: the language selection page.
#include "page_general.h"

#include <new>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "broker.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "newlang.h"
#include "page_typography.h"
#include "page_wordbooks.h"
#include "page_wordlists.h"
#include "parsetable.h"
#include "parsetable_pages.h"
#include "format/printparam.h"
#include "streams/safesave.h"

namespace {
const GUID kClassId = {0x14FAA595, 0x816F, 0xD549, {0x9C, 0xBF, 0x13, 0x2D, 0xD6, 0xAB, 0xFB, 0xC8}};
// The same bit serves two separate words: the page's own busy and the busy of its events object.
constexpr DWORD kBusy = 1;

// Sets a busy bit for the scope; the bit's earlier state is restored.
struct BusyScope {
  DWORD &flags;
  // Lets scopes nest: with the bit at 0 the outer scope remembers 0 and sets 1, an inner one
  // remembers 1 and leaves 1, and only the end of the outer scope clears it.
  DWORD before;
  explicit BusyScope(DWORD &bits) : flags(bits), before(bits & kBusy) { flags |= kBusy; }
  // Touches just the busy bit, so other bits changed during the scope keep their new values.
  ~BusyScope() { flags = (flags & ~kBusy) | before; }
  BusyScope(const BusyScope &) = delete;
  BusyScope &operator=(const BusyScope &) = delete;
};

iLangDB *LangDBOf(IUnknown *object) {
  IResolveLanguage *face = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_ILanguageDatabase, reinterpret_cast<void **>(&face))) || !face)
    return nullptr;
  // The cast is unchecked: an object that answers IID_ILanguageDatabase has to be an iLangDB.
  auto *found = static_cast<iLangDB *>(face);
  return found;  // the reference taken by QueryInterface is the caller's
}
}  // namespace

// ---- the view's events ----

HRESULT iParseTable_PageGeneral::MyITreeListEvents::OnUnselect(ITreeListView *, unsigned item) {
  // This is the events object's own flag, not the page's. Without the test, a selection set by the
  // page would come back here as a user's choice and start storing and loading rows.
  if (busy & kBusy) return S_OK;
  // The row being left is stored here, while the shared language object still holds its content.
  // SwitchTo overwrites that object without storing it first.
  if (static_cast<int>(item) == page->currentRow) page->StoreRow(page->currentRow);
  return S_OK;
}

HRESULT iParseTable_PageGeneral::MyITreeListEvents::OnSelectItem(ITreeListView *, unsigned item) {
  if (busy & kBusy) return S_OK;
  // Choosing the current row again does nothing, so its file is not reloaded over values not yet
  // stored.
  if (static_cast<int>(item) != page->currentRow) {
    page->SwitchTo(static_cast<int>(item));
    page->UpdateDeleteButton();
  }
  return S_OK;
}

HRESULT iParseTable_PageGeneral::MyITreeListEvents::OnSelectionChanged(ITreeListView *view, const unsigned *items,
                                                                      unsigned count) {
  if (busy & kBusy) return S_OK;
  if (!count || !items) return E_FAIL;
  // Only the first item of a multiple selection becomes the current row.
  return OnSelectItem(view, items[0]);
}

// ---- the page ----

MessageMap iParseTable_PageGeneral::map_{};
MessageMapEntry iParseTable_PageGeneral::entries_[5] = {
    MapEntry(MessageKey(kDelete, WM_COMMAND), &iParseTable_PageGeneral::DeleteLanguage),
    MapEntry(MessageKey(kNewLanguage, WM_COMMAND), &iParseTable_PageGeneral::NewLanguage),
    MapEntry(MessageKey(kLoad, WM_COMMAND), &iParseTable_PageGeneral::LoadDatabase),
    MapEntry(MessageKey(kSave, WM_COMMAND), &iParseTable_PageGeneral::SaveDatabase),
    MapEntry(WM_DESTROY, &iParseTable_PageGeneral::OnDestroyed),
};

iParseTable_PageGeneral::iParseTable_PageGeneral(iParseTable *languageObject)
    : biPropertyPage(u"parser"), language(languageObject) {
  LinkMessageMap(map_, entries_);
}

// The database, view and drawing object are counted references and are given back here. The
// language object is a borrowed pointer and is left alone.
iParseTable_PageGeneral::~iParseTable_PageGeneral() {
  ReleaseChildren();
  ReleaseView();
  ReleaseInterface(drawing);
  if (database) database->Release();
  database = nullptr;
  if (font) DeleteObject(font);
}

HRESULT iParseTable_PageGeneral::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The base page answers first; the branches below only add what it does not know. The casts
  // matter because each interface is a different base subobject with its own address.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv))) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return QueryHostInterface(riid, ppv);
  else if (IsEqualGuid(riid, IID_ITreeListEvents))
    *ppv = static_cast<ITreeListEvents *>(&events);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Counts the reference for the branches that only set the pointer. The branches that return
  // directly pass the counting on to the function they call. The events object shares the page's
  // count, so this is right for it too.
  AddRef();
  return S_OK;
}

HRESULT iParseTable_PageGeneral::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kClassId;
  return S_OK;
}

HRESULT iParseTable_PageGeneral::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  // The low word is the size of the large icon and the high word that of the small one: 0x00100020
  // asks for 32 and 16 pixels.
  int big = LOWORD(iconSize), little = HIWORD(iconSize);
  if (large) *large = LanguageTexts().LoadIconImage(kTemplate, big, big, 0);
  if (small) *small = LanguageTexts().LoadIconImage(kTemplate, little, little, 0);
  return S_OK;
}

HRESULT iParseTable_PageGeneral::QueryHostInterface(REFIID riid, void **ppv) {
  HRESULT hr = biPropertyPage::QueryHostInterface(riid, ppv);
  if (SUCCEEDED(hr) || !ppv || !IsEqualGuid(riid, IID_IDrawFrame)) return hr;
  // Made on the first request the host cannot meet and kept until the destructor, so later
  // requests reuse the same object.
  if (!drawing && FAILED(ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawing)))) drawing = nullptr;
  if (!drawing) return E_NOINTERFACE;
  return drawing->QueryInterface(riid, ppv);
}

// The caller owns the returned reference and must release it; null means that the host offers no
// profile.
IProfileW *iParseTable_PageGeneral::Profile() {
  IProfileW *profile = nullptr;
  if (FAILED(biPropertyPage::QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) return nullptr;
  return profile;
}

HRESULT iParseTable_PageGeneral::LoadValues() try {
  IProfileW *profile = Profile();
  if (database && profile) database->LoadListThroughProfile(profile);
  if (profile) profile->Release();
  return S_OK;
} catch (...) {
  return E_FAIL;
}

HRESULT iParseTable_PageGeneral::SaveList() {
  if (!database) return S_OK;
  IProfileW *profile = Profile();
  CLangDB &list = database->List();
  const int saved = list.Save(profile, hwnd);
  if (profile) profile->Release();
  // Only 1 counts as saved. Every other result is shown to the user and turned into E_FAIL,
  // whatever its value.
  if (saved == 1) return S_OK;
  ReportFailedSave(list.ListPath(), E_FAIL);
  return E_FAIL;
}

HRESULT iParseTable_PageGeneral::SaveValues() try {
  // The row goes first because StoreRow also updates the short codes in the list, which SaveList
  // then writes. The list is saved even when the row failed, and the row's failure is the one
  // returned. S_FALSE for "nothing stored" is no failure, so the list's result counts then.
  const HRESULT stored = StoreRow(currentRow);
  const HRESULT saved = SaveList();
  return FAILED(stored) ? stored : saved;
} catch (...) {
  return E_FAIL;
}

HRESULT iParseTable_PageGeneral::Apply() try {
  if (hwnd) ReadControls(hwnd);
  // Writes the list only. The language's own settings file is written by StoreRow, which runs in
  // SaveValues and when a row is left.
  return SaveList();
} catch (...) {
  return E_FAIL;
}

void iParseTable_PageGeneral::ReportFailedSave(const std::u16string &path, HRESULT reason) {
  CPrintParam parameters;
  // The path fills {1} and the code {2:08X}, eight hexadecimal digits: E_FAIL appears as
  // 0x80004005.
  parameters.AddString(path.c_str()).AddUInt(static_cast<UINT>(reason));
  String text;
  text.FormatParams(LanguageTexts().GetString(1454, u"The file \"{1}\" could not be saved (0x{2:08X})."), parameters);
  MessageBoxW(hwnd, text.Text(), LanguageTexts().GetString(1452, u"Save changes"), MB_ICONERROR | MB_OK);
}

bool iParseTable_PageGeneral::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iParseTable_PageGeneral::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *found = LanguageTexts().LoadDialogTemplate(kTemplate, &n);
  if (size) *size = found ? n : 0;
  return static_cast<const DLGTEMPLATE *>(found);
}

int iParseTable_PageGeneral::GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) {
  if (textNumber) *textNumber = kTitleText;
  if (!buffer || capacity <= 0) return 0;
  // Cuts a long title to capacity - 1 characters and always terminates it; the length returned is
  // that of the cut text.
  lstrcpynW(buffer, TranslateString(u"LangSettingsGeneral", u"parser"), capacity);
  return lstrlenW(buffer);
}

int iParseTable_PageGeneral::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// ---- rows ----

void iParseTable_PageGeneral::SetSelection(LCID lcid) {
  // Kept even when there is no view or database yet: RefreshCurrentRow falls back on it when no
  // row is current, which is how the first language gets loaded.
  presetLcid = lcid;
  if (!view || !database) return;
  currentRow = database->List().RowOfLcid(lcid);
  SetViewSelection(currentRow);
}

void iParseTable_PageGeneral::SetLanguageDatabase(IUnknown *given) {
  iLangDB *found = LangDBOf(given);
  if (found == database) {
    // LangDBOf has already counted a reference. For the database held already it is surplus and
    // goes back; otherwise the member takes it over below.
    if (found) found->Release();
    return;
  }
  if (database) database->Release();
  database = found;
  if (view) {
    // New data can change the view's selection, and the events must not take that for a choice of
    // the user.
    BusyScope scope(events.busy);
    view->SetData(database ? static_cast<ITreeListDataW *>(database) : nullptr);
  }
}

void iParseTable_PageGeneral::SetViewSelection(int row) {
  if (!view) return;
  BusyScope scope(events.busy);
  if (row >= 0) {
    int column = 0;
    unsigned item = static_cast<unsigned>(row);
    view->SetSelection(&column, &item, 1);
  } else {
    view->SetSelection(nullptr, nullptr, 0);
  }
}

void iParseTable_PageGeneral::UpdateDeleteButton() {
  if (!hwnd) return;
  int count = 0;
  if (!view || FAILED(view->GetSelectedCount(&count))) count = 0;
  if (HWND button = GetDlgItem(hwnd, kDelete)) EnableWindow(button, count > 0);
}

void iParseTable_PageGeneral::ShowDatabasePath() {
  if (!hwnd) return;
  SetDlgItemTextW(hwnd, kPath, database ? database->List().ListPath().c_str() : u"");
}

// Replaces the content of the shared language object with the row's file and has all child pages
// reload. It does not store the old language, so callers that want to keep it must call StoreRow
// first. The row becomes current even when its file cannot be opened; the pages are then cleared.
void iParseTable_PageGeneral::SwitchTo(int row) {
  if (busy & kBusy) return;
  // While the language object is being replaced, a nested SwitchTo or StoreRow returns at once;
  // otherwise a half-loaded language could end up in a file.
  BusyScope scope(busy);
  currentRow = row;
  IStream *stream = nullptr;
  bool opened = database && language && row >= 0 &&
                SUCCEEDED(database->List().OpenLanguageFile(static_cast<UINT>(row), &stream, nullptr)) && stream;
  // Stays null when no file was opened, which tells the child pages to show no language.
  IParseTable *given = nullptr;
  if (opened) {
    CLangDB &list = database->List();
    language->LoadSettingsStream(stream);
    stream->Release();
    language->SetLanguageNames(list.LcidOfRow(static_cast<UINT>(row)), list.CellText(static_cast<UINT>(row), u"ShortLang"),
                               list.CellText(static_cast<UINT>(row), u"Language"));
    // Settings without alternative short codes take the list's, so that storing the row
    // (which writes the language's codes into the list) does not wipe them.
    const WCHAR *listed = list.CellText(static_cast<UINT>(row), u"AltLang");
    IQVXmlNode *element = nullptr;
    // The list's codes are taken only when the settings have no such element. An element that
    // exists wins, even if its text is empty.
    if (listed && *listed && FAILED(language->FindLocaleElement(QVLT_ALTNAMES, &element, false)))
      language->SetValueText(QVLT_ALTNAMES, listed, lstrlenW(listed));
    if (element) element->Release();
    language->BuildCharTable();
    given = static_cast<IParseTable *>(language);
  }
  for (INode *child : children) {
    IParseTableDepends *depends = nullptr;
    // Children are made on the first walk, so the entries may still be null here; a child without
    // this interface is skipped as well.
    if (!child || FAILED(child->QueryInterface(IID_IParseTableDepends, reinterpret_cast<void **>(&depends)))) continue;
    depends->LoadSettings(given);
    depends->Release();
  }
  // Without a loaded language the view's selection and the page's status stay as they were.
  if (!opened) return;
  SetViewSelection(row);
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

namespace {
// Callback for SaveFileSafely; the context must be the document pointer StoreRow passes. The
// document is saved to an IStream, but only an ISequentialStream is handed in, hence the query.
HRESULT WriteLanguage(ISequentialStream *stream, void *context) {
  auto *doc = static_cast<IQVXmlDocument *>(context);
  IStream *full = nullptr;
  if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&full))) || !full) return E_NOINTERFACE;
  HRESULT hr = doc->Save(full);
  full->Release();
  return hr;
}
}  // namespace

// Writes what the shared language object holds now, whichever row is named. The row must therefore
// be the one last loaded, which is why callers pass currentRow. The sequence is pages to language
// object, tables to document, document to file, codes to list.
HRESULT iParseTable_PageGeneral::StoreRow(int row) try {
  if ((busy & kBusy) || !database || !language || row < 0) return S_FALSE;
  BusyScope scope(busy);
  CLangDB &list = database->List();
  std::u16string path;
  // Asked before the pages save, so a row without a save path leaves the language object
  // untouched.
  if (!list.GetLanguageSavePath(static_cast<UINT>(row), path)) return S_FALSE;
  for (INode *child : children) {
    IParseTableDepends *depends = nullptr;
    if (!child || FAILED(child->QueryInterface(IID_IParseTableDepends, reinterpret_cast<void **>(&depends)))) continue;
    depends->SaveSettings(static_cast<IParseTable *>(language));
    depends->Release();
  }
  IQVXmlDocument *doc = language->Document();
  if (!doc) return S_FALSE;
  // Has to follow the pages' SaveSettings and precede the file write, so that the saved document
  // includes their changes.
  language->WriteBackTables();
  // A failed write keeps the old file, is told to the user and is the step's result.
  HRESULT hr = SaveFileSafely(path.c_str(), WriteLanguage, doc);
  if (FAILED(hr)) ReportFailedSave(path, hr);
  WCHAR code[256] = {};
  // The list's cells are updated even after a failed write; the caller still learns of the failure
  // from hr.
  if (language->GetShortCode(code, 256) > 0) list.SetCell(static_cast<UINT>(row), u"ShortLang", code);
  std::u16string alternative;
  // Longer codes leave the cell as it was: 255 characters are still copied, 256 are not.
  if (SUCCEEDED(language->GetValueText(QVLT_ALTNAMES, alternative)) && alternative.size() < 256)
    list.SetCell(static_cast<UINT>(row), u"AltLang", alternative.c_str());
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

int iParseTable_PageGeneral::SelectLanguageIndex(int row, bool force) {
  // With row 3 current, asking for 3 does nothing unless forced; forced, row 3 is stored and then
  // loaded again from its file.
  if (!force && row == currentRow) return row;
  if (currentRow >= 0) StoreRow(currentRow);
  // -1 only stores: the row stays current.
  if (row != -1) SwitchTo(row);
  return row;
}

int iParseTable_PageGeneral::SelectLanguageLcid(LCID lcid) {
  if (!database) return -1;
  int row = database->List().RowOfLcid(lcid);
  if (row >= 0 && row == currentRow) return row;
  // The old language is stored even when the new LCID is not in the list. Then no row is current,
  // and later StoreRow calls for it do nothing because the row is negative.
  if (currentRow >= 0) StoreRow(currentRow);
  if (row >= 0)
    SwitchTo(row);
  else
    currentRow = -1;
  return row;
}

void iParseTable_PageGeneral::RefreshCurrentRow() {
  // The LCID is read before the row is dropped, because a row number may mean another language
  // once the list has changed.
  LCID lcid = database && currentRow >= 0 ? database->List().LcidOfRow(static_cast<UINT>(currentRow)) : presetLcid;
  // With no current row, SelectLanguageLcid neither stores the old language into a row of the new
  // list nor returns early because the row number happens to match.
  currentRow = -1;
  SetViewSelection(-1);
  ShowDatabasePath();
  SelectLanguageLcid(lcid);
}

int iParseTable_PageGeneral::InitNewRow(int row, LCID lcid, const WCHAR *userName) {
  if (!language || !database) return 0;
  // Comes first because the name and short code below are read from the reset object. It discards
  // the loaded language, so that one must have been stored before.
  language->ResetToEmptyDocument(lcid);
  CLangDB &list = database->List();
  if (userName && *userName) {
    list.SetCell(static_cast<UINT>(row), u"Language", userName);
  } else {
    // The reset language has no name of its own yet: the system's name of the LCID then.
    WCHAR name[256] = {};
    ULONG size = 256;
    // Order of names: the user's own, then the language object's, then the system's for the LCID.
    // An empty name counts as missing.
    if (FAILED(language->GetLocaleInfo(LOCALE_SLANGUAGE, name, &size)) || !name[0])
      LanguageTexts().GetLocaleInfo(lcid, LOCALE_SLANGUAGE, name, 256, u"");
    list.SetCell(static_cast<UINT>(row), u"Language", name);
  }
  WCHAR code[256] = {};
  if (language->GetShortCode(code, 256) > 0) list.SetCell(static_cast<UINT>(row), u"ShortLang", code);
  return 1;
}

void iParseTable_PageGeneral::NewLanguage(WPARAM *, LPARAM *) try {
  if (!database || !language) return;
  CNewLang dialog(language);
  if (dialog.DoModal(hwnd) != IDOK) return;
  // The current language is stored before the language object is reset for the new one.
  if (currentRow >= 0) StoreRow(currentRow);
  int row = database->List().AddLanguage(dialog.Lcid());
  if (row < 0) {
    // Adding failed after the old language was stored; the pages are cleared and no row is
    // current.
    SwitchTo(-1);
    return;
  }
  {
    // Keeps the notification and the refresh of the view from storing or switching rows while the
    // new row is incomplete. The block must end before SwitchTo below, which does nothing while
    // the bit is set.
    BusyScope scope(busy);
    InitNewRow(row, dialog.Lcid(), dialog.UserDefined() ? dialog.Name() : nullptr);
    database->NotifyLanguageAdded(dialog.Lcid());
    if (view) {
      BusyScope viewScope(events.busy);
      view->SetData(static_cast<ITreeListDataW *>(database));
    }
    SetViewSelection(row);
  }
  currentRow = -1;
  SwitchTo(row);
  UpdateDeleteButton();
} catch (...) {
}

void iParseTable_PageGeneral::LoadDatabase(WPARAM *, LPARAM *) try {
  IProfileW *profile = Profile();
  if (database)
    database->OpenList(profile, hwnd);
  else
    RefreshCurrentRow();
  if (profile) profile->Release();
  // The path is shown after the call because opening a list can change it.
  ShowDatabasePath();
} catch (...) {
}

void iParseTable_PageGeneral::SaveDatabase(WPARAM *, LPARAM *) try {
  IProfileW *profile = Profile();
  if (database) database->SaveListAs(profile, hwnd);
  if (profile) profile->Release();
  ShowDatabasePath();
} catch (...) {
}

// ---- window ----

void iParseTable_PageGeneral::OnInitDialog() {
  InitPage();
  if (!font) {
    LOGFONTW face{};
    IDrawFrame *frame = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
      // The frame's font is preferred. Failing that, the dialog's font is enlarged by a quarter: a
      // height of -12 becomes MulDiv(-12, 125, 100) = -15. If neither works, font stays null and
      // the view gets a stock font, which needs no deleting.
      if (SUCCEEDED(frame->GetFrameMetrics(7, nullptr, &face, sizeof face))) font = CreateFontIndirectW(&face);
      frame->Release();
    }
    if (!font) {
      HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
      if (dialogFont && GetObjectW(dialogFont, sizeof face, &face)) {
        face.lfHeight = MulDiv(face.lfHeight, 125, 100);
        font = CreateFontIndirectW(&face);
      }
    }
  }
  RECT area{};
  // The template's control only marks the place: its screen rectangle is converted to client
  // coordinates, then it is destroyed so that the view can take over its position and its id.
  if (HWND marker = GetDlgItem(hwnd, kView)) {
    ::GetWindowRect(marker, &area);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    DestroyWindow(marker);
  }
  if (!view && FAILED(ModuleQueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&view)))) view = nullptr;
  if (view) {
    // Covers setting the data and creating the window, so no selection event reaches the page
    // before a language is loaded.
    BusyScope scope(events.busy);
    view->SetData(database ? static_cast<ITreeListDataW *>(database) : nullptr);
    view->SetEvents(static_cast<ITreeListEvents *>(&events));
    HWND window = nullptr;
    if (SUCCEEDED(view->Create(static_cast<IWindow *>(this), &area)) && SUCCEEDED(view->GetWindow(&window)) &&
        window) {
      // Lets the user reach the view with the Tab key, as a dialog control.
      SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_TABSTOP);
      SetWindowLongPtrW(window, GWLP_ID, kView);
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : GetStockObject(ANSI_VAR_FONT)), 0);
      AddResizeItem(window, 15);
    }
  }
  AddResizeItem(GetDlgItem(hwnd, kDelete), 6);
  AddResizeItem(GetDlgItem(hwnd, kNewLanguage), 6);
  AddResizeItem(GetDlgItem(hwnd, kLoad), 12);
  AddResizeItem(GetDlgItem(hwnd, kSave), 12);
  AddResizeItem(GetDlgItem(hwnd, kPath), 13);
  IProfileW *profile = Profile();
  if (!profile) {
    ShowDatabasePath();
  } else {
    if (database) database->LoadListThroughProfile(profile);
    profile->Release();
    // Loads the language of the current or preset LCID and shows the path itself, so only the
    // branch without a profile has to call ShowDatabasePath.
    RefreshCurrentRow();
  }
  // Still needed for a current row whose file could not be opened: SwitchTo returns before
  // selecting it in the view.
  SetViewSelection(currentRow);
  FinishInit();
}

void iParseTable_PageGeneral::FillControls(HWND) {
  if (language && database && currentRow >= 0) {
    std::u16string alternative;
    if (SUCCEEDED(language->GetValueText(QVLT_ALTNAMES, alternative)) && alternative.size() < 256)
      database->List().SetCell(static_cast<UINT>(currentRow), u"AltLang", alternative.c_str());
    if (view) {
      // Both flags are needed: the page's blocks storing and switching, the events object's blocks
      // the reaction to the selection. Setting the data again makes the view take up the changed
      // cell, and the selection is then set anew.
      BusyScope scope(busy);
      BusyScope viewScope(events.busy);
      view->SetData(static_cast<ITreeListDataW *>(database));
      SetViewSelection(currentRow);
    }
  }
  UpdateDeleteButton();
}

void iParseTable_PageGeneral::ReadControls(HWND) {
  int count = 0;
  if (view) view->GetSelectedCount(&count);
}

void iParseTable_PageGeneral::OnDestroyed(WPARAM *wParam, LPARAM *lParam) {
  OnDestroy(wParam, lParam);
  ReleaseChildren();
  // Lets the next walk make new pages if the dialog is opened again.
  childrenMade = false;
  ReleaseView();
  if (font) DeleteObject(font);
  font = nullptr;
}

void iParseTable_PageGeneral::ReleaseView() {
  if (!view) return;
  // The view may outlive this reference if someone else holds it. The events object is part of the
  // page, so the view must let go of it before the page can disappear.
  view->SetEvents(nullptr);
  view->SetData(nullptr);
  ReleaseInterface(view);
}

// ---- children ----

void iParseTable_PageGeneral::CreateChildren() {
  // The flag, not the pointers, decides: a page whose allocation failed stays null and is not
  // tried again until the window has been destroyed.
  if (childrenMade || !language) return;
  childrenMade = true;
  iParseTable_Page *made[kChildCount] = {
      new (std::nothrow) iParseTable_PageCommon(language),
      new (std::nothrow) iParseTable_PageNumbers(language),
      new (std::nothrow) iParseTable_PageCurrency(language),
      new (std::nothrow) iParseTable_PageTimeDate(language),
      new (std::nothrow) iParseTable_PageTypography(language),
      new (std::nothrow) iParseTable_PagePhone(language),
      new (std::nothrow) iParseTable_PageWordLists(language),
      new (std::nothrow) iParseTable_MostWords(language),
      new (std::nothrow) iParseTable_WordBooks(language),
  };
  for (int i = 0; i < kChildCount; ++i) children[i] = made[i] ? static_cast<INode *>(made[i]) : nullptr;
}

void iParseTable_PageGeneral::ReleaseChildren() {
  for (INode *&child : children) ReleaseInterface(child);
}

HRESULT iParseTable_PageGeneral::Walk(INodeWalk *walker) try {
  if (!walker) return E_POINTER;
  // A nonzero answer skips the whole subtree: no children are made and Leave is not called, yet
  // the walk counts as successful.
  if (walker->Enter(static_cast<INode *>(this)) != 0) return S_OK;
  CreateChildren();
  for (INode *child : children)
    if (child) child->Walk(walker);
  walker->Leave(static_cast<INode *>(this));
  return S_OK;
} catch (...) {
  return E_FAIL;
}

void iParseTable_PageGeneral::Detach() {
  // From here on StoreRow returns S_FALSE, SwitchTo loads nothing and CreateChildren makes no
  // pages, so the page can outlive the language object.
  language = nullptr;
  ReleaseChildren();
}
