// VARIANT lifetime (clear, copy, copy through references) and VariantChangeType conversions.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <win32/win32.h>

namespace {

// A string that lives until the end of the statement, for passing where a BSTR is expected.
struct Temp {
  explicit Temp(const char16_t *s) : text(SysAllocString(s)) {}
  ~Temp() { SysFreeString(text); }
  // A copy would free the same string twice.
  Temp(const Temp &) = delete;
  Temp &operator=(const Temp &) = delete;
  BSTR text;
};

// ---- values written compactly, for tables -------------------------------------------------
struct Val {
  // The helpers below fill these members by position, so their order must stay: type, signed,
  // unsigned, floating, string. UI1(5), for example, passes 0 for i to reach u.
  VARTYPE vt = VT_EMPTY;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  const char16_t *s = nullptr;
  DECIMAL dec{};
};

Val I1(int v) { return {VT_I1, v}; }
Val UI1(int v) { return {VT_UI1, 0, static_cast<uint64_t>(v)}; }
Val I2(int v) { return {VT_I2, v}; }
Val UI2(int v) { return {VT_UI2, 0, static_cast<uint64_t>(v)}; }
Val I4(int64_t v) { return {VT_I4, v}; }
Val UI4(uint64_t v) { return {VT_UI4, 0, v}; }
Val I8(int64_t v) { return {VT_I8, v}; }
Val UI8(uint64_t v) { return {VT_UI8, 0, v}; }
Val R4(float v) { return {VT_R4, 0, 0, v}; }
Val R8(double v) { return {VT_R8, 0, 0, v}; }
Val Date(double v) { return {VT_DATE, 0, 0, v}; }
// The argument counts ten-thousandths, the unit VT_CY stores: Cy(15000) is 1.5.
Val Cy(int64_t units) { return {VT_CY, units}; }
// VARIANT_TRUE is -1, with all bits set, not 1.
Val Bool(bool v) { return {VT_BOOL, v ? -1 : 0}; }
Val Err(SCODE v) { return {VT_ERROR, v}; }
Val Str(const char16_t *v) { return {VT_BSTR, 0, 0, 0, v}; }
Val Empty() { return {VT_EMPTY}; }
Val Null() { return {VT_NULL}; }
// The value is the 96-bit integer hi:lo divided by ten to the power of scale, so Dec(12345, 2) is
// 123.45. The scale is not checked, which lets a test build an invalid one.
Val Dec(uint64_t lo, int scale, bool negative = false, ULONG hi = 0) {
  Val v{VT_DECIMAL};
  v.dec.Lo64 = lo;
  v.dec.Hi32 = hi;
  v.dec.scale = static_cast<BYTE>(scale);
  v.dec.sign = negative ? DECIMAL_NEG : 0;
  return v;
}

// Turns a table value into a real VARIANT. The caller owns the result and must pass it to
// VariantClear, since a VT_BSTR value allocates its string here.
VARIANT Make(const Val &v) {
  VARIANT out;
  VariantInit(&out);
  switch (v.vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(v.i); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(v.u); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v.i); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v.u); break;
    // VT_ERROR keeps its code in scode, which shares its storage with lVal.
    case VT_I4: case VT_ERROR: out.lVal = static_cast<LONG>(v.i); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(v.u); break;
    case VT_I8: case VT_CY: out.llVal = v.i; break;
    case VT_UI8: out.ullVal = v.u; break;
    case VT_R4: out.fltVal = static_cast<float>(v.d); break;
    case VT_R8: case VT_DATE: out.dblVal = v.d; break;
    case VT_BOOL: out.boolVal = static_cast<VARIANT_BOOL>(v.i); break;
    case VT_BSTR: out.bstrVal = SysAllocString(v.s); break;
    // A DECIMAL fills the whole VARIANT, and its reserved first field lies on top of vt, so this
    // assignment overwrites the type.
    case VT_DECIMAL: out.decVal = v.dec; break;
    default: break;
  }
  // The type is set last for that reason; set before the switch, it would be lost for VT_DECIMAL.
  out.vt = v.vt;
  return out;
}

