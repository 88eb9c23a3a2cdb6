// The corrections of one segment side applied to its text: every record of the segment and
// side, the earlier record in the list winning over a later one that overlaps it, applied from
// the last position to the first so that the offsets of the others stay valid.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include "objects/unk.h"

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

// The same over a text kept in runs (the runs joined are the text the offsets count in): a
// correction goes into the run that holds its start, and the rest of its stretch leaves the
// runs after it.
CORRECTION_RESULT ApplyCorrectionsToRuns(std::vector<std::u16string> &runs, int segment, int side,
                                         const REPLACEMENT *records, size_t count);

// The corrections the user accepted for one document, from the host's error list: every
// record GetReplacement gives for the document's files (size 72), its text pooled, sorted
// by segment number (a segment's records in the list's order).
class CCorrectionSet {
 public:
  // Asks the host chain for the error list's report interface; no list gives no records.
  void Collect(IHostDepends *host, const WCHAR *sourceFile, const WCHAR *targetFile);
  const REPLACEMENT *Records() const { return records.data(); }
  size_t Count() const { return records.size(); }
  // The side's text with every correction of the segment applied.
  CORRECTION_RESULT Apply(std::u16string &text, int segment, int side) const {
    return ApplyCorrections(text, segment, side, records.data(), records.size());
  }

 private:
  std::vector<REPLACEMENT> records;
  std::deque<std::u16string> texts;
};

}  // namespace rtfkit
