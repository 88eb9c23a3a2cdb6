// Tree-list input: the selection and its modes, the client and header hit tests, mouse,
// keyboard, the accelerator commands, focus, the header's click, divider drag and auto-size,
// and the default drop target.
#include <algorithm>
#include <vector>

#include "treelist/treelistview.h"

namespace {

// The high bit of GetKeyState says whether the key is down, as of the message being handled and
// not of the instant of the call.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool Inside(int value, int low, int high) { return value >= low && value <= high; }

// Inserts the row into the sorted set when it is missing.
void AddSorted(tArr<uint32_t> *set, uint32_t row) {
  // lower_bound needs the set in ascending order, and inserting at the place it finds keeps that
  // order. The selection code leans on this for its binary searches, its comparisons and the
  // trimming of the tail.
  uint32_t *begin = set->Items(), *end = begin + set->Count();
  uint32_t *at = std::lower_bound(begin, end, row);
  if (at != end && *at == row) return;
  set->InsertRange(UINT(at - begin), &row, 1);
}

void CopySet(const tArr<uint32_t> &from, tArr<uint32_t> *to) {
  to->SetSize(0);
  to->InsertRange(0, from.Items(), from.Count());
}

// The counts are compared first, so std::equal can't read past the end of b. Comparing position by
// position is enough because both sets are sorted and free of duplicates.
bool SameSet(const tArr<uint32_t> &a, const tArr<uint32_t> &b) {
  return a.Count() == b.Count() && std::equal(a.Items(), a.Items() + a.Count(), b.Items());
}

}  // namespace

// ---- selection ---------------------------------------------------------------------------------

void iTreeListView::SelectRow(int row, bool update, int mode) {
  // Bit 0 asks for a toggle. Without TLVS_MULTISELECT it is cleared, so mode 1 becomes the plain
  // replacement of mode 0.
  if (!(style & TLVS_MULTISELECT)) mode &= ~1;
  tArr<uint32_t> before;
  CopySet(selection, &before);
  switch (mode) {
    // Mode 1 toggles one row and leaves the others alone. A negative row changes nothing in the
    // set but still clears the anchor below.
    case 1:
      if (row >= 0) {
        uint32_t *begin = selection.Items(), *end = begin + selection.Count();
        uint32_t *at = std::lower_bound(begin, end, uint32_t(row));
        if (at != end && *at == uint32_t(row))
          selection.RemoveAt(UINT(at - begin));
        else
          AddSorted(&selection, uint32_t(row));
      }
      break;
    // Mode 2 adds the rows between the anchor and the new row to what is already selected; nothing
    // is removed. The anchor row itself is not added: anchor 3 and row 6 add 4, 5 and 6, while
    // anchor 6 and row 3 add 3, 4 and 5.
    case 2:
      if (row < 0) break;
      if (anchor < 0) {
        AddSorted(&selection, uint32_t(row));
      } else if (anchor < row) {
        for (int r = anchor + 1; r <= row; ++r) AddSorted(&selection, uint32_t(r));
      } else {
        for (int r = row; r < anchor; ++r) AddSorted(&selection, uint32_t(r));
      }
      break;
    // Mode 3 leaves the set as it is and moves just the anchor.
    case 3:
      break;
    default:
      selection.SetSize(0);
      if (row >= 0) AddSorted(&selection, uint32_t(row));
      break;
  }
  // The anchor moves before the early return, so a click or key that leaves the set unchanged
  // still decides where the next range or arrow step starts. Row -1 leaves no anchor.
  anchor = row;
  if (SameSet(before, selection)) return;

  tArr<uint32_t> removed, added;
  before.Subtract(selection, &removed, CompareFirstInt);
  before.SubtractFrom(selection, &added, CompareFirstInt);
  // The editor is closed here only when the set really changed. A caller that needs it closed in
  // any case has to do so itself, as OnButtonDown does for a plain cell.
  if (hwnd) CloseEditor(true);
  RECT line{};
  for (UINT i = 0; i < removed.Count(); ++i) {
    if (hwnd && RowRect(removed[i], &line)) InvalidateRect(hwnd, &line, FALSE);
    // The set holds row numbers, but the callbacks get item numbers, so each row is translated
    // through visible. A row past the end has no item and is skipped.
    if (events && removed[i] < RowCount()) events->OnUnselect(this, visible[removed[i]]);
  }
  // Rows that no longer exist leave the set.
  while (selection.Count() && selection[selection.Count() - 1] >= RowCount()) selection.SetSize(selection.Count() - 1);
  // The list handed out is a temporary copy that lives for the length of the call. The lookup in
  // visible is in range because the stale rows, which sort last, have just been cut off.
  if (events) {
    std::vector<unsigned> items;
    for (UINT i = 0; i < selection.Count(); ++i) items.push_back(visible[selection[i]]);
    events->OnSelectionChanged(this, items.data(), unsigned(items.size()));
  }
  for (UINT i = 0; i < added.Count(); ++i)
    if (hwnd && RowRect(added[i], &line)) InvalidateRect(hwnd, &line, FALSE);
  if (update && hwnd) UpdateWindow(hwnd);
}

