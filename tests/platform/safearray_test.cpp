// SAFEARRAY: descriptors, bounds, element access and ownership, locks, copy and redim.
#include <gtest/gtest.h>
#include <cstring>
#include <win32/win32.h>

namespace {

// A string that lives until the end of the statement, for passing where a BSTR is expected.
struct Temp {
  explicit Temp(const char16_t *s) : text(SysAllocString(s)) {}
  ~Temp() { SysFreeString(text); }
  // A copy would free the same string a second time.
  Temp(const Temp &) = delete;
  Temp &operator=(const Temp &) = delete;
  BSTR text;
};

// Counts references and nothing more: Release does not delete at zero, so the object can live on
// the stack. The count starts at 1 for the test's own reference.
struct Counted : IUnknown {
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// Reads the four bytes just before the descriptor, where the element type is kept for arrays with
// FADF_HAVEVARTYPE. The result means nothing for an array without that flag.
DWORD HiddenVartype(SAFEARRAY *psa) {
  DWORD vt = 0;
  std::memcpy(&vt, reinterpret_cast<const char *>(psa) - sizeof vt, sizeof vt);
  return vt;
}

// A null string gives "(null)", which keeps it apart from an empty one in a failed comparison; the
// stored length is used, so embedded zeros survive.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u"(null)"; }

}  // namespace

TEST(SafeArray, DescribesEachElementTypeAsWindows) {
  // Sizes are those of a 64-bit build, where a BSTR or interface pointer takes 8 bytes and a
  // VARIANT 24.
  struct Case {
    VARTYPE vt;
    UINT size;
    USHORT features;
  } cases[] = {
      {VT_I1, 1, FADF_HAVEVARTYPE},
      {VT_UI1, 1, FADF_HAVEVARTYPE},
      {VT_I2, 2, FADF_HAVEVARTYPE},
      {VT_BOOL, 2, FADF_HAVEVARTYPE},
      {VT_I4, 4, FADF_HAVEVARTYPE},
      {VT_R4, 4, FADF_HAVEVARTYPE},
      {VT_ERROR, 4, FADF_HAVEVARTYPE},
      {VT_INT, 4, FADF_HAVEVARTYPE},
      {VT_I8, 8, FADF_HAVEVARTYPE},
      {VT_R8, 8, FADF_HAVEVARTYPE},
      {VT_CY, 8, FADF_HAVEVARTYPE},
      {VT_DATE, 8, FADF_HAVEVARTYPE},
      {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
      {VT_BSTR, 8, FADF_HAVEVARTYPE | FADF_BSTR},
      {VT_VARIANT, 24, FADF_HAVEVARTYPE | FADF_VARIANT},
      {VT_UNKNOWN, 8, FADF_HAVEIID | FADF_UNKNOWN},
      {VT_DISPATCH, 8, FADF_HAVEIID | FADF_DISPATCH},
  };
  for (const Case &c : cases) {
    SAFEARRAY *psa = SafeArrayCreateVector(c.vt, 0, 3);
    ASSERT_NE(psa, nullptr) << c.vt;
    EXPECT_EQ(SafeArrayGetElemsize(psa), c.size) << c.vt;
    EXPECT_EQ(psa->fFeatures, c.features) << c.vt;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    // Interface arrays carry FADF_HAVEIID instead, and the space before their descriptor holds the
    // interface identifier, so the hidden type is checked only where the flag promises it.
    if (c.features & FADF_HAVEVARTYPE) {
      EXPECT_EQ(HiddenVartype(psa), c.vt);
    }
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
  // None of these can be an element type here: some have no value to store, 15 is unassigned, a
  // record needs its own description, and a by-reference flag is not allowed.
  for (VARTYPE bad : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(15), VARTYPE(VT_RECORD), VARTYPE(VT_BYREF | VT_I4)}) {
    EXPECT_EQ(SafeArrayCreateVector(bad, 0, 1), nullptr) << bad;
  }
}

TEST(SafeArray, BoundsOfOneAndTwoDimensions) {
  // The arguments are lower bound and count, so the upper bound is -5 + 10 - 1 = 4.
  SAFEARRAY *vector = SafeArrayCreateVector(VT_I4, -5, 10);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetDim(vector), 1u);
  EXPECT_EQ(SafeArrayGetLBound(vector, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(vector, 1, &upper), S_OK);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 4);
  // Dimensions are numbered from 1, so for a vector both 2 and 0 are outside.
  EXPECT_EQ(SafeArrayGetLBound(vector, 2, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(vector, 0, &upper), DISP_E_BADINDEX);
  SafeArrayDestroy(vector);

  SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};  // rows 1..3, columns -2..1
  SAFEARRAY *matrix = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(SafeArrayGetDim(matrix), 2u);
  SafeArrayGetLBound(matrix, 1, &lower);
  SafeArrayGetUBound(matrix, 1, &upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  SafeArrayGetLBound(matrix, 2, &lower);
  SafeArrayGetUBound(matrix, 2, &upper);
  EXPECT_EQ(lower, -2);
  EXPECT_EQ(upper, 1);
  // The descriptor holds the bounds in reverse order.
  EXPECT_EQ(matrix->rgsabound[0].cElements, 4u);
  EXPECT_EQ(matrix->rgsabound[1].cElements, 3u);

  for (LONG row = 1; row <= 3; ++row) {
    for (LONG column = -2; column <= 1; ++column) {
      LONG index[2] = {row, column};
      // Columns span less than 100, so each cell gets a value of its own: row 2, column 1 holds
      // 201 and row 2, column -2 holds 198.
      LONG value = row * 100 + column;
      ASSERT_EQ(SafeArrayPutElement(matrix, index, &value), S_OK);
    }
  }
  LONG index[2] = {2, 1};
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(matrix, index, &value), S_OK);
  EXPECT_EQ(value, 201);
  // The first dimension varies fastest in storage.
  const LONG *data = static_cast<const LONG *>(matrix->pvData);
  EXPECT_EQ(data[0], 100 - 2);
  EXPECT_EQ(data[1], 200 - 2);
  // Three rows fill offsets 0 to 2, so offset 3 starts the next column at row 1, column -1.
  EXPECT_EQ(data[3], 100 - 1);
  void *cell = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(matrix, index, &cell), S_OK);
  // The pointer leads into the array's own storage, at offset (1 + 2) * 3 + (2 - 1) = 10 for this
  // index; it must not be freed.
  EXPECT_EQ(*static_cast<LONG *>(cell), 201);

