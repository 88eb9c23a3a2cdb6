// The Excel source's connection page (dialog 201): the workbook, its sheet, the header row and
// the first data row of the edited connection, and the term columns and separator of the loaded
// one. A page change that makes the edited connection differ from the loaded one reloads.
#include <string>
#include <win32/commctrl.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "source.h"
#include "texts.h"
#include "objects/decimaltext.h"

namespace {

// The dialog's control ids. FillControls shows and hides by numeric range (114 to 119 and 124 to
// 129), so a new id inside a range follows that range's rule.
enum : UINT {
  kPath = 102,
  kBrowse = 103,
  kSheet = 113,
  kHeaderEdit = 115,
  kHeaderSpin = 116,
  kSkipEdit = 118,
  kSkipSpin = 119,
  kHeaderList = 121,
  kFirstList = 123,
  kSourceList = 125,
  kTargetList = 127,
  kSeparator = 129,
};

std::u16string WindowTextOf(HWND window) {
  int n = window ? GetWindowTextLengthW(window) : 0;
  // One character more than the text, since GetWindowTextW also writes a closing zero; the resize
  // below cuts it off again.
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

// A decimal number from at most 64 characters of the control's text; the fallback for a
// control that is no window or a text that is no number.
int NumberOf(HWND control, int fallback) {
  if (!control || !IsWindow(control)) return fallback;
  std::u16string text = WindowTextOf(control);
  if (text.size() > 64) text.resize(64);
  size_t at = 0;
  bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++at;
  // At least one digit must come first, after an optional minus: "-12abc" gives -12, while "",
  // "-", "+5" and " 5" give the fallback.
  if (at >= text.size() || text[at] < u'0' || text[at] > u'9') return fallback;
  long long value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at] - u'0');
    // Held at the largest int in each round, so that long digit strings cannot overflow:
    // 9999999999 ends as 2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return int(negative ? -value : value);
}

void AddItem(HWND list, const WCHAR *text, LPARAM data) {
  LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // The list reports where it put the item, or a negative error code. The number travels as item
  // data, so lookups do not depend on the item's position.
  if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), data);
}

void SelectByData(HWND list, LPARAM data) {
  if (!list) return;
  LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0) == data) {
      SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  // No item carries the number, so the selection is cleared rather than left on an old item.
  SendMessageW(list, CB_SETCURSEL, WPARAM(-1), 0);
}

LPARAM SelectedData(HWND list, LPARAM fallback) {
  LRESULT at = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : -1;
  return at >= 0 ? SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0) : fallback;
}

// Reads the control's own style bit. IsWindowVisible would also be false while the page around it
// is still hidden.
bool Shown(HWND window) { return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Redrawing off while a list is refilled, then on again, invalidated and updated.
class CRefill {
 public:
  // Emptying the list drops its selection as well, so users of this class select again after
  // adding items. The list must not be null.
  explicit CRefill(HWND list) : list(list) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
  }
  ~CRefill() {
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
  }
  CRefill(const CRefill &) = delete;
  CRefill &operator=(const CRefill &) = delete;

 private:
  HWND list;
};

bool FileThere(const WCHAR *path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HWND iExchangeXLS::PageControl(UINT id) const {
  // Null when the page has no window or lacks the control, so callers have to test the result.
  return hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, int(id)) : nullptr;
}

bool iExchangeXLS::AdvancedPage() const { return UserModeLevel(&userMode) != 0; }

