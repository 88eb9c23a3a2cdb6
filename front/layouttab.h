// The tab layout: the centre pane of the client area, a tab control over either its split
// view (filled with the selected tab's arrangement) or a view object bound to the tab.
#pragma once
#include <vector>
#include <interfaces/edithost.h>
#include <interfaces/frame.h>
#include "splitobject.h"
#include "tabcontainer.h"
#include "toolkit/font.h"

// The tab layout's own identity (its ITabControl part), for the frame host that made it.
// The class the tab layout's window names when asked which object stands behind it.
QV_DEFINE_GUID(CLSID_iLayoutTab, 0x7D41B6E2, 0x0C95, 0x4A37, 0x9E, 0x58, 0x21, 0xF3, 0x6B, 0x8C, 0xD4, 0x0A);
QV_DEFINE_GUID(IID_iLayoutTab, 0x2E7A9C40, 0x51B3, 0x4C8D, 0x8F, 0x26, 0x0B, 0x9D, 0x44, 0x13, 0x6A, 0xE2);

class iLayoutTab final : public tbSplitChild<bWnd>,
                         public vFontChangeNotify,
                         public IWindowUI,
                         public ITabControl,
                         public IFrameObject,
                         public IPersist {
 public:
  iLayoutTab();
  ~iLayoutTab() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ITabControl
  HRESULT RemoveAll() override;
  HRESULT BeginUpdate() override;
  HRESULT EndUpdate() override;
  HRESULT SetTab(const TAB_ITEM *item) override;
  HRESULT AddTab(const TAB_ITEM *item) override;
  HRESULT RemoveTab(UINT id) override;
  HRESULT SetTabHidden(UINT id, DWORD state) override;
  HRESULT IsTabHidden(UINT id, int *hidden) override;
  HRESULT SetView(UINT id, IUnknown *view) override;
  HRESULT Reserved(UINT id, IUnknown **view) override;
  HRESULT SelectTab(UINT id) override;
  // IWindowUI
  HRESULT Update(DWORD flags, IUnknown *window) override;
  // IFrameObject
  HRESULT Refresh() override;
  HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  HRESULT Activate() override { return S_OK; }
  // IPersist: the class the object-information query names.
  HRESULT GetClassID(CLSID *clsid) override;
  using bSplitChild::Create;
  // IWindow, IHostDepends
  HRESULT GetWindow(HWND *window) override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT CreateChild(IUnknown *parent, HWND parentWindow, const RECT *rect) override;

  // The font's links.
  void OnFontChanged(iFont *font, HFONT hfont) override;
  void OnColorChanged(iFont *, COLORREF) override {}

  // ---- handlers ----
  void WmCreate(WPARAM *wParam, LPARAM *lParam);
  void WmDestroy(WPARAM *wParam, LPARAM *lParam);
  void WmWindowPosChanged(WPARAM *wParam, LPARAM *lParam);
  void WmEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void WmPrintClient(WPARAM *wParam, LPARAM *lParam);
  void WmObjectInfo(WPARAM *wParam, LPARAM *lParam);
  void OnNotify(WPARAM *wParam, LPARAM *lParam) override;

  iSplitView *SplitView() const { return splitView; }
  HWND TabControl() const { return tabControl; }
  const CTabContainer &Tabs() const { return tabs; }
  IUnknown *ActiveView() const { return activeView; }
  bool Updating() const { return (updateFlags & 2) != 0; }
  iFont *TabFont() const { return font; }
  void LayOut();

 private:
  struct ViewItem {
    uint64_t id;
    IUnknown *object;
  };
  RECT TabRect();
  RECT PageRect();
  void Push();
  void ActivateView(IUnknown *object);
  void TellHostWindow(IUnknown *object);
  void TellViewHost(UINT id);
  ViewItem *FindView(uint64_t id);

  iSplitView *splitView = nullptr;
  iFont *font = nullptr;
  IUnknown *activeView = nullptr;
  std::vector<ViewItem> views;
  CTabContainer tabs;
  HWND tabControl = nullptr;
  DWORD updateFlags = 0;
  double scale = 1.0;
  COLORREF background = 0x858280;
  int inner[4] = {0, 4, 0, 0};
  int outer[4] = {4, 4, 4, 4};

  static MessageMap map_;
  static MessageMapEntry entries_[6];
};
