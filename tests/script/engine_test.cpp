// The engine through Active Scripting: values, named items, errors and their positions, states, time limit.
#include <gtest/gtest.h>

#include <map>

#include "support/script_env.h"
#include "support/test_names.h"

namespace {

using qvtest::Script;
using qvtest::TestObject;
using qvtest::Text;

// A test object with a text property "Name" and a method "Add".
TestObject *NewApp(const char16_t *initialName = u"quorvix") {
  auto *app = new TestObject;
  // The lambda below shares ownership of this string, so the name lives on after NewApp() returns.
  auto name = std::make_shared<std::u16string>(initialName);
  app->Add(u"Name", [name](WORD flags, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
    // A put stores the text and ends here; the lines below serve reads and hand out a new string
    // that the caller frees.
    if (flags & DISPATCH_PROPERTYPUT) return *name = Text(*args.at(0)), S_OK;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(name->c_str());
    return S_OK;
  });
  app->Add(u"Add", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
    if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
    result->vt = VT_I4;
    result->lVal = args[0]->lVal + args[1]->lVal;
    return S_OK;
  });
  // The caller owns this reference. Tests can release it right after AddItem, since the site keeps
  // its own.
  return app;
}

// `number` is compared for integers, doubles, dates and booleans, `text` for strings. For empty,
// null and object results the type alone is checked.
struct ValueCase {
  const char16_t *code;
  VARTYPE vt;
  double number;
  const char16_t *text;
};

class ExpressionValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValue, HasTheAutomationType) {
  const ValueCase &c = GetParam();
  Script s;
  ASSERT_TRUE(s.engine);
  VARIANT v;
  ASSERT_EQ(s.Eval(c.code, &v), S_OK) << qvtest::Utf8(c.code);
  EXPECT_EQ(v.vt, c.vt) << qvtest::Utf8(c.code);
  // Switches on the type that arrived, since EXPECT_EQ above does not stop the test when it is the
  // wrong one.
  switch (v.vt) {
    case VT_I4: EXPECT_EQ(v.lVal, LONG(c.number)); break;
    case VT_R8: EXPECT_DOUBLE_EQ(v.dblVal, c.number); break;
    case VT_BOOL: EXPECT_EQ(v.boolVal, c.number ? VARIANT_TRUE : VARIANT_FALSE); break;
    case VT_BSTR: EXPECT_EQ(Text(v), c.text); break;
    case VT_DATE: EXPECT_DOUBLE_EQ(v.date, c.number); break;
    default: break;
  }
  VariantClear(&v);
}

// The expected type, then the code: "-2147483648" and "2147483648" differ only in their types.
std::string ValueName(const testing::TestParamInfo<ValueCase> &info) {
  // A type missing from this table still gets a name, "Vt" with its number.
  static const std::map<VARTYPE, std::string> kTypes = {{VT_EMPTY, "Empty"}, {VT_NULL, "Null"},  {VT_I4, "I4"},
                                                        {VT_R8, "R8"},       {VT_DATE, "Date"},  {VT_BSTR, "Bstr"},
                                                        {VT_BOOL, "Bool"},   {VT_DISPATCH, "Dispatch"}};
  auto type = kTypes.find(info.param.vt);
  std::string name = type != kTypes.end() ? type->second : "Vt" + std::to_string(info.param.vt);
  std::string code = qvtest::CaseName(info.param.code);
  // The case with empty code has nothing to add, so its name is just "Empty".
  return code.empty() ? name : name + "_" + code;
}

