// bin/excel.dll through IDispatch::Invoke by member number, as the workbook source calls it,
// and the failures callers rely on.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "office_support.h"
#include "zipfile.h"
#include <map>
#include "support/test_env.h"

namespace {

constexpr CLSID kExcel = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// VT_ERROR with DISP_E_PARAMNOTFOUND is COM's mark for an optional argument that was left out. It
// holds the argument's position, so the ones after it keep theirs.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
VARIANT Long(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// The returned VARIANT owns a fresh BSTR. Passing it to Call, Get or Put hands it over: Call
// clears its arguments after the invocation, so a test must not free or reuse it.
VARIANT Text(const std::u16string &t) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(t.c_str());
  return v;
}

// One call: arguments in the caller's order (reversed into DISPPARAMS here).
struct Result {
  // Starts as a failure, so a Result that never reached Invoke cannot pass for a success.
  HRESULT hr = E_FAIL;
  VARIANT value;
  std::u16string description;
  Result() { VariantInit(&value); }
  ~Result() { VariantClear(&value); }
  // A copy would hold the same BSTR, array or object pointer, and both destructors would clear it.
  Result(const Result &) = delete;
  // The pointer is borrowed: no reference is added, so it lives only as long as this Result unless
  // Keep takes one of its own.
  IDispatch *Object() const { return value.vt == VT_DISPATCH ? value.pdispVal : nullptr; }
};

// Makes one Invoke and collects the HRESULT, the value and the error description in r. The
// arguments are consumed whether or not the call succeeds.
void Call(Result &r, IDispatch *d, DISPID id, WORD flags, std::vector<VARIANT> args) {
  // DISPPARAMS wants the last argument first: Cells(2, 1) goes in as {1, 2}. The copy is bitwise
  // and shares the strings with args, so only args is cleared below.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // A property put must name its new value DISPID_PROPERTYPUT, and named arguments stand first in
  // the array. Callers therefore pass the value last, and the reversal brings it to index 0.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  r.hr = d->Invoke(id, IID_NULL, 0, flags, &params, &r.value, &excep, nullptr);
  // The description belongs to the caller of Invoke, so it is copied before the BSTR is freed.
  // SysFreeString accepts null, which covers calls that raised nothing.
  if (excep.bstrDescription) r.description = excep.bstrDescription;
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  // Clearing a VT_BYREF argument leaves the variable it points at alone, so by-reference callers
  // keep their values.
  for (auto &a : args) VariantClear(&a);
}

// Resolves a member name to its number. A failed look-up is recorded without ending the test, and
// the result is then whatever the call left in id, initially DISPID_UNKNOWN.
DISPID IdOf(IDispatch *d, const char16_t *name) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << qv::ToUtf8(name);
  return id;
}

// Automation callers whose syntax does not tell a property read from a method call send both
// flags. That lets one constant serve reads such as Count as well as methods such as Open and
// SaveAs.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

// The tests do not depend on a converter the machine may have.
void NoConverter() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(u""), 2);
  RegCloseKey(key);
}

// Gives each test initialised COM, a fresh folder with terms.xlsx in it, and helpers that make the
// calls. Objects obtained through Start, Get or Keep stay referenced in held_ until TearDown, so
// tests can pass them around without releasing anything.
class ExcelDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the shell could make the class absent or its activation fail, as
    // SwitchedOffOrFailing shows.
    unsetenv("QUORVIX_OFFICE");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    folder_ = qvtest::FreshFolder("excel");
    NoConverter();
    fixture_ = folder_ / "terms.xlsx";
    officetest::WriteZip(fixture_, officetest::FixtureParts());
  }
  void TearDown() override {
    // The references go before CoUninitialize, since objects must not be released once COM is shut
    // down for the thread. Results local to a test body are already destroyed by now.
    for (IDispatch *d : held_) d->Release();
    CoUninitialize();
  }
  // The application as the workbook source starts it.
  IDispatch *Start() {
    // Goes from ProgID to CLSID to an IUnknown, has OleRun put the object in the running state,
    // and only then asks for IDispatch. The IUnknown reference is dropped at the end; the
    // IDispatch one is owned by held_.
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), S_OK);
    IUnknown *unknown = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    if (!unknown) return nullptr;
    EXPECT_EQ(OleRun(unknown), S_OK);
    IDispatch *app = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
    unknown->Release();
    if (app) held_.push_back(app);
    return app;
  }
  // Keeps an object of a result for the test's lifetime.
  IDispatch *Keep(Result &r) {
    // The description is printed on failure because the HRESULT alone, usually DISP_E_EXCEPTION,
    // does not say which rule refused the call.
    EXPECT_EQ(r.hr, S_OK) << qv::ToUtf8(r.description);
    IDispatch *d = r.Object();
    EXPECT_NE(d, nullptr);
    if (d) {
      // The Result gives up its own reference when it is destroyed, so the object needs a second
      // one to outlive it.
      d->AddRef();
      held_.push_back(d);
    }
    return d;
  }
  // Reads an object-valued member and keeps it. Anything but S_OK with a VT_DISPATCH value fails
  // the test; for plain values, or for refusals, use Call with a Result.
  IDispatch *Get(IDispatch *d, DISPID id, std::vector<VARIANT> args = {}) {
    Result r;
    Call(r, d, id, kGet, std::move(args));
    return Keep(r);
  }
  // The new value goes after any index arguments, which is the order Call relies on for a put.
  // Only the HRESULT comes back, so a test that wants the description has to use Call itself.
  HRESULT Put(IDispatch *d, DISPID id, VARIANT value, std::vector<VARIANT> args = {}) {
    args.push_back(value);
    Result r;
    Call(r, d, id, DISPATCH_PROPERTYPUT, std::move(args));
    return r.hr;
  }
  // Workbooks.Open with 13 arguments: the name, UpdateLinks left out, ReadOnly, ten left out.
  IDispatch *Open(IDispatch *app, const std::filesystem::path &path, Result &r, bool readOnly = true) {
    IDispatch *books = Get(app, 572);
    std::vector<VARIANT> args = {Text(qv::FromUtf8(path.string())), Missing(), Bool(readOnly)};
    for (int i = 0; i < 10; ++i) args.push_back(Missing());
    // Success is not checked here, so the refusal tests can inspect r. The returned workbook is
    // borrowed from r and not added to held_: r has to stay in scope for as long as the workbook
    // is used.
    Call(r, books, 682, kGet, std::move(args));
    return r.Object();
  }
  std::filesystem::path folder_, fixture_;
  std::vector<IDispatch *> held_;
};

