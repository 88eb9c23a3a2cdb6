// The error table's drawing and events: row colours by state, tints for corrections, colours
// and match flags, the bold group-header font, selection, mouse and header events from the
// tree-list view or a grid, the status panes, the table refresh and the language change.
#include <algorithm>
#include <iterator>
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <win32/icon.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "automation/dispcall.h"
#include "coretexts.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "windows/tint.h"

namespace {

// A COLORREF keeps red in its low byte, so 0x65CD82 is red 0x82, green 0xCD, blue 0x65. The two
// tints below are written in the same order.
constexpr COLORREF kReplacedTint = 0x65CD82;     // a correction
constexpr COLORREF kReplacedKeyTint = 0x65CDFF;  // a correction whose fourth key is odd
constexpr COLORREF kMatchTint = 0x00D7FF;        // a finding with match flags
constexpr uint8_t kTintWeight = 192;

// The result page's state code of one entry state.
int StateCode(int32_t state) {
  // SelectRows stores this code as the common state of a selection and adds two values of its own,
  // -1 for none and 10 for mixed, so a new code here must differ from both.
  switch (state) {
    case ErrorState::IsError: return 1;
    case ErrorState::NoError: return 2;
    case ErrorState::KOError: return 3;
    case ErrorState::Potentially: return 4;
    case ErrorState::Locked: return 5;
    // Zero still counts as a code: an unlisted state selected together with an IsError entry makes
    // the selection mixed.
    default: return 0;
  }
}

// Keeps the window that has the keyboard focus when it belongs to the main program's
// module, and gives it the focus back at the end of the scope.
class CKeepFocus {
 public:
  CKeepFocus() {
    HWND focus = GetFocus();
    // GetModuleHandleW(nullptr) is the program's own executable, so a focused window created by
    // another module, such as a DLL, is not remembered and gets no focus back.
    if (focus && reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(focus, GWLP_HINSTANCE)) == GetModuleHandleW(nullptr))
      window = focus;
  }
  ~CKeepFocus() {
    // The window may have been destroyed while the scope ran, hence the IsWindow test.
    if (window && IsWindow(window)) SetFocus(window);
  }
  CKeepFocus(const CKeepFocus &) = delete;
  CKeepFocus &operator=(const CKeepFocus &) = delete;

 private:
  HWND window = nullptr;
};

}  // namespace

// A return of 0 means no tint, so black cannot serve as one. The first replacement for the entry
// decides, ahead of the entry's own colours and match flags. With kKey4 in the mask, a key4 of 3
// gives kReplacedKeyTint and a key4 of 2 gives kReplacedTint.
COLORREF iErrorList::CellTint(int column, LONG entry) const {
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return 0;
  for (const REPLACE_ITEM &r : replacements)
    if (r.entry == entry)
      return (r.mask & REPLACE_ITEM::kKey4) && (r.key4 & 1) ? kReplacedKeyTint : kReplacedTint;
  const ERROR_ITEM &e = entries[static_cast<size_t>(entry)];
  // The source and target columns return their stored colour even when it is 0, so match flags do
  // not tint these two.
  if (column == ECI_SOURCE) return static_cast<COLORREF>(e.aux1);
  if (column == ECI_TARGET) return static_cast<COLORREF>(e.aux2);
  // The three lowest bits count: matchFlags of 4 tints the cell, 8 does not.
  return (e.matchFlags & 7) ? kMatchTint : 0;
}

// ---- drawing ----

HRESULT iErrorList::PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  // The old text colour and font go into one pair of members that PostDrawCell puts back. Each
  // call therefore needs its PostDrawCell before the next cell starts, or the kept values are
  // overwritten.
  return Guarded([&] {
    COLORREF color = 0;
    if (FAILED(GetTextColor(column, item, &color))) color = GetSysColor(COLOR_WINDOWTEXT);
    keptTextColor = SetTextColor(dc, color);
    keptFont = nullptr;
    const int c = ColumnAt(column);
    const LONG entry = RowEntry(item);
    if (cell) {
      const COLORREF tint = CellTint(c, entry);
      // The weight passed on is 255 - 192 = 63.
      if (tint) TintRect(dc, cell, tint, static_cast<uint8_t>(255 - kTintWeight));
    }
    // A group header is a row inside the table without an entry, which is why both the negative
    // entry and the row bound are tested. keptFont stays null for other cells, which tells
    // PostDrawCell to leave the font alone.
    if (c == ECI_GROUPED && entry < 0 && item < rows.size() && groupFont) keptFont = SelectObject(dc, groupFont);
    return S_OK;
  });
}

