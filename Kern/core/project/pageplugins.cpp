// The core's settings-page base: class identity, settings store, leaf node, keys and the
// page window's drop target.
#include "project/pageplugins.h"

#include "interfaces/drawframe.h"
#include "objects/arr.h"
#include "windows/scriptdlg.h"
#include "settings/storepage.h"
#include "windows/dlgtemplate.h"
#include "windows/dropdata.h"

// Gives a settings page its COM identity, its exchange with a settings store, its scripting
// members and a drop target on its window. Store calls and scripting calls are passed to shared
// helpers together with lambdas that lead back into the page, so the page supplies only its class
// identifier and its own reading and writing. The drop target lives as long as the window:
// OnInitDialog registers it and OnNcDestroy revokes it. In between, each drag call looks up the
// child under the mouse, keeps it in dropChild and hands it to a virtual hook. The bodies stand
// here and not in the header, so the instantiations at the end decide which dialog classes can be
// used.
template <class D>
HRESULT tbiPagePlugins<D>::QueryInterface(REFIID riid, void **ppv) {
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
    // The base sets the pointer and takes its own reference, so this branch must return before the
    // AddRef below.
    return TPage::QueryInterface(riid, ppv);
  }
  // Several bases bring their own AddRef; the cast names one of them. This is the reference the
  // caller receives for the branches above.
  static_cast<IDropTarget *>(this)->AddRef();
  return S_OK;
}

template <class D>
HRESULT tbiPagePlugins<D>::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  CLSID clsid{};
  // The class identifier is the key of the page's element in the store, so without it nothing is
  // read.
  if (FAILED(this->GetClassID(&clsid))) return E_FAIL;
  return UseStorePage(document, node, flags, clsid, FALSE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) { this->LoadFrom(d, page); });
}

template <class D>
HRESULT tbiPagePlugins<D>::SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  CLSID clsid{};
  if (FAILED(this->GetClassID(&clsid))) return E_FAIL;
  // TRUE lets the helper create the missing element. ReadBack must come before OnSaveValues, which
  // writes the page's values into that element.
  return UseStorePage(document, node, flags, clsid, TRUE, [this](IQVXmlDocument *d, IQVXmlNode *page) {
    this->ReadBack();
    this->OnSaveValues(d, page);
  });
}

template <class D>
HRESULT tbiPagePlugins<D>::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // The page's accelerators go first, so one bound to Return or Escape still works; after that
  // both keys are refused here and the dialog's own handling never sees them.
  if (TPage::TranslateAccelerator(msg) == S_OK) return S_OK;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return S_FALSE;
  return hwnd && IsWindow(hwnd) && this->PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

template <class D>
HRESULT tbiPagePlugins<D>::GetMemberDispID(BSTR name, DWORD flags, DISPID *id) {
  if (!id) return E_POINTER;
  if (!name) return DISP_E_UNKNOWNNAME;
  return FindDispIDInList(name, flags, id, 0, kDialogMembers);
}

template <class D>
HRESULT tbiPagePlugins<D>::InvokeMember(DISPID id, DISPPARAMS *params, VARIANT *result) {
  // The window and owner look-ups go in as lambdas, so the frame window is asked for when a member
  // needs it and not on each call.
  return InvokeDialogMember(
      id, params, result, hwnd, [this] { return HostFrameWindow(host); }, [this](HWND owner) { return this->DoModal(owner); },
      [this](int code) { CloseFromScript(code); });
}

template <class D>
void tbiPagePlugins<D>::CloseFromScript(int code) {
  if (!hwnd || !IsWindow(hwnd)) return;
  // A modal page is closed by its frame: the message imitates a click on the frame's button. A
  // code such as IDYES (6) is not IDOK and therefore arrives as IDCANCEL.
  if ((pageFlags & PPF_MODAL) && frameWindow && IsWindow(frameWindow)) {
    SendMessageW(frameWindow, WM_COMMAND, MAKEWPARAM(code == IDOK ? IDOK : IDCANCEL, BN_CLICKED), 0);
    return;
  }
  // The controls are read while they still exist; after DestroyWindow their contents are gone.
  this->ReadControls(hwnd);
  DestroyWindow(hwnd);
}

