// The split view object: a scriptable, OLE-embeddable split-view window whose panes are the
// host's views by pane id (ISplitView), with its bases (bSplitChild, tbSplitChild), its pane
// items (iSplitItem) and the visitor that applies an OLE verb to every pane's view.
#pragma once
#include <interfaces/drawframe.h>
#include <interfaces/edithost.h>
#include <interfaces/frame.h>
#include <interfaces/proppage.h>
#include <win32/oleinplace.h>
#include "automation/dispatch.h"
#include "objects/oleobject.h"
#include "objects/unk.h"
#include "windows/splitview.h"
#include "windows/wnd.h"

// A window that lives as a child of a split view or tab layout: scriptable, an OLE window
// and host-dependent. QueryInterface, AddRef and Release of every part lead to bDispatch.
class bSplitChild : public bDispatch, public IOleWindow, public IWindow, public bIOleObject, public IHostDepends {
 public:
  bSplitChild() = default;
  ~bSplitChild() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // IOleWindow, IWindow
  HRESULT GetWindow(HWND *window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT Create() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;
  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // Makes the window (parent: the window given, else the parent object's window).
  virtual HRESULT CreateChild(IUnknown *parent, HWND parentWindow, const RECT *rect) = 0;
  virtual HWND ChildWindow() const = 0;
  IUnknown *Host() const { return host; }

 protected:
  IUnknown *host = nullptr;
};

template <class W>
class tbSplitChild : public bSplitChild, public W {
 public:
  HWND ChildWindow() const override { return W::GetHwnd(); }
};

class iSplitItem final : public ISplitItem {
 public:
  explicit iSplitItem(UINT id) : id(id) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override;
  UINT PaneId() const { return id; }
  void SetPaneId(UINT value) { id = value; }
  LONG Refs() const { return refs.load(); }
  // The pane id of an item handed in (answering ISplitItem); false for anything else.
  static bool IdOf(IUnknown *item, UINT *id);

 private:
  ~iSplitItem() = default;
  std::atomic<LONG> refs{1};
  UINT id;
};

class biSplitView : public tbSplitChild<CSettingsSplitter>, public ISplitView, public vSplitterViewHost {
 public:
  biSplitView() = default;
  ~biSplitView() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ISplitView
  HRESULT SetLayout(const BYTE *bytes, ULONG count) override;
  HRESULT GetLayout(IMalloc *allocator, ULONG reserved, BYTE **bytes, ULONG *count) override;
  HRESULT Clear() override;
  HRESULT Relayout() override;
  HRESULT AddPaneLeft(UINT id, IUnknown *relative, IUnknown **item) override;
  HRESULT AddPaneAbove(UINT id, IUnknown *relative, IUnknown **item) override;
  HRESULT AddPaneRight(UINT id, IUnknown *relative, IUnknown **item) override;
  HRESULT AddPaneBelow(UINT id, IUnknown *relative, IUnknown **item) override;
  HRESULT AnchorStart(IUnknown *relative) override;
  HRESULT AnchorEnd(IUnknown *relative) override;
  HRESULT ShowPane(IUnknown *object, BOOL show, BOOL update) override;
  HRESULT GetItem(IUnknown *object, IUnknown **item) override;

  // The creator of its own tree: the pane windows are the host's views.
  HWND CreateView(UINT id, const RECT *rect) override;
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override;
  void Reserved() override {}
  HRESULT GetPaneObject(UINT id, IUnknown **object);
  void OnLayoutChanged();

  // IWindow: the window stays unknown once the object is being destroyed; moving lays out.
  HRESULT GetWindow(HWND *window) override;
  HRESULT Move(RECT *rect) override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) override;
  HRESULT CreateChild(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  // Every pane's view made anew (after a change of the interface language).
  void RecreatePanes();

 protected:
  // The services the host chain does not give.
  virtual HRESULT OwnerService(REFIID, void **ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }

 private:
  typedef CSplitter *(CSplitter::*AddOperation)(vSplitterViewHost *, UINT);
  HRESULT AddPane(AddOperation add, UINT id, IUnknown *relative, IUnknown **item);
  CSplitter *NodeOf(IUnknown *relative);
  HRESULT HandItem(UINT id, IUnknown **item);
  IViewHost *ViewHost();

  iSplitItem *cachedItem = nullptr;
};

class iSplitView final : public biSplitView {
 public:
  // The owner (not counted) answers what the host chain does not.
  explicit iSplitView(bSplitChild *owner) : owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  void DropOwner() { owner = nullptr; }

 protected:
  HRESULT OwnerService(REFIID riid, void **ppv) override;

 private:
  bSplitChild *owner;
};

// The window of a view object: its IOleWindow's, else its IWindow's.
HWND WindowOfView(IUnknown *object);
