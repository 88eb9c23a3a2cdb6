// The application object towards its frame: the services it answers through the host
// look-up, a language change, a further application, the segment displays and what it
// leaves behind at shut-down; and the scripting members of the log and the language.
#include <interfaces/learning.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <interfaces/frame.h>
#include <interfaces/markup.h>
#include <interfaces/progress.h>
#include <interfaces/proppage.h>
#include <interfaces/report.h>
#include <interfaces/translate.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "settings/settingstext.h"
#include "streams/streammem.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace appobjtest {
namespace fs = std::filesystem;

// Goes through the connector's host look-up and not through the application's own QueryInterface.
// On success the caller owns a reference in out; on failure of the first step out is null.
HRESULT LookUp(IUnknown *connector, REFIID riid, IUnknown **out) {
  *out = nullptr;
  IHostDepends *host = nullptr;
  if (FAILED(connector->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)))) return E_NOINTERFACE;
  HRESULT hr = host->QueryHostInterface(riid, reinterpret_cast<void **>(out));
  host->Release();
  return hr;
}

// A bar of the frame that counts the page lists it is handed.
class CCountingBar final : public bUnk, public IFrameOptionsBar {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetPages(IUnknown *const *, ULONG count) override {
    // An empty list counts as handed over too, so emptying a bar raises both counters.
    ++handed;
    if (count == 0) ++emptied;
    return S_OK;
  }
  HRESULT GetPage(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT RemovePage(ULONG) override { return E_NOTIMPL; }
  HRESULT InsertPage(ULONG, IUnknown *) override { return E_NOTIMPL; }
  int handed = 0, emptied = 0;
};

class CTextDisplay final : public bUnk, public IFrameSegmentDisplay {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetText(const WCHAR *value) override {
    // A null text is kept as an empty one, so both ways of clearing a display look the same to a
    // test.
    text = value ? value : u"";
    return S_OK;
  }
  HRESULT SetRtf(const char *) override { return E_NOTIMPL; }
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  // Starts with a text, so that a display that was emptied differs from one the application never
  // touched.
  std::u16string text = u"shown";
};

// The main program's frame as far as the application drives it; it also answers the
// services named in `services` with itself (their pointers are only compared).
class CRecordingFrame final : public bUnk, public IFrameHost {
 public:
  // Each bar and display starts with the one reference the frame owns, which the destructor gives
  // back; one that the application still holds outlives the frame.
  CRecordingFrame() {
    for (CCountingBar *&bar : bars) bar = new CCountingBar;
    for (CTextDisplay *&display : displays) display = new CTextDisplay;
  }
  ~CRecordingFrame() override {
    for (CCountingBar *bar : bars) bar->Release();
    for (CTextDisplay *display : displays) display->Release();
  }
  // The order decides who answers: the frame's own interface, then the main window if a test has
  // set one, then the listed services, and bUnk last for everything else, IUnknown included.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IFrameHost)) {
      *ppv = static_cast<IFrameHost *>(this);
    } else if (window && IsEqualGuid(riid, IID_IWindow)) {
      // The window counts its own reference here, so this branch must return before the AddRef on
      // the frame below.
      return window->QueryInterface(riid, ppv);
    } else {
      for (const GUID *service : services)
        if (IsEqualGuid(riid, *service)) *ppv = static_cast<IUnknown *>(static_cast<bUnk *>(this));
      // Reached when no listed service matched. bUnk does its own counting, hence the direct
      // return.
      if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  IUnknown *Service() { return static_cast<IUnknown *>(static_cast<bUnk *>(this)); }
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **ppv) override {
    // Every request counts, although there is never a table to give. A test can so see that the
    // application tried to reach it.
    ++tableQueries;
    return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER;
  }
  HRESULT GetStatus(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override { return Display(0, riid, ppv); }
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override { return Display(1, riid, ppv); }
  HRESULT QueryBar(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The position in this array is also the index into bars, so each of the three ids always
    // leads to the same bar and its counters.
    const GUID *ids[3] = {&IID_IFrameOptionsBar, &IID_IPluginBar, &IID_IFilterTreeBar};
    for (int i = 0; i < 3; ++i)
      if (IsEqualGuid(riid, *ids[i])) {
        *ppv = static_cast<IFrameOptionsBar *>(bars[i]);
        bars[i]->AddRef();
        return S_OK;
      }
    return E_NOINTERFACE;
  }
  HRESULT QueryPluginToolbar(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }

  // A sum over the three bars: when each bar is given its pages once, it rises by 3. It does not
  // tell which bar was served, so three calls to one bar would look the same.
  int Handed() const { return bars[0]->handed + bars[1]->handed + bars[2]->handed; }
  int Emptied() const { return bars[0]->emptied + bars[1]->emptied + bars[2]->emptied; }

  // Only the addresses of the ids are kept, so what is put in here must outlive the frame, as the
  // interface id constants do.
  std::vector<const GUID *> services;
  IUnknown *window = nullptr;  // the main window's IWindow, not counted
  CCountingBar *bars[3];
  CTextDisplay *displays[2];
  int tableQueries = 0;

 private:
  // The requested id is not looked at: whatever is asked for, the caller gets the display, 0 for
  // the source and 1 for the target, with a reference to release.
  HRESULT Display(int which, REFIID, void **ppv) {
    if (!ppv) return E_POINTER;
    *ppv = static_cast<IFrameSegmentDisplay *>(displays[which]);
    displays[which]->AddRef();
    return S_OK;
  }
};

// The main window as the frame offers it to reports.
class CMainWindow final : public bUnk, public IWindow {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IWindow)) {
      *ppv = static_cast<IWindow *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *window) override {
    // Succeeds with a null handle, so no real window is needed for the frame to count as having a
    // main window.
    if (window) *window = nullptr;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
};

