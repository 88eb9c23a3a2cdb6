// iEditView part, host questions (languages, broadcast, lexicon, frame) and small helpers.
// More small operations of the segment grid, and the grid's questions to the host's
// services: language differences, the position broadcast, the user lexicon's marks, the
// look that draws a frame.
#include "grid/viewmore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <win32/win32.h>
#include <interfaces/editdocument.h>
#include <interfaces/language.h>
#include <interfaces/learning.h>
#include <interfaces/markup.h>
#include "grid/editview.h"
#include "look/drawdefault.h"
#include "objects/strings.h"
#include "texts.h"

int SetRange(TEXT_POSITION *range, int anchor, int caret, bool keep, bool rowSelectMode) {
  if (!range) return 0;
  int changed = 0;
  // In row selection the range collapses to its larger end, unless keep is set. A range of 3 to 7
  // given 3 and 7 becomes 7 to 7 and counts one change, as only the anchor moved.
  if (rowSelectMode && !keep) {
    const int end = std::max(anchor, caret);
    changed = (range->anchor != end ? 1 : 0) + (range->caret != end ? 1 : 0);
    range->anchor = range->caret = end;
  } else {
    if (range->anchor != std::min(anchor, caret)) {
      range->anchor = anchor;
      ++changed;
    }
    if (range->caret != std::max(anchor, caret)) {
      range->caret = caret;
      ++changed;
    }
  }
  if (keep)
    range->flags |= TEXTPOS_KEEPX;
  else
    range->flags &= ~uint32_t(TEXTPOS_KEEPX);
  return changed;
}

void SetMoveRange(TEXT_POSITION *position, int32_t start, int32_t end) {
  if (!position) return;
  // Start goes in the low half and end in the high half. Each is made unsigned before widening; a
  // start of -1 would otherwise extend its sign over the end. Start 5 and end 9 give
  // 0x0000000900000005.
  const uint64_t packed = uint64_t(uint32_t(start)) | (uint64_t(uint32_t(end)) << 32);
  position->unused = packed;
}

void GetMoveRange(const TEXT_POSITION &position, int32_t *start, int32_t *end) {
  if (start) *start = static_cast<int32_t>(uint32_t(position.unused & 0xFFFFFFFFu));
  if (end) *end = static_cast<int32_t>(uint32_t(position.unused >> 32));
}

int DropOverlapsSource(const TEXT_POSITION &drag, TEXT_POSITION *target) {
  if (!target) return 0;
  // With a move range, any target reaching outside it returns 1 before the overlap test. The row
  // is compared only when TEXTPOS_ROW is set.
  if (drag.flags & TEXTPOS_MOVERANGE) {
    int32_t allowedStart = 0, allowedEnd = 0;
    GetMoveRange(drag, &allowedStart, &allowedEnd);
    if ((drag.flags & TEXTPOS_ROW) && target->row != drag.row) return 1;
    if (std::min(target->anchor, target->caret) < allowedStart) return 1;
    if (std::max(target->anchor, target->caret) > allowedEnd + 1) return 1;
    // One position past the allowed end is accepted and pulled back: with an allowed end of 20, 21
    // becomes 20 in the caller's target, while 22 was refused above.
    for (int32_t *end : {&target->anchor, &target->caret})
      if (*end == allowedEnd + 1) *end = allowedEnd;
  }
  if (target->row != drag.row) return 0;
  // The hit test numbers the columns one up from the records' own numbers.
  const bool sameColumn = target->column == 1 ? drag.column == 0 : target->column == 2 ? drag.column == 1 : true;
  if (!sameColumn) return 0;
  const int32_t low = std::min(target->anchor, target->caret), high = std::max(target->anchor, target->caret);
  const int32_t dragLow = std::min(drag.anchor, drag.caret), dragHigh = std::max(drag.anchor, drag.caret);
  // Touching ends count as overlap. For a drag from 4 to 8, a drop at 8 returns 1 and one at 9
  // returns 0.
  return low <= dragHigh && dragLow <= high ? 1 : 0;
}

namespace {

// The name from a language table, 0 when it has none.
int TableLanguageName(IParseTable *table, WCHAR *out, int size) {
  ULONG room = static_cast<ULONG>(size);
  if (table->GetLocaleInfo(LOCALE_SLANGUAGE, out, &room) != S_OK || room == 0) return 0;
  // The copied length is limited to size - 1 to leave room for the closing zero, so size must be
  // at least 1, which LanguageName checks. Measuring the text afterwards gives the right length
  // whether or not room counted a zero.
  const int n = static_cast<int>(std::min<ULONG>(room, static_cast<ULONG>(size - 1)));
  out[n] = 0;
  return static_cast<int>(WcsLen(out));
}

}  // namespace

