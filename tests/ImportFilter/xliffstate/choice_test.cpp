// The four XLIFF-family filters loaded by name in the core: each file goes to the first
// filter with the highest score, and the chosen filter serves a whole check run whose
// segment filter reads every segment's properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <win32/module.h>
#include "fakes.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace runtest;

namespace {

// The order matters: on equal scores the earlier filter wins, so moving an entry can change the
// expected names below.
const char16_t *const kModules[] = {u"QVXliffFilter.dll", u"QVSdlXliffFilter.dll", u"QVMxliffFilter.dll",
                                    u"QVAcrossXliffFilter.dll"};
// Runs parallel to kModules and to Choice::filters; Chosen turns a matching index into one of
// these names.
const char *const kNames[] = {"xliff", "sdlxliff", "mxliff", "across"};

// A segment filter that lets every segment through and keeps what the core read of it:
// ids 2 and 3 (their value or "-" without an answer), then ids 12 to 20 as 1 (non-zero),
// 0 (zero) or - (no answer).
class CPropertyRecorder final : public bUnk, public IProcessFilter {
 public:
  // Adds IProcessFilter to what the base answers. The pointer handed out counts as a reference,
  // hence the AddRef.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProcessFilter)) {
      *ppv = static_cast<IProcessFilter *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SkipSegment(SEGMENT_PROPERTIES *p, SEGMENT_DATA *) override {
    // The flag says whether the core got an answer; without it the match number means nothing and
    // "-" is recorded.
    std::string line = p && (p->flags & SEGPROP_MATCH) ? std::to_string(p->match) : "-";
    line += ' ';
    line += p && (p->flags & SEGPROP_UNSEGMENTED) ? std::to_string(p->unsegmented) : "-";
    line += ' ';
    // Bit k stands for id 12 + k. The known mask is looked at first, so an unanswered id gives "-"
    // whatever its state bit holds; known and set in bit 0 alone gives a leading 1.
    for (int bit = 0; bit < 9; ++bit)
      line += !p || !(p->stateKnown & (1u << bit)) ? '-' : (p->state & (1u << bit)) ? '1' : '0';
    // Lines are kept in call order, which the run test compares with the segment order.
    seen.push_back(line);
    return S_OK;
  }
  HRESULT SkipSegmentRecord(SEGMENT_DATA *) override { return S_OK; }
  HRESULT SetRunPlugins(IProcessSegments **, DWORD) override { return S_OK; }
  std::vector<std::string> seen;
};

// The loaded filters are static and shared by the tests of a suite. ChoiceRun inherits the suite
// functions, so it loads its own set after this suite has released and nulled its pointers.
class Choice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BindCoreTexts();
    for (int i = 0; i < 4; ++i) filters[i] = ImportFilterOf(kModules[i]);
  }
  static void TearDownTestSuite() {
    for (IImportFilter *&f : filters) ReleaseAndNull(f);
  }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a module that did not load is reported here
    // and not as a null pointer crash later.
    for (IImportFilter *f : filters) ASSERT_NE(f, nullptr);
  }
  // The name of the filter the core takes for the file, or "none".
  static std::string Chosen(const std::u16string &path) {
    // Has the core open the file, then finds the winner by comparing class ids. That works whether
    // the core returns the loaded object or another one of the same class.
    CProcessFiles files;
    files.SetImportFilters(filters, 4);
    IImportFilter *chosen = nullptr;
    HRESULT hr = files.OpenImportFilter(path.c_str(), nullptr, 0x409, 0x407, nullptr, &chosen, nullptr);
    // No filter wanting the file is an expected outcome and gets its own name; other errors become
    // "failed" so that they cannot pass for it.
    if (hr == E_NOINTERFACE) return "none";
    if (hr != S_OK || !chosen) return "failed";
    std::string name = "unknown";
    CLSID mine{}, theirs{};
    IPersist *persist = nullptr;
    if (SUCCEEDED(chosen->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      persist->GetClassID(&mine);
      persist->Release();
    }
    for (int i = 0; i < 4; ++i) {
      if (SUCCEEDED(filters[i]->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
        persist->GetClassID(&theirs);
        persist->Release();
        if (IsEqualGuid(mine, theirs)) name = kNames[i];
      }
    }
    // OpenImportFilter left the document open, so it is closed before the reference is given back.
    chosen->Close();
    chosen->Release();
    return name;
  }
  static inline IImportFilter *filters[4] = {};
};

// Widens character by character, which holds for ASCII, so paths passed in must be ASCII.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string Written(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("xliffchoice") / name;
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before a
  // filter opens the path.
  std::ofstream(p, std::ios::binary) << bytes;
  return Wide(p.string());
}

const std::string kData = QV_TEST_DATA;
const std::string kPlain =
    "<?xml version=\"1.0\"?><xliff version=\"1.2\"><file source-language=\"en-US\" target-language=\"de-DE\"><body>"
    "<trans-unit id=\"1\"><source>a</source><target>b</target></trans-unit></body></file></xliff>";

