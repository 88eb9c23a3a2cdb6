// Loading the editor document in-process: languages detected from the first segments,
// a second load beside files with edits, the host's project filters, the announcements
// with the site object, clones.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/oleauto.h>
#include <win32/proppage.h>
#include <win32/qvtest.h>
#include <filesystem>
#include <fstream>
#include "support/test_env.h"
#include "document/document.h"
#include "fakes.h"
#include "modules/testfilter.h"
#include <interfaces/comments.h>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include "objects/guid.h"
#include "support/fakeprofile.h"

using namespace edtest;

namespace {

// The two test filters of equal score, A before B.
CFilterModules *TestModules() {
  // The caller owns the list and gives it back with Release; a document made from it takes the
  // same pointer.
  auto *list = new CFilterModules;
  // The order matters: with equal scores the later filter wins, so tests that expect the default
  // choice expect B. Swapping the two lines would turn those results round, and the order of the
  // names in the open filter with them.
  AddModule(list, EditFilterPath(u"QVTestEditFilterA.dll").c_str());
  AddModule(list, EditFilterPath(u"QVTestEditFilterB.dll").c_str());
  return list;
}

// Segments 0 to 59 are German and 60 to 149 English. The first hundred hold 60 German against 40
// English and give German (0x407); all 150 would hold 60 against 90 and give English. The result
// therefore shows where the reading stops, and the count of segment reads confirms it.
TEST(EditorDocumentLoad, LanguagesComeFromTheFirstHundredSegments) {
  std::vector<FakeSegment> segments;
  for (int i = 0; i < 150; ++i) segments.push_back({i < 60 ? u"de Satz" : u"en sentence", u"", {}, {}});
  auto *filter = new FakeFilter(segments);
  // A filter that reports its languages would settle the matter before any text is looked at, so
  // detection is reached only with this off.
  filter->knowsLanguages = false;
  auto *language = new FakeLanguage;
  auto *host = new FakeHost;
  // The language resolver is reached through the host, so it has to be offered, and the host set,
  // before the files are opened.
  host->Offer(IID_IResolveLanguage, static_cast<IResolveLanguage *>(language));
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  // The filter is passed in ready made, so the name needs no file on disk and the module list can
  // stay empty.
  doc->AddFileWithFilter(u"a", u"", nullptr, static_cast<IImportFilter *>(filter));
  doc->OpenFiles();
  doc->Rebuild();
  EXPECT_EQ(doc->File(0).sourceLanguage, 0x407u) << "60 German lines against 40 English ones";
  EXPECT_EQ(doc->File(0).targetLanguage, 0u) << "only empty targets";
  EXPECT_EQ(filter->segmentReads, 100);
  EXPECT_EQ(language->calls, 2);
  doc->Release();
  modules->Release();
  filter->Release();
  host->Release();
  language->Release();
}

// A file's languages: its filter's when it reports them; else the project's; else those
// detected from its segments.
struct LanguageCase {
  // Used as the last part of the test's name by the generator at the table, so it must be unique
  // and hold only letters, digits or underscores.
  const char *name;
  bool filterKnows;       // the filter reports English > German
  LCID project[2];        // the project's languages for the file (0: none)
  // Source first, then target, in the same order as the project's pair.
  LCID expected[2];
};
// Each row of the table runs the same ten German segments with empty targets. Detection alone
// would thus give 0x407 and 0, which differs from the expected pair of the other two rows, so a
// wrong order of precedence shows up.
class EditorDocumentLanguages : public ::testing::TestWithParam<LanguageCase> {};
TEST_P(EditorDocumentLanguages, ComeFromTheFilterThenTheProjectThenTheText) {
  const LanguageCase &c = GetParam();
  std::vector<FakeSegment> segments;
  for (int i = 0; i < 10; ++i) segments.push_back({u"de Satz", u"", {}, {}});
  auto *filter = new FakeFilter(segments);
  filter->knowsLanguages = c.filterKnows;
  auto *language = new FakeLanguage;
  auto *host = new FakeHost;
  host->Offer(IID_IResolveLanguage, static_cast<IResolveLanguage *>(language));
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  doc->AddFileWithFilter(u"a", u"", nullptr, static_cast<IImportFilter *>(filter));
  // Given before the files are opened, so that the project's pair is there when the languages are
  // settled. Zeros stand for a project that knows nothing and let detection through.
  doc->SetProjectLanguages(0, c.project[0], c.project[1]);
  doc->OpenFiles();
  doc->Rebuild();
  EXPECT_EQ(doc->File(0).sourceLanguage, c.expected[0]);
  EXPECT_EQ(doc->File(0).targetLanguage, c.expected[1]);
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  filter->Release();
  host->Release();
  language->Release();
}
// In the first row the project's pair (0x40C, 0x410) differs from the filter's (0x409, 0x407), so
// the filter is seen to win. In the last row the target stays 0 because the segments have no
// target text to detect from.
INSTANTIATE_TEST_SUITE_P(Table, EditorDocumentLanguages,
                         ::testing::Values(LanguageCase{"TheFilters", true, {0x40C, 0x410}, {0x409, 0x407}},
                                           LanguageCase{"TheProjects", false, {0x409, 0x407}, {0x409, 0x407}},
                                           LanguageCase{"Detected", false, {0, 0}, {0x407, 0}}),
                         [](const ::testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

// The first file gets a fake filter that counts its opens and holds its segments in memory; the
// second comes from a path and picks its filter from the modules. Only the first has an edit, so a
// reload that started afresh would show in the open count, the edit count or the segment text.
TEST(EditorDocumentLoad, ASecondLoadKeepsTheEarlierFilesEdits) {
  auto *filter = new FakeFilter({{u"one", u"eins", {}, {}}, {u"two", u"zwei", {}, {}}});
  CFilterModules *modules = TestModules();
  ASSERT_EQ(modules->Count(), 2u);
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->AddFileWithFilter(u"first", u"", nullptr, static_cast<IImportFilter *>(filter));
  // With no paths this adds nothing and opens what was added before.
  doc->LoadFiles(nullptr, 0, nullptr, 0);
  EXPECT_EQ(filter->opens, 1);
  // Zeroed, so that the fields not set below reach the document as null or 0.
  SEGMENT_FULL segment{};
  std::u16string text = u"EINS";
  // The structure points into the local string, which must stay alive and unchanged until
  // SetSegmentFull returns. The length is 4 characters, without the terminating null.
  segment.targetText = text.data();
  segment.targetLength = 4;
  ASSERT_EQ(doc->SetSegmentFull(0, &segment), S_OK);
  EXPECT_EQ(doc->EditCount(), 1);

  // No such file exists. It is still listed, which makes two files, but it brings no segments: the
  // count stays at the two of the first file.
  const WCHAR *more[] = {u"/nowhere/second.edtest"};
  EXPECT_EQ(doc->LoadFiles(more, 1, nullptr, 0), 0);
  EXPECT_EQ(doc->FileCount(), 2u);
  EXPECT_EQ(filter->opens, 1) << "the earlier file is not opened again";
  EXPECT_EQ(doc->EditCount(), 1) << "its edit still counts";
  // The edit has reached the filter's own segment, so it does not live in the document's rows
  // alone.
  EXPECT_EQ(filter->segments[0].target, u"EINS");
  UINT count = 0;
  doc->GetSegmentCount(&count);
  EXPECT_EQ(count, 2u);
  doc->Release();
  modules->Release();
  filter->Release();
}

// The project's settings object as the core's edit host answers it: "DlgProjectSettings"
// and its indexed "ImportPlugin" by source path.
class FakeProject final : public bUnk, public IDispatch, public IQVEditHost {
 public:
  // The result is nulled before the comparison, so a refused interface leaves no stale pointer.
  // Each cast picks the base that belongs to the interface, since the bases lie at different
  // addresses. The fall-through to bUnk returns directly and so skips the AddRef here.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IDispatch))
      *ppv = static_cast<IDispatch *>(this);
    else if (IsEqualGuid(riid, IID_IQVEditHost))
      *ppv = static_cast<IQVEditHost *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Looks up the first name only and compares it exactly, case included. The numbers 1 to 4 are
  // the ones Invoke switches on, so the two methods must change together.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    std::u16string name = names[0];
    if (name == u"DlgProjectSettings") *ids = 1;
    else if (name == u"ImportPlugin") *ids = 2;
    else if (name == u"SourceLCID") *ids = 3;
    else if (name == u"TargetLCID") *ids = 4;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  // One object plays both roles: property 1 returns the object itself as the settings, and 2 to 4
  // are then asked of it with a source path as the single argument. Failures leave the result
  // variant untouched.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override {
    if (!result) return E_POINTER;
    if (id == 1) {
      // The variant carries a reference of its own, which the caller drops when it clears the
      // variant.
      AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = static_cast<IDispatch *>(this);
      return S_OK;
    }
    // The checks run from left to right, so the argument array is read only once it is known to
    // hold one entry. An unknown id ends here too.
    if (id < 2 || id > 4 || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR)
      return DISP_E_BADPARAMCOUNT;
    if (id > 2) {
      auto at = languages.find(params->rgvarg[0].bstrVal);
      // A path without an entry fails instead of answering 0; the document has to turn this
      // failure into 0 for both languages.
      if (at == languages.end()) return DISP_E_BADINDEX;
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(id == 3 ? at->second.first : at->second.second);
      return S_OK;
    }
    auto it = plugins.find(params->rgvarg[0].bstrVal);
    // Stands for a file the project has no filter choice for, which leaves the choice to the
    // scores.
    if (it == plugins.end()) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    // A fresh copy that belongs to the caller, so that clearing the variant does not touch the
    // map.
    result->bstrVal = SysAllocString(it->second.c_str());
    return S_OK;
  }
  // Fails from the first index on, so this host has no files of its own to offer.
  HRESULT GetImportFile(LONG, WCHAR *, ULONG *) override { return E_FAIL; }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  // By exact source path: the text the project answers as the filter, which may be something other
  // than a class id.
  std::map<std::u16string, std::u16string> plugins;
  std::map<std::u16string, std::pair<LCID, LCID>> languages;  // by path: source, target
};

// The languages the project gives each file are kept with it (0 for a file it does not know).
TEST(EditorDocumentLoad, TheProjectsLanguagesAreKeptWithEachFile) {
  CFilterModules *modules = TestModules();
  auto *project = new FakeProject;
  project->languages[u"/p/known.edtest"] = {0x409, 0x407};
  auto *host = new FakeHost;
  // Offered as the edit host only; its IDispatch side is reached by asking this object for it.
  host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(project));
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  const WCHAR *files[] = {u"/p/known.edtest", u"/p/other.edtest"};
  doc->LoadFiles(files, 2, nullptr, 0);
  ASSERT_EQ(doc->FileCount(), 2u);
  EXPECT_EQ(doc->File(0).projectSource, 0x409u);
  EXPECT_EQ(doc->File(0).projectTarget, 0x407u);
  // This path has no entry in the project, so both calls fail and both languages must come out as
  // 0.
  EXPECT_EQ(doc->File(1).projectSource, 0u);
  EXPECT_EQ(doc->File(1).projectTarget, 0u);
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  host->Release();
  project->Release();
}

// Three files cover the three answers: a class id, a text that is not one, and no answer. The last
// two must end alike, with filter B from the scores, and a garbled text must not fail the load or
// leave a half-read id in the requested field.
TEST(EditorDocumentLoad, TheProjectsFilterChoiceAndAChoiceThatIsNoClassId) {
  CFilterModules *modules = TestModules();
  auto *project = new FakeProject;
  WCHAR classA[64];
  GuidToString(kEditFilterClsidA, classA, 64);
  // Written from the id itself, so the text has the form the project's answer is expected to have.
  project->plugins[u"/p/named.edtest"] = classA;
  project->plugins[u"/p/garbled.edtest"] = u"ImportTTX";
  auto *host = new FakeHost;
  host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(project));
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  const WCHAR *files[] = {u"/p/named.edtest", u"/p/garbled.edtest", u"/p/plain.edtest"};
  doc->LoadFiles(files, 3, nullptr, 0);
  ASSERT_EQ(doc->FileCount(), 3u);
  EXPECT_TRUE(IsEqualGuid(ClassOf(doc->File(0).filter), kEditFilterClsidA)) << "the project names filter A";
  EXPECT_TRUE(IsEqualGuid(doc->File(0).requested, kEditFilterClsidA));
  EXPECT_TRUE(IsEqualGuid(ClassOf(doc->File(1).filter), kEditFilterClsidB))
      << "no class id: the best score, the later of two equal ones";
  EXPECT_TRUE(IsEqualGuid(doc->File(1).requested, GUID_NULL));
  EXPECT_TRUE(IsEqualGuid(ClassOf(doc->File(2).filter), kEditFilterClsidB));
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  host->Release();
  project->Release();
}

