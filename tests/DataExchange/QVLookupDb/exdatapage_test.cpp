// The look-up source's two settings pages in-process, over a record set without a server: the
// connection edits with "reconnect!" and the flashing Connect button, the term-base box and the
// field-value job against the worker's gate, job notices through the delayed poster, and the
// condition editor's builder, check, tabs and attribute columns over a small field join.
#include <gtest/gtest.h>

#include <string>

#include <win32/com.h>
#include <win32/commctrl.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/qvtest.h>
#include <win32/treetab.h>
#include <win32/user.h>
#include <win32/wstring.h>

#include "exdatapage.h"
#include "interfaces/profile.h"
#include "lang/multilang.h"
#include "logsink.h"
#include "recordset.h"
#include "support/fakeprofile.h"
#include "texts.h"
#include "trace/trace.h"

using namespace lookuppage;

namespace {

// Host, user, no password: Apply loads nothing, so the worker runs only what a test asks for
// (and, without a factory, loads nothing for it).
constexpr const char16_t *kConnection = u"\"h\",\"1\",\"1033\",\"1031\",\"u\",\"\"";

// Fixture that gives each test its own COM apartment, log sink, record set and parent window. The
// pages are not made in SetUp: they come from MakePages in UseMode or are first asked for through
// Open, which is why TearDown checks Page1 for null. A test that needs a user mode must call
// UseMode before Open, and one that needs fields must call LoadFields before it chooses one.
class LookupPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the whole suite and never freed, because the bound texts and the dialogs are
    // still read from this module by every later test.
    static HMODULE resources = LoadLibraryW(u"QVLookupDb.dll");
    LookupTexts().Bind(resources);
  }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The sink has to exist before the record set, whose creation record carries the pointer. The
    // fixture keeps its own reference, so tests can read and clear the log while the record set
    // writes to it.
    log = new CLogSink(true);
    LOOKUP_CREATE record;
    record.connection = kConnection;
    record.log = static_cast<ILogFile *>(log);
    object = iExchangeData::Create(record);
    ASSERT_NE(object, nullptr);
    // Created without WS_VISIBLE and never shown, so the pages inside it are not visible on screen
    // either; Shown has to allow for that.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 900, 600, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (object && object->Page1()) {
      // The order matters: the pages give up their windows before the parent is destroyed, page 1
      // lets go of its host before the profile is released, and the record set goes before the log
      // it was created with. COM is closed last, once the interfaces are gone.
      static_cast<IPropertyPage *>(object->Page1())->Deactivate();
      static_cast<IPropertyPage *>(object->Page2())->Deactivate();
      object->Page1()->SetHost(nullptr);
    }
    if (parent) DestroyWindow(parent);
    if (object) object->Release();
    if (profile) profile->Release();
    log->Release();
    CoUninitialize();
  }
  // The fields of both languages, as job 1 would leave them: one of each type the page offers.
  void LoadFields() {
    // Runs the real job to its end first, so that it counts as done and cannot touch the joins
    // while they are filled. The rows are then appended under the worker's lock. The two Status
    // rows share the id 4: they are one field with two values, not two fields.
    CLookUpWorker &worker = object->Worker();
    worker.Request(CLookUpWorker::kFieldValues);
    ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    auto held = worker.Lock();
    for (int language = 0; language < 2; ++language) {
      CIndividualFieldValues &join = worker.FieldValues(language);
      join.Append({1, u"Definition", u"A mass of blood", 1});
      join.Append({2, u"Count", u"3", 2});
      join.Append({3, u"Checked", u"1", 3});
      join.Append({4, u"Status", u"approved", 5});
      join.Append({4, u"Status", u"obsolete", 5});
    }
  }
  void UseMode(DWORD mode) {
    // Takes the place of whatever profile was set before without releasing it, so a test that
    // calls this twice has to release the old one first. The mode is stored before the host is
    // set, so the page can read it from the start. Only page 1 is given the host here.
    profile = new qvtest::FakeProfile;
    profile->values[QVPROF_USERMODE] = mode;
    ASSERT_TRUE(object->MakePages());
    object->Page1()->SetHost(profile);
  }
  // Page 1 (from the record set's IPropertyPage), or page 2, shown in the parent window.
  HWND Open(bool second = false) {
    // Page 1 is reached through the record set's QueryInterface, as a property frame would do it,
    // and not through Page1. The reference is dropped before returning; the window stays until the
    // page is deactivated. A failed activation of page 1 gives a null window, which the tests
    // assert on.
    IPropertyPage *page = nullptr;
    if (object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)) != S_OK || !page) return nullptr;
    IPropertyPage *shown = second ? static_cast<IPropertyPage *>(object->Page2()) : page;
    RECT area{0, 0, 860, 560};
    HWND window = nullptr;
    if (shown->Activate(parent, &area, FALSE) == S_OK) static_cast<IOleWindow *>(object->Page1())->GetWindow(&window);
    if (second) window = object->Page2()->Window();
    page->Release();
    return window;
  }
  bExchangeDataPage *PageOf(HWND window) {
    return window == object->Page1()->Window() ? static_cast<bExchangeDataPage *>(object->Page1())
                                               : static_cast<bExchangeDataPage *>(object->Page2());
  }
  static std::u16string Text(HWND window, UINT id) { return ControlText(GetDlgItem(window, int(id))); }
  static void Type(HWND window, UINT id, const std::u16string &text) {
    HWND edit = GetDlgItem(window, int(id));
    // Selects the whole text and replaces it in one step, so the edit reports one change to the
    // page as it would for input by hand. Earlier content is overwritten, not added to, which lets
    // a test type growing prefixes of one text.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  static void ChooseField(HWND window, const WCHAR *name) {
    HWND list = GetDlgItem(window, int(kFields));
    // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand; without it the page
    // would keep the operators of the former field. A name that is not in the list gives -1, which
    // clears the selection.
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kFields, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  static void ChooseOperator(HWND window, const WCHAR *op) {
    HWND list = GetDlgItem(window, int(kOperators));
    // A null operator becomes index -1 and leaves the box without a selection. Call this after
    // ChooseField, since choosing a field fills the box anew and selects its first entry.
    const LRESULT at = op ? SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(op)) : -1;
    SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kOperators, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  static void Click(HWND window, UINT id) { SendMessageW(GetDlgItem(window, int(id)), BM_CLICK, 0, 0); }
  static bool Enabled(HWND window, UINT id) { return IsWindowEnabled(GetDlgItem(window, int(id))) != FALSE; }
  static bool Shown(HWND window, UINT id) {
    // Reads the control's own style bit. IsWindowVisible would also look at the parent windows and
    // answer no for every control here, as the test's parent is never shown.
    return (GetWindowLongPtrW(GetDlgItem(window, int(id)), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  static void SelectTab(HWND window, int index) {
    HWND tabs = GetDlgItem(window, int(kTabs));
    // TCM_SETCURSEL moves the tab without telling the parent, so the TCN_SELCHANGE that a click
    // would cause is sent separately. The page changes its condition only on that notice.
    SendMessageW(tabs, TCM_SETCURSEL, WPARAM(index), 0);
    NMHDR header{tabs, kTabs, UINT(TCN_SELCHANGE)};
    SendMessageW(window, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&header));
  }
  static bool Pushed(HWND window) {
    // The flashing is seen through the Connect button's pushed state, which the page's timer turns
    // on and off.
    return (SendMessageW(GetDlgItem(window, int(kConnect)), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  }

  CLogSink *log = nullptr;
  iExchangeData *object = nullptr;
  // Stays null unless the test calls UseMode.
  qvtest::FakeProfile *profile = nullptr;
  HWND parent = nullptr;
};

// ---- the connection part of page 1 ----

TEST_F(LookupPages, RecordSetPageInterfacesArePageOneLeadingToPageTwo) {
  IPropertyPage *page = nullptr;
  IOleWindow *window = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)), S_OK);
  // The cast picks the IPropertyPage base of the page, since a pointer to the class itself could
  // differ from the interface pointer that QueryInterface returned.
  EXPECT_EQ(static_cast<IPropertyPage *>(object->Page1()), page);
  INode *node = nullptr, *after = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  // The pages form a chain of nodes: page 1 leads to page 2, and page 2 ends it with E_FAIL. No
  // node is handed out by the two failing calls, so only the nodes that were received are released
  // below.
  ASSERT_EQ(node->GetNext(&after), S_OK);
  EXPECT_EQ(after, static_cast<INode *>(object->Page2()));
  INode *none = nullptr;
  EXPECT_EQ(after->GetNext(&none), E_FAIL);
  EXPECT_EQ(after->GetParent(&none), E_NOTIMPL);
  // The record set's own interfaces through its page.
  IExchangeDataCommand *command = nullptr;
  EXPECT_EQ(page->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  if (command) command->Release();
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Data connection settings");
  // The strings in the page info belong to the caller, so the title is compared before they are
  // freed.
  FreePropPageInfo(&info);
  after->Release();
  node->Release();
  window->Release();
  page->Release();
}

TEST_F(LookupPages, TypingInAConnectionEditAsksToReconnectAndFlashes) {
  const struct Case {
    UINT id;
    CLookUpConnection::Field field;
    const char16_t *typed;
  } cases[] = {
      {kHost, CLookUpConnection::kHost, u"server-2"},
      {kUser, CLookUpConnection::kUser, u"chris"},
      {kPassword, CLookUpConnection::kPassword, u"Pw-secret-77"},
  };
  // With the test clock, timers move only when AdvanceClock is called, so each half of a flash can
  // be looked at without sleeping. The real clock has to be put back at the end for the tests that
  // follow.
  qvtest::ui::UseTestClock();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    // The cases share one record set, and typing writes straight into its descriptor. Without this
    // reset the second case would find \"server-2\" as the host instead of \"h\".
    object->Descriptor().SetText(CLookUpConnection::kHost, u"h");
    object->Descriptor().SetText(CLookUpConnection::kUser, u"u");
    object->Descriptor().SetText(CLookUpConnection::kPassword, u"");
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    iExchangeDataPage1 *page1 = object->Page1();
    // Filled while the page opened: no reconnect, no flashing.
    EXPECT_EQ(Text(page, kHost), u"h");
    EXPECT_EQ(Text(page, kUser), u"u");
    EXPECT_EQ(Text(page, kStatus), u"");
    EXPECT_FALSE(page1->Flashing());
    // A full flash period passes before anything is typed, so a timer started by filling the edits
    // would show itself as a pushed button.
    qvtest::ui::AdvanceClock(bExchangeDataPage::kFlashMs);
    qvtest::ui::Pump();
    EXPECT_FALSE(Pushed(page));

    Type(page, c.id, c.typed);
    EXPECT_EQ(object->Descriptor().Text(c.field), c.typed);
    EXPECT_EQ(Text(page, kStatus), u"reconnect!");
    EXPECT_TRUE(page1->Flashing());
    // One period after the typing the button is pushed, and one more period releases it again, so
    // both halves of the flash are checked.
    qvtest::ui::AdvanceClock(bExchangeDataPage::kFlashMs);
    qvtest::ui::Pump();
    EXPECT_TRUE(Pushed(page));
    qvtest::ui::AdvanceClock(bExchangeDataPage::kFlashMs);
    qvtest::ui::Pump();
    EXPECT_FALSE(Pushed(page));
    // The password is a password edit and reaches neither the status nor the log.
    if (c.id == kPassword) {
      EXPECT_NE(GetWindowLongPtrW(GetDlgItem(page, int(kPassword)), GWL_STYLE) & ES_PASSWORD, 0);
      EXPECT_EQ(log->All().find(c.typed), std::u16string::npos);
    }
    static_cast<IPropertyPage *>(page1)->Deactivate();
    EXPECT_FALSE(page1->Flashing());
  }
  qvtest::ui::UseRealClock();
}

TEST_F(LookupPages, TheTermBaseBoxWaitsForTheTermBaseList) {
  CLookUpWorker &worker = object->Worker();
  // The gate is closed before the request, so the job is certain to be still waiting when Exchange
  // sets the controls. With an open gate the worker could finish first and the box would already
  // be enabled.
  worker.CloseGate();
  worker.Request(CLookUpWorker::kTermBases);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  object->Page1()->Exchange(0);
  EXPECT_FALSE(Enabled(page, kTermBase));
  worker.OpenGate();
  ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  object->Page1()->Exchange(0);
  EXPECT_TRUE(Enabled(page, kTermBase));
}

TEST_F(LookupPages, ClosingPageOneBeforeTheFieldValuesDropsTheirJob) {
  CLookUpWorker &worker = object->Worker();
  worker.CloseGate();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  // Opening the page asked for the field values; they cannot load while the gate is closed.
  EXPECT_TRUE(worker.IsPending(CLookUpWorker::kFieldValues));
  // The page has to close while the gate still holds the job back. Once the gate opens, the wait
  // ends with nothing left to do: the job has neither run nor counts as done.
  static_cast<IPropertyPage *>(object->Page1())->Deactivate();
  worker.OpenGate();
  ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kFieldValues), 0u);
  EXPECT_FALSE(worker.IsDone(CLookUpWorker::kFieldValues));
}

