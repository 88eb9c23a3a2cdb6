// iEditView part, commands: keyboard commands, caret steps, selected rows, text changes.
// The segment grid's commands, caret steps and selection: the keyboard commands with their
// can-run answers, the selected-row list, every text change through an undo item on the
// host's undo stack, the range replacement in the document, the Selection script object and
// the mapping between visible and stored character positions.
#include "grid/commands.h"

#include <algorithm>
#include <new>
#include <win32/win32.h>
#include <interfaces/importfilter.h>
#include <interfaces/undo.h>
#include "automation/dispargs.h"
#include "codedtext.h"
#include "document/segrecord.h"
#include "grid/editing.h"
#include "grid/editview.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/words.h"
#include "objects/ask.h"

namespace {

// Runs the grid's keyboard commands, keeps the list of selected rows and rewrites target text in
// the document. HandleCommand either reports whether a command can run or runs it; its deletions
// go through TextChange, which wraps them in an iUndoText item, and the two SetText overloads do
// the replacing and the moving. Segment text is read in one pattern: take the view's lock, fill a
// SEGMENT_FULL, use it, free its buffers, unlock. Caret positions count stored characters, tag
// characters included, and the visible-to-raw helpers convert from counts that leave the tags out.
bool IsPut(WORD flags, DISPPARAMS *params) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0;
}

bool Hidden(const DWORD *attributes, UINT i) { return attributes && (attributes[i] & kTagAttribute); }

// The record's file position as a row; false when it names none.
bool RowOfFilePosition(IEditDocument *document, const TEXT_POSITION &position, UINT *row) {
  IEditDocumentIndex *index = nullptr;
  if (!document || FAILED(document->QueryInterface(IID_IEditDocumentIndex, reinterpret_cast<void **>(&index))) ||
      !index)
    return false;
  // The start value stands for no row, so an index that answers S_OK without naming one is still
  // treated as a failure below. The caller's row is written only on success.
  UINT found = UINT(-1);
  const HRESULT hr =
      index->FileToRow(static_cast<UINT>(position.file), static_cast<UINT>(position.indexInFile), &found);
  index->Release();
  if (hr != S_OK || found == UINT(-1)) return false;
  *row = found;
  return true;
}

}  // namespace

// ---- hidden-character positions ----

UINT NextVisibleChar(UINT p, const DWORD *attributes, UINT n) {
  // Moves forward over a run of tag characters that starts at p: with tags at 2 and 3, position 2
  // becomes 4 and position 1 stays. A position past the end becomes n.
  if (p > n) return n;
  while (p < n && Hidden(attributes, p)) ++p;
  return p;
}

// The mirror of NextVisibleChar: it looks at the character before p, so with tags at 2 and 3,
// position 4 becomes 2. The result can be 0 when the text begins with tags.
UINT PrevVisibleEnd(UINT p, const DWORD *attributes, UINT n) {
  UINT q = std::min(p, n);
  while (q > 0 && Hidden(attributes, q - 1)) --q;
  return q;
}

// Swaps first and clamps afterwards, so the pair stays ordered: 9 and 3 within 0 to 5 become 3 and
// 5. low must not exceed high, which std::clamp requires.
void OrderAndClamp(int *a, int *b, int low, int high) {
  if (*b < *a) std::swap(*a, *b);
  *a = std::clamp(*a, low, high);
  *b = std::clamp(*b, low, high);
}

// Finds the stored index of the visible character number p by counting the characters that are not
// tags. With tags at 0 and 3 in five characters, visible 0 is stored 1 and visible 2 is stored 4.
// A p at or past the number of visible characters gives n.
UINT VisibleToRawStart(UINT p, const DWORD *attributes, UINT n) {
  if (!attributes) return std::min(p, n);
  UINT seen = 0;
  for (UINT i = 0; i < n; ++i) {
    if (Hidden(attributes, i)) continue;
    if (seen == p) return i;
    ++seen;
  }
  return n;
}

UINT VisibleToRawEnd(UINT p, const DWORD *attributes, UINT n) {
  UINT raw = VisibleToRawStart(p, attributes, n);
  while (raw < n && Hidden(attributes, raw)) ++raw;
  return raw;
}

// ---- the undo item of a text change ----

iUndoText::iUndoText(iEditView *given, const WCHAR *chars, int count)
    : bGridUndoAction(given, chars, count, kTextFlags) {
  // With its file position the item finds its segment again when the rows changed since.
  if (view && view->SelectionObject()) {
    TEXT_POSITION caret{};
    // GetPosition refuses a record whose size is not filled in, and it looks up the file position
    // only when the flags ask for it.
    caret.size = sizeof caret;
    caret.flags = kTextFlags;
    if (view->SelectionObject()->GetPosition(&caret) == S_OK) {
      caret.flags &= ~uint32_t(TEXTPOS_FILTER);
      caret.filter = nullptr;
      caret.parser = nullptr;
      positions.first = caret;
    }
  }
}