TEST_F(ExcelDispatch, LoadsAWorksheetAsTheSourceDoes) {
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(Put(app, 343, Bool(false)), S_OK);
  Result opened;
  ASSERT_NE(Open(app, fixture_, opened), nullptr) << qv::ToUtf8(opened.description);
  // Fetches the workbook from the application instead of using Open's result, which shows that the
  // opened one has become the active one.
  IDispatch *book = Get(app, 308);
  IDispatch *sheets = Get(book, IdOf(book, u"Sheets"));
  Result count;
  Call(count, sheets, IdOf(sheets, u"Count"), kGet, {});
  ASSERT_EQ(count.value.vt, VT_I4);
  EXPECT_EQ(count.value.lVal, 2);
  IDispatch *first = Get(sheets, 170, {Long(1)});
  Result name;
  Call(name, first, IdOf(first, u"Name"), kGet, {});
  EXPECT_EQ(std::u16string(name.value.bstrVal), u"Terms");
  IDispatch *sheet = Get(Get(book, 485), 170, {Long(1)});
  IDispatch *used = Get(sheet, 412);
  Result value;
  // The value of a range of several cells comes back as one two-dimensional array of VARIANTs,
  // rows in dimension 1 and columns in dimension 2. Indices count from 1, so an upper bound of 3
  // means three rows.
  Call(value, used, 6, DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(value.value.vt, VT_ARRAY | VT_VARIANT);
  LONG rows = 0, columns = 0;
  SafeArrayGetUBound(value.value.parray, 1, &rows);
  SafeArrayGetUBound(value.value.parray, 2, &columns);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 3);
  // SafeArrayGetElement copies the element, so a string received in out belongs to the caller and
  // needs VariantClear. Numbers, dates and empties hold nothing to free, which is why v is reused
  // below without clearing.
  auto element = [&](LONG r, LONG c, VARIANT *out) {
    LONG at[2] = {r, c};
    VariantInit(out);
    SafeArrayGetElement(value.value.parray, at, out);
  };
  VARIANT v;
  element(2, 1, &v);
  ASSERT_EQ(v.vt, VT_BSTR);
  // The leading zeros show that the cell was read as text; as a number it would be 12.
  EXPECT_EQ(std::u16string(v.bstrVal), u"0012");
  VariantClear(&v);
  element(3, 2, &v);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 42);
  element(3, 3, &v);
  // The cell stores the plain number 45000, and its date style makes it VT_DATE instead of VT_R8.
  // B3 above, also a number, stays VT_R8.
  EXPECT_EQ(v.vt, VT_DATE);
  EXPECT_EQ(v.date, 45000);
  VARIANT text;
  VariantInit(&text);
  // Only the success of the conversion is checked, since the text of a date depends on the locale.
  EXPECT_EQ(VariantChangeType(&text, &v, VARIANT_NOVALUEPROP, VT_BSTR), S_OK);
  VariantClear(&text);
  // C1 lies inside the used range but has no content: the array still has a place for it, holding
  // VT_EMPTY.
  element(1, 3, &v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(Put(book, 298, Bool(true)), S_OK);
  Result quit;
  Call(quit, app, 302, DISPATCH_METHOD, {});
  EXPECT_EQ(quit.hr, S_OK);
  // After the quit call the application and a range fetched earlier both answer
  // RPC_E_DISCONNECTED, although held_ still has references to them. Those references remain valid
  // to release in TearDown.
  Result after;
  Call(after, app, 572, kGet, {});
  EXPECT_EQ(after.hr, RPC_E_DISCONNECTED);
  Call(after, used, 6, kGet, {});
  EXPECT_EQ(after.hr, RPC_E_DISCONNECTED);
}

