// iEditView part, mouse: hit test, caret, clicks and drags, every position change's follow-up.
// The segment grid's hit test, caret and mouse selection: which row, column and character a
// point hits, where the caret is shown, what clicks, double and triple clicks and drags do
// to the position and the selection, and the follow-up of every position change.
#include <algorithm>
#include <win32/win32.h>
#include <interfaces/editdocument.h>
#include <interfaces/segmentfilter.h>
#include "document/segrecord.h"
#include "grid/editview.h"
#include "grid/viewops.h"

namespace {

constexpr DWORD kShift = MK_SHIFT, kControl = MK_CONTROL;
// Because the button is part of the mask, holding it makes the masked keys differ from plain Shift
// or Control: 0x04 with 0x20 is 0x24, which matches neither.
constexpr DWORD kKeyMask = MK_SHIFT | MK_CONTROL | 0x20;  // 0x20: the first extra button

}  // namespace

// Callers hold the editor lock. After true the caller frees the record with FreeSegmentRecord;
// after false there is nothing to free and the record is empty.
bool iEditView::ReadSegment(UINT row, SEGMENT_FULL *segment) {
  *segment = SEGMENT_FULL{};
  if (!document || document->GetSegmentFull(row, records, segment) != S_OK) {
    // A failed read may have filled part of the record, so whatever it holds is freed before it is
    // cleared.
    FreeSegmentRecord(records, segment);
    *segment = SEGMENT_FULL{};
    return false;
  }
  return true;
}

// Slots 1, 2 and 3 are source, target and the extra column; slot 0 is an empty strip at the first
// edge. A bad slot or row returns 0 and leaves the output alone, but a cell outside the reference
// also returns 0 with the output filled in. Hittest uses the rectangle without looking at the
// result.
int iEditView::GetCellRect(const RECT *reference, int slot, int row, RECT *out, bool inset) {
  if (!out || slot < 0 || slot >= 4 || row < 0) return 0;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  if (!reference) reference = &client;
  int edges[4];
  ColumnEdges(client.right - client.left, edges);
  LockRange();
  if (UINT(row) >= rows.Count()) {
    UnlockRange();
    return 0;
  }
  RECT cell{0, rows.GetTop(UINT(row)) + originY, 0, rows.GetBottom(UINT(row)) + originY};
  UnlockRange();
  cell.left = slot == 0 ? edges[0] : edges[slot - 1];
  cell.right = slot == 0 ? edges[0] : edges[slot];
  // Undoes the padding CalcSegment adds: text 40 high with rowLines at 1 makes a row of 51, and 51
  // less 2 above and 9 below leaves 40 again.
  if (inset) {
    cell.left += 2;
    cell.top += 2;
    cell.right -= 4;
    cell.bottom -= rowLines + 8;
  }
  *out = cell;
  return cell.bottom < reference->top || cell.top > reference->bottom ? 0 : 1;
}

void iEditView::InvalidateCell(int slot, int row) {
  RECT cell{};
  // Cells out of view, and the negative row of an unset caret, give 0 here and cause no repaint.
  if (GetCellRect(nullptr, slot, row, &cell, true)) InvalidateView(&cell);
}

