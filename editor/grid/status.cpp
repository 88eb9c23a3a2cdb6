// iEditView part, status: status bar texts, column titles, the similar-finding search.
// The segment grid's status bar texts and column titles after every change of position, and
// the search for the segments whose findings are like the one the user looks at.
#include <algorithm>
#include <win32/win32.h>
#include <interfaces/frame.h>
#include "format/printparam.h"
#include "grid/editview.h"
#include "grid/viewmore.h"
#include "objects/arr.h"
#include "objects/guarded.h"
#include "texts.h"
#include "windows/filehelpers.h"

namespace {

constexpr int kLanguageNameRoom = 128;

// An interface text of the editor with its {n} placeholders filled.
std::u16string StatusText(UINT number, const WCHAR *fallback, const CPrintParam &parameters) {
  String text;
  const int n = text.FormatParams(EditorTexts().GetString(number, fallback), parameters);
  // A negative result from the formatting becomes an empty text; cast directly to size_t it would
  // be a huge length.
  return std::u16string(text.Text(), static_cast<size_t>(std::max(n, 0)));
}

// The language's name, or the column's own text when it is unknown or has none.
std::u16string ColumnLanguage(bool known, uint32_t language, IParseTable *table, UINT fallbackNumber,
                              const WCHAR *fallback) {
  // Language 0 is treated like an unknown one. A lookup that yields no name also falls through to
  // the column's own text.
  if (known && language) {
    WCHAR name[kLanguageNameRoom] = {};
    if (LanguageName(language, table, name, kLanguageNameRoom) > 0 && name[0]) return name;
  }
  return EditorTexts().GetString(fallbackNumber, fallback);
}

bool SameText(const WCHAR *a, const WCHAR *b) {
  // A null text equals only another null, not an empty string.
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

constexpr uint32_t kComparedFields = MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE;

// Both carry type, message and value, equal character for character.
bool SameFinding(const MARKUP_TARGET_INFO &a, const MARKUP_TARGET_INFO &b) {
  // A finding that lacks one of the three fields matches nothing, not even itself.
  // OnFindSimilarEvent relies on this when it clears the reference's flags.
  if ((a.flags & kComparedFields) != kComparedFields || (b.flags & kComparedFields) != kComparedFields) return false;
  return SameText(a.type, b.type) && SameText(a.message, b.message) && SameText(a.value, b.value);
}

// A finding of a segment has a bounded number of siblings; the list refuses past the last.
constexpr int32_t kFindingsPerSegment = 4096;

}  // namespace

// ---- the status bar ----

void iEditView::ShowStatusMessage(const WCHAR *format, const CPrintParam &parameters) {
  IFrameHost *frameHost = nullptr;
  if (!format || FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frameHost))) || !frameHost)
    return;
  IFrameStatus *status = nullptr;
  // Setting status to null on failure lets one test below cover both a failed call and a null
  // result, after the frame host has been released on either path.
  if (FAILED(frameHost->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)))) status = nullptr;
  frameHost->Release();
  if (!status) return;
  String text;
  const int n = text.FormatParams(format, parameters);
  const std::u16string message(text.Text(), static_cast<size_t>(std::max(n, 0)));
  status->SetPaneText(EditorTexts().GetString(246, u"Edit"), message.c_str());
  status->Release();
}

