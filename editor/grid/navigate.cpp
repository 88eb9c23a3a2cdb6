// iEditView part, navigation: vertical moves, going to rows and findings, position interface.
// The segment grid's navigation: the vertical commands, going to a row or a range from
// scripts, showing a finding of the check, the select events and the position interface of
// the selection object.
#include <algorithm>
#include <win32/win32.h>
#include <interfaces/editdocument.h>
#include <interfaces/markup.h>
#include "automation/dispargs.h"
#include "grid/editview.h"
#include "objects/guarded.h"

// ---- iEditSelection: the position interface ----

HRESULT iEditSelection::QueryInterface(REFIID riid, void **ppv) {
  // A null ppv is not handled here; it goes on to bDispatch together with the other interface ids.
  if (ppv && IsEqualGuid(riid, IID_ITextPosition)) {
    *ppv = static_cast<ITextPosition *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// Takes over the caller's record as the new caret, then lets the view follow it in a fixed order:
// the suggestion pane and comment are settled while the old caret still stands, then the row is
// selected, scrolled into view and reported. Without a view only the record is stored. Row -1 and
// a record of another size are refused before anything changes.
HRESULT iEditSelection::SetPosition(const TEXT_POSITION *position) {
  if (!position) return E_POINTER;
  if (position->size != sizeof(TEXT_POSITION) || position->row == -1) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    if (view) {
      view->ClearSuggestionPane();
      view->RetrieveComment();
    }
    // The record keeps no import filter: a filter handed in is the caller's to release.
    caret = *position;
    caret.flags &= ~uint32_t(TEXTPOS_FILTER);
    caret.filter = nullptr;
    if (view) {
      const UINT row = UINT(caret.row);
      // A copy, so the old rows stay readable while SetSelection replaces the selection.
      const std::vector<UINT> old = view->SelectedRows();
      view->SetSelection(&row, 1, old.data(), UINT(old.size()));
      view->EnsureVisible(caret.row, 0);
      view->PositionChanged(iEditView::kRowChange, caret);
    }
    return S_OK;
  });
}

// Turns script arguments into a GoTo call of the given kind. No arguments at all means 0 to 0, but
// a first argument that is not a number is refused. The result is set to empty only on success.
HRESULT iEditSelection::RangeMember(int kind, DISPPARAMS *params, VARIANT *result) {
  if (!view) return E_FAIL;
  const UINT n = params ? params->cArgs : 0;
  LONG start = 0, end = 0;
  if (n >= 1 && !GetDispArgLong(0, params, start)) return DISP_E_TYPEMISMATCH;
  // A missing end (or one left out) is the start.
  if (n < 2 || !GetDispArgLong(1, params, end)) end = start;
  const HRESULT hr = view->GoTo(kind, int(start), int(end));
  if (FAILED(hr)) return hr;
  if (result) VariantInit(result);
  return S_OK;
}

// ---- iEditView: commands ----

int iEditView::PageCandidate(bool up) {
  if (!hwnd) return -1;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int current = selection->Caret().row;
  LockRange();
  const UINT count = rows.Count();
  const int y = originY;
  UINT first = 0, end = 0;
  // RowsIn takes content coordinates, which are window coordinates minus originY. With a client
  // area of 0 to 600 and originY -1000, a page up looks at 400 to 1000 and a page down at 1600 to
  // 2200.
  if (up)
    rows.RowsIn(2 * client.top - y - client.bottom, client.top - y, &first, &end);
  else
    rows.RowsIn(client.bottom - y, 2 * client.bottom - y - client.top, &first, &end);
  UnlockRange();
  if (first >= end) return -1;
  int candidate;
  if (up) {
    // The first row may be cut by the page's upper edge, so the one below it is taken. If that is
    // the current row, the cut row itself is used, so that tall rows cannot block the move.
    candidate = int(first) + 1;
    if (candidate == current && candidate != 0) candidate = int(first);
    return candidate < current ? candidate : -1;
  }
  // The range's last row is the one holding the lower edge, so the row before it is chosen: with
  // that edge in row 12, end is 13 and the candidate 11. If 11 is already current, 13 is tried.
  candidate = end > 1 ? int(end) - 2 : int(end);
  if (candidate == current && UINT(candidate + 2) < count) candidate += 2;
  // Never a row past the rows.
  return candidate > current && UINT(candidate) < count ? candidate : -1;
}

