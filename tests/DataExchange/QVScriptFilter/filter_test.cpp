// The script filter: the module loaded by name end to end, the truth rule over the six kinds,
// the expression store, and runs of the code object.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <win32/registry.h>
#include "filter.h"
#include "script.h"
#include "testrow.h"

namespace {

using sftest::CTestRow;
using sftest::Table;

// Signature of the module's DllGetClassObject export, which GetProcAddress returns without a type.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

// The first braces hold the column names, the others one row each. Approved rows are 0 and 2 and
// noun rows are 0 and 3, so a filter on Status and one on part of speech give different patterns.
// One column name contains spaces and can be reached only through this["..."]; another, extern,
// has the same name as an item the script engine is offered.
Table Terms() {
  return Table{{u"Term", u"Status", u"part of speech", u"extern"},
               {{u"house", u"approved", u"noun", u"outside"},
                {u"run", u"draft", u"verb", u"outside"},
                {u"tree", u"approved", u"verb", u"outside"},
                {u"stone", u"rejected", u"noun", u"outside"}}};
}

struct Verdicts {
  bool take, prohibited;
};

// ---- end to end: the module loaded by name ----

class ScriptFilterModule : public ::testing::Test {
 protected:
  // Runs once for the whole suite. If the module or its export cannot be found, get stays null,
  // and the tests assert on it before they call NewFactory, which calls through the pointer
  // unchecked.
  static void SetUpTestSuite() {
    module = LoadLibraryW(u"QVScriptFilter.dll");
    if (module)
      get = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  }
  // Unloads the module after the last test, so a test has to release its objects before it ends.
  static void TearDownTestSuite() {
    if (module) FreeLibrary(module);
  }
  static HMODULE module;
  static PFN_GETCLASSOBJECT get;

