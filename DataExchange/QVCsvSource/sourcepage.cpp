// The CSV source's settings page (dialog 201): the file of the edited connection, its headline
// row and first record, the source and target columns and the term separator.
#include <string>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "source.h"
#include "texts.h"
#include "objects/decimaltext.h"

namespace {

// Control ids from the first to the last, both included, that FillControls hides while userMode is
// 0.
enum : UINT { kFirstOptional = 2004, kLastOptional = 2013 };

std::u16string WindowTextOf(HWND window) {
  int n = window ? GetWindowTextLengthW(window) : 0;
  // One unit more than the text length, because GetWindowTextW also writes a terminating zero. A
  // missing window or an empty text ends up as an empty string.
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  // Cuts off the extra unit, so the zero doesn't count as part of the text.
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

// Adds a list item with its data; the item's index.
// Redrawing switched off while a list is filled; only for a shown list, since switching it on
// again shows the window.
void Redraw(HWND list, bool on, bool shown) {
  if (shown) SendMessageW(list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
}

// Reads the window's own style bit, which is the one WM_SETREDRAW changes. IsWindowVisible would
// also say no while a parent is hidden.
bool Shown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

LRESULT AddItem(HWND list, const std::u16string &text, LPARAM data) {
  LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The data goes to the index the list returned, since a sorted list may insert the item
  // anywhere. A negative index means the item wasn't added.
  if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), data);
  return at;
}

// Selects the first item that carries this data. Lists are matched by data and not by position, so
// callers needn't know where an item ended up.
void SelectByData(HWND list, LPARAM data) {
  LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0) == data) {
      SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  // No item carries the data, as with a column role of -1, so the list is left without a
  // selection.
  SendMessageW(list, CB_SETCURSEL, WPARAM(-1), 0);
}

// The selection's item data; `fallback` without a selection.
LPARAM SelectedData(HWND list, LPARAM fallback) {
  LRESULT at = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : -1;
  return at >= 0 ? SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0) : fallback;
}

}  // namespace

HRESULT iExchangeCSV::SetHost(IUnknown *given) {
  return Guarded([&]() -> HRESULT {
    // Both base classes keep a host of their own, so each has to be told; the file dialog, for
    // one, uses that of bHostDepends.
    bHostDepends::SetHost(given);
    biPropertyPage::SetHost(given);
    return S_OK;
  });
}

bool iExchangeCSV::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // Without a template no window is attempted and the result is false.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iExchangeCSV::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = CsvTexts().LoadDialogTemplate(IDD_CSV_SOURCE_PAGE, &n);
  // The size is 0 when the resource can't be loaded, matching the null pointer returned.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iExchangeCSV::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, CsvText(IDS_CSV_NAME), capacity);
}

int iExchangeCSV::GetHelpFile(WCHAR *buffer, int capacity) {
  // There is no help file: the buffer gets an empty text, provided it has room for the zero.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iExchangeCSV::FillControls(HWND window) {
  Guarded([&]() -> HRESULT {
    const bool all = userMode != 0;
    // Walks the direct children of the page and shows or hides each one, so a change of userMode
    // takes effect the next time the page is filled.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      const UINT id = UINT(GetDlgCtrlID(child));
      ShowWindow(child, all || id < kFirstOptional || id > kLastOptional ? SW_SHOW : SW_HIDE);
    }
    // The list is emptied first, so filling the page again doesn't enter the same controls twice.
    ClearResizeItems();
    for (UINT id : {UINT(kFileName), UINT(kHeadline), UINT(kFirstRecord), UINT(kSourceColumnList),
                    UINT(kTargetColumnList)})
      if (HWND control = GetDlgItem(window, int(id))) AddResizeItem(control, 7);
    if (HWND browse = GetDlgItem(window, int(kBrowse))) AddResizeItem(browse, 6);
    // Comes last, when visibility and resizing are settled, and puts the connection's values into
    // the controls.
    FillPage();
    return S_OK;
  });
}

