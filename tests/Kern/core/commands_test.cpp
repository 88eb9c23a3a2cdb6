// The application as the frame's client: command states and their actions, project load,
// save and the ask-save step with answered dialogs, start-up with a command line, and the
// check start on this thread and on a worker.
#include <gtest/gtest.h>
#include <interfaces/editproject.h>
#include "objects/alloc.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "errlist/errlist.h"
#include "plugins.h"
#include "project/projsettings.h"
#include "objects/module.h"
#include "objects/node.h"
#include "support/dropobject.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// A profile whose values can be written back, as the core's can.
class WritableProfile final : public IProfileW, public IInternalDataChange {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IProfileW)) {
      *ppv = static_cast<IProfileW *>(this);
    } else if (IsEqualGuid(riid, IID_IInternalDataChange)) {
      *ppv = static_cast<IInternalDataChange *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *size) override {
    if (size) *size = 0;
    return E_NOTIMPL;
  }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override {
    auto found = values.find(id);
    if (found == values.end() || bytes < 4) return E_INVALIDARG;
    *static_cast<DWORD *>(buffer) = found->second;
    return S_OK;
  }
  HRESULT GetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reload(IUnknown *, IUnknown *) override { return S_OK; }
  HRESULT SetValue(DWORD id, const void *data, ULONG bytes) override {
    if (bytes != 4) return E_INVALIDARG;
    values[id] = *static_cast<const DWORD *>(data);
    return S_OK;
  }
  HRESULT SetPath(const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }

  std::map<DWORD, DWORD> values;

 private:
  ~WritableProfile() = default;
  ULONG refs = 1;
};

// The table view of the frame: what it was last given.
class FakeTable final : public bUnk, public IFrameTable {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IFrameTable)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IFrameTable *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetStyle(DWORD flags) override { return style = flags, S_OK; }
  HRESULT GetStyle(DWORD *flags) override { return *flags = style, S_OK; }
  HRESULT SetData(IUnknown *given) override { return data = given != nullptr, S_OK; }
  HRESULT SetEvents(IUnknown *given) override { return events = given != nullptr, S_OK; }
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONTW *) override { return S_OK; }

  DWORD style = 0;
  bool data = false, events = false;
};

// A bar of the frame: the pages it was last handed.
class FakeBar final : public bUnk, public IFrameOptionsBar {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IFrameOptionsBar)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IFrameOptionsBar *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetPages(IUnknown *const *given, ULONG count) override {
    pages.assign(given, given + count);
    ++handed;
    return S_OK;
  }
  HRESULT GetPage(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT RemovePage(ULONG) override { return E_NOTIMPL; }
  HRESULT InsertPage(ULONG, IUnknown *) override { return E_NOTIMPL; }

  std::vector<IUnknown *> pages;  // not counted: the test keeps its pages
  int handed = 0;
};

// A page of a bar: how often it was applied and deactivated.
class FakePage final : public bUnk, public IPropertyPage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IPropertyPage)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return S_OK; }
  HRESULT Deactivate() override { return ++deactivated, S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *) override { return E_NOTIMPL; }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return ++applied, S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  int applied = 0, deactivated = 0;
};

// The frame host as far as the core drives it.
class FakeFrame final : public bUnk, public IFrameHost, public IFrameStatus {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IFrameHost)) {
      *ppv = static_cast<IFrameHost *>(this);
    } else if (IsEqualGuid(riid, IID_IFrameStatus)) {
      *ppv = static_cast<IFrameStatus *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetTitle(const WCHAR *text) override {
    title = text ? text : u"";
    return S_OK;
  }
  HRESULT SetBusy(BOOL on) override {
    busy.push_back(on != 0);
    return S_OK;
  }
  HRESULT QueryTableView(REFIID riid, void **ppv) override {
    if (!table) return *ppv = nullptr, E_NOINTERFACE;
    return table->QueryInterface(riid, ppv);
  }
  HRESULT GetStatus(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryBar(REFIID riid, void **ppv) override {
    FakeBar *bar = IsEqualGuid(riid, IID_IFrameOptionsBar) ? options
                   : IsEqualGuid(riid, IID_IPluginBar)     ? plugins
                   : IsEqualGuid(riid, IID_IFilterTreeBar) ? filters
                                                           : nullptr;
    if (!bar) return *ppv = nullptr, E_NOINTERFACE;
    bar->AddRef();
    *ppv = static_cast<IFrameOptionsBar *>(bar);
    return S_OK;
  }
  HRESULT QueryPluginToolbar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT EnableFrame(BOOL on) override {
    enabled = on != 0;
    return S_OK;
  }
  HRESULT RebuildMenu() override { return ++menus, S_OK; }
  HRESULT UpdateCommands() override { return ++updates, S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }
  HRESULT SetPaneText(const WCHAR *, const WCHAR *text) override {
    status.push_back(text ? text : u"");
    return S_OK;
  }
  HRESULT SetProgress(DWORD, DWORD, const WCHAR *) override { return S_OK; }
  HRESULT SetText(int, const WCHAR *) override { return S_OK; }

  std::u16string title = u"(none)";
  std::vector<bool> busy;
  std::vector<std::u16string> status;
  bool enabled = true;
  int menus = 0, updates = 0;
  // Optional parts; the test owns them.
  FakeTable *table = nullptr;
  FakeBar *options = nullptr, *plugins = nullptr, *filters = nullptr;
};

// A check plug-in of the tests: at the start of its first run it can wait on the worker
// until the test lets it go; at the start of every run it can report one finding.
class TestCheck final : public bUnk, public IPlugIn, public IProcessSegments {
 public:
  TestCheck(bool block, std::u16string findingIn)
      : block(block),
        findingIn(std::move(findingIn)),
        entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        go(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPlugIn)) {
      *ppv = static_cast<IPlugIn *>(this);
    } else if (IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return *order = 0, S_OK; }
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_FALSE; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *list, IProgress *) override {
    if (runs++ == 0 && block) {
      SetEvent(entered);
      WaitForSingleObject(go, 20000);  // never for ever, should the test fail
      finished = true;
    }
    if (!findingIn.empty() && list) {
      list->BeginFile(findingIn.c_str(), nullptr, nullptr);
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_PLUGIN;
      info.segment = 7;
      info.errorType = u"Numbers";
      info.message = u"Number missing";
      info.plugIn = static_cast<IPlugIn *>(this);
      list->AddError(&info);
    }
    return S_OK;
  }
  HRESULT EndRun(IProgress *) override { return S_OK; }

  const bool block;
  const std::u16string findingIn;
  HANDLE entered, go;
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};

 private:
  ~TestCheck() override {
    CloseHandle(entered);
    CloseHandle(go);
  }
};

