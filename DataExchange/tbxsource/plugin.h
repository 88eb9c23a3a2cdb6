// iExchangeTBXPlugIn: the TBX term source's plug-in object: one source per connection text,
// kept for the object's life; the save mode page; scripting (Name, PropertyPage, DataSource).
// iPreparePackTBX: what project packages get for a TBX file that cannot be opened.
// iDataSourceFactory: a connection prepared by a script, connected through the plug-in.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "connect.h"
#include "exchange.h"
#include "objects/leafnode.h"
#include "windows/pagedispatch.h"
#include "windows/proppage.h"

// The plug-in identity that projects and profiles store.
QV_DEFINE_GUID(CLSID_QVTbxSourcePlugIn, 0x3B835202, 0xB9F1, 0x4E8B, 0xBE, 0x16, 0x31, 0x39, 0x11, 0x5D, 0xC1, 0x0F);
// The module class identifier (registration).
QV_DEFINE_GUID(CLSID_QVTbxSource, 0xFBBFBDA5, 0x504A, 0x4DD6, 0x81, 0x1C, 0xCD, 0x91, 0xA0, 0x88, 0xC2, 0x71);

class iExchangeTBXPlugIn : public bDispatch,
                           public IPlugIn,
                           public vLeafNode,
                           public IExchangeData,
                           public IPersist,
                           public IExchangeDataFileBased,
                           public IDataSourceNotify,
                           public biPropertyPage {
 public:
  static constexpr const WCHAR *kMembers = u"Name,PropertyPage,DataSource,Export";
  iExchangeTBXPlugIn();
  ~iExchangeTBXPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: a leaf without parent, siblings or children ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // Unlike the other plug-in leaves an exchange plug-in is not walked into: E_NOINTERFACE,
  // the walker is not called.
  HRESULT Walk(INodeWalk *walker) override { return walker ? E_NOINTERFACE : E_POINTER; }
  // ---- IExchangeData ----
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeDataFileBased ----
  HRESULT GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // ---- IDataSourceNotify ----
  HRESULT ConnectionChanged(IUnknown *source, const WCHAR *text, ULONG length) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT sizes) override;
  // ---- the settings page (dialog 101): the save mode ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // The entry of the data-source objects: a new source is bound to the factory.
  HRESULT OpenSourceWithFilter(const WCHAR *connection, IQVScriptFilterFactory *factory, REFIID riid, void **out);

  LONG SaveMode() const { return saveMode; }
  size_t OpenCount() const { return connections.size(); }
  const std::vector<const WCHAR *> &Connections() const { return connections; }

 private:
  HRESULT Open(const WCHAR *connection, IQVScriptFilterFactory *factory, bool withFilter, REFIID riid, void **out);
  const WCHAR *Pooled(const std::u16string &text);
  std::u16string WordListFolder() const;
  static iExchangeTBX *SourceOf(IUnknown *source);

  std::vector<std::u16string *> pool;  // pooled connection texts, one copy per distinct text
  std::vector<const WCHAR *> connections;  // sorted by code units
  std::vector<IUnknown *> sources;         // parallel, one reference each
  LONG saveMode = 1;
  iPropertyPageDispatch *pageWrapper = nullptr;
};

class iPreparePackTBX : public IPreparePack, public IExchangeDataInfo {
 public:
  explicit iPreparePackTBX(const WCHAR *connection);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *count) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;

 private:
  virtual ~iPreparePackTBX() = default;
  std::atomic<LONG> refcount{1};
  CConnectTBX connection;
};

class iDataSourceFactory : public iExchangeTBX {
 public:
  static constexpr const WCHAR *kMembers =
      u"PropertyPage,Connect,Error,FileName,SortColumn,Options,FilterFactory,SourceLanguage,TargetLanguage";
  iDataSourceFactory(iExchangeTBXPlugIn *plugin, DISPPARAMS *arguments);
  ~iDataSourceFactory() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

 private:
  HRESULT Member(int member, WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT Connect(VARIANT *result);

  iPropertyPageDispatch *pageWrapper = nullptr;
  iExchangeTBXPlugIn *plugin;
  std::u16string error;
  LONG sortColumn = -1;
};
