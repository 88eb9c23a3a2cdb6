// The selection page of a MultiTerm source object.
#include "sourcepage.h"

#include <new>

#include <interfaces/profile.h>
#include <win32/listview.h>

#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "plugin.h"
#include "resources.h"
#include "tables.h"
#include "windows/resize.h"

namespace {

// Shows the connection of one source as a property page and writes the user's choices back into
// it. A new file or login goes into the source's url, Reload opens the connection again and
// refills the index and field lists, and OpenTable builds the term table. That order matters,
// because filling the index lists settles the two languages the table is built with. A new
// language alone only drops the tables. The page holds a counted reference to the source, whose
// pointer back is not counted, so the two do not keep each other alive.
std::u16string TextOf(HWND window) {
  std::u16string text;
  ReadWindowText(window, text);
  return text;
}

void FillList(HWND list, const std::vector<std::u16string> &items) {
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::u16string &item : items) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

// An empty text and a text that is not in the list both end as -1, which clears the selection. The
// search covers the whole list and ignores case.
void SelectText(HWND list, const std::u16string &text) {
  LRESULT at = text.empty()
                   ? -1
                   : SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
}

std::u16string SelectedText(HWND list) {
  LRESULT at = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : -1;
  if (at < 0) return std::u16string();
  LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(at), 0);
  if (n <= 0) return std::u16string();
  // One character more than the reported length, because CB_GETLBTEXT also writes a closing zero;
  // the resize below cuts it off again.
  std::u16string text(size_t(n) + 1, u'\0');
  SendMessageW(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

// The first column of every record of a statement on the connection.
std::vector<std::u16string> FirstColumn(IExchangeData *provider, IExchangeDataInfo *connection,
                                        const std::u16string &sql) {
  std::vector<std::u16string> out;
  if (!provider || !connection || sql.empty()) return out;
  auto *runner = new iTableFactory(provider, connection);
  IRecordSetQV *records = nullptr;
  if (runner->RunSQL(sql.c_str(), &records, false) == S_OK && records) {
    ULONG count = 0;
    // A failed count is treated as no records, so the caller sees an empty list and not an error.
    if (records->GetRecordCount(&count) != S_OK) count = 0;
    iMallocHeap *heap = new iMallocHeap;
    records->MoveTo(0);
    for (ULONG i = 0; i < count; ++i) {
      IRecordQV *record = nullptr;
      if (records->GetNextRecord(&record) != S_OK || !record) break;
      WCHAR *text = nullptr;
      ULONG n = 0;
      // Values without a text are left out, so the result can be shorter than the record count.
      // The text comes from heap and must go back to the same heap.
      if (record->GetValue(0, heap, &text, &n) == S_OK && text) out.emplace_back(text, n);
      if (text) heap->Free(text);
      record->Release();
    }
    heap->Release();
    records->Release();
  }
  runner->Release();
  return out;
}

}  // namespace

iMultitermSourcePage::iMultitermSourcePage(iMultitermSource *source)
    : biTextsPage(u"mtexdata", MultitermTexts(), IDD_MT_SOURCE_PAGE), source(source) {
  static_cast<IExchangeDataInfo *>(source)->AddRef();
}

// The source's pointer is cleared while the source is certain to exist. The reference is given up
// last, since it may be the one that keeps the source alive.
iMultitermSourcePage::~iMultitermSourcePage() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  source->page = nullptr;
  biPropertyPage::SetHost(nullptr);
  static_cast<IExchangeDataInfo *>(source)->Release();
}

// IUnknown is refused on purpose of identity: QueryInterface then passes it to the source, so page
// and source answer as one object. The base class counts the references it hands out itself, and
// only the icon interface reaches the AddRef at the end.
HRESULT iMultitermSourcePage::PageInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown) || biPropertyPage::QueryInterface(riid, ppv) != S_OK || !*ppv)
    return E_NOINTERFACE;
  else
    return S_OK;
  AddRef();
  return S_OK;
}

HRESULT iMultitermSourcePage::QueryInterface(REFIID riid, void **ppv) {
  if (PageInterface(riid, ppv) == S_OK) return S_OK;
  // This cannot run in circles: for a page interface the source calls PageInterface of the page,
  // not this method, and a refusal there is final.
  return static_cast<IExchangeDataInfo *>(source)->QueryInterface(riid, ppv);
}

const WCHAR *iMultitermSourcePage::Title() { return MultitermText(IDS_MT_SOURCE_PAGE_TITLE); }

HRESULT iMultitermSourcePage::SetHost(IUnknown *host) {
  return Guarded([&]() -> HRESULT {
    if (FAILED(biPropertyPage::SetHost(host))) return E_FAIL;
    // Written straight into the source, because the source's own SetHost passes the call on to an
    // open page and would come back here.
    RefreshUserMode(&source->userMode, host);
    return S_OK;
  });
}