// Gives type and value as text, so that two variants can be compared with one string check and a
// failure is readable. The type is part of the text: "I4 2" and "I2 2" differ.
std::string Describe(const VARIANT &v) {
  char text[160];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: std::snprintf(text, sizeof text, "I1 %d", static_cast<int8_t>(v.cVal)); break;
    case VT_UI1: std::snprintf(text, sizeof text, "UI1 %u", v.bVal); break;
    case VT_I2: std::snprintf(text, sizeof text, "I2 %d", v.iVal); break;
    case VT_UI2: std::snprintf(text, sizeof text, "UI2 %u", v.uiVal); break;
    case VT_I4: std::snprintf(text, sizeof text, "I4 %d", v.lVal); break;
    case VT_ERROR: std::snprintf(text, sizeof text, "ERROR %x", static_cast<unsigned>(v.scode)); break;
    case VT_UI4: std::snprintf(text, sizeof text, "UI4 %u", v.ulVal); break;
    case VT_I8: std::snprintf(text, sizeof text, "I8 %lld", static_cast<long long>(v.llVal)); break;
    case VT_UI8: std::snprintf(text, sizeof text, "UI8 %llu", static_cast<unsigned long long>(v.ullVal)); break;
    case VT_CY: std::snprintf(text, sizeof text, "CY %lld", static_cast<long long>(v.cyVal.int64)); break;
    // Nine significant digits identify a float and seventeen a double, so equal text means equal
    // values, not merely close ones.
    case VT_R4: std::snprintf(text, sizeof text, "R4 %.9g", v.fltVal); break;
    case VT_R8: std::snprintf(text, sizeof text, "R8 %.17g", v.dblVal); break;
    case VT_DATE: std::snprintf(text, sizeof text, "DATE %.17g", v.date); break;
    case VT_BOOL: std::snprintf(text, sizeof text, "BOOL %d", v.boolVal); break;
    // The length comes from the BSTR itself, so embedded NULs are kept. Returning directly also
    // avoids the fixed buffer, which a long string would not fit.
    case VT_BSTR: return "BSTR \"" + qv::ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) + "\"";
    case VT_DECIMAL:
      // The raw parts are printed, not the numeric value: 1.5 stored as 15 with scale 1 differs
      // from 150 with scale 2.
      std::snprintf(text, sizeof text, "DEC hi=%u lo=%llu scale=%u sign=%x", v.decVal.Hi32,
                    static_cast<unsigned long long>(v.decVal.Lo64), v.decVal.scale, v.decVal.sign);
      break;
    default: std::snprintf(text, sizeof text, "vt %u", v.vt); break;
  }
  return text;
}

// Either the expected value or the expected failure.
struct Expect {
  HRESULT hr;
  Val value;
  // Neither constructor is explicit, so a table row can simply name a value or an error code as
  // its third entry.
  Expect(const Val &v) : hr(S_OK), value(v) {}
  // The value stays VT_EMPTY here; RunCases does not read it when hr is a failure.
  Expect(HRESULT failure) : hr(failure) {}
};

struct Case {
  Val from;
  VARTYPE to;
  Expect expect;
  // Rows without a fourth entry convert with no flags.
  USHORT flags = 0;
};

// Runs each row with fresh variants and goes on after a failed row, so one run shows every
// mismatch in the table.
void RunCases(const char *group, const std::initializer_list<Case> &cases) {
  int row = 0;
  for (const Case &c : cases) {
    // Rows count from 1 in table order. The third row of the integer table is reported as
    // "integers row 3: R8 -2.5".
    ++row;
    VARIANT src = Make(c.from);
    // The destination starts with an allocated string. A successful conversion has to release it,
    // and a failed one has to leave it in place, so both outcomes are checked in each row.
    VARIANT dst = Make(Str(u"untouched"));
    const HRESULT hr = VariantChangeType(&dst, &src, c.flags, c.to);
    const std::string where = std::string(group) + " row " + std::to_string(row) + ": " + Describe(src);
    EXPECT_EQ(hr, c.expect.hr) << where;
    if (c.expect.hr == S_OK) {
      VARIANT want = Make(c.expect.value);
      EXPECT_EQ(Describe(dst), Describe(want)) << where;
      VariantClear(&want);
    } else {
      EXPECT_EQ(Describe(dst), "BSTR \"untouched\"") << where << " (destination changed on failure)";
    }
    // The destination owns something on either path: the converted value or the string it started
    // with.
    VariantClear(&dst);
    VariantClear(&src);
  }
}

// ---- a small automation object -------------------------------------------------------------
class FakeObject : public IDispatch {
 public:
  // With dispatch set to false the object admits only to IUnknown, which models a COM object
  // without automation support.
  explicit FakeObject(bool dispatch = true) : dispatch_(dispatch) { VariantInit(&value); }
  ~FakeObject() { VariantClear(&value); }

  // The out pointer is nulled before the check so that a refused interface leaves no stale
  // pointer. Success adds a reference that the caller must release.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || (dispatch_ && riid == IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and does not delete, because the tests keep these objects on the stack and read
  // refs after the last release.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  // Notes how it was called before deciding the outcome, so a call that fails through invokeResult
  // is counted as well. On failure the result is not touched.
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override {
    ++invokes;
    lastId = id;
    lastFlags = flags;
    // -1 stands for a missing parameter block, to keep it apart from a block with zero arguments.
    lastArgs = params ? static_cast<int>(params->cArgs) : -1;
    EXPECT_TRUE(riid == IID_NULL);
    if (FAILED(invokeResult)) return invokeResult;
    // The caller gets its own copy, so clearing the result leaves value usable for the next call.
    return VariantCopy(result, &value);
  }

  ULONG refs = 1;  // the test's own reference
  int invokes = 0;
  // DISPID_VALUE is 0, so this start value keeps a call that did not happen from passing the
  // check.
  DISPID lastId = -99;
  WORD lastFlags = 0;
  int lastArgs = -1;
  HRESULT invokeResult = S_OK;
  VARIANT value;

