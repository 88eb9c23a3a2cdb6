// The raw-text walker and the unit pass of TTX documents.
#include "walkers.h"

#include <cstring>
#include <utility>
#include "objects/alloc.h"

// On true the caller owns one reference to *element and must release it. On false *element is
// null, so an early return leaks nothing.
bool NodeName(INode *node, IQVXmlNode **element, WCHAR (&name)[256]) {
  *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(element))) || !*element) {
    *element = nullptr;
    return false;
  }
  ULONG size = 256;
  name[0] = 0;
  if (FAILED((*element)->GetName(name, &size))) {
    (*element)->Release();
    *element = nullptr;
    return false;
  }
  // Terminates the buffer whatever GetName wrote, because the callers compare the name as a
  // null-terminated string.
  name[255] = 0;
  return true;
}

HRESULT bNodeWalk::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Only S_OK with a non-null buffer counts as text; any other result returns false and leaves out
// as it was. An empty but non-null text still returns true.
bool ReadText(IQVXmlNode *node, IMalloc *heap, std::u16string &out) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (node->GetText(heap, &text, &length) != S_OK || !text) return false;
  out.assign(text, length);
  heap->Free(text);
  return true;
}

namespace {
bool Is(const WCHAR *name, const char16_t *word) { return std::u16string_view(name) == word; }
}  // namespace

// ---- CWalkGetRawData ----------------------------------------------------------------

CWalkGetRawData::CWalkGetRawData(IMalloc *a) : allocator(a) { allocator->AddRef(); }
CWalkGetRawData::~CWalkGetRawData() { allocator->Release(); }

// The mark is inherited through the stack: a node starts from its parent's mark, and ut adds
// 0x20000 for itself and what lies below it. Each character gets one mark, so text and marks stay
// the same length. "ab" outside a ut followed by "<x>" inside one gives 0, 0 and then 0x20000
// three times.
HRESULT CWalkGetRawData::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  if (!NodeName(node, &element, name)) return E_FAIL;
  DWORD attribute = stack.back();
  if (Is(name, u"ut")) attribute |= 0x20000;
  std::u16string own;
  if (ReadText(element, allocator, own)) {
    text += own;
    marks.insert(marks.end(), own.size(), attribute);
  }
  element->Release();
  stack.push_back(attribute);
  return 0;
}

HRESULT CWalkGetRawData::Leave(INode *) {
  // The bottom entry stays, since Enter reads stack.back() without checking for an empty stack.
  if (stack.size() > 1) stack.pop_back();
  return 0;
}

// The out parameters are written only on success, and the caller then frees both buffers through
// the allocator given to the constructor. State is reset first, so one walker can serve several
// nodes. For "abc" the text buffer holds 4 characters with the terminator and the mark buffer 7
// entries, the last four zero.
HRESULT CWalkGetRawData::Extract(IQVXmlNode *node, WCHAR **outText, DWORD **outMarks, ULONG *length) {
  if (!node || !outText || !outMarks || !length) return E_FAIL;
  text.clear();
  marks.clear();
  stack.assign(1, 0);
  if (FAILED(node->Walk(this))) return E_FAIL;
  size_t count = text.size();
  auto *t = static_cast<WCHAR *>(allocator->Alloc((count + 1) * sizeof(WCHAR)));
  auto *m = static_cast<DWORD *>(allocator->Alloc((count + 4) * sizeof(DWORD)));
  if (!t || !m) {
    allocator->Free(t);
    allocator->Free(m);
    return E_OUTOFMEMORY;
  }
  std::memcpy(t, text.data(), count * sizeof(WCHAR));
  t[count] = 0;
  std::memset(m, 0, (count + 4) * sizeof(DWORD));
  // An empty vector may return a null data pointer, which memcpy must not be given.
  if (count) std::memcpy(m, marks.data(), count * sizeof(DWORD));
  *outText = t;
  *outMarks = m;
  *length = static_cast<ULONG>(count);
  return S_OK;
}

// ---- CWalkBuildArray ------------------------------------------------------------------

CWalkBuildArray::CWalkBuildArray(tStrPool<WCHAR> *p) : pool(p), heap(new iMallocHeap), states{kStart} {}

void CWalkBuildArray::ReleaseAll(std::vector<IQVXmlNode *> &nodes) {
  for (IQVXmlNode *&node : nodes) ReleaseAndNull(node);
}

CWalkBuildArray::~CWalkBuildArray() {
  ReleaseAndNull(unit);
  ReleaseAll(units);
  ReleaseAll(sources);
  ReleaseAll(targets);
  heap->Release();
}

