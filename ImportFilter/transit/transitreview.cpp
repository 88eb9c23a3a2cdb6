// The Transit review copy written, and the edited copy received and merged back by number.
#include "transitreview.h"

#include <algorithm>
#include <win32/error.h>
#include <win32/nls.h>
#include "corrections.h"
#include "textbytes.h"

namespace transit {

namespace {
// The error list's side of a source correction (REPLACEMENT::kind).
constexpr int kCorrectSource = 1;
// The runs of one segment: [first, end) of the table.
std::pair<size_t, size_t> SegmentRuns(const std::vector<SSAS> &runs, uint32_t segment) {
  // The binary search needs the table in ascending segment order. A segment without runs gives an
  // empty range: with runs of segments 0, 0 and 2, asking for 1 gives {2, 2}.
  auto first = std::lower_bound(runs.begin(), runs.end(), segment,
                                [](const SSAS &run, uint32_t wanted) { return run.segment < wanted; });
  auto end = std::find_if(first, runs.end(), [&](const SSAS &run) { return run.segment != segment; });
  return {static_cast<size_t>(first - runs.begin()), static_cast<size_t>(end - runs.begin())};
}

// The first and last text run of [from, to); first == to when there is none.
std::pair<size_t, size_t> TextStretch(const std::vector<SSAS> &runs, size_t from, size_t to) {
  size_t first = from;
  while (first < to && runs[first].kind != kTextRun) ++first;
  // A stretch of markup alone must leave here, or the backward search below would find no text run
  // to stop at.
  if (first == to) return {to, to};
  size_t last = to - 1;
  while (runs[last].kind != kTextRun) --last;
  return {first, last};
}

// Markup before the first and after the last text run is not written, so edits in Word cannot
// touch it. A side without text writes nothing here and has just its number field.
void WriteSide(rtfkit::CRTFSegmentOut &writer, const TRANSIT_SIDE &side, uint32_t segment, int kind,
               const rtfkit::CCorrectionSet &corrections) {
  const auto [from, to] = SegmentRuns(side.runs, segment);
  const auto [first, last] = TextStretch(side.runs, from, to);
  if (first == to) return;
  std::vector<std::u16string> pieces;
  for (size_t k = first; k <= last; ++k)
    if (side.runs[k].kind == kTextRun) pieces.emplace_back(side.text, side.runs[k].start, side.runs[k].length);
  // The loop below takes one piece per text run in order, so the corrections must leave the number
  // of pieces as it is.
  rtfkit::ApplyCorrectionsToRuns(pieces, static_cast<int>(segment), kind, corrections.Records(), corrections.Count());
  size_t piece = 0;
  for (size_t k = first; k <= last; ++k) {
    if (side.runs[k].kind == kTextRun) {
      writer.WriteText(pieces[piece].data(), pieces[piece].size());
      ++piece;
    } else {
      // The field carries the index in the whole run table, not within the segment, so Rebuild can
      // look the markup up directly.
      writer.WriteTagField(static_cast<uint32_t>(k), nullptr, 0);
    }
  }
}

using ITEMS = std::vector<CRTFUnMerge::ITEM>;

// Text items joined, empty ones dropped.
ITEMS Normal(const ITEMS &items) {
  // Both lists need this form before they are compared. A stray '>' splits the file's text into
  // two runs, "ab>" and "cd", while AddText collects them as the single item "ab>cd".
  ITEMS out;
  for (const CRTFUnMerge::ITEM &item : items) {
    if (!item.tag && item.text.empty()) continue;
    if (!item.tag && !out.empty() && !out.back().tag)
      out.back().text += item.text;
    else
      out.push_back(item);
  }
  return out;
}

// Tags are compared by run index and texts by content, so a moved, repeated or deleted tag counts
// as a change.
bool Same(const ITEMS &a, const ITEMS &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].tag != b[i].tag || (a[i].tag ? a[i].run != b[i].run : a[i].text != b[i].text)) return false;
  return true;
}
}  // namespace

void WriteReviewCopy(rtfkit::CRTFSegmentOut &writer, const TRANSIT_SIDE &source, const TRANSIT_SIDE &target,
                     uint32_t segmentCount, const rtfkit::CCorrectionSet &corrections) {
  writer.Reset();
  for (uint32_t s = 0; s < segmentCount; ++s) {
    writer.BeginSource();
    // Written even for a side without text, so that text typed there can be assigned to its
    // segment. Segment 5 gives 0x8000000A for the source and 0x8000000B for the target.
    writer.WriteTagField(SideMark(s, 0), "", 0);
    WriteSide(writer, source, s, kCorrectSource, corrections);
    writer.EndSourcePar();
    writer.BeginTarget();
    writer.WriteTagField(SideMark(s, 1), "", 0);
    WriteSide(writer, target, s, REPLACE_TARGET, corrections);
    writer.SectionBreak();
  }
}

// ---- CRTFUnMerge ----------------------------------------------------------------------------

void CRTFUnMerge::Open(int side) {
  Shut();
  pendingSide = side;
}

// Stores the collected items under their number and resets the state for the next side. Items for
// which no number was met are dropped. A number met a second time also removes what the first one
// stored, so that side counts as not returned and the file keeps its text.
void CRTFUnMerge::Shut() {
  if (keyed) {
    if (seen[key] > 1)
      found.erase(key);
    else
      found[key] = std::move(pending);
  }
  pending.clear();
  pendingSide = -1;
  keyed = false;
}

