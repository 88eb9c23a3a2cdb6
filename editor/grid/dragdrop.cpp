// iEditView part, drag and drop: drags of text and tags, the drop and its undo items.
// The segment grid's drag and drop: starting a drag of selected text or of a tag, the drop
// point following the mouse, the effect of the keys, what a drop runs, and the undo items
// of a text or a tag moved within the view.
#include "grid/dragdrop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <win32/win32.h>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/segmentfilter.h>
#include <interfaces/undo.h>
#include "codedtext.h"
#include "document/segrecord.h"
#include "grid/clipdata.h"
#include "grid/commands.h"
#include "grid/editview.h"
#include "objects/alloc.h"
#include "objects/guarded.h"

// Leads every private payload; ReadDragPayload refuses a block that does not begin with these
// bytes.
const BYTE kDragPayloadMarker[16] = {0x7F, 0xB1, 0xA2, 0xEA, 0xA2, 0x37, 0xE6, 0x4F,
                                     0x9F, 0x2C, 0x5E, 0xF2, 0xD1, 0x37, 0x06, 0x5E};

namespace {

// The fields of a record that only mean something inside this process.
void ClearProcessFields(TEXT_POSITION *record) {
  // The pointers are overwritten without a Release, so a record passed here must not own a
  // reference.
  record->filter = nullptr;
  record->language = 0;
  record->unused2 = 0;
  record->parser = nullptr;
}

// A null context, or one without the broadcast interface, is passed over silently: the text change
// itself has already been made.
void SendTextChanged(IUnknown *context) {
  IEditorBroadcast *broadcast = nullptr;
  if (context && SUCCEEDED(context->QueryInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) &&
      broadcast) {
    uint32_t none[8] = {};
    broadcast->Broadcast(nullptr, EDITEVENT_TEXTCHANGED, none);
    broadcast->Release();
  }
}

// Every position at or after `start` moved by `difference` (the range keeps pointing at
// the same characters after a change there).
void ShiftRange(TEXT_POSITION *range, int start, int difference) {
  // With start 4 and difference -3, a range 10..14 becomes 7..11. An end at 5 would fall to 2 and
  // is held at 4, because it lay inside the characters that went away.
  for (int32_t *end : {&range->anchor, &range->caret})
    if (*end >= start) *end = std::max(*end + difference, start);
}

// The text of a global block in one of the two text formats, read no further than the
// block: up to its first zero or its end. False when the format is not offered or its
// block cannot be read.
bool ReadDroppedText(IDataObject *data, UINT format, std::u16string *out) {
  FORMATETC asked{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data->GetData(&asked, &medium) != S_OK) return false;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    // The block may be larger than its text, so the size is only the limit of the search for the
    // closing zero.
    const SIZE_T size = GlobalSize(medium.hGlobal);
    if (const void *block = GlobalLock(medium.hGlobal)) {
      if (format == CF_UNICODETEXT) {
        const auto *chars = static_cast<const WCHAR *>(block);
        // Whole characters only: an odd last byte is never read as half of one.
        const SIZE_T room = size / sizeof(WCHAR);
        SIZE_T n = 0;
        while (n < room && chars[n]) ++n;
        out->assign(chars, n);
        read = true;
      } else {
        const auto *bytes = static_cast<const char *>(block);
        SIZE_T n = 0;
        while (n < size && bytes[n]) ++n;
        out->clear();
        // The conversion takes its length as an int and fails for a length of zero, so both limits
        // are checked before the call.
        if (n > 0 && n <= 0x7FFFFFFF) {
          // The first call only measures. Because the length is given explicitly, no closing zero
          // is counted in the result.
          const int wide = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), nullptr, 0);
          if (wide > 0) {
            out->resize(static_cast<size_t>(wide));
            MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), out->data(), wide);
          }
        }
        // An empty text counts as read, but bytes that could not be converted do not.
        read = n == 0 || !out->empty();
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return read;
}