// Keeps text found directly in Raw or in a df below it, but only while no unit is open. Trailing
// CR, LF and spaces are cut and leading ones stay: "Hello \r\n" is stored as "Hello", and a
// stretch of nothing but these characters is dropped. The entry records n, the number of units
// completed before it.
void CWalkBuildArray::Collect(IQVXmlNode *node, State state) {
  if ((state != kRaw && state != kRawDf) || unit) return;
  std::u16string text;
  if (!ReadText(node, heap, text)) return;
  size_t end = text.size();
  while (end && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
  if (!end) return;
  // The pool's pointer is stored because text is gone when this call returns.
  const WCHAR *kept = pool->AddN(text.data(), static_cast<int>(end));
  if (kept) missing.push_back(MISSINGSEG{kept, static_cast<uint32_t>(n), line, column});
}

// unitState is the Tu's entry on the state stack and moves from kUnit to kUnitFirst to kUnitDone.
// The first Tuv fills slot n as source, the second fills it as target and counts the unit; later
// ones are ignored. The column advances by 6 per Tuv, stored or not: starting from c, the two keys
// of a unit get c+3 and c+9.
void CWalkBuildArray::RecordTuv(IQVXmlNode *tuv, State &unitState) {
  column += 3;
  bool rejected = false;
  WCHAR *style = nullptr;
  ULONG length = 0;
  if (tuv->GetAttribute(u"Style", heap, &style, &length) == S_OK && style) {
    rejected = std::u16string_view(style, length) == u"external";
    heap->Free(style);
  }
  if (unitState == kUnit) {
    if (rejected) {
      // An external first Tuv drops the whole unit: n stays, and a following Tuv finds kUnitDone
      // and is not stored.
      unitState = kUnitDone;
    } else {
      // The five arrays grow together in steps of 256, so one size check covers them: n = 0 makes
      // 256 slots, n = 256 makes 512.
      if (n >= sources.size()) {
        size_t grown = n + 256;
        units.resize(grown, nullptr);
        sources.resize(grown, nullptr);
        targets.resize(grown, nullptr);
        sourceKeys.resize(grown, TAGEDPOS{});
        targetKeys.resize(grown, TAGEDPOS{});
      }
      // Slot n can still hold references from an earlier unit that had a source but no second Tuv,
      // as such a unit does not advance n.
      ReleaseAndNull(units[n]);
      ReleaseAndNull(sources[n]);
      ReleaseAndNull(targets[n]);
      if (unit) {
        unit->AddRef();
        units[n] = unit;
      }
      tuv->AddRef();
      sources[n] = tuv;
      sourceKeys[n] = TAGEDPOS{line, column};
      unitState = kUnitFirst;
    }
  } else if (unitState == kUnitFirst) {
    // A rejected target still counts the unit, without its source.
    if (rejected) ReleaseAndNull(sources[n]);
    tuv->AddRef();
    targets[n] = tuv;
    targetKeys[n] = TAGEDPOS{line, column};
    ++n;
    unitState = kUnitDone;
  }
  column += 3;
}

// Follows the nesting from the root through TRADOStag, Body and Raw to Tu and Tuv; a name counts
// only in the state where it is expected. A ut in Raw gets a state of its own, which keeps its
// content out of the unsegmented text.
HRESULT CWalkBuildArray::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  if (!NodeName(node, &element, name)) return E_FAIL;
  State here = states.back();
  State next = kStart;
  bool known = true;
  if (Is(name, u"$") || (!name[0] && here == kStart)) {  // a document made in memory has a nameless root
    next = kRoot;
  } else if (Is(name, u"TRADOStag") && (here == kRoot || here == kStart)) {
    next = kTag;
  } else if (Is(name, u"Body") && here == kTag) {
    next = kBody;
  } else if (Is(name, u"Raw") && here == kBody) {
    next = kRaw;
  } else if (Is(name, u"df") && here == kRaw) {
    next = kRawDf;
  } else if (Is(name, u"ut") && (here == kRaw || here == kRawDf)) {
    next = kTagInRaw;
  } else if (Is(name, u"Tu") && (here == kRaw || here == kRawDf)) {
    next = kUnit;
  } else if (Is(name, u"Tuv") && (here == kUnit || here == kUnitFirst || here == kUnitDone)) {
    next = kInTuv;
  } else {
    known = false;
  }
  if (!known) {
    // Nodes with other names, or in an unexpected place, offer their own text under the parent's
    // state. No state is pushed here, so the stack stays level only if no Leave follows a return
    // of 1.
    Collect(element, here);
    element->Release();
    return 1;
  }
  if (next == kUnit) {
    element->AddRef();
    ReleaseAndNull(unit);
    unit = element;
  }
  // Must run before the push: it changes the enclosing Tu's entry through a reference that
  // push_back could invalidate.
  if (next == kInTuv) RecordTuv(element, states.back());
  states.push_back(next);
  Collect(element, next);
  element->Release();
  return 0;
}

HRESULT CWalkBuildArray::Leave(INode *node) {
  if (states.size() > 1) {
    State left = states.back();
    states.pop_back();
    // RecordTuv may have moved the unit's entry on, so any of the three unit states marks the end
    // of the Tu. Releasing unit here lets Collect take text again.
    if (left == kUnit || left == kUnitFirst || left == kUnitDone) ReleaseAndNull(unit);
  }
  (void)node;
  return 0;
}