// Selects the given items in place of the current ones. columns may be null, and just its first
// entry is read; without TLVS_MULTISELECT only the first item counts. Returns S_FALSE when the
// selection ends up empty after a change, and S_OK when the set was already the wanted one.
HRESULT iTreeListView::SetSelection(const int *columns, const unsigned *items, unsigned count) {
  if (count && !items) return E_INVALIDARG;
  if (!(style & TLVS_MULTISELECT) && count >= 2) count = 1;
  tArr<uint32_t> removed, added;
  // Going from one row to one row has its own path, because an open editor is kept and moved here
  // instead of being closed. This path has no early return, so OnSelectionChanged is sent even
  // when the row stays the same.
  if (selection.Count() == 1 && count == 1) {
    // The item is revealed before its row is looked up, since the row number must be the one that
    // holds after the reveal.
    RevealItem(items[0]);
    uint32_t row = RowOfItem(items[0]);
    if (row != selection[0]) {
      removed.Add(selection[0]);
      added.Add(row);
      selection[0] = row;
    }
    int column = columns ? columns[0] : -1;
    if (column >= 0)
      EnsureCellVisible(unsigned(column), row);
    else
      EnsureRowVisible(row);
    // An editor that is already open follows the selection to the given column. With no column, or
    // a negative one, it is left alone.
    if (editor && column >= 0) BeginEdit(unsigned(column), row);
  } else {
    if (count == 1) RevealItem(items[0]);
    tArr<uint32_t> next;
    // AddSorted also puts the items in row order and drops duplicates, so the caller may pass them
    // in any order.
    for (unsigned i = 0; i < count; ++i) AddSorted(&next, RowOfItem(items[i]));  // not a row: past the end
    if (SameSet(next, selection)) return S_OK;
    // Both differences must be taken before the swap, while selection still holds the old rows.
    selection.Subtract(next, &removed, CompareFirstInt);
    selection.SubtractFrom(next, &added, CompareFirstInt);
    selection.Swap(next);
    // The sets are sorted, so the last added entry is the lowest one on screen, and that is the
    // row scrolled into view.
    if (added.Count()) EnsureRowVisible(added[added.Count() - 1]);
    CloseEditor(true);
  }
  // The topmost selected row becomes the anchor, whatever order the items came in.
  anchor = selection.Count() ? int(selection[0]) : -1;
  RECT line{};
  for (UINT i = 0; i < removed.Count(); ++i) {
    if (hwnd && RowRect(removed[i], &line)) InvalidateRect(hwnd, &line, FALSE);
    if (events && removed[i] < RowCount()) events->OnUnselect(this, visible[removed[i]]);
  }
  // Unlike SelectRow, this method leaves entries past the end in the set, so they are filtered out
  // before visible is indexed. Other readers of selection need the same check.
  if (events) {
    std::vector<unsigned> shown;
    for (UINT i = 0; i < selection.Count(); ++i)
      if (selection[i] < RowCount()) shown.push_back(visible[selection[i]]);
    events->OnSelectionChanged(this, shown.data(), unsigned(shown.size()));
  }
  for (UINT i = 0; i < added.Count(); ++i)
    if (hwnd && RowRect(added[i], &line)) InvalidateRect(hwnd, &line, FALSE);
  if (hwnd) UpdateWindow(hwnd);
  return selection.Count() ? S_OK : S_FALSE;
}

// Used when the focus comes or goes. It just marks the selected rows for painting; RowRect filters
// out those without a rectangle.
void iTreeListView::RepaintSelection() {
  if (!hwnd) return;
  RECT line{};
  for (UINT i = 0; i < selection.Count(); ++i)
    if (RowRect(selection[i], &line)) InvalidateRect(hwnd, &line, FALSE);
}

