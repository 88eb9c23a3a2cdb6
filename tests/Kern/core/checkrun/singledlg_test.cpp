// The single check dialog run modally over a two-document project and driven by steps on a
// thread timer: which pages it shows for none, one and two single checks, the filter bar on
// the result page, the result codes of its buttons, the error list's selection commands, and
// Cancel, closing and the accept buttons while the result page's run is still going.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/plugin.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "errlist.h"
#include "objects/node.h"
#include "plugins.h"
#include "runfixture.h"
#include "settings/singledlg.h"
#include "settings/singleparts.h"
#include "singleresult.h"
#include "support/testcheck.h"
#include "support/test_env.h"
#include "user/golden.h"

using namespace runtest;

namespace {

// A single check that reports every segment with its number as the error type and the
// check's tag as the message.
class CTaggedCheck : public bUnk, public qvtest::bTestCheck, public ISingleProcessSegments {
 public:
  explicit CTaggedCheck(std::u16string tag) : tag(std::move(tag)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else if (IsEqualGuid(riid, IID_ISingleProcessSegments)) *ppv = static_cast<ISingleProcessSegments *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetMode(LONG *mode) override { return mode ? (*mode = 0, S_OK) : E_POINTER; }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    if (!list) return S_OK;
    const std::string n = std::to_string(data->index);
    const std::u16string number(n.begin(), n.end());
    const std::u16string value = tag + number;
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN;
    info.segment = static_cast<int32_t>(data->index);
    info.errorType = number.c_str();
    info.message = value.c_str();
    info.value = value.c_str();
    info.plugIn = static_cast<IPlugIn *>(this);
    list->AddError(&info);
    return S_OK;
  }
  std::u16string tag;
};

// A tagged check that stops at every segment until the test lets it go (an event). While it
// waits it pumps the thread's messages, as a check that calls into other windows or objects
// does, so the dialog's buttons work during the run; a blocking one does not, so whatever the
// user does meanwhile waits in the queue until the run is over. It gives up after a few
// seconds, so a test that never lets it go fails instead of hanging.
class CHeldCheck final : public CTaggedCheck {
 public:
  explicit CHeldCheck(bool pumps = true) : CTaggedCheck(u"Held"), pumps(pumps) {
    go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~CHeldCheck() override { CloseHandle(go); }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return ++runs, S_OK; }
  HRESULT EndRun(IProgress *) override { return ++ended, S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    CTaggedCheck::ProcessSegment(data);
    ++reached;
    if (free) return S_OK;
    waiting = true;
    if (!pumps) {
      gaveUp = WaitForSingleObject(go, 5000) != WAIT_OBJECT_0;
      waiting = false;
      return S_OK;
    }
    const DWORD until = GetTickCount() + 5000;
    for (;;) {
      const DWORD now = GetTickCount();
      if (now >= until) {
        gaveUp = true;
        break;
      }
      const DWORD woke = MsgWaitForMultipleObjects(1, &go, FALSE, until - now, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0) break;
      MSG msg{};
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    waiting = false;
    return S_OK;
  }
  // Every segment from now on goes through at once.
  void LetGo() {
    free = true;
    SetEvent(go);
  }

  const bool pumps;
  HANDLE go = nullptr;
  std::atomic<bool> free{false};
  std::atomic<bool> waiting{false};
  bool gaveUp = false;
  int reached = 0;
  int runs = 0;
  int ended = 0;
};

// The plug-ins handed to the dialog: each item answers what it is asked for or is skipped.
class CItems final : public bUnk, public IEnumProcessSegments {
 public:
  explicit CItems(std::vector<IUnknown *> items) : items(std::move(items)) {
    for (IUnknown *item : this->items) item->AddRef();
  }
  ~CItems() override {
    for (IUnknown *item : items) item->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IEnumProcessSegments)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IEnumProcessSegments *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    while (at < items.size())
      if (SUCCEEDED(items[at++]->QueryInterface(riid, out))) {
        if (fetched) *fetched = 1;
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return at = 0, S_OK; }
  HRESULT Clone(IEnumProcessSegments **) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown *> items;
  size_t at = 0;
};

// Steps run one per tick of a thread timer inside the modal loop once the dialog is shown with a
// page, never inside another step (the result page's run pumps messages); a run whose steps
// did not end it is cancelled.
std::vector<std::function<void()>> g_steps;
size_t g_next = 0;
bool g_forced = false;
bool g_inStep = false;
int g_idleTicks = 0;
iDlgSingleProcess *g_dialog = nullptr;
// When the next step may run; Settled when not set.
std::function<bool()> g_ready;
// A page is shown, and the result page's run is over: its findings fill the filter list.
bool Settled(iDlgSingleProcess *dialog) {
  int i = dialog->CurrentIndex();
  if (i < 0 || static_cast<UINT>(i) >= dialog->Pages().Count()) return false;
  if (dialog->Pages()[static_cast<UINT>(i)].page != static_cast<IPropertyPage *>(dialog->ResultPage())) return true;
  HWND list = dialog->FilterBar() ? GetDlgItem(dialog->FilterBar(), iDlgSingleProcess::kFilterList) : nullptr;
  return list && SendMessageW(list, CB_GETCOUNT, 0, 0) > 0;
}
void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
  HWND window = g_dialog ? g_dialog->GetHwnd() : nullptr;
  if (g_inStep || !window || !IsWindowVisible(window) || !(g_ready ? g_ready() : Settled(g_dialog))) return;
  if (g_next >= g_steps.size()) {
    // The dialog ends once its loop turns again, which a closing page may delay.
    if (++g_idleTicks < 20) return;
    KillTimer(nullptr, id);
    if (window && IsWindow(window)) {
      g_forced = true;
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return;
  }
  g_inStep = true;
  g_steps[g_next++]();
  g_inStep = false;
}

IPropertyPage *PageOf(iPageSingleResult *page) { return static_cast<IPropertyPage *>(page); }
IPropertyPage *PageOf(iPageCheckSingle *page) { return static_cast<IPropertyPage *>(page); }

class SingleDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BindCoreTexts();
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    CoInitialize(nullptr);
  }
  static void TearDownTestSuite() { CoUninitialize(); }
  void SetUp() override {
    languages = LanguageModule();
    ASSERT_NE(languages, nullptr);
    filter = XliffFilter();
    ASSERT_NE(filter, nullptr);
    project = new CProject;
    project->docs.push_back(DOC{WriteXliff("dialog-one.xlf", 3)});
    project->docs.push_back(DOC{WriteXliff("dialog-two.xlf", 3)});
    holder = new ListHolder(languages);
    first = new CTaggedCheck(u"Alpha");
    second = new CTaggedCheck(u"Beta");
  }
  void TearDown() override {
    first->Release();
    second->Release();
    delete holder;
    project->Release();
    filter->Release();
    languages->Release();
  }
  // A dialog over the checks (and the XLIFF filter), run with the steps; its end code. The
  // plug-ins come as an enumerator, or as a plug-in collection as the application hands them.
  int Run(std::vector<IUnknown *> checks, std::vector<std::function<void()>> steps, bool asCollection = false) {
    dialog = new iDlgSingleProcess;
    static_cast<IHostDepends *>(static_cast<bDlgSettings *>(dialog))->SetHost(holder->host);
    checks.push_back(filter);
    if (asCollection) {
      IPlugInCollection *collection = nullptr;
      EXPECT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
      if (!collection) return -1;
      for (IUnknown *item : checks) EXPECT_EQ(collection->AddPlugIn(item, nullptr), S_OK);
      EXPECT_EQ(dialog->SetSinglePlugins(collection), S_OK);
      collection->Release();
    } else {
      auto *items = new CItems(checks);
      EXPECT_EQ(dialog->SetSinglePlugins(static_cast<IEnumProcessSegments *>(items)), S_OK);
      items->Release();
    }
    dialog->SetProject(project);
    g_steps = std::move(steps);
    g_next = 0;
    g_idleTicks = 0;
    g_forced = false;
    g_dialog = dialog;
    g_ready = std::move(readyWhen);
    readyWhen = nullptr;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, RunStep);
    int code = dialog->DoModal(nullptr);
    KillTimer(nullptr, timer);
    g_ready = nullptr;
    EXPECT_EQ(g_next, g_steps.size()) << "not every step ran";
    EXPECT_FALSE(g_forced) << "the steps did not end the dialog";
    return code;
  }
  void Finish() {
    dialog->SetProject(nullptr);
    static_cast<IHostDepends *>(static_cast<bDlgSettings *>(dialog))->SetHost(nullptr);
    dialog->Release();
    dialog = nullptr;
    g_dialog = nullptr;
  }
  IPropertyPage *Shown() {
    int i = dialog->CurrentIndex();
    return i >= 0 && static_cast<UINT>(i) < dialog->Pages().Count() ? dialog->Pages()[static_cast<UINT>(i)].page
                                                                      : nullptr;
  }
  HWND Button(UINT id) { return GetDlgItem(dialog->ButtonBar(), static_cast<int>(id)); }
  // The bar's command for a button, as its click reports it.
  void Press(UINT id) {
    HWND button = Button(id);
    ASSERT_NE(button, nullptr) << id;
    SendMessageW(dialog->ButtonBar(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  bool FilterBarShown() { return dialog->FilterBar() && IsWindowVisible(dialog->FilterBar()); }
  // Next as the bar's click reports it, queued: the result page's run starts in the modal loop
  // and not inside a step.
  void PostNext() {
    PostMessageW(dialog->GetHwnd(), WM_COMMAND, MAKEWPARAM(kSettingsNext, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Button(kSettingsNext)));
  }

  // When the next step of Run may run (a page settled when not set).
  std::function<bool()> readyWhen;

  IUnknown *languages = nullptr;
  IImportFilter *filter = nullptr;
  CProject *project = nullptr;
  ListHolder *holder = nullptr;
  CTaggedCheck *first = nullptr;
  CTaggedCheck *second = nullptr;
  iDlgSingleProcess *dialog = nullptr;
};

TEST_F(SingleDialog, TwoChecksStartOnTheChooserThenTheResultPageWithItsFilterBar) {
  int code = Run({static_cast<IPlugIn *>(first), static_cast<IPlugIn *>(second)},
                 {[&] {
                    EXPECT_EQ(dialog->CheckCount(), 2u);
                    EXPECT_EQ(Shown(), PageOf(dialog->ChooserPage()));
                    EXPECT_FALSE(FilterBarShown());
                    EXPECT_FALSE(IsWindowEnabled(Button(kSettingsHelp)));
                    usertest::ExpectMatchesGolden(dialog->GetHwnd(), "single_dialog_chooser");
                    Press(kSettingsNext);
                  },
                  [&] {
                    EXPECT_EQ(Shown(), PageOf(dialog->ResultPage()));
                    EXPECT_TRUE(FilterBarShown());
                    EXPECT_FALSE(IsWindowEnabled(Button(kSettingsHelp)));
                    usertest::ExpectMatchesGolden(dialog->GetHwnd(), "single_dialog_result");
                    Press(iDlgSingleProcess::kAcceptAll);
                  }});
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog->ResultCode(), 15u);
  IUnknown *table = nullptr;
  DWORD result = 0;
  EXPECT_EQ(dialog->GetResult(&table, &result), S_OK);
  EXPECT_NE(table, nullptr);
  EXPECT_EQ(result, 15u);
  if (table) table->Release();
  Finish();
}

// The checks and the import filters arrive whether the plug-ins come as an enumerator or as
// the plug-in collection the application's command hands over.
TEST_F(SingleDialog, ChecksAndDocumentFiltersArriveFromAnEnumeratorOrACollection) {
  for (bool asCollection : {false, true}) {
    int code = Run({static_cast<IPlugIn *>(first), static_cast<IPlugIn *>(second)},
                   {[&] {
                      EXPECT_EQ(dialog->CheckCount(), 2u) << asCollection;
                      EXPECT_EQ(Shown(), PageOf(dialog->ChooserPage())) << asCollection;
                      Press(kSettingsNext);
                    },
                    [&] {
                      ASSERT_EQ(Shown(), PageOf(dialog->ResultPage())) << asCollection;
                      iErrorList *errors = ErrorListOf(dialog->ResultPage()->List());
                      ASSERT_NE(errors, nullptr);
                      EXPECT_EQ(errors->RowCount(), 6u) << asCollection;  // three segments of each document
                      Press(IDCANCEL);
                    }},
                   asCollection);
    EXPECT_EQ(code, IDCANCEL) << asCollection;
    Finish();
  }
}

TEST_F(SingleDialog, OneCheckHasNoChooserAndNoneOnlyTheResultPage) {
  for (size_t n : {1u, 0u}) {
    std::vector<IUnknown *> checks;
    if (n) checks.push_back(static_cast<IPlugIn *>(first));
    int code = Run(checks, {[&] {
                     EXPECT_EQ(dialog->CheckCount(), n);
                     EXPECT_EQ(dialog->Pages().Count(), 1u) << n;
                     EXPECT_EQ(Shown(), PageOf(dialog->ResultPage())) << n;
                     EXPECT_TRUE(FilterBarShown()) << n;
                     EXPECT_TRUE(IsWindowEnabled(Button(IDCANCEL))) << n;
                     EXPECT_TRUE(IsWindowVisible(Button(IDCANCEL))) << n;
                     Press(IDCANCEL);
                   }});
    EXPECT_EQ(code, IDCANCEL) << n;
    EXPECT_EQ(dialog->ResultCode(), 0u) << n;
    Finish();
  }
}

// With one check the result page is the first page: its check runs once when the dialog
// starts, and the page list rebuilt after the dialog is shown (as a page asks through its
// site) keeps the shown result page and its findings instead of running the check again.
TEST_F(SingleDialog, ResultPageAsFirstPageRunsItsCheckOnce) {
  for (bool rebuilt : {false, true}) {
    auto *held = new CHeldCheck;
    held->LetGo();
    int code = Run({static_cast<IPlugIn *>(held)},
                   {[&] {
                      ASSERT_EQ(Shown(), PageOf(dialog->ResultPage())) << rebuilt;
                      if (rebuilt) dialog->Site()->OnStatusChange(PROPPAGESTATUS_VALIDATE);
                    },
                    [&] {
                      EXPECT_EQ(Shown(), PageOf(dialog->ResultPage())) << rebuilt;
                      Press(IDCANCEL);
                    }});
    EXPECT_EQ(code, IDCANCEL) << rebuilt;
    EXPECT_EQ(held->runs, 1) << rebuilt;
    EXPECT_EQ(held->ended, 1) << rebuilt;
    Finish();
    held->Release();
  }
}

// The list filter keeps whole cells of column 1, the edit parts of column 2 with case.
TEST_F(SingleDialog, FilterBarNarrowsTheRowsAndClearingShowsThemAll) {
  struct Case {
    const char16_t *list;
    const char16_t *edit;
    ULONG rows;
  };
  const Case cases[] = {
      {u"", u"", 6}, {u"1", u"", 2}, {u"", u"Alpha", 6}, {u"", u"alpha", 0}, {u"", u"ha2", 2}, {u"2", u"Alpha", 2},
      {u"", u"", 6},
  };
  int code = Run({static_cast<IPlugIn *>(first)}, {[&] {
                   ASSERT_EQ(Shown(), PageOf(dialog->ResultPage()));
                   // Edit 112 is shown for user mode 2 only; the test drives it regardless.
                   HWND list = GetDlgItem(dialog->FilterBar(), iDlgSingleProcess::kFilterList);
                   HWND edit = GetDlgItem(dialog->FilterBar(), iDlgSingleProcess::kFilterEdit);
                   ShowWindow(edit, SW_SHOWNA);
                   ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 4);  // "", "1", "2", "3"
                   iErrorList *errors = ErrorListOf(dialog->ResultPage()->List());
                   ASSERT_NE(errors, nullptr);
                   ASSERT_EQ(errors->RowCount(), 6u);
                   for (const Case &c : cases) {
                     LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(c.list));
                     if (!*c.list) at = 0;
                     SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                     SetWindowTextW(edit, c.edit);
                     dialog->ApplyFilter();
                     const ULONG shown = dialog->ResultPage()->Order().Used();
                     EXPECT_EQ(shown, c.rows) << qv::ToUtf8(c.list) << "/" << qv::ToUtf8(c.edit);
                   }
                   Press(IDOK);
                 }});
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog->ResultCode(), 12u);
  Finish();
}

