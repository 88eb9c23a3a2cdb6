// The Excel source over a fake spreadsheet program that hands out crafted values: bounds
// that do not start at 1, element types a sheet can hold, values that are no 2-D array, and
// a failing read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/wstring.h>
#include "source.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// What the fake's used range answers.
struct FakeState {
  // Owned here. Readers get a copy, and whoever puts in a new value clears the old one first.
  VARIANT value{};
  // A failure here is returned by the range's value read in place of the value.
  HRESULT valueResult = S_OK;
  // Goes up each time the application object is invoked with id 302; SetUp sets it back to 0.
  int quits = 0;
};
// Global because StartFake has no parameter through which a test could pass its state to the
// objects.
FakeState g_state;

// Which object a CFake plays; Invoke answers an id according to it.
enum Kind { kApplication, kWorkbooks, kWorkbook, kSheets, kSheet, kRange };
// Ids the fake gives to names it resolves itself. They start at 1000 to stay apart from the fixed
// numbers Invoke also handles.
enum : DISPID { kName = 1000, kRow = 1001, kColumn = 1002, kCells = 1003, kSaveAs = 1004 };

// One class plays the whole chain from application down to range. Each object asked for is a new
// CFake that keeps nothing but its kind and its count, so everything a test can vary lives in
// g_state.
class CFake final : public IDispatch {
 public:
  explicit CFake(Kind kind) : kind(kind) {}
  virtual ~CFake() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  // A plain count, not an interlocked one, so an object must not be shared between threads.
  ULONG AddRef() override { return ++count; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone once the object deletes itself.
    ULONG n = --count;
    if (!n) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT *n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Resolves the first name alone; names of arguments are not looked up.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID, DISPID *ids) override {
    static const struct {
      const char16_t *name;
      DISPID id;
    } kNames[] = {{u"ActiveWorkbook", 308}, {u"Sheets", 485}, {u"Count", 118}, {u"Item", 170}, {u"Name", kName},
                  {u"Row", kRow},           {u"Column", kColumn}, {u"Value", 6},  {u"Cells", kCells}, {u"SaveAs", kSaveAs}};
    if (!n) return E_INVALIDARG;
    for (const auto &entry : kNames)
      if (std::u16string(names[0]) == entry.name) return ids[0] = entry.id, S_OK;
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // Arguments are ignored, so an item call gives the same sheet whatever index it passes. Calls
  // that return a value need a result to write to.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override {
    auto object = [&](Kind child) {
      result->vt = VT_DISPATCH;
      // A new object starts with a count of 1, and that reference belongs to the caller.
      result->pdispVal = new CFake(child);
      return S_OK;
    };
    auto number = [&](LONG n) {
      result->vt = VT_I4;
      result->lVal = n;
      return S_OK;
    };
    // The same id can be read and written. Writing id 6 of a range succeeds and stores nothing,
    // while reading it gives the crafted value.
    bool put = flags & DISPATCH_PROPERTYPUT;
    switch (kind) {
      case kApplication:
        if (id == 343 && put) return S_OK;
        if (id == 572) return object(kWorkbooks);
        if (id == 308) return object(kWorkbook);
        if (id == 302) return ++g_state.quits, S_OK;
        break;
      case kWorkbooks:
        // Succeeds without giving an object, so the workbook has to be fetched from the
        // application with id 308.
        if (id == 682 || id == 181) return S_OK;
        break;
      case kWorkbook:
        if (id == 485) return object(kSheets);
        if (id == 307) return object(kSheet);
        if (id == 298 && put) return S_OK;
        if (id == kSaveAs) return S_OK;
        break;
      case kSheets:
        if (id == 118) return number(1);
        if (id == 170) return object(kSheet);
        break;
      case kSheet:
        if (id == kName) {
          result->vt = VT_BSTR;
          result->bstrVal = SysAllocString(u"Fake");
          return S_OK;
        }
        if (id == 412 || id == kCells) return object(kRange);
        break;
      case kRange:
        if (id == 6 && put) return S_OK;
        // A copy, so a caller that clears its result leaves the crafted value whole for the next
        // read.
        if (id == 6) return FAILED(g_state.valueResult) ? g_state.valueResult : VariantCopy(result, &g_state.value);
        // The range starts at row 4, column 2, numbers unlike the array's lower bounds so that a
        // mix-up would show.
        if (id == kRow) return number(4);
        if (id == kColumn) return number(2);
        break;
    }
    // Reached by each id the object's kind does not know, and by a write where a write is not
    // expected.
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  Kind kind;
  ULONG count = 1;
};

HRESULT StartFake(IDispatch **application) {
  *application = new CFake(kApplication);
  return S_OK;
}

// A rows x columns array of VARIANT with the given lower bounds, filled row by row.
void SetArray(LONG rowLow, LONG columnLow, ULONG rows, ULONG columns, const std::vector<VARIANT> &cells) {
  VariantClear(&g_state.value);
  // Dimension 0 is the rows and dimension 1 the columns; each entry holds the element count, then
  // the lower bound.
  SAFEARRAYBOUND bounds[2] = {{rows, rowLow}, {columns, columnLow}};
  SAFEARRAY *array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  ASSERT_NE(array, nullptr);
  for (ULONG r = 0; r < rows; ++r)
    for (ULONG c = 0; c < columns; ++c) {
      // Indexes count from the lower bounds: with bounds 5 and -1, the second row's third cell is
      // at {6, 1}.
      LONG at[2] = {LONG(rowLow + r), LONG(columnLow + c)};
      VARIANT cell = cells[r * columns + c];
      // The array stores its own copy of the cell, so the caller still has to clear the values it
      // passed in.
      ASSERT_EQ(SafeArrayPutElement(array, at, &cell), S_OK);
    }
  // From here the array belongs to g_state.value, and VariantClear destroys it.
  g_state.value.vt = VT_ARRAY | VT_VARIANT;
  g_state.value.parray = array;
}

// For the types listed it fills the matching member; VT_EMPTY needs none. A VT_BSTR result owns
// its text, so the caller must clear it or hand it on.
VARIANT Of(VARTYPE vt, double number = 0, const char16_t *text = nullptr) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_R8) v.dblVal = number;
  if (vt == VT_DATE) v.date = number;
  if (vt == VT_ERROR) v.scode = LONG(0x800A07E7);  // #N/A as a sheet gives it
  if (vt == VT_BOOL) v.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
  if (vt == VT_BSTR) v.bstrVal = SysAllocString(text);
  return v;
}

