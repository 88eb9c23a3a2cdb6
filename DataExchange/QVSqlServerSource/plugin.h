// iQVSqlServerSourcePlugin: the SQL Server module's plug-in object. It opens data objects by
// connection text and keeps them in a cache, reports the last failure as text and offers
// scripts a data source whose parts they set one by one.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <interfaces/treelist.h>

#include "automation/dispatch.h"
#include "minidb.h"
#include "objects/connecttext.h"
#include "objects/unk.h"
#include "windows/textspage.h"

class iExchangeData;
class iCommitNotifier;
class iPropertyPageDispatch;
class CChartControl;

class iQVSqlServerSourcePlugin final : public bDispatch,
                                       public IPlugIn,
                                       public IPersist,
                                       public IExchangeData,
                                       public IExchangeDataCommand,
                                       public biTextsPage,
                                       public vChartDataDefaults {
 public:
  iQVSqlServerSourcePlugin();
  ~iQVSqlServerSourcePlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name", "PropertyPage" (the settings page's scripting object, made once and
  // kept), "DataSource" (a new scripting data source) ----
  static constexpr const WCHAR *kMembers = u"Name,PropertyPage,DataSource";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeData ----
  // An empty text: the default data object. Else a cached object of the same parts (the
  // option section left out on both sides), or a new one; a new one whose query gave no
  // result is handed out only for IExchangeDataInfo and IPropertyPage (to mend
  // the connection on its page) and never cached; for anything else its
  // error text is kept and E_NOINTERFACE answered. A text without a password opens with the
  // one the module keeps for its host and user.
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  // Kind 2: the error text into the buffer (its size in bytes; in size the characters written,
  // TYPE_E_BUFFERTOOSMALL, nothing written, when the text and its zero do not fit).
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  // Command 1: FlushSources.
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;

  // ---- IExtractIconW: the module icon; no file location ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  // The large size in the low word of the sizes, the small one in the high word; when one of
  // those asked for cannot be loaded none is handed out (E_FAIL).
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT sizes) override;
  // ---- the settings page (dialog 101): the page values and their connection test ----
  // "connect": the SQL Server form of the page values without option section and without
  // the password, which the page asks for again.
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // Runs the page values' query with the test runner and shows its error text.
  void TestConnection(HWND window);
  // ---- vChartDataHandler: the test runner's result for the page's grid ----
  void GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(unsigned column, unsigned row) override { return testRunner.Cell(column, row).c_str(); }
  const WCHAR *GetColumnTitle(unsigned column) override { return testRunner.ColumnName(column).c_str(); }
  const WCHAR *GetRowTitle(unsigned) override { return u""; }
  int GetColumnInfo(unsigned, int kind) override { return kind == 8 ? 32 : 0; }

  CConnectText &PageValues() { return pageValues; }
  CMiniDB &TestRunner() { return testRunner; }

  void FlushSources();
  void SetErrorText(const std::u16string &text) { error = text; }
  const std::u16string &ErrorText() const { return error; }
  size_t CachedSources() const { return sources.size(); }
  iCommitNotifier *Notifier() const { return notifier; }

 private:
  const WCHAR *Title() override;

  std::u16string error;
  CConnectText pageValues;
  CMiniDB testRunner;
  std::vector<iExchangeData *> sources;  // one reference each, in the order of creation
  iExchangeData *defaultSource = nullptr;
  iCommitNotifier *notifier = nullptr;
  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
  CChartControl *grid = nullptr;                  // the page's result grid, in place of 108
};