void iExchangeXLS::FillControls(HWND window) {
  Guarded([&]() -> HRESULT {
    CXlsLock lock(this);
    const bool advanced = AdvancedPage();
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      const UINT id = UINT(GetDlgCtrlID(child));
      // An advanced user gets the number fields, others get the column lists and the separator:
      // 115 shows only in advanced mode, 125 only outside it, 121 in both.
      bool show = id >= 114 && id <= 119 ? advanced : id >= 124 && id <= 129 ? !advanced : true;
      ShowWindow(child, show ? SW_SHOW : SW_HIDE);
    }
    // The page may be filled more than once, so the old resize entries go before new ones are
    // added.
    ClearResizeItems();
    for (UINT id : {101u, UINT(kPath), UINT(kSheet), UINT(kHeaderList), UINT(kFirstList)})
      if (HWND control = GetDlgItem(window, int(id))) AddResizeItem(control, 7);
    if (HWND browse = GetDlgItem(window, int(kBrowse))) AddResizeItem(browse, 6);
    // Runs after the controls are shown or hidden, as FillColumnLists skips hidden lists, and
    // before ShowPageValues, which selects items in the filled lists.
    FillPageLists();
    ShowPageValues();
    return S_OK;
  });
}

void iExchangeXLS::FillPageLists() {
  CXlsLock lock(this);
  // While this is set OnCommand ignores the notifications that the page's own writes cause. It is
  // set to false at the end, not restored, so this method must not run inside another busy
  // stretch.
  pageBusy = true;
  if (HWND sheets = PageControl(kSheet)) {
    CRefill refill(sheets);
    for (size_t i = 0; i < sheetNames.size(); ++i) AddItem(sheets, sheetNames[i], LPARAM(i));
    SelectByData(sheets, LPARAM(edited.GetSheet()));
  }
  if (!columns.empty()) {
    const std::vector<const WCHAR *> &first = columns[0];
    if (HWND headers = PageControl(kHeaderList)) {
      CRefill refill(headers);
      // The data -1 is the header row's value for "no header", so this item is selected when the
      // connection names none.
      AddItem(headers, u"A", -1);
      // The first ten table rows are offered, each by its text in the first column, with the row
      // number as data.
      for (size_t r = 0; r < first.size() && r < 10; ++r) AddItem(headers, first[r], LPARAM(r));
      SelectByData(headers, LPARAM(edited.GetHeaderRow()));
    }
    FillFirstRowList();
  }
  FillColumnLists();
  SetSpinRanges();
  pageBusy = false;
}

void iExchangeXLS::FillFirstRowList() {
  HWND list = PageControl(kFirstList);
  if (!list || columns.empty()) return;
  const std::vector<const WCHAR *> &first = columns[0];
  CRefill refill(list);
  const int h = edited.GetHeaderRow();
  // Offers up to ten rows below the header: header row 2 gives rows 3 to 12, no header (-1) gives
  // rows 0 to 9. The list stays empty when the header is the last row.
  if (h + 1 < int(first.size()) && h + 1 >= 0)
    for (int r = h + 1; r < int(first.size()) && r <= h + 10; ++r) AddItem(list, first[size_t(r)], LPARAM(r));
  SelectByData(list, LPARAM(h + 1));
}

void iExchangeXLS::FillColumnLists() {
  for (UINT id : {UINT(kSourceList), UINT(kTargetList)}) {
    HWND list = PageControl(id);
    if (!list || !Shown(list)) continue;
    CRefill refill(list);
    for (UINT c = 0; c < ColumnCount(); ++c) AddItem(list, GetEditedColumnTitle(c), LPARAM(c));
    // The titles come from the edited connection, but the chosen columns are those of the loaded
    // one.
    SelectByData(list, LPARAM(id == kSourceList ? loaded.SourceColumn() : loaded.TargetColumn()));
  }
}

void iExchangeXLS::SetSpinRanges() {
  // The header may go down to -1 for none, the first row only to 0.
  if (HWND spin = PageControl(kHeaderSpin)) SendMessageW(spin, UDM_SETRANGE32, WPARAM(-1), LPARAM(RowCount()));
  if (HWND spin = PageControl(kSkipSpin)) SendMessageW(spin, UDM_SETRANGE32, 0, LPARAM(RowCount()));
}

