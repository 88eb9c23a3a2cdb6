// The module frame as another module sees it: test modules loaded by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <win32/module.h>
#include <win32/wstring.h>
#include "modules/testframe.h"
#include "objects/alloc.h"
#include "objects/comreg.h"
#include "objects/instholder.h"
#include "objects/module.h"
#include "support/regtree.h"
#include "treelist/treelistview.h"
#include "windows/blind.h"

namespace {
// Loads a module by name and resolves its entry points; the destructor gives the library reference
// back. The pointers hold only while the module is loaded, so objects obtained through them must
// be released before the Exports goes out of scope, or their Release would run in unmapped code.
struct Exports {
  HMODULE module = nullptr;
  PFN_DLLGETCLASSOBJECT get = nullptr;
  PFN_DLLCANUNLOADNOW canUnload = nullptr;
  PFN_DLLREGISTERSERVER reg = nullptr;
  PFN_DLLUNREGISTERSERVER unreg = nullptr;
  PFN_DLLCLOSING closing = nullptr;
  PFN_TESTCLEANUPCOUNT cleanUps = nullptr;

  explicit Exports(const WCHAR *name) : module(LoadLibraryW(name)) {
    // When loading fails, all entry points stay null, so Complete() covers a missing module as
    // well as a missing export.
    if (!module) return;
    get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    canUnload = ProcAs<PFN_DLLCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    reg = ProcAs<PFN_DLLREGISTERSERVER>(GetProcAddress(module, "DllRegisterServer"));
    unreg = ProcAs<PFN_DLLUNREGISTERSERVER>(GetProcAddress(module, "DllUnregisterServer"));
    closing = ProcAs<PFN_DLLCLOSING>(GetProcAddress(module, "DllClosing"));
    cleanUps = ProcAs<PFN_TESTCLEANUPCOUNT>(GetProcAddress(module, "TestCleanUpCount"));
  }
  ~Exports() {
    // A test that frees the module itself sets the handle to null, which keeps this from dropping
    // a second reference.
    if (module) FreeLibrary(module);
  }
  bool Complete() const { return get && canUnload && reg && unreg && closing && cleanUps; }
};

TEST(ModuleFrame, ObjectsByInterfaceIdentifier) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());

  IClassFactory *factory = nullptr, *again = nullptr;
  // A null class identifier is accepted: the interface identifier alone decides what is returned.
  ASSERT_EQ(a.get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  ASSERT_EQ(a.get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&again)), S_OK);
  EXPECT_EQ(factory, again);  // the static factory
  again->Release();

  ITestFrameObject *direct = nullptr, *viaFactory = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_ITestFrameObject, reinterpret_cast<void **>(&direct)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestFrameObject, reinterpret_cast<void **>(&viaFactory)), S_OK);
  EXPECT_EQ(direct->Module(), 'A');
  EXPECT_EQ(viaFactory->Module(), 'A');
  // The factory is shared, but objects are not: asking the module directly and asking its factory
  // make two separate objects.
  EXPECT_NE(direct, viaFactory);

  IUnknown *unknown = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown *>(factory));  // the factory creates nothing for IUnknown
  unknown->Release();

  IObjectSafety *safety = nullptr;
  // The module's own class identifier works here just as GUID_NULL does above.
  ASSERT_EQ(a.get(kTestFrameAClsid, IID_IObjectSafety, reinterpret_cast<void **>(&safety)), S_OK);
  DWORD supported = 0, enabled = 0;
  // Mask 0x1 with value 0 clears that one bit. The result 0xFFFFFFFE shows that the other 31 bits
  // were set beforehand and stayed untouched.
  safety->SetInterfaceSafetyOptions(IID_IDispatch, 0x1, 0);
  safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
  EXPECT_EQ(enabled, 0xFFFFFFFEu);
  safety->Release();

  // Starts non-null, so that the check below proves that a failing call clears the out pointer.
  void *none = reinterpret_cast<void *>(1);
  // The interface is one that A offers; the foreign class identifier alone causes the refusal.
  EXPECT_EQ(a.get(kTestFrameBClsid, IID_ITestFrameObject, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(a.get(GUID_NULL, IID_IStream, &none), E_NOINTERFACE);
  // The outer object is refused before the interface is looked at, since IID_IStream on its own
  // would give E_NOINTERFACE.
  EXPECT_EQ(factory->CreateInstance(direct, IID_IStream, &none), CLASS_E_NOAGGREGATION);

  direct->Release();
  viaFactory->Release();
  factory->Release();
}

TEST(ModuleFrame, CanUnloadNowFollowsObjectsFactoryAndLocks) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());
  // The counter is compared relative to this reading, so clean-ups that ran earlier do not matter.
  int cleanUps = a.cleanUps();
  EXPECT_EQ(a.canUnload(), S_OK);
  EXPECT_EQ(a.cleanUps(), cleanUps + 1);  // DllCleanUp's body ran

  ITestFrameObject *object = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_ITestFrameObject, reinterpret_cast<void **>(&object)), S_OK);
  EXPECT_EQ(a.canUnload(), S_FALSE);
  object->Release();
  EXPECT_EQ(a.canUnload(), S_OK);

  IClassFactory *factory = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  // The factory is static, yet an outstanding reference to it holds the module just as an object
  // does.
  EXPECT_EQ(a.canUnload(), S_FALSE);
  factory->LockServer(TRUE);
  // With the reference gone, the lock is the only thing left that can keep the module loaded.
  factory->Release();
  // Read again because the S_OK answers since the first reading ran the clean-up too.
  cleanUps = a.cleanUps();
  EXPECT_EQ(a.canUnload(), S_FALSE);  // the lock stands
  EXPECT_EQ(a.cleanUps(), cleanUps);  // and keeps the module's globals: no clean-up ran
  ASSERT_EQ(a.get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->LockServer(FALSE);  // no lock left: stays at 0
  factory->Release();
  EXPECT_EQ(a.canUnload(), S_OK);
}

