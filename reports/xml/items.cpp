// The segment texts of an XML report item.
#include "items.h"

#include <algorithm>
#include <cstring>
#include <interfaces/comments.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "reports/reportclient.h"
#include "reports/reporttext.h"

namespace {

// Writes the source, target and change elements of a report item, taking the data from the error
// list, the import filter, the comment files and a word comparison. CErrorItemView reads one
// finding's record at construction and fetches texts and segment properties on demand, keeping
// most of the answers. CDeltaGroupsArray collects the texts of related findings: Add calls come
// first, then ComputeAll, and Find then gives the group a view is created with. CChangeSource can
// be shared between views, so that its interfaces are looked up once. Blocks handed out by these
// services are freed on the heap they were requested with.
constexpr ULONG kRecordFlags = ERRINFO_SEGMENT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE |
                               ERRINFO_MESSAGE | ERRINFO_IMPORTFILTER | ERRINFO_SOURCEFILE | ERRINFO_EXTERNALMATCH |
                               ERRINFO_DISPLAYVALUE | ERRINFO_ERRORID;
static_assert(kRecordFlags == 0xD61F);

template <class T>
void ReleaseOf(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// One run: a "sourcepart" or "targetpart" with its style; nothing when empty before or
// after the tags are dropped.
void WriteRun(vXMLWriteProps *props, CXmlOut &out, int depth, const WCHAR *element, const WCHAR *style,
              const std::u16string &text) {
  if (text.empty()) return;
  std::u16string shown = RemoveInlineTags(text);
  if (shown.empty()) return;
  CXmlWriteTag tag(props, &out, element, depth);
  tag.AddAttribute(u"style", style);
  tag.Open();
  tag.Text(shown.data(), static_cast<int>(shown.size()));
  tag.Close();
}

// An empty text does not count as whitespace; all_of alone would say yes to it.
bool IsAllWhitespace(const std::u16string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDisplayWhitespace);
}

// "source" or "target": group parts, else the range mark, else the whole text.
void WriteSideElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view, bool source) {
  const std::u16string &raw = source ? view.GetSourceText() : view.GetTargetText();
  const WCHAR *element = source ? u"source" : u"target";
  const WCHAR *part = source ? u"sourcepart" : u"targetpart";
  // DisplayText swaps characters one for one, so ranges and parts measured on the raw text fit t
  // as well.
  std::u16string t = DisplayText(raw);
  const uint32_t n = static_cast<uint32_t>(t.size());
  uint32_t start = 0, mark = 0;
  bool valid = view.GetRange(source, static_cast<uint32_t>(raw.size()), &start, &mark);
  CXmlWriteTag tag(props, &out, element, depth);
  tag.Open();
  int inner = tag.Depth();
  // The source uses group parts only when the finding marks a valid source range; the target uses
  // them even without a range. When the group has no parts for this text, the code below takes
  // over.
  if (view.Group() && (valid || !source)) {
    std::vector<MERGE_DELTA_ITEM> parts;
    ULONG count = source ? view.Group()->GetSourceParts(raw, parts) : view.Group()->GetTargetParts(raw, parts);
    if (count) {
      // Positions are kept in 64 bits so that start + length cannot wrap, and are cut to the text
      // length n. With n = 10 and one part at 3 of length 4, the runs are 0-3 normal, 3-7 bold and
      // 7-10 normal.
      uint64_t p = 0;
      for (const MERGE_DELTA_ITEM &item : parts) {
        if (p >= n) break;
        uint64_t s = std::min<uint64_t>(n, item.start);
        uint64_t e = std::min<uint64_t>(n, static_cast<uint64_t>(item.start) + item.length);
        if (p < s) WriteRun(props, out, inner, part, u"normal", t.substr(p, s - p));
        // Blanks at the edges of a bold run become symbols, since a marked blank would otherwise
        // be hard to see.
        if (s < e) WriteRun(props, out, inner, part, u"bold", VisiblePartWhitespace(t.substr(s, e - s)));
        p = static_cast<uint64_t>(item.start) + item.length;
      }
      if (p < n) WriteRun(props, out, inner, part, u"normal", t.substr(p));
      tag.Close();
      return;
    }
  }
  // An empty mark is not worth splitting for and falls through to the whole text. In a text of 10
  // with start 2 and mark 3, the three runs have lengths 2, 3 and 5.
  if (valid && mark) {
    WriteRun(props, out, inner, part, u"normal", t.substr(0, start));
    WriteRun(props, out, inner, part, u"bold", t.substr(start, mark));
    WriteRun(props, out, inner, part, u"normal", t.substr(start + mark));
    tag.NewLine();
    tag.Close();
    return;
  }
  // A text of nothing but whitespace is shown in symbols throughout. It is built from raw, where
  // no-break spaces are still whitespace.
  std::u16string whole = RemoveInlineTags(IsAllWhitespace(raw) ? VisibleWhitespaceAll(raw) : t);
  tag.Text(whole.data(), static_cast<int>(whole.size()));
  tag.Close();
}