// "No error" and "Is error" reach the selected finding through the error list's "Selection".
TEST_F(SingleDialog, NoErrorAndIsErrorDecideTheSelectedFinding) {
  int code = Run({static_cast<IPlugIn *>(first)}, {[&] {
                   iErrorList *errors = ErrorListOf(dialog->ResultPage()->List());
                   ASSERT_NE(errors, nullptr);
                   ITreeListEvents *events = nullptr;
                   ASSERT_EQ(PageOf(dialog->ResultPage())->QueryInterface(IID_ITreeListEvents,
                                                                          reinterpret_cast<void **>(&events)),
                             S_OK);
                   const unsigned row = 0;
                   events->OnSelectionChanged(nullptr, &row, 1);
                   events->Release();
                   const LONG entry = errors->CurrentEntry();
                   ASSERT_GE(entry, 0);
                   Press(iDlgSingleProcess::kNoError);
                   EXPECT_EQ(errors->Entry(static_cast<ULONG>(entry))->state, ErrorState::NoError);
                   Press(iDlgSingleProcess::kIsError);
                   EXPECT_EQ(errors->Entry(static_cast<ULONG>(entry))->state, ErrorState::IsError);
                   Press(IDCANCEL);
                 }});
  EXPECT_EQ(code, IDCANCEL);
  Finish();
}