HRESULT iMultitermSourcePage::QueryHostInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) return source->QueryHostInterface(riid, ppv);
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

HRESULT iMultitermSourcePage::Validate() {
  return Guarded([&]() -> HRESULT {
    // Without a connection OpenTable could still report success only for a table that is already
    // there, so the connection is tested first.
    if (!source->connection) return E_FAIL;
    return source->OpenTable();
  });
}

// The login boxes are taken when the page is applied too: a change there opens the connection
// again once, not at every keystroke.
HRESULT iMultitermSourcePage::Apply() {
  Guarded([&]() -> HRESULT {
    if (hwnd && IsWindow(hwnd)) {
      // TakeLogin does nothing when the box still holds the stored text, so applying an unchanged
      // page does not open the connection again.
      TakeLogin(IDC_MT_USER);
      TakeLogin(IDC_MT_PASSWORD);
    }
    return S_OK;
  });
  return biPropertyPage::Apply();
}

// In modes up to 3 only the controls 101 to 106 and 118 to 121 are shown, so control 110 is hidden
// in mode 2; above that the level of the mode decides. Controls without an identifier of their
// own, such as plain labels, stay visible. The extra field and its label are hidden last, whatever
// the mode allowed.
void iMultitermSourcePage::ApplyVisibility() {
  const DWORD mode = userMode;
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    bool shown;
    if (id == 0 || id == -1 || id == 0xFFFF)
      shown = true;
    else if (id == IDC_MT_ADD || id == IDC_MT_REMOVE || id == IDC_MT_SHOW_SQL)
      shown = false;
    else if (mode <= 3)
      shown = (id >= 101 && id <= 106) || (id >= 118 && id <= 121);
    else
      shown = UserModeLevelOf(mode) != 0;
    if (id == IDC_MT_EXTRA_FIELD || id == IDC_MT_EXTRA_LABEL) shown = false;
    ShowWindow(child, shown ? SW_SHOW : SW_HIDE);
  }
}

void iMultitermSourcePage::OnInitDialog() {
  InitPage();
  Guarded([&]() -> HRESULT {
    ApplyVisibility();
    for (int id : {IDC_MT_DATABASE, IDC_MT_SOURCE_INDEX, IDC_MT_TARGET_INDEX, IDC_MT_USER, IDC_MT_PASSWORD,
                   IDC_MT_FIELDS, IDC_MT_VALUES, IDC_MT_CASE_FIELDS, IDC_MT_EXTRA_FIELD})
      if (HWND control = GetDlgItem(hwnd, id)) AddResizeItem(control, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT);
    for (int id : {IDC_MT_OPEN, IDC_MT_ADD, IDC_MT_REMOVE})
      if (HWND control = GetDlgItem(hwnd, id)) AddResizeItem(control, RESIZE_RIGHT | RESIZE_TOP);
    if (HWND control = GetDlgItem(hwnd, IDC_MT_SHOW_SQL)) AddResizeItem(control, RESIZE_RIGHT | RESIZE_BOTTOM);
    if (HWND list = GetDlgItem(hwnd, IDC_MT_CONDITIONS)) {
      AddResizeItem(list, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM);
      SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | WS_CLIPCHILDREN);
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
      const UINT titles[] = {IDS_MT_FIELD, IDS_MT_VALUE};
      for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 128;
        // The structure's text pointer is not const because it also serves for reading; inserting
        // a column only reads from it.
        column.pszText = const_cast<WCHAR *>(MultitermText(titles[i]));
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
      }
    }
    // Must be set before FillControls, which does nothing while it is false. Reload comes after
    // that call, so the login boxes already show the stored values when the lists are filled.
    controlsReady = true;
    FillControls(hwnd);
    Reload();
    source->OpenTable();
    if (HWND list = GetDlgItem(hwnd, IDC_MT_CONDITIONS)) SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    return S_OK;
  });
  pageFlags |= PPF_FILLED;
}

void iMultitermSourcePage::OnNcDestroy() {
  // From here on FillControls and ReadControls return at once and do not touch controls that are
  // going away.
  controlsReady = false;
  biTextsPage::OnNcDestroy();
}