// Loading stays silent until AnnounceFiles, which sends two events in a fixed order; from then on
// a rebuild sends one more, giving three. The second half follows the site object past the end of
// its document.
TEST(EditorDocumentLoad, AnnouncementsCarryTheSiteAndThePaths) {
  CFilterModules *modules = TestModules();
  auto *host = new FakeHost;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  const WCHAR *files[] = {u"/p/a.edtest", u"/p/b.edtest"};
  doc->LoadFiles(files, 2, nullptr, 0);
  EXPECT_TRUE(host->events.empty()) << "nothing before the files are announced";
  doc->AnnounceFiles();
  ASSERT_EQ(host->events.size(), 2u);
  EXPECT_EQ(host->events[0].code, EDITEVENT_FILESLOADED);
  EXPECT_EQ(host->events[1].code, EDITEVENT_PROJECTINFO);
  for (const SeenEvent &e : host->events) {
    EXPECT_EQ(e.site, doc->Site());
    EXPECT_EQ(e.paths, (std::vector<std::u16string>{u"/p/a.edtest", u"/p/b.edtest"}));
  }
  doc->Rebuild();
  EXPECT_EQ(host->events.size(), 3u) << "once announced, every rebuild announces";

  IUnknown *site = doc->Site();
  // The test's own reference keeps the site alive after the document has gone, which the questions
  // further down depend on.
  site->AddRef();
  IEditDocument *asked = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IEditDocument, reinterpret_cast<void **>(&asked)), S_OK);
  EXPECT_EQ(asked, static_cast<IEditDocument *>(doc));
  // QueryInterface handed out a reference to the document. Kept, it would hold the document alive
  // past the Release below, and the site would not yet be detached.
  asked->Release();
  doc->SetHost(nullptr);
  doc->Release();
  // After the last release the site must refuse the interface, since a pointer handed out now
  // would lead to a destroyed document.
  EXPECT_EQ(site->QueryInterface(IID_IEditDocument, reinterpret_cast<void **>(&asked)), E_NOINTERFACE)
      << "the site is detached with its document";
  IHostDepends *depends = nullptr;
  // This interface is still answered by the site itself, so holders of the site can go on asking
  // it for its host.
  EXPECT_EQ(site->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), S_OK);
  depends->Release();
  site->Release();
  modules->Release();
  host->Release();
}

