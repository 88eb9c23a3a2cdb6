// iQVComReportExtended: the extended report items: one row per error identifier that the
// installed plug-ins declare, under one row per plug-in and per check category, each with
// an optional weight and type that the rows below inherit. Stored as the page values
// "weights" and "table"; read by the report summary through IReportExchangeAdvanced.
#pragma once
#include <string>
#include <vector>
#include <interfaces/report.h>
#include "interfaces/drawframe.h"
#include "interfaces/treelist.h"
#include "objects/node.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class CReportExchange;

QV_DEFINE_GUID(CLSID_QVComReportExtended, 0xF6379EE9, 0x5A64, 0x4A7D, 0x8F, 0xBB, 0x34, 0x30, 0x58, 0xB6, 0x4D, 0x28);

struct WEIGHT_ITEM {
  LONG parent;  // -1 for none
  DWORD level;  // 0 category, 1 plug-in, 3 error identifier
  GUID plugIn;
  const WCHAR *id;
  const WCHAR *name;
  const WCHAR *message;
  DWORD flags;  // WITEM_*
  LONG weight;  // -1 inherits
  LONG type;    // 0 inherits, 1 warning, 2 error
};
enum : DWORD { WITEM_DECLARED = 0x1, WITEM_ACTIVE = 0x2, WITEM_FROMACTIVE = 0x4 };

class iQVComReportExtended;

// The extended items as the data of a tree-list view: a sub-object of the items object,
// counted with it.
class iExtendedData final : public ITreeListDataW {
 public:
  explicit iExtendedData(iQVComReportExtended *owner) : owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned item, unsigned *parent) override;
  HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) override;
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return S_FALSE; }
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

 private:
  iQVComReportExtended *owner;
  std::u16string text;  // the last text handed out
};

// The event sink of the views showing the extended items; it outlives the items object
// only as an empty shell (its events then fail).
class tiTLE final : public bUnk, public ITreeListEvents {
 public:
  explicit tiTLE(iQVComReportExtended *owner) : owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  void Detach() { owner = nullptr; }

  HRESULT OnUnselect(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectItem(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override { return E_NOTIMPL; }
  // The double-clicks and the right click of the weight and type cells.
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return owner ? S_FALSE : E_FAIL; }
  HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
  HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
  HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }

 private:
  iQVComReportExtended *owner;
};

class iQVComReportExtended : public bUnk,
                             public biPropertyPage,
                             public biNode,
                             public biOptional,
                             public IPersist,
                             public IPropertyValidateStore,
                             public IReportExchangeAdvanced {
 public:
  static constexpr int kExpandStateRoom = 256;

  iQVComReportExtended();
  ~iQVComReportExtended() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IHostDepends: a new host rebuilds the table ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IPropertyValidateStore ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  // ---- IReportExchangeAdvanced ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, REPORT_ITEM *item) override;
  HRESULT FindItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) override;

  // ---- the page base: dialog 301, the table in a tree-list view ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // ---- the views ----
  enum : UINT { kInherit = 201, kWarning = 202, kError = 203, kNextType = 204, kViewId = 101, kTypeMenu = 101 };
  enum : unsigned { kColumnId = 0, kColumnName, kColumnMessage, kColumnWeight, kColumnType, kColumnCount };
  // 1 the whole table (five columns), 0 the category and plug-in rows (name and weight).
  void SetViewMode(int full) { fullView = full != 0; }
  // The plug-in view's third column, the identifier (for advanced users).
  void SetIdColumn(bool on) { idColumn = on; }
  bool FullView() const { return fullView; }
  // The view shown the items (null: none); the old one gets no data.
  void AttachView(ITreeListView *view);
  ITreeListView *AttachedView() const { return attached; }
  ITreeListView *OwnView() const { return ownView; }
  ITreeListDataW *Data() { return &data; }
  ITreeListEvents *Events() { return events; }
  // Visible items of the current mode, and the table row behind one.
  unsigned ItemCount() const;
  LONG RowOfItem(unsigned item) const;
  // The data column behind a view column of the current mode; -1 for none.
  int DataColumn(unsigned column) const;
  // The mouse on a cell of the weight or type column; true when it was used.
  bool CellMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item);
  // The type commands on the selected row: 201 inherit, 202 warning, 203 error, 204 next.
  void TypeCommand(UINT command);
  void OnTypeCommand(WPARAM *wParam, LPARAM *lParam);
  void TypeCommandState(WPARAM *wParam, LPARAM *lParam);
  // The row selected in the own view; -1 for none.
  LONG SelectedRow() const;
  // A new type of a row, told to the views.
  void ChangeRow(LONG row, LONG weight, LONG type);
  // Creates a tree-list view as the host offers it (its class factory, else QVWidgets).
  static ITreeListView *CreateView(IUnknown *host);
  // Where the type menu opens (the cursor); tests choose the command instead.
  virtual UINT TrackTypeMenu(HWND owner);

  // ---- for the common page and tests ----
  void Rebuild();
  UINT RowCount() const { return static_cast<UINT>(rows.size()); }
  const WEIGHT_ITEM &Row(UINT i) const { return rows[i]; }
  // Own weight and type of a row (edits of the weights grid).
  void SetRowWeight(UINT i, LONG weight);
  void SetRowType(UINT i, LONG type);
  LONG EffectiveWeight(UINT i) const;
  LONG EffectiveType(UINT i) const;
  // The plug-in rows' effective weights into the settings' weight rows.
  void CopyPlugInWeights(CReportExchange &settings) const;
  const std::vector<BYTE> &ExpandState() const { return expandState; }
  void SetExpandState(const BYTE *bytes, UINT count);

 private:
  void AddCandidates(IUnknown *plugIn, bool active);
  void CollectPlugIns(IEnumShareData *plugIns);
  void RebuildIndex();
  HRESULT FillItem(UINT row, REPORT_ITEM *item) const;
  // The first row with exactly the identifier (and the plug-in when given); -1 for none.
  LONG FindExact(const WCHAR *id, const GUID *plugIn) const;
  void LoadRows(IQVXmlDocument *document, IQVXmlNode *node);
  void SaveRows(IQVXmlDocument *document, IQVXmlNode *node) const;

  std::vector<WEIGHT_ITEM> rows;
  std::vector<UINT> byId;        // row numbers by identifier, then row number
  std::vector<UINT> byPlugInId;  // by plug-in, identifier, row number
  std::vector<UINT> plugInRows;  // the category and plug-in rows (the plug-in view)
  tStrPool<WCHAR> pool;
  std::vector<BYTE> expandState;  // 32-bit 100, then at most 256 bytes of the view's state
  bool fullView = true;
  bool idColumn = false;
  iExtendedData data{this};
  tiTLE *events = nullptr;
  ITreeListView *attached = nullptr;
  ITreeListView *ownView = nullptr;
  IDrawFrame *ownFrame = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[9];
};
