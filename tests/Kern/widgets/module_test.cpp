// QVWidgets.dll loaded by name as the modules that use it load it: its export, the control
// container, and a tree-list view placed in a host window that gives a draw frame.
#include <gtest/gtest.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include <win32/module.h>
#include <win32/user.h>

#include "objects/module.h"
#include "support.h"
#include "user/golden.h"
#include "windows/fakedrawframe.h"

namespace {
using widgetstest::Arg;
using widgetstest::Call;
using widgetstest::FakeTable;
using widgetstest::HostWindow;
using widgetstest::Number;
using widgetstest::Text;

QV_DEFINE_GUID(kSomeClass, 0x12345678, 0x1234, 0x1234, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC);

// The library is loaded once for the suite and its entry point is shared through static members.
// Each test has to release what it got from the library before the suite ends, because the
// objects' code goes away with FreeLibrary.
class Widgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(u"QVWidgets.dll");
    get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  }
  static void TearDownTestSuite() { FreeLibrary(module); }
  template <class I>
  I *Ask(REFIID riid) {
    // Asks with the null class id, the one the module answers to. The caller owns the returned
    // reference. A refused interface gives null, so tests check the pointer before using it.
    I *out = nullptr;
    return SUCCEEDED(get(GUID_NULL, riid, reinterpret_cast<void **>(&out))) ? out : nullptr;
  }
  static HMODULE module;
  static PFN_DLLGETCLASSOBJECT get;
};
HMODULE Widgets::module = nullptr;
PFN_DLLGETCLASSOBJECT Widgets::get = nullptr;

TEST_F(Widgets, ExportsOnlyTheClassObjectEntry) {
  ASSERT_NE(module, nullptr);
  // Stops here if the entry is missing, since the other tests call through this pointer.
  ASSERT_NE(get, nullptr);
  for (const char *name : {"DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer", "DllDepends", "DllClosing",
                           "DllCleanUp"})
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
}

TEST_F(Widgets, ClassObjectEdgeCases) {
  struct Case {
    const char *name;
    const GUID *clsid;
    const GUID *iid;
    HRESULT expected;
  } cases[] = {
      {"another class, IDispatch", &kSomeClass, &IID_IDispatch, E_NOINTERFACE},
      {"another class, tree-list view", &kSomeClass, &IID_ITreeListView, E_NOINTERFACE},
      {"IDispatchEx", &GUID_NULL, &IID_IDispatchEx, E_NOINTERFACE},
      {"IUnknown", &GUID_NULL, &IID_IUnknown, E_NOINTERFACE},
      {"IDispatch", &GUID_NULL, &IID_IDispatch, S_OK},
      {"tree-list view", &GUID_NULL, &IID_ITreeListView, S_OK},
      {"table view", &GUID_NULL, &IID_ITableEdit, S_OK},
  };
  for (const Case &c : cases) {
    // A recognisable value that is no real address, so that a write to the output shows up even if
    // it stored null.
    void *sentinel = reinterpret_cast<void *>(0x1234);
    void *out = sentinel;
    EXPECT_EQ(get(*c.clsid, *c.iid, &out), c.expected) << c.name;
    // Compares the addresses stored in the table, which is enough because each row points at one
    // of two GUID objects. Only an unknown class promises to leave the output alone; the refused
    // interfaces of the known class are not held to that.
    if (c.clsid != &GUID_NULL) {
      EXPECT_EQ(out, sentinel) << c.name;  // untouched
    }
    // A successful row hands out a reference, which is given back here so that no object outlives
    // the loaded library.
    if (c.expected == S_OK) static_cast<IUnknown *>(out)->Release();
  }
}

TEST_F(Widgets, ContainerMakesIndependentControls) {
  IDispatch *container = Ask<IDispatch>(IID_IDispatch);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(Text(container, u"Name"), u"control container");
  // Setting the name reports success but has no effect, as the read on the next line shows.
  EXPECT_EQ(Call(container, u"Name", {u"other"}, nullptr, true), S_OK);
  EXPECT_EQ(Text(container, u"Name"), u"control container");
  EXPECT_EQ(Call(container, u"TreeListView"), S_OK);  // no result: nothing made
  EXPECT_EQ(Call(container, u"TableView"), S_OK);
  EXPECT_EQ(Call(container, u"RichText"), S_OK);
  VARIANT a, b;
  ASSERT_EQ(Call(container, u"TreeListView", {}, &a), S_OK);
  ASSERT_EQ(Call(container, u"TreeListView", {}, &b), S_OK);
  ASSERT_EQ(a.vt, VT_DISPATCH);
  EXPECT_NE(a.pdispVal, b.pdispVal);
  // The first view is released before the second is asked for its name, so the second can't depend
  // on the first. The table views below are tested in the same way.
  VariantClear(&a);
  EXPECT_EQ(Text(b.pdispVal, u"Name"), u"TreeListView");
  VariantClear(&b);
  VARIANT r, r2;
  ASSERT_EQ(Call(container, u"TableView", {}, &r), S_OK);
  ASSERT_EQ(Call(container, u"TableView", {}, &r2), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  EXPECT_NE(r.pdispVal, r2.pdispVal);
  VariantClear(&r);
  EXPECT_EQ(Text(r2.pdispVal, u"Name"), u"TableView");  // the other still works
  VariantClear(&r2);
  ASSERT_EQ(Call(container, u"RichText", {}, &r), S_OK);
  EXPECT_EQ(Text(r.pdispVal, u"Name"), u"RichText");
  VariantClear(&r);
  EXPECT_EQ(Call(container, u"Missing"), DISP_E_UNKNOWNNAME);

  IDispatchEx *ex = nullptr;
  // The class entry refuses IDispatchEx when asked directly, yet the container answers it through
  // QueryInterface. That is how a script engine reaches InvokeEx.
  ASSERT_EQ(container->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex)), S_OK);
  VARIANT made;
  VariantInit(&made);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // What a script's new on the container does: DISPID_VALUE with the construct flag and no
  // arguments. It has to make another container and not hand back the same one.
  ASSERT_EQ(ex->InvokeEx(DISPID_VALUE, 0, DISPATCH_CONSTRUCT, &none, &made, nullptr, nullptr), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  EXPECT_NE(made.pdispVal, container);
  EXPECT_EQ(Text(made.pdispVal, u"Name"), u"control container");
  VariantClear(&made);
  ex->Release();
  container->Release();
}

