// The editor link with a test editor module registered under the editor's class, and the
// application's services for the editor and plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/frame.h>
#include <win32/oleinplace.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "interfaces/logfile.h"
#include "objects/comreg.h"
#include "objects/unk.h"
#include "support/fakeprofile.h"
#include "support/regtree.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// The log as the application writes it.
class CaptureLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    // A negative count means the text runs to its terminator; otherwise exactly that many
    // characters are taken. Null text is accepted and adds nothing.
    if (text) written.append(text, count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count));
    return S_OK;
  }
  // Searches everything written since the log was created, so a code counts as logged wherever it
  // stands in the text and however often.
  bool Has(const char16_t *code) const { return written.find(code) != std::u16string::npos; }
  std::u16string written;
};

// The tab view of the main window, as far as the editor link uses it.
class FakeTabs final : public bUnk, public ITabControl {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ITabControl)) {
      *ppv = static_cast<ITabControl *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  ~FakeTabs() override {
    if (view) view->Release();
  }
  HRESULT RemoveAll() override { return S_OK; }
  HRESULT BeginUpdate() override { return S_OK; }
  HRESULT EndUpdate() override { return S_OK; }
  // Calls are kept as readable lines, so a test can compare the whole sequence at once, order
  // included. Tab 24 at position 1 with mask 15 becomes "SetTab 24 at 1 mask 15 " followed by the
  // caption; a null caption adds nothing.
  HRESULT SetTab(const TAB_ITEM *item) override {
    calls.push_back("SetTab " + std::to_string(item->id) + " at " + std::to_string(item->position) + " mask " +
                    std::to_string(item->mask) + " " + qv::ToUtf8(item->text ? item->text : u""));
    return S_OK;
  }
  HRESULT AddTab(const TAB_ITEM *) override { return E_NOTIMPL; }
  HRESULT RemoveTab(UINT id) override {
    calls.push_back("RemoveTab " + std::to_string(id));
    return S_OK;
  }
  HRESULT SetTabHidden(UINT, DWORD) override { return S_OK; }
  HRESULT IsTabHidden(UINT, int *) override { return E_NOTIMPL; }
  HRESULT SetView(UINT id, IUnknown *object) override {
    calls.push_back("SetView " + std::to_string(id) + (object ? " object" : " none"));
    // The new object is referenced before the old one is released, in case both are the same.
    if (object) object->AddRef();
    if (view) view->Release();
    view = object;
    return S_OK;
  }
  HRESULT Reserved(UINT, IUnknown **) override { return E_FAIL; }
  HRESULT SelectTab(UINT id) override {
    calls.push_back("SelectTab " + std::to_string(id));
    return S_OK;
  }
  std::vector<std::string> calls;
  IUnknown *view = nullptr;
};

// A frame host with views (optionally without the tab view) and the window forwarding.
class ViewFrame final : public bUnk, public IViewHost, public IFrameHostWindow {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // With views switched off the interface is denied altogether. That is a different situation
    // from a view host whose GetView finds no tab view, and the tests expect a different log entry
    // for each.
    if (IsEqualGuid(riid, IID_IViewHost) && views) *ppv = static_cast<IViewHost *>(this);
    else if (IsEqualGuid(riid, IID_IFrameHostWindow)) *ppv = static_cast<IFrameHostWindow *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateView(UINT, IUnknown *, HWND, const RECT *, IUnknown **) override { return E_FAIL; }
  HRESULT RemoveView(IUnknown *) override { return S_OK; }
  HRESULT GetView(UINT id, IUnknown **view) override {
    *view = nullptr;
    // Only view 228 exists here, and only while a test has supplied the tabs; otherwise the caller
    // gets a null output and E_NOINTERFACE.
    if (id != 228 || !tabs) return E_NOINTERFACE;
    *view = static_cast<ITabControl *>(tabs);
    tabs->AddRef();
    return S_OK;
  }
  HRESULT SetLayout(UINT) override { return S_OK; }
  HRESULT SetHostWindow(IUnknown *window) override {
    // Null is recorded too, because a detached window arrives as a call with null. No reference is
    // taken, so the entries may be compared but not called.
    forwarded.push_back(window);
    return S_OK;
  }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  bool views = true;
  FakeTabs *tabs = nullptr;  // not owned
  std::vector<IUnknown *> forwarded;  // identities only
};