// A reconnect asks for the field values again while page 1 is open, and only then.
TEST_F(LookupPages, AReconnectReloadsTheFieldValuesOfAnOpenPage) {
  struct Case {
    // Whether page 1 is open when the reconnect comes. The other two members are what must hold as
    // soon as Execute returns: for an open page the job is done again with one more run, for a
    // closed page its result is dropped and no run is added.
    bool open;
    bool doneAfter;
    size_t moreRuns;
  } cases[] = {{true, true, 1}, {false, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.open ? "page open" : "page closed");
    CLookUpWorker &worker = object->Worker();
    if (c.open) {
      ASSERT_NE(Open(), nullptr);
    } else {
      // No page asks for the values here, so the test requests them itself; otherwise there would
      // be no finished job for the reconnect to undo.
      worker.Request(CLookUpWorker::kFieldValues);
    }
    ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    ASSERT_TRUE(worker.IsDone(CLookUpWorker::kFieldValues));
    // Runs are compared with this count and not with a fixed number, because both cases use the
    // same worker and its counter goes on from one to the next.
    const size_t runs = worker.Runs(CLookUpWorker::kFieldValues);
    EXPECT_EQ(object->Execute(1, 0, 0), S_OK);
    EXPECT_EQ(worker.IsDone(CLookUpWorker::kFieldValues), c.doneAfter);
    EXPECT_EQ(worker.Runs(CLookUpWorker::kFieldValues), runs + c.moreRuns);
    if (c.open) static_cast<IPropertyPage *>(object->Page1())->Deactivate();
  }
}