// Each filter adds its name and pattern, each followed by a bar, and two more bars close the
// whole. With A and B the text therefore ends in B's own bar plus two. Without a module list a
// fixed catch-all takes its place.
TEST(EditorDocumentLoad, TheOpenFilterJoinsTheModulesFilters) {
  CFilterModules *modules = TestModules();
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  EXPECT_EQ(doc->GetOpenFilter(), u"Test A files|*.edtest|Test B files|*.edtest|||")
      << "each ends in one bar; three at the end";
  doc->Release();
  // The pointer is free for reuse, as the first document has just been released; the module list
  // is left out this time.
  CreateDocument(&doc);
  EXPECT_EQ(doc->GetOpenFilter(), u"*|*.*||") << "no module list";
  doc->Release();
  modules->Release();
}

// The profile is offered from the start but has no path yet, so the first call shows the fallback.
// The entry is added afterwards and the second call must find it, so the folder cannot be
// remembered from the first call.
TEST(EditorDocumentLoad, TheDocumentsFolderComesFromTheProfileElseTheProgramsFolder) {
  auto *profile = new qvtest::FakeProfile;
  auto *host = new FakeHost;
  host->Offer(IID_IProfileW, profile);
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  std::u16string own = doc->GetDocumentsFolder();
  EXPECT_FALSE(own.empty());
  EXPECT_NE(own.back(), u'/') << "cut before the last separator";
  profile->paths[u"Documents"] = u"/home/user/Documents";
  EXPECT_EQ(doc->GetDocumentsFolder(), u"/home/user/Documents");
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  host->Release();
  profile->Release();
}