  // Asks the module directly for the factory interface, with a null class id. The caller owns the
  // reference; on failure the expectation is recorded and null comes back, so callers assert on
  // the result.
  IQVScriptFilterFactory *NewFactory() {
    IQVScriptFilterFactory *factory = nullptr;
    EXPECT_EQ(get(GUID_NULL, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
    return factory;
  }
};
HMODULE ScriptFilterModule::module = nullptr;
PFN_GETCLASSOBJECT ScriptFilterModule::get = nullptr;

TEST_F(ScriptFilterModule, FiltersSixKindsRowByRow) {
  ASSERT_NE(get, nullptr);
  IQVScriptFilterFactory *factory = NewFactory();
  ASSERT_NE(factory, nullptr);
  // The expressions go in before the filters are made, because a filter keeps the text its factory
  // held at its creation.
  ASSERT_EQ(factory->SetExpression(GUID_SourceTermFilter, u"Status == \"approved\"", -1), S_OK);
  ASSERT_EQ(factory->SetExpression(GUID_SourceProhibited, u"this[\"part of speech\"] == \"noun\"", -1), S_OK);
  // Indexed by kind - 1, since kinds count from 1.
  IQVScriptFilter *filters[kFilterKinds] = {};
  for (int kind = 1; kind <= kFilterKinds; ++kind)
    ASSERT_EQ(factory->CreateFilter(FilterKindId(kind), &filters[kind - 1]), S_OK) << kind;
  auto *row = new CTestRow(Terms());
  // All filters share one row object; moving its row index later changes what each of them reads.
  for (IQVScriptFilter *filter : filters) EXPECT_EQ(filter->Attach(row), S_OK);
  // Expected results for kinds 1 and 3 by row: house is approved and a noun (true, true), run is
  // neither (false, false), tree is only approved (true, false), stone is only a noun (false,
  // true).
  const bool expectedTake[] = {true, false, true, false};
  const bool expectedProhibited[] = {true, false, false, true};
  for (size_t r = 0; r < row->data.rows.size(); ++r) {
    // Only the index moves and the filters stay attached, so each evaluation has to read the row's
    // current values and not those seen at Attach.
    row->row = r;
    for (int kind = 1; kind <= kFilterKinds; ++kind) {
      VARIANT value;
      VariantInit(&value);
      HRESULT hr = filters[kind - 1]->Evaluate(&value);
      // The verdict needs both the HRESULT and the value, so it is taken before the value is
      // cleared.
      bool verdict = FilterVerdict(kind, hr, value);
      VariantClear(&value);
      // Kinds 2, 4, 5 and 6 were given no expression and must show their default on every row.
      bool expected = kind == 1 ? expectedTake[r] : kind == 3 ? expectedProhibited[r] : FilterKindDefault(kind);
      EXPECT_EQ(verdict, expected) << "row " << r << " kind " << kind;
    }
  }
  for (IQVScriptFilter *filter : filters) {
    EXPECT_EQ(filter->Detach(), S_OK);
    filter->Release();
  }
  row->Release();
  factory->Release();
}

// Expressions travel in project files: the engine makes no objects and every run is bounded.
TEST_F(ScriptFilterModule, SandboxedRunsEndInTheKindsDefault) {
  ASSERT_NE(get, nullptr);
  // Two attempts to get hold of an outside object and one loop without an end; all three have to
  // come back as failed evaluations.
  const WCHAR *const kExpressions[] = {u"new ActiveXObject(\"Scripting.FileSystemObject\")", u"GetObject(\"x\")",
                                       u"(function(){while(true);})()"};
  IQVScriptFilterFactory *factory = NewFactory();
  ASSERT_NE(factory, nullptr);
  auto *row = new CTestRow(Terms());
  for (const WCHAR *expression : kExpressions) {
    // Kinds 1 and 3 have opposite defaults, true and false, so a verdict that ignored the kind
    // would be wrong for one of them.
    for (int kind : {1, 3}) {
      ASSERT_EQ(factory->SetExpression(FilterKindId(kind), expression, -1), S_OK);
      IQVScriptFilter *filter = nullptr;
      ASSERT_EQ(factory->CreateFilter(FilterKindId(kind), &filter), S_OK);
      filter->Attach(row);
      VARIANT value;
      VariantInit(&value);
      auto start = std::chrono::steady_clock::now();
      // Measured around Evaluate alone, so the time of making the filter does not count.
      HRESULT hr = filter->Evaluate(&value);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_TRUE(FAILED(hr)) << "kind " << kind;
      EXPECT_EQ(FilterVerdict(kind, hr, value), FilterKindDefault(kind));
      EXPECT_LT(seconds, 30.0);  // the engine's limit is 1 s; this only catches a run that never ends
      VariantClear(&value);
      filter->Release();
    }
  }
  row->Release();
  factory->Release();
}

TEST_F(ScriptFilterModule, EachRequestGivesANewFactory) {
  ASSERT_NE(get, nullptr);
  IQVScriptFilterFactory *a = NewFactory(), *b = NewFactory();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  a->SetExpression(GUID_SourceTermFilter, u"1", -1);
  ULONG count = 0;
  // The second factory still holds an empty text and asks for 0 + 2 characters. With a store
  // shared between the two, the "1" set on the first would make this 3.
  EXPECT_EQ(b->GetExpression(GUID_SourceTermFilter, nullptr, &count), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(count, 2u);
  a->Release();
  b->Release();
}

// ---- in-process: the truth rule over the six kinds ----

struct KindCase {
  const char *key;  // where term sources store the expression
  // Held as a pointer to the identifier and dereferenced at each factory call.
  const GUID *id;
  // The number FilterKindOf must give for the identifier, from 1 to 6.
  int kind;
  const char *side;
  // The verdict when evaluation fails or its value is not a boolean.
  bool byDefault;
};

// Only the two term filters default to true, so without a usable expression a term is taken. The
// prohibited and case-sensitive kinds default to false.
const KindCase kKindCases[] = {
    {"stf", &GUID_SourceTermFilter, 1, "source", true},    {"ttf", &GUID_TargetTermFilter, 2, "target", true},
    {"spr", &GUID_SourceProhibited, 3, "source", false},   {"tpr", &GUID_TargetProhibited, 4, "target", false},
    {"scs", &GUID_SourceCaseSensitive, 5, "source", false}, {"tcs", &GUID_TargetCaseSensitive, 6, "target", false},
};

struct ValueCase {
  const char *name;
  const WCHAR *expression;  // null: no filter at all
  int verdict;              // 1 true, 0 false, -1 the kind's default
};

// Only a real boolean decides. The number 1 and the text "true" would count as true in script, but
// here they fall back to the kind's default, as do an error, an empty text and having no filter.
const ValueCase kValueCases[] = {
    {"true", u"true", 1},          {"false", u"false", 0},        {"number_one", u"1", -1},
    {"text_true", u"\"true\"", -1}, {"script_error", u"nosuchname.x", -1}, {"empty_expression", u"", -1},
    {"absent_filter", nullptr, -1},
};

// Makes the factory from the class linked into this test program, without loading the module. The
// caller owns the reference and has to check for null.
IQVScriptFilterFactory *NewInProcessFactory() {
  IQVScriptFilterFactory *factory = nullptr;
  EXPECT_EQ(CreateObject<iQVDataFilter>(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
  return factory;
}

TEST(ScriptFilterKinds, TruthRuleOverEveryKind) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  auto *row = new CTestRow(Terms());
  // Six kinds times seven values; the factory and the row are shared, and each round replaces the
  // expression of its kind.
  for (const KindCase &kind : kKindCases) {
    EXPECT_EQ(FilterKindOf(*kind.id), kind.kind) << kind.key;
    EXPECT_EQ(FilterKindDefault(kind.kind), kind.byDefault) << kind.key;
    for (const ValueCase &value : kValueCases) {
      SCOPED_TRACE(std::string(kind.key) + " " + value.name);
      // A negative verdict stands for the default: "number_one" expects true for stf and false for
      // spr.
      bool expected = value.verdict < 0 ? kind.byDefault : value.verdict == 1;
      VARIANT result;
      VariantInit(&result);
      HRESULT hr = E_FAIL;  // an absent filter: as a failed evaluation
      if (value.expression) {
        ASSERT_EQ(factory->SetExpression(*kind.id, value.expression, -1), S_OK);
        IQVScriptFilter *filter = nullptr;
        ASSERT_EQ(factory->CreateFilter(*kind.id, &filter), S_OK);
        filter->Attach(row);
        hr = filter->Evaluate(&result);
        // The result belongs to the caller, so the filter can go before the verdict is drawn from
        // it.
        filter->Release();
      }
      EXPECT_EQ(FilterVerdict(kind.kind, hr, result), expected);
      VariantClear(&result);
    }
  }
  row->Release();
  factory->Release();
}

// An identifier outside the six kinds must be refused by all three calls, and outputs must be
// reset so that a caller who ignores the HRESULT finds null or zero.
TEST(ScriptFilterKinds, NoKindIdentifiersAreRefused) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The null identifier, an arbitrary one, and one that is a real interface id but not a filter
  // kind.
  for (const GUID *id : {&GUID_NULL, &other, &IID_IQVScriptFilter}) {
    // Deliberately not null, so the null expected below proves that CreateFilter wrote to it.
    IQVScriptFilter *filter = reinterpret_cast<IQVScriptFilter *>(1);
    EXPECT_EQ(factory->CreateFilter(*id, &filter), E_NOINTERFACE);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(factory->SetExpression(*id, u"1", -1), E_INVALIDARG);
    // Not zero for the same reason: the refused call has to set it to 0.
    ULONG count = 7;
    EXPECT_EQ(factory->GetExpression(*id, nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(count, 0u);
  }
  // The kind is valid in these three calls, so the refusal comes from the null pointer alone.
  EXPECT_EQ(factory->CreateFilter(GUID_SourceTermFilter, nullptr), E_POINTER);
  EXPECT_EQ(factory->SetExpression(GUID_SourceTermFilter, nullptr, -1), E_POINTER);
  EXPECT_EQ(factory->GetExpression(GUID_SourceTermFilter, nullptr, nullptr), E_POINTER);
  factory->Release();
}

// ---- the expression store ----

TEST(ScriptFilterExpressions, GetExpressionSizesAndCapacities) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  // The count works both ways: on entry it is the buffer's capacity in characters, on return
  // either the size to allocate or the number of characters copied. The odd start value shows that
  // a size query overwrites it and does not read it as a capacity.
  ULONG count = 99;
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, nullptr, &count), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(count, 2u);  // empty text: its length + 2
  WCHAR buffer[16];
  // Marks the buffer, so the zero found afterwards must have been written by the call.
  buffer[0] = u'x';
  count = 2;
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, buffer, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0);

  ASSERT_EQ(factory->SetExpression(GUID_TargetTermFilter, u"a==b", -1), S_OK);
  count = 0;
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, nullptr, &count), TYPE_E_BUFFERTOOSMALL);
  // Four characters plus 2. Callers can pass this number straight back as the capacity.
  EXPECT_EQ(count, 6u);
  count = 6;  // what the size query gave
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, buffer, &count), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::u16string(buffer), u"a==b");
  // Refilled so that the text left by the previous call cannot satisfy the checks.
  std::fill(buffer, buffer + 16, u'#');
  count = 5;  // length + 1: the whole text and its zero, still too small
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, buffer, &count), TYPE_E_BUFFERTOOSMALL);
  // Though the call reports a buffer that is too small, all four characters and the zero were
  // written. The count gives the characters copied here, not the size needed.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::u16string(buffer), u"a==b");
  count = 2;  // cut, without room for the zero
  std::fill(buffer, buffer + 16, u'#');
  EXPECT_EQ(factory->GetExpression(GUID_TargetTermFilter, buffer, &count), TYPE_E_BUFFERTOOSMALL);
  // Capacity 2 takes "a=" with no closing zero. The third cell still holds its mark, so nothing
  // was written past the capacity.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], u'a');
  EXPECT_EQ(buffer[2], u'#');
  factory->Release();
}