HRESULT iErrorList::PostDrawCell(HDC dc, unsigned, unsigned, const RECT *) {
  SetTextColor(dc, keptTextColor);
  if (keptFont) SelectObject(dc, keptFont);
  keptFont = nullptr;
  return S_OK;
}

// Clearing the handle lets this run repeatedly, and PreDrawCell falls back to the normal font
// while it is null.
void iErrorList::DeleteGroupFont() {
  if (groupFont) DeleteObject(groupFont);
  groupFont = nullptr;
}

void iErrorList::ReleaseDrawingObjects() {
  DeleteGroupFont();
  if (commentIcon) DestroyIcon(commentIcon);
  commentIcon = nullptr;
}

// ---- the tree-list view's events ----

HRESULT iErrorList::OnUnselect(ITreeListView *view, unsigned) {
  return Guarded([&] {
    // The common state is dropped at once, but the segment displays are emptied only when the view
    // reports that nothing is selected any more.
    selectionStateCode = -1;
    int count = 0;
    if (view && SUCCEEDED(view->GetSelectedCount(&count)) && count == 0) EmptySegmentDisplays();
    return S_OK;
  });
}

HRESULT iErrorList::OnSelectItem(ITreeListView *, unsigned item) { return SelectRows(&item, 1); }

HRESULT iErrorList::OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) {
  return SelectRows(items, count);
}

HRESULT iErrorList::OnMouse(ITreeListView *, unsigned message, unsigned column, unsigned item) {
  if (message == WM_LBUTTONDBLCLK) return OpenRow(static_cast<LONG>(item));
  return Guarded([&] {
    MouseOnCell(static_cast<int>(column), static_cast<int>(item), message);
    return S_OK;
  });
}

HRESULT iErrorList::OnCollapsed(ITreeListView *, unsigned item) {
  // Collapse flags live in links, which is consulted only while the list is grouped; the bound
  // keeps a row number from the view inside the vector.
  if (grouped && item < links.size()) links[item].flags = static_cast<uint8_t>(links[item].flags | TLIF_COLLAPSED);
  return S_OK;
}

HRESULT iErrorList::OnExpanded(ITreeListView *, unsigned item) {
  if (grouped && item < links.size()) links[item].flags = static_cast<uint8_t>(links[item].flags & ~TLIF_COLLAPSED);
  return S_OK;
}

HRESULT iErrorList::OnHeaderClick(ITreeListView *, unsigned column) {
  return Guarded([&] {
    HeaderClick(static_cast<int>(column), sortMode + 1);
    return S_OK;
  });
}

HRESULT iErrorList::OnBeforeLayout(ITreeListView *view, ITreeListDataW *data) {
  return Guarded([&] {
    // While ApplyColumnStates is switching columns, the view may still hold the widths of the old
    // ones. Reading them then would overwrite the widths just worked out for the new places.
    if (view && !applyingLayout) ReadColumnWidths(view);
    // The bold font is thrown away and rebuilt from the profile's table font at each layout, so a
    // changed font setting reaches the group headers. If the profile has no answer, they are drawn
    // in the normal font.
    DeleteGroupFont();
    if (!view || !data) return S_OK;
    IProfileW *profile = nullptr;
    if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return S_OK;
    LOGFONTW font{};
    if (profile->GetValue(QVPROF_TABLEFONT, &font, sizeof(font)) == S_OK) {
      font.lfWeight = FW_BOLD;
      groupFont = CreateFontIndirectW(&font);
    }
    profile->Release();
    return S_OK;
  });
}

HRESULT iErrorList::OnAfterLayout(ITreeListView *view, ITreeListDataW *) {
  return Guarded([&] {
    if (!view) return S_OK;
    // Bit 0 means the table sizes its columns itself, so no stored widths are pushed over its own.
    // The layout then stays pending until the titles have been built.
    if (displayFlags & 1) {
      if (layoutPending && titles[ECI_NUMBER]) layoutPending = false;
    } else {
      PushColumnWidths(view);
      layoutPending = false;
    }
    return S_OK;
  });
}

// ---- a grid's notifications ----

HRESULT iErrorList::OnSelectCell(int, int row) {
  const unsigned r = static_cast<unsigned>(row);
  return SelectRows(&r, 1);
}

