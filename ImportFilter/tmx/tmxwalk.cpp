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

// The node's own text appended to out; false when it has none.
bool AppendText(IQVXmlNode *node, IMalloc *heap, std::u16string &out, ULONG *added) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  *added = 0;
  if (node->GetText(heap, &text, &length) != S_OK || !text) return false;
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
  for (auto *n : sources)
    if (n) n->Release();
  for (auto *n : targets)
    if (n) n->Release();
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
      step = 0;
    } else if (EqualsNoCase(name, "tuv")) {
      if (unit) {
        if (variant) variant->Release();
        variant = xml;  // takes the reference
        variantNode = node;
        xml = nullptr;
        variantLanguage = LanguageOf(variant);
      }
    } else if (EqualsNoCase(name, "seg")) {
      if (variant && step == 0) {
        sources.push_back(xml);  // takes the reference
        targets.push_back(nullptr);
        sourceLanguages.push_back(variantLanguage);
        targetLanguages.push_back(u"");
        xml = nullptr;
        step = 1;
      } else if (variant && step == 1) {
        targets.back() = xml;  // takes the reference
        targetLanguages.back() = variantLanguage;
        xml = nullptr;
        step = 2;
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
    step = 0;
  } else if (variant && node == variantNode) {
    variant->Release();
    variant = nullptr;
    variantNode = nullptr;
    variantLanguage = u"";
  }
  return S_OK;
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
  if (kind == kOther) {  // skipped with its children; nothing stays pushed for it
    xml->Release();
    return S_FALSE;
  }
  kinds.push_back(kind);
  if (kind == kSeg || kind == kRaw) {
    ULONG added = 0;
    AppendText(xml, allocator, text, &added);
    flags.insert(flags.end(), added, 0);
    tags.insert(tags.end(), added, 0);
  } else {
    text += kind == kBpt ? kMarkOpen : kind == kEpt ? kMarkClose : kMarkAlone;
    flags.push_back(kPlaceholderWord);
    tags.push_back(1);
  }
  xml->Release();
  return S_OK;
}

HRESULT CWalkGetEditData::Leave(INode *) {
  if (!kinds.empty()) kinds.pop_back();
  return S_OK;
}

HRESULT CWalkGetEditData::Collect(IQVXmlNode *seg, WCHAR **out, DWORD **outFlags, DWORD **outTags, uint32_t *length) {
  *out = nullptr;
  *outFlags = *outTags = nullptr;
  *length = 0;
  text.clear();
  flags.clear();
  tags.clear();
  kinds.clear();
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
  for (auto &item : items)
    if (item.node) item.node->Release();
  items.clear();
  kinds.clear();
  open.clear();
  elements.clear();
  insertMode = false;
}

HRESULT CWalkSetEditData::Enter(INode *node) {
  IQVXmlNode *xml = nullptr;
  DWORD kind = KindOf(node, &xml);
  if (!kind) return S_FALSE;
  if (kind == kOther) {  // refused: no items, nothing left pushed, so the parents keep their kinds
    xml->Release();
    return S_FALSE;
  }
  IQVXmlNode *parent = elements.empty() ? nullptr : elements.back();
  DWORD type = kind == kSeg ? 0 : kind == kBpt ? 3 : kind == kEpt ? ~0u : kind == kRaw ? 5 : 1;
  if (kind == kRaw && !open.empty()) ++open.back().textNodes;
  size_t index = items.size();
  if (type != ~0u) {
    xml->AddRef();
    items.push_back({xml, type, parent});
  }
  kinds.push_back(kind);
  open.push_back({index, 0});
  elements.push_back(xml);
  xml->Release();  // the item (or the tree) keeps the node alive during the walk
  return S_OK;
}

HRESULT CWalkSetEditData::Leave(INode *) {
  if (kinds.empty()) return S_OK;
  DWORD kind = kinds.back();
  IQVXmlNode *node = elements.back();
  elements.pop_back();
  IQVXmlNode *parent = elements.empty() ? nullptr : elements.back();
  DWORD type = kind == kSeg ? 0 : kind == kBpt ? ~0u : kind == kEpt ? 4 : kind == kRaw ? 6 : 2;
  if (type != ~0u) {
    node->AddRef();
    items.push_back({node, type, parent});
  }
  ULONG textNodes = open.back().textNodes;
  open.pop_back();
  kinds.pop_back();
  if (open.empty()) insertMode = textNodes != 0;
  return S_OK;
}

