// The core's settings-page base: class identity, settings store, leaf node, keys and the
// page window's drop target.
#include "project/pageplugins.h"

#include "interfaces/drawframe.h"
#include "objects/arr.h"
#include "windows/scriptdlg.h"
#include "settings/storepage.h"
#include "windows/dlgtemplate.h"
#include "windows/dropdata.h"

HRESULT biPagePlugins::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyValidateStore)) {
    *ppv = static_cast<IPropertyValidateStore *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (IsEqualGuid(riid, IID_IDropTarget)) {
    *ppv = static_cast<IDropTarget *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else {
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  static_cast<IDropTarget *>(this)->AddRef();
  return S_OK;
}

HRESULT biPagePlugins::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  CLSID clsid{};
  if (FAILED(GetClassID(&clsid))) return E_FAIL;
  return UseStorePage(document, node, flags, clsid, FALSE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) { LoadFrom(d, page); });
}

HRESULT biPagePlugins::SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  CLSID clsid{};
  if (FAILED(GetClassID(&clsid))) return E_FAIL;
  return UseStorePage(document, node, flags, clsid, TRUE, [this](IQVXmlDocument *d, IQVXmlNode *page) {
    ReadBack();
    OnSaveValues(d, page);
  });
}

HRESULT biPagePlugins::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  if (biPropertyPage::TranslateAccelerator(msg) == S_OK) return S_OK;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return S_FALSE;
  return hwnd && IsWindow(hwnd) && PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

HRESULT biPagePlugins::GetMemberDispID(BSTR name, DWORD flags, DISPID *id) {
  if (!id) return E_POINTER;
  if (!name) return DISP_E_UNKNOWNNAME;
  return FindDispIDInList(name, flags, id, 0, kDialogMembers);
}

HRESULT biPagePlugins::InvokeMember(DISPID id, DISPPARAMS *params, VARIANT *result) {
  return InvokeDialogMember(
      id, params, result, hwnd, [this] { return HostFrameWindow(host); }, [this](HWND owner) { return DoModal(owner); },
      [this](int code) { CloseFromScript(code); });
}

void biPagePlugins::CloseFromScript(int code) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if ((pageFlags & PPF_MODAL) && frameWindow && IsWindow(frameWindow)) {
    SendMessageW(frameWindow, WM_COMMAND, MAKEWPARAM(code == IDOK ? IDOK : IDCANCEL, BN_CLICKED), 0);
    return;
  }
  ReadControls(hwnd);
  DestroyWindow(hwnd);
}

HRESULT biPagePlugins::NewInstance(VARIANT *result) { return result ? E_NOINTERFACE : E_POINTER; }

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
