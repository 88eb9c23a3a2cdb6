// SDL inline tags: the tag definitions of the file headers, the tag texts the editor
// gets for g and x marks, and the check of a segment's tags by their markup.
#include "sdlfilter.h"

#include <string_view>
#include "objects/guarded.h"
#include "xmlfile.h"

// Reads xliff / file / header / tag-defs / tag in every file element, once per open
// document, into the definitions of the first tag of each id.
class CWalkTagDefs final : public bUnk, public INodeWalk {
 public:
  explicit CWalkTagDefs(CSdlTagDefs &out) : defs(out) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The walk takes an INodeWalk, so the pointer handed out has to be that base's; every other
    // interface is left to bUnk.
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The node the walk starts from is taken without a look at its name and stands for level 0.
    // From then on a level is pushed only where the answer is 0, so levels stays right only while
    // Leave comes for those nodes and not for the ones answered with 1.
    if (levels.empty()) {
      levels.push_back(0);
      return 0;
    }
    IQVXmlNode *x = nullptr;
    if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
    HRESULT answer = EnterElement(x);
    x->Release();
    return answer;
  }
  HRESULT Leave(INode *) override {
    if (!levels.empty()) levels.pop_back();
    // The children of a tag push no level and are answered with 1, so current holds until the tag
    // itself is left.
    current = nullptr;
    return 0;
  }

 private:
  // Levels: 0 document, 1 xliff, 2 file, 3 header, 4 tag-defs, 5 a tag being read.
  HRESULT EnterElement(IQVXmlNode *x) {
    WCHAR name[256];
    ULONG size = 256;
    if (FAILED(x->GetName(name, &size))) return 1;
    name[255] = 0;
    std::u16string_view n(name);
    int level = levels.back();
    static constexpr const char16_t *kPath[] = {u"xliff", u"file", u"header", u"tag-defs"};
    // The level picks the one name allowed next: at level 1 only file goes on, at level 3 only
    // tag-defs. Leaving a file drops back to level 1, so the next file is read the same way into
    // the same map.
    if (level < 4) {
      if (n != kPath[level]) return 1;
      levels.push_back(level + 1);
      return 0;
    }
    if (level == 4) {
      std::u16string id;
      if (n != u"tag" || !ReadAttribute(x, u"id", &heap, id)) return 1;
      // try_emplace leaves an existing entry alone, and the answer 1 keeps this tag's children
      // out. If two files both define id 5, the first one's markup stays whole and nothing of the
      // second mixes in.
      auto [entry, added] = defs.definitions.try_emplace(id);
      if (!added) return 1;
      // The pointer stays valid while later tags are added, because an unordered_map does not move
      // its elements when it grows.
      current = &entry->second;
      levels.push_back(5);
      return 0;
    }
    std::u16string *slot = !current           ? nullptr
                           : n == u"bpt"      ? &current->start
                           : n == u"ept"      ? &current->end
                           : n == u"ph"       ? &current->placeholder
                                              : nullptr;
    if (slot) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      // Emptied before the read, so a second bpt replaces the first instead of adding to it, and
      // one whose text cannot be read leaves the start empty.
      slot->clear();
      if (x->GetText(&heap, &text, &length) == S_OK && text) {
        slot->assign(text, length);
        heap.Free(text);
      }
    }
    return 1;
  }

  CSdlTagDefs &defs;
  CSdlTagDefs::DEFINITION *current = nullptr;
  std::vector<int> levels;
  iMallocHeap heap;
};

void CSdlTagDefs::Build(IQVXmlDocument *document) {
  // Cleared before the checks, so a missing document or root leaves no definitions of an earlier
  // file behind.
  definitions.clear();
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return;
  auto *walker = new CWalkTagDefs(*this);
  root->Walk(walker);
  walker->Release();
  root->Release();
}

std::u16string CSdlTagDefs::Resolve(int kind, WCHAR mark, const std::u16string &id) const {
  // An unknown id and a known id without this kind of child both give an empty text; the caller
  // cannot tell them apart.
  auto found = definitions.find(id);
  if (found == definitions.end()) return {};
  if (kind == kPlaceholder) return found->second.placeholder;
  if (kind != kPaired) return {};
  if (mark == kMarkOpen || mark == kMarkAlone) return found->second.start;
  if (mark == kMarkClose) return found->second.end;
  return {};
}

bool CSdlTagDefs::ResolveReference(const std::u16string &name, const std::u16string &id, std::u16string &out) const {
  if (name == u"x")
    out = Resolve(kPlaceholder, kMarkAlone, id);
  else if (name == u"g")
    out = Resolve(kPaired, kMarkAlone, id);
  else
    return false;
  // True says that the name was x or g, not that the id is defined: an undefined id gives true
  // with an empty out. On false, out keeps what it held.
  return true;
}