// ---- hit tests -------------------------------------------------------------------------------------

int iTreeListView::HitTestClient(int x, int y, unsigned *column, unsigned *row) {
  *column = ColumnAt(x);
  *row = RowAt(y);
  // The outputs are already set here and may lie past the end, so a caller must check them or the
  // code before using them as an index.
  if (*column >= ColumnCount() || *row >= RowCount()) return kHitNothing;
  unsigned item = visible[*row];
  int flags = 0;
  if (data->GetItemInfo(*column, item, &flags) != S_OK) return kHitCell;
  // Outside the tree column the whole cell gives one answer. The indent, check box and expander
  // zones below exist only in a cell with TLIF_TREE.
  if (!(flags & TLIF_TREE)) return (flags & TLIF_EDITABLE) ? kHitEditable : kHitCell;
  RECT cell{};
  CellRect(*column, *row, &cell);
  int at = x - cell.left, indent = int(Level(item)) * kIndent, mid = (cell.top + cell.bottom) / 2;
  if (flags & TLIF_EDITABLE) {
    // Zones are measured from the cell's left edge. With an indent of 32 and a check box 13 wide,
    // the expander spans 35 to 46, the box 52 to 65, and the editable part starts at 69, or at 52
    // without a box. The zones don't overlap, so the order of the tests doesn't change the answer.
    int left = indent + ((flags & TLIF_CHECKBOX) ? checkSize.cx + 24 : 20);
    if (Inside(at, left, cell.right - cell.left) && Inside(y, cell.top, cell.bottom)) return kHitEditable;
  }
  if (flags & TLIF_CHECKBOX) {
    // The box is centred on the row but moved up when its lower half would pass the cell's bottom.
    // For a cell from 0 to 20 and a box 13 high, top is 10 - 6 = 4; for a cell from 0 to 10 and a
    // box 16 high, it is 2 - 8 = -6.
    int h = checkSize.cy, top = std::min(mid, cell.bottom - h / 2) - h / 2;
    if (Inside(at, indent + 20, indent + 20 + checkSize.cx) && Inside(y, top, top + h)) return kHitCheckBox;
  }
  if (HasChildren(item) && Inside(at, indent + 3, indent + 14) && Inside(y, mid - 5, mid + 6)) return kHitExpand;
  return kHitCell;
}

// Takes screen coordinates, as non-client mouse messages carry them. For a divider, column is the
// one to its left, whose width a drag changes.
int iTreeListView::HitTestHeader(int x, int y, int *column) {
  *column = -1;
  if (!hwnd || headerHeight <= 0) return kHeaderNothing;
  RECT client = Client();
  // The client rectangle is mapped to the screen to match x and y. The header is the band of
  // headerHeight pixels directly above it, in the non-client area.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  if (y < client.top - headerHeight || y >= client.top || x < client.left || x >= client.right) return kHeaderNothing;
  int tolerance = 1;
  if (drawFrame) {
    int size = 0;
    DWORD input = 2;
    if (drawFrame->GetFrameMetrics(9, &input, &size, sizeof size) == S_OK) tolerance = size / 2;
  }
  for (unsigned c = 0; c < ColumnCount(); ++c) {
    // columnEdges holds right edges, shifted by originX for scrolling. With edges at 100 and 180
    // and a tolerance of 4, x = 95 is column 0, 96 to 103 its divider, and 104 already column 1.
    // Beyond the last divider the answer is kHeaderNothing.
    int edge = client.left + originX + int(columnEdges[c]);
    if (x < edge - tolerance) {
      *column = int(c);
      return kHeaderColumn;
    }
    if (x < edge + tolerance) {
      *column = int(c);
      return kHeaderDivider;
    }
  }
  return kHeaderNothing;
}

// ---- editable-cell searches ------------------------------------------------------------------------

bool iTreeListView::FindNextEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow) {
  int columns = int(ColumnCount()), rows = int(RowCount());
  // The search starts just after the given cell and goes on row by row without wrapping. From the
  // last column of row 4 it continues at column 0 of row 5; a negative row starts it at the very
  // first cell. When nothing is found the outputs stay untouched.
  for (int r = std::max(row, 0), c = row < 0 ? 0 : column + 1; r < rows; ++r, c = 0)
    for (c = std::max(c, 0); c < columns; ++c)
      if (ItemFlags(unsigned(c), visible[unsigned(r)]) & TLIF_EDITABLE) {
        *cellColumn = unsigned(c);
        *cellRow = unsigned(r);
        return true;
      }
  return false;
}