// -2147483648 still fits 32 bits and is VT_I4; 2147483648 is one too large and becomes VT_R8.
// Dates count days from 30 December 1899, so noon on 2 January 2000 is 36527.5. Empty code
// succeeds and gives VT_EMPTY, as `undefined` does.
INSTANTIATE_TEST_SUITE_P(
    Types, ExpressionValue,
    ::testing::Values(ValueCase{u"6 * 7", VT_I4, 42, nullptr}, ValueCase{u"-2147483648", VT_I4, -2147483648.0, nullptr},
                      ValueCase{u"2147483648", VT_R8, 2147483648.0, nullptr}, ValueCase{u"1 / 4", VT_R8, 0.25, nullptr},
                      ValueCase{u"'J' + \"S\"", VT_BSTR, 0, u"JS"}, ValueCase{u"'\\u00e9\\ud83d\\ude00'", VT_BSTR, 0, u"\u00e9\U0001F600"},
                      ValueCase{u"1 < 2", VT_BOOL, 1, nullptr}, ValueCase{u"null", VT_NULL, 0, nullptr},
                      ValueCase{u"undefined", VT_EMPTY, 0, nullptr}, ValueCase{u"", VT_EMPTY, 0, nullptr},
                      ValueCase{u"var a = 3; a + 1", VT_I4, 4, nullptr},
                      ValueCase{u"new Date(2000, 0, 2, 12, 0, 0)", VT_DATE, 36527.5, nullptr},
                      ValueCase{u"({a: 1})", VT_DISPATCH, 0, nullptr}, ValueCase{u"[1, 2]", VT_DISPATCH, 0, nullptr},
                      ValueCase{u"(function () {})", VT_DISPATCH, 0, nullptr}),
    ValueName);

