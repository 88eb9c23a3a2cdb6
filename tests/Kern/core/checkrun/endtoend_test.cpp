// Whole runs on a worker thread: two generated XLIFF documents through the XLIFF
// filter, the segment filter and two check plug-ins of a module loaded by name.
#include <thread>
#include <interfaces/plugin.h>
#include <interfaces/xmldom.h>
#include <win32/module.h>
#include "processfiles.h"
#include "results.h"
#include "support/fakeprofile.h"
#include "support/sharewalk.h"
#include "windows/xmlfind.h"
#include "xml/xmldocument.h"
#include "procfilter.h"
#include "runfixture.h"

using namespace runtest;

namespace {

// The two ids differ only in their last byte. SetUp asks for the first as checks[0] and the second
// as checks[1], and that order is the order of "A" and "B" in the traces.
constexpr CLSID kFirstClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x01}};
constexpr CLSID kSecondClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x02}};
// These signatures must match the module's exports by hand: GetProcAddress returns an untyped
// pointer, so the compiler can't notice a difference. The class object function is asked for
// IID_IProcessSegments directly, so it hands out the plug-in itself and not a class factory.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);
typedef void (*PFN_SETUP)(int, int, HANDLE, HANDLE);
typedef int (*PFN_TRACE)(char *, int);

// A post-processor that counts how often the run turns to it.
class CCountingPost final : public bUnk, public IPostProcess {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // The cast picks the IPostProcess base before the pointer becomes a void pointer; with several
    // bases the address of the object itself could be a different one.
    if (IsEqualGuid(riid, IID_IPostProcess)) {
      *ppv = static_cast<IPostProcess *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginPostProcess(IErrorList *, IProgress *) override {
    ++begun;
    return S_OK;
  }
  HRESULT FilterEntry(const ERROR_INFO *, ERROR_INFO *, DWORD) override {
    // Counted per entry and compared with the length of the finished list, so a finding passed
    // twice or left out shows as a wrong number.
    ++filtered;
    return S_OK;
  }
  int begun = 0;
  size_t filtered = 0;
};

// The plug-in collection a project load reads the saved list with.
class CCollection final : public bUnk, public IPlugInCollection {
 public:
  // The pointers are stored without taking references, so the plug-ins and the filter must outlive
  // the collection. The parameter hides the member of the same name: the member is filled from the
  // moved parameter.
  explicit CCollection(std::vector<IUnknown *> items) : items(std::move(items)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPlugInCollection)) {
      *ppv = static_cast<IPlugInCollection *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  // The one method here that does work: each call makes a new walk over the same items, so Save
  // and Load can each start their own. The other collection methods answer E_NOTIMPL.
  HRESULT EnumShareData(IEnumShareData **out) override {
    *out = new qvtest::CShareDataWalk(items);
    return S_OK;
  }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown *> items;
};

// Holds everything one run needs and builds it anew for each test, so no list, project or count
// passes from one test to the next through the fixture.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    module = LoadLibraryW(QV_TEST_RUN_MODULE);
    // A fatal failure here skips the test body, but TearDown still runs. That is why the members
    // start as null and TearDown tests the pointers before it releases them.
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<PFN_GETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    setup = reinterpret_cast<PFN_SETUP>(GetProcAddress(module, "QvRunChecksSetup"));
    trace = reinterpret_cast<PFN_TRACE>(GetProcAddress(module, "QvRunChecksTrace"));
    ASSERT_TRUE(get && setup && trace);
    ASSERT_EQ(get(kFirstClsid, IID_IProcessSegments, reinterpret_cast<void **>(&checks[0])), S_OK);
    ASSERT_EQ(get(kSecondClsid, IID_IProcessSegments, reinterpret_cast<void **>(&checks[1])), S_OK);
    languages = LanguageModule();
    ASSERT_NE(languages, nullptr);
    filter = XliffFilter();
    ASSERT_NE(filter, nullptr);
    segmentFilter = new iProcessFilter;
    project = new CProject;
    // The documents differ in length, 8 and 4 segments, so the expected traces and counts tell
    // which document a call belongs to.
    project->docs.push_back(DOC{WriteXliff("one.xlf", 8)});
    project->docs.push_back(DOC{WriteXliff("two.xlf", 4)});
    holder = new ListHolder(languages);
    post = new CCountingPost;
  }
  void TearDown() override {
    // The list goes first: its entries carry plug-in pointers and it was built on the language
    // module, and these are released only afterwards.
    delete holder;
    for (IProcessSegments *c : checks)
      if (c) c->Release();
    if (filter) filter->Release();
    if (segmentFilter) segmentFilter->Release();
    if (languages) languages->Release();
    if (project) project->Release();
    if (post) post->Release();
  }

  // Must come before the run starts. The two local arrays end with this call while the run comes
  // later, so the setters have to take the pointers out of them before they return.
  void SetLists(CProcessFiles &files) {
    files.SetImportFilters(&filter, 1);
    files.SetCheckPlugins(checks, 2);
    IProcessFilter *filters[] = {static_cast<IProcessFilter *>(segmentFilter)};
    files.SetSegmentFilters(filters, 1);
    IPostProcess *posts[] = {post};
    files.SetPostProcessors(posts, 1);
  }

  // A run on a worker thread, with `during` on this thread while it goes on.
  void RunOnWorker(CProcessFiles &files, const std::function<void()> &during = {}) {
    SetLists(files);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The lambda captures by reference, so the thread must be joined before this method returns. A
    // fatal assertion inside `during` only leaves that function; control still reaches the join.
    std::thread worker([&] { files.Run(project, holder->List(), TRUE); });
    // Calling an empty function object would throw, and leaving the scope with the thread still
    // joinable would end the whole process.
    if (during) during();
    worker.join();
    files.StopProgress();
  }

  // The buffer becomes a string up to its first zero byte, so the module has to terminate what it
  // writes.
  std::string Trace() {
    char buffer[8192];
    trace(buffer, sizeof(buffer));
    return buffer;
  }

  HMODULE module = nullptr;
  PFN_SETUP setup = nullptr;
  PFN_TRACE trace = nullptr;
  IProcessSegments *checks[2] = {nullptr, nullptr};
  IUnknown *languages = nullptr;
  IImportFilter *filter = nullptr;
  iProcessFilter *segmentFilter = nullptr;
  CProject *project = nullptr;
  ListHolder *holder = nullptr;
  CCountingPost *post = nullptr;
};