// The dialog is answered from a queue, so no window needs a user. The cancelled answer carries a
// file name as well, which shows that the button decides and not the name; the same document is
// then used again and takes the file.
TEST(EditorDocumentLoad, OpenTakesTheFilesChosenInTheDialogAndACancelChangesNothing) {
  std::filesystem::path folder = qvtest::FreshFolder("editor-document-open");
  std::ofstream(folder / "chosen.edtest") << "x";
  std::u16string chosen = (folder / "chosen.edtest").u16string();
  CFilterModules *modules = TestModules();
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  qvtest::ui::QueueFileDialogAnswer(chosen, IDCANCEL);
  EXPECT_EQ(doc->Open(nullptr), E_FAIL);
  EXPECT_EQ(doc->FileCount(), 0u);
  qvtest::ui::QueueFileDialogAnswer(chosen);
  EXPECT_EQ(doc->Open(nullptr), S_OK);
  ASSERT_EQ(doc->FileCount(), 1u);
  EXPECT_EQ(doc->File(0).source, chosen);
  // The queue outlives this test, so leftovers are dropped before they can answer a dialog opened
  // elsewhere.
  qvtest::ui::ClearCommonDialogAnswers();
  doc->Release();
  modules->Release();
}

// The host's project-settings page: Activate answers as its user closed it.
class FakePage final : public bUnk, public IPropertyPage {
 public:
  // The answer is given back unchanged by a modal Activate: success codes, S_FALSE among them, or
  // a failure.
  explicit FakePage(HRESULT answer) : answer(answer) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  // Counts the call before looking at the mode, so a modeless call is counted too but fails, and
  // the test sees it as a page that was not accepted.
  HRESULT Activate(HWND, LPCRECT, BOOL modal) override {
    ++activations;
    return modal ? answer : E_INVALIDARG;
  }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *) override { return E_NOTIMPL; }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  HRESULT answer;
  int activations = 0;
};