// The private format's record, when the object offers it whole.
bool ReadPrivateRecord(IDataObject *data, TEXT_POSITION *record, bool *offered) {
  *offered = false;
  const UINT format = RegisterFormat();
  if (!format) return false;
  FORMATETC asked{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data->GetData(&asked, &medium) != S_OK) return false;
  *offered = true;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    const SIZE_T size = GlobalSize(medium.hGlobal);
    if (const void *block = GlobalLock(medium.hGlobal)) {
      // The record is copied out while the block is locked, and the block's real size goes along
      // so that a short one is refused before any copying.
      read = ReadDragPayload(static_cast<const BYTE *>(block), size, record);
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return read;
}

// A drop's text put in place of the current selection; the position afterwards is the
// range the text took (what a paste does).
class iUndoDroppedText final : public bGridUndoAction {
 public:
  iUndoDroppedText(iEditView *given, const WCHAR *chars, int count)
      : bGridUndoAction(given, chars, count, kTextFlags) {}
  // Doing and undoing are the same step. Putting "wxyz" in place of "ab" at 3..5 leaves the range
  // 3..7 and the text "ab" in the item, so the next execution replaces 3..7 by "ab" again.
  HRESULT Execute(IUnknown *context) override {
    return Guarded([&]() -> HRESULT {
      if (!view || !view->SelectionObject() || !DropSegmentEditable(view, positions.first)) return E_FAIL;
      TEXT_POSITION range = positions.first;
      UNDO_TEXT displaced;
      if (view->SetText(positions.first, text, &range, &displaced) != S_OK) {
        // After a refused change the selection goes back to the item's range, and the item keeps
        // its range for another try.
        view->SelectionObject()->SetPosition(&positions.first);
        return E_FAIL;
      }
      positions.first = range;
      text = std::move(displaced);
      view->SelectionObject()->SetPosition(&range);
      SendTextChanged(context);
      return S_OK;
    });
  }
};

}  // namespace

// ---- the private payload ----

void BuildDragPayload(const TEXT_POSITION &given, BYTE out[kDragPayloadSize]) {
  // The block holds the marker followed by the bytes of the record. The work is done on a copy, so
  // the caller's record keeps its filter and parser.
  TEXT_POSITION record = given;
  record.size = sizeof record;
  ClearProcessFields(&record);
  std::memcpy(out, kDragPayloadMarker, sizeof kDragPayloadMarker);
  std::memcpy(out + sizeof kDragPayloadMarker, &record, sizeof record);
}

// The size is checked before the marker is compared, and the record is written only after both
// checks pass, so a refused block leaves it untouched.
bool ReadDragPayload(const BYTE *bytes, SIZE_T size, TEXT_POSITION *record) {
  if (!bytes || !record || size < kDragPayloadSize) return false;
  if (std::memcmp(bytes, kDragPayloadMarker, sizeof kDragPayloadMarker) != 0) return false;
  std::memcpy(record, bytes + sizeof kDragPayloadMarker, sizeof *record);
  // Pointers read from a block mean nothing here. They are cleared together with the flags that
  // announce a filter and a language, so that later code does not follow them.
  ClearProcessFields(record);
  record->flags &= ~uint32_t(TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
  return true;
}

// ---- the run filter's question ----

bool DropSegmentEditable(iEditView *view, const TEXT_POSITION &position) {
  // Asks the host's process filter whether the segment at this position may be changed. The
  // position is turned into segment data for the question, with the import filter and index looked
  // up afresh from the document. Without such a filter in the host, nothing holds the segment back
  // and the answer is yes.
  if (!view) return false;
  IProcessFilter *filter = nullptr;
  if (FAILED(view->QueryHostInterface(IID_IProcessFilter, reinterpret_cast<void **>(&filter))) || !filter) return true;
  TEXT_POSITION copy = position;
  // A filter pointer in the caller's record is not relied on; the copy gets one only if the
  // document supplies it below.
  copy.filter = nullptr;
  copy.flags &= ~uint32_t(TEXTPOS_FILTER);
  IImportFilter *importFilter = nullptr;
  IEditDocument *document = view->Document();
  if (document && copy.row >= 0) {
    int indexInFile = 0;
    if (document->GetSegmentInterface(static_cast<UINT>(copy.row), &indexInFile, IID_IImportFilter,
                                      reinterpret_cast<void **>(&importFilter)) == S_OK &&
        importFilter) {
      // The copy borrows this reference, which is why it is released only after the question has
      // been asked.
      copy.filter = importFilter;
      copy.indexInFile = indexInFile;
      copy.flags |= TEXTPOS_FILTER | TEXTPOS_FILE | TEXTPOS_INDEX;
    } else {
      importFilter = nullptr;
    }
  }
  auto *allocator = new iMallocHeap;
  SEGMENT_DATA data{};
  BuildSegmentData(copy, allocator, &data);
  const HRESULT answer = filter->SkipSegmentRecord(&data);
  // The data is freed through the allocator that made it, so this comes before the allocator's own
  // release.
  FreeSegmentData(allocator, &data);
  allocator->Release();
  if (importFilter) importFilter->Release();
  filter->Release();
  return SegmentMayChange(answer);
}

// ---- iUndoDropText ----

iUndoDropText::iUndoDropText(iEditView *given, const WCHAR *chars, int count, const TEXT_POSITION &source)
    : bGridUndoAction(given, chars, count, kTextFlags) {
  // The removal: the dragged range replaced by nothing.
  changes[0].range = source;
  // The dragged record comes from the view's drag state. Its file, index, filter and language
  // details are dropped, and the row, column and character range are what remain to name the text.
  changes[0].range.size = sizeof(TEXT_POSITION);
  changes[0].range.flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
  ClearProcessFields(&changes[0].range);
  changes[0].text.Assign(nullptr, 0);
  // The insertion: the drop point replaced by the text.
  changes[1].range = positions.first;
  changes[1].range.flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX);
  changes[1].text = text;
  positions.second = changes[0].range;
  // Within one cell each change moves the characters of the other, so Run has to shift ranges; in
  // different cells the two are independent.
  sameCell = changes[0].range.row == changes[1].range.row && changes[0].range.column == changes[1].range.column;
}

