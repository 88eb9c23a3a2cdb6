// iEditView part, events: a document attached, rows rebuilt, the caret segment's notes.
// The segment grid's editor events: attaching a document, rebuilding the rows with or
// without the caret, and the caret segment's comment and findings exchanged with the host's
// comment, comment-array and suggestion panes.
#include <algorithm>
#include <win32/win32.h>
#include <interfaces/comments.h>
#include <interfaces/suggestion.h>
#include "grid/editview.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/ask.h"

namespace {

// Handles the editor events a segment grid receives and keeps the host's comment, findings and
// suggestion panes in step with the caret's segment. A document change runs in two stages: the
// event swaps in the new document and text view under an attaching flag, and the after-event
// rebinds the markup host, rebuilds the rows and drops the flag. The pane exchange works from the
// selection's caret row, checked against the row count, and reads segment data under the view's
// lock. Strings read from the document come from the records allocator and go back to it. An event
// without data reads as a first word of zero.
uint32_t FirstWord(const void *data) { return data ? *static_cast<const uint32_t *>(data) : 0; }

}  // namespace

// ---- events ----

HRESULT iEditView::OnEvent(IUnknown *sender, UINT code, void *data) {
  return Guarded([&]() -> HRESULT {
    // An event this view sent: nothing now, its after-event part follows.
    if (sender) {
      // COM promises a stable pointer only for IUnknown, so both sides are asked for that
      // interface before comparing. The result is taken before the two references are given back.
      IUnknown *identity = nullptr;
      if (SUCCEEDED(sender->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity))) && identity) {
        IUnknown *own = nullptr;
        QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&own));
        const bool self = identity == own;
        identity->Release();
        if (own) own->Release();
        if (self) return S_OK;
      }
    }
    switch (code) {
      // Starts the worker only when there is a document, then asks for a layout of the rows now in
      // the client area.
      case EDITEVENT_REFRESH: {
        RequestVisibleRows(nullptr);
        if (document) worker.Start();
        if (hwnd) {
          RECT client{};
          GetClientRect(hwnd, &client);
          LockRange();
          UINT first = 0, end = 0;
          // Client coordinates become row coordinates by subtracting the origin: with originY at
          // -300 and a client area 200 high, the span asked for is 300 to 500. The range is
          // half-open, so first equal to end means no row is in view.
          rows.RowsIn(client.top - originY, client.bottom - originY, &first, &end);
          UnlockRange();
          if (first < end) RequestLayout(first, end, &client);
        }
        return 1;
      }
      // Bit 0 of the first word says whether to keep the caret and scroll position; null data
      // counts as zero and so keeps neither.
      case EDITEVENT_ROWSCHANGED: ReinitRows((FirstWord(data) & 1) != 0); return 1;
      // These three are only acknowledged here; their work is done in OnAfterEvent.
      case 103:
      case EDITEVENT_FILTERRECORD:
      case EDITEVENT_APPLYFILTER: return S_OK;
      case EDITEVENT_FILESLOADED: {
        const auto *files = static_cast<const EDITEVENT_FILES *>(data);
        AttachDocument(files ? files->site : nullptr);
        return S_OK;
      }
      case 113:
        // The pane's text is stored before the pane is filled again. In the other order the stored
        // comment would overwrite an edit that had not been saved yet.
        RetrieveComment();
        UpdateComments();
        return S_OK;
      case EDITEVENT_CURRENTHIT: OnSelectRangeEvent(static_cast<const HIT_RECORD *>(data)); return S_OK;
      case kSelectEvent: OnSelectEvent(static_cast<const GRID_SELECT_EVENT *>(data)); return S_OK;
      case EDITEVENT_SEARCHING: return 1;
      case 118:
        // Null data also gives a first word of 0, so the pointer is tested separately: a real 0
        // posts the caret row to the window, a 1 is swallowed, and null or any other value goes to
        // the base class.
        if (data && FirstWord(data) == 0) {
          if (hwnd) PostMessageW(hwnd, 0x403, 0, static_cast<LPARAM>(selection->Caret().row));
          return S_OK;
        }
        if (data && FirstWord(data) == 1) return S_OK;
        return bEditorPane::OnEvent(sender, code, data);
      case kFindSimilarEvent:
        // The second 32-bit word must be non-zero for the grid to take the event itself.
        if (data && static_cast<const int32_t *>(data)[1]) {
          OnFindSimilarEvent(static_cast<const GRID_FINDSIMILAR_EVENT *>(data));
          return S_OK;
        }
        return bEditorPane::OnEvent(sender, code, data);
      case 126:
        if (hwnd && IsWindow(hwnd)) {
          InvalidateRect(hwnd, nullptr, TRUE);
          return S_OK;
        }
        return bEditorPane::OnEvent(sender, code, data);
      // The grid refreshes its own lexicon and still lets the base class see the event.
      case kLexiconEvent: RefreshLexicon(); return bEditorPane::OnEvent(sender, code, data);
      case 129:
        // The third 32-bit word, at byte offset 8, is the number of the finding whose suggestions
        // are shown.
        if (data) ShowSegmentErrors(static_cast<int>(static_cast<const int32_t *>(data)[2]));
        return S_OK;
      default: return bEditorPane::OnEvent(sender, code, data);
    }
  });
}

