// The scriptable index and property arrays read and written from JScript.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "automation/dispargs.h"
#include "support/script_env.h"
#include "windows/disparray.h"

namespace {

// An owner with numbered rows (each row a property array) and named values.
class Owner : public vDispatchIndexArrayHost, public vDispatchPropArrayHost {
 public:
  // A script may still hold a reference to an array when the owner goes. Detaching cuts the
  // array's way back to this host, and later calls on it fail with E_FAIL. A null pointer means
  // that a test has already detached the array.
  ~Owner() {
    if (rows) rows->Detach();
    if (values) values->Detach();
  }
  UINT DispatchArrayCount(int) override { return count; }
  // Every row that can be given is the same property array, so rows[0].Text reads the entry "Text"
  // of store.
  HRESULT DispatchArrayItem(int, UINT position, IDispatch **out) override {
    if (position == 1) return E_FAIL;  // a row that cannot be given
    *out = values->AsDispatch();
    (*out)->AddRef();
    return 0;
  }
  int DispatchPropRead(int, const WCHAR *name, tArr<WCHAR> &text) override {
    // Looking up an unknown name adds an empty entry, so a value that was never written reads as
    // empty text with length 0 and not as an error.
    std::u16string value = store[name];
    text.SetSize(static_cast<UINT>(value.size() + 1));
    for (size_t i = 0; i < value.size(); ++i) text[static_cast<UINT>(i)] = value[i];
    return static_cast<int>(value.size());
  }
  void DispatchPropWrite(int, const WCHAR *name, const WCHAR *text, int length) override {
    // The text is taken by its length, so it need not end with a NUL and may contain one.
    store[name] = std::u16string(text, static_cast<size_t>(length));
    ++writes;
  }

  UINT count = 0;
  iDispatchIndexArray *rows = new iDispatchIndexArray(0, this);
  iDispatchPropArray *values = new iDispatchPropArray(1, this);
  std::map<std::u16string, std::u16string> store;
  int writes = 0;
};

struct ScriptedArrays : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(s.engine, nullptr);
    // The site must know the objects before the engine is told their names, because the engine
    // asks the site for the object behind a name.
    s.site->AddItem(u"rows", static_cast<IUnknown *>(owner.rows->AsDispatch()));
    s.site->AddItem(u"values", static_cast<IUnknown *>(owner.values->AsDispatch()));
    ASSERT_EQ(s.engine->AddNamedItem(u"rows", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(s.engine->AddNamedItem(u"values", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  std::u16string Eval(const std::u16string &code) {
    VARIANT v;
    VariantInit(&v);
    // A script that fails gives the text "failed", so a comparison with any other expected value
    // reports it without a separate check.
    if (FAILED(s.Eval(code, &v))) return u"failed";
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &v, 0, VT_BSTR);
    std::u16string out = qvtest::Text(text);
    VariantClear(&text);
    VariantClear(&v);
    return out;
  }
  // Members are destroyed in reverse order, so the script engine goes before the owner whose
  // arrays it uses.
  Owner owner;
  qvtest::Script s;
};

TEST_F(ScriptedArrays, LengthAndItems) {
  EXPECT_EQ(Eval(u"rows.length"), u"0");
  // Item 0 of an empty collection: the base's answer for a member it does not know.
  BSTR zero = SysAllocString(u"0");
  DISPID id = 0;
  // A numeric name gets an id even while the collection is empty; whether the item exists is
  // decided only at the call.
  ASSERT_EQ(owner.rows->GetDispID(zero, 0, &id), S_OK);
  SysFreeString(zero);
  EXPECT_EQ(id, 4);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  // An id far from the known ones makes the base class give its answer for an unknown member, and
  // item 0 must give the same one and leave the result empty.
  EXPECT_EQ(owner.rows->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            owner.values->bDispatch::InvokeEx(id + 100, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  EXPECT_EQ(result.vt, VT_EMPTY);
  ASSERT_EQ(owner.rows->InvokeEx(iDispatchIndexArray::kLength, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                 nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 0u);
  owner.count = 3;
  owner.store[u"Text"] = u"first row";
  EXPECT_EQ(Eval(u"rows.length"), u"3");
  EXPECT_EQ(Eval(u"rows[0].Text"), u"first row");
  // Strict comparison matters here: an undefined result would give 'item', so only a real null
  // passes.
  EXPECT_EQ(Eval(u"rows[1] === null ? 'none' : 'item'"), u"none") << "an item the owner cannot give";
}

TEST(PropertyArray, NamesAreMembersExactly) {
  Owner owner;
  DISPID x = 0, again = 0, upper = 0;
  BSTR name = SysAllocString(u"x");
  BSTR other = SysAllocString(u"X");
  // No value has been stored under these names; asking for an id is enough to make a name a
  // member.
  ASSERT_EQ(owner.values->GetDispID(name, 0, &x), S_OK);
  ASSERT_EQ(owner.values->GetDispID(name, 0, &again), S_OK);
  ASSERT_EQ(owner.values->GetDispID(other, 0, &upper), S_OK);
  EXPECT_EQ(x, again);
  EXPECT_NE(x, upper);
  SysFreeString(name);
  SysFreeString(other);
}

TEST_F(ScriptedArrays, NamesKeepTheirCase) {
  owner.store[u"X"] = u"big";
  EXPECT_EQ(Eval(u"values.X"), u"big");
  EXPECT_EQ(Eval(u"values.x"), u"");
}

TEST_F(ScriptedArrays, AssigningANumberStoresItsText) {
  EXPECT_EQ(Eval(u"values.x = 5"), u"5");
  EXPECT_EQ(owner.store[u"x"], u"5");
  // Had the value stayed a number, the sum would be 6. The text "5" joined with 1 gives "51".
  EXPECT_EQ(Eval(u"values.x + 1"), u"51") << "a text value";
  EXPECT_EQ(owner.writes, 1);
}

TEST_F(ScriptedArrays, DetachedArraysFail) {
  iDispatchIndexArray *rows = owner.rows;
  // This extra reference keeps the array alive through the detach so that it can still be called.
  // The owner's pointer is cleared so that its destructor does not detach the array a second time.
  rows->AddRef();
  owner.rows->Detach();
  owner.rows = nullptr;
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  EXPECT_EQ(rows->InvokeEx(iDispatchIndexArray::kLength, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            E_FAIL);
  rows->Release();
}

}  // namespace