// Narrows the hit step by step: the column from the edges, the row from the table, then the
// character from the text view. Each step that fails returns the result reached so far, so the
// slot and row may be set even with kHitNone.
int iEditView::Hittest(int x, int y, HIT *hit) {
  if (!hit) return kHitNone;
  *hit = HIT{};
  if (!document) return kHitNone;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  int edges[4];
  ColumnEdges(client.right - client.left, edges);
  // An edge belongs to the column on its left.
  hit->slot = int(std::lower_bound(edges, edges + 4, x) - edges);
  if (hit->slot == 0 || hit->slot == 4) return kHitNone;
  LockRange();
  UINT row = 0;
  // A point exactly on a row's bottom belongs to the next row: if row 0 ends at 40, y = 40 finds
  // row 0 and is moved on to row 1.
  if (rows.FindBottom(y - originY, &row)) ++row;
  const UINT count = rows.Count();
  UnlockRange();
  hit->row = int(row);
  int result = row < count ? kHitRow : kHitNone;
  // The third column holds no segment text, so the row is all that can be hit there.
  if (result == kHitNone || hit->slot == 3) return result;

  const bool sourceSide = hit->slot == 1;
  // Held until the text view is detached and the record freed, because the record, the source and
  // the view are all in use in between.
  lock.Lock();
  SEGMENT_FULL segment{};
  if (!ReadSegment(row, &segment)) {
    lock.Unlock();
    // The result stays kHitRow; this mark lets ClickAt tell such a row from one with text and
    // leave the caret alone.
    hit->unreadable = true;
    return result;
  }
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_LANGUAGES;
  if (FAILED(document->GetSegmentInfo(row, records, &info))) info = SEGMENT_INFO{};
  ISegmentFilter *filter = nullptr;
  if (FAILED(QueryHostInterface(IID_ISegmentFilter, reinterpret_cast<void **>(&filter)))) filter = nullptr;
  source->SetSegmentFilter(filter);
  source->SetText(sourceSide ? segment.sourceText : segment.targetText,
                  sourceSide ? segment.sourceMarks : segment.targetMarks,
                  sourceSide ? segment.sourceLength : segment.targetLength);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.markup = markupHost;
  content.language = sourceSide ? info.sourceParser : info.targetParser;
  content.row = row;
  // This numbering is the reverse of the caret's: here 1 is the source and 0 the target, while a
  // caret's column is the slot less one, so 0 is the source.
  content.column = sourceSide ? 1 : 0;
  GetMarkupHost(&content);
  source->SetContent(sourceSide ? segment.sourceStyles : segment.targetStyles, content);
  if (content.markup2) content.markup2->Release();
  textView->SetSource(static_cast<ITextSource *>(source));
  const TEXT_POSITION &caret = selection->Caret();
  if (caret.row == int(row) && int(caret.column) == hit->slot - 1)
    textView->SetSelection(UINT(caret.anchor), UINT(caret.caret));
  else
    textView->SetSelection(0, 0);
  RECT cell{};
  GetCellRect(nullptr, hit->slot, int(row), &cell, true);
  // The layout rectangle starts at 0, 0, so the point is made relative to the cell's corner before
  // the text view is asked.
  const RECT layoutRect{0, 0, cell.right - cell.left, cell.bottom - cell.top};
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  UINT position = 0;
  const HRESULT hr = textView->HitTest(dc, &layoutRect, UINT(x - cell.left), UINT(y - cell.top), &position, nullptr);
  if (dc) ReleaseDC(hwnd, dc);
  hit->start = hit->end = int(position);
  if (hr == S_OK) {
    result = kHitCharacter;
    // Tags are told apart in the target only; an inline item in the source counts as a character.
    // The length check keeps the position just past the end from being looked up. A tag takes one
    // position, hence the end at start + 1.
    if (!sourceSide && position < segment.targetLength && textView->IsInlineAt(position)) {
      result = kHitTag;
      hit->end = hit->start + 1;
    }
  }
  // The view and the source are detached before the record is freed, as both were given its text.
  textView->SetSource(nullptr);
  source->SetText(nullptr, nullptr, 0);
  source->SetSegmentFilter(nullptr);
  if (filter) filter->Release();
  FreeSegmentRecord(records, &segment);
  if (info.fileName) records->Free(info.fileName);
  lock.Unlock();
  return result;
}

