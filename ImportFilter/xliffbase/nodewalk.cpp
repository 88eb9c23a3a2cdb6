// The side visitors of the XLIFF filters: classification, plain and coded text, tag view.
#include "nodewalk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
// The class list, in class order (class = position + 1).
constexpr const char16_t *kClassNames[] = {u"source", u"target", u"g",  u"x",   u"bx",  u"ex",  u"bpt",
                                           u"ept",    u"ph",     u"it", u"mrk", u"sub", u"$Raw"};
// Runs parallel to kClassNames: entry i is the class of name i, so both lists must change
// together. source and target share kSide, so the class equals the zero-based position from g on:
// g at 2 is kG = 2, $Raw at 12 is kRaw = 12.
constexpr DWORD kClassOf[] = {bXLFNodeWalk::kSide, bXLFNodeWalk::kSide, bXLFNodeWalk::kG,   bXLFNodeWalk::kX,
                              bXLFNodeWalk::kBx,   bXLFNodeWalk::kEx,   bXLFNodeWalk::kBpt, bXLFNodeWalk::kEpt,
                              bXLFNodeWalk::kPh,   bXLFNodeWalk::kIt,   bXLFNodeWalk::kMrk, bXLFNodeWalk::kSub,
                              bXLFNodeWalk::kRaw};
// Nesting levels the lists of a walker have room for before they grow.
constexpr size_t kLevels = 16;
}  // namespace

// The comparison is exact and case-sensitive. A name that is not in the list, such as G in upper
// case, becomes kOther.
DWORD bXLFNodeWalk::Classify(const WCHAR *n) {
  std::u16string_view name(n);
  for (size_t i = 0; i < sizeof kClassOf / sizeof kClassOf[0]; ++i)
    if (name == kClassNames[i]) return kClassOf[i];
  return kOther;
}

// The walker owns one reference either way, the one added to the caller's allocator or the one its
// own heap was made with, and the destructor's single Release gives it back.
bXLFNodeWalk::bXLFNodeWalk(IMalloc *allocator) : heap(allocator ? allocator : new iMallocHeap) {
  if (allocator) allocator->AddRef();
  // A walker is made for every side read: room for a few levels only, the rare deeper
  // side grows the lists.
  classes.reserve(kLevels);
  elements.reserve(kLevels);
  skipping.reserve(kLevels);
  // The bottom entries are never popped. A list size of 1 therefore tells Enter that the next node
  // is the start of the walk, and skipping.back() is valid from the first node on.
  classes.push_back(kOther);
  elements.push_back(nullptr);
  skipping.push_back(false);
}

bXLFNodeWalk::~bXLFNodeWalk() { heap->Release(); }

// Cuts the lists back to their bottom entries, in case a broken-off walk left levels behind.
// Without this the next start node would be classified by its name instead of being taken as the
// side.
void bXLFNodeWalk::Restart() {
  classes.resize(1);
  elements.resize(1);
  skipping.resize(1);
}

HRESULT bXLFNodeWalk::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

bool CDataContent(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, ULONG *length) {
  *text = nullptr;
  *length = 0;
  IQVXmlCData *cdata = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlCData, reinterpret_cast<void **>(&cdata))) || !cdata)
    return false;
  // A CDATA node without readable content is still a CDATA node: the answer stays true, with null
  // text and length 0, so callers must test the text as well.
  if (cdata->GetContent(allocator, text, length) != S_OK || !*text) {
    *text = nullptr;
    *length = 0;
  }
  cdata->Release();
  return true;
}

bool IsCDataNode(IQVXmlNode *node) {
  IQVXmlCData *cdata = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlCData, reinterpret_cast<void **>(&cdata))) || !cdata)
    return false;
  cdata->Release();
  return true;
}

HRESULT OwnText(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, ULONG *length) {
  *text = nullptr;
  *length = 0;
  if (!node) return S_FALSE;
  if (node->GetText(allocator, text, length) == S_OK && *text) return S_OK;
  *text = nullptr;
  *length = 0;
  // Here an empty CDATA section counts as no text, unlike in CDataContent: its true answer with a
  // null pointer turns into S_FALSE.
  return CDataContent(node, allocator, text, length) && *text ? S_OK : S_FALSE;
}