void iEditView::UpdateStatus() {
  IFrameHost *frameHost = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frameHost))) || !frameHost) return;
  IFrameStatus *status = nullptr;
  if (FAILED(frameHost->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)))) status = nullptr;
  frameHost->Release();
  if (!status) return;

  CPrintParam count;
  count.AddUInt(RowCount());
  // The row count is shown even when no segment can be read; the other status texts are changed
  // only after a successful read.
  status->SetText(0, StatusText(208, u"Segments: {1}", count).c_str());

  const TEXT_POSITION &caret = selection->Caret();
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_FILENAME | SEGMENTINFO_LANGUAGES;
  lock.Lock();
  // The caret's row is checked and read under one lock. The language names are also copied into
  // strings there, so the status bar and column titles are updated after the lock is released.
  const bool read = document && caret.row >= 0 && static_cast<UINT>(caret.row) < RowCount() &&
                    SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(caret.row), records, &info));
  std::u16string sourceName, targetName;
  if (read) {
    const bool languages = (info.flags & SEGMENTINFO_LANGUAGES) != 0;
    sourceName = ColumnLanguage(languages, info.sourceLanguage, info.sourceParser, 206, u"Source");
    targetName = ColumnLanguage(languages, info.targetLanguage, info.targetParser, 207, u"Target");
  }
  lock.Unlock();

  if (read) {
    CPrintParam segment;
    // The position within the file is preferred, and the grid row is used when the document gave
    // none. Both count from 0 and are shown from 1: index 11 with three selected rows fills the
    // fallback text as "12 (3)".
    const uint32_t number = (info.flags & SEGMENTINFO_POSITION) ? info.indexInFile : static_cast<uint32_t>(caret.row);
    segment.AddUInt(number + 1).AddUInt(static_cast<UINT>(selectedRows.size()));
    status->SetText(1, StatusText(247, u"{1} ({2})", segment).c_str());

    // Row selection has no character range to show, so the text is emptied; otherwise the old
    // range would remain visible.
    if (RowSelectMode()) {
      status->SetText(3, u"");
    } else {
      CPrintParam range;
      // The anchor may lie after the caret, so the two are put in order: anchor 9 and caret 4 show
      // as 4-9.
      range.AddInt(std::min(caret.anchor, caret.caret)).AddInt(std::max(caret.anchor, caret.caret));
      status->SetText(3, StatusText(210, u"{1}-{2}", range).c_str());
    }

    if (caret.column == TEXTPOS_SOURCE) status->SetText(2, sourceName.c_str());
    if (caret.column == TEXTPOS_TARGET) status->SetText(2, targetName.c_str());
    // Works on a copy so that the titles other than 1 and 2 survive, and calls SetColumnTitles
    // only when something differs, since this runs after every change of position.
    std::vector<std::u16string> titles = columnTitles;
    if (titles.size() < 3) titles.resize(3);
    titles[1] = sourceName;
    titles[2] = targetName;
    if (titles != columnTitles) SetColumnTitles(std::move(titles));

    if (info.flags & SEGMENTINFO_FILENAME) {
      status->SetText(4, GetFileNamePart(info.fileName));
      CPrintParam file;
      file.AddUInt(info.fileIndex + 1).AddUInt(info.fileCount);
      status->SetText(5, StatusText(242, u"File: {1} ({2})", file).c_str());
    }
  }
  // Freed here on every path past the read, even when it failed, and only after the file name's
  // last use above.
  if (info.fileName) records->Free(info.fileName);
  if (info.comments) records->Free(info.comments);
  status->Release();
}

// ---- the similar-finding search ----