int LanguageName(LCID language, IUnknown *object, WCHAR *out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  // Sources are tried in order: the editor's own locale information, then the object as a language
  // table, then a parser that the object creates for the language. The first name that is not
  // empty wins.
  if (EditorTexts().GetLocaleInfo(language, LOCALE_SLANGUAGE, out, size, nullptr) > 0 && out[0]) {
    out[size - 1] = 0;
    return static_cast<int>(WcsLen(out));
  }
  // Clears whatever the failed lookup may have left, so a return of 0 from here leaves an empty
  // text.
  out[0] = 0;
  if (!object) return 0;
  int n = 0;
  IParseTable *table = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IParseTable, reinterpret_cast<void **>(&table))) && table) {
    n = TableLanguageName(table, out, size);
    table->Release();
    if (n > 0) return n;
  }
  IResolveLanguage *resolve = nullptr;
  if (FAILED(object->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) || !resolve) return 0;
  IInitParser *init = nullptr;
  // The result is not checked because init starts as null and is tested after resolve has been
  // released.
  resolve->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init));
  resolve->Release();
  if (!init) return 0;
  IParseTable *parser = nullptr;
  if (SUCCEEDED(init->CreateParser(language, nullptr, &parser)) && parser) {
    n = TableLanguageName(parser, out, size);
    parser->Release();
  }
  init->Release();
  if (n <= 0) out[0] = 0;
  return n > 0 ? n : 0;
}

namespace {

void ForEachPixel(BYTE *bits, int width, int height, int stride, int bytes, PFN_PIXEL function, void *data) {
  // Requiring a stride of at least width * bytes also refuses negative strides, so rows are walked
  // from the given address upwards only.
  if (!bits || !function || width <= 0 || height <= 0 || stride < width * bytes) return;
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, not by pixel count: a 24-bit bitmap row of 5 pixels takes 15 bytes
    // but is padded to 16. The product is formed in size_t so that large images do not overflow
    // int.
    BYTE *pixel = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Bytes lie in the order blue, green, red. The function gets the values as red, green, blue
    // and then their addresses, so it can change the pixel in place; a fourth byte is not passed.
    for (int x = 0; x < width; ++x, pixel += bytes)
      function(pixel[2], pixel[1], pixel[0], &pixel[2], &pixel[1], &pixel[0], data);
  }
}

}  // namespace

void ForEachPixel24(BYTE *bits, int width, int height, int stride, PFN_PIXEL function, void *data) {
  ForEachPixel(bits, width, height, stride, 3, function, data);
}

void ForEachPixel32(BYTE *bits, int width, int height, int stride, PFN_PIXEL function, void *data) {
  ForEachPixel(bits, width, height, stride, 4, function, data);
}

// ---- undo actions ----

void UNDO_TEXT::Assign(const WCHAR *given, int n) {
  UINT length = 0;
  // A null text is empty whatever n says; a negative n means the text ends with a zero and is
  // measured.
  if (given) length = n < 0 ? static_cast<UINT>(WcsLen(given)) : static_cast<UINT>(n);
  // Both arrays are built before either member changes, so a failed allocation leaves the old text
  // whole, and given may point into it. The text has a closing zero that count leaves out;
  // attributes has exactly count entries.
  std::vector<WCHAR> characters(size_t(length) + 1, 0);
  if (length) std::memcpy(characters.data(), given, length * sizeof(WCHAR));
  std::vector<DWORD> zeros(length, 0);
  text.swap(characters);
  attributes.swap(zeros);
  count = length;
}

void InitPositionPair(POSITION_PAIR *pair) {
  if (!pair) return;
  pair->text.Assign(nullptr, 0);
  InitPosition(&pair->first);
  InitPosition(&pair->second);
}

bGridUndoAction::bGridUndoAction(iEditView *given, const WCHAR *chars, int count, DWORD positionFlags)
    : view(given) {
  text.Assign(chars, count);
  InitPositionPair(&positions);
  if (view && view->SelectionObject()) {
    // The caret's record as far as the asked flags go; the import filter and the language
    // table are not held by the record, so they are not taken over.
    TEXT_POSITION caret = view->SelectionObject()->Caret();
    caret.size = sizeof caret;
    // Keeps only flags that the caret has and the caller asked for. The two pointers are cleared
    // together with their flags, so the saved record never claims to hold them.
    caret.flags &= positionFlags & ~uint32_t(TEXTPOS_FILTER | TEXTPOS_LANGUAGE);
    caret.filter = nullptr;
    caret.parser = nullptr;
    positions.first = caret;
  }
  if (view) view->AddRef();  // last: a constructor that throws holds nothing
}

bGridUndoAction::~bGridUndoAction() {
  if (view) view->Release();
}

HRESULT bGridUndoAction::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUndoItem)) {
    *ppv = static_cast<IUndoItem *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// ---- the window part's gestures ----

void CEditViewWindow::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_GESTURE && hwnd) {
    LRESULT result = 0;
    // Only a gesture the touch handler accepts stops here, marked as found and with its result
    // set. Everything else goes on to the scroll pane.
    if (touch.HandleMessage(hwnd, message, *wParam, *lParam, &result)) {
      current.flags |= MR_FOUND;
      SetResult(result);
      return;
    }
  }
  CScrollPane::RouteMessage(message, wParam, lParam);
}

