// Reference-tag validation: the inline elements that stand for tags of the original
// (g, x, bx, ex, it, ph with an "id") compared between source and target, and the
// findings the filter reports for them.
#include "xliffplugin.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include "objects/unk.h"

namespace {
struct REF_ITEM {
  WCHAR name[4];
  std::u16string id;
  // The memcmp compares all four units of the name, including the ones after its end. That works
  // because Enter starts from a zeroed item, so the unused tail is 0 on both sides.
  bool operator==(const REF_ITEM &other) const {
    return std::memcmp(name, other.name, sizeof name) == 0 && id == other.id;
  }
};

// The comparison is exact, and no accepted name is longer than two units. A longer name added here
// would also need a larger REF_ITEM::name and a higher copy limit in Enter.
bool IsReference(std::u16string_view name) {
  return name == u"g" || name == u"x" || name == u"bx" || name == u"ex" || name == u"it" || name == u"ph";
}

// Collects the references of one side; every node of the subtree is visited.
class iWalkReferences final : public bUnk, public INodeWalk {
 public:
  explicit iWalkReferences(IMalloc *allocator) : heap(allocator) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    // The walkers live on their caller's stack and are passed to Walk directly, so no interface is
    // handed out here.
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    IQVXmlNode *x = nullptr;
    // A node without the XML interface is passed over, yet 0 is answered so that the walk goes on.
    // On success x holds a reference, which the Release at the end gives back.
    if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 0;
    WCHAR name[32];
    ULONG size = 32;
    if (SUCCEEDED(x->GetName(name, &size)) && IsReference(name)) {
      WCHAR *value = nullptr;
      ULONG length = 0;
      // An element without an id is not collected on either side, so it can never lead to a
      // finding.
      if (x->GetAttribute(u"id", heap, &value, &length) == S_OK && value) {
        REF_ITEM item{};
        // At most three units are copied, which leaves the last one of the zeroed array as the
        // terminator that later uses of name as a string depend on.
        for (int i = 0; i < 3 && name[i]; ++i) item.name[i] = name[i];
        item.id.assign(value, length);
        heap->Free(value);
        items.push_back(std::move(item));
      }
    }
    x->Release();
    return 0;
  }
  HRESULT Leave(INode *) override { return 0; }
  std::vector<REF_ITEM> items;

 private:
  IMalloc *heap;
};

// The two numbers index the source and target lists, and -1 marks the side without a partner: {0,
// 2, -1} is source item 2 with no target, {0, -1, 1} is target item 1 with no source.
struct ASSIGNMENT {
  int kind;  // 0 unmatched, 2 moved
  LONG source, target;
};

// Each source item takes the first equal target item still free. inOrder is the target index
// expected next: a match exactly there advances it and leaves no record, a match elsewhere is
// recorded as moved. With source g1, x2 and target x2, g1, g1 is found at 1 while 0 is expected
// and gives {2, 0, 1}; x2 is then found at 0 and gives nothing, so the swap yields one record.
std::vector<ASSIGNMENT> Assign(const std::vector<REF_ITEM> &source, const std::vector<REF_ITEM> &target) {
  std::vector<ASSIGNMENT> records;
  // Keeps duplicates apart: two equal source items need two target items, and with only one there
  // the second source item is recorded as unmatched.
  std::vector<bool> used(target.size(), false);
  size_t inOrder = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    size_t j = 0;
    while (j < target.size() && (used[j] || !(target[j] == source[i]))) ++j;
    if (j == target.size()) {
      records.push_back({0, static_cast<LONG>(i), -1});
    } else if (j == inOrder) {
      used[j] = true;
      ++inOrder;
    } else {
      used[j] = true;
      records.push_back({2, static_cast<LONG>(i), static_cast<LONG>(j)});
    }
  }
  // Target items that no source item took are the extra ones; they follow all records of the
  // source side.
  for (size_t j = 0; j < target.size(); ++j)
    if (!used[j]) records.push_back({0, -1, static_cast<LONG>(j)});
  return records;
}

