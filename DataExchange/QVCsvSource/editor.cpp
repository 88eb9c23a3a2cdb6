// iExchangeDataEdit: the editor's page, its scripting and values, and the record writes of
// its commands.
#include "editor.h"

#include <new>
#include "automation/dispargs.h"
#include "filters.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "source.h"
#include "texts.h"
#include "toolkit/font.h"

namespace {

// Runs the editor page for one source term and one target term, from the window's controls down to
// the records in the data source. The two strings in terms are the shared state: scripting,
// SetValue, the combo boxes and the first spellings in Refresh set them, and Refresh uses them to
// fill the record data, which ShowData puts into the combos and the grid. A button click goes
// through OnCommand, which reads the controls, to RunCommand, which picks a write and then
// refreshes. BuildPage runs once per window, and OnNcDestroy undoes it so that a later window is
// built afresh.
enum Own { kSourceLanguage, kTargetLanguage, kSourceTerm, kTargetTerm };

std::u16string WindowTextOf(HWND window) {
  int n = window ? GetWindowTextLengthW(window) : 0;
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  // The count passed includes the terminator: a text of 5 characters needs a buffer of 6 and is
  // cut back to 5 afterwards. A null window or an empty text gives the empty string.
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

// The default font object with its height scaled to 125/100.
iFont *MakePaneFont() {
  auto *font = new (std::nothrow) iFont;
  if (!font) return nullptr;
  LOGFONTW description = font->Description();
  // MulDiv keeps the sign, which in a LOGFONT tells character height from cell height: -12 becomes
  // -15.
  description.lfHeight = MulDiv(description.lfHeight, 125, 100);
  font->SetDescription(description);
  return font;
}

// The grid's "DataSource": the table, or nothing.
void PutDataSource(ITableEdit *grid, IDispatch *table) {
  IDispatch *object = nullptr;
  if (!grid || FAILED(grid->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object))) || !object) return;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"DataSource")};
  if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) {
    VARIANT value;
    VariantInit(&value);
    // The variant only borrows the table. It takes no reference and is not cleared, so the
    // caller's reference count stays as it was.
    if (table) {
      value.vt = VT_DISPATCH;
      value.pdispVal = table;
    } else {
      value.vt = VT_NULL;
    }
    // Automation expects the new value of a property put as a named argument with the ID
    // DISPID_PROPERTYPUT, hence one argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  }
  object->Release();
}

}  // namespace

iExchangeDataEdit::iExchangeDataEdit()
    : iPropertyPageDispatch(static_cast<biPropertyPage *>(this)), biPropertyPage(u"csvexdedit") {
  // A font that could not be made stays null, so each use of paneFonts tests the pointer first.
  for (iFont *&font : paneFonts) font = MakePaneFont();
}

iExchangeDataEdit::~iExchangeDataEdit() {
  Detach();  // the page's own scripting part
  // OnNcDestroy sets the grid and the font handles to null after freeing them, so nothing is freed
  // twice here when the window went first.
  if (grid) grid->Release();
  for (HFONT &font : madeFonts)
    if (font) DeleteObject(font);
  if (tableFont) DeleteObject(tableFont);
  if (data) data->Release();
  for (iFont *font : paneFonts)
    if (font) font->Release();
}

// The casts matter: with several bases each interface has its own address within the object, so
// every branch must return the pointer of the interface asked for. Interfaces not listed go to
// bDispatch.
HRESULT iExchangeDataEdit::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    *ppv = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// ---- scripting ----

HRESULT iExchangeDataEdit::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The editor's own names are tried first, so one of them would hide a page member of the same
  // name.
  if (SUCCEEDED(FindDispIDInList(name, grfdex, id, kOwnBase, kOwnMembers))) return S_OK;
  return iPropertyPageDispatch::GetDispID(name, grfdex, id);
}

HRESULT iExchangeDataEdit::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  // Own members start at index 23 in the order of kOwnMembers, which must match the order of the
  // enum Own: index 23 is SourceLanguage (0) and index 25 is SourceTerm (2). Other indices belong
  // to the page.
  const int member = IndexFromDispId(id) - int(kOwnBase);
  if (member < kSourceLanguage || member > kTargetTerm)
    return iPropertyPageDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const bool write = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (member == kSourceLanguage || member == kTargetLanguage)
      return result && !write ? VariantSetString(result, u"") : S_OK;  // a written value is dropped
    std::u16string &term = terms[member == kSourceTerm ? 0 : 1];
    if (write) {
      String text;
      // The argument is converted into a separate string first, so a value that is no text leaves
      // the term unchanged.
      if (FAILED(GetDispArgText(0, params, text, u""))) return DISP_E_TYPEMISMATCH;
      if (term != text.Text()) term = text.Text();
    }
    return result ? VariantSetString(result, term.c_str()) : S_OK;
  });
}

