// The frame parts handed to the core: the two bases (biFrameObject for the simple parts,
// biFrameObject2 for the parts handed out as views), the status part and the error table
// part with its data adapter (CCDH) and events adapter (CCNH).
#pragma once
#include <interfaces/frame.h>
#include <interfaces/proppage.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include <win32/oleinplace.h>
#include "objects/oleobject.h"
#include "objects/unk.h"

class CStatusBar;

// The table part's own identity: the frame asks for it to reach the part behind view 224.
QV_DEFINE_GUID(IID_iFrameTable, 0x5B0E6C21, 0x7D4A, 0x4F3E, 0x9A, 0x11, 0x3C, 0x62, 0xE8, 0x40, 0xB7, 0x95);

// The view parts' own identity: the frame host asks for it to let a part's window go.
QV_DEFINE_GUID(IID_biFrameObject2, 0x2C4F7A90, 0x5E13, 0x4B6D, 0x8F, 0x27, 0xA1, 0x9C, 0x3E, 0x55, 0xD0, 0x64);

// A part that may be held by one field of its holder (the back-reference): when only that
// field's reference is left, the part lets the holder drop it.
class biFrameObject : public bUnk {
 public:
  explicit biFrameObject(IUnknown **backRef = nullptr) : backRef(backRef) {}
  ~biFrameObject() override;
  ULONG Release() override;
  virtual HRESULT Refresh() { return S_OK; }
  virtual void Detach();
  virtual HRESULT Create() { return E_FAIL; }
  IUnknown **BackReference() const { return backRef; }

 protected:
  IUnknown **backRef;
};

// The base of the parts handed to the core as views: an OLE window with IWindow and
// IOleObject, host-dependent, and a frame object.
class biFrameObject2 : public bUnk,
                       public IOleWindow,
                       public IWindow,
                       public bIOleObject,
                       public IHostDepends,
                       public IFrameObject {
 public:
  biFrameObject2() = default;
  ~biFrameObject2() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IOleWindow (GetWindow is the concrete part's)
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IWindow
  HRESULT Create() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;
  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // IFrameObject (Create is the concrete part's)
  HRESULT Refresh() override { return S_OK; }
  HRESULT Activate() override { return E_FAIL; }
  using IFrameObject::Create;

  virtual HRESULT ForgetWindow() { return S_OK; }
  virtual HRESULT ClosePart() { return E_FAIL; }
  // The window's owner is going: the part lets go of the window and of what it put there.
  virtual void LetWindowGo() { ForgetWindow(); }
  IUnknown *Host() const { return host; }

 protected:
  IUnknown *host = nullptr;
};

// The status part over the frame's status bar: every operation answers E_FAIL once the bar is gone.
class iFrameStatus final : public biFrameObject, public IFrameStatus {
 public:
  explicit iFrameStatus(IUnknown **backRef, CStatusBar *bar = nullptr) : biFrameObject(backRef), bar(bar) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(biFrameObject)
  HRESULT SetPaneText(const WCHAR *pane, const WCHAR *text) override;
  HRESULT SetProgress(DWORD done, DWORD total, const WCHAR *text) override;
  HRESULT SetText(int column, const WCHAR *text) override;
  void Detach() override;

 private:
  CStatusBar *bar;
};

class iFrameTable;

// A table-data source shown as tree-list data.
class CCDH final : public bUnk, public ITreeListDataW, public ITreeListDataDraw {
 public:
  explicit CCDH(ITableDataW *source);
  ~CCDH() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned first, unsigned second, int size[2]) override;
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  HRESULT PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  HRESULT PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  void DropSource();

 private:
  ITableDataW *source;
};

// The tree-list view's events as the core's table notifications.
class CCNH final : public bUnk, public ITreeListEvents {
 public:
  CCNH(ITableDataNotify *sink, iFrameTable *table);
  ~CCNH() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT OnUnselect(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
  HRESULT OnHeaderClick(ITreeListView *view, unsigned column) override;
  HRESULT OnCreated(HWND window) override;
  HRESULT OnDestroyed(HWND) override { return S_OK; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }
  HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }
  void Unhook();

 private:
  ITableDataNotify *sink;
  iFrameTable *table;
};

// The error table part over a tree-list view.
class iFrameTable final : public biFrameObject, public IFrameTable, public IFrameObject, public bIOleObject {
 public:
  // Owning: the part takes over the caller's reference; else it holds none.
  iFrameTable(ITreeListView *view, bool ownsView, IUnknown **backRef = nullptr);
  ~iFrameTable() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return biFrameObject::AddRef(); }
  ULONG Release() override;

  HRESULT SetStyle(DWORD flags) override;
  HRESULT GetStyle(DWORD *flags) override;
  HRESULT SetData(IUnknown *data) override;
  HRESULT SetEvents(IUnknown *events) override;
  HRESULT GetSelection(LONG *row, LONG *column) override;
  HRESULT SetSelection(LONG row, LONG column) override;
  HRESULT SetFont(const LOGFONTW *font) override;

  HRESULT Refresh() override;
  using biFrameObject::Create;
  HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  HRESULT Activate() override;
  HRESULT DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) override;
  void Detach() override;

  HFONT Font() const { return font; }
  ITreeListView *View() const { return view; }
  // The rows of the data shown; -1 without data.
  int RowCount();

 private:
  void Unhook();
  HWND ViewWindow();

  bool ownsView;
  ITreeListView *view;
  HFONT font = nullptr;
  CCDH *data = nullptr;
  CCNH *events = nullptr;
  // A source handed in as tree-list data, kept so that a refresh can hand it again.
  ITreeListDataW *treeData = nullptr;
};
