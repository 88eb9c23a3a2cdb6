// The Transit and plain-text modules loaded by name and run by the check driver on the
// fixtures: scoring, opening, languages, the filter's own findings and every segment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include "processfiles.h"
#include "project/importchoice.h"
#include "runfixture.h"
#include "support/sharewalk.h"
#include "support/test_env.h"
#include "textplugin.h"

using namespace runtest;

namespace {

// Runs whole documents through the check driver with filters loaded from their modules, and
// compares what a check receives. RunDocument builds a project of one document, an error list and
// a recording check, lets the driver run on a worker thread and copies everything into a RunResult
// before the objects go. The parameterised suites feed it fixture files; other tests ask a filter
// or ImportChoice directly, without the driver. The order of the filters passed in matters,
// because the first of equal scores wins. DataPath widens byte by byte, so fixture paths must be
// ASCII.
std::u16string DataPath(const std::string &name) {
  const std::string path = std::string(QV_TEST_DATA) + "/" + name;
  return std::u16string(path.begin(), path.end());
}

// A check that records the languages and texts the run hands it, in the driver's order.
class CRecordingCheck final : public bUnk, public IProcessSegments {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Answers for the check interface itself and leaves the rest to bUnk. The pointer handed out
    // carries its own reference, as COM requires.
    if (IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override {
    // Both values start at 0, so a missing parse table is recorded as 0 instead of stopping the
    // run.
    DWORD s = 0, t = 0;
    if (source) source->GetLocaleInt(1, &s);
    if (target) target->GetLocaleInt(1, &t);
    languages.push_back({s, t});
    calls.push_back("SetLanguages");
    return S_OK;
  }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    // A null text is recorded as an empty one, so that sources and targets grow together and the
    // same index means the same segment.
    sources.emplace_back(data->source ? data->source : u"");
    targets.emplace_back(data->target ? data->target : u"");
    return S_OK;
  }
  // Records nothing: the texts the tests compare arrive through ProcessSegment.
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override {
    calls.push_back("BeginFile");
    // S_FALSE is a success code in COM; the tests get their segments although BeginFile returns
    // it.
    return S_FALSE;
  }
  HRESULT EndFile(IProgress *) override {
    calls.push_back("EndFile");
    return S_OK;
  }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  // One entry per SetLanguages call, source first. The tests read entry 0 and check beforehand
  // that the list is not empty.
  std::vector<std::pair<DWORD, DWORD>> languages;
  std::vector<std::string> calls;
  std::vector<std::u16string> sources, targets;
};

// A counted reference released at the end of the scope.
template <class T>
struct Held {
  // Takes over the caller's reference without adding one. Keep one Held per reference, because
  // each destructor releases once.
  explicit Held(T *p) : p(p) {}
  ~Held() {
    // Null is allowed, so a test can hold the result of a failed load first and check it
    // afterwards.
    if (p) p->Release();
  }
  T *p;
};

struct RunResult {
  // Starts as a failure, so a result that the worker never filled cannot pass for a good run.
  HRESULT hr = E_FAIL;
  std::vector<std::string> entries;
  std::vector<std::u16string> sources, targets;
  std::vector<std::pair<DWORD, DWORD>> languages;
};

// One document through the driver with the given filters (chosen by score) and one check.
RunResult RunDocument(std::vector<IImportFilter *> filters, const DOC &doc) {
  BindCoreTexts();
  RunResult out;
  // Declared before the list holder, and therefore released after it: locals are destroyed in
  // reverse order, so the language module outlasts the list that was given it.
  Held<IUnknown> languages(LanguageModule());
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this function
  // returns a RunResult.
  EXPECT_NE(languages.p, nullptr);
  ListHolder holder(languages.p);
  Held<CProject> project(new CProject);
  project.p->docs.push_back(doc);
  Held<CRecordingCheck> check(new CRecordingCheck);
  {
    // The inner block destroys the driver before the results are copied, while project, list and
    // check are still alive.
    CProcessFiles files;
    // The order of this array decides between filters with equal scores.
    files.SetImportFilters(filters.data(), static_cast<ULONG>(filters.size()));
    IProcessSegments *checks[] = {check.p};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The run has its own thread, while progress is started and stopped on the calling one. The
    // lambda captures locals by reference, so the thread must be joined before the block ends.
    std::thread worker([&] { out.hr = files.Run(project.p, holder.List(), TRUE); });
    // After the join, out.hr and the check's lists are complete and can be read without a lock.
    worker.join();
    files.StopProgress();
  }
  out.entries = holder.Entries();
  // These are copies: the check is released when the function returns, and its vectors go with it.
  out.sources = check.p->sources;
  out.targets = check.p->targets;
  out.languages = check.p->languages;
  return out;
}

// One fixture folder below "transit/" with the number of pairs expected from it. The texts are the
// same in all cases, so the test compares them with fixed strings.
struct PairCase {
  const char *name;
  const char *folder;
  size_t segments;
  const char *finding;  // empty: none
};
// GoogleTest finds this overload by argument type and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const PairCase &c, std::ostream *os) { *os << c.name; }
class TransitRun : public testing::TestWithParam<PairCase> {};

TEST_P(TransitRun, GivesThePairsAndLanguages) {
  const PairCase &c = GetParam();
  Held<IImportFilter> transit(ImportFilterOf(u"QVPairFilter.dll"));
  Held<IImportFilter> nxt(ImportFilterOf(u"QVNxtFilter.dll"));
  ASSERT_NE(transit.p, nullptr);
  ASSERT_NE(nxt.p, nullptr);
  const std::string folder = std::string("transit/") + c.folder + "/";
  // Both filters claim the pair with 1; the first of equals is taken.
  DOC doc(DataPath(folder + "Manual.DEU"), DataPath(folder + "Manual.ENU"), 0x409, 0x407);
  RunResult run = RunDocument({transit.p, nxt.p}, doc);
  EXPECT_EQ(run.hr, S_OK);
  ASSERT_EQ(run.sources.size(), c.segments);
  // Narrow gives UTF-8, so the expected umlauts are written as UTF-8 bytes whatever encoding the
  // fixture file has.
  EXPECT_EQ(Narrow(run.sources[0]), "Willkommen beim Handbuch f\xC3\xBCr Ger\xC3\xA4te.");
  EXPECT_EQ(Narrow(run.targets[0]), "Welcome to the manual for devices.");
  // An empty source segment is handed over like the others and keeps its index; otherwise the
  // texts after it would move up by one.
  EXPECT_EQ(Narrow(run.sources[2]), "");
  EXPECT_EQ(Narrow(run.targets[3]), "Press OK to continue.");
  EXPECT_EQ(Narrow(run.targets[4]), "The display shows Ready.");
  ASSERT_FALSE(run.languages.empty());
  // The document was given 0x409 and 0x407, which is 1033 and 1031, the reverse of this pair.
  // TextRun passes 1031 and 1033 in the same places and gets them back in that order, so here the
  // files' extensions, DEU and ENU, won over the document's values.
  EXPECT_EQ(run.languages[0], (std::pair<DWORD, DWORD>{1031, 1033}));
  bool found = false;
  for (const std::string &entry : run.entries)
    found = found || (*c.finding && entry.find(c.finding) != std::string::npos);
  // An empty finding has to be ruled out before the search, because find with an empty string
  // matches any entry at position 0. For the cases without a finding both sides are false; for
  // "short" an entry must contain the text.
  EXPECT_EQ(found, *c.finding != 0) << c.finding;
}

TEST(TransitRun, TransitNxtPairGoesToItsOwnFilter) {
  Held<IImportFilter> transit(ImportFilterOf(u"QVPairFilter.dll"));
  Held<IImportFilter> nxt(ImportFilterOf(u"QVNxtFilter.dll"));
  ASSERT_NE(transit.p, nullptr);
  ASSERT_NE(nxt.p, nullptr);
  // The Transit NXT filter claims its own files with 2; the Transit filter finds no markers there.
  LONG score = 0;
  IImportFilterPair *pair = nullptr;
  ASSERT_EQ(transit.p->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pair)), S_OK);
  // The extensions are DEU and ENU as in the Transit fixtures, so the refusal comes from the
  // content.
  EXPECT_EQ(pair->IsPair(DataPath("nxt/Manual.DEU").c_str(), DataPath("nxt/Manual.ENU").c_str(), &score), S_FALSE);
  pair->Release();
  // The Transit filter stands first in the list and still does not get the pair, since it makes no
  // claim that could tie with the other one.
  RunResult run = RunDocument({transit.p, nxt.p}, DOC(DataPath("nxt/Manual.DEU"), DataPath("nxt/Manual.ENU")));
  EXPECT_EQ(run.hr, S_OK);
  EXPECT_FALSE(run.sources.empty());
}