// The page's timer service: state 0 answers 0 only once nothing is requested, state 2 reports
// what changed without waiting, other states answer 1.
TEST_F(LookupPages, PollAnswersByStateAndRequestedJobs) {
  CLookUpWorker &worker = object->Worker();
  struct Case {
    int state;
    bool jobWaiting;  // a job requested behind the closed gate
    int answer;
    size_t reports;  // term-base list reports the call makes
  } cases[] = {
      {0, true, 1, 0}, {0, false, 0, 0}, {2, false, 1, 1}, {1, false, 1, 0}, {7, false, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.jobWaiting ? " with a waiting job" : ""));
    // Each round starts with no job done or requested, so the answer depends only on what the
    // round itself sets up.
    worker.ResetAll();
    object->ReportChanges(0);  // the job is known as not done: its next end is a change
    if (c.jobWaiting) {
      worker.CloseGate();
      worker.Request(CLookUpWorker::kTermBases);
    } else {
      worker.Request(CLookUpWorker::kTermBases);
      ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    }
    log->Clear();
    // For example, state 2 after a finished job answers 1 and logs one term-base report, while
    // state 0 in the same situation answers 0 and logs none. State 0 with the job held behind the
    // gate answers 1.
    EXPECT_EQ(object->Poll(c.state), c.answer);
    EXPECT_EQ(log->Count(u"SIGNAL_DATABASENAMES"), c.reports) << qv::ToUtf8(log->All());
    if (c.jobWaiting) {
      // The gate must be open and the job finished before the next round, which may wait for the
      // worker without a time limit and would hang on a closed gate.
      worker.OpenGate();
      ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    }
    object->ReportChanges(0);
  }
}

