// The script filter's page: conditions, value lists, preview texts, tab selection, and the
// page run headless in its modal frame with a capture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/commctrl.h>
#include "windows/fakedrawframe.h"
#include "filter.h"
#include "lang/multilang.h"
#include "testhost.h"
#include "texts.h"
#include "user/golden.h"

namespace {

using sftest::CTestHost;
using sftest::CTestRecords;
using sftest::CTestRow;
using sftest::CTestTable;
using sftest::Table;

// Status holds approved twice and is empty once, so a value list shows whether duplicates and
// blanks are dropped. Row 0 is approved, which the preview tests rely on.
Table Terms() {
  return Table{{u"Term", u"Status", u"part of speech"},
               {{u"house", u"approved", u"noun"},
                {u"tree", u"draft", u"noun"},
                {u"run", u"approved", u"verb"},
                {u"stone", u"", u"noun"}}};
}

// ---- conditions ----

struct ConditionCase {
  const char *name;
  // The three choices on the page: field, comparison operator and the value to compare with.
  const WCHAR *field, *op, *value;
  // The expected script text; empty when there is no field or no operator to build from.
  const WCHAR *condition;
};

// A name made of ASCII letters, digits and underscores that does not start with a digit is used
// bare; other names go into this["..."]. Quotes, backslashes, tabs and line ends are escaped in
// names and values alike: Status, == and a"b give (Status=="a\"b"). An empty value is still
// compared, as in (y!="").
const ConditionCase kConditions[] = {
    {"identifier", u"Status", u"==", u"a\"b", u"(Status==\"a\\\"b\")"},
    {"name_with_space", u"part of speech", u"==", u"a\"b", u"(this[\"part of speech\"]==\"a\\\"b\")"},
    {"escapes_in_name_and_value", u"a\\b\"c", u"!=", u"t\tn\nr\r\\", u"(this[\"a\\\\b\\\"c\"]!=\"t\\tn\\nr\\r\\\\\")"},
    {"leading_digit", u"1st", u"==", u"x", u"(this[\"1st\"]==\"x\")"},
    {"underscore_identifier", u"_x9", u"==", u"", u"(_x9==\"\")"},
    {"non_ascii_name", u"\u00e9tat", u"==", u"\u00e9", u"(this[\"\u00e9tat\"]==\"\u00e9\")"},
    {"empty_value", u"y", u"!=", u"", u"(y!=\"\")"},
    {"no_field", u"", u"==", u"x", u""},
    {"no_operator", u"Status", u"", u"x", u""},
};

TEST(ScriptFilterConditions, Table) {
  for (const ConditionCase &c : kConditions)
    EXPECT_EQ(BuildCondition(c.field, c.op, c.value), std::u16string(c.condition)) << c.name;
}

// ---- pages in a modal run, step by step on a timer ----

struct ModalRun {
  iQVDataFilter *page;
  // Each step gets the page window and runs in its own timer tick, in the order given.
  std::vector<std::function<void(HWND)>> steps;
  // Index of the step to run at the next tick.
  size_t next = 0;
  // Set once all steps have run and OK is about to be posted. It stops later ticks from posting
  // again and tells RunModal that the script was completed.
  bool ended = false;
};
// A timer procedure has no parameter for user data, so the current run is reached through this
// pointer. It is set only while RunModal is in its modal call, which also means that runs cannot
// be nested.
ModalRun *g_run = nullptr;

// Called from the message loop of the modal dialog. Ticks pass without effect until the page
// exists and its frame is visible; after that each one runs a single step, and the tick after the
// last step closes the frame with OK.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  ModalRun *run = g_run;
  if (!run || run->ended) return;
  HWND page = run->page->GetHwnd();
  if (!page || !IsWindowVisible(GetParent(page))) return;
  if (run->next < run->steps.size()) {
    // The index moves on before the step is called, so a tick that arrives while the step itself
    // handles messages does not start the same step again.
    run->steps[run->next++](page);
    return;
  }
  run->ended = true;
  // Posted and not sent, so the timer procedure returns before the frame handles the command and
  // closes.
  PostMessageW(GetParent(page), WM_COMMAND, IDOK, 0);
}