HRESULT iUndoText::Execute(IUnknown *context) {
  return Guarded([&]() -> HRESULT { return Run(context); });
}

HRESULT iUndoText::Run(IUnknown *context) {
  return ExecuteTextChange(view, &positions.first, &text, context, true);
}

// ---- the Selection object ----

HRESULT iEditSelection::TextMember(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (IsPut(flags, params)) {
    std::u16string given;
    // A put that cannot be applied still answers S_OK and leaves the text alone: with no view, in
    // row mode, or when the first argument yields no string.
    if (!view || view->RowSelectMode() || !GetDispArgString(0, params, given)) return S_OK;
    view->TextChange(given.data(), static_cast<int>(given.size()));
    return S_OK;
  }
  std::u16string text;
  // Reading goes through GetRangeText, so tag characters are left out of the result. Without a
  // caret row the result is an empty string.
  if (view && caret.row >= 0)
    text = view->GetRangeText(static_cast<UINT>(caret.row), caret.column == TEXTPOS_SOURCE, caret.anchor, caret.caret);
  return VariantSetString(result, text.c_str());
}

HRESULT iEditSelection::GetPosition(TEXT_POSITION *position) {
  if (!position) return E_POINTER;
  if (!view) return E_FAIL;
  if (position->size != sizeof(TEXT_POSITION)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    const uint32_t asked = position->flags;
    TEXT_POSITION copy = caret;
    copy.size = sizeof copy;
    // These flags are taken off the copy and the file, index and filter flags come back only where
    // a lookup below succeeds, so a caller must go by the returned flags and not by the ones it
    // asked with.
    copy.flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_FILTER | TEXTPOS_KEEPX);
    copy.filter = nullptr;
    IEditDocument *document = view->Document();
    IEditDocumentIndex *index = nullptr;
    if (document &&
        FAILED(document->QueryInterface(IID_IEditDocumentIndex, reinterpret_cast<void **>(&index))))
      index = nullptr;
    // The lookup runs from row to file when the caret is held as a row; the block after it runs
    // the other way when the caret is held as a file position. Both test the flags of the caret
    // itself, since the copy has lost some of them.
    if ((asked & (TEXTPOS_FILE | TEXTPOS_INDEX)) == (TEXTPOS_FILE | TEXTPOS_INDEX) && (caret.flags & TEXTPOS_ROW)) {
      UINT file = 0, inFile = 0;
      if (index && caret.row >= 0 && index->RowToFile(static_cast<UINT>(caret.row), &file, &inFile) == S_OK) {
        copy.file = static_cast<int32_t>(file);
        copy.indexInFile = static_cast<int32_t>(inFile);
        copy.flags |= TEXTPOS_FILE | TEXTPOS_INDEX;
      } else {
        copy.file = copy.indexInFile = -1;
      }
    }
    if ((asked & TEXTPOS_ROW) && (caret.flags & (TEXTPOS_FILE | TEXTPOS_INDEX)) == (TEXTPOS_FILE | TEXTPOS_INDEX)) {
      UINT row = UINT(-1);
      if (index) {
        index->FileToRow(static_cast<UINT>(caret.file), static_cast<UINT>(caret.indexInFile), &row);
        copy.row = static_cast<int32_t>(row);
        copy.flags |= TEXTPOS_ROW;
      } else {
        copy.row = -1;
        copy.flags &= ~uint32_t(TEXTPOS_ROW);
      }
    }
    if (index) index->Release();
    // The lookup above can set the row flag while the row is -1, so the number is tested too
    // before it is cast to UINT and handed to the document.
    const bool hasRow = (copy.flags & TEXTPOS_ROW) && copy.row >= 0;
    if ((asked & TEXTPOS_FILTER) && hasRow && document) {
      IImportFilter *filter = nullptr;
      int inFile = 0;
      if (document->GetSegmentInterface(static_cast<UINT>(copy.row), &inFile, IID_IImportFilter,
                                        reinterpret_cast<void **>(&filter)) == S_OK &&
          filter) {
        // The filter is not released here: what GetSegmentInterface handed out passes on to the
        // caller in the copy.
        copy.filter = filter;
        copy.flags |= TEXTPOS_FILTER;
      }
    }
    if (asked & TEXTPOS_LANGUAGE) {
      copy.language = 0;
      copy.parser = nullptr;
      if (hasRow && (copy.flags & TEXTPOS_COLUMN) && document) {
        // The segment info may bring strings with it, so a private heap allocator is made for this
        // one call. The strings are freed through it before its own reference is dropped, also
        // when GetSegmentInfo failed.
        auto *allocator = new iMallocHeap;
        SEGMENT_INFO info{};
        info.size = sizeof info;
        info.flags = SEGMENTINFO_LANGUAGES;
        if (SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(copy.row), allocator, &info))) {
          const bool source = copy.column == TEXTPOS_SOURCE;
          copy.language = source ? info.sourceLanguage : info.targetLanguage;
          copy.parser = source ? info.sourceParser : info.targetParser;
        }
        if (info.fileName) allocator->Free(info.fileName);
        if (info.comments) allocator->Free(info.comments);
        allocator->Release();
      }
    }
    *position = copy;
    return S_OK;
  });
}