  // In each pair one index lies a single step outside its bounds and the other is valid, so every
  // edge is tested by itself.
  const LONG outside[][2] = {{0, 0}, {4, 0}, {1, -3}, {1, 2}};
  for (const auto &bad : outside) {
    LONG at[2] = {bad[0], bad[1]};
    EXPECT_EQ(SafeArrayGetElement(matrix, at, &value), DISP_E_BADINDEX) << at[0] << "," << at[1];
    EXPECT_EQ(SafeArrayPutElement(matrix, at, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(matrix, at, &cell), DISP_E_BADINDEX);
  }
  SafeArrayDestroy(matrix);
}

TEST(SafeArray, RefusesSizesThatWouldWrap) {
  // The product of both counts still fits in 64 bits, but times 24 bytes for a VARIANT it would
  // wrap to a small size.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);
  // Zero dimensions are refused whatever the bounds say.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, huge), nullptr);
}

TEST(SafeArray, ElementsAreOwnedCopies) {
  SAFEARRAY *strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG i = 0;
  BSTR mine = SysAllocString(u"first");
  ASSERT_EQ(SafeArrayPutElement(strings, &i, mine), S_OK);  // the string itself, copied
  EXPECT_NE(static_cast<BSTR *>(strings->pvData)[0], mine);
  SysFreeString(mine);
  ASSERT_EQ(SafeArrayPutElement(strings, &i, Temp(u"second").text), S_OK);  // old one freed
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &got), S_OK);
  EXPECT_EQ(Text(got), u"second");
  // Reading hands out another copy, which the caller has to free.
  EXPECT_NE(got, static_cast<BSTR *>(strings->pvData)[0]);
  SysFreeString(got);
  i = 1;
  // A slot not yet written reads successfully as null. The earlier string had to be freed first,
  // since this call overwrites the pointer.
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &got), S_OK);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(SafeArrayDestroy(strings), S_OK);

  SAFEARRAY *variants = SafeArrayCreateVector(VT_VARIANT, 1, 1);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"inside");
  i = 1;
  ASSERT_EQ(SafeArrayPutElement(variants, &i, &v), S_OK);
  // Clearing frees the test's string, so reading "inside" back below proves that the array made
  // its own copy.
  VariantClear(&v);
  ASSERT_EQ(SafeArrayGetElement(variants, &i, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(Text(v.bstrVal), u"inside");
  VariantClear(&v);
  EXPECT_EQ(SafeArrayDestroy(variants), S_OK);

  Counted object;
  SAFEARRAY *objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  i = 0;
  // An interface is passed as the pointer itself, like a BSTR, not by its address. The count goes
  // from 1 to 2 here, to 3 on reading, and back to 1 after Release and the array's destruction.
  ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IUnknown *>(&object)), S_OK);
  EXPECT_EQ(object.refs, 2u);
  IUnknown *out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(objects, &i, &out), S_OK);
  EXPECT_EQ(out, &object);
  EXPECT_EQ(object.refs, 3u);
  out->Release();
  SafeArrayDestroy(objects);
  EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArray, LocksGuardDestroyAndRedim) {
  SAFEARRAY *psa = SafeArrayCreateVector(VT_I2, 0, 4);
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  void *data = nullptr;
  // Access counts as a lock. The count runs 1 here, 2 after SafeArrayLock, then 1 and 0, so the
  // second SafeArrayUnaccessData has nothing left to undo.
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  // A refused destroy leaves the array intact, and the calls below go on using it.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound = {8, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bound), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, CopyIsDeep) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 10}};
  SAFEARRAY *psa = SafeArrayCreate(VT_BSTR, 2, bounds);
  // The last cell: the indices run 0 to 1 and 10 to 11.
  LONG at[2] = {1, 11};
  SafeArrayPutElement(psa, at, Temp(u"corner").text);
  SAFEARRAY *copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->cLocks, 0u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  LONG lower = 0;
  SafeArrayGetLBound(copy, 2, &lower);
  EXPECT_EQ(lower, 10);
  // The source changes after the copy was made; a shared string or storage would show the new text
  // in the copy.
  SafeArrayPutElement(psa, at, Temp(u"changed").text);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy, at, &got), S_OK);
  EXPECT_EQ(Text(got), u"corner");
  SysFreeString(got);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(psa);

  // The variable still holds the address of the destroyed copy, so the null check proves that the
  // call writes its result.
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