void iExchangeXLS::ShowPageValues() {
  CXlsLock lock(this);
  // The earlier state is put back at the end, so a call from within a busy stretch does not end
  // it.
  bool was = pageBusy;
  pageBusy = true;
  if (HWND path = PageControl(kPath)) SetWindowTextW(path, edited.GetMainText());
  if (HWND header = PageControl(kHeaderEdit)) SetWindowTextW(header, DecimalText(edited.GetHeaderRow()).c_str());
  if (HWND skip = PageControl(kSkipEdit)) SetWindowTextW(skip, DecimalText(edited.GetFirstRow()).c_str());
  SelectByData(PageControl(kHeaderList), LPARAM(edited.GetHeaderRow()));
  SelectByData(PageControl(kFirstList), LPARAM(edited.GetFirstRow()));
  if (HWND separator = PageControl(kSeparator)) SetWindowTextW(separator, loaded.Separator());
  pageBusy = was;
}

// Takes over the path, the first row and the separator. The header row is not read, because
// PageHeaderRowChanged stores it with each change.
void iExchangeXLS::ReadPageValues() {
  CXlsLock lock(this);
  if (HWND path = PageControl(kPath)) edited.SetMainText(WindowTextOf(path).c_str());
  if (HWND skip = PageControl(kSkipEdit)) edited.SetFirstRow(NumberOf(skip, edited.GetFirstRow()));
  ReadPageSeparator();
}

void iExchangeXLS::ReadPageSeparator() {
  HWND separator = PageControl(kSeparator);
  if (!separator) return;
  std::u16string text = WindowTextOf(separator);
  if (text.size() > 1) text.resize(1);
  CXlsLock lock(this);
  // The separator goes straight into the loaded connection and needs no reload, only the mark that
  // something changed.
  if (loaded.SetSeparator(text.c_str())) {
    SetDirty(true);
    NotifyDirty();
  }
}

// An id of 0 means the whole page. A nonzero lParam writes the values to the controls, zero reads
// them back.
void iExchangeXLS::OnUpdatePage(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = UINT(*wParam);
  const bool show = *lParam != 0;
  Guarded([&]() -> HRESULT {
    if (id) UpdatePageControl(id, show);
    else if (show) ShowPageValues();
    else ReadPageValues();
    return S_OK;
  });
  // Stands outside the guarded part, so the message is answered there too when the update fails.
  SetResult(0);
}

void iExchangeXLS::UpdatePageControl(UINT id, bool show) {
  HWND control = PageControl(id);
  if (!control) return;
  CXlsLock lock(this);
  bool was = pageBusy;
  pageBusy = true;
  switch (id) {
    case kPath:
      if (show) SetWindowTextW(control, edited.GetMainText());
      else edited.SetMainText(WindowTextOf(control).c_str());
      break;
    // Only shown here; typed header rows are taken in by PageHeaderRowChanged, which also has to
    // move the first row.
    case kHeaderEdit:
      if (show) SetWindowTextW(control, DecimalText(edited.GetHeaderRow()).c_str());
      break;
    case kSkipEdit:
      if (show) SetWindowTextW(control, DecimalText(edited.GetFirstRow()).c_str());
      else edited.SetFirstRow(NumberOf(control, edited.GetFirstRow()));
      break;
    case kHeaderList:
      if (show) SelectByData(control, LPARAM(edited.GetHeaderRow()));
      break;
    case kFirstList:
      if (show) SelectByData(control, LPARAM(edited.GetFirstRow()));
      break;
    case kSeparator:
      if (show) SetWindowTextW(control, loaded.Separator());
      else ReadPageSeparator();
      break;
    default: break;
  }
  pageBusy = was;
}

