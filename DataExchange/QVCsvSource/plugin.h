// iExchangeCSVPlugIn: the CSV term source's plug-in object: data sources by connection text,
// one object per distinct text until the close-all command.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include "automation/dispatch.h"
#include "objects/leafnode.h"
#include "objects/unk.h"
#include "windows/textspage.h"

class iPropertyPageDispatch;

// The plug-in identity that projects, profiles and data-source entries store.
QV_DEFINE_GUID(CLSID_QVCsvSource, 0x35FE5F5B, 0xB92F, 0x436E, 0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78);

class iExchangeCSVPlugIn : public bDispatch,
                           public IPlugIn,
                           public IExchangeData,
                           public IPersist,
                           public IExchangeDataFileBased,
                           public IExchangeDataCommand,
                           public vLeafNode,
                           public IObjectCapabilites,
                           public biTextsPage {
 public:
  enum : UINT { kSeparatorList = 202 };
  iExchangeCSVPlugIn();
  ~iExchangeCSVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name", "PropertyPage" (the page's object, kept), "DataSource" (new) ----
  static constexpr const WCHAR *kMembers = u"Name,PropertyPage,DataSource";
  enum Member { kName, kPropertyPage, kDataSource };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // `new`: another plug-in object with its own open sources.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IExchangeData ----
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeDataFileBased ----
  HRESULT GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;

  // ---- INode: a leaf without parent, siblings or children ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // Unlike the other plug-in leaves an exchange plug-in is not walked into: E_NOINTERFACE,
  // the walker is not called.
  HRESULT Walk(INodeWalk *walker) override { return walker ? E_NOINTERFACE : E_POINTER; }
  // ---- IObjectCapabilites: new empty objects of the module ----
  HRESULT CreateObject(IUnknown *outer, REFIID riid, void **out) override;
  HRESULT GetCapabilities(REFIID riid, DWORD wanted, DWORD *capabilities) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  // ---- IExtractIconW: the module icon (the page base hands it out) ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  // ---- the settings page (dialog 103): the separator of new tables, the stored "saveopt" ----
  HRESULT Apply() override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  LONG SaveOption() const { return saveOption; }
  // The separator of new tables: ";" unless the page chose another.
  WCHAR Separator() const { return separator; }

  size_t OpenCount() const { return connections.size(); }

 private:
  const WCHAR *Title() override;
  void CloseAll();
  // The profile's word-list folder; the current directory without host, profile or path.
  std::u16string WordListFolder() const;

  IUnknown *host = nullptr;
  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
  LONG saveOption = 1;     // "saveopt", 0-3
  int separatorChoice = 0;  // 0 semicolon, 1 comma, 2 tab, 3 colon
  WCHAR separator = u';';
  // Sorted by code units; the source of each connection at the same index, one reference each.
  std::vector<std::u16string> connections;
  std::vector<IUnknown *> sources;
};