TEST_F(ExcelDispatch, OneCellIsNoArrayAndAnEmptySheetIsEmpty) {
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  Result opened;
  IDispatch *book = Open(app, fixture_, opened);
  ASSERT_NE(book, nullptr);
  // Extra arguments of a read go to the result's default member: Sheets(2).
  IDispatch *notes = Get(book, 485, {Long(2)});
  // The second sheet has a single filled cell, so its used range is that cell and its value is the
  // bare text, not a 1 by 1 array.
  IDispatch *used = Get(notes, 412);
  Result value;
  Call(value, used, 6, DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(value.value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.value.bstrVal), u"only");
  Result row;
  // The used range starts at the first filled row, here 4, not at row 1. The lower-case name also
  // checks that member names are matched without regard to case.
  Call(row, used, IdOf(used, u"row"), kGet, {});
  EXPECT_EQ(row.value.lVal, 4);

  // Adds a new workbook, which becomes the active one; member 308 on the next line then returns it
  // and no longer the fixture.
  Get(Get(app, 572), 181);
  IDispatch *fresh = Get(Get(app, 308), 307);
  Result empty;
  // A sheet with nothing on it still has a used range object. Its value is VT_EMPTY with S_OK, so
  // callers must test the type and not the HRESULT.
  Call(empty, Get(fresh, 412), 6, DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(empty.hr, S_OK);
  EXPECT_EQ(empty.value.vt, VT_EMPTY);
}

TEST_F(ExcelDispatch, TextsPutStayTexts) {
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  Get(Get(app, 572), 181);
  IDispatch *sheet = Get(app, 307);
  // Arguments by reference, as some callers pass them.
  VARIANT row = Long(1), column = Long(1);
  VARIANT byRow, byColumn;
  VariantInit(&byRow);
  VariantInit(&byColumn);
  byRow.vt = byColumn.vt = VT_BYREF | VT_VARIANT;
  byRow.pvarVal = &row;
  byColumn.pvarVal = &column;
  IDispatch *cell = Get(sheet, IdOf(sheet, u"Cells"), {byRow, byColumn});
  // Each of these would change if it were parsed as typed input: 0012 to 12, 1.10 to 1.1, 1/2/2003
  // to a date and TRUE to a Boolean.
  for (const char16_t *text : {u"0012", u"1.10", u"1/2/2003", u"TRUE"}) {
    EXPECT_EQ(Put(cell, IdOf(cell, u"Value"), Text(text)), S_OK);
    Result back;
    Call(back, cell, 6, DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(back.value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(back.value.bstrVal), text);
  }
}

TEST_F(ExcelDispatch, RefusesWithAReason) {
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  // A refusal is DISP_E_EXCEPTION together with a non-empty description; callers rely on having a
  // reason to show.
  auto expectRefusal = [](const Result &r, const char *what) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << what;
    EXPECT_FALSE(r.description.empty()) << what;
  };
  {
    Result r;
    Open(app, folder_ / "missing.xlsx", r);
    expectRefusal(r, "missing file");
  }
  {
    officetest::WriteFile(folder_ / "plain.xlsx", "not a workbook");
    Result r;
    Open(app, folder_ / "plain.xlsx", r);
    expectRefusal(r, "not a workbook");
  }
  {
    Result r;
    Call(r, Get(app, 572), 181, kGet, {Text(u"template.xltx")});
    expectRefusal(r, "template");
  }
  // The file's bytes are kept so that each refused save below can be shown to have changed nothing
  // on disk.
  std::string before = officetest::ReadFile(fixture_);
  {
    Result r;
    // Opened read-only by Open's default, and that alone has to make saving to the same path fail.
    IDispatch *book = Open(app, fixture_, r);
    ASSERT_NE(book, nullptr);
    Result save;
    Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(fixture_.string())), Long(-4143)});
    expectRefusal(save, "read-only saved over itself");
    EXPECT_EQ(officetest::ReadFile(fixture_), before);
  }
  {
    // A new workbook has no tie to the fixture, so this refusal comes from the target existing
    // while alerts are on, not from read-only mode.
    Get(Get(app, 572), 181);
    IDispatch *book = Get(app, 308);
    Result save;
    Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(fixture_.string())), Long(-4143)});
    expectRefusal(save, "SaveAs onto a file with alerts on");
    EXPECT_EQ(officetest::ReadFile(fixture_), before);
    IDispatch *sheets = Get(book, 485);
    Result past;
    // A new workbook starts with three sheets, so index 4 is the first one out of range. The
    // deletions below depend on the same count.
    Call(past, sheets, 170, kGet, {Long(4)});
    expectRefusal(past, "past the count");
    Result del;
    Call(del, Get(sheets, 170, {Long(1)}), 117, DISPATCH_METHOD, {});
    expectRefusal(del, "delete with alerts on");
    EXPECT_EQ(Put(app, 343, Bool(false)), S_OK);
    // Index 1 is fetched anew each time because the remaining sheets move up: three sheets become
    // two, then one. A workbook must keep one sheet, so the third deletion is refused even with
    // alerts off.
    for (int i = 0; i < 2; ++i) {
      Result ok;
      Call(ok, Get(sheets, 170, {Long(1)}), 117, DISPATCH_METHOD, {});
      EXPECT_EQ(ok.hr, S_OK);
    }
    Result lastSheet;
    Call(lastSheet, Get(sheets, 170, {Long(1)}), 117, DISPATCH_METHOD, {});
    expectRefusal(lastSheet, "the last sheet");
    // With alerts off the file is replaced.
    Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8((folder_ / "new.xlsx").string())), Long(-4143)});
    EXPECT_EQ(save.hr, S_OK) << qv::ToUtf8(save.description);
  }
  {
    // An opened workbook whose save cannot be done (a sheet renamed: saving over keeps the
    // file's sheets) leaves the file as it was; so do formats put on it.
    Result r;
    // Opened for writing, so that the refusal at the end comes from the renamed sheet and not from
    // read-only mode.
    IDispatch *book = Open(app, fixture_, r, false);
    ASSERT_NE(book, nullptr);
    IDispatch *sheet = Get(Get(book, 485), 170, {Long(1)});
    IDispatch *cell = Get(sheet, IdOf(sheet, u"Cells"), {Long(1), Long(1)});
    IDispatch *font = Get(cell, IdOf(cell, u"Font"));
    Result bold;
    // Uses Call instead of Put because the description is checked too.
    Call(bold, font, IdOf(font, u"Bold"), DISPATCH_PROPERTYPUT, {Bool(true)});
    expectRefusal(bold, "a format on an opened workbook");
    // The cell text and the new name are both accepted in memory; only the save finds that they
    // cannot be written back.
    EXPECT_EQ(Put(cell, 6, Text(u"changed")), S_OK);
    EXPECT_EQ(Put(sheet, IdOf(sheet, u"Name"), Text(u"Renamed")), S_OK);
    Result save;
    Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(fixture_.string())), Long(-4143)});
    expectRefusal(save, "sheets renamed");
    EXPECT_EQ(officetest::ReadFile(fixture_), before);
  }
}