// A report plug-in that asks its host for a progress window while it writes.
class CProgressReport final : public bUnk, public IPlugIn, public IReport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IReport)) *ppv = static_cast<IReport *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetFileExtension(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetOutputFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT WriteReport(IUnknown *, IStream *) override { return E_NOTIMPL; }
  HRESULT CreateReport(IUnknown *host, const WCHAR *) override {
    IProgress *progress = nullptr;
    // Asked anew in each run, so the field always shows the latest one. A missing host is recorded
    // as E_POINTER and thus differs from a host that refuses.
    asked = host ? host->QueryInterface(IID_IProgress, reinterpret_cast<void **>(&progress)) : E_POINTER;
    if (progress) {
      // Set only when a progress window was granted; after a refusal it keeps its starting value,
      // E_FAIL or the result of an earlier run.
      cancelled = progress->QueryCancel();
      // Given back within the run, so the plug-in does not keep the progress window alive after
      // the report is written.
      progress->Release();
    }
    return S_OK;
  }
  HRESULT ShowReport(HRESULT, const WCHAR *) override { return S_OK; }
  HRESULT asked = E_FAIL, cancelled = E_FAIL;
};

// A profile that also takes named folders, as the core's does through IInternalDataChange.
class CWritableProfile final : public qvtest::FakeProfile, public IInternalDataChange {
 public:
  using qvtest::FakeProfile::FakeProfile;
  // Adds the one interface that FakeProfile does not offer and leaves all others to it.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IInternalDataChange)) {
      *ppv = static_cast<IInternalDataChange *>(this);
      AddRef();
      return S_OK;
    }
    return FakeProfile::QueryInterface(riid, ppv);
  }
  // Both bases bring AddRef and Release. Sending them to FakeProfile keeps one count for the
  // object, whichever interface a caller holds.
  ULONG AddRef() override { return FakeProfile::AddRef(); }
  ULONG Release() override { return FakeProfile::Release(); }
  HRESULT Reload(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  HRESULT SetPath(const WCHAR *name, const WCHAR *path) override {
    // Goes into the same map that the fake profile keeps its folders in, so a test can read there
    // what the application stored.
    paths[name] = path;
    return S_OK;
  }
};

