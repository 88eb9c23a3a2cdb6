// The reader of Transit language files: one linear pass over the decoded text.
#include "transitruns.h"

#include <algorithm>
#include <cstring>
#include "streams/textfile.h"

namespace transit {

namespace {
// Cuts the decoded text of a language file into text and markup runs, each with its segment
// number, in one forward pass. ParseTransitRuns finds the bodies and ParseBody fills the table up
// to each closing marker. Runs are appended in ascending order of segment and position, which the
// binary search and CutAt depend on. Their positions index the decoded text, so Load keeps that
// text beside the table.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Parses the body from `at`; the runs go into the table. The position of the closing
// marker, or length when the text ends first.
uint32_t ParseBody(const char16_t *text, uint32_t length, uint32_t at, uint32_t segment, std::vector<SSAS> &table) {
  uint32_t start = at, kind = kTextRun;
  auto record = [&](uint32_t end) {
    // Empty runs are not recorded, as when a body begins with markup.
    if (end > start) table.push_back({segment, start, end - start, kind});
  };
  uint32_t p = at;
  while (p < length) {
    const char16_t c = text[p];
    if (c == kClose) break;
    if (c == u'<') {
      record(p);
      start = p;
      kind = kMarkupRun;
      ++p;
      continue;
    }
    if (c != u'>') {
      ++p;
      continue;
    }
    uint32_t q = p + 1;
    while (q < length && IsBreak(text[q])) ++q;
    // Markup separated by line breaks alone stays one run. The body "ab<x>", CR, LF, "<y>cd" gives
    // text 0 to 2, markup 2 to 10 and text 10 to 12.
    if (q < length && text[q] == u'<') {
      // The breaks and the next markup belong to the current run.
      p = q + 1;
      continue;
    }
    // Breaks between the last '>' and the closing marker stay in the current run instead of
    // becoming a text run.
    if (q < length && text[q] == kClose) {
      p = q;
      break;
    }
    record(p + 1);
    start = p + 1;
    kind = kTextRun;
    p = p + 1;
  }
  record(p);
  return p;
}
}  // namespace

uint32_t ParseTransitRuns(const char16_t *text, uint32_t length, std::vector<SSAS> &table,
                          std::vector<uint32_t> *bodies) {
  table.clear();
  if (bodies) bodies->clear();
  if (!text) return 0;
  uint32_t p = 0;
  while (p < length && text[p] != kFirstOpen) ++p;
  uint32_t segment = 0;
  while (p < length) {
    if (bodies) bodies->push_back(p + 1);
    const uint32_t end = ParseBody(text, length, p + 1, segment, table);
    // A body without its closing marker is not counted, yet its start and runs are already
    // recorded, so bodies can hold one entry more than the returned count.
    if (end >= length) break;
    ++segment;
    p = end + 1;
    while (p < length && text[p] != kOpen) ++p;
  }
  return segment;
}

bool ProbeTransitFile(const WCHAR *path) {
  CTextFile file;
  if (!path || !file.Load(path, 65536)) return false;
  const WCHAR *text = file.Text();
  const uint32_t length = file.Length();
  uint32_t p = 0;
  while (p < length && text[p] != kFirstOpen) ++p;
  // Without an opening marker p already equals length, so the loop does not run and the answer is
  // false.
  for (++p; p < length; ++p)
    if (text[p] == kClose) return true;
  return false;
}

// Measures the text runs first, then copies them into one block from the caller's allocator.
// Markup is left out. A segment without text gives an empty string; null means that the allocation
// failed.
WCHAR *GetTransitSegmentText(uint32_t segment, const std::vector<SSAS> &table, const char16_t *text,
                             IMalloc *allocator) {
  auto first = std::lower_bound(table.begin(), table.end(), segment,
                                [](const SSAS &run, uint32_t wanted) { return run.segment < wanted; });
  size_t length = 0;
  for (auto it = first; it != table.end() && it->segment == segment; ++it)
    if (it->kind == kTextRun) length += it->length;
  auto *out = static_cast<WCHAR *>(allocator->Alloc((length + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  size_t at = 0;
  for (auto it = first; it != table.end() && it->segment == segment; ++it) {
    if (it->kind != kTextRun) continue;
    std::memcpy(out + at, text + it->start, it->length * sizeof(WCHAR));
    at += it->length;
  }
  out[at] = 0;
  return out;
}

bool TRANSIT_SIDE::Load(const WCHAR *path) {
  Clear();
  CTextFile file;
  if (!file.Load(path, -1)) return false;
  text.assign(file.Text(), file.Length());
  bytes = file.Bytes();
  encoding = file.GetEncoding();
  mark = file.GetMark();
  segments = ParseTransitRuns(text.data(), static_cast<uint32_t>(text.size()), runs, &bodies);
  return true;
}

// Drops the runs and body starts from segment count onward. The text and bytes stay whole, so the
// remaining positions hold and Rebuild writes the surplus segments as read.
void TRANSIT_SIDE::CutAt(uint32_t count) {
  auto from = std::find_if(runs.begin(), runs.end(), [&](const SSAS &run) { return run.segment >= count; });
  runs.erase(from, runs.end());
  if (bodies.size() > count) bodies.resize(count);
}

}  // namespace transit
