// Marking of target changes: the difference between a segment's last automatic entry of
// the comments module's change log and its current target text, written as plain runs and
// "insert" and "delete" spans.
#include <interfaces/comments.h>
#include <interfaces/language.h>
#include "engine.h"
#include "objects/unk.h"
#include "reports/reportclient.h"
#include "reports/reporttext.h"

namespace {

class Cdelta : public vEmitDelta {
 public:
  explicit Cdelta(CHtmlOut &out) : out(out) {}
  ULONG Total() const { return total; }

 protected:
  void EmitEqual(const WCHAR *text, int length) override {
    if (length > 0) total += WriteHtmlTextN(out, text, static_cast<UINT>(length));
  }
  void EmitInserted(const WCHAR *text, int length) override { Span("insert", text, length); }
  void EmitDeleted(const WCHAR *text, int length) override { Span("delete", text, length); }

 private:
  void Span(const char *kind, const WCHAR *text, int length) {
    char open[32];
    int n = std::snprintf(open, sizeof open, "<span class=\"%s\">", kind);
    total += out.Write(open, static_cast<ULONG>(n));
    if (length > 0) total += WriteHtmlTextN(out, text, static_cast<UINT>(length));
    total += out.Write("</span>", 7);
  }
  CHtmlOut &out;
  ULONG total = 0;
};

// The text of the segment's last automatic change-log entry (heap), or null.
WCHAR *EarlierText(IErrorListReport *list, const ERROR_INFO &info, IMalloc *heap) {
  ICommentFiles *comments = nullptr;
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments)
    return nullptr;
  WCHAR *earlier = nullptr;
  ULONG file = 0;
  ICommentAutoInsert *log = nullptr;
  if (SUCCEEDED(comments->OpenFile(info.sourceFile, &file)) &&
      SUCCEEDED(comments->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&log))) && log) {
    ICommentAutoInsert::PARAM param{};
    param.flags = ICommentAutoInsert::PARAM_ORIGINAL;
    void *block = nullptr;
    if (log->EnumLast(file, static_cast<ULONG>(info.segment), 0, heap, &block, &param) == S_OK &&
        (param.flags & ICommentAutoInsert::PARAM_ORIGINAL) && param.original && param.original[0]) {
      int n = 0;
      if (FAILED(AllocStringCopy(&earlier, &n, heap, param.original, -1))) earlier = nullptr;
    }
    if (block) heap->Free(block);
    log->Release();
  }
  comments->Release();
  return earlier;
}

}  // namespace

IParserDelta *FindParserDelta(IErrorListReport *list) {
  IResolveLanguage *languages = nullptr;
  if (FAILED(QueryInterfaceOrHost(list, IID_IResolveLanguage, reinterpret_cast<void **>(&languages))) || !languages)
    return nullptr;
  IInitParser *init = nullptr;
  IParseTable *parser = nullptr;
  IParserDelta *delta = nullptr;
  if (SUCCEEDED(languages->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init &&
      SUCCEEDED(init->CreateParser(0, nullptr, &parser)) && parser &&
      FAILED(parser->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(&delta))))
    delta = nullptr;
  if (parser) parser->Release();
  if (init) init->Release();
  languages->Release();
  return delta;
}

ULONG WriteSegmentChanges(CHtmlOut &out, IErrorListReport *list, ULONG row, const ERROR_INFO &info, IMalloc *heap,
                          IParserDelta *delta) {
  if (!list || !heap || !delta || !(info.flags & ERRINFO_SEGMENT) || !(info.flags & ERRINFO_SOURCEFILE) || !info.sourceFile)
    return 0;
  WCHAR *earlier = EarlierText(list, info, heap);
  if (!earlier) return 0;
  ULONG total = 0;
  WCHAR *current = nullptr;
  if (SUCCEEDED(list->GetTargetSegment(row, heap, &current)) && current) {
    {
      DELTA_ITEM *items = nullptr;
      ULONG count = 0;
      int oldLength = static_cast<int>(WcsLen(earlier)), newLength = static_cast<int>(WcsLen(current));
      if (SUCCEEDED(delta->Compare(QVDELTA_WORDS, earlier, oldLength, current, newLength, heap, &items, &count)) &&
          items && count) {
        tArr<DELTA_ITEM> copy;
        copy.SetSize(count);
        std::memcpy(copy.Items(), items, count * sizeof(DELTA_ITEM));
        heap->Free(items);
        items = nullptr;
        Cdelta emit(out);
        emit.Walk(copy.Items(), copy.Count(), earlier, oldLength, current);
        total = emit.Total();
      }
      if (items) heap->Free(items);
    }
  }
  if (current) heap->Free(current);
  heap->Free(earlier);
  return total;
}