// The view created through Create in a host that gives a draw frame, bound to a table.
TEST_F(Widgets, TreeListViewInAHostWindowShowsATable) {
  ITreeListView *view = Ask<ITreeListView>(IID_ITreeListView);
  ASSERT_NE(view, nullptr);
  wintest::FakeDrawFrame *frame = new wintest::FakeDrawFrame;
  {
    // The host lives in the inner block, so it is destroyed while the test still holds its
    // references to the view and the frame. Both are released after the block.
    HostWindow host(frame, 320, 160);
    IDispatch *script = nullptr;
    ASSERT_EQ(view->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
    FakeTable *table = new FakeTable(3, 4);
    VARIANT font;
    ASSERT_EQ(Call(script, u"Font", {}, &font), S_OK);
    // The size can still be set because the view has no window yet. Once Create has run, the same
    // kind of change is refused.
    EXPECT_EQ(Number(font.pdispVal, u"Size", {10}), 10);
    EXPECT_EQ(Call(script, u"DataSource", {static_cast<ITableDataW *>(table)}), S_OK);
    ASSERT_EQ(view->Create(&host, nullptr), S_OK);
    HWND window = nullptr;
    ASSERT_EQ(view->GetWindow(&window), S_OK);
    EXPECT_EQ(GetParent(window), host.window);
    EXPECT_EQ(Call(font.pdispVal, u"Size", {12}), E_FAIL);  // in use by the window
    // Three column widths as little-endian 32-bit values in hexadecimal: 50000000 is 80, 64000000
    // is 100 and 3C000000 is 60, one for each of the table's three columns. Reading the member
    // back gives the same text.
    EXPECT_EQ(Text(script, u"TableState", {u"50000000640000003C000000"}), u"50000000640000003C000000");
    // Lets waiting messages run first, so that the window has its final look when it is compared
    // with the stored picture.
    widgetstest::Pump();
    usertest::ExpectMatchesGolden(window, "widgets_treelist_table");
    // Create without a host takes the window down and gives back its use of the font, which is why
    // the size can be changed again two lines later.
    view->Create();  // the window goes
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Number(font.pdispVal, u"Size", {12}), 12);
    VariantClear(&font);
    script->Release();
    table->Release();
  }
  view->Release();
  frame->Release();
}

// The table view placed in place in a host window, bound to a table that also hears the
// selection; its widths come from the compact text.
TEST_F(Widgets, TableViewInPlaceShowsATable) {
  ITableEdit *edit = Ask<ITableEdit>(IID_ITableEdit);
  ASSERT_NE(edit, nullptr);
  {
    HostWindow host(nullptr, 360, 160);
    IDispatch *script = nullptr;
    ASSERT_EQ(edit->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
    IOleObject *ole = nullptr;
    ASSERT_EQ(edit->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
    FakeTable *table = new FakeTable(3, 4, true);
    EXPECT_EQ(Call(script, u"DataSource", {static_cast<ITableDataW *>(table)}), S_OK);
    RECT r{0, 0, 360, 160};
    // Activation by verb, the way an OLE container does it, with the host's window as parent and
    // the rectangle as the place. The table is bound beforehand, so the window opens with its
    // data.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
    HWND window = nullptr;
    ASSERT_EQ(edit->GetWindow(&window), S_OK);
    EXPECT_EQ(Text(script, u"ColumnWidths", {u"+3+a1+G1+u1"}), u"+3+a1+G1+u1");
    // Press and release at the same client position make one complete click and leave no mouse
    // button held down in the view.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 40));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(200, 40));
    bool heardClick = false;
    // 513 is WM_LBUTTONDOWN (0x201) in decimal. The table may hear other things as well, so one
    // entry that starts with "mouse " and contains this number is enough.
    for (const std::string &h : table->heard) heardClick |= h.rfind("mouse ", 0) == 0 && h.find(" 513") != std::string::npos;
    EXPECT_TRUE(heardClick);
    widgetstest::Pump();
    usertest::ExpectMatchesGolden(window, "widgets_tableview_table");
    // The window is destroyed while the control and the table are still referenced, so its
    // teardown can use both.
    DestroyWindow(window);
    ole->Release();
    script->Release();
    table->Release();
  }
  edit->Release();
}

}  // namespace
