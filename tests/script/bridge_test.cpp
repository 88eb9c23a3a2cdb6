// The bridge between COM and script: a COM object driven from script and script called from COM.
#include <gtest/gtest.h>

#include "support/script_env.h"

namespace {

using qvtest::Script;
using qvtest::TestObject;
using qvtest::Text;

// Drives a COM object from script and a script function from C++. The fixture builds `obj` from
// C++ lambdas, puts it on the site and names it to the engine, after which script can use it as a
// global. Arguments reach the lambdas in call order and results go back in a VARIANT. Eval() turns
// a result into text, so most checks are pairs of code and expected text. Objects made by script
// with `new obj(n)` come from the same NewObject() as `obj` and keep their own value.
VARIANT I4(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// obj: Value (property), Join(a, b, c) -> "a|b|c", Fail() -> exception, Make -> object,
// Invoke(fn, x) -> fn(x, 2) through IDispatch, Items -> SAFEARRAY [10, 20, 30] (1-based),
// `new obj(n)` -> an object whose Value is n, and an enumeration of "a", "b", "c".
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.engine);
    obj = NewObject(7);
    obj->SetEnum({u"a", u"b", u"c"});
    obj->Add(u"Join", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
      std::u16string joined;
      // VariantChangeType is called without VARIANT_ALPHABOOL, so true becomes "-1", and null adds
      // an empty part: (1, 'two', true, null) gives "1|two|-1|".
      for (VARIANT *a : args) {
        VARIANT text;
        VariantInit(&text);
        VariantChangeType(&text, a, 0, VT_BSTR);
        joined += (joined.empty() ? u"" : u"|") + Text(text);
        VariantClear(&text);
      }
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(joined.c_str());
      return S_OK;
    });
    obj->Add(u"Fail", [](WORD, std::vector<VARIANT *> &, VARIANT *, EXCEPINFO *excep) {
      excep->scode = E_INVALIDARG;
      excep->bstrDescription = SysAllocString(u"the object refused");
      excep->bstrSource = SysAllocString(u"Test");
      // DISP_E_EXCEPTION tells the caller to read the EXCEPINFO, whose strings are then the
      // caller's to free.
      return DISP_E_EXCEPTION;
    });
    obj->Add(u"Invoke", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
      // A script function arrives as an ordinary IDispatch, and its default member calls it.
      if (args.size() != 2 || args[0]->vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      // DISPPARAMS holds arguments in reverse, so fn(x, 2) has the 2 in front: x = 4 gives 4 * 10
      // + 2 = 42. The copy of args[1] is shallow and not cleared here, because `args` still owns
      // the value.
      VARIANT call[2] = {I4(2), *args[1]};  // last argument first
      DISPPARAMS params{call, nullptr, 2, 0};
      return args[0]->pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    });
    obj->Add(u"Items", [](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      SAFEARRAY *array = SafeArrayCreateVector(VT_I4, 1, 3);
      for (LONG i = 0; i < 3; ++i) {
        // The vector's lower bound is 1, so the indices run from 1 to 3 and hold 10, 20 and 30.
        LONG at = i + 1, value = (i + 1) * 10;
        SafeArrayPutElement(array, &at, &value);
      }
      // The array goes to the caller with the result and is not destroyed here.
      result->vt = VT_ARRAY | VT_I4;
      result->parray = array;
      return S_OK;
    });
    obj->Add(u"ArrayLength", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
      // Reads a script array from C++: "length", then "0".
      IDispatchEx *ex = nullptr;
      if (args.size() != 1 || args[0]->vt != VT_DISPATCH ||
          FAILED(args[0]->pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex))))
        return DISP_E_TYPEMISMATCH;
      DISPID length = 0, first = 0;
      BSTR name = SysAllocString(u"length"), zero = SysAllocString(u"0");
      DISPPARAMS none{};
      VARIANT n, v;
      // Each step runs only if the one before succeeded. Names and interface are released before
      // the result is looked at, so a failure leaves none of them behind.
      HRESULT hr = ex->GetDispID(name, 0, &length);
      if (SUCCEEDED(hr)) hr = ex->InvokeEx(length, 0, DISPATCH_PROPERTYGET, &none, &n, nullptr, nullptr);
      if (SUCCEEDED(hr)) hr = ex->GetDispID(zero, 0, &first);
      if (SUCCEEDED(hr)) hr = ex->InvokeEx(first, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
      SysFreeString(name);
      SysFreeString(zero);
      ex->Release();
      if (FAILED(hr)) return hr;
      result->vt = VT_BSTR;
      std::u16string text = qv::FromUtf8(std::to_string(n.lVal)) + u":" + Text(v);
      result->bstrVal = SysAllocString(text.c_str());
      VariantClear(&v);
      return S_OK;
    });
    // The object's own value answers only `new`; a plain call of `obj` is refused.
    obj->SetValue([](WORD flags, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
      if (!(flags & DISPATCH_CONSTRUCT)) return DISP_E_MEMBERNOTFOUND;
      TestObject *made = NewObject(args.empty() ? 0 : args[0]->lVal);
      result->vt = VT_DISPATCH;
      // The reference from NewObject() passes to the caller, so there is no AddRef or Release
      // here.
      result->pdispVal = made;
      return S_OK;
    });
    // The engine is told just a name and gets the object from the site, so the site must have it
    // first.
    s.site->AddItem(u"obj", obj);
    ASSERT_EQ(s.engine->AddNamedItem(u"obj", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  void TearDown() override { obj->Release(); }

  static TestObject *NewObject(LONG value) {
    auto *o = new TestObject;
    // The lambda shares ownership of the number, which therefore lives on after NewObject()
    // returns and is separate for each object.
    auto stored = std::make_shared<LONG>(value);
    o->Add(u"Value", [stored](WORD flags, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
      if (flags & DISPATCH_PROPERTYPUT) return *stored = args.at(0)->lVal, S_OK;
      *result = I4(*stored);
      return S_OK;
    });
    return o;
  }

  // Returns "failed" when the evaluation fails, which no expected text in the tables equals.
  std::u16string Eval(const std::u16string &code) {
    VARIANT v;
    HRESULT hr = s.Eval(code, &v);
    if (FAILED(hr)) return u"failed";
    VARIANT text;
    VariantInit(&text);
    // With VARIANT_ALPHABOOL a boolean result reads "True", unlike the "-1" that Join makes of
    // one.
    VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR);
    std::u16string out = Text(text);
    VariantClear(&text);
    VariantClear(&v);
    return out;
  }

  Script s;
  TestObject *obj = nullptr;
};