// Builds the expected segment calls, with `end` left out: Rounds("AB", 0, 2) gives
// "A:0;B:0;A:1;B:1;", every plug-in on one segment before the next segment.
std::string Rounds(const std::string &plugins, int first, int end) {
  std::string out;
  for (int i = first; i < end; ++i)
    for (char p : plugins) out += std::string(1, p) + ":" + std::to_string(i) + ";";
  return out;
}

TEST_F(EndToEnd, PluginsSeeTheCallOrderAndAThrowEndsOnlyItsDocument) {
  // The first number picks the segment on which the second plug-in throws. Only the eight-segment
  // document has a segment 5, so the other one runs to its end.
  setup(5, -1, nullptr, nullptr);
  CProcessFiles files;
  RunOnWorker(files);

  const std::string perDocument = "A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;";
  // B:5 is in the trace although that call throws, and segments 6 and 7 are missing. Both plug-ins
  // still get EndFile for the broken document, then the second document starts from SetLanguages
  // again.
  EXPECT_EQ(Trace(), "A:BeginRun;B:BeginRun;" + perDocument + Rounds("AB", 0, 5) + "A:5;B:5;A:EndFile;B:EndFile;" +
                         perDocument + Rounds("AB", 0, 4) + "A:EndFile;B:EndFile;A:EndRun;B:EndRun;");

  std::vector<std::string> entries = holder->Entries();
  int first = 0, second = 0;
  for (const std::string &e : entries) {
    // Searching backwards from position 0 can match only at position 0, which makes this a test
    // for the prefix.
    if (e.rfind("First|", 0) == 0) ++first;
    if (e.rfind("Second|", 0) == 0) ++second;
  }
  EXPECT_EQ(first, 6 + 4);   // segments 0 to 5 of the first document, all of the second
  EXPECT_EQ(second, 5 + 4);  // the throw on segment 5 comes before its finding
  // The two escaped bytes are the UTF-8 form of one letter. The second escape ends at the r, which
  // is no hex digit, so the literal needs no split.
  EXPECT_NE(std::find(entries.begin(), entries.end(), "First|Ziel 3 W\xC3\xB6rter|3"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Process files|throw{}catch(){} \"Second check\" $[5] @ 12\r\n|5"),
            entries.end());
  // A run that was not cancelled ends with the post-processor, which sees every finding once.
  EXPECT_EQ(post->begun, 1);
  EXPECT_EQ(post->filtered, entries.size());
}