// Both pointers must be non-null, since they are appended as zero-terminated strings. For g and 1
// the result is <g id="1">.
std::u16string Quoted(const WCHAR *name, const WCHAR *id) {
  std::u16string detail = u"<";
  detail += name;
  detail += u" id=\"";
  detail += id;
  detail += u"\">";
  return detail;
}
}  // namespace

std::vector<bXLIFFImportPlugin::REFERENCE> bXLIFFImportPlugin::CollectReferences(IQVXmlNode *side,
                                                                               IMalloc *allocator) {
  std::vector<REFERENCE> out;
  // A missing side gives an empty list, the same answer as a side without references.
  if (!side) return out;
  iWalkReferences walker(allocator);
  side->Walk(&walker);
  for (const REF_ITEM &item : walker.items) out.push_back({item.name, item.id});
  return out;
}

void bXLIFFImportPlugin::CheckReferences(IErrorList *list, bool oneError) {
  // Starting from 0 makes the loop below do nothing if the call fails without setting a count.
  ULONG count = 0;
  static_cast<IImportFilter *>(this)->GetSegmentCount(&count);
  for (ULONG i = 0; i < count; ++i) CheckSegmentReferences(list, i, oneError);
}

void bXLIFFImportPlugin::CheckSegmentReferences(IErrorList *list, ULONG segment, bool oneError) {
  if (segment >= segments.Count()) return;
  iWalkReferences source(heap), target(heap);
  // A null node leaves its walker's list empty, so a segment without a target simply has no target
  // references.
  if (IQVXmlNode *node = segments.sources[segment]) node->Walk(&source);
  if (IQVXmlNode *node = segments.targets[segment]) node->Walk(&target);
  const auto &s = source.items;
  const auto &t = target.items;
  // An untranslated target (none, or one without text and references) lacks its
  // translation, not its tags: the empty target is the completeness check's finding.
  if (!s.empty() && t.empty() && !SideHasText(segments.targets[segment])) return;
  // This mode reports at most one finding per segment: different counts first, otherwise the first
  // position where the lists differ. Position matters here, so g1, x2 against x2, g1 is a mismatch
  // at index 0.
  if (oneError) {
    if (s.size() != t.size()) {
      ReportReferenceCount(list, segment, static_cast<ULONG>(s.size()), static_cast<ULONG>(t.size()));
      return;
    }
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == t[i]) continue;
      ReportReferenceMismatch(list, segment, s[i].name, s[i].id.c_str(), t[i].name, t[i].id.c_str());
      return;
    }
    return;
  }
  // The full mode reports every record, so one segment can give several findings. The index checks
  // keep a -1 from being used as a subscript.
  for (const ASSIGNMENT &record : Assign(s, t)) {
    if (record.kind == 2 && record.source >= 0 && record.target >= 0)
      ReportMovedReference(list, segment, s[record.source].name, s[record.source].id.c_str());
    else if (record.kind == 0 && record.source >= 0)
      ReportMissingReference(list, segment, s[record.source].name, s[record.source].id.c_str());
    else if (record.kind == 0 && record.target >= 0)
      ReportExtraReference(list, segment, t[record.target].name, t[record.target].id.c_str());
  }
}

bool bXLIFFImportPlugin::SideHasText(IQVXmlNode *side) {
  if (!side) return false;
  WCHAR *text = nullptr;
  DWORD *marks = nullptr;
  if (!PlainSide(side, heap, &text, &marks)) return true;  // not read: compared as before
  bool found = false;
  // Space, tab to carriage return and the no-break space (0xA0) do not count as text, so a target
  // holding only these is treated as untranslated. A null text also gives false.
  for (const WCHAR *c = text; c && *c && !found; ++c)
    found = !(*c == u' ' || (*c >= u'\t' && *c <= u'\r') || *c == 0xA0);
  heap->Free(text);
  heap->Free(marks);
  return found;
}

// ---- the reporters ----------------------------------------------------------------------

const WCHAR *bXLIFFImportPlugin::GetFindingId(int kind) {
  switch (kind) {
    case kRefMismatch: return u"2.2.1.3";
    case kRefText: return u"2.2.1.2";
    case kRefExtra: return u"2.2.2.4";
    case kRefMissing: return u"2.2.1.4";
    case kRefMoved: return u"2.2.1.5";
    // An unknown kind gives an empty string rather than null, so callers can pass the result on
    // unchecked.
    default: return u"";
  }
}