// Gives each test a fresh application wired to test doubles: a profile held in memory, a capturing
// log and a recording frame host. The editor itself comes from the test module through the
// registry, so the link is exercised by way of real class creation. Tests act through app() or
// client and read the outcome from three places: the editor's own members, the log and the calls
// the frame recorded.
class EditorLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so project files of different tests do not collide. The
    // name of a parameterized test contains a slash, as in "DecidesWhetherALoadGoesOn/Closed";
    // create_directories makes both levels.
    base = fs::path(qvtest::Home()) / ("link-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(base);
    RegisterEditor(true);
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    profile = new qvtest::FakeProfile;
    app()->UseProfile(profile);
    log = new CaptureLog;
    SetLog(static_cast<ILogFile *>(log));
    frame = new ViewFrame;
    // ViewFrame reaches IUnknown through several bases, so the cast has to name one of them.
    client->SetFrameHost(static_cast<IViewHost *>(frame));
    // Answers left in the queue by an earlier test in this process would otherwise be used up by
    // this one.
    qvtest::ui::ClearMessageBoxAnswers();
  }
  void TearDown() override {
    // The frame host is taken away while frame is still alive, before the fixture gives up its own
    // references.
    client->SetFrameHost(nullptr);
    client->Release();
    frame->Release();
    profile->Release();
    log->Release();
    // The registration outlives the test, so it is restored for the next one even if this test
    // removed it.
    RegisterEditor(true);
  }
  // A plain downcast without a check: it holds because client is the object CreateApplication made
  // in SetUp.
  iApplication *app() { return static_cast<iApplication *>(client); }

  static void RegisterEditor(bool on) {
    std::u16string key = ClassKeyPath(CLSID_QVEditor);
    // The helper receives a writable buffer and its full size, with 1024 characters of room behind
    // the key's own text.
    key.resize(key.size() + 1024);
    // The old key goes first in both cases, so registering starts from an absent class and
    // RegisterEditor(false) leaves none.
    RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key.data(), static_cast<int>(key.size()));
    if (on) {
      ASSERT_EQ(RegisterComClass(CLSID_QVEditor, u"QVEditor.AppWindow", QV_TEST_EDITOR_MODULE, u"Apartment"), 1);
    }
  }
  // Sets the log by the route a script would take: the name is resolved first, then the property
  // is put. The variant only borrows the object and is therefore not cleared; the fixture keeps
  // its own reference to the log.
  void SetLog(IUnknown *object) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(u"LogFile");
    auto *dispatch = static_cast<IDispatch *>(static_cast<IDispatchEx *>(app()));
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT arg;
    arg.vt = VT_UNKNOWN;
    arg.punkVal = object;
    // By the rules of IDispatch the new value of a property put is passed as a named argument with
    // this identifier, hence one argument and one name in the parameters.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &put, 1, 1};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, &result, nullptr, nullptr), S_OK);
    VariantClear(&result);
  }
  // The application's editor object, steered and read through its test members.
  INT Editor(const char16_t *member, INT set = INT32_MIN) {
    CDispCall call(app()->Editor(), member);
    // INT32_MIN stands for "no value given", so the same helper reads and writes. It could not be
    // used to set that very number.
    if (set != INT32_MIN) call.AddInt(set);
    // Remains in place if the call yields nothing, and matches none of the counts the tests
    // expect, so a failed read cannot pass for a zero.
    INT n = -99;
    call.CallInt(&n);
    return n;
  }
  std::u16string Path(const char *name) { return qv::FromUtf8((base / name).string()); }
  std::u16string Project(const char *name, const std::string &files) {
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete on disk before its path is returned.
    std::ofstream(base / name) << "<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles>" +
                                      files + "</ImportFiles></page>";
    return Path(name);
  }

  fs::path base;
  IFrameClient *client = nullptr;
  qvtest::FakeProfile *profile = nullptr;
  CaptureLog *log = nullptr;
  ViewFrame *frame = nullptr;
};

// ---- closing the editor ----