class XlsFake : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qvtest::FreshFolder("xlsfake");
    file = folder / "fake.xlsx";
    // The content is no workbook: the fake answers from g_state and does not open the file.
    std::ofstream(file) << "not read by the fake";
    SetSpreadsheetStarter(&StartFake);
    g_state.valueResult = S_OK;
    g_state.quits = 0;
  }
  void TearDown() override {
    // The starter outlives the fixture, so it is taken back before another test can run with the
    // fake.
    SetSpreadsheetStarter(nullptr);
    VariantClear(&g_state.value);
  }
  std::u16string Path() { return qv::FromUtf8(file.string()); }
  fs::path folder, file;
};

TEST_F(XlsFake, BoundsAnywhereAndEveryElementType) {
  std::vector<VARIANT> cells = {Of(VT_BSTR, 0, u"term;other"), Of(VT_R8, 1.5), Of(VT_EMPTY),
                                Of(VT_ERROR),                 Of(VT_BOOL, 1),  Of(VT_DATE, 45000)};
  // Two rows from index 5 and three columns from index -1, so code that counts from 1 would read
  // the wrong cells or none.
  SetArray(5, -1, 2, 3, cells);
  for (auto &cell : cells) VariantClear(&cell);
  iExchangeXLS source;
  source.SetSaveMode(1);
  ASSERT_EQ(source.Load((Path() + u"?sep=;").c_str()), S_OK);
  // By the time Load returns, the program has been told to quit, once.
  EXPECT_EQ(g_state.quits, 1);
  // The origin comes from the range's row and column, not from the array's bounds 5 and -1.
  EXPECT_EQ(source.OriginRow(), 4);
  EXPECT_EQ(source.OriginColumn(), 2);
  ASSERT_EQ(source.ColumnCount(), 3u);
  ASSERT_EQ(source.RowCount(), 3u);  // the first cell split in two
  EXPECT_EQ(std::u16string(source.Cell(0, 0)), u"term");
  // The split row follows both sheet rows, at index 2.
  EXPECT_EQ(std::u16string(source.Cell(0, 2)), u"other");
  EXPECT_EQ(std::u16string(source.Cell(1, 0)), u"1.5");
  EXPECT_EQ(std::u16string(source.Cell(2, 0)), u"");
  EXPECT_EQ(std::u16string(source.Cell(0, 1)), u"");  // an error value gives no text
  // The exact text of a truth value or a date is left open here; it just must not be empty.
  EXPECT_NE(std::u16string(source.Cell(1, 1)), u"");
  EXPECT_NE(std::u16string(source.Cell(2, 1)), u"");
  ASSERT_EQ(source.SheetNames().size(), 1u);
  EXPECT_EQ(std::u16string(source.SheetNames()[0]), u"Fake");
  // Cells the table grows by after a load hold the empty text too.
  source.SetRowCount(5);
  source.SetColumnCount(4);
  // Row 4 and column 3 are both new, so this row covers growth in each direction.
  for (UINT c = 0; c < 4; ++c) ASSERT_NE(source.Cell(c, 4), nullptr) << c;
  EXPECT_EQ(std::u16string(source.Cell(3, 0)), u"");
}