// Places the system caret from the stored position by laying out the caret's cell the way Hittest
// does. It leaves the position itself unchanged, so it may be called again after any change.
void iEditView::ShowCaret(int show, int force) {
  if (!show || (modeFlags & kRowSelectMode)) {
    if (hwnd) HideCaret(hwnd);
    return;
  }
  if (!hwnd || !IsWindow(hwnd)) return;
  // The system caret is shared by all windows of the thread's input queue, so a view without the
  // focus touches it only when forced.
  if (!force && GetFocus() != hwnd) return;
  const TEXT_POSITION &caret = selection->Caret();
  if (caret.column != TEXTPOS_SOURCE && caret.column != TEXTPOS_TARGET) return;
  RECT cell{};
  if (!GetCellRect(nullptr, int(caret.column) + 1, caret.row, &cell, true)) return;
  const bool sourceSide = caret.column == TEXTPOS_SOURCE;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (!ReadSegment(UINT(caret.row), &segment)) {
    lock.Unlock();
    return;  // the caret stays as it was
  }
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_LANGUAGES;
  if (FAILED(document->GetSegmentInfo(UINT(caret.row), records, &info))) info = SEGMENT_INFO{};
  ISegmentFilter *filter = nullptr;
  if (FAILED(QueryHostInterface(IID_ISegmentFilter, reinterpret_cast<void **>(&filter)))) filter = nullptr;
  source->SetSegmentFilter(filter);
  source->SetText(sourceSide ? segment.sourceText : segment.targetText,
                  sourceSide ? segment.sourceMarks : segment.targetMarks,
                  sourceSide ? segment.sourceLength : segment.targetLength);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.markup = markupHost;
  content.language = sourceSide ? info.sourceParser : info.targetParser;
  content.row = UINT(caret.row);
  content.column = sourceSide ? 1 : 0;
  GetMarkupHost(&content);
  source->SetContent(sourceSide ? segment.sourceStyles : segment.targetStyles, content);
  if (content.markup2) content.markup2->Release();
  textView->SetSource(static_cast<ITextSource *>(source));
  textView->SetSelection(UINT(caret.anchor), UINT(caret.caret));
  const RECT layoutRect{0, 0, cell.right - cell.left, cell.bottom - cell.top};
  HDC dc = GetDC(hwnd);
  RECT place{};
  const HRESULT hr = textView->GetCaretRect(dc, &layoutRect, UINT(caret.caret), &place);
  if (dc) ReleaseDC(hwnd, dc);
  textView->SetSource(nullptr);
  source->SetText(nullptr, nullptr, 0);
  source->SetSegmentFilter(nullptr);
  if (filter) filter->Release();
  FreeSegmentRecord(records, &segment);
  if (info.fileName) records->Free(info.fileName);
  lock.Unlock();
  if (hr != S_OK) return;
  // The text view answers relative to the layout rectangle, so the place is moved to the cell's
  // corner in the window.
  OffsetRect(&place, cell.left, cell.top);
  // The caret is drawn 2 pixels wide: a narrower place (the text view's, at a position
  // whose edge falls on a pixel's middle, as at the text's start) is no place outside the cell.
  place.right = std::max(place.right, place.left + 2);
  RECT shown{};
  if (!IntersectRect(&shown, &place, &cell)) {
    HideCaret(hwnd);
    return;
  }
  // CreateCaret replaces the previous caret and starts hidden, so it has to be shown again after
  // it is positioned. Its height is that of the part inside the cell.
  CreateCaret(hwnd, nullptr, 2, shown.bottom - shown.top);
  SetCaretPos(shown.left, shown.top);
  ::ShowCaret(hwnd);
}

// ---- mouse ----

void iEditView::OnMouseDown(DWORD keys, POINT point) {
  // The click comes first, so the row is already current when the parent receives the comments
  // command posted below.
  ClickAt(point.x, point.y, 0, keys);
  // With the mouse captured, moves and the button's release still arrive when the pointer leaves
  // the view during a drag.
  if (hwnd) SetCapture(hwnd);
  // The speech bubble of a row: its comments in the pane (the click made the row current).
  if (hwnd && (keys & kKeyMask) == 0 && IsOnCommentMark(point))
    if (HWND parent = GetParent(hwnd)) PostMessageW(parent, WM_COMMAND, kShowCommentsCommand, 0);
}

bool iEditView::IsOnCommentMark(POINT point) {
  HIT hit;
  // In the third column Hittest returns at most kHitRow, so this result with slot 3 means the
  // point is on an existing row.
  if (Hittest(point.x, point.y, &hit) != kHitRow || hit.slot != 3) return false;
  RECT client{};
  GetClientRect(hwnd, &client);
  int edges[4];
  ColumnEdges(client.right - client.left, edges);
  LockRange();
  // The row is checked again because the range lock was free since Hittest and the table may have
  // changed.
  const int top = UINT(hit.row) < rows.Count() ? rows.GetTop(UINT(hit.row)) + originY : 0;
  UnlockRange();
  // The first status icon from the right edge, under the progress bar (as it is drawn).
  return point.x > edges[3] - 26 && point.x <= edges[3] && point.y >= top + 24;
}

