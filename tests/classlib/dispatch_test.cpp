// The scriptable object base: built-in members, DISPID rules, member lookup in any case,
// and the argument readers and result setters.
#include <gtest/gtest.h>

#include <string>
#include <win32/wstring.h>
#include "automation/dispargs.h"
#include "objects/unk.h"
#include "support/scriptable.h"

namespace {
using qvtest::CScriptable;

std::u16string Text(const VARIANT &v) {
  return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"<not text>";
}

struct Object {
  CScriptable *p = new CScriptable;
  ~Object() { p->Release(); }
  HRESULT Invoke(DISPID id, WORD flags, VARIANT *result, DISPPARAMS *params = nullptr) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return p->Invoke(id, IID_NULL, 0, flags, params ? params : &none, result, nullptr, nullptr);
  }
};

TEST(Dispatch, NamesAreFoundExactlyByGetIDsOfNames) {
  Object o;
  const struct {
    const char16_t *name;
    HRESULT hr;
    DISPID id;
  } cases[] = {
      {u"Concat", S_OK, 3},          {u"LastArgs", S_OK, 15},         {u"valueOf", S_OK, 1},
      {u"toString", S_OK, 2},        {u"tostring", DISP_E_UNKNOWNNAME, -1}, {u"concat", DISP_E_UNKNOWNNAME, -1},
      {u"Conca", DISP_E_UNKNOWNNAME, -1}, {u"", DISP_E_UNKNOWNNAME, -1},  {u"Concat,Sum", DISP_E_UNKNOWNNAME, -1},
  };
  for (const auto &c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 77;
    EXPECT_EQ(o.p->GetIDsOfNames(IID_NULL, names, 1, 0, &id), c.hr) << qv::ToUtf8(c.name);
    EXPECT_EQ(id, c.id) << qv::ToUtf8(c.name);
  }
}

TEST(Dispatch, GetIDsOfNamesStopsAtTheFirstUnknownName) {
  Object o;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nope"), const_cast<LPOLESTR>(u"Sum")};
  DISPID ids[2] = {77, 77};
  EXPECT_EQ(o.p->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], 77);
  names[0] = const_cast<LPOLESTR>(u"Sum");
  names[1] = const_cast<LPOLESTR>(u"Child");
  EXPECT_EQ(o.p->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 7);
}

