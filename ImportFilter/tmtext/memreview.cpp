// The memory's review document in Word and its merge-back.
#include "memreview.h"

#include <algorithm>
#include <map>
#include <win32/nls.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "chop.h"
#include "corrections.h"
#include "lang/multilang.h"
#include "memfilter.h"
#include "memsegment.h"
#include "rtfout.h"
#include "streams/streamfile.h"
#include "textbytes.h"
#include "unmerge.h"
#include "windows/pickers.h"

namespace tmtext {
namespace {

// Carries the open memory to Word as RTF and brings the edits back. WriteMemoryDocument numbers
// every segment by its index in the filter's pairs, and MergeMemoryDocument looks the returned
// sides up by that same index, so the pairs must not change in between. On the way back
// CMemoryUnMerge collects texts and tags, MergeSide rebuilds each returned side in coded form, and
// UnMergeAndSave encodes the spliced text and replaces the memory file. CleanFile and AskOnClose
// share the current path and the write time kept by the Word link, which decide whether there is
// anything to merge.
constexpr int kSourceSide = 1, kTargetSide = 2;

// What Word's document brought back for each segment side: its texts and tag numbers.
class CMemoryUnMerge final : public rtfkit::vRTFUnMerge {
 public:
  // One stretch of a side in document order: a tag carries only its id, a text only its
  // characters.
  struct ITEM {
    bool tag;
    uint32_t id;
    std::u16string text;
  };
  void BeginSource(int n) override { Begin(n, kSourceSide); }
  void EndSource(int) override { side = 0; }
  void BeginTarget(int n) override { Begin(n, kTargetSide); }
  void EndTarget(int) override { side = 0; }
  void InsertTag(uint32_t id) override {
    // Outside a source or target paragraph side is 0, and tags and texts arriving there are
    // dropped.
    if (side) sides[{segment, side}].push_back({true, id, {}});
  }
  void TextW(const WCHAR *units, size_t count) override {
    if (side && count) sides[{segment, side}].push_back({false, 0, std::u16string(units, count)});
  }
  void TextA(const char *bytes, size_t count) override {
    if (!side || !count) return;
    // One UTF-16 unit per byte is always room enough for the conversion; a failed conversion
    // yields 0 units, and TextW then ignores the empty text.
    std::u16string text(count, u'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), text.data(), static_cast<int>(count));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    TextW(text.data(), text.size());
  }
  const std::vector<ITEM> *Find(int n, int which) const {
    auto it = sides.find({n, which});
    return it == sides.end() ? nullptr : &it->second;
  }
  bool Empty() const { return sides.empty(); }

 private:
  void Begin(int n, int which) {
    segment = n;
    side = which;
    // Creates the entry even when no text or tag follows. Find can then tell a paragraph emptied
    // in Word (an empty list, which merges to an empty side) from one that did not come back
    // (null, which leaves the side alone).
    sides[{n, which}];
  }
  std::map<std::pair<int, int>, std::vector<ITEM>> sides;
  int segment = -1, side = 0;
};

// A segment side rebuilt from what Word brought back: every tag field that names a code
// piece of this segment gives that piece from the segment's own text; the leading code
// comes first even when its field was deleted; a text between the same tags as before that
// did not change keeps its coded form.
std::u16string MergeSide(std::u16string_view coded, int segment, std::vector<CMemoryUnMerge::ITEM> items) {
  // The paragraph's own end is no text of the segment.
  while (!items.empty() && !items.back().tag && items.back().text.empty()) items.pop_back();
  // Takes off one paragraph end at most: "abc\r\n" becomes "abc", while "abc\n\n" keeps its first
  // line feed as text.
  if (!items.empty() && !items.back().tag) {
    std::u16string &last = items.back().text;
    if (last.size() >= 2 && last.compare(last.size() - 2, 2, u"\r\n") == 0)
      last.resize(last.size() - 2);
    else if (!last.empty() && (last.back() == u'\r' || last.back() == u'\n'))
      last.pop_back();
  }
  // Chopping the memory's own text gives the piece list that the low half of a tag id indexes.
  const CHOPPED_SEGMENT chopped = ChopMemorySegment(coded);
  const auto &pieces = chopped.pieces;
  // The start is clamped because substr throws when it lies past the end; a length that is too
  // long is cut by substr itself.
  auto own = [&](size_t p) { return coded.substr(std::min<size_t>(pieces[p].start, coded.size()), pieces[p].length); };
  // Stays at pieces.size() for a segment without text pieces, which makes every piece leading
  // code.
  size_t firstText = pieces.size();
  for (size_t p = 0; p < pieces.size(); ++p)
    if (pieces[p].text) {
      firstText = p;
      break;
    }
  std::u16string out, pending;
  bool leading = true;
  size_t expected = firstText;  // the text piece a text here would stand for
  // Writes the text gathered since the last tag. Word may deliver one text in several runs, so
  // they are joined in pending before being compared. With pieces code 0, text 1 "Hello", code 2,
  // the items "Hel" and "lo" flush as "Hello": piece 0 goes out first if no tag has been written
  // yet, then the coded form of piece 1, since expected is 1 and the texts match.
  auto flush = [&]() {
    if (pending.empty()) return;
    // Applies only when a text comes before any accepted tag; a tag written first clears leading,
    // so the code before the first text is not added a second time.
    if (leading) {
      for (size_t p = 0; p < firstText; ++p) out += own(p);
      leading = false;
    }
    if (expected < pieces.size() && pieces[expected].text &&
        chopped.texts[static_cast<size_t>(pieces[expected].textIndex)] == pending)
      out += own(expected);
    else
      out += EscapeSegmentText(pending);
    pending.clear();
    // No text piece is expected again until the next accepted tag. A further text after a rejected
    // tag is therefore escaped as new text instead of repeating a piece already used.
    expected = pieces.size();
  };
  for (const auto &item : items) {
    if (!item.tag) {
      pending += item.text;
      continue;
    }
    // The text before a tag is written even when the tag itself is rejected below.
    flush();
    // The low 16 bits are the piece index and the high bits the segment: 0x00030002 names piece 2
    // of segment 3.
    const size_t p = item.id & 0xFFFFu;
    // Tags of another segment, for instance pasted from elsewhere, and tags naming no piece, a
    // text piece or an empty piece bring nothing into the output.
    if (static_cast<int>(item.id >> 16) != segment || p >= pieces.size() || pieces[p].text || !pieces[p].length) continue;
    out += own(p);
    leading = false;
    // Only a text directly behind this code piece may keep its coded form. With code 0, text 1,
    // code 2, text 3, tag 2 makes piece 3 the expected one, even if the text between was deleted.
    expected = p + 1 < pieces.size() && pieces[p + 1].text ? p + 1 : pieces.size();
  }
  flush();
  return out;
}

}  // namespace

HRESULT CMemoryReview::ReviewMember(DISPID id, DISPPARAMS *params, VARIANT *result) {
  if (!filter) return E_FAIL;
  switch (id) {
    case kOpenFile: return OpenFile();
    case kSetSelection: {
      if (!params) return DISP_E_BADPARAMCOUNT;
      SetSelection(GetDispArgInt(0, params, 1), GetDispArgInt(1, params, 0));
      return S_OK;
    }
    case kCleanFile: {
      const HRESULT hr = CleanFile();
      // The S_FALSE for nothing to merge reaches the caller as plain success; only failures pass
      // through.
      return FAILED(hr) ? hr : S_OK;
    }
    default: return result ? DISP_E_MEMBERNOTFOUND : DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT CMemoryReview::OpenFile() {
  if (!filter) return E_FAIL;
  // A document still open in Word is not written anew, so edits made there are not overwritten.
  if (!current.empty() && word.IsOpen(current.c_str())) {
    word.Open(current.c_str());  // brought forward
    return S_OK;
  }
  std::u16string path;
  if (!tempNames.MakeTempName(u"rtf", path)) return S_OK;
  // Cleared until the new document is completely written, so that a failure leaves no path for
  // CleanFile to merge.
  current.clear();
  auto *stream = new iStreamFile(nullptr, false);
  HRESULT hr = stream->Create(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) hr = WriteMemoryDocument(static_cast<IStream *>(stream));
  stream->Release();
  if (FAILED(hr)) return S_OK;  // nothing to show; the member did what it could
  current = path;
  // Word missing leaves the document unseen.
  if (SUCCEEDED(word.Open(current.c_str())) && (filter->Flags() & iQVPlugIn::kShowAll)) word.SetShowAll(-1);
  return S_OK;
}

HRESULT CMemoryReview::SetSelection(int kind, int index) {
  if (!filter) return E_FAIL;
  if (filter->Flags() & iQVPlugIn::kNormalView) word.SetViewType(1);
  // Each pair ends with a section break, so the section has to be reached first; the style then
  // picks the paragraph within it. Results from Word are ignored.
  word.GoToSection(index);
  word.SelectStyle(kind == kTargetSide ? u"SegmentTarget" : u"SegmentSource");
  return S_OK;
}

HRESULT CMemoryReview::CleanFile(const SYSTEMTIME *now) {
  if (!filter) return E_FAIL;
  if (current.empty()) return S_FALSE;
  // Saving comes before the time check, because edits not yet saved would not show in the file's
  // write time.
  if (word.IsOpen(current.c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return S_FALSE;
  const HRESULT hr = UnMergeAndSave(current.c_str(), now);
  if (FAILED(hr)) return hr;
  // Also reached when the merge found no change, so the same saved document is not merged again.
  // After a failure the time stays unrecorded and a later call tries again.
  word.RecordWriteTime();
  return hr;
}

void CMemoryReview::AskOnClose() {
  if (!filter || current.empty()) return;
  if (word.IsOpen(current.c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return;
  ++questions;
  bMultiLangModule &texts = MemoryTexts();
  HWND page = filter->ResultPage() ? filter->ResultPage()->GetHwnd() : nullptr;
  HWND owner = page ? OwnerWindow(page) : nullptr;
  int answer = IDNO;
  {
    // The block ends this object's life with the message box, before any merge starts.
    hkcCenterOnCreate centre(WM_CREATE, owner);
    answer = MessageBoxW(owner,
                         texts.GetString(1010, u"File has been  modified. Do you want to clean file now? Otherwise all changes will be lost!"),
                         texts.GetString(1011, u"Clean file"), MB_YESNO | MB_ICONQUESTION);
  }
  if (answer == IDYES && CleanFile() == S_OK) return;
  // Refused or failed: these changes are not asked about again.
  word.RecordWriteTime();
}

HRESULT CMemoryReview::WriteMemoryDocument(IStream *stream) {
  if (!filter || !stream) return E_FAIL;
  rtfkit::CCorrectionSet corrections;
  corrections.Collect(static_cast<IHostDepends *>(filter), filter->OpenName(), u"");
  rtfkit::CRTFSegmentOut writer;
  writer.Reset();
  // Word finds the segments by their paragraph styles.
  writer.SetParagraphStyles(true);
  for (int side = 0; side < 2; ++side)
    if (filter->Font(side).lfFaceName[0]) writer.SetSideFont(side, filter->Font(side));
  // The reader, the chopper and the byte buffer are shared by all sides of the document.
  rtfkit::segment::CRTFTextReader reader;
  rtfkit::segment::CChopRTF chopper;
  std::string bytes;
  const bool showCode = (filter->Flags() & iQVPlugIn::kShowCodes) != 0;
  const std::u16string &text = filter->FileText();
  const auto &segs = filter->Segs();
  const auto &pairs = filter->Pairs();
  // Writes one side of a pair. A record index outside the list, such as a negative one, gives an
  // empty side, so every pair still has both paragraphs and the numbering holds.
  auto side = [&](int32_t record, int pair, int which) {
    if (record < 0 || static_cast<size_t>(record) >= segs.size()) {
      rtfkit::segment::WriteSegmentSide(writer, reader, chopper, u"", 0, pair, which, bytes, showCode,
                                        corrections.Records(), corrections.Count());
      return;
    }
    const auto &seg = segs[static_cast<size_t>(record)];
    rtfkit::segment::WriteSegmentSide(writer, reader, chopper, text.data() + seg.contentStart, seg.contentLength, pair,
                                      which, bytes, showCode, corrections.Records(), corrections.Count());
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    writer.BeginSource();
    side(pairs[i].source, static_cast<int>(i), kSourceSide);
    writer.EndSourcePar();
    writer.BeginTarget();
    side(pairs[i].target, static_cast<int>(i), kTargetSide);
    writer.SectionBreak();
  }
  return writer.Save(stream);
}

HRESULT MergeMemoryDocument(IStream *rtf, const std::u16string &text, const std::vector<rtfkit::TAG_RECORD> &segs,
                            const std::vector<rtfkit::SEG_PAIR> &pairs, std::u16string &out, bMultiLangModule *texts) {
  out.clear();
  if (!rtf) return E_FAIL;
  CMemoryUnMerge receiver;
  HRESULT hr = rtfkit::UnMerge("SegmentSource", "SegmentTarget", rtf, receiver, texts);
  if (FAILED(hr)) return E_FAIL;
  // A document without the segment styles, or without segments, leaves the memory as it is.
  if (hr != S_OK || receiver.Empty()) return S_FALSE;
  struct CHANGE {
    uint32_t start, length;
    std::u16string text;
  };
  std::vector<CHANGE> changes;
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (int which : {kSourceSide, kTargetSide}) {
      const int32_t record = which == kSourceSide ? pairs[i].source : pairs[i].target;
      // A side without a record has no place in the memory text, so anything typed into its
      // paragraph is left out.
      if (record < 0 || static_cast<size_t>(record) >= segs.size()) continue;
      const auto *items = receiver.Find(static_cast<int>(i), which);
      if (!items) continue;
      const auto &seg = segs[static_cast<size_t>(record)];
      // The start is tested first so that the subtraction cannot wrap, and no sum is formed that
      // could overflow.
      if (seg.contentStart > text.size() || seg.contentLength > text.size() - seg.contentStart) continue;
      std::u16string_view coded(text.data() + seg.contentStart, seg.contentLength);
      std::u16string merged = MergeSide(coded, static_cast<int>(i), *items);
      if (merged != coded) changes.push_back({seg.contentStart, seg.contentLength, std::move(merged)});
    }
  }
  if (changes.empty()) return S_FALSE;
  // The splice below runs forward through the text, while pairs may name records in any order.
  // Stability keeps the pair order for equal starts.
  std::stable_sort(changes.begin(), changes.end(), [](const CHANGE &a, const CHANGE &b) { return a.start < b.start; });
  out.reserve(text.size());
  size_t at = 0;
  // Copies the untouched text up to each change, then the new side. For "AAbbCC" and a change at 2
  // of length 2 to "x", "AA" and "x" are written, at becomes 4, and the rest adds "CC".
  for (const CHANGE &c : changes) {
    // A change that begins inside a range already replaced is skipped, so when two pairs share a
    // record the first change wins.
    if (c.start < at) continue;
    out.append(text, at, c.start - at);
    out += c.text;
    at = c.start + c.length;
  }
  out.append(text, std::min(at, text.size()), std::u16string::npos);
  return S_OK;
}

HRESULT CMemoryReview::UnMergeAndSave(const WCHAR *rtfPath, const SYSTEMTIME *now) {
  if (!filter || !rtfPath || !*rtfPath || !filter->OpenName()[0]) return E_FAIL;
  auto *stream = new iStreamFile(nullptr, false);
  if (stream->Open(rtfPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    stream->Release();
    return E_FAIL;
  }
  std::u16string out;
  // Segment offsets count in the filter's loaded text, so the merge works on that text and not on
  // a fresh read of the file.
  HRESULT hr = MergeMemoryDocument(static_cast<IStream *>(stream), filter->FileText(), filter->Segs(), filter->Pairs(),
                                   out, &MemoryTexts());
  stream->Release();
  if (hr != S_OK) return hr;
  std::string bytes;
  // Encoding finishes before the file is touched, so a text that cannot be encoded leaves the
  // memory as it was.
  if (!EncodeMemoryText(out, filter->EncodingMarker(), bytes, filter->Utf8WithoutMark())) return E_FAIL;
  hr = ReplaceFileBytes(filter->OpenName(), bytes, true, now);
  return FAILED(hr) ? E_FAIL : S_OK;
}

}  // namespace tmtext