// The edit host with its project files and its settings page.
class FakeSettingsHost final : public bUnk, public IQVEditHost, public IEditHostSettings {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IQVEditHost))
      *ppv = static_cast<IQVEditHost *>(this);
    else if (IsEqualGuid(riid, IID_IEditHostSettings))
      *ppv = static_cast<IEditHostSettings *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetImportFile(LONG index, WCHAR *buffer, ULONG *length) override {
    // A list of one file: index 0 answers and index 1 fails, which tells a caller counting upwards
    // that the list has ended.
    if (index != 0) return E_FAIL;
    std::u16string name = u"/project/only.edtest";
    std::copy(name.begin(), name.end(), buffer);
    // The length reported leaves out the terminating null: 20 for this name, while 21 characters
    // are written.
    buffer[name.size()] = 0;
    *length = static_cast<ULONG>(name.size());
    return S_OK;
  }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  HRESULT AskEdit(LONG) override { return S_FALSE; }
  HRESULT AskMode(LONG) override { return S_FALSE; }
  // The page's own QueryInterface takes the reference the caller has to release.
  HRESULT GetSettingsObject(REFIID riid, void **ppv) override { return page->QueryInterface(riid, ppv); }
  // A plain pointer without a reference: the test sets it before Open and keeps the page alive
  // until this host is gone.
  FakePage *page = nullptr;
};