// Blocks in DoModal while Tick drives the page from the steps. The run lives on this stack frame,
// so the timer is stopped and the global pointer cleared before returning.
void RunModal(iQVDataFilter *page, std::vector<std::function<void(HWND)>> steps) {
  ModalRun run{page, std::move(steps)};
  g_run = &run;
  // Without a window the system picks the timer's id, and KillTimer needs the returned one.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 760, 640, nullptr,
                               nullptr, nullptr, nullptr);
  page->DoModal(owner);
  KillTimer(nullptr, timer);
  g_run = nullptr;
  DestroyWindow(owner);
  // If the page closed early, the remaining steps and their checks would be skipped without a
  // sign; this turns that into a failure.
  EXPECT_TRUE(run.ended) << "the page ended before its script";
}

std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// List boxes and combo boxes use different messages for the same questions; the flag selects the
// set that fits the control.
std::vector<std::u16string> ListItems(HWND list, bool combo) {
  std::vector<std::u16string> items;
  LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

// Selects a list entry as the user does: selection, then the notification to the dialog.
void Choose(HWND child, UINT id, const WCHAR *text) {
  HWND list = GetDlgItem(child, int(id));
  // Starting from -1 searches the whole list, and only a full match counts, so a prefix of another
  // entry is not picked.
  LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
  // An assertion in a helper leaves only the helper; the calling step goes on, with the failure
  // recorded.
  ASSERT_NE(index, LB_ERR) << "no entry " << std::string(text, text + 1);
  SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  // LB_SETCURSEL does not notify the parent, so the dialog would not learn of the choice without
  // this message.
  SendMessageW(child, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

class ScriptFilterPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the module is loaded once and stays loaded; the page's texts are bound to it.
    static HMODULE module = LoadLibraryW(u"QVScriptFilter.dll");
    ASSERT_NE(module, nullptr);
    ScriptFilterTexts().Bind(module);
  }
  // Builds row, host and page for one test. It is not part of SetUp because the tests differ in
  // where the value lists come from: a table view on the row, a record set from the host, or
  // neither.
  void Make(IUnknown *rowView, IUnknown *hostRecords) {
    row = new CTestRow(Terms());
    row->view = rowView;
    host = new CTestHost(row, hostRecords);
    // Takes over the caller's reference to the record set and drops it once the host is built, so
    // callers pass a new object and do not release it.
    if (hostRecords) hostRecords->Release();
    page = new iQVDataFilter;
    ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(static_cast<IQVScriptFilterNotify *>(host)), S_OK);
  }
  // Detaches the host before the page is released, then lets go of host and row. The null tests
  // cover a test in which Make did not finish. The pointers are not cleared here, so a test that
  // calls this itself has to do so.
  void TearDown() override {
    if (page) {
      static_cast<IPlugIn *>(page)->SetHost(nullptr);
      page->Release();
    }
    if (host) host->Release();
    if (row) row->Release();
  }
  CTestRow *row = nullptr;
  CTestHost *host = nullptr;
  iQVDataFilter *page = nullptr;
};

TEST_F(ScriptFilterPage, BuildsAConditionPreviewsItAndNotifiesOnceOnTabSwitch) {
  Make(nullptr, static_cast<IRecordSetQV *>(new CTestRecords(Terms())));
  RunModal(page, {[&](HWND window) {
                    HWND child = page->ChildWindow();
                    ASSERT_NE(child, nullptr);
                    // Tabs count from 0 and kinds from 1, so the first tab shows kind 1.
                    EXPECT_EQ(page->CurrentKind(), 1);
                    EXPECT_EQ(ListItems(GetDlgItem(child, iQVDataFilter::kFields), false),
                              (std::vector<std::u16string>{u"Term", u"Status", u"part of speech"}));
                    EXPECT_EQ(ListItems(GetDlgItem(child, iQVDataFilter::kOperators), false),
                              (std::vector<std::u16string>{u"==", u"!="}));
                    Choose(child, iQVDataFilter::kFields, u"Status");
                    // From the record set: sorted, unique, the empty value left out.
                    EXPECT_EQ(ListItems(GetDlgItem(child, iQVDataFilter::kValues), true),
                              (std::vector<std::u16string>{u"approved", u"draft"}));
                    Choose(child, iQVDataFilter::kOperators, u"==");
                    SetDlgItemTextW(child, iQVDataFilter::kValues, u"approved");
                    SendMessageW(GetDlgItem(child, iQVDataFilter::kSetExpression), BM_CLICK, 0, 0);
                    EXPECT_EQ(Text(GetDlgItem(child, iQVDataFilter::kCode)), u"(Status==\"approved\")");
                    // The preview runs the condition on the current row, house, whose Status is
                    // approved.
                    EXPECT_EQ(Text(GetDlgItem(child, iQVDataFilter::kResult)), u"True");
                    // Building a condition does not tell the host; that happens when the tab is
                    // left.
                    EXPECT_EQ(host->changes, 0);
                    usertest::ExpectMatchesGolden(GetParent(window), "scriptfilter_page");
                  },
                  [&](HWND window) {
                    HWND tabs = GetDlgItem(window, iQVDataFilter::kTabs);
                    SendMessageW(tabs, TCM_SETCURSEL, 2, 0);
                    // TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the
                    // notification is built by hand. Tab 2 means kind 3.
                    NMHDR header{tabs, iQVDataFilter::kTabs, UINT(TCN_SELCHANGE)};
                    SendMessageW(window, WM_NOTIFY, iQVDataFilter::kTabs, reinterpret_cast<LPARAM>(&header));
                    EXPECT_EQ(page->CurrentKind(), 3);
                    EXPECT_EQ(host->changes, 1);
                    EXPECT_EQ(host->otherKinds, 0);
                    WCHAR text[64];
                    ULONG count = 64;
                    EXPECT_EQ(page->GetExpression(GUID_SourceTermFilter, text, &count), S_OK);
                    EXPECT_EQ(std::u16string(text), u"(Status==\"approved\")");
                    // Reading an expression that has already been handed over must not notify the
                    // host a second time.
                    EXPECT_EQ(host->changes, 1);
                  }});
}