HRESULT iUndoDropText::Execute(IUnknown *context) {
  return Guarded([&]() -> HRESULT { return Run(context); });
}

// Makes one half of the move and turns the change into its own reverse, so a second call takes it
// back. The difference is the length put in minus the length displaced: 3 characters in place of 5
// give -2. The change is updated only on success.
HRESULT iUndoDropText::Apply(CHANGE *change, int *difference) {
  TEXT_POSITION range = change->range;
  UNDO_TEXT displaced;
  if (view->SetText(change->range, change->text, &range, &displaced) != S_OK) return E_FAIL;
  *difference = (range.caret - range.anchor) - static_cast<int>(displaced.count);
  change->range = range;
  change->text = std::move(displaced);
  return S_OK;
}

// The first execution removes and then inserts; the undo takes the insertion back and then
// restores the removed text. Moving "bc" (1..3) in "abcdef" to 5 leaves "adef", shifts the drop
// point to 3 and gives "adebcf". The undo removes 3..5, puts "bc" back at 1 and shifts the drop
// point to 5 again, ready for a redo.
HRESULT iUndoDropText::Run(IUnknown *context) {
  if (!view || !view->SelectionObject()) return E_FAIL;
  // Both segments change: a segment the run holds back keeps its text either way.
  if (!DropSegmentEditable(view, changes[1].range)) return E_FAIL;
  // In the same cell the question above has already covered this segment.
  if (!sameCell && !DropSegmentEditable(view, changes[0].range)) return E_FAIL;
  CHANGE *first = undoNext ? &changes[1] : &changes[0];
  CHANGE *second = undoNext ? &changes[0] : &changes[1];
  // Both changes are kept as they were, since a failure of the second half must undo the stored
  // ranges and texts as well as the visible text.
  const CHANGE firstBefore = *first, secondBefore = *second;
  int firstDifference = 0, secondDifference = 0;
  if (Apply(first, &firstDifference) != S_OK) return E_FAIL;
  const int firstStart = first->range.anchor;
  // The second range was recorded before the first change. Without this shift it would point at
  // the wrong characters whenever it lies behind that change.
  if (sameCell) ShiftRange(&second->range, firstStart, firstDifference);
  if (Apply(second, &secondDifference) != S_OK) {
    // Half a move is no move: the first change is taken back.
    int ignored = 0;
    Apply(first, &ignored);
    *first = firstBefore;
    *second = secondBefore;
    return E_FAIL;
  }
  if (sameCell) ShiftRange(&first->range, second->range.anchor, secondDifference);
  // The direction turns only after both halves succeed, so a failed run can be repeated in the
  // same direction.
  undoNext = !undoNext;
  // After the drop this selects the moved text at its new place, and after the undo the same text
  // at its old one.
  view->SelectionObject()->SetPosition(&second->range);
  SendTextChanged(context);
  return S_OK;
}