bool iExchangeXLS::OnPageThread() const {
  return hwnd && IsWindow(hwnd) && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

void iExchangeXLS::TakePageValues() {
  // Only the page's own thread asks its controls: a call from another thread would wait for
  // the page's thread while holding the table lock, which that thread may be waiting for. The
  // page's thread takes every change of these values in as it happens.
  if (OnPageThread()) ReadPageValues();
}

void iExchangeXLS::ReadControls(HWND window) {
  Guarded([&]() -> HRESULT {
    CXlsLock lock(this);
    // With no sheet selected the edited connection keeps its present one.
    if (HWND sheets = GetDlgItem(window, int(kSheet)))
      edited.SetSheet(int(SelectedData(sheets, LPARAM(edited.GetSheet()))));
    ReadPageValues();
    ReloadFromPage();
    return S_OK;
  });
}

// True means that the connections differed and a load was started, not that it succeeded.
bool iExchangeXLS::ReloadFromPage() {
  CXlsLock lock(this);
  if (edited.Equals(loaded)) return false;
  // Load gets a copy, so it does not work on the edited connection itself.
  CConnectXLS copy(static_cast<CConnectURI &>(edited));
  Load(copy);
  return true;
}

// Stores the new header row a and brings the other controls into line. The control the user works
// in is not written, as that would disturb the typing; fromEdit tells which one it is.
void iExchangeXLS::PageHeaderRowChanged(int a, bool fromEdit) {
  CXlsLock lock(this);
  const int b = edited.GetHeaderRow();
  edited.SetHeaderRow(a);
  // Compares the stored value, so both an unchanged number and one the connection did not accept
  // end here.
  if (edited.GetHeaderRow() == b) return;
  pageBusy = true;
  if (fromEdit) SelectByData(PageControl(kHeaderList), LPARAM(a));
  else if (HWND edit = PageControl(kHeaderEdit)) SetWindowTextW(edit, DecimalText(a).c_str());
  int c = edited.GetFirstRow();
  // The first row follows the header if it stood directly below the old one or if the new header
  // reaches it. From header 0 and first row 1, header 3 gives first row 4; with first row 5,
  // header 3 leaves it at 5 and header 5 makes it 6.
  if (a >= c || c == b + 1) c = a + 1;
  const int before = edited.GetFirstRow();
  edited.SetFirstRow(c);
  if (edited.GetFirstRow() != before) {
    if (HWND skip = PageControl(kSkipEdit)) SetWindowTextW(skip, DecimalText(c).c_str());
    // The first row may no longer be turned to the header or above it.
    if (HWND spin = PageControl(kSkipSpin)) SendMessageW(spin, UDM_SETRANGE32, WPARAM(a + 1), LPARAM(RowCount()));
    FillFirstRowList();
  }
  // Column titles depend on the header row, so the lists and the loaded connection's column names
  // are both renewed.
  FillColumnLists();
  loaded.UpdateColumnNames(this);
  pageBusy = false;
  TellSiteChanged();
}

// Changes the edited connection only; the reload follows when the page is read and found
// different.
void iExchangeXLS::PageFirstRowChanged(int a, bool fromEdit) {
  CXlsLock lock(this);
  const int before = edited.GetFirstRow();
  edited.SetFirstRow(a);
  if (edited.GetFirstRow() == before) return;
  pageBusy = true;
  if (fromEdit) SelectByData(PageControl(kFirstList), LPARAM(a));
  else if (HWND edit = PageControl(kSkipEdit)) SetWindowTextW(edit, DecimalText(a).c_str());
  pageBusy = false;
}

void iExchangeXLS::PageBrowse() {
  // Takes in the path as typed, so the dialog starts there and the comparison with the chosen file
  // is made against it.
  ReadPageValues();
  std::u16string start, folder;
  {
    // Held only for the copy: the dialog may stay open for long, and other threads need the table
    // meanwhile.
    CXlsLock lock(this);
    start = edited.GetMainText();
  }
  IProfileW *profile = nullptr;
  // The start folder is optional: without a host or profile the dialog opens without one.
  if (biPropertyPage::Host() && SUCCEEDED(QueryHostProfile(biPropertyPage::Host(), &profile)) && profile) {
    WCHAR path[1024] = {};
    ULONG size = 1024;
    if (SUCCEEDED(profile->GetPath(u"WordLists", path, &size))) folder = path;
    profile->Release();
  }
  CFileOpen dialog(biPropertyPage::Host());
  dialog.SetOwner(hwnd);
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  dialog.SetFilter(XlsText(IDS_XLS_FILE_FILTER));
  if (!start.empty()) dialog.SetInitialPath(start.c_str());
  if (dialog.DoModal() != 1) return;
  std::u16string chosen = dialog.GetSelectedFile(0);
  // Choosing the same workbook again does not reload it.
  if (chosen.empty() || chosen == start) return;
  {
    CXlsLock lock(this);
    edited.SetMainText(chosen.c_str());
    CConnectXLS copy(static_cast<CConnectURI &>(edited));
    Load(copy);
  }
  FillPageLists();
  ShowPageValues();
  TellSiteChanged();
}

void iExchangeXLS::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  HWND control = reinterpret_cast<HWND>(*lParam);
  // Notifications caused by the page's own writes end here and do not reach the base class either.
  // The browse button is exempt, being pressed only by the user.
  if (pageBusy && id != kBrowse) return;
  Guarded([&]() -> HRESULT {
    switch (id) {
      case kBrowse:
        if (code == BN_CLICKED) PageBrowse();
        return S_OK;
      case kPath: {
        // A break passes the notification on to the base class, while a return keeps it here.
        if (code != EN_CHANGE) break;
        ReadPageValues();
        CXlsLock lock(this);
        // The path changes with each key typed, so a reload waits until the text names an existing
        // file.
        if (!FileThere(edited.GetMainText())) return S_OK;
        if (ReloadFromPage()) {
          // A reload can bring other sheets, rows and columns, so the lists are refilled before
          // the values are selected in them.
          FillPageLists();
          ShowPageValues();
        }
        TellSiteChanged();
        return S_OK;
      }
      case kSheet: {
        // Sent when the user settles on an item, not when the list is closed without a choice.
        if (code != CBN_SELENDOK) break;
        CXlsLock lock(this);
        edited.SetSheet(int(SelectedData(control, LPARAM(edited.GetSheet()))));
        ReadPageValues();
        if (ReloadFromPage()) TellSiteChanged();
        return S_OK;
      }
      case kHeaderEdit:
        // An unfinished entry such as "-" falls back to the present value, which
        // PageHeaderRowChanged then sees as no change.
        if (code == EN_CHANGE) PageHeaderRowChanged(NumberOf(control, edited.GetHeaderRow()), true);
        return S_OK;
      case kHeaderList:
        if (code == CBN_SELENDOK) PageHeaderRowChanged(int(SelectedData(control, edited.GetHeaderRow())), false);
        return S_OK;
      case kSkipEdit:
        if (code == EN_CHANGE) PageFirstRowChanged(NumberOf(control, edited.GetFirstRow()), true);
        return S_OK;
      case kFirstList:
        if (code == CBN_SELENDOK) PageFirstRowChanged(int(SelectedData(control, edited.GetFirstRow())), false);
        return S_OK;
      case kSeparator:
        if (code == EN_CHANGE) ReadPageSeparator();
        return S_OK;
      case kSourceList:
      case kTargetList: {
        if (code != CBN_SELENDOK) break;
        CXlsLock lock(this);
        // The term columns belong to the loaded connection and take effect without reading the
        // workbook again; the names are fetched anew because setting a column by index does not
        // supply its title.
        if (id == kSourceList) loaded.SetSourceColumn(int(SelectedData(control, loaded.SourceColumn())));
        else loaded.SetTargetColumn(int(SelectedData(control, loaded.TargetColumn())));
        loaded.UpdateColumnNames(this);
        SetDirty(true);
        NotifyDirty();
        return S_OK;
      }
      default: break;
    }
    biPropertyPage::OnCommand(wParam, lParam);
    return S_OK;
  });
}

// The page is valid only while a workbook is loaded.
HRESULT iExchangeXLS::Validate() { return (flags & kLoaded) ? S_OK : E_FAIL; }

HRESULT iExchangeXLS::GetHint(WCHAR **hint) {
  if (!hint) return E_POINTER;
  *hint = nullptr;
  return Guarded([&]() -> HRESULT {
    CXlsLock lock(this);
    *hint = TaskCopy(errorText.c_str());
    return *hint ? S_OK : E_OUTOFMEMORY;
  });
}
