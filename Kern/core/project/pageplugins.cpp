// The core's settings-page base: class identity and the page window's drop target.
#include "project/pageplugins.h"

#include "interfaces/drawframe.h"
#include "objects/arr.h"
#include "windows/dlgtemplate.h"
#include "windows/dropdata.h"

HRESULT biPagePlugins::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDropTarget)) {
    *ppv = static_cast<IDropTarget *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else {
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  static_cast<IDropTarget *>(this)->AddRef();
  return S_OK;
}

HRESULT biPagePlugins::DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  HRESULT result = OnDragEnter(dropChild, data, keyState, local, effect);
  if (result != S_OK) *effect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT biPagePlugins::DragOver(DWORD keyState, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  POINT local{};
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  HRESULT result = OnDragOver(dropChild, keyState, local, effect);
  if (result != S_OK) *effect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT biPagePlugins::DragLeave() {
  OnDragLeave(dropChild);
  dropChild = nullptr;
  return S_OK;
}

HRESULT biPagePlugins::Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  OnDrop(dropChild, data, keyState, local, effect);
  dropChild = nullptr;
  return S_OK;
}

HRESULT biPagePlugins::OnDragEnter(HWND, IDataObject *, DWORD, POINT, DWORD *) { return S_FALSE; }
HRESULT biPagePlugins::OnDragOver(HWND, DWORD, POINT, DWORD *) { return S_FALSE; }
HRESULT biPagePlugins::OnDragLeave(HWND) { return S_FALSE; }
HRESULT biPagePlugins::OnDrop(HWND, IDataObject *, DWORD, POINT, DWORD *) { return S_FALSE; }

void biPagePlugins::OnInitDialog() {
  biPropertyPage::OnInitDialog();
  AcceptDrops();
}

void biPagePlugins::AcceptDrops() {
  if (hwnd) RegisterDragDrop(hwnd, static_cast<IDropTarget *>(this));
}

void biPagePlugins::OnNcDestroy() {
  if (hwnd) RevokeDragDrop(hwnd);
  dropChild = nullptr;
  biPropertyPage::OnNcDestroy();
}

bool biPagePlugins::CreatePageWindow(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent) {
  if (!dialogTemplate) return false;
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  tArr<BYTE> copy;
  const DLGTEMPLATE *used = dialogTemplate;
  DWORD usedSize = size;
  if (frame) {
    if (const DLGTEMPLATE *withFont = ReplaceDlgTemplateFont(dialogTemplate, size, frame, copy);
        withFont && copy.Count()) {
      used = withFont;
      usedSize = copy.Count();
    }
    frame->Release();
  }
  return CreateFromTemplate(used, usedSize, parent);
}