// The reporters all end here. The strings are passed as bare pointers, and detail belongs to the
// caller, so info.value points to valid text only while AddError runs.
void bXLIFFImportPlugin::ReportFinding(ULONG segment, const WCHAR *errorId, const WCHAR *errorText,
                                       const std::u16string &detail) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  // These flags name the fields filled in below, so a field added or dropped there needs its flag
  // changed too.
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
               ERRINFO_PLUGIN | ERRINFO_ERRORID;
  info.segment = static_cast<int32_t>(segment);
  info.errorType = GetDisplayName();
  info.message = errorText;
  info.value = detail.c_str();
  info.weight = 100;
  info.plugIn = static_cast<IImportFilter *>(this);
  info.errorId = errorId;
  errorList->AddError(&info);
}

void bXLIFFImportPlugin::ReportReferenceMismatch(IErrorList *, ULONG segment, const WCHAR *sourceName,
                                                 const WCHAR *sourceId, const WCHAR *targetName,
                                                 const WCHAR *targetId) {
  // Each reporter has this gate: without the setting at 1 or without the errorList member nothing
  // is built. The finding goes to that member, not to the list passed in.
  if (validateRefTags != 1 || !errorList) return;
  std::u16string detail;
  // Only the first letter of each name is shown: g with id 1 against x with id 2 reads "g=1 ≠
  // x=2".
  detail += sourceName[0];
  detail += u'=';
  detail += sourceId;
  detail += u" \u2260 ";
  detail += targetName[0];
  detail += u'=';
  detail += targetId;
  ReportFinding(segment, GetFindingId(kRefMismatch), GetFindingText(kRefMismatch), detail);
}

void bXLIFFImportPlugin::ReportReferenceCount(IErrorList *, ULONG segment, ULONG sourceCount, ULONG targetCount) {
  if (validateRefTags != 1 || !errorList) return;
  std::u16string detail;
  // The digits are plain ASCII, so widening them one by one is enough; counts 3 and 2 read "3 ≠
  // 2".
  for (char c : std::to_string(sourceCount)) detail += static_cast<char16_t>(c);
  detail += u" \u2260 ";
  for (char c : std::to_string(targetCount)) detail += static_cast<char16_t>(c);
  ReportFinding(segment, GetFindingId(kRefMismatch), GetFindingText(kRefMismatch), detail);
}

void bXLIFFImportPlugin::ReportReferenceText(IErrorList *, ULONG segment, const WCHAR *sourceText,
                                             const WCHAR *targetText) {
  if (validateRefTags != 1 || !errorList) return;
  // A null text is shown as empty, because building a string from a null pointer is undefined.
  std::u16string detail = sourceText ? sourceText : u"";
  detail += u" \u2260 ";
  detail += targetText ? targetText : u"";
  ReportFinding(segment, GetFindingId(kRefText), GetFindingText(kRefText), detail);
}

void bXLIFFImportPlugin::ReportExtraReference(IErrorList *, ULONG segment, const WCHAR *name, const WCHAR *id) {
  if (validateRefTags != 1 || !errorList) return;
  ReportFinding(segment, GetFindingId(kRefExtra), GetFindingText(kRefExtra), Quoted(name, id));
}

void bXLIFFImportPlugin::ReportMissingReference(IErrorList *, ULONG segment, const WCHAR *name, const WCHAR *id) {
  if (validateRefTags != 1 || !errorList) return;
  ReportFinding(segment, GetFindingId(kRefMissing), GetFindingText(kRefMissing), Quoted(name, id));
}

void bXLIFFImportPlugin::ReportMovedReference(IErrorList *, ULONG segment, const WCHAR *name, const WCHAR *id) {
  if (validateRefTags != 1 || !errorList) return;
  ReportFinding(segment, GetFindingId(kRefMoved), GetFindingText(kRefMoved), Quoted(name, id));
}