// The target change as "targetpart" runs.
class ChangeEmitter : public vEmitDelta {
 public:
  // The base class's Walk steps through the comparison and calls one of the Emit methods per
  // stretch. In contrast to WriteRun, inline tags stay in the text, so changes to tags show up
  // too.
  ChangeEmitter(vXMLWriteProps *props, CXmlOut &out, int depth) : props(props), out(out), depth(depth) {}

 protected:
  void EmitEqual(const WCHAR *text, int length) override { Run(u"normal", text, length); }
  void EmitInserted(const WCHAR *text, int length) override { Run(u"insert", text, length); }
  void EmitDeleted(const WCHAR *text, int length) override { Run(u"delete", text, length); }

 private:
  void Run(const WCHAR *style, const WCHAR *text, int length) {
    if (length <= 0) return;
    CXmlWriteTag tag(props, &out, u"targetpart", depth);
    tag.AddAttribute(u"style", style);
    tag.Open();
    tag.Text(text, length);
    tag.Close();
  }
  vXMLWriteProps *props;
  CXmlOut &out;
  int depth;
};

}  // namespace

// ---- display preparation ----

bool IsDisplayWhitespace(WCHAR c) { return c == 9 || c == 10 || c == 13 || c == 32 || c == 160; }

// Each symbol replaces exactly one character, which keeps offsets valid: tab becomes a right
// arrow, line feed a pilcrow, carriage return a down arrow, space a bullet and no-break space a
// degree sign.
WCHAR VisibleWhitespaceSymbol(WCHAR c) {
  switch (c) {
    case 9: return 0x2192;
    case 10: return 0x00B6;
    case 13: return 0x2193;
    case 32: return 0x2022;
    case 160: return 0x00B0;
    default: return c;
  }
}

std::u16string DisplayText(const std::u16string &text) {
  std::u16string out(text);
  for (WCHAR &c : out)
    if (c == 160) c = 0x00B0;
  return out;
}

std::u16string VisibleWhitespaceAll(const std::u16string &text) {
  std::u16string out(text);
  for (WCHAR &c : out) c = VisibleWhitespaceSymbol(c);
  return out;
}

// Single blanks between words stay as they are; a blank at either end or after another blank
// becomes a symbol. In "a  b" the first space stays and the second turns into a bullet.
std::u16string VisiblePartWhitespace(const std::u16string &text) {
  std::u16string out(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsDisplayWhitespace(text[i])) continue;
    // The neighbour is looked up in text, not in out, where an earlier blank may already be a
    // symbol and would no longer count as whitespace.
    if (i == 0 || i + 1 == text.size() || IsDisplayWhitespace(text[i - 1])) out[i] = VisibleWhitespaceSymbol(text[i]);
  }
  return out;
}

// Drops tags and puts a space in their place where words would otherwise run together: "a<b>c"
// becomes "a c", while "a <b>c" gets no second space.
std::u16string RemoveInlineTags(const std::u16string &text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != u'<') {
      out.push_back(text[i++]);
      continue;
    }
    // The end of the tag: the next ">" outside quotes.
    size_t j = i + 1;
    // A ">" inside a quoted attribute value does not end the tag. A quote that is never closed
    // leaves the tag without an end.
    WCHAR quote = 0;
    for (; j < n; ++j) {
      WCHAR c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'>') {
        break;
      }
    }
    if (j >= n) {  // no end: ordinary text
      // Only the "<" is copied here; the scan resumes at the character after it, so a later
      // complete tag is still found.
      out.push_back(text[i++]);
      continue;
    }
    if (j + 1 >= n) break;  // a tag that ends the text leaves nothing
    bool before = i > 0 && IsDisplayWhitespace(text[i - 1]);
    bool after = IsDisplayWhitespace(text[j + 1]);
    // Covers adjacent tags: in "x<a><b>y" the first tag adds the space, and the second sees it in
    // out and adds none.
    bool last = !out.empty() && IsDisplayWhitespace(out.back());
    if (!before && !after && !last) out.push_back(u' ');
    i = j + 1;
  }
  return out;
}

// ---- delta groups ----