// ---- iUndoDropTag ----

iUndoDropTag::iUndoDropTag(iEditView *given, const TEXT_POSITION &tag)
    : bGridUndoAction(given, nullptr, 0, kTagFlags), record(tag) {
  // Only the tag's position is kept here. The replacement text stays empty until Prepare reads the
  // segment at the first execution.
  record.size = sizeof record;
  ClearProcessFields(&record);
  record.flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
  positions.second = record;
}

HRESULT iUndoDropTag::Execute(IUnknown *context) {
  return Guarded([&]() -> HRESULT { return Run(context); });
}

// Turns the move into one replacement of the stretch between the drop point and the tag. In
// "abTTTcd" with the tag at 2..5, a drop at 0 replaces 0..5 by "TTTab", and a drop at 7 replaces
// 2..7 by "cdTTT". The drop point and the tag must be in the same segment, since only the tag's
// row is read.
bool iUndoDropTag::Prepare() {
  IEditDocument *document = view->Document();
  if (!document || record.row < 0) return false;
  SEGMENT_FULL segment{};
  auto *allocator = new iMallocHeap;
  const bool read = document->GetSegmentFull(static_cast<UINT>(record.row), allocator, &segment) == S_OK;
  bool ready = false;
  if (read && segment.targetText) {
    const int length = static_cast<int>(segment.targetLength);
    const int tagStart = std::min(record.anchor, record.caret), tagEnd = std::max(record.anchor, record.caret);
    const TEXT_POSITION &drop = positions.first;
    const int at = std::clamp(std::min(drop.anchor, drop.caret), 0, length);
    // A drop inside the tag or at either of its edges is refused: there would be nothing to move
    // past.
    if (tagStart >= 0 && tagStart < tagEnd && tagEnd <= length && (at < tagStart || at > tagEnd)) {
      const int low = std::min(at, tagStart), high = std::max(at, tagEnd);
      // The attributes are copied with the characters; without them the tag would come back as
      // plain text.
      const CODED_TEXT tagChars =
          CopyAttributedRange(segment.targetText, segment.targetMarks, segment.targetLength, UINT(tagStart), UINT(tagEnd));
      const CODED_TEXT between = at < tagStart ? CopyAttributedRange(segment.targetText, segment.targetMarks,
                                                                     segment.targetLength, UINT(at), UINT(tagStart))
                                               : CopyAttributedRange(segment.targetText, segment.targetMarks,
                                                                     segment.targetLength, UINT(tagEnd), UINT(at));
      CODED_TEXT moved;
      const CODED_TEXT &head = at < tagStart ? tagChars : between;
      const CODED_TEXT &tail = at < tagStart ? between : tagChars;
      moved.text = head.text + tail.text;
      moved.marks = head.marks;
      moved.marks.insert(moved.marks.end(), tail.marks.begin(), tail.marks.end());
      text.Assign(moved.text.data(), static_cast<int>(moved.text.size()));
      // Assign receives the characters alone, so their attributes are put in afterwards, within
      // the length of both arrays.
      for (size_t i = 0; i < moved.marks.size() && i < text.attributes.size(); ++i) text.attributes[i] = moved.marks[i];
      // From here the item's range is the whole stretch, not the drop point, and the flags
      // announce just the fields that are valid for it.
      positions.first.row = record.row;
      positions.first.column = TEXTPOS_TARGET;
      positions.first.flags = (positions.first.flags | TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE) &
                              ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
      positions.first.anchor = low;
      positions.first.caret = high;
      ready = true;
    }
  }
  // Runs on failure too; the record started as zeros, so there is always a defined state to free.
  FreeSegmentRecord(allocator, &segment);
  allocator->Release();
  return ready;
}