// The held check runs first, the tagged one beside it; the run over two documents of three
// segments stops at the first segment until a step lets it go.
constexpr int kSegments = 6;

enum Closer { kCancelButton, kCloseMessage };

// Cancel or closing while the result page's run is going: the dialog ends at once, the run
// stops at the next segment and ends cleanly (the checks' end of run, no driver left).
TEST_F(SingleDialog, CancelDuringTheRunEndsTheDialogAndStopsTheRun) {
  const struct {
    const char *name;
    Closer close;
    int code;
  } cases[] = {{"Cancel button", kCancelButton, IDCANCEL}, {"WM_CLOSE", kCloseMessage, 0}};
  for (const auto &c : cases) {
    auto *held = new CHeldCheck;
    readyWhen = [&] { return held->waiting || Settled(dialog); };
    int code = Run({static_cast<IPlugIn *>(held), static_cast<IPlugIn *>(second)},
                   {[&] {
                      ASSERT_EQ(Shown(), PageOf(dialog->ChooserPage())) << c.name;
                      PostNext();
                    },
                    [&] {
                      ASSERT_TRUE(held->waiting) << c.name;
                      EXPECT_TRUE(dialog->ResultPage()->Running()) << c.name;
                      if (c.close == kCloseMessage) PostMessageW(dialog->GetHwnd(), WM_CLOSE, 0, 0);
                      else Press(IDCANCEL);
                    },
                    [&] {
                      // The close was handled while the check still waits at its first segment.
                      EXPECT_TRUE(held->waiting) << c.name;
                      EXPECT_TRUE(dialog->DialogFlags() & DLGF_ENDED) << c.name;
                      held->LetGo();
                    }});
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(dialog->ResultCode(), 0u) << c.name;
    EXPECT_EQ(held->reached, 1) << c.name << ": the run went on after the close";
    EXPECT_EQ(held->runs, 1) << c.name;
    EXPECT_EQ(held->ended, 1) << c.name;
    EXPECT_FALSE(held->gaveUp) << c.name;
    EXPECT_FALSE(dialog->ResultPage()->Running()) << c.name;
    Finish();
    held->Release();
  }
}