// ---- selection and caret steps ----

bool iEditView::IsEditable() {
  // This tests where the caret stands and not whether the text may change. Caret steps depend on
  // it and work in the source column as well, while the deleting commands and SetText ask
  // IsEditAllowed.
  const TEXT_POSITION &caret = selection->Caret();
  return !RowSelectMode() && caret.row >= 0 && static_cast<UINT>(caret.row) < RowCount() &&
         (caret.column == TEXTPOS_SOURCE || caret.column == TEXTPOS_TARGET);
}

bool iEditView::ReadCaretColumn(std::u16string *text, std::vector<DWORD> *marks) {
  const TEXT_POSITION &caret = selection->Caret();
  if (!document || caret.row < 0 || static_cast<UINT>(caret.row) >= RowCount()) return false;
  if (caret.column != TEXTPOS_SOURCE && caret.column != TEXTPOS_TARGET) return false;
  lock.Lock();
  // The record starts zeroed because FreeSegmentRecord runs on it even after a failed read; null
  // pointers are skipped there.
  SEGMENT_FULL segment{};
  const bool read = document->GetSegmentFull(static_cast<UINT>(caret.row), records, &segment) == S_OK;
  if (read) {
    const bool source = caret.column == TEXTPOS_SOURCE;
    const WCHAR *chars = source ? segment.sourceText : segment.targetText;
    const DWORD *attributes = source ? segment.sourceMarks : segment.targetMarks;
    const UINT length = chars ? (source ? segment.sourceLength : segment.targetLength) : 0;
    if (text) text->assign(chars ? chars : u"", length);
    if (marks) {
      // The marks are filled with zeros first, so they have as many entries as the text even when
      // the segment has no attributes.
      marks->assign(length, 0);
      if (attributes) std::copy(attributes, attributes + length, marks->begin());
    }
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  return read;
}

int iEditView::PrevCharPos(int p) {
  std::u16string text;
  // Without a readable text the step is plain arithmetic, one back but not below 0.
  if (!ReadCaretColumn(&text, nullptr)) return std::max(p - 1, 0);
  if (p <= 1) return 0;
  int q = p - 1;
  // A line feed is taken for the second half of a line break, so the caret never stops between the
  // two: in "a", CR, LF, "b", position 3 goes to 1.
  if (static_cast<size_t>(q) < text.size() && text[static_cast<size_t>(q)] == u'\n') --q;
  return q;
}

int iEditView::NextCharPos(int p) {
  std::u16string text;
  if (!ReadCaretColumn(&text, nullptr)) return p + 1;
  const int length = static_cast<int>(text.size());
  if (p + 1 > length) return length;
  // Stepping onto the end returns before the text is indexed, since text[length] is no character
  // of the column.
  if (p + 1 == length) return p + 1;
  int q = p + 1;
  // The counterpart of the step back: in "a", CR, LF, "b", position 1 moves to 2, finds the line
  // feed there and goes on to 3.
  if (q >= 0 && text[static_cast<size_t>(q)] == u'\n') ++q;
  return q;
}

int iEditView::PrevWordPos(int p) {
  std::u16string text;
  if (!ReadCaretColumn(&text, nullptr)) return p;
  const int length = static_cast<int>(text.size());
  // p may equal the length, as the caret can stand behind the last character; further out the
  // answer is 0.
  if (p <= 0 || p - 1 >= length) return 0;
  return static_cast<int>(PrevWordStartOf(text.data(), static_cast<UINT>(length), static_cast<UINT>(p)));
}

int iEditView::NextWordPos(int p) {
  std::u16string text;
  if (!ReadCaretColumn(&text, nullptr)) return p;
  const int length = static_cast<int>(text.size());
  if (p >= length) return p;
  // p is below the length here, so the start at p + 1 in the source column still does not pass the
  // end of the text.
  const int s = selection->Caret().column == TEXTPOS_SOURCE ? p + 1 : p;
  if (s < 0) return static_cast<int>(NextWordStartOf(text.data(), static_cast<UINT>(length), 0));
  return static_cast<int>(NextWordStartOf(text.data(), static_cast<UINT>(length), static_cast<UINT>(s)));
}

int iEditView::SetSelection(const UINT *add, UINT addCount, const UINT *remove, UINT removeCount) {
  // A null list counts as empty whatever its count says, which keeps the loops and the vector
  // ranges below off a null pointer.
  if (!add) addCount = 0;
  if (!remove) removeCount = 0;
  lock.Lock();
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  // Every visible row of the old list, of add and of remove is repainted.
  auto repaint = [&](UINT row) {
    LockRange();
    // Rows the table does not hold, UINT(-1) among them, get no band and are not repainted. The
    // row positions are read between LockRange and UnlockRange, and the invalidation follows
    // outside that pair.
    const bool inTable = row < rows.Count();
    const RECT band{client.left, inTable ? rows.GetTop(row) + originY : 0, client.right,
                    inTable ? rows.GetBottom(row) + originY : 0};
    UnlockRange();
    if (inTable && band.bottom > client.top && band.top < client.bottom) InvalidateView(&band);
  };
  // The old rows are invalidated before the list is swapped, because afterwards nothing here
  // remembers which rows lost their highlight.
  for (UINT row : selectedRows) repaint(row);
  for (UINT i = 0; i < addCount; ++i) repaint(add[i]);
  for (UINT i = 0; i < removeCount; ++i) repaint(remove[i]);
  const std::vector<UINT> adding(add, add + addCount), removing(remove, remove + removeCount);
  // Counts selected rows that are named in both lists, so that the return value takes each such
  // row once. With rows 2 and 5 selected, adding 5 and 7 and removing 2 and 5 gives 2 + 2 - 1 = 3.
  UINT both = 0;
  for (UINT row : removing)
    if (std::find(selectedRows.begin(), selectedRows.end(), row) != selectedRows.end() &&
        std::find(adding.begin(), adding.end(), row) != adding.end())
      ++both;
  std::vector<UINT> next;
  // Added rows are left out here and appended below, so adding wins over removing: in the same
  // example the new list is 5 and 7.
  for (UINT row : selectedRows) {
    if (row == UINT(-1)) continue;
    if (std::find(removing.begin(), removing.end(), row) != removing.end()) continue;
    if (std::find(adding.begin(), adding.end(), row) != adding.end()) continue;
    next.push_back(row);
  }
  for (UINT row : adding)
    if (row != UINT(-1)) next.push_back(row);
  // FindSelectedAtOrBefore and IsInSelection search this list by halving, so it must stay sorted;
  // removing duplicates also makes ProcessSelected hand over each row once.
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());
  selectedRows.swap(next);
  lock.Unlock();
  return static_cast<int>(addCount + removeCount - both);
}