TEST_F(ExcelDispatch, SwitchedOffOrFailing) {
  // The setting is a comma-separated list of application and mode. The entry for word comes first
  // to show that another application's mode does not spill over to Excel.
  setenv("QUORVIX_OFFICE", "word=fail, excel=absent", 1);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), CO_E_CLASSSTRING);
  IUnknown *unknown = nullptr;
  EXPECT_EQ(CoCreateInstance(kExcel, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown)),
            REGDB_E_CLASSNOTREG);
  HKEY key = nullptr;
  // With excel=absent even the registry look-up, which would otherwise register the class on a
  // miss, finds nothing.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Excel.Application\\CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Changing the variable takes effect within the same process. In this mode the class is
  // registered, so the ProgID resolves, but starting the server fails.
  setenv("QUORVIX_OFFICE", "excel=fail", 1);
  EXPECT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), S_OK);
  EXPECT_EQ(CoCreateInstance(kExcel, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown)),
            CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(unknown, nullptr);
  unsetenv("QUORVIX_OFFICE");
}

// The workbook source reads HKCR\<ProgID>\CLSID itself: a look-up of an unregistered
// built-in class registers it.
TEST_F(ExcelDispatch, ClassesLookUpsRegisterOnAMiss) {
  // Both trees are removed so that the look-up really misses, whatever earlier tests registered.
  // The results are ignored, as the keys may not exist.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Excel.Application");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{00024500-0000-0000-C000-000000000046}");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Excel.Application\\CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
  char16_t text[1024] = {};  // the server's path below lies as deep as the build folder
  DWORD size = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"{00024500-0000-0000-C000-000000000046}");
  RegCloseKey(key);
  // Only the CLSID tree is removed this time, so the second look-up has to register from a miss on
  // the CLSID path alone.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{00024500-0000-0000-C000-000000000046}");
  // The size is in bytes and is overwritten by each query with the length of the value, so it must
  // be reset before the buffer is used again.
  size = sizeof(text);
  EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, u"CLSID\\{00024500-0000-0000-C000-000000000046}\\InprocServer32",
                         nullptr, RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
}

// The platform's other built-in classes are registered by CLSIDFromProgID and activation only:
// a plain look-up of their keys finds what is there. (The core's registration opens
// HKCR\Quorvix before it creates it: a look-up that registered would run it again from inside.)
TEST_F(ExcelDispatch, PlainLookUpsOfOtherClassesRegisterNothing) {
  struct Other {
    const char16_t *progId, *clsid;
  };
  for (const Other &o : {Other{u"JScript", u"{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}"},
                         Other{u"Quorvix", u"{DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}"},
                         Other{u"Shell.Explorer.2", u"{8856F961-340A-11D0-A96B-00C04FD705A2}"}}) {
    const std::u16string progId = o.progId, clsid = std::u16string(u"CLSID\\") + o.clsid;
    // Starts from absent keys; otherwise a class registered earlier in the run would be found and
    // the test would fail for the wrong reason.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, progId.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid.c_str());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (progId + u"\\CLSID").c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND)
        << qv::ToUtf8(progId);
    char16_t text[260] = {};
    DWORD size = sizeof(text);
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, (clsid + u"\\InprocServer32").c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                           text, &size),
              ERROR_FILE_NOT_FOUND)
        << qv::ToUtf8(clsid);
    // Nothing was registered on the way.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, progId.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, clsid.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  }
}

}  // namespace