void iMultitermSourcePage::FillControls(HWND window) {
  if (!window || !controlsReady) return;
  CSourceURL &url = source->Url();
  SetDlgItemTextW(window, IDC_MT_DATABASE, url.GetMainText());
  SetDlgItemTextW(window, IDC_MT_USER, url.Part(u"usr"));
  SetDlgItemTextW(window, IDC_MT_PASSWORD, url.Password().c_str());
  if (HWND box = GetDlgItem(window, IDC_MT_CASE_FIELDS)) {
    // On first opening the flag may still be from before the fields were read; FillFields sets the
    // box's state again once it knows them.
    EnableWindow(box, (source->flags & 1) != 0);
    const WCHAR *csf = url.Part(u"csf");
    SendMessageW(box, BM_SETCHECK, csf && *csf && *csf != u'0' ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void iMultitermSourcePage::ReadControls(HWND window) {
  Guarded([&]() -> HRESULT {
    if (!window || !controlsReady) return S_OK;
    TakeLogin(IDC_MT_USER);
    TakeLogin(IDC_MT_PASSWORD);
    if (HWND box = GetDlgItem(window, IDC_MT_CASE_FIELDS)) {
      // A disabled box counts as off even when it is checked, so a termbase without the field gets
      // csf "0".
      const bool on = IsWindowEnabled(box) && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
      source->Url().SetPart(u"csf", on ? u"1" : u"0");
    }
    return S_OK;
  });
}

void iMultitermSourcePage::Changed() {
  SetDirty(true);
  NotifyDirty();
}

void iMultitermSourcePage::TakeLogin(UINT id) {
  HWND box = hwnd ? GetDlgItem(hwnd, int(id)) : nullptr;
  if (!box) return;
  const std::u16string text = TextOf(box);
  // SetPart returns false when the text is the one already stored, and the costly reopening below
  // is skipped.
  if (!source->Url().SetPart(id == IDC_MT_USER ? u"usr" : u"pwd", text.c_str())) return;
  Reload();
  source->OpenTable();
  Changed();
}

// The source drops its connection even when the page has no window; only the refilling of the
// lists needs one. Callers open the table afterwards, when src and dst have been settled by
// FillIndexes.
void iMultitermSourcePage::Reload() {
  source->Reload();
  if (!hwnd || !IsWindow(hwnd)) return;
  FillIndexes();
  FillFields();
  source->Url().SetPart(u"att", u"");
  Changed();
}

// Finds the stored languages among the termbase's indexes, selects them in both boxes and writes
// their locales back to url. With the rows "English"/"EN" and "German"/"DE" and src "DE", the
// source box shows "German" and src stays "DE"; had src been "German", it would become "DE".
void iMultitermSourcePage::FillIndexes() {
  HWND sourceBox = GetDlgItem(hwnd, IDC_MT_SOURCE_INDEX), targetBox = GetDlgItem(hwnd, IDC_MT_TARGET_INDEX);
  if (!sourceBox || !targetBox) return;
  CSourceURL &url = source->Url();
  std::vector<std::u16string> names;
  std::u16string sourceName, targetName;
  mtIndexesFactory *indexes = nullptr;
  if (source->connection) {
    indexes = new mtIndexesFactory(source->provider, source->connection);
    for (ULONG i = 0; i < indexes->GetRowCount(); ++i) {
      const MTINDEXES &row = indexes->Row(i);
      names.emplace_back(row.name);
      // The connection keeps a locale, or an index name that another writer stored.
      if (url.Part(u"src") == std::u16string_view(row.locale) || url.Part(u"src") == std::u16string_view(row.name))
        sourceName = row.name;
      if (url.Part(u"dst") == std::u16string_view(row.locale) || url.Part(u"dst") == std::u16string_view(row.name))
        targetName = row.name;
    }
    // Defaults for a connection without languages: the first index becomes the source and the
    // second the target. With a single index the target stays unselected.
    if (!*url.Part(u"src") && indexes->GetRowCount() > 0) sourceName = indexes->Row(0).name;
    if (!*url.Part(u"dst") && indexes->GetRowCount() > 1) targetName = indexes->Row(1).name;
  }
  FillList(sourceBox, names);
  FillList(targetBox, names);
  SelectText(sourceBox, sourceName);
  SelectText(targetBox, targetName);
  std::u16string locale;
  // The locale is taken from what the box really shows, not from sourceName, so url and the
  // selection agree.
  if (indexes) indexes->LocaleOfIndex(SelectedText(sourceBox).c_str(), locale);
  url.SetPart(u"src", locale.c_str());
  locale.clear();
  if (indexes) indexes->LocaleOfIndex(SelectedText(targetBox).c_str(), locale);
  url.SetPart(u"dst", locale.c_str());
  delete indexes;
}

void iMultitermSourcePage::FillFields() {
  HWND fields = GetDlgItem(hwnd, IDC_MT_FIELDS);
  if (!fields) return;
  std::u16string sql;
  LoadSqlText(SQL_FIELD_NAMES, sql);
  const std::vector<std::u16string> names = FirstColumn(source->provider, source->connection, sql);
  // Cleared first, so that changing to a termbase without the field also disables the check box.
  source->flags &= ~DWORD(1);
  for (const std::u16string &name : names)
    if (name == u"CaseSensitive") source->flags |= 1;
  FillList(fields, names);
  if (!names.empty()) SelectText(fields, names.front());
  if (HWND box = GetDlgItem(hwnd, IDC_MT_CASE_FIELDS)) EnableWindow(box, (source->flags & 1) != 0);
  // Comes last because the values listed belong to the field just selected.
  FillValues();
}

void iMultitermSourcePage::FillValues() {
  HWND values = GetDlgItem(hwnd, IDC_MT_VALUES);
  if (!values) return;
  std::vector<std::u16string> items;
  const std::u16string field = SelectedText(GetDlgItem(hwnd, IDC_MT_FIELDS));
  if (!field.empty() && source->provider && source->connection) {
    // This runner only builds the statement for the chosen field; FirstColumn makes another one to
    // run it. With no field selected or no connection the value list is simply emptied.
    auto *runner = new iTableFactory(source->provider, source->connection);
    std::u16string sql;
    if (runner->FieldValuesStatement(field.c_str(), sql) == S_OK)
      items = FirstColumn(source->provider, source->connection, sql);
    runner->Release();
  }
  FillList(values, items);
  if (!items.empty()) SelectText(values, items.front());
}

// A case that returns has dealt with the message; one that breaks passes it on to the base class,
// as do notifications that are of no interest here.
void iMultitermSourcePage::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  HWND control = reinterpret_cast<HWND>(*lParam);
  Guarded([&]() -> HRESULT {
    CSourceURL &url = source->Url();
    switch (id) {
      case IDC_MT_OPEN: {
        if (code != BN_CLICKED) break;
        std::u16string folder;
        IProfileW *profile = nullptr;
        if (QueryHostProfile(Host(), &profile) == S_OK && profile) {
          folder = ReadProfilePath(profile, u"WordLists");
          profile->Release();
        }
        CFileOpen open(static_cast<IPropertyPage *>(this));
        open.SetOwner(hwnd);
        if (!folder.empty()) open.SetInitialFolder(folder.c_str());
        open.SetFilter(MultitermText(IDS_MT_FILE_FILTER));
        // When the dialog is left without a choice, the connection and the lists stay as they
        // were.
        if (open.DoModal() != 1) return S_OK;
        url.SetMainText(open.GetSelectedFile(0).c_str());
        SetDlgItemTextW(hwnd, IDC_MT_DATABASE, url.GetMainText());
        Reload();
        source->OpenTable();
        return S_OK;
      }
      case IDC_MT_DATABASE:
        if (code != CBN_EDITCHANGE && code != CBN_SELENDOK) break;
        // A picked entry is read from the list, a typed one from the box itself. This runs at each
        // edit, and while the path names no existing file, OpenConnection fails and the lists stay
        // empty.
        url.SetMainText(code == CBN_SELENDOK ? SelectedText(control).c_str() : TextOf(control).c_str());
        Reload();
        source->OpenTable();
        Changed();
        return S_OK;
      case IDC_MT_SOURCE_INDEX:
      case IDC_MT_TARGET_INDEX: {
        if (code != CBN_SELENDOK) break;
        std::u16string locale;
        if (source->connection) {
          mtIndexesFactory indexes(source->provider, source->connection);
          indexes.LocaleOfIndex(SelectedText(control).c_str(), locale);
        }
        // The connection does not depend on the languages, so only the tables built on it are
        // dropped; the next use builds them for the new pair.
        if (url.SetPart(id == IDC_MT_SOURCE_INDEX ? u"src" : u"dst", locale.c_str())) {
          source->DropTables();
          Changed();
        }
        return S_OK;
      }
      case IDC_MT_FIELDS:
        if (code == CBN_SELENDOK) FillValues();
        return S_OK;
      case IDC_MT_USER:
      case IDC_MT_PASSWORD:
        // Typing changes nothing yet: the box's text is taken when it loses the focus.
        if (code == EN_KILLFOCUS) TakeLogin(id);
        return S_OK;
      case IDC_MT_CASE_FIELDS:
        if (code != BN_CLICKED) break;
        url.SetPart(u"csf", SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? u"1" : u"0");
        // The template number depends on csf, so it has to be chosen again after the part is
        // written.
        source->SelectQueryTemplate();
        Changed();
        return S_OK;
      // These buttons are kept hidden by ApplyVisibility, and their commands end here without
      // reaching the base class.
      case IDC_MT_ADD:
      case IDC_MT_REMOVE:
      case IDC_MT_SHOW_SQL:
        return S_OK;
      default:
        break;
    }
    biTextsPage::OnCommand(wParam, lParam);
    return S_OK;
  });
}
