// The table-driven scriptable base: member numbering from the sorted tables, look-up with
// and without case, the flag routes of Invoke and InvokeEx, the special DISPIDs, type
// information, and the argument readers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include "automation/dispargs.h"
#include "automation/tabledispatch.h"

namespace {

// A scriptable object with three methods and two properties whose handlers only note that they
// ran. The tests read `calls` to see which handler a DISPID and its flags reached, and in what
// order.
class CTarget : public bUnk, public bTableDispatch {
 public:
  // The counts must match the lengths of the two static tables, because the base gets bare
  // pointers.
  CTarget() : bTableDispatch(methods, 3, properties, 2) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && QueryDispatchInterface(riid, ppv) == S_OK) {
      // QueryDispatchInterface adds no reference of its own, so the one the caller will release is
      // added here.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT Open(DISPPARAMS *, VARIANT *result) { return Record("open", result); }
  HRESULT Close(DISPPARAMS *, VARIANT *result) { return Record("Close", result); }
  HRESULT Apply(DISPPARAMS *, VARIANT *result) { return Record("APPLY", result); }
  HRESULT PutName(DISPPARAMS *, VARIANT *result) { return Record("put Name", result); }
  HRESULT GetName(DISPPARAMS *, VARIANT *result) { return Record("get Name", result); }
  HRESULT GetZoom(DISPPARAMS *, VARIANT *result) { return Record("get Zoom", result); }
  HRESULT Record(const char *what, VARIANT *result) {
    calls.push_back(what);
    // The result is optional. The value 42 lets a test see that a handler's answer came back
    // through Invoke.
    if (result) VariantSetInt(result, 42);
    return S_OK;
  }

  std::vector<std::string> calls;
  static DISP_METHOD_ROW methods[3];
  static DISP_PROPERTY_ROW properties[2];
};

// The row order is not the numbering: DISPIDs follow the sorted names, so APPLY is 0 although it
// stands last here.
DISP_METHOD_ROW CTarget::methods[3] = {{u"open", DispHandler(&CTarget::Open)},
                                       {u"Close", DispHandler(&CTarget::Close)},
                                       {u"APPLY", DispHandler(&CTarget::Apply)}};
// A row holds the name, the setter and the getter. Zoom has a null setter and can only be read.
// Properties are numbered after the three methods, so Name is 3 and Zoom is 4.
DISP_PROPERTY_ROW CTarget::properties[2] = {{u"Zoom", nullptr, DispHandler(&CTarget::GetZoom)},
                                            {u"Name", DispHandler(&CTarget::PutName), DispHandler(&CTarget::GetName)}};

class TableDispatch : public ::testing::Test {
 protected:
  // Each test gets a new target, so `calls` starts empty; TearDown gives up the only reference the
  // fixture holds.
  void SetUp() override { target = new CTarget; }
  void TearDown() override { target->Release(); }
  DISPID Id(const WCHAR *name, DWORD grfdex) {
    // 77 is no member's DISPID, so a look-up that failed to write its answer would show.
    DISPID id = 77;
    // The HRESULT is kept in `last`, which the next call of Id overwrites, so a test must check it
    // straight away.
    last = target->GetDispID(const_cast<BSTR>(name), grfdex, &id);
    return id;
  }
  HRESULT Invoke(DISPID id, WORD flags, VARIANT *result = nullptr) {
    // The handlers ignore their arguments, so an empty DISPPARAMS is enough.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return target->Invoke(id, IID_NULL, 0, flags, &none, result, nullptr, nullptr);
  }
  HRESULT InvokeEx(DISPID id, WORD flags, DISPPARAMS *params = nullptr) {
    return target->InvokeEx(id, 0, flags, params, nullptr, nullptr, nullptr);
  }
  CTarget *target = nullptr;
  HRESULT last = S_OK;
};

TEST_F(TableDispatch, DispIdsArePositionsInTheOrdinalOrder) {
  // Upper-case letters sort before lower-case ones: APPLY, Close, open; then Name, Zoom.
  struct {
    const WCHAR *name;
    DISPID id;
  } const cases[] = {{u"APPLY", 0}, {u"Close", 1}, {u"open", 2}, {u"Name", 3}, {u"Zoom", 4}};
  for (const auto &c : cases) {
    EXPECT_EQ(Id(c.name, fdexNameCaseSensitive), c.id);
    EXPECT_EQ(last, S_OK);
  }
  LPOLESTR names[2] = {const_cast<LPOLESTR>(u"Close"), const_cast<LPOLESTR>(u"Nothing")};
  DISPID ids[2] = {};
  // One unknown name fails the whole call, yet the DISPID of the name that was found is still
  // filled in.
  EXPECT_EQ(target->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(TableDispatch, LookUpWithoutCaseFindsEveryMember) {
  struct {
    const WCHAR *name;
    DISPID id;
  } const cases[] = {{u"CLOSE", 1}, {u"apply", 0}, {u"Apply", 0}, {u"OPEN", 2}, {u"zoom", 4}, {u"nAME", 3}};
  for (const auto &c : cases) {
    EXPECT_EQ(Id(c.name, 0), c.id) << std::u16string(c.name).size();
    EXPECT_EQ(last, S_OK);
  }
  // The name that was found without case above is refused once the flag asks for the exact
  // spelling.
  EXPECT_EQ(Id(u"CLOSE", fdexNameCaseSensitive), DISPID_UNKNOWN);
  EXPECT_EQ(last, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Id(u"Missing", 0), DISPID_UNKNOWN);
  EXPECT_EQ(target->GetDispID(const_cast<BSTR>(u"x"), 0, nullptr), E_POINTER);
}

// Two names whose ordinal order ('Z' before 'a') is not their order without case: a
// halving search without case passes over "Zoom".
class CPair : public bUnk, public bTableDispatch {
 public:
  CPair() : bTableDispatch(methods, 2, nullptr, 0) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Nothing(DISPPARAMS *, VARIANT *) { return S_OK; }
  static DISP_METHOD_ROW methods[2];
};
// In ordinal order 'Z' (0x5A) comes before 'a' (0x61), so Zoom is 0 and apply is 1, the reverse of
// the order here.
DISP_METHOD_ROW CPair::methods[2] = {{u"apply", DispHandler(&CPair::Nothing)}, {u"Zoom", DispHandler(&CPair::Nothing)}};

TEST(TableDispatchCase, NamesWhoseFoldedOrderDiffersAreFound) {
  CPair *pair = new CPair;
  // With the names stored as Zoom, apply, a halving search for "zoom" that compares with apply
  // first goes on to the right, since z follows a, and never sees position 0. Both names are asked
  // for in two spellings.
  struct {
    const WCHAR *name;
    DISPID id;
  } const cases[] = {{u"ZOOM", 0}, {u"zoom", 0}, {u"APPLY", 1}, {u"Apply", 1}};
  for (const auto &c : cases) {
    DISPID id = 77;
    EXPECT_EQ(pair->GetDispID(const_cast<BSTR>(c.name), 0, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  pair->Release();
}

TEST_F(TableDispatch, FlagsChooseTheHandler) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Invoke(1, DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(result.lVal, 42);
  EXPECT_EQ(Invoke(3, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(Invoke(3, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(Invoke(3, DISPATCH_PROPERTYPUTREF), S_FALSE) << "8 alone calls nothing";
  // The flags add up to 4 + 8. With the put bit set the setter runs, whereas 8 alone does not
  // reach it on either route.
  EXPECT_EQ(InvokeEx(3, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF), S_OK) << "12 calls the setter";
  // The same lone flag that Invoke answers with S_FALSE is an error here; the two entry points
  // differ on purpose of this check, so one result cannot stand for both.
  EXPECT_EQ(InvokeEx(3, DISPATCH_PROPERTYPUTREF), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Invoke(4, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND) << "a property without a setter";
  // Script engines often pass both flags when a call could be either; for a method's DISPID the
  // method runs.
  EXPECT_EQ(Invoke(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
  // Only five calls reached a handler; the three that were refused left no entry.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Close", "get Name", "put Name", "put Name", "open"}));
}

TEST_F(TableDispatch, SpecialDispIdsAnswerTheirFixedValues) {
  VARIANT result;
  VariantInit(&result);
  // This DISPID is answered by the base itself: the integer 1, given only for a method call that
  // supplies a result.
  EXPECT_EQ(Invoke(kDispIdMethodOne, DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  EXPECT_EQ(Invoke(kDispIdMethodOne, DISPATCH_PROPERTYGET, &result), E_INVALIDARG);
  EXPECT_EQ(Invoke(kDispIdMethodOne, DISPATCH_METHOD), E_POINTER) << "no result to write to";
  EXPECT_EQ(Invoke(-1, DISPATCH_METHOD, &result), S_FALSE);
  VARIANT self;
  VariantInit(&self);
  EXPECT_EQ(Invoke(kDispIdSelf, DISPATCH_PROPERTYGET, &self), S_OK);
  ASSERT_EQ(self.vt, VT_DISPATCH);
  // The object has more than one IUnknown-based base, so the cast goes through IDispatchEx to name
  // the same IDispatch pointer that the variant holds.
  EXPECT_EQ(self.pdispVal, static_cast<IDispatch *>(static_cast<IDispatchEx *>(target)));
  // Releases the reference the variant holds on the target; without it the target would outlive
  // TearDown.
  VariantClear(&self);
  // The members are 0 to 4, so 5 is the first DISPID past the end.
  EXPECT_EQ(Invoke(5, DISPATCH_PROPERTYPUT), E_INVALIDARG);
  EXPECT_EQ(InvokeEx(0, DISPATCH_CONSTRUCT), E_NOTIMPL);
  EXPECT_TRUE(target->calls.empty());
}

TEST_F(TableDispatch, EachMemberHasItsTypeInformation) {
  UINT count = 0;
  ASSERT_EQ(target->GetTypeInfoCount(&count), S_OK);
  // There is one type description for each member, three methods and two properties, and the index
  // passed to GetTypeInfo is the member's DISPID.
  EXPECT_EQ(count, 5u);
  ITypeInfo *info = nullptr;
  EXPECT_EQ(target->GetTypeInfo(5, 0, &info), E_INVALIDARG);
  EXPECT_EQ(info, nullptr);
  struct {
    UINT index;
    const WCHAR *name;
    // Name has both a setter and a getter, and its description gives the getter's kind.
    INVOKEKIND kind;
  } const cases[] = {{1, u"Close", INVOKE_FUNC}, {3, u"Name", INVOKE_PROPERTYGET}};
  for (const auto &c : cases) {
    ASSERT_EQ(target->GetTypeInfo(c.index, 0, &info), S_OK);
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, 1);
    // The attributes, like the FUNCDESC below, go back to the object that supplied them, so both
    // are returned before `info` is released.
    info->ReleaseTypeAttr(attr);
    FUNCDESC *desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &desc), S_OK);
    EXPECT_EQ(desc->memid, static_cast<MEMBERID>(c.index));
    EXPECT_EQ(desc->invkind, c.kind);
    EXPECT_EQ(desc->funckind, FUNC_DISPATCH);
    EXPECT_EQ(desc->callconv, CC_STDCALL);
    info->ReleaseFuncDesc(desc);
    BSTR name = nullptr;
    UINT got = 0;
    // A description knows its own member only, so the neighbouring id is refused.
    EXPECT_EQ(info->GetNames(static_cast<MEMBERID>(c.index) + 1, &name, 1, &got), E_INVALIDARG);
    ASSERT_EQ(info->GetNames(static_cast<MEMBERID>(c.index), &name, 1, &got), S_OK);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(got, 1u);
    SysFreeString(name);
    void *again = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_ITypeInfo, &again), S_OK);
    static_cast<ITypeInfo *>(again)->Release();
    // GetTypeInfo hands out a reference on each turn of the loop, and `info` is reused for the
    // next one.
    info->Release();
  }
}

TEST_F(TableDispatch, AnObjectAnswersBothDispatchInterfaces) {
  void *out = nullptr;
  ASSERT_EQ(target->QueryInterface(IID_IDispatchEx, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  ASSERT_EQ(target->QueryInterface(IID_IDispatch, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  // A known non-null value, so that the check after the call can tell whether the pointer was
  // written.
  out = &out;
  EXPECT_EQ(target->QueryDispatchInterface(IID_ITypeInfo, &out), E_NOINTERFACE);
  EXPECT_EQ(out, &out) << "left untouched";
  IUnknown *parent = static_cast<bUnk *>(target);
  EXPECT_EQ(target->GetNameSpaceParent(&parent), E_NOINTERFACE);
  // Unlike QueryDispatchInterface above, this refusal does clear the pointer it was given.
  EXPECT_EQ(parent, nullptr);
}

TEST(ScriptArguments, AreCountedFromTheFirstTheScriptWrote) {
  VARIANT args[3];
  // Fills rgvarg as COM passes it, last argument first: args[0] is 30, args[1] is 20 and args[2]
  // is 10.
  for (int i = 0; i < 3; ++i) VariantSetInt(&args[i], 10 * (3 - i));  // script order 10, 20, 30
  DISPPARAMS params{args, nullptr, 3, 0};
  INT value = 0;
  EXPECT_EQ(ReadDispArgInt(&params, 1, &value, 5), 0);
  EXPECT_EQ(value, 20) << "the second argument is rgvarg[1]";
  // Only the value 10 is passed, so index 1 asks for an argument that is not there. The reader
  // then returns 1 instead of 0.
  DISPPARAMS one{&args[2], nullptr, 1, 0};
  EXPECT_EQ(ReadDispArgInt(&one, 1, &value, 5), 1);
  EXPECT_EQ(value, 5) << "a missing argument gives the current value";
  int changes = 0;
  auto counter = [](void *user, INT, INT) { ++*static_cast<int *>(user); };
  // The current value is 10 and so is the first argument, so the callback stays silent. The next
  // call reads 30 against 10 and is the one change counted.
  ReadDispArgInt(&params, 0, &value, 10, counter, &changes);
  ReadDispArgInt(&params, 2, &value, 10, counter, &changes);
  EXPECT_EQ(changes, 1);

  // The owner form hands the owning object to the callback.
  struct Owner {
    std::vector<std::pair<INT, INT>> seen;
    static void Changed(Owner *owner, INT now, INT was) { owner->seen.emplace_back(now, was); }
  } owner;
  EXPECT_EQ(ReadDispArgInt(&params, 2, &value, 30, &Owner::Changed, &owner), 0);
  EXPECT_TRUE(owner.seen.empty()) << "the same value is no change";
  EXPECT_EQ(ReadDispArgInt(&params, 0, &value, 7, &Owner::Changed, &owner), 0);
  // The missing argument falls back to the current value 7, which is no change, so the list keeps
  // its single entry from the call before.
  EXPECT_EQ(ReadDispArgInt(&one, 1, &value, 7, &Owner::Changed, &owner), 1);
  ASSERT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(owner.seen[0], std::make_pair(10, 7));
  EXPECT_EQ(value, 7);

  VARIANT text;
  VariantSetString(&text, u"abc");
  DISPPARAMS textParams{&text, nullptr, 1, 0};
  String out;
  EXPECT_EQ(ReadDispArgText(&textParams, 0, out, u"old"), 0);
  EXPECT_EQ(std::u16string(out.Text()), u"abc");
  WCHAR buffer[3];
  // The room of 3 includes the closing zero, so "abc" is cut to two characters, and the call still
  // returns 0.
  EXPECT_EQ(ReadDispArgTextN(&textParams, 0, buffer, 3, u""), 0);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  EXPECT_EQ(ReadDispArgText(&textParams, 1, out, u"old"), 1);
  EXPECT_EQ(std::u16string(out.Text()), u"old");
  INT number = 0;
  // The text "abc" is not a number, and the reader reports this instead of giving a default.
  EXPECT_EQ(VariantGetInt(&text, &number), E_FAIL);
  VariantClear(&text);
  VARIANT flag;
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;
  EXPECT_EQ(VariantGetInt(&flag, &number), S_OK);
  // VARIANT_TRUE is stored as -1, but the reader gives 1.
  EXPECT_EQ(number, 1);
}

TEST(CallDispatchMember, CallsByNameAndRefusesWhatItCannotFind) {
  CTarget *target = new CTarget;
  IDispatch *object = static_cast<IDispatchEx *>(target);
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(CallDispatchMember(object, u"Close", nullptr, &result), S_OK);
  EXPECT_EQ(result.lVal, 42);
  EXPECT_EQ(CallDispatchMember(object, u"close", nullptr, nullptr), E_INVALIDARG) << "looked up exactly";
  EXPECT_EQ(CallDispatchMember(object, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(CallDispatchMember(nullptr, u"Close", nullptr, nullptr), E_POINTER);
  // Only the first call got as far as a handler; a refused name or object invokes nothing.
  EXPECT_EQ(target->calls, std::vector<std::string>{"Close"});
  target->Release();
}

}  // namespace