TEST_F(XlsFake, ValuesThatAreNoTableGiveAnEmptyOne) {
  struct Case {
    const char *name;
    void (*make)();
  } cases[] = {
      {"one cell", [] {
         VariantClear(&g_state.value);
         // The text made by Of passes to g_state.value without a copy, and TearDown or the next
         // case clears it.
         g_state.value = Of(VT_BSTR, 0, u"alone");
       }},
      {"a vector", [] {
         VariantClear(&g_state.value);
         g_state.value.vt = VT_ARRAY | VT_VARIANT;
         // The right element type but one dimension.
         g_state.value.parray = SafeArrayCreateVector(VT_VARIANT, 1, 3);
       }},
      {"an array of texts", [] {
         VariantClear(&g_state.value);
         SAFEARRAYBOUND bounds[2] = {{2, 1}, {2, 1}};
         g_state.value.vt = VT_ARRAY | VT_BSTR;
         // Two dimensions, but the elements are texts and not VARIANTs.
         g_state.value.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
       }},
      {"no rows", [] {
         VariantClear(&g_state.value);
         SAFEARRAYBOUND bounds[2] = {{0, 1}, {3, 1}};
         g_state.value.vt = VT_ARRAY | VT_VARIANT;
         // Three columns and no rows; the loaded table is expected to report 0 columns as well.
         g_state.value.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
       }},
  };
  for (const auto &c : cases) {
    c.make();
    iExchangeXLS source;
    source.SetSaveMode(1);
    // A value that is no table is not an error: the load succeeds with an empty table.
    EXPECT_EQ(source.Load(Path().c_str()), S_OK) << c.name;
    EXPECT_EQ(source.ColumnCount(), 0u) << c.name;
    EXPECT_EQ(source.RowCount(), 0u) << c.name;
  }
}

TEST_F(XlsFake, AFailingReadEndsTheLoadAndQuits) {
  g_state.valueResult = DISP_E_EXCEPTION;
  iExchangeXLS source;
  // The caller sees E_FAIL, not the code the read failed with.
  EXPECT_EQ(source.Load(Path().c_str()), E_FAIL);
  EXPECT_EQ(g_state.quits, 1);
  EXPECT_FALSE(source.Flags() & iExchangeXLS::kLoaded);
  // The path is kept after the failure, so the edited connection still names the workbook that was
  // tried.
  EXPECT_EQ(std::u16string(source.EditedConnection().GetMainText()), Path());
  EXPECT_EQ(source.ErrorText(), u"");
  EXPECT_FALSE(source.Running());  // no watch after a failed load
}

}  // namespace