// Answers 0 for a node it has pushed on the three lists and 1 for one it is done with. Leave pops
// one level per call, so it has to be paired with the 0 answers only.
HRESULT bXLFNodeWalk::Enter(INode *node) {
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return E_FAIL;
  ULONG size = 256;
  if (FAILED(x->GetName(name, &size))) {
    x->Release();
    return 1;
  }
  // The name buffer is terminated by force, so that building a string view from it cannot run past
  // its 256 characters.
  name[255] = 0;
  // The node walked is a side whatever its name (seg-source, upper-case names).
  DWORD c = classes.size() == 1 ? kSide : Classify(name);
  if (c == kOther && std::u16string_view(name) == u"CDATA") {
    // A CDATA section is text like a text node (and left out where text is).
    WCHAR *content = nullptr;
    ULONG n = 0;
    if (CDataContent(x, heap, &content, &n)) {
      if (content) {
        // The parent's skip state decides, because a CDATA section pushes no level of its own.
        if (!skipping.back()) OnText(x, content, n);
        heap->Free(content);
      }
      x->Release();
      return 1;
    }
  }
  // The revision walk fetches node text itself, so this branch comes before the GetText below.
  if (flags & kSdlRevisions) {
    HRESULT answer = EnterRevisions(x, c);
    x->Release();
    return answer;
  }
  WCHAR *own = nullptr;
  ULONG n = 0;
  bool hasText = x->GetText(heap, &own, &n) == S_OK && own;
  // A failed GetText may have changed n, and OnTagContent below must get length 0 with its empty
  // string.
  if (!hasText) n = 0;
  HRESULT result = 0;
  if (c == kSide || c == kMrk || c == kRaw) {
    if (hasText) OnText(x, own, n);
  } else if (IsTagContent(c)) {
    // The hook is called for an empty tag too, so that the tag still takes its one place in the
    // coded text.
    OnTagContent(x, hasText ? own : u"", n);
    result = 1;
  } else if (hasText) {
    OnMark(x, kMarkOpen);
    OnText(x, own, n);
  } else {
    // g and unlisted elements open even when empty, while x, bx and ex stand alone because Leave
    // sends no closing mark for them.
    OnMark(x, c == kG || c == kOther ? kMarkOpen : kMarkAlone);
  }
  if (own) heap->Free(own);
  // These two have delivered their own text but are not pushed, so an unlisted element gets its
  // opening mark and no closing one.
  if (c == kRaw || c == kOther) result = 1;
  if (result == 0) {
    classes.push_back(c);
    // The pointer is stored without a reference, and x is released just below. The document must
    // keep the node alive until Leave has used it.
    elements.push_back(x);
    skipping.push_back(false);
  }
  x->Release();
  return result;
}

namespace {
// A mark without an mtype attribute counts as not deleted, and the value must match exactly, case
// included. The value comes from a local heap and is freed there before returning.
bool IsDeletedRevision(IQVXmlNode *mark) {
  iMallocHeap heap;
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (mark->GetAttribute(u"mtype", &heap, &value, &length) != S_OK || !value) return false;
  bool deleted = std::u16string_view(value, length) == u"x-sdl-deleted";
  heap.Free(value);
  return deleted;
}
}  // namespace

// The walk with revision marks: a node's text is fetched only when a hook receives it.
HRESULT bXLFNodeWalk::EnterRevisions(IQVXmlNode *x, DWORD c) {
  // The skip state is inherited: once a mrk is deleted, everything below it is skipped without
  // looking at further mtype values. For a g inside a deleted mrk, the text is dropped but its
  // opening and closing marks are still sent.
  bool skip = skipping.back();
  if (c == kMrk && !skip) skip = IsDeletedRevision(x);
  // Reports whether the node had text, so that the caller can supply an empty one. The text is
  // freed right after the hook returns, so a hook has to copy what it wants to keep.
  auto withText = [&](auto &&hook) {
    WCHAR *own = nullptr;
    ULONG n = 0;
    if (x->GetText(heap, &own, &n) == S_OK && own) {
      hook(own, n);
      heap->Free(own);
      return true;
    }
    return false;
  };
  HRESULT result = 0;
  if (c == kSide || c == kMrk || c == kRaw) {
    if (!skip) withText([&](const WCHAR *t, ULONG n) { OnText(x, t, n); });
  } else if (IsTagContent(c)) {
    // Tag content inside a deleted revision is left out with its mark.
    if (!skip && !withText([&](const WCHAR *t, ULONG n) { OnTagContent(x, t, n); })) OnTagContent(x, u"", 0);
    result = 1;
  } else if (c == kX || c == kBx || c == kEx) {
    OnMark(x, kMarkAlone);
    result = 1;
  } else {
    // The opening mark does not depend on skip. Leave sends the closing mark of a g without asking
    // either, so the pair stays complete.
    OnMark(x, kMarkOpen);
    if (!skip) withText([&](const WCHAR *t, ULONG n) { OnText(x, t, n); });
  }
  if (c == kRaw || c == kOther) result = 1;
  if (result == 0) {
    classes.push_back(c);
    elements.push_back(x);
    skipping.push_back(skip);
  }
  return result;
}

