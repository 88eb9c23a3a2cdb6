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

// Gathers a row's marking as bytes, kept for the other rows of the same segment.
class Cdelta : public vEmitDelta {
 public:
  explicit Cdelta(std::string &bytes) : bytes(bytes) {}

 protected:
  void EmitEqual(const WCHAR *text, int length) override { Text(text, length); }
  void EmitInserted(const WCHAR *text, int length) override { Span("insert", text, length); }
  void EmitDeleted(const WCHAR *text, int length) override { Span("delete", text, length); }

 private:
  void Text(const WCHAR *text, int length) {
    if (length <= 0) return;
    UINT n = EncodeHtmlText(text, encoded, static_cast<UINT>(length));
    bytes.append(reinterpret_cast<const char *>(encoded.Data()), n);
  }
  void Span(const char *kind, const WCHAR *text, int length) {
    bytes.append("<span class=\"").append(kind).append("\">");
    Text(text, length);
    bytes.append("</span>");
  }
  std::string &bytes;
  pArr encoded;
};

}  // namespace

CChangeMarking::~CChangeMarking() {
  if (log) log->Release();
  if (comments) comments->Release();
  if (delta) delta->Release();
}

void CChangeMarking::Find() {
  found = true;
  if (FAILED(FindWordDelta(list, &delta))) delta = nullptr;
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments) {
    comments = nullptr;
    return;
  }
  if (FAILED(comments->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&log)))) log = nullptr;
}

bool CChangeMarking::OpenLog(const WCHAR *document) {
  // The rows of one document follow one another: its change log is opened once for them.
  if (openFile && openName == document) return true;
  openFile = false;
  if (FAILED(comments->OpenFile(document, &file))) return false;
  openName = document;
  openFile = true;
  // The documents are told apart by name, whatever numbers the change log gives them.
  openDocument = documents.emplace(openName, static_cast<ULONG>(documents.size())).first->second;
  return true;
}

WCHAR *CChangeMarking::EarlierText(const ERROR_INFO &info, IMalloc *heap) {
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

void CChangeMarking::Mark(ULONG row, const ERROR_INFO &info, IMalloc *heap, std::string &bytes) {
  WCHAR *earlier = EarlierText(info, heap);
  if (!earlier) return;
  WCHAR *current = nullptr;
  if (SUCCEEDED(list->GetTargetSegment(row, heap, &current)) && current) {
    DELTA_ITEM *items = nullptr;
    ULONG count = 0;
    int oldLength = static_cast<int>(WcsLen(earlier)), newLength = static_cast<int>(WcsLen(current));
    if (SUCCEEDED(delta->Compare(QVDELTA_WORDS, earlier, oldLength, current, newLength, heap, &items, &count)) &&
        items && count) {
      Cdelta emit(bytes);
      emit.Walk(items, count, earlier, oldLength, current);
    }
    if (items) heap->Free(items);
  }
  if (current) heap->Free(current);
  heap->Free(earlier);
}

ULONG CChangeMarking::Write(CHtmlOut &out, ULONG row, const ERROR_INFO &info, IMalloc *heap) {
  if (!list || !heap || !(info.flags & ERRINFO_SEGMENT) || !(info.flags & ERRINFO_SOURCEFILE) || !info.sourceFile)
    return 0;
  if (!found) Find();
  if (!delta || !comments || !log || !OpenLog(info.sourceFile)) return 0;
  // A segment's marking is the same for all its rows: it is computed for the first of them.
  const unsigned long long key = (static_cast<unsigned long long>(openDocument) << 32) | static_cast<ULONG>(info.segment);
  auto known = marked.find(key);
  if (known != marked.end()) return known->second.empty() ? 0 : out.Write(known->second.data(), static_cast<ULONG>(known->second.size()));
  std::string bytes;
  Mark(row, info, heap, bytes);
  ULONG written = bytes.empty() ? 0 : out.Write(bytes.data(), static_cast<ULONG>(bytes.size()));
  if (keptBytes + bytes.size() <= kKeptRoom) {
    keptBytes += bytes.size() + sizeof(key);
    marked.emplace(key, std::move(bytes));
  }
  return written;
}
