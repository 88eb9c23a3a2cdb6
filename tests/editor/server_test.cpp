// QVEditor.dll as the core and the other modules reach it: registration of the editor
// class, the module object and the script application objects it hands out, component
// names, unloading, and the plug-in scan that passes the module over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/oleinplace.h>
#include <win32/wstring.h>
#include "interfaces/componentname.h"
#include "interfaces/plugin.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "plugins.h"
#include "support/regtree.h"
#include "support/test_env.h"
#include "automation/dispcall.h"
#include "lang/multilang.h"
#include <win32/user.h>

namespace {
namespace fs = std::filesystem;

// The same identifier is spelled again as text in kClassKey; the two must change together, or the
// registry checks look at the wrong key.
QV_DEFINE_GUID(kEditorClsid, 0x4C4286BC, 0x1C9A, 0x4883, 0xB7, 0x29, 0xE3, 0x20, 0x70, 0x10, 0x65, 0xFC);
QV_DEFINE_GUID(kChangeLog, 0xEE8788B9, 0x8AEE, 0x4AD8, 0x94, 0xA0, 0x93, 0xB1, 0xD4, 0x35, 0x13, 0xFD);
constexpr const WCHAR *kClassKey = u"CLSID\\{4C4286BC-1C9A-4883-B729-E320701065FC}";

// Holds one load of the module together with its four exported entry points. Members are
// initialised in the order of declaration, so module has to stay first: the lookups below it use
// the handle. The pointers are good only as long as the module stays loaded.
struct Editor {
  HMODULE module = LoadLibraryW(u"QVEditor.dll");
  PFN_DLLGETCLASSOBJECT get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  PFN_DLLCANUNLOADNOW canUnload = ProcAs<PFN_DLLCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
  PFN_DLLREGISTERSERVER reg = ProcAs<PFN_DLLREGISTERSERVER>(GetProcAddress(module, "DllRegisterServer"));
  PFN_DLLUNREGISTERSERVER unreg = ProcAs<PFN_DLLUNREGISTERSERVER>(GetProcAddress(module, "DllUnregisterServer"));
  ~Editor() {
    if (module) FreeLibrary(module);
  }
  template <class I>
  HRESULT Get(REFCLSID clsid, REFIID riid, I **out) {
    return get(clsid, riid, reinterpret_cast<void **>(out));
  }
};

class EditorServer : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so the tests can call the entry
  // points without checking them again.
  void SetUp() override {
    ASSERT_NE(editor.module, nullptr);
    ASSERT_TRUE(editor.get && editor.canUnload && editor.reg && editor.unreg);
  }
  // The framework builds a new fixture for each test, so every test takes its own load of the
  // module and gives it back at the end.
  Editor editor;
};

TEST_F(EditorServer, RegistersTheEditorClassWithoutAProgIdAtTheRoot) {
  ASSERT_EQ(editor.reg(), S_OK);
  ASSERT_EQ(editor.reg(), S_OK) << "twice: one set of keys";
  // Each line is a subkey, or a subkey, a bar and "name=data" for a value. The default value has
  // an empty name, as in "Version|=1", and the empty line is the class key itself.
  std::vector<std::string> tree = qvtest::ReadTree(HKEY_CLASSES_ROOT, kClassKey);
  WCHAR path[1024];
  GetModuleFileNameW(editor.module, path, 1024);
  std::vector<std::string> expected = {"",
                                       "|=QVEditor",
                                       "InprocServer32",
                                       "InprocServer32|=" + qv::ToUtf8(path),
                                       "InprocServer32|ThreadingModel=Apartment",
                                       "Insertable",
                                       "MiscStatus",
                                       "MiscStatus|=0",
                                       "MiscStatus|1=0",
                                       "ProgID",
                                       "ProgID|=QVEditor",
                                       "Version",
                                       "Version|=1",
                                       "VersionIndependentProgID",
                                       "VersionIndependentProgID|=QVEditor"};
  // Both lists are sorted so that the order in which the registry returns its keys doesn't matter.
  // Comparing whole lists also catches a key too many, not just a missing one.
  std::sort(tree.begin(), tree.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree, expected);
  // The name appears only as data inside the class key; no key of that name may exist at the root.
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"QVEditor"));

  ASSERT_EQ(editor.unreg(), S_OK);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(editor.unreg(), S_OK) << "a second unregistration still succeeds";
}

