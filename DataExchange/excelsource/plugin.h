// iExchangeXLSPlugIn: the Excel term source's plug-in object: one source per connection text,
// kept until the plug-in goes, and the save choice handed to every open source.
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
QV_DEFINE_GUID(CLSID_QVXlsSource, 0x566A24F6, 0x7EBA, 0x4353, 0xA4, 0x1D, 0xB3, 0x3B, 0x30, 0x14, 0x53, 0x0C);

class iExchangeXLSPlugIn : public bDispatch,
                           public IPlugIn,
                           public vLeafNode,
                           public IExchangeData,
                           public IPersist,
                           public IExchangeDataFileBased,
                           public biTextsPage {
 public:
  // The "Save data" buttons: all automatic, never, ask for every, ask for all.
  enum : UINT { kSaveFirst = 102, kSaveLast = 105 };
  iExchangeXLSPlugIn();
  ~iExchangeXLSPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: "Name" ("ExchangeXLS"), "PropertyPage" (the page's object, kept),
  // "DataSource" (a new scriptable source of this plug-in) ----
  static constexpr const WCHAR *kMembers = u"Name,PropertyPage,DataSource";
  enum Member { kName, kPropertyPage, kDataSource };
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // `new`: another plug-in object with its own open sources.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too): the language from the host's profile ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: a leaf without parent, siblings or children ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // Unlike the other plug-in leaves an exchange plug-in is not walked into: E_NOINTERFACE,
  // the walker is not called.
  HRESULT Walk(INodeWalk *walker) override { return walker ? E_NOINTERFACE : E_POINTER; }
  // ---- IExchangeData ----
  // An open source of an equal text answers; else a new source loads the text. A workbook
  // that is not there is an error (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) and no source
  // is kept; one that is there but does not load is kept and never written.
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  // The file dialog in the word-list folder; S_FALSE for cancel or the current connection.
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeDataFileBased: "xls" (0), "xlsx" (1); the type name ----
  HRESULT GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // ---- IExtractIconW: the module icon (the page base hands it out) ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }

  // ---- the settings page (dialog 101): "saveopt", shown and not changed by the user ----
  // "saveopt" from the settings (1 when missing), handed to every open source.
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  // The buttons are disabled; the one of the choice is checked.
  void FillControls(HWND window) override;
  // A checked button sets the choice.
  void ReadControls(HWND window) override;

  LONG SaveOption() const { return saveOption; }
  void SetSaveOption(LONG option);
  size_t OpenCount() const { return connections.size(); }

 private:
  const WCHAR *Title() override;
  void CloseAll();
  std::u16string WordListFolder() const;

  iPropertyPageDispatch *pageDispatch = nullptr;  // made on the first read, one reference
  LONG saveOption = 1;  // "saveopt", 0-3
  // Sorted by code units; the source of each connection at the same index, one reference each.
  std::vector<std::u16string> connections;
  std::vector<IUnknown *> sources;
};