HRESULT bXLFNodeWalk::Leave(INode *) {
  // Protects the bottom entries, which Enter and Restart rely on.
  if (classes.size() <= 1) return 0;
  DWORD c = classes.back();
  // Must come before the pops, while elements.back() is still the element being left. Sides and
  // mrk elements are popped without a mark.
  if (c == kG || IsTagContent(c) || c == kOther) OnMark(elements.back(), kMarkClose);
  classes.pop_back();
  elements.pop_back();
  skipping.pop_back();
  return 0;
}

// ---- copies for the caller ------------------------------------------------------------

HRESULT CopyOutText(IMalloc *allocator, const std::u16string &text, WCHAR **out) {
  *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!*out) return E_OUTOFMEMORY;
  if (!text.empty()) std::memcpy(*out, text.data(), text.size() * sizeof(WCHAR));
  (*out)[text.size()] = 0;
  return S_OK;
}

HRESULT CopyOutWords(IMalloc *allocator, const std::vector<DWORD> &words, size_t extra, DWORD **out) {
  *out = static_cast<DWORD *>(allocator->Alloc((words.size() + extra) * sizeof(DWORD)));
  if (!*out) return E_OUTOFMEMORY;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!words.empty()) std::memcpy(*out, words.data(), words.size() * sizeof(DWORD));
  std::memset(*out + words.size(), 0, extra * sizeof(DWORD));
  return S_OK;
}

// ---- CWalkGetRawData ------------------------------------------------------------------

void CWalkGetRawData::OnText(IQVXmlNode *, const WCHAR *t, ULONG n) {
  text.append(t, n);
  // resize fills only the positions just added, so words stays parallel to text. Plain "ab"
  // followed by three characters of tag code gives 0, 0 and then three times kTagAttribute.
  words.resize(text.size(), 0);
}

void CWalkGetRawData::OnTagContent(IQVXmlNode *, const WCHAR *t, ULONG n) {
  text.append(t, n);
  words.resize(text.size(), kTagAttribute);
}

HRESULT CWalkGetRawData::Extract(IQVXmlNode *node, IMalloc *allocator, WCHAR **out, DWORD **marks, ULONG *length) {
  text.clear();
  words.clear();
  Restart();
  // Only E_FAIL counts as a failed walk; other answers of Walk still lead to a result.
  if (!node || node->Walk(this) == E_FAIL) return E_FAIL;
  HRESULT hr = CopyOutText(allocator, text, out);
  if (FAILED(hr)) return hr;
  // marks may be null when the caller wants only the text. If this second allocation fails, the
  // text is taken back, so the caller has nothing to free after an error.
  if (marks && FAILED(hr = CopyOutWords(allocator, words, 4, marks))) {
    allocator->Free(*out);
    *out = nullptr;
    return hr;
  }
  if (length) *length = static_cast<ULONG>(text.size());
  return S_OK;
}

// ---- CSegmentPosMap -------------------------------------------------------------------

ULONG CSegmentPosMap::Map(ULONG plain) const {
  if (spans.empty() || plain < spans.front().plainStart) return 0;
  auto after = std::upper_bound(spans.begin(), spans.end(), plain,
                                [](ULONG p, const SPAN &span) { return p < span.plainStart; });
  const SPAN &span = *(after - 1);
  return span.codedStart + std::min<ULONG>(plain - span.plainStart, span.codedLength);
}

// ---- CWalkGetEditData -----------------------------------------------------------------

bool CWalkGetEditData::Build(IQVXmlNode *node) {
  text.clear();
  attributes.clear();
  tags.clear();
  spans.clear();
  plain = 0;
  return node && node->Walk(this) != E_FAIL;
}

void CWalkGetEditData::OnText(IQVXmlNode *, const WCHAR *t, ULONG n) {
  if (!n) return;
  // The span is recorded before the append, while text.size() is still the coded start of this
  // run. Coded and plain length are equal for text.
  spans.push_back({static_cast<uint32_t>(text.size()), n, plain, n});
  plain += n;
  text.append(t, n);
  attributes.resize(text.size(), 0);
  tags.resize(text.size(), 0);
}

