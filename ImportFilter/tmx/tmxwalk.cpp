// The walkers over TMX documents and their seg elements.
#include "tmxwalk.h"

#include <cstring>
#include "objects/alloc.h"

namespace tmx {
namespace {

// The node's name, up to 256 characters; false when it cannot be read.
bool NameOf(IQVXmlNode *node, WCHAR (&name)[257]) {
  ULONG size = 257;
  name[0] = 0;
  if (FAILED(node->GetName(name, &size))) return false;
  name[256] = 0;
  return true;
}

bool EqualsNoCase(const WCHAR *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    WCHAR x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
    if (x != static_cast<WCHAR>(*b)) return false;
  }
  return !*a && !*b;
}

bool Equals(const WCHAR *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (*a != static_cast<WCHAR>(*b)) return false;
  return !*a && !*b;
}

// The content of a CDATA section (nullptr, 0 when empty); false for any other node.
bool CDataContent(IQVXmlNode *node, IMalloc *heap, WCHAR **text, ULONG *length) {
  *text = nullptr;
  *length = 0;
  IQVXmlCData *section = nullptr;
  if (FAILED(node->QueryInterface(IID_IQVXmlCData, reinterpret_cast<void **>(&section))) || !section) return false;
  if (section->GetContent(heap, text, length) != S_OK || !*text) {
    if (*text) heap->Free(*text);
    *text = nullptr;
    *length = 0;
  }
  section->Release();
  return true;
}

// The node's own text appended to out (a CDATA section's content); false when it has none.
bool AppendText(IQVXmlNode *node, IMalloc *heap, std::u16string &out, ULONG *added) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  *added = 0;
  if (node->GetText(heap, &text, &length) != S_OK || !text) {
    if (text) heap->Free(text);
    if (!CDataContent(node, heap, &text, &length) || !text) return false;
  }
  out.append(text, length);
  *added = length;
  heap->Free(text);
  return true;
}

std::u16string AttributeOf(IQVXmlNode *node, const WCHAR *name, IMalloc *heap, bool *present) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  *present = false;
  std::u16string out;
  if (node->GetAttribute(name, heap, &value, &length) == S_OK) {
    *present = true;
    if (value) out.assign(value, length);
  }
  if (value) heap->Free(value);
  return out;
}

// The placeholder of an inline element in the edit text.
WCHAR PlaceholderOf(DWORD kind) { return kind == kBpt ? kMarkOpen : kind == kEpt ? kMarkClose : kMarkAlone; }

// The node's own text, or a CDATA section's content ("" when it has none); false when it
// cannot be read.
bool TextOf(IQVXmlNode *node, IMalloc *heap, std::u16string &out) {
  out.clear();
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (CDataContent(node, heap, &text, &length)) {
    if (text) out.assign(text, length);
    if (text) heap->Free(text);
    return true;
  }
  HRESULT hr = node->GetText(heap, &text, &length);
  if (hr == S_OK && text) out.assign(text, length);
  if (text) heap->Free(text);
  return SUCCEEDED(hr);
}

iMallocHeap *NewHeap() { return new iMallocHeap; }
// A heap for texts freed before the next one is asked for: their blocks are reused.
iMallocHeap *NewScratchHeap() { return new iMallocHeapCache<2>; }

}  // namespace

DWORD KindOf(INode *node, IQVXmlNode **xml) {
  *xml = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(xml))) || !*xml) return 0;
  WCHAR name[257];
  if (!NameOf(*xml, name)) {
    (*xml)->Release();
    *xml = nullptr;
    return 0;
  }
  // Only the names starting with the name's first letter are compared.
  switch (name[0]) {
    case 0:
    case '!':
    case '?': return kNote;
    case 'C': {
      IUnknown *section = nullptr;
      if (FAILED((*xml)->QueryInterface(IID_IQVXmlCData, reinterpret_cast<void **>(&section))) || !section)
        return kOther;
      section->Release();
      return kCData;
    }
    case 's': return Equals(name, "seg") ? kSeg : Equals(name, "sub") ? kSub : kOther;
    case 'b': return Equals(name, "bpt") ? kBpt : kOther;
    case 'e': return Equals(name, "ept") ? kEpt : kOther;
    case 'i': return Equals(name, "it") ? kIt : kOther;
    case 'p': return Equals(name, "ph") ? kPh : kOther;
    case '$': return Equals(name, "$Raw") ? kRaw : kOther;
    default: return kOther;
  }
}

// ---- rows ----------------------------------------------------------------------------------