 private:
  bool dispatch_;
};

// Wraps the object in a VARIANT that holds a reference of its own, which VariantClear gives back.
// The same pointer serves VT_UNKNOWN and VT_DISPATCH, as punkVal and pdispVal share storage.
VARIANT Object(FakeObject &object, VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.punkVal = static_cast<IDispatch *>(&object);
  object.AddRef();
  return v;
}

}  // namespace

// ---- lifetime ----------------------------------------------------------------------------------
TEST(Variant, ClearFreesWhatItOwnsAndNothingElse) {
  VARIANT v = Make(Str(u"text"));  // ASan reports a leak if the string stays
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  FakeObject object;
  // The variant is VT_EMPTY after the clear, so it can be overwritten without losing anything.
  v = Object(object, VT_DISPATCH);
  EXPECT_EQ(object.refs, 2u);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs, 1u);

  BSTR owned = SysAllocString(u"mine");
  // A by-reference variant only borrows the string: clearing it must leave owned readable, and the
  // test frees it itself.
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &owned;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(std::u16string(owned), u"mine");
  SysFreeString(owned);

  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG index = 1;
  // SafeArrayPutElement stores a copy, so Temp still frees its own string. Only index 1 is filled;
  // element 0 stays null, and clearing has to cope with that.
  SafeArrayPutElement(v.parray, &index, Temp(u"element").text);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, ClearRefusesInvalidTypesAndLeavesThem) {
  // VT_VARIANT is valid only together with VT_BYREF or VT_ARRAY, while VT_EMPTY and VT_NULL cannot
  // be combined with either. The payload set below must survive the refusal.
  for (VARTYPE bad : {VARTYPE(15), VARTYPE(VT_VARIANT), VARTYPE(0x7FF), VARTYPE(VT_VECTOR | VT_I4),
                      VARTYPE(VT_BYREF | VT_EMPTY), VARTYPE(VT_ARRAY | VT_NULL)}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = bad;
    v.lVal = 7;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << bad;
    EXPECT_EQ(v.vt, bad);
    EXPECT_EQ(v.lVal, 7);
  }
}

TEST(Variant, CopyIsDeep) {
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocStringByteLen("a\0b\0\0\0c", 7);  // embedded NULs, odd byte length
  VARIANT dst = Make(Str(u"old"));                      // cleared first, or ASan sees a leak
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  // Seven bytes are three and a half UTF-16 units, so SysStringLen would hide the last byte. The
  // byte length shows that nothing was cut off.
  ASSERT_EQ(SysStringByteLen(dst.bstrVal), 7u);
  EXPECT_EQ(std::memcmp(dst.bstrVal, src.bstrVal, 7), 0);
  // Clearing the destination first would free the source here, so copying onto itself has to be
  // recognised.
  EXPECT_EQ(VariantCopy(&dst, &dst), S_OK);  // a no-op
  ASSERT_EQ(dst.vt, VT_BSTR);
  VariantClear(&dst);
  VariantClear(&src);

  FakeObject object;
  src = Object(object, VT_UNKNOWN);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  // One reference belongs to the test, one to src and one to dst.
  EXPECT_EQ(object.refs, 3u);
  VariantClear(&dst);
  VariantClear(&src);
  EXPECT_EQ(object.refs, 1u);

  src.vt = VT_ARRAY | VT_BSTR;
  src.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG index = 0;
  SafeArrayPutElement(src.parray, &index, Temp(u"x").text);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_NE(dst.parray, src.parray);
  // The data of a VT_BSTR array is a row of string pointers, so this reads element 0 of each
  // array. Different pointers prove that the strings were duplicated along with the array.
  BSTR a = *static_cast<BSTR *>(src.parray->pvData), b = *static_cast<BSTR *>(dst.parray->pvData);
  EXPECT_NE(a, b);
  EXPECT_EQ(std::u16string(b), u"x");
  VariantClear(&dst);
  VariantClear(&src);

  // src was cleared just before, so forcing an invalid type onto it loses nothing.
  src.vt = 15;
  EXPECT_EQ(VariantCopy(&dst, &src), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyIndFollowsReferences) {
  LONG number = 42;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantCopyInd(&dst, &ref), S_OK);
  EXPECT_EQ(Describe(dst), "I4 42");

  BSTR text = SysAllocString(u"by reference");
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&dst, &ref), S_OK);
  // The copy must be a new string, since text stays with the test and is freed separately at the
  // end.
  EXPECT_NE(dst.bstrVal, text);
  EXPECT_EQ(Describe(dst), "BSTR \"by reference\"");

  DECIMAL dec{};
  dec.Lo64 = 15;
  dec.scale = 1;
  ref.vt = VT_BYREF | VT_DECIMAL;
  ref.pdecVal = &dec;
  ASSERT_EQ(VariantCopyInd(&dst, &ref), S_OK);
  EXPECT_EQ(Describe(dst), "DEC hi=0 lo=15 scale=1 sign=0");

  VARIANT inner = Make(Str(u"inner"));
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  // One level of VT_VARIANT reference is followed, and the string inside is duplicated.
  ASSERT_EQ(VariantCopyInd(&dst, &ref), S_OK);
  EXPECT_EQ(Describe(dst), "BSTR \"inner\"");

  // A reference to a variant that is itself a reference is refused, as on Windows.
  VARIANT chained;
  VariantInit(&chained);
  chained.vt = VT_BYREF | VT_I4;
  chained.plVal = &number;
  ref.pvarVal = &chained;
  EXPECT_EQ(VariantCopyInd(&dst, &ref), E_INVALIDARG);
  // The refused copy leaves the earlier result in dst.
  EXPECT_EQ(Describe(dst), "BSTR \"inner\"");

  // In place: the reference is replaced by the value.
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_BYREF | VT_BSTR;
  self.pbstrVal = &text;
  // Before the call self only borrows text; afterwards it owns a separate string. That is why both
  // VariantClear and SysFreeString are needed below.
  ASSERT_EQ(VariantCopyInd(&self, &self), S_OK);
  EXPECT_EQ(Describe(self), "BSTR \"by reference\"");
  EXPECT_NE(self.bstrVal, text);

  VariantClear(&self);
  VariantClear(&inner);
  VariantClear(&dst);
  SysFreeString(text);
}