// A single SetText carries the whole move, so there is no half-made state to take back as there is
// in iUndoDropText.
HRESULT iUndoDropTag::Run(IUnknown *context) {
  if (!view || !view->SelectionObject()) return E_FAIL;
  if (!DropSegmentEditable(view, positions.first)) return E_FAIL;
  // Prepared once only. After the first execution the range and text describe the undo, and the
  // tag's recorded position no longer holds.
  if (!prepared) {
    if (!Prepare()) return E_FAIL;
    prepared = true;
  }
  TEXT_POSITION range = positions.first;
  UNDO_TEXT displaced;
  if (view->SetText(positions.first, text, &range, &displaced) != S_OK) return E_FAIL;
  positions.first = range;
  text = std::move(displaced);
  // The caret ends behind the replaced stretch, with nothing selected.
  TEXT_POSITION after = range;
  after.anchor = after.caret = range.caret;
  view->SelectionObject()->SetPosition(&after);
  SendTextChanged(context);
  return S_OK;
}

// ---- the view: starting a drag ----

void iEditView::TagMoveRange(int row, int anchor, int32_t *start, int32_t *end) {
  *start = *end = anchor;
  // On any early return the range stays empty at the anchor. StartDrag passes such a range on as
  // the tag's move range, where no drop point passes Drop's test.
  if (!document || row < 0 || static_cast<UINT>(row) >= RowCount() || anchor < 0) return;
  // The view's shared source and text view are borrowed for the measurement, so the lock is held
  // until both are detached again; every exit after this point has to release it.
  lock.Lock();
  SEGMENT_FULL segment{};
  if (!ReadSegment(static_cast<UINT>(row), &segment)) {
    lock.Unlock();
    return;
  }
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_LANGUAGES;
  // The language is optional: a failed query leaves zeros, and the layout goes on without a
  // parser.
  if (FAILED(document->GetSegmentInfo(static_cast<UINT>(row), records, &info))) info = SEGMENT_INFO{};
  ISegmentFilter *filter = nullptr;
  if (FAILED(QueryHostInterface(IID_ISegmentFilter, reinterpret_cast<void **>(&filter)))) filter = nullptr;
  source->SetSegmentFilter(filter);
  source->SetText(segment.targetText, segment.targetMarks, segment.targetLength);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.markup = markupHost;
  content.language = info.targetParser;
  content.row = static_cast<UINT>(row);
  content.column = 0;
  GetMarkupHost(&content);
  source->SetContent(segment.targetStyles, content);
  if (content.markup2) content.markup2->Release();
  textView->SetSource(static_cast<ITextSource *>(source));
  RECT cell{};
  GetCellRect(nullptr, 2, row, &cell, true);
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  // The layout gets the real column width, at least 1, because an empty cell rectangle would
  // otherwise give a zero or negative width.
  RECT measured{};
  // The run list comes with a layout of the cell's text.
  if (textView->Measure(dc, UINT(std::max<LONG>(cell.right - cell.left, 1)), 0x7FFF, &measured) == S_OK) {
    // Both ends begin at the anchor, so the range stays empty if the call does not change them.
    UINT low = UINT(anchor), high = UINT(anchor);
    textView->GetTagRange(UINT(anchor), &low, &high);
    *start = static_cast<int32_t>(low);
    *end = static_cast<int32_t>(high);
  }
  if (dc) ReleaseDC(hwnd, dc);
  // The view lets go of the source, and the source of the text and filter, before the filter is
  // released and the segment's buffers are freed.
  textView->SetSource(nullptr);
  source->SetText(nullptr, nullptr, 0);
  source->SetSegmentFilter(nullptr);
  if (filter) filter->Release();
  FreeSegmentRecord(records, &segment);
  if (info.fileName) records->Free(info.fileName);
  lock.Unlock();
}