CWalkBuildArray::CWalkBuildArray(tStrPool<WCHAR> *pool) : pool(pool), heap(NewScratchHeap()) {}

CWalkBuildArray::~CWalkBuildArray() {
  heap->Release();
  if (unit) unit->Release();
  if (variant) variant->Release();
  ReleaseRows();
  for (auto *n : segs) n->Release();
}

void CWalkBuildArray::ReleaseRows() {
  for (auto *n : sources)
    if (n) n->Release();
  for (auto *n : targets)
    if (n) n->Release();
  sources.clear();
  targets.clear();
  sourceLanguages.clear();
  targetLanguages.clear();
}

HRESULT CWalkBuildArray::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

const WCHAR *CWalkBuildArray::LanguageOf(IQVXmlNode *tuv) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  HRESULT hr = tuv->GetAttribute(u"Lang", heap, &value, &length);
  if (hr != S_OK) {
    if (value) heap->Free(value);
    value = nullptr;
    hr = tuv->GetAttribute(u"xml:lang", heap, &value, &length);
  }
  // The code up to its first NUL, as a string made of the value would hold it.
  std::u16string_view code;
  if (hr == S_OK && value) {
    code = std::u16string_view(value, length);
    code = code.substr(0, code.find(u'\0'));
  }
  const WCHAR *interned = nullptr;
  for (const WCHAR *known : recentLanguages)
    if (known && code == known) {
      interned = known;
      break;
    }
  if (!interned) {
    interned = pool->Add(std::u16string(code).c_str());
    recentLanguages[nextRecent] = interned;
    nextRecent = (nextRecent + 1) % 4;
  }
  if (value) heap->Free(value);
  return interned;
}

HRESULT CWalkBuildArray::Enter(INode *node) {
  IQVXmlNode *xml = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&xml))) || !xml) return S_OK;
  WCHAR name[257];
  // Only names starting with t, s or h (in either case) can be one of those below.
  WCHAR first = 0;
  if (NameOf(xml, name)) first = name[0] >= 'A' && name[0] <= 'Z' ? name[0] + 32 : name[0];
  if (first == 't' || first == 's' || first == 'h') {
    if (EqualsNoCase(name, "tu")) {
      if (unit) unit->Release();
      unit = xml;  // takes the reference
      unitNode = node;
      xml = nullptr;
      unitHasSeg = false;
    } else if (EqualsNoCase(name, "tuv")) {
      if (unit) {
        if (variant) variant->Release();
        variant = xml;  // takes the reference
        variantNode = node;
        xml = nullptr;
        variantLanguage = LanguageOf(variant);
      }
    } else if (EqualsNoCase(name, "seg")) {
      if (variant && !failed) {
        try {
          if (!unitHasSeg) unitStarts.push_back(segs.size());
          unitHasSeg = true;
          segLanguages.push_back(variantLanguage);
          segs.push_back(xml);  // takes the reference
          xml = nullptr;
        } catch (...) {
          failed = true;  // nothing unwinds through the document's walk
        }
      }
    } else if (EqualsNoCase(name, "header") && dataType.empty()) {
      bool present = false;
      dataType = AttributeOf(xml, u"datatype", heap, &present);
    }
  }
  if (xml) xml->Release();
  return S_OK;
}

HRESULT CWalkBuildArray::Leave(INode *node) {
  if (!node) return S_OK;
  if (unit && node == unitNode) {
    unit->Release();
    unit = nullptr;
    unitNode = nullptr;
    unitHasSeg = false;
  } else if (variant && node == variantNode) {
    variant->Release();
    variant = nullptr;
    variantNode = nullptr;
    variantLanguage = u"";
  }
  return S_OK;
}

namespace {
// A language code's length up to its first subtag ("de" of "de-DE" or "de_DE").
size_t PrimaryLength(std::u16string_view code) {
  size_t n = 0;
  while (n < code.size() && code[n] != '-' && code[n] != '_') ++n;
  return n;
}

// Codes compared ignoring the case of A to Z and taking '_' for '-'; only their primary
// languages when `primary`.
bool SameLanguage(std::u16string_view a, std::u16string_view b, bool primary) {
  if (primary) {
    a = a.substr(0, PrimaryLength(a));
    b = b.substr(0, PrimaryLength(b));
  }
  if (a.empty() || a.size() != b.size()) return false;
  auto fold = [](char16_t c) -> char16_t {
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    return c == '_' ? u'-' : c;
  };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}
}  // namespace

