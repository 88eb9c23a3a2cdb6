// Calls by member number, property puts through a call, left-out and boolean arguments,
// objects out of VARIANTs, the COM initialisation count and a server that cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <win32/com.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"
#include "support/scriptable.h"

namespace {
using qvtest::CScriptable;

// Drives automation calls against a scriptable object that remembers what reached it. The fixture
// owns one reference to that object, and its dispatch pointer is valid only while the object
// lives. Calls go out by name or by number, where the number is the member's place in the
// enumeration plus 3. The tests of COM start-up need no fixture and run on threads of their own,
// because COM is initialised per thread.
struct Automate : ::testing::Test {
  CScriptable *object = new CScriptable;
  IDispatch *dispatch = object->AsDispatch();
  ~Automate() override { object->Release(); }
  static DISPID Id(CScriptable::Member m) { return DISPID(m) + 3; }
};

TEST_F(Automate, CallByNumberWithBooleanAndLeftOutArguments) {
  CDispCall call(dispatch, Id(CScriptable::kConcat));
  ASSERT_TRUE(call.IsValid());
  call.AddString(u"a").AddBool(true).AddMissing();
  call.Call();  // the callee refuses to join a left-out argument, but sees all three
  std::u16string seen = object->lastArgs.Text();
  // Two commas separate three arguments, so the left-out one was passed along and not dropped.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), u','), 2) << qv::ToUtf8(seen);
  ASSERT_EQ(call.Args().Count(), 3u);
  EXPECT_EQ(call.Args()[1].vt, VT_BOOL);
  // Automation's true is -1, with all bits set; a plain 1 would not equal VARIANT_TRUE.
  EXPECT_EQ(call.Args()[1].boolVal, VARIANT_TRUE);
  EXPECT_EQ(call.Args()[2].vt, VT_ERROR);
  // This error value in a VT_ERROR argument is how automation marks an optional parameter as not
  // given.
  EXPECT_EQ(call.Args()[2].scode, DISP_E_PARAMNOTFOUND);
  CDispCall none(nullptr, Id(CScriptable::kConcat));
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.Call(), E_FAIL);
}

TEST_F(Automate, PutSendsTheLastArgumentAsTheNamedValue) {
  CDispCall put(dispatch, Id(CScriptable::kName));
  EXPECT_EQ(put.Put(), E_INVALIDARG);  // nothing to put
  put.AddString(u"sheet");
  EXPECT_EQ(put.Put(), S_OK);
  EXPECT_EQ(std::u16string(object->name.Text()), u"sheet");
  // A property put has to name its value with DISPID_PROPERTYPUT. That name must not stay in the
  // object's own list after the call.
  EXPECT_EQ(put.NamedArgs().Count(), 0u);  // the call's own named list is left as it was
  CDispCall byName(dispatch, u"Name");
  String text;
  EXPECT_EQ(byName.CallString(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"sheet");
}

TEST_F(Automate, ObjectsOutOfResultsAndVariants) {
  CDispCall child(dispatch, u"Child");
  ASSERT_EQ(child.CallGet(), S_OK);
  EXPECT_NE(child.ResultDispatch(), nullptr);
  IDispatch *out = nullptr;
  EXPECT_EQ(VariantGetDispatch(&child.Result(), &out), S_OK);
  ASSERT_NE(out, nullptr);
  // VariantGetDispatch hands out a reference separate from the one in the result, so it is
  // released here.
  out->Release();
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 3;
  EXPECT_EQ(VariantGetDispatch(&number, &out), E_FAIL);
  // The pointer still held the released object, so this shows that a failure clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(VariantGetDispatch(&number, nullptr), E_POINTER);
  EXPECT_EQ(VariantGetDispatch(nullptr, &out), E_FAIL);
  CDispCall count(dispatch, u"Count");
  ASSERT_EQ(count.CallGet(), S_OK);
  EXPECT_EQ(count.ResultDispatch(), nullptr);
  EXPECT_EQ(GetSheetCells(nullptr, 1, 1, &out), E_FAIL);
}

TEST(AutomationStart, CountsOnlyItsOwnInitialisations) {
  std::thread([] {
    CComInitCount count;
    EXPECT_EQ(count.Initialize(COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(count.Initialize(COINIT_MULTITHREADED), S_FALSE);  // already: not counted
    EXPECT_EQ(count.Count(), 1u);
    // S_FALSE also has to be balanced by CoUninitialize. The counter leaves that one out, so
    // UndoAll would not undo it.
    CoUninitialize();  // the second one's
    count.UndoAll();
    EXPECT_EQ(count.Count(), 0u);
    // A pointer that is not null shows that the failed start really clears it.
    IDispatch *app = reinterpret_cast<IDispatch *>(1);
    EXPECT_EQ(StartAutomationServer(u"Quorvix.NoSuchProgram", &app), CO_E_CLASSSTRING);
    EXPECT_EQ(app, nullptr);
  }).join();
}

TEST(AutomationStart, WithoutComTheCreationSaysSo) {
  std::thread([] {
    IDispatch *app = nullptr;
    HRESULT hr = StartAutomationServer(u"Excel.Application", &app);
    // Which of these codes comes back depends on whether the missing initialisation or the unknown
    // class is noticed first.
    EXPECT_TRUE(hr == CO_E_NOTINITIALIZED || hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) << std::hex << hr;
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(StartAutomationServer(u"Excel.Application", nullptr), E_POINTER);
  }).join();
}

}  // namespace