// Returns a document the caller has to release, or null when the module or its entry point is not
// there.
IQVXmlDocument *NewDocument() {
  // Loaded once and not freed, because the documents it made run its code until their last
  // release.
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *document = nullptr;
  // The entry point is asked for the document itself with a null class id, so no class factory
  // comes in between.
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&document)))) return nullptr;
  return document;
}

// The "File" texts below "RecentFiles", in document order.
std::vector<std::u16string> StoredRecent(IQVXmlDocument *document) {
  std::vector<std::u16string> out;
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *root = nullptr;
  document->GetRoot(&root);
  IQVXmlNode *list = root ? FindDescendantElement(root, u"RecentFiles", nullptr, nullptr, heap) : nullptr;
  for (IQVXmlNode *e = list ? FindChildElement(list, nullptr, u"File", nullptr, nullptr, heap) : nullptr; e;) {
    WCHAR *text = nullptr;
    ULONG n = 0;
    e->GetText(heap, &text, &n);
    out.push_back(text ? text : u"");
    heap->Free(text);
    // The search for the next element starts from the current one, so it has to come before the
    // release of e.
    IQVXmlNode *next = FindChildElement(list, e, u"File", nullptr, nullptr, heap);
    e->Release();
    e = next;
  }
  if (list) list->Release();
  if (root) root->Release();
  heap->Release();
  return out;
}

// Expects the position at the end of what was written, since the distance from the start gives the
// length in bytes, and half of it the number of UTF-16 units.
std::u16string StreamText(IStream *stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  stream->Seek(zero, STREAM_SEEK_CUR, &end);
  std::u16string text(static_cast<size_t>(end.QuadPart / 2), u' ');
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(text.data(), static_cast<ULONG>(end.QuadPart), &got);
  // Back to the end, so that whatever is written after this read is added and does not overwrite
  // the first entries.
  stream->Seek(zero, STREAM_SEEK_END, nullptr);
  return text;
}

class AppObject : public ::testing::Test {
 protected:
  // Takes three references to one application: the object, its connector and its frame client
  // side. The frame is made but not attached, so a test can prepare its services, or look at the
  // application without a frame, before it calls SetFrameHost.
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IApplicationSelf, reinterpret_cast<void **>(&self)), S_OK);
    ASSERT_EQ(self->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&connector)), S_OK);
    ASSERT_EQ(self->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    frame = new CRecordingFrame;
  }
  void TearDown() override {
    // Null after ShutDown, where the frame stays attached on purpose. Otherwise the frame is
    // detached here before the application goes.
    if (client) {
      client->SetFrameHost(nullptr);
      client->Release();
    }
    if (self) self->Release();
    if (connector) connector->Release();
    // The frame goes last, so the test's reference keeps it alive while the application ends.
    frame->Release();
  }
  iApplication *App() { return static_cast<iApplication *>(self); }
  // Ends the application while the frame is still attached.
  void ShutDown() {
    // Both references have to go for the application to end. The connector stays with the fixture
    // and does not keep the application alive.
    client->Release();
    client = nullptr;
    self->Release();
    self = nullptr;
  }

  IApplicationSelf *self = nullptr;
  IUnknown *connector = nullptr;
  IFrameClient *client = nullptr;
  CRecordingFrame *frame = nullptr;
};

TEST_F(AppObject, AnswersTheFramesHostAndTranslatorThroughTheHostLookUp) {
  void *out = nullptr;
  EXPECT_EQ(self->QueryInterface(IID_IFrameHost, &out), E_NOINTERFACE);  // no frame yet
  frame->services = {&IID_ITranslateStringW};
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  // With a frame attached, the same question that failed above now yields the frame's own pointer,
  // with a reference that the test gives back.
  ASSERT_EQ(self->QueryInterface(IID_IFrameHost, &out), S_OK);
  EXPECT_EQ(out, static_cast<IFrameHost *>(frame));
  static_cast<IUnknown *>(out)->Release();
  ASSERT_EQ(self->QueryInterface(IID_ITranslateStringW, &out), S_OK);
  EXPECT_EQ(out, frame->Service());
  static_cast<IUnknown *>(out)->Release();
}

