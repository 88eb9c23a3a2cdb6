// The active plug-ins page over the plug-in collection of the test plug-in folder: a check
// switched off on the page is no longer among the checks a run takes. The application's
// page over checks that name their list form: the error list in the main window's table
// (a real tree-list view) takes the form the checks left switched on want.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/frame.h>
#include <interfaces/treelist.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "application.h"
#include "errlist/errlist.h"
#include "errlist/tablelayout.h"
#include "errlist/tablesort.h"
#include "objects/guid.h"
#include "objects/unk.h"
#include "plugins.h"
#include "plugins/testplugin.h"
#include "settings/pageuse.h"
#include "support/fakeprofile.h"
#include "treelist/treelistview.h"
#include "walks.h"

namespace {

// A host whose plug-in collection is the loaded one.
class CollectionHost final : public bUnk {
 public:
  // The pointer is kept without a reference of its own, so the collection has to outlive the host;
  // the test releases the host first and the collection last.
  explicit CollectionHost(IUnknown *collection) : collection(collection) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A request for the collection goes to the loaded object itself, which hands out its own
    // reference. Other ids, and a null result pointer, fall through to the base class.
    if (ppv && IsEqualGuid(riid, IID_IPlugInCollection)) return collection->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }

 private:
  IUnknown *collection;
};

// Collects the plug-ins the collection currently gives for segment checking and looks for the test
// module's class id among them. The built-in filter may be in the list too, so a non-empty list
// alone would prove nothing.
bool RunTakesTheCheck(IUnknown *collection) {
  std::vector<IUnknown *> checks = PlugInsAnswering(collection, IID_IProcessSegments);
  bool found = false;
  for (IUnknown *check : checks) {
    IPersist *persist = nullptr;
    CLSID id{};
    if (SUCCEEDED(check->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      // A check without a readable class id counts as not matching. The loop runs on after a hit,
      // which is harmless because the flag is not set back to false.
      if (persist->GetClassID(&id) == S_OK && IsEqualGuid(id, kTestCheckClsid)) found = true;
      persist->Release();
    }
  }
  // The list came with a reference on each check, and they are given back here, after the last
  // use.
  ReleaseAll(checks);
  return found;
}

TEST(ActivePluginsPageRun, ACheckSwitchedOffOnThePageLeavesTheRun) {
  IUnknown *collection = nullptr;
  // The pointer is asked for as IPlugInCollection but kept as IUnknown, which is what makes the
  // downcast in the next statement valid.
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(QV_TEST_PLUGIN_DIR).c_str(), nullptr),
            S_OK);
  auto *host = new CollectionHost(collection);
  auto *page = new iPageUsePlugins;
  // The host is the page's way to the collection, so it is set before ApplySettings builds the
  // rows that Titles reports.
  page->SetHost(host);
  page->ApplySettings();
  ASSERT_FALSE(page->Titles().empty());
  ASSERT_TRUE(RunTakesTheCheck(collection));
  // The built-in segment filter (row 0) and the test module's check, the only segment
  // check of the folder (row 1).
  ASSERT_EQ(page->Titles().size(), 2u);
  // A row's command is kFirstPlugIn plus its row number, so + 1 is the test module's check; + 0
  // would switch the built-in filter and leave the result of RunTakesTheCheck unchanged.
  page->OnCommand(nullptr, iPageUsePlugins::kFirstPlugIn + 1);
  EXPECT_FALSE(RunTakesTheCheck(collection));
  // With one row off, this command switches everything on again. With all rows on it would do the
  // opposite, so the order of the two commands matters.
  page->OnCommand(nullptr, iPageUsePlugins::kAllChecks);
  EXPECT_TRUE(RunTakesTheCheck(collection));
  // The page lets go of the host before either is released, and the collection goes last because
  // the host holds a bare pointer to it.
  page->SetHost(nullptr);
  page->Release();
  host->Release();
  collection->Release();
}

// A check of the run that names the list form it wants.
class FormCheck final : public bUnk, public IPlugIn, public IProcessSegments, public IPreferredLayout {
 public:
  // The number is handed back unchanged by GetLayout. In this file 2 stands for the
  // source-and-target form and 1 for the usual one.
  explicit FormCheck(LONG form) : form(form) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each interface is a separate base at its own address, so the cast must name the base that
    // was asked for; storing a plain this pointer would give callers the wrong method table.
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else if (IsEqualGuid(riid, IID_IPreferredLayout)) *ppv = static_cast<IPreferredLayout *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    // Reached only for the three interfaces above. The base class has already returned for other
    // ids and counts its own references.
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return *order = 0, S_OK; }
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  // The test switches checks on and off but starts no run, so the segment methods can stay empty;
  // the answers that matter here are the interfaces and GetLayout.
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_FALSE; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  HRESULT GetLayout(LONG *out) override { return *out = form, S_OK; }

 private:
  LONG form;
};