CDeltaGroups::CDeltaGroups(LONG group, IGroupDeltaProvider *provider) : group(group), provider(provider) {
  if (provider) provider->AddRef();
  heap = new iMallocHeap();
}

CDeltaGroups::~CDeltaGroups() {
  ReleaseOf(provider);
  ReleaseOf(heap);
}

// The pointers are borrowed from the members' strings for the duration of the call. Parts later
// passes member numbers, so the members must not be reordered after this. An exception from the
// provider is swallowed.
void CDeltaGroups::Compute() {
  if (!provider) return;
  std::vector<const WCHAR *> sources, targets;
  for (const GROUPITEM &m : members) {
    sources.push_back(m.source.c_str());
    targets.push_back(m.target.c_str());
  }
  try {
    provider->SetTexts(sources.data(), targets.data(), static_cast<ULONG>(members.size()));
  } catch (...) {
  }
}

// Looks the member up by its text, so the caller must pass the raw text as it was given to Add; of
// equal texts the first one serves. A result of 0 tells the caller to use another way of marking.
ULONG CDeltaGroups::Parts(bool source, const std::u16string &text, std::vector<MERGE_DELTA_ITEM> &parts) {
  parts.clear();
  if (!provider) return 0;
  ULONG member = 0;
  for (; member < members.size(); ++member)
    if ((source ? members[member].source : members[member].target) == text) break;
  if (member >= members.size()) return 0;
  MERGE_DELTA_ITEM *got = nullptr;
  ULONG count = 0;
  HRESULT hr = E_FAIL;
  try {
    hr = source ? provider->GetSourceParts(member, heap, &got, &count)
                : provider->GetTargetParts(member, heap, &got, &count);
  } catch (...) {
    hr = E_FAIL;
  }
  if (SUCCEEDED(hr) && got && count) parts.assign(got, got + count);
  // The block is freed after a failed call as well, if one was handed out.
  if (got) heap->Free(got);
  return static_cast<ULONG>(parts.size());
}

CDeltaGroupsArray::~CDeltaGroupsArray() {
  for (CDeltaGroups *g : groups) delete g;
}

// The provider matters only when the group number is new; later calls for that group keep the
// first one. Rows are entered in xref sorted by row and then slot, without duplicates, as Find's
// binary search requires.
void CDeltaGroupsArray::Add(ULONG row, LONG group, const std::u16string &source, const std::u16string &target,
                            IGroupDeltaProvider *provider) {
  ULONG slot = 0;
  for (; slot < groups.size(); ++slot)
    if (groups[slot]->Group() == group) break;
  if (slot == groups.size()) groups.push_back(new CDeltaGroups(group, provider));
  groups[slot]->Add(source, target);
  _IXREF entry{row, slot};
  auto less = [](const _IXREF &a, const _IXREF &b) { return a.row != b.row ? a.row < b.row : a.slot < b.slot; };
  auto at = std::lower_bound(xref.begin(), xref.end(), entry, less);
  if (at != xref.end() && at->row == row && at->slot == slot) return;
  xref.insert(at, entry);
}

void CDeltaGroupsArray::ComputeAll() {
  for (CDeltaGroups *g : groups) g->Compute();
}

// For a row in several groups this gives the lowest slot, which is the group created first. Slots
// stay valid because groups are only appended.
CDeltaGroups *CDeltaGroupsArray::Find(ULONG row) const {
  auto at = std::lower_bound(xref.begin(), xref.end(), row, [](const _IXREF &a, ULONG r) { return a.row < r; });
  return at != xref.end() && at->row == row ? groups[at->slot] : nullptr;
}

// ---- the change source ----

CChangeSource::~CChangeSource() {
  ReleaseOf(log);
  ReleaseOf(comments);
  ReleaseOf(delta);
}

void CChangeSource::FindComments() {
  // Set before the lookup, so that a failed search is not repeated for each finding.
  commentsFound = true;
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments) {
    comments = nullptr;
    return;
  }
  if (FAILED(comments->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&log)))) log = nullptr;
}

void CChangeSource::FindDelta() {
  deltaFound = true;
  if (FAILED(FindWordDelta(list, &delta))) delta = nullptr;
}