// A trace sink whose host look-up gives a stream that keeps the trace text.
class CTraceRecorder final : public IHostDepends, public ISequentialStream {
 public:
  // Hands out the host interface without counting, because the recorder lives on the test's stack
  // and is never deleted through its reference count. The stream is not offered here; it is
  // reached only through QueryHostInterface.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IHostDepends *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return E_FAIL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_ISequentialStream)) return E_NOINTERFACE;
    *ppv = static_cast<ISequentialStream *>(this);
    return S_OK;
  }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    // The length arrives in bytes and the text is UTF-16, so 10 bytes add 5 characters.
    text.append(static_cast<const char16_t *>(data), n / sizeof(char16_t));
    if (written) *written = n;
    return S_OK;
  }
  std::u16string text;
};

// The connection test runs in its own trace scope and sets page 1 back: no "reconnect!", no
// flashing, its controls to be read again; the page's reset alone only does the last.
TEST_F(LookupPages, TheConnectionTestSetsPageOneBack) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  iExchangeDataPage1 *page1 = object->Page1();
  struct Case {
    bool test;  // the connection test, else the page's reset and validation
    bool flashingAfter;
    const char16_t *statusAfter;
  } cases[] = {{true, false, u""}, {false, true, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.test ? "connection test" : "reset and validate");
    Type(page, kHost, u"other");
    ASSERT_TRUE(page1->Flashing());
    const std::u16string shown = Text(page, kStatus);
    ASSERT_FALSE(shown.empty());
    // Exchange makes the page read its controls, so ControlsRead is true beforehand and the later
    // false can only come from the call under test.
    page1->Exchange(0);
    ASSERT_TRUE(page1->ControlsRead());
    CTraceRecorder trace;
    RegisterTraceSink(static_cast<IHostDepends *>(&trace));
    if (c.test)
      object->TestConnection();
    else
      object->ResetPageAndValidate();
    // The sink must be dropped before the recorder goes out of scope at the end of the round,
    // since the trace holds a plain pointer to a stack object.
    DropTraceSink();
    EXPECT_EQ(trace.text.find(u"CmdTestConnection") != std::u16string::npos, c.test) << qv::ToUtf8(trace.text);
    EXPECT_EQ(page1->Flashing(), c.flashingAfter);
    EXPECT_FALSE(page1->ControlsRead());
    if (c.statusAfter) {
      // The test's own jobs may report on the status edit later; right after it, the old status is gone.
      EXPECT_NE(Text(page, kStatus), shown);
    } else {
      EXPECT_EQ(Text(page, kStatus), shown);
    }
    // The reset-only case leaves the button flashing, so the flashing is ended here for both
    // cases.
    page1->StopFlashing();
  }
}