// ---- conversions ---------------------------------------------------------------------------------
TEST(VariantChangeType, IntegersRoundHalfToEvenAndCheckRange) {
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked after
  // rounding: for VT_UI1, 255.4 becomes 255 and fits, while 255.5 becomes 256 and overflows; -0.5
  // becomes 0, but -0.6 becomes -1 and is refused. Currency and decimal round the same way:
  // Cy(25000) is 2.5 and gives 2, and Cy(-25001) is -2.5001, past the half, and gives -3.
  RunCases("integers", {
      {R8(2.5), VT_I4, I4(2)},
      {R8(3.5), VT_I4, I4(4)},
      {R8(-2.5), VT_I4, I4(-2)},
      {R8(-3.5), VT_I2, I2(-4)},
      {R8(2.4999), VT_I4, I4(2)},
      {R4(2.5f), VT_I2, I2(2)},
      {R8(0.5), VT_UI1, UI1(0)},
      {R8(1.5), VT_UI1, UI1(2)},
      {R8(-0.5), VT_UI1, UI1(0)},
      {R8(-0.6), VT_UI1, DISP_E_OVERFLOW},
      {R8(255.4), VT_UI1, UI1(255)},
      {R8(255.5), VT_UI1, DISP_E_OVERFLOW},
      {R8(2147483647.4), VT_I4, I4(2147483647)},
      {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW},
      {R8(-2147483648.5), VT_I4, I4(-2147483647 - 1)},
      {R8(-2147483649.0), VT_I4, DISP_E_OVERFLOW},
      {R8(9.3e18), VT_I8, DISP_E_OVERFLOW},
      {R8(1e19), VT_UI8, UI8(10000000000000000000ull)},
      {R8(NAN), VT_I4, DISP_E_OVERFLOW},
      {Date(2.5), VT_I4, I4(2)},
      {Cy(25000), VT_I4, I4(2)},
      {Cy(35000), VT_I4, I4(4)},
      {Cy(-25001), VT_I4, I4(-3)},
      {Dec(25, 1), VT_I4, I4(2)},
      {Dec(35, 1), VT_I4, I4(4)},
      {Dec(25, 1, true), VT_I1, I1(-2)},
      {I4(127), VT_I1, I1(127)},
      {I4(128), VT_I1, DISP_E_OVERFLOW},
      {I4(-129), VT_I1, DISP_E_OVERFLOW},
      {I4(32768), VT_I2, DISP_E_OVERFLOW},
      {I4(65535), VT_UI2, UI2(65535)},
      {I4(65536), VT_UI2, DISP_E_OVERFLOW},
      {I4(-1), VT_UI4, DISP_E_OVERFLOW},
      {UI4(4294967295u), VT_I4, DISP_E_OVERFLOW},
      {I8(2147483648ll), VT_I4, DISP_E_OVERFLOW},
      {UI8(9223372036854775808ull), VT_I8, DISP_E_OVERFLOW},
      {UI8(18446744073709551615ull), VT_UI8, UI8(18446744073709551615ull)},
      {I8(INT64_MIN), VT_R8, R8(-9223372036854775808.0)},
      {I1(-5), VT_UI8, DISP_E_OVERFLOW},
      {I2(-300), VT_I8, I8(-300)},
  });
}