TEST(ScriptFilterExpressions, ExplicitLengthAgainstClosingZero) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  WCHAR text[32];
  // Passed in as the capacity and overwritten with the length, so it is set to 32 again before
  // each later call.
  ULONG count = 32;
  // The first 11 characters are exactly "Status == 1"; the tail must not reach the store.
  ASSERT_EQ(factory->SetExpression(GUID_SourceProhibited, u"Status == 1 tail", 11), S_OK);
  EXPECT_EQ(factory->GetExpression(GUID_SourceProhibited, text, &count), S_OK);
  EXPECT_EQ(std::u16string(text), u"Status == 1");
  // A length of -1 takes the text up to its closing zero.
  ASSERT_EQ(factory->SetExpression(GUID_SourceProhibited, u"Status == 1 tail", -1), S_OK);
  count = 32;
  EXPECT_EQ(factory->GetExpression(GUID_SourceProhibited, text, &count), S_OK);
  EXPECT_EQ(std::u16string(text), u"Status == 1 tail");
  // An explicit length of 0 empties the stored expression.
  ASSERT_EQ(factory->SetExpression(GUID_SourceProhibited, u"", 0), S_OK);
  count = 32;
  EXPECT_EQ(factory->GetExpression(GUID_SourceProhibited, text, &count), S_OK);
  EXPECT_EQ(count, 0u);
  factory->Release();
}