// A script's new connection string marks page 1 changed; the same string changes nothing.
TEST_F(LookupPages, AConnectionStringFromAScriptMarksPageOneChanged) {
  ASSERT_NE(Open(), nullptr);
  IPropertyPage *page = static_cast<IPropertyPage *>(object->Page1());
  auto put = [&](const char16_t *text) {
    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    // A property put needs its value as a named argument with this id, hence one argument and one
    // name in the parameters. The string is freed after the call by VariantClear.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    const HRESULT hr = object->InvokeEx(DISPID(iExchangeData::kConnectString + 3), 0, DISPATCH_PROPERTYPUT, &params,
                                        nullptr, nullptr, nullptr);
    VariantClear(&value);
    return hr;
  };
  // Formatted from the descriptor itself, so it is exactly the string the record set already
  // holds. This case has to come first: after the other string the page is dirty, and an unchanged
  // string could no longer be told apart.
  const std::u16string current = object->Descriptor().Format();
  const std::u16string other = u"\"h2\",\"1\",\"1033\",\"1031\",\"u\",\"\"";
  ASSERT_EQ(page->IsPageDirty(), S_FALSE);
  struct Case {
    const std::u16string *text;
    HRESULT dirty;
  } cases[] = {{&current, S_FALSE}, {&other, S_OK}};
  for (const Case &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(*c.text));
    EXPECT_EQ(put(c.text->c_str()), S_OK);
    EXPECT_EQ(page->IsPageDirty(), c.dirty);
  }
}