size_t CWalkSetEditData::EmitRun(size_t k, const WCHAR *run, ULONG length, bool insert) {
  if (k < items.size() && items[k].type == 5) ++k;
  if (k == 0) return k;
  const TAG_ITEM &before = items[k - 1];
  // The text now held where the run goes.
  auto sameText = [&](IQVXmlNode *node) {
    WCHAR *current = nullptr;
    ULONG currentLength = 0;
    bool same;
    if (node->GetText(heap, &current, &currentLength) == S_OK && current)
      same = currentLength == length && std::memcmp(current, run, length * sizeof(WCHAR)) == 0;
    else
      same = length == 0;
    if (current) heap->Free(current);
    return same;
  };
  auto insertText = [&](IQVXmlNode *parent, IQVXmlNode *after) {
    if (!length) return;
    IQVXmlDocumentCreate *create = nullptr;
    if (FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))) || !create)
      return;
    IQVXmlNode *fresh = nullptr;
    if (SUCCEEDED(create->CreateRawNode(parent, after, &fresh)) && fresh) {
      fresh->SetText(run, static_cast<int>(length));
      fresh->Release();
    }
    create->Release();
  };
  switch (before.type) {
    case 0:
      if (!insert) {
        if (!sameText(before.node)) before.node->SetText(run, static_cast<int>(length));
      } else {
        insertText(before.node, nullptr);
      }
      break;
    case 5:
      if (!sameText(before.node)) before.node->SetText(run, static_cast<int>(length));
      break;
    case 1:
      if (k < items.size() && items[k].type == 2 && items[k].node == before.node) {
        if (!sameText(before.node)) before.node->SetText(run, static_cast<int>(length));
      } else {
        insertText(before.node, nullptr);
      }
      break;
    case 2:
    case 4:
      insertText(before.parent ? before.parent : seg, before.node);
      break;
    default:
      break;
  }
  if (k < items.size() && items[k].type == 6) return k + 1;
  return k;
}

HRESULT CWalkSetEditData::Apply(IQVXmlDocument *doc, IQVXmlNode *target, const WCHAR *text, const DWORD *flags,
                                ULONG length) {
  if (!doc || !target || !text || !flags) return E_POINTER;
  {
    // The edit text as the seg gives it now: an unchanged text is not written at all, so
    // that text beside elements the edit text leaves out (hi, ut) stays where it stands.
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
  target->Walk(this);
  size_t k = 0;
  bool found = false;
  for (size_t i = 0; i < items.size() && !found; ++i) {
    if (items[i].type == 0) {
      k = i + 1;
      found = true;
    }
  }
  if (found) {
    bool insert = insertMode;
    bool written = false;
    ULONG i = 0;
    while (i < length) {
      if (!(flags[i] & kPlaceholderBit)) {
        ULONG j = i;
        while (j < length && !(flags[j] & kPlaceholderBit)) ++j;
        k = EmitRun(k, text + i, j - i, insert);
        written = true;
        i = j;
        continue;
      }
      if (!written) {
        k = EmitRun(k, u"", 0, insert);
        written = true;
      }
      WCHAR c = text[i];
      DWORD type = k < items.size() ? items[k].type : ~0u;
      if (c == kMarkOpen) {
        if (type == 1 || type == 3) {
          ++k;
          insert = false;
          written = false;
        }
      } else if (c == kMarkClose) {
        if (type == 2 || type == 4) {
          ++k;
          insert = false;
          written = false;
        }
      } else if (c == kMarkAlone) {
        for (int passed = 0; passed < 2 && k < items.size() && items[k].type >= 1 && items[k].type <= 4; ++passed) {
          ++k;
          insert = false;
        }
        written = false;
      }
      ++i;
    }
  }
  // Text nodes that no run reached are emptied; it, ph and sub keep their native code.
  for (size_t m = k; m < items.size(); ++m)
    if (items[m].type == 5) EmitRun(m + 1, u"", 0, false);
  Reset();
  document = nullptr;
  seg = nullptr;
  return S_OK;
}

}  // namespace tmx