TEST(VariantChangeType, BooleansAndEmptyAndNull) {
  // Any nonzero number in the table becomes true, even 0.1 or the smallest decimal. True itself is
  // -1, so it reads "-1" as text unless VARIANT_ALPHABOOL is given, and it becomes 255 in VT_UI1
  // instead of overflowing. Text is accepted as True or False in any case, or as a number, so
  // "0.0" is false and "yes" is a mismatch. VT_EMPTY acts as zero or an empty string, while
  // VT_NULL converts only to itself.
  RunCases("bool", {
      {I4(5), VT_BOOL, Bool(true)},
      {R8(0.1), VT_BOOL, Bool(true)},
      {R8(0), VT_BOOL, Bool(false)},
      {Dec(1, 28), VT_BOOL, Bool(true)},
      {Bool(true), VT_I4, I4(-1)},
      {Bool(true), VT_UI1, UI1(255)},
      {Bool(true), VT_R8, R8(-1)},
      {Bool(true), VT_BSTR, Str(u"-1")},
      {Bool(false), VT_BSTR, Str(u"0")},
      {Bool(true), VT_BSTR, Str(u"True"), VARIANT_ALPHABOOL},
      {Bool(false), VT_BSTR, Str(u"False"), VARIANT_ALPHABOOL},
      {Str(u"True"), VT_BOOL, Bool(true)},
      {Str(u" fALSE "), VT_BOOL, Bool(false)},
      {Str(u"1"), VT_BOOL, Bool(true)},
      {Str(u"0.0"), VT_BOOL, Bool(false)},
      {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH},
      {Str(u"True"), VT_I4, DISP_E_TYPEMISMATCH},
      {Empty(), VT_I4, I4(0)},
      {Empty(), VT_R8, R8(0)},
      {Empty(), VT_BSTR, Str(u"")},
      {Empty(), VT_BOOL, Bool(false)},
      {Empty(), VT_NULL, Null()},
      {Null(), VT_NULL, Null()},
      {Null(), VT_I4, DISP_E_TYPEMISMATCH},
      {Null(), VT_BSTR, DISP_E_TYPEMISMATCH},
      {Null(), VT_EMPTY, DISP_E_TYPEMISMATCH},
      {I4(3), VT_EMPTY, Empty()},
      {I4(3), VT_NULL, DISP_E_TYPEMISMATCH},
      {Err(DISP_E_PARAMNOTFOUND), VT_I4, I4(DISP_E_PARAMNOTFOUND)},
      {Err(DISP_E_PARAMNOTFOUND), VT_BSTR, DISP_E_TYPEMISMATCH},
      {I4(DISP_E_PARAMNOTFOUND), VT_ERROR, Err(DISP_E_PARAMNOTFOUND)},
  });
}

TEST(VariantChangeType, RefusesBadTypes) {
  // Two errors are kept apart: DISP_E_BADVARTYPE for a target that is no usable type, and
  // DISP_E_TYPEMISMATCH for a valid type this value cannot become.
  RunCases("types", {
      {I4(1), 15, DISP_E_BADVARTYPE},
      {I4(1), 0x7FF, DISP_E_BADVARTYPE},
      {I4(1), VT_VARIANT, DISP_E_BADVARTYPE},
      {I4(1), VT_VECTOR | VT_I4, DISP_E_BADVARTYPE},
      {I4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH},
      {I4(1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"1"), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH},
  });
  VARIANT bad;
  VariantInit(&bad);
  // An invalid source type is refused just like an invalid target.
  bad.vt = 15;
  VARIANT dst;
  VariantInit(&dst);
  EXPECT_EQ(VariantChangeType(&dst, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
  // The largest scale of a DECIMAL is 28. A scale of 29 makes the value malformed, which is
  // reported as a bad argument rather than a type mismatch.
  Val badDecimal = Dec(1, 29);
  VARIANT dec = Make(badDecimal);
  EXPECT_EQ(VariantChangeType(&dst, &dec, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, ReadsNumbersFromText) {
  // Malformed text is a type mismatch, while a well-formed number that is too large is an
  // overflow; one too small for a double, 1e-400, becomes 0. Parentheses and a trailing minus both
  // negate. &H and &O introduce hexadecimal and octal, so &H1F is 31 and &O17 is 15. Currency
  // rounds its fourth decimal half to even: 1.00005 is 10000.5 units and gives 10000, 1.00015 is
  // 10001.5 and gives 10002. The largest decimal has all 96 bits set, and one more overflows.
  RunCases("text to number", {
      {Str(u" 42 "), VT_I4, I4(42)},
      {Str(u"-42"), VT_I4, I4(-42)},
      {Str(u"42-"), VT_I4, I4(-42)},
      {Str(u"(42)"), VT_I4, I4(-42)},
      {Str(u"+7"), VT_I2, I2(7)},
      {Str(u"1,234,567"), VT_I4, I4(1234567)},
      {Str(u"1.5e3"), VT_I4, I4(1500)},
      {Str(u"15E-1"), VT_R8, R8(1.5)},
      {Str(u"2.5"), VT_I4, I4(2)},
      {Str(u"3.5"), VT_I4, I4(4)},
      {Str(u"&H1F"), VT_I4, I4(31)},
      {Str(u"&hff"), VT_UI1, UI1(255)},
      {Str(u"&O17"), VT_I4, I4(15)},
      {Str(u"$12.50"), VT_CY, Cy(125000)},
      {Str(u"0.1"), VT_R8, R8(0.1)},
      {Str(u"0.1"), VT_R4, R4(0.1f)},
      {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u""), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u" "), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"."), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"&H"), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"(5"), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"128"), VT_I1, DISP_E_OVERFLOW},
      {Str(u"-1"), VT_UI4, DISP_E_OVERFLOW},
      {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW},
      {Str(u"1e39"), VT_R4, DISP_E_OVERFLOW},
      {Str(u"99999999999999999999999"), VT_I8, DISP_E_OVERFLOW},
      {Str(u"1e-400"), VT_R8, R8(0)},
      {Str(u"1.00005"), VT_CY, Cy(10000)},
      {Str(u"1.00015"), VT_CY, Cy(10002)},
      {Str(u"922337203685477.5807"), VT_CY, Cy(INT64_MAX)},
      {Str(u"922337203685477.5808"), VT_CY, DISP_E_OVERFLOW},
      {Str(u"79228162514264337593543950335"), VT_DECIMAL, Dec(~0ull, 0, false, ~0u)},
      {Str(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW},
      {Str(u"-0.001"), VT_DECIMAL, Dec(1, 3, true)},
      {Str(u"0.0000000000000000000000000001"), VT_DECIMAL, Dec(1, 28)},
  });
}

