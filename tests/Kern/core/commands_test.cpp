// The application as the frame's client: command states and their actions, project load,
// save and the ask-save step with answered dialogs, start-up with a command line, and the
// check start on this thread and on a worker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "errlist/errlist.h"
#include "project/projsettings.h"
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
  HRESULT QueryTableView(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT GetStatus(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryBar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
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
};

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
    {"NextErrorWithoutTheListMember", 212, 0, false, false, 1551},
    {"PreviousErrorWithoutTheListMember", 213, 0, false, false, 1552},
    {"CheckWithoutDocuments", 201, 0, false, false, 1527},
    {"SaveOfANeverSavedProject", 106, 0, false, false, 1541},
    {"SaveAs", 107, 0, true, false, 1540},
    {"Load", 105, 0, true, false, 1543},
    {"LoadSecondId", 65538, 0, true, false, 1543},
    {"ReportWithoutReportPlugIns", 202, 0, false, false, 1529},
    {"Exit", 101, 0, true, false, 1523},
};
INSTANTIATE_TEST_SUITE_P(Table, CommandStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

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

TEST_F(Commands, AFailedLoadChangesNothing) {
  std::u16string good = SavedProject("good.qvproject");
  ASSERT_EQ(app()->LoadProject(nullptr, good.c_str(), true, true), S_OK);
  std::u16string title = frame->title;
  std::ofstream(base / "bad.qvproject") << "not a project";
  EXPECT_NE(app()->LoadProject(nullptr, Path("bad.qvproject").c_str(), true, false), S_OK);
  EXPECT_EQ(frame->title, title);
  EXPECT_EQ(app()->ProjectName(), good);
  EXPECT_EQ(app()->Recent().GetFirst(), good);
  EXPECT_EQ(app()->Recent().Count(), 1u);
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

TEST_F(Commands, RegistrationFromTheCommandLineIsRefusedHonestly) {
  EXPECT_EQ(client->ProcessCommandLine(nullptr), S_OK);
  EXPECT_EQ(client->ProcessCommandLine(u""), S_OK);
  EXPECT_EQ(client->ProcessCommandLine(u"  \t "), S_FALSE);  // neither a file nor a switch
  EXPECT_EQ(client->ProcessCommandLine(u"one.qvproject -register"), E_NOTIMPL);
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

}  // namespace