TEST_F(ScriptFilterPage, AndOrAppendToTheCode) {
  Make(nullptr, nullptr);
  RunModal(page, {[&](HWND) {
    HWND child = page->ChildWindow();
    ASSERT_NE(child, nullptr);
    SetDlgItemTextW(child, iQVDataFilter::kCode, u"x");
    Choose(child, iQVDataFilter::kFields, u"part of speech");
    Choose(child, iQVDataFilter::kOperators, u"!=");
    // No value has been entered yet, so the condition compares with an empty text.
    SendMessageW(GetDlgItem(child, iQVDataFilter::kAnd), BM_CLICK, 0, 0);
    EXPECT_EQ(Text(GetDlgItem(child, iQVDataFilter::kCode)), u"x && (this[\"part of speech\"]!=\"\")");
    SetDlgItemTextW(child, iQVDataFilter::kValues, u"b");
    // Or also appends to the end and sets no brackets around what is there. By the script's
    // precedence the result reads as (x && first) || second.
    SendMessageW(GetDlgItem(child, iQVDataFilter::kOr), BM_CLICK, 0, 0);
    EXPECT_EQ(Text(GetDlgItem(child, iQVDataFilter::kCode)),
              u"x && (this[\"part of speech\"]!=\"\") || (this[\"part of speech\"]!=\"b\")");
  }});
}

// The command-state walk: the condition buttons follow the choices and the code; the code box
// and the expression are one value both ways, read back without a commit by GetExpression.
TEST_F(ScriptFilterPage, CommandStatesOfTheButtonsAndTheCodeBox) {
  Make(nullptr, nullptr);
  RunModal(page, {[&](HWND) {
    HWND child = page->ChildWindow();
    ASSERT_NE(child, nullptr);
    auto enabled = [&](UINT id) { return IsWindowEnabled(GetDlgItem(child, int(id))) != FALSE; };
    // Sets the text and then sends the EN_CHANGE that typing would cause, so that the page reacts
    // as it does to a user.
    auto type = [&](const WCHAR *text) {
      HWND code = GetDlgItem(child, iQVDataFilter::kCode);
      SetWindowTextW(code, text);
      SendMessageW(child, WM_COMMAND, MAKEWPARAM(iQVDataFilter::kCode, EN_CHANGE), reinterpret_cast<LPARAM>(code));
    };
    // An action and the button states expected after it. The steps build on one another: Set needs
    // a field and an operator, And and Or also need code to append to, and emptying the code
    // disables those two again.
    struct Step {
      const char *name;
      std::function<void()> act;
      bool set, joins;
    } steps[] = {
        {"nothing chosen", [] {}, false, false},
        {"a field", [&] { Choose(child, iQVDataFilter::kFields, u"Status"); }, false, false},
        {"and an operator", [&] { Choose(child, iQVDataFilter::kOperators, u"!="); }, true, false},
        {"and code", [&] { type(u"x"); }, true, true},
        {"code emptied", [&] { type(u""); }, true, false},
    };
    for (const Step &step : steps) {
      step.act();
      EXPECT_EQ(enabled(iQVDataFilter::kSetExpression), step.set) << step.name;
      EXPECT_EQ(enabled(iQVDataFilter::kAnd), step.joins) << step.name;
      EXPECT_EQ(enabled(iQVDataFilter::kOr), step.joins) << step.name;
    }
    // Values into the controls: an expression set while the page shows its kind is in the box.
    ASSERT_EQ(page->SetExpression(GUID_SourceTermFilter, u"Term != \"x\"", -1), S_OK);
    EXPECT_EQ(Text(GetDlgItem(child, iQVDataFilter::kCode)), u"Term != \"x\"");
    EXPECT_TRUE(enabled(iQVDataFilter::kAnd));
    // Controls into the values: a text being typed is read back, and the source is not told.
    type(u"Status == \"draft\"");
    WCHAR text[64];
    ULONG count = 64;
    EXPECT_EQ(page->GetExpression(GUID_SourceTermFilter, text, &count), S_OK);
    EXPECT_EQ(std::u16string(text), u"Status == \"draft\"");
    EXPECT_EQ(host->changes, 0);
  }});
}