// Falls back to the last selected row when none lies at or before the given one. With 2, 5 and 9
// selected, row 6 gives 5 and row 1 gives 9; a negative row gives 9 too, and an empty list gives
// -1.
int iEditView::FindSelectedAtOrBefore(int row) const {
  if (selectedRows.empty()) return -1;
  auto after = std::upper_bound(selectedRows.begin(), selectedRows.end(), UINT(row));
  if (row >= 0 && after != selectedRows.begin()) return static_cast<int>(*(after - 1));
  return static_cast<int>(selectedRows.back());
}

int iEditView::IsInSelection(int slot, int row, int position) const {
  // In row mode the whole row counts, so slot and position play no part.
  if (modeFlags & kRowSelectMode)
    return row >= 0 && std::binary_search(selectedRows.begin(), selectedRows.end(), UINT(row)) ? 1 : 0;
  const TEXT_POSITION &caret = selection->Caret();
  // Slots are numbered one above the column values, hence the slot - 1. A caret without a range
  // selects nothing.
  if (row != caret.row || slot - 1 != static_cast<int>(caret.column) || caret.anchor == caret.caret) return 0;
  // Both ends belong to the range, whichever way it was drawn: anchor 6 and caret 3 answer 1 for
  // positions 3 to 6.
  return std::min(caret.anchor, caret.caret) <= position && position <= std::max(caret.anchor, caret.caret) ? 1 : 0;
}

void iEditView::ProcessSelected(void (*callback)(iEditView *, UINT *, UINT, void *), void *data) {
  if (!callback) return;
  lock.Lock();
  // The callback works on a copy, so it cannot disturb the list it is walking if the selection
  // changes meanwhile. It runs with the view's lock held.
  std::vector<UINT> chosen = selectedRows;
  TEXT_POSITION &caret = selection->Caret();
  if (chosen.empty() && caret.row != -1) {
    UINT row = static_cast<UINT>(caret.row);
    callback(this, &row, 1, data);
    // With no selected rows the caret's row stands in for them, and the callback can move the
    // caret by writing another row through the pointer. Changes to the array of selected rows, in
    // contrast, are not taken back.
    if (static_cast<int>(row) != caret.row) {
      caret.row = static_cast<int>(row);
      caret.flags &= ~uint32_t(TEXTPOS_KEEPX);
    }
  } else if (!chosen.empty()) {
    callback(this, chosen.data(), static_cast<UINT>(chosen.size()), data);
  }
  lock.Unlock();
}