void CWalkBuildArray::Pair(std::u16string_view sourceTag, std::u16string_view targetTag) {
  ReleaseRows();
  const size_t units = unitStarts.size();
  sources.reserve(units);
  targets.reserve(units);
  sourceLanguages.reserve(units);
  targetLanguages.reserve(units);
  constexpr size_t kNone = ~size_t{0};
  for (size_t u = 0; u < units; ++u) {
    const size_t first = unitStarts[u], end = u + 1 < units ? unitStarts[u + 1] : segs.size();
    // The unit's first seg of the language other than the one taken for `other`.
    auto find = [&](std::u16string_view tag, bool primary, size_t other) {
      if (tag.empty()) return kNone;
      for (size_t k = first; k < end; ++k)
        if (k != other && SameLanguage(segLanguages[k], tag, primary)) return k;
      return kNone;
    };
    size_t source = find(sourceTag, false, kNone);
    size_t target = find(targetTag, false, source);
    if (source == kNone) source = find(sourceTag, true, target);
    if (target == kNone) target = find(targetTag, true, source);
    // A side no seg's language matches takes the unit's first other seg, in document order.
    auto other = [&](size_t taken) {
      for (size_t k = first; k < end; ++k)
        if (k != taken) return k;
      return kNone;
    };
    if (source == kNone) source = other(target);
    if (target == kNone) target = other(source);
    IQVXmlNode *sourceSeg = source != kNone ? segs[source] : nullptr;
    IQVXmlNode *targetSeg = target != kNone ? segs[target] : nullptr;
    sources.push_back(sourceSeg);
    if (sourceSeg) sourceSeg->AddRef();
    targets.push_back(targetSeg);
    if (targetSeg) targetSeg->AddRef();
    sourceLanguages.push_back(source != kNone ? segLanguages[source] : u"");
    targetLanguages.push_back(target != kNone ? segLanguages[target] : u"");
  }
}

// ---- raw text ------------------------------------------------------------------------------

CWalkGetRawData::CWalkGetRawData() : heap(NewScratchHeap()) {}
CWalkGetRawData::~CWalkGetRawData() { heap->Release(); }

HRESULT CWalkGetRawData::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CWalkGetRawData::Enter(INode *node) {
  IQVXmlNode *xml = nullptr;
  DWORD kind = KindOf(node, &xml);
  if (!kind) return S_FALSE;
  DWORD flag = flagStack.empty() ? 0 : flagStack.back();
  if (kind == kBpt || kind == kEpt || kind == kIt || kind == kPh || kind == kOther) flag |= kTagBit;
  ULONG added = 0;
  AppendText(xml, heap, text, &added);
  flags.insert(flags.end(), added, flag);
  flagStack.push_back(flag);
  xml->Release();
  return S_OK;
}

HRESULT CWalkGetRawData::Leave(INode *) {
  if (!flagStack.empty()) flagStack.pop_back();
  return S_OK;
}

HRESULT CWalkGetRawData::GetRaw(IQVXmlNode *seg, IMalloc *allocator, WCHAR **out, DWORD **outFlags, ULONG *length) {
  *out = nullptr;
  *outFlags = nullptr;
  *length = 0;
  text.clear();
  flags.clear();
  flagStack.assign(1, 0);
  if (!seg || !allocator) return E_FAIL;
  seg->Walk(this);  // a seg whose name cannot be read gives nothing
  if (text.empty()) return E_FAIL;
  size_t n = text.size();
  auto *t = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  auto *f = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
  if (!t || !f) {
    if (t) allocator->Free(t);
    if (f) allocator->Free(f);
    return E_OUTOFMEMORY;
  }
  std::memcpy(t, text.data(), n * sizeof(WCHAR));
  t[n] = 0;
  std::memcpy(f, flags.data(), n * sizeof(DWORD));
  std::memset(f + n, 0, 4 * sizeof(DWORD));
  *out = t;
  *outFlags = f;
  *length = static_cast<ULONG>(n);
  return S_OK;
}

// ---- edit text -----------------------------------------------------------------------------

HRESULT CWalkGetEditData::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CWalkGetEditData::Enter(INode *node) {
  IQVXmlNode *xml = nullptr;
  DWORD kind = KindOf(node, &xml);
  if (!kind) return S_FALSE;
  const bool isSeg = !entered;
  entered = true;
  if (isSeg || kind == kRaw || kind == kCData) {
    ULONG added = 0;
    AppendText(xml, allocator, text, &added);
    flags.insert(flags.end(), added, 0);
    tags.insert(tags.end(), added, 0);
  } else if (kind != kNote) {
    text += PlaceholderOf(kind);
    flags.push_back(kPlaceholderWord);
    tags.push_back(1);
  }
  xml->Release();
  // Only the seg's own children are read: an inline element is one placeholder, whole.
  return isSeg ? S_OK : S_FALSE;
}