template <class D>
HRESULT tbiPagePlugins<D>::NewInstance(VARIANT *result) { return result ? E_NOINTERFACE : E_POINTER; }

template <class D>
HRESULT tbiPagePlugins<D>::DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  // The screen point becomes a child window and a point in local, which are what the hook
  // receives.
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  HRESULT result = OnDragEnter(dropChild, data, keyState, local, effect);
  // A refusal is reported through the effect while the call itself succeeds, so the drag goes on
  // and a later DragOver over another child can still accept.
  if (result != S_OK) *effect = DROPEFFECT_NONE;
  return S_OK;
}

template <class D>
HRESULT tbiPagePlugins<D>::DragOver(DWORD keyState, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  POINT local{};
  // The child is looked up again on each move, since the mouse may have crossed into another
  // control without a DragLeave.
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  HRESULT result = OnDragOver(dropChild, keyState, local, effect);
  if (result != S_OK) *effect = DROPEFFECT_NONE;
  return S_OK;
}

template <class D>
HRESULT tbiPagePlugins<D>::DragLeave() {
  OnDragLeave(dropChild);
  dropChild = nullptr;
  return S_OK;
}

template <class D>
HRESULT tbiPagePlugins<D>::Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  OnDrop(dropChild, data, keyState, local, effect);
  dropChild = nullptr;
  return S_OK;
}

// The default hooks refuse, so a page that overrides none of them shows the no-drop cursor.
template <class D>
HRESULT tbiPagePlugins<D>::OnDragEnter(HWND, IDataObject *, DWORD, POINT, DWORD *) { return S_FALSE; }
template <class D>
HRESULT tbiPagePlugins<D>::OnDragOver(HWND, DWORD, POINT, DWORD *) { return S_FALSE; }
template <class D>
HRESULT tbiPagePlugins<D>::OnDragLeave(HWND) { return S_FALSE; }
template <class D>
HRESULT tbiPagePlugins<D>::OnDrop(HWND, IDataObject *, DWORD, POINT, DWORD *) { return S_FALSE; }

template <class D>
void tbiPagePlugins<D>::OnInitDialog() {
  TPage::OnInitDialog();
  AcceptDrops();
}

template <class D>
void tbiPagePlugins<D>::AcceptDrops() {
  if (hwnd) RegisterDragDrop(hwnd, static_cast<IDropTarget *>(this));
}

template <class D>
void tbiPagePlugins<D>::OnNcDestroy() {
  // Revoking needs the window handle and gives back the reference that registration took on the
  // page, so it comes before the base's own clean-up.
  if (hwnd) RevokeDragDrop(hwnd);
  dropChild = nullptr;
  TPage::OnNcDestroy();
}

template <class D>
bool tbiPagePlugins<D>::CreatePageWindow(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent) {
  if (!dialogTemplate) return false;
  IDrawFrame *frame = nullptr;
  if (FAILED(this->QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  // Owns the bytes of the changed template. It is declared outside the block below because the
  // template must stay valid until the window has been created.
  tArr<BYTE> copy;
  const DLGTEMPLATE *used = dialogTemplate;
  DWORD usedSize = size;
  if (frame) {
    // Without a changed copy the original template and its size stay in use, so a failed font
    // replacement does not prevent the page from opening.
    if (const DLGTEMPLATE *withFont = ReplaceDlgTemplateFont(dialogTemplate, size, frame, copy);
        withFont && copy.Count()) {
      used = withFont;
      usedSize = copy.Count();
    }
    frame->Release();
  }
  return this->CreateFromTemplate(used, usedSize, parent);
}

// A further dialog class needs a line here and a matching extern line in the header; otherwise its
// members are missing at link time.
template class tbiPagePlugins<bDlg>;
template class tbiPagePlugins<CTabDialog>;