TEST_F(AppObject, TheMarkupHostAndTheFileFilterAreTheErrorLists) {
  // The frame offers both as well: the look-up must not reach it for them.
  frame->services = {&IID_IBilingualMarkupHost, &IID_IFileFilter};
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  IUnknown *markup = nullptr;
  ASSERT_EQ(LookUp(connector, IID_IBilingualMarkupHost, &markup), S_OK);
  // The pointer must not be the frame's, although the frame offers the same service; the
  // comparison with the error list below shows whose it is.
  EXPECT_NE(markup, frame->Service());
  IUnknown *listMarkup = nullptr;
  ASSERT_EQ(App()->ErrorList()->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&listMarkup)), S_OK);
  EXPECT_EQ(markup, listMarkup);
  listMarkup->Release();
  markup->Release();
  // Without a result list shown the error list has no filter page, and its own look-up
  // that comes back to the application is refused: not the frame's answer.
  IUnknown *filter = nullptr;
  EXPECT_EQ(LookUp(connector, IID_IFileFilter, &filter), E_NOINTERFACE);
  EXPECT_EQ(filter, nullptr);
}

TEST_F(AppObject, ALanguageChangeRemakesTheBarsAndReachesTheTable) {
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  ILangChangeNotify *notify = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_ILangChangeNotify, reinterpret_cast<void **>(&notify)), S_OK);
  // Taken after the frame was attached, so that whatever the attaching itself handed out or asked
  // for is not counted as part of the language change.
  const int handed = frame->Handed(), tables = frame->tableQueries;
  EXPECT_EQ(notify->LanguageChanged(static_cast<LANGID>(1033)), S_OK);
  EXPECT_EQ(frame->Handed(), handed + 3);  // every bar is given its pages again
  // The frame refuses the table each time, so this shows that the application asked once for it,
  // not that a table was changed.
  EXPECT_EQ(frame->tableQueries, tables + 1);
  notify->Release();
}

TEST_F(AppObject, NewApplicationGivesAFurtherObject) {
  EXPECT_EQ(App()->NewApplication(nullptr), E_POINTER);
  VARIANT made;
  VariantInit(&made);
  ASSERT_EQ(App()->NewApplication(&made), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  ASSERT_NE(made.pdispVal, nullptr);
  IApplicationSelf *other = nullptr;
  ASSERT_EQ(made.pdispVal->QueryInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&other)), S_OK);
  // Both pointers are of the same interface, so different values mean different objects.
  EXPECT_NE(other, self);
  other->Release();
  // Releases the new application that the VARIANT owns; other was a further reference to it.
  VariantClear(&made);
}

TEST_F(AppObject, ClearingTheSegmentDisplaysRemovesBothExtraPages) {
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  CTextDisplay *pages[2] = {new CTextDisplay, new CTextDisplay};
  App()->SetSinglePage(static_cast<IFrameSegmentDisplay *>(pages[0]));
  App()->SetSecondPage(static_cast<IFrameSegmentDisplay *>(pages[1]));
  // Counted after both pages were set, because setting a page may itself give the bars new lists.
  const int handed = frame->Handed();
  App()->ClearSegmentDisplays();
  EXPECT_EQ(App()->ExtraPageCount(), 0u);
  EXPECT_EQ(frame->displays[0]->text, u"");
  EXPECT_EQ(frame->displays[1]->text, u"");
  // Two pages went, but the count rises by 3 and not by 6: the bars are rebuilt after both
  // removals and not after each.
  EXPECT_EQ(frame->Handed(), handed + 3);  // rebuilt once
  // Nothing left to remove: the displays are emptied, the bars stay as they are.
  App()->ClearSegmentDisplays();
  EXPECT_EQ(frame->Handed(), handed + 3);
  for (CTextDisplay *page : pages) page->Release();
}