void iExchangeCSV::ReadControls(HWND window) {
  Guarded([&]() -> HRESULT {
    bool changed = false;
    if (HWND name = GetDlgItem(window, int(kFileName))) {
      std::u16string path = WindowTextOf(name);
      CCsvLock lock(this);
      // SetMainText answers 1 when the path really changed, so reading an untouched page doesn't
      // mark it dirty.
      changed = edited.SetMainText(path.c_str()) == 1;
    }
    if (HWND edit = GetDlgItem(window, int(kSeparatorEdit))) {
      std::u16string text = WindowTextOf(edit);
      // Only the first character counts: ";," gives a semicolon, and an empty field gives 0,
      // meaning no separator.
      const WCHAR chosen = text.empty() ? WCHAR(0) : text[0];
      if (chosen != separator) {
        separator = chosen;
        changed = true;
      }
    }
    // Both fields are read before the page reports anything, so two changes lead to a single
    // notification.
    if (changed) {
      SetDirty(true);
      NotifyDirty();
    }
    return S_OK;
  });
}

void iExchangeCSV::FillPage() {
  // Runs before the window check, so the headline and first record of the connection are brought
  // into line even without a window.
  SetHeadline(edited.HeadlineRow(), true);
  if (!hwnd || !IsWindow(hwnd)) return;
  CCsvLock lock(this);
  for (UINT id : {UINT(kSourceColumnList), UINT(kTargetColumnList)}) {
    HWND list = GetDlgItem(hwnd, int(id));
    if (!list) continue;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // The column index is the item's data, and SelectByData and OnCommand work with that index
    // rather than with the title.
    for (UINT c = 0; c < table.ColumnCount(); ++c) AddItem(list, GetColumnTitle(int(c)), LPARAM(c));
    SelectByData(list, LPARAM(id == kSourceColumnList ? sourceColumn : targetColumn));
  }
  SetDlgItemTextW(hwnd, int(kFileName), edited.GetMainText());
  // A separator of 0 makes this an empty string, which clears the field.
  const WCHAR text[2] = {separator, 0};
  SetDlgItemTextW(hwnd, int(kSeparatorEdit), text);
}

void iExchangeCSV::SetHeadline(int headline, bool refill) {
  bool changed;
  {
    CCsvLock lock(this);
    const std::u16string number = DecimalText(headline);
    // Stored as a decimal text under "hr"; an answer of 1 means the value differed from the old
    // one.
    changed = edited.SetValue(u"hr", number.c_str(), int(number.size())) == 1;
    HWND list = hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, int(kHeadline)) : nullptr;
    if (refill && list) {
      const bool shown = Shown(list);
      Redraw(list, false, shown);
      SendMessageW(list, CB_RESETCONTENT, 0, 0);
      const UINT rows = table.RowCount();
      // One item for "no headline" plus the table's rows, ten items at most: 4 rows give 5 items,
      // 50 rows give the first item and rows 1 to 9.
      const UINT items = rows + 1 < 10 ? rows + 1 : 10;
      for (UINT i = 0; i < items; ++i) {
        // Each item previews the first two columns joined by a semicolon. Item 0 stands for no
        // headline and shows the default names; item i shows table row i - 1, so its data is the
        // headline number counted from 1.
        std::u16string text = i == 0 ? std::u16string(HeaderName(0)) + u";" + HeaderName(1)
                                     : std::u16string(dataHandler.GetText(0, i - 1)) + u";" + dataHandler.GetText(1, i - 1);
        AddItem(list, text, LPARAM(i));
      }
      SelectByData(list, LPARAM(headline));
      Redraw(list, true, shown);
    }
  }
  // The site is told after the lock's block has ended.
  if (changed) {
    SetDirty(true);
    NotifyDirty();
  }
  if (!changed && !refill) return;
  const int first = edited.FirstDataRow();
  // The first record has to lie below the headline. With headline 3 and first record 2 it moves to
  // 4; with headline 1 and first record 5 it stays at 5.
  SetFirstRecord(headline < first ? first : headline + 1, refill);
}