TEST(NamedItems, VisibleItemIsAGlobalButItsMembersAreNot) {
  Script s;
  TestObject *app = NewApp();
  s.site->AddItem(u"app", app);
  app->Release();
  ASSERT_EQ(s.engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
  VARIANT v;
  ASSERT_EQ(s.Eval(u"app.Name + app.Add(1, 2)", &v), S_OK);
  EXPECT_EQ(Text(v), u"quorvix3");
  VariantClear(&v);
  // Without SCRIPTITEM_GLOBALMEMBERS a bare `Name` is unknown. The failure is logged by the site
  // once and the result is left empty.
  EXPECT_TRUE(FAILED(s.Eval(u"Name", &v)));
  EXPECT_EQ(s.site->log.errors, 1);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(NamedItems, GlobalMembersAreReachableUnqualified) {
  Script s;
  TestObject *app = NewApp();
  s.site->AddItem(u"app", app);
  app->Release();
  ASSERT_EQ(s.engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS), S_OK);
  // The bare assignment must reach the item's property and not create a script global of the same
  // name: Add(2, 3) gives 5, so app.Name becomes "x5".
  ASSERT_EQ(s.Run(u"var n = Add(2, 3); Name = 'x' + n; function f() { return Name; }"), S_OK)
      << qvtest::Utf8(s.site->log.excep.bstrDescription ? s.site->log.excep.bstrDescription : u"");
  VARIANT v;
  // f() and app.Name both read "x5", and `typeof Math.max` shows that built-in objects are still
  // found beside the item's members.
  ASSERT_EQ(s.Eval(u"f() + app.Name + typeof Math.max", &v), S_OK);
  EXPECT_EQ(Text(v), u"x5x5function");
  VariantClear(&v);
  // The exact count also shows that resolving a bare name costs no extra call on the object.
  EXPECT_EQ(app->calls, 4);  // Add once, Name put, Name read twice
}

TEST(NamedItems, ExpressionForAnItemSeesItAsThisAndItsMembersAsNames) {
  Script s;
  TestObject *app = NewApp();
  s.site->AddItem(u"row", app);
  app->Release();
  ASSERT_EQ(s.engine->AddNamedItem(u"row", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
  VARIANT v;
  // The last argument names the item the expression belongs to. The item is then reachable as
  // `this`, through its bare member names and under its global name.
  ASSERT_EQ(s.Eval(u"this.Name == 'quorvix' && Name.length == 7 && this['Name'] == row.Name", &v, u"row"), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

// Filters run one text over and over; a text or item that differs only a little is another expression.
TEST(NamedItems, RepeatedExpressionsAreToldApartByTextAndItem) {
  Script s;
  // The objects answer different names and their item names differ by one letter, so a mix-up of
  // texts or items shows in the result.
  TestObject *first = NewApp(u"first"), *second = NewApp(u"second");
  s.site->AddItem(u"row", first);
  s.site->AddItem(u"ro", second);
  first->Release();
  second->Release();
  ASSERT_EQ(s.engine->AddNamedItem(u"row", SCRIPTITEM_ISVISIBLE), S_OK);
  ASSERT_EQ(s.engine->AddNamedItem(u"ro", SCRIPTITEM_ISVISIBLE), S_OK);
  // The order matters: a text is repeated at once, then again after another item or a slightly
  // different text came between. A missing member, no item and an unknown item each succeed with
  // an empty result and must not give an earlier value.
  struct Case {
    const char16_t *code, *item, *expected;
  } cases[] = {
      {u"this.Name", u"row", u"first"},  {u"this.Name", u"row", u"first"},     {u"this.Name", u"ro", u"second"},
      {u"this.Name", u"row", u"first"},  {u"this.Name + 1", u"row", u"first1"}, {u"this.Name", u"row", u"first"},
      {u"this.Nam", u"row", u""},        {u"this.Name", nullptr, u""},          {u"this.Name", u"nobody", u""},
      {u"this.Name", u"ro", u"second"},
  };
  for (const auto &c : cases) {
    VARIANT v;
    HRESULT hr = s.Eval(c.code, &v, c.item);
    // The word "failed" is expected nowhere in the table, so a failed evaluation shows up as a
    // mismatch.
    EXPECT_EQ(SUCCEEDED(hr) ? Text(v) : std::u16string(u"failed"), c.expected) << qvtest::Utf8(c.code);
    VariantClear(&v);
  }
}

// `line` counts from 0 within the code. A negative `column` is not checked. `description` has to
// occur somewhere in the reported text, so an empty one accepts any.
struct ErrorCase {
  const char16_t *code;
  ULONG line;
  LONG column;
  const char16_t *lineText;
  const char16_t *description;
};

class ErrorPosition : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorPosition, ReachesTheSiteWithLineAndColumn) {
  const ErrorCase &c = GetParam();
  Script s;
  HRESULT hr = s.parse->ParseScriptText(c.code, nullptr, nullptr, nullptr, 7, 10, 0, nullptr, nullptr);
  // This code says that the site has already been told of the error.
  EXPECT_EQ(hr, SCRIPT_E_REPORTED);
  ASSERT_EQ(s.site->log.errors, 1);
  EXPECT_EQ(s.site->log.line, 10 + c.line);
  if (c.column >= 0) {
    EXPECT_EQ(s.site->log.column, c.column);
  }
  EXPECT_EQ(s.site->log.lineText, c.lineText);
  ASSERT_TRUE(s.site->log.excep.bstrDescription);
  EXPECT_NE(std::u16string(s.site->log.excep.bstrDescription).find(c.description), std::u16string::npos)
      << qvtest::Utf8(s.site->log.excep.bstrDescription);
}

// In the first case the stray ')' is at index 8 of its line, so columns count from 0. The second
// has CR LF line ends, and the reported line text must contain neither character.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorPosition,
    ::testing::Values(ErrorCase{u"var a = 1;\nvar b = 2;\nvar c = ) + 1;\nvar d;", 2, 8, u"var c = ) + 1;", u""},
                      ErrorCase{u"var a = 1;\r\nnoSuchName();\r\n", 1, -1, u"noSuchName();", u"'noSuchName' is undefined"},
                      ErrorCase{u"\n\nthrow new Error('stop here');", 2, -1, u"throw new Error('stop here');", u"stop here"}),
    [](const auto &info) { return qvtest::CaseName(info.param.lineText); });

TEST(Errors, SyntaxErrorWithoutSiteFillsExcepInfo) {
  IActiveScript *engine = qvtest::NewEngine();
  ASSERT_TRUE(engine);
  IActiveScriptParse *parse = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse)), S_OK);
  parse->InitNew();
  EXCEPINFO excep{};
  // No site was set, so the error goes into the EXCEPINFO and the result is DISP_E_EXCEPTION, not
  // SCRIPT_E_REPORTED.
  EXPECT_EQ(parse->ParseScriptText(u"if (", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, HRESULT(0x800A03EA));
  EXPECT_TRUE(excep.bstrDescription);
  // The strings of an EXCEPINFO belong to the caller.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  parse->Release();
  engine->Close();
  engine->Release();
}

// Thrown values are script data: getters that throw, odd file names and non-errors are reported,
// never followed out of the engine.
TEST(Errors, HostileThrownValuesAreReported) {
  // The engine has to read or convert these values to describe the error, and that may run script
  // which throws again. The last case replaces the global `Date` before it throws a plain string.
  const char16_t *codes[] = {
      u"var e = new Error('x'); Object.defineProperty(e, 'description', {get: function () { throw 1; }}); throw e;",
      u"var e = new Error('x'); e.fileName = '#99999999999'; throw e;",
      u"throw {toString: function () { throw 2; }};",
      u"Date = null; throw 'plain text';",
  };
  for (const char16_t *code : codes) {
    Script s;
    EXPECT_EQ(s.Run(code), SCRIPT_E_REPORTED) << qvtest::Utf8(code);
    // Exactly one report: an exception raised while the first is being described must not be
    // reported as a second error.
    EXPECT_EQ(s.site->log.errors, 1);
    VARIANT v;
    EXPECT_EQ(s.Eval(u"1 + 1", &v), S_OK);  // still usable
  }
}

TEST(Errors, RuntimeErrorOfALaterCallReachesTheSite) {
  Script s;
  // Only defines the function. The error comes when C++ calls it below, outside any
  // ParseScriptText.
  ASSERT_EQ(s.Run(u"function later(x) {\n  if (x) throw new Error('late ' + x);\n  return 1;\n}"), S_OK);
  IDispatch *global = nullptr;
  ASSERT_EQ(s.engine->GetScriptDispatch(nullptr, &global), S_OK);
  BSTR name = SysAllocString(u"later");
  DISPID id = 0;
  ASSERT_EQ(global->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANT arg, result;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 9;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  EXCEPINFO excep{};
  // An EXCEPINFO is passed, but the engine has a site, so the error goes there and the caller gets
  // SCRIPT_E_REPORTED.
  EXPECT_EQ(global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr), SCRIPT_E_REPORTED);
  EXPECT_EQ(s.site->log.errors, 1);
  // Lines count from 0 here, so 1 is the second line, the one with the `throw`.
  EXPECT_EQ(s.site->log.line, 1u);
  EXPECT_EQ(std::u16string(s.site->log.excep.bstrDescription), u"late 9");
  SysFreeString(name);
  global->Release();
}

TEST(States, SiteHearsStatesAndEnterLeaveInOrder) {
  IActiveScript *engine = qvtest::NewEngine();
  auto *site = new qvtest::TestSite;
  TestObject *app = NewApp();
  site->AddItem(u"app", app);
  app->Release();
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  engine->SetScriptSite(site);
  parse->InitNew();
  engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE);
  // S_OK only means that the code was accepted; it has not run yet.
  ASSERT_EQ(parse->ParseScriptText(u"app.Name = 'queued';", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(app->calls, 0);  // code waits for the start
  engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  SCRIPTSTATE state;
  engine->GetScriptState(&state);
  EXPECT_EQ(state, SCRIPTSTATE_CONNECTED);
  engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
  engine->Close();
  // The numbers are SCRIPTSTATE values: 5 is initialized, 2 connected, 0 uninitialized. The item
  // is asked for between enter and leave, when the queued code runs. Closing the engine adds no
  // entry, because it was already uninitialized by then.
  std::vector<std::string> expected{"state 5", "state 2", "enter", "item app", "leave", "state 0"};
  EXPECT_EQ(site->log.events, expected);
  // `app` is still valid here through the site's reference, as the test released its own at the
  // start.
  EXPECT_EQ(app->calls, 1);
  engine->GetScriptState(&state);
  EXPECT_EQ(state, SCRIPTSTATE_CLOSED);
  parse->Release();
  engine->Release();
  site->Release();
}

// Code parsed for an item before the start runs with that item as `this` once the engine starts.
TEST(States, QueuedCodeKeepsItsItem) {
  IActiveScript *engine = qvtest::NewEngine();
  auto *site = new qvtest::TestSite;
  TestObject *app = NewApp();
  site->AddItem(u"app", app);
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  engine->SetScriptSite(site);
  parse->InitNew();
  engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
  // The second argument ties the queued code to the item, and the engine has to keep it until the
  // start.
  ASSERT_EQ(parse->ParseScriptText(u"this.Name = 'queued';", u"app", nullptr, nullptr, 0, 0, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(app->calls, 0);
  EXPECT_EQ(engine->SetScriptState(SCRIPTSTATE_CONNECTED), S_OK);
  EXPECT_EQ(site->log.errors, 0);
  VARIANT v;
  VariantInit(&v);
  // Reads the name back through the global `app`, so the check does not depend on `this`.
  ASSERT_EQ(parse->ParseScriptText(u"app.Name", nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v, nullptr), S_OK);
  EXPECT_EQ(Text(v), u"queued");
  VariantClear(&v);
  engine->Close();
  app->Release();
  parse->Release();
  engine->Release();
  site->Release();
}

// The term filters' cycle: every evaluation resets the engine and sees only its own row; globals
// that one run makes are gone in the next.
TEST(States, ResetBetweenRunsForgetsItemsAndGlobals) {
  IActiveScript *engine = qvtest::NewEngine();
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  // One engine serves all the runs. The third makes the global `leaked`, and the fourth must find
  // it undefined again.
  struct Run {
    const char16_t *row, *code, *expected;
  } runs[] = {
      {u"first", u"this.Name", u"first"},
      {u"second", u"this.Name", u"second"},
      {u"third", u"leaked = 1, Name", u"third"},
      {u"fourth", u"typeof leaked + Name", u"undefinedfourth"},
      {u"fifth", u"this.Name", u"fifth"},
  };
  for (const Run &run : runs) {
    auto *site = new qvtest::TestSite;
    TestObject *row = NewApp(run.row);
    // The item has the same name in each run but another object behind it, so a binding kept from
    // the last run would give the wrong row.
    site->AddItem(u"this", row);
    // The order of one cycle is site, InitNew, item, connected state, expression.
    engine->SetScriptSite(site);
    parse->InitNew();
    engine->AddNamedItem(u"this", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    VARIANT v;
    ASSERT_EQ(parse->ParseScriptText(run.code, u"this", nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v, nullptr), S_OK);
    EXPECT_EQ(Text(v), run.expected);
    VariantClear(&v);
    // The reset takes the engine back to uninitialized and drops the site, so that the next run
    // can set a new one.
    parse->InitNew();
    engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    engine->SetScriptSite(nullptr);
    row->Release();
    site->Release();
  }
  parse->Release();
  engine->Close();
  engine->Release();
}

// A reset lets go of the site's item objects whatever code ran: one still held by the dropped
// global environment would be released later, inside the next site's run, and a site object
// that resets the engine when it goes (as the script filter's code objects do) would unbind
// that run's item. Texts given as eval code (empty, blanks, a comment) dirty the environment.
TEST(States, ResetReleasesTheItemsOfEveryKindOfRun) {
  IActiveScript *engine = qvtest::NewEngine();
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  struct Run {
    const char16_t *code, *expected;  // expected: null for a run that gives no value
  } runs[] = {
      {u"", nullptr},      {u"this.Name", u"quorvix"}, {u"  ", nullptr},          {u"Name", u"quorvix"},
      {u"/* none */", nullptr}, {u"/**/ Name", u"quorvix"}, {u"this['Name']", u"quorvix"}, {u"", nullptr},
      {u"Name + '!'", u"quorvix!"},
  };
  for (const Run &run : runs) {
    // Adds the code of the current run to any failure message, since the checks are the same for
    // each.
    SCOPED_TRACE(qvtest::Utf8(run.code));
    auto *site = new qvtest::TestSite;
    TestObject *row = NewApp();
    // After the Release below two references are left, this one and the site's.
    row->AddRef();  // the test's own reference, besides the site's
    site->AddItem(u"this", row);
    row->Release();
    engine->SetScriptSite(site);
    parse->InitNew();
    engine->AddNamedItem(u"this", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = parse->ParseScriptText(run.code, u"this", nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v, nullptr);
    EXPECT_EQ(hr, S_OK);
    if (run.expected) {
      EXPECT_EQ(Text(v), run.expected);
    } else {
      // Empty text, blanks and a lone comment are accepted and give no value.
      EXPECT_EQ(v.vt, VT_EMPTY);
    }
    VariantClear(&v);
    parse->InitNew();
    engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    engine->SetScriptSite(nullptr);
    // Releasing the site also gives up its reference to the row, which leaves the test's own.
    site->Release();
    // Release returns the references that remain, and 0 is possible only if the engine has let go
    // of the object as well.
    EXPECT_EQ(row->Release(), 0u) << "the engine still holds the item's object";
  }
  parse->Release();
  engine->Close();
  engine->Release();
}

TEST(TimeLimit, EndlessExpressionFails) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Script", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  // The limit is written before Script creates its engine, so it is in place whenever the engine
  // reads it.
  DWORD limit = 100;
  RegSetValueExW(key, u"ExpressionTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&limit), sizeof(limit));
  RegCloseKey(key);
  Script s;
  VARIANT v;
  EXPECT_EQ(s.Eval(u"while (true) {}", &v), SCRIPT_E_REPORTED);
  EXPECT_EQ(s.site->log.excep.scode, HRESULT(0x800705B4));
  // Script must not be able to catch the time limit. If the `catch` took it, the code would go on
  // and give 1 with S_OK.
  EXPECT_EQ(s.Eval(u"try { for (;;) {} } catch (e) {} 1", &v), SCRIPT_E_REPORTED);
  ASSERT_EQ(s.Eval(u"2", &v), S_OK);  // the engine stays usable
  EXPECT_EQ(v.lVal, 2);
}

// The class is registered by the platform on first need: no setup step before the look-up.
TEST(Activation, ByProgIdThroughCom) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  CLSID clsid{};
  // CLSIDFromString also takes a ProgID, here in lower case, and must find the same class as
  // CLSIDFromProgID.
  ASSERT_EQ(CLSIDFromString(u"jscript", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_JScript);
  ASSERT_EQ(CLSIDFromProgID(u"JScript", &clsid), S_OK);
  char16_t path[MAX_PATH] = {};
  // RegGetValueW takes the size in bytes, not in characters.
  DWORD size = sizeof(path);
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, u"CLSID\\{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}\\InprocServer32", nullptr,
                         RRF_RT_REG_SZ, nullptr, path, &size), ERROR_SUCCESS);
  EXPECT_TRUE(std::u16string(path).ends_with(u"/jscript.dll")) << qvtest::Utf8(path);
  IActiveScript *engine = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, reinterpret_cast<void **>(&engine)), S_OK);
  IActiveScriptParse32 *parse32 = nullptr;
  EXPECT_EQ(engine->QueryInterface(IID_IActiveScriptParse32, reinterpret_cast<void **>(&parse32)), S_OK);
  IObjectSafety *safety = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID_IObjectSafety, reinterpret_cast<void **>(&safety)), S_OK);
  // The first value selects the options to change and the second gives their new setting, so this
  // switches the one option on.
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA, INTERFACESAFE_FOR_UNTRUSTED_DATA), S_OK);
  parse32->InitNew();
  VARIANT v;
  EXCEPINFO excep{};
  // Untrusted data may not create objects.
  EXPECT_EQ(parse32->ParseScriptText(u"new ActiveXObject('JScript')", nullptr, nullptr, nullptr, 0, 0,
                                     SCRIPTTEXT_ISEXPRESSION, &v, &excep), DISP_E_EXCEPTION);
  // No site is set, so the refusal arrives in the EXCEPINFO, with the access error as its code.
  EXPECT_EQ(excep.scode, E_ACCESSDENIED);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  safety->Release();
  parse32->Release();
  engine->Close();
  engine->Release();
  CoUninitialize();
}

}  // namespace
