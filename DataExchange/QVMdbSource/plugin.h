// iModule: the MDB module's plug-in object: the term source that opens Access databases through
// the broker program, and the database provider of other modules (found by its identity). It
// hands out data sources by connection text and connection-text builders.
#pragma once
#include <mutex>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>

#include "automation/dispatch.h"
#include "objects/leafnode.h"
#include "windows/textspage.h"

class iDataSource;

class iModule final : public bDispatch, public IPlugIn, public IExchangeData, public IPersist, public vLeafNode,
                      public biTextsPage {
 public:
  iModule();
  ~iModule() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "DataSource" (a new data source without connection) ----
  static constexpr const WCHAR *kMembers = u"DataSource";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IExchangeData ----
  // IExchangeDataDB: a new builder (the text is not used). Anything else: a new data source
  // for the text, kept in the list while the plug-in lives or until nobody else holds it.
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- INode: a leaf that is not walked into ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  HRESULT Walk(INodeWalk *walker) override { return walker ? E_NOINTERFACE : E_POINTER; }
  // ---- IExtractIconW: no icon of its own ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  // ---- the settings page (dialog 101, "No settings"): the kept option "saveopt" ----
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  LONG SaveOption() const { return saveOption; }

  size_t ListedSources();

 private:
  const WCHAR *Title() override;

  std::mutex lock;                    // the data-source list
  std::vector<iDataSource *> sources;  // one reference each (their creation's)
  LONG saveOption = 1;
};

// {F18A66E5-A921-4AA5-A59C-9612B9E1FB35}: the module's identity (CLSID_QVMdbSource).