TEST(ModuleFrame, RegistersExactlyTheClassTree) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());
  const std::u16string key = u"CLSID\\{5A3E00A0-1C2D-4E5F-8091-A2B3C4D5E6F7}";
  ASSERT_EQ(a.reg(), S_OK);
  WCHAR path[1024];
  ASSERT_GT(GetModuleFileNameW(a.module, path, 1024), 0u);
  // In this list a bare path stands for a key and "path|name=value" for a value. The empty string
  // is the class key itself, and an empty name before "=" is a key's default value.
  std::vector<std::string> expected = {
      "", "|=bClassFactory", "InprocServer32", "InprocServer32|=" + qv::ToUtf8(path),
      "InprocServer32|ThreadingModel=Apartment", "Insertable", "MiscStatus", "MiscStatus|=0", "MiscStatus|1=0",
      "ProgID", "ProgID|=bClassFactory", "Version", "Version|=1", "VersionIndependentProgID",
      "VersionIndependentProgID|=bClassFactory"};
  std::vector<std::string> tree = qvtest::ReadTree(HKEY_CLASSES_ROOT, key);
  // Both lists are sorted because the order in which the registry lists keys carries no meaning.
  // Comparing them whole also catches an entry too many.
  std::sort(tree.begin(), tree.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree, expected);

  EXPECT_EQ(a.unreg(), S_OK);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_EQ(a.unreg(), S_OK);  // already gone
}

