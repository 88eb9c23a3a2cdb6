// iExchangeTBX: one TBX term source (its connection, the document read once per path, the
// term table built from it, the records and search results over the table, values and
// commands, and its connection page); iRecordTBX and iRecordSetTBX, its records and search
// results; iRecordSetTBXtree, the records of one language with their descriptive fields.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "automation/dispatch.h"
#include "grid/tableview.h"
#include "connect.h"
#include "datatable.h"
#include "objects/hostdepends.h"
#include "objects/recordlist.h"
#include "objects/sourcenode.h"
#include "objects/strpool.h"
#include "properties.h"
#include "walk.h"
#include "windows/proppage.h"

class iExchangeTBXDataEdit;

// The source object's own identity: answered with the object itself (no interface).
QV_DEFINE_GUID(IID_TbxExchangeIdentity, 0xEA2DF023, 0x1D9E, 0x4DA0, 0xA3, 0xDD, 0x9C, 0xA1, 0x71, 0xD9, 0xAA, 0x16);
// The plug-in's notice of a source's loaded connection.
QV_DEFINE_GUID(IID_IDataSourceNotify, 0xC00B2DBE, 0xA3A5, 0x49AA, 0x86, 0xF7, 0x8F, 0xC8, 0xEC, 0x42, 0x2E, 0x7D);
struct IDataSourceNotify : IUnknown {
  virtual HRESULT ConnectionChanged(IUnknown *source, const WCHAR *text, ULONG length) = 0;
};
// A record's own identity.
QV_DEFINE_GUID(IID_TbxRecordIdentity, 0x71CAD977, 0x0F03, 0x4A58, 0xA9, 0x02, 0xE5, 0x91, 0xED, 0xA6, 0x52, 0xD5);

// The answer of SetConnection and Execute(1) for a file that does not exist. Positive, so
// FAILED() does not see it: callers compare with S_OK.
constexpr HRESULT TBX_FILE_MISSING = 2;

class iRecordTBX : public bUnk, public IRecordQV {
 public:
  // Bound to the table (referenced) at the row; row -1 holds no values.
  iRecordTBX(iDataTable *table, int row);
  ~iRecordTBX() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  void Bind(iDataTable *table, int row);
  // Drops the table and the values: every field then answers E_INVALIDARG.
  void Empty() { Bind(nullptr, -1); }
  LONG References() const { return refcount.load(); }
  int Row() const { return row; }

 private:
  std::vector<const WCHAR *> values;
  iDataTable *table = nullptr;
  int row = -1;
};

// The rows a search found, in sort order.
class iRecordSetTBX : public bUnk, public vRecordList {
 public:
  iRecordSetTBX(iDataTable *table, std::vector<int> rows);
  ~iRecordSetTBX() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

 private:
  iDataTable *table;
  iRecordTBX *current = nullptr;
  ULONG position = 0;
  std::vector<int> rows;
};

class iRecordTBXtree : public IRecordQV {
 public:
  virtual ~iRecordTBXtree() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

  std::atomic<LONG> refcount{1};
  std::vector<const WCHAR *> names, values;
  ULONG fields = 0;
};

// One record per langSet of the language, its fields the language's descriptive field types.
class iRecordSetTBXtree : public IRecordSetQV, public vTableView, public bWalkTBX {
 public:
  iRecordSetTBXtree(IQVXmlDocument *document, const WCHAR *language);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++count); }
  ULONG Release() override;

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;
  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int, int, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  // ---- the walk ----
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;

 private:
  ~iRecordSetTBXtree() override;
  HRESULT ReadRecord(ULONG index);
  int FieldIndex(const std::u16string &type);

  std::atomic<LONG> count{1};
  std::u16string language;
  iRecordTBXtree *current = nullptr;
  std::vector<IQVXmlNode *> records;
  ULONG position = 0;
  LONG loaded = -1;
  std::vector<const WCHAR *> names;
  std::vector<const WCHAR *> values;
  tStrPool<WCHAR> pool;
  bool single = false;
  std::u16string scratch;
};

