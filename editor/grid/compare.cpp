// iEditView part, correction compare: the current target merged with its original, drawn.
// The correction compare display of the segment grid: the merged text of the current target
// and its recorded original, drawn through the compare document.
#include "grid/compare.h"

#include <algorithm>
#include <string>
#include <win32/win32.h>
#include "grid/editview.h"

// In a text of length 10, an item at 8 with length 5 keeps its start and gets length 2, while one
// at 12 becomes start 10 with length 0.
void ClampCompareItem(DELTA_ITEM *item, UINT currentLength, UINT originalLength) {
  if (!item) return;
  UINT length = 0;
  if (item->kind == COMPARE_COMMON || item->kind == COMPARE_ONLY_CURRENT) length = currentLength;
  else if (item->kind == COMPARE_ONLY_ORIGINAL) length = originalLength;
  else return;
  // The start is held first so that the subtraction below cannot wrap; comparing the length with
  // the room left also avoids a sum that could overflow.
  item->start = std::min<DWORD>(item->start, length);
  const DWORD room = length - item->start;
  if (item->length == DWORD(-1) || item->length > room) item->length = room;
}

// Two cursors follow the items, because a one-sided item gives its position in one text only. With
// current "abXc", original "abc" and one item (only current, start 2, length 1), "ab" is added as
// unchanged and both cursors reach 2, "X" is added as inserted and moves t to 3, and the closing
// step adds "c" from the original.
void MergeCompareText(const WCHAR *current, UINT currentLength, const WCHAR *original, UINT originalLength,
                      const DELTA_ITEM *items, ULONG count, COMPARE_TEXT *out) {
  if (!out) return;
  out->text.clear();
  out->styles.clear();
  if (!current) currentLength = 0;
  if (!original) originalLength = 0;
  // Appends [from, to) of a text held in its length.
  auto append = [&](const WCHAR *text, UINT length, UINT from, UINT to, DWORD style) {
    to = std::min(to, length);
    if (!text || from >= to) return;
    out->text.insert(out->text.end(), text + from, text + to);
    out->styles.insert(out->styles.end(), to - from, style);
  };
  UINT t = 0, e = 0;  // reached in the current text and in the original
  for (ULONG k = 0; items && k < count; ++k) {
    DELTA_ITEM item = items[k];
    ClampCompareItem(&item, currentLength, originalLength);
    switch (item.kind) {
      case COMPARE_COMMON:
        append(current, currentLength, item.start, item.start + item.length, COMPARE_UNCHANGED);
        t += item.length;
        e += item.length;
        break;
      case COMPARE_ONLY_CURRENT:
        // A gap before the item is common text that no item reported: it is added once, and both
        // cursors move by its length.
        if (t < item.start) {
          append(current, currentLength, t, item.start, COMPARE_UNCHANGED);
          e += item.start - t;
          t = item.start;
        }
        append(current, currentLength, item.start, item.start + item.length, COMPARE_INSERTED);
        t += item.length;
        break;
      case COMPARE_ONLY_ORIGINAL:
        if (e < item.start) {
          append(original, originalLength, e, item.start, COMPARE_UNCHANGED);
          t += item.start - e;
          e = item.start;
        }
        append(original, originalLength, item.start, item.start + item.length, COMPARE_DELETED);
        e += item.length;
        break;
      default: break;
    }
  }
  if (e < originalLength) append(original, originalLength, e, originalLength, COMPARE_UNCHANGED);
  // Only the text gets the zero, so Length(), which counts the styles, leaves it out.
  out->text.push_back(0);
}

// Returns 1 once the merged text is drawn, and 0 with nothing drawn when the cell is empty, no
// original is recorded or the comparison cannot be made.
int iEditView::DrawCompareText(HDC dc, UINT row, const WCHAR *target, UINT targetLength, const RECT &cell,
                               const TEXT_POSITION *selected) {
  if (!document || cell.right <= cell.left || cell.bottom <= cell.top) return 0;
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_LANGUAGES;
  if (FAILED(document->GetSegmentInfo(row, records, &info))) return 0;
  std::u16string original;
  if (GetAutoComment(info, &original) == 0) return 0;
  IParserDelta *delta = nullptr;
  if (FAILED(QueryParserDelta(info.targetParser, &delta)) || !delta) return 0;
  DELTA_ITEM *items = nullptr;
  ULONG count = 0;
  // The current text goes first and the original second; the item kinds in compare.h depend on
  // this order.
  const HRESULT compared = delta->Compare(QVDELTA_CHARS, target ? target : u"", target ? int(targetLength) : 0,
                                          original.c_str(), int(original.size()), records, &items, &count);
  delta->Release();
  if (FAILED(compared)) {
    if (items) records->Free(items);
    return 0;
  }
  COMPARE_TEXT merged;
  MergeCompareText(target, targetLength, original.c_str(), UINT(original.size()), items, count, &merged);
  if (items) records->Free(items);
  // The merged text has no hidden characters: tags show as the characters they are.
  const std::vector<DWORD> markup(merged.Length() + 1, 0);
  auto *compare = new iHighlightDocument(document);
  SEGMENT_CONTENT content{};
  content.flags = SEGCONTENT_STYLEZERO;
  content.document = compare;
  content.language = info.targetParser;
  content.row = row;
  content.column = 0;
  // The source is given pointers into local vectors, so the view and the source are both detached
  // from them before this method returns.
  source->SetText(merged.text.data(), markup.data(), merged.Length());
  source->SetContent(merged.styles.data(), content);
  textView->SetSource(static_cast<ITextSource *>(source));
  if (selected) textView->SetSelection(selected->anchor, selected->caret);
  const int saved = SaveDC(dc);
  textView->Draw(dc, &cell, &cell, 0, 0);
  if (saved) RestoreDC(dc, saved);
  textView->SetSource(nullptr);
  source->SetText(nullptr, nullptr, 0);
  compare->Release();
  return 1;
}