// The "short" folder has 10 source and 8 target segments. The driver sees the 8 complete pairs,
// and the difference shows up as a finding.
INSTANTIATE_TEST_SUITE_P(Fixtures, TransitRun,
                         testing::Values(PairCase{"Utf16", "utf16", 10, ""}, PairCase{"Utf8", "utf8", 10, ""},
                                         PairCase{"ShortTarget", "short", 8, "Import error|Unequal segment count"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TransitRun, UnequalCountNamesBothCounts) {
  Held<IImportFilter> transit(ImportFilterOf(u"QVPairFilter.dll"));
  ASSERT_NE(transit.p, nullptr);
  IImportFilterPair *pair = nullptr;
  ASSERT_EQ(transit.p->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pair)), S_OK);
  // Takes over the reference from QueryInterface, so the interface is released even when an ASSERT
  // below leaves the test early.
  Held<IImportFilterPair> heldPair(pair);
  ASSERT_EQ(pair->OpenPair(DataPath("transit/short/Manual.DEU").c_str(), DataPath("transit/short/Manual.ENU").c_str(),
                           nullptr),
            S_OK);
  ListHolder holder(nullptr);
  // The pair was opened without a list, so the filter hands over the kept finding here. The report
  // is read after EndProcessing and Commit.
  transit.p->BeginProcessing(holder.List(), nullptr);
  transit.p->EndProcessing(nullptr);
  holder.list->Commit();
  ULONG count = 0;
  holder.report->GetErrorCount(&count);
  ASSERT_EQ(count, 1u);
  ERROR_INFO info{};
  info.size = sizeof(info);
  ASSERT_EQ(holder.report->GetError(0, &info), S_OK);
  EXPECT_EQ(Narrow(info.message ? info.message : u""), "Unequal segment count");
  // Source count first, then target count, taken before the pair is cut to 8.
  EXPECT_EQ(Narrow(info.value ? info.value : u""), "10 / 8");
}