HRESULT iEditView::OnAfterEvent(IUnknown *, UINT code, void *data) {
  Guarded([&]() -> HRESULT {
    // Between the loaded event and its after-event the rows still await the new document. Rebuilds
    // asked for here in that time are skipped, as DocumentDataChanged builds the rows anyway.
    const bool attaching = (viewFlags & kAttaching) != 0;
    switch (code) {
      case EDITEVENT_ROWSCHANGED:
      case 103:
        if (!attaching) ReinitRows((FirstWord(data) & 1) != 0);
        break;
      case EDITEVENT_FILESLOADED:
        // The attach lasts until the rows are the new document's: a click meanwhile (from a
        // service look-up on the way) finds the view still attaching.
        DocumentDataChanged();
        viewFlags &= ~DWORD(kAttaching);
        break;
      case EDITEVENT_FILTERRECORD:
        // With bit 0x8 set the rows are rebuilt without keeping the position; otherwise the same
        // rows are just repainted.
        if (FirstWord(data) & 0x8)
          ReinitRows(false);
        else if (hwnd && IsWindow(hwnd))
          InvalidateRect(hwnd, nullptr, TRUE);
        break;
      case EDITEVENT_APPLYFILTER:
        if (!attaching) ReinitRows(false);
        break;
      default: break;
    }
    return S_OK;
  });
  return E_INVALIDARG;
}

// ---- document changes ----

void iEditView::AttachDocument(IUnknown *site) {
  viewFlags |= kAttaching;
  ClearSuggestionPane();
  RetrieveComment();  // the old document keeps the comment edited so far
  IEditDocument *given = nullptr;
  // A null site, or one without the document interface, leaves the view with no document. On
  // success the reference obtained here becomes the one the document field holds.
  if (site && FAILED(site->QueryInterface(IID_IEditDocument, reinterpret_cast<void **>(&given)))) given = nullptr;
  auto *fresh = new iTextView;
  // Both fields change under one lock, so code holding it never sees the new document with the old
  // text view. The old objects are released after unlocking, which keeps any teardown they do out
  // of the locked section.
  lock.Lock();
  IEditDocument *old = document;
  iTextView *oldView = textView;
  document = given;
  textView = fresh;
  ApplyTextViewFont();
  lock.Unlock();
  if (oldView) oldView->Release();
  if (old) old->Release();
}

void iEditView::DocumentDataChanged() {
  lock.Lock();
  IBilingualMarkupHost *oldMarks = markupHost;
  markupHost = nullptr;
  lock.Unlock();
  // The old markup host is told to forget this view before its reference is dropped, so it keeps
  // no site pointer to a view that has moved on.
  if (oldMarks) {
    oldMarks->SetSite(nullptr);
    oldMarks->Release();
  }
  if (refcount <= 0) return;  // the view is going
  if (document) {
    // The reference AskHost returns is kept in markupHost and released by the next call of this
    // method.
    if (IBilingualMarkupHost *marks = AskHost<IBilingualMarkupHost>(this, IID_IBilingualMarkupHost)) {
      // The findings list brings a finding into view through this site.
      marks->SetSite(static_cast<IBilingualMarkupSite *>(this));
      lock.Lock();
      markupHost = marks;
      lock.Unlock();
    }
  }
  RefreshLexicon();
  // Scroll origin and selected rows belong to the old document, so they are reset before the rows
  // are built.
  originX = 0;
  originY = 0;
  selectedRows.clear();
  InitRows();
  // The caret's row (row 0 now) is the one selected row, as when the window is created.
  const int row = selection->Caret().row;
  // An empty document has no row 0, and then nothing is selected.
  if (row >= 0 && static_cast<UINT>(row) < RowCount()) {
    const UINT selected = static_cast<UINT>(row);
    SetSelection(&selected, 1, nullptr, 0);
  }
  ShowRows();
  if (!windowGoing) ShowCaret(1, 0);
}