// With no press pending, a move extends the selection or picks the cursor's shape. With one
// pending, it only decides whether a drag starts.
void iEditView::OnMouseMove(DWORD keys, POINT point) {
  if (!(clicks.flags & CClickCounter::kPending)) {
    // After a double or triple click the widened selection stays as it is until the button is
    // released; without this the slightest move would shrink or stretch it.
    if ((clicks.flags & CClickCounter::kCounted) && clicks.state >= 2) return;
    if (keys & MK_LBUTTON) {
      ClickAt(point.x, point.y, 1, keys);
    } else if (!(modeFlags & kRowSelectMode)) {
      HIT hit;
      const int result = Hittest(point.x, point.y, &hit);
      LPCWSTR shape = result == kHitCharacter ? IDC_IBEAM : result == kHitTag ? IDC_SIZEALL : IDC_ARROW;
      SetViewCursor(LoadCursorW(nullptr, shape));
    }
    return;
  }
  if (clicks.DragStarted(point.x, point.y) == 2) StartDrag(pressKind);
}

void iEditView::OnMouseUp(DWORD keys, POINT point) {
  // The flags are copied before ClickAt runs, as it may change them. A press that became a drag is
  // not replayed as a click.
  const DWORD pressed = clicks.flags;
  if ((pressed & CClickCounter::kPending) && !(pressed & CClickCounter::kDragging)) {
    // The press inside the selection takes effect now, as the single click it was.
    releasing = true;
    ClickAt(point.x, point.y, 0, keys);
    releasing = false;
  }
  clicks.flags &= ~DWORD(CClickCounter::kPending | CClickCounter::kDragging);
  // The range check keeps the index within the deadlines. The signed difference survives the tick
  // counter's wrap: with a deadline of 0xFFFFFFF0 and a time of 0x10 it is 32, so the deadline has
  // passed.
  if (clicks.state >= 1 && clicks.state <= 3 && static_cast<LONG>(GetTickCount() - clicks.deadlines[clicks.state - 1]) >= 0)
    clicks.state = 0;
  // Cleared last, so that moves after the release are followed again in OnMouseMove.
  clicks.flags &= ~DWORD(CClickCounter::kCounted);
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
}

// Moves the start back and the end forward to word limits, so a plain point grows into the word
// around it. Other slots, an unreadable segment or missing text leave the hit as it was.
void iEditView::WidenToWords(HIT *hit) {
  if (hit->slot != 1 && hit->slot != 2) return;
  SEGMENT_FULL segment{};
  lock.Lock();
  if (ReadSegment(UINT(hit->row), &segment)) {
    const bool sourceSide = hit->slot == 1;
    const WCHAR *text = sourceSide ? segment.sourceText : segment.targetText;
    const UINT length = sourceSide ? segment.sourceLength : segment.targetLength;
    if (text) {
      hit->start = int(WordStart(text, length, UINT(hit->start)));
      hit->end = int(WordEnd(text, length, UINT(hit->end)));
    }
    FreeSegmentRecord(records, &segment);
  }
  lock.Unlock();
}

// Selects the whole text of the hit's cell, from 0 to its length. If the lengths can't be read,
// the hit keeps its range.
void iEditView::WidenToCell(HIT *hit) {
  UINT sourceLength = 0, targetLength = 0;
  lock.Lock();
  const bool read = GetSegmentLengths(UINT(hit->row), &sourceLength, &targetLength);
  lock.Unlock();
  if (!read) return;
  hit->start = 0;
  hit->end = int(hit->slot == 1 ? sourceLength : targetLength);
}

