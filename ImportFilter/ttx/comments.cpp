// Reading and merging the comment side file.
#include "comments.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <win32/systime.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "walkers.h"
#include "objects/decimaltext.h"

namespace {
auto Key(const COMMENT_SEGMENT &r) { return std::make_tuple(r.startParagraph, r.startOffset, r.endParagraph, r.endOffset); }
bool KeyLess(const COMMENT_SEGMENT &a, const COMMENT_SEGMENT &b) { return Key(a) < Key(b); }

enum Level : int { kTop, kFile, kFileComments, kSegments, kSegment, kLocation, kSegmentComments, kComment, kSkip };

// The element levels of a side file, decided from the name and the parent's level; the
// four position values under "Location" go to the derived walker.
class bWalkComments : public bNodeWalk {
 public:
  bWalkComments() : heap(new iMallocHeap) {}
  ~bWalkComments() override { heap->Release(); }

  HRESULT Enter(INode *node) final {
    IQVXmlNode *element;
    WCHAR name[256];
    if (!NodeName(node, &element, name)) return 1;
    Level level = LevelOf(name, levels.back());
    if (levels.back() == kLocation) {
      std::u16string_view n(name);
      int32_t *field = n == u"StartParagraph" ? &key.startParagraph
                       : n == u"EndParagraph" ? &key.endParagraph
                       : n == u"StartOffset"  ? &key.startOffset
                       : n == u"EndOffset"    ? &key.endOffset
                                              : nullptr;
      if (field) *field = Number(element);
    }
    if (level == kSegment) key = COMMENT_SEGMENT{-1, -1, 0, 0, {}};
    OnEnter(element, level);
    element->Release();
    if (level == kSkip) return 1;
    levels.push_back(level);
    return 0;
  }
  HRESULT Leave(INode *) final {
    Level level = levels.size() > 1 ? levels.back() : kTop;
    if (levels.size() > 1) levels.pop_back();
    OnLeave(level);
    return 0;
  }

 protected:
  virtual void OnEnter(IQVXmlNode *element, Level level) = 0;
  virtual void OnLeave(Level level) = 0;

  COMMENT_SEGMENT key{-1, -1, 0, 0, {}};  // of the "Segment" being read
  iMallocHeap *heap;

 private:
  static Level LevelOf(std::u16string_view n, Level parent) {
    if (n.empty() || (n == u"$" && parent == kTop)) return kTop;
    if (n == u"File" && parent == kTop) return kFile;
    if (n == u"Comments" && parent == kFile) return kFileComments;
    if (n == u"Segments" && parent == kFile) return kSegments;
    if (n == u"Segment" && parent == kSegments) return kSegment;
    if (n == u"Location" && parent == kSegment) return kLocation;
    if (n == u"Comments" && parent == kSegment) return kSegmentComments;
    if (n == u"Comment" && parent == kSegmentComments) return kComment;
    return kSkip;
  }
  int32_t Number(IQVXmlNode *element) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (element->GetText(heap, &text, &length) != S_OK || !text) return -1;
    int32_t value = WcsToInt(text);
    heap->Free(text);
    return value;
  }

  std::vector<Level> levels{kTop};
};

class CWalkComments final : public bWalkComments {
 public:
  explicit CWalkComments(tStrPool<WCHAR> &pool) : pool(pool) {}
  std::vector<COMMENT_SEGMENT> records;

 private:
  void OnEnter(IQVXmlNode *element, Level level) override {
    if (level != kComment) return;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (element->GetText(heap, &text, &length) == S_OK && text) {
      if (const WCHAR *kept = pool.AddN(text, static_cast<int>(length))) key.texts.push_back(kept);
      heap->Free(text);
    }
  }
  void OnLeave(Level level) override {
    if (level == kSegment && key.startParagraph != -1 && key.endParagraph != -1 && !key.texts.empty())
      records.push_back(key);
  }
  tStrPool<WCHAR> &pool;
};

