// Memory segments chopped in their own characters and rebuilt.
#include "memsegment.h"

#include <algorithm>
#include "chop.h"
#include "corrections.h"

namespace tmtext {

// Cuts a coded segment into text and code pieces and puts it back together with changed texts. The
// chopper works on bytes, so this function converts character by character, remembers where each
// one starts and maps the pieces back to character positions. RebuildSegment and the Word merge
// copy code and unchanged texts by those positions, so a piece list is valid only for the string
// it was made from. CorrectSegment runs the whole path: chop, correct the plain texts, rebuild.
CHOPPED_SEGMENT ChopMemorySegment(std::u16string_view coded) {
  CHOPPED_SEGMENT out;
  // The byte form, with the byte offset where each character's form starts.
  std::string bytes, one;
  std::vector<uint32_t> starts;
  starts.reserve(coded.size() + 1);
  for (char16_t c : coded) {
    starts.push_back(static_cast<uint32_t>(bytes.size()));
    rtfkit::segment::MakeSegmentBytes(&c, 1, one);
    bytes += one;
  }
  // The closing entry lets the offset just past the last byte map to coded.size().
  starts.push_back(static_cast<uint32_t>(bytes.size()));
  rtfkit::segment::CRTFTextReader reader;
  rtfkit::segment::CChopRTF chop;
  chop.Reset(nullptr, 0, nullptr, 0);
  reader.Read(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size(), chop);
  chop.Finish();
  // A byte offset as the character whose form holds it.
  auto character = [&](uint32_t offset) {
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    // With starts 0, 1, 7 an offset of 3 lies in the form of character 1, and 7 gives 2, the end
    // of a two-character segment.
    return static_cast<uint32_t>(it - starts.begin()) - 1;
  };
  out.texts = chop.Texts();
  for (size_t p = 0; p < chop.Pieces().size(); ++p) {
    const auto &piece = chop.Pieces()[p];
    const uint32_t from = character(piece.start);
    const uint32_t to = std::max(from, character(piece.start + piece.length));
    // A piece whose bytes start inside a character's form begins after that character.
    MEMORY_PIECE m{from, to - from, piece.kind == rtfkit::segment::kPieceText, chop.TextIndex()[p]};
    if (!out.pieces.empty()) {
      const MEMORY_PIECE &last = out.pieces.back();
      // Each piece begins where the one before ended, so no character is lost or copied twice
      // between pieces.
      m.start = last.start + last.length;
      m.length = to > m.start ? to - m.start : 0;
    }
    out.pieces.push_back(m);
  }
  // The last piece reaches the end of the segment.
  if (!out.pieces.empty()) {
    MEMORY_PIECE &last = out.pieces.back();
    last.length = static_cast<uint32_t>(coded.size()) - last.start;
  }
  return out;
}

std::u16string EscapeSegmentText(std::u16string_view plain) {
  std::u16string out;
  out.reserve(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const char16_t c = plain[i];
    if (c == 0) continue;  // no memory text holds a NUL: it would end the line
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += u'\\';
      out += c;
    } else if (c == u'\r' && i + 1 < plain.size() && plain[i + 1] == u'\n') {
      // The space ends the control word and is not text; without it "\par" before "b" would read
      // as "\parb".
      out += u"\\par ";
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      out += u"\\line ";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string RebuildSegment(std::u16string_view coded, const CHOPPED_SEGMENT &chopped,
                              const std::vector<std::u16string> &runs) {
  std::u16string out;
  for (const MEMORY_PIECE &piece : chopped.pieces) {
    std::u16string_view own = coded.substr(std::min<size_t>(piece.start, coded.size()), piece.length);
    if (!piece.text || piece.textIndex < 0) {
      out += own;
      continue;
    }
    const size_t k = static_cast<size_t>(piece.textIndex);
    // A missing or equal run keeps the coded form, including any formatting detail the plain text
    // cannot show.
    if (k >= runs.size() || runs[k] == chopped.texts[k])
      out += own;
    else
      out += EscapeSegmentText(runs[k]);
  }
  if (chopped.texts.empty() && !runs.empty()) out += EscapeSegmentText(runs.front());
  return out;
}

bool CorrectSegment(std::u16string &coded, int segment, int side, const REPLACEMENT *records, size_t count) {
  CHOPPED_SEGMENT chopped = ChopMemorySegment(coded);
  std::vector<std::u16string> runs = chopped.texts;
  // A segment of code alone gets one empty run for a correction to fill; RebuildSegment puts it
  // behind the code.
  if (runs.empty()) runs.emplace_back();
  const rtfkit::CORRECTION_RESULT result = rtfkit::ApplyCorrectionsToRuns(runs, segment, side, records, count);
  if (!result.applied) return false;
  coded = RebuildSegment(coded, chopped, runs);
  return true;
}

}  // namespace tmtext