struct CloseCase {
  const char *name;
  HRESULT answer;  // of the editor's IOleObject::Close
  // Whether the application is expected to take the answer as closed, and so go on with the load.
  bool closed;
};

class EditorClose : public EditorLink, public ::testing::WithParamInterface<CloseCase> {};

// The editor is created by the CanOpen question, given its answer for Close, and then the project
// is loaded over it. A closed editor has been told to quit and has lost its host; a refusing one
// keeps both its host and its window, and the project name stays empty. The counters can be read
// afterwards because the application holds on to the same object in either case.
TEST_P(EditorClose, DecidesWhetherALoadGoesOn) {
  const CloseCase &c = GetParam();
  std::u16string path = Project("p.qvproject", "<File flags=\"1\">/d/one.xlf</File>");
  ASSERT_EQ(app()->CanEditorOpen(u"/d/one.xlf"), 1);
  ASSERT_NE(app()->Editor(), nullptr);
  EXPECT_EQ(Editor(u"Hosted"), 1);
  Editor(u"CloseResult", static_cast<INT>(c.answer));
  HRESULT loaded = app()->LoadProject(nullptr, path.c_str(), false, true);
  EXPECT_EQ(Editor(u"Closes"), 1);
  if (c.closed) {
    EXPECT_EQ(loaded, S_OK);
    EXPECT_EQ(app()->ProjectName(), path);
    EXPECT_EQ(Editor(u"Quits"), 1);
    EXPECT_EQ(Editor(u"Hosted"), 0);  // the host was taken away
  } else {
    EXPECT_EQ(loaded, S_FALSE);  // the load did not happen
    EXPECT_TRUE(app()->ProjectName().empty());
    EXPECT_EQ(Editor(u"Quits"), 0);
    EXPECT_EQ(Editor(u"Hosted"), 1);  // still the editor of this application
  }
  EXPECT_NE(app()->Editor(), nullptr);  // the object stays for a later open
}

// The decision is not simply success or failure. S_FALSE is a success code and passes, E_NOTIMPL
// is a failure code and passes all the same, while the other two failure codes stop the load.
const CloseCase kCloses[] = {
    {"Closed", S_OK, true},
    {"NotImplementedCountsAsClosed", E_NOTIMPL, true},
    {"FalseIsNoFailure", S_FALSE, true},
    {"RefusedStopsTheLoad", E_FAIL, false},
    {"CancelledSaveStopsTheLoad", static_cast<HRESULT>(0x8004000C), false},
};
INSTANTIATE_TEST_SUITE_P(Table, EditorClose, ::testing::ValuesIn(kCloses),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

// Starting a check asks the editor to close as a load does, but the refusal does not hold it up:
// StartCheck still answers 1. The editor is left running, which shows in Quits staying 0.
TEST_F(EditorLink, ACheckStartGoesOnWhenTheEditorRefusesToClose) {
  ASSERT_EQ(app()->CanEditorOpen(u"a.xlf"), 1);
  Editor(u"CloseResult", static_cast<INT>(E_FAIL));
  EXPECT_EQ(app()->StartCheck(nullptr, true), 1);
  EXPECT_EQ(Editor(u"Closes"), 1);
  EXPECT_EQ(Editor(u"Quits"), 0);
}

TEST_F(EditorLink, WithoutTheEditorModuleNothingIsMadeAndTheLogSaysSo) {
  // The modules of bin/ register themselves once per process when a class is missing; bin/
  // holds the real editor module. That round runs first (asked for a ProgID nobody has),
  // so that the editor class stays absent once its key is gone.
  CLSID none{};
  EXPECT_NE(CLSIDFromProgID(u"Quorvix.Test.NoSuchProgID", &none), S_OK);
  RegisterEditor(false);
  EXPECT_EQ(app()->CanEditorOpen(u"a.xlf"), 0);
  EXPECT_TRUE(log->Has(u"ED93E595143A99BD78BAB770B08AD538"));
  EXPECT_EQ(app()->Editor(), nullptr);
  EXPECT_EQ(app()->IsEditorWindowOpen(), 0);
  EXPECT_EQ(app()->ToggleEditorWindow(true), E_FAIL);
  EXPECT_EQ(app()->CloseEditor(), 1);  // nothing to close
  EXPECT_EQ(app()->EnsureEditor(1), 0);
  EXPECT_EQ(app()->ShowEditorWindow(), 0);
  // Without an editor the command is disabled.
  profile->values[QVPROF_ENUMEDITOR] = 1;
  iCmdStateHere *state = new iCmdStateHere;
  client->GetCommandState(nullptr, 117, state);
  EXPECT_FALSE(state->Has(iCmdStateHere::kEnabled));
  state->Release();
  // If the key had come back during the test, the expectations above would have been met or missed
  // for another reason, so its absence is confirmed last.
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, ClassKeyPath(CLSID_QVEditor))) << "the class stayed absent";
}