bool iTreeListView::FindPreviousEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow) {
  int columns = int(ColumnCount());
  // A row past the end is taken as the position after the last cell, so the whole last row is
  // searched too. A negative row skips the loop and gives false.
  if (row >= int(RowCount())) row = int(RowCount()) - 1, column = columns;
  for (int r = row, c = std::min(column, columns) - 1; r >= 0; --r, c = columns - 1)
    for (; c >= 0; --c)
      if (ItemFlags(unsigned(c), visible[unsigned(r)]) & TLIF_EDITABLE) {
        *cellColumn = unsigned(c);
        *cellRow = unsigned(r);
        return true;
      }
  return false;
}

// Unlike FindNextEditable, this search includes the starting cell. A row or column out of range
// falls back to 0, and cells before the start are not looked at.
bool iTreeListView::FindFirstEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow) {
  int columns = int(ColumnCount()), rows = int(RowCount());
  if (row < 0 || row >= rows) row = 0;
  if (column < 0 || column >= columns) column = 0;
  for (int r = row, c = column; r < rows; ++r, c = 0)
    for (; c < columns; ++c)
      if (ItemFlags(unsigned(c), visible[unsigned(r)]) & TLIF_EDITABLE) {
        *cellColumn = unsigned(c);
        *cellRow = unsigned(r);
        return true;
      }
  return false;
}

// ---- mouse -------------------------------------------------------------------------------------------

void iTreeListView::ToggleRow(unsigned row) {
  // Callers may have run selection callbacks since their hit test, so the row is checked again
  // here.
  if (row >= RowCount()) return;
  if (IsExpanded(visible[row]))
    CollapseItem(row, true);
  else
    ExpandItem(row, true);
}

void iTreeListView::OnButtonDown(WPARAM keys, LPARAM lParam) {
  int mode = 0;
  // Control gives bit 0 and Shift bit 1, which makes the SelectRow modes: 1 toggles, 2 extends,
  // and both together give 3, which moves just the anchor.
  if (style & TLVS_MULTISELECT) mode = ((keys & MK_CONTROL) ? 1 : 0) | ((keys & MK_SHIFT) ? 2 : 0);
  // The casts to short keep the sign, since coordinates can be negative.
  int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  SetFocus(hwnd);
  // Read after SetFocus, because gaining the focus can itself open an editor through OnSetFocus.
  // The hit test follows for the same reason: that path can also scroll or renumber rows.
  bool wasOpen = editor != nullptr;
  unsigned column = 0, row = 0;
  int code = HitTestClient(x, y, &column, &row);
  // A click below the last row leaves the selection alone. kHitNothing in the switch is therefore
  // a click on an existing row, to the right of the last column.
  if (row >= RowCount()) return;
  unsigned item = visible[row];
  switch (code) {
    case kHitNothing:
      SelectRow(-1, false, mode);
      break;
    case kHitEditable: {
      SelectRow(int(row), false, mode);
      int test = PressAndHoldTest(x, y, wasOpen, ItemFlags(column, item));
      if (events) events->OnMouse(this, WM_LBUTTONDOWN, column, item);
      // The anchor is tested again because the selection and mouse callbacks have run in between
      // and may have changed the rows.
      if (test == kPressEdit && anchor >= 0 && unsigned(anchor) < RowCount()) {
        EnsureCellVisible(column, unsigned(anchor));
        BeginEdit(column, row);
      }
      break;
    }
    case kHitCell:
      SelectRow(int(row), false, mode);
      // SelectRow returns early when the row was already the whole selection, so the editor is
      // closed explicitly.
      CloseEditor(true);
      if (events) events->OnMouse(this, WM_LBUTTONDOWN, column, item);
      break;
    case kHitExpand:
      SelectRow(int(row), false, mode);
      ToggleRow(row);
      break;
    // The list doesn't flip the check state here; it reports the click through CellEvent and
    // leaves the change to the receiver.
    case kHitCheckBox:
      SelectRow(int(row), false, mode);
      if (events) events->CellEvent(this, column, item);
      break;
    default:
      break;
  }
}

