// CComCreator over the registered JScript class, and the running-object helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <win32/activscp.h>
#include "automation/comcreator.h"
#include "support/scriptable.h"

namespace {
// A class nobody registers.
QV_DEFINE_GUID(kNoSuchClass, 0x5B7E3C21, 0x0D4F, 0x4A55, 0x9E, 0x61, 0x2C, 0x3A, 0x44, 0x0B, 0x7D, 0x19);
QV_DEFINE_GUID(kRunningClass, 0x5B7E3C22, 0x0D4F, 0x4A55, 0x9E, 0x61, 0x2C, 0x3A, 0x44, 0x0B, 0x7D, 0x19);

// No reference is taken here, so an entry may point to an object that is already gone. The tests
// compare these pointers and never call through them.
std::vector<IUnknown *> g_released;
void Record(IUnknown *object) { g_released.push_back(object); }

// The steps build on one another: one object serves two interfaces, a request for an interface it
// lacks fails, an unregistered class pushes it out, and a last success starts afresh.
TEST(ComCreator, KeepsOneObjectPerClassAndReportsFailures) {
  g_released.clear();
  IUnknown *first = nullptr;
  {
    // The inner block ends the creator's life before the final count, which includes what the
    // destructor hands to Record.
    CComCreator creator(Record, CLSCTX_INPROC_SERVER);
    EXPECT_TRUE(SUCCEEDED(creator.InitResult()));
    IActiveScript *engine = nullptr;
    ASSERT_EQ(creator.Create(CLSID_JScript, IID_IActiveScript, reinterpret_cast<void **>(&engine)), S_OK);
    first = creator.Object();
    // This gives back only the caller's reference. The creator holds its own, so the object is
    // still there for the next Create.
    engine->Release();
    IActiveScriptParse *parse = nullptr;
    ASSERT_EQ(creator.Create(CLSID_JScript, IID_IActiveScriptParse, reinterpret_cast<void **>(&parse)), S_OK);
    parse->Release();
    EXPECT_EQ(creator.Object(), first);  // created once
    EXPECT_TRUE(g_released.empty());

    // Pointing out at itself makes it non-null, so the null check after the call proves that a
    // failing Create clears it.
    void *out = &out;
    EXPECT_EQ(creator.Create(CLSID_JScript, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(creator.ErrorText()[0], 0);

    EXPECT_EQ(creator.Create(kNoSuchClass, IID_IUnknown, &out), E_NOINTERFACE);  // no object left
    ASSERT_EQ(g_released.size(), 1u);
    EXPECT_EQ(g_released[0], first);  // the first class's object went
    EXPECT_EQ(creator.Object(), nullptr);
    EXPECT_NE(creator.ErrorText()[0], 0);

    IUnknown *again = nullptr;
    ASSERT_EQ(creator.Create(CLSID_JScript, IID_IUnknown, reinterpret_cast<void **>(&again)), S_OK);
    // A success wipes the text left by the failure before it.
    EXPECT_EQ(creator.ErrorText()[0], 0);
    again->Release();
  }
  EXPECT_EQ(g_released.size(), 2u);  // the destructor hands the last one to the hook too
}

TEST(ComCreator, ResetLetsTheObjectGoAndMakesANewOneNextTime) {
  // The list is shared by the tests in this file and the one above leaves two entries in it, so a
  // test that counts has to clear it first.
  g_released.clear();
  CComCreator creator(Record, CLSCTX_INPROC_SERVER);
  creator.Reset();  // nothing held: nothing to release
  EXPECT_TRUE(g_released.empty());
  IUnknown *object = nullptr;
  ASSERT_EQ(creator.Create(CLSID_JScript, IID_IUnknown, reinterpret_cast<void **>(&object)), S_OK);
  IUnknown *held = creator.Object();
  object->Release();
  creator.Reset();
  ASSERT_EQ(g_released.size(), 1u);
  // After Reset, held is good only for comparing addresses.
  EXPECT_EQ(g_released[0], held);
  EXPECT_EQ(creator.Object(), nullptr);
  EXPECT_EQ(creator.ErrorText()[0], 0);
  // The creator still holds this second object when the test ends, so its destructor calls Record
  // once more after the last check.
  ASSERT_EQ(creator.Create(CLSID_JScript, IID_IUnknown, reinterpret_cast<void **>(&object)), S_OK);
  EXPECT_NE(creator.Object(), nullptr);
  object->Release();
}

// A holder made on one thread and let go on another (an object that owns one is often
// released where it was last used): the other thread's own COM initialisation stays as
// it was.
TEST(ComCreator, LetGoOnAnotherThreadLeavesThatThreadsComAlone) {
  std::unique_ptr<CComCreator> creator;
  std::thread maker([&] { creator = std::make_unique<CComCreator>(nullptr, CLSCTX_INPROC_SERVER, COINIT_MULTITHREADED); });
  // Joining before the next thread starts means the two threads never touch the pointer at the
  // same time.
  maker.join();
  ASSERT_TRUE(creator && SUCCEEDED(creator->InitResult()));
  HRESULT own = E_FAIL, afterwards = E_FAIL;
  std::thread other([&] {
    // COM counts initialisations per thread. If destroying the creator called CoUninitialize here,
    // the count would fall from 1 to 0 and the second CoInitializeEx would answer S_OK. Both calls
    // succeed, S_FALSE included, so both need a CoUninitialize.
    own = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    creator.reset();
    afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_FALSE: still in COM
    CoUninitialize();
    CoUninitialize();
  });
  other.join();
  EXPECT_EQ(own, S_OK);
  EXPECT_EQ(afterwards, S_FALSE);
}

TEST(RunningObjects, InterfaceAndPropertyOfARunningObject) {
  auto *object = new qvtest::CScriptable(0);
  DWORD cookie = 0;
  // A strong registration holds its own reference to the object. The cookie is the only way to
  // take it back, so the test ends with both a revoke and a Release.
  ASSERT_EQ(RegisterActiveObject(static_cast<IUnknown *>(object->AsDispatch()), kRunningClass, ACTIVEOBJECT_STRONG,
                                 &cookie),
            S_OK);
  IDispatchEx *ex = nullptr;
  EXPECT_EQ(GetActiveObjectInterface(kRunningClass, IID_IDispatchEx, reinterpret_cast<void **>(&ex)), S_OK);
  ASSERT_EQ(ex, static_cast<IDispatchEx *>(object));
  ex->Release();
  void *out = &out;
  EXPECT_EQ(GetActiveObjectInterface(kNoSuchClass, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // A class identifier in braces takes 38 characters and a closing zero, so 40 is enough.
  WCHAR text[40];
  ASSERT_GT(StringFromGUID2(kRunningClass, text, 40), 0);
  EXPECT_EQ(SetActiveObjectProperty(text, u"Zeta", 5, u"page"), S_OK);
  EXPECT_EQ(std::u16string(object->lastArgs.Text()), u"page,5");  // element 0 is the text
  // An unknown member, a text that is no class identifier and a class with nothing running all
  // give the same code.
  EXPECT_EQ(SetActiveObjectProperty(text, u"NoSuchProperty", 5, u"page"), E_NOINTERFACE);
  EXPECT_EQ(SetActiveObjectProperty(u"{not a class}", u"Zeta", 5, u"page"), E_NOINTERFACE);
  WCHAR other[40];
  StringFromGUID2(kNoSuchClass, other, 40);
  EXPECT_EQ(SetActiveObjectProperty(other, u"Zeta", 5, u"page"), E_NOINTERFACE);

  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  object->Release();
}
}  // namespace
