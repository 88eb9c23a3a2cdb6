// Benchmark: SRX segmentation of a large text against ICU's sentence break iterator.
#include <unicode/ubrk.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rules.h"
#include "support/timing.h"
#include "xml.h"

namespace {

std::vector<BYTE> ReadAll(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using qvbench::Seconds;
// This thread's processor time (user and system).
double CpuSeconds() { return qvbench::ThreadCpuSeconds(); }

size_t IcuSentences(const std::u16string &text) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator *it = ubrk_open(UBRK_SENTENCE, "en", text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return 0;
  size_t count = 0;
  for (int32_t at = ubrk_first(it); (at = ubrk_next(it)) != UBRK_DONE;) ++count;
  ubrk_close(it);
  return count;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: srx_bench RULES.srx TEXT.txt\n");
    return 2;
  }
  std::vector<BYTE> rulesFile = ReadAll(argv[1]);
  std::vector<BYTE> textFile = ReadAll(argv[2]);
  srx::CXmlDoc doc;
  srx::CTextPool pool;
  srx::CRuleStore store(pool);
  srx::CRuleSet rules;
  UINT first = 0;
  if (!doc.Parse(rulesFile.data(), rulesFile.size()) || !doc.Root()) return 1;
  store.Load(doc, *doc.Root());
  if (!store.FirstLanguageRules(&first)) return 1;
  rules.Compile(store.RulesUnder(first));
  std::u16string text = srx::XmlBytesToText(textFile.data(), textFile.size());
  double megabytes = textFile.size() / 1e6;

  // Best of three alternating rounds: the machine is shared, so a single run says little.
  constexpr int kRounds = 3;
  double srxTime = 1e300, icuTime = 1e300, srxCpu = 1e300, icuCpu = 1e300;
  size_t segmentCount = 0, icuCount = 0;
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    srx::CTextPool segmentPool;  // fresh each round, as for a first text
    std::vector<const WCHAR *> segments;
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    ok = rules.Split(text.data(), static_cast<UINT>(text.size()), segmentPool, segments) && ok;
    srxCpu = std::min(srxCpu, CpuSeconds() - cpu);
    srxTime = std::min(srxTime, Seconds(start));
    segmentCount = segments.size();

    start = std::chrono::steady_clock::now();
    cpu = CpuSeconds();
    icuCount = IcuSentences(text);
    icuCpu = std::min(icuCpu, CpuSeconds() - cpu);
    icuTime = std::min(icuTime, Seconds(start));
  }

  std::printf("text: %.1f MB (%zu UTF-16 code units); rules: %u breaks, %u exceptions\n", megabytes, text.size(),
              rules.BreakCount(), rules.ExceptionCount());
  std::printf("SegRules: %zu segments in %.3f s = %.1f MB/s%s\n", segmentCount, srxTime, megabytes / srxTime,
              ok ? "" : " (gave up)");
  std::printf("ICU sentence BreakIterator: %zu sentences in %.3f s = %.1f MB/s\n", icuCount, icuTime,
              megabytes / icuTime);
  std::printf("ratio (SegRules time / ICU time): %.2f; processor time %.3f s / %.3f s = %.2f\n", srxTime / icuTime,
              srxCpu, icuCpu, srxCpu / icuCpu);
  return ok ? 0 : 1;
}