TEST(ScriptFilterExpressions, FilterKeepsTheExpressionItWasCreatedWith) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->SetExpression(GUID_SourceTermFilter, u"true", -1), S_OK);
  IQVScriptFilter *before = nullptr, *after = nullptr;
  ASSERT_EQ(factory->CreateFilter(GUID_SourceTermFilter, &before), S_OK);
  // Changes the factory's text between the two creations. The first filter has to go on answering
  // true while the second answers false.
  ASSERT_EQ(factory->SetExpression(GUID_SourceTermFilter, u"false", -1), S_OK);
  ASSERT_EQ(factory->CreateFilter(GUID_SourceTermFilter, &after), S_OK);
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  // No row is attached; a constant expression needs none.
  EXPECT_EQ(before->Evaluate(&a), S_OK);
  EXPECT_EQ(after->Evaluate(&b), S_OK);
  EXPECT_EQ(a.vt, VT_BOOL);
  EXPECT_EQ(a.boolVal, VARIANT_TRUE);
  EXPECT_EQ(b.vt, VT_BOOL);
  EXPECT_EQ(b.boolVal, VARIANT_FALSE);
  before->Release();
  after->Release();
  factory->Release();
}

// ---- runs of the code object ----

class ScriptCodeRuns : public ::testing::Test {
 protected:
  // Makes one engine and one code object on it for each test. If the engine cannot be made, the
  // assertion returns early and code stays null.
  void SetUp() override {
    ASSERT_EQ(NewModuleEngine(&engine), S_OK);
    code = new iScriptCode(engine);
  }
  // Runs even when SetUp failed, hence the null tests. The code object goes first, then the engine
  // is closed and released.
  void TearDown() override {
    if (code) code->Release();
    if (engine) {
      engine->Close();
      engine->Release();
    }
  }
  // Runs an expression and turns its value into a text to compare: a string as it is, a boolean as
  // true or false, and "(empty)" or "(object)" for those types. A failed run and a value of
  // another type, such as a number, both give an empty text, so a test that expects a failure has
  // to look at hr.
  std::u16string Text(const WCHAR *expression, IDispatch *row, HRESULT *hr = nullptr) {
    VARIANT value;
    VariantInit(&value);
    HRESULT result = code->Run(expression, row, &value);
    if (hr) *hr = result;
    std::u16string text;
    if (SUCCEEDED(result) && value.vt == VT_BSTR && value.bstrVal) text = value.bstrVal;
    else if (SUCCEEDED(result) && value.vt == VT_BOOL) text = value.boolVal ? u"true" : u"false";
    else if (SUCCEEDED(result) && value.vt == VT_EMPTY) text = u"(empty)";
    else if (SUCCEEDED(result) && value.vt == VT_DISPATCH) text = u"(object)";
    // The string was copied out above; clearing the value frees the BSTR.
    VariantClear(&value);
    return text;
  }
  IActiveScript *engine = nullptr;
  iScriptCode *code = nullptr;
};