// Passes the node references to the caller. The swapped-in old contents are cleared without a
// Release, so the caller must have released any nodes its vectors held. With 300 complete units
// the arrays shrink from 512 slots to 300.
void CWalkBuildArray::TakeArrays(std::vector<IQVXmlNode *> &outUnits, std::vector<IQVXmlNode *> &outSources,
                                 std::vector<IQVXmlNode *> &outTargets, std::vector<TAGEDPOS> &outSourceKeys,
                                 std::vector<TAGEDPOS> &outTargetKeys, std::vector<MISSINGSEG> &outMissing) {
  // Entries past n belong to a unit that was never completed.
  auto cut = [&](std::vector<IQVXmlNode *> &nodes) {
    for (size_t k = n; k < nodes.size(); ++k) ReleaseAndNull(nodes[k]);
    nodes.resize(n);
  };
  cut(units);
  cut(sources);
  cut(targets);
  sourceKeys.resize(n);
  targetKeys.resize(n);
  outUnits.swap(units);
  outSources.swap(sources);
  outTargets.swap(targets);
  outSourceKeys.swap(sourceKeys);
  outTargetKeys.swap(targetKeys);
  outMissing.swap(missing);
  units.clear();
  sources.clear();
  targets.clear();
  missing.clear();
  n = 0;
}

// ---- CWalkReplace ---------------------------------------------------------------------

CWalkReplace::CWalkReplace() : heap(new iMallocHeap) {}
CWalkReplace::~CWalkReplace() { heap->Release(); }

// Node texts count as one continuous string, and the range from..to may span several nodes. The
// first overlapped node receives the replacement, and later ones only lose their share. Replacing
// 4 to 8 by "XY" in "Hello " and "world" gives "HellXY" and "rld".
HRESULT CWalkReplace::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  if (!NodeName(node, &element, name)) return E_FAIL;
  std::u16string text;
  if (ReadText(element, heap, text)) {
    ULONG length = static_cast<ULONG>(text.size());
    if (to > position && from < position + length) {
      ULONG first = (from > position ? from : position) - position;
      ULONG last = (to < position + length ? to : position + length) - position;
      if (first < last) {
        std::u16string changed = text.substr(0, first);
        if (placed < replacement.size()) changed += replacement.substr(placed);
        changed += text.substr(last);
        // Marks the replacement as used, so the next overlapped node does not insert it again.
        placed = static_cast<ULONG>(replacement.size());
        element->SetText(changed.c_str(), static_cast<int>(changed.size()));
      }
    }
    // Advances by the old length, because from and to refer to the text before the change.
    position += length;
  }
  element->Release();
  return position >= to ? 1 : 0;
}

// The end position is exclusive, and a null text deletes the range.
HRESULT CWalkReplace::Replace(IQVXmlNode *node, ULONG start, ULONG end, const WCHAR *text) {
  if (!node) return E_FAIL;
  position = placed = 0;
  from = start;
  to = end;
  replacement = text ? text : u"";
  return node->Walk(this);
}

// ---- FindNodeByPath ---------------------------------------------------------------------

namespace {
class iWalkFindNode final : public bNodeWalk {
 public:
  // Works on copies, since the search counts the occurrences down and the caller's path must stay
  // unchanged.
  iWalkFindNode(const NODE_PATH *path, ULONG count) : steps(path, path + count) {
    for (NODE_PATH &step : steps) names.emplace_back(step.name ? step.name : u"");
  }
  ~iWalkFindNode() override { ReleaseAndNull(found); }
  HRESULT Enter(INode *node) override {
    if (found) return 1;
    IQVXmlNode *element;
    WCHAR name[256];
    if (!NodeName(node, &element, name)) return E_FAIL;
    // The start node itself is not compared; the first step applies to its children.
    if (depth < 1) {
      ++depth;
      element->Release();
      return 0;
    }
    size_t i = depth - 1;
    // Occurrences count from 0: with occurrence 1 the first node of that name lowers it to 0 and
    // is skipped, and the second matches.
    if (i >= steps.size() || names[i] != name || steps[i].occurrence > 0) {
      if (i < steps.size() && names[i] == name) --steps[i].occurrence;
      element->Release();
      return 1;
    }
    if (i + 1 == steps.size()) {
      // The reference from NodeName is kept here, not released; Take passes it on, or the
      // destructor releases it.
      found = element;
      return 1;
    }
    element->Release();
    ++depth;
    return 0;
  }
  HRESULT Leave(INode *) override {
    if (depth) --depth;
    return 0;
  }
  IQVXmlNode *Take() { return std::exchange(found, nullptr); }

 private:
  std::vector<NODE_PATH> steps;
  std::vector<std::u16string> names;
  size_t depth = 0;
  IQVXmlNode *found = nullptr;
};
}  // namespace

// An empty path and a path without a match both give E_NOINTERFACE with *out null. On S_OK the
// caller owns the reference.
HRESULT FindNodeByPath(IQVXmlNode *start, const NODE_PATH *steps, ULONG count, IQVXmlNode **out) {
  if (!start || !out) return E_POINTER;
  *out = nullptr;
  if (!steps || !count) return E_NOINTERFACE;
  auto *walker = new iWalkFindNode(steps, count);
  start->Walk(walker);
  *out = walker->Take();
  walker->Release();
  return *out ? S_OK : E_NOINTERFACE;
}