namespace {

// Maps each part's name to its uncompressed content, so files can be compared independently of how
// the zip was packed. Bytes that do not open as a zip give an empty map, which the callers' size
// comparison exposes.
std::map<std::string, std::string> Unzipped(const std::string &bytes) {
  qv::excel::ZipReader zip;
  std::u16string error;
  std::map<std::string, std::string> parts;
  if (!zip.Open(bytes, &error)) return parts;
  for (const auto &name : zip.Names()) zip.Read(name, &parts[name], &error);
  return parts;
}

// Saving over the opened file patches the changed cells in and leaves everything else.
TEST_F(ExcelDispatch, SaveOverTheOpenedFilePatchesOnlyChangedCells) {
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  std::string before = officetest::ReadFile(fixture_);
  Result r;
  IDispatch *book = Open(app, fixture_, r, false);
  ASSERT_NE(book, nullptr) << qv::ToUtf8(r.description);
  IDispatch *sheet = Get(Get(book, 485), 170, {Long(1)});
  DISPID cells = IdOf(sheet, u"Cells"), value = 6;
  // This local type hides the fixture's Put method inside the test, hence the this->Put below.
  struct Put {
    int32_t row, column;
    const char16_t *text;
  };
  // An existing shared text, an existing styled header, a formula cell, a new cell at a
  // row's end, a new row between and after the rows.
  for (const Put &p : {Put{2, 1, u"0013"}, Put{1, 2, u"Ziel"}, Put{2, 3, u"1.10"}, Put{3, 2, u"0012"},
                       Put{4, 1, u"neu & <anders>"}, Put{9, 2, u"ende"}, Put{10, 1, u"a\u0001b _x0041_"}}) {
    IDispatch *cell = Get(sheet, cells, {Long(p.row), Long(p.column)});
    EXPECT_EQ(this->Put(cell, value, Text(p.text)), S_OK);
  }
  Result save;
  Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(fixture_.string())), Long(-4143)});
  ASSERT_EQ(save.hr, S_OK) << qv::ToUtf8(save.description);

  auto old = Unzipped(before), now = Unzipped(officetest::ReadFile(fixture_));
  // No part may appear or vanish. New texts are written inline in the sheet, so the shared strings
  // part is among those that must stay byte for byte the same.
  ASSERT_EQ(old.size(), now.size());
  for (const auto &[name, content] : old) {
    if (name == "xl/worksheets/sheet1.xml") continue;
    EXPECT_EQ(now[name], content) << name;
  }
  const std::string &patched = now["xl/worksheets/sheet1.xml"];
  EXPECT_NE(patched.find("<mergeCell ref=\"A5:B5\"/>"), std::string::npos);
  EXPECT_EQ(patched.find("<f>"), std::string::npos);  // the formula cell was put over
  EXPECT_NE(patched.find("<c r=\"B1\" s=\"1\" t=\"inlineStr\">"), std::string::npos);  // its format kept
  EXPECT_NE(patched.find("<c r=\"C3\" s=\"2\"><v>45000</v></c>"), std::string::npos);  // untouched cell as it was

  Result again;
  // Reads the saved file back as a second workbook, so the values checked come from disk and not
  // from the cells put in memory.
  IDispatch *reread = Open(app, fixture_, again);
  ASSERT_NE(reread, nullptr) << qv::ToUtf8(again.description);
  IDispatch *used = Get(Get(Get(reread, 485), 170, {Long(1)}), 412);
  Result values;
  Call(values, used, 6, DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(values.value.vt, VT_ARRAY | VT_VARIANT);
  // A cell that is not text yields a marker, so a wrong type shows up as a readable mismatch. The
  // array indices equal sheet rows and columns here because the used range starts at A1.
  auto text = [&](LONG row, LONG column) {
    LONG at[2] = {row, column};
    VARIANT v;
    VariantInit(&v);
    SafeArrayGetElement(values.value.parray, at, &v);
    std::u16string t = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not text>";
    VariantClear(&v);
    return t;
  };
  EXPECT_EQ(text(2, 1), u"0013");
  EXPECT_EQ(text(1, 2), u"Ziel");
  EXPECT_EQ(text(1, 1), u"Source");
  EXPECT_EQ(text(2, 3), u"1.10");
  EXPECT_EQ(text(3, 2), u"0012");
  EXPECT_EQ(text(4, 1), u"neu & <anders>");
  EXPECT_EQ(text(9, 2), u"ende");
  EXPECT_EQ(text(10, 1), u"a\u0001b _x0041_");  // what XML cannot hold, and what looks like its escape
  // The member number found on the first workbook's sheet is used on this one too: numbers belong
  // to the kind of object, not to one instance.
  IDispatch *header = Get(Get(Get(reread, 485), 170, {Long(1)}), cells, {Long(1), Long(2)});
  Result bold;
  IDispatch *font = Get(header, IdOf(header, u"Font"));
  Call(bold, font, IdOf(font, u"Bold"), kGet, {});
  EXPECT_EQ(bold.value.vt, VT_BOOL);
  EXPECT_EQ(bold.value.boolVal, VARIANT_TRUE);
}

// Workbooks as other writers keep them: saving over patches them as it does the plain fixture.
struct OtherWorkbook {
  const char *name;
  std::string bytes;
  bool overFormula;  // the formula cell Terms!B3 is put over too
};

// Removes the first occurrence only, and returns the text unchanged when the piece is not there.
std::string Without(std::string xml, const std::string &piece) {
  size_t at = xml.find(piece);
  if (at != std::string::npos) xml.erase(at, piece.size());
  return xml;
}