TEST_F(ScriptCodeRuns, ItemInfoNames) {
  auto *row = new CTestRow(Terms());
  IUnknown *item = nullptr;
  // The name is a known one, so the null item pointer is what gets refused.
  EXPECT_EQ(code->GetItemInfo(u"this", 0, nullptr, nullptr), E_POINTER);
  for (const WCHAR *name : {u"this", u"local"}) {
    ASSERT_EQ(code->GetItemInfo(name, 0, &item, nullptr), S_OK);
    // The class has more than one COM base, so the cast through IDispatchEx names the very
    // IUnknown pointer that the engine must receive for both names.
    EXPECT_EQ(item, static_cast<IUnknown *>(static_cast<IDispatchEx *>(code)));
    // GetItemInfo hands out a reference, which is given back in each round.
    item->Release();
  }
  EXPECT_EQ(code->GetItemInfo(u"extern", 0, &item, nullptr), E_NOINTERFACE);  // no row held between runs
  // Names are compared with their case: "this" is known, "This" is not.
  EXPECT_EQ(code->GetItemInfo(u"This", 0, &item, nullptr), E_FAIL);
  EXPECT_EQ(code->GetItemInfo(u"global", 0, &item, nullptr), E_FAIL);
  // After the loop the pointer still held the address of the code object, so null here shows that
  // the refused calls cleared it.
  EXPECT_EQ(item, nullptr);
  row->Release();
}

TEST_F(ScriptCodeRuns, ExternAgainstAFieldNamedExtern) {
  // A table without an extern column, so the name can only mean the item supplied by the code
  // object.
  Table plain{{u"Term"}, {{u"house"}}};
  auto *withoutField = new CTestRow(plain);
  auto *withField = new CTestRow(Terms());
  // Without such a field, extern is the row object itself, and its fields can be read through it.
  EXPECT_EQ(Text(u"extern", withoutField), u"(object)");
  EXPECT_EQ(Text(u"extern.Term", withoutField), u"house");
  EXPECT_EQ(Text(u"this.extern", withField), u"outside");  // the row's own field wins
  EXPECT_EQ(Text(u"this[\"part of speech\"]", withField), u"noun");
  // An empty expression is a run that succeeds without a value, not an error.
  EXPECT_EQ(Text(u"", withField), u"(empty)");
  withoutField->Release();
  withField->Release();
}

// One code object runs over two rows in turn. Names of the first row must be unknown in the second
// run, and a successful run must wipe the error of the one before.
TEST_F(ScriptCodeRuns, TwoRunsWithDifferentRowsSeeOnlyTheirOwn) {
  auto *first = new CTestRow(Table{{u"A"}, {{u"one"}}});
  auto *second = new CTestRow(Table{{u"B"}, {{u"two"}}});
  EXPECT_EQ(Text(u"A", first), u"one");
  HRESULT hr = S_OK;
  // The second row has only a column B, so reading A has to fail and must not find the value of
  // the run before.
  Text(u"A", second, &hr);
  EXPECT_TRUE(FAILED(hr));
  std::u16string error;
  code->AppendErrorText(error, 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Text(u"B", second), u"two");
  error.clear();
  code->AppendErrorText(error, 0);
  EXPECT_EQ(error, u"");  // the first run's error is gone
  first->Release();
  second->Release();
}