void iEditView::OnFindSimilarEvent(const GRID_FINDSIMILAR_EVENT *request) {
  if (!request || !document || !markupHost || !selection) return;
  const TEXT_POSITION &caret = selection->Caret();
  // The searched text is the user's selection in the target column; a caret in another column, or
  // an empty selection, ends the search before any finding is read.
  if (caret.column != TEXTPOS_TARGET || caret.row < 0) return;
  const std::u16string selected = GetRangeText(static_cast<UINT>(caret.row), false, caret.anchor, caret.caret);
  if (selected.empty()) return;

  // The reference finding, read with its texts and its suggestions.
  MARKUP_TARGET_INFO reference{};
  std::u16string suggestion;
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_FILENAME;
  lock.Lock();
  // The finding comes from the request's row, which need not be the caret's row. If the row or the
  // finding cannot be read, reference.flags stays or becomes 0 and FindSimilar matches nothing.
  if (request->row >= 0 && static_cast<UINT>(request->row) < RowCount() &&
      SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(request->row), records, &info)) && info.fileName) {
    const MARKUP_KEY key{info.fileName, request->segment, request->occurrence};
    reference.flags = MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE | MARKUP_SUGGESTIONS;
    reference.allocator = records;
    if (FAILED(markupHost->GetTargetInfo(&key, &reference))) reference.flags = 0;
    // Only the first suggestion is kept. It is copied into a string because the block holding it
    // is freed just below.
    if ((reference.flags & MARKUP_SUGGESTIONS) && reference.suggestions && reference.count > 0 &&
        reference.suggestions[0])
      suggestion = reference.suggestions[0];
    if (reference.suggestions) records->Free(reference.suggestions);
    reference.suggestions = nullptr;
  }
  lock.Unlock();

  std::vector<GRID_SIMILAR_ITEM> list;
  // Called without the lock held here, as FindSimilar takes it anew for each row.
  FindSimilar(reference, selected.c_str(), static_cast<UINT>(selected.size()), &list);
  if (info.fileName) records->Free(info.fileName);
  if (info.comments) records->Free(info.comments);
  if (list.empty()) return;

  IEditorBroadcast *broadcast = nullptr;
  if (FAILED(QueryHostInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) || !broadcast) return;
  // The event points into list and suggestion, which are local: the pointers hold only until this
  // function returns.
  GRID_SIMILAR_EVENT found{nullptr, list.data(), static_cast<uint32_t>(list.size()),
                           suggestion.empty() ? nullptr : suggestion.c_str(), static_cast<uint32_t>(suggestion.size())};
  broadcast->Broadcast(static_cast<IEditorEvents *>(this), kSimilarEvent, &found);
  broadcast->Release();
}

// Walks every row and every finding of each row, and appends an item where the finding equals the
// reference and the target text contains the searched text. Earlier items in the list are kept and
// not counted in the result. A row with two equal findings is listed twice, at the same position.
UINT iEditView::FindSimilar(const MARKUP_TARGET_INFO &reference, const WCHAR *text, UINT length,
                            std::vector<GRID_SIMILAR_ITEM> *list) {
  if (!document || !markupHost || !list || !text) return 0;
  UINT rowCount = 0;
  lock.Lock();
  if (FAILED(document->GetSegmentCount(&rowCount))) rowCount = 0;
  lock.Unlock();
  const size_t before = list->size();
  for (UINT row = 0; row < rowCount; ++row) {
    // The lock is taken per row and released between rows, so a long search does not hold it
    // throughout. A row that can no longer be read is simply passed over.
    lock.Lock();
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_FILENAME | SEGMENTINFO_POSITION;
    if (SUCCEEDED(document->GetSegmentInfo(row, records, &info)) && info.fileName) {
      for (int32_t number = 0; number < kFindingsPerSegment; ++number) {
        const MARKUP_KEY key{info.fileName, static_cast<int32_t>(info.indexInFile), number};
        MARKUP_TARGET_INFO finding{};
        finding.flags = kComparedFields;
        // Findings are numbered from 0, and the first number that cannot be read ends the row. A
        // finding that merely differs does not end it.
        if (FAILED(markupHost->GetTargetInfo(&key, &finding))) break;
        if (!SameFinding(reference, finding)) continue;
        WCHAR *target = nullptr;
        int targetLength = 0;
        if (SUCCEEDED(document->GetTargetText(row, records, &target, &targetLength)) && target && targetLength > 0) {
          // A result below targetLength is taken as a hit. Only the first place in the target is
          // recorded, even if the text occurs again.
          const int at = WcsFindN(text, static_cast<int>(length), 0, target, targetLength);
          if (at < targetLength) {
            // The list grows by half its room and 32 items more when full.
            if (list->size() == list->capacity()) list->reserve(list->size() + list->capacity() / 2 + 32);
            // Example of the growth above: a full list with room for 100 items gets 100 + 50 + 32
            // = 182, and an empty one starts with 32.
            GRID_SIMILAR_ITEM item{};
            item.row = static_cast<int32_t>(row);
            item.position = at;
            item.length = static_cast<int32_t>(length);
            list->push_back(item);
          }
        }
        // Freed apart from the length test, so a target returned with length 0 is released too.
        if (target) records->Free(target);
      }
    }
    if (info.fileName) records->Free(info.fileName);
    if (info.comments) records->Free(info.comments);
    lock.Unlock();
  }
  return static_cast<UINT>(list->size() - before);
}