// One plain-text fixture below "plaintext/". Source and target come from the same file, so the
// document's second path stays empty.
struct TextCase {
  const char *name;
  const char *file;
  const char *first;  // "source|target" of the first pair
  size_t segments;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }
class TextRun : public testing::TestWithParam<TextCase> {};

TEST_P(TextRun, GivesThePairs) {
  const TextCase &c = GetParam();
  Held<IImportFilter> text(ImportFilterOf(u"QVPlainTextFilter.dll"));
  Held<IImportFilter> nxt(ImportFilterOf(u"QVNxtFilter.dll"));
  ASSERT_NE(text.p, nullptr);
  RunResult run = RunDocument({text.p, nxt.p}, DOC(DataPath(std::string("plaintext/") + c.file), u"", 1031, 1033));
  EXPECT_EQ(run.hr, S_OK);
  ASSERT_EQ(run.sources.size(), c.segments);
  EXPECT_EQ(Narrow(run.sources[0]) + "|" + Narrow(run.targets[0]), c.first);
  ASSERT_FALSE(run.languages.empty());
  // The languages given with the document come back unchanged, in contrast to the Transit run,
  // where the files' extensions decide.
  EXPECT_EQ(run.languages[0], (std::pair<DWORD, DWORD>{1031, 1033}));
}

