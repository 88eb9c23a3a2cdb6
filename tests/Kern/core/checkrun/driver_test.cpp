// The driver with in-memory filters, languages and plug-ins: the segment loop, the
// failure entries and log codes, filter choice, chains around a document, the language
// cache and the single-segment check.
#include <filesystem>
#include <fstream>
#include "fakes.h"
#include "processfiles.h"
#include "procfilter.h"
#include "runfixture.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace runtest;

namespace {

// Builds a small world in memory: a project with one document, one import filter with three
// segments, and two check plug-ins that write each call they get into one log. A test bends these
// fakes first, then calls SetLists to hand them to the driver and Run to drive it, and at last
// compares the log, the error entries in the holder and what the plug-ins saw. Failures of
// documents show up as entries, since Run itself expects S_OK.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    languages = new CFakeLanguages;
    // The holder is built on the language object, so it comes after it here and goes before it in
    // TearDown.
    holder = new ListHolder(static_cast<IResolveLanguage *>(languages));
    filter = new CFakeFilter;
    // A score of 1 is enough for the filter to be chosen; with 0 the driver reports that no filter
    // fits.
    filter->score = 1;
    filter->segments = {{u"a1", u"b1"}, {u"a2", u"b2"}, {u"a3", u"b3"}};
    project = new CProject;
    project->docs.push_back(DOC{u"/doc/one.xlf"});
    // Both plug-ins get the same log, so its order shows how their calls interleave, not just
    // which calls came.
    first = new CFakeCheck(&log, "A");
    second = new CFakeCheck(&log, "B");
    files.SetFlags(CProcessFiles::kNoUserInterface);
  }
  void TearDown() override {
    // The holder is a plain object and is deleted; the fakes are counted by reference, so the
    // fixture gives back its own reference and does not delete them.
    delete holder;
    languages->Release();
    filter->Release();
    project->Release();
    first->Release();
    second->Release();
  }

  // Hands the lists to the driver; to be called before Run. The arrays here end with this call
  // while the run comes later, so the setters have to take over the entries and not the address of
  // the array. A is listed before B, which fixes the order in the expected logs.
  void SetLists(std::vector<IProcessFilter *> segmentFilters = {}) {
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {first, second};
    files.SetCheckPlugins(checks, 2);
    files.SetSegmentFilters(segmentFilters.data(), static_cast<ULONG>(segmentFilters.size()));
  }
  void Run() {
    files.StartProgress(nullptr, FALSE, nullptr);
    // S_OK is expected even when documents fail or plug-ins throw, so the tests of failures can
    // share this helper and look only at entries and log.
    EXPECT_EQ(files.Run(project, holder->List(), FALSE), S_OK);
    files.StopProgress();
  }

  CProcessFiles files;
  CFakeLanguages *languages = nullptr;
  ListHolder *holder = nullptr;
  CFakeFilter *filter = nullptr;
  CProject *project = nullptr;
  std::vector<std::string> log;
  CFakeCheck *first = nullptr;
  CFakeCheck *second = nullptr;
};

// Closes each item with a semicolon, also the last: no items give an empty string, and "A:0" with
// "B:0" gives "A:0;B:0;".
std::string Join(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &s : items) out += s + ";";
  return out;
}

TEST_F(Driver, SegmentsReachThePluginsWithClassesAndMarks) {
  SetLists();
  Run();
  // Each call goes to A and then B before the next one starts, so segment 0 has reached both
  // plug-ins before segment 1 is handed out.
  EXPECT_EQ(Join(log),
            "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;A:0;B:0;A:1;B:1;A:2;B:2;"
            "A:EndFile;B:EndFile;A:EndRun;B:EndRun;");
  ASSERT_EQ(first->seen.size(), 3u);
  EXPECT_EQ(first->sources[1], u"a2");
  EXPECT_EQ(first->targets[1], u"b2");
  // The class words with the filter's mark on the first character; the languages come
  // from the project, since the filter names none.
  EXPECT_EQ(first->sourceWords[0], (std::vector<DWORD>{0x20010, 0x10}));
  EXPECT_EQ(first->seen[0].stateBits, 0u);
  // The cast goes by way of IImportFilter to name one IUnknown base; an object with several
  // interfaces can have several, at different addresses.
  EXPECT_EQ(first->seen[0].filter, static_cast<IUnknown *>(static_cast<IImportFilter *>(filter)));
  // 0x409 is the source and 0x407 the target of the document; the source object is created first.
  EXPECT_EQ(languages->created, (std::vector<LCID>{0x409, 0x407}));
  EXPECT_EQ(Join(holder->Entries()), "");
}