// The check joins the application's plug-in tree as a module's plug-in would.
void AddToPlugInTree(IUnknown *application, IPlugIn *check) {
  INode *tree = nullptr;
  ASSERT_EQ(application->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&tree)), S_OK);
  INode *root = nullptr;
  ASSERT_EQ(tree->QueryInterface(IID_INode, reinterpret_cast<void **>(&root)), S_OK);
  tree->Release();
  iPlugInNode *node = new iPlugInNode;
  node->SetObject(nullptr, check);
  node->Check(TRUE);
  EXPECT_EQ(root->AddChild(node->AsNode()), S_OK);
  node->Release();
  root->Release();
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::path(qvtest::Home()) / ("commands-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(base);
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    profile = new WritableProfile;
    app()->UseProfile(profile);
    frame = new FakeFrame;
    client->SetFrameHost(static_cast<IFrameHost *>(frame));
    qvtest::ui::ClearMessageBoxAnswers();
  }
  void TearDown() override {
    client->SetFrameHost(nullptr);
    client->Release();
    frame->Release();
    profile->Release();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  iApplication *app() { return static_cast<iApplication *>(client); }
  IDispatch *project() { return app()->ProjectDispatch(); }

  std::u16string Path(const char *name) { return qv::FromUtf8((base / name).string()); }
  // A saved project with one document; the project object keeps it open.
  std::u16string SavedProject(const char *name) {
    std::u16string document = Path("doc.xlf");
    std::ofstream(base / "doc.xlf") << "<xliff/>";
    CDispCall add(project(), u"AddFile");
    add.AddString(document.c_str()).AddInt(1031).AddInt(1033);
    EXPECT_EQ(add.Call(), S_OK);
    std::u16string path = Path(name);
    CDispCall save(project(), u"Save");
    save.AddString(path.c_str());
    EXPECT_EQ(save.Call(), S_OK);
    return path;
  }
  // The state of a command: the flags and the text.
  std::pair<DWORD, std::u16string> State(UINT id) {
    iCmdStateHere *state = new iCmdStateHere;
    state->Enable(FALSE);  // the query itself enables first
    client->GetCommandState(nullptr, id, state);
    std::pair<DWORD, std::u16string> out{state->Flags(), state->Text()};
    state->Release();
    return out;
  }

  fs::path base;
  IFrameClient *client = nullptr;
  WritableProfile *profile = nullptr;
  FakeFrame *frame = nullptr;
};

struct StateCase {
  const char *name;
  UINT id;
  DWORD options;  // AppOptions; ~0u: unreadable
  bool enabled;
  bool checked;
  UINT text;  // 0: none
};

class CommandStates : public Commands, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CommandStates, DescribeTheCommand) {
  const StateCase &c = GetParam();
  if (c.options != ~0u) profile->values[QVPROF_APPOPTIONS] = c.options;
  auto [flags, text] = State(c.id);
  EXPECT_EQ((flags & iCmdStateHere::kEnabled) != 0, c.enabled);
  EXPECT_EQ((flags & iCmdStateHere::kChecked) != 0, c.checked);
  EXPECT_EQ(text, c.text ? std::u16string(CoreTexts().GetString(c.text)) : std::u16string());
}

const StateCase kStates[] = {
    {"UnknownIdIsDisabled", 7777, 0, false, false, 0},
    {"CloseDocumentsAlwaysDisabled", 109, 0, false, false, 1534},
    {"ShowSpacesChecked", 603, 0x10, true, true, 0},
    {"ShowSpacesUnchecked", 603, 0x401, true, false, 0},
    {"ShowSpacesWithoutProfileValue", 603, ~0u, false, false, 0},
    {"ContextSegments", 601, 0x200, true, true, 0},
    {"HideUntranslatables", 602, 0x4000, true, true, 0},
    {"NextErrorOnceTheListOffersIt", 212, 0, true, false, 1551},
    {"PreviousErrorOnceTheListOffersIt", 213, 0, true, false, 1552},
    {"CheckWithoutDocuments", 201, 0, false, false, 1527},
    {"SaveOfANeverSavedProject", 106, 0, false, false, 1541},
    {"SaveAs", 107, 0, true, false, 1540},
    {"Load", 105, 0, true, false, 1543},
    {"LoadSecondId", 65538, 0, true, false, 1543},
    {"ReportWithoutReportPlugIns", 202, 0, false, false, 1529},
    {"Exit", 101, 0, true, false, 1523},
    {"LanguageSettingsWithoutLanguageObject", 103, 0, false, false, 1525},
    {"FileTypesUnregistered", 104, 0, true, false, 1531},
    {"SingleCheckWithoutDocuments", 112, 0, false, false, 1542},
    {"ConsistencyCheckWithoutItsPlugIn", 115, 0, false, false, 0},
    {"EditDocumentsWithoutEditor", 117, 0, false, false, 0},
    {"ReportSecondIdWithoutReportPlugIns", 65541, 0, false, false, 1529},
    {"ProgramSettingsOfferedByTheDialog", 301, 0, true, false, 1526},
    {"UserDefinedErrorsWithoutCurrentFinding", 214, 0, false, false, 1537},
    {"LearningPageWithoutPlugIn", 250, 0, false, false, 0},
    {"ToolsPopup", 399, 0, true, false, 0},
    {"ProjectSettingsShowsTheDocumentsPage", 102, 0, true, false, 1524},
    {"WizardOfTheProjectSettings", 108, 0, true, false, 1533},
};
INSTANTIATE_TEST_SUITE_P(Table, CommandStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// A learning plug-in's node: switchable, with no settings page of its own.
class FakeLearner final : public bUnk, public biNode, public biOptional {
 public:
  FakeLearner() { SetFlag(kEnabled | kChecked | kAvailable, true); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx) || IsEqualGuid(riid, IID_ILearnPlugins))
      *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetParent(INode *) override { return S_OK; }
  HRESULT GetRoot(INode **root) override {
    *root = static_cast<INodeEx *>(this);
    AddRef();
    return S_OK;
  }
  // A settings dialog made over the node walks it to hand its pages the host.
  HRESULT Walk(INodeWalk *walker) override {
    ++walks;
    return biNode::Walk(walker);
  }
  int walks = 0;
};

