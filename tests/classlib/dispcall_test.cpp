// The late-bound client driving a bDispatch object: argument order, property get and
// put, chained objects and the errors a callee answers.
#include <gtest/gtest.h>

#include <string>
#include <win32/wstring.h>
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "support/scriptable.h"

namespace {
using qvtest::CScriptable;

// gtest builds a new fixture for each test, so a renamed object or a changed count does not reach
// the next one. dispatch is initialised from object and must stay declared after it, since members
// are initialised in declaration order.
struct Fixture : ::testing::Test {
  CScriptable *object = new CScriptable;
  IDispatch *dispatch = object->AsDispatch();
  ~Fixture() override { object->Release(); }
  std::u16string LastArgs() { return object->lastArgs.Text(); }
};

using DispCall = Fixture;
using DispProperty = Fixture;

TEST_F(DispCall, ArgumentsReachTheCalleeLastFirst) {
  CDispCall call(dispatch, u"Concat");
  ASSERT_TRUE(call.IsValid());
  call.AddString(u"a").AddInt(2).AddString(u"c");
  String text;
  EXPECT_EQ(call.CallString(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"a2c");
  EXPECT_EQ(LastArgs(), u"c,2,a");  // DISPPARAMS element 0 is the last argument
  // The list is kept: the same call again, then a new one.
  EXPECT_EQ(call.Call(), S_OK);
  EXPECT_EQ(std::u16string(call.Result().bstrVal), u"a2c");
  call.ClearArgs();
  EXPECT_EQ(call.Args().Count(), 0u);
  // ClearArgs drops the last result along with the arguments, so a text read through Result() has
  // to be used or copied before it.
  EXPECT_EQ(call.Result().vt, VT_EMPTY);
}

TEST_F(DispCall, IntegerThenTextArrivesWithTheTextFirst) {
  CDispCall call(dispatch, u"Sum");
  call.AddInt(5).AddString(u"7");
  INT sum = 0;
  EXPECT_EQ(call.CallInt(&sum), S_OK);
  EXPECT_EQ(sum, 12);
  EXPECT_EQ(LastArgs(), u"7,5");
}

TEST_F(DispCall, SetArgGrowsTheListWithEmptyArguments) {
  CDispCall call(dispatch, u"Sum");
  // Argument indexes count in calling order from 0. Setting index 3 on an empty list makes four
  // entries and leaves 0 to 2 as VT_EMPTY.
  call.SetIntArg(3, 4);
  ASSERT_EQ(call.Args().Count(), 4u);
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(call.Args()[i].vt, VT_EMPTY) << i;
  call.SetStringArg(0, u"1");
  call.SetIntArg(0, 10);  // replaces (and frees) the text
  UINT sum = 0;
  EXPECT_EQ(call.CallUInt(&sum), S_OK);
  EXPECT_EQ(sum, 14u);
  // Reversed for the callee: index 3 (the 4) comes first, the two untouched entries show as empty
  // texts and index 0 (the 10) comes last. The empty ones add nothing to the sum, 10 + 4 = 14.
  EXPECT_EQ(LastArgs(), u"4,,,10");
}

TEST_F(DispCall, ObjectArgumentsHoldAReferenceWhileListed) {
  CDispCall call(dispatch, u"Concat");
  ULONG before = dispatch->AddRef();  // the fixture's, the call's and this one
  dispatch->Release();
  call.AddObject(dispatch).AddObject(nullptr);
  EXPECT_EQ(call.Args()[0].vt, VT_DISPATCH);
  EXPECT_EQ(call.Args()[1].vt, VT_NULL);
  EXPECT_EQ(dispatch->AddRef(), before + 1);  // and the argument's
  dispatch->Release();
  call.ClearArgs();
  EXPECT_EQ(dispatch->AddRef(), before);
  dispatch->Release();
}

TEST_F(DispCall, FailuresComeBackAsTheCalleeAnswers) {
  const struct {
    const char16_t *member;
    int args;
    HRESULT hr;
  } cases[] = {
      {u"Concat", 2, DISP_E_BADPARAMCOUNT},
      {u"Sum", 1, DISP_E_TYPEMISMATCH},  // the text "x" is no number
      {u"Nope", 0, E_FAIL},              // not valid: nothing is called
      {u"concat", 0, E_FAIL},            // automation clients look names up exactly
  };
  for (const auto &c : cases) {
    CDispCall call(dispatch, c.member);
    for (int k = 0; k < c.args; ++k) call.AddString(u"x");
    // The -5 stands for a value the caller already had: a failing call must leave the output
    // variable as it was.
    INT out = -5;
    EXPECT_EQ(call.CallInt(&out), c.hr) << qv::ToUtf8(c.member);
    EXPECT_EQ(out, -5);
  }
  CDispCall none(nullptr, u"Sum");
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.Member(), DISPID_UNKNOWN);
  EXPECT_EQ(none.Call(), E_FAIL);
}

TEST_F(DispCall, ResultsThatDoNotConvertAreFailures) {
  CDispCall call(dispatch, u"Concat");
  call.AddString(u"a").AddString(u"b").AddString(u"c");
  INT out = -5;
  // Concat itself succeeds and gives "abc"; the failure comes from turning that text into an INT.
  // The callee has already run by then, so this error does not mean that nothing happened.
  EXPECT_EQ(call.CallInt(&out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(out, -5);
}

TEST_F(DispCall, ExceptionInformationIsKeptUntilTheNextCall) {
  CDispCall call(dispatch, u"Fail");
  EXPECT_EQ(call.Call(), DISP_E_EXCEPTION);
  EXPECT_EQ(call.ExceptionInfo().scode, E_ACCESSDENIED);
  EXPECT_EQ(std::u16string(call.ExceptionInfo().bstrDescription), u"not allowed");
  EXPECT_EQ(call.Call(), DISP_E_EXCEPTION);  // the texts of the first are freed
  CDispCall other;
  other.ConstructFromUnknown(static_cast<IUnknown *>(dispatch), u"Count");
  EXPECT_TRUE(other.IsValid());
  other.ConstructFromUnknown(nullptr, u"Count");
  EXPECT_FALSE(other.IsValid());
}

TEST_F(DispProperty, GetAndPut) {
  CDispProperty name(dispatch, u"Name");
  ASSERT_TRUE(name.IsBound());
  EXPECT_EQ(std::u16string(name.GetString()), u"calc");
  EXPECT_EQ(name.PutString(u"renamed"), S_OK);
  EXPECT_EQ(std::u16string(object->name.Text()), u"renamed");
  String text;
  EXPECT_EQ(name.GetStringTo(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"renamed");

  CDispProperty count(dispatch, u"Count");
  EXPECT_EQ(count.PutInt(41), S_OK);
  EXPECT_EQ(object->count, 41);
  EXPECT_EQ(count.GetInt(), 41);
  // A value that does not convert gives 0, the same answer as a property that really holds 0.
  EXPECT_EQ(name.GetInt(), 0);  // "renamed" is no number
}

TEST_F(DispProperty, UnboundPropertiesAnswerDefaults) {
  CDispProperty missing(dispatch, u"Missing");
  EXPECT_FALSE(missing.IsBound());
  // GetString gives a readable empty text for an unbound property, so a caller may look at the
  // first character without a null check.
  const WCHAR *text = missing.GetString();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(missing.GetInt(), 0);
  EXPECT_EQ(missing.GetDispatch(), nullptr);
  EXPECT_EQ(missing.PutInt(1), E_FAIL);
  String kept;
  // GetStringTo, unlike GetString, reports the failure and leaves the caller's text alone: "kept"
  // is still there after E_FAIL.
  SetStringText(kept, u"kept", 4);
  EXPECT_EQ(missing.GetStringTo(kept), E_FAIL);
  EXPECT_EQ(std::u16string(kept.Text()), u"kept");
  CDispProperty nothing(nullptr, u"Name");
  EXPECT_FALSE(nothing.IsBound());
}

TEST_F(DispProperty, ChainsThroughSubObjects) {
  CDispProperty child(dispatch, u"Child");
  CDispProperty childName;
  // GetObject reads the property's value as an object and binds its first argument to the named
  // member of that object: here Count of the object that Child returns.
  child.GetObject(childName, u"Count");
  ASSERT_TRUE(childName.IsBound());
  EXPECT_EQ(childName.PutInt(9), S_OK);
  EXPECT_EQ(childName.GetInt(), 9);
  EXPECT_EQ(object->count, 0);  // the child's, not the parent's

  CDispProperty grandChild;
  CDispProperty childChild;
  childName.GetObject(grandChild, u"Name");  // Count is no object
  EXPECT_FALSE(grandChild.IsBound());
  child.GetObject(childChild, u"Child");
  // childChild names a member of the child object. The value read from it is null, so there is no
  // object to bind to and the next step down ends unbound.
  childChild.GetObject(grandChild, u"Name");  // the child has no child: VT_NULL
  EXPECT_FALSE(grandChild.IsBound());
}

// A property that keeps the type, flags and named argument of the last put it got.
struct PutRecorder : IDispatch {
  // The recorders live on the stack: Release only counts down and deletes nothing, so refs can
  // still be checked after the callers have let go.
  ULONG refs = 1;
  VARTYPE putType = VT_EMPTY;
  IUnknown *putObject = nullptr;
  WORD putFlags = 0;
  DISPID named = 0;
  int puts = 0;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    if (std::u16string(names[0]) != u"Target") return DISP_E_UNKNOWNNAME;
    ids[0] = 4;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
    // Id 4 is the one GetIDsOfNames hands out for Target. A refused call returns before puts is
    // raised, so puts counts accepted calls only.
    if (id != 4 || !params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    ++puts;
    putFlags = flags;
    // 0 means that the put did not carry exactly one named argument. It cannot be confused with
    // DISPID_PROPERTYPUT, which is -3.
    named = params->cNamedArgs == 1 ? params->rgdispidNamedArgs[0] : 0;
    putType = params->rgvarg[0].vt;
    // Kept for comparison only and without AddRef, so value.refs shows just what the caller took
    // and gave back.
    putObject = putType == VT_UNKNOWN ? params->rgvarg[0].punkVal : nullptr;
    return S_OK;
  }
};

TEST(DispPropertyObject, PutsAnObjectOrNullAndKeepsNoReference) {
  PutRecorder target, value;
  {
    CDispProperty property(&target, u"Target");
    ASSERT_TRUE(property.IsBound());
    EXPECT_EQ(property.PutObject(&value), S_OK);
    EXPECT_EQ(target.putType, VT_UNKNOWN);
    EXPECT_EQ(target.putObject, static_cast<IUnknown *>(&value));
    EXPECT_EQ(target.putFlags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(target.named, DISPID_PROPERTYPUT);
    EXPECT_EQ(value.refs, 1u);  // the argument's reference is given back after the call

    EXPECT_EQ(property.PutObject(nullptr), S_OK);
    EXPECT_EQ(target.putType, VT_NULL);
    EXPECT_EQ(target.puts, 2);

    CDispProperty unbound(&target, u"Missing");
    EXPECT_EQ(unbound.PutObject(&value), E_FAIL);
    CDispProperty empty;
    EXPECT_EQ(empty.PutObject(nullptr), E_FAIL);
    EXPECT_EQ(target.puts, 2);  // nothing sent while unbound
  }
  EXPECT_EQ(value.refs, 1u);
  // The inner block has ended, so the property objects bound to target are destroyed and their
  // references given back: only the initial count of 1 is left.
  EXPECT_EQ(target.refs, 1u);
}
}  // namespace