TEST_F(Bridge, ScriptDrivesTheObject) {
  // The cases run in order on one object: the 12 stored by the second is what the third reads.
  // -2147024809 is E_INVALIDARG, the code Fail() puts into the EXCEPINFO, as a signed number.
  struct Case {
    const char16_t *code, *expected;
  } cases[] = {
      {u"obj.Value", u"7"},
      {u"obj.Value = 12, obj.Value + 1", u"13"},
      {u"obj.value", u"12"},  // found without regard to case
      {u"obj.Join(1, 'two', true, null)", u"1|two|-1|"},
      {u"new obj(5).Value", u"5"},
      {u"var e = new Enumerator(obj), out = ''; for (; !e.atEnd(); e.moveNext()) out += e.item(); out", u"abc"},
      {u"var a = obj.Items; a.ubound() + ':' + a.lbound() + ':' + a.getItem(2) + ':' + new VBArray(a).toArray().join()",
       u"3:1:20:10,20,30"},
      {u"try { obj.Fail(); 'no' } catch (e) { e.description + '/' + (e.number == -2147024809) }",
       u"the object refused/true"},
      {u"try { obj.NoSuchMethod(); 'no' } catch (e) { 'thrown' }", u"thrown"},
      {u"obj.NoSuchProperty === undefined", u"True"},
      {u"obj.Invoke(function (x, y) { return x * 10 + y; }, 4)", u"42"},
      {u"obj.ArrayLength(['first', 'second'])", u"2:first"},
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
}

TEST_F(Bridge, MethodCallInvokesTheMemberOnce) {
  // Looking `Join` up and calling it must not become two invokes. The difference is checked so
  // that earlier calls do not matter.
  int before = obj->calls;
  EXPECT_EQ(Eval(u"obj.Join('a', 'b')"), u"a|b");
  EXPECT_EQ(obj->calls - before, 1);
}

// Wrappers that go make room for new ones at the same addresses: each new one must reach its own object.
TEST_F(Bridge, WrappersMadeAndDroppedReachTheirOwnObjects) {
  // Each value is read twice: 2 * (0 + 1 + ... + 299) = 2 * 44850 = 89700. A wrapper that reached
  // another object would change the sum.
  EXPECT_EQ(Eval(u"var sum = 0; for (var i = 0; i < 300; ++i) { var o = new obj(i); sum += o.Value + o.Value; } sum"),
            u"89700");
  // Here all 50 objects stay alive. Odd values are added and even ones subtracted, so each of the
  // 25 pairs gives 1.
  EXPECT_EQ(Eval(u"var kept = [], sum = 0; for (var i = 0; i < 50; ++i) kept.push(new obj(i));"
                 u" for (var i = 0; i < 50; ++i) sum += kept[i].Value * (i % 2 ? 1 : -1); sum"),
            u"25");
  EXPECT_EQ(Eval(u"obj.Value"), u"7");
}

TEST_F(Bridge, ScriptFunctionCalledFromCpp) {
  ASSERT_EQ(s.Run(u"function twice(x) { return x + x; } var data = { name: 'n', list: [1, 2] };"), S_OK);
  IDispatch *global = nullptr;
  // A null item name asks for the global object, where the script's functions are members.
  ASSERT_EQ(s.engine->GetScriptDispatch(nullptr, &global), S_OK);
  DISPID id = 0;
  BSTR name = SysAllocString(u"twice");
  ASSERT_EQ(global->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"ab");
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  ASSERT_EQ(global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(result), u"abab");
  VariantClear(&result);
  VariantClear(&arg);
  SysFreeString(name);
  global->Release();
}

}  // namespace