// An open page has asked for its command updates (the idle timer runs them); its end forgets that.
TEST_F(LookupPages, AnOpenPageAsksForCommandUpdatesUntilItCloses) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  bExchangeDataPage *page1 = object->Page1();
  EXPECT_TRUE(page1->CommandUpdateAsked());
  EXPECT_EQ(page1->CommandUpdate(page, false, nullptr), 1);
  // Closing takes the request back, so the same call that answered 1 for the open page answers 0
  // now.
  static_cast<IPropertyPage *>(page1)->Deactivate();
  EXPECT_FALSE(page1->CommandUpdateAsked());
  EXPECT_EQ(page1->CommandUpdate(nullptr, false, nullptr), 0);
}

TEST_F(LookupPages, TwoJobNoticesWithinTheDelayArriveOnce) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  bExchangeDataPage *page1 = object->Page1();
  log->Clear();
  ASSERT_TRUE(page1->PostJobNotice(CLookUpWorker::kTermBases));
  ASSERT_TRUE(page1->PostJobNotice(CLookUpWorker::kTermBases));
  // A marker due after the notice, from the same poster: once it is here, the notice has been.
  constexpr UINT kMarker = WM_APP + 7;
  ASSERT_EQ(page1->Poster().Post(bExchangeDataPage::kNoticeDelayMs * 3, parent, kMarker, 0, 0), 1);
  MSG msg{};
  bool marker = false;
  // The notice reaches the page through DispatchMessageW, so the log may be counted only after
  // this loop. The marker is matched by window as well as by number, as other windows could use
  // the same message.
  for (int i = 0; i < 100000 && !marker && GetMessageW(&msg, nullptr, 0, 0) > 0; ++i) {
    marker = msg.message == kMarker && msg.hwnd == parent;
    DispatchMessageW(&msg);
  }
  ASSERT_TRUE(marker);
  EXPECT_EQ(log->Count(u"SIGNAL_DATABASENAMES"), 1u);
}

// ---- the condition editor ----

TEST_F(LookupPages, SetExpressionAndOrBuildTheComparisons) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ChooseField(page, u"Status");
  ChooseOperator(page, u"=");
  SetWindowTextW(GetDlgItem(page, int(kValue)), u"approved");
  // Set expression writes one comparison from the chosen field, operator and value; Or then adds a
  // second one behind it. The edit and the record set's condition 0 must both hold the joined
  // text.
  Click(page, kSetExpression);
  EXPECT_EQ(Text(page, kCondition), u"\"Status\"=\"approved\"");
  SetWindowTextW(GetDlgItem(page, int(kValue)), u"obsolete");
  Click(page, kOr);
  EXPECT_EQ(Text(page, kCondition), u"\"Status\"=\"approved\" OR \"Status\"=\"obsolete\"");
  EXPECT_EQ(object->Condition(0), u"\"Status\"=\"approved\" OR \"Status\"=\"obsolete\"");
}