// Runs the same test body once per workbook. WithParamInterface is not itself a Test, so it can be
// combined with the existing fixture class.
class ExcelOtherWorkbooks : public ExcelDispatch, public ::testing::WithParamInterface<OtherWorkbook> {};

TEST_P(ExcelOtherWorkbooks, SaveOverPatchesOnlyChangedCells) {
  const OtherWorkbook &c = GetParam();
  // Replaces the terms.xlsx that SetUp wrote, so the rest of the test works on the parameter's
  // bytes under the same path.
  officetest::WriteFile(fixture_, c.bytes);
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  Result r;
  IDispatch *book = Open(app, fixture_, r, false);
  ASSERT_NE(book, nullptr) << qv::ToUtf8(r.description);
  IDispatch *sheet = Get(Get(book, 485), 170, {Long(1)});
  DISPID cells = IdOf(sheet, u"Cells");
  struct Put {
    int32_t row, column;
    const char16_t *text;
  };
  // An existing text, a styled header, a new cell at a row's end, new rows between and after.
  std::vector<Put> puts = {{2, 1, u"0013"}, {1, 2, u"Ziel"}, {2, 4, u"1.10"}, {4, 1, u"neu & <anders>"},
                           {9, 2, u"ende"}};
  if (c.overFormula) puts.push_back({3, 2, u"0012"});
  for (const Put &p : puts) EXPECT_EQ(this->Put(Get(sheet, cells, {Long(p.row), Long(p.column)}), 6, Text(p.text)), S_OK);
  Result save;
  Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(fixture_.string())), Long(-4143)});
  ASSERT_EQ(save.hr, S_OK) << qv::ToUtf8(save.description);

  auto old = Unzipped(c.bytes), now = Unzipped(officetest::ReadFile(fixture_));
  const bool chain = old.count("xl/calcChain.xml") != 0;
  // The chain part goes only when the workbook has one and its formula cell was put over.
  // WithCalcChain keeps it, WithCalcChainOverFormula ends with one part fewer, and workbooks
  // without a chain keep their part count.
  const bool chainDropped = chain && c.overFormula;  // it would name a cell that has no formula
  EXPECT_EQ(now.count("xl/calcChain.xml") != 0, chain && !chainDropped);
  EXPECT_EQ(now.size(), old.size() - (chainDropped ? 1 : 0));
  for (const auto &[name, content] : old) {
    if (name == "xl/worksheets/sheet1.xml" || (chainDropped && name == "xl/calcChain.xml")) continue;
    std::string expected = content;
    // Dropping the part also means dropping its content type and its relationship, or the package
    // would refer to something it no longer holds. All other bytes of these two parts must stay.
    if (chainDropped && name == "[Content_Types].xml")
      expected = Without(content,
                         "<Override PartName=\"/xl/calcChain.xml\" "
                         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    if (chainDropped && name == "xl/_rels/workbook.xml.rels")
      expected = Without(content,
                         "<Relationship Id=\"rId5\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
                         "Target=\"calcChain.xml\"/>");
    EXPECT_EQ(now[name], expected) << name;
  }
  const std::string &patched = now["xl/worksheets/sheet1.xml"];
  // Both sides are Booleans: the formula text must be gone exactly when its cell was put over, and
  // still present otherwise.
  EXPECT_EQ(patched.find("A3*6") == std::string::npos, c.overFormula);
  // Decided from the original sheet, so the checks below follow whatever form the other writer
  // used.
  const bool prefixed = old["xl/worksheets/sheet1.xml"].find("<x:sheetData") != std::string::npos;
  EXPECT_NE(patched.find(prefixed ? "<x:mergeCell ref=\"A5:B5\"/>" : "<mergeCell ref=\"A5:B5\"/>"), std::string::npos);
  // The patched-in elements take the sheet's own prefix: none of SpreadsheetML's is left bare
  // where the sheet prefixes them.
  if (prefixed) {
    // The trailing space in "<c " keeps longer names such as <cols> from matching.
    for (const char *bare : {"<c ", "<row ", "<is>", "<t ", "<v>", "</c>", "</row>", "</is>", "</t>", "</v>"})
      EXPECT_EQ(patched.find(bare), std::string::npos) << bare;
    EXPECT_NE(patched.find("<x:c r=\"B1\" s=\"1\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">Ziel</x:t>"),
              std::string::npos);
  }

  Result again;
  IDispatch *reread = Open(app, fixture_, again);
  ASSERT_NE(reread, nullptr) << qv::ToUtf8(again.description);
  IDispatch *terms = Get(Get(reread, 485), 170, {Long(1)});
  // Reads one cell at a time, so the result does not depend on where the used range starts.
  // VariantCopy gives out its own copy, because v is cleared on return, and it clears out first,
  // so out must be initialised.
  auto value = [&](int32_t row, int32_t column, VARIANT *out) {
    Result v;
    Call(v, Get(terms, cells, {Long(row), Long(column)}), 6, DISPATCH_PROPERTYGET, {});
    VariantCopy(out, &v.value);
  };
  for (const Put &p : puts) {
    VARIANT v;
    VariantInit(&v);
    value(p.row, p.column, &v);
    EXPECT_EQ(v.vt, VT_BSTR) << p.row << "," << p.column;
    if (v.vt == VT_BSTR) {
      EXPECT_EQ(std::u16string(v.bstrVal), p.text);
    }
    VariantClear(&v);
  }
  VARIANT v;
  VariantInit(&v);
  value(1, 1, &v);
  EXPECT_TRUE(v.vt == VT_BSTR && std::u16string(v.bstrVal) == u"Source");
  VariantClear(&v);
  if (!c.overFormula) {
    value(3, 2, &v);
    // The untouched formula cell still reads as its number after the save.
    EXPECT_TRUE(v.vt == VT_R8 && v.dblVal == 42);
  }
  IDispatch *header = Get(terms, cells, {Long(1), Long(2)});
  IDispatch *font = Get(header, IdOf(header, u"Font"));
  Result bold;
  Call(bold, font, IdOf(font, u"Bold"), kGet, {});
  EXPECT_EQ(bold.value.vt, VT_BOOL);
  EXPECT_EQ(bold.value.boolVal, VARIANT_TRUE);
}

// Each workbook runs twice, with the formula cell left alone and put over. The names become part
// of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Writers, ExcelOtherWorkbooks,
    ::testing::Values(OtherWorkbook{"Prefixed", officetest::ZipBytes(officetest::PrefixedParts()), false},
                      OtherWorkbook{"PrefixedOverFormula", officetest::ZipBytes(officetest::PrefixedParts()), true},
                      OtherWorkbook{"WithCalcChain", officetest::ZipBytes(officetest::ChainedParts()), false},
                      OtherWorkbook{"WithCalcChainOverFormula", officetest::ZipBytes(officetest::ChainedParts()), true},
                      // The fixture as LibreOffice Calc saves it (tests/data/office/make_calc_terms.sh).
                      OtherWorkbook{"WrittenByCalc", officetest::ReadFile(QV_TEST_DATA "/office/calc_terms.xlsx"), false},
                      OtherWorkbook{"WrittenByCalcOverFormula",
                                    officetest::ReadFile(QV_TEST_DATA "/office/calc_terms.xlsx"), true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Points the setting at a converter program and sets its time limit. The ASSERT leaves only this
// function; the calling test carries on.
void SetConverter(const std::u16string &program, DWORD timeout = 2000) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: u"soffice" has 7 characters, so (7 + 1) * 2
  // = 16.
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                 DWORD((program.size() + 1) * 2));
  RegSetValueExW(key, u"ConvertTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&timeout), sizeof(timeout));
  RegCloseKey(key);
}

// The script in FakeConverter prints these same eight bytes in octal: \320 is 3 * 64 + 2 * 8 =
// 208, or 0xD0. The two must be changed together.
const std::string kOle2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// A converter that turns any .xls into the fixture workbook, and an OOXML file into "BIFF":
// the OLE2 signature followed by the OOXML bytes, so that a test can look inside.
std::u16string FakeConverter(const std::filesystem::path &folder, const std::string &misbehaviour = "") {
  // The script keeps the value of --convert-to up to the first colon, the --outdir folder, and the
  // last other argument as input. Its output is always named in.xlsx or in.xls, so the caller's
  // input is expected to be called in. The misbehaviour text runs before all this, so "exit 3"
  // ends the script with nothing written.
  auto path = folder / "fake-soffice";
  officetest::WriteFile(
      path, "#!/bin/sh\n" + misbehaviour +
                "while [ $# -gt 0 ]; do case \"$1\" in --convert-to) fmt=\"${2%%:*}\"; shift 2;;"
                " --outdir) out=\"$2\"; shift 2;; *) last=\"$1\"; shift;; esac; done\n"
                "case \"$fmt\" in\n"
                "  xlsx) cp \"$FAKE_XLSX\" \"$out/in.xlsx\";;\n"
                "  xls) { printf '\\320\\317\\021\\340\\241\\261\\032\\341'; cat \"$last\"; } > \"$out/in.xls\";;\n"
                "esac\n");
  // Without the execute permission the script could not be started as a program.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return qv::FromUtf8(path.string());
}

// Adds a .xls file whose content after the signature is deliberately meaningless: only a converter
// can make a workbook of it, so a successful open proves that the converter ran.
class ExcelXls : public ExcelDispatch {
 protected:
  void SetUp() override {
    ExcelDispatch::SetUp();
    xls_ = folder_ / "book.xls";
    officetest::WriteFile(xls_, kOle2Magic + "not really BIFF");
    // The fake converter runs as a child process and learns through its environment which file to
    // hand out.
    setenv("FAKE_XLSX", fixture_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FAKE_XLSX");
    // The registry setting outlives the test, so it is reset here; the fake script must not be
    // used by later tests.
    SetConverter(u"");
    ExcelDispatch::TearDown();
  }
  // Adds a workbook, puts "x" in A1 of the active sheet and saves it under path. Alerts are left
  // as they are, on by default, so path must not exist yet or the save is refused.
  HRESULT SaveNewAs(IDispatch *app, const std::filesystem::path &path) {
    Get(Get(app, 572), 181);
    IDispatch *book = Get(app, 308);
    IDispatch *cell = Get(app, IdOf(app, u"Cells"), {Long(1), Long(1)});
    Put(cell, 6, Text(u"x"));
    Result save;
    Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(path.string())), Long(-4143)});
    return save.hr;
  }
  std::filesystem::path xls_;
};