HRESULT CWalkGetEditData::Leave(INode *) { return S_OK; }

HRESULT CWalkGetEditData::Collect(IQVXmlNode *seg, WCHAR **out, DWORD **outFlags, DWORD **outTags, uint32_t *length) {
  *out = nullptr;
  *outFlags = *outTags = nullptr;
  *length = 0;
  text.clear();
  flags.clear();
  tags.clear();
  entered = false;
  if (!seg) return E_FAIL;
  IQVXmlNode *xml = nullptr;
  if (!KindOf(seg, &xml)) return E_FAIL;
  xml->Release();
  seg->Walk(this);
  size_t n = text.size();
  auto *t = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  auto *f = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
  auto *g = static_cast<DWORD *>(allocator->Alloc((n + 2) * sizeof(DWORD)));
  if (!t || !f || !g) {
    if (t) allocator->Free(t);
    if (f) allocator->Free(f);
    if (g) allocator->Free(g);
    return E_OUTOFMEMORY;
  }
  if (n) {
    std::memcpy(t, text.data(), n * sizeof(WCHAR));
    std::memcpy(f, flags.data(), n * sizeof(DWORD));
    std::memcpy(g, tags.data(), n * sizeof(DWORD));
  }
  t[n] = 0;
  std::memset(f + n, 0, 4 * sizeof(DWORD));
  std::memset(g + n, 0, 2 * sizeof(DWORD));
  *out = t;
  *outFlags = f;
  *outTags = g;
  *length = static_cast<uint32_t>(n);
  return S_OK;
}

// ---- writing an edited text ----------------------------------------------------------------

CWalkSetEditData::CWalkSetEditData() : heap(NewHeap()) {}
CWalkSetEditData::~CWalkSetEditData() {
  Reset();
  heap->Release();
}

HRESULT CWalkSetEditData::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

void CWalkSetEditData::Reset() {
  for (auto &child : children)
    if (child.node) child.node->Release();
  children.clear();
  entered = failed = false;
}

HRESULT CWalkSetEditData::Enter(INode *node) {
  IQVXmlNode *xml = nullptr;
  DWORD kind = KindOf(node, &xml);
  if (!kind) return S_FALSE;
  if (!entered) {  // the seg itself
    entered = true;
    xml->Release();
    return S_OK;
  }
  const WCHAR mark = kind == kRaw || kind == kCData ? 0 : kind == kNote ? 1 : PlaceholderOf(kind);
  try {
    children.push_back({xml, mark, kind == kCData});  // takes the reference
  } catch (...) {
    xml->Release();
    failed = true;  // nothing unwinds through the document's walk
  }
  return S_FALSE;  // the seg's own children only
}

HRESULT CWalkSetEditData::Leave(INode *) { return S_OK; }

HRESULT CWalkSetEditData::SetOwnText(const std::u16string &text) {
  // The element's SetText drops its text nodes: the children are taken off while the
  // seg's own text is set, and put back behind it.
  INode *chain = nullptr;
  if (seg->RemoveChildren(&chain) != S_OK) chain = nullptr;
  HRESULT hr = seg->SetText(text.c_str(), static_cast<int>(text.size()));
  if (chain) {
    HRESULT added = seg->AddChild(chain);
    chain->Release();
    if (added != S_OK) return E_FAIL;
  }
  return hr;
}