TEST_F(EditorLink, CanOpenAsksTheEditorWithThePath) {
  EXPECT_EQ(app()->CanEditorOpen(u"/d/a.xlf"), 1);
  CDispCall last(app()->Editor(), u"LastCanOpen");
  String text;
  ASSERT_EQ(last.CallString(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"/d/a.xlf");
  // The editor exists by now, so the 0 is its own answer to the ending ".doc" and not a sign of a
  // missing editor.
  EXPECT_EQ(app()->CanEditorOpen(u"/d/a.doc"), 0);
  EXPECT_EQ(app()->EnsureEditor(2), 0);  // only for the editor in its own window
  EXPECT_EQ(app()->EnsureEditor(1), 1);
}

TEST_F(EditorLink, DockedWithoutTheTabViewLogsButStillMakesTheEditor) {
  // The value 2 selects the docked editor; the tests of the separate window set 1.
  profile->values[QVPROF_ENUMEDITOR] = 2;
  EXPECT_EQ(app()->CanEditorOpen(u"a.xlf"), 1);  // opening an error entry asks first
  // The frame offers IViewHost but has no tabs, so GetView fails. The missing tab is logged and
  // the call still answers 1, since the editor was made; the second code, for a missing view host,
  // must not appear.
  EXPECT_EQ(app()->ShowEditorDocked(), 1);
  EXPECT_TRUE(log->Has(u"A2801610960870BC5B9FFC5B5AF4F91B"));
  EXPECT_FALSE(log->Has(u"88D9604BD4B1C7A1A2993285E8636CE3"));
}

TEST_F(EditorLink, DockedWithoutViewsLogsTheMissingViewHost) {
  frame->views = false;
  EXPECT_EQ(app()->ShowEditorDocked(), 0);  // no editor was asked for
  EXPECT_TRUE(log->Has(u"88D9604BD4B1C7A1A2993285E8636CE3"));
}

TEST_F(EditorLink, DockedTheEditorGetsItsTabAndLosesItOnClose) {
  FakeTabs *tabs = new FakeTabs;
  frame->tabs = tabs;
  EXPECT_EQ(app()->ShowEditorDocked(), 1);
  // The caption is read from the application's own text table, so the expectation holds whatever
  // language the texts are in.
  std::string text = qv::ToUtf8(CoreTexts().GetString(1647));
  // The order matters: the tab is set up first, then receives the editor as its view, and is
  // selected last.
  EXPECT_EQ(tabs->calls,
            (std::vector<std::string>{"SetTab 24 at 1 mask 15 " + text, "SetView 24 object", "SelectTab 24"}));
  // Emptied so that the next comparison sees the calls made by closing and nothing else.
  tabs->calls.clear();
  EXPECT_EQ(app()->CloseEditor(), 1);
  EXPECT_EQ(tabs->calls, (std::vector<std::string>{"RemoveTab 24"}));
  EXPECT_EQ(Editor(u"Quits"), 1);
  // The frame does not own the tabs, so its pointer is cleared before they are released; teardown
  // still works with the frame.
  frame->tabs = nullptr;
  tabs->Release();
}

// Command 117 is a toggle: the first call opens the window, the second closes it and makes the
// editor quit. The check mark follows the window, while the command is enabled as soon as the
// editor can be had.
TEST_F(EditorLink, TheWindowOpensAndClosesThroughTheCommand) {
  profile->values[QVPROF_ENUMEDITOR] = 1;
  iCmdStateHere *state = new iCmdStateHere;
  client->GetCommandState(nullptr, 117, state);
  EXPECT_TRUE(state->Has(iCmdStateHere::kEnabled));
  EXPECT_FALSE(state->Has(iCmdStateHere::kChecked));
  EXPECT_EQ(client->OnCommand(nullptr, 117), S_OK);
  EXPECT_EQ(app()->IsEditorWindowOpen(), 1);
  // The same state object is reused, so the flags of the first query are wiped before the second.
  state->Reset();
  client->GetCommandState(nullptr, 117, state);
  EXPECT_TRUE(state->Has(iCmdStateHere::kChecked));
  state->Release();
  EXPECT_EQ(app()->ShowEditorWindow(), 1);  // already open
  EXPECT_EQ(client->OnCommand(nullptr, 117), S_OK);
  EXPECT_EQ(app()->IsEditorWindowOpen(), 0);
  EXPECT_EQ(Editor(u"Quits"), 1);
}

// The editor's window, open in a window of its own, is attached to the frame host (it takes
// the frame's keys and commands) and detached when it closes.
TEST_F(EditorLink, TheOpenWindowIsAttachedToTheFrameHostUntilItCloses) {
  profile->values[QVPROF_ENUMEDITOR] = 1;
  EXPECT_EQ(client->OnCommand(nullptr, 117), S_OK);
  ASSERT_EQ(app()->IsEditorWindowOpen(), 1);
  ASSERT_EQ(frame->forwarded.size(), 1u);
  EXPECT_NE(frame->forwarded[0], nullptr);
  EXPECT_EQ(client->OnCommand(nullptr, 117), S_OK);
  ASSERT_EQ(app()->IsEditorWindowOpen(), 0);
  ASSERT_EQ(frame->forwarded.size(), 2u);
  EXPECT_EQ(frame->forwarded[1], nullptr);
}

TEST_F(EditorLink, AWindowThatCannotBeMadeClosesTheEditor) {
  // The editor has to exist before its creation result can be preset; the window itself is not
  // made until ShowEditorWindow.
  ASSERT_EQ(app()->EnsureEditor(1), 1);
  Editor(u"CreateResult", static_cast<INT>(E_OUTOFMEMORY));
  // Queued ahead of the call, so a message box about the failure is answered without a user.
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(app()->ShowEditorWindow(), 0);
  EXPECT_EQ(Editor(u"Closes"), 1);
  EXPECT_EQ(Editor(u"Quits"), 1);
  EXPECT_EQ(app()->IsEditorWindowOpen(), 0);
}

TEST_F(EditorLink, NotifyClosesOrForwardsAndAlwaysAnswersNotImplemented) {
  ASSERT_EQ(app()->EnsureEditor(1), 1);
  IQVEditHost *editHost = static_cast<IQVEditHost *>(app());
  // The recorded entries are compared as bare pointers, so the same base is used for passing the
  // window and for the expected list.
  IUnknown *window = static_cast<IUnknown *>(static_cast<IFrameHostWindow *>(frame));
  // Code 2 forwards the window to the frame host; code 3 forwards null even though a window is
  // passed along. Code 7 changes nothing, and code 1 closes the editor. The answer is E_NOTIMPL
  // each time, so a caller cannot tell from it whether anything was done.
  EXPECT_EQ(editHost->Notify(2, window), E_NOTIMPL);
  EXPECT_EQ(editHost->Notify(3, window), E_NOTIMPL);
  EXPECT_EQ(frame->forwarded, (std::vector<IUnknown *>{window, nullptr}));
  EXPECT_EQ(editHost->Notify(7, nullptr), E_NOTIMPL);
  EXPECT_EQ(Editor(u"Quits"), 0);
  EXPECT_EQ(editHost->Notify(1, nullptr), E_NOTIMPL);
  EXPECT_EQ(Editor(u"Quits"), 1);
}

TEST_F(EditorLink, ScriptsSeeTheEditorOnlyOnceItExists) {
  auto *dispatch = static_cast<IDispatch *>(static_cast<IDispatchEx *>(app()));
  CDispCall before(dispatch, u"QVEdit");
  // Reading the property succeeds without an editor and yields VT_NULL, so a script can test for
  // it without starting one.
  ASSERT_EQ(before.CallGet(), S_OK);
  EXPECT_EQ(before.Result().vt, VT_NULL);
  EXPECT_EQ(app()->Editor(), nullptr);  // reading it made none
  ASSERT_EQ(app()->EnsureEditor(1), 1);
  CDispCall after(dispatch, u"QVEdit");
  ASSERT_EQ(after.CallGet(), S_OK);
  ASSERT_EQ(after.Result().vt, VT_DISPATCH);
  // Scripts get the very object the application holds, not a wrapper around it.
  EXPECT_EQ(after.Result().pdispVal, app()->Editor());
  // The program settings dialog is another object, never the editor.
  CDispCall settings(dispatch, u"DlgAppSettings");
  ASSERT_EQ(settings.CallGet(), S_OK);
  ASSERT_EQ(settings.Result().vt, VT_DISPATCH);
  EXPECT_NE(settings.Result().pdispVal, app()->Editor());
  EXPECT_EQ(settings.Result().pdispVal, app()->AppSettingsDispatch());
}

// ---- services for the editor ----

struct RightCase {
  const char *name;
  LONG right;
  DWORD mode;
  DWORD options;
  HRESULT expected;
};

class EditRights : public EditorLink, public ::testing::WithParamInterface<RightCase> {};

TEST_P(EditRights, IsAllowed) {
  const RightCase &c = GetParam();
  profile->values[QVPROF_USERMODE] = c.mode;
  profile->values[QVPROF_APPOPTIONS] = c.options;
  EXPECT_EQ(static_cast<IQVEditHost *>(app())->IsAllowed(c.right), c.expected);
}

// Two conditions show in the rows. Every accepted case has the bit 0x2000 in its options: 0x2401
// contains it, 0x401 does not, so mode 5 is refused there. With that bit set, right 0 is granted
// in modes 0 and 2, while right 3 is granted in modes 4, 5 and 99 and refused in 2 and 100.
const RightCase kRights[] = {
    {"MacrosOffRefuseEverything", 0, 5, 0x0, S_FALSE},
    {"MacrosOffRefuseEvenForAdmins", 3, 5, 0x401, S_FALSE},
    {"RightZeroForAnyUser", 0, 0, 0x2000, S_OK},
    {"RightZeroForModeTwo", 0, 2, 0x2000, S_OK},
    {"RightThreeForModeTwo", 3, 2, 0x2000, S_FALSE},
    {"RightThreeForModeFour", 3, 4, 0x2000, S_OK},
    {"RightThreeForModeFive", 3, 5, 0x2000, S_OK},
    {"RightThreeForModeNinetyNine", 3, 99, 0x2401, S_OK},
    {"RightThreeForModeHundred", 3, 100, 0x2000, S_FALSE},
};
INSTANTIATE_TEST_SUITE_P(Table, EditRights, ::testing::ValuesIn(kRights),
                         [](const ::testing::TestParamInfo<RightCase> &info) { return std::string(info.param.name); });

TEST_F(EditorLink, RightsAreRefusedWhenTheProfileCannotBeRead) {
  EXPECT_EQ(static_cast<IQVEditHost *>(app())->IsAllowed(0), S_FALSE);  // no options: no macros
}

TEST_F(EditorLink, ImportFilesOfAReferenceDocumentAnswerFalseButAreCopied) {
  std::u16string path = Project("docs.qvproject", "<File flags=\"1\">/d/one.xlf</File>"
                                                  "<File flags=\"3\">/d/reference.xlf</File>"
                                                  "<File flags=\"1\">/d/src.txt</File>"
                                                  "<File link=\"2\" flags=\"1\">/d/tgt.txt</File>");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  IQVEditHost *editHost = nullptr;
  IHostDepends *host = nullptr;
  // The service is fetched through the connector, the route open to a hosted editor, instead of by
  // casting the application.
  ASSERT_EQ(app()->Connector()->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  ASSERT_EQ(host->QueryHostInterface(IID_IQVEditHost, reinterpret_cast<void **>(&editHost)), S_OK);
  host->Release();
  WCHAR buffer[64];
  // Goes in as the room in characters and comes back as the number copied, so it has to be set
  // again before each call.
  ULONG length = 64;
  EXPECT_EQ(editHost->GetImportFile(0, buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer, length), u"/d/one.xlf");
  length = 64;
  // S_FALSE marks the entry with flags 3 as a reference document. It is a success code and the
  // path has been copied, so a caller testing only for failure would treat the file like any
  // other.
  EXPECT_EQ(editHost->GetImportFile(1, buffer, &length), S_FALSE);
  EXPECT_EQ(std::u16string(buffer), u"/d/reference.xlf");
  EXPECT_EQ(length, 16u);
  length = 4;  // room for four characters: copied without a terminator
  // The mark sits just behind the four characters allowed. It is still there afterwards, which
  // shows that neither text nor a terminator was written past the given length.
  buffer[4] = u'#';
  EXPECT_EQ(editHost->GetImportFile(1, buffer, &length), S_FALSE);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::u16string(buffer, 5), u"/d/r#");
  // Valid indexes run from 0 to count - 1, so count itself is the first one that must be refused.
  INT count = app()->ImportFilesCount();
  length = 64;
  EXPECT_EQ(editHost->GetImportFile(count, buffer, &length), E_INVALIDARG);
  EXPECT_EQ(editHost->GetImportFile(-1, buffer, &length), E_INVALIDARG);
  EXPECT_EQ(editHost->GetImportFile(0, nullptr, &length), E_POINTER);
  EXPECT_EQ(editHost->GetImportFile(0, buffer, nullptr), E_POINTER);

  IQVEditHostFilePairs *pairs = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IQVEditHostFilePairs, reinterpret_cast<void **>(&pairs)), S_OK);
  length = 64;
  // Index 2 is /d/src.txt, counted from zero, and the entry with link="2" is its partner. The
  // index names the source file and the answer is the target's path.
  EXPECT_EQ(pairs->GetFilePair(2, buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer, length), u"/d/tgt.txt");
  EXPECT_EQ(pairs->GetFilePair(count, buffer, &length), E_INVALIDARG);
  pairs->Release();
  editHost->Release();
}