// ---- tag texts -------------------------------------------------------------------------

HRESULT iQVSdlXliffFilter::SdlTag(int side, ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                  WCHAR **text, ULONG *textLength) {
  if (!allocator || !text || !textLength) return E_POINTER;
  *text = nullptr;
  *textLength = 0;
  return Guarded([&]() -> HRESULT {
    if (index >= Segments().Count()) return E_NOTIMPL;
    auto *walker = new CWalkGetTag(position, length, Heap());
    walker->SetFlags(walkFlags);
    IQVXmlNode *element = nullptr;
    WCHAR mark = 0;
    HRESULT hr = walker->Locate(side == 0 ? Segments().sources[index] : Segments().targets[index], &element, &mark);
    walker->Release();
    if (FAILED(hr)) return E_FAIL;
    WCHAR name[256];
    ULONG size = 256;
    std::u16string id;
    int kind = 0;
    // kind stays 0 when there is no mark or the element is neither g nor x, and the call then ends
    // in E_FAIL. The element is released only after both its name and its id have been read.
    if (mark && SUCCEEDED(element->GetName(name, &size))) {
      name[255] = 0;
      std::u16string_view n(name);
      kind = n == u"g" ? CSdlTagDefs::kPaired : n == u"x" ? CSdlTagDefs::kPlaceholder : 0;
    }
    bool known = kind && ReadAttribute(element, u"id", Heap(), id);
    element->Release();
    if (!known) return E_FAIL;
    // A g or x whose id has no definition is no failure: its markup is empty and the length 0.
    std::u16string markup = tagDefs.Resolve(kind, kind == CSdlTagDefs::kPaired ? mark : kMarkAlone, id);
    hr = CopyOutText(allocator, markup, text);
    if (SUCCEEDED(hr)) *textLength = static_cast<ULONG>(markup.size());
    return hr;
  });
}

HRESULT iQVSdlXliffFilter::GetSourceTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                        WCHAR **text, ULONG *textLength) {
  return SdlTag(0, index, position, length, allocator, text, textLength);
}

HRESULT iQVSdlXliffFilter::GetTargetTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                        WCHAR **text, ULONG *textLength) {
  return SdlTag(1, index, position, length, allocator, text, textLength);
}

// ---- the tag check ---------------------------------------------------------------------

// Tags are compared by position and by their markup: two ids with the same markup are
// the same tag; a tag without a definition counts with empty markup.
void iQVSdlXliffFilter::CheckSegmentReferences(IErrorList *list, ULONG segment, bool oneError) {
  if (!list || !errorList || segment >= Segments().Count()) return;
  std::vector<REFERENCE> s = CollectReferences(Segments().sources[segment], Heap());
  std::vector<REFERENCE> t = CollectReferences(Segments().targets[segment], Heap());
  // An untranslated target lacks its translation, not its tags.
  if (!s.empty() && t.empty() && !SideHasText(Segments().targets[segment])) return;
  std::u16string a, b;
  // If the target has the source's two tags in swapped order, both positions differ and give two
  // findings, unless the two tags share their markup. A pair in which either element is not x or g
  // is passed over.
  for (size_t p = 0; p < s.size() && p < t.size(); ++p) {
    if (!tagDefs.ResolveReference(s[p].name, s[p].id, a) || !tagDefs.ResolveReference(t[p].name, t[p].id, b))
      continue;
    if (a != b) {
      ReportTagMismatch(segment, a, b);
      if (oneError) return;
    }
  }
  // Only one of this loop and the next has anything to do. With 3 source tags and 1 target tag,
  // positions 1 and 2, counted from 0, are reported here.
  for (size_t p = t.size(); p < s.size(); ++p) {
    if (!tagDefs.ResolveReference(s[p].name, s[p].id, a)) continue;
    ReportUnmatchedTag(segment, a);
    if (oneError) return;
  }
  for (size_t p = s.size(); p < t.size(); ++p)
    if (tagDefs.ResolveReference(t[p].name, t[p].id, b)) ReportUnmatchedTag(segment, b);
}

void iQVSdlXliffFilter::ReportTagMismatch(ULONG segment, const std::u16string &source, const std::u16string &target) {
  ReportFinding(segment, u"2.2.1.3", Text(1020), source + u" \u2260 " + target);
}

void iQVSdlXliffFilter::ReportUnmatchedTag(ULONG segment, const std::u16string &text) {
  ReportFinding(segment, u"2.2.1.4", Text(1017), text);
}