// Runs a whole drag of the selected text or of one tag and returns when it is over. DragOver and
// Drop of this same view may be called during that time; they recognize the view's own drag by
// dragRunning and find its origin in dragPosition.
void iEditView::StartDrag(int kind) {
  if (!selection || dragRunning) return;
  TEXT_POSITION record{};
  record.size = sizeof record;
  record.flags = kind == kHitTag ? 0x1F : 0x1C;
  if (selection->GetPosition(&record) != S_OK) return;
  ClearProcessFields(&record);
  record.flags &= ~uint32_t(TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
  IDataObject *data = nullptr;
  DWORD allowed = DROPEFFECT_NONE;
  if (kind == kHitTag) {
    // Only tags of the target can be moved.
    if (record.column != TEXTPOS_TARGET) return;
    ShowCaret(0, 0);
    record.flags |= TEXTPOS_MOVERANGE;
    int32_t low = 0, high = 0;
    // The stretch in which the tag may be put down is worked out now and travels in the record;
    // Drop checks the drop point against it.
    TagMoveRange(record.row, std::min(record.anchor, record.caret), &low, &high);
    SetMoveRange(&record, low, high);
    TEXT_POSITION carried = record;
    carried.flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_FILTER | TEXTPOS_KEEPX);
    BYTE payload[kDragPayloadSize];
    BuildDragPayload(carried, payload);
    auto *clip = new iClipData;
    if (!clip->SetPayload(payload, kDragPayloadSize)) {
      clip->Release();
      // The caret was hidden for the drag, so giving up here has to show it again.
      ShowCaret(1, 0);
      return;
    }
    data = clip;
    allowed = DROPEFFECT_MOVE;
  } else {
    if (record.column != TEXTPOS_SOURCE && record.column != TEXTPOS_TARGET) return;
    ShowCaret(0, 0);
    // Source text can only be copied, while target text can also be moved.
    allowed = record.column == TEXTPOS_SOURCE ? DROPEFFECT_COPY : DROPEFFECT_COPY | DROPEFFECT_MOVE;
    const std::u16string text = record.row >= 0 ? GetRangeText(static_cast<UINT>(record.row),
                                                               record.column == TEXTPOS_SOURCE, record.anchor,
                                                               record.caret)
                                                : std::u16string();
    data = new iTextDataObject(text.c_str(), static_cast<int>(text.size()));
  }
  // Both are set before the drag begins because DragOver and Drop read them while DoDragDrop is
  // still running.
  dragPosition = record;
  dragRunning = true;
  DWORD effect = DROPEFFECT_NONE;
  // A move within this view is carried out completely by the undo item that Drop runs, so nothing
  // is removed here afterwards.
  DoDragDrop(data, static_cast<IDropSource *>(this), allowed, &effect);
  dragRunning = false;
  data->Release();
  // The press ends here: DoDragDrop took the button's release.
  clicks.flags &= ~DWORD(CClickCounter::kPending | CClickCounter::kDragging);
  // The state serves as an index into the deadlines, hence the range test. The signed difference
  // stays right when the tick count wraps: a deadline of 0xFFFFFFF0 and a tick of 0x10 give 32, so
  // the deadline has passed.
  if (clicks.state >= 1 && clicks.state <= 3 &&
      static_cast<LONG>(GetTickCount() - clicks.deadlines[clicks.state - 1]) >= 0)
    clicks.state = 0;
  clicks.flags &= ~DWORD(CClickCounter::kCounted);
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
  // A drop has put the drag record to rest and set its own position; else the position
  // from before the drag comes back.
  if (dragPosition.row != -1) {
    // DragOver moved the caret along with the mouse, so the position has to come from the drag
    // record, without its move range.
    TEXT_POSITION restored = dragPosition;
    restored.flags &= ~uint32_t(TEXTPOS_MOVERANGE);
    restored.unused = 0;
    selection->SetPosition(&restored);
  }
  ShowCaret(1, 0);
  InitPosition(&dragPosition);
}

// ---- the view: the drop target ----