// The same content type is read from three encodings, with the expected texts written as UTF-8
// bytes. The German literal is split in two before "e aus", because a hex escape runs on over
// following hex digits and would swallow the e.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TextRun,
    testing::Values(TextCase{"Utf8", "tab_utf8.txt", "Guten Tag!|\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C!", 4},
                    TextCase{"Utf16", "tab_utf16.txt", "Guten Tag!|\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C!", 4},
                    TextCase{"Windows1252", "tab_1252.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln|Greetings from Cologne", 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextRun, NotesBesideALanguageFile) {
  // notes.txt beside notes.DEU: the text filter claims it, the Transit filters not at all
  // (no XML for the NXT filter); the text filter reads it whatever the order.
  const std::filesystem::path folder = qvtest::HomeFolder("textrun") / "notes";
  std::filesystem::create_directories(folder);
  // One line with a tab between source and target, hence one segment. The temporary stream is
  // closed at the end of the statement, so the file is complete before a filter reads it.
  std::ofstream(folder / "notes.txt", std::ios::binary) << "Hallo\tHello\r\n";
  std::ofstream(folder / "notes.DEU", std::ios::binary) << "\xEF\xA3\xBFHallo\xEE\xBC\x80";
  const std::string notes = (folder / "notes.txt").string();
  const std::u16string path(notes.begin(), notes.end());
  Held<IImportFilter> text(ImportFilterOf(u"QVPlainTextFilter.dll"));
  Held<IImportFilter> transit(ImportFilterOf(u"QVPairFilter.dll"));
  Held<IImportFilter> nxt(ImportFilterOf(u"QVNxtFilter.dll"));
  ASSERT_TRUE(text.p && transit.p && nxt.p);
  LONG score = 0;
  EXPECT_EQ(text.p->CanOpen(path.c_str(), &score), S_OK);
  EXPECT_EQ(score, 1);
  score = 0;
  // The language file of the same base name lies beside it, but the extension TXT is what the
  // Transit filter judges.
  EXPECT_EQ(transit.p->CanOpen(path.c_str(), &score), S_FALSE);
  score = 0;
  nxt.p->CanOpen(path.c_str(), &score);
  // The return code is left open here; a score still at 0 is what counts as no claim.
  EXPECT_EQ(score, 0);
  // The text filter is placed last, so it is chosen by its score and not by its position.
  RunResult run = RunDocument({nxt.p, transit.p, text.p}, DOC(path, u"", 1031, 1033));
  EXPECT_EQ(run.hr, S_OK);
  ASSERT_EQ(run.sources.size(), 1u);
  EXPECT_EQ(Narrow(run.sources[0]) + "|" + Narrow(run.targets[0]), "Hallo|Hello");
}

// A host whose plug-in walk hands out the given filters in their order.
class CChoiceHost final : public bUnk, public IHostDepends {
 public:
  explicit CChoiceHost(std::vector<IUnknown *> filters) : filters(std::move(filters)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A null output pointer fails this test and goes on to bUnk instead of being written through.
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The walk over plug-ins is the one service this host offers. The output is cleared first, so
    // a refused request leaves null behind.
    if (!IsEqualGuid(riid, IID_IEnumShareData)) return E_NOINTERFACE;
    *ppv = static_cast<IEnumShareData *>(new qvtest::CShareDataWalk(filters));
    // Each request gets a new walk, so a second choice with the same host starts again at the
    // first filter.
    return S_OK;
  }
  // Plain pointers without references of their own: the Held objects in the test must outlive the
  // host.
  std::vector<IUnknown *> filters;
};

GUID ClassOf(IUnknown *filter) {
  // Stays GUID_NULL when the filter is null or has no IPersist, so a wrong choice shows as a
  // failed comparison and not as a crash.
  GUID id = GUID_NULL;
  IPersist *persist = nullptr;
  if (filter && SUCCEEDED(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
    persist->GetClassID(&id);
    persist->Release();
  }
  return id;
}

TEST(ImportChoice, TheNxtFilterLeavesLanguageFilesAndTextFilesToTheirFilters) {
  // The core lists the plug-ins by module name, so the Transit NXT filter is asked first. Files
  // of the older Transit format and a text file beside a language file are no XML: it does not
  // claim them, and the Transit and text filters get them whatever the order.
  const std::filesystem::path folder = qvtest::HomeFolder("choice") / "job";
  std::filesystem::create_directories(folder);
  // Overwriting is needed because the folder may survive an earlier run, and copy_file fails on an
  // existing target by default.
  std::filesystem::copy_file(std::string(QV_TEST_DATA) + "/transit/utf16/Manual.DEU", folder / "Manual.DEU",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(std::string(QV_TEST_DATA) + "/transit/utf16/Manual.ENU", folder / "Manual.ENU",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / "Manual.txt", std::ios::binary) << "Hallo\tHello\r\n";
  Held<IImportFilter> nxt(ImportFilterOf(u"QVNxtFilter.dll"));
  Held<IImportFilter> transit(ImportFilterOf(u"QVPairFilter.dll"));
  Held<IImportFilter> text(ImportFilterOf(u"QVPlainTextFilter.dll"));
  ASSERT_TRUE(nxt.p && transit.p && text.p);
  auto wide = [](const std::filesystem::path &p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  };
  const std::u16string deu = wide(folder / "Manual.DEU"), notes = wide(folder / "Manual.txt");
  struct Score {
    IImportFilter *filter;
    const std::u16string *path;
    LONG expected;
  };
  for (const Score &s : {Score{nxt.p, &deu, 0}, Score{transit.p, &deu, 1}, Score{nxt.p, &notes, 0},
                         Score{text.p, &notes, 1}, Score{transit.p, &notes, 0}}) {
    // Reset for each row: a filter that makes no claim may leave the value alone, and a 1 from the
    // row before would look like its answer.
    LONG score = 0;
    s.filter->CanOpen(s.path->c_str(), &score);
    EXPECT_EQ(score, s.expected) << Narrow(*s.path);
  }
  struct Order {
    const char *name;
    std::vector<IUnknown *> filters;
    GUID forLanguageFile, forText;
  };
  const GUID transitId = ClassOf(transit.p), textId = ClassOf(text.p);
  // The language file and the text file must reach the same filters in both orders; in the first
  // the NXT filter is asked first, in the second last.
  for (const Order &o : {Order{"by module name", {nxt.p, transit.p, text.p}, transitId, textId},
                         Order{"text filters first", {transit.p, text.p, nxt.p}, transitId, textId}}) {
    auto *host = new CChoiceHost(o.filters);
    ImportChoice choice(host, nullptr, true);
    IImportFilter *chosen = nullptr;
    // The null third argument means that no filter is named, so the scores decide.
    ASSERT_EQ(choice.ChooseImportFilter(deu.c_str(), &chosen, nullptr), S_OK) << o.name;
    EXPECT_TRUE(IsEqualGuid(ClassOf(chosen), o.forLanguageFile)) << o.name;
    // The chosen filter comes with a reference, which has to be released before the pointer is
    // used for the next choice.
    chosen->Release();
    ASSERT_EQ(choice.ChooseImportFilter(notes.c_str(), &chosen, nullptr), S_OK) << o.name;
    EXPECT_TRUE(IsEqualGuid(ClassOf(chosen), o.forText)) << o.name;
    chosen->Release();
    // A project that names the filter gets it whatever the order.
    ASSERT_EQ(choice.ChooseImportFilter(deu.c_str(), &chosen, &transitId), S_OK) << o.name;
    EXPECT_TRUE(IsEqualGuid(ClassOf(chosen), transitId)) << o.name;
    chosen->Release();
    host->Release();
  }
}

TEST(TextRun, SemicolonFieldsEndingInBrackets) {
  // Created directly instead of loaded by module name, because the test needs the class itself to
  // reach Settings() before the run.
  Held<plaintext::iQVPlugIn> text(new plaintext::iQVPlugIn);
  text.p->Settings().field = u";";
  // The right-hand mark ends the text of a side and is not part of it: the pairs below arrive
  // without "]".
  text.p->Settings().sourceRight = u"]";
  text.p->Settings().targetRight = u"]";
  RunResult run =
      RunDocument({static_cast<IImportFilter *>(text.p)}, DOC(DataPath("plaintext/brackets.csv"), u"", 1031, 1033));
  EXPECT_EQ(run.hr, S_OK);
  ASSERT_EQ(run.sources.size(), 3u);
  EXPECT_EQ(Narrow(run.sources[0]) + "|" + Narrow(run.targets[0]), "Guten Morgen|Good morning");
  // The third and last pair is checked as well, so the settings hold beyond the first line.
  EXPECT_EQ(Narrow(run.sources[2]) + "|" + Narrow(run.targets[2]), "Bitte|Please");
}

}  // namespace
