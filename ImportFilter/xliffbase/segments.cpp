// The XLIFF segment arrays and the walk that fills them.
#include "segments.h"

#include <string_view>

namespace {
bool Is(const WCHAR *name, const char16_t *word) { return std::u16string_view(name) == word; }

// Changes only A to Z, in place, so the length stays the same.
void LowerInPlace(WCHAR *text) {
  for (; *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<WCHAR>(*text + 32);
}

// Only text is folded, so word must be given in lower case. Both strings have to end together:
// "NO" equals "no", but "none" does not.
bool EqualsNoCase(const WCHAR *text, const char16_t *word) {
  for (; *text && *word; ++text, ++word) {
    WCHAR c = *text >= 'A' && *text <= 'Z' ? static_cast<WCHAR>(*text + 32) : *text;
    if (c != *word) return false;
  }
  return !*text && !*word;
}
}  // namespace

// ---- CSegmentDataXLF -----------------------------------------------------------------

void CSegmentDataXLF::Grow(size_t n, const WCHAR *sourceLanguage, const WCHAR *targetLanguage) {
  // The five arrays run in parallel and must keep one length, so they are resized only together. A
  // smaller n changes nothing; Shrink is the way down.
  if (n <= units.size()) return;
  if (units.capacity() < n) {
    // The spare room keeps a unit-by-unit walk from reallocating each time: n = 1 reserves 258
    // entries, and n = 259 then reserves 774. All five are reserved before the first resize, so a
    // failed reservation leaves the lengths as they were.
    size_t reserve = 2 * n + 256;
    for (auto *nodes : {&sources, &targets, &units}) nodes->reserve(reserve);
    sourceLanguages.reserve(reserve);
    targetLanguages.reserve(reserve);
  }
  sources.resize(n, nullptr);
  targets.resize(n, nullptr);
  units.resize(n, nullptr);
  // The languages given apply only to the entries added; existing ones keep theirs.
  sourceLanguages.resize(n, sourceLanguage ? sourceLanguage : u"");
  targetLanguages.resize(n, targetLanguage ? targetLanguage : u"");
}

void CSegmentDataXLF::Shrink(size_t n) {
  if (n >= units.size()) return;
  for (auto *nodes : {&sources, &targets, &units}) {
    // The arrays own one reference per node, which must be given back before the entries vanish.
    // The language arrays hold plain pointers and need no release.
    for (size_t i = n; i < nodes->size(); ++i)
      if ((*nodes)[i]) (*nodes)[i]->Release();
    nodes->resize(n);
  }
  sourceLanguages.resize(n);
  targetLanguages.resize(n);
}

void CSegmentDataXLF::Empty() {
  for (auto *nodes : {&sources, &targets, &units}) {
    for (IQVXmlNode *node : *nodes)
      if (node) node->Release();
    nodes->clear();
  }
  sourceLanguages.clear();
  targetLanguages.clear();
  definitions = false;
}

void CSegmentDataXLF::TakeOver(CSegmentDataXLF &other) {
  // The own nodes are released first. The swaps then move the references without touching their
  // counts and leave other with the empty arrays.
  Empty();
  sources.swap(other.sources);
  targets.swap(other.targets);
  units.swap(other.units);
  sourceLanguages.swap(other.sourceLanguages);
  targetLanguages.swap(other.targetLanguages);
  definitions = other.definitions;
  other.definitions = false;
}

void CSegmentDataXLF::SetNode(std::vector<IQVXmlNode *> &nodes, size_t index, IQVXmlNode *node) {
  if (index >= nodes.size()) return;
  // The new node is referenced before the old one is released, so setting the same node again
  // cannot destroy it in between. Null just clears the entry.
  if (node) node->AddRef();
  if (nodes[index]) nodes[index]->Release();
  nodes[index] = node;
}

// ---- CWalkSchemaXLF ------------------------------------------------------------------

bool CWalkSchemaXLF::EnterName(const WCHAR *n) {
  switch (state) {
    case kOutside:
      if (Is(n, u"xliff")) return state = kXliff, true;
      return false;
    case kXliff:
      if (Is(n, u"file")) return state = kFile, true;
      return false;
    case kFile:
      if (Is(n, u"body")) return state = kBody, true;
      return false;
    case kBody:
      if (Is(n, u"trans-unit")) return state = kUnit, segDefs = 0, true;
      if (Is(n, u"group")) return state = kGroup, groupDepth = 1, true;
      return false;
    case kGroup:
      if (Is(n, u"trans-unit")) return state = kGroupUnit, segDefs = 0, true;
      // Groups nest to any depth; a count, not a stack, keeps the walk's own state flat.
      if (Is(n, u"group")) return ++groupDepth, true;
      return false;
    case kUnit:
    case kGroupUnit: {
      bool grouped = state == kGroupUnit;
      if (Is(n, u"source")) return state = grouped ? kGroupSource : kSource, true;
      if (Is(n, u"target")) return state = grouped ? kGroupTarget : kTarget, true;
      if (Is(n, u"seg-source")) return state = grouped ? kGroupSegSource : kSegSource, true;
      // The element is only noted, not entered, so it needs no state of its own and no matching
      // LeaveName.
      if (Is(n, u"sdl:seg-defs")) segDefs = 1, anySegDefs = true;
      return false;
    }
    default: return false;
  }
}

// Undoes one successful EnterName by going from the state to its parent, without looking at a
// name. It must therefore run once for each name that was accepted.
void CWalkSchemaXLF::LeaveName() {
  switch (state) {
    case kXliff: state = kOutside; break;
    case kFile: state = kXliff; break;
    case kBody: state = kFile; break;
    case kGroup:
      // Only the outermost group leads back to the body: with two nested groups the first leave
      // takes the depth from 2 to 1 and the state stays in the group.
      if (--groupDepth > 0) break;
      groupDepth = 0;
      state = kBody;
      segDefs = 0;
      break;
    case kUnit:
      state = kBody;
      segDefs = 0;
      break;
    case kGroupUnit: state = kGroup; break;
    case kSource:
    case kTarget:
    case kSegSource: state = kUnit; break;
    case kGroupSource:
    case kGroupTarget:
    case kGroupSegSource: state = kGroupUnit; break;
    default: break;
  }
}

// ---- CWalkBuildArray -----------------------------------------------------------------

CWalkBuildArray::CWalkBuildArray(DWORD walkMode, tStrPool<WCHAR> *textSet)
    : mode(walkMode), texts(textSet), heap(new iMallocHeap), fileSource(u""), fileTarget(u"") {}

CWalkBuildArray::~CWalkBuildArray() { heap->Release(); }

bool CWalkBuildArray::ReadName(IQVXmlNode *node) {
  ULONG size = 256;
  name[0] = 0;
  if (FAILED(node->GetName(name, &size))) return false;
  name[255] = 0;
  // A name starting with '$' changes no state. Enter and Leave both apply this test, so such a
  // node is left out on both sides and the state stays balanced.
  return name[0] != '$';
}

// The attribute's text as a pooled copy; "" when absent.
const WCHAR *CWalkBuildArray::Attribute(IQVXmlNode *node, const WCHAR *attribute, bool *present) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (present) *present = false;
  // present tells a missing attribute from an empty one, as both give "". The text returned lives
  // in the pool, so the heap's copy can be freed at once.
  if (node->GetAttribute(attribute, heap, &value, &length) != S_OK || !value) return texts->Add(u"");
  const WCHAR *kept = texts->AddN(value, static_cast<int>(length));
  heap->Free(value);
  if (present) *present = true;
  return kept ? kept : texts->Add(u"");
}

