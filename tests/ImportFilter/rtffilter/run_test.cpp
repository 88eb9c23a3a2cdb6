// The Word/RTF module loaded by name and run by the core's check driver: the corpus document
// gives its two segments, cut short it gives an import error, and the module's formatting
// check reports a bold word the target lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include "processfiles.h"
#include "runfixture.h"
#include "support/test_env.h"

using namespace runtest;

namespace {

// Read in binary mode, so that the bytes reach the filter unchanged. A missing file would give an
// empty string.
std::string Corpus() {
  std::ifstream in(std::string(QV_TEST_DATA) + "/corpus/rtf/Test01.rtf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// All tests of this file share one folder, so each passes a file name of its own. The stream is a
// temporary that closes at the end of its statement, which means the document is complete before
// its path is returned. The path is widened byte by byte, which is right only for ASCII.
std::u16string Write(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("rtfrun") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// Takes over a reference the caller already has, without adding one, and gives it back at the end
// of the scope. It must not be copied, since each copy would release the same reference. Null is
// allowed, so a test can check the pointer after wrapping it.
template <class T>
struct Held {
  explicit Held(T *p) : p(p) {}
  ~Held() {
    if (p) p->Release();
  }
  T *p;
};

// A check that records the texts in the driver's order.
class CRecordingCheck final : public bUnk, public IProcessSegments {
 public:
  // Adds the segment interface to what the base answers. Only this branch counts the reference
  // itself; the base does so for its own interfaces.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *, IParseTable *) override {
    calls.push_back("SetLanguages");
    return S_OK;
  }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    calls.push_back("ProcessSegment");
    // Null texts are recorded as empty, so each entry keeps the form "source|target".
    texts.push_back(Narrow(data->source ? data->source : u"") + "|" + Narrow(data->target ? data->target : u""));
    return S_OK;
  }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override {
    calls.push_back("BeginFile");
    // S_FALSE is still a success code, and the driver goes on to pass the segments, as the
    // expected call order in the corpus test shows.
    return S_FALSE;
  }
  HRESULT EndFile(IProgress *) override {
    calls.push_back("EndFile");
    return S_OK;
  }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  // CheckSegment, BeginRun and EndRun leave no entry in the calls, so expected sequences do not
  // contain them.
  std::vector<std::string> calls, texts;
};

// One document through the driver with the filter chosen by score and the checks.
std::vector<std::string> RunChecked(IImportFilter *filter, std::vector<IProcessSegments *> checks, const std::u16string &path,
                                    HRESULT &hr) {
  // Runs one document and returns the list's entries. The objects declared first are destroyed
  // last, so the language module outlives the list holder that was given it.
  BindCoreTexts();
  Held<IUnknown> languages(LanguageModule());
  EXPECT_NE(languages.p, nullptr);
  ListHolder holder(languages.p);
  Held<CProject> project(new CProject);
  project.p->docs.push_back(DOC(path, u"", 0x409, 0x40C));
  {
    // The driver lives in an inner block, so it is gone before the entries are read and before the
    // project and the list are released.
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    files.SetCheckPlugins(checks.data(), static_cast<ULONG>(checks.size()));
    files.StartProgress(nullptr, TRUE, nullptr);
    // Run works on its own thread and writes its result through the reference. The join comes
    // directly afterwards, so the result is complete before anyone reads it.
    std::thread worker([&] { hr = files.Run(project.p, holder.List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  return holder.Entries();
}

// The module's second plug-in, the formatting check.
IProcessSegments *FormatCheckOf(IImportFilter *filter) {
  // Walks from the filter to the next node and asks that for the check interface. Any step that
  // fails leaves the result null, which the tests assert against. On success the caller owns the
  // reference, while both nodes are released here.
  INode *node = nullptr, *next = nullptr;
  IProcessSegments *check = nullptr;
  if (SUCCEEDED(filter->QueryInterface(IID_INode, reinterpret_cast<void **>(&node))) && node) {
    if (node->GetNext(&next) == S_OK && next) {
      next->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check));
      next->Release();
    }
    node->Release();
  }
  return check;
}

TEST(RtfRun, CorpusDocumentGivesItsTwoSegments) {
  Held<IImportFilter> filter(ImportFilterOf(u"QVRtfFilter.dll"));
  ASSERT_NE(filter.p, nullptr);
  Held<CRecordingCheck> check(new CRecordingCheck);
  // Starts as a failure, so S_OK can only have come from the driver's run.
  HRESULT hr = E_FAIL;
  std::vector<std::string> entries = RunChecked(filter.p, {check.p}, Write("Test01.rtf", Corpus()), hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(check.p->texts.size(), 2u);
  EXPECT_EQ(check.p->texts[0], "Text (to) translate.|Texte \xC3\xA0 traduire.");
  EXPECT_EQ(check.p->texts[1],
            "Text with <span class='b'>bold</span>.|Texte avec du <span class='b'>gras</span>.");
  // The languages come before the file is begun, and each segment is passed once between BeginFile
  // and EndFile.
  EXPECT_EQ(check.p->calls,
            (std::vector<std::string>{"SetLanguages", "BeginFile", "ProcessSegment", "ProcessSegment", "EndFile"}));
}

// The corpus document cut inside its second segment: one import error that says why, and no
// segment reaches the check.
TEST(RtfRun, DocumentCutShortGivesAnImportErrorAndNoSegment) {
  const std::string whole = Corpus();
  Held<IImportFilter> filter(ImportFilterOf(u"QVRtfFilter.dll"));
  ASSERT_NE(filter.p, nullptr);
  Held<CRecordingCheck> check(new CRecordingCheck);
  HRESULT hr = E_FAIL;
  std::vector<std::string> entries =
      RunChecked(filter.p, {check.p}, Write("Test01cut.rtf", whole.substr(0, whole.find("Texte avec du"))), hr);
  ASSERT_EQ(entries.size(), 1u);
  // The first field is cut off and the rest compared. The last field is -1 here, while a finding
  // in the first segment ends in 0.
  EXPECT_EQ(entries[0].substr(entries[0].find('|')), "|The document is incomplete|-1");
  EXPECT_TRUE(check.p->texts.empty());
}

TEST(RtfRun, FormattingCheckReportsTheBoldWordTheTargetLacks) {
  std::string bytes = Corpus();
  // The first of the two blanks ends the control word and the second belongs to the text, so both
  // are needed for the match.
  const std::string plain = "\\loch\\f2  translate.}";
  size_t at = bytes.find(plain);
  ASSERT_NE(at, std::string::npos);
  // Only the source's word is put in a bold group; the full stop stays outside and the target
  // keeps its plain text. The difference must give exactly one entry.
  bytes.replace(at, plain.size(), "\\loch\\f2  {\\b translate}.}");
  Held<IImportFilter> filter(ImportFilterOf(u"QVRtfFilter.dll"));
  ASSERT_NE(filter.p, nullptr);
  // Declared after the filter and therefore released before it.
  Held<IProcessSegments> check(FormatCheckOf(filter.p));
  ASSERT_NE(check.p, nullptr);
  HRESULT hr = E_FAIL;
  std::vector<std::string> entries = RunChecked(filter.p, {check.p}, Write("Test01bold.rtf", bytes), hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(entries, std::vector<std::string>{"Format|Bold incorrect|0"});
}

TEST(RtfRun, FormattingCheckQuietOnTheCorpusDocument) {
  Held<IImportFilter> filter(ImportFilterOf(u"QVRtfFilter.dll"));
  ASSERT_NE(filter.p, nullptr);
  Held<IProcessSegments> check(FormatCheckOf(filter.p));
  ASSERT_NE(check.p, nullptr);
  HRESULT hr = E_FAIL;
  // The counterpart to the test above: the unedited document has matching bold text on both sides,
  // so the check must not add an entry.
  EXPECT_EQ(RunChecked(filter.p, {check.p}, Write("Test01plain.rtf", Corpus()), hr), std::vector<std::string>{});
  EXPECT_EQ(hr, S_OK);
}

}  // namespace