TEST(VariantChangeType, WritesNumbersAsText) {
  // Doubles are written with up to 15 significant digits and floats with up to 7, which turns 0.1
  // + 0.2 into "0.3". A number with more integer digits than that switches to an exponent:
  // 123456789012345 stays plain, 1e15 does not. Small doubles stay plain while 15 decimals
  // suffice, so 1e-15 is written out but 1.5e-15, needing 16, is not. Exponents have at least two
  // digits, trailing zeros are dropped, and negative zero loses its sign.
  RunCases("number to text", {
      {R8(1.5), VT_BSTR, Str(u"1.5")},
      {R8(0.1), VT_BSTR, Str(u"0.1")},
      {R8(100), VT_BSTR, Str(u"100")},
      {R8(-0.0), VT_BSTR, Str(u"0")},
      {R8(1.0 / 3), VT_BSTR, Str(u"0.333333333333333")},
      {R8(2.0 / 3), VT_BSTR, Str(u"0.666666666666667")},
      {R8(0.1 + 0.2), VT_BSTR, Str(u"0.3")},
      {R8(123456789012345.0), VT_BSTR, Str(u"123456789012345")},
      {R8(1e15), VT_BSTR, Str(u"1E+15")},
      {R8(1e20), VT_BSTR, Str(u"1E+20")},
      {R8(-1.5e20), VT_BSTR, Str(u"-1.5E+20")},
      {R8(1e100), VT_BSTR, Str(u"1E+100")},
      {R8(1.23456789012345678e17), VT_BSTR, Str(u"1.23456789012346E+17")},
      {R8(0.0001), VT_BSTR, Str(u"0.0001")},
      {R8(1e-15), VT_BSTR, Str(u"0.000000000000001")},
      {R8(1.5e-15), VT_BSTR, Str(u"1.5E-15")},
      {R8(1e-16), VT_BSTR, Str(u"1E-16")},
      {R8(static_cast<double>(0.02f)), VT_BSTR, Str(u"1.99999995529652E-02")},
      {R4(1.5f), VT_BSTR, Str(u"1.5")},
      {R4(0.1f), VT_BSTR, Str(u"0.1")},
      {R4(1234567.0f), VT_BSTR, Str(u"1234567")},
      {R4(12345678.0f), VT_BSTR, Str(u"1.234568E+07")},
      {R4(1e-7f), VT_BSTR, Str(u"0.0000001")},
      {R4(1e-8f), VT_BSTR, Str(u"1E-08")},
      {I4(-5), VT_BSTR, Str(u"-5")},
      {I1(-128), VT_BSTR, Str(u"-128")},
      {I8(INT64_MIN), VT_BSTR, Str(u"-9223372036854775808")},
      {UI8(18446744073709551615ull), VT_BSTR, Str(u"18446744073709551615")},
      {Cy(15000), VT_BSTR, Str(u"1.5")},
      {Cy(-1), VT_BSTR, Str(u"-0.0001")},
      {Cy(123456789), VT_BSTR, Str(u"12345.6789")},
      {Cy(INT64_MIN), VT_BSTR, Str(u"-922337203685477.5808")},
      {Dec(12345, 2), VT_BSTR, Str(u"123.45")},
      {Dec(1500, 3, true), VT_BSTR, Str(u"-1.5")},
      {Dec(1, 28), VT_BSTR, Str(u"0.0000000000000000000000000001")},
      {Dec(~0ull, 0, false, ~0u), VT_BSTR, Str(u"79228162514264337593543950335")},
  });
}

