// biPagePlugins: the base of the core's settings pages. Over the class library's property
// page (interfaces, window initialisation with the translated texts and the user mode, page
// information, the settings exchange on load and save) it adds the page's class identity and
// a drop target on the page window that hands drags to the child control under the mouse.
#pragma once
#include "windows/proppage.h"

class biPagePlugins : public biPropertyPage, public IDropTarget, public IPersist {
 public:
  explicit biPagePlugins(const WCHAR *translationGroup) : biPropertyPage(translationGroup) {}

  // IDropTarget and IPersist, then the property page's interfaces.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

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

 private:
  HWND dropChild = nullptr;
};