void CRTFUnMerge::InsertTag(uint32_t id) {
  if (id & kSideMark) {
    // Undoes SideMark: 0x8000000B without the flag is 11, which gives segment 5, side 1.
    const std::pair<uint32_t, int> mark{(id & ~kSideMark) >> 1, static_cast<int>(id & 1)};
    // A second number in one run of a style: Word joined two sides (one between them lost).
    if (keyed) Shut();
    // After the Shut above no side is open, so the mark itself says which one the following items
    // belong to.
    if (pendingSide < 0) pendingSide = mark.second;
    key = mark;
    keyed = true;
    ++seen[key];
    return;
  }
  // Fields outside a side are ignored.
  if (pendingSide >= 0) pending.push_back({true, id, {}});
}

void CRTFUnMerge::AddText(std::u16string_view text) {
  if (pendingSide < 0 || text.empty()) return;
  // A new item starts just at the beginning or behind a tag; otherwise the text joins the item
  // before it.
  if (pending.empty() || pending.back().tag) pending.push_back({false, 0, {}});
  pending.back().text.append(text);
}

void CRTFUnMerge::TextW(const WCHAR *units, size_t count) {
  if (units) AddText(std::u16string_view(units, count));
}

void CRTFUnMerge::TextA(const char *bytes, size_t count) {
  if (!bytes || !count || count > 0x7FFFFFFF) return;
  std::u16string text(count, u'\0');
  // The text has at most as many UTF-16 units as bytes, so the buffer suffices. A failed
  // conversion gives 0 and AddText then drops the empty text.
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), text.data(), static_cast<int>(count));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  AddText(text);
}

const std::vector<CRTFUnMerge::ITEM> *CRTFUnMerge::ItemsOf(uint32_t segment, int side) const {
  auto it = found.find({segment, side});
  return it == found.end() ? nullptr : &it->second;
}

// Works in three steps: collects the changed stretches as positions in the decoded text, encodes
// them all, then splices them between the file's own bytes. Output starts after the last check, so
// the failure returns leave it empty.
HRESULT CRTFUnMerge::Rebuild(int side, std::string &out, std::u16string *missing) const {
  out.clear();
  if (missing) missing->clear();
  const TRANSIT_SIDE &file = *sides[side & 1];
  struct EDIT {
    uint32_t start, end;
    std::u16string text;
  };
  std::vector<EDIT> edits;
  // Goes by bodies rather than runs, so that segments without a single run are reached too.
  for (uint32_t s = 0; s < file.bodies.size(); ++s) {
    const ITEMS *items = ItemsOf(s, side);
    if (!items) continue;
    const auto [from, to] = SegmentRuns(file.runs, s);
    const auto [first, last] = TextStretch(file.runs, from, to);
    ITEMS original;
    if (first != to)
      for (size_t k = first; k <= last; ++k)
        original.push_back(file.runs[k].kind == kTextRun
                               ? ITEM{false, 0, file.text.substr(file.runs[k].start, file.runs[k].length)}
                               : ITEM{true, static_cast<uint32_t>(k), {}});
    const ITEMS back = Normal(*items);
    // The comparison is with the file's text before corrections, so a correction applied to the
    // copy is merged even when nobody edited that segment in Word.
    if (Same(back, Normal(original))) continue;
    EDIT edit;
    if (first != to) {
      edit.start = file.runs[first].start;
      edit.end = file.runs[last].start + file.runs[last].length;
    } else {
      // No text yet: the new text stands behind the segment's leading markup.
      edit.start = edit.end = from < to ? file.runs[to - 1].start + file.runs[to - 1].length : file.bodies[s];
    }
    for (const ITEM &item : back) {
      if (!item.tag)
        edit.text += item.text;
      else if (item.run < file.runs.size())
        edit.text.append(file.text, file.runs[item.run].start, file.runs[item.run].length);
    }
    edits.push_back(std::move(edit));
  }
  const std::string bytes(file.bytes.begin(), file.bytes.end());
  if (edits.empty()) {
    out = bytes;
    return S_OK;
  }
  // Only the changed stretches are encoded, and only when every one of them can be.
  std::vector<std::string> encoded(edits.size());
  std::u16string lacking;
  for (size_t k = 0; k < edits.size(); ++k) {
    std::u16string part;
    if (SUCCEEDED(EncodeTextAs(file.encoding, edits[k].text, encoded[k], &part))) continue;
    // No characters named means that the encoding failed for another reason. Otherwise the loop
    // goes on, to gather the characters of all edits.
    if (part.empty()) return E_FAIL;
    AddCharacters(lacking, part);
  }
  if (!lacking.empty()) {
    if (missing) *missing = lacking;
    return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  }
  std::vector<uint32_t> positions;
  for (const EDIT &edit : edits) {
    // Edit k has its start at 2k and its end at 2k + 1, and the same places in offsets.
    positions.push_back(edit.start);
    positions.push_back(edit.end);
  }
  // The text was decoded from these bytes, so every position has its offset; a file whose
  // text does not map onto them is not rewritten in another form.
  std::vector<uint64_t> offsets;
  if (!ByteOffsetsOf(file.bytes, file.encoding, file.mark, static_cast<uint32_t>(file.text.size()), positions,
                     offsets))
    return E_UNEXPECTED;
  // Edits follow segment order and do not overlap, so one cursor suffices. With one byte per
  // character, edits at 10 to 14 and at 20 copy bytes 0 to 10, the first text, bytes 14 to 20, the
  // second text, then the rest.
  uint64_t cursor = 0;
  for (size_t k = 0; k < edits.size(); ++k) {
    out.append(bytes, cursor, offsets[2 * k] - cursor);
    out += encoded[k];
    cursor = offsets[2 * k + 1];
  }
  out.append(bytes, cursor, std::string::npos);
  return S_OK;
}

}  // namespace transit
