// iExchangeMySQLPlugIn: the MySQL module's plug-in object. It turns connection texts into result
// objects that it keeps by text, lets the user choose a connection on its page and offers
// scripts a data source. Without the client library it still loads, but no source opens.
#pragma once
#include <map>
#include <string>

#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>

#include "automation/dispatch.h"
#include "windows/textspage.h"

QV_DEFINE_GUID(CLSID_QVMysqlSource, 0xF3027495, 0xF22C, 0x4674, 0xA2, 0x19, 0x81, 0xB7, 0x65, 0xD1, 0xA5, 0x50);

class iExchangeMySQL;
class iPropertyPageDispatch;

class iExchangeMySQLPlugIn final : public bDispatch,
                                   public IPlugIn,
                                   public INode,
                                   public IExchangeData,
                                   public IPersist,
                                   public biTextsPage {
 public:
  iExchangeMySQLPlugIn();
  ~iExchangeMySQLPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name", "PropertyPage" (the settings page's scripting object, made once and
  // kept), "DataSource" (a new scripting data source; the missing client library raises) ----
  static constexpr const WCHAR *kMembers = u"Name,PropertyPage,DataSource";
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // A text argument names the client library to load when none is (only from the program's
  // folders or the system's library).
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: a node alone ----
  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override;
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override;
  HRESULT GetFirstChild(INode **node) override;
  HRESULT RemoveNext(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveChildren(INode **) override { return E_NOTIMPL; }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOINTERFACE; }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeData ----
  // IExchangeDataInfo: a new connection object on the text, neither opened nor cached. Else the
  // result object kept for the text, or a new one opened on it (E_NOINTERFACE when that fails;
  // nothing is kept then). A text without a password is opened with the one the user gave for
  // its host and user on the connection page.
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  // The connection page, modal over the owner: the new text (without the password) on "OK",
  // E_FAIL when cancelled.
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;

  // ---- IExtractIconW: the module icon; no file location ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT sizes) override;
  // ---- the settings page (dialog 101): no settings; "saveopt" kept as it was read ----
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

  size_t CachedSources() const { return sources.size(); }
  LONG SaveOption() const { return saveOption; }

 private:
  const WCHAR *Title() override;

  std::map<std::u16string, iExchangeMySQL *> sources;  // by connection text; one reference each
  LONG saveOption = 1;
  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
};