TEST_F(ScriptCodeRuns, ErrorTextWithAndWithoutSource) {
  HRESULT hr = S_OK;
  Text(u"(", nullptr, &hr);
  EXPECT_TRUE(FAILED(hr));
  // Read before the next run, which replaces the stored error.
  const EXCEPINFO &error = code->LastError();
  std::u16string text = u"prefix: ";
  // The 8 is the length of "prefix: ", the position where appending starts; the return value is
  // the new end of the text.
  size_t end = code->AppendErrorText(text, 8);
  EXPECT_EQ(end, text.size());
  std::u16string expected = u"prefix: ";
  if (error.bstrDescription) expected += error.bstrDescription;
  // The source follows in brackets only when there is one and it is not empty.
  if (error.bstrSource && *error.bstrSource) expected += u" (" + std::u16string(error.bstrSource) + u")";
  EXPECT_EQ(text, expected);
  // Keeps the comparison above from passing when the engine gave neither a description nor a
  // source.
  EXPECT_NE(text, u"prefix: ");
  // No error at all: nothing appended.
  EXPECT_EQ(Text(u"1 == 1", nullptr), u"true");
  text = u"x";
  // With no error stored, the position comes back unchanged.
  EXPECT_EQ(code->AppendErrorText(text, 1), 1u);
  EXPECT_EQ(text, u"x");
}

// A second code object on the shared engine, after a run that read a field, still gets the
// error of its run (the engine may hand it back instead of reporting it to the site).
TEST_F(ScriptCodeRuns, ErrorTextOfASecondCodeObjectOnTheEngine) {
  auto *row = new CTestRow(Terms());
  auto *first = new iScriptCode(engine);
  VARIANT value;
  VariantInit(&value);
  // Reading a field makes the engine use the row before this code object is released and the next
  // one takes over the same engine.
  EXPECT_EQ(first->Run(u"Status", row, &value), S_OK);
  VariantClear(&value);
  first->Release();
  auto *second = new iScriptCode(engine);
  EXPECT_TRUE(FAILED(second->Run(u"(", row, &value)));
  std::u16string error;
  second->AppendErrorText(error, 0);
  EXPECT_FALSE(error.empty());
  VariantClear(&value);
  second->Release();
  row->Release();
}

// Filters made anew after an empty one (a source rebuilding its filters) read their rows.
TEST(ScriptFilterExpressions, FreshFilterAfterAnEmptyOneReadsItsRow) {
  IQVScriptFilterFactory *factory = NewInProcessFactory();
  ASSERT_NE(factory, nullptr);
  // The column "[" is no identifier, so only this["["] reaches it, and its one cell is empty. Both
  // conditions in the sequence are therefore true for this row.
  auto *row = new CTestRow(Table{{u"[", u"Status"}, {{u"", u"approved"}}});
  // Texts without a value (empty, blanks, a comment alone) alternate with conditions on the row.
  const WCHAR *const kSequence[] = {u"",   u"(this[\"[\"]==\"\")", u"",           u"Status == \"approved\"",
                                    u"  ", u"Status == \"approved\"", u"/* none */", u"(this[\"[\"]==\"\")"};
  // Even positions have no value to give and odd ones are true conditions. Round 6, a comment
  // alone, succeeds with an empty value; round 7 must then still read the row and give
  // VARIANT_TRUE.
  for (size_t i = 0; i < std::size(kSequence); ++i) {
    ASSERT_EQ(factory->SetExpression(GUID_SourceProhibited, kSequence[i], -1), S_OK);
    IQVScriptFilter *filter = nullptr;
    ASSERT_EQ(factory->CreateFilter(GUID_SourceProhibited, &filter), S_OK);
    filter->Attach(row);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(filter->Evaluate(&value), S_OK) << i;
    if (i % 2) {
      EXPECT_EQ(value.vt, VT_BOOL) << i;
      EXPECT_EQ(value.boolVal, VARIANT_TRUE) << i;
    } else {
      EXPECT_EQ(value.vt, VT_EMPTY) << i;
    }
    VariantClear(&value);
    filter->Release();
  }
  row->Release();
  factory->Release();
}