TEST_F(ExcelXls, OpenedAndSavedThroughTheConverterBothWays) {
  SetConverter(FakeConverter(folder_));
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  Result r;
  IDispatch *book = Open(app, xls_, r, false);
  ASSERT_NE(book, nullptr) << qv::ToUtf8(r.description);
  IDispatch *sheet = Get(Get(book, 485), 170, {Long(1)});
  Put(Get(sheet, IdOf(sheet, u"Cells"), {Long(2), Long(1)}), 6, Text(u"0014"));
  Result save;
  // The path back: the xlsx made from the .xls is patched, converted to .xls again and written
  // over the opened file.
  Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(xls_.string())), Long(-4143)});
  ASSERT_EQ(save.hr, S_OK) << qv::ToUtf8(save.description);
  std::string written = officetest::ReadFile(xls_);
  ASSERT_EQ(written.substr(0, 8), kOle2Magic);
  // Skips the eight signature bytes; what follows is the OOXML that the converter was given.
  auto parts = Unzipped(written.substr(8));
  EXPECT_NE(parts["xl/worksheets/sheet1.xml"].find(">0014<"), std::string::npos);
  // The formula survives next to the changed cell, so the sheet was patched and not rebuilt from
  // its values.
  EXPECT_NE(parts["xl/worksheets/sheet1.xml"].find("<f>A3*6</f>"), std::string::npos);
}

