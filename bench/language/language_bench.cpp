// Benchmark: ClassifyText plus the word split of generated segments (Latin, Cyrillic
// and CJK words, tags, numbers), against a loop that only reads every character of the
// same texts; best of five alternating runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "parsetable.h"
#include "german_parser.h"

namespace {

using qvbench::GermanParser;
using qvbench::TimeMs;

// Deterministic segments, so that runs compare.
std::vector<std::u16string> MakeSegments(size_t count) {
  static const char16_t *const kWords[] = {
      u"Einstellungen", u"configuration", u"Übersetzung", u"quality", u"naïve", u"straße", u"Prüfung",
      u"настройки", u"перевод", u"качество", u"проверка", u"файл",
      u"品質", u"翻訳", u"設定", u"ファイル", u"检查", u"文档"};
  static const char16_t *const kGlue[] = {u" ", u" ", u" ", u", ", u". ", u" <b>", u"</b> ", u" {1} ", u" (", u") "};
  // The 32-bit seed wraps on overflow, and bits 16 to 30 of it give a number from 0 to 32767; the
  // low bits of such a generator repeat after short periods. From 12345 the first result is 21468,
  // and 21468 % 14 is 6, so the first segment gets 4 + 6 = 10 words.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::vector<std::u16string> segments;
  segments.reserve(count);
  for (size_t s = 0; s < count; ++s) {
    std::u16string text;
    size_t words = 4 + next() % 14;
    for (size_t w = 0; w < words; ++w) {
      if (next() % 7 == 0) {
        std::string number = std::to_string(next() % 10000) + "," + std::to_string(next() % 100);
        // The digits are plain ASCII, so appending char by char widens each one to the same UTF-16
        // unit.
        text.append(number.begin(), number.end());
      } else {
        text += kWords[next() % std::size(kWords)];
      }
      text += kGlue[next() % std::size(kGlue)];
    }
    segments.push_back(std::move(text));
  }
  return segments;
}


}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::vector<std::u16string> segments = MakeSegments(count);
  size_t longest = 0, units = 0;
  for (const auto &s : segments) {
    longest = std::max(longest, s.size());
    units += s.size();
  }
  iParseTable *parser = GermanParser();
  iMallocHeap *heap = new iMallocHeap;
  // Sized once for the longest segment, so that the timed loop does not allocate this buffer.
  std::vector<DWORD> words(longest + 2);
  CSplitWords split;

  // Volatile, so that the compiler cannot drop the summing loop, whose result nothing else reads.
  volatile unsigned sink = 0;
  std::vector<double> plainTimes, classifyTimes;
  size_t runs = 0;
  for (int round = 0; round < 5; ++round) {
    plainTimes.push_back(TimeMs([&] {
      unsigned sum = 0;
      for (const auto &s : segments)
        for (char16_t c : s) sum += c;
      sink = sink + sum;
    }));
    classifyTimes.push_back(TimeMs([&] {
      // Reset in each round; the figure printed at the end is that of the last round and not a sum
      // over five.
      runs = 0;
      for (const auto &s : segments) {
        // ClassifyText takes the address of this pointer, so it is pointed at the start of the
        // buffer again for each segment.
        DWORD *out = words.data();
        ULONG n = 0;
        parser->ClassifyText(s.c_str(), -1, heap, &out, &n);
        split.Clear();
        runs += split.Split(out, static_cast<ULONG>(s.size()));
      }
    }));
  }
  // The fastest round is the one least disturbed by other work on the machine.
  double plain = *std::min_element(plainTimes.begin(), plainTimes.end());
  double classify = *std::min_element(classifyTimes.begin(), classifyTimes.end());
  ULONG counted = 0;
  parser->GetWordCount(&counted);
  std::printf("segments %zu, code units %zu, word runs %zu (last round), words counted %u\n", count, units, runs,
              static_cast<unsigned>(counted));
  // Times are in milliseconds, hence the division by 1000: 100000 segments in 50 ms are 2000000
  // segments/s.
  std::printf("plain read         %8.2f ms  %12.0f segments/s\n", plain, count / (plain / 1000));
  std::printf("classify + split   %8.2f ms  %12.0f segments/s\n", classify, count / (classify / 1000));
  std::printf("ratio classify+split / plain read: %.2f (goal: at most 4)\n", classify / plain);
  heap->Release();
  parser->Release();
  return 0;
}
