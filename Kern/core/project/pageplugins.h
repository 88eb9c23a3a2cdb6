// biPagePlugins: the base of the core's settings pages. Over the class library's property
// page (interfaces, window initialisation with the translated texts and the user mode, page
// information, the settings exchange on load and save) it adds the page's class identity,
// the exchange with a settings store below the page's own element, the leaf node of a page
// that stands alone in the settings tree, and a drop target on the page window that hands
// drags to the child control under the mouse.
#pragma once
#include <type_traits>
#include "objects/leafnode.h"
#include "objects/node.h"
#include "windows/proppage.h"

// The property page over the dialog class D: biPropertyPage for bDlg.
template <class D>
using tPropertyPageOf = std::conditional_t<std::is_same_v<D, bDlg>, biPropertyPage, tbiPropertyPage<D>>;

// The core's settings pages over a dialog class D (bDlg: biPagePlugins; CTabDialog: a page
// whose window is a tab dialog): the node whose plug-ins the page shows, the objects the
// settings dialog gave the page, the hook of a changed user mode, and the extras below.
template <class D>
class tbiPagePlugins : public tPropertyPageOf<D>,
                       public IPropertyValidateStore,
                       public IPropertyValidateWizard,
                       public vLeafNode,
                       public IDropTarget,
                       public IPersist {
 public:
  using TPage = tPropertyPageOf<D>;
  // The page texts are translated in the core's page group.
  // Constructor templates: instantiating the class for one dialog class leaves the other's alone.
  template <class B = D>
    requires(!std::is_constructible_v<B, bMultiLangModule *>)
  tbiPagePlugins() : TPage(u"kern.plugins") {}
  template <class B = D>
    requires std::is_constructible_v<B, bMultiLangModule *>
  explicit tbiPagePlugins(bMultiLangModule *texts) : TPage(texts, u"kern.plugins") {}
  ~tbiPagePlugins() override { ReleaseInterface(pluginRoot); }

  // Keeps the node (one reference); null forgets it.
  virtual void SetPluginRoot(INode *node) { AssignInterface(pluginRoot, node); }
  // The kept node with a reference; E_NOINTERFACE without one.
  virtual HRESULT GetPluginRoot(INode **out) {
    if (!out) return E_POINTER;
    return ReturnInterface(out, pluginRoot, E_NOINTERFACE);
  }
  // Runs when an activation read another user mode from the profile.
  virtual void OnUserModeChanged(DWORD, DWORD) {}

  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override {
    DWORD old = this->userMode;
    HRESULT result = TPage::Activate(parent, rect, modal);
    if (this->userMode != old) OnUserModeChanged(old, this->userMode);
    return result;
  }

  // The first of the page's objects that answers the interface; E_NOINTERFACE (and null)
  // when none does.
  HRESULT QueryPageObject(REFIID riid, void **out) { return this->QueryObjects(riid, out); }
  // A service of the settings dialog that shows the page: the page site's host services
  // (its IHostDepends). E_NOINTERFACE (and null) without a page site or the service.
  HRESULT QueryHostService(REFIID riid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!this->pageSite) return E_NOINTERFACE;
    IHostDepends *services = nullptr;
    if (FAILED(this->pageSite->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&services))) || !services)
      return E_NOINTERFACE;
    HRESULT hr = services->QueryHostInterface(riid, out);
    services->Release();
    if (SUCCEEDED(hr) && *out) return S_OK;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  INode *PluginRoot() const { return pluginRoot; }

  // IPropertyValidateStore, INode, IExtractIconW (the settings tree's icon), IDropTarget and
  // IPersist, then the property page's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // ---- IPropertyValidateStore: the values below the child "page" whose "clsid" is the
  // page's class (GetClassID); loading finds it, saving makes it when missing ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;

  // ---- IPropertyValidateWizard (answered only by pages that serve a wizard): finishing and
  // going on need valid values (Validate), cancelling and going back are always allowed ----
  HRESULT CanFinish() override { return this->Validate(); }
  HRESULT CanCancel() override { return S_OK; }
  HRESULT CanGoBack() override { return S_OK; }
  HRESULT CanGoNext() override { return this->Validate(); }

  // ---- the scripting members of a settings dialog ("DoModal", "Close", "Visible"); a page
  // that answers IDispatch passes its GetDispID and InvokeEx here ----
  HRESULT GetMemberDispID(BSTR name, DWORD flags, DISPID *id);
  // DISP_E_MEMBERNOTFOUND for another member.
  HRESULT InvokeMember(DISPID id, DISPPARAMS *params, VARIANT *result);
  // In the modal page frame the frame's own buttons close it: OK applies the page, every
  // other code cancels. A page standing in another window ends its window.
  void CloseFromScript(int code);
  // A fresh page of the same class as VT_DISPATCH; this base makes none (E_NOINTERFACE).
  virtual HRESULT NewInstance(VARIANT *result);

  // ---- INode: the page stands alone (no next sibling either) ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }

  // The page's accelerators, then the dialog's own key handling: S_OK when either took the
  // key. Return and Escape stay with the frame.
  HRESULT TranslateAccelerator(MSG *msg) override;

  // ---- IDropTarget: the hooks below get the child under the mouse ----
  HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;

  // ---- the page's drop hooks: S_OK accepts (with *effect set), S_FALSE refuses ----
  virtual HRESULT OnDragEnter(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect);
  virtual HRESULT OnDragOver(HWND child, DWORD keyState, POINT point, DWORD *effect);
  virtual HRESULT OnDragLeave(HWND child);
  virtual HRESULT OnDrop(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect);

  // The window registers as drop target once it is initialised (pages with their own
  // initialisation call AcceptDrops) and revokes it at its end.
  void OnInitDialog() override;
  void OnNcDestroy() override;

 protected:
  void AcceptDrops();
  // The page window, modeless, from the template; when the host has a draw frame, from a
  // copy of the template that carries the draw frame's dialog font instead of its own.
  bool CreatePageWindow(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent);

 protected:
  using TPage::hwnd;
  using TPage::host;
  using TPage::pageFlags;
  using TPage::frameWindow;
  INode *pluginRoot = nullptr;

 private:
  HWND dropChild = nullptr;
};



class biPagePlugins : public tbiPagePlugins<bDlg> {};

// Implemented for these dialog classes.
extern template class tbiPagePlugins<bDlg>;
extern template class tbiPagePlugins<CTabDialog>;