TEST(VariantChangeType, CurrencyAndDecimal) {
  // Currency keeps four decimals and rounds half to even: 1.23455 is 12345.5 units and gives
  // 12346, 1.23445 is 12344.5 and gives 12344. The value 1e15 needs 1e19 units, more than 64
  // signed bits hold. Doubles reach VT_DECIMAL through 15 significant digits, so 0.1 becomes
  // exactly 1 with scale 1 and a third becomes fifteen threes.
  RunCases("cy and decimal", {
      {R8(1.5), VT_CY, Cy(15000)},
      {R8(1e15), VT_CY, DISP_E_OVERFLOW},
      {I4(-7), VT_CY, Cy(-70000)},
      {Dec(123456, 5), VT_CY, Cy(12346)},
      {Dec(123455, 5), VT_CY, Cy(12346)},
      {Dec(123445, 5), VT_CY, Cy(12344)},
      {Cy(12345), VT_R8, R8(1.2345)},
      {R8(0.1), VT_DECIMAL, Dec(1, 1)},
      {R4(0.1f), VT_DECIMAL, Dec(1, 1)},
      {R8(1.0 / 3), VT_DECIMAL, Dec(333333333333333ull, 15)},
      {R8(1e30), VT_DECIMAL, DISP_E_OVERFLOW},
      {I8(-5), VT_DECIMAL, Dec(5, 0, true)},
      {Dec(25, 1), VT_R8, R8(2.5)},
      {Dec(25, 1, true), VT_R4, R4(-2.5f)},
      {R8(1e39), VT_R4, DISP_E_OVERFLOW},
      {R8(0.5), VT_R4, R4(0.5f)},
  });
}

TEST(VariantChangeType, DatesBothWays) {
  // A DATE counts days, so one second is this fraction of 1; 86399 of them make 23:59:59.
  const double kSecond = 1.0 / 86400;
  // Day 0 is 12/30/1899. The whole part picks the day and the size of the fraction gives the time,
  // also below zero: -1.25 is one day earlier at 6:00 AM, not 6:00 PM the day before. Day 0 is
  // written as a time alone, and midnight on other days as a date alone. Two-digit years split
  // between centuries: 29 means 2029 and 99 means 1999. Day and month swap when the first number
  // cannot be a month, as in 31/12/1999, but 13/13/2000 fits neither order.
  RunCases("dates", {
      {Date(36525.0), VT_BSTR, Str(u"12/31/1999")},
      {Date(36525.0 + 86399 * kSecond), VT_BSTR, Str(u"12/31/1999 11:59:59 PM")},
      {Date(0.5), VT_BSTR, Str(u"12:00:00 PM")},
      {Date(0), VT_BSTR, Str(u"12:00:00 AM")},
      {Date(1), VT_BSTR, Str(u"12/31/1899")},
      {Date(2.75), VT_BSTR, Str(u"1/1/1900 6:00:00 PM")},
      {Date(-1.25), VT_BSTR, Str(u"12/29/1899 6:00:00 AM")},
      {Date(-657434), VT_BSTR, Str(u"1/1/100")},
      {Date(2958465), VT_BSTR, Str(u"12/31/9999")},
      {Date(1e7), VT_BSTR, E_INVALIDARG},
      {Str(u"12/31/1999"), VT_DATE, Date(36525)},
      {Str(u"1999-12-31"), VT_DATE, Date(36525)},
      {Str(u" 12-31-99 "), VT_DATE, Date(36525)},
      {Str(u"1/1/29"), VT_DATE, Date(47119)},
      {Str(u"12/31/1999 11:59:59 PM"), VT_DATE, Date(36525.0 + 86399 * kSecond)},
      {Str(u"1999-12-31 23:59"), VT_DATE, Date(36525.0 + 86340 * kSecond)},
      {Str(u"23:59"), VT_DATE, Date(86340 * kSecond)},
      {Str(u"2:30 pm"), VT_DATE, Date(52200 * kSecond)},
      {Str(u"12 AM"), VT_DATE, Date(0)},
      {Str(u"December 31, 1999"), VT_DATE, Date(36525)},
      {Str(u"Friday, Dec 31 1999"), VT_DATE, Date(36525)},
      {Str(u"31 Dec 1999"), VT_DATE, Date(36525)},
      {Str(u"31/12/1999"), VT_DATE, Date(36525)},
      {Str(u"12/29/1899 6:00 AM"), VT_DATE, Date(-1.25)},
      {Str(u"2/29/2000"), VT_DATE, Date(36585)},
      {Str(u"2/29/2001"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"13/13/2000"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"25:00"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"12:60"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"13 PM"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"hello"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"42"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u""), VT_DATE, DISP_E_TYPEMISMATCH},
      {Date(36525.5), VT_R8, R8(36525.5)},
      {R8(-657434.0), VT_DATE, Date(-657434.0)},
      {R8(-657435.0), VT_DATE, DISP_E_OVERFLOW},
      {R8(2958466.0), VT_DATE, DISP_E_OVERFLOW},
      {I4(2), VT_DATE, Date(2)},
      {Bool(true), VT_DATE, Date(-1)},
  });
}