// The child dialog takes the page's colours from the host's look, on every tab.
TEST_F(ScriptFilterPage, ChildDialogTakesTheColoursOfTheLook) {
  Make(nullptr, nullptr);
  auto *frame = new wintest::FakeDrawFrame;
  host->frame = frame;
  // Make has already attached the host, at a time when it had no frame. Detaching and attaching
  // again lets the page pick up the look.
  ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(nullptr), S_OK);
  ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(static_cast<IQVScriptFilterNotify *>(host)), S_OK);
  HDC dc = CreateCompatibleDC(nullptr);
  // Fetches the child window anew at each call, so the check after the tab switch looks at the
  // dialog shown then.
  auto check = [&](const char *when) {
    HWND child = page->ChildWindow();
    ASSERT_NE(child, nullptr) << when;
    HWND label = GetDlgItem(child, iQVDataFilter::kFieldsLabel);
    EXPECT_EQ(SendMessageW(child, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)),
              reinterpret_cast<LRESULT>(frame->brush))
        << when;
    // Sets another colour first, so the frame's text colour found below must come from handling
    // WM_CTLCOLORDLG.
    SetTextColor(dc, RGB(1, 2, 3));
    EXPECT_EQ(SendMessageW(child, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child)),
              reinterpret_cast<LRESULT>(frame->brush))
        << when;
    EXPECT_EQ(GetTextColor(dc), wintest::kFrameText) << when;
  };
  RunModal(page, {[&](HWND) { check("first tab"); },
                  [&](HWND window) {
                    HWND tabs = GetDlgItem(window, iQVDataFilter::kTabs);
                    SendMessageW(tabs, TCM_SETCURSEL, 4, 0);
                    NMHDR header{tabs, iQVDataFilter::kTabs, UINT(TCN_SELCHANGE)};
                    SendMessageW(window, WM_NOTIFY, iQVDataFilter::kTabs, reinterpret_cast<LPARAM>(&header));
                    EXPECT_EQ(page->CurrentKind(), 5);
                    check("after a tab switch");
                  }});
  DeleteDC(dc);
  // The page lets go of the host while the frame still exists; only then is the host's pointer
  // cleared and the frame released.
  static_cast<IPlugIn *>(page)->SetHost(nullptr);
  host->frame = nullptr;
  frame->Release();
}

// Values: from the row object's table view (every cell, blanks kept), else from the host's
// record set whose padded field names are trimmed.
TEST_F(ScriptFilterPage, ValuesFromTheTableAndFromTheRecordSetFallback) {
  struct Case {
    const char *name;
    bool tableOnRow;
    std::vector<std::u16string> values;
  };
  // The same choice of field gives three values from the table, blank included, and two from the
  // record set.
  for (const Case &c : {Case{"table", true, {u"", u"approved", u"draft"}}, Case{"records", false, {u"approved", u"draft"}}}) {
    SCOPED_TRACE(c.name);
    // Drops the objects of the round before; in the first round there are none and the null tests
    // make this a no-op.
    TearDown();
    // TearDown leaves its pointers set, and gtest calls it again at the end. Clearing them here
    // prevents a second release if Make stops early.
    page = nullptr;
    host = nullptr;
    row = nullptr;
    // Only the record set gets padded names: its "Status \t" has to match the field shown as
    // "Status".
    Table padded = Terms();
    for (auto &name : padded.columns) name += u" \t";
    if (c.tableOnRow) Make(static_cast<ITableDataW *>(new CTestTable(Terms())), nullptr);
    else Make(nullptr, static_cast<IRecordSetQV *>(new CTestRecords(padded)));
    RunModal(page, {[&](HWND) {
      HWND child = page->ChildWindow();
      ASSERT_NE(child, nullptr);
      Choose(child, iQVDataFilter::kFields, u"Status");
      EXPECT_EQ(ListItems(GetDlgItem(child, iQVDataFilter::kValues), true), c.values);
    }});
  }
}

