// Benchmark: the completeness check's four preparation steps (untranslatables removed,
// markup collapsed, words found on both sides, words paired) over generated segment
// pairs with tags and untranslatables, against a loop that copies the same texts and
// flags; best of five alternating runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>
#include "segprep.h"

namespace {
// Plain words carry W on each unit, product names W | U, tags and spaces 0.
constexpr DWORD W = SEGCHAR_WORD, U = SEGCHAR_UNTRANSLATABLE;

// Each flags vector holds exactly one entry per UTF-16 unit of its text; Record passes on a single
// length for both.
struct Pair {
  std::u16string source, target;
  std::vector<DWORD> sourceFlags, targetFlags;
};

// Deterministic pairs, so that runs compare: words, tags, and product names flagged
// untranslatable.
std::vector<Pair> MakePairs(size_t count) {
  static const char16_t *const kWords[] = {u"Einstellungen", u"configuration", u"Übersetzung", u"quality",
                                           u"file", u"Datei", u"check", u"Prüfung", u"the", u"der"};
  static const char16_t *const kTags[] = {u"<b>", u"</b>", u"<ph id=\"1\"/>", u"<g id=\"2\">", u"</g>"};
  static const char16_t *const kNames[] = {u"Quorvix", u"XLIFF", u"TMX"};
  // A linear congruential generator that relies on uint32_t wrapping and hands out bits 16 to 30,
  // so 0 to 32767. The first draw from 4711 is 26701, which makes the first source 5 + 26701 % 12
  // = 6 parts long.
  uint32_t seed = 4711;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  auto side = [&](std::u16string &text, std::vector<DWORD> &flags) {
    size_t words = 5 + next() % 12;
    for (size_t w = 0; w < words; ++w) {
      // Out of ten picks, one is a tag, one a product name and eight are plain words.
      uint32_t pick = next() % 10;
      const char16_t *part;
      DWORD flag = W;
      if (pick == 0) {
        part = kTags[next() % std::size(kTags)];
        flag = 0;
      } else if (pick == 1) {
        part = kNames[next() % std::size(kNames)];
        flag = W | U;
      } else {
        part = kWords[next() % std::size(kWords)];
      }
      for (const char16_t *c = part; *c; ++c) {
        text += *c;
        flags.push_back(flag);
      }
      // Each part is closed by an unflagged space, so neighbouring words stay apart; "<b>" thus
      // adds four units, all with flag 0.
      text += u' ';
      flags.push_back(0);
    }
  };
  std::vector<Pair> pairs(count);
  for (Pair &p : pairs) {
    // Both sides draw independently from one sequence, so their words agree only by chance, and
    // swapping these calls would change the data.
    side(p.source, p.sourceFlags);
    side(p.target, p.targetFlags);
  }
  return pairs;
}

// Copies nothing: the record points into the pair, which must outlive it and stay unmodified.
SEGMENT_DATA Record(const Pair &p) {
  SEGMENT_DATA d{};
  d.size = sizeof(SEGMENT_DATA);
  d.source = p.source.c_str();
  d.sourceClasses = p.sourceFlags.data();
  d.sourceLength = static_cast<uint32_t>(p.source.size());
  d.target = p.target.c_str();
  d.targetClasses = p.targetFlags.data();
  d.targetLength = static_cast<uint32_t>(p.target.size());
  return d;
}

// Wall time and the thread's processor time, which a loaded machine disturbs less.
struct Clock {
  double wall, cpu;
  static Clock Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            t.tv_sec + t.tv_nsec * 1e-9};
  }
  Clock Since(const Clock &start) const { return {wall - start.wall, cpu - start.cpu}; }
};
// The two minima are taken separately and may come from different rounds.
void KeepBest(Clock &best, const Clock &round) {
  best.wall = std::min(best.wall, round.wall);
  best.cpu = std::min(best.cpu, round.cpu);
}

// What the check does per segment, with its objects kept from segment to segment.
struct Preparation {
  bRemoveUT ut;
  bRemoveTags tags;
  bSplitWords words;
  bCharPosition maps;
  tArr<bSplitWords::_SAS> sourceSpans, targetSpans;
  tArr<UINT> sourcePairs, targetPairs;