void iTreeListView::OnDoubleClick(LPARAM lParam) {
  unsigned column = 0, row = 0;
  int code = HitTestClient(short(LOWORD(lParam)), short(HIWORD(lParam)), &column, &row);
  if (code == kHitNothing) return;
  unsigned item = visible[row];
  switch (code) {
    case kHitEditable:
    case kHitCell:
      // An answer of S_OK means the double click is used up. With any other answer, or no
      // receiver, a row with children is opened or closed.
      if (events && events->OnMouse(this, WM_LBUTTONDBLCLK, column, item) == S_OK) return;
      if (HasChildren(item)) ToggleRow(row);
      break;
    // Windows sends a double-click message in place of the second button-down, so the expander and
    // check box repeat their single-click action here. Without this, every other one of a run of
    // fast clicks would be lost.
    case kHitExpand:
      ToggleRow(row);
      break;
    case kHitCheckBox:
      if (events) events->CellEvent(this, column, item);
      break;
    default:
      break;
  }
}

void iTreeListView::OnOtherButton(unsigned message, LPARAM lParam) {
  unsigned column = 0, row = 0;
  int code = HitTestClient(short(LOWORD(lParam)), short(HIWORD(lParam)), &column, &row);
  if (events && (code == kHitEditable || code == kHitCell)) events->OnMouse(this, message, column, visible[row]);
}

// ---- keyboard -------------------------------------------------------------------------------------------

void iTreeListView::MoveTo(int row, bool shift) {
  // Shift passes mode 1, so the target row is toggled while the others stay selected. In a
  // single-selection list SelectRow turns this into a plain move.
  SelectRow(row, false, shift ? 1 : 0);
  if (anchor >= 0) EnsureRowVisible(unsigned(anchor));
}

void iTreeListView::OnKeyDown(WPARAM key) {
  bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL);
  int rows = int(RowCount());
  int height = Client().bottom;
  switch (key) {
    case VK_SPACE:
      if (!events) break;
      for (UINT i = 0; i < selection.Count(); ++i) {
        // The set can hold rows past the end after SetSelection. The count and entries are read
        // anew on each pass, as CellEvent may change them.
        if (selection[i] >= RowCount()) continue;
        unsigned item = visible[selection[i]];
        for (unsigned c = 0; c < ColumnCount(); ++c)
          if (ItemFlags(c, item) & TLIF_CHECKBOX) events->CellEvent(this, c, item);
      }
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      bool down = key == VK_NEXT;
      if (control) {
        SmoothScroll(0, down ? height : -height);
        break;
      }
      if (!rows) break;
      // With no anchor, paging starts from row 0.
      int row = std::clamp(anchor, 0, rows - 1), used = 0;
      int step = down ? 1 : -1, target = row;
      for (int r = row + step; r >= 0 && r < rows; r += step) {
        used += RowHeight(unsigned(r));
        // Rows are added up until they no longer fit, but at least one step is taken even if that
        // row is taller than the view. With a height of 100, rows of 30 and anchor 2, Page Down
        // sums 30, 60, 90, 120 and stops at row 5.
        if (used > height && target != row) break;
        target = r;
      }
      MoveTo(target, shift);
      break;
    }
    case VK_HOME:
      if (rows) MoveTo(0, shift);
      break;
    case VK_END:
      if (rows) MoveTo(rows - 1, shift);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (ColumnCount()) {
        // One step is the width of the column at the left edge of the client area, so it varies
        // with the scroll position.
        int width = ColumnWidth(ColumnAt(0));
        SmoothScroll(key == VK_LEFT ? -width : width, 0);
      }
      break;
    case VK_UP:
    case VK_DOWN: {
      bool down = key == VK_DOWN;
      if (control) {
        if (rows) SmoothScroll(0, (down ? 1 : -1) * RowHeight(RowAt(0)));
        break;
      }
      // Without an anchor, Down goes to row 0, while Up gives -2 and is ignored.
      int next = anchor + (down ? 1 : -1);
      if (next >= 0 && next < rows) MoveTo(next, shift);
      break;
    }
    case VK_ADD:
      if (anchor >= 0 && anchor < rows && HasChildren(visible[unsigned(anchor)]) && !IsExpanded(visible[unsigned(anchor)]))
        ExpandItem(unsigned(anchor), true);
      break;
    case VK_SUBTRACT:
      if (anchor >= 0 && anchor < rows && IsExpanded(visible[unsigned(anchor)])) CollapseItem(unsigned(anchor), true);
      break;
    case VK_F2: {
      unsigned c = 0, r = 0;
      if (FindFirstEditable(0, anchor, &c, &r)) {
        SelectRow(int(r), true, 0);
        EnsureCellVisible(c, r);
        BeginEdit(c, r);
      }
      break;
    }
    default:
      break;
  }
}