std::u16string CChangeSource::PreviousTarget(const WCHAR *document, LONG segment, IMalloc *heap) {
  std::u16string text;
  if (!document || !*document || !heap) return text;
  if (!commentsFound) FindComments();
  if (!comments || !log) return text;
  // The file opened last is reused while findings of the same document follow each other. A failed
  // open is tried again on the next call.
  if (!open || openName != document) {
    open = SUCCEEDED(comments->OpenFile(document, &openFile));
    openName = document;
  }
  if (!open) return text;
  ICommentAutoInsert::PARAM param{};
  param.flags = ICommentAutoInsert::PARAM_ORIGINAL;
  void *block = nullptr;
  // The flag is tested again after the call, so the text is taken only when the service still
  // reports an original. It is copied before the block is freed.
  if (log->EnumLast(openFile, static_cast<ULONG>(segment), 0, heap, &block, &param) == S_OK &&
      (param.flags & ICommentAutoInsert::PARAM_ORIGINAL) && param.original)
    text = param.original;
  if (block) heap->Free(block);
  return text;
}

// On success the caller owns the items and frees them on the same heap. After a failure the
// pointer is null and the count 0.
ULONG CChangeSource::Diff(const WCHAR *previous, int previousLength, const WCHAR *current, int currentLength,
                          IMalloc *heap, DELTA_ITEM **items) {
  *items = nullptr;
  if (!deltaFound) FindDelta();
  if (!delta || !heap) return 0;
  ULONG count = 0;
  if (FAILED(delta->Compare(QVDELTA_WORDS, previous, previousLength, current, currentLength, heap, items, &count))) {
    if (*items) heap->Free(*items);
    *items = nullptr;
    return 0;
  }
  return *items ? count : 0;
}

// ---- one finding ----

CErrorItemView::CErrorItemView(ULONG row, IErrorListReport *list, CDeltaGroups *group, CChangeSource *changes)
    : row(row), list(list), group(group), changes(changes) {
  info.size = sizeof(info);
  info.flags = kRecordFlags;
  if (!list || list->GetError(row, &info) != S_OK) {
    // A record that cannot be read is replaced by one without flags, so the methods that test
    // flags treat its fields as absent.
    info = ERROR_INFO{};
    info.size = sizeof(info);
  }
}

CErrorItemView::~CErrorItemView() {
  // Only a change source this view created itself is deleted; one passed to the constructor stays
  // with the caller.
  delete ownChanges;
  ReleaseOf(heap);
}

IMalloc *CErrorItemView::Heap() {
  if (!heap) heap = new iMallocHeap();
  return heap;
}

// Returns true even when reading fails. The callers store this as their "have" flag, so a failed
// read leaves the text empty and is not repeated.
bool CErrorItemView::ReadText(bool side, std::u16string &text) {
  WCHAR *got = nullptr;
  HRESULT hr = list ? (side ? list->GetSourceSegment(row, Heap(), &got) : list->GetTargetSegment(row, Heap(), &got))
                    : E_FAIL;
  if (SUCCEEDED(hr) && got) text = got;
  if (got) Heap()->Free(got);
  return true;
}

const std::u16string &CErrorItemView::GetSourceText() {
  if (!haveSource) haveSource = ReadText(true, source);
  return source;
}

const std::u16string &CErrorItemView::GetTargetText() {
  if (!haveTarget) haveTarget = ReadText(false, target);
  return target;
}

// Cuts the range to the text. With length 10, the range 2 to 5 gives start 2 and mark 3; the range
// 12 to 15 gives start 10 and mark 0, which is valid but marks nothing. The range 4 to 1 wraps to
// a huge mark and is refused.
bool CErrorItemView::GetRange(bool side, uint32_t length, uint32_t *start, uint32_t *mark) const {
  if (!(info.flags & (side ? ERRINFO_SOURCERANGE : ERRINFO_TARGETRANGE))) return false;
  uint32_t from = static_cast<uint32_t>(side ? info.sourceStart : info.targetStart);
  uint32_t to = static_cast<uint32_t>(side ? info.sourceEnd : info.targetEnd);
  uint32_t s = std::min(length, from);
  uint32_t m = std::min(length, to) - s;  // unsigned: an end before the start wraps
  *start = s;
  *mark = m;
  return s <= length && m <= length && static_cast<uint64_t>(s) + m <= length;
}

// The caller has to release the returned interface. Null means that the finding has no segment, no
// import filter or a filter without this interface.
IImportSegmentInfo *CErrorItemView::SegmentInfo() {
  if (!(info.flags & ERRINFO_SEGMENT) || !(info.flags & ERRINFO_IMPORTFILTER) || !info.importFilter) return nullptr;
  IImportSegmentInfo *segments = nullptr;
  if (FAILED(info.importFilter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&segments))))
    return nullptr;
  return segments;
}