HRESULT CWalkBuildArray::EnterElement(IQVXmlNode *node) {
  if (!ReadName(node)) return 0;
  LowerInPlace(name);
  // EnterName moves the state first, so the tests below ask about the element just entered, not
  // its parent.
  if (!EnterName(name)) return 1;
  if (InSource()) {
    SourceStep(node);
  } else if (InTarget()) {
    TargetStep(node);
  } else if (InSegSource()) {
    if (!(unitFlags & kNotTranslatable)) {
      // The flag must be set after SourceStep, which does nothing once it is set. The seg-source
      // thus replaces a source seen before it, and a source that comes later is ignored.
      SourceStep(node);
      unitFlags |= kSegSourceSeen;
    }
  } else if (InUnit()) {
    StartUnit(node);
  } else if (InFile()) {
    fileSource = Attribute(node, u"source-language");
    fileTarget = Attribute(node, u"target-language");
  }
  return 0;
}

HRESULT CWalkBuildArray::LeaveElement(IQVXmlNode *node) {
  if (!ReadName(node)) return 0;
  // The unit is finished while the state still says unit; after LeaveName the test would be false.
  if (InUnit()) FinishUnit(node);
  LeaveName();
  return 0;
}

void CWalkBuildArray::StartUnit(IQVXmlNode *unit) {
  unitFlags = sides = 0;
  // The unit works on entry running, which counts as taken only when FinishUnit moves running on.
  // A dropped unit leaves the same entry to the next one.
  Grow(running + 1, fileSource, fileTarget);
  if (mode & kHonourTranslate) {
    bool present = false;
    const WCHAR *translate = Attribute(unit, u"translate", &present);
    // With this flag SideStep stores nothing, so the unit ends with no side seen and is dropped.
    if (present && EqualsNoCase(translate, u"no")) unitFlags |= kNotTranslatable;
  }
}

void CWalkBuildArray::SourceStep(IQVXmlNode *node) {
  if (unitFlags & kSegSourceSeen) return;
  SideStep(node, sources, sourceLanguages, kSourceSeen);
}

void CWalkBuildArray::TargetStep(IQVXmlNode *node) { SideStep(node, targets, targetLanguages, kTargetSeen); }