// Escape or a click on Cancel while a check blocks the thread: they wait in the queue, the run
// goes to its end, and then they reach the dialog as they would have at once and end it.
TEST_F(SingleDialog, EscapeOrCancelDuringABlockingRunEndTheDialogAfterIt) {
  const struct {
    const char *name;
    bool escape;  // else a click on Cancel
  } cases[] = {{"Escape", true}, {"click on Cancel", false}};
  for (const auto &c : cases) {
    auto *held = new CHeldCheck(false);
    std::thread user;
    int code = Run({static_cast<IPlugIn *>(held), static_cast<IPlugIn *>(second)}, {[&] {
                     RECT button{};
                     GetWindowRect(Button(IDCANCEL), &button);
                     const POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
                     // The user acts while the check holds the thread, then the check goes on.
                     user = std::thread([held, at, escape = c.escape] {
                       for (int i = 0; i < 500 && !held->waiting; ++i) Sleep(10);
                       if (escape) qvtest::ui::Press(VK_ESCAPE);
                       else qvtest::ui::Click(at.x, at.y);
                       Sleep(50);
                       held->LetGo();
                     });
                     PostNext();
                   }});
    if (user.joinable()) user.join();
    EXPECT_EQ(code, IDCANCEL) << c.name;
    EXPECT_EQ(dialog->ResultCode(), 0u) << c.name;
    EXPECT_EQ(held->reached, kSegments) << c.name;
    EXPECT_EQ(held->ended, 1) << c.name;
    EXPECT_FALSE(held->gaveUp) << c.name;
    Finish();
    held->Release();
  }
}

