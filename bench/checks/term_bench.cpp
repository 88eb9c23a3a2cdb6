// Terminology check benchmark: ProcessSegment over the segments of a generated XLIFF file
// (default options, repeated words on, a counting error list) with a 10,000-entry CSV term
// list read through the CSV term source; reading the file and loading the terms stay
// outside the timed figures (the load time is printed). The reference in the same run:
// per segment the source words (by their class words) lower-cased and looked up in a hash
// map of the list's first words, each hit's further words compared, and each found term's
// first rendering word looked up in a hash set of the target's lower-cased words. Best of
// five alternating rounds.
//   term_bench FILE TERMS.csv
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "plugin.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "termhost.h"
#include "texts.h"

namespace {

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t &c : out)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
  return out;
}

std::vector<std::u16string> Words(const std::u16string &text, const DWORD *classes) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (!(classes[i] & QVCLS_WORD)) {
      ++i;
      continue;
    }
    size_t s = i;
    while (i < text.size() && (classes[i] & QVCLS_WORD)) ++i;
    out.push_back(Lower(std::u16string_view(text).substr(s, i - s)));
  }
  return out;
}

struct TERM {
  std::vector<std::u16string> rest;  // the words after the first
  std::u16string rendering;          // the first word of the rendering, lower-cased
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: term_bench FILE TERMS.csv\n");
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
  auto *host = new termtest::CTermHost;
  host->members.push_back(csv);
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  std::string path = argv[2], escaped;
  for (char c : path) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  if (checktest::SettingsNode("<qvterm3><val Name=\"report_recurring\">256</val><wordbooks><book "
                              "CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"en-US\" FLD_DST=\"de-DE\" "
                              "State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                                  escaped + "?dr=1</command></book></wordbooks></qvterm3>",
                              &doc, &node) != S_OK) {
    std::fprintf(stderr, "settings\n");
    return 1;
  }
  check->LoadSettings(doc, node);
  auto *list = new qvbench::CCountingList;
  check->BeginRun(list, nullptr);
  const double loadMs = qvbench::TimeMs([&] { check->SetLanguages(languages.source, languages.target); });
  check->BeginFile(list, nullptr);
  std::printf("segments %zu, terms %u, load %.1f ms\n", segments.size(), check->DataSources().RowCount(), loadMs);

  // The reference's tables, from the same term list.
  std::unordered_map<std::u16string, std::vector<TERM>> byFirst;
  {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    size_t at = text.find(u"\r\n") + 2;
    while (at < text.size()) {
      size_t end = text.find(u"\r\n", at);
      if (end == std::u16string::npos) end = text.size();
      std::u16string line = text.substr(at, end - at);
      at = end + 2;
      size_t semi = line.find(u';');
      if (semi == std::u16string::npos) continue;
      auto split = [](const std::u16string &s) {
        std::vector<std::u16string> w;
        size_t p = 0;
        while (p <= s.size()) {
          size_t q = s.find(u' ', p);
          if (q == std::u16string::npos) q = s.size();
          if (q > p) w.push_back(Lower(std::u16string_view(s).substr(p, q - p)));
          p = q + 1;
        }
        return w;
      };
      std::vector<std::u16string> en = split(line.substr(0, semi)), de = split(line.substr(semi + 1));
      if (en.empty() || de.empty()) continue;
      TERM t{std::vector<std::u16string>(en.begin() + 1, en.end()), de[0]};
      byFirst[en[0]].push_back(std::move(t));
    }
  }
  size_t referenceMisses = 0;
  auto reference = [&] {
    referenceMisses = 0;
    for (const qvbench::Segment &seg : segments) {
      std::vector<std::u16string> sw = Words(seg.source, seg.sourceClasses.data());
      std::vector<std::u16string> tw = Words(seg.target, seg.targetClasses.data());
      std::unordered_set<std::u16string> targetWords(tw.begin(), tw.end());
      for (size_t i = 0; i < sw.size(); ++i) {
        auto hit = byFirst.find(sw[i]);
        if (hit == byFirst.end()) continue;
        for (const TERM &t : hit->second) {
          if (i + t.rest.size() >= sw.size()) continue;
          bool all = true;
          for (size_t k = 0; k < t.rest.size() && all; ++k) all = sw[i + 1 + k] == t.rest[k];
          if (all && !targetWords.count(t.rendering)) ++referenceMisses;
        }
      }
    }
  };

  double bestCheck = 1e30, bestReference = 1e30;
  size_t findings = 0;
  for (int round = 0; round < 5; ++round) {
    list->count = list->replacements = 0;
    bestCheck = std::min(bestCheck, qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) check->ProcessSegment(&seg.data);
    }));
    findings = list->count;
    bestReference = std::min(bestReference, qvbench::TimeMs(reference));
  }
  const double n = static_cast<double>(segments.size());
  std::printf("term       %9.2f ms %12.0f segments/s  findings %zu\n", bestCheck, n / (bestCheck / 1000), findings);
  std::printf("reference  %9.2f ms %12.0f segments/s  (renderings missing %zu)\n", bestReference,
              n / (bestReference / 1000), referenceMisses);
  std::printf("ratio check / reference: %.1f\n", bestCheck / bestReference);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  list->Release();
  host->Release();
  heap->Release();
  return 0;
}
