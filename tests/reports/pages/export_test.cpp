// The data export tool's settings page: the exchange modules listed, the chosen module's
// page embedded and swapped on a new choice, the golden capture.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include <win32/win32.h>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "../../../reports/csv/csvplugin.h"
#include "../../../reports/csv/csvtexts.h"
#include "../../../reports/export/exporttexts.h"
#include "../../../reports/export/exporttool.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "pagehost.h"
#include "user/golden.h"

namespace {

using ptest::CPageHost;
using ptest::Settings;

// Tests the export tool's page with two fake exchange modules that carry these ids. The tool lists
// the modules it finds on the host, opens a source of the chosen one, and embeds the settings page
// that the source hands out. The fakes count how often they are opened and each keep one CSV page,
// so a test can see which module was asked and whether the embedded page changed. The last test
// adds a real module, loaded by name, to the same host.
const GUID kModuleA = {0x11111111, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
const GUID kModuleB = {0x22222222, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

// An exchange module whose sources show a settings page (a CSV report page stands in).
class CFakeModule : public bUnk, public IExchangeData, public IPersist {
 public:
  // Each fake creates its own page and holds it until the end, so two modules never share a page.
  explicit CFakeModule(const GUID &clsid) : clsid(clsid), page(new iQVCSVSimplePlugIn) {}
  ~CFakeModule() override { page->Release(); }
  // The module answers for its own interfaces and passes a request for a property page on to its
  // page object. That branch returns early, because the page counts the reference itself; an
  // AddRef here would count one on the module that nobody gives back.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    if (IsEqualGuid(riid, IID_IPropertyPage)) return page->QueryInterface(riid, ppv);  // its title
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *out) override {
    *out = clsid;
    return S_OK;
  }
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    // Counted before the interface is checked, so a refused request counts as well. The tests
    // expect exactly one opening for a chosen module.
    ++opened;
    // A new source is made for each accepted request. Its first reference passes to the caller, so
    // there is no AddRef.
    if (!IsEqualGuid(riid, IID_IExchangeDataInfo)) return E_NOINTERFACE;
    *out = static_cast<IExchangeDataInfo *>(new CSource(page));
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }

  // A source: its information and the module's page.
  class CSource : public bUnk, public IExchangeDataInfo {
   public:
    // Sources of one module all hand out that module's page. Each holds a reference of its own, so
    // the page stays alive even if the module goes before the source.
    explicit CSource(iQVCSVSimplePlugIn *page) : page(page) { page->AddRef(); }
    ~CSource() override { page->Release(); }
    HRESULT QueryInterface(REFIID riid, void **ppv) override {
      if (IsEqualGuid(riid, IID_IPropertyPage)) return page->QueryInterface(riid, ppv);
      if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
        *ppv = static_cast<IExchangeDataInfo *>(this);
        AddRef();
        return S_OK;
      }
      return bUnk::QueryInterface(riid, ppv);
    }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetConnection(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
    HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
    iQVCSVSimplePlugIn *page;
  };

  GUID clsid;
  iQVCSVSimplePlugIn *page;
  int opened = 0;
};

class ExportPage : public ::testing::Test {
 protected:
  // Both sets of texts are needed: the tool's page takes its texts from the export module, the
  // embedded one from the CSV module.
  static void SetUpTestSuite() {
    static HMODULE csv = LoadLibraryW(u"QVCsvReport.dll");
    static HMODULE exporter = LoadLibraryW(u"QVDataExport.dll");
    ASSERT_NE(csv, nullptr);
    ASSERT_NE(exporter, nullptr);
    CsvTexts().Bind(csv);
    ExportTexts().Bind(exporter);
  }
  void SetUp() override {
    host = new CPageHost;
    // The test keeps its references to both fakes after adding them, to read their counters later;
    // TearDown gives them back.
    a = new CFakeModule(kModuleA);
    b = new CFakeModule(kModuleB);
    host->Add(UnkOf(a));
    host->Add(UnkOf(b));
    tool = new iQVDataExport;
    ASSERT_EQ(static_cast<IPlugIn *>(tool)->SetHost(UnkOf(host)), S_OK);
  }
  void TearDown() override {
    // The tool lets go of the host while the host and its modules still exist, and only then is
    // everything released.
    static_cast<IPlugIn *>(tool)->SetHost(nullptr);
    tool->Release();
    a->Release();
    b->Release();
    host->Release();
  }
  CPageHost *host = nullptr;
  CFakeModule *a = nullptr, *b = nullptr;
  iQVDataExport *tool = nullptr;
};

TEST_F(ExportPage, ListsTheModulesAndSwapsTheEmbeddedPage) {
  WCHAR active[40];
  GuidToString(kModuleA, active, 40);
  // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces, which with the ending
  // null fit into the 40. They are plain ASCII, so copying them one by one into a narrow string
  // loses nothing.
  std::string stored = "<page><val Name=\"active\">" + std::string(active, active + 38) +
                       "</val><val Name=\"targetpath\">/exports</val></page>";
  Settings settings(stored.c_str());
  IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
  ASSERT_EQ(tool->SetObjects(2, objects), S_OK);
  ASSERT_EQ(tool->LoadValues(), S_OK);
  IPropertyPage *first = nullptr;
  int result = ptest::RunModal(
      tool, {[&](HWND window) {
               HWND list = GetDlgItem(window, iQVDataExport::kModules);
               EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
               EXPECT_EQ(tool->ListedModules().Count(), 2u);
               // Kept only to be compared in the next step, when the tool may have given this page
               // up.
               first = tool->EmbeddedPage();
               ASSERT_NE(first, nullptr);
               EXPECT_EQ(a->opened, 1);
               usertest::ExpectMatchesGolden(GetParent(window), "reports_export_page");
               // The user picks the other module.
               LRESULT other = 1 - SendMessageW(list, CB_GETCURSEL, 0, 0);
               SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
               // CB_SETCURSEL sends no notification to the parent. Without this message the tool
               // would not learn of the new choice and would keep the first module's page.
               SendMessageW(window, WM_COMMAND, MAKEWPARAM(iQVDataExport::kModules, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(list));
             },
             [&](HWND) {
               EXPECT_TRUE(IsEqualGuid(tool->ActiveModule(), kModuleB));
               EXPECT_EQ(b->opened, 1);
               ASSERT_NE(tool->EmbeddedPage(), nullptr);
               // A new pointer shows that the page was swapped, as each module has a page of its
               // own.
               EXPECT_NE(tool->EmbeddedPage(), first);
             }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(tool->EmbeddedPage(), nullptr);  // closed with the window
  std::string saved = settings.Saved();
  WCHAR chosen[40];
  GuidToString(kModuleB, chosen, 40);
  // The settings started with module A, so finding B's id shows that OK stored the new choice. The
  // target path must come through the swap unchanged.
  EXPECT_NE(saved.find(std::string(chosen, chosen + 38)), std::string::npos) << saved;
  EXPECT_NE(saved.find("/exports"), std::string::npos) << saved;
}

// The CSV term source, loaded by name as the host loads its plug-ins, is listed by its page title.
TEST_F(ExportPage, ListsTheCsvTermSource) {
  static HMODULE module = LoadLibraryW(u"QVCsvSource.dll");
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  // Takes the usual COM way: the entry point gives a class factory, which makes the plug-in and is
  // no longer needed afterwards.
  IClassFactory *factory = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IPlugIn *plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  factory->Release();
  host->Add(plugin);
  // No active module is stored here, so the list has to be filled without a previous choice.
  Settings settings("<page/>");
  IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
  ASSERT_EQ(tool->SetObjects(2, objects), S_OK);
  ASSERT_EQ(tool->LoadValues(), S_OK);
  std::vector<std::u16string> titles;
  ptest::RunModal(tool, {[&](HWND window) {
                    HWND list = GetDlgItem(window, iQVDataExport::kModules);
                    LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
                    for (LRESULT i = 0; i < n; ++i) {
                      WCHAR text[64] = {};
                      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                      // The titles are copied while the window is open, because the list is gone
                      // once RunModal returns.
                      titles.emplace_back(text);
                    }
                  }},
                  IDCANCEL);
  // The two fakes from SetUp and the term source just added.
  EXPECT_EQ(tool->ListedModules().Count(), 3u);
  EXPECT_NE(std::find(titles.begin(), titles.end(), u"CSV file"), titles.end());
  plugin->Release();
}

}  // namespace