  size_t Run(const std::vector<SEGMENT_DATA> &records) {
    size_t total = 0;
    for (const SEGMENT_DATA &record : records) {
      // The maps are restarted for this record before the removal step receives them; otherwise
      // they would still belong to the previous one.
      maps.Reset(record);
      // Each step reads the record the step before returned, held by reference, so no later record
      // may go through these objects until MatchWords is done.
      const SEGMENT_DATA &plain = ut.RemoveFlaggedChars(record, &maps);
      const SEGMENT_DATA &text = tags.CollapseMarkup(u'<', u'>', plain);
      // The arrays are kept between records, so the counts go along with them to say how many
      // spans belong to this one.
      UINT ns = bSplitWords::FindWords(text.source, text.sourceClasses, text.sourceLength, sourceSpans);
      UINT nt = bSplitWords::FindWords(text.target, text.targetClasses, text.targetLength, targetSpans);
      total += words.MatchWords(text.source, sourceSpans, ns, text.target, targetSpans, nt, sourcePairs,
                                targetPairs);
    }
    return total;
  }
};

// The reference: the same texts and flags copied into kept buffers.
size_t CopyAll(const std::vector<SEGMENT_DATA> &records, std::vector<WCHAR> &text, std::vector<DWORD> &flags) {
  size_t total = 0;
  for (const SEGMENT_DATA &r : records) {
    // The slack covers the gaps between the two sides. With lengths 10 and 6, n is 20: the text
    // needs 10 + 2 + 6 = 18 of 20 units, the flags 10 + 4 + 6 = 20 of 24.
    size_t n = r.sourceLength + r.targetLength + 4;
    // The buffers only grow, so once the longest pair has been seen the loop allocates nothing.
    if (text.size() < n) text.resize(n), flags.resize(n + 4);
    std::memcpy(text.data(), r.source, r.sourceLength * sizeof(WCHAR));
    std::memcpy(text.data() + r.sourceLength + 2, r.target, r.targetLength * sizeof(WCHAR));
    std::memcpy(flags.data(), r.sourceClasses, r.sourceLength * sizeof(DWORD));
    std::memcpy(flags.data() + r.sourceLength + 4, r.targetClasses, r.targetLength * sizeof(DWORD));
    // Reading a value back from each buffer makes the result depend on the copies, so they can't
    // be dropped as unused. The slack keeps index 0 valid even for empty texts.
    total += text[r.sourceLength / 2] + flags[r.targetLength / 2];
  }
  return total;
}
}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::vector<Pair> pairs = MakePairs(count);
  std::vector<SEGMENT_DATA> records;
  records.reserve(pairs.size());
  size_t units = 0;
  for (const Pair &p : pairs) {
    records.push_back(Record(p));
    units += p.source.size() + p.target.size();
  }
  // Built once, outside the rounds, so that buffers grown in the first round serve the later ones.
  Preparation preparation;
  std::vector<WCHAR> text;
  std::vector<DWORD> flags;
  Clock best{1e9, 1e9}, bestCopy{1e9, 1e9};
  size_t matched = 0, checksum = 0;
  for (int round = 0; round < 5; ++round) {
    Clock start = Clock::Now();
    // Assigned rather than summed, as each round covers the same records; the copy checksum does
    // add up over all five.
    matched = preparation.Run(records);
    KeepBest(best, Clock::Now().Since(start));
    start = Clock::Now();
    checksum += CopyAll(records, text, flags);
    KeepBest(bestCopy, Clock::Now().Since(start));
  }
  std::printf("%zu segment pairs, %zu code units, %zu word pairs (checksum %zu)\n", count, units, matched,
              checksum % 1000);
  // The rate uses processor time: 100000 pairs in 0.05 s would print 2.00 million pairs/s.
  std::printf("preparation: %.1f ms wall, %.1f ms processor (%.2f million pairs/s)\n", best.wall * 1e3,
              best.cpu * 1e3, count / best.cpu / 1e6);
  std::printf("copy loop:   %.1f ms wall, %.1f ms processor (%.2f million pairs/s)\n", bestCopy.wall * 1e3,
              bestCopy.cpu * 1e3, count / bestCopy.cpu / 1e6);
  std::printf("ratio: %.2f wall, %.2f processor (goal: at most 4)\n", best.wall / bestCopy.wall,
              best.cpu / bestCopy.cpu);
  return 0;
}