// Finds, for each record, the "Comments" element of the side file's segment with its
// key (two segments of one key pair with two records in order), and the "File" and
// "Segments" elements.
class CWalkMergeComments final : public bWalkComments {
 public:
  explicit CWalkMergeComments(const std::vector<COMMENT_SEGMENT> &records)
      : records(records), kept(records.size(), nullptr) {}
  ~CWalkMergeComments() override {
    for (IQVXmlNode *&node : kept) ReleaseAndNull(node);
    ReleaseAndNull(file);
    ReleaseAndNull(segments);
  }
  const std::vector<COMMENT_SEGMENT> &records;
  std::vector<IQVXmlNode *> kept;
  IQVXmlNode *file = nullptr, *segments = nullptr;

 private:
  static void Keep(IQVXmlNode *&slot, IQVXmlNode *element) {
    element->AddRef();
    ReleaseAndNull(slot);
    slot = element;
  }
  void OnEnter(IQVXmlNode *element, Level level) override {
    if (level == kFile && !file) Keep(file, element);
    if (level == kSegments && !segments) Keep(segments, element);
    if (level != kSegmentComments) return;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!kept[i] && Key(records[i]) == Key(key)) {
        Keep(kept[i], element);
        return;
      }
    }
  }
  void OnLeave(Level) override {}
};

// Counts the "Comment" children of one "Comments" element, up to a limit.
class CWalkMergeCommentArray final : public bNodeWalk {
 public:
  explicit CWalkMergeCommentArray(size_t limit) : limit(limit) {}
  HRESULT Enter(INode *node) override {
    if (depth++ == 0) return 0;
    --depth;
    IQVXmlNode *element;
    WCHAR name[256];
    if (count < limit && NodeName(node, &element, name)) {
      if (std::u16string_view(name) == u"Comment") ++count;
      element->Release();
    }
    return 1;
  }
  HRESULT Leave(INode *) override {
    if (depth) --depth;
    return 0;
  }
  size_t count = 0;

 private:
  size_t limit;
  size_t depth = 0;
};

// Finds a "Comment" element at any depth.
class CWalkAnyComment final : public bNodeWalk {
 public:
  HRESULT Enter(INode *node) override {
    IQVXmlNode *element;
    WCHAR name[256];
    if (!found && NodeName(node, &element, name)) {
      found = std::u16string_view(name) == u"Comment";
      element->Release();
    }
    return 0;
  }
  HRESULT Leave(INode *) override { return 0; }
  bool found = false;
};

IQVXmlNode *NewElement(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name, const WCHAR *text = nullptr) {
  IQVXmlNode *node = nullptr;
  if (FAILED(doc->CreateElement(name, parent, &node)) || !node) return nullptr;
  if (text) node->SetText(text, -1);
  return node;
}

void AddLeaf(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name, const WCHAR *text) {
  if (IQVXmlNode *node = NewElement(doc, parent, name, text)) node->Release();
}

void AddComment(IQVXmlDocument *doc, IQVXmlNode *comments, const WCHAR *text, size_t number,
                const COMMENT_INFO &info) {
  IQVXmlNode *comment = NewElement(doc, comments, u"Comment", text);
  if (!comment) return;
  static const WCHAR *const kSeverity[] = {u"Low", u"Medium", u"High"};
  if (info.severity >= 1 && info.severity <= 3) comment->SetAttribute(u"severity", kSeverity[info.severity - 1], -1);
  if (info.user) comment->SetAttribute(u"user", info.user, -1);
  if (info.date) comment->SetAttribute(u"date", info.date, -1);
  std::u16string version = DecimalText(static_cast<int>(number)) + u".0";
  comment->SetAttribute(u"version", version.c_str(), -1);
  comment->Release();
}

void AddSegment(IQVXmlDocument *doc, IQVXmlNode *segments, const COMMENT_SEGMENT &record, const COMMENT_INFO &info) {
  IQVXmlNode *segment = NewElement(doc, segments, u"Segment");
  if (!segment) return;
  if (IQVXmlNode *location = NewElement(doc, segment, u"Location")) {
    AddLeaf(doc, location, u"StartParagraph", DecimalText(record.startParagraph).c_str());
    AddLeaf(doc, location, u"StartOffset", DecimalText(record.startOffset).c_str());
    AddLeaf(doc, location, u"EndParagraph", DecimalText(record.endParagraph).c_str());
    AddLeaf(doc, location, u"EndOffset", DecimalText(record.endOffset).c_str());
    AddLeaf(doc, location, u"SegmentReference", u"teSegmentReferenceSource");
    AddLeaf(doc, location, u"LocationType", u"teLocationTypeSource");
    AddLeaf(doc, location, u"FileName", info.fileName ? info.fileName : u"");
    location->Release();
  }
  if (IQVXmlNode *comments = NewElement(doc, segment, u"Comments")) {
    for (size_t i = 0; i < record.texts.size(); ++i) AddComment(doc, comments, record.texts[i], i + 1, info);
    comments->Release();
  }
  segment->Release();
}