DWORD iEditView::DropEffect(DWORD keyState, DWORD allowed) const {
  // If only one of copy and move is offered, that one is taken whatever the keys. With both
  // offered, a drag of this view moves unless Ctrl is held, and a drag from elsewhere copies
  // unless Shift is held.
  const DWORD offered = allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE);
  if (!offered) return DROPEFFECT_NONE;
  DWORD effect;
  if (offered == DROPEFFECT_COPY || (offered != DROPEFFECT_MOVE && dragRunning))
    effect = offered == DROPEFFECT_COPY || (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  else
    effect = offered == DROPEFFECT_MOVE || (keyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  return effect & offered;
}

// True only for a text drag from the target. A dragged tag is left out by its move range flag,
// because its item carries the attributes along.
bool iEditView::OwnDragHoldsTags() {
  return dragRunning && dragPosition.row >= 0 && dragPosition.column == TEXTPOS_TARGET &&
         !(dragPosition.flags & TEXTPOS_MOVERANGE) &&
         TargetRangeHoldsTags(static_cast<UINT>(dragPosition.row), dragPosition.anchor, dragPosition.caret);
}

// Turns a screen point into an empty target range; the output is written only when the result is
// true.
bool iEditView::LocateDrop(POINTL point, TEXT_POSITION *at) {
  if (!hwnd || !selection) return false;
  POINT client{point.x, point.y};
  ScreenToClient(hwnd, &client);
  HIT hit;
  const int result = Hittest(client.x, client.y, &hit);
  if (hit.slot != 2) return false;
  if (result == kHitRow) {
    if (!hit.unreadable) {
      UINT sourceLength = 0, targetLength = 0;
      lock.Lock();
      // Beside the text of a readable row, the drop point is the end of its target.
      if (GetSegmentLengths(UINT(hit.row), &sourceLength, &targetLength)) hit.start = hit.end = int(targetLength);
      lock.Unlock();
    }
  } else if (result != kHitCharacter && result != kHitTag) {
    return false;
  }
  // The drag test numbers the columns by their slots.
  TEXT_POSITION probe;
  InitPosition(&probe);
  probe.row = hit.row;
  probe.column = 2;
  probe.anchor = hit.start;
  probe.caret = hit.end;
  // Text cannot be dropped onto the range it is being dragged from.
  if (DropOverlapsSource(&probe)) return false;
  *at = selection->Caret();
  // The record starts as a copy of the caret, so details that belong to the caret's old place are
  // cleared before the new row and position go in.
  at->flags &= ~uint32_t(TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_KEEPX | TEXTPOS_MOVERANGE);
  at->unused = 0;
  at->column = TEXTPOS_TARGET;
  at->row = probe.row;
  // Text goes in before a tag it is dropped on, never in its place.
  at->anchor = at->caret = std::min(probe.anchor, probe.caret);
  return true;
}

HRESULT iEditView::DragOver(DWORD keyState, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The effect comes in as what the drag's source allows and goes out as the choice, so it is
    // read before anything is written.
    const DWORD allowed = *effect;
    TEXT_POSITION at{};
    if (!LocateDrop(point, &at)) {
      selection->Caret().column = TEXTPOS_NOCOLUMN;
      ShowCaret(0, 0);
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    // The caret itself serves as the drop marker; when a drag of this view ends without a drop,
    // StartDrag puts the old position back.
    selection->Caret() = at;
    ShowCaret(1, 1);
    *effect = DropEffect(keyState, allowed);
    // The cursor tells what the drop will do: a range holding tags is not moved.
    if (*effect == DROPEFFECT_MOVE && OwnDragHoldsTags()) *effect = DROPEFFECT_NONE;
    return S_OK;
  });
}

HRESULT iEditView::DragLeave() {
  return Guarded([&]() -> HRESULT {
    // The drag record is left alone: the mouse may come back, and StartDrag still needs it to
    // restore the position.
    ShowCaret(0, 0);
    return S_OK;
  });
}

// Executes the item through the host's undo service, so the drop can be undone. The caller keeps
// its own reference and releases it afterwards. False means that no change was made in the
// row-selection mode, without an undo service or after a failed item.
bool iEditView::RunDropItem(IUndoItem *item) {
  if (RowSelectMode()) return false;
  IUndo *undo = nullptr;
  if (FAILED(QueryHostInterface(IID_IUndo, reinterpret_cast<void **>(&undo))) || !undo) return false;
  const HRESULT hr = undo->Do(item);
  undo->Release();
  // The items send the text event only on success, so a failure is announced here; iUndoDropText
  // may have changed the text and taken it back by then.
  if (hr != S_OK) {
    IEditorBroadcast *broadcast = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) && broadcast) {
      uint32_t none[8] = {};
      broadcast->Broadcast(nullptr, EDITEVENT_TEXTCHANGED, none);
      broadcast->Release();
    }
  }
  BroadcastPosition();
  return hr == S_OK;
}