void iEditView::ClickAt(int x, int y, int moving, DWORD keys) {
  // While a document is being attached the rows are not the document's yet.
  if (viewFlags & kAttaching) return;
  HIT hit;
  const int result = Hittest(x, y, &hit);
  const DWORD k = keys & kKeyMask;
  const bool rowMode = (modeFlags & kRowSelectMode) != 0;
  // A reference to the live caret, so it changes as soon as ClickRows or ApplyPosition runs; the
  // new position is therefore built in a separate copy.
  const TEXT_POSITION &current = selection->Caret();
  bool pend = false;
  if (result == kHitRow || result == kHitCharacter) {
    if (rowMode) {
      ClickRows(hit, moving, keys);
      return;
    }
    // A row whose segment cannot be read leaves the position as it is.
    if (hit.unreadable) return;
    TEXT_POSITION next = current;
    int mode = kRowChange;
    bool extend = false, count = false;
    // Shift extends to the point, Shift with Control extends to the word's end, Control selects
    // the word, and a move with the button held extends. Any other press is counted as a single,
    // double or triple click.
    if (k == kShift) {
      extend = true;
    } else if (k == (kShift | kControl)) {
      WidenToWords(&hit);
      extend = true;
    } else if (k == kControl) {
      WidenToWords(&hit);
      count = true;
    } else if (moving) {
      extend = true;
    } else {
      count = true;
    }
    if (count) {
      const int clicksCounted = releasing ? 1 : clicks.Click(x, y);
      // A single press inside the selection is put off, since replacing the selection at once
      // would leave nothing to drag. OnMouseUp replays it if no drag began.
      if (clicksCounted == 1 && !releasing && !(clicks.flags & CClickCounter::kPending) &&
          IsInSelection(hit.slot, hit.row, hit.start)) {
        pressKind = result;
        pend = true;
      } else if (clicksCounted == 2) {
        WidenToWords(&hit);
      } else if (clicksCounted == 3) {
        WidenToCell(&hit);
      }
      extend = false;
    }
    if (!pend) {
      if (hit.slot == 1 || hit.slot == 2) {
        const uint32_t column = uint32_t(hit.slot - 1);
        if (!extend) {
          // With the caret in row 3, source, a click in row 3, target, is a column change, one in
          // row 4 a row change, and one in the same cell a selection change.
          mode = hit.row == current.row ? (current.column == column ? kSelectionChange : kColumnChange) : kRowChange;
          next.row = hit.row;
          next.column = column;
          next.anchor = hit.start;
          next.caret = hit.end;
        } else {
          // Extending works only within the current cell.
          if (hit.row != current.row || current.column != column) return;
          mode = kSelectionChange;
          next.caret = hit.end;
        }
      } else {
        next.row = hit.row;
        next.column = TEXTPOS_TARGET;
        next.anchor = next.caret = 0;
        // Selects the row first, which may already move the live caret; ApplyPosition then puts
        // the caret at the start of the target and returns early if it is there.
        ClickRows(hit, moving, keys);
      }
      next.flags &= ~uint32_t(TEXTPOS_KEEPX);
      ApplyPosition(next, mode, hit);
    }
  } else if (result == kHitTag) {
    if (rowMode) {
      ClickRows(hit, moving, keys);
      return;
    }
    // A move onto a tag changes nothing, and neither does the second or third click on it.
    if (moving) return;
    const int clicksCounted = releasing ? 1 : clicks.Click(x, y);
    if (clicksCounted != 1) return;
    if (hit.slot == 2) {
      TEXT_POSITION next = current;
      next.row = hit.row;
      next.column = TEXTPOS_TARGET;
      // The tag is selected as a whole, from its position to the next.
      next.anchor = hit.start;
      next.caret = hit.end;
      next.flags &= ~uint32_t(TEXTPOS_KEEPX);
      const int mode = hit.row == current.row ? (current.column == TEXTPOS_TARGET ? kSelectionChange : kColumnChange)
                                              : kRowChange;
      ApplyPosition(next, mode, hit);
    }
    // ApplyPosition has just selected the tag, so the same press can already begin to drag it.
    if (!releasing && !(clicks.flags & CClickCounter::kPending) && IsInSelection(hit.slot, hit.row, hit.start)) {
      pressKind = kHitTag;
      pend = true;
    }
  }
  if (pend) {
    // A drag may follow: the press takes effect at the button's release.
    clicks.last = POINT{x, y};
    clicks.flags |= CClickCounter::kPending;
    clicks.flags &= ~DWORD(CClickCounter::kDragging);
  }
}