// "File" with "Comments" and "Segments" under the root of a fresh document.
bool BuildSkeleton(IQVXmlDocument *doc) {
  IQVXmlNode *root = nullptr;
  if (FAILED(doc->GetRoot(&root)) || !root) return false;
  IQVXmlNode *file = NewElement(doc, root, u"File");
  root->Release();
  if (!file) return false;
  AddLeaf(doc, file, u"Comments", nullptr);
  AddLeaf(doc, file, u"Segments", nullptr);
  file->Release();
  return true;
}
}  // namespace

CCommentStore::~CCommentStore() { Clear(); }

void CCommentStore::Clear() {
  records.clear();
  ReleaseAndNull(document);
}

void CCommentStore::Read(IQVXmlDocument *doc, tStrPool<WCHAR> &pool) {
  Clear();
  IQVXmlNode *root = nullptr;
  if (!doc || FAILED(doc->GetRoot(&root)) || !root) return;
  doc->AddRef();
  document = doc;
  auto *walker = new CWalkComments(pool);
  root->Walk(walker);
  root->Release();
  records.swap(walker->records);
  walker->Release();
  std::stable_sort(records.begin(), records.end(), KeyLess);
}

bool CCommentStore::HoldsComments() const {
  if (!records.empty()) return true;
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return false;
  auto *walker = new CWalkAnyComment;
  root->Walk(walker);
  root->Release();
  const bool found = walker->found;
  walker->Release();
  return found;
}

const COMMENT_SEGMENT *CCommentStore::Find(int32_t line, int32_t column) const {
  COMMENT_SEGMENT key{line, line, column, column, {}};
  auto at = std::lower_bound(records.begin(), records.end(), key, KeyLess);
  return at != records.end() && Key(*at) == Key(key) ? &*at : nullptr;
}

void CCommentStore::Add(int32_t line, int32_t column, const std::vector<const WCHAR *> &texts) {
  if (texts.empty()) return;
  COMMENT_SEGMENT key{line, line, column, column, {}};
  auto at = std::lower_bound(records.begin(), records.end(), key, KeyLess);
  if (at == records.end() || Key(*at) != Key(key)) at = records.insert(at, key);
  at->texts.insert(at->texts.end(), texts.begin(), texts.end());
}

HRESULT CCommentStore::Merge(const COMMENT_INFO &info, HRESULT (*fresh)(IQVXmlDocument **)) {
  if (!document) {
    IQVXmlDocument *doc = nullptr;
    if (!fresh || FAILED(fresh(&doc)) || !doc) return E_FAIL;
    if (!BuildSkeleton(doc)) {
      doc->Release();
      return E_FAIL;
    }
    document = doc;
  }
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  auto *walker = new CWalkMergeComments(records);
  root->Walk(walker);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < records.size(); ++i) {
    IQVXmlNode *comments = walker->kept[i];
    if (!comments) continue;
    auto *counter = new CWalkMergeCommentArray(records[i].texts.size());
    comments->Walk(counter);
    for (size_t k = counter->count; k < records[i].texts.size(); ++k)
      AddComment(document, comments, records[i].texts[k], k + 1, info);
    counter->Release();
  }
  // A side file without "Segments" gets one, so that new records are not lost.
  if (!walker->segments && walker->file) walker->segments = NewElement(document, walker->file, u"Segments");
  if (walker->segments) {
    for (size_t i = 0; i < records.size(); ++i)
      if (!walker->kept[i]) AddSegment(document, walker->segments, records[i], info);
  } else {
    for (size_t i = 0; i < records.size() && hr == S_OK; ++i)
      if (!walker->kept[i]) hr = E_FAIL;  // no "File" to hold them
  }
  walker->Release();
  root->Release();
  return hr;
}

std::u16string CommentDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR buffer[32];
  WcsFormat(buffer, 32, u"%04i-%02i-%02iT%02i:%02i:%02i", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  return buffer;
}
