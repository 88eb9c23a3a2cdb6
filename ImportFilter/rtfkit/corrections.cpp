// Applying every correction of a segment side.
#include "corrections.h"

#include <algorithm>
#include <vector>

namespace rtfkit {

namespace {
struct SPAN {
  size_t start, end;
  const WCHAR *text;
};

// The records of the segment and side that apply to a text of that length, from the last
// position to the first; skipped ones counted.
std::vector<SPAN> AcceptedSpans(size_t length, int segment, int side, const REPLACEMENT *records, size_t count,
                                CORRECTION_RESULT &result) {
  std::vector<SPAN> accepted;
  if (!records) return accepted;
  const REPLACEMENT *end = records + count;
  const REPLACEMENT *at =
      std::lower_bound(records, end, segment, [](const REPLACEMENT &r, int s) { return r.segment < s; });
  for (; at != end && at->segment == segment; ++at) {
    if (at->kind != side) continue;
    if (at->key1 < 0 || at->key2 < at->key1 || static_cast<size_t>(at->key1) > length) {
      ++result.skipped;
      continue;
    }
    SPAN span{static_cast<size_t>(at->key1), std::min(static_cast<size_t>(at->key2), length), at->text};
    // Two spans overlap when they share a character, when one inserts strictly inside the
    // other, or when both insert at one place.
    bool overlaps = std::any_of(accepted.begin(), accepted.end(), [&](const SPAN &a) {
      if (span.start == span.end && a.start == a.end) return span.start == a.start;
      if (span.start == span.end) return span.start > a.start && span.start < a.end;
      if (a.start == a.end) return a.start > span.start && a.start < span.end;
      return span.start < a.end && a.start < span.end;
    });
    if (overlaps) {
      ++result.skipped;
      continue;
    }
    accepted.push_back(span);
  }
  std::sort(accepted.begin(), accepted.end(), [](const SPAN &a, const SPAN &b) {
    return a.start != b.start ? a.start > b.start : a.end > b.end;
  });
  return accepted;
}
}  // namespace

CORRECTION_RESULT ApplyCorrections(std::u16string &text, int segment, int side, const REPLACEMENT *records,
                                   size_t count) {
  CORRECTION_RESULT result;
  for (const SPAN &span : AcceptedSpans(text.size(), segment, side, records, count, result)) {
    text.replace(span.start, span.end - span.start, span.text ? span.text : u"");
    ++result.applied;
  }
  return result;
}

CORRECTION_RESULT ApplyCorrectionsToRuns(std::vector<std::u16string> &runs, int segment, int side,
                                         const REPLACEMENT *records, size_t count) {
  CORRECTION_RESULT result;
  std::vector<size_t> offsets;
  size_t total = 0;
  for (const std::u16string &run : runs) {
    offsets.push_back(total);
    total += run.size();
  }
  if (runs.empty()) return result;
  for (const SPAN &span : AcceptedSpans(total, segment, side, records, count, result)) {
    // The run that holds the start (the last one for a start at the very end) takes the text.
    size_t k = runs.size() - 1;
    for (size_t i = 0; i < runs.size(); ++i)
      if (span.start < offsets[i] + runs[i].size()) {
        k = i;
        break;
      }
    const size_t from = span.start - offsets[k];
    const size_t upTo = std::min(span.end, offsets[k] + runs[k].size()) - offsets[k];
    runs[k].replace(from, upTo - from, span.text ? span.text : u"");
    // The rest of the stretch leaves the following runs.
    for (size_t i = k + 1; i < runs.size() && span.end > offsets[i]; ++i)
      runs[i].erase(0, std::min(span.end - offsets[i], runs[i].size()));
    ++result.applied;
  }
  return result;
}

void CCorrectionSet::Collect(IHostDepends *host, const WCHAR *sourceFile, const WCHAR *targetFile) {
  records.clear();
  texts.clear();
  if (!host) return;
  IErrorListReport *report = nullptr;
  if (FAILED(host->QueryHostInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) || !report) return;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT record{};
    record.size = sizeof(REPLACEMENT);
    record.sourceFile = sourceFile ? sourceFile : u"";
    record.targetFile = targetFile ? targetFile : u"";
    if (FAILED(report->GetReplacement(n, &record))) break;
    texts.emplace_back(record.text ? record.text : u"");
    record.text = texts.back().c_str();
    record.sourceFile = record.targetFile = nullptr;
    records.push_back(record);
  }
  report->Release();
  std::stable_sort(records.begin(), records.end(),
                   [](const REPLACEMENT &a, const REPLACEMENT &b) { return a.segment < b.segment; });
}

}  // namespace rtfkit