void iEditView::ClickRows(const HIT &hit, int moving, DWORD keys) {
  if (moving) return;
  ClearSuggestionPane();
  RetrieveComment();
  const DWORD k = keys & kKeyMask;
  TEXT_POSITION &caret = selection->Caret();
  const int current = caret.row;
  if (k == kShift) {
    std::vector<UINT> between;
    // The current row is left out of the list: from row 3, a click on row 6 adds 4, 5 and 6, and a
    // click on row 1 adds 1 and 2. Rows selected earlier stay selected. With no current row, the
    // range starts at 0.
    if (hit.row < current) {
      for (int row = hit.row; row < current; ++row) between.push_back(UINT(row));
    } else {
      for (int row = current < 0 ? 0 : current + 1; row <= hit.row; ++row) between.push_back(UINT(row));
    }
    if (!between.empty()) SetSelection(between.data(), UINT(between.size()), nullptr, 0);
    caret.row = hit.row;
    caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
    InvalidateView(nullptr);
    return;
  }
  const UINT row = UINT(hit.row);
  if (k == kControl) {
    // The binary search needs selectedRows to be kept in ascending order.
    const bool selected = std::binary_search(selectedRows.begin(), selectedRows.end(), row);
    // Control removes a selected row only while another one remains, so it can't empty the
    // selection. The caret then moves to a row that is still selected.
    if (selected && selectedRows.size() >= 2) {
      SetSelection(nullptr, 0, &row, 1);
      caret.row = FindSelectedAtOrBefore(hit.row);
      caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
      PositionChanged(kRowChange, caret);
    } else if (selected) {
      PositionChanged(kRowChange, caret);
    } else {
      SetSelection(&row, 1, nullptr, 0);
      caret.row = hit.row;
      caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
      PositionChanged(kRowChange, caret);
    }
    return;
  }
  // A copy, because SetSelection changes the list while it would still be reading the rows to
  // remove from it.
  const std::vector<UINT> old = selectedRows;
  if (SetSelection(&row, 1, old.data(), UINT(old.size())) == 0) return;
  SetCurrentRow(hit.row, &caret.row);
  caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
  PositionChanged(kRowChange, caret);
}

// Carries out a position change in a fixed order: side panes, current row, repaint of the old
// cell, the new position, its followers, repaint of the new cell and the caret. The position
// passed in must be a copy, not the live caret, which changes on the way.
void iEditView::ApplyPosition(const TEXT_POSITION &next, int mode, const HIT &) {
  TEXT_POSITION &caret = selection->Caret();
  if (next.flags == caret.flags) {
    const uint32_t f = next.flags;
    // Each field is compared only if its flag is set, so a difference in a field not in use
    // doesn't count as a change.
    const bool same = (!(f & (TEXTPOS_FILE | TEXTPOS_INDEX)) ||
                       (next.indexInFile == caret.indexInFile && next.file == caret.file)) &&
                      (!(f & TEXTPOS_ROW) || next.row == caret.row) &&
                      (!(f & TEXTPOS_COLUMN) || next.column == caret.column) &&
                      (!(f & TEXTPOS_RANGE) || (next.anchor == caret.anchor && next.caret == caret.caret));
    if (same) return;
  }
  // Row and column changes clear the pane and a selection change does not; this depends on the
  // numeric order of the mode constants.
  if (mode <= kColumnChange) ClearSuggestionPane();
  RetrieveComment();
  // Kept now because SetCurrentRow writes straight into the caret, and the old cell must still be
  // found for its repaint.
  const int oldRow = caret.row;
  const uint32_t oldColumn = caret.column;
  if (mode == kRowChange) SetCurrentRow(next.row, &caret.row);
  if (next.column != oldColumn || next.row != oldRow) InvalidateCell(int(oldColumn) + 1, oldRow);
  selection->SetPosition(&next);
  PositionChanged(mode, next);
  // The caret is a reference and holds the new position by now, so this repaints the cell just
  // entered.
  InvalidateCell(int(caret.column) + 1, caret.row);
  ShowCaret(1, 0);
  if (hwnd) UpdateWindow(hwnd);
}

// Sets the range inside the current cell and returns 1 only if it changed. No current row, a
// column without text, or an unreadable segment gives 0.
int iEditView::SelectRange(int anchor, int caret) {
  TEXT_POSITION &current = selection->Caret();
  if (current.row < 0 || (current.column != TEXTPOS_SOURCE && current.column != TEXTPOS_TARGET)) return 0;
  UINT sourceLength = 0, targetLength = 0;
  lock.Lock();
  const bool read = GetSegmentLengths(UINT(current.row), &sourceLength, &targetLength);
  lock.Unlock();
  if (!read) return 0;
  const int length = int(current.column == TEXTPOS_SOURCE ? sourceLength : targetLength);
  // Both ends are held within the text: with a length of 10, -3 and 99 become 0 and 10. The order
  // of the two is kept, so the caret may stand before the anchor.
  anchor = std::clamp(anchor, 0, length);
  caret = std::clamp(caret, 0, length);
  if (anchor == current.anchor && caret == current.caret) return 0;
  RetrieveComment();
  current.anchor = anchor;
  current.caret = caret;
  current.flags &= ~uint32_t(TEXTPOS_KEEPX);
  PositionChanged(kSelectionChange, current);
  InvalidateCell(int(current.column) + 1, current.row);
  ShowCaret(1, 0);
  return 1;
}

