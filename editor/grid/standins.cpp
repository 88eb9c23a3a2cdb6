// What the segment grid's hit test, mouse and navigation need of its selection and text
// positions: the selected-row list, whether a point lies in the selection, ranges limited
// to a cell's visible text, plain-text positions of the target, and emptying the host's
// suggestion list.
#include <algorithm>
#include <vector>
#include <win32/win32.h>
#include <interfaces/importfilter.h>
#include <interfaces/suggestion.h>
#include "document/segrecord.h"
#include "grid/editview.h"

namespace {

constexpr DWORD kHiddenCharacter = 0x80000;

// The raw index of visible character number p (n when there are fewer).
UINT VisibleToRaw(UINT p, const DWORD *attributes, UINT n, bool pastHidden) {
  // Without attributes nothing is hidden, so visible and raw numbers agree. Otherwise hidden
  // characters are stepped over without being counted: in A, hidden, B, position 1 passes A, skips
  // the hidden one and stops at raw index 2.
  if (!attributes) return std::min(p, n);
  UINT seen = 0, i = 0;
  for (; i < n; ++i) {
    if (attributes[i] & kHiddenCharacter) continue;
    if (seen == p) break;
    ++seen;
  }
  if (pastHidden)
    while (i < n && (attributes[i] & kHiddenCharacter)) ++i;
  return i;
}

}  // namespace

int iEditView::SetSelection(const UINT *add, UINT addCount, const UINT *remove, UINT removeCount) {
  // A null list counts as empty, so the loops and the vector copies below never read it and its
  // count stays out of the result.
  if (!add) addCount = 0;
  if (!remove) removeCount = 0;
  lock.Lock();
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  // Reads the row's band under the range lock and invalidates after giving that lock back. Rows
  // outside the table or wholly outside the client area are left alone.
  auto repaint = [&](UINT row) {
    LockRange();
    const bool inTable = row < rows.Count();
    const RECT band{client.left, inTable ? rows.GetTop(row) + originY : 0, client.right,
                    inTable ? rows.GetBottom(row) + originY : 0};
    UnlockRange();
    if (inTable && band.bottom > client.top && band.top < client.bottom) InvalidateView(&band);
  };
  for (UINT row : selectedRows) repaint(row);
  for (UINT i = 0; i < addCount; ++i) repaint(add[i]);
  for (UINT i = 0; i < removeCount; ++i) repaint(remove[i]);
  const std::vector<UINT> adding(add, add + addCount), removing(remove, remove + removeCount);
  // A selected row that is both removed and added stays selected and is counted once: with {2, 5}
  // selected, adding 5 and removing 5 returns 1 + 1 - 1 = 1.
  UINT both = 0;
  for (UINT row : removing)
    if (std::find(selectedRows.begin(), selectedRows.end(), row) != selectedRows.end() &&
        std::find(adding.begin(), adding.end(), row) != adding.end())
      ++both;
  std::vector<UINT> next;
  for (UINT row : selectedRows) {
    if (row == UINT(-1)) continue;
    if (std::find(removing.begin(), removing.end(), row) != removing.end()) continue;
    if (std::find(adding.begin(), adding.end(), row) != adding.end()) continue;
    next.push_back(row);
  }
  next.insert(next.end(), adding.begin(), adding.end());
  // The list must stay sorted and without duplicates, because FindSelectedAtOrBefore and
  // IsInSelection search it by halving.
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());
  selectedRows.swap(next);
  lock.Unlock();
  return int(addCount + removeCount - both);
}

// When no selected row lies at or before the given one, the answer wraps to the last. With {2, 5,
// 9} selected, 6 gives 5, while 1 and -1 give 9.
int iEditView::FindSelectedAtOrBefore(int row) const {
  if (selectedRows.empty()) return -1;
  auto after = std::upper_bound(selectedRows.begin(), selectedRows.end(), UINT(row));
  if (row >= 0 && after != selectedRows.begin()) return int(*(after - 1));
  return int(selectedRows.back());
}

int iEditView::IsInSelection(int slot, int row, int position) const {
  // In row selection mode the whole row counts, so slot and position are ignored.
  if (modeFlags & kRowSelectMode)
    return row >= 0 && std::binary_search(selectedRows.begin(), selectedRows.end(), UINT(row)) ? 1 : 0;
  const TEXT_POSITION &caret = selection->Caret();
  // Slots are numbered one above the caret's columns. An empty range contains nothing, but
  // otherwise both ends belong to it: a range from 3 to 7 includes 3 and 7, whichever end is the
  // anchor.
  if (row != caret.row || slot - 1 != int(caret.column) || caret.anchor == caret.caret) return 0;
  return std::min(caret.anchor, caret.caret) <= position && position <= std::max(caret.anchor, caret.caret) ? 1 : 0;
}

void iEditView::ClampToVisible(int row, bool sourceColumn, UINT *a, UINT *b) {
  if (!a || !b) return;
  if (*b < *a) std::swap(*a, *b);
  SEGMENT_FULL segment{};
  lock.Lock();
  // A row that cannot be read gives the empty range 0 to 0; this early way out has to release the
  // lock itself.
  if (row < 0 || !ReadSegment(UINT(row), &segment)) {
    lock.Unlock();
    *a = *b = 0;
    return;
  }
  const UINT length = sourceColumn ? segment.sourceLength : segment.targetLength;
  const DWORD *attributes = sourceColumn ? segment.sourceMarks : segment.targetMarks;
  *a = VisibleToRaw(std::min(*a, length), attributes, length, false);
  *b = VisibleToRaw(std::min(*b, length), attributes, length, true);
  // The marks belong to the segment record, so it is freed only after both ends have been
  // converted.
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
}

int iEditView::ConvertPositions(int row, UINT *positions, UINT count) {
  if (!positions || count == 0 || row < 0 || !document) return 0;
  IImportFilterTransform *transform = nullptr;
  int indexInFile = 0;
  lock.Lock();
  const HRESULT hr = document->GetSegmentInterface(UINT(row), &indexInFile, IID_IImportFilterTransform,
                                                   reinterpret_cast<void **>(&transform));
  lock.Unlock();
  if (FAILED(hr) || !transform) return 0;
  // The results go to a separate array and are copied back only after success, so the caller's
  // positions are unchanged whenever 0 is returned.
  std::vector<ULONG> in(positions, positions + count), out(count, 0);
  // Only S_OK counts as mapped; another success code such as S_FALSE is treated as a failure.
  const bool mapped = transform->MapTargetPositions(ULONG(indexInFile), in.data(), out.data(), count) == S_OK;
  transform->Release();
  if (!mapped) return 0;
  for (UINT i = 0; i < count; ++i) positions[i] = UINT(out[i]);
  return 1;
}

void iEditView::ClearSuggestionPane() {
  ISuggestionList *pane = nullptr;
  if (FAILED(QueryHostInterface(IID_ISuggestionList, reinterpret_cast<void **>(&pane))) || !pane) return;
  pane->Clear();
  pane->Release();
}