HRESULT iErrorList::OnSelectionChanged(const unsigned *, const unsigned *rowList, unsigned count) {
  return SelectRows(rowList, count);
}

HRESULT iErrorList::OnMouse(int column, int row, unsigned message) {
  return Guarded([&] {
    MouseOnCell(column, row, message);
    return S_OK;
  });
}

HRESULT iErrorList::OnDoubleClick(int, int row) { return OpenRow(row); }

// ---- shared handlers ----

HRESULT iErrorList::SelectRows(const unsigned *rowList, unsigned count) {
  // Declared outside the guarded call, so the focus goes back after the commands, panes and
  // displays have been updated, on the failing path too.
  CKeepFocus focus;
  return Guarded([&]() -> HRESULT {
    selectedEntries.clear();
    for (unsigned k = 0; rowList && k < count; ++k) {
      const LONG entry = RowEntry(rowList[k]);
      // Rows without an entry, such as group headers, are skipped.
      if (entry >= 0 && static_cast<ULONG>(entry) < entries.size()) {
        // One reservation covers the whole selection, since at most count entries are added.
        // clear() keeps the capacity, so later selections of similar size need no new memory.
        if (selectedEntries.size() == selectedEntries.capacity()) selectedEntries.reserve(count + 32);
        selectedEntries.push_back(entry);
      }
    }
    // The first usable row in the order passed in becomes the current entry; -1 stands for none.
    currentEntry = selectedEntries.empty() ? -1 : selectedEntries.front();
    selectedRows = static_cast<ULONG>(selectedEntries.size());
    selectionStateCode = -1;
    // Two IsError entries followed by a NoError one give 1, 1 and then 10, where the loop stops
    // because nothing can undo a mixed state.
    for (LONG entry : selectedEntries) {
      const int code = StateCode(entries[static_cast<ULONG>(entry)].state);
      if (selectionStateCode == -1) {
        selectionStateCode = code;
      } else if (code != selectionStateCode) {
        selectionStateCode = 10;
        break;
      }
    }
    UpdateCommands();
    WriteLanguagePanes(nullptr);
    if (selectedEntries.empty()) {
      EmptySegmentDisplays();
      // This is also the answer when rows were selected but none of them has an entry; by then the
      // old selection has already been cleared.
      return E_INVALIDARG;
    }
    ShowSelectedEntries(selectedEntries.data(), static_cast<ULONG>(selectedEntries.size()));
    return S_OK;
  });
}

HRESULT iErrorList::OpenRow(LONG row) {
  return Guarded([&] { return OpenEntry(row < 0 ? -1 : RowEntry(static_cast<ULONG>(row))); });
}

HRESULT iErrorList::OpenEntry(LONG entry) {
  // S_FALSE is a success code: a header row or a negative row opens nothing without counting as an
  // error.
  if (entry < 0 || static_cast<ULONG>(entry) >= entries.size()) return S_FALSE;
  openedEntry = entry;
  // The result page is the fallback when the editor is not wanted or cannot be shown.
  if (!OpenEntryInEditor(entry)) OpenEntryPlace(entry);
  return S_OK;
}

bool iErrorList::OpenEntryInEditor(LONG entry) {
  DWORD action = 0;
  IProfileW *profile = nullptr;
  if (SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
    if (profile->GetValue(QVPROF_ENUMEDITOR, &action, sizeof(action)) != S_OK) action = 0;
    profile->Release();
  }
  // Only the settings 1 and 2 lead to the editor, and the value is handed to ShowEditor unchanged.
  // A missing profile or value reads as 0 and leaves the work to OpenEntryPlace.
  if (action != 1 && action != 2) return false;
  IApplicationSelf *application = nullptr;
  if (FAILED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&application))) || !application)
    return false;
  const ERROR_ITEM &e = entries[static_cast<ULONG>(entry)];
  // The comparison with S_OK matters, as S_FALSE would pass a SUCCEEDED test. ShowEditor is not
  // called unless the editor accepts the source file.
  const bool shown = application->EditorCanOpen(e.sourceFile) == S_OK &&
                     application->ShowEditor(static_cast<int>(action)) == S_OK;
  application->Release();
  if (shown) markup.TellSite(entry);
  return shown;
}