// "Accept error" or "Accept all errors" while the run is going: the run goes to its end and
// the dialog then ends with the code and every finding in the table.
TEST_F(SingleDialog, AcceptDuringTheRunEndsTheDialogWithTheWholeRun) {
  const struct {
    UINT button;
    DWORD code;
  } cases[] = {{iDlgSingleProcess::kAcceptAll, iDlgSingleProcess::kAcceptEvery},
               {kSettingsOk, iDlgSingleProcess::kAcceptOne}};
  for (const auto &c : cases) {
    auto *held = new CHeldCheck;
    readyWhen = [&] { return held->waiting || Settled(dialog); };
    int code = Run({static_cast<IPlugIn *>(held), static_cast<IPlugIn *>(second)},
                   {[&] { PostNext(); },
                    [&] {
                      ASSERT_TRUE(held->waiting) << c.button;
                      Press(c.button);
                    },
                    [&] {
                      EXPECT_TRUE(dialog->DialogFlags() & DLGF_ENDED) << c.button;
                      held->LetGo();
                    }});
    EXPECT_EQ(code, IDOK) << c.button;
    EXPECT_EQ(dialog->ResultCode(), c.code) << c.button;
    EXPECT_EQ(held->reached, kSegments) << c.button;
    EXPECT_EQ(held->ended, 1) << c.button;
    EXPECT_FALSE(held->gaveUp) << c.button;
    IUnknown *table = nullptr;
    DWORD result = 0;
    ASSERT_EQ(dialog->GetResult(&table, &result), S_OK);
    EXPECT_EQ(result, c.code);
    iErrorList *errors = ErrorListOf(dialog->ResultPage()->List());
    ASSERT_NE(errors, nullptr);
    EXPECT_GE(errors->RowCount(), static_cast<ULONG>(kSegments)) << c.button;
    table->Release();
    Finish();
    held->Release();
  }
}