// The sample with units put in front of its own, so that its first 64 KB, which the
// filters read to score it, end inside the body with its elements open.
std::u16string Lengthened(const std::string &sample, const std::string &name) {
  std::ifstream in(sample, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string units;
  // 70000 bytes of units exceed the 65536 of the prefix, so the cut falls inside them. The counter
  // keeps the unit ids distinct.
  for (int i = 0; units.size() < 70000; ++i)
    units += "<trans-unit id=\"fill" + std::to_string(i) + "\"><source>a</source><target>b</target></trans-unit>";
  size_t body = bytes.find("<body>");
  // The offset 6 is the length of "<body>", which puts the units right behind the tag. A sample
  // without that exact tag would be written unchanged.
  if (body != std::string::npos) bytes.insert(body + 6, units);
  return Written(name, bytes);
}

TEST_F(Choice, TheFirstHighestScoreTakesTheFile) {
  struct Row {
    const char *what;
    std::u16string path;
    const char *filter;
  };
  // The files are written while the table is built, before the first choice is made. Note
  // plain.mxliff: the MXLIFF filter accepts its extension with score 0, and the core still takes
  // none.
  const Row rows[] = {
      {"Across file", Wide(kData + "/acrossxliff/report.xlf"), "across"},
      {"Across mark after 64 KB", Wide(kData + "/acrossxliff/late.xlf"), "xliff"},
      {"plain .xlf", Written("plain.xlf", kPlain), "xliff"},
      {"MXLIFF file", Wide(kData + "/mxliff/job.mxliff"), "mxliff"},
      {"MXLIFF namespace after 64 KB", Wide(kData + "/mxliff/late.mxliff"), "none"},
      {"SDL XLIFF file", Wide(kData + "/corpus/sdlxliff/test1.docx.sdlxliff"), "sdlxliff"},
      {".sdlxliff without the SDL root: a tie, the first wins", Written("plain.sdlxliff", kPlain), "xliff"},
      {".mxliff without the namespace", Written("plain.mxliff", kPlain), "none"},
      {"plain .xliff", Written("plain.xliff", kPlain), "xliff"},
      {"plain .XLIFF", Written("upper.json.XLIFF", kPlain), "xliff"},
      {"Across file named .xliff", Written("report.xliff", ReadFile(kData + "/acrossxliff/report.xlf")), "across"},
      {"Across file longer than 64 KB", Lengthened(kData + "/acrossxliff/report.xlf", "long.xlf"), "across"},
      {"MXLIFF file longer than 64 KB", Lengthened(kData + "/mxliff/job.mxliff", "long.mxliff"), "mxliff"},
      {"SDL XLIFF file longer than 64 KB",
       Lengthened(kData + "/corpus/sdlxliff/test1.docx.sdlxliff", "long.docx.sdlxliff"), "sdlxliff"},
  };
  for (const Row &row : rows) EXPECT_EQ(Chosen(row.path), row.filter) << row.what;
}

// One whole run of the document: the check's calls and the segment filter's readings.
struct RunCase {
  const char *name;
  const char *file;
  // One entry for each segment; its length also fixes how many segment calls the check is expected
  // to log.
  std::vector<std::string> properties;
  const char *copyAs = nullptr;  // the file copied under this name first
};

// Choice is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ChoiceRun : public Choice, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ChoiceRun, TheChosenFilterServesTheRun) {
  const RunCase &c = GetParam();
  std::vector<std::string> log;
  auto *check = new CFakeCheck(&log, "C");
  auto *recorder = new CPropertyRecorder;
  IUnknown *languages = LanguageModule();
  auto *project = new CProject;
  project->docs.push_back(DOC{c.copyAs ? Written(c.copyAs, ReadFile(kData + c.file)) : Wide(kData + c.file)});
  auto *holder = new ListHolder(languages);
  {
    // The inner block destroys the runner before the plug-ins, project and languages it was given
    // are released.
    CProcessFiles files;
    files.SetImportFilters(filters, 4);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    IProcessFilter *segmentFilters[] = {recorder};
    files.SetSegmentFilters(segmentFilters, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The run happens on a thread of its own and is joined at once, so log and the recorder can be
    // read below without a lock.
    std::thread worker([&] { EXPECT_EQ(files.Run(project, holder->List(), TRUE), S_OK); });
    worker.join();
    files.StopProgress();
  }
  // The recorder skips nothing, so the check sees each segment number between BeginFile and
  // EndFile. The Across sample gives three opening calls, C:0 to C:5 and two closing ones, 11
  // lines in all.
  std::vector<std::string> expected = {"C:BeginRun", "C:SetLanguages", "C:BeginFile"};
  for (size_t i = 0; i < c.properties.size(); ++i) expected.push_back("C:" + std::to_string(i));
  expected.push_back("C:EndFile");
  expected.push_back("C:EndRun");
  EXPECT_EQ(log, expected);
  EXPECT_EQ(recorder->seen, c.properties);
  // The holder was built from languages, so it goes first.
  delete holder;
  project->Release();
  languages->Release();
  // This must follow the comparison above, as the recorder owns the list of seen lines.
  recorder->Release();
  check->Release();
}

// The leading "- -" are ids 2 and 3, which none of these filters answers. Non-zero shows as 1, so
// an MXLIFF Approved value of 2 reads 1 here. The copy named report.xliff must give the same rows
// as the .xlf original.
INSTANTIATE_TEST_SUITE_P(
    Files, ChoiceRun,
    ::testing::Values(RunCase{"across", "/acrossxliff/report.xlf",
                              {"- - 100000000", "- - 000000001", "- - 001010100", "- - 0-0-0--01",
                               "- - 000000000", "- - 101010101"}},
                      RunCase{"mxliff", "/mxliff/job.mxliff",
                              {"- - 000000-01", "- - 000000-10", "- - 000000-00", "- - 0-0-0--00",
                               "- - 000000-00", "- - 000000-11", "- - 000000-11", "- - 000000-11"}},
                      RunCase{"across_named_xliff", "/acrossxliff/report.xlf",
                              {"- - 100000000", "- - 000000001", "- - 001010100", "- - 0-0-0--01",
                               "- - 000000000", "- - 101010101"},
                              "report.xliff"},
                      RunCase{"xliff_with_nested_groups", "/corpus/xliff/JMP-11-Test01.xlf",
                              std::vector<std::string>(9, "- - 0-0-0--00"), "GDF.xliff"}),
    qvtest::ByName);

}  // namespace