// ---- values ----

void iExchangeDataEdit::SetTerms(const std::u16string &sourceTerm, const std::u16string &targetTerm) {
  // Only the stored terms change here. The record data and the controls follow at the next
  // Refresh.
  terms[0] = sourceTerm;
  terms[1] = targetTerm;
}

HRESULT iExchangeDataEdit::SetValue(DWORD code, const void *value, ULONG size) {
  if (!value) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    switch (code) {
      case EXCHANGE_VALUE_SOURCE_TERM:
      case EXCHANGE_VALUE_TARGET_TERM: {
        // The size is in bytes and the text may or may not carry a terminator. Eight bytes holding
        // a, b, null, x are 4 characters and are cut at the null to "ab".
        std::u16string text(static_cast<const WCHAR *>(value), size / sizeof(WCHAR));
        if (size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
        terms[code == EXCHANGE_VALUE_SOURCE_TERM ? 0 : 1] = text;
        return S_OK;
      }
      case 9:
      case 10:
        if (size < sizeof(LOGFONTW)) return E_INVALIDARG;
        // Codes 9 and 10 map to panes 0 and 1. Only the description changes here; the combo shows
        // it when ShowData next asks PaneFont for a handle.
        if (iFont *font = paneFonts[code - 9]) {
          LOGFONTW description;
          std::memcpy(&description, value, sizeof description);
          font->SetDescription(description);
        }
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_LANGUAGE:
      case EXCHANGE_VALUE_TARGET_LANGUAGE:
      case EXCHANGE_VALUE_SOURCE_COLUMN:
      case EXCHANGE_VALUE_TARGET_COLUMN:
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME:
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME:
        // Languages and columns are kept by the data source, not the editor. With no source bound
        // the value is accepted and dropped.
        if (!source) return S_OK;
        return static_cast<IExchangeDataCommand *>(source)->SetValue(code, value, size);
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeDataEdit::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A host that reports success but hands back null counts as not having the interface, so the
  // module's own objects are tried next.
  if (SUCCEEDED(biPropertyPage::QueryHostInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return CreateModuleObject(riid, ppv);
}

HRESULT iExchangeDataEdit::TranslateAccelerator(MSG *msg) {
  HWND window = nullptr;
  if (msg && grid && grid->GetWindow(&window) == S_OK && window) {
    HWND focus = GetFocus();
    // The focus may be on the grid itself or on a child window within it. Only S_OK means that the
    // grid used the key; otherwise the page gets its turn.
    if (focus && (focus == window || IsChild(window, focus)) && grid->TranslateAccelerator(msg) == S_OK) return S_OK;
  }
  return biPropertyPage::TranslateAccelerator(msg);
}

// ---- the page ----

bool iExchangeDataEdit::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iExchangeDataEdit::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = CsvTexts().LoadDialogTemplate(IDD_CSV_EDITOR, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iExchangeDataEdit::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, CsvText(IDS_CSV_EDIT_TITLE), capacity);
}

int iExchangeDataEdit::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Makes a new handle from the pane's current description on each call and deletes the one before.
// The page keeps ownership: a caller may hand the handle to a control but must not delete it, and
// it lasts only until the next call for the same side.
HFONT iExchangeDataEdit::PaneFont(int side) {
  if (madeFonts[side]) DeleteObject(madeFonts[side]);
  madeFonts[side] = paneFonts[side] ? CreateFontIndirectW(&paneFonts[side]->Description()) : nullptr;
  return madeFonts[side];
}

void iExchangeDataEdit::BuildPage(HWND window) {
  // Set at the start, so a page that ends up without a grid is not built again at each
  // FillControls. OnNcDestroy clears it.
  built = true;
  IProfileW *profile = nullptr;
  if (host && SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
    LOGFONTW font{};
    if (SUCCEEDED(profile->GetValue(2, &font, sizeof font))) {
      if (tableFont) DeleteObject(tableFont);
      tableFont = CreateFontIndirectW(&font);
    }
    profile->Release();
  }
  ClearResizeItems();
  const struct {
    UINT id;
    DWORD flags;
  } anchors[] = {{kRefresh, 12},     {kStatus, 13},        {kSourceAdd, 66},    {kSourceDelete, 66},
                 {kSourceUpdate, 66}, {kSourceCombo, 66},  {kTargetAdd, 6},     {kTargetDelete, 6},
                 {kTargetUpdate, 6},  {kTargetCombo, 6}};
  for (const auto &anchor : anchors)
    if (HWND control = GetDlgItem(window, int(anchor.id))) AddResizeItem(control, anchor.flags);
  const struct {
    UINT id, icon;
  } icons[] = {{kSourceUpdate, IDI_CSV_UPDATE}, {kTargetUpdate, IDI_CSV_UPDATE}, {kSourceAdd, IDI_CSV_ADD},
               {kTargetAdd, IDI_CSV_ADD},       {kSourceDelete, IDI_CSV_DELETE}, {kTargetDelete, IDI_CSV_DELETE}};
  for (const auto &button : icons) {
    HWND control = GetDlgItem(window, int(button.id));
    HICON icon = control ? CsvTexts().LoadIconImage(button.icon, 16, 16, 0) : nullptr;
    if (!icon) continue;
    // The button needs the BS_ICON style to show an image in place of its text. A button whose
    // icon cannot be loaded was skipped above and keeps its text.
    SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | BS_ICON);
    SendMessageW(control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
  // The grid takes the placeholder's place; without a grid component the page goes on without.
  HWND place = GetDlgItem(window, int(kGridPlace));
  if (!place || grid) return;
  ITableEdit *made = nullptr;
  if (FAILED(QueryHostInterface(IID_ITableEdit, reinterpret_cast<void **>(&made))) || !made) return;
  RECT box{};
  ::GetWindowRect(place, &box);
  // GetWindowRect gives screen coordinates, while a child is placed in its parent's client area.
  // The rectangle is converted as two points: with the client area starting at x = 250, a left
  // edge of 300 becomes 50.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&box), 2);
  HWND gridWindow = nullptr;
  // A grid that was made but gets no window is released again and the member stays null, which the
  // other methods take as "no grid".
  if (FAILED(made->Create(0x50010000, 0x441F, window, &box)) || made->GetWindow(&gridWindow) != S_OK) {
    made->Release();
    DestroyWindow(place);
    return;
  }
  grid = made;
  // The grid is put right behind the placeholder in the window order before that one is destroyed,
  // so it takes over its place in the tab order. It then also takes the placeholder's control ID.
  SetWindowPos(gridWindow, place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(place);
  SetWindowLongPtrW(gridWindow, GWLP_ID, LONG_PTR(kGridPlace));
  AddResizeItem(gridWindow, 30);
  SendMessageW(gridWindow, WM_SETFONT, reinterpret_cast<WPARAM>(tableFont ? tableFont : PaneFont(1)), TRUE);
}

void iExchangeDataEdit::FillControls(HWND window) {
  Guarded([&]() -> HRESULT {
    // The controls must be set up before Refresh, because its ShowData fills the grid that
    // BuildPage makes.
    if (!built) BuildPage(window);
    Refresh(false, false);
    return S_OK;
  });
}

void iExchangeDataEdit::ReadControls(HWND window) {
  // A combo that is not in the dialog leaves its term as it was.
  if (HWND combo = GetDlgItem(window, int(kSourceCombo))) terms[0] = WindowTextOf(combo);
  if (HWND combo = GetDlgItem(window, int(kTargetCombo))) terms[1] = WindowTextOf(combo);
  ClearResizeItems();
}

void iExchangeDataEdit::ShowData(HWND window) {
  if (source) {
    const LCID languages[2] = {source->SourceLanguage(), source->TargetLanguage()};
    const UINT labels[2] = {kSourceLabel, kTargetLabel};
    for (int side = 0; side < 2; ++side) {
      WCHAR name[256] = {};
      CsvTexts().GetLocaleInfo(languages[side], LOCALE_SLANGUAGE, name, 256, u"");
      CPrintParam arguments;
      arguments.AddString(name).AddUInt(UINT(languages[side]));
      SetDlgItemTextW(window, int(labels[side]),
                      CsvTexts().FormatString(side == 0 ? IDS_CSV_SOURCE_LANGUAGE : IDS_CSV_TARGET_LANGUAGE, arguments));
    }
  }
  const UINT combos[2] = {kSourceCombo, kTargetCombo};
  for (int side = 0; side < 2; ++side) {
    HWND combo = GetDlgItem(window, int(combos[side]));
    if (!combo) continue;
    // PaneFont has just deleted the font this combo was using, so the new handle must be set at
    // once.
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(PaneFont(side)), TRUE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (data)
      for (const std::u16string &spelling : side == 0 ? data->SourceSpellings() : data->TargetSpellings())
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(spelling.c_str()));
    LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(terms[side].c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    // Written last because the search above ignores case: for the term "Haus" it may select
    // "haus", and this puts the exact term back. It also shows a term that is not in the list.
    SetWindowTextW(combo, terms[side].c_str());
  }
  if (!grid) return;
  HWND gridWindow = nullptr;
  grid->GetWindow(&gridWindow);
  // With no data, or when the object cannot be made, the grid is given null and lets go of the
  // table it showed before.
  iProperties *properties = data ? new (std::nothrow) iProperties(data, gridWindow) : nullptr;
  PutDataSource(grid, properties ? properties->AsDispatch() : nullptr);
  if (properties) properties->Release();  // the grid holds it
}

void iExchangeDataEdit::Refresh(bool firstSource, bool firstTarget) {
  if (!data) data = new iRecordData;
  if (source) source->FillRecordData(data, terms[0], terms[1]);
  else data->Clear();
  // Taken after the fill, since the spellings come from it. A side without spellings gets the
  // empty term, as front() must not be called on an empty list.
  if (firstSource) terms[0] = data->SourceSpellings().empty() ? u"" : data->SourceSpellings().front();
  if (firstTarget) terms[1] = data->TargetSpellings().empty() ? u"" : data->TargetSpellings().front();
  // Everything above works without a window, so the terms and record data can be used with no page
  // open.
  if (hwnd && IsWindow(hwnd)) ShowData(hwnd);
}

void iExchangeDataEdit::ShowStatus(const std::u16string &text) {
  status = text;
  if (!hwnd || !IsWindow(hwnd)) return;
  SetDlgItemTextW(hwnd, int(kStatus), text.c_str());
  // Setting a timer that already runs restarts it: a second message 2 seconds after the first
  // still stays for its full 3 seconds. An empty text needs no clearing and starts none.
  if (!text.empty()) SetTimer(hwnd, kStatusTimer, 3000, nullptr);
}

void iExchangeDataEdit::OnTimer(WPARAM *wParam, LPARAM *lParam) {
  if (*wParam != kStatusTimer) return biPropertyPage::OnTimer(wParam, lParam);
  // A window timer keeps firing until it is killed, so it is stopped on its first tick.
  KillTimer(hwnd, kStatusTimer);
  status.clear();
  SetDlgItemTextW(hwnd, int(kStatus), u"");
}

void iExchangeDataEdit::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  if ((id == kSourceCombo || id == kTargetCombo) && code == CBN_SELENDOK) {
    HWND combo = reinterpret_cast<HWND>(*lParam);
    // At this notification the edit field may still hold the old text, so the choice is read from
    // the list by its index and not from the window text.
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at >= 0) {
      LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
      std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
      text.resize(size_t(n > 0 ? n : 0));
      terms[id == kSourceCombo ? 0 : 1] = text;
      Guarded([&]() -> HRESULT {
        Refresh(false, false);
        return S_OK;
      });
    }
    return;
  }
  switch (id) {
    case kSourceUpdate: case kSourceAdd: case kSourceDelete:
    case kTargetUpdate: case kTargetAdd: case kTargetDelete: case kRefresh:
      if (code != BN_CLICKED) break;
      // The add, update and delete buttons work on what the user typed. Refresh skips this and
      // goes by the stored terms, so ShowData overwrites text that was typed but not yet taken.
      if (id != kRefresh && hwnd) ReadControls(hwnd);
      Guarded([&]() -> HRESULT {
        RunCommand(id);
        return S_OK;
      });
      return;
    default: break;
  }
  biPropertyPage::OnCommand(wParam, lParam);
}

void iExchangeDataEdit::RunCommand(UINT id) {
  if (id == kRefresh) {
    Refresh(false, false);
    ShowStatus(CsvText(IDS_CSV_REFRESHED));
    return;
  }
  const bool sourceSide = id == kSourceUpdate || id == kSourceAdd || id == kSourceDelete;
  const ULONG slot = sourceSide ? 0 : 1;
  // The new text must be in its slot before ShouldWrite is asked below. Slot 0 is the source term
  // and slot 1 the target term.
  if ((id == kSourceUpdate || id == kTargetUpdate) && data) data->SetValue(slot, terms[slot]);
  if (!data || !source) return;
  UINT text = IDS_CSV_TERM_UPDATED;
  switch (id) {
    case kSourceUpdate:
    case kTargetUpdate:
      if (!data->ShouldWrite()) return;
      sourceSide ? UpdateSourceTerm() : UpdatePair();
      break;
    case kSourceAdd:
    case kTargetAdd:
      data->SetValue(slot, terms[slot]);
      // Adding a pair that is already known turns into an update, so no second record is made, and
      // the status then keeps the "updated" text.
      if (data->IsKnownPair()) {
        sourceSide ? UpdateSourceTerm() : UpdatePair();
      } else {
        sourceSide ? AddSourceTerm() : AddTargetTerm();
        text = sourceSide ? IDS_CSV_SOURCE_ADDED : IDS_CSV_TARGET_ADDED;
      }
      break;
    default:  // the two deletes
      DeletePair();
      text = sourceSide ? IDS_CSV_SOURCE_DELETED : IDS_CSV_TARGET_DELETED;
      ShowStatus(CsvText(text));
      // The side that was deleted moves on to its first spelling, while the other side keeps its
      // term.
      Refresh(sourceSide, !sourceSide);
      return;
  }
  ShowStatus(CsvText(text));
  Refresh(false, false);
}

// ---- record writes (records by number; the editor's rows are the source's records) ----

HRESULT iExchangeDataEdit::WriteRecord(LONG record, bool allSlots, bool keepTarget, bool add) {
  // Gets a record by number, or a new one for a negative number, copies the chosen slots into
  // their columns and hands it to the source. Slots without a column are skipped. With allSlots
  // false only the source term is written; with keepTarget the record's target term stays as it
  // was read.
  IRecordQV *one = nullptr;
  HRESULT hr = record >= 0 ? source->RecordAt(record, &one) : source->NewRecord(&one);
  if (FAILED(hr) || !one) return FAILED(hr) ? hr : E_FAIL;
  for (ULONG s = 0; s < data->SlotCount(); ++s) {
    const ULONG column = data->SlotColumn(s);
    if (column == iRecordData::kNoColumn || (!allSlots && s != 0) || (keepTarget && s == 1)) continue;
    const std::u16string &value = data->Value(s);
    one->SetValue(LONG(column), value.c_str(), ULONG(value.size()));
  }
  hr = add ? source->AddRecord(one) : source->UpdateRecord(one);
  one->Release();
  return hr;
}

HRESULT iExchangeDataEdit::UpdatePair() {
  if (data->MatchingRecord() < 0) return E_FAIL;
  return WriteRecord(data->MatchingRecord(), true, false, false);
}

HRESULT iExchangeDataEdit::UpdateSourceTerm() {
  if (data->MatchingRecord() < 0) return E_FAIL;
  HRESULT hr = S_FALSE;
  // Works on its own copy of the list, so the loop does not depend on the record data while
  // records are written.
  const std::vector<ULONG> records = data->SourceRecords();
  // The matching record gets all slots, the others only the source term. With records 2, 5 and 7
  // and a match at 5, records 2 and 7 keep their target and further columns. An empty list gives
  // S_FALSE.
  for (ULONG record : records) hr = WriteRecord(LONG(record), LONG(record) == data->MatchingRecord(), false, false);
  return hr;
}

HRESULT iExchangeDataEdit::AddSourceTerm() {
  bool added = false;
  const std::vector<ULONG> records = data->SourceRecords();
  // The call must stand to the left of ||. The other way round, the first success would stop the
  // remaining records from being written.
  for (ULONG record : records) added = SUCCEEDED(WriteRecord(LONG(record), true, true, true)) || added;
  // When no record could be added from the existing ones, a new record is made from all slots,
  // target term included.
  return added ? S_OK : WriteRecord(-1, true, false, true);
}

// The new record takes all slots, so the source term goes in along with the target term.
HRESULT iExchangeDataEdit::AddTargetTerm() { return WriteRecord(-1, true, false, true); }

HRESULT iExchangeDataEdit::DeletePair() {
  // With no matching record there is nothing to remove, and that is not an error.
  if (data->MatchingRecord() < 0) return S_FALSE;
  IRecordQV *one = nullptr;
  HRESULT hr = source->RecordAt(data->MatchingRecord(), &one);
  if (FAILED(hr) || !one) return FAILED(hr) ? hr : E_FAIL;
  hr = source->RemoveRecord(one);
  one->Release();
  return hr;
}

// ---- page destruction ----

void iExchangeDataEdit::OnNcDestroy() {
  // The child windows are already gone when this message arrives, so the fonts they used can be
  // deleted below.
  biPropertyPage::OnNcDestroy();
  if (grid) {
    grid->Release();
    grid = nullptr;
  }
  for (HFONT &font : madeFonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
  if (tableFont) DeleteObject(tableFont);
  tableFont = nullptr;
  built = false;
  // The source writes its file when the table was changed (else reads it again).
  if (source) source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0);
}