HRESULT CWalkSetEditData::WriteGap(size_t g, const std::vector<size_t> &elements, const std::u16string &text) {
  const size_t from = g == 0 ? 0 : elements[g - 1] + 1;
  const size_t to = g < elements.size() ? elements[g] : children.size();
  std::vector<IQVXmlNode *> raws;
  size_t firstRaw = to;  // the child index of raws[0]
  for (size_t c = from; c < to; ++c)
    if (children[c].mark == 0) {
      if (raws.empty()) firstRaw = c;
      raws.push_back(children[c].node);
    }
  std::u16string now, part;
  bool ownText = false;
  if (g == 0) {
    if (!TextOf(seg, heap, now)) return E_FAIL;
    ownText = !now.empty();
  }
  for (IQVXmlNode *raw : raws) {
    if (!TextOf(raw, heap, part)) return E_FAIL;
    now += part;
  }
  if (now == text) return S_OK;  // unchanged: its stored form stays as it was read
  size_t kept = 0;  // the text nodes that stay
  if (g == 0 && (ownText || raws.empty())) {
    if (FAILED(SetOwnText(text))) return E_FAIL;
  } else if (!raws.empty() && !children[firstRaw].cdata) {
    if (!text.empty()) {
      if (FAILED(raws[0]->SetText(text.c_str(), static_cast<int>(text.size())))) return E_FAIL;
      kept = 1;
    }
  } else if (!raws.empty()) {
    // A CDATA section keeps its content as it was: the new text becomes a text node in its
    // place, and the section goes with the gap's other texts.
    if (!text.empty()) {
      IQVXmlDocumentCreate *create = nullptr;
      if (FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))) || !create)
        return E_FAIL;
      IQVXmlNode *fresh = nullptr;
      HRESULT hr = create->CreateRawNode(seg, firstRaw ? children[firstRaw - 1].node : nullptr, &fresh);
      create->Release();
      if (FAILED(hr) || !fresh) return E_FAIL;
      hr = fresh->SetText(text.c_str(), static_cast<int>(text.size()));
      fresh->Release();
      if (FAILED(hr)) return E_FAIL;
    }
  } else {
    IQVXmlDocumentCreate *create = nullptr;
    if (FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))) || !create)
      return E_FAIL;
    IQVXmlNode *fresh = nullptr;
    HRESULT hr = create->CreateRawNode(seg, children[elements[g - 1]].node, &fresh);
    create->Release();
    if (FAILED(hr) || !fresh) return E_FAIL;
    hr = fresh->SetText(text.c_str(), static_cast<int>(text.size()));
    fresh->Release();
    if (FAILED(hr)) return E_FAIL;
  }
  for (size_t r = kept; r < raws.size(); ++r)
    if (FAILED(document->RemoveNode(seg, raws[r]))) return E_FAIL;
  return S_OK;
}

HRESULT CWalkSetEditData::Apply(IQVXmlDocument *doc, IQVXmlNode *target, const WCHAR *text, const DWORD *flags,
                                ULONG length) {
  if (!doc || !target || !text || !flags) return E_POINTER;
  {
    // The edit text as the seg gives it now: an unchanged text is not written at all.
    auto *current = new CWalkGetEditData(heap);
    WCHAR *now = nullptr;
    DWORD *nowFlags = nullptr, *nowTags = nullptr;
    uint32_t nowLength = 0;
    bool same = false;
    if (current->Collect(target, &now, &nowFlags, &nowTags, &nowLength) == S_OK && nowLength == length) {
      same = std::memcmp(now, text, length * sizeof(WCHAR)) == 0;
      for (ULONG i = 0; same && i < length; ++i)
        same = ((nowFlags[i] ^ flags[i]) & kPlaceholderBit) == 0;
    }
    if (now) heap->Free(now);
    if (nowFlags) heap->Free(nowFlags);
    if (nowTags) heap->Free(nowTags);
    current->Release();
    if (same) return S_OK;
  }
  Reset();
  document = doc;
  seg = target;
  HRESULT hr = S_OK;
  try {
    target->Walk(this);
    if (!entered) hr = E_FAIL;  // the seg cannot be read
    if (failed) hr = E_OUTOFMEMORY;
    std::vector<size_t> elements;  // the inline elements among the children
    for (size_t c = 0; c < children.size(); ++c)
      if (children[c].mark > 1) elements.push_back(c);
    // The edited text cut at its placeholders: each one moves on to the next element it
    // stands for.
    std::vector<std::u16string> gaps(elements.size() + 1);
    size_t next = 0;
    for (ULONG i = 0; SUCCEEDED(hr) && i < length; ++i) {
      if (!(flags[i] & kPlaceholderBit)) {
        gaps[next] += text[i];
        continue;
      }
      for (size_t e = next; e < elements.size(); ++e)
        if (children[elements[e]].mark == text[i]) {
          next = e + 1;
          break;
        }
    }
    for (size_t g = 0; SUCCEEDED(hr) && g < gaps.size(); ++g) hr = WriteGap(g, elements, gaps[g]);
  } catch (...) {
    hr = E_OUTOFMEMORY;
  }
  Reset();
  document = nullptr;
  seg = nullptr;
  return hr;
}

}  // namespace tmx