struct XlsFailure {
  const char *name;
  const char *misbehaviour;  // null: no converter
};

// Covers a converter that is not configured, one that fails and one that does not finish in time.
class ExcelXlsFailure : public ExcelXls, public ::testing::WithParamInterface<XlsFailure> {};

TEST_P(ExcelXlsFailure, RefusedAndNothingWritten) {
  const XlsFailure &c = GetParam();
  // The limit of 300 is kept short so that the TimingOut case gives up long before the script's 30
  // second sleep is over.
  SetConverter(c.misbehaviour ? FakeConverter(folder_, c.misbehaviour) : u"", 300);
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  std::string before = officetest::ReadFile(xls_);
  Result r;
  EXPECT_EQ(Open(app, xls_, r, false), nullptr);
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(officetest::ReadFile(xls_), before);
  auto target = folder_ / "new.xls";
  // The same application is used after the refused open, which shows that the failure left it able
  // to work.
  HRESULT hr = SaveNewAs(app, target);
  if (!c.misbehaviour) {
    // No converter: a new workbook under a .xls name holds OOXML.
    EXPECT_EQ(hr, S_OK);
    // A zip file begins with PK, whatever its file name says.
    EXPECT_EQ(officetest::ReadFile(target).substr(0, 2), "PK");
  } else {
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // A failed conversion must not leave a partial or empty file under the target name.
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

INSTANTIATE_TEST_SUITE_P(Converters, ExcelXlsFailure,
                         ::testing::Values(XlsFailure{"Missing", nullptr}, XlsFailure{"Failing", "exit 3\n"},
                                           XlsFailure{"TimingOut", "sleep 30\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The real converter, where it is installed (scripts/setup installs it): a new workbook as
// BIFF8, opened through it, saved over (patched, then back to BIFF8) and read again. Each
// conversion is bounded by the converter's time limit.
TEST_F(ExcelXls, RealConverterWritesAndReadsXls) {
  // The long limit allows for the start of a real office program. If the test is skipped below,
  // TearDown still runs and resets the converter.
  SetConverter(u"soffice", 60000);
  if (system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  IDispatch *app = Start();
  ASSERT_NE(app, nullptr);
  auto target = folder_ / "real.xls";
  ASSERT_EQ(SaveNewAs(app, target), S_OK);
  EXPECT_EQ(officetest::ReadFile(target).substr(0, 8), kOle2Magic);
  // Fetches a cell anew from the given workbook each time, so the same helper serves both the
  // edited and the reread one.
  auto cell = [&](IDispatch *book, int32_t row, int32_t column) {
    return Get(Get(Get(book, 485), 170, {Long(1)}), 238, {Long(row), Long(column)});
  };
  auto text = [&](IDispatch *range) {
    Result value;
    Call(value, range, 6, kGet, {});
    return value.value.vt == VT_BSTR ? std::u16string(value.value.bstrVal) : u"<not text>";
  };
  Result r;
  IDispatch *book = Open(app, target, r, false);
  ASSERT_NE(book, nullptr) << qv::ToUtf8(r.description);
  EXPECT_EQ(text(cell(book, 1, 1)), u"x");
  EXPECT_EQ(Put(cell(book, 2, 1), 6, Text(u"0012")), S_OK);
  Result save;
  // Alerts are on and the target exists, yet this is allowed: the workbook was opened from that
  // very file, and for writing.
  Call(save, book, IdOf(book, u"SaveAs"), kGet, {Text(qv::FromUtf8(target.string())), Long(-4143)});
  ASSERT_EQ(save.hr, S_OK) << qv::ToUtf8(save.description);
  EXPECT_EQ(officetest::ReadFile(target).substr(0, 8), kOle2Magic);
  Result again;
  IDispatch *reread = Open(app, target, again);
  ASSERT_NE(reread, nullptr) << qv::ToUtf8(again.description);
  EXPECT_EQ(text(cell(reread, 1, 1)), u"x");
  EXPECT_EQ(text(cell(reread, 2, 1)), u"0012");  // a text put stays text through BIFF8
}

}  // namespace