// ---- commands -----------------------------------------------------------------------------------------------

void iTreeListView::OpenEditorAt(unsigned column, int row) {
  // SelectRow sets the anchor to the row, and its callbacks may move it again. The code after it
  // therefore works with the anchor and stops when there is none.
  SelectRow(row, true, 0);
  if (anchor < 0) return;
  EnsureCellVisible(column, unsigned(anchor));
  BeginEdit(column, unsigned(anchor));
}

bool iTreeListView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_KILLFOCUS) {
    if (editor && reinterpret_cast<HWND>(lParam) == editor) {
      HWND focus = GetFocus();
      // Focus that stays in the editor or goes to the list itself does not close the editor;
      // moving anywhere else does.
      if (focus != editor && focus != hwnd) {
        RepaintSelection();
        CloseEditor(true);
      }
    }
    return false;
  }
  unsigned command = LOWORD(wParam);
  // The receiver may claim commands for itself: if it offers ITreeListReflectCommand, the list
  // handles a command only on S_OK. Without that interface the list handles all the commands
  // below.
  if (events) {
    ITreeListReflectCommand *reflect = nullptr;
    if (SUCCEEDED(events->QueryInterface(IID_ITreeListReflectCommand, reinterpret_cast<void **>(&reflect))) &&
        reflect) {
      HRESULT answer = reflect->IsReflected(command);
      reflect->Release();
      if (answer != S_OK) return false;
    }
  }
  int rows = int(RowCount());
  unsigned c = 0, r = 0;
  switch (command) {
    case kCmdEnter:
      // Enter moves the editor one row down in the same column and wraps from the last row to the
      // first. Having no anchor also leads to row 0.
      if (rows) OpenEditorAt(unsigned(currentColumn), anchor + 1 < rows ? anchor + 1 : 0);
      return true;
    case kCmdDown:
    case kCmdUp: {
      int next = command == kCmdDown ? anchor + 1 : anchor - 1;
      if (command == kCmdUp && anchor <= 0) return true;
      if (next < 0 || next >= rows) return true;
      // With an editor open, the arrows carry it along in the current column; otherwise just the
      // selection moves. At either end the command still counts as handled.
      if (editor) {
        OpenEditorAt(unsigned(currentColumn), next);
      } else {
        SelectRow(next, true, 0);
        EnsureRowVisible(unsigned(next));
      }
      return true;
    }
    case kCmdTab:
      if (FindNextEditable(currentColumn, anchor, &c, &r)) OpenEditorAt(c, int(r));
      return true;
    case kCmdBackTab:
      if (FindPreviousEditable(currentColumn, anchor, &c, &r)) OpenEditorAt(c, int(r));
      return true;
    case kCmdEscape:
      // The focus goes back to the list first, so that it isn't left on an editor that is being
      // closed.
      if (editor && GetFocus() == editor) SetFocus(hwnd);
      CloseEditor(true);
      return true;
    case kCmdSelectAll:
      if (style & TLVS_MULTISELECT) {
        std::vector<int> columns(visible.size(), -1);
        SetSelection(columns.data(), visible.data(), unsigned(visible.size()));
      }
      return true;
    default:
      return false;
  }
}

// ---- focus ------------------------------------------------------------------------------------------------------

void iTreeListView::OnSetFocus() {
  if (!focused) {
    // Set before the editor is opened, so a nested focus message during BeginEdit doesn't run this
    // block a second time.
    focused = true;
    RepaintSelection();
    unsigned c = 0, r = 0;
    if ((style & TLVS_EDITONFOCUS) && FindFirstEditable(currentColumn, anchor, &c, &r)) {
      int column = int(c);
      unsigned item = visible[r];
      SetSelection(&column, &item, 1);
      // SetSelection may reveal the item and so renumber the rows, which is why the row is looked
      // up again from the item.
      r = RowOfItem(item);
      if (r < RowCount()) BeginEdit(c, r);
    }
  }
  focused = true;
}

