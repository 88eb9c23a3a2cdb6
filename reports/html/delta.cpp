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

}  // namespace

CChangeMarking::~CChangeMarking() {
  if (log) log->Release();
  if (comments) comments->Release();
  if (delta) delta->Release();
}

void CChangeMarking::Find() {
  found = true;
  IResolveLanguage *languages = nullptr;
  if (SUCCEEDED(QueryInterfaceOrHost(list, IID_IResolveLanguage, reinterpret_cast<void **>(&languages))) && languages) {
    IInitParser *init = nullptr;
    IParseTable *parser = nullptr;
    if (SUCCEEDED(languages->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init &&
        SUCCEEDED(init->CreateParser(0, nullptr, &parser)) && parser &&
        FAILED(parser->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(&delta))))
      delta = nullptr;
    if (parser) parser->Release();
    if (init) init->Release();
    languages->Release();
  }
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments) {
    comments = nullptr;
    return;
  }
  if (FAILED(comments->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&log)))) log = nullptr;
}

WCHAR *CChangeMarking::EarlierText(const ERROR_INFO &info, IMalloc *heap) {
  if (!comments || !log) return nullptr;
  // The rows of one document follow one another: its change log is opened once for them.
  if (!openFile || openName != info.sourceFile) {
    openFile = false;
    if (FAILED(comments->OpenFile(info.sourceFile, &file))) return nullptr;
    openName = info.sourceFile;
    openFile = true;
  }
  WCHAR *earlier = nullptr;
  ICommentAutoInsert::PARAM param{};
  param.flags = ICommentAutoInsert::PARAM_ORIGINAL;
  void *block = nullptr;
  if (log->EnumLast(file, static_cast<ULONG>(info.segment), 0, heap, &block, &param) == S_OK &&
      (param.flags & ICommentAutoInsert::PARAM_ORIGINAL) && param.original && param.original[0]) {
    int n = 0;
    if (FAILED(AllocStringCopy(&earlier, &n, heap, param.original, -1))) earlier = nullptr;
  }
  if (block) heap->Free(block);
  return earlier;
}

ULONG CChangeMarking::Write(CHtmlOut &out, ULONG row, const ERROR_INFO &info, IMalloc *heap) {
  if (!list || !heap || !(info.flags & ERRINFO_SEGMENT) || !(info.flags & ERRINFO_SOURCEFILE) || !info.sourceFile)
    return 0;
  if (!found) Find();
  if (!delta) return 0;
  WCHAR *earlier = EarlierText(info, heap);
  if (!earlier) return 0;
  ULONG total = 0;
  WCHAR *current = nullptr;
  if (SUCCEEDED(list->GetTargetSegment(row, heap, &current)) && current) {
    DELTA_ITEM *items = nullptr;
    ULONG count = 0;
    int oldLength = static_cast<int>(WcsLen(earlier)), newLength = static_cast<int>(WcsLen(current));
    if (SUCCEEDED(delta->Compare(QVDELTA_WORDS, earlier, oldLength, current, newLength, heap, &items, &count)) &&
        items && count) {
      Cdelta emit(out);
      emit.Walk(items, count, earlier, oldLength, current);
      total = emit.Total();
    }
    if (items) heap->Free(items);
  }
  if (current) heap->Free(current);
  heap->Free(earlier);
  return total;
}