TEST_F(EditorServer, TheClassIdentifierGivesTheModuleObjectWhichMakesScriptObjects) {
  // CoCreateInstance finds the module through the registry, so registration has to come first,
  // unlike in the tests that call the export directly.
  ASSERT_EQ(editor.reg(), S_OK);
  IUnknown *module = nullptr;
  ASSERT_EQ(CoCreateInstance(kEditorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void **>(&module)),
            S_OK);
  // A non-null start value, never used as an object, so the null check below proves that the
  // refusal cleared it.
  IDispatch *dispatch = reinterpret_cast<IDispatch *>(&module);
  EXPECT_EQ(module->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), E_NOINTERFACE);
  EXPECT_EQ(dispatch, nullptr);
  IClassFactory *factory = nullptr;
  // The object made for the class identifier is itself the factory: it refuses IDispatch, and
  // script objects come only from its CreateInstance.
  ASSERT_EQ(module->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IDispatch *first = nullptr, *second = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&first)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&second)), S_OK);
  EXPECT_NE(first, second) << "one new object per call";
  IUnknown *again = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&again)), S_OK);
  // Comparing addresses works because both pointers were asked for as IUnknown. The call still
  // adds a reference, which is why again is released separately.
  EXPECT_EQ(again, module) << "IUnknown gives the module object, not an editor object";
  again->Release();
  // The refusal applies to this pairing of an outer object with IID_IUnknown; with IID_IDispatch
  // an outer object is accepted, as the Outer test below shows.
  EXPECT_EQ(factory->CreateInstance(module, IID_IUnknown, reinterpret_cast<void **>(&again)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(editor.canUnload(), S_FALSE) << "objects are alive";
  first->Release();
  second->Release();
  factory->Release();
  module->Release();
  // Both script objects and both references to the module object have to be gone before the module
  // agrees to unload; one forgotten release would leave S_FALSE here.
  EXPECT_EQ(editor.canUnload(), S_OK);
  // Removes the keys again so that later tests don't find the class registered.
  editor.unreg();
}

TEST_F(EditorServer, TheNullClassIdentifierAnswersScriptInterfacesButNoPlugIn) {
  // Asking for a script interface makes a new object at each call, while asking for the factory
  // leads to one shared object whichever of the two identifiers is used.
  IDispatch *a = nullptr, *b = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IDispatch, &a), S_OK);
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IDispatchEx, &b), S_OK);
  EXPECT_NE(a, b);
  IClassFactory *f1 = nullptr, *f2 = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IClassFactory, &f1), S_OK);
  ASSERT_EQ(editor.Get(kEditorClsid, IID_IClassFactory, &f2), S_OK);
  EXPECT_EQ(f1, f2) << "the one module object";
  // The address of a local serves as a non-null marker; the failed call must overwrite it with
  // null.
  IPlugIn *plugIn = reinterpret_cast<IPlugIn *>(&a);
  EXPECT_EQ(editor.Get(GUID_NULL, IID_IPlugIn, &plugIn), E_NOINTERFACE);
  EXPECT_EQ(plugIn, nullptr);
  IUnknown *other = reinterpret_cast<IUnknown *>(&a);
  EXPECT_EQ(editor.Get(kChangeLog, IID_IUnknown, &other), E_NOINTERFACE) << "another class";
  EXPECT_EQ(other, nullptr);
  a->Release();
  b->Release();
  f1->Release();
  f2->Release();
}

// An outer object that answers one interface of its own.
struct Outer : IUnknown {
  // Counts each question, so the test can tell which requests were passed on. IPersist is answered
  // with the object itself and without AddRef, as the counts here are fixed anyway.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    ++asked;
    if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so the counts are constants and Release never deletes
  // anything.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  int asked = 0;
};

