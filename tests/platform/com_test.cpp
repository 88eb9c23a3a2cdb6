// The COM runtime: initialisation, task memory, GUID text, activation, running objects, error info.
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <win32/win32.h>

#include "support/test_env.h"
#include "test_module.h"

namespace {

// The tests call the COM runtime through its public functions and check return codes, output
// pointers, reference counts and the text that test modules leave in the environment variable
// QV_TEST_MODULE_LOG. The fixture clears that variable before each test, so an expected log such
// as "+M+H" covers one test's loads alone. Tests that look up classes or ProgIDs first write their
// own entries under HKEY_CLASSES_ROOT; those that activate servers then initialise COM and leave
// it uninitialised again, because the count belongs to the thread that runs all the tests. Output
// pointers often start out as a value other than null, which proves that a failing call resets
// them.
const char16_t kTestClsidText[] = u"{5C1E7A42-93D0-4B8E-A16F-2D804E117B03}";
// No test writes an InprocServer32 entry for this class, so activating it ends in
// REGDB_E_CLASSNOTREG. The running object table accepts it all the same, since that needs no
// registry entry.
QV_DEFINE_GUID(CLSID_Unregistered, 0x0BADC0DE, 0x0000, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
QV_DEFINE_GUID(CLSID_NoEntry, 0x0BADC0DE, 0x0000, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);

// The variable is unset until a module writes to it, and a std::string must not be built from
// null, so an unset log reads as empty text.
std::string Log() {
  const char *log = std::getenv(QV_TEST_MODULE_LOG);
  return log ? log : "";
}

// Sets the default value of a key under HKEY_CLASSES_ROOT.
void SetClassesValue(const std::u16string &key, const std::u16string &value) {
  HKEY handle = nullptr;
  // ASSERT_EQ returns from this helper only: the calling test is marked as failed but runs on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The null name selects the key's default value. The size is in bytes and includes the
  // terminator: "QV.TestObject" has 13 characters, so 28 bytes are written. EXPECT instead of
  // ASSERT lets a failure still reach RegCloseKey.
  EXPECT_EQ(RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// Registering the same class again overwrites the module name, which lets one test point a class
// at a missing file after another has used the real one.
void RegisterServer(REFCLSID clsid, const std::u16string &module) {
  char16_t text[39];
  // 38 characters of braces, hyphens and hex digits plus the terminator make 39.
  ASSERT_EQ(StringFromGUID2(clsid, text, 39), 39);
  SetClassesValue(u"CLSID\\" + std::u16string(text) + u"\\InprocServer32", module);
}

// An object that counts its references, for the running object table.
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    // The pointer handed out carries its own reference, which the receiver has to release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the tests keep these objects on the stack and only read
  // the count.
  ULONG Release() override { return --refs; }
  // Starts at 1 for the reference the test itself holds, so the expected counts below are one
  // higher than what the table holds.
  std::atomic<ULONG> refs{1};
};

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::Home();
    // The environment is shared by the whole process, so text from an earlier test would otherwise
    // precede this test's entries.
    unsetenv(QV_TEST_MODULE_LOG);
  }
};

TEST_F(ComTest, InitialisationIsCountedPerThread) {
  void *object = reinterpret_cast<void *>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_QVTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoGetClassObject(CLSID_QVTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            CO_E_NOTINITIALIZED);

  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // Further initialisations on the same thread answer S_FALSE but still count, even when they ask
  // for another threading mode. With OleInitialize the count reaches three.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  HRESULT other = E_FAIL;
  // A new thread starts from zero and so gets S_OK, not S_FALSE. The join comes before the check
  // because the thread writes to a local variable of this test.
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  // The error is now about the missing class, which shows that the call got past the
  // initialisation check.
  EXPECT_EQ(CoGetClassObject(CLSID_Unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            REGDB_E_CLASSNOTREG);
  // These three calls balance the three initialisations above; the fourth must not push the count
  // below zero, or the CoInitialize at the end would not answer S_OK.
  OleUninitialize();
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: ignored
  EXPECT_EQ(CoGetClassObject(CLSID_Unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(ComTest, TaskMemory) {
  auto *block = static_cast<char *>(CoTaskMemAlloc(16));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789abcdef", 16);
  // Growing the block may move it, so the old pointer is replaced and the first 16 bytes are
  // compared at the new place.
  block = static_cast<char *>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
  CoTaskMemFree(block);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(CoTaskMemRealloc(CoTaskMemAlloc(8), 0), nullptr);  // frees

  IMalloc *malloc = nullptr;
  EXPECT_EQ(CoGetMalloc(0, &malloc), E_INVALIDARG);
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
  void *memory = malloc->Alloc(100);
  ASSERT_NE(memory, nullptr);
  // The heap may round a request up, so only a lower bound holds.
  EXPECT_GE(malloc->GetSize(memory), 100u);
  // DidAlloc answers 1 for yes, 0 for no and -1 when it cannot tell.
  EXPECT_EQ(malloc->DidAlloc(memory), -1);
  CoTaskMemFree(memory);  // the same heap as the IMalloc
  malloc->Release();
}

TEST_F(ComTest, GuidTextRoundTrips) {
  char16_t text[39];
  EXPECT_EQ(StringFromGUID2(CLSID_QVTestObject, text, 39), 39);
  EXPECT_EQ(std::u16string(text), kTestClsidText);
  // One character too few for the terminator gives 0 instead of shortened text.
  EXPECT_EQ(StringFromGUID2(CLSID_QVTestObject, text, 38), 0);

  GUID parsed{};
  EXPECT_EQ(CLSIDFromString(kTestClsidText, &parsed), NOERROR);
  EXPECT_EQ(parsed, CLSID_QVTestObject);
  EXPECT_EQ(IIDFromString(u"{5c1e7a42-93d0-4b8e-a16f-2d804e117b03}", &parsed), S_OK);  // any case of hex
  EXPECT_EQ(parsed, CLSID_QVTestObject);

  GUID first{}, second{};
  ASSERT_EQ(CoCreateGuid(&first), S_OK);
  ASSERT_EQ(CoCreateGuid(&second), S_OK);
  EXPECT_NE(first, second);
  // The top four bits of Data3 hold the version: 0x4B8E >> 12 is 4.
  EXPECT_EQ(first.Data3 >> 12, 4);            // version 4
  // The variant is the top two bits, which must be 10: 0xA1 & 0xC0 gives 0x80.
  EXPECT_EQ(first.Data4[0] & 0xC0, 0x80);     // RFC 4122 variant
  LPOLESTR allocated = nullptr;
  // The function allocates the text from task memory and the caller owns it, hence the
  // CoTaskMemFree after each use.
  ASSERT_EQ(StringFromIID(first, &allocated), S_OK);
  EXPECT_EQ(IIDFromString(allocated, &parsed), S_OK);
  EXPECT_EQ(parsed, first);
  CoTaskMemFree(allocated);
  ASSERT_EQ(StringFromCLSID(GUID_NULL, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{00000000-0000-0000-0000-000000000000}");
  CoTaskMemFree(allocated);
}

TEST_F(ComTest, MalformedGuidTextIsRefused) {
  const char16_t *cases[] = {
      u"5C1E7A42-93D0-4B8E-A16F-2D804E117B03",     // no braces
      u"{5C1E7A42-93D0-4B8E-A16F-2D804E117B03",    // no closing brace
      u"{5C1E7A42-93D0-4B8E-A16F-2D804E117B03}x",  // trailing text
      u" {5C1E7A42-93D0-4B8E-A16F-2D804E117B03}",  // leading space
      u"{5C1E7A4-293D0-4B8E-A16F-2D804E117B03}",   // hyphen out of place
      u"{5C1E7A42-93D0-4B8E-A16F+2D804E117B03}",   // not a hyphen
      u"{5C1E7A4G-93D0-4B8E-A16F-2D804E117B03}",   // not hex
      u"{+C1E7A42-93D0-4B8E-A16F-2D804E117B03}",   // a sign is no digit
      u"{5C1E7A42-93D0-4B8E-A16F2D804E117B03}",    // one hyphen short
      u"(5C1E7A42-93D0-4B8E-A16F-2D804E117B03)",   // other brackets
      u"{}",
  };
  for (const char16_t *text : cases) {
    SCOPED_TRACE(qv::ToUtf8(text));
    // Starting from a real identifier proves that a refused text overwrites the output with
    // GUID_NULL. It is set again before the second call for the same reason.
    GUID guid = CLSID_QVTestObject;
    EXPECT_EQ(CLSIDFromString(text, &guid), CO_E_CLASSSTRING);
    EXPECT_EQ(guid, GUID_NULL);
    guid = CLSID_QVTestObject;
    // Both parsers refuse the same texts, but each has its own error code.
    EXPECT_EQ(IIDFromString(text, &guid), E_INVALIDARG);
    EXPECT_EQ(guid, GUID_NULL);
  }
  GUID guid = CLSID_QVTestObject;
  // Null text is no error: both functions succeed and give GUID_NULL.
  EXPECT_EQ(CLSIDFromString(nullptr, &guid), NOERROR);
  EXPECT_EQ(guid, GUID_NULL);
  guid = CLSID_QVTestObject;
  EXPECT_EQ(IIDFromString(nullptr, &guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);
}

TEST_F(ComTest, ProgIdsComeFromTheRegistry) {
  // The two directions use separate entries: ProgID\CLSID leads to the class, CLSID\{...}\ProgID
  // leads back.
  SetClassesValue(u"QV.TestObject\\CLSID", kTestClsidText);
  SetClassesValue(u"CLSID\\" + std::u16string(kTestClsidText) + u"\\ProgID", u"QV.TestObject");
  SetClassesValue(u"QV.Broken\\CLSID", u"not a class id");

  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"QV.TestObject", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QVTestObject);
  clsid = GUID_NULL;
  // Text that is not a GUID in braces is looked up as a ProgID, so this function accepts both
  // forms.
  EXPECT_EQ(CLSIDFromString(u"QV.TestObject", &clsid), NOERROR);
  EXPECT_EQ(clsid, CLSID_QVTestObject);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_QVTestObject, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"QV.TestObject");
  CoTaskMemFree(progId);

  // In turn: no such key, a key whose text is no class identifier, a name that contains a path,
  // and an empty name.
  const char16_t *unknown[] = {u"QV.Missing", u"QV.Broken", u"QV.TestObject\\CLSID\\..", u""};
  for (const char16_t *name : unknown) {
    SCOPED_TRACE(qv::ToUtf8(name));
    EXPECT_EQ(CLSIDFromProgID(name, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
  }
  EXPECT_EQ(CLSIDFromString(u"QV.Missing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_Unregistered, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST_F(ComTest, CreatesInstancesThroughInprocServer32) {
  RegisterServer(CLSID_QVTestObject, u"QVTestModule.dll");
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IQVTestObject *first = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QVTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQVTestObject,
                             reinterpret_cast<void **>(&first)),
            S_OK);
  LONG value = 0;
  EXPECT_EQ(first->GetValue(&value), S_OK);
  EXPECT_EQ(value, 42);
  IUnknown *second = nullptr;
  // A request for a local server is also met by the registered in-process module.
  EXPECT_EQ(CoCreateInstance(CLSID_QVTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void **>(&second)),
            S_OK);
  EXPECT_EQ(Log(), "+M+H");  // one load of the server for both

  IUnknown *outer = second;
  void *aggregated = reinterpret_cast<void *>(1);
  // A non-null outer object asks for aggregation, which this class refuses.
  EXPECT_EQ(CoCreateInstance(CLSID_QVTestObject, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &aggregated),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);

  // Objects alive: the server stays.
  first->Release();
  // The second object is still alive and keeps the module loaded; only after its release does the
  // same call unload it.
  CoFreeUnusedLibraries();
  EXPECT_EQ(Log(), "+M+H");
  second->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(Log(), "+M+H-M-H");
  CoUninitialize();
}

TEST_F(ComTest, LastUninitializeUnloadsServers) {
  RegisterServer(CLSID_QVTestObject, u"QVTestModule");
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_QVTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void **>(&factory)),
            S_OK);
  // The factory's code lives in the module, so it must be released before CoUninitialize unloads
  // that module.
  factory->Release();
  EXPECT_EQ(Log(), "+M+H");
  // The last uninitialisation unloads the server by itself, without a call to
  // CoFreeUnusedLibraries.
  CoUninitialize();
  EXPECT_EQ(Log(), "+M+H-M-H");
}

TEST_F(ComTest, ActivationFailures) {
  RegisterServer(CLSID_QVTestObject, u"NoSuchServer.dll");
  RegisterServer(CLSID_NoEntry, u"QVTestHelper.dll");  // a module without DllGetClassObject
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // The last two rows share a class and differ in context: a remote-only request is answered as
  // not registered, although an in-process entry exists.
  struct Case {
    CLSID clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {CLSID_Unregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {CLSID_QVTestObject, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {CLSID_NoEntry, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {CLSID_NoEntry, CLSCTX_REMOTE_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case &c : cases) {
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  // One pair for four rows: only the in-process request for CLSID_NoEntry gets as far as loading a
  // module.
  EXPECT_EQ(Log(), "+H-H");  // the helper was loaded and let go again
  CoUninitialize();
}

TEST_F(ComTest, RunningObjectTable) {
  Counted strong, weak;
  IUnknown *found = nullptr;
  EXPECT_EQ(GetActiveObject(CLSID_QVTestObject, nullptr, &found), MK_E_UNAVAILABLE);
  EXPECT_EQ(found, nullptr);

  DWORD strongCookie = 0, weakCookie = 0;
  // Both objects live on the stack, so their entries have to be revoked before the test returns.
  ASSERT_EQ(RegisterActiveObject(&strong, CLSID_QVTestObject, ACTIVEOBJECT_STRONG, &strongCookie), S_OK);
  ASSERT_EQ(RegisterActiveObject(&weak, CLSID_Unregistered, ACTIVEOBJECT_WEAK, &weakCookie), S_OK);
  EXPECT_NE(strongCookie, 0u);
  EXPECT_NE(weakCookie, 0u);
  EXPECT_NE(strongCookie, weakCookie);
  // A strong registration adds a reference (1 + 1 = 2), a weak one leaves the count at 1.
  EXPECT_EQ(strong.refs, 2u);
  EXPECT_EQ(weak.refs, 1u);

  ASSERT_EQ(GetActiveObject(CLSID_QVTestObject, nullptr, &found), S_OK);
  EXPECT_EQ(found, &strong);
  // The look-up adds a reference for the caller, 2 + 1 = 3, which the Release below gives back.
  EXPECT_EQ(strong.refs, 3u);
  found->Release();
  ASSERT_EQ(GetActiveObject(CLSID_Unregistered, nullptr, &found), S_OK);
  EXPECT_EQ(found, &weak);
  found->Release();

  EXPECT_EQ(RevokeActiveObject(strongCookie, nullptr), S_OK);
  EXPECT_EQ(strong.refs, 1u);
  // A cookie is good for one revocation; the second is refused.
  EXPECT_EQ(RevokeActiveObject(strongCookie, nullptr), E_INVALIDARG);
  EXPECT_EQ(RevokeActiveObject(weakCookie, nullptr), S_OK);
  // Revoking a weak entry must not release, or the count would fall to 0.
  EXPECT_EQ(weak.refs, 1u);
  EXPECT_EQ(GetActiveObject(CLSID_QVTestObject, nullptr, &found), MK_E_UNAVAILABLE);
  EXPECT_EQ(RegisterActiveObject(nullptr, CLSID_QVTestObject, ACTIVEOBJECT_STRONG, &strongCookie), E_INVALIDARG);
}

TEST_F(ComTest, ErrorInfoIsPerThreadAndHandedOver) {
  ICreateErrorInfo *create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(u"Datei fehlt")), S_OK);
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(u"QV.TestObject")), S_OK);
  EXPECT_EQ(create->SetGUID(IID_IQVTestObject), S_OK);
  EXPECT_EQ(create->SetHelpContext(17), S_OK);
  IErrorInfo *info = nullptr;
  // This adds a second reference to the same object; after releasing create, info holds the only
  // one.
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK);
  create->Release();

  IErrorInfo *taken = reinterpret_cast<IErrorInfo *>(1);
  // An empty slot answers S_FALSE and sets the pointer to null.
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  EXPECT_EQ(taken, nullptr);
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  EXPECT_EQ(info->AddRef(), 3u);  // ours, the thread's, this one
  info->Release();

  HRESULT elsewhere = E_FAIL;
  std::thread([&] {
    IErrorInfo *other = nullptr;
    elsewhere = GetErrorInfo(0, &other);
  }).join();
  EXPECT_EQ(elsewhere, S_FALSE);

  // The thread's reference passes to the caller without a new one being added, so taken and info
  // now account for two.
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, info);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);  // handed over: the thread's slot is empty
  info->Release();                               // the reference that came with GetErrorInfo

  BSTR text = nullptr;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Datei fehlt");
  SysFreeString(text);
  EXPECT_EQ(info->GetHelpFile(&text), S_OK);
  EXPECT_EQ(text, nullptr);  // never set
  GUID guid{};
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, IID_IQVTestObject);
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 17u);

  // Setting replaces and releases the previous object; null clears.
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  // Only our reference is left after clearing, so adding one gives 2; a reference kept by the slot
  // would make it 3.
  EXPECT_EQ(info->AddRef(), 2u);
  info->Release();
  EXPECT_EQ(info->Release(), 0u);
}

}  // namespace