TEST_F(EditorLink, RecentFilesGiveOneBlockAndLeaveOutputsNullPastTheEnd) {
  std::u16string path = Path("Recent.qvproject");
  app()->Recent().Add(path.c_str());
  IRecentFiles *recent = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IRecentFiles, reinterpret_cast<void **>(&recent)), S_OK);
  LONG count = -1;
  EXPECT_EQ(recent->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(recent->GetCount(nullptr), E_POINTER);
  IMalloc *allocator = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &allocator), S_OK);
  WCHAR *file = nullptr, *title = nullptr, *again = nullptr;
  ASSERT_EQ(recent->GetItem(0, allocator, &file, &title, &again), S_OK);
  EXPECT_EQ(std::u16string(file), path);
  EXPECT_EQ(again, file);
  EXPECT_EQ(std::u16string(title), u"Recent");
  // Freeing file is enough: the title lies in the same block and again is the same pointer, so
  // neither may be freed on its own.
  allocator->Free(file);
  WCHAR marker[] = u"x";
  // The outputs start out non-null, so finding them null afterwards proves that the call cleared
  // them.
  file = title = again = marker;
  // The answer past the end is a positive number, which FAILED does not catch. A caller has to
  // compare with S_OK or look at the outputs.
  EXPECT_EQ(recent->GetItem(1, allocator, &file, &title, &again), static_cast<HRESULT>(1413));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(recent->GetItem(0, nullptr, &file, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(recent->Reserved(), E_NOTIMPL);
  allocator->Release();
  recent->Release();
}

// The services are split over two objects. Those an editor needs are reached through the
// connector's QueryHostInterface, which does not offer IEditorService; the others are found by
// querying the application directly.
TEST_F(EditorLink, TheServicesAreFoundWhereTheyBelong) {
  IHostDepends *host = nullptr;
  ASSERT_EQ(app()->Connector()->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  for (const IID *iid : {&IID_IQVEditHost, &IID_IProcessFilter, &IID_IProcessProject}) {
    IUnknown *found = nullptr;
    EXPECT_EQ(host->QueryHostInterface(*iid, reinterpret_cast<void **>(&found)), S_OK);
    if (found) found->Release();
  }
  IUnknown *service = nullptr;
  EXPECT_EQ(host->QueryHostInterface(IID_IEditorService, reinterpret_cast<void **>(&service)), E_NOINTERFACE);
  host->Release();
  for (const IID *iid : {&IID_IQVEditHostFilePairs, &IID_IProcessFilterChain, &IID_IRecentFiles, &IID_IFactoryImport}) {
    IUnknown *found = nullptr;
    EXPECT_EQ(client->QueryInterface(*iid, reinterpret_cast<void **>(&found)), S_OK);
    if (found) found->Release();
  }
}

// A check plug-in that notes the run it is given.
class NotingCheck final : public bUnk, public IProcessSegments {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_FALSE; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *given, IProgress *) override {
    ++runs;
    // Kept without a reference, so after the run the pointer may be compared but not used.
    list = given;
    return S_OK;
  }
  HRESULT EndRun(IProgress *) override {
    ++ends;
    return S_OK;
  }
  int runs = 0, ends = 0;
  IErrorList *list = nullptr;  // identity only
};

TEST_F(EditorLink, OnePlugInRunsOverTheProjectIntoAListOfItsOwn) {
  std::u16string path = Project("run.qvproject", "<File flags=\"1\">/d/one.xlf</File>");
  ASSERT_EQ(app()->LoadProject(nullptr, path.c_str(), false, true), S_OK);
  CDispCall noUI(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"NoUI");
  noUI.AddInt(1);
  noUI.CallGet();  // no progress window
  NotingCheck *check = new NotingCheck;
  IProcessProject *run = nullptr;
  IHostDepends *host = nullptr;
  ASSERT_EQ(app()->Connector()->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  ASSERT_EQ(host->QueryHostInterface(IID_IProcessProject, reinterpret_cast<void **>(&run)), S_OK);
  host->Release();
  EXPECT_EQ(run->ProcessProject(static_cast<IProcessSegments *>(check)), S_OK);
  EXPECT_EQ(check->runs, 1);
  EXPECT_EQ(check->ends, 1);
  IErrorList *own = nullptr;
  // Asked for as IErrorList so that both pointers have the same interface type and can be
  // compared.
  ASSERT_EQ(app()->ErrorList()->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&own)), S_OK);
  EXPECT_NE(check->list, nullptr);
  EXPECT_NE(check->list, own);  // the application's list receives nothing of it
  own->Release();
  // A bare bUnk does not answer for IProcessSegments, so ProcessProject turns it down with
  // E_NOINTERFACE, unlike the E_POINTER it gives for null.
  bUnk *plain = new bUnk;  // no check plug-in: refused, nothing runs
  EXPECT_EQ(run->ProcessProject(plain), E_NOINTERFACE);
  plain->Release();
  run->Release();
  check->Release();
}

