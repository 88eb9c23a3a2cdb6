// The language module's list controls: the tree-list and table views of QVWidgets, found by
// name beside the program.
#include <gtest/gtest.h>

#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include <win32/oleauto.h>
#include "broker.h"

namespace {

// Asks the language module for its list controls and identifies each by the Name property it
// reports to scripts. NameOf goes from the object to IDispatch, looks up the property and copies
// its text, so the test needs no knowledge of the classes behind the interfaces.
std::u16string NameOf(IUnknown *object) {
  IDispatch *script = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)))) return u"<no script>";
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"Name");
  // Differs from the text for a missing IDispatch, so a failed comparison shows which step went
  // wrong.
  std::u16string text = u"<failed>";
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (SUCCEEDED(script->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) &&
      SUCCEEDED(script->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) &&
      result.vt == VT_BSTR)
    text = result.bstrVal;
  // Frees the string only after it was copied; thanks to VariantInit this also holds when Invoke
  // never ran.
  VariantClear(&result);
  script->Release();
  return text;
}

TEST(WidgetsService, ViewsComeFromTheWidgetsModule) {
  ITreeListView *tree = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&tree)));
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(NameOf(tree), u"TreeListView");
  ITableEdit *table = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&table)));
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(NameOf(table), u"TableView");
  // Each request is a new control.
  ITreeListView *other = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&other)));
  // The first control is still held, so equal pointers could only mean the same object.
  EXPECT_NE(tree, other);
  other->Release();
  table->Release();
  tree->Release();
  ReleaseBrokerObjects();
}

}  // namespace