// The parent window of the table's view.
class ViewParent final : public IWindow {
 public:
  // A real, visible window is needed because the tree-list view creates its own window inside this
  // one.
  ViewParent() {
    window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 900, 500, nullptr, nullptr, nullptr,
                             nullptr);
  }
  ~ViewParent() { DestroyWindow(window); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // No reference is counted on success, since the object lives on the test's stack and its scope
    // ends its life.
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IWindow)) return E_NOINTERFACE;
    *ppv = static_cast<IWindow *>(this);
    return S_OK;
  }
  // Fixed counts keep a caller's Release from ever looking like the last one; nothing here may
  // delete a stack object.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetWindow(HWND *out) override { return *out = window, S_OK; }
  HRESULT Create() override { return E_NOTIMPL; }
  // The leading colons pick the Win32 function; without them the name would find this method,
  // which takes different arguments.
  HRESULT GetWindowRect(RECT *r) override { return ::GetWindowRect(window, r) ? S_OK : E_FAIL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HWND window;
};

// The main window: its table hands the data on to a real tree-list view.
class TableFrame final : public bUnk, public IFrameHost, public IFrameTable {
 public:
  // The view is borrowed, not counted. The test clears the application's frame host before it
  // releases the view, so no call comes through here afterwards.
  explicit TableFrame(iTreeListView *view) : view(view) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A request for the tree-list view returns the view's own answer at once, so the reference is
    // counted on the view and the AddRef below is skipped.
    if (IsEqualGuid(riid, IID_IFrameHost)) *ppv = static_cast<IFrameHost *>(this);
    else if (IsEqualGuid(riid, IID_IFrameTable)) *ppv = static_cast<IFrameTable *>(this);
    else if (IsEqualGuid(riid, IID_ITreeListView)) return view->QueryInterface(riid, ppv);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  // The frame serves as its own table view: whatever the application asks of the table is answered
  // by the same QueryInterface.
  HRESULT QueryTableView(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  // This and the other parts the test does not provide clear the result as well as failing, so a
  // caller that looks at the pointer alone also finds nothing.
  HRESULT GetStatus(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryBar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryPluginToolbar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }
  // The style is recorded for the test to compare and is not passed on to the view, unlike the
  // data and events below.
  HRESULT SetStyle(DWORD flags) override { return style = flags, S_OK; }
  HRESULT GetStyle(DWORD *flags) override { return *flags = style, S_OK; }
  HRESULT SetData(IUnknown *data) override { return view->SetData(data); }
  HRESULT SetEvents(IUnknown *events) override { return view->SetEvents(events); }
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONTW *) override { return S_OK; }

  // Starts at a value no step expects, so finding 7 later shows that the application really set
  // it.
  DWORD style = 0;

 private:
  iTreeListView *view;
};