// The first learning command belongs to the first learning plug-in: enabled while that is
// checked and enabled, and it opens the plug-in's settings dialog over the plug-in's node
// (seen as walks of the node: these tests have no dialog templates, so no window opens); a
// command without a plug-in opens nothing.
TEST_F(Commands, ALearningCommandOpensItsPlugInsSettings) {
  INodeEx *tree = nullptr;
  ASSERT_EQ(app()->PlugIns()->QueryInterface(IID_INodeEx, reinterpret_cast<void **>(&tree)), S_OK);
  auto *learner = new FakeLearner;
  ASSERT_EQ(tree->AddChild(static_cast<INodeEx *>(learner)), S_OK);
  EXPECT_TRUE(State(250).first & iCmdStateHere::kEnabled);
  EXPECT_FALSE(State(251).first & iCmdStateHere::kEnabled);
  auto walksOf = [&](UINT id) {
    int before = learner->walks;
    EXPECT_EQ(client->OnCommand(nullptr, id), S_OK);
    return learner->walks - before;
  };
  int finding = walksOf(251);  // finding the learning plug-ins alone
  EXPECT_GT(walksOf(250), finding);
  learner->Check(FALSE);
  EXPECT_FALSE(State(250).first & iCmdStateHere::kEnabled);
  EXPECT_EQ(walksOf(250), finding) << "an unchecked plug-in's command opens nothing";
  tree->Release();
  learner->Release();  // the collection keeps its own reference
}

TEST_F(Commands, ShowSpacesFlipsTheOptionBit) {
  profile->values[QVPROF_APPOPTIONS] = 0x10;
  EXPECT_EQ(client->OnCommand(nullptr, 603), S_OK);
  EXPECT_EQ(profile->values[QVPROF_APPOPTIONS], 0u);
  EXPECT_EQ(client->OnCommand(nullptr, 603), S_OK);
  EXPECT_EQ(profile->values[QVPROF_APPOPTIONS], 0x10u);
  EXPECT_GE(frame->updates, 2);  // a handler that did its work updates the command states
}

TEST_F(Commands, UnknownCommandsDoNothing) {
  EXPECT_EQ(client->OnCommand(nullptr, 7777), S_OK);
  EXPECT_EQ(client->OnCommand(nullptr, 109), S_OK);
}

TEST_F(Commands, CheckIsEnabledOnceTheProjectHasADocument) {
  SavedProject("one.qvproject");
  EXPECT_TRUE(State(201).first & iCmdStateHere::kEnabled);
  EXPECT_TRUE(State(106).first & iCmdStateHere::kEnabled);  // the file exists now
}

// The single check is offered once the project has a document; the consistency check only
// with its plug-in. Both run their dialog (these tests have no templates, so no window
// opens) and answer that they did their work, as does the script's "SingleConsistency".
TEST_F(Commands, SingleChecksRunOnceTheProjectHasADocument) {
  SavedProject("single.qvproject");
  EXPECT_TRUE(State(112).first & iCmdStateHere::kEnabled);
  EXPECT_FALSE(State(115).first & iCmdStateHere::kEnabled);
  EXPECT_EQ(client->OnCommand(nullptr, 112), S_OK);
  EXPECT_EQ(client->OnCommand(nullptr, 115), S_OK);
  CDispCall member(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"SingleConsistency");
  ASSERT_TRUE(member.IsValid());
  EXPECT_EQ(member.Call(), S_OK);
}

TEST_F(Commands, LoadSetsTitleRecentFilesAndSetUp) {
  std::u16string path = SavedProject("Alpha.qvproject");
  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  profile->values[QVPROF_USERMODE] = 2;
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), true, false), S_OK);
  std::u16string folder = qv::FromUtf8(base.filename().string());
  EXPECT_EQ(frame->title, folder + u": Alpha");
  EXPECT_EQ(app()->Recent().GetFirst(), path);
  EXPECT_EQ(app()->ImportFilesCount(), 1);
  EXPECT_GE(frame->menus, 1);
  EXPECT_TRUE(frame->busy.empty());  // AppOptions unreadable (0x401): no check after the load
}

