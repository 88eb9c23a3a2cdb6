// End to end: the module loaded by name runs in the check driver over an XLIFF document
// (twice, as two documents of one project) read by the XLIFF filter module, into the
// core's error list; its term book is a CSV file read by the CSV term source, whose status
// column marks forbidden renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <thread>
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "termhost.h"

using qvtest::Ptr;

namespace {

// Makes a text fit for an attribute in double quotes. Characters are replaced one at a time, so
// the ampersand of an inserted entity is not escaped again: a"b&c becomes a&quot;b&amp;c.
std::string Attr(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// Writes the term book into a fresh folder and returns the settings element that names it. The
// five rows hold "file server" twice, once with an allowed and once with a forbidden rendering.
std::string BookElement() {
  std::filesystem::path file = qvtest::FreshFolder("termrun") / "terms.csv";
  std::u16string text = u"\ufeffTerm;Translation;Case;Status\r\n"
                        u"toolbar;Symbolleiste;0;\r\n"
                        u"file server;Dateiserver;0;\r\n"
                        u"file server;Fileserver;0;forbidden\r\n"
                        u"database;Datenbank;0;\r\n"
                        u"print queue;Druckwarteschlange;0;\r\n";
  // The size is doubled because write counts bytes and a char16_t has two. The unnamed stream
  // closes at the end of the statement, so the file is complete before the check opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  // The command is the file path followed by its parameters. The condition on the Status column
  // contains quotes, which would end the attribute early if Attr did not escape them.
  return "<wordbooks><book CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"Term\" "
         "FLD_DST=\"Translation\" FLD_SRC_CS=\"Case\" State=\"3\" ifSEP=\";\" sLCID=\"0\" tLCID=\"0\"><command>" +
         Attr(file.string() + "?dr=1&tpr=Status == \"forbidden\"") + "</command></book></wordbooks>";
}

// Findings and groups run in parallel: entry k of one belongs to entry k of the other. The texts
// are copies, so a result stays valid after the list it came from is deleted.
struct RESULT {
  std::vector<std::string> findings, replacements;
  std::vector<LONG> groups;  // each finding's error group as the list holds it
};

// The document twice in one run of the check, with the settings given.
RESULT RunTwice(IProcessSegments *check, termtest::CTermHost *host, const std::string &options) {
  RESULT out;
  Ptr<IPlugIn> plugin;
  check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin.p));
  // The host is attached before the settings are loaded and detached at the end, so the check can
  // be run again with the same host or another one.
  plugin->SetHost(static_cast<ILogFile *>(host));
  EXPECT_EQ(checktest::LoadThroughPage(check, "<qvterm3>" + options + BookElement() + "</qvterm3>"), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // The holder is a plain object, ended with delete, whereas the project is counted and ended with
  // Release.
  auto *holder = new runtest::ListHolder(languages);
  const std::string path = QV_TEST_DATA "/PruefPlugins/QVTermCheck/term.xlf";
  auto *project = new runtest::CProject;
  // The path is widened character by character, which suits a path in plain ASCII.
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end())});
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end())});
  HRESULT hr = E_FAIL;
  {
    // The inner block ends the driver before the project is released and the list is read. The
    // arrays of filters and checks live in the same block, for as long as the driver may use them.
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The lambda writes hr by reference, so hr may be read only after the join. The progress calls
    // around it stay on the thread of the test.
    std::thread worker([&] { hr = files.Run(project, holder->List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  project->Release();
  EXPECT_EQ(hr, S_OK);
  // The list is committed before the report is counted and read, so the results are taken from the
  // finished run.
  holder->list->Commit();
  ULONG count = 0;
  holder->report->GetErrorCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    // The caller states the size of its structure before the call; the structure is new and zeroed
    // for each finding, so nothing carries over from the one before.
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder->report->GetError(i, &info), S_OK);
    out.findings.push_back(std::to_string(info.segment) + " " + runtest::Narrow(info.errorId ? info.errorId : u"") +
                           " " + std::to_string(info.weight) + " " +
                           runtest::Narrow(info.message ? info.message : u""));
    out.groups.push_back(info.errorGroup);
  }
  // There is no count to ask for here, so the index rises until an answer other than S_OK. A line
  // reads segment, key1-key2 and text, as in "0 0-14 Symbolleiste".
  for (ULONG n = 0;; ++n) {
    REPLACEMENT r{};
    r.size = sizeof(REPLACEMENT);
    if (holder->list->GetReplacement(n, &r) != S_OK) break;
    out.replacements.push_back(std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" +
                               std::to_string(r.key2) + " " + runtest::Narrow(r.text ? r.text : u""));
  }
  // By now the texts have been copied into the result, so the list and its report can go.
  delete holder;
  plugin->SetHost(nullptr);
  return out;
}

TEST(TermCheckRun, FindingsOfTwoDocumentsWithTheSamePair) {
  runtest::BindCoreTexts();
  // One instance of the check serves all runs of this test, so each call also shows that settings
  // and findings of the run before do not leak into the next.
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVTermCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  auto *host = new termtest::CTermHost;
  host->members.push_back(termtest::CsvSource());
  RESULT r = RunTwice(check, host,
                      "<val Name=\"auto_correct\">16</val><val Name=\"termmatch\">65536</val>"
                      "<val Name=\"show_found\">32</val><val Name=\"report_recurring\">256</val>");
  // The findings of one document, in order of segment. Segment 6 has a finding only in the run
  // with both directions further down.
  const std::vector<std::string> one = {
      "0 1.1.1.1 100 Term not found", "1 1.1.1.1 75 Term not found", "2 1.1 1 Watch list word",
      "3 1.1 1 Term found",           "4 1.1.1.10 90 Term not found", "5 1.1.2.5 50 Duplicate words",
      "7 1.1 1 Term found",
  };
  std::vector<std::string> both = one;
  // The segment numbers start again with the second document, so the expected result is the same
  // list twice, here 14 findings.
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(r.findings, both);
  // Repeated words belong to no group: the error list shows such a finding alone, not
  // with every other finding of the run.
  ASSERT_EQ(r.groups.size(), r.findings.size());
  for (size_t k = 0; k < r.findings.size(); ++k)
    if (r.findings[k].find("Duplicate words") != std::string::npos) {
      // The position in the findings is used for the groups too, which is why the two sizes are
      // compared before the loop.
      EXPECT_EQ(r.groups[k], -1) << r.findings[k];
    }
  ASSERT_FALSE(r.replacements.empty());
  if (!r.replacements.empty()) {
    EXPECT_EQ(r.replacements[0], "0 0-14 Symbolleiste");
  }
  // Both documents have the same pair of languages, so the terms loaded for the first must serve
  // the second.
  EXPECT_EQ(host->Count("SetLanguages: modified"), 1) << "the second document loads nothing";
  EXPECT_EQ(host->Count("5 terms loaded"), 1);

  // Both directions: the target-to-source check reports the target term without its source.
  host->lines.clear();
  // These settings replace the earlier ones, so the lines "Term found" and "Duplicate words" are
  // gone, and segment 6 now has a finding from the other direction.
  r = RunTwice(check, host, "<val Name=\"both_in_one\">3</val>");
  const std::vector<std::string> mixed = {
      "0 1.1.1.1 100 Term not found", "1 1.1.1.1 75 Term not found", "2 1.1 1 Watch list word",
      "4 1.1.1.10 90 Term not found", "6 1.10.2.1 80 Term not found",
  };
  both = mixed;
  both.insert(both.end(), mixed.begin(), mixed.end());
  EXPECT_EQ(r.findings, both);
  // Two directions over two documents make four passes but just two loads, as the second document
  // reuses both. The log was cleared before the run, so the first run is not counted.
  EXPECT_EQ(host->Count("SetLanguages: modified"), 2) << "once for each direction";

  // A term-relations partner without a decision, whatever it answers, changes no finding:
  // the run gives what it gives with no partner attached (the watch-list word of segment
  // 2 stays one).
  host->lines.clear();
  // Run with no extra settings and with the CSV source as sole member of the host, as the
  // yardstick for the runs with a partner below.
  const RESULT alone = RunTwice(check, host, "");
  const std::vector<std::string> own = {
      "0 1.1.1.1 100 Term not found", "1 1.1.1.1 75 Term not found", "2 1.1 1 Watch list word",
      "4 1.1.1.10 90 Term not found",
  };
  both = own;
  both.insert(both.end(), own.begin(), own.end());
  EXPECT_EQ(alone.findings, both);
  termtest::CFakeContext *partner = nullptr;
  // Three answers that are not S_OK: a success code, a failure, and the positive value 2, which
  // SUCCEEDED would also accept.
  for (HRESULT answer : {S_FALSE, E_FAIL, static_cast<HRESULT>(2)}) {
    SCOPED_TRACE(answer);
    // The partner of the pass before is the last member, so pop_back takes out just that one and
    // leaves the CSV source. The final partner stays attached, because its calls are examined
    // after the loop.
    if (partner) host->members.pop_back(), partner->Release();
    partner = new termtest::CFakeContext;
    partner->answer = answer;
    host->members.push_back(static_cast<ITerminologyContext *>(partner));
    r = RunTwice(check, host, "");
    EXPECT_EQ(r.findings, alone.findings);
  }
  // Guards the next line, which takes iterators up to the fourth call and would run past the end
  // of a shorter list.
  ASSERT_GE(partner->calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(partner->calls.begin(), partner->calls.begin() + 4),
            (std::vector<std::string>{"reset 0", "locales 409 407", "sources --", "second -"}));
  // Each pass has its own partner, so these are the calls of one run: two segments in two
  // documents make 4. The forbidden rendering is offered along with the allowed one.
  EXPECT_EQ(std::count(partner->calls.begin(), partner->calls.end(), "choose Dateiserver,Fileserver"), 4)
      << "two segments in each document";
  host->members.pop_back();
  partner->Release();
  host->Release();
}

// Opt-in: the check over real translations with a term book of their domain. Set
// QV_TERM_BOOK to a UTF-16 CSV file with the columns "en" and "de", QV_TERM_DOCS to the
// XLIFF files (separated by ';'), QV_TERM_SOURCE to the source column ("en" or "de"), and
// QV_TERM_OPTIONS to more settings values, QV_TERM_TARGET_LCID and
// QV_TERM_TARGET_FIELD to another target language and column; every finding is printed.
TEST(TermCheckCorpus, FindingsOfRealTranslations) {
  const char *book = std::getenv("QV_TERM_BOOK");
  const char *docs = std::getenv("QV_TERM_DOCS");
  if (!book || !docs) GTEST_SKIP() << "QV_TERM_BOOK and QV_TERM_DOCS are not set";
  const std::string source = std::getenv("QV_TERM_SOURCE") ? std::getenv("QV_TERM_SOURCE") : "en";
  // Without a field name the target is the opposite column: "de" for the source "en", and "en" for
  // any other source.
  const std::string target = std::getenv("QV_TERM_TARGET_FIELD") ? std::getenv("QV_TERM_TARGET_FIELD")
                             : source == "en"                     ? "de"
                                                                  : "en";
  const std::string options = std::getenv("QV_TERM_OPTIONS") ? std::getenv("QV_TERM_OPTIONS") : "";
  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVTermCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  auto *host = new termtest::CTermHost;
  host->members.push_back(termtest::CsvSource());
  Ptr<IPlugIn> plugin;
  check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin.p));
  plugin->SetHost(static_cast<ILogFile *>(host));
  // Unlike the book of the other test, this one names no case column and no condition for
  // forbidden terms, so its rows count as ordinary terms.
  const std::string books = "<wordbooks><book CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"" + source +
                            "\" FLD_DST=\"" + target + "\" State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                            Attr(std::string(book) + "?dr=1") + "</command></book></wordbooks>";
  ASSERT_EQ(checktest::LoadThroughPage(check, "<qvterm3>" + options + books + "</qvterm3>"), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  auto *project = new runtest::CProject;
  std::string list = docs;
  // Splits at the semicolons and skips empty pieces: "a;;b" gives a and b. After the last piece at
  // becomes size + 1, which ends the loop.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    const std::string path = list.substr(at, end - at);
    if (!path.empty()) {
      runtest::DOC doc{std::u16string(path.begin(), path.end())};
      // The languages follow the source column: 0x409 is English (United States) and 0x407 German
      // (Germany). A source other than "en" is taken as German.
      doc.sourceLcid = source == "en" ? 0x409 : 0x407;
      doc.targetLcid = source == "en" ? 0x407 : 0x409;
      // Base 0 lets the number be given in decimal or, with 0x in front, in hexadecimal. The name
      // target hides the column name of the outer scope inside this statement.
      if (const char *target = std::getenv("QV_TERM_TARGET_LCID")) doc.targetLcid = std::strtol(target, nullptr, 0);
      project->docs.push_back(doc);
    }
    at = end + 1;
  }
  HRESULT hr = E_FAIL;
  {
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // As in RunTwice, hr is written by the worker and may be read only after the join.
    std::thread worker([&] { hr = files.Run(project, holder->List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  project->Release();
  EXPECT_EQ(hr, S_OK);
  holder->list->Commit();
  ULONG count = 0;
  holder->report->GetErrorCount(&count);
  // Counts findings by error id. The map is sorted, so the totals at the end come out in the order
  // of the ids as text.
  std::map<std::string, int> perId;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    holder->report->GetError(i, &info);
    const std::string id = runtest::Narrow(info.errorId ? info.errorId : u"");
    ++perId[id];
    // The narrowed texts are temporaries that live until the end of this statement, so their c_str
    // pointers are valid for the whole call.
    std::printf("FINDING %d %s %d %s | %s\n", info.segment, id.c_str(), info.weight,
                runtest::Narrow(info.message ? info.message : u"").c_str(),
                runtest::Narrow(info.value ? info.value : u"").c_str());
  }
  for (const std::string &line : host->lines) std::printf("LOG %s\n", line.c_str());
  for (const auto &[id, n] : perId) std::printf("COUNT %s %d\n", id.c_str(), n);
  delete holder;
  // The check lets go of the host before the test gives up its own reference to it.
  plugin->SetHost(nullptr);
  host->Release();
}

}  // namespace