// Back and Next while the result page's run is going, as the bar's clicks report them or as
// commands posted to the dialog (the accelerators' way): Back and Next are greyed for the run,
// and the requests are not taken: the result page stays shown, its run is not started again
// inside itself and goes to its end; afterwards Back takes the user to the chooser again.
TEST_F(SingleDialog, BackAndNextDuringTheRunAreNotTaken) {
  const struct {
    const char *name;
    std::vector<UINT> commands;
    bool posted;  // else sent as the bar's click
  } cases[] = {
      {"click on Back", {kSettingsBack}, false},
      {"click on Next", {kSettingsNext}, false},
      {"clicks on Back then Next", {kSettingsBack, kSettingsNext}, false},
      {"posted Back then Next", {kSettingsBack, kSettingsNext}, true},
      {"posted Next, Back, Next", {kSettingsNext, kSettingsBack, kSettingsNext}, true},
  };
  for (const auto &c : cases) {
    auto *held = new CHeldCheck;
    readyWhen = [&] { return held->waiting || Settled(dialog); };
    int code = Run({static_cast<IPlugIn *>(held), static_cast<IPlugIn *>(second)},
                   {[&] {
                      ASSERT_EQ(Shown(), PageOf(dialog->ChooserPage())) << c.name;
                      PostNext();
                    },
                    [&] {
                      ASSERT_TRUE(held->waiting) << c.name;
                      EXPECT_EQ(Shown(), PageOf(dialog->ResultPage())) << c.name;
                      EXPECT_FALSE(IsWindowEnabled(Button(kSettingsBack))) << c.name;
                      EXPECT_FALSE(IsWindowEnabled(Button(kSettingsNext))) << c.name;
                      for (UINT id : c.commands) {
                        if (c.posted) PostMessageW(dialog->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, 1), 0);
                        else Press(id);
                      }
                    },
                    [&] {
                      // The posted commands were handled by the check's own loop meanwhile.
                      EXPECT_TRUE(held->waiting) << c.name;
                      EXPECT_TRUE(dialog->ResultPage()->Running()) << c.name;
                      EXPECT_EQ(Shown(), PageOf(dialog->ResultPage())) << c.name;
                      EXPECT_EQ(held->runs, 1) << c.name;
                      held->LetGo();
                    },
                    [&] {
                      EXPECT_FALSE(dialog->ResultPage()->Running()) << c.name;
                      EXPECT_EQ(Shown(), PageOf(dialog->ResultPage())) << c.name;
                      EXPECT_TRUE(FilterBarShown()) << c.name;
                      EXPECT_TRUE(IsWindowEnabled(Button(kSettingsBack))) << c.name;
                      EXPECT_FALSE(IsWindowEnabled(Button(kSettingsNext))) << c.name;
                      Press(kSettingsBack);
                      EXPECT_EQ(Shown(), PageOf(dialog->ChooserPage())) << c.name;
                      EXPECT_FALSE(FilterBarShown()) << c.name;
                      Press(IDCANCEL);
                    }});
    EXPECT_EQ(code, IDCANCEL) << c.name;
    EXPECT_EQ(held->runs, 1) << c.name << ": the result page ran again";
    EXPECT_EQ(held->ended, 1) << c.name;
    EXPECT_EQ(held->reached, kSegments) << c.name;
    EXPECT_FALSE(held->gaveUp) << c.name;
    Finish();
    held->Release();
  }
}

TEST(SingleFilterEdit, ShownByUserMode) {
  const struct {
    DWORD mode;
    bool shown;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {99, true}, {100, false}};
  for (const auto &c : cases) EXPECT_EQ(SingleFilterEditShown(c.mode), c.shown) << c.mode;
}

}  // namespace
