// The Excel source's plug-in object in-process: its open sources by connection text, the save
// choice handed to them, and the scriptable data source of its "DataSource" member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/error.h>
#include <win32/oleauto.h>
#include <win32/wstring.h>
#include "plugin.h"
#include "scriptsource.h"
#include "source.h"
#include "support/test_env.h"
#include "workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace xlstest;

// Drives the plug-in object in two ways: OpenSource with a connection text, and the named members
// a script would reach through IDispatchEx. SetUp enters COM, writes a workbook of one header row
// and one record, and creates the plug-in, whose reference TearDown gives back before it leaves
// COM. A source that a test opens carries a reference of its own, so the test bodies release what
// they open. Member looks a name up first and invokes the id it got, so a script access here
// exercises both steps.
class XlsPlugIn : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    NoConverter();
    folder = qvtest::FreshFolder("xlsplugin");
    file = folder / "terms.xlsx";
    WriteWorkbook(file, {{{u"en", u"de"}, {u"house", u"Haus"}}});
    plugin = new iExchangeXLSPlugIn;
  }
  void TearDown() override {
    static_cast<IPlugIn *>(plugin)->Release();
    CoUninitialize();
  }
  iExchangeXLS *Open(const std::u16string &connection, HRESULT *hr = nullptr) {
    void *out = nullptr;
    // The class id asks for the object itself and not for one of its interfaces, which is what
    // makes the cast from void below correct. A failed open leaves the pointer null, and Open
    // returns that.
    HRESULT got = plugin->OpenSource(connection.c_str(), CLSID_XlsDataSource, &out);
    if (hr) *hr = got;
    return static_cast<iExchangeXLS *>(out);
  }
  // A member of a scriptable object by name.
  HRESULT Member(IDispatchEx *object, const char16_t *name, WORD flags, VARIANT *argument, VARIANT *result) {
    DISPID id = 0;
    BSTR text = SysAllocString(name);
    HRESULT hr = object->GetDispID(text, 0, &id);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    // Automation wants the value of a property put passed as an argument named DISPID_PROPERTYPUT.
    // A get or a method call passes no named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument, argument && (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr, argument ? 1u : 0u,
                      argument && (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    return object->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  }
  fs::path folder, file;
  iExchangeXLSPlugIn *plugin = nullptr;
};

TEST_F(XlsPlugIn, OpenSourcesByConnectionTextAndTheirSaveChoice) {
  std::u16string connection = U16(file) + u"?nr=0,sr=1";
  iExchangeXLS *first = Open(connection);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->SaveMode(), 1u);  // "never" until the settings say otherwise
  iExchangeXLS *again = Open(connection);
  EXPECT_EQ(again, first);
  iExchangeXLS *other = Open(connection + u",sep=,");
  EXPECT_NE(other, first);
  // A workbook that is not there is an error, and none is kept.
  HRESULT notThere = S_OK;
  EXPECT_EQ(Open(U16(folder / "new.xlsx"), &notThere), nullptr);
  EXPECT_EQ(notThere, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // One that is there but cannot be read is kept, and never written.
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  iExchangeXLS *unread = Open(U16(file) + u"?ss=1");
  unsetenv("QUORVIX_OFFICE");
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(unread->SaveMode(), 1u);
  // Four texts were opened and three sources count: the second open of the first text gave the
  // same object, and the missing workbook added nothing.
  EXPECT_EQ(plugin->OpenCount(), 3u);
  // An empty text is a source with nothing loaded.
  HRESULT hr = E_FAIL;
  iExchangeXLS *empty = Open(u"", &hr);
  EXPECT_EQ(hr, S_OK);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->RowCount(), 0u);
  empty->Release();
  // The empty source still counts after its only client released it, so the plug-in keeps what it
  // has opened.
  EXPECT_EQ(plugin->OpenCount(), 4u);
  // The choice from the settings goes to every open source.
  plugin->SetSaveOption(2);
  for (iExchangeXLS *source : {first, other, unread}) EXPECT_EQ(source->SaveMode(), 2u);
  // The first source stands in this list twice, as first and as again, because each of the two
  // opens gave a reference.
  for (iExchangeXLS *source : {first, again, other, unread}) source->Release();
}