// Answers 0 and 1 both succeed, so the host's one file is loaded without a dialog. E_FAIL leads on
// to the file dialog, which is cancelled here, so no file is added and Open fails.
TEST(EditorDocumentLoad, OpenThroughTheProjectsSettingsPageLoadsTheHostsFiles) {
  CFilterModules *modules = TestModules();
  struct Case {
    HRESULT answer;
    UINT files;
  } cases[] = {{0, 1}, {1, 1}, {E_FAIL, 0}};
  for (const Case &c : cases) {
    auto *page = new FakePage(c.answer);
    auto *editHost = new FakeSettingsHost;
    editHost->page = page;
    auto *host = new FakeHost;
    host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(editHost));
    iDocument *doc = nullptr;
    CreateDocument(&doc, modules);
    doc->SetHost(static_cast<IHostDepends *>(host));
    // Queued for the failing page only, as the other two cases must finish without asking the
    // dialog.
    if (c.files == 0) qvtest::ui::QueueFileDialogAnswer(u"nothing.edtest", IDCANCEL);
    HRESULT hr = doc->Open(nullptr);
    EXPECT_EQ(page->activations, 1);
    EXPECT_EQ(doc->FileCount(), c.files) << "page answer " << c.answer;
    EXPECT_EQ(hr, c.files ? S_OK : E_FAIL) << "a page not closed with OK falls back to the dialog";
    qvtest::ui::ClearCommonDialogAnswers();
    doc->SetHost(nullptr);
    doc->Release();
    host->Release();
    editHost->Release();
    page->Release();
  }
  modules->Release();
}

// The edit host whose own host chain gives the error list's file selection, and the
// frame's status part.
class FakeSelection final : public bUnk, public IQVEditHost, public IHostDepends, public IFileFilter,
                            public IFrameStatus {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IQVEditHost))
      *ppv = static_cast<IQVEditHost *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IFrameStatus))
      *ppv = static_cast<IFrameStatus *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetImportFile(LONG, WCHAR *, ULONG *) override { return E_FAIL; }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // The file selection is given out here and not by QueryInterface, so it can be found only by
  // going through this object's host chain.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IFileFilter)) return E_NOINTERFACE;
    *ppv = static_cast<IFileFilter *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetFileCount(ULONG *count) override {
    *count = static_cast<ULONG>(entries.size());
    return S_OK;
  }
  HRESULT GetFileName(ULONG index, IMalloc *malloc, WCHAR **name, ULONG *length) override {
    // The index is checked before the entry is touched; an index equal to the number of entries is
    // already out of range.
    if (index >= entries.size()) return FILEFILTER_INVALID_INDEX;
    *name = CopyOut(malloc, entries[index].first);
    *length = static_cast<ULONG>(entries[index].first.size());
    return S_OK;
  }
  // Answers the plain state, flag 0, and fails for other flags. The state is passed on as stored,
  // so values above 1 reach the document too.
  HRESULT GetFileChecked(ULONG index, DWORD flag, ULONG *checked) override {
    if (index >= entries.size()) return FILEFILTER_INVALID_INDEX;
    if (flag) return E_FAIL;
    *checked = entries[index].second;
    return S_OK;
  }
  HRESULT SetPaneText(const WCHAR *pane, const WCHAR *text) override {
    // Kept as one text, pane and message joined by a colon, so pane "Load" with "4 file(s) in ..."
    // is found as "Load: 4 file(s) in ...".
    panes.emplace_back(std::u16string(pane) + u": " + text);
    return S_OK;
  }
  HRESULT SetProgress(DWORD, DWORD, const WCHAR *) override { return S_OK; }
  HRESULT SetText(int, const WCHAR *) override { return S_OK; }
  // Path and check state; the position in the vector is the index the document asks with.
  std::vector<std::pair<std::u16string, ULONG>> entries;
  std::vector<std::u16string> panes;
};