// ---- texts of a row ----

std::u16string iEditView::GetRangeText(UINT row, bool sourceColumn, int a, int b) {
  std::u16string out;
  if (!document || row >= RowCount()) return out;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) == S_OK) {
    const WCHAR *chars = sourceColumn ? segment.sourceText : segment.targetText;
    const DWORD *attributes = sourceColumn ? segment.sourceMarks : segment.targetMarks;
    const int length = chars ? static_cast<int>(sourceColumn ? segment.sourceLength : segment.targetLength) : 0;
    // The positions count stored characters and may come in either order. With a tag at 2, the
    // range 1 to 4 returns characters 1 and 3.
    OrderAndClamp(&a, &b, 0, length);
    for (int i = a; i < b; ++i)
      if (!Hidden(attributes, static_cast<UINT>(i))) out.push_back(chars[i]);
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  return out;
}

bool iEditView::TargetRangeHoldsTags(UINT row, int a, int b) {
  if (!document || row >= RowCount()) return false;
  bool tags = false;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) == S_OK) {
    const int length = segment.targetText ? static_cast<int>(segment.targetLength) : 0;
    OrderAndClamp(&a, &b, 0, length);
    // Stops at the first tag. An empty range or an unreadable segment answers false.
    for (int i = a; i < b && !tags; ++i) tags = Hidden(segment.targetMarks, static_cast<UINT>(i));
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  return tags;
}

// Takes positions that count visible characters and turns them into stored ones. With tags at 0
// and 3 in five characters, visible 0 to 2 becomes stored 1 to 4, so the tag between them falls
// inside the range. When the row cannot be read both become 0.
void iEditView::ClampToVisible(int row, bool sourceColumn, UINT *a, UINT *b) {
  if (!a || !b) return;
  if (*b < *a) std::swap(*a, *b);
  bool read = false;
  if (document && row >= 0 && static_cast<UINT>(row) < RowCount()) {
    lock.Lock();
    SEGMENT_FULL segment{};
    read = document->GetSegmentFull(static_cast<UINT>(row), records, &segment) == S_OK;
    if (read) {
      const WCHAR *chars = sourceColumn ? segment.sourceText : segment.targetText;
      const DWORD *attributes = sourceColumn ? segment.sourceMarks : segment.targetMarks;
      const UINT length = chars ? (sourceColumn ? segment.sourceLength : segment.targetLength) : 0;
      *a = VisibleToRawStart(std::min(*a, length), attributes, length);
      *b = VisibleToRawEnd(std::min(*b, length), attributes, length);
    }
    FreeSegmentRecord(records, &segment);
    lock.Unlock();
  }
  if (!read) *a = *b = 0;
}

int iEditView::ConvertPositions(int row, UINT *positions, UINT count) {
  if (!positions || count == 0 || row < 0 || !document) return 0;
  IImportFilterTransform *transform = nullptr;
  int indexInFile = 0;
  lock.Lock();
  const HRESULT hr = document->GetSegmentInterface(static_cast<UINT>(row), &indexInFile, IID_IImportFilterTransform,
                                                   reinterpret_cast<void **>(&transform));
  // Only the lookup in the document needs the lock; the mapping itself runs on the interface
  // obtained.
  lock.Unlock();
  if (FAILED(hr) || !transform) return 0;
  // The mapping goes through separate arrays, so the caller's positions are untouched whenever the
  // answer is 0.
  std::vector<ULONG> in(positions, positions + count), out(count, 0);
  const bool mapped = transform->MapTargetPositions(ULONG(indexInFile), in.data(), out.data(), count) == S_OK;
  transform->Release();
  if (!mapped) return 0;
  for (UINT i = 0; i < count; ++i) positions[i] = static_cast<UINT>(out[i]);
  return 1;
}

// ---- text changes ----

void iEditView::TextChange(const WCHAR *text, int length) { RunUndoItem(new iUndoText(this, text, length)); }