TEST_F(EditorLink, SegmentFiltersAnswerForNullArgumentsAndPassWithoutFilters) {
  IProcessFilter *filter = static_cast<IProcessFilter *>(app());
  SEGMENT_PROPERTIES properties{};
  SEGMENT_DATA data{};
  EXPECT_EQ(filter->SkipSegment(nullptr, &data), E_POINTER);
  EXPECT_EQ(filter->SkipSegment(&properties, nullptr), E_POINTER);
  // S_OK lets the segment through, the outcome when no filter is there to object; empty structures
  // are enough for that.
  EXPECT_EQ(filter->SkipSegment(&properties, &data), S_OK);
  EXPECT_EQ(filter->SkipSegmentRecord(nullptr), E_POINTER);
  EXPECT_EQ(filter->SkipSegmentRecord(&data), S_OK);
  EXPECT_EQ(filter->SetRunPlugins(nullptr, 0), E_NOTIMPL);
  IImportFilter *chain = nullptr;
  EXPECT_EQ(static_cast<IProcessFilterChain *>(app())->GetFilterChain(nullptr, &chain), E_POINTER);
  EXPECT_EQ(static_cast<IFactoryImport *>(app())->OpenImport(u"/d/none.xlf", nullptr, &chain), E_NOINTERFACE);
  // Still null after two failed calls, so a caller has nothing to release on these paths.
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(static_cast<IProcessProject *>(app())->ProcessProject(nullptr), E_POINTER);
}
}  // namespace
