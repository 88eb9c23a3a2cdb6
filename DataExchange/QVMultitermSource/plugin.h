// iQVMultitermSourcePlugin: the MultiTerm module's plug-in object. It reads termbases through
// the MDB module, which it finds among the host's shared-data plug-ins and keeps as its
// database provider; it hands out one source object per exact connection text.
// iDataSourceFactory: the scripting data object of one connection.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>

#include "automation/dispatch.h"
#include "windows/cmdui.h"
#include "windows/textspage.h"

class iMultitermSource;
class iPropertyPageDispatch;
class bMultiLangModule;

enum : UINT {
  IDS_MT_PAGE_TITLE = 101,   // "MultiTerm termbank"
  IDS_MT_FILE_FILTER = 103,  // the file-open dialog's filter
  IDD_MT_PAGE = 101,         // the settings page
  IDC_MT_SQL = 101,          // its statement edit control
};
bMultiLangModule &MultitermTexts();
const WCHAR *MultitermText(UINT number);

// The source objects of a plug-in by exact connection text (case-sensitive, whole text).
class CDataObjectCache {
 public:
  CDataObjectCache() = default;
  CDataObjectCache(const CDataObjectCache &) = delete;
  CDataObjectCache &operator=(const CDataObjectCache &) = delete;
  ~CDataObjectCache() { Clear(); }
  int Find(const WCHAR *text) const;
  IUnknown *Get(const WCHAR *text) const;
  void Set(int index, IUnknown *object);
  void Add(IUnknown *object, const WCHAR *text);
  void Clear();
  int Count() const { return int(items.size()); }

 private:
  std::vector<std::pair<IUnknown *, std::u16string>> items;
};

class iQVMultitermSourcePlugin final : public bDispatch, public IPlugIn, public IPersist, public IExchangeData,
                                       public biTextsPage, public vUIwnd {
 public:
  explicit iQVMultitermSourcePlugin(IExchangeData *provider = nullptr);
  ~iQVMultitermSourcePlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeData ----
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IExtractIconW: no icon of its own ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  // ---- the settings page: nothing kept; filling and reading refresh the command states ----
  void OnInitDialog() override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override { UpdateCmdUI(window, CMDUI_WRITE); }
  void ReadControls(HWND window) override { UpdateCmdUI(window, 0); }

  // ---- scripting: "PropertyPage,DataObject,DataBaseProvider" ----
  static constexpr const WCHAR *kMembers = u"PropertyPage,DataObject,DataBaseProvider";
  enum Member { kPropertyPage, kDataObject, kDataBaseProvider };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  IExchangeData *Provider() const { return provider; }
  IUnknown *HostObject() const { return Host(); }
  int CachedSources() const { return cache.Count(); }

 private:
  const WCHAR *Title() override;
  void SetProvider(IExchangeData *next);

  IExchangeData *provider = nullptr;
  IExchangeDataInfo *infoSource = nullptr;
  iPropertyPageDispatch *pageScript = nullptr;  // the page's scripting object, made on first use
  CDataObjectCache cache;
};

class iDataSourceFactory final : public bDispatch {
 public:
  // The source object is made from {provider, empty text, host}; the text becomes its connection.
  iDataSourceFactory(iQVMultitermSourcePlugin *plugin, const WCHAR *connection);
  // Bound to the plug-in, its source made as a copy of the given one.
  iDataSourceFactory(iQVMultitermSourcePlugin *plugin, iMultitermSource &copied);
  ~iDataSourceFactory() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  static constexpr const WCHAR *kMembers =
      u"PropertyPage,Connect,User,Password,DataBase,Error,ErrorTable,Edit,SourceLanguage,TargetLanguage,BigTable,"
      u"FilterFactory";
  enum Member {
    kPropertyPage, kConnect, kUser, kPassword, kDataBase, kError, kErrorTable, kEdit, kSourceLanguage,
    kTargetLanguage, kBigTable, kFilterFactory
  };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

 private:
  HRESULT BigTable(DISPPARAMS *params, VARIANT *result);
  HRESULT FilterFactoryMember(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT TextPart(const WCHAR *name, bool reportMismatch, WORD flags, DISPPARAMS *params, VARIANT *result);

  iQVMultitermSourcePlugin *plugin;
  iMultitermSource *source;
  IPropertyPage *page = nullptr;                // the source's page, asked for on first use
  iPropertyPageDispatch *pageScript = nullptr;  // its scripting object
};

// {E23999ED-C7A5-48CA-9834-C63D52F99CA7}: the module's identity.
QV_DEFINE_GUID(CLSID_QVMultitermSource, 0xE23999ED, 0xC7A5, 0x48CA, 0x98, 0x34, 0xC6, 0x3D, 0x52, 0xF9, 0x9C, 0xA7);