// The editor asks the core which project it shows: its name, and a title with the folder
// and the languages; nothing without a saved project.
TEST_F(Commands, TheEditorsProjectQuestionIsAnsweredWithNameFolderAndLanguages) {
  auto ask = [&](std::u16string *name, std::u16string *title) {
    IEditProjectInfo *info = nullptr;
    EXPECT_EQ(app()->QueryHostInterface(IID_IEditProjectInfo, reinterpret_cast<void **>(&info)), S_OK);
    if (!info) return E_NOINTERFACE;
    iMallocHeap heap;
    WCHAR *n = nullptr, *t = nullptr;
    HRESULT hr = info->GetProjectInfo(&heap, &n, &t);
    *name = n ? n : u"";
    *title = t ? t : u"";
    if (n) heap.Free(n);
    if (t) heap.Free(t);
    EXPECT_EQ(info->GetProjectInfo(nullptr, &n, &t), E_POINTER);
    info->Release();
    return hr;
  };
  std::u16string name, title;
  EXPECT_EQ(ask(&name, &title), S_FALSE) << "no project yet";
  EXPECT_TRUE(name.empty());
  std::u16string path = SavedProject("Alpha.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  ASSERT_EQ(ask(&name, &title), S_OK);
  EXPECT_EQ(name, u"Alpha");
  const std::u16string folder = qv::FromUtf8(base.filename().string());
  EXPECT_EQ(title, u"Alpha (" + folder + u", de-DE \u2192 en-US)");
}

TEST_F(Commands, AFailedLoadChangesNothing) {
  std::u16string good = SavedProject("good.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, good.c_str(), true, true), S_OK);
  std::u16string title = frame->title;
  std::ofstream(base / "bad.qvproject") << "not a project";
  // A project file cut short is refused as well: what stood behind the cut would be lost.
  std::ifstream in(base / "good.qvproject", std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(base / "cut.qvproject", std::ios::binary) << whole.substr(0, whole.size() / 4 * 2);
  for (const char *bad : {"bad.qvproject", "cut.qvproject"}) {
    EXPECT_NE(app()->LoadProject(nullptr, Path(bad).c_str(), true, false), S_OK) << bad;
    EXPECT_EQ(frame->title, title) << bad;
    EXPECT_EQ(app()->ProjectName(), good) << bad;
    EXPECT_EQ(app()->Recent().GetFirst(), good) << bad;
    EXPECT_EQ(app()->Recent().Count(), 1u) << bad;
  }
}

TEST_F(Commands, AskSaveAsksWhenTheProjectChanged) {
  std::u16string path = SavedProject("ask.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  EXPECT_EQ(app()->AskSaveProject(), 1);  // nothing changed: nothing asked
  CDispCall add(project(), u"AddFile");
  add.AddString(Path("second.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(add.Call(), S_OK);
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_FALSE);  // the user kept it
  EXPECT_EQ(app()->ImportFilesCount(), 2);
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(app()->AskSaveProject(), 1);
  // The scripting member asks the same.
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  CDispCall askSave(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"AskSave");
  INT answer = -1;
  EXPECT_EQ(askSave.CallInt(&answer), S_OK);
  EXPECT_EQ(answer, 0);
}

TEST_F(Commands, AskSaveSavesWithoutAskingWhenTheOptionSaysSo) {
  std::u16string path = SavedProject("auto.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  CDispCall add(project(), u"AddFile");
  add.AddString(Path("more.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(add.Call(), S_OK);
  profile->values[QVPROF_APPOPTIONS] = 0x4;
  EXPECT_EQ(app()->AskSaveProject(), 1);  // no message box answer queued: none was shown
  IDispatch *reread = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&reread)), S_OK);
  CDispCall load(reread, u"Load");
  load.AddString(path.c_str());
  EXPECT_EQ(load.Call(), S_OK);
  CDispCall count(reread, u"ImportFiles");
  INT n = 0;
  EXPECT_EQ(count.CallInt(&n), S_OK);
  EXPECT_EQ(n, 2);  // the saved file has the added document
  reread->Release();
  EXPECT_EQ(frame->status.back(), CoreTexts().GetString(1425));
}

TEST_F(Commands, SaveOfANeverSavedProjectAsksForANameAndMayGoOnWithout) {
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(app()->SaveProject(nullptr), 1);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(app()->SaveProject(nullptr), 0);
  std::u16string chosen = Path("chosen.qvproject");
  qvtest::ui::QueueFileDialogAnswer(chosen);
  EXPECT_EQ(app()->SaveProject(nullptr), 1);
  EXPECT_TRUE(fs::exists(base / "chosen.qvproject"));
  EXPECT_EQ(app()->Recent().GetFirst(), chosen);
  EXPECT_EQ(frame->title, u"chosen");
}

// A project file that cannot be written is not reported as saved: the project keeps its
// name, the recent list and the status line say nothing of a save.
TEST_F(Commands, ASaveThatCannotWriteTheFileIsNotReportedAsDone) {
  std::u16string path = SavedProject("kept.qvproject");
  app()->Recent().Add(path.c_str());
  const size_t statusLines = frame->status.size();
  qvtest::ui::QueueFileDialogAnswer(Path("missing/folder/moved.qvproject"));
  EXPECT_EQ(app()->SaveProjectAs(nullptr), 0);
  EXPECT_FALSE(fs::exists(base / "missing" / "folder" / "moved.qvproject"));
  EXPECT_EQ(app()->ProjectName(), path);
  EXPECT_EQ(app()->Recent().GetFirst(), path);
  EXPECT_EQ(frame->status.size(), statusLines);
}

TEST_F(Commands, StartLoadsTheCommandLineProjectAndChecksWhenAsked) {
  std::u16string path = SavedProject("start.qvproject");
  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  profile->values[QVPROF_APPOPTIONS] = 0x403;
  std::u16string line = u"-x=\"a b\" \"" + path + u"\"";
  EXPECT_EQ(client->ProcessCommandLine(line.c_str()), S_OK);
  EXPECT_EQ(client->Start(), S_OK);
  EXPECT_EQ(frame->title, u"start");
  EXPECT_EQ(app()->ProjectName(), path);
  ASSERT_EQ(frame->busy.size(), 2u);  // one run, begun and ended
  EXPECT_TRUE(frame->busy[0]);
  EXPECT_FALSE(frame->busy[1]);
  EXPECT_TRUE(frame->enabled);
  EXPECT_FALSE(app()->IsRunning());
}

TEST_F(Commands, StartOpensTheMostRecentProjectWhenTheCommandLineNamesNone) {
  std::u16string path = SavedProject("last.qvproject");
  app()->Recent().Add(path.c_str());
  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  profile->values[QVPROF_APPOPTIONS] = 0x1;
  EXPECT_EQ(client->ProcessCommandLine(u"missing.qvproject"), S_OK);
  EXPECT_EQ(client->Start(), S_OK);
  EXPECT_EQ(app()->ProjectName(), path);
}

TEST_F(Commands, ACheckOnAWorkerEndsThroughThePoll) {
  SavedProject("worker.qvproject");
  profile->values[QVPROF_APPOPTIONS] = 0x8;
  EXPECT_EQ(client->OnCommand(nullptr, 201), S_OK);
  for (int i = 0; i < 500 && app()->IsRunning(); ++i) {
    qvtest::ui::Pump();
    Sleep(10);
  }
  EXPECT_FALSE(app()->IsRunning());
  EXPECT_EQ(client->IsBusy(), S_OK);
  EXPECT_TRUE(frame->enabled);
  ASSERT_FALSE(frame->busy.empty());
  EXPECT_FALSE(frame->busy.back());
  EXPECT_EQ(frame->status.back().rfind(u"Ready (", 0), 0u);
}

TEST_F(Commands, AppTextsStayAsTheyAreWithoutATranslator) {
  EXPECT_EQ(app()->TranslateAppText(u"Checks running"), u"Checks running");  // the frame has none
  client->SetFrameHost(nullptr);
  EXPECT_EQ(app()->TranslateAppText(u"Ready"), u"Ready");
}

TEST_F(Commands, QueryCloseLetsAnUnchangedProjectClose) { EXPECT_EQ(client->QueryClose(), S_OK); }

TEST_F(Commands, QueryCloseKeepsAChangedProjectOpenOnCancel) {
  CDispCall add(project(), u"AddFile");
  add.AddString(Path("x.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(add.Call(), S_OK);
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(client->QueryClose(), S_FALSE);
}

// The documents of the project in their order.
std::vector<std::u16string> Documents(IDispatch *project) {
  std::vector<std::u16string> out;
  CDispCall count(project, u"ImportFiles");
  INT n = 0;
  count.CallInt(&n);
  for (INT i = 0; i < n; ++i) {
    CDispCall file(project, u"ImportFiles");
    file.AddInt(i);
    String text;
    file.CallString(text);
    out.emplace_back(text.Text());
  }
  return out;
}

HRESULT DropNames(IDropTarget *target, const std::vector<std::u16string> &names) {
  IDataObject *data = qvtest::MakeObject({{CF_HDROP, qvtest::Hdrop(names)}});
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  POINTL at{};
  EXPECT_EQ(target->DragEnter(data, 0, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  HRESULT hr = target->Drop(data, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  data->Release();
  return hr;
}

TEST_F(Commands, ADroppedProjectFileAloneOpens) {
  std::u16string path = SavedProject("Dropped.qvproject");
  fs::rename(base / "Dropped.qvproject", base / "Dropped.QVPROJECT");
  path = Path("Dropped.QVPROJECT");
  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  IDropTarget *target = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  EXPECT_EQ(DropNames(target, {path}), S_OK);
  EXPECT_EQ(app()->ProjectName(), path);
  EXPECT_EQ(frame->title, u"Dropped");
  target->Release();
}

TEST_F(Commands, DroppedFoldersAddFilesBeforeSubfoldersAndSkipDotNamesAndLinks) {
  fs::path tree = base / "tree";
  fs::create_directories(tree / "sub" / "deeper");
  fs::create_directories(tree / ".hidden-folder");
  fs::create_directories(base / "elsewhere");
  std::ofstream(tree / "sub" / "b.xlf") << "b";
  std::ofstream(tree / "sub" / "deeper" / "c.xlf") << "c";
  std::ofstream(tree / "a.xlf") << "a";
  std::ofstream(tree / ".hidden") << "h";
  std::ofstream(tree / ".hidden-folder" / "h.xlf") << "h";
  std::ofstream(base / "elsewhere" / "linked.xlf") << "l";
  fs::create_directory_symlink(base / "elsewhere", tree / "link");
  std::ofstream(base / "Project.qvproject") << "<page/>";
  IDropTarget *target = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  // A project file together with a folder is added, not opened.
  EXPECT_EQ(DropNames(target, {qv::FromUtf8(tree.string()), Path("Project.qvproject")}), S_OK);
  std::vector<std::u16string> expected = {qv::FromUtf8((tree / "a.xlf").string()),
                                          qv::FromUtf8((tree / "sub" / "b.xlf").string()),
                                          qv::FromUtf8((tree / "sub" / "deeper" / "c.xlf").string()),
                                          Path("Project.qvproject")};
  EXPECT_EQ(Documents(project()), expected);
  target->Release();
}

TEST_F(Commands, DataWithoutFileNamesIsRefusedAtEntry) {
  IDropTarget *target = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  IDataObject *data = qvtest::MakeObject({});
  DWORD effect = DROPEFFECT_COPY;
  POINTL at{};
  EXPECT_EQ(target->DragEnter(data, 0, at, &effect), S_FALSE);
  EXPECT_EQ(target->DragEnter(nullptr, 0, at, &effect), E_POINTER);
  EXPECT_EQ(target->Drop(data, 0, at, nullptr), E_POINTER);
  data->Release();
  target->Release();
}

INT DocumentsInFile(const std::u16string &path) {
  IDispatch *reread = nullptr;
  if (FAILED(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&reread)))) return -1;
  CDispCall load(reread, u"Load");
  load.AddString(path.c_str());
  load.Call();
  CDispCall count(reread, u"ImportFiles");
  INT n = -1;
  count.CallInt(&n);
  reread->Release();
  return n;
}

TEST_F(Commands, AutoSaveWritesTheProjectOnItsTimerUntilTheTimeIsZero) {
  qvtest::ui::UseTestClock();
  profile->values[QVPROF_AUTOSAVETIME] = 1;
  std::u16string path = SavedProject("timed.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  auto add = [&](const char *name) {
    CDispCall call(project(), u"AddFile");
    call.AddString(Path(name).c_str()).AddInt(1031).AddInt(1033);
    EXPECT_EQ(call.Call(), S_OK);
  };
  add("later.xlf");
  qvtest::ui::AdvanceClock(60001);
  qvtest::ui::Pump();
  EXPECT_EQ(DocumentsInFile(path), 2);
  profile->values[QVPROF_AUTOSAVETIME] = 0;
  app()->SetUpProject();  // a time of 0 ends the timer
  add("unsaved.xlf");
  qvtest::ui::AdvanceClock(180000);
  qvtest::ui::Pump();
  EXPECT_EQ(DocumentsInFile(path), 2);
  qvtest::ui::UseRealClock();
}

// The list's documents as "source|target;" and its number of findings.
std::string ListDocuments(iErrorList *list) {
  std::string out;
  ULONG n = 0;
  list->GetCount(1, &n);
  for (ULONG i = 0; i < n; ++i) {
    for (LONG kind : {1, 2}) {
      WCHAR text[512] = {};
      ULONG length = sizeof(text);
      list->GetItem(kind, i, text, &length);
      out += fs::path(qv::ToUtf8(std::u16string(text))).filename().string();
      out += kind == 1 ? "|" : ";";
    }
  }
  return out;
}
ULONG FindingCount(iErrorList *list) {
  ULONG n = 0;
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  return n;
}

TEST_F(Commands, AProjectKeepsItsFindingsAndTheListHoldsEveryDocumentAfterALoad) {
  std::u16string path = SavedProject("kept.qvproject");
  CDispCall add(project(), u"AddFile");
  add.AddString(Path("quiet.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(add.Call(), S_OK);
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  std::u16string document = Path("doc.xlf");
  static_cast<IErrorList *>(list)->BeginFile(document.c_str(), nullptr, nullptr);
  list->SetFileLanguages(1031, 1033);
  for (int32_t segment : {3, 5}) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
    info.segment = segment;
    info.errorType = u"Numbers";
    info.message = u"Number missing";
    ASSERT_EQ(static_cast<IErrorList *>(list)->AddError(&info), S_OK);
  }
  list->Commit();
  // New findings alone are worth asking about; the user may keep the project open.
  CDispCall(project(), u"Save").AddString(path.c_str()).Call();  // the project itself unchanged
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(app()->AskSaveProject(), 0);
  ASSERT_EQ(app()->SaveProject(nullptr), 1);
  EXPECT_EQ(app()->AskSaveProject(), 1);  // both saved: nothing to ask

  // Another project in between, then the saved one again.
  CDispCall fresh(project(), u"New");
  ASSERT_EQ(fresh.Call(), S_OK);
  list->Clear(0);
  ASSERT_EQ(FindingCount(list), 0u);
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  EXPECT_EQ(FindingCount(list), 2u);
  // The document without findings joins through the host's project service.
  EXPECT_EQ(ListDocuments(list), "doc.xlf|;quiet.xlf|;");
  EXPECT_EQ(app()->AskSaveProject(), 1);  // just loaded: unchanged

  // A project saved without findings: the last project's findings are not its.
  ASSERT_EQ(CDispCall(project(), u"New").Call(), S_OK);
  CDispCall other(project(), u"AddFile");
  other.AddString(Path("other.xlf").c_str()).AddInt(1031).AddInt(1033);
  ASSERT_EQ(other.Call(), S_OK);
  CDispCall save(project(), u"Save");
  save.AddString(Path("plain.qvproject").c_str());
  ASSERT_EQ(save.Call(), S_OK);
  ASSERT_EQ(app()->LoadProject(nullptr, Path("plain.qvproject").c_str(), false, true), S_OK);
  EXPECT_EQ(FindingCount(list), 0u);
  EXPECT_EQ(ListDocuments(list), "other.xlf|;");
}

// A check whose class query runs out of memory, as an allocation of the error list's save
// may: the list cannot be written whole.
class ClasslessCheck final : public bUnk, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IPersist)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IPersist *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *) override { throw std::bad_alloc(); }
};

std::string FileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The findings are part of the project file: when they cannot be written, neither save
// writes the project.
TEST_F(Commands, AProjectWhoseFindingsCannotBeWrittenIsNotSaved) {
  std::u16string path = SavedProject("findings.qvproject");
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  list->SetNoUI(true);
  auto add = [&](int32_t segment, IUnknown *plugIn) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_MESSAGE | (plugIn ? uint32_t{ERRINFO_PLUGIN} : 0u);
    info.segment = segment;
    info.message = u"Number missing";
    info.plugIn = plugIn;
    ASSERT_EQ(static_cast<IErrorList *>(list)->AddError(&info), S_OK);
  };
  static_cast<IErrorList *>(list)->BeginFile(Path("doc.xlf").c_str(), nullptr, nullptr);
  add(3, nullptr);
  list->Commit();
  ASSERT_EQ(app()->SaveProject(nullptr), 1);
  const std::string saved = FileBytes(base / "findings.qvproject");
  std::string narrow = saved;  // UTF-16 of ASCII text: every other byte
  std::erase(narrow, '\0');
  ASSERT_NE(narrow.find("Seg=\"3\""), std::string::npos) << narrow;

  auto *classless = new ClasslessCheck;
  static_cast<IErrorList *>(list)->BeginFile(Path("doc.xlf").c_str(), nullptr, nullptr);
  add(5, static_cast<IPersist *>(classless));
  list->Commit();
  EXPECT_EQ(app()->SaveProject(nullptr), 0);
  EXPECT_EQ(FileBytes(base / "findings.qvproject"), saved);
  qvtest::ui::QueueFileDialogAnswer(Path("elsewhere.qvproject"));
  EXPECT_EQ(app()->SaveProjectAs(nullptr), 0);
  EXPECT_FALSE(fs::exists(base / "elsewhere.qvproject"));
  EXPECT_EQ(app()->ProjectName(), path);
  list->Clear(0);
  classless->Release();
}

// Findings whose project file could not be written still count as changed: the next
// ask-save step offers them instead of letting them go.
TEST_F(Commands, FindingsOfAFailedSaveAreStillOfferedForSaving) {
  SavedProject("unsaved.qvproject");
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  list->SetNoUI(true);
  static_cast<IErrorList *>(list)->BeginFile(Path("doc.xlf").c_str(), nullptr, nullptr);
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_MESSAGE;
  info.segment = 4;
  info.message = u"Number missing";
  ASSERT_EQ(static_cast<IErrorList *>(list)->AddError(&info), S_OK);
  list->Commit();
  qvtest::ui::QueueFileDialogAnswer(Path("missing/folder/moved.qvproject"));
  ASSERT_EQ(app()->SaveProjectAs(nullptr), 0);
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(app()->AskSaveProject(), 0);  // asked, and the user kept the project open
  qvtest::ui::ClearMessageBoxAnswers();
  list->Clear(0);
}

TEST_F(Commands, DecisionsOnFindingsOutliveTheNextRun) {
  profile->values[QVPROF_STATEOPTIONS] = QVSTATE_MAYCHANGE;
  TestCheck *check = new TestCheck(false, Path("doc.xlf"));
  AddToPlugInTree(client, static_cast<IPlugIn *>(check));
  SavedProject("decide.qvproject");
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  // The check's finding is the only one that carries a plug-in.
  auto ofTheCheck = [&] {
    std::vector<LONG> states;
    for (ULONG i = 0; i < FindingCount(list); ++i) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      LONG state = -1;
      list->GetState(i, &state);
      if (static_cast<IErrorListReport *>(list)->GetError(i, &info) == S_OK && info.segment == 7) states.push_back(state);
    }
    return states;
  };
  ASSERT_EQ(app()->StartCheck(nullptr, true), 1);
  ASSERT_EQ(ofTheCheck(), std::vector<LONG>{0});
  for (ULONG i = 0; i < FindingCount(list); ++i) list->ChangeState(static_cast<LONG>(i), 2);
  ASSERT_EQ(ofTheCheck(), std::vector<LONG>{2});
  ASSERT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(check->runs, 2);
  EXPECT_EQ(ofTheCheck(), std::vector<LONG>{2});  // found anew, with the user's decision
  check->Release();
}

// The run's own findings (a document no filter reads, a check without results) carry no
// plug-in; a new run reports them again, so it must not find the last run's still there.
TEST_F(Commands, ARunsOwnFindingsAreNotRepeatedByTheNextRun) {
  TestCheck *check = new TestCheck(false, Path("doc.xlf"));
  AddToPlugInTree(client, static_cast<IPlugIn *>(check));
  SavedProject("again.qvproject");
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(app()->StartCheck(nullptr, true), 1);
  ULONG first = FindingCount(list);
  ULONG withoutPlugIn = 0;
  for (ULONG i = 0; i < first; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    if (static_cast<IErrorListReport *>(list)->GetError(i, &info) == S_OK && !info.plugIn) ++withoutPlugIn;
  }
  ASSERT_GT(withoutPlugIn, 0u);
  ASSERT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(FindingCount(list), first);
  ASSERT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(FindingCount(list), first);
  check->Release();
}

TEST_F(Commands, TheErrorListFindsTheProjectsDocumentsThroughTheHost) {
  SavedProject("hosted.qvproject");
  IUnknown *connector = app()->Connector();
  IHostDepends *host = nullptr;
  ASSERT_EQ(connector->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  IUnknown *settings = nullptr;
  ASSERT_EQ(host->QueryHostInterface(IID_IPluginSettings, reinterpret_cast<void **>(&settings)), S_OK);
  IEnumProjectFiles *files = nullptr;
  ASSERT_EQ(QueryHostDependsInterface(settings, IID_IEnumProjectFiles, reinterpret_cast<void **>(&files)), S_OK);
  LONG index = -1;
  EXPECT_EQ(files->FindFile(Path("doc.xlf").c_str(), 0, &index), S_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(files->FindFile(Path("other.xlf").c_str(), 0, &index), E_FAIL);
  IUnknown *projectService = nullptr;
  EXPECT_EQ(host->QueryHostInterface(IID_IQVProject, reinterpret_cast<void **>(&projectService)), S_OK);
  if (projectService) projectService->Release();
  files->Release();
  settings->Release();
  host->Release();
}


// The bars show the page lists: page list B on the plug-in bar when the frame has one,
// else behind page list A on the options bar; the table view shows the error list.
TEST_F(Commands, AttachingAFrameHandsTheTableAndTheBarsTheirParts) {
  FakePage *page = new FakePage;
  ASSERT_EQ(app()->SetSecondPage(UnkOf(page)), S_OK);
  FakeTable *table = new FakeTable;
  FakeBar *options = new FakeBar, *plugins = new FakeBar;
  FakeFrame *full = new FakeFrame;
  full->table = table;
  full->options = options;
  full->plugins = plugins;
  ASSERT_EQ(client->SetFrameHost(static_cast<IFrameHost *>(full)), S_OK);
  EXPECT_EQ(table->style, 7u);  // view style 3 with the automatic widths the list asks for
  EXPECT_TRUE(table->data);
  EXPECT_EQ(plugins->pages, std::vector<IUnknown *>{UnkOf(page)});
  EXPECT_TRUE(options->pages.empty());
  EXPECT_EQ(page->deactivated, 0);

  // Without a plug-in bar the second page stands on the options bar.
  full->plugins = nullptr;
  app()->RebuildBars(true);
  EXPECT_EQ(options->pages, std::vector<IUnknown *>{UnkOf(page)});
  EXPECT_EQ(page->deactivated, 1);  // re-created: the bar builds the page's window anew

  // Leaving the frame empties its bars and its table view.
  full->plugins = plugins;
  ASSERT_EQ(client->SetFrameHost(static_cast<IFrameHost *>(frame)), S_OK);
  EXPECT_TRUE(options->pages.empty());
  EXPECT_TRUE(plugins->pages.empty());
  EXPECT_FALSE(table->data);
  EXPECT_FALSE(table->events);
  for (IUnknown *part : {UnkOf(full), UnkOf(table), UnkOf(options), UnkOf(plugins)}) part->Release();
  page->Release();
}

TEST_F(Commands, ARunAppliesThePagesAndStartsWithEmptyPageLists) {
  SavedProject("pages.qvproject");
  FakeBar *options = new FakeBar;
  frame->options = options;
  FakePage *page = new FakePage;
  ASSERT_EQ(app()->SetSinglePage(UnkOf(page), true), S_OK);
  EXPECT_EQ(options->pages, std::vector<IUnknown *>{UnkOf(page)});
  EXPECT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(page->applied, 1);
  EXPECT_EQ(app()->ExtraPageCount(), 0u);
  EXPECT_TRUE(options->pages.empty());
  EXPECT_EQ(app()->RemoveSinglePage(), S_FALSE);  // its index went with the lists
  frame->options = nullptr;
  options->Release();
  page->Release();
}

class WorkerGrace : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    check = new TestCheck(true, u"");
    AddToPlugInTree(client, static_cast<IPlugIn *>(check));
    app()->SetWorkerGrace(20);
    // Without a progress window the status texts stay on the frame's status bar.
    ASSERT_EQ(CDispProperty(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"NoUI").PutInt(1), S_OK);
    profile->values[QVPROF_APPOPTIONS] = 0x8;  // runs from the menu go to a worker
    SavedProject("grace.qvproject");
    ASSERT_EQ(client->OnCommand(nullptr, 201), S_OK);
    ASSERT_EQ(WaitForSingleObject(check->entered, 20000), WAIT_OBJECT_0);
  }
  void TearDown() override {
    SetEvent(check->go);
    Commands::TearDown();
    check->Release();
  }
  // Lets the blocked run go; the next start waits for its worker as long as it takes.
  void LetTheRunEnd() {
    SetEvent(check->go);
    app()->SetWorkerGrace(INFINITE);
  }

  TestCheck *check = nullptr;
};

TEST_F(WorkerGrace, AnActiveRunIsNotStartedOver) {
  EXPECT_TRUE(app()->IsRunning());
  EXPECT_EQ(app()->StartCheck(nullptr, true), 0);
  EXPECT_EQ(check->runs, 1);
  EXPECT_EQ(client->IsBusy(), S_FALSE);
}

TEST_F(WorkerGrace, TheSegmentViewsServicesWaitForTheRun) {
  IApplicationSelf *self = app();
  SEGMENT_DATA segment{};
  segment.size = sizeof(segment);
  ERROR_INFO info{};
  info.size = sizeof(info);
  IUnknown *plugIn = static_cast<IPlugIn *>(check);
  IParseTable *language = nullptr;
  void *suggest = nullptr;
  EXPECT_EQ(self->GetLanguageObject(1033, nullptr, nullptr, &language), E_PENDING);
  EXPECT_EQ(self->CheckOneSegment(nullptr, nullptr, nullptr, plugIn, &segment, &info), E_PENDING);
  EXPECT_EQ(self->GetSuggestions(nullptr, nullptr, nullptr, plugIn, &segment, &info, IID_IEnumSuggest, &suggest),
            E_PENDING);
  EXPECT_EQ(language, nullptr);
  EXPECT_EQ(suggest, nullptr);
}

TEST_F(WorkerGrace, ACancelledWorkerThatDoesNotEndKeepsTheDriverAndTheList) {
  qvtest::ui::QueueMessageBoxAnswer(IDYES);  // "Terminate check(s)?"
  EXPECT_EQ(client->QueryClose(), S_FALSE);
  frame->status.clear();
  EXPECT_EQ(app()->StartCheck(nullptr, true), 0);  // the worker did not end within its grace
  EXPECT_EQ(check->runs, 1);
  ASSERT_FALSE(frame->status.empty());
  EXPECT_EQ(frame->status.back(), CoreTexts().GetString(IDS_CHECKS_RUNNING, u"Checks running"));
  EXPECT_TRUE(app()->IsRunning());
  EXPECT_EQ(client->IsBusy(), S_FALSE);  // still waited for, never abandoned
  // Once it has ended, the next start does the last run's end processing and runs.
  LetTheRunEnd();
  EXPECT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(check->runs, 2);
  EXPECT_FALSE(app()->IsRunning());
  EXPECT_EQ(client->IsBusy(), S_OK);
}

TEST_F(WorkerGrace, ShutDownWaitsForTheWorkerBeyondTheGrace) {
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(client->QueryClose(), S_FALSE);
  std::thread later([this] {
    Sleep(200);
    SetEvent(check->go);
  });
  client->SetFrameHost(nullptr);
  client->Release();
  client = nullptr;  // shut down: the worker has ended before this returned
  EXPECT_TRUE(check->finished);
  later.join();
  // The fixture's own tear-down has nothing left to release.
  ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
}

}  // namespace

// The state commands ask the list's selection how many of its entries may change and set
// the state through it.
TEST_F(Commands, StateCommandsFollowTheSelectionOfTheList) {
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
  info.errorType = u"Numbers";
  info.message = u"Number missing";
  ASSERT_EQ(static_cast<IErrorList *>(list)->AddError(&info), S_OK);
  list->Commit();
  list->RebuildTable();
  EXPECT_FALSE(State(206).first & iCmdStateHere::kEnabled);  // nothing selected
  const unsigned row = 0;
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, &row, 1);
  EXPECT_TRUE(State(206).first & iCmdStateHere::kEnabled);
  EXPECT_EQ(client->OnCommand(nullptr, 206), S_OK);
  EXPECT_EQ(list->Entry(0)->state, ErrorState::NoError);
  EXPECT_TRUE(State(206).first & iCmdStateHere::kRadio);
  EXPECT_FALSE(State(207).first & iCmdStateHere::kRadio);
}

namespace {
// The plug-in object of a module loaded by name.
IPlugIn *ModulePlugIn(const WCHAR *name) {
  HMODULE module = LoadLibraryW(name);
  auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IPlugIn *plugin = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)))) return nullptr;
  return plugin;
}
}  // namespace

