// The Trados reader: a document parsed into segments and runs, segment texts with their
// attributes, the tag-error finding and edits counted as the texts were read.
#include "reader.h"

#include <algorithm>
#include <cstring>
#include <interfaces/errorlist.h>
#include "objects/strings.h"

namespace rtfreader {
namespace {

const char16_t *const kDefaultUtStyles[] = {u"tw4winMark",     u"tw4winError",    u"tw4winPopup", u"tw4winJump",
                                            u"tw4winExternal", u"tw4winInternal", u"tw4winTerm",  u"tw4winNone"};

// Exact, case-sensitive comparison. The cast through unsigned char keeps a byte such as 0xE4 at
// 0x00E4; a signed char would widen to 0xFFE4 and never match.
bool SameName(const std::u16string &style, const char *name) {
  size_t n = std::strlen(name);
  if (style.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (style[i] != static_cast<char16_t>(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Whether the group that the data opens with is closed again: a file cut short ends inside it.
bool DocumentGroupClosed(const std::vector<rtfkit::RTF_CHUNK> &chunks) {
  size_t depth = 0;
  for (const rtfkit::RTF_CHUNK &chunk : chunks) {
    if (chunk.kind == rtfkit::kChunkOpen) {
      // A closing brace at depth 0 is passed over by the test below, since the unsigned depth
      // would wrap. For "{ { }" the depth goes 1, 2, 1 and the answer is false.
      ++depth;
    } else if (chunk.kind == rtfkit::kChunkClose && depth > 0) {
      if (--depth == 0) return true;
    }
  }
  return false;
}

}  // namespace

void FillFindingInfo(ERROR_INFO &info, const WCHAR *typeText, const WCHAR *message, const TRADOS_FINDING &finding,
                     const WCHAR *fileName) {
  info = ERROR_INFO{};
  info.size = sizeof(ERROR_INFO);
  if (finding.segment != -1) {
    info.flags |= ERRINFO_SEGMENT;
    info.segment = finding.segment;
  }
  auto text = [&](const WCHAR *value, uint32_t flag, const WCHAR *&field) {
    if (value && *value) {
      info.flags |= flag;
      field = value;
    }
  };
  text(typeText, ERRINFO_ERRORTYPE, info.errorType);
  text(message, ERRINFO_MESSAGE, info.message);
  text(finding.value, ERRINFO_VALUE, info.value);
  text(fileName, ERRINFO_SOURCEFILE, info.sourceFile);
  text(finding.errorId, ERRINFO_ERRORID, info.errorId);
  // The weight (0 to 100) stands at offset 56, the finding's number at offset 60.
  info.flags |= ERRINFO_PARAM | ERRINFO_WEIGHT;
  info.param = finding.weight < 0 ? 0 : finding.weight > 100 ? 100 : finding.weight;
  info.weight = finding.number;
}

CTradosReader::CTradosReader() {
  scanner.SetShowHidden(true);
  ResetUtStyles();
}

// Changes made through UtStyles() or here reach the scanner only with the next successful parse,
// when SetUtStyleFlags runs.
void CTradosReader::ResetUtStyles() { utStyles.assign(std::begin(kDefaultUtStyles), std::end(kDefaultUtStyles)); }

void CTradosReader::ClearTagError() { tagError = TAG_ERROR{}; }

// noSegmentMarks, cutShort and lastRead keep their values, so the reason for a failed parse can
// still be asked after closing.
void CTradosReader::Close() {
  scanner.SetCodePageSource(nullptr);
  document.Clear();
  segments.clear();
  runs.clear();
  ClearTagError();
}

HRESULT CTradosReader::ParseDocument(IStream *stream, vCancelTest *progress) {
  // Tables of an earlier document never describe this one.
  scanner.SetCodePageSource(nullptr);
  segments.clear();
  runs.clear();
  noSegmentMarks = false;
  cutShort = false;
  HRESULT hr = ReadDocument(stream, progress);
  if (FAILED(hr)) {  // a document that was not read is not loaded either
    scanner.SetCodePageSource(nullptr);
    document.Clear();
    segments.clear();
    runs.clear();
  }
  return hr;
}

// The order of the steps matters: the format list is built from the segment positions, the scanner
// gets the fonts only once they are built, and the style flags need the finished style table. A
// failure leaves half-filled tables, which ParseDocument clears.
HRESULT CTradosReader::ReadDocument(IStream *stream, vCancelTest *progress) {
  HRESULT hr = document.Load(stream);
  if (FAILED(hr)) return hr;
  if (!DocumentGroupClosed(document.Chunks())) {
    cutShort = true;
    return E_FAIL;
  }
  char word[257];
  if (!document.FindStyleControlWord("tw4winMark", word, sizeof(word))) {
    noSegmentMarks = true;
    return E_FAIL;
  }
  // A tag error also comes back as S_OK, with empty tables, so the document stays loaded with no
  // segments and the caller learns of the error from TagError() or the findings sink.
  hr = FindSegments(word, progress);
  if (FAILED(hr)) return hr;
  SetupFormatList();
  styles.Build(document);
  fonts.Build(document);
  scanner.SetCodePageSource(&fonts);
  SetUtStyleFlags();
  return S_OK;
}

void CTradosReader::SetUtStyleFlags() {
  std::vector<UINT> numbers;
  for (const rtfkit::STYLEITEM &style : styles.Styles()) {
    for (const std::u16string &name : utStyles) {
      if (SameName(name, style.name.c_str())) {
        numbers.push_back(style.number);
        // One matching name is enough; leaving the inner loop keeps a style number from being
        // entered twice when the list names it twice.
        break;
      }
    }
  }
  scanner.SetStyleFlags(numbers.data(), static_cast<UINT>(numbers.size()), 0x20000);
}

// Walks the occurrences of the marker style's control word and feeds the text of each group to one
// CMarkerScanner, whose state carries over from run to run. The tables are taken over only when
// the whole document was scanned without an error.
HRESULT CTradosReader::FindSegments(const char *markerWord, vCancelTest *progress) {
  if (!document.HasDocument() || !markerWord) return E_FAIL;
  CMarkerScanner marks;
  const BYTE *data = document.Data();
  UINT length = document.Length();
  UINT content = document.GetContentOffset();
  rtfkit::RTF_KEYWORD_CACHE &cache = document.KeywordCache();
  std::vector<WCHAR> text;
  auto extract = [&](UINT from, UINT to) -> UINT {
    UINT n = to - from;
    text.resize(static_cast<size_t>(n) + 1);
    // The capacity n + 1 leaves room for the closing NUL, which the returned count includes.
    UINT count = scanner.ExtractText(data + from, n, text.data(), nullptr, n + 1, 0, 0);
    return count ? count - 1 : 0;  // without the closing NUL
  };
  auto occurrence = [&](UINT i) { return rtfkit::CRTFParser::FindKeyword(cache, data, length, markerWord, content, i); };
  UINT i = 0;
  // Position 0 means that there is no further occurrence. The joining loop below advances the same
  // i, so runs joined to an earlier one are not scanned again on their own.
  for (UINT pos = occurrence(i); pos != 0 && pos < length; pos = occurrence(++i)) {
    UINT end = rtfkit::CRTFParser::FindGroupEnd(data, length, pos);
    UINT n = extract(pos, end);
    if (!n) continue;
    marks.ScanRun(pos, end, text.data(), n, 0);
    // A bracket still open at the end of the run: the following runs are joined to it.
    while (marks.Flags() & CMarkerScanner::kProvisional) {
      // A cancelled search fails with noSegmentMarks and cutShort both false, which sets it apart
      // from those two failures.
      if (progress && progress->Cancelled()) return E_FAIL;
      UINT next = occurrence(++i);
      // With no run left to join, the provisional error stands and is reported below.
      if (!next || next >= length) break;
      end = rtfkit::CRTFParser::FindGroupEnd(data, length, next);
      UINT scanned = n;
      // The range is extracted again from the first run's start to the new end, and scanning goes
      // on after the characters already seen. With "{" in the first run and "{0>" for the joined
      // range, scanned is 1 and the scan resumes at '0' with '{' still pending.
      n = extract(pos, end);
      marks.ScanRun(pos, end, text.data(), n, scanned);
    }
    if (marks.Flags() & CMarkerScanner::kError) {
      // The count of finished segments is also the zero-based number of the one being read: an
      // error in the third segment is reported with number 2.
      ReportTagError(std::u16string(text.data(), std::min<UINT>(n, 256)), static_cast<int>(marks.SegmentCount()), 100,
                     marks.FirstErrorOffset());
      segments.clear();
      runs.clear();
      return S_OK;
    }
  }
  segments = std::move(marks.Segments());
  runs = std::move(marks.Runs());
  RemoveSegmentRuns();
  return S_OK;
}

// With filtering on, segments whose match value reaches the threshold go, and the runs of
// the others are renumbered.
void CTradosReader::RemoveSegmentRuns() {
  // The default threshold of 1000 lies above 100 and so leaves every segment in place.
  if (threshold > 100) return;
  std::vector<int64_t> renumber(segments.size(), -1);
  std::vector<SEGMENTLIST> kept;
  for (size_t s = 0; s < segments.size(); ++s) {
    if (static_cast<int>(segments[s].matchValue & 0xFFFF) >= threshold) continue;
    // With threshold 100 and match values 100, 80, 100, 50 the new numbers are -1, 0, -1, 1. Going
    // through the segments in order keeps the runs sorted by segment, which FirstRun relies on.
    renumber[s] = static_cast<int64_t>(kept.size());
    kept.push_back(segments[s]);
  }
  std::vector<SASF> keptRuns;
  for (const SASF &run : runs) {
    // A segment that was opened but not closed by the end of the document has runs but no entry in
    // segments. Its number is beyond the table, so the size test must come before the lookup.
    if (run.segment >= renumber.size() || renumber[run.segment] < 0) continue;
    SASF r = run;
    r.segment = static_cast<uint32_t>(renumber[run.segment]);
    keptRuns.push_back(r);
  }
  segments = std::move(kept);
  runs = std::move(keptRuns);
}

// The error is kept in tagError even when no sink is set. The finding's value points into
// tagError.text, so it holds only until the next report, ClearTagError or Close.
void CTradosReader::ReportTagError(const std::u16string &text, int segment, int weight, UINT errorOffset) {
  tagError.pending = true;
  tagError.text = text.substr(0, 256);
  tagError.segment = segment;
  tagError.offset = errorOffset;
  if (!findings) return;
  TRADOS_FINDING finding{kTextImportError, kTextTagError, u"2.2.2.2", tagError.text.c_str(), segment, weight,
                         static_cast<int>(errorOffset)};
  findings->AddFinding(finding);
}

// A binary search that needs runs sorted by segment; the scanner creates them in that order.
// Callers walk on from the result until the segment number changes. The pointer is good only while
// runs is unchanged.
const SASF *CTradosReader::FirstRun(UINT index) const {
  auto it = std::lower_bound(runs.begin(), runs.end(), index, [](const SASF &r, UINT i) { return r.segment < i; });
  return it != runs.end() && it->segment == index ? &*it : nullptr;
}

// The first run of the side whose format names a font other than 0 decides for the whole side.
// Font 0 counts as none given and serves as the fallback.
UINT CTradosReader::SideCodePage(UINT index, uint32_t kind) const {
  for (const SASF *r = FirstRun(index); r && r < runs.data() + runs.size() && r->segment == index; ++r) {
    if (r->kind != kind) continue;
    uint32_t font = formatList.GetFormatAt(r->start).font;
    if (font) return fonts.GetCodePage(static_cast<int>(font));
  }
  return fonts.GetCodePage(0);
}

// Both blocks come from the caller's allocator and pass to the caller, except that the attributes
// are freed here when nobody asked for them. Outputs are set only on success, so GetSegment can
// tell from a null pointer what it has to free.
HRESULT CTradosReader::SideText(UINT index, uint32_t kind, IMalloc *allocator, WCHAR **text, DWORD **attributes) {
  const BYTE *data = document.Data();
  UINT length = document.Length();
  // The side's runs one after the other; a side of one run is read in place.
  const BYTE *side = nullptr;
  UINT n = 0, pieces = 0;
  sideBytes.clear();
  for (const SASF *r = FirstRun(index); r && r < runs.data() + runs.size() && r->segment == index; ++r) {
    if (r->kind != kind || r->start >= length) continue;
    // A run reaching past the data is cut at its end; one that starts there was skipped above.
    UINT piece = std::min(r->length, length - r->start);
    // Only the second piece makes a copy necessary. For pieces of 10 and 5 bytes, the first is
    // just pointed at; at the second, those 10 bytes are copied to sideBytes, the 5 are appended
    // and n becomes 15.
    if (pieces++ == 1) sideBytes.assign(side, side + n);
    if (pieces == 1)
      side = data + r->start;
    else
      sideBytes.insert(sideBytes.end(), data + r->start, data + r->start + piece);
    n += piece;
  }
  // Taken only after the last insert, because a growing vector may move its bytes.
  if (pieces > 1) side = sideBytes.data();
  // The text block has four units more than the capacity given to ExtractText, so the zero written
  // at units[count] fits even when that capacity is used up.
  auto *units = static_cast<WCHAR *>(allocator->Alloc((static_cast<size_t>(n) + 8) * sizeof(WCHAR)));
  auto *marks = static_cast<DWORD *>(allocator->Alloc((static_cast<size_t>(n) + 4) * sizeof(DWORD)));
  if (!units || !marks) {
    if (units) allocator->Free(units);
    if (marks) allocator->Free(marks);
    return E_OUTOFMEMORY;
  }
  std::memset(marks, 0, (static_cast<size_t>(n) + 4) * sizeof(DWORD));
  UINT count = scanner.ExtractText(side, n, units, marks, n + 4, SideCodePage(index, kind), 0);
  units[count] = 0;
  *text = units;
  if (attributes)
    *attributes = marks;
  else
    allocator->Free(marks);
  return S_OK;
}

HRESULT CTradosReader::GetSegment(UINT index, IMalloc *allocator, WCHAR **source, DWORD **sourceAttributes,
                                  WCHAR **target, DWORD **targetAttributes) {
  if (source) *source = nullptr;
  if (target) *target = nullptr;
  if (sourceAttributes) *sourceAttributes = nullptr;
  if (targetAttributes) *targetAttributes = nullptr;
  if (!document.HasDocument()) return E_FAIL;
  if (!allocator || !source || !target) return E_POINTER;
  if (!FirstRun(index)) return S_FALSE;
  HRESULT hr = SideText(index, kRunSource, allocator, source, sourceAttributes);
  if (SUCCEEDED(hr)) hr = SideText(index, kRunTarget, allocator, target, targetAttributes);
  // When the target fails after the source succeeded, the source blocks are freed here so that the
  // caller gets either both sides or none.
  if (FAILED(hr)) {
    if (*source) allocator->Free(*source);
    if (sourceAttributes && *sourceAttributes) allocator->Free(*sourceAttributes);
    *source = nullptr;
    if (sourceAttributes) *sourceAttributes = nullptr;
    return hr;
  }
  const auto targetLength = static_cast<UINT>(StrLenW(*target));
  lastRead = {static_cast<int>(index), 0, targetLength};
  return S_OK;
}

HRESULT CTradosReader::AddReplacement(UINT index, int side, int fromChar, int toChar, const char *rtfText) {
  if (!document.HasDocument()) return E_FAIL;
  if (index >= segments.size() || (side != 1 && side != 2) || !rtfText) return E_INVALIDARG;
  uint32_t kind = side == 1 ? kRunSource : kRunTarget;
  // The spans are the same runs that SideText reads, with the same code page, so character
  // positions count as in the text the caller got from GetSegment. Without runs the characters are
  // counted straight from the side's start offset.
  std::vector<rtfkit::RTF_SPAN> spans;
  for (const SASF *r = FirstRun(index); r && r < runs.data() + runs.size() && r->segment == index; ++r)
    if (r->kind == kind) spans.push_back({r->start, r->length});
  UINT base = side == 1 ? segments[index].sourceStart : segments[index].targetStart;
  if (spans.empty()) {
    document.AddReplacement(rtfText, base, fromChar, toChar);
  } else {
    rtfkit::RTF_TEXTMAP map{spans.data(), static_cast<UINT>(spans.size()), SideCodePage(index, kind), &fonts};
    document.AddReplacement(rtfText, base, fromChar, toChar, &map);
  }
  return S_OK;
}

HRESULT CTradosReader::InsertBookmark(const char *name, UINT startOffset, UINT endOffset) {
  if (!document.HasDocument()) return E_FAIL;
  if (!name) return E_INVALIDARG;
  document.InsertBookmark(name, startOffset, endOffset);
  return S_OK;
}

}  // namespace rtfreader
