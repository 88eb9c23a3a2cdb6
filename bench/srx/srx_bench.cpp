// Benchmark: SRX segmentation of a large text against ICU's sentence break iterator, with the
// small rule file and, when given, large ones (thousands of rules), each compared with the small one.
#include <unicode/ubrk.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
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

// One rule file as SRXLoad takes it in: parsed, its items read and the first languagerules compiled.
struct Loaded {
  srx::CTextPool pool;
  srx::CRuleStore store{pool};
  srx::CRuleSet rules;
};

std::unique_ptr<Loaded> Load(const std::vector<BYTE> &file) {
  auto loaded = std::make_unique<Loaded>();
  srx::CXmlDoc doc;
  UINT first = 0;
  if (!doc.Parse(file.data(), file.size()) || !doc.Root()) return nullptr;
  loaded->store.Load(doc, *doc.Root());
  if (!loaded->store.FirstLanguageRules(&first)) return nullptr;
  loaded->rules.Compile(loaded->store.RulesUnder(first));
  return loaded;
}

struct Run {
  const char *name;
  std::unique_ptr<Loaded> loaded;
  double loadTime = 1e300, loadCpu = 1e300;
  double time = 1e300, cpu = 1e300;
  double lineTime = 1e300;  // paragraph by paragraph, one split each
  size_t segments = 0, lineSegments = 0;
  bool ok = true;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: srx_bench RULES.srx TEXT.txt [LARGE-RULES.srx...]\n");
    return 2;
  }
  std::vector<BYTE> textFile = ReadAll(argv[2]);
  std::u16string text = srx::XmlBytesToText(textFile.data(), textFile.size());
  double megabytes = textFile.size() / 1e6;

  std::vector<Run> runs;
  for (int k = 1; k < argc; ++k) {
    if (k == 2) continue;
    std::vector<BYTE> file = ReadAll(argv[k]);
    Run run;
    run.name = argv[k];
    // Loading: best of five.
    for (int round = 0; round < 5; ++round) {
      run.loaded.reset();  // freeing the last round's rules is no part of loading
      auto start = std::chrono::steady_clock::now();
      double cpu = CpuSeconds();
      run.loaded = Load(file);
      run.loadCpu = std::min(run.loadCpu, CpuSeconds() - cpu);
      run.loadTime = std::min(run.loadTime, Seconds(start));
      if (!run.loaded) {
        std::fprintf(stderr, "%s: no rules\n", argv[k]);
        return 1;
      }
    }
    runs.push_back(std::move(run));
  }

  // Best of three alternating rounds: the machine is shared, so a single run says little.
  constexpr int kRounds = 3;
  double icuTime = 1e300, icuCpu = 1e300;
  size_t icuCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (Run &run : runs) {
      srx::CTextPool segmentPool;  // fresh each round, as for a first text
      std::vector<const WCHAR *> segments;
      auto start = std::chrono::steady_clock::now();
      double cpu = CpuSeconds();
      run.ok = run.loaded->rules.Split(text.data(), static_cast<UINT>(text.size()), segmentPool, segments) && run.ok;
      run.cpu = std::min(run.cpu, CpuSeconds() - cpu);
      run.time = std::min(run.time, Seconds(start));
      run.segments = segments.size();
      // One split per line, as a filter splits paragraph after paragraph.
      segments.clear();
      start = std::chrono::steady_clock::now();
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        end = end == std::u16string::npos ? text.size() : end + 1;
        run.ok = run.loaded->rules.Split(text.data() + at, static_cast<UINT>(end - at), segmentPool, segments) && run.ok;
        at = end;
      }
      run.lineTime = std::min(run.lineTime, Seconds(start));
      run.lineSegments = segments.size();
    }
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    icuCount = IcuSentences(text);
    icuCpu = std::min(icuCpu, CpuSeconds() - cpu);
    icuTime = std::min(icuTime, Seconds(start));
  }

  std::printf("text: %.1f MB (%zu UTF-16 code units)\n", megabytes, text.size());
  std::printf("ICU sentence BreakIterator: %zu sentences in %.3f s = %.1f MB/s (processor time %.3f s)\n", icuCount,
              icuTime, megabytes / icuTime, icuCpu);
  bool ok = true;
  for (const Run &run : runs) {
    const srx::CRuleSet &rules = run.loaded->rules;
    std::printf("%s: %u breaks, %u exceptions; load %.1f ms (processor time %.1f ms)\n", run.name, rules.BreakCount(),
                rules.ExceptionCount(), run.loadTime * 1e3, run.loadCpu * 1e3);
    std::printf("  SegRules: %zu segments in %.3f s = %.1f MB/s%s\n", run.segments, run.time, megabytes / run.time,
                run.ok ? "" : " (gave up)");
    std::printf("  SegRules line by line: %zu segments in %.3f s = %.1f MB/s\n", run.lineSegments, run.lineTime,
                megabytes / run.lineTime);
    std::printf("  ratio to ICU: time %.2f, processor time %.3f s / %.3f s = %.2f\n", run.time / icuTime, run.cpu,
                icuCpu, run.cpu / icuCpu);
    ok = ok && run.ok;
  }
  for (size_t k = 1; k < runs.size(); ++k)
    std::printf("%s / %s: time %.2f, processor time %.2f, line by line %.2f\n", runs[k].name, runs[0].name,
                runs[k].time / runs[0].time, runs[k].cpu / runs[0].cpu, runs[k].lineTime / runs[0].lineTime);
  return ok ? 0 : 1;
}
