// The MDB module in-process: the plug-in object's identity and node, its list of data sources,
// and a data source whose broker program is missing (this test's folder holds none).
#include <gtest/gtest.h>

#include <string>

#include <win32/error.h>
#include <win32/oleauto.h>

#include "automation/dispargs.h"
#include "datasource.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"

namespace {

// Owns one plug-in object made directly, without the module's factory. The release goes through
// AsDispatch, which names one of the object's several interfaces and so gives an unambiguous
// Release.
struct Module {
  iModule *object = new iModule;
  ~Module() { object->AsDispatch()->Release(); }
  IExchangeData *Exchange() { return object; }
};

TEST(MdbModule, IdentityOrderAndNode) {
  Module m;
  CLSID id{};
  IPersist *persist = nullptr;
  ASSERT_EQ(m.object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGuid(id, CLSID_QVMdbSource));
  persist->Release();
  LONG order = 0;
  EXPECT_EQ(static_cast<IPlugIn *>(m.object)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  // The value 1 is a marker that is never followed: GetParent has to overwrite it with null
  // although it fails.
  INode *node = nullptr, *other = reinterpret_cast<INode *>(1);
  ASSERT_EQ(m.object->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  EXPECT_EQ(node->GetParent(&other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(node->GetFirstChild(&other), E_NOINTERFACE);
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  EXPECT_EQ(node->GetNext(nullptr), E_POINTER);
  // The object is its own root. GetRoot hands out a reference, which is released apart from the
  // one of the query.
  ASSERT_EQ(node->GetRoot(&other), S_OK);
  EXPECT_EQ(other, node);
  other->Release();
  node->Release();
  void *none = nullptr;
  EXPECT_EQ(m.object->QueryInterface(IID_IExchangeDataCommand, &none), E_NOINTERFACE) << "no command interface";
  EXPECT_EQ(m.Exchange()->ChooseSource(nullptr, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(m.object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Access database");
  FreePropPageInfo(&info);
  page->Release();
}

// Sources that nobody else holds leave the list when the next one is opened, not at their last
// outside release. Traced: two opens make 2, the refused one leaves 2, the release of the first
// changes nothing yet, and the third open drops the first and adds itself, which gives 2 again.
TEST(MdbModule, ListLetsGoOfSourcesNobodyHolds) {
  Module m;
  const WCHAR *text = u"\"a.mdb\",\"SELECT 1\"";
  IRecordSetQV *first = nullptr, *second = nullptr;
  ASSERT_EQ(m.Exchange()->OpenSource(text, IID_IRecordSetQV, reinterpret_cast<void **>(&first)), S_OK);
  ASSERT_EQ(m.Exchange()->OpenSource(text, IID_IRecordSetQV, reinterpret_cast<void **>(&second)), S_OK);
  EXPECT_NE(first, second) << "two requests, two data sources";
  void *refused = nullptr;
  EXPECT_EQ(m.Exchange()->OpenSource(text, IID_IQVXmlNode, &refused), E_NOINTERFACE);
  EXPECT_EQ(m.object->ListedSources(), 2u) << "a refused request keeps nothing";
  first->Release();
  IExchangeDataInfo *third = nullptr;
  ASSERT_EQ(m.Exchange()->OpenSource(text, IID_IExchangeDataInfo, reinterpret_cast<void **>(&third)), S_OK);
  EXPECT_EQ(m.object->ListedSources(), 2u) << "the one nobody held went when the third came";
  second->Release();
  third->Release();
}

class MdbDataSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitialize(nullptr); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

// No broker in this test's folder and none running for this test home.
TEST_F(MdbDataSource, MissingBrokerLeavesNoResultAndRunsOnce) {
  auto *source = new iDataSource(u"\"a.mdb\",\"SELECT 1\"");
  ITableDataW *table = source;
  IRecordSetQV *records = source;
  iMallocHeap *heap = new iMallocHeap;
  int columns = -1, rows = -1;
  // An absent result is a grid of 0 by 0 with S_OK, while the record interface reports failure for
  // the same state.
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(source->QueryRuns(), 1);
  WCHAR *name = nullptr;
  ULONG length = 0;
  // The failure callers test with FAILED(), so that loops over the field names end.
  EXPECT_EQ(records->GetFieldName(0, heap, &name, &length), E_FAIL);
  EXPECT_EQ(name, nullptr);
  ULONG count = 9;
  EXPECT_EQ(records->GetRecordCount(&count), E_FAIL) << "no result is not a result of no records";
  EXPECT_EQ(count, 0u);
  IRecordQV *record = nullptr;
  EXPECT_EQ(records->GetRecord(&record), E_FAIL);
  EXPECT_EQ(records->MoveTo(0), S_FALSE);
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"");
  EXPECT_EQ(source->QueryRuns(), 1) << "a failed query is not run again by every call";
  // A part that changes lets the next call try again; an explicit query always runs.
  EXPECT_EQ(static_cast<IExchangeDataDB *>(source)->SetSQL(u"SELECT 2", -1), S_OK);
  EXPECT_EQ(records->GetRecordCount(&count), E_FAIL);
  EXPECT_EQ(source->QueryRuns(), 2);
  EXPECT_EQ(records->GetRecordCount(&count), E_FAIL);
  EXPECT_EQ(source->QueryRuns(), 2);
  EXPECT_EQ(source->RunQuery(), E_FAIL);
  EXPECT_EQ(source->QueryRuns(), 3);
  // Connect answers null; ErrorTable always.
  DISPID connect = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Connect")};
  ASSERT_EQ(source->GetIDsOfNames(IID_NULL, names, 1, 0, &connect), S_OK);
  VARIANT result;
  VariantInit(&result);
  // Connect is invoked without arguments; the call itself succeeds and the missing connection
  // shows as a null value in the result.
  DISPPARAMS none{};
  EXPECT_EQ(source->Invoke(connect, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  heap->Release();
  source->AsDispatch()->Release();
}

// A name of 10 characters needs 11 places with its zero. With 10 the call fails and asks for 12;
// with 11 it succeeds and sets the size to the 10 characters without the zero. The doubled
// backslash inside the quoted connection text is read as a single one.
TEST_F(MdbDataSource, FileNameAndConnectionParts) {
  auto *source = new iDataSource;
  IPreparePack *pack = source;
  IExchangeDataInfo *info = source;
  // Only a database part: E_FAIL, the part taken all the same, nothing run.
  EXPECT_EQ(info->SetConnection(u"\"C:\\\\abc.mdb\""), E_FAIL);
  EXPECT_EQ(source->QueryRuns(), 0);
  WCHAR buffer[16] = {};
  ULONG size = 10;  // exactly the part's 10 characters: no room for the zero
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 12u);
  size = 11;
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\abc.mdb");
  // A source has one file, at index 0; index 1 is refused for reading and for setting.
  EXPECT_EQ(pack->GetFileName(1, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(pack->GetFileName(0, nullptr, &size), E_POINTER);
  EXPECT_EQ(pack->SetFileName(1, u"x"), E_INVALIDARG);
  // Scripting: a part set with an argument, read without one.
  DISPID sql = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"SQL")};
  ASSERT_EQ(source->GetIDsOfNames(IID_NULL, names, 1, 0, &sql), S_OK);
  VARIANT arg, result;
  VariantInit(&result);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"SELECT 3");
  // One positional argument sets the part, and the same call answers with the new value, so a
  // script needs no second call to read it back.
  DISPPARAMS one{&arg, nullptr, 1, 0};
  EXPECT_EQ(source->Invoke(sql, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"SELECT 3");
  VariantClear(&result);
  // The argument's string belongs to the test and is freed here, before the part is read once more
  // from the source itself.
  VariantClear(&arg);
  EXPECT_EQ(source->Parts().sql, u"SELECT 3");
  EXPECT_EQ(source->QueryRuns(), 0) << "setting a part runs nothing";
  source->AsDispatch()->Release();
}

}  // namespace