TEST_F(XlsPlugIn, ScriptableDataSource) {
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Member(plugin, u"Name", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"ExchangeXLS");
  VariantClear(&result);
  ASSERT_EQ(Member(plugin, u"DataSource", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IDispatchEx *source = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&source)), S_OK);
  // QueryInterface took its own reference, so clearing the VARIANT, which releases the dispatch
  // pointer, leaves the source usable.
  VariantClear(&result);

  struct Case {
    const char *name;
    const char16_t *member;
    VARIANT value;
    LONG read;
  };
  auto text = [](const char16_t *t) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(t);
    return v;
  };
  auto number = [](LONG n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  };
  Case cases[] = {
      {"sheet", u"Sheet", number(2), 2},           {"sheet from a non-number", u"Sheet", text(u"two"), 0},
      {"header row", u"HeaderRow", number(0), 0},  {"header row from a non-number", u"HeaderRow", text(u"x"), -1},
      {"skip rows", u"SkipRows", number(1), 1},    {"skip rows from a non-number", u"SkipRows", text(u""), 0},
  };
  // The cases run in order on one object. Sheet holds 2 when the text "two" is put, so reading 0
  // afterwards shows that a non-number resets the value and is not just ignored. HeaderRow goes
  // from 0 to -1 in the same way.
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Member(source, c.member, DISPATCH_PROPERTYPUT, &c.value, nullptr), S_OK);
    ASSERT_EQ(Member(source, c.member, DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
    EXPECT_EQ(result.lVal, c.read);
    VariantClear(&result);
    VariantClear(&c.value);
  }
  VARIANT path = text(U16(file).c_str());
  ASSERT_EQ(Member(source, u"FileName", DISPATCH_PROPERTYPUT, &path, nullptr), S_OK);
  VariantClear(&path);
  VARIANT sheet = number(0), header = number(0), skip = number(1);
  Member(source, u"Sheet", DISPATCH_PROPERTYPUT, &sheet, nullptr);
  Member(source, u"HeaderRow", DISPATCH_PROPERTYPUT, &header, nullptr);
  Member(source, u"SkipRows", DISPATCH_PROPERTYPUT, &skip, nullptr);
  ASSERT_EQ(Member(source, u"SortColumn", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(ULONG(result.uintVal), ULONG(-1));
  VariantClear(&result);

  // Connect opens the edited connection through the plug-in: the table of its records.
  EXPECT_EQ(Member(source, u"Connect", DISPATCH_PROPERTYGET, nullptr, &result), DISP_E_BADCALLEE);
  ASSERT_EQ(Member(source, u"Connect", DISPATCH_METHOD, nullptr, &result), S_OK);
  ASSERT_EQ(result.vt, VT_UNKNOWN);
  ITableDataW *table = nullptr;
  ASSERT_EQ(result.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  int columns = 0, rows = 0;
  ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
  // Both columns count, but of the two sheet rows only the one after the skipped header is a
  // record, so record 0 is the house row.
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"Haus");
  table->Release();
  VariantClear(&result);
  // Table and VARIANT are gone, yet the source that Connect opened still counts.
  EXPECT_EQ(plugin->OpenCount(), 1u);
  source->Release();
}

// The settings page's title: none asked for without a buffer, the module's title with one.
TEST_F(XlsPlugIn, PageTitleOnlyIntoABuffer) {
  // Starts at 7 so that the 0 below shows the help value being written even when no title is asked
  // for.
  DWORD help = 7;
  EXPECT_EQ(plugin->GetTitle(nullptr, 64, &help), 0);
  EXPECT_EQ(help, 0u);
  WCHAR title[64] = {};
  EXPECT_GT(plugin->GetTitle(title, 64, nullptr), 0);
  EXPECT_NE(title[0], 0);
}

}  // namespace