void iEditView::ShowRows() {
  // Without a live window there is nothing to scroll or paint.
  if (!hwnd || !IsWindow(hwnd) || windowGoing) return;
  // The bar over all rows at the current origin (it shows or hides with the rows' height).
  UpdateScrollRange();
  CScrollPane::RecalcFrame(hwnd);
  InvalidateView(nullptr);
}

void iEditView::ReinitRows(bool keep) {
  // The caret position and origin are saved before InitRows replaces the rows they refer to. Only
  // an exact S_OK from GetPosition counts; any other answer, S_FALSE included, rebuilds without
  // restoring.
  TEXT_POSITION kept{};
  kept.size = sizeof kept;
  bool restore = false;
  const int keptX = originX, keptY = originY;
  if (keep && selection) restore = selection->GetPosition(&kept) == S_OK;
  InitRows();
  if (restore) {
    // Back to where the rows were shown.
    originX = keptX;
    originY = keptY;
  }
  ShowRows();
  ShowCaret(1, 0);
  // The saved position is set last, after the rows are rebuilt and shown at the old origin and the
  // visible ones requested.
  if (restore) {
    RequestVisibleRows(nullptr);
    selection->SetPosition(&kept);
  }
}

// ---- the caret segment's comment ----

void iEditView::RetrieveComment() {
  // The text is stored in whichever row holds the caret now, so this must run while the caret,
  // rows and document are still those the pane's text belongs to. AttachDocument therefore calls
  // it before swapping documents.
  if (!document) return;
  ICommentTextPane *pane = AskHost<ICommentTextPane>(this, IID_ICommentTextPane);
  if (!pane) return;
  const int row = selection->Caret().row;
  lock.Lock();
  WCHAR *text = nullptr;
  int length = 0;
  if (pane->GetText(records, &text, &length) == S_OK && row >= 0 && static_cast<UINT>(row) < RowCount()) {
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTTEXT;
    info.comments = text;
    document->SetSegmentInfo(static_cast<UINT>(row), &info);
  }
  // The pane allocated the text from records, so it is freed there whether or not a row took it.
  if (text) records->Free(text);
  lock.Unlock();
  pane->Release();
}

void iEditView::UpdateComments() {
  const int row = selection->Caret().row;
  const bool isRow = document && row >= 0 && static_cast<UINT>(row) < RowCount();
  if (ICommentTextPane *pane = AskHost<ICommentTextPane>(this, IID_ICommentTextPane)) {
    lock.Lock();
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTTEXT;
    // The flags name what is wanted on the way in and what was delivered on the way out, hence the
    // second test. A missing row, a failed read or a segment without a comment empties the pane,
    // so no earlier segment's text stays in it.
    if (isRow && SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(row), records, &info)) &&
        (info.flags & SEGMENTINFO_COMMENTTEXT) && info.comments)
      pane->SetText(info.comments, static_cast<int>(WcsLen(info.comments)));
    else
      pane->SetText(nullptr, 0);
    if (info.comments) records->Free(info.comments);
    if (info.fileName) records->Free(info.fileName);
    lock.Unlock();
    pane->Release();
  }
  ICommentFiles *files = AskHost<ICommentFiles>(this, IID_ICommentFiles);
  ICommentArray *array = files ? AskHost<ICommentArray>(this, IID_ICommentArray) : nullptr;
  if (files && array) {
    lock.Lock();
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_FILENAME;
    // With no caret row or a failed read, the comment array is pointed at -1, -1, meaning no
    // segment. Otherwise the file is opened first and the array then set to the segment's place in
    // it.
    if (!isRow || FAILED(document->GetSegmentInfo(static_cast<UINT>(row), records, &info))) {
      array->SetSegment(-1, -1);
    } else {
      if (info.fileName && info.fileName[0]) {
        files->OpenFile(info.fileName, nullptr);
        array->SetSegment(static_cast<LONG>(info.fileIndex), static_cast<LONG>(info.indexInFile));
      }
    }
    if (info.fileName) records->Free(info.fileName);
    if (info.comments) records->Free(info.comments);
    lock.Unlock();
  }
  if (array) array->Release();
  if (files) files->Release();
}