// Case folding puts "_under" after the letters and "alpha" before "Zeta", the reverse
// of their exact order; every member must be found in any letter case all the same.
TEST(Dispatch, CaseInsensitiveLookupFindsEveryMemberInAnyCase) {
  Object o;
  const struct {
    const char16_t *name;
    DISPID id;
  } cases[] = {
      {u"zeta", 9},      {u"ZETA", 9},          {u"ALPHA", 10},        {u"alpha", 10},  {u"_UNDER", 11},
      {u"_under", 11},   {u"\u00e9t\u00e9", 12}, {u"\u00c9T\u00c9", 12}, {u"BETA", 13},   {u"beta2", 14},
      {u"concat", 3},    {u"LASTARGS", 15},     {u"TOSTRING", 2},      {u"valueof", 1}, {u"cHiLd", 7},
  };
  for (const auto &c : cases) {
    BSTR name = SysAllocString(c.name);
    DISPID id = -99;
    EXPECT_EQ(o.p->GetDispID(name, fdexNameCaseInsensitive, &id), S_OK) << qv::ToUtf8(c.name);
    EXPECT_EQ(id, c.id) << qv::ToUtf8(c.name);
    SysFreeString(name);
  }
  // Only letters fold: "_" is not "\x7f", "@" is not "`".
  DISPID id = -99;
  EXPECT_EQ(FindDispIDInList(u"\x7funder", fdexNameCaseInsensitive, &id, 0, CScriptable::kMembers), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(FindDispIDInList(u"`", fdexNameCaseInsensitive, &id, 0, u"@"), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, -99);
}

TEST(Dispatch, ListLookupRules) {
  DISPID id = 0;
  EXPECT_EQ(FindDispIDInList(u"b", 0, &id, 10, u"a,b"), S_OK);
  EXPECT_EQ(id, 14);  // base + 1 + 3
  EXPECT_EQ(FindDispIDInList(u"toString", 0, &id, 0, u"x,toString"), S_OK);
  EXPECT_EQ(id, 4);  // a class's own "toString" wins over the built-in
  EXPECT_EQ(FindDispIDInList(u"b", 0, &id, 0, u"a;b", u';'), S_OK);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(FindDispIDInList(nullptr, 0, &id, 0, u"a"), E_POINTER);
  EXPECT_EQ(FindDispIDInList(u"a", 0, nullptr, 0, u"a"), E_POINTER);
  EXPECT_EQ(FindTokenInList(u"a", 1, u"", u',', CompareTokenExact), -1);
  EXPECT_EQ(FindTokenInList(u"", 0, u"a,,b", u',', CompareTokenExact), 1);

  EXPECT_TRUE(DispIdFromNumber(u"12abc", 23, &id));
  EXPECT_EQ(id, 38);
  id = 5;
  EXPECT_FALSE(DispIdFromNumber(u"x1", 23, &id));
  EXPECT_FALSE(DispIdFromNumber(u"99999999999", 0, &id));
  EXPECT_FALSE(DispIdFromNumber(u"2147483646", 0, &id));
  EXPECT_EQ(id, 5);
  EXPECT_EQ(DispIdFromIndex(4, &id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(DispIdFromIndex(4, nullptr), E_POINTER);
  EXPECT_EQ(IndexFromDispId(7), 4);
  EXPECT_EQ(IndexFromDispId(DISPID_UNKNOWN), -1);
}

TEST(Dispatch, BuiltInMembers) {
  Object o;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(o.Invoke(DISPID_UNKNOWN, DISPATCH_METHOD, &v), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(o.Invoke(DISPID_DESTRUCTOR, DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0);

  EXPECT_EQ(o.Invoke(2, DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(Text(v), u"(object)");
  VariantClear(&v);

  const struct {
    DISPID id;
    WORD flags;
    bool result;
    HRESULT hr;
    VARTYPE vt;
  } cases[] = {
      {DISPID_VALUE, DISPATCH_PROPERTYGET, true, S_OK, VT_DISPATCH},
      {DISPID_VALUE, DISPATCH_PROPERTYGET, false, E_INVALIDARG, VT_EMPTY},
      {DISPID_VALUE, DISPATCH_PROPERTYPUT, true, E_FAIL, VT_EMPTY},
      {DISPID_VALUE, DISPATCH_PROPERTYPUTREF, true, DISP_E_MEMBERNOTFOUND, VT_EMPTY},
      {DISPID_VALUE, DISPATCH_METHOD, true, DISP_E_MEMBERNOTFOUND, VT_EMPTY},
      {DISPID_CONSTRUCTOR, DISPATCH_METHOD, true, S_OK, VT_DISPATCH},
      {DISPID_THIS, DISPATCH_PROPERTYGET, true, S_OK, VT_DISPATCH},
      {1, DISPATCH_PROPERTYGET, true, S_OK, VT_DISPATCH},
      {1, DISPATCH_PROPERTYPUT, true, DISP_E_BADCALLEE, VT_EMPTY},
      {2, DISPATCH_METHOD, false, DISP_E_BADCALLEE, VT_EMPTY},
      {100, DISPATCH_METHOD, true, DISP_E_MEMBERNOTFOUND, VT_EMPTY},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(o.Invoke(c.id, c.flags, c.result ? &v : nullptr), c.hr) << c.id << " " << c.flags;
    EXPECT_EQ(v.vt, c.vt) << c.id << " " << c.flags;
    if (v.vt == VT_DISPATCH) {
      EXPECT_EQ(v.pdispVal, o.p->AsDispatch());
    }
    VariantClear(&v);
  }
}

TEST(Dispatch, InterfacesAndModuleLock) {
  LONG before = GetModuleLockCount();
  auto *object = new CScriptable(0);
  EXPECT_EQ(GetModuleLockCount(), before + 1);
  IVariantChangeType *change = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IVariantChangeType, reinterpret_cast<void **>(&change)), S_OK);
  IUnknown *unknown = nullptr;
  ASSERT_EQ(change->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown *>(static_cast<IDispatchEx *>(object)));
  void *other = &other;
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  VARIANT src, dst;
  VariantInit(&dst);
  src.vt = VT_I4;
  src.lVal = 42;
  EXPECT_EQ(change->ChangeType(&dst, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(dst), u"42");
  VariantClear(&dst);
  EXPECT_EQ(change->ChangeType(nullptr, &src, 0, VT_BSTR), E_POINTER);
  VariantSetUnknown(&src, unknown);
  EXPECT_EQ(src.vt, VT_DISPATCH);
  EXPECT_EQ(change->ChangeType(&src, &src, 0, VT_I4), S_OK);  // an object is "(object)" whatever is asked
  EXPECT_EQ(Text(src), u"(object)");
  VariantClear(&src);

  unknown->Release();
  change->Release();
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(GetModuleLockCount(), before);
}

TEST(DispArgs, ReadersCountFromTheFirstArgument) {
  VARIANT args[3];  // last argument first: ("12", 7, object)
  Object o;
  VariantSetDispatch(&args[0], o.p->AsDispatch());
  VariantSetInt(&args[1], 7);
  VariantSetString(&args[2], u"12");
  DISPPARAMS params{args, nullptr, 3, 0};

  EXPECT_EQ(GetDispArgInt(0, &params, -1), 12);
  EXPECT_EQ(GetDispArgInt(1, &params, -1), 7);
  EXPECT_EQ(GetDispArgInt(3, &params, -1), -1);
  EXPECT_EQ(GetDispArgInt(0, nullptr, -1), -1);

  DISPARG_HOLDER holder;
  EXPECT_EQ(GetDispArgAs(1, &params, &holder, VT_I4), &args[1]);  // already the type: itself
  EXPECT_EQ(holder.flags & 1, 0u);
  VARIANT *converted = GetDispArgAs(1, &params, &holder, VT_BSTR);
  ASSERT_EQ(converted, &holder.v);
  EXPECT_EQ(Text(*converted), u"7");
  ClearConvertedVariant(&holder);
  EXPECT_EQ(holder.v.vt, VT_EMPTY);

  WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetDispArgTextBuf(0, &params, buffer, 2), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"1");
  buffer[0] = u'z';
  EXPECT_EQ(GetDispArgTextBuf(5, &params, buffer, 4), E_INVALIDARG);
  EXPECT_EQ(buffer[0], u'z');

  String text;
  EXPECT_EQ(GetDispArgText(1, &params, text, u"d"), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"7");
  EXPECT_EQ(GetDispArgText(9, &params, text, u"d"), E_INVALIDARG);
  EXPECT_EQ(std::u16string(text.Text()), u"d");

  IDispatchEx *ex = nullptr;
  EXPECT_EQ(QueryDispArg(2, &params, IID_IDispatchEx, reinterpret_cast<void **>(&ex)), S_OK);
  ASSERT_NE(ex, nullptr);
  ex->Release();
  EXPECT_EQ(QueryDispArg(1, &params, IID_IDispatchEx, reinterpret_cast<void **>(&ex)), E_INVALIDARG);
  EXPECT_EQ(QueryDispArg(3, &params, IID_IDispatchEx, reinterpret_cast<void **>(&ex)), E_INVALIDARG);
  for (VARIANT &v : args) VariantClear(&v);
}

// The language module's rows: a call (1, "text") as the script engine passes it, a text
// of digits and one without, the members of the language object's list in capitals.
TEST(DispArgs, LanguageModuleRows) {
  VARIANT args[2];  // last first: ("text" is argument 1)
  VariantSetString(&args[0], u"text");
  VariantSetInt(&args[1], 1);
  DISPPARAMS params{args, nullptr, 2, 0};
  EXPECT_EQ(GetDispArg(0, &params), &args[1]);
  EXPECT_EQ(GetDispArg(1, &params), &args[0]);
  EXPECT_EQ(GetDispArg(2, &params), nullptr);
  EXPECT_EQ(GetDispArg(0, nullptr), nullptr);
  EXPECT_EQ(GetDispArgInt(1, &params, -5), -5) << "a text without a number gives the default";
  String text;
  EXPECT_EQ(GetDispArgText(2, &params, text, u"default"), E_INVALIDARG);
  EXPECT_EQ(std::u16string(text.Text()), u"default");
  for (VARIANT &v : args) VariantClear(&v);

  const WCHAR *list = u"Settings,Profile,LanguageDB,Parser";
  const struct {
    const char *name;
    const char16_t *member;
    DWORD flags;
    HRESULT hr;
    DISPID id;
  } rows[] = {
      {"capitals without case", u"SETTINGS", fdexNameCaseInsensitive, S_OK, 10 + 3},
      {"capitals exactly", u"SETTINGS", 0, DISP_E_UNKNOWNNAME, -99},
      {"the last member", u"parser", fdexNameCaseInsensitive, S_OK, 10 + 3 + 3},
      {"valueOf in small letters", u"valueof", fdexNameCaseInsensitive, S_OK, 1},
      {"valueOf in small letters exactly", u"valueof", 0, DISP_E_UNKNOWNNAME, -99},
      {"toString exactly", u"toString", 0, S_OK, 2},
      {"toString without case", u"toString", fdexNameCaseInsensitive, S_OK, 2},
  };
  for (const auto &r : rows) {
    DISPID id = -99;
    EXPECT_EQ(FindDispIDInList(r.member, r.flags, &id, 10, list), r.hr) << r.name;
    EXPECT_EQ(id, r.id) << r.name;
  }
  DISPID id = -99;
  EXPECT_EQ(FindBuiltInDispID(u"TOSTRING", &id, CompareWideNoCaseLatin), S_OK);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(FindBuiltInDispID(u"TOSTRING", &id, nullptr), DISP_E_UNKNOWNNAME) << "exact without a compare";
  EXPECT_EQ(FindBuiltInDispID(nullptr, &id, nullptr), E_POINTER);
  EXPECT_EQ(CompareWideNoCaseLatin(u"\u00c4b", u"\u00e4B", 2), 0);
  EXPECT_LT(CompareWideNoCaseLatin(u"a", u"b", 1), 0);
  EXPECT_NE(CompareWideNoCaseLatin(u"\u0141", u"\u0161", 1), 0) << "beyond Latin-1 exactly";
}

TEST(DispArgs, Setters) {
  VARIANT v;
  EXPECT_EQ(VariantSetString(&v, nullptr), S_OK);
  EXPECT_EQ(Text(v), u"");
  VariantClear(&v);
  VariantSetStringLen(&v, u"abcdef", 3);
  EXPECT_EQ(Text(v), u"abc");
  VariantClear(&v);
  VariantSetNarrowString(&v, "gr\xFC\xDF");
  EXPECT_EQ(Text(v), u"gr\u00fc\u00df");
  VariantClear(&v);
  VariantSetUInt(&v, 4000000000u);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 4000000000u);
  VariantSetDispatch(&v, nullptr);
  EXPECT_EQ(v.vt, VT_NULL);
  VariantSetUnknown(&v, nullptr);
  EXPECT_EQ(v.vt, VT_NULL);
  EXPECT_EQ(VariantSetInt(nullptr, 1), S_OK);
  EXPECT_EQ(VariantSetString(nullptr, u"x"), S_OK);
}
}  // namespace