// The entries give a state of 1, 0 and 2 to three of four files. Any state but 0 checks its file,
// so a and c are checked and b is not; the fourth file has no entry and follows the rule for
// unnamed files.
TEST(EditorDocumentLoad, TheHostsFileSelectionChecksAndUnchecksFiles) {
  CFilterModules *modules = TestModules();
  auto *selection = new FakeSelection;
  selection->entries = {{u"/p/a.edtest", 1}, {u"/p/b.edtest", 0}, {u"/p/c.edtest", 2}};
  auto *host = new FakeHost;
  host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(selection));
  // The same object also serves as the frame's status, so the pane texts are recorded beside the
  // entries.
  host->Offer(IID_IFrameStatus, static_cast<IFrameStatus *>(selection));
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  const WCHAR *files[] = {u"/p/a.edtest", u"/p/b.edtest", u"/p/c.edtest", u"/p/unlisted.edtest"};
  doc->LoadFiles(files, 4, nullptr, 0);
  ASSERT_EQ(doc->FileCount(), 4u);
  bool checked[4];
  for (UINT i = 0; i < 4; ++i) checked[i] = (doc->File(i).flags & DOCFILE_CHECKED) != 0;
  EXPECT_TRUE(checked[0]);
  EXPECT_FALSE(checked[1]);
  EXPECT_TRUE(checked[2]);
  EXPECT_FALSE(checked[3]) << "one entry with state 0 unchecks every file no entry names";
  // The whole selection is reported as one change of the rows and not once for each file. The
  // announcement of loaded files is absent, as AnnounceFiles was not called.
  ASSERT_EQ(host->events.size(), 1u);
  EXPECT_EQ(host->events[0].code, EDITEVENT_ROWSCHANGED);
  ASSERT_EQ(selection->panes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text and leaves the part after it open.
  EXPECT_EQ(selection->panes[0].rfind(u"Load: 4 file(s) in ", 0), 0u) << "the status after loading";
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  host->Release();
  selection->Release();
}

// The clone takes over the list of files and the module list itself, but no loaded state: its file
// is unopened and has a separate filter object, so opening or editing in one document does not go
// through the other's filter.
TEST(EditorDocumentLoad, ACloneSharesTheModulesAndAddsTheFilesUnopened) {
  CFilterModules *modules = TestModules();
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  const WCHAR *files[] = {u"/p/a.edtest"};
  doc->LoadFiles(files, 1, nullptr, 0);
  iDocument *clone = nullptr;
  ASSERT_EQ(doc->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Modules(), doc->Modules());
  ASSERT_EQ(clone->FileCount(), 1u);
  EXPECT_EQ(clone->File(0).source, u"/p/a.edtest");
  EXPECT_FALSE(clone->File(0).opened);
  EXPECT_NE(clone->File(0).filter, doc->File(0).filter) << "a filter object of its own";
  clone->Release();
  doc->Release();
  modules->Release();
}