TEST_F(Driver, GetSegmentEndingBeforeTheCountEndsTheDocumentQuietly) {
  // The filter claims ten segments but holds three, so the loop has to stop at the first one it
  // cannot get, without an error entry.
  filter->countOverride = 10;
  SetLists();
  Run();
  EXPECT_EQ(first->seen.size(), 3u);
  EXPECT_EQ(Join(holder->Entries()), "");
}

TEST_F(Driver, ADocumentThatIsNotCheckedGoesOnlyToTheHeldBackList) {
  project->docs[0].flags = 2;
  // Only B asks for held-back segments. A therefore gets BeginFile and EndFile with nothing
  // between, while B gets an Info1 call before each segment, and its segments are logged with a
  // "b".
  second->wantsHeldBack = true;
  SetLists();
  Run();
  EXPECT_EQ(Join(log),
            "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;"
            "B:Info1;B:0b;B:Info1;B:1b;B:Info1;B:2b;A:EndFile;B:EndFile;A:EndRun;B:EndRun;");
}

TEST_F(Driver, HeldBackSegmentsGoToTheHeldBackListUnblocked) {
  filter->properties[{1, 2}] = 101;  // match value above the range: held back
  second->wantsHeldBack = true;
  // A segment filter with its default values is enough to hold back segment 1, whose match value
  // is 101; segments 0 and 2 have none and pass.
  auto *segmentFilter = new iProcessFilter;
  SetLists({segmentFilter});
  Run();
  segmentFilter->Release();
  // Segment 1 is missing for A and comes to B after Info1. It is logged as "B:1" without the "b"
  // that segments of an unchecked document carry.
  EXPECT_EQ(Join(log),
            "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;"
            "A:0;B:0;B:Info1;B:1;A:2;B:2;A:EndFile;B:EndFile;A:EndRun;B:EndRun;");
  // B gets all three segments, so its index 1 is the held-back one. A segment without the property
  // arrives with -1.
  EXPECT_EQ(second->seen[1].matchValue, 101);
  EXPECT_EQ(second->seen[0].matchValue, -1);
}

TEST_F(Driver, ABeginFileThatFailsStillGetsTheSegments) {
  // The failure code from BeginFile does not shut the plug-in out: all three segments must still
  // arrive.
  first->beginFileResult = E_FAIL;
  first->wantsHeldBack = true;
  SetLists();
  Run();
  EXPECT_EQ(first->seen.size(), 3u);
}

// ---- failure entries and log codes ---------------------------------------------------

struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // letters, digits or underscores.
  const char *name;
  // Changes the fakes before the run. Filter, languages and plug-in serve both documents, so a
  // change to them can hit both; the DOC is the first document only.
  std::function<void(CFakeFilter &, CFakeLanguages &, DOC &, CFakeCheck &)> arrange;
  // The expected entries as Join writes them. The last field of an entry is the segment number, or
  // -1 where the failure belongs to no segment.
  std::string entries;
  // The expected log; when empty, the log is not compared.
  std::string trace;
};

// Found by GoogleTest when it prints a parameter; without it a failing case would show the raw
// bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class DriverFailures : public Driver, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DriverFailures, EntryAndTheRunGoesOn) {
  // The second document shows that the run goes on after the first one fails. Its path names no
  // existing file, which gives it a different message where the filter does not open it.
  project->docs.push_back(DOC{u"/doc/two.xlf"});
  const FailureCase &c = GetParam();
  // Taken after the push_back, which may move the elements and would leave an earlier reference
  // dangling.
  DOC &doc = project->docs[0];
  // The arrangement applies to the first document only where it can tell them apart.
  c.arrange(*filter, *languages, doc, *first);
  SetLists();
  Run();
  EXPECT_EQ(Join(holder->Entries()), c.entries);
  if (!c.trace.empty()) {
    EXPECT_EQ(Join(log), c.trace);
  }
}