HRESULT iEditView::SetText(const TEXT_POSITION &change, const UNDO_TEXT &text, TEXT_POSITION *range,
                           UNDO_TEXT *displaced) {
  if (!range || !displaced) return E_POINTER;
  if (!IsEditAllowed(2) || !document) return E_FAIL;
  UINT row = 0;
  // A file position takes precedence over the row number, since an undo item can run after the
  // rows have changed and its row would then name another segment.
  if (change.flags & (TEXTPOS_FILE | TEXTPOS_INDEX)) {
    if (!RowOfFilePosition(document, change, &row)) return E_FAIL;
  } else {
    if (change.row < 0) return E_FAIL;
    row = static_cast<UINT>(change.row);
  }
  if (row >= RowCount() || change.column != TEXTPOS_TARGET) return E_FAIL;
  HRESULT result = E_FAIL;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) == S_OK) {
    const UINT length = segment.targetText ? segment.targetLength : 0;
    int a = range->anchor, b = range->caret;
    OrderAndClamp(&a, &b, 0, static_cast<int>(length));
    const UINT start = static_cast<UINT>(a), end = static_cast<UINT>(b);
    CODED_TEXT taken = CopyAttributedRange(segment.targetText, segment.targetMarks, length, start, end);
    // The count rules and not the string's size, because a stored text can carry a terminating
    // zero that must not be inserted. The smaller of the two also keeps the copy within the
    // string.
    const UINT newCount = std::min<UINT>(text.count, static_cast<UINT>(text.text.size()));
    auto visibleIn = [](const DWORD *attributes, UINT count) {
      // A character counts when it has neither the tag bit nor 0x20000; without attributes each
      // one counts. An empty text therefore holds nothing that counts.
      for (UINT i = 0; i < count; ++i)
        if (!attributes || !(attributes[i] & (kTagAttribute | 0x20000))) return true;
      return false;
    };
    const bool changes = visibleIn(taken.marks.data(), taken.Length()) ||
                         visibleIn(text.attributes.empty() ? nullptr : text.attributes.data(), newCount);
    // When neither the removed nor the inserted text has a character that counts, nothing is
    // written and the answer is 1. Deleting a range of tags alone ends here, as does putting an
    // empty text into an empty range.
    if (!changes) {
      result = 1;
    } else {
      CCodedTextEditor editor;
      editor.Assign(segment.targetText, segment.targetMarks, length);
      CODED_TEXT fresh;
      fresh.text.assign(text.text.data(), newCount);
      fresh.marks.assign(newCount, 0);
      for (UINT i = 0; i < newCount && i < text.attributes.size(); ++i) fresh.marks[i] = text.attributes[i];
      UINT newEnd = start;
      editor.ReplaceCoded(start, end, fresh, &newEnd);
      const CODED_TEXT &coded = editor.Coded();
      // The written record only borrows the editor's buffers, so the editor must live until
      // SetSegmentFull returns. It must not go to FreeSegmentRecord, which is for the buffers the
      // document allocated.
      SEGMENT_FULL written{};
      written.targetText = const_cast<WCHAR *>(coded.text.c_str());
      written.targetMarks = const_cast<DWORD *>(coded.marks.data());
      written.targetLength = coded.Length();
      // The caller's range and displaced text change only after the document accepted the write.
      // Together they describe the way back: the range covers the new text and displaced holds the
      // old. A removed "bc" is kept as three units with its zero, and count is 2.
      if (document->SetSegmentFull(row, &written) == S_OK) {
        displaced->text.assign(taken.text.begin(), taken.text.end());
        displaced->text.push_back(0);
        displaced->attributes = taken.marks;
        displaced->count = taken.Length();
        range->anchor = static_cast<int32_t>(start);
        range->caret = static_cast<int32_t>(newEnd);
        range->row = static_cast<int32_t>(row);
        range->column = TEXTPOS_TARGET;
        range->flags |= TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
        result = S_OK;
      }
    }
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  // Layout and repainting wait until the lock is released and follow only a real write, so the
  // answer 1 causes neither.
  if (result == S_OK) {
    RequestLayout(row, row + 1, nullptr);
    InvalidateView(nullptr);
  }
  return result;
}