TEST(ModuleFrame, DependsAndClosingBetweenTwoModules) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());
  ITestFrameObject *objectA = nullptr, *objectB = nullptr, *objectB2 = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_ITestFrameObject, reinterpret_cast<void **>(&objectA)), S_OK);
  // The peer is named without its extension, so loading it also goes through the step that appends
  // ".dll".
  ASSERT_EQ(objectA->LoadPeer(u"QVTestFrameB", &objectB), S_OK);
  ASSERT_EQ(objectB->Module(), 'B');
  ASSERT_EQ(objectA->LoadPeer(u"QVTestFrameB", &objectB2), S_OK);  // recorded once, loaded once
  EXPECT_EQ(objectB->DependantCount(), 1u);
  EXPECT_EQ(objectB->Dependant(0), a.module);

  ITestFrameObject *missing = objectB;
  // The second pointer gets a reference of its own, so objectB stays usable whatever becomes of
  // this one. It starts non-null to show that a failed LoadPeer leaves null behind and not the old
  // object.
  missing->AddRef();
  EXPECT_EQ(objectA->LoadPeer(u"QVNoSuchModule", &missing), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);

  // B is already loaded, so LoadLibraryW returns the same module with one more reference, and
  // these exports act on the very instance that objectB lives in.
  Exports b(u"QVTestFrameB.dll");
  ASSERT_TRUE(b.Complete());
  EXPECT_EQ(b.closing(a.module), S_OK);  // A tells B it closes
  EXPECT_EQ(objectB->DependantCount(), 0u);
  EXPECT_EQ(a.closing(b.module), S_OK);  // B tells A it closes: A recognises its peer
  EXPECT_EQ(objectA->ClosedPeer(), b.module);

  // The objects go before a and b are destroyed at the end of the scope, while the code of both
  // modules is still mapped.
  objectB2->Release();
  objectB->Release();
  objectA->Release();
}
// The window classes that the class library's windows register go when the module unloads:
// the tree-list view's, which is the process's and shared by every module's build of the view,
// and the blind's, which is the module's own. One left behind would lead the windows made
// after a reload, or by a module mapped at the same address, into code no longer there.
TEST(ModuleFrame, WindowClassesRegisteredByAModuleGoWhenItUnloads) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());
  const HMODULE module = a.module;
  // The name is derived from the module handle, so it is copied while the module is loaded and can
  // still be asked for after the unload.
  const std::u16string blindClass = CBlind::ClassName(module);
  const struct {
    const char *name;
    std::u16string className;
    HINSTANCE instance;
  } classes[] = {
      {"tree-list view", iTreeListView::ClassName(), GetModuleHandleW(nullptr)},
      {"blind", blindClass, module},
  };
  // GetClassInfoW finds a class under its name together with its instance. The two classes belong
  // to different instances: the process for the tree-list view, the module for the blind.
  auto registered = [](const std::u16string &name, HINSTANCE instance) {
    WNDCLASSW info{};
    return GetClassInfoW(instance, name.c_str(), &info) != 0;
  };
  // A class already registered here would make the later checks meaningless, so this stops the
  // test instead of merely noting a failure.
  for (const auto &c : classes) ASSERT_FALSE(registered(c.className, c.instance)) << c.name << ": before the module";
  ITestFrameObject *object = nullptr;
  ASSERT_EQ(a.get(GUID_NULL, IID_ITestFrameObject, reinterpret_cast<void **>(&object)), S_OK);
  object->MakeWindowObjects();
  // The object's code lies in the module, so it has to be released before FreeLibrary.
  object->Release();
  for (const auto &c : classes) EXPECT_TRUE(registered(c.className, c.instance)) << c.name << ": while loaded";
  // Frees by hand, since the checks below must run after the unload but inside this scope. The
  // module is unmapped only if this drops its last reference.
  FreeLibrary(a.module);
  a.module = nullptr;
  for (const auto &c : classes) EXPECT_FALSE(registered(c.className, c.instance)) << c.name << ": after the unload";
}

TEST(ModuleHolder, OneObjectTwoParts) {
  Exports a(u"QVTestFrameA.dll");
  ASSERT_TRUE(a.Complete());
  // Starts with the reference that the last line gives back. The queries in between walk from one
  // part to the other and back, as a client that knows just one of them would.
  auto *holder = new iInstanceHolder(a.module);
  IInstanceFactory *factory = nullptr;
  IInstanceHolder *viaFactory = nullptr;
  ASSERT_EQ(holder->QueryInterface(IID_IInstanceFactory, reinterpret_cast<void **>(&factory)), S_OK);
  ASSERT_EQ(factory->QueryInterface(IID_IInstanceHolder, reinterpret_cast<void **>(&viaFactory)), S_OK);
  EXPECT_EQ(viaFactory, static_cast<IInstanceHolder *>(holder));
  IUnknown *unknown = nullptr;
  ASSERT_EQ(viaFactory->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  // COM requires the same IUnknown pointer from every part of an object; this is what makes the
  // two interfaces one object.
  EXPECT_EQ(unknown, UnkOf(holder));
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // The caller passes in the heap, so the returned name has to be freed through the same heap.
  auto *heap = new iMallocHeap;
  WCHAR *name = nullptr, expected[1024];
  ASSERT_EQ(viaFactory->GetFileName(heap, &name), S_OK);
  GetModuleFileNameW(a.module, expected, 1024);
  EXPECT_EQ(std::u16string(name), std::u16string(expected));
  heap->Free(name);
  heap->Release();

  ITestFrameObject *object = nullptr;
  ASSERT_EQ(factory->CreateInstance(IID_ITestFrameObject, reinterpret_cast<void **>(&object)), S_OK);
  EXPECT_EQ(object->Module(), 'A');
  object->Release();
  unknown->Release();
  viaFactory->Release();
  factory->Release();
  // A count of 0 shows that each reference handed out above was matched by a Release.
  EXPECT_EQ(holder->Release(), 0u);
}
}  // namespace