TEST_F(LookupPages, BuilderButtonsNeedAnOperatorAndAndOrACondition) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  const struct Case {
    const char *name;
    const WCHAR *op;       // null: none chosen
    const WCHAR *current;  // the condition before
    bool set, joins;
  } cases[] = {
      {"no operator, empty condition", nullptr, u"", false, false},
      {"no operator, a condition", nullptr, u"\"Count\">\"1\"", false, false},
      {"operator, empty condition", u"=", u"", true, false},
      {"operator, a condition", u"=", u"\"Count\">\"1\"", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The condition is put into the record set first, and Exchange with CMDUI_WRITE carries it to
    // the page's edit. The buttons are then judged by what the page shows: \"Count\">\"1\" with no
    // operator chosen enables none of them, with \"=\" chosen all three.
    object->SetCondition(0, c.current);
    object->Page1()->Exchange(CMDUI_WRITE);
    ChooseField(page, u"Count");
    ChooseOperator(page, c.op);
    EXPECT_EQ(Enabled(page, kSetExpression), c.set);
    EXPECT_EQ(Enabled(page, kAnd), c.joins);
    EXPECT_EQ(Enabled(page, kOr), c.joins);
  }
}

TEST_F(LookupPages, OperatorsFollowTheFieldType) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  const struct Case {
    const WCHAR *field;
    std::u16string operators;  // the box's entries, sorted, joined by blanks
  } cases[] = {
      {u"Checked", u"!checked checked"},
      {u"Status", u"!= ="},
      {u"Definition", u"!= !contains = begins contains ends"},
  };
  for (const Case &c : cases) {
    ChooseField(page, c.field);
    HWND list = GetDlgItem(page, int(kOperators));
    std::u16string all;
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[32] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      all += (i ? u" " : u"") + std::u16string(text);
    }
    EXPECT_EQ(all, c.operators);
    // Choosing a field also selects the first operator, so a fresh choice of Status stands on
    // \"!=\" and tests that want \"=\" have to choose it.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  }
}

TEST_F(LookupPages, LessOnATextFieldShowsTheErrorThatSelectsItsRange) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  bExchangeDataPage *page1 = object->Page1();
  EXPECT_FALSE(Shown(page, kErrorButton));
  // The first comparison is valid, since Count is a number field, so the error has to point into
  // the second. AND starts at 12 and the text is 32 characters long, so the range checked below
  // must start after 12 and end at 32 at the latest.
  const std::u16string typed = u"\"Count\">\"1\" AND \"Definition\"<\"x\"";
  Type(page, kCondition, typed);
  ASSERT_TRUE(page1->HasError());
  EXPECT_TRUE(Shown(page, kErrorButton));
  EXPECT_TRUE(Enabled(page, kErrorButton));
  EXPECT_EQ(Text(page, kErrorButton), page1->ErrorText());
  EXPECT_NE(page1->ErrorText().find(u"Text"), std::u16string::npos) << "the operator error names the type";
  // Stored as typed all the same.
  EXPECT_EQ(object->Condition(0), typed);
  // The button moves the focus to the condition edit and selects the wrong part there; the
  // selection must match the page's own error range.
  Click(page, kErrorButton);
  DWORD start = 0, end = 0;
  SendMessageW(GetDlgItem(page, int(kCondition)), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(int(start), page1->ErrorStart());
  EXPECT_EQ(int(end), page1->ErrorEnd());
  EXPECT_GT(page1->ErrorStart(), int(typed.find(u"AND")));
  EXPECT_LE(page1->ErrorEnd(), int(typed.size()));
  EXPECT_EQ(GetFocus(), GetDlgItem(page, int(kCondition)));
  // Mended: no error, no button.
  Type(page, kCondition, u"\"Count\">\"1\"");
  EXPECT_FALSE(page1->HasError());
  EXPECT_FALSE(Shown(page, kErrorButton));
}