HRESULT iEditView::SetText(TEXT_POSITION *from, TEXT_POSITION *to) {
  if (!from || !to) return E_POINTER;
  constexpr uint32_t kFilePosition = TEXTPOS_FILE | TEXTPOS_INDEX;
  // A move stays within the target text of one segment, and both positions must name it by file
  // and index; row numbers are not looked at.
  if ((from->flags & kFilePosition) != kFilePosition || (to->flags & kFilePosition) != kFilePosition ||
      from->indexInFile != to->indexInFile || from->file != to->file || !(from->flags & TEXTPOS_COLUMN) ||
      !(to->flags & TEXTPOS_COLUMN) || from->column != TEXTPOS_TARGET || to->column != TEXTPOS_TARGET || !document)
    return E_FAIL;
  // The destination gets the length of the moved range: from 2 to 5 with a destination of 8 makes
  // it 8 to 11, still counted in the text before the move.
  to->caret = to->anchor + from->caret - from->anchor;
  UINT row = 0;
  if (!RowOfFilePosition(document, *from, &row)) return E_FAIL;
  HRESULT result = E_FAIL;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) == S_OK) {
    const int length = segment.targetText ? static_cast<int>(segment.targetLength) : 0;
    const int a = from->anchor, b = from->caret, at = to->anchor;
    // The destination may touch either end of the moved range but not lie inside it. Unlike the
    // replacing overload, this one refuses positions that are reversed or outside the text instead
    // of correcting them.
    const bool valid = a >= 0 && a <= b && b <= length && at >= 0 && at <= length && (at <= a || at >= b);
    if (valid) {
      CCodedTextEditor editor;
      editor.Assign(segment.targetText, segment.targetMarks, static_cast<UINT>(length));
      editor.Move(static_cast<UINT>(a), static_cast<UINT>(b), static_cast<UINT>(at));
      const int moved = b - a;
      // The positions are rewritten for the text after the move, so the same call with the two
      // swapped moves the text back. Moving 2 to 5 towards 8 leaves it at 5 to 8, with 2 as the
      // place to return to. Moving 5 to 8 towards 2 leaves it at 2 to 5, and the old place is now
      // at 8, as the text between has shifted by three.
      if (a < at) {
        to->anchor -= moved;
        to->caret -= moved;
      } else {
        from->anchor = b;
        from->caret = b + moved;
      }
      const CODED_TEXT &coded = editor.Coded();
      SEGMENT_FULL written{};
      written.targetText = const_cast<WCHAR *>(coded.text.c_str());
      written.targetMarks = const_cast<DWORD *>(coded.marks.data());
      written.targetLength = coded.Length();
      if (document->SetSegmentFull(row, &written) == S_OK) result = S_OK;
    }
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  if (result == S_OK) {
    RequestLayout(row, row + 1, nullptr);
    InvalidateView(nullptr);
  }
  return result;
}

int iEditView::GetCharsAroundCaret(const TEXT_POSITION &position, WCHAR out[2]) {
  out[0] = out[1] = 0;
  if (!(position.flags & TEXTPOS_RANGE) || !document || position.column != TEXTPOS_TARGET) return 0;
  UINT row = 0;
  if (position.flags & (TEXTPOS_FILE | TEXTPOS_INDEX)) {
    if (!RowOfFilePosition(document, position, &row)) return 0;
  } else {
    if (position.row < 0) return 0;
    row = static_cast<UINT>(position.row);
  }
  if (row >= RowCount()) return 0;
  int found = 0;
  lock.Lock();
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) == S_OK && segment.targetText) {
    const int length = static_cast<int>(segment.targetLength);
    // Yields 0 for a position outside the text and for a character with the tag bit or 0x80000, so
    // the callers below need no bounds tests of their own.
    auto visible = [&](int p) -> WCHAR {
      if (p < 0 || p >= length) return 0;
      if (segment.targetMarks && (segment.targetMarks[p] & (kTagAttribute | 0x80000))) return 0;
      return segment.targetText[p];
    };
    // Takes the neighbours outside the range, which assumes the anchor is its lower end: in "abcd"
    // with anchor 1 and caret 3 they are "a" and "d", and the answer is 2.
    out[0] = visible(position.anchor - 1);
    out[1] = visible(position.caret);
    found = (out[0] ? 1 : 0) + (out[1] ? 1 : 0);
  }
  FreeSegmentRecord(records, &segment);
  lock.Unlock();
  return found;
}

// ---- commands ----

namespace {

// The row's corrections handed on: the document passes the target to the error list.
void PassCorrections(iEditView *view, UINT *rows, UINT count, void *) {
  // Runs as a callback of ProcessSelected, so the view's lock is held. The row numbers are left as
  // they came, which keeps the caret in its row.
  IEditDocument *document = view->Document();
  if (!document) return;
  for (UINT i = 0; i < count; ++i) {
    SEGMENT_INFO info{};
    info.size = 0;
    info.flags = SEGMENTINFO_ADDREPLACEMENT;
    document->SetSegmentInfo(rows[i], &info);
  }
}

}  // namespace