// The log of one document that is checked in full. It stands twice where both documents get
// through, and once in LanguageObjectMissing, where only the second does.
const std::string kCheckedDoc = "A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;A:0;B:0;A:1;B:1;A:2;B:2;"
                                "A:EndFile;B:EndFile;";

// A throw ends only the step it happens in. From ProcessSegment in A, B does not get segment 0 and
// no later segment follows, but both get EndFile and the next document starts. From GetSegment at
// index 1, the entry carries 1. A throw in BeginRun or EndRun gives one entry for the run, one in
// EndFile gives an entry per document, and the other calls still come, also to the plug-in that
// threw.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverFailures,
    ::testing::Values(
        // The first document is a file; the second, which does not exist, is named as such.
        FailureCase{"NoFilterFits",
                    [](CFakeFilter &f, CFakeLanguages &, DOC &d, CFakeCheck &) {
                      f.score = 0;
                      const std::string file = (qvtest::HomeFolder("driver") / "one.xlf").string();
                      // The file must exist, or the message would be that of a missing file. The
                      // temporary stream closes at the end of the statement, so the file is
                      // complete before the run.
                      std::ofstream(file) << "<xliff/>";
                      d.source = std::u16string(file.begin(), file.end());
                    },
                    "Import error|No matching import filter found|-1;Import error|The file does not exist|-1;",
                    "A:BeginRun;B:BeginRun;A:EndRun;B:EndRun;"},
        // The filter takes the file but cannot read it, and gives no reason.
        FailureCase{"FilterFailsWithoutReason",
                    [](CFakeFilter &f, CFakeLanguages &, DOC &d, CFakeCheck &) {
                      f.openResult = E_FAIL;
                      const std::string file = (qvtest::HomeFolder("driver") / "one.xlf").string();
                      std::ofstream(file) << "<xliff/>";
                      d.source = std::u16string(file.begin(), file.end());
                    },
                    "Import error|The import filter could not read the file|-1;"
                    "Import error|The file does not exist|-1;",
                    "A:BeginRun;B:BeginRun;A:EndRun;B:EndRun;"},
        // The filter answers S_FALSE: it did not open the document, which is no success.
        FailureCase{"FilterAnswersFalse",
                    [](CFakeFilter &f, CFakeLanguages &, DOC &d, CFakeCheck &) {
                      // S_FALSE passes a SUCCEEDED test, so the driver must treat it apart from
                      // S_OK; the expected entries are those of E_FAIL.
                      f.openResult = S_FALSE;
                      const std::string file = (qvtest::HomeFolder("driver") / "one.xlf").string();
                      std::ofstream(file) << "<xliff/>";
                      d.source = std::u16string(file.begin(), file.end());
                    },
                    "Import error|The import filter could not read the file|-1;"
                    "Import error|The file does not exist|-1;",
                    "A:BeginRun;B:BeginRun;A:EndRun;B:EndRun;"},
        FailureCase{"SourceLanguageMissing",
                    [](CFakeFilter &, CFakeLanguages &, DOC &d, CFakeCheck &) { d.sourceLcid = 0; },
                    "Import error|No source language specified|-1;", ""},
        FailureCase{"BothLanguagesMissing",
                    [](CFakeFilter &, CFakeLanguages &, DOC &d, CFakeCheck &) {
                      // Both gaps are reported for the one document: the missing source does not
                      // stop the look at the target.
                      d.sourceLcid = 0;
                      d.targetLcid = 0;
                    },
                    "Import error|No source language specified|-1;Import error|No target language specified|-1;", ""},
        FailureCase{"LanguageObjectMissing",
                    [](CFakeFilter &, CFakeLanguages &l, DOC &d, CFakeCheck &) {
                      d.targetLcid = 0x40C;
                      // Only 0x40C (1036) cannot be created. The second document keeps its own
                      // target language and is checked as usual.
                      l.failing = 0x40C;
                    },
                    "exception|cannot initialize languages (1033)|(1036)|-1;",
                    ("A:BeginRun;B:BeginRun;" + kCheckedDoc + "A:EndRun;B:EndRun;")},
        FailureCase{"PluginThrowsInProcessSegment",
                    [](CFakeFilter &, CFakeLanguages &, DOC &, CFakeCheck &c) { c.throwIn = "ProcessSegment"; },
                    "Process files|throw{}catch(){} $[0] @ 12\r\n|0;Process files|throw{}catch(){} $[0] @ 12\r\n|0;",
                    "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;A:0;A:EndFile;"
                    "B:EndFile;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;A:0;A:EndFile;B:EndFile;"
                    "A:EndRun;B:EndRun;"},
        FailureCase{"FilterThrowsInGetSegment",
                    [](CFakeFilter &f, CFakeLanguages &, DOC &, CFakeCheck &) { f.throwOnSegment = 1; },
                    "Process files|throw{}catch(){} $[1] @ 0\r\n|1;Process files|throw{}catch(){} $[1] @ 0\r\n|1;", ""},
        FailureCase{"PluginThrowsInBeginRun",
                    [](CFakeFilter &, CFakeLanguages &, DOC &, CFakeCheck &c) { c.throwIn = "BeginRun"; },
                    "Process files|throw{}catch(){} \r\n|-1;",
                    ("A:BeginRun;B:BeginRun;" + kCheckedDoc + kCheckedDoc + "A:EndRun;B:EndRun;")},
        FailureCase{"PluginThrowsInEndFile",
                    [](CFakeFilter &, CFakeLanguages &, DOC &, CFakeCheck &c) { c.throwIn = "EndFile"; },
                    "Process files|throw{}catch(){} \r\n|-1;Process files|throw{}catch(){} \r\n|-1;",
                    ("A:BeginRun;B:BeginRun;" + kCheckedDoc + kCheckedDoc + "A:EndRun;B:EndRun;")},
        FailureCase{"PluginThrowsInEndRun",
                    [](CFakeFilter &, CFakeLanguages &, DOC &, CFakeCheck &c) { c.throwIn = "EndRun"; },
                    "Process files|throw{}catch(){} \r\n|-1;",
                    ("A:BeginRun;B:BeginRun;" + kCheckedDoc + kCheckedDoc + "A:EndRun;B:EndRun;")}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

struct LogCase {
  const char *name;
  // Chooses the arrangement in the test and is also the number expected in the log line.
  int code;
};

void PrintTo(const LogCase &c, std::ostream *os) { *os << c.name; }

class DriverLog : public Driver, public ::testing::WithParamInterface<LogCase> {};

TEST_P(DriverLog, CodeIsWritten) {
  auto *recorder = new CLogRecorder;
  SetLists();
  // Attached before anything is run or asked for, so that the first line recorded is the one under
  // test.
  files.AttachLog(recorder);
  CFakeLanguages *other = nullptr;
  IErrorList *list = holder->List();
  ListHolder *bare = nullptr;
  // Codes 101, 104 and 105 are reached through a whole run and only prepared here; 103 and 106
  // call GetLanguage directly further down.
  switch (GetParam().code) {
    case 101:  // a host without language services
      bare = new ListHolder(nullptr);
      list = bare->List();
      break;
    case 104:
      // 0x409 is the source language of the fixture's document, so the run meets the failure at
      // its first language.
      languages->failing = 0x409;
      break;
    case 105:
      languages->answersInit = false;
      break;
  }
  if (GetParam().code == 106) {
    IParseTable *out = nullptr;
    // Neither a list nor a resolver is given. The result is E_NOINTERFACE as for code 103, so only
    // the logged number tells the two apart.
    EXPECT_EQ(files.GetLanguage(nullptr, nullptr, 0x409, IID_IParseTable, reinterpret_cast<void **>(&out)),
              E_NOINTERFACE);
  } else if (GetParam().code == 103) {
    IUnknown *out = nullptr;
    other = new CFakeLanguages;
    // Here a resolver is given, but it is asked for IDispatch, an interface the language object
    // does not offer.
    EXPECT_EQ(files.GetLanguage(nullptr, static_cast<IResolveLanguage *>(other), 0x409, IID_IDispatch,
                                reinterpret_cast<void **>(&out)),
              E_NOINTERFACE);
    other->Release();
  } else {
    files.StartProgress(nullptr, FALSE, nullptr);
    files.Run(project, list, FALSE);
  }
  ASSERT_FALSE(recorder->lines.empty());
  // Only the first line is compared, such as "10 Error: 1:104"; later lines are left open.
  EXPECT_EQ(recorder->lines[0], "10 Error: 1:" + std::to_string(GetParam().code));
  // Also reached for 103 and 106, where StartProgress was not called before.
  files.StopProgress();
  delete bare;
  recorder->Release();
}

INSTANTIATE_TEST_SUITE_P(Codes, DriverLog,
                         ::testing::Values(LogCase{"NoResolver", 101}, LogCase{"NoInterface", 103},
                                           LogCase{"CreateParserFails", 104}, LogCase{"NoInitParser", 105},
                                           LogCase{"NoResolverGiven", 106}),
                         [](const ::testing::TestParamInfo<LogCase> &info) { return std::string(info.param.name); });

TEST_F(Driver, ProjectCountFailingStillBeginsAndEndsTheRun) {
  // Without a count no document is visited, yet BeginRun and EndRun stay paired and the run
  // answers S_OK.
  project->countFails = true;
  SetLists();
  Run();
  EXPECT_EQ(Join(log), "A:BeginRun;B:BeginRun;A:EndRun;B:EndRun;");
}

TEST_F(Driver, ADocumentWhosePathCannotBeReadIsSkipped) {
  project->docs.push_back(DOC{u"/doc/two.xlf"});
  project->failingIndex = 0;
  SetLists();
  Run();
  // Three segments come from the second document alone; six would mean that the first was read
  // too.
  EXPECT_EQ(first->seen.size(), 3u);
  EXPECT_EQ(Join(holder->Entries()), "");
}

TEST_F(Driver, TheRunsProgressAnswersCancelledAfterTheRun) {
  files.SetFlags(0);
  SetLists();
  // The steps of the Run helper are written out, because the progress has to be asked once between
  // the end of the run and StopProgress, and once after it.
  files.StartProgress(nullptr, FALSE, nullptr);
  ASSERT_EQ(files.Run(project, holder->List(), FALSE), S_OK);
  // Stops the test here on null, since the next lines call through the pointer.
  ASSERT_NE(first->progress, nullptr);
  EXPECT_EQ(first->progress->QueryCancel(), S_FALSE);  // the run has ended
  files.StopProgress();
  EXPECT_EQ(first->progress->QueryCancel(), S_FALSE);  // the cancel event is gone too
}

// ---- filter choice -----------------------------------------------------------------

TEST_F(Driver, EqualScoresTheEarlierWinsANamedClassWinsWhateverItsScore) {
  auto *later = new CFakeFilter;
  later->score = 1;
  later->clsid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The later filter is switched off as well, and naming its class must still choose it.
  later->switchedOff = true;
  IImportFilter *filters[] = {filter, later};
  files.SetImportFilters(filters, 2);
  IImportFilter *opened = nullptr;
  ASSERT_EQ(files.OpenImportFilter(u"/doc/a.xlf", nullptr, 0x409, 0x407, nullptr, &opened, nullptr), S_OK);
  EXPECT_EQ(opened, static_cast<IImportFilter *>(filter));
  // OpenImportFilter hands out a reference that the caller owns; it is released before the
  // variable is used again.
  opened->Release();
  ASSERT_EQ(files.OpenImportFilter(u"/doc/a.xlf", nullptr, 0x409, 0x407, &later->clsid, &opened, nullptr), S_OK);
  EXPECT_EQ(opened, static_cast<IImportFilter *>(later));
  // The whole list is compared: languages are set before the file is opened, in decimal (0x409 is
  // 1033, 0x407 is 1031), and the first choice above left no such call on this filter.
  EXPECT_EQ(later->calls, (std::vector<std::string>{"SetLanguages 1033 1031", "Open"}));
  opened->Release();
  later->Release();
}

TEST_F(Driver, APairNeedsAFilterOfPairs) {
  IImportFilter *filters[] = {filter};
  files.SetImportFilters(filters, 1);
  IImportFilter *opened = nullptr;
  // A class is passed but it is the null GUID, so this covers the path with a class pointer beside
  // the one without; both must refuse the pair.
  CLSID named = GUID_NULL;
  EXPECT_EQ(files.OpenImportFilter(u"/doc/a", u"/doc/b", 1, 2, nullptr, &opened, nullptr), E_NOINTERFACE);
  EXPECT_EQ(files.OpenImportFilter(u"/doc/a", u"/doc/b", 1, 2, &named, &opened, nullptr), E_NOINTERFACE);
  filter->pairs = true;
  ASSERT_EQ(files.OpenImportFilter(u"/doc/a", u"/doc/b", 1, 2, nullptr, &opened, nullptr), S_OK);
  EXPECT_EQ(filter->calls.back(), "OpenPair");
  opened->Release();
}

// ---- chains around a document ------------------------------------------------------

TEST_F(Driver, ASwappingChainHandsTheTargetAsSourceAndSwapsTheParsers) {
  auto *segmentFilter = new iProcessFilter;
  // The two options together make the chain swap the sides; they are added to the default values,
  // not put in their place.
  segmentFilter->Values().options |= PROCF_TARGET_BOTH | PROCF_SOURCE_BOTH;
  SetLists({segmentFilter});
  Run();
  ASSERT_EQ(first->sources.size(), 3u);
  EXPECT_EQ(first->sources[0], u"b1");
  EXPECT_EQ(first->targets[0], u"a1");
  // The source parser went to the filter's target side.
  EXPECT_EQ(filter->parserLcids[0], 0x407u);
  EXPECT_EQ(filter->parserLcids[1], 0x409u);
  segmentFilter->Release();
}

// ---- language cache ----------------------------------------------------------------

TEST_F(Driver, TheLanguageCacheKeepsTwoObjects) {
  // The languages are source and then target: all three documents share the target 0x409, while
  // the source goes from 0x407 to 0x40C and back.
  project->docs = {DOC{u"/doc/1", u"", 0x407, 0x409}, DOC{u"/doc/2", u"", 0x40C, 0x409},
                   DOC{u"/doc/3", u"", 0x407, 0x409}};
  SetLists();
  Run();
  // Six creations for three documents: each change of source also has 0x409 made anew, and 0x407
  // does not outlast document 2, so document 3 creates it again.
  EXPECT_EQ(languages->created, (std::vector<LCID>{0x407, 0x409, 0x40C, 0x409, 0x407, 0x409}));
}

// ---- single segment ----------------------------------------------------------------

TEST_F(Driver, CheckSegmentClassifiesOnlyWhatIsMissing) {
  DWORD own[] = {7, 7, 0, 0};
  // Zeroes all fields, so the target classes and target length count as missing and are left for
  // CheckSegment to fill.
  SEGMENT_DATA data{};
  data.size = sizeof(data);
  data.source = u"ab";
  data.sourceClasses = own;
  data.sourceLength = 2;
  data.target = u"xyz";
  data.sourceLcid = 0x409;
  data.targetLcid = 0x407;
  IUnknown *result = nullptr;
  // Works without SetLists, StartProgress or a project: resolver, plug-in and segment are all
  // passed in.
  EXPECT_EQ(files.CheckSegment(nullptr, static_cast<IResolveLanguage *>(languages), first, &data, nullptr, &result),
            S_OK);
  // Compares addresses: the caller's array stays in place and is not replaced by a new one.
  EXPECT_EQ(data.sourceClasses, own);
  EXPECT_EQ(data.targetClasses, nullptr);  // made and freed again
  // Counted from the text "xyz", as no length was given, and left in the caller's structure.
  EXPECT_EQ(data.targetLength, 3u);
  // The words 7 and 7 reach the plug-in unchanged, and only as many as the source length of 2, not
  // all four of the array.
  EXPECT_EQ(first->sourceWords[0], (std::vector<DWORD>{7, 7}));
}

}  // namespace