void iTreeListView::OnKillFocus(HWND next) {
  // Moving into the list's own editor doesn't count as losing the focus. focused stays true, so
  // coming back from the editor doesn't trigger the edit-on-focus step again.
  if (editor && next == editor) return;
  if (focused) {
    RepaintSelection();
    CloseEditor(true);
  }
  focused = false;
}

// ---- header --------------------------------------------------------------------------------------------------------

void iTreeListView::OnNcMouseMove(LPARAM lParam) {
  int column = -1;
  int code = HitTestHeader(short(LOWORD(lParam)), short(HIWORD(lParam)), &column);
  cursor = LoadCursorW(nullptr, code == kHeaderDivider ? IDC_SIZEWE : IDC_ARROW);
  SetCursor(cursor);
}

void iTreeListView::OnHeaderButton(LPARAM lParam, bool doubleClick) {
  int x = short(LOWORD(lParam)), y = short(HIWORD(lParam)), column = -1;
  int code = HitTestHeader(x, y, &column);
  if (code == kHeaderColumn && !doubleClick) {
    if (events) events->OnHeaderClick(this, unsigned(column));
  } else if (code == kHeaderDivider && !doubleClick) {
    DragDivider(unsigned(column), x);
  } else if (code == kHeaderDivider) {
    // Measuring every row can take long, so a wait cursor is shown above kMeasureAllLimit rows.
    // old stays null below the limit, and then there is nothing to restore.
    HCURSOR old = RowCount() > kMeasureAllLimit ? SetCursor(LoadCursorW(nullptr, IDC_WAIT)) : nullptr;
    SetColumnWidth(unsigned(column), OptimalColumnWidth(nullptr, unsigned(column), 0, RowCount()));
    if (old) SetCursor(old);
  }
}

bool iTreeListView::PumpModal(MSG *msg) {
  if (msg->message == WM_QUIT) {
    // WM_QUIT is posted again because this loop has taken it from the queue, and the outer message
    // loop still needs it to end.
    PostQuitMessage(int(msg->wParam));
    return false;
  }
  if (!TranslateAccelerator(msg)) {
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  return true;
}

// Runs its own message loop until the button is released, cancelMark is set or the window goes
// away. Other messages are still dispatched, so handlers run during the drag and can change
// cancelMark and hwnd.
void iTreeListView::DragDivider(unsigned column, int startX) {
  cancelMark = false;
  resizing = true;
  SetCapture(hwnd);
  int startWidth = ColumnWidth(column);
  MSG msg{};
  while (!cancelMark && hwnd) {
    // GetMessageW returns 0 for WM_QUIT and -1 on failure. Both end the drag, but only the quit is
    // passed on.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
      break;
    }
    // Both kinds of button-up are checked: the drag starts in the non-client area, but with the
    // capture set the release arrives as a client message.
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
      // The width is worked out from the start of the drag, so rounding or clamping doesn't add
      // up. msg.pt and startX are both screen coordinates. From width 120 and startX 400, a
      // pointer at 370 gives 90, and one at 250 gives -30, raised to 8.
      if (SetColumnWidth(column, std::max(startWidth + (msg.pt.x - startX), 8)) && hwnd) UpdateWindow(hwnd);
      continue;
    }
    if (!PumpModal(&msg)) break;
  }
  resizing = false;
  // The capture is released only if this window still holds it, as a handler may have passed it on
  // or destroyed the window during the loop.
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
}

// ---- the default drop target -------------------------------------------------------------------------------------------

HRESULT iTreeListView::DragEnter(IDataObject *object, DWORD keys, POINTL point, DWORD *effect) {
  if (!object) return E_INVALIDARG;
  return DragOver(keys, point, effect);
}

HRESULT iTreeListView::DragOver(DWORD, POINTL, DWORD *effect) {
  if (!effect) return E_POINTER;
  *effect = DROPEFFECT_COPY;
  // S_FALSE is a success code, so a caller that must tell this default answer from S_OK has to
  // compare the value and not use SUCCEEDED.
  return S_FALSE;
}

HRESULT iTreeListView::DragLeave() { return S_FALSE; }

// Takes no data from the object and leaves the effect as the caller set it.
HRESULT iTreeListView::Drop(IDataObject *, DWORD, POINTL, DWORD *) { return S_FALSE; }