// ---- the caret segment's findings ----

COLORREF iEditView::FindingColor(uint32_t filled, COLORREF color) {
  // A COLORREF keeps red in its low byte, so 225 is a strong red. It stands in when no colour was
  // delivered or the colour is nearly black: RGB(20, 20, 20) sums to 60, below 80, and turns red,
  // while RGB(0, 0, 80) is kept.
  if (!(filled & MARKUP_COLOR)) return 225;
  const UINT sum = UINT(GetRValue(color)) + GetGValue(color) + GetBValue(color);
  return sum < 80 ? COLORREF(225) : color;
}

std::vector<iEditView::CARET_FINDING> iEditView::CaretFindings(uint32_t wanted) {
  // The strings are copied into the result, so the findings stay valid after the lock is released
  // and the segment's file name freed.
  std::vector<CARET_FINDING> found;
  const int row = selection->Caret().row;
  if (!document || row < 0 || static_cast<UINT>(row) >= RowCount()) return found;
  lock.Lock();
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_FILENAME;
  if (markupHost && SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(row), records, &info)) && info.fileName &&
      info.fileName[0]) {
    // A segment has a bounded number of findings; the list answers an error past the last.
    for (int32_t number = 0; number < 4096; ++number) {
      // A finding is addressed by file name, the segment's index in that file and a running number
      // from 0.
      MARKUP_KEY key{info.fileName, static_cast<int32_t>(info.indexInFile), number};
      MARKUP_TARGET_INFO target{};
      // Suggestions are masked out because this request passes no allocator for them;
      // FillSuggestionList fetches them with one.
      target.flags = wanted & ~uint32_t(MARKUP_SUGGESTIONS);
      const HRESULT hr = markupHost->GetTargetInfo(&key, &target);
      // A failure ends the list, while a success other than S_OK skips just that number. Answers
      // S_OK, S_FALSE, S_OK, error give findings 0 and 2, so a finding's number can differ from
      // its place in the vector.
      if (FAILED(hr)) break;
      if (hr != S_OK) continue;  // nothing of what was asked
      CARET_FINDING one;
      one.number = number;
      one.text = (target.flags & MARKUP_TYPE) && target.type ? std::u16string(target.type) : std::u16string(u"?");
      if ((target.flags & MARKUP_MESSAGE) && target.message) one.detail = target.message;
      if ((target.flags & MARKUP_VALUE) && target.value) one.extra = target.value;
      one.color = FindingColor(target.flags, target.color);
      // Start and end mean something only when this is set; FillErrorPanes passes -1 for both
      // otherwise.
      one.positioned = (target.flags & MARKUP_RANGE) != 0;
      one.start = target.start;
      one.end = target.end;
      found.push_back(std::move(one));
    }
  }
  if (info.fileName) records->Free(info.fileName);
  if (info.comments) records->Free(info.comments);
  lock.Unlock();
  return found;
}

void iEditView::FillErrorPanes() {
  ISegmentErrorPane *pane = AskHost<ISegmentErrorPane>(this, IID_ISegmentErrorPane);
  if (!pane) return;
  const int row = selection->Caret().row;
  // The pane is told -1 when the caret is on no valid row. The fill is begun and ended even with
  // no findings, which gives the pane an empty list for this row.
  pane->BeginFill(document && row >= 0 && static_cast<UINT>(row) < RowCount() ? row : -1);
  for (const CARET_FINDING &finding : CaretFindings(MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE | MARKUP_RANGE)) {
    // The pointers lead into the finding's own strings, which live until the loop over the
    // returned vector ends.
    SEGMENT_FINDING one{sizeof(SEGMENT_FINDING), finding.number, finding.text.c_str(), finding.detail.c_str(),
                        finding.extra.c_str(), finding.positioned ? finding.start : -1,
                        finding.positioned ? finding.end : -1};
    pane->AddFinding(&one);
  }
  pane->EndFill();
  pane->Release();
}

