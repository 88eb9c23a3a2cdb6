// Terminology learner benchmark: the terminology check's ProcessSegment over the segments
// of a generated XLIFF file with its 10,000-entry CSV term list (as term_bench), once with
// the terminology learner taking part (a learned table of 20,000 plain rows, a few of
// them marked "remove", and five expression rows) and once without it. Reading the file,
// loading the terms and filling the table stay outside the figures. Best of five
// alternating rounds; the check with the learner should take at most 1.3 times as long.
//   termlearn_bench FILE TERMS.csv
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "../../PruefPlugins/QVTermCheck/plugin.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "termhost.h"
#include "texts.h"
#include "../../LearningPlugin/QVTermLearner/plugin.h"

namespace {

iQVP_Term3 *NewCheck(termtest::CTermHost *host, const std::string &path) {
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  std::string escaped;
  for (char c : path) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  if (checktest::SettingsNode("<qvterm3><val Name=\"report_recurring\">256</val><wordbooks><book "
                              "CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"en-US\" FLD_DST=\"de-DE\" "
                              "State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                                  escaped + "?dr=1</command></book></wordbooks></qvterm3>",
                              &doc, &node) != S_OK)
    return nullptr;
  check->LoadSettings(doc, node);
  return check;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: termlearn_bench FILE TERMS.csv\n");
    return 2;
  }
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
  auto *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), languages.source, languages.target, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  IExchangeData *csv = termtest::CsvSource();
  if (!csv) {
    std::fprintf(stderr, "no CSV term source\n");
    return 1;
  }
  // The learner and its table: 20,000 plain rows (every 500th marked "remove") and five
  // expression rows.
  auto *learner = new iQVPlugIn;
  iPlugInData *table = learner->Table();
  for (int i = 0; i < 20000; ++i) {
    std::u16string word = u"learned term " + qv::FromUtf8(std::to_string(i));
    const UINT row = static_cast<UINT>(table->AppendLearned(word.c_str(), 0));
    if (i % 500 == 0) table->SetCheck(row, LC_REMOVE, true);
  }
  for (const char16_t *pattern : {u"^x[a-z]+q$", u"zz[0-9]+", u"^(foo|bar)baz", u"q[^a-z]w", u"abc.*xyz"}) {
    const UINT row = static_cast<UINT>(table->AppendLearned(pattern, 0));
    table->SetCheck(row, LC_USEREGEX, true);
    table->SetCheck(row, LC_REMOVE, true);
  }
  auto *plainHost = new termtest::CTermHost;
  plainHost->members.push_back(csv);
  auto *learningHost = new termtest::CTermHost;
  learningHost->members.push_back(csv);
  learningHost->members.push_back(static_cast<ILearnEmitError *>(learner));
  iQVP_Term3 *plain = NewCheck(plainHost, argv[2]), *learning = NewCheck(learningHost, argv[2]);
  if (!plain || !learning) {
    std::fprintf(stderr, "settings\n");
    return 1;
  }
  auto *list = new qvbench::CCountingList;
  for (iQVP_Term3 *check : {plain, learning}) {
    check->BeginRun(list, nullptr);
    check->SetLanguages(languages.source, languages.target);
    check->BeginFile(list, nullptr);
  }
  std::printf("segments %zu, terms %u, learned rows %u, emitters %u\n", segments.size(),
              plain->DataSources().RowCount(), table->RowCount(), learning->LearnEmitterCount());
  double bestPlain = 1e30, bestLearning = 1e30;
  size_t plainFindings = 0, learningFindings = 0;
  for (int round = 0; round < 5; ++round) {
    list->count = 0;
    bestPlain = std::min(bestPlain, qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) plain->ProcessSegment(&seg.data);
    }));
    plainFindings = list->count;
    list->count = 0;
    bestLearning = std::min(bestLearning, qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) learning->ProcessSegment(&seg.data);
    }));
    learningFindings = list->count;
  }
  const double n = static_cast<double>(segments.size());
  std::printf("without    %9.2f ms %12.0f segments/s  findings %zu\n", bestPlain, n / (bestPlain / 1000), plainFindings);
  std::printf("learner    %9.2f ms %12.0f segments/s  findings %zu\n", bestLearning, n / (bestLearning / 1000),
              learningFindings);
  std::printf("ratio learner / without: %.2f (at most 1.3)\n", bestLearning / bestPlain);
  for (iQVP_Term3 *check : {plain, learning}) {
    check->EndFile(nullptr);
    check->EndRun(nullptr);
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    check->Release();
  }
  learner->Release();
  list->Release();
  plainHost->Release();
  learningHost->Release();
  heap->Release();
  return 0;
}