TEST_F(EditorServer, AScriptObjectAsksItsOuterObjectForOtherInterfaces) {
  IClassFactory *factory = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IClassFactory, &factory), S_OK);
  Outer outer;
  IDispatch *inner = nullptr;
  // The outer object is handed over at creation; the new object turns to it for interfaces it
  // doesn't have itself.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IDispatch, reinterpret_cast<void **>(&inner)), S_OK);
  void *out = nullptr;
  EXPECT_EQ(inner->QueryInterface(IID_IPersist, &out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown *>(&outer));
  EXPECT_EQ(inner->QueryInterface(IID_IPlugIn, &out), E_NOINTERFACE);
  // Exactly the two requests above reached the outer object, the one it answered and the one it
  // refused. Creating the object with IDispatch asked it nothing.
  EXPECT_EQ(outer.asked, 2);
  // Released while outer is still in scope, since the inner object may refer to it.
  inner->Release();

  IDispatch *alone = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatchEx, reinterpret_cast<void **>(&alone)), S_OK);
  IUnknown *self = nullptr;
  ASSERT_EQ(alone->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&self)), S_OK);
  self->Release();
  // Without an outer object there is nobody to ask, so the same request that succeeded above is
  // refused.
  EXPECT_EQ(alone->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
  // Starts at 7 so that the answer must have been written. The number is a count of members here,
  // not the 0 or 1 that IDispatch callers usually expect.
  UINT count = 7;
  EXPECT_EQ(alone->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 3u) << "the application object's members: CanOpen, Quit and AppWindow";
  alone->Release();
  factory->Release();
}

TEST_F(EditorServer, LockServerKeepsTheModuleUntilTheLastUnlock) {
  IClassFactory *factory = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IClassFactory, &factory), S_OK);
  struct Step {
    BOOL lock;
    HRESULT canUnload;
  } const steps[] = {{TRUE, S_FALSE}, {TRUE, S_FALSE}, {FALSE, S_FALSE}, {FALSE, S_OK}, {FALSE, S_OK}};
  factory->Release();  // the module object is static: it stays while the module does
  for (const Step &s : steps) {
    EXPECT_EQ(factory->LockServer(s.lock), S_OK);
    EXPECT_EQ(editor.canUnload(), s.canUnload) << (s.lock ? "lock" : "unlock");
  }
}