void iEditView::ClearSuggestionPane() {
  if (ISuggestionList *list = AskHost<ISuggestionList>(this, IID_ISuggestionList)) {
    list->Clear();
    list->Release();
  }
}

namespace {

// The suggestions of finding `number` of the segment (file name, index in file) added to
// the list, each as a word replacement with its text.
void FillSuggestionList(ISuggestionList *list, IBilingualMarkupHost *marks, IMalloc *allocator, const WCHAR *file,
                        UINT indexInFile, int number) {
  list->Clear();
  // The update interface is optional. Where it exists, each Suspend is matched by a Resume: the
  // adding loop runs between an inner Resume and Suspend, and the last Resume closes the outer
  // pair.
  ISuggestionUpdate *update = nullptr;
  if (FAILED(list->QueryInterface(IID_ISuggestionUpdate, reinterpret_cast<void **>(&update)))) update = nullptr;
  if (update) update->Suspend();
  if (marks && file && file[0]) {
    const MARKUP_KEY key{file, static_cast<int32_t>(indexInFile), number};
    MARKUP_TARGET_INFO target{};
    target.flags = MARKUP_RANGE | MARKUP_COLOR | MARKUP_TYPE;
    if (SUCCEEDED(marks->GetTargetInfo(&key, &target))) {
      SUGGESTION_ITEM entry{};
      entry.size = sizeof entry;
      entry.flags = SUGGESTION_WORD;
      if (target.flags & MARKUP_RANGE) {
        entry.flags |= 0x4;
        // Start goes in the low 32 bits and length in the high 32: a range from 5 to 9 is stored
        // as 0x0000000400000005.
        entry.reserved2[0] = uint64_t(uint32_t(target.start)) | (uint64_t(uint32_t(target.end - target.start)) << 32);
      }
      // The suggestions are asked for in a second request, with the allocator their array is to
      // come from.
      MARKUP_TARGET_INFO offered{};
      offered.flags = MARKUP_SUGGESTIONS;
      offered.allocator = allocator;
      if (SUCCEEDED(marks->GetTargetInfo(&key, &offered)) && (offered.flags & MARKUP_SUGGESTIONS) &&
          offered.suggestions) {
        if (update) update->Resume();
        for (uint32_t i = 0; i < offered.count; ++i) {
          // Each suggestion starts from a copy of the shared entry, so all carry the same range
          // and differ in text; null texts are left out.
          SUGGESTION_ITEM one = entry;
          one.flags |= SUGGESTION_TEXT;
          one.text = offered.suggestions[i];
          if (one.text) list->AddItem(static_cast<ULONG>(number), &one);
        }
        if (update) update->Suspend();
      }
      // Freed even if the flag for suggestions was not returned, since the array may be there
      // regardless.
      if (offered.suggestions) allocator->Free(offered.suggestions);
    }
  }
  if (update) {
    update->Resume();
    update->Release();
  }
}

}  // namespace

void iEditView::ShowSegmentErrors(int number) {
  if (number < 0) return;
  // Up to two lists are filled, one from the host directly and one through a holder object. Either
  // may be absent and is then skipped.
  ISuggestionList *lists[2] = {AskHost<ISuggestionList>(this, IID_ISuggestionList), nullptr};
  if (IUnknown *holder = AskHost<IUnknown>(this, IID_ISuggestionListHolder)) {
    if (FAILED(holder->QueryInterface(IID_ISuggestionList, reinterpret_cast<void **>(&lists[1])))) lists[1] = nullptr;
    holder->Release();
  }
  const int row = selection->Caret().row;
  for (ISuggestionList *list : lists) {
    if (!list) continue;
    lock.Lock();
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_FILENAME;
    const bool read = document && row >= 0 && static_cast<UINT>(row) < RowCount() &&
                      SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(row), records, &info));
    // If the segment could not be read, the null host and file name make the call simply clear the
    // list. The file name is freed only afterwards, because the lookup key points at it.
    FillSuggestionList(list, read ? markupHost : nullptr, records, read ? info.fileName : nullptr, info.indexInFile,
                       number);
    if (info.fileName) records->Free(info.fileName);
    if (info.comments) records->Free(info.comments);
    lock.Unlock();
    list->Release();
  }
}
