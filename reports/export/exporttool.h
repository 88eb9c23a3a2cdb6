// iQVDataExport: the data export tool. It writes the segments of the current project as a
// table through the table-save object of an installed data-exchange module, run from its
// command or by scripts ("DoExport", "SavePath", "FileName", "Column").
#pragma once
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <interfaces/tools.h>
#include "automation/dispatch.h"
#include "exportrun.h"
#include "objects/arr.h"
#include "objects/guid.h"
#include "objects/strpool.h"
#include <string>
#include "windows/blind.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVDataExport, 0xD391025D, 0x04B4, 0x4174, 0xB7, 0x30, 0xCB, 0x08, 0x13, 0x39, 0xEB, 0x68);
// The class the module registers.
QV_DEFINE_GUID(CLSID_QVDataExportModule, 0x7272926B, 0x3102, 0x4D97, 0x8A, 0x4F, 0xAA, 0x92, 0x7B, 0xD3, 0xC5, 0xF4);

// A numbered collection behind a scriptable array object (reached only within the module,
// never through QueryInterface).
struct IItemArray : IUnknown {
  // S_OK for an index a script may address; E_INVALIDARG for a nonzero flag.
  virtual HRESULT CheckIndex(DWORD flag, ULONG index) = 0;
  virtual HRESULT GetCount(DWORD flag, ULONG *count) = 0;
  // A new object of the item as an IDispatch value.
  virtual HRESULT GetItem(DWORD flag, ULONG index, VARIANT *out) = 0;
};

class iItemArray;

class iQVDataExport : public bDispatch,
                      public IPlugIn,
                      public IToolPlugin,
                      public IPersist,
                      public IPropertyValidateStore,
                      public IPropertyPageSite,
                      public ICommandStateHandler2,
                      public IItemArray,
                      public biPropertyPage {
 public:
  enum Member : DISPID { kDoExport = 3, kSavePath = 4, kFileName = 5, kColumn = 6 };
  static const WCHAR kMemberList[];

  iQVDataExport();
  ~iQVDataExport() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IDispatchEx ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IToolPlugin ----
  HRESULT GetCapability(DWORD query, DWORD *value) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPropertyValidateStore ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  // ---- IPropertyPageSite (of the embedded exchange page) ----
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *msg) override { return biPropertyPage::TranslateAccelerator(msg); }
  // ---- ICommandStateHandler2 ----
  HRESULT HandleCommand(UINT command, ICommandState2 *state) override;
  // ---- IItemArray: the column definitions ----
  HRESULT CheckIndex(DWORD flag, ULONG index) override;
  HRESULT GetCount(DWORD flag, ULONG *count) override;
  HRESULT GetItem(DWORD flag, ULONG index, VARIANT *out) override;
  // ---- IExtractIconW (the page base's) ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- the page base: dialog 100, the chosen module's page embedded below ----
  enum : UINT { kModules = 101, kPlaceholder = 102, kTarget = 103, kBrowse = 104 };
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // The exchange modules into list 101, the active one selected.
  void FillModuleList();
  // Embeds the page of the module with the identifier (closing the one shown); E_FAIL
  // without a page window, S_FALSE when the module offers no page.
  HRESULT OpenEmbeddedPage(REFGUID clsid);
  void CloseEmbeddedPage();
  void OnModuleChosen(WPARAM *wParam, LPARAM *lParam);
  void OnBrowse(WPARAM *wParam, LPARAM *lParam);
  virtual bool PickFolder(HWND owner, std::u16string &folder);
  IPropertyPage *EmbeddedPage() const { return embedded; }
  const tArr<GUID> &ListedModules() const { return moduleIds; }

  // The run: E_FAIL when no installed exchange module has the active identifier,
  // E_NOINTERFACE when the module offers no table-save object or the host no project run;
  // otherwise the answer of the module's save (S_OK only when it wrote the table). owner:
  // an object whose IWindow owns the module's dialogs, or none.
  HRESULT ExportProject(IUnknown *owner);

  // ---- values ----
  const GUID &ActiveModule() const { return active; }
  void SetActiveModule(const GUID &clsid) { active = clsid; }
  const WCHAR *TargetPath() const { return targetPath.Text(); }
  const WCHAR *FileName() const { return fileName.Text(); }
  void SetTargetPath(const WCHAR *text) { targetPath.WriteText(0, text ? text : u"", -1); }
  void SetFileName(const WCHAR *text) { fileName.WriteText(0, text ? text : u"", -1); }
  UINT ColumnCount() const { return columns.Count(); }
  const _COLUMN_DEF &Column(UINT index) const { return columns[index]; }

  // The column items' access: the definition at index, appended (unset) up to it first.
  _COLUMN_DEF &DefineColumn(ULONG index);
  void SetColumnTitle(ULONG index, const WCHAR *title);

 private:
  HRESULT FindExchangeModule(IExchangeData **out);
  HRESULT MemberText(String &text, WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT MemberDoExport(DISPPARAMS *params, VARIANT *result);
  HRESULT MemberColumn(VARIANT *result);

  GUID active = GUID_NULL;
  String targetPath, fileName;
  tArr<GUID> moduleIds;
  CBlind *panels = nullptr;
  IPropertyPage *embedded = nullptr;
  int embeddedPanel = -1;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
  tStrPool<WCHAR> titles;
  tArr<_COLUMN_DEF> columns;
  iItemArray *collection = nullptr;
};

// One column as a scriptable object: "Title" and "Index".
class iColumnItem : public bDispatch {
 public:
  enum Member : DISPID { kTitle = 3, kIndex = 4 };
  iColumnItem(iQVDataExport *owner, ULONG index);
  ~iColumnItem() override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  iQVDataExport *owner;  // counted
  ULONG index;
};

// The scriptable collection of an IItemArray: "length" and numbered items (DISPID n + 26).
class iItemArray : public bDispatch {
 public:
  static constexpr DISPID kLength = 3;
  static constexpr DISPID kFirstItem = 26;
  explicit iItemArray(IItemArray *owner) : owner(owner) {}
  // The owner is gone: every later call fails with "parent object lost".
  void Detach() { owner = nullptr; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  IItemArray *owner;  // not counted
  ULONG start = 0;
};