void CWalkBuildArray::SideStep(IQVXmlNode *node, std::vector<IQVXmlNode *> &nodes,
                               std::vector<const WCHAR *> &languages, DWORD seen) {
  if (unitFlags & kNotTranslatable) return;
  Grow(running + 1, fileSource, fileTarget);
  SetNode(nodes, running, node);
  bool present = false;
  const WCHAR *language = Attribute(node, u"xml:lang", &present);
  // An xml:lang on the element itself overrides the entry's language; without one the entry keeps
  // what it has.
  if (present) languages[running] = language;
  sides |= seen;
}

void CWalkBuildArray::FinishUnit(IQVXmlNode *unit) {
  // One side is enough to keep a unit, so an entry may have a null source or target.
  bool keep = (sides & (kSourceSeen | kTargetSeen)) != 0;
  if ((mode & kOnlySegDefs) && !UnitHasSegDefs()) keep = false;
  if (!keep) {
    // The entry is used by the next unit: its nodes go now.
    if (running < Count()) {
      // Otherwise a following unit with only a target would keep the dropped unit's source.
      SetNode(sources, running, nullptr);
      SetNode(targets, running, nullptr);
      SetNode(units, running, nullptr);
    }
  } else if (unitFlags & kSegSourceSeen) {
    SplitUnit(unit);
  } else {
    SetNode(units, running, unit);
    ++running;
  }
  unitFlags = sides = 0;
}

// Makes one entry per pair of mrk elements with the same mid. Pairs follow the source's order and
// each target mark is used once. Source mids 1, 2, 3 against target mids 3, 1 give the pairs 1 and
// 3: two entries, and running rises by 2. Mark 2 has no partner and gets no entry.
void CWalkBuildArray::SplitUnit(IQVXmlNode *unit) {
  IQVXmlNode *source = sources[running], *target = targets[running];
  std::vector<std::pair<IQVXmlNode *, IQVXmlNode *>> pairs;
  CWalkMulti *sourceMarks = nullptr, *targetMarks = nullptr;
  if (source && target) {
    sourceMarks = new CWalkMulti(texts, heap);
    targetMarks = new CWalkMulti(texts, heap);
    source->Walk(sourceMarks);
    target->Walk(targetMarks);
    const auto &from = sourceMarks->Items();
    const auto &to = targetMarks->Items();
    std::vector<bool> taken(to.size(), false);
    for (const CWalkMulti::MRK &mark : from) {
      for (size_t j = 0; j < to.size(); ++j) {
        if (taken[j] || std::u16string_view(to[j].mid) != mark.mid) continue;
        taken[j] = true;
        pairs.emplace_back(mark.node, to[j].node);
        break;
      }
    }
  }
  // With a side missing or no mid in common, the unit stays whole as a single entry with the nodes
  // it already has.
  if (pairs.empty()) {
    SetNode(units, running, unit);
    ++running;
  } else {
    size_t i = running;
    Grow(i + pairs.size(), sourceLanguages[i], targetLanguages[i]);
    for (size_t j = 0; j < pairs.size(); ++j) {
      // Grow gives languages only to entries it adds, and some of these may exist already, so the
      // unit's languages are copied to each one.
      sourceLanguages[i + j] = sourceLanguages[i];
      targetLanguages[i + j] = targetLanguages[i];
      SetNode(units, i + j, unit);
      SetNode(sources, i + j, pairs[j].first);
      SetNode(targets, i + j, pairs[j].second);
    }
    running = i + pairs.size();
  }
  // The walkers hold the references to the marks, so they are released only after SetNode has
  // taken its own.
  if (sourceMarks) sourceMarks->Release();
  if (targetMarks) targetMarks->Release();
  // Entries grown past the kept ones (none here) stay for the next unit.
}

// ---- CWalkMulti -----------------------------------------------------------------------

CWalkMulti::CWalkMulti(tStrPool<WCHAR> *textSet, IMalloc *heap) : texts(textSet), allocator(heap) {
  // The heap is shared with the walk that made this one, so it is kept alive until the destructor.
  allocator->AddRef();
}

CWalkMulti::~CWalkMulti() {
  for (MRK &item : items) item.node->Release();
  allocator->Release();
}

HRESULT CWalkMulti::EnterElement(IQVXmlNode *node) {
  WCHAR name[256];
  ULONG size = 256;
  if (FAILED(node->GetName(name, &size))) return 1;
  name[255] = 0;
  if (Is(name, u"mrk")) {
    WCHAR *value = nullptr;
    ULONG length = 0;
    const WCHAR *mid = nullptr;
    if (node->GetAttribute(u"mid", allocator, &value, &length) == S_OK && value) {
      mid = texts->AddN(value, static_cast<int>(length));
      allocator->Free(value);
    }
    // The list owns a reference to each mark, which the destructor gives back. A mark without a
    // mid is stored with "", so it pairs only with another such mark.
    node->AddRef();
    items.push_back(MRK{node, mid ? mid : texts->Add(u"")});
    // A mark is not entered, so a mrk nested in another gives no item of its own.
    return 1;
  }
  // Only the side elements and g are searched, so a mark inside a g is found while one inside any
  // other inline element is not.
  if (Is(name, u"seg-source") || Is(name, u"source") || Is(name, u"target") || Is(name, u"g")) return 0;
  return 1;
}