TEST_F(EndToEnd, CancelStopsAfterTheCurrentSegmentAndEndRunStillComes) {
  // Both events are manual-reset and start unset, so a signal stays visible whichever thread gets
  // to its side first.
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  setup(-1, 2, reached, go);
  CProcessFiles files;
  RunOnWorker(files, [&] {
    ASSERT_EQ(WaitForSingleObject(reached, INFINITE), WAIT_OBJECT_0);
    // Cancel comes before the signal that lets the worker go on from segment 2. The other way
    // round the worker could reach segment 3 first, and the trace would differ from run to run.
    files.Cancel();
    SetEvent(go);
  });
  // Segment 2 is finished by both plug-ins although the cancel arrives during it. The second
  // document is not begun, yet EndFile and EndRun come.
  EXPECT_EQ(Trace(), "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;" +
                         Rounds("AB", 0, 3) + "A:EndFile;B:EndFile;A:EndRun;B:EndRun;");
  EXPECT_EQ(post->begun, 0);
  CloseHandle(reached);
  CloseHandle(go);
}

// A whole round of a project's list: decided findings saved into the project document and
// read into a fresh list, carried over a new run, and thinned to the single check's.
TEST_F(EndToEnd, SavedListLoadsAgainAndDecisionsSurviveANewRun) {
  setup(-1, -1, nullptr, nullptr);
  CProcessFiles files;
  RunOnWorker(files);
  std::vector<std::string> first = holder->Entries();
  ASSERT_EQ(first.size(), 24u);  // two plug-ins, 8 + 4 segments
  iErrorList *list = holder->list;
  auto *report = holder->report;
  IProfileW *profile = nullptr;
  ASSERT_EQ(holder->host->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)), S_OK);
  // The downcast is unchecked and holds only because the test host answers with a FakeProfile. The
  // option is in place before the first state change, and the asserts on both states show that the
  // changes took.
  static_cast<qvtest::FakeProfile *>(profile)->values[QVPROF_STATEOPTIONS] = QVSTATE_MAYCHANGE;
  profile->Release();
  // The test plug-ins give no error identifiers: the first one's findings are decided, so
  // that the carried decisions find them by document, segment and order.
  list->ChangeState(0, ErrorState::IsError);
  // Each segment gives two findings, the first plug-in's before the second's, so entry 4 is the
  // first plug-in's finding on segment 2 (2 * 2 + 0).
  list->ChangeState(4, ErrorState::NoError);
  ASSERT_EQ(list->Entry(0)->state, ErrorState::IsError);
  ASSERT_EQ(list->Entry(4)->state, ErrorState::NoError);
  report->SetComment(0, u"wrong number");
  report->SetComment(4, u"fine as it is");

  auto *collection = new CCollection({checks[0], checks[1], filter});
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(NewXmlDocument(&doc), S_OK);
  // Three pointers make one step, so nine entries are three nested elements. The document is new
  // and holds none of them; the call has to create the path.
  const WCHAR *path[] = {u"project", nullptr, nullptr, u"page", nullptr, nullptr, u"ErrorList", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  ASSERT_EQ(XmlFindNode(doc, nullptr, path, 9, &element, TRUE), S_OK);
  auto *container = static_cast<IDataContainer *>(list);
  ASSERT_EQ(container->Save(doc, element, static_cast<IPlugInCollection *>(collection), nullptr), S_OK);

  // A second list that shares only the language module with the first: whatever it shows after
  // Load came through the XML element.
  ListHolder fresh(languages);
  static_cast<IDataContainer *>(fresh.list)->Load(doc, element, static_cast<IPlugInCollection *>(collection), nullptr);
  EXPECT_EQ(fresh.Entries(), first);
  ASSERT_EQ(fresh.list->Files().Count(), list->Files().Count());
  for (DWORD d = 0; d < list->Files().Count(); ++d)
    EXPECT_EQ(std::u16string(fresh.list->Files().GetPath(d)), std::u16string(list->Files().GetPath(d)));
  for (ULONG k = 0; k < first.size(); ++k) {
    const ERROR_ITEM *a = list->Entry(k);
    const ERROR_ITEM *b = fresh.list->Entry(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(a->state, b->state);
    // A null comment is compared as "-", since a string can't be built from a null pointer; a
    // comment lost on the way then shows as a difference.
    EXPECT_EQ(std::u16string(a->comment ? a->comment : u"-"), std::u16string(b->comment ? b->comment : u"-"));
    EXPECT_EQ(std::u16string(a->sourceFile), std::u16string(b->sourceFile));
    EXPECT_EQ(a->sourceLcid, b->sourceLcid);
    EXPECT_EQ(a->targetLcid, b->targetLcid);
    EXPECT_EQ(a->plugIn != nullptr, b->plugIn != nullptr);
  }
  EXPECT_EQ(fresh.list->DecidedCount(), 2u);
  ULONG words = 0, loaded = 0;
  report->GetWordCount(&words, 1);
  fresh.report->GetWordCount(&loaded, 1);
  EXPECT_EQ(loaded, words);
  element->Release();
  doc->Release();

  // The decisions carried over a new run of the same project.
  auto *results = new iProcessResults;
  // The decisions must be taken out before Clear empties the list. Only the two decided entries
  // are kept, not all 24.
  ASSERT_EQ(static_cast<IErrorListSaveInternal *>(list)->SaveResults(results), S_OK);
  EXPECT_EQ(results->Count(), 2u);
  list->Clear(0);
  setup(-1, -1, nullptr, nullptr);
  CProcessFiles again;
  RunOnWorker(again);
  // Restoring comes after the run because the decisions are put on findings that must already be
  // in the list. Both runs give the same entries in the same order, so 0 and 4 are the same
  // findings as before.
  ASSERT_EQ(static_cast<IErrorListSaveInternal *>(list)->RestoreResults(results), S_OK);
  results->Release();
  EXPECT_EQ(holder->Entries(), first);
  EXPECT_EQ(list->Entry(0)->state, ErrorState::IsError);
  ASSERT_NE(list->Entry(0)->comment, nullptr);
  EXPECT_EQ(std::u16string(list->Entry(0)->comment), u"wrong number");
  EXPECT_EQ(list->Entry(4)->state, ErrorState::NoError);
  ASSERT_NE(list->Entry(4)->comment, nullptr);
  EXPECT_EQ(std::u16string(list->Entry(4)->comment), u"fine as it is");
  // The neighbour on the same segment stays undecided: a decision doesn't spread to the other
  // plug-in's finding.
  EXPECT_EQ(list->Entry(1)->state, 0);

  // Clear in mode 1 keeps the findings of the single check (the second plug-in).
  list->Clear(1);
  std::vector<std::string> kept = holder->Entries();
  // One finding of the second plug-in for each of the 8 + 4 segments.
  ASSERT_EQ(kept.size(), 12u);
  for (const std::string &e : kept) EXPECT_EQ(e.rfind("Second|", 0), 0u) << e;
  collection->Release();
}

}  // namespace