// Tries the private tag record first, then Unicode text, then ANSI text; the first one that can be
// read decides the drop, even if it then changes nothing. The effect stays at none unless an undo
// item has succeeded.
HRESULT iEditView::Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    TEXT_POSITION at{};
    if (CanDropFormat(data) == 1 && !RowSelectMode() && LocateDrop(point, &at)) {
      // The undo items take their drop point from the caret, so it has to be set before any of
      // them is created.
      selection->Caret() = at;
      bool taken = false;
      // A tag's record is taken only from a drag of this view and only when it names a tag
      // of the document that may go where it is dropped.
      if (dragRunning) {
        TEXT_POSITION tag{};
        bool offered = false;
        if (ReadPrivateRecord(data, &tag, &offered)) {
          // Set before the record is checked, so a tag that may not go here is refused and never
          // falls through to be inserted as text.
          taken = true;
          int32_t low = 0, high = 0;
          GetMoveRange(tag, &low, &high);
          UINT sourceLength = 0, targetLength = 0;
          lock.Lock();
          const bool lengths = tag.row >= 0 && UINT(tag.row) < RowCount() &&
                               GetSegmentLengths(UINT(tag.row), &sourceLength, &targetLength);
          lock.Unlock();
          const int length = static_cast<int>(targetLength);
          // With a tag at 4..7, a move range of 2..12 and a text of length 15, drops at 2, 3 and 8
          // to 12 pass; 4 to 7 touch the tag itself and are refused.
          const bool sound = lengths && tag.column == TEXTPOS_TARGET && (tag.flags & TEXTPOS_MOVERANGE) &&
                             tag.anchor >= 0 && tag.anchor < tag.caret && tag.caret <= length && low >= 0 &&
                             low <= tag.anchor && tag.caret <= high && high <= length && at.row == tag.row &&
                             at.anchor >= low && at.anchor <= high && (at.anchor < tag.anchor || at.anchor > tag.caret);
          if (sound) {
            auto *item = new iUndoDropTag(this, tag);
            if (RunDropItem(item)) *effect = DROPEFFECT_MOVE;
            item->Release();
          }
        }
      }
      std::u16string text;
      if (!taken && ReadDroppedText(data, CF_UNICODETEXT, &text)) {
        taken = true;
        const DWORD chosen = text.empty() ? DROPEFFECT_NONE : DropEffect(keyState, allowed);
        // The dragged text is plain text: a target range holding tags is not moved (a copy
        // leaves them in place), else its tags would be lost.
        const bool movesTags = chosen == DROPEFFECT_MOVE && OwnDragHoldsTags();
        // A move from elsewhere only inserts here; the reported effect tells the drag's source to
        // remove its own text.
        if (chosen == DROPEFFECT_COPY || (chosen == DROPEFFECT_MOVE && !dragRunning)) {
          auto *item = new iUndoDroppedText(this, text.c_str(), static_cast<int>(text.size()));
          if (RunDropItem(item)) *effect = chosen;
          item->Release();
        } else if (chosen == DROPEFFECT_MOVE && !movesTags) {
          TEXT_POSITION current{};
          current.size = sizeof current;
          current.flags = 0x1C;
          TEXT_POSITION probe = at;
          probe.column = 2;
          if (selection->GetPosition(&current) == S_OK && !DropOverlapsSource(&probe)) {
            // Removal and insertion are one item, so a single undo reverses the whole move.
            auto *item = new iUndoDropText(this, text.c_str(), static_cast<int>(text.size()), dragPosition);
            if (RunDropItem(item)) *effect = DROPEFFECT_MOVE;
            item->Release();
          }
        }
      }
      if (!taken && ReadDroppedText(data, CF_TEXT, &text)) {
        const DWORD chosen = text.empty() ? DROPEFFECT_NONE : DropEffect(keyState, allowed);
        // A move within this view is left out because iUndoText only inserts, which would leave
        // the dragged text in its old place as well.
        if (chosen != DROPEFFECT_NONE && !(dragRunning && chosen == DROPEFFECT_MOVE)) {
          auto *item = new iUndoText(this, text.c_str(), static_cast<int>(text.size()));
          if (RunDropItem(item)) *effect = chosen;
          item->Release();
        }
      }
    }
    // Done for a refused drop too, so StartDrag finds no position to restore.
    InitPosition(&dragPosition);
    ShowCaret(0, 0);
    return S_OK;
  });
}