// Stores the row in the given field and moves the row selection along with it. The field is
// written even if the row is the same, but then nothing is selected or repainted.
void iEditView::SetCurrentRow(int row, int32_t *field) {
  if (!field) return;
  const int old = *field;
  *field = row;
  if (old == row) return;
  const UINT added = UINT(row), removed = UINT(old);
  // A negative row stands for none: going from -1 to 5 adds row 5 and removes nothing, and going
  // from 5 to -1 only removes row 5.
  SetSelection(row >= 0 ? &added : nullptr, row >= 0 ? 1 : 0, old >= 0 ? &removed : nullptr, old >= 0 ? 1 : 0);
  // If selected rows have the same colour as the table, the change can't be seen and the two bands
  // need no repaint.
  if (!hwnd || Color(kTableSelColor).value == Color(kTableColor).value) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  for (int band : {old, row}) {
    if (band < 0) continue;
    LockRange();
    const bool inTable = UINT(band) < rows.Count();
    const RECT strip{client.left, inTable ? rows.GetTop(UINT(band)) + originY : 0, client.right,
                     inTable ? rows.GetBottom(UINT(band)) + originY : 0};
    UnlockRange();
    if (inTable && strip.bottom > client.top && strip.top < client.bottom) InvalidateView(&strip);
  }
}

void iEditView::ScrollRowsBy(int amount) {
  // Through the scroll helper: held in the range, the bar and the origin agree.
  if (hwnd && amount) ScrollByPixels(amount);
}

// Scrolls by the least amount that brings the row's nearer edge into view; a row already inside
// isn't scrolled. Nothing happens while the window is hidden.
void iEditView::EnsureVisible(int row, int noRelayout) {
  if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd) || row < 0) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  LockRange();
  if (UINT(row) >= rows.Count()) {
    UnlockRange();
    return;
  }
  const int top = rows.GetTop(UINT(row)) + originY, bottom = rows.GetBottom(UINT(row)) + originY;
  UnlockRange();
  // For a view from 0 to 600, a row from -40 to 20 gives -40 and one from 580 to 640 gives 40. A
  // top above the view is dealt with first.
  const int amount = top < client.top ? top - client.top : bottom > client.bottom ? bottom - client.bottom : 0;
  if (amount) {
    if (!noRelayout) {
      RequestVisibleRows(nullptr);
      // The range is brought up to date before the scroll, because the scroll helper holds the
      // movement within it.
      UpdateScrollRange();
      CScrollPane::RecalcFrame(hwnd);
    }
    ScrollRowsBy(amount);
  }
  LockRange();
  // Read again under the lock, since the scroll and the worker may have changed the table since
  // the first look. The value is in table coordinates, without the origin.
  if (UINT(row) < rows.Count()) lastVisibleTop = rows.GetTop(UINT(row));
  UnlockRange();
}

void iEditView::PositionChanged(int mode, const TEXT_POSITION &position) {
  ShowCaret(1, 0);
  // The comments and error panes are refilled for row and column changes only, so stretching a
  // selection with the mouse doesn't refill them at each move.
  if (mode >= 0 && mode <= kColumnChange) {
    UpdateComments();
    FillErrorPanes();
    ShowSegmentErrors(GetHostValue());
  }
  UpdateStatus();
  IEditorBroadcast *broadcast = nullptr;
  // A host without a broadcaster is accepted: the view itself is up to date by now, and only the
  // announcement is left out.
  if (FAILED(QueryHostInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) || !broadcast) return;
  // The event carries the view as its sender, so receivers can tell which grid moved. It lives on
  // the stack and is valid only during the broadcast call.
  GRID_CARET_EVENT data{static_cast<IHostDepends *>(this), position.row, position.column == TEXTPOS_TARGET ? 1 : 0,
                        position.anchor, position.caret};
  broadcast->Broadcast(nullptr, kCaretEvent, &data);
  broadcast->Release();
}