// Returns false only for commands it does not know. With a state object it just reports whether
// the command is available; without one it carries the command out, and a disabled command counts
// as handled.
bool iEditView::NavigationCommand(UINT command, ICommandState2 *state) {
  TEXT_POSITION &caret = selection->Caret();
  const int current = caret.row;
  const int count = int(RowCount());
  const bool rowMode = (modeFlags & kRowSelectMode) != 0;
  int target = -1;
  bool enabled = false;
  switch (command) {
    case 2003:
      target = current - 1;
      enabled = current >= 1 && target < count;
      break;
    case 2004:
      target = current + 1;
      // A current row of -1 is allowed, so moving down from no row lands on row 0.
      enabled = current >= -1 && target < count;
      break;
    case 2009:
      target = current - 1;
      enabled = rowMode && current >= 1 && target < count;
      break;
    case 2010:
      target = current + 1;
      enabled = rowMode && current >= -1 && target < count;
      break;
    case 2011:
    case 2012:
      target = PageCandidate(command == 2011);
      enabled = target >= 0;
      break;
    default: return false;
  }
  if (state) {
    state->Enable(enabled ? TRUE : FALSE);
    return true;
  }
  if (!enabled) return true;
  const UINT row = UINT(target);
  // Outside row mode the move goes through SetPosition, which selects, scrolls and notifies by
  // itself; hence the early return. The text range collapses to the start of the new row.
  if ((command == 2003 || command == 2004) && !rowMode) {
    TEXT_POSITION next{};
    next.size = sizeof next;
    selection->GetPosition(&next);
    next.row = target;
    next.anchor = next.caret = 0;
    selection->SetPosition(&next);
    return true;
  }
  if (command == 2003 || command == 2004) {
    const std::vector<UINT> old = selectedRows;
    SetSelection(&row, 1, old.data(), UINT(old.size()));
  } else {
    SetSelection(&row, 1, nullptr, 0);
  }
  // caret refers to the selection object's own record, so PositionChanged below reports the row
  // written here.
  caret.row = target;
  caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
  EnsureVisible(target, 0);
  PositionChanged(kRowChange, caret);
  return true;
}

// ---- iEditView: going to a row or a range ----

HRESULT iEditView::GoTo(int kind, int a, int b) {
  TEXT_POSITION &caret = selection->Caret();
  // Kind 1 goes to row a and ignores b. Kinds 2 and 3 select a to b in the source or target of the
  // caret's row. Kind 4 is a target range whose offsets are converted first.
  switch (kind) {
    case 1: {
      if (a < 0 || UINT(a) >= RowCount()) return EDITDOC_PAST_END;
      if (HasClientArea()) {
        // Pending height changes are applied first, since the distance below depends on both the
        // row's top and originY. A row top of 900 with originY -600 gives a distance of 300.
        UpdateScrollRange();
        CScrollPane::RecalcFrame(hwnd);
        LockRange();
        const int top = UINT(a) < rows.Count() ? rows.GetTop(UINT(a)) : 0;
        UnlockRange();
        ScrollRowsBy(top + originY);
      }
      ClearSuggestionPane();
      SetCurrentRow(a, &caret.row);
      caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
      RequestVisibleRows(nullptr);
      PositionChanged(kRowChange, caret);
      return S_OK;
    }
    case 2:
    case 3:
    case 4: {
      // A script's range needs the caret on a row: refused before anything changes.
      if (caret.row < 0 || UINT(caret.row) >= RowCount()) return E_INVALIDARG;
      ClearSuggestionPane();
      RetrieveComment();
      caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
      caret.column = kind == 2 ? TEXTPOS_SOURCE : TEXTPOS_TARGET;
      // A negative offset becomes a very large UINT here, so the -1 that ShowFinding passes as an
      // end reaches ClampToVisible as the largest value.
      UINT range[2] = {UINT(a), UINT(b)};
      bool converted = false;
      if (kind == 4 && ConvertPositions(caret.row, range, 2)) {
        converted = true;
        if (range[1] < range[0]) std::swap(range[0], range[1]);
      }
      // A kind 4 range that could not be converted is treated like a plain target range.
      if (!converted) ClampToVisible(caret.row, kind == 2, &range[0], &range[1]);
      TEXT_POSITION next = caret;
      SetRange(&next, int(range[0]), int(range[1]), false);
      selection->SetPosition(&next);
      EnsureVisible(caret.row, 0);
      InvalidateCell(kind == 2 ? 1 : 2, caret.row);
      PositionChanged(kind == 4 ? kRowChange : kColumnChange, caret);
      return S_OK;
    }
    default: return E_FAIL;
  }
}