TEST_F(AppObject, AProgressWindowOnlyWhileAReportRunHasAMainWindow) {
  // A value other than null, so that the check below proves that a refused request clears the
  // pointer.
  void *progress = reinterpret_cast<void *>(1);
  EXPECT_EQ(self->QueryInterface(IID_IProgress, &progress), E_NOINTERFACE);
  EXPECT_EQ(progress, nullptr);
  auto *window = new CMainWindow;
  frame->services = {};
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  auto *report = new CProgressReport;
  IPlugInCollection *plugIns = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns)), S_OK);
  // The collection is given only the IPlugIn pointer; that the plug-in writes reports shows only
  // when it is asked for IReport.
  ASSERT_EQ(plugIns->AddPlugIn(static_cast<IPlugIn *>(report), connector), S_OK);
  plugIns->Release();
  IDispatch *script = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
  // Without a main window the report gets none.
  CDispCall silent(script, u"CreateReport");
  silent.AddString(u"").AddInt(1);
  ASSERT_EQ(silent.Call(), S_OK);
  EXPECT_EQ(report->asked, E_NOINTERFACE);
  // With one, the report may show its progress over it; after the run no more.
  frame->window = static_cast<IWindow *>(window);
  // The call object still holds its two arguments, so this repeats the same report; only the main
  // window has been added.
  ASSERT_EQ(silent.Call(), S_OK);
  EXPECT_EQ(report->asked, S_OK);
  EXPECT_EQ(report->cancelled, S_OK);  // a fresh progress window: not cancelled
  // The run has ended although the main window is still there, so the window alone is not enough
  // for a progress window.
  EXPECT_EQ(self->QueryInterface(IID_IProgress, &progress), E_NOINTERFACE);
  script->Release();
  report->Release();
  window->Release();
}

// A learning plug-in that keeps words (as the user's word book does).
class CWordBook final : public bUnk, public IPlugIn, public ILearnWordsPlugins {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_ILearnWordsPlugins)) *ppv = static_cast<ILearnWordsPlugins *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // An empty book: the count is set to 0 and the answer is S_FALSE, which still counts as success
  // for SUCCEEDED.
  HRESULT GetWordCount(ULONG *count) override { return count ? (*count = 0, S_FALSE) : E_POINTER; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_INVALIDARG; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return S_FALSE; }
  HRESULT AddWord(const WORD_PAIR *) override { return S_OK; }
};

// The editor's question for the user's word book is answered by the learning plug-in the
// core holds; without one there is none.
TEST_F(AppObject, TheEditorsWordBookIsTheLearningPlugInThatKeepsWords) {
  void *out = reinterpret_cast<void *>(1);
  // Only S_OK is ruled out, so the test does not depend on which code the application uses for
  // "none".
  EXPECT_NE(App()->QueryHostInterface(IID_ILearnWordsPlugins, &out), S_OK);
  auto *book = new CWordBook;
  IPlugInCollection *plugIns = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns)), S_OK);
  ASSERT_EQ(plugIns->AddPlugIn(static_cast<IPlugIn *>(book), connector), S_OK);
  plugIns->Release();
  out = nullptr;
  ASSERT_EQ(App()->QueryHostInterface(IID_ILearnWordsPlugins, &out), S_OK);
  // Compared as the interface pointer itself: the application hands out the plug-in's own
  // interface and no wrapper around it.
  EXPECT_EQ(out, static_cast<ILearnWordsPlugins *>(book));
  static_cast<IUnknown *>(out)->Release();
  book->Release();
}

TEST_F(AppObject, ShutDownKeepsTheRecentFilesThatExistAndEmptiesTheBars) {
  IQVXmlDocument *document = NewDocument();
  ASSERT_NE(document, nullptr);
  auto *profile = new qvtest::FakeProfile(document);
  App()->UseProfile(profile);
  const fs::path kept = fs::path(qvtest::Home()) / "kept.qvproj";
  // The temporary stream is closed at the end of this statement, so the file exists from here on.
  // The other path is only a name and is never created.
  std::ofstream(kept) << "<project/>";
  const std::u16string keptPath = qv::FromUtf8(kept.string());
  const std::u16string gonePath = qv::FromUtf8((fs::path(qvtest::Home()) / "gone.qvproj").string());
  App()->AddRecent(gonePath.c_str());
  App()->AddRecent(keptPath.c_str());
  // Adding does not check whether a file exists: both paths are stored at first, and the missing
  // one goes only at shut-down.
  ASSERT_EQ(StoredRecent(document).size(), 2u);
  client->SetFrameHost(static_cast<IFrameHost *>(frame));
  const int emptied = frame->Emptied();
  // The frame is still attached here; otherwise the bars could not be handed the empty lists that
  // are counted below.
  ShutDown();
  // The test holds its own reference to the document, so what was stored can still be read after
  // the application has gone.
  EXPECT_EQ(StoredRecent(document), std::vector<std::u16string>{keptPath});
  EXPECT_EQ(frame->Emptied(), emptied + 3);
  profile->Release();
  document->Release();
}