HRESULT iEditView::HandleCommand(UINT command, ICommandState2 *state) {
  return Guarded([&]() -> HRESULT {
    // Navigation commands are tried first, and the switch below sees only what they did not take.
    if (NavigationCommand(command, state)) return S_OK;
    TEXT_POSITION &caret = selection->Caret();
    const bool rowMode = RowSelectMode();
    const bool selected = caret.anchor != caret.caret;
    // The caret column's length, read once when a command needs it.
    int length = -1;
    auto columnLength = [&]() -> int {
      // -1 means not read yet and -2 means unreadable. Both are negative, so users test for 0 or
      // more; a failed read is tried again at the next call.
      if (length < 0) {
        std::u16string text;
        length = ReadCaretColumn(&text, nullptr) ? static_cast<int>(text.size()) : -2;
      }
      return length;
    };
    bool enabled = false;
    int (iEditView::*step)(int) = nullptr;
    bool extend = false;
    switch (command) {
      case 2017:
      case 2001:
      case 2013: enabled = IsEditable() && caret.caret != 0; break;
      case 2007:
      case 2015:
        enabled = IsEditable() && caret.caret != 0;
        extend = true;
        break;
      case 2018:
      case 2014: enabled = IsEditable(); break;
      case 2008:
      case 2016:
        enabled = IsEditable();
        extend = true;
        break;
      // The length is tested before the comparison, as it is negative for an unreadable text. With
      // a selection the command is allowed even at the end, because it then only collapses the
      // range.
      case 2002: enabled = IsEditable() && columnLength() >= 0 && (selected || caret.caret < columnLength()); break;
      case 2019: enabled = true; break;
      case 207: enabled = IsEditAllowed(3) && !rowMode && (selected || caret.caret != 0); break;
      case 208: enabled = IsEditAllowed(3) && !rowMode; break;
      case 209: {
        // Only the presence of the interface at the host matters here, so the reference is given
        // back at once.
        IBilingualMarkupHost *marks = AskHost<IBilingualMarkupHost>(this, IID_IBilingualMarkupHost);
        enabled = marks && document;
        if (marks) marks->Release();
        break;
      }
      case 2005:
      case 2006: enabled = false; break;
      case 203:
      case 204:
      case 205: return ClipboardCommand(command, state);
      default: return E_INVALIDARG;
    }
    // With a state object the call is only a question and nothing is carried out. Question and
    // execution share the switch above, so a command runs under the same conditions that were
    // reported for it.
    if (state) {
      state->Enable(enabled ? TRUE : FALSE);
      return S_OK;
    }
    // A command that cannot run now is no error; E_INVALIDARG is kept for numbers the switch does
    // not know.
    if (!enabled) return S_OK;
    switch (command) {
      case 2001: step = &iEditView::PrevCharPos; break;
      case 2007: step = &iEditView::PrevCharPos; break;
      case 2002:
      case 2008: step = &iEditView::NextCharPos; break;
      case 2013:
      case 2015: step = &iEditView::PrevWordPos; break;
      case 2014:
      case 2016: step = &iEditView::NextWordPos; break;
      default: break;
    }
    switch (command) {
      case 2017: SelectRange(0, 0); break;
      case 2018:
        if (columnLength() >= 0) SelectRange(columnLength(), columnLength());
        break;
      case 2019: {
        // Every row joins the selected rows (what row mode shows and the row commands work
        // on); in a cell its text is selected as well, for typing over and copying.
        std::vector<UINT> all(RowCount());
        for (UINT i = 0; i < all.size(); ++i) all[i] = i;
        SetSelection(all.data(), UINT(all.size()), nullptr, 0);
        if (!rowMode && columnLength() >= 0) SelectRange(0, columnLength());
        break;
      }
      case 2001: {
        // A selection collapses instead of moving the caret by a character: with anchor 3 and
        // caret 7, this command goes to 3 and 2002 goes to 7.
        const int p = selected ? caret.anchor : PrevCharPos(caret.caret);
        SelectRange(p, p);
        break;
      }
      case 2002: {
        const int p = selected ? caret.caret : NextCharPos(caret.caret);
        SelectRange(p, p);
        break;
      }
      case 207:
      case 208: {
        bool change = selected;
        if (!selected) {
          // Both values are copied before SelectRange is called, because caret refers to the live
          // selection. Without a selection the neighbouring character is selected first, and the
          // deletion below then works on a range in both cases.
          const int anchor = caret.anchor, at = caret.caret;
          change = command == 207 ? SelectRange(PrevCharPos(at), at) != 0
                                  : SelectRange(anchor, NextCharPos(anchor)) != 0;
        }
        // Deleting is a change to an empty text, so it becomes an undo item like typed text. When
        // no range could be selected, nothing is put on the stack.
        if (change) TextChange(u"", 0);
        break;
      }
      case 209: ProcessSelected(&PassCorrections, nullptr); break;
      default:
        if (step) {
          // The remaining caret commands differ only in the step and in the anchor: an extending
          // command leaves the anchor where it is and moves the caret end, the others put both at
          // the new position.
          const int p = (this->*step)(caret.caret);
          if (extend)
            SelectRange(caret.anchor, p);
          else
            SelectRange(p, p);
        }
        break;
    }
    return S_OK;
  });
}