// Every keystroke keeps the text and checks it, but the worker is told once the keys pause:
// one term-list run, for the latest text, never one per key (nor one for a half-typed text).
TEST_F(LookupPages, TypingAsksForTheTermListOnceForTheLatestText) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  CLookUpWorker &worker = object->Worker();
  qvtest::ui::UseTestClock();
  // Jobs asked for by opening the page are finished first, so that the run count taken next cannot
  // grow on its own.
  ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  const ULONG before = worker.Runs(CLookUpWorker::kTermList);
  const std::u16string typed = u"\"Status\"=\"a\"";
  // Types the 12 prefixes of the text one after another. The test clock stands still, so they
  // count as one burst however slowly the test runs, and only the last prefix, the full text, is
  // free of doubt as a condition.
  for (size_t n = 1; n <= typed.size(); ++n) Type(page, kCondition, typed.substr(0, n));
  EXPECT_EQ(object->Condition(0), typed);
  EXPECT_FALSE(object->Page1()->HasError());
  {
    // Nothing has been handed to the worker yet. The lock is held only within this block, so that
    // the worker is free to run once the clock moves on.
    auto held = worker.Lock();
    EXPECT_EQ(worker.TextOf(CLookUpWorker::kSourceCondition), u"");
  }
  // Once the typing pause has passed, the twelve changes lead to a single term-list run with the
  // complete text.
  qvtest::ui::AdvanceClock(bExchangeDataPage::kTypingMs);
  qvtest::ui::Pump();
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), before + 1);
  {
    auto held = worker.Lock();
    EXPECT_EQ(worker.TextOf(CLookUpWorker::kSourceCondition), typed);
  }
  qvtest::ui::UseRealClock();
}

TEST_F(LookupPages, ATabSwitchKeepsWhatWasTyped) {
  LoadFields();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  Type(page, kCondition, u"\"Status\"=\"approved\"");
  // Tab 1 edits a condition of its own, stored under index 1, so its edit starts empty although
  // tab 0 has text. Going back must bring the first text out of the record set, with neither
  // condition overwritten by the other.
  SelectTab(page, 1);
  EXPECT_EQ(object->Page1()->CurrentKind(), bExchangeDataPage::kTargetFilter);
  EXPECT_EQ(Text(page, kCondition), u"");
  Type(page, kCondition, u"\"Count\"=\"2\"");
  SelectTab(page, 0);
  EXPECT_EQ(Text(page, kCondition), u"\"Status\"=\"approved\"");
  EXPECT_EQ(object->Condition(0), u"\"Status\"=\"approved\"");
  EXPECT_EQ(object->Condition(1), u"\"Count\"=\"2\"");
}

TEST_F(LookupPages, UserModeThreeHidesTheAttributeColumns) {
  // The two modes lie on either side of the limit: 3 hides the four attribute controls and 4 shows
  // them.
  for (DWORD mode : {3u, 4u}) {
    SCOPED_TRACE(mode);
    if (profile) {
      // The second round uses the same record set, so page 2 is closed first and opened again
      // under the new mode. The old profile is released here because UseMode only overwrites the
      // pointer.
      static_cast<IPropertyPage *>(object->Page2())->Deactivate();
      profile->Release();
      profile = nullptr;
    }
    UseMode(mode);
    HWND page = Open(true);
    ASSERT_NE(page, nullptr);
    for (UINT id : {kAttribute1Check, kAttribute1Box, kAttribute2Check, kAttribute2Box})
      EXPECT_EQ(Shown(page, id), mode > 3) << id;
    // Page 2 starts on the prohibit-source condition.
    EXPECT_EQ(object->Page2()->CurrentKind(), bExchangeDataPage::kProhibitSource);
  }
}

}  // namespace