TEST_F(ScriptFilterPage, SelectTabBeforeThePageShows) {
  Make(nullptr, nullptr);
  DISPID id = 0;
  BSTR name = SysAllocString(u"SelectTab");
  ASSERT_EQ(page->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  VARIANT argument;
  argument.vt = VT_I4;
  // A tab index counted from 0, so 2 must lead to kind 3.
  argument.lVal = 2;
  // One positional argument and no named ones.
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(page->InvokeEx(id, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 2u);
  // The tab was chosen while the page had no window, so the choice has to be remembered and
  // applied when the tab control is created.
  RunModal(page, {[&](HWND window) {
    EXPECT_EQ(page->CurrentKind(), 3);
    EXPECT_EQ(SendMessageW(GetDlgItem(window, iQVDataFilter::kTabs), TCM_GETCURSEL, 0, 0), 2);
    // Called without an argument, SelectTab leaves the tab alone and reports the current one.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT now;
    VariantInit(&now);
    EXPECT_EQ(page->InvokeEx(id, 0, DISPATCH_METHOD, &none, &now, nullptr, nullptr), S_OK);
    EXPECT_EQ(now.ulVal, 2u);
  }});
}

TEST_F(ScriptFilterPage, PreviewTexts) {
  Make(nullptr, nullptr);
  EXPECT_EQ(page->PreviewText(u""), u"");
  EXPECT_EQ(page->PreviewText(u"1 == 1"), u"True");
  // A result that is not a boolean is shown as its text form.
  EXPECT_EQ(page->PreviewText(u"1 + 1"), u"2");
  EXPECT_EQ(page->PreviewText(u"Status"), u"approved");
  // For a syntax error the preview shows some error text; its wording comes from the engine and is
  // not compared.
  EXPECT_FALSE(page->PreviewText(u"(").empty());
  // Without a host: no row object.
  auto *alone = new iQVDataFilter;
  EXPECT_EQ(alone->PreviewText(u"1 == 1"), u"unsupported operation.");
  alone->Release();
}

// The page's script object: a property get only; its rectangle; nothing once the page is gone.
TEST(ScriptFilterScripting, PropertyPageObject) {
  auto *factory = new iQVDataFilter;
  DISPID id = 0;
  BSTR name = SysAllocString(u"PropertyPage");
  ASSERT_EQ(factory->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // A plain method call on a property is refused, before the same id works as a property get.
  EXPECT_EQ(factory->InvokeEx(id, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_BADCALLEE);
  ASSERT_EQ(factory->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IDispatchEx *script = nullptr;
  // The script pointer has its own reference, so clearing the result below does not end the
  // object.
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  VariantClear(&result);
  DISPID left = 0, doModal = 0;
  BSTR leftName = SysAllocString(u"Left"), modalName = SysAllocString(u"DoModal");
  ASSERT_EQ(script->GetDispID(leftName, 0, &left), S_OK);
  ASSERT_EQ(script->GetDispID(modalName, 0, &doModal), S_OK);
  SysFreeString(leftName);
  SysFreeString(modalName);
  VARIANT argument;
  argument.vt = VT_I4;
  argument.lVal = 17;
  DISPPARAMS one{&argument, nullptr, 1, 0};
  // The put also returns the value now in force.
  ASSERT_EQ(script->InvokeEx(left, 0, DISPATCH_PROPERTYPUT, &one, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 17);
  // The reverse case: DoModal is a method and cannot be read as a property.
  EXPECT_EQ(script->InvokeEx(doModal, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), DISP_E_BADCALLEE);
  // Ends the page while the script object is still held. The script object must not keep the page
  // alive, and later calls on it have to fail cleanly with E_FAIL.
  factory->Release();
  EXPECT_EQ(script->InvokeEx(left, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), E_FAIL);
  script->Release();
}

}  // namespace