// ---- iEditView: host questions and small operations ----

HRESULT iEditView::QueryParserDelta(IUnknown *object, IParserDelta **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A given object answers for itself, without falling back to the host. Without one, the host's
  // language resolver creates a parser for language 0, and that parser is asked.
  if (object) return object->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(out));
  IResolveLanguage *resolve = nullptr;
  if (FAILED(QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) || !resolve)
    return E_NOINTERFACE;
  IInitParser *init = nullptr;
  HRESULT hr = resolve->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init));
  resolve->Release();
  // A call may succeed and still give no object; that case must return an error, or the caller
  // would take the null *out for a result.
  if (FAILED(hr) || !init) return FAILED(hr) ? hr : E_NOINTERFACE;
  IParseTable *parser = nullptr;
  hr = init->CreateParser(0, nullptr, &parser);
  init->Release();
  if (FAILED(hr) || !parser) return FAILED(hr) ? hr : E_FAIL;
  hr = parser->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(out));
  parser->Release();
  return hr;
}

void iEditView::BroadcastPosition() {
  if (!selection) return;
  IEditorBroadcast *broadcast = nullptr;
  if (FAILED(QueryHostInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) || !broadcast) return;
  // Sends a copy with its size filled in, so a listener that writes to the record does not move
  // the caret.
  TEXT_POSITION position = selection->Caret();
  position.size = sizeof position;
  broadcast->Broadcast(static_cast<IEditorEvents *>(this), kPositionEvent, &position);
  broadcast->Release();
}

void iEditView::GetMarkupHost(SEGMENT_CONTENT *content) {
  if (!content) return;
  // Asks only once per content and never replaces marks already there. The reference obtained from
  // the lexicon passes to content->markup2 and is not released here.
  if (!(content->flags & SEGCONTENT_SECONDMARKS) && !content->markup2 && userLexicon) {
    IBilingualMarkupHost *marks = nullptr;
    if (SUCCEEDED(userLexicon->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&marks))) && marks)
      content->markup2 = static_cast<IUnknown *>(marks);
  }
  // Set even when no marks were found, so that later calls do not ask the lexicon again.
  content->flags |= SEGCONTENT_SECONDMARKS;
}

void iEditView::RefreshLexicon() {
  IUnknown *old = userLexicon;
  // The member is cleared before the release, so code that runs during Release does not find the
  // old pointer. The reference from the query below is kept until the next refresh.
  userLexicon = nullptr;
  if (old) old->Release();
  if (document) {
    void *lexicon = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_ILearnWordsPlugins, &lexicon)) && lexicon)
      userLexicon = static_cast<IUnknown *>(static_cast<ILearnWordsPlugins *>(lexicon));
  }
  InvalidateView(nullptr);
}

int iEditView::SetRange(TEXT_POSITION *range, int anchor, int caret, bool keep) const {
  return ::SetRange(range, anchor, caret, keep, (modeFlags & kRowSelectMode) != 0);
}

int iEditView::DropOverlapsSource(TEXT_POSITION *target) const { return ::DropOverlapsSource(dragPosition, target); }

int iEditView::VisibleExtent(int kind, const RECT &client) const {
  switch (kind) {
    // Leaves out two scroll bars, the gutter and a fixed margin: 800 wide with 17-pixel bars and a
    // gutter of 40 gives 800 - 34 - 40 - 16 = 710. A very small window can give a negative result.
    case 0: return (client.right - client.left) - 2 * GetSystemMetrics(SM_CXVSCROLL) - gutter.cx - 16;
    case 1: return (client.bottom - client.top) - 2 * GetSystemMetrics(SM_CYVSCROLL) - gutter.cy - 8;
    default: return 0;
  }
}

HRESULT iEditView::BeginFramePaint(HDC dc, const RECT *rect, IDrawFrame **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IDrawFrame *frame = Frame();
  if (!frame) {
    // The default frame is made once and kept for later paints. The extra AddRef gives this call a
    // reference of its own, so the code below can release or hand over frame the same way for both
    // sources.
    if (!ownFrame) ownFrame = new (std::nothrow) iDrawFrameDefault;
    if (!ownFrame) return E_NOINTERFACE;
    frame = ownFrame;
    frame->AddRef();
  }
  const DRAW_CONTEXT context{rect ? DWORD(DRAWCTX_DC | DRAWCTX_CLIP) : DWORD(DRAWCTX_DC), dc, rect ? *rect : RECT{},
                             {0, 0}};
  const HRESULT hr = frame->BeginDraw(&context);
  // On failure the reference is dropped and *out stays null. On success it passes to the caller,
  // who must release it.
  if (FAILED(hr)) {
    frame->Release();
    return hr;
  }
  *out = frame;
  return S_OK;
}