void iErrorList::OpenEntryPlace(LONG entry) {
  const ERROR_ITEM &e = entries[static_cast<ULONG>(entry)];
  IImportFilter *filter = FilterOf(e.importFilter);
  if (!filter) return;
  CDispProperty page;
  page.ConstructFromUnknown(filter, u"ResultPage");
  filter->Release();
  IDispatch *script = page.GetDispatch();
  if (!script) return;
  CDispCall open(script, u"OpenFile");
  // The file is opened before the selection is set, because the selection refers to a segment in
  // it.
  open.AddInt(static_cast<INT>(e.sourceLcid)).AddInt(static_cast<INT>(e.targetLcid));
  open.Call();
  CDispCall select(script, u"SetSelection");
  // An empty source range means the place is in the target. Source 5 to 9 sends 1, the segment, 5,
  // 9; source 5 to 5 sends 2, the segment and the target range.
  if (e.sourceStart == e.sourceEnd)
    select.AddInt(2).AddInt(e.segment).AddInt(e.targetStart).AddInt(e.targetEnd);
  else
    select.AddInt(1).AddInt(e.segment).AddInt(e.sourceStart).AddInt(e.sourceEnd);
  if (SUCCEEDED(select.Call())) UpdateCommands();
}

void iErrorList::MouseOnCell(int column, int row, unsigned message) {
  if (message == WM_LBUTTONDOWN && row == -1) HeaderClick(column, sortMode + 1);
  // A right click on a row shows the result page's context menu; without a result page
  // there is nothing to show it for.
}

void iErrorList::EmptySegmentDisplays() {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  // Each display is fetched and emptied on its own, so a failure with one does not keep the
  // other's old text.
  for (bool source : {true, false}) {
    IFrameSegmentDisplay *display = nullptr;
    void **out = reinterpret_cast<void **>(&display);
    const HRESULT hr = source ? frame->QuerySourceDisplay(IID_IFrameSourceDisplay, out)
                              : frame->QueryTargetDisplay(IID_IFrameTargetDisplay, out);
    if (SUCCEEDED(hr) && display) {
      display->SetText(u"");
      display->Release();
    }
  }
  frame->Release();
}

void iErrorList::UpdateCommands() {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  frame->UpdateCommands();
  frame->Release();
}

// ---- table refresh, status panes, language ----

void iErrorList::RefreshTable(LONG entry) {
  IFrameTable *table = FrameTable();
  if (!table) return;
  table->SetData(static_cast<ITableDataW *>(this));
  // Row 0 is selected when the entry is negative or has no row at present, for instance because it
  // is not shown.
  LONG row = 0;
  if (entry >= 0)
    for (ULONG r = 0; r < RowCount(); ++r)
      if (RowEntry(r) == entry) {
        row = static_cast<LONG>(r);
        break;
      }
  table->SetSelection(row, 0);
  if (!(displayFlags & 1))
    if (ITreeListView *view = ViewOf(table)) {
      PushColumnWidths(view);
      view->Release();
    }
  table->Release();
  UpdateCommands();
}

void iErrorList::WriteStatusPanes() {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  IFrameStatus *status = nullptr;
  if (SUCCEEDED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status))) && status) {
    const ULONG all = static_cast<ULONG>(entries.size());
    // Both figures come from one count over all entries, shown or not, so they add up to the
    // total: with 10 entries and 4 decided, the panes read 4, 6 and 10.
    const auto decidedNow = static_cast<ULONG>(
        std::count_if(entries.begin(), entries.end(), [](const ERROR_ITEM &e) { return IsDecidedState(e.state); }));
    const struct {
      UINT text;
      ULONG number;
    } panes[] = {{IDS_PANE_CHANGED, decidedNow},
                 {IDS_PANE_REMAINS, all - decidedNow},
                 {IDS_PANE_ALL, all},
                 {IDS_PANE_SHOWN, visibleRows}};
    WCHAR text[256];
    // The array index is the pane number, so reordering the array moves the texts on the status
    // bar.
    for (int pane = 0; pane < static_cast<int>(std::size(panes)); ++pane) {
      WcsFormat(text, static_cast<int>(std::size(text)), u"%s: %i", CoreTexts().GetString(panes[pane].text),
                static_cast<int>(panes[pane].number));
      status->SetText(pane, text);
    }
    status->Release();
  }
  frame->Release();
}

HRESULT iErrorList::LanguageChanged(LANGID) {
  return Guarded([&] {
    // An empty number title means the titles were never built; they are then left for their first
    // use instead of being made here.
    if (titles[ECI_NUMBER]) BuildTitles();
    WriteStatusPanes();
    return S_OK;
  });
}