LONG CErrorItemView::GetMatchValue() {
  // A value outside 0 to 100 is the list's mark for "not known".
  if ((info.flags & ERRINFO_EXTERNALMATCH) && info.externalMatch > 0 && info.externalMatch <= 100)
    return info.externalMatch;
  if (matchRead) return match;
  matchRead = true;
  if (IImportSegmentInfo *segments = SegmentInfo()) {
    int32_t value = 0;
    ULONG size = sizeof(value);
    if (segments->GetProperty(static_cast<ULONG>(info.segment), SEGINFO_MATCH, &value, &size) == S_OK) match = value;
    segments->Release();
  }
  return match;
}

std::u16string CErrorItemView::GetOrigin() {
  std::u16string text;
  if (IImportSegmentInfo *segments = SegmentInfo()) {
    // The buffer has one unit more than the size announced, so the terminator set below fits even
    // after 256 units of text.
    WCHAR buffer[257] = {};
    ULONG size = 256;
    if (SUCCEEDED(segments->GetAttribute(static_cast<ULONG>(info.segment), u"Origin", buffer, &size))) {
      buffer[256] = 0;
      text = buffer;
    }
    segments->Release();
  }
  return text;
}

LONG CErrorItemView::GetParagraph() {
  if (paragraphRead) return paragraph;
  paragraphRead = true;
  if (IImportSegmentInfo *segments = SegmentInfo()) {
    ULONG index = static_cast<ULONG>(info.segment);
    int32_t number = 0, column = 0;
    ULONG size = sizeof(number), size2 = sizeof(column);
    // Target line and column count only as a pair. If either is missing, both come from the
    // source, where a missing line gives -1 and a missing column 0.
    if (segments->GetProperty(index, SEGINFO_TARGETLINE, &number, &size) == S_OK &&
        segments->GetProperty(index, SEGINFO_TARGETCOLUMN, &column, &size2) == S_OK) {
      paragraph = number;
      offset = column;
    } else {
      // The sizes are set again because the calls above receive them by pointer and may have
      // changed them.
      size = sizeof(number);
      size2 = sizeof(column);
      paragraph = segments->GetProperty(index, SEGINFO_SOURCELINE, &number, &size) == S_OK ? number : -1;
      offset = segments->GetProperty(index, SEGINFO_SOURCECOLUMN, &column, &size2) == S_OK ? column : 0;
    }
    segments->Release();
  }
  return paragraph;
}

LONG CErrorItemView::GetParagraphOffset() {
  // Called for its side effect: it fills offset on first use.
  GetParagraph();
  return offset;
}

std::u16string CErrorItemView::GetPreviousTarget() {
  if (!(info.flags & ERRINFO_SOURCEFILE) || !info.sourceFile || !*info.sourceFile || !(info.flags & ERRINFO_SEGMENT))
    return std::u16string();
  // Without a shared change source the view creates its own and keeps it, so DiffTarget uses the
  // same one.
  if (!changes) changes = ownChanges = new CChangeSource(list);
  return changes->PreviousTarget(info.sourceFile, info.segment, Heap());
}

// The items come from this view's heap and have to be freed through Heap() while the view exists.
ULONG CErrorItemView::DiffTarget(const WCHAR *previous, int previousLength, const WCHAR *current, int currentLength,
                                 DELTA_ITEM **items) {
  *items = nullptr;
  if (!changes) changes = ownChanges = new CChangeSource(list);
  return changes->Diff(previous, previousLength, current, currentLength, Heap(), items);
}

// ---- the elements ----

void WriteSourceElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view) {
  WriteSideElement(props, out, depth, view, true);
}

void WriteTargetElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view) {
  WriteSideElement(props, out, depth, view, false);
}

void WriteChangeRuns(vXMLWriteProps *props, CXmlOut &out, int depth, const DELTA_ITEM *items, ULONG count,
                     const std::u16string &previous, const std::u16string &current) {
  ChangeEmitter emit(props, out, depth);
  emit.Walk(items, count, previous.c_str(), static_cast<int>(previous.size()), current.c_str());
}

// The element is written even when there is no previous text or no difference to show; it then
// stays empty. The comparison runs on the raw texts, and the same two strings go to
// WriteChangeRuns, because the items describe positions in them.
void WriteChangeElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view) {
  CXmlWriteTag tag(props, &out, u"change", depth);
  tag.Open();
  std::u16string previous = view.GetPreviousTarget();
  const std::u16string &current = view.GetTargetText();
  if (!previous.empty() && !current.empty()) {
    DELTA_ITEM *items = nullptr;
    ULONG count = view.DiffTarget(previous.c_str(), static_cast<int>(previous.size()), current.c_str(),
                                  static_cast<int>(current.size()), &items);
    if (count && items) WriteChangeRuns(props, out, tag.Depth(), items, count, previous, current);
    if (items) view.Heap()->Free(items);
  }
  tag.Close();
}