class iExchangeTBX : public bDispatch,
                     public IRecordSetQV,
                     public IPreparePack,
                     public IExchangeDataInfo,
                     public vTableView,
                     public IExchangeDataCommand,
                     public IQVScriptFilterNotify,
                     public vSourceNode,
                     public ITbxExchange,
                     public biPropertyPage {
 public:
  static constexpr const WCHAR *kMembers = u"Edit,SourceLanguage,TargetLanguage";
  enum : DWORD { kLoaded = 2, kSourceExtra = 4, kTargetExtra = 8 };
  explicit iExchangeTBX(IQVScriptFilterFactory *factory = nullptr);
  ~iExchangeTBX() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IRecordSetQV: the term table's rows ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                     IRecordSetQV **records) override;
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *record) override;
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **) override { return E_NOTIMPL; }

  // ---- IPreparePack ----
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *count) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;

  // ---- IExchangeDataInfo ----
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int, int, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;

  // ---- IQVScriptFilterNotify ----
  HRESULT FilterChanged(REFGUID kind) override;

  // ---- INode: the filter factory's node follows the source ----
  HRESULT GetNext(INode **node) override;

  // ---- ITbxExchange (the term properties) ----
  IQVXmlDocument *Document() override;
  const WCHAR *SourceLanguage() override { return edited.SourceLanguage().c_str(); }
  const WCHAR *TargetLanguage() override { return edited.TargetLanguage().c_str(); }

  // ---- IHostDepends: the external filter for the script filter, else the page's ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- IPropertyValidate ----
  HRESULT Validate() override;

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- the connection page (dialog 201) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  HRESULT Apply() override;

  // ---- the page's control events ----
  void OnFileEdit(WPARAM *wParam, LPARAM *lParam);
  void OnChooseFile(WPARAM *wParam, LPARAM *lParam);
  void OnExtraField(WPARAM *wParam, LPARAM *lParam);
  void OnLanguage(WPARAM *wParam, LPARAM *lParam);
  void OnFieldType(WPARAM *wParam, LPARAM *lParam);
  void OnDropFiles(WPARAM *wParam, LPARAM *lParam);

  // ---- operations of the module ----
  HRESULT Load(const CConnectTBX &connection);
  HRESULT LoadDocument(const WCHAR *path);
  // The held document (loaded from the edited file part when none is held), referenced.
  HRESULT GetDocument(IQVXmlDocument **document);
  // Writes the document over the file it was read from, through a temporary file in its folder.
  HRESULT SaveDocument(IQVXmlDocument *document);
  void SetFilterFactory(IQVScriptFilterFactory *factory, bool push);
  HRESULT EnsureFilterFactory();
  void PullExpressions();
  void SortByColumn(int column);
  void RefreshControls();

  // A side's language (0 source, 1 target): the name given through the values, else the
  // edited connection's; and the locale identifier given for it (0 for none).
  std::u16string SideLanguage(int side) const;
  LCID SideLocale(int side) const { return side == 0 ? sourceDescriptor.locale : targetDescriptor.locale; }

  void SetSaveMode(LONG mode) { saveMode = mode; }
  LONG SaveMode() const { return saveMode; }
  // The plug-in's IHostDepends (no reference) or null.
  void SetHostLink(IHostDepends *link) { hostLink = link; }
  IQVScriptFilterFactory *FilterFactory() const { return factory; }
  const CConnectTBX &Edited() const { return edited; }
  CConnectTBX &EditedConnection() { return edited; }
  const CConnectTBX &Loaded() const { return loaded; }
  DWORD Flags() const { return flags; }
  iDataTable *Table() const { return table; }
  int SortColumn() const { return sortColumn; }
  const std::u16string &DocumentPath() const { return documentPath; }

 protected:
  void DropTable();
  void NotifyConnection();
  void RecomputeExtras();
  void PushExpressions();
  void ApplyConnection(const CConnectTBX &connection);
  HRESULT Invoke(int member, WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT GetTextValue(const std::u16string &text, void *buffer, ULONG *size);
  int LoadedColumn(const std::u16string &language);

  LONG saveMode = 1;
  IHostDepends *hostLink = nullptr;
  CHostConn::iHostConnector *connector = nullptr;
  CConnectTBX edited, loaded;
  DWORD flags = 0;
  IQVXmlDocument *document = nullptr;
  std::u16string documentPath;
  iDataTable *table = nullptr;
  IQVScriptFilterFactory *factory = nullptr;
  std::vector<int> sortOrder;
  int sortColumn = -1;
  std::vector<const WCHAR *> languages;
  ULONG position = 0;
  iRecordTBX *current = nullptr;
  iExchangeTBXDataEdit *editPage = nullptr;  // object 1, made on first request
  struct LANGUAGE_DESCRIPTOR {
    std::u16string name;
    LCID locale = 0;
  } sourceDescriptor, targetDescriptor;
  bool alive = false;

 private:
  // Fills a combo box with the texts, selecting the one equal to `selection` (when not empty).
  void FillCombo(int id, const std::vector<const WCHAR *> &texts, const std::u16string &selection);
  std::vector<const WCHAR *> FieldTypes(const std::u16string &language) const;
  std::u16string ComboSelection(int id) const;
  static MessageMap map_;
  static MessageMapEntry entries_[9];
};
