// A memory segment's RTF-coded text cut into its text and code pieces, counted in the
// segment's own characters, and the segment rebuilt with new plain texts: code pieces are
// copied from the segment as they stand, a text that did not change keeps its coded form,
// a changed one enters the coded segment with \, { and } escaped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <interfaces/errorlist.h>

namespace tmtext {

struct MEMORY_PIECE {
  uint32_t start, length;  // in the segment's characters
  bool text;
  int textIndex;  // into CHOPPED_SEGMENT::texts, -1 for code
};

struct CHOPPED_SEGMENT {
  std::vector<MEMORY_PIECE> pieces;
  std::vector<std::u16string> texts;  // the plain text of each text piece
};

CHOPPED_SEGMENT ChopMemorySegment(std::u16string_view coded);

// Plain text as RTF-coded segment text: \, { and } escaped, CR LF as \par, a lone CR or LF
// as \line, NUL characters left out.
std::u16string EscapeSegmentText(std::u16string_view plain);

// The segment with each text piece's plain text replaced by runs[i] (as many runs as text
// pieces; one run more for a segment without text pieces goes after its code).
std::u16string RebuildSegment(std::u16string_view coded, const CHOPPED_SEGMENT &chopped,
                              const std::vector<std::u16string> &runs);

// Every correction of the segment and side applied in plain-text positions; false when none
// applied (the text stays as it is).
bool CorrectSegment(std::u16string &coded, int segment, int side, const REPLACEMENT *records, size_t count);

}  // namespace tmtext
