// The corrections of one segment side applied to its text: every record of the segment and
// side, the earlier record in the list winning over a later one that overlaps it, applied from
// the last position to the first so that the offsets of the others stay valid.
#pragma once
#include <cstddef>
#include <string>
#include <interfaces/errorlist.h>

namespace rtfkit {

struct CORRECTION_RESULT {
  int applied = 0;
  // Records of the segment and side left out: overlapping an earlier record, or starting past
  // the text's end or with an end before the start.
  int skipped = 0;
};

// records sorted by segment number (the order of one segment's records as the list gave
// them); side as REPLACEMENT::kind (1 source, 2 target). An end past the text's end is cut to
// it; a null correction text removes the range.
CORRECTION_RESULT ApplyCorrections(std::u16string &text, int segment, int side, const REPLACEMENT *records,
                                   size_t count);

}  // namespace rtfkit