TEST_F(ScriptCodeRuns, EngineRefusesObjectCreation) {
  HRESULT hr = S_OK;
  for (const WCHAR *expression : {u"new ActiveXObject(\"Scripting.Dictionary\")", u"GetObject(\"\", \"jscript\")"}) {
    Text(expression, nullptr, &hr);
    EXPECT_TRUE(FAILED(hr));
    // The code shows that the engine refused to create the object; an unknown name or a syntax
    // error would fail with something else.
    EXPECT_EQ(code->LastError().scode, E_ACCESSDENIED);
  }
}

// The engine's bounds of one run, small for this test (the engine reads them when it is
// made); the values go again with the test.
class ScriptRunBounds : public ::testing::Test {
 protected:
  // The registry values are written before the engine is made, since it reads them only then. An
  // engine made earlier would keep its former limits.
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Script", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr), ERROR_SUCCESS);
    Set(u"ExpressionTimeout", 300);
    Set(u"ExpressionMemoryLimit", 4u << 20);
    ASSERT_EQ(NewModuleEngine(&engine), S_OK);
    code = new iScriptCode(engine);
  }
  // Engine and code object go first, then the values are deleted, so that engines made by later
  // tests do not run under these small limits.
  void TearDown() override {
    if (code) code->Release();
    if (engine) {
      engine->Close();
      engine->Release();
    }
    RegDeleteValueW(key, u"ExpressionTimeout");
    RegDeleteValueW(key, u"ExpressionMemoryLimit");
    RegCloseKey(key);
  }
  // Writes one limit as a REG_DWORD under the key opened in SetUp, so it can only be called after
  // that.
  void Set(const WCHAR *name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
  }
  HKEY key = nullptr;
  IActiveScript *engine = nullptr;
  iScriptCode *code = nullptr;
};

TEST_F(ScriptRunBounds, RunsPastTheirTimeOrHeapFailWithTheReason) {
  // Each script is paired with the part of the error text that names the limit it hits. In the
  // second, 24 doublings of one character would give 2^24 = 16,777,216 characters. The last two
  // catch the engine's error themselves and return a number, which must not reach the caller.
  const struct {
    const WCHAR *expression;
    const char16_t *reason;
  } cases[] = {
      {u"(function () { for (;;) {} })()", u"Script ran longer than its time limit"},
      // a text of 16 million characters, doubled up from one
      {u"(function () { var s = 'x'; for (var i = 0; i < 24; ++i) s += s; return s.length; })()",
       u"Script needed more memory than its limit"},
      // the engine's error caught by the script does not make the run a success
      {u"(function () { var s = 'x'; try { for (;;) s += s; } catch (e) {} return 1; })()",
       u"Script needed more memory than its limit"},
      {u"(function () { var a = []; try { for (;;) a.push([a.length]); } catch (e) { return a.length; } })()",
       u"Script needed more memory than its limit"},
  };
  // All cases share one engine and one code object, so a run that left either unusable would also
  // spoil the next case.
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.expression)));
    VARIANT value;
    VariantInit(&value);
    EXPECT_TRUE(FAILED(code->Run(c.expression, nullptr, &value)));
    // A failed run leaves no value behind, even where the script's own catch block returned one.
    EXPECT_EQ(value.vt, VT_EMPTY);
    VariantClear(&value);
    std::u16string error;
    code->AppendErrorText(error, 0);
    // Looks for the reason inside the text, since the error text may also carry a source in
    // brackets.
    EXPECT_NE(error.find(c.reason), std::u16string::npos) << testing::PrintToString(error);
    // The engine stays usable, with its heap as before.
    VariantInit(&value);
    // A small string operation needs both script time and heap, so it fails if the run before used
    // up either of them for good.
    ASSERT_EQ(code->Run(u"'a' + 'b'", nullptr, &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(value.bstrVal), u"ab");
    VariantClear(&value);
  }
}

}  // namespace