TEST(VariantChangeType, ConvertsInPlaceAndThroughReferences) {
  VARIANT v = Make(Str(u"42"));
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the string is freed (ASan)
  EXPECT_EQ(Describe(v), "I4 42");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v), "BSTR \"42\"");
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_DATE), DISP_E_TYPEMISMATCH);
  // The failed conversion must not have freed or replaced the string, even though source and
  // destination are the same variant.
  EXPECT_EQ(Describe(v), "BSTR \"42\"");
  VariantClear(&v);

  double number = 2.5;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_R8;
  ref.pdblVal = &number;
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantChangeType(&dst, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(dst), "BSTR \"2.5\"");
  VariantClear(&dst);

  VARIANT inner = Make(Str(u"7"));
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  // The result replaces the reference itself, not the variant it points to, so inner keeps its
  // string and is cleared separately.
  ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_I2), S_OK);
  EXPECT_EQ(Describe(ref), "I2 7");
  EXPECT_EQ(Describe(inner), "BSTR \"7\"");
  VariantClear(&inner);

  // Byte arrays and strings convert into each other byte for byte.
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // An odd byte count shows that the conversion works on bytes and does not round to whole UTF-16
  // units.
  text.bstrVal = SysAllocStringByteLen("abc", 3);
  VARIANT bytes;
  VariantInit(&bytes);
  ASSERT_EQ(VariantChangeType(&bytes, &text, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 3u);
  EXPECT_EQ(std::memcmp(bytes.parray->pvData, "abc", 3), 0);
  // The conversion back runs in place, so the array is released and the same variant now owns a
  // string of the same three bytes.
  ASSERT_EQ(VariantChangeType(&bytes, &bytes, 0, VT_BSTR), S_OK);
  EXPECT_EQ(SysStringByteLen(bytes.bstrVal), 3u);
  VariantClear(&bytes);
  VariantClear(&text);
}

TEST(VariantChangeType, ObjectsGiveTheirDefaultProperty) {
  FakeObject object;
  object.value.vt = VT_I4;
  object.value.lVal = 42;
  VARIANT src = Object(object, VT_DISPATCH);
  VARIANT dst;
  VariantInit(&dst);

  // Invoke delivers the I4 42, which is then converted to the requested text, so a single call is
  // enough.
  ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(dst), "BSTR \"42\"");
  EXPECT_EQ(object.invokes, 1);
  EXPECT_EQ(object.lastId, DISPID_VALUE);
  EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYGET);
  // The property is read with an empty argument list, not with a missing one, which would have
  // been recorded as -1.
  EXPECT_EQ(object.lastArgs, 0);

  // The flag forbids asking the object, so the call count stays at 1 and the conversion fails.
  EXPECT_EQ(VariantChangeType(&dst, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(object.invokes, 1);

  // An error from Invoke is not passed on; the caller sees a type mismatch instead.
  object.invokeResult = DISP_E_MEMBERNOTFOUND;
  EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  object.invokeResult = S_OK;

  // For an interface target the object itself is wanted, not its value. The third reference is the
  // one dst now holds.
  ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(dst.punkVal, static_cast<IUnknown *>(&object));
  EXPECT_EQ(object.refs, 3u);
  VariantClear(&dst);

  // An IUnknown is asked for IDispatch first.
  VariantClear(&src);
  src = Object(object, VT_UNKNOWN);
  // Reaching the value takes a query for IDispatch; the count checked below shows that this
  // temporary reference is released again.
  ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_R8), S_OK);
  EXPECT_EQ(Describe(dst), "R8 42");
  ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(dst.pdispVal, static_cast<IDispatch *>(&object));
  VariantClear(&dst);
  VariantClear(&src);
  EXPECT_EQ(object.refs, 1u);

  // This object refuses IDispatch, so neither its value nor a VT_DISPATCH result can be had. The
  // final count of 1 shows that the failed attempts kept no reference.
  FakeObject plain(false);
  src = Object(plain, VT_UNKNOWN);
  EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  VariantClear(&src);
  EXPECT_EQ(plain.refs, 1u);

  // The default property may itself be text that needs converting.
  VariantClear(&object.value);
  object.value = Make(Str(u"2.5"));
  src = Object(object, VT_DISPATCH);
  // The text "2.5" from the property goes through the usual parsing and rounding and ends as 2.
  // Since the result replaces src, its reference to the object is given back without a separate
  // VariantClear.
  ASSERT_EQ(VariantChangeType(&src, &src, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(src), "I4 2");
  EXPECT_EQ(object.refs, 1u);

  VARIANT none;
  VariantInit(&none);
  none.vt = VT_DISPATCH;
  EXPECT_EQ(VariantChangeType(&dst, &none, 0, VT_I4), DISP_E_TYPEMISMATCH);
}