HRESULT iEditView::ShowFinding(const MARKUP_KEY *key) {
  if (!markupHost) return E_FAIL;
  if (!key) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    MARKUP_TARGET_INFO answer{};
    answer.flags = MARKUP_RANGE;
    const bool located = markupHost->GetTargetInfo(key, &answer) == S_OK && (answer.flags & MARKUP_RANGE);
    if (!document || !key->file) return E_FAIL;
    UINT row = 0;
    // The lock covers the document lookup only and is released before GoTo moves the view.
    lock.Lock();
    const HRESULT found = document->FindSegment(key->file, UINT(key->segment), &row);
    lock.Unlock();
    if (found != S_OK) return E_FAIL;
    // The row must be reached first, because the range kinds of GoTo work on the caret's row. Any
    // result but S_OK, such as a row past the end, ends the call.
    HRESULT hr = GoTo(1, int(row), int(row));
    if (hr != S_OK) return hr;
    // Without a located range the target is selected from 0 with an open end.
    hr = located ? GoTo(4, answer.start, answer.end) : GoTo(3, 0, -1);
    return hr;
  });
}

// ---- iEditView: the select events ----

void iEditView::OnSelectEvent(const GRID_SELECT_EVENT *request) {
  if (!request) return;
  ClearSuggestionPane();
  RetrieveComment();
  TEXT_POSITION &caret = selection->Caret();
  caret.column = (request->flags & GRIDSELECT_COLUMN) && request->column == 0 ? TEXTPOS_SOURCE : TEXTPOS_TARGET;
  caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
  // A row the grid does not show is not taken.
  if ((request->flags & GRIDSELECT_ROW) && request->row >= 0 && UINT(request->row) < RowCount()) {
    SetCurrentRow(request->row, &caret.row);
    EnsureVisible(caret.row, 0);
  }
  // If the event names no row, the range applies to the row the caret is already on.
  if ((request->flags & GRIDSELECT_RANGE) && caret.row >= 0) {
    TEXT_POSITION next = caret;
    SetRange(&next, request->start, request->end, (request->flags & GRIDSELECT_KEEP) != 0);
    selection->SetPosition(&next);
  }
  InvalidateCell(2, caret.row);
  RequestVisibleRows(nullptr);
  PositionChanged(kRowChange, caret);
}

void iEditView::OnSelectRangeEvent(const HIT_RECORD *hit) {
  if (!hit) return;
  ClearSuggestionPane();
  RetrieveComment();
  TEXT_POSITION &caret = selection->Caret();
  caret.column = hit->column ? TEXTPOS_TARGET : TEXTPOS_SOURCE;
  caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
  const int row = int(hit->position);
  if (row >= 0 && UINT(row) < RowCount()) {
    SetCurrentRow(row, &caret.row);
    EnsureVisible(caret.row, 0);
    TEXT_POSITION next = caret;
    // The hit holds a length, SetRange takes an end: start 5 with length 3 selects 5 to 8.
    SetRange(&next, hit->start, hit->start + hit->length, false);
    selection->SetPosition(&next);
  }
  // Cells are numbered 1 for source and 2 for target, as in GoTo, so this sum relies on the column
  // constants being 0 and 1.
  InvalidateCell(int(caret.column) + 1, caret.row);
  RequestVisibleRows(nullptr);
  PositionChanged(kRowChange, caret);
  if (hit->flags == 0 && hwnd) SetFocus(hwnd);
}