TEST_F(EditorServer, ComponentNamesKnowTheChangeLogOnly) {
  IComponentName *names = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IComponentName, &names), S_OK);
  IMalloc *allocator = nullptr;
  // The first argument has to be 1, the only memory context the function accepts.
  ASSERT_EQ(CoGetMalloc(1, &allocator), S_OK);
  struct {
    const WCHAR *text;
    BOOL display;
    HRESULT hr;
    // The flag chooses between the name for display, "Change log", and the plain one, "changelog".
    // The text form is matched exactly: lower-case digits or one character after the brace already
    // fail.
    std::u16string name;
  } const cases[] = {
      {u"{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}", TRUE, S_OK, u"Change log"},
      {u"{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}", FALSE, S_OK, u"changelog"},
      {u"{ee8788b9-8aee-4ad8-94a0-93b1d43513fd}", TRUE, E_FAIL, u""},
      {u"{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}x", TRUE, E_FAIL, u""},
  };
  for (const auto &c : cases) {
    WCHAR *name = nullptr;
    EXPECT_EQ(names->GetNameByText(c.text, c.display, allocator, &name), c.hr);
    if (c.hr == S_OK) {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::u16string(name), c.name);
      // The name was allocated through the allocator passed in, so the caller frees it with that
      // same one.
      allocator->Free(name);
    }
  }
  WCHAR *name = nullptr;
  ASSERT_EQ(names->GetName(kChangeLog, TRUE, allocator, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Change log");
  allocator->Free(name);
  // The editor's own class has no component name, so this gives the same E_FAIL as an unreadable
  // text.
  EXPECT_EQ(names->GetName(kEditorClsid, TRUE, allocator, &name), E_FAIL);
  // The two missing arguments are told apart: no allocator gives E_INVALIDARG, no place for the
  // result gives E_POINTER.
  EXPECT_EQ(names->GetName(kChangeLog, TRUE, nullptr, &name), E_INVALIDARG);
  EXPECT_EQ(names->GetName(kChangeLog, TRUE, allocator, nullptr), E_POINTER);
  allocator->Release();
  names->Release();
}

TEST_F(EditorServer, TheModuleIsNamedAndRegistersItsWindowClassUnderItsOwnName) {
  EXPECT_EQ(bMultiLangModule::HasModuleName(editor.module, u"QVEditor"), 1);
  EXPECT_EQ(bMultiLangModule::HasModuleName(editor.module, u"qveditor"), 0) << "exactly";
  EXPECT_EQ(bMultiLangModule::HasModuleName(nullptr, u"QVEditor"), 0);
  WNDCLASSEXW wc{};
  // GetClassInfoExW requires the structure's size to be filled in before the call.
  wc.cbSize = sizeof wc;
  // The lookup passes the module's own handle as the instance. This test creates no window before
  // asking, so the class can't depend on one being made here first.
  EXPECT_TRUE(GetClassInfoExW(editor.module, u"Standard Windows Control", &wc));
}

TEST(EditorScan, ThePlugInScanPassesTheEditorModuleOver) {
  fs::path folder = fs::path(qvtest::Home()) / "scan";
  // A folder of its own keeps other modules out of the scan, so the count at the end depends on
  // the copied editor alone.
  fs::create_directories(folder);
  HMODULE loaded = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(loaded, nullptr);
  WCHAR path[1024];
  GetModuleFileNameW(loaded, path, 1024);
  // The module was loaded only to learn its path; the scan works on the copy.
  FreeLibrary(loaded);
  // Overwriting lets the test run again when an earlier run left its copy behind.
  fs::copy_file(qv::ToUtf8(path), folder / "QVEditor.dll", fs::copy_options::overwrite_existing);
  IPlugInCollection *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  // The folder is handed over with its closing separator.
  std::u16string scanned = qv::FromUtf8(folder.string() + "/");
  ASSERT_EQ(collection->LoadPlugIns(scanned.c_str(), nullptr), S_OK);
  IDispatch *script = nullptr;
  ASSERT_EQ(collection->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
  // Starts at 9 so that a call that writes nothing can't pass for the expected 1.
  UINT count = 9;
  CDispCall all(script, u"EnumAll");
  ASSERT_EQ(all.CallUInt(&count), S_OK);
  EXPECT_EQ(count, 1u);  // the built-in segment filter alone
  script->Release();
  collection->Release();
}

// What the core's editor link calls: "AppWindow" with "hwnd" and "Create", "CanOpen",
// IOleObject::Close with nothing to save, IHostDepends and "Quit".
TEST_F(EditorServer, TheApplicationObjectGivesItsWindowObjectWhichMakesTheFrame) {
  IDispatch *app = nullptr;
  ASSERT_EQ(editor.Get(GUID_NULL, IID_IDispatch, &app), S_OK);
  CDispProperty windowProperty(app, u"AppWindow");
  IDispatch *window = windowProperty.IsBound() ? windowProperty.GetDispatch() : nullptr;
  ASSERT_NE(window, nullptr);
  {
    CDispCall hwnd(window, u"hwnd");
    ASSERT_TRUE(hwnd.IsValid());
    ASSERT_EQ(hwnd.CallGet(), S_OK);
    // The handle travels as a 64-bit integer in the result, and zero means that no frame exists
    // yet. Reading the property must not create one.
    EXPECT_EQ(hwnd.Result().llVal, 0) << "no window before Create";
  }
  HWND frame = nullptr;
  {
    CDispCall create(window, u"Create");
    ASSERT_TRUE(create.IsValid());
    create.AddInt(0);
    ASSERT_EQ(create.CallGet(), S_OK);
    // Goes back from the 64-bit integer to a handle by way of INT_PTR, which has the width of a
    // pointer.
    frame = reinterpret_cast<HWND>(static_cast<INT_PTR>(create.Result().llVal));
  }
  ASSERT_TRUE(frame && IsWindow(frame));
  EXPECT_EQ(GetParent(frame), nullptr) << "a top-level window";
  {
    CDispCall canOpen(app, u"CanOpen");
    ASSERT_TRUE(canOpen.IsValid());
    canOpen.AddString(u"/nowhere/a.ttx");
    // Starts at 7 so that the 0 below is a real answer: the call itself succeeds and says no.
    INT answer = 7;
    ASSERT_EQ(canOpen.CallInt(&answer), S_OK);
    EXPECT_EQ(answer, 0) << "without a host there is no filter list";
  }
  IHostDepends *dependent = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)), S_OK);
  // Clearing the host must succeed even though none was ever set.
  EXPECT_EQ(dependent->SetHost(nullptr), S_OK);
  dependent->Release();
  IOleObject *ole = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
  // This option may ask the user about changes, which would stop an unattended test; with nothing
  // to save it has to return without a question.
  EXPECT_EQ(ole->Close(OLECLOSE_PROMPTSAVE), S_OK) << "nothing to save: no question";
  ole->Release();
  // Close has taken the frame down although the application object is still referenced.
  EXPECT_FALSE(IsWindow(frame));
  // Looked up after Close to show that the application object still answers by name once its
  // window is gone.
  CDispCall quit(app, u"Quit");
  ASSERT_TRUE(quit.IsValid());
  EXPECT_EQ(quit.Call(), S_OK);
  app->Release();
}

}  // namespace

