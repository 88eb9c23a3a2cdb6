// The widgets driven by a JScript script through the control container as a named item:
// a tree-list view over a table, its font before and after the window is made, and its
// column widths as text.
#include <gtest/gtest.h>
#include <interfaces/treelist.h>
#include <win32/module.h>
#include <win32/oleinplace.h>
#include <win32/user.h>

#include "objects/module.h"
#include "support.h"
#include "support/script_env.h"
#include "user/golden.h"

namespace {
using widgetstest::FakeTable;
using widgetstest::HostWindow;

TEST(WidgetsScript, TreeListViewOverATable) {
  HMODULE module = LoadLibraryW(u"QVWidgets.dll");
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IDispatch *container = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&container)), S_OK);
  FakeTable *table = new FakeTable(3, 4);
  table->scriptable = true;
  {
    qvtest::Script script;
    script.site->AddItem(u"widgets", container);
    script.site->AddItem(u"table", static_cast<IDispatch *>(table));
    ASSERT_EQ(script.engine->AddNamedItem(u"widgets", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.engine->AddNamedItem(u"table", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.Run(u"var v = widgets.TreeListView;\n"
                         u"v.Font.Size = 12;\n"
                         u"var h = v.DataHandler(table);\n"
                         u"h.ShowColumns(2, 0);\n"
                         u"v.DataSource = h;\n"),
              S_OK);
    EXPECT_EQ(script.EvalText(u"v.Name"), u"TreeListView");
    EXPECT_EQ(script.EvalText(u"v.Font.Size"), u"12");

    VARIANT view;
    ASSERT_EQ(script.Eval(u"v", &view), S_OK);
    ASSERT_EQ(view.vt, VT_DISPATCH);
    IOleObject *ole = nullptr;
    ASSERT_EQ(view.pdispVal->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
    HostWindow host(nullptr, 300, 140);
    RECT r{0, 0, 300, 140};
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);

    EXPECT_EQ(script.EvalText(u"v.TableState = '64000000FA000000'; v.TableState"), u"64000000FA000000");
    EXPECT_EQ(script.EvalText(u"(function () { try { v.Font.Size = 14; return 'changed'; } "
                              u"catch (e) { return 'refused'; } })()"),
              u"refused");
    EXPECT_EQ(script.EvalText(u"v.Font.Color = 255; v.Font.Color"), u"255");
    EXPECT_EQ(script.EvalText(u"v.Font.Size"), u"12");

    HWND window = nullptr;
    IOleWindow *ow = nullptr;
    ASSERT_EQ(view.pdispVal->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ow)), S_OK);
    ASSERT_EQ(ow->GetWindow(&window), S_OK);
    widgetstest::Pump();
    usertest::ExpectMatchesGolden(window, "widgets_script_treelist");
    DestroyWindow(window);
    ow->Release();
    ole->Release();
    VariantClear(&view);
  }
  table->Release();
  container->Release();
}

}  // namespace