// The comments module: the first side file does not open, the next one gets index 0; one
// comment with a recorded original lies at (side file 0, segment 0).
class FakeComments final : public bUnk, public ICommentFiles, public ICommentAutoInsert, public ICommentArray {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentFiles))
      *ppv = static_cast<ICommentFiles *>(this);
    else if (IsEqualGuid(riid, IID_ICommentAutoInsert))
      *ppv = static_cast<ICommentAutoInsert *>(this);
    else if (IsEqualGuid(riid, IID_ICommentArray))
      *ppv = static_cast<ICommentArray *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CloseAll() override {
    // Numbering starts again from 0 after a close, so indexes handed out earlier no longer hold.
    opened = 0;
    return S_OK;
  }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *path, ULONG *index) override {
    // Leaves before the counter moves, so a file that fails uses up no index. After "unreadable"
    // the next file gets 0, although it is number 1 in the document.
    if (std::u16string(path) == u"unreadable") return E_FAIL;
    if (index) *index = opened;
    ++opened;
    return S_OK;
  }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  HRESULT Insert(ULONG, PARAM *) override { return E_NOTIMPL; }
  HRESULT InsertFor(const WCHAR *, PARAM *) override { return E_NOTIMPL; }
  // Tells by the return value alone whether a recorded original exists; the output arguments are
  // left as they were.
  HRESULT EnumLast(ULONG file, ULONG segment, ULONG, IMalloc *, void **, PARAM *) override {
    return file == 0 && segment == 0 ? S_OK : S_FALSE;
  }
  HRESULT GetCount(ULONG *count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetComment(ULONG, DWORD, IMalloc *, COMMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT SetSegment(LONG, LONG) override { return S_OK; }
  // The count and the return value agree: 1 with S_OK at the one place that has a comment, 0 with
  // S_FALSE elsewhere.
  HRESULT GetSegmentCommentCount(ULONG file, ULONG segment, ULONG *count) override {
    *count = file == 0 && segment == 0 ? 1 : 0;
    return *count ? S_OK : S_FALSE;
  }
  // The index the next file will get, which is also the number of files opened since the last
  // CloseAll.
  ULONG opened = 0;
};

// The two numberings drift apart after the first file: document file 1 is side file 0. Asking with
// the document's own number would look for the comment at file 1, where there is none, and could
// give it to row 0, whose side file did not open.
TEST(EditorDocumentLoad, CommentsAreAskedWithTheCommentModulesOwnFileIndex) {
  auto *comments = new FakeComments;
  auto *host = new FakeHost;
  host->Offer(IID_ICommentFiles, static_cast<ICommentFiles *>(comments));
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->SetHost(static_cast<IHostDepends *>(host));
  auto *first = new FakeFilter({{u"a", u"b", {}, {}}});
  auto *second = new FakeFilter({{u"c", u"d", {}, {}}});
  // One segment in each file, so row 0 belongs to the unreadable file and row 1 to the readable
  // one.
  doc->AddFileWithFilter(u"unreadable", u"", nullptr, static_cast<IImportFilter *>(first));
  doc->AddFileWithFilter(u"readable", u"", nullptr, static_cast<IImportFilter *>(second));
  doc->LoadFiles(nullptr, 0, nullptr, 0);
  iMallocHeap malloc;
  // The position is not asked for, yet both rows are expected to report it as filled.
  const DWORD asked = SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_RECORDEDCHANGE | SEGMENTINFO_COMMENTSWRITABLE;
  struct Case {
    UINT row;
    DWORD filled;
  } cases[] = {
      {0, SEGMENTINFO_POSITION | SEGMENTINFO_COMMENTSWRITABLE},  // its side file did not open
      {1, SEGMENTINFO_POSITION | asked},                         // side file 0 of the comments module
  };
  for (const Case &c : cases) {
    SEGMENT_INFO info{};
    info.size = sizeof(info);
    // The flags work both ways: on entry they say what is wanted, on return what was filled in.
    // The structure is therefore set up afresh for each row.
    info.flags = asked;
    ASSERT_EQ(doc->GetSegmentInfo(c.row, &malloc, &info), S_OK);
    EXPECT_EQ(info.flags, c.filled) << "row " << c.row;
  }
  doc->SetHost(nullptr);
  doc->Release();
  modules->Release();
  first->Release();
  second->Release();
  host->Release();
  comments->Release();
}

}  // namespace