// Handles the messages already queued and returns when there are none left; PeekMessageW does not
// wait for new ones.
void Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Two checks that want source and target (rows 1 and 3) and one that wants the usual form
// (row 2), after the built-in segment filter (row 0), switched on and off through the
// application's active plug-ins page.
TEST(ActivePluginsPageListForm, TheListTakesTheFormTheCheckedChecksWant) {
  IFrameClient *client = nullptr;
  ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  auto *app = static_cast<iApplication *>(client);
  auto *profile = new qvtest::FakeProfile;
  // The fake profile goes in before the frame host and the settings are applied, so both work on
  // it. The test holds its own reference to the end.
  app->UseProfile(profile);
  INode *root = nullptr;
  {
    IUnknown *collection = nullptr;
    ASSERT_EQ(app->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
    ASSERT_EQ(collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&root)), S_OK);
    collection->Release();
  }
  // The order of the forms fixes the rows: 2 becomes row 1, 1 becomes row 2 and 2 becomes row 3,
  // behind the built-in filter in row 0.
  for (LONG form : {2, 1, 2}) {
    auto *check = new FormCheck(form);
    iPlugInNode *node = new iPlugInNode;
    node->SetObject(nullptr, static_cast<IPlugIn *>(check));
    // Each check starts switched on. The steps below toggle, so a different start would turn every
    // expectation round.
    node->Check(TRUE);
    ASSERT_EQ(root->AddChild(node->AsNode()), S_OK);
    node->Release();
    check->Release();
  }
  ViewParent parent;
  auto *view = new iTreeListView;
  // The view has its window before SetFrameHost, because from that call on the application can
  // reach it through the frame.
  ASSERT_EQ(view->Create(&parent, nullptr), S_OK);
  auto *frame = new TableFrame(view);
  ASSERT_EQ(client->SetFrameHost(static_cast<IFrameHost *>(frame)), S_OK);
  iErrorList *list = ErrorListOf(app->ErrorList());
  ASSERT_NE(list, nullptr);
  IFrameClient *page = app->UsePluginsPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(client->ApplySettings(), S_OK);  // the page lists the three checks
  Pump();
  // The two forms differ in length as well as content, six columns against five, so the view's
  // column count alone already tells them apart.
  const std::vector<int> usual = {ECI_SEGMENT, ECI_ERRORTYPE, ECI_ERRORMESSAGE, ECI_ERRORVALUE, ECI_STATE,
                                  ECI_IMPORTFILE};
  const std::vector<int> sourceTarget = {ECI_SEGMENT, ECI_ERRORTYPE, ECI_SOURCE, ECI_TARGET, ECI_IMPORTFILE};

  // The application gives the table view style 3 with automatic widths (4); the
  // source-and-target form has fixed widths.
  ASSERT_EQ(frame->style, 7u);
  // The steps build on each other, since a command toggles what the last one left. Of the three
  // added checks these are on after each step: 1 and 3; 3; 2 and 3; 2; all; none; 3. The usual
  // form wins as soon as row 2 is on or nothing is, and source and target needs row 2 off.
  struct Step {
    const char *what;
    UINT command;
    std::vector<int> columns;
    DWORD style;
  } steps[] = {
      {"the check of the usual form off: source and target", iPageUsePlugins::kFirstPlugIn + 2, sourceTarget, 3},
      {"a source-and-target check off as well: still source and target", iPageUsePlugins::kFirstPlugIn + 1, sourceTarget,
       3},
      {"the check of the usual form on again: the usual form", iPageUsePlugins::kFirstPlugIn + 2, usual, 7},
      {"the other source-and-target check off: only the usual form's on", iPageUsePlugins::kFirstPlugIn + 3, usual, 7},
      {"\"All checks\" with some off: all on, the usual form", iPageUsePlugins::kAllChecks, usual, 7},
      {"\"All checks\" with all on: none on, the usual form", iPageUsePlugins::kAllChecks, usual, 7},
      {"one source-and-target check on: source and target", iPageUsePlugins::kFirstPlugIn + 3, sourceTarget, 3},
  };
  // A first switch: the application keeps a layout from here on.
  ASSERT_EQ(page->OnCommand(nullptr, iPageUsePlugins::kFirstPlugIn + 1), S_OK);
  ASSERT_NE(app->ListLayout(), nullptr);
  // With row 1 off, rows 2 and 3 are on, and row 2 still wants the usual form.
  EXPECT_EQ(list->VisibleColumns(), usual);
  // The same command again switches row 1 back on, so the steps start with all checks on.
  ASSERT_EQ(page->OnCommand(nullptr, iPageUsePlugins::kFirstPlugIn + 1), S_OK);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(page->OnCommand(nullptr, step.command), S_OK);
    // Lets the view work off queued messages before its columns are counted.
    Pump();
    ASSERT_NE(app->ListLayout(), nullptr);
    // The form is checked in three places: the error list's own columns, the columns the real view
    // took over from it, and the style sent to the table.
    EXPECT_EQ(list->VisibleColumns(), step.columns);
    EXPECT_EQ(view->ColumnCount(), step.columns.size());
    EXPECT_EQ(frame->style, step.style);
  }

  // The application drops the frame first, then the view drops its data and events, so neither
  // calls into the other during the teardown. The view's window goes while its parent window still
  // exists.
  ASSERT_EQ(client->SetFrameHost(nullptr), S_OK);
  view->SetData(nullptr);
  view->SetEvents(nullptr);
  DestroyWindow(view->Window());
  view->Release();
  frame->Release();
  root->Release();
  client->Release();
  profile->Release();
}

}  // namespace
