// Whole runs on a worker thread: two generated XLIFF documents through the XLIFF
// filter, the segment filter and two check plug-ins of a module loaded by name.
#include <thread>
#include <win32/module.h>
#include "processfiles.h"
#include "procfilter.h"
#include "runfixture.h"

using namespace runtest;

namespace {

constexpr CLSID kFirstClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x01}};
constexpr CLSID kSecondClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x02}};
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);
typedef void (*PFN_SETUP)(int, int, HANDLE, HANDLE);
typedef int (*PFN_TRACE)(char *, int);

// A post-processor that counts how often the run turns to it.
class CCountingPost final : public bUnk, public IPostProcess {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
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
  HRESULT FilterEntry(const ERROR_INFO *, ERROR_INFO *, DWORD) override { return S_OK; }
  int begun = 0;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    module = LoadLibraryW(QV_TEST_RUN_MODULE);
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
    project->docs.push_back(DOC{WriteXliff("one.xlf", 8)});
    project->docs.push_back(DOC{WriteXliff("two.xlf", 4)});
    holder = new ListHolder(languages);
    post = new CCountingPost;
  }
  void TearDown() override {
    delete holder;
    for (IProcessSegments *c : checks)
      if (c) c->Release();
    if (filter) filter->Release();
    if (segmentFilter) segmentFilter->Release();
    if (languages) languages->Release();
    if (project) project->Release();
    if (post) post->Release();
  }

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
    std::thread worker([&] { files.Run(project, holder->List(), TRUE); });
    if (during) during();
    worker.join();
    files.StopProgress();
  }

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

std::string Rounds(const std::string &plugins, int first, int end) {
  std::string out;
  for (int i = first; i < end; ++i)
    for (char p : plugins) out += std::string(1, p) + ":" + std::to_string(i) + ";";
  return out;
}

TEST_F(EndToEnd, PluginsSeeTheCallOrderAndAThrowEndsOnlyItsDocument) {
  setup(5, -1, nullptr, nullptr);
  CProcessFiles files;
  RunOnWorker(files);

  const std::string perDocument = "A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;";
  EXPECT_EQ(Trace(), "A:BeginRun;B:BeginRun;" + perDocument + Rounds("AB", 0, 5) + "A:5;B:5;A:EndFile;B:EndFile;" +
                         perDocument + Rounds("AB", 0, 4) + "A:EndFile;B:EndFile;A:EndRun;B:EndRun;");

  std::vector<std::string> entries = holder->Entries();
  int first = 0, second = 0;
  for (const std::string &e : entries) {
    if (e.rfind("First|", 0) == 0) ++first;
    if (e.rfind("Second|", 0) == 0) ++second;
  }
  EXPECT_EQ(first, 6 + 4);   // segments 0 to 5 of the first document, all of the second
  EXPECT_EQ(second, 5 + 4);  // the throw on segment 5 comes before its finding
  EXPECT_NE(std::find(entries.begin(), entries.end(), "First|Ziel 3 W\xC3\xB6rter|3"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Process files|throw{}catch(){} \"Second check\" $[5] @ 12\r\n|5"),
            entries.end());
  // The list has no internal face for post-processing yet: nothing runs it.
  EXPECT_EQ(post->begun, 0);
}

TEST_F(EndToEnd, CancelStopsAfterTheCurrentSegmentAndEndRunStillComes) {
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  setup(-1, 2, reached, go);
  CProcessFiles files;
  RunOnWorker(files, [&] {
    ASSERT_EQ(WaitForSingleObject(reached, INFINITE), WAIT_OBJECT_0);
    files.Cancel();
    SetEvent(go);
  });
  EXPECT_EQ(Trace(), "A:BeginRun;B:BeginRun;A:SetLanguages;B:SetLanguages;A:BeginFile;B:BeginFile;" +
                         Rounds("AB", 0, 3) + "A:EndFile;B:EndFile;A:EndRun;B:EndRun;");
  EXPECT_EQ(post->begun, 0);
  CloseHandle(reached);
  CloseHandle(go);
}

}  // namespace