// ---- the scripting members of the log and the language ----

class AppLogMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
    ASSERT_EQ(CreateStreamOnMemory(nullptr, &stream), S_OK);
    // A stream as the log object: the entries arrive as text.
    LPOLESTR name = const_cast<LPOLESTR>(u"LogFile");
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(app->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT arg;
    arg.vt = VT_UNKNOWN;
    // Stored without a further reference, so the VARIANT is not cleared afterwards; the
    // application has to take its own if it keeps the stream.
    arg.punkVal = stream;
    DISPID put = DISPID_PROPERTYPUT;
    // A property put has to name its value with DISPID_PROPERTYPUT, hence one argument and one
    // named argument.
    DISPPARAMS params{&arg, &put, 1, 1};
    ASSERT_EQ(app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  }
  void TearDown() override {
    app->Release();
    stream->Release();
  }
  IDispatch *app = nullptr;
  IStream *stream = nullptr;
};

TEST_F(AppLogMembers, LogFileKeepsAnyObject) {
  CDispCall read(app, u"LogFile");
  ASSERT_EQ(read.CallGet(), S_OK);
  ASSERT_EQ(read.Result().vt, VT_UNKNOWN);  // a stream has no IDispatch
  IUnknown *identity = nullptr;
  // Asking for IUnknown gives the pointer that identifies a COM object. The log member returns an
  // IUnknown, so the two can be compared directly, whereas the IStream pointer might differ.
  stream->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
  EXPECT_EQ(read.Result().punkVal, identity);
  identity->Release();
}

TEST_F(AppLogMembers, LanguagePathIsLoggedAndStoredInTheProfile) {
  // The plain fake profile does not offer IInternalDataChange, through which a folder can be
  // stored, so this test needs the writable one.
  auto *profile = new CWritableProfile;
  IApplicationSelf *self = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&self)), S_OK);
  static_cast<iApplication *>(self)->UseProfile(profile);
  CDispCall set(app, u"LanguagePath");
  set.AddString(u"/data/languages");
  EXPECT_EQ(set.Put(), S_OK);
  // The profile keeps the folder under another name than the scripting member has: "LanguagePath"
  // is stored as "LanguageSettings".
  EXPECT_EQ(profile->paths[u"LanguageSettings"], u"/data/languages");
  // Searched for as a part of the log, so other entries or text around it do not matter.
  EXPECT_NE(StreamText(stream).find(u"set language path = \"/data/languages\""), std::u16string::npos);
  String path;
  EXPECT_EQ(CDispCall(app, u"LanguagePath").CallString(path), S_OK);
  EXPECT_EQ(std::u16string(path.Text()), u"/data/languages");
  self->Release();
  profile->Release();
}

TEST_F(AppLogMembers, APutOfTheLanguageDatabaseIsLogged) {
  CDispCall set(app, u"LanguageDB");
  set.AddString(u"/data/lang.db");
  EXPECT_EQ(set.Put(), S_OK);
  // The entry carries the value in quotes, as the one for the language path does, but with "db" in
  // its wording.
  EXPECT_NE(StreamText(stream).find(u"set language db = \"/data/lang.db\""), std::u16string::npos);
  String text;
  EXPECT_EQ(CDispCall(app, u"LanguageDB").CallString(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"");
}
}  // namespace appobjtest