void CWalkGetEditData::OnTagContent(IQVXmlNode *node, const WCHAR *, ULONG n) {
  // Tag code of n plain characters shrinks to one coded character. The span has to be pushed
  // before OnMark, which moves text.size() on.
  spans.push_back({static_cast<uint32_t>(text.size()), 1, plain, n});
  plain += n;
  OnMark(node, kMarkAlone);
}

// Adds one character to all three lists but neither a span nor plain length, since the plain text
// contains no marks.
void CWalkGetEditData::OnMark(IQVXmlNode *, WCHAR mark) {
  text.push_back(mark);
  attributes.push_back(kTagAttribute);
  tags.push_back(1);
}

// ---- CWalkGetTag ----------------------------------------------------------------------

// A point asked without a length covers the one character at that position.
CWalkGetTag::CWalkGetTag(ULONG position, ULONG length, IMalloc *allocator)
    : bWalkEditData(allocator), from(position), to(position + (length ? length : 1)) {}

CWalkGetTag::~CWalkGetTag() {
  if (found) found->Release();
}

// Counts coded positions the way CWalkGetEditData builds its text: n for text, 1 for a tag or
// mark. Ranges are half open, so position 5 with length 0 covers 5 to 6 and misses a text ending
// at 5. coded is not reset before a walk, so an object serves one walk.
void CWalkGetTag::Item(IQVXmlNode *node, ULONG n, WCHAR mark) {
  ULONG begin = coded, end = coded + n;
  coded = end;
  if (!(begin < to && end > from) || !node) return;
  // The new node gets its reference before the old one is dropped, as both may be the same node. A
  // later hit replaces an earlier one.
  node->AddRef();
  if (found) found->Release();
  found = node;
  foundMark = mark;
}

HRESULT CWalkGetTag::Locate(IQVXmlNode *side, IQVXmlNode **element, WCHAR *mark) {
  *element = nullptr;
  *mark = 0;
  if (!side || side->Walk(this) == E_FAIL || !found) return E_FAIL;
  *element = found;
  *mark = foundMark;
  // The reference passes to the caller; clearing found keeps the destructor from releasing it
  // again.
  found = nullptr;
  return S_OK;
}

HRESULT CWalkGetTag::Describe(IQVXmlNode *node, IMalloc *allocator, WCHAR **out, ULONG *length) {
  if (!node || node->Walk(this) == E_FAIL || !found) return E_FAIL;
  WCHAR element[256];
  ULONG size = 256;
  if (FAILED(found->GetName(element, &size))) return E_FAIL;
  element[255] = 0;
  std::u16string description = element;
  WCHAR *own = nullptr;
  ULONG n = 0;
  // The node's text lives in the walker's heap and only the finished description in the caller's
  // allocator. A ph with the text br gives ph "br".
  if (OwnText(found, heap, &own, &n) == S_OK && own) {
    if (n) {
      description += u" \"";
      description.append(own, n);
      description += u"\"";
    }
    heap->Free(own);
  }
  HRESULT hr = CopyOutText(allocator, description, out);
  if (SUCCEEDED(hr)) *length = static_cast<ULONG>(description.size());
  return hr;
}

// ---- CWalkFindNode --------------------------------------------------------------------

CWalkFindNode::CWalkFindNode(const WCHAR *name, ULONG passOver) : sought(name), skip(passOver) {}

CWalkFindNode::~CWalkFindNode() {
  if (found) found->Release();
}

HRESULT CWalkFindNode::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CWalkFindNode::Enter(INode *node) {
  // After a hit the remaining nodes are turned away, so the first match that was not passed over
  // stands.
  if (found) return 1;
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
  WCHAR name[64];
  ULONG size = 64;
  HRESULT result = 0;
  if (SUCCEEDED(x->GetName(name, &size))) {
    name[63] = 0;
    // Tested before the sought name, so a $Raw element is never a result itself.
    if (std::u16string_view(name) == u"$Raw") {
      result = 1;
    } else if (std::u16string_view(name) == sought) {
      // With passOver 2 the third match is taken. A match passed over answers 0 like any ordinary
      // node, so matches nested in it count too.
      if (skip == 0) {
        found = x;
        found->AddRef();
        result = 1;
      } else {
        --skip;
      }
    }
  }
  x->Release();
  return result;
}

HRESULT CWalkFindNode::Find(IQVXmlNode *start, IQVXmlNode **out) {
  *out = nullptr;
  if (!start) return E_FAIL;
  // The result of Walk is not needed, because found alone decides. The walk uses up skip, so each
  // search needs a new object.
  start->Walk(this);
  if (!found) return E_FAIL;
  *out = found;
  found = nullptr;
  return S_OK;
}
