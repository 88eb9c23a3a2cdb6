// Reading the comment side file.
#include "comments.h"

#include <algorithm>
#include <string>
#include <tuple>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "walkers.h"

namespace {
auto Key(const COMMENT_SEGMENT &r) { return std::make_tuple(r.startParagraph, r.startOffset, r.endParagraph, r.endOffset); }

enum Level : int { kTop, kFile, kFileComments, kSegments, kSegment, kLocation, kSegmentComments, kComment, kSkip };

class CWalkComments final : public bUnk, public INodeWalk {
 public:
  CWalkComments(tStrPool<WCHAR> &pool) : pool(pool), heap(new iMallocHeap) {}
  ~CWalkComments() override { heap->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT Enter(INode *node) override {
    IQVXmlNode *element;
    WCHAR name[256];
    if (!NodeName(node, &element, name)) return 1;
    std::u16string_view n(name);
    Level parent = levels.back(), level = kSkip;
    if (n.empty() || (n == u"$" && parent == kTop)) level = kTop;
    else if (n == u"File" && parent == kTop) level = kFile;
    else if (n == u"Comments" && parent == kFile) level = kFileComments;
    else if (n == u"Segments" && parent == kFile) level = kSegments;
    else if (n == u"Segment" && parent == kSegments) level = kSegment;
    else if (n == u"Location" && parent == kSegment) level = kLocation;
    else if (n == u"Comments" && parent == kSegment) level = kSegmentComments;
    else if (n == u"Comment" && parent == kSegmentComments) level = kComment;
    if (parent == kLocation) {
      int32_t *field = n == u"StartParagraph" ? &record.startParagraph
                       : n == u"EndParagraph" ? &record.endParagraph
                       : n == u"StartOffset"  ? &record.startOffset
                       : n == u"EndOffset"    ? &record.endOffset
                                              : nullptr;
      if (field) *field = Number(element);
      level = kSkip;
    }
    if (level == kSegment) record = COMMENT_SEGMENT{-1, -1, 0, 0, {}};
    if (level == kComment) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (element->GetText(heap, &text, &length) == S_OK && text) {
        if (const WCHAR *kept = pool.AddN(text, static_cast<int>(length))) record.texts.push_back(kept);
        heap->Free(text);
      }
    }
    element->Release();
    if (level == kSkip) return 1;
    levels.push_back(level);
    return 0;
  }
  HRESULT Leave(INode *) override {
    Level level = levels.size() > 1 ? levels.back() : kTop;
    if (levels.size() > 1) levels.pop_back();
    if (level == kSegment && record.startParagraph != -1 && record.endParagraph != -1 && !record.texts.empty())
      records.push_back(record);
    return 0;
  }
  std::vector<COMMENT_SEGMENT> records;

 private:
  int32_t Number(IQVXmlNode *element) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (element->GetText(heap, &text, &length) != S_OK || !text) return -1;
    int32_t value = WcsToInt(text);
    heap->Free(text);
    return value;
  }
  tStrPool<WCHAR> &pool;
  iMallocHeap *heap;
  std::vector<Level> levels{kTop};
  COMMENT_SEGMENT record{-1, -1, 0, 0, {}};
};
}  // namespace

void CCommentStore::Read(IQVXmlNode *root, tStrPool<WCHAR> &pool) {
  records.clear();
  if (!root) return;
  auto *walker = new CWalkComments(pool);
  root->Walk(walker);
  records.swap(walker->records);
  walker->Release();
  std::stable_sort(records.begin(), records.end(),
                   [](const COMMENT_SEGMENT &a, const COMMENT_SEGMENT &b) { return Key(a) < Key(b); });
}

const COMMENT_SEGMENT *CCommentStore::Find(int32_t line, int32_t column) const {
  COMMENT_SEGMENT key{line, line, column, column, {}};
  auto at = std::lower_bound(records.begin(), records.end(), key,
                             [](const COMMENT_SEGMENT &a, const COMMENT_SEGMENT &b) { return Key(a) < Key(b); });
  return at != records.end() && Key(*at) == Key(key) ? &*at : nullptr;
}

void CCommentStore::Add(int32_t line, int32_t column, const std::vector<const WCHAR *> &texts) {
  if (texts.empty()) return;
  COMMENT_SEGMENT key{line, line, column, column, {}};
  auto at = std::lower_bound(records.begin(), records.end(), key,
                             [](const COMMENT_SEGMENT &a, const COMMENT_SEGMENT &b) { return Key(a) < Key(b); });
  if (at == records.end() || Key(*at) != Key(key)) at = records.insert(at, key);
  at->texts.insert(at->texts.end(), texts.begin(), texts.end());
}