// The user-defined errors command: disabled without a current finding; with one, and the
// plug-in that makes annotation pages in the tree, enabled, and it opens that plug-in's
// page over the finding's segment in the modal page frame.
TEST_F(Commands, UserDefinedErrorsOpensTheAnnotationPageOfTheCurrentFinding) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  IPlugIn *annotations = ModulePlugIn(u"QVCustomErrorCheck.dll");
  ASSERT_TRUE(annotations);
  AddToPlugInTree(client, annotations);
  EXPECT_FALSE(State(214).first & iCmdStateHere::kEnabled);  // no current finding

  IPlugIn *tmx = ModulePlugIn(u"QVTmxFilter.dll");
  ASSERT_TRUE(tmx);
  IUnknown *filter = nullptr;
  ASSERT_EQ(tmx->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  iErrorList *list = ErrorListOf(app()->ErrorList());
  ASSERT_NE(list, nullptr);
  std::u16string document = qv::FromUtf8(QV_TEST_DATA "/PruefPlugins/QVCustomErrorCheck/annotated.tmx");
  static_cast<IErrorList *>(list)->BeginFile(document.c_str(), nullptr, filter);
  list->SetFileLanguages(1033, 1031);
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
  info.segment = 1;
  info.errorType = u"Numbers";
  info.message = u"Number missing";
  ASSERT_EQ(static_cast<IErrorList *>(list)->AddError(&info), S_OK);
  list->Commit();
  list->RebuildTable();
  const unsigned row = 0;
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, &row, 1);
  auto [flags, text] = State(214);
  EXPECT_TRUE(flags & iCmdStateHere::kEnabled);
  EXPECT_EQ(text, std::u16string(CoreTexts().GetString(1537)));

  // The page opens modally; the step inside its loop reads it and cancels it.
  static std::u16string title, shown;
  title.clear();
  shown.clear();
  SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND frame = GetActiveWindow();
    WCHAR buffer[128] = {};
    GetWindowTextW(frame, buffer, 128);
    title = buffer;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (HWND edit = GetDlgItem(child, 105)) {
        GetWindowTextW(edit, buffer, 128);
        shown = buffer;
      }
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(client->OnCommand(nullptr, 214), S_FALSE);  // cancelled: nothing changed
  EXPECT_EQ(title, u"Add new error");
  EXPECT_EQ(qv::ToUtf8(shown), "\xC3\x96" "ffnen Sie die Datei jetzt gleich.");
  filter->Release();
  tmx->Release();
  annotations->Release();
  OleUninitialize();
}