void iExchangeCSV::SetFirstRecord(int first, bool refill) {
  bool changed;
  {
    CCsvLock lock(this);
    // Lines count from 1, so zero and negative numbers are stored as 1.
    const std::u16string number = DecimalText(first <= 0 ? 1 : first);
    changed = edited.SetValue(u"dr", number.c_str(), int(number.size())) == 1;
    // When the stored number stays the same and no refill is asked for, the list is left alone.
    if (!changed && !refill) return;
    HWND list = hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, int(kFirstRecord)) : nullptr;
    if (list) {
      const bool shown = Shown(list);
      Redraw(list, false, shown);
      SendMessageW(list, CB_RESETCONTENT, 0, 0);
      const UINT headline = UINT(edited.HeadlineRow()), rows = table.RowCount();
      // Offers up to ten of the rows below the headline. With 5 rows and headline 1 there are 4
      // items, starting at table row 1, whose data is line number 2; with no rows left the list
      // stays empty.
      const UINT items = rows < headline + 1 ? 0 : (rows - headline < 10 ? rows - headline : 10);
      for (UINT i = 0; i < items; ++i) {
        const UINT row = headline + i;
        AddItem(list, std::u16string(dataHandler.GetText(0, row)) + u";" + dataHandler.GetText(1, row),
                LPARAM(row + 1));
      }
      SelectByData(list, LPARAM(first));
      Redraw(list, true, shown);
    }
  }
  if (changed) {
    SetDirty(true);
    NotifyDirty();
  }
}

void iExchangeCSV::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  HWND control = reinterpret_cast<HWND>(*lParam);
  // Acts only on an accepted choice, not while the user is still moving through the open list.
  const bool ended = code == CBN_SELENDOK;
  Guarded([&]() -> HRESULT {
    switch (id) {
      case kBrowse: {
        if (code != BN_CLICKED) break;
        // Takes over what was typed but not yet read, so the dialog starts at the path now in the
        // field.
        ReadControls(hwnd);
        std::u16string start;
        {
          CCsvLock lock(this);
          start = edited.GetMainText();
        }
        CFileOpen dialog(bHostDepends::Host());
        dialog.SetOwner(hwnd);
        dialog.SetFilter(CsvText(IDS_CSV_FILE_FILTER));
        if (!start.empty()) dialog.SetInitialPath(start.c_str());
        if (dialog.DoModal() != 1) return S_OK;
        std::u16string chosen = dialog.GetSelectedFile(0);
        bool changed;
        {
          CCsvLock lock(this);
          changed = !chosen.empty() && edited.SetMainText(chosen.c_str()) == 1;
        }
        // Choosing the same file again neither reloads it nor marks the page dirty.
        if (!changed) return S_OK;
        // The site hears of the change once the file is read: it validates what it sees.
        Reopen(edited);
        // The new file has its own columns and rows, so the lists are built again from the loaded
        // table.
        FillPage();
        SetDirty(true);
        NotifyDirty();
        return S_OK;
      }
      case kHeadline:
        // The list the user is working in isn't refilled; SetHeadline still moves the first record
        // when needed.
        if (ended) SetHeadline(int(SelectedData(control, 0)), false);
        return S_OK;
      case kFirstRecord:
        if (ended) SetFirstRecord(int(SelectedData(control, 1)), false);
        return S_OK;
      case kSourceColumnList:
      case kTargetColumnList:
        if (ended) {
          int &role = id == kSourceColumnList ? sourceColumn : targetColumn;
          // Without a selection the role keeps its value, because the role itself is the fallback.
          role = int(SelectedData(control, LPARAM(role)));
        }
        return S_OK;
      default: break;
    }
    // Unknown controls, and messages of the browse button other than a click, go on to the base
    // class.
    biPropertyPage::OnCommand(wParam, lParam);
    return S_OK;
  });
}

HRESULT iExchangeCSV::Validate() {
  int columns = 0, records = 0;
  if (FAILED(GetSize(&columns, &records))) return 1;
  // Both roles must name existing columns: with 3 columns, 0 and 2 are valid, while -1 or 3 is
  // not. The answers 0 and 1 are S_OK and S_FALSE.
  const bool valid = sourceColumn >= 0 && targetColumn >= 0 && sourceColumn < columns && targetColumn < columns;
  return valid ? 0 : 1;
}