TEST(SafeArray, RedimChangesTheLastDimension) {
  SAFEARRAY *strings = SafeArrayCreateVector(VT_BSTR, 0, 3);
  for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(strings, &i, Temp(u"s").text);
  SAFEARRAYBOUND shorter = {1, 0};
  ASSERT_EQ(SafeArrayRedim(strings, &shorter), S_OK);  // the dropped two are freed (ASan)
  SAFEARRAYBOUND longer = {4, 0};
  ASSERT_EQ(SafeArrayRedim(strings, &longer), S_OK);
  LONG upper = 0;
  SafeArrayGetUBound(strings, 1, &upper);
  EXPECT_EQ(upper, 3);
  // Taken only after both redims, since resizing may move the storage.
  const BSTR *cells = static_cast<const BSTR *>(strings->pvData);
  EXPECT_EQ(Text(cells[0]), u"s");
  // This slot held "s" before the array shrank; growing again must give an empty slot, not the old
  // pointer.
  EXPECT_EQ(cells[1], nullptr);
  EXPECT_EQ(cells[3], nullptr);
  SafeArrayDestroy(strings);

  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
  SAFEARRAY *matrix = SafeArrayCreate(VT_I4, 2, bounds);
  LONG at[2] = {1, 0};
  LONG value = 10;
  SafeArrayPutElement(matrix, at, &value);
  // Only the second dimension shrinks, from three columns to one. The first varies fastest in
  // storage, so the cells of the column that stays keep their offsets.
  SAFEARRAYBOUND columns = {1, 0};
  ASSERT_EQ(SafeArrayRedim(matrix, &columns), S_OK);
  SafeArrayGetUBound(matrix, 2, &upper);
  EXPECT_EQ(upper, 0);
  SafeArrayGetUBound(matrix, 1, &upper);
  EXPECT_EQ(upper, 1);
  // Reset so that the 10 below can come only from the array.
  value = 0;
  ASSERT_EQ(SafeArrayGetElement(matrix, at, &value), S_OK);
  EXPECT_EQ(value, 10);
  LONG gone[2] = {0, 1};
  EXPECT_EQ(SafeArrayGetElement(matrix, gone, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(matrix);
}
