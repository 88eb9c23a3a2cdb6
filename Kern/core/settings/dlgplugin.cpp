// The plug-in settings dialog.
#include "settings/dlgplugin.h"

#include <new>
#include "coretexts.h"
#include "lang/multilang.h"
#include "settings/settingswalks.h"

// Runs the settings dialog over one plug-in node instead of a whole tree. ShowPluginSettings asks
// the host for a document, builds the dialog and runs it; BuildSettingsTree then hands out the
// given node as the root and AttachPages links its pages to the document. The dialog holds its own
// references to node, document and parent from construction to destruction.
iDlgPluginSettings::iDlgPluginSettings(INode *root, IQVXmlDocument *document, IQVXmlNode *parent)
    : bDlgSettings(&CoreTexts()), pluginRoot(root), document(document), parent(parent) {
  if (pluginRoot) pluginRoot->AddRef();
  if (document) document->AddRef();
  if (parent) parent->AddRef();
}

iDlgPluginSettings::~iDlgPluginSettings() {
  ClearPages();
  if (parent) parent->Release();
  if (document) document->Release();
  if (pluginRoot) pluginRoot->Release();
}

int iDlgPluginSettings::DoModal(HWND owner) {
  // A child window as owner is replaced by its top-level window; a null or dead handle falls back
  // to GetOwnerWindow.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : GetOwnerWindow(nullptr);
  DWORD size = 0;
  auto *dialog = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
  return dialog ? DoModalIndirect(dialog, top) : 0;
}

int iDlgPluginSettings::LayoutPanes() {
  split.AddPaneRight(this, 50);
  split.AddPaneRight(this, 52);
  split.AddPaneBelow(this, 54);
  return bDlgSettings::LayoutPanes();
}

HWND iDlgPluginSettings::CreatePane(UINT id, HWND parentWindow, const RECT *rect) {
  // Pane 55 is refused, and pane 54 loses its controls 104 and 105 from view.
  if (id == 55) return nullptr;
  HWND pane = bDlgSettings::CreatePane(id, parentWindow, rect);
  if (id == 54 && pane) {
    ShowWindow(GetDlgItem(pane, 105), SW_HIDE);
    ShowWindow(GetDlgItem(pane, 104), SW_HIDE);
  }
  return pane;
}

HRESULT iDlgPluginSettings::BuildSettingsTree(INode **out, int) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!pluginRoot) return E_NOINTERFACE;
  // This reference belongs to the caller; the member keeps its own.
  pluginRoot->AddRef();
  *out = pluginRoot;
  AttachPages(pluginRoot);
  return S_OK;
}

void iDlgPluginSettings::AttachPages(INode *node) {
  if (!node) return;
  // Without a document there is nowhere to keep values, so the pages are detached instead.
  if (!document) {
    DetachPages(node);
    return;
  }
  auto *walk = new (std::nothrow) CxApplyObjectsAndXML(document, parent, host, host ? site : nullptr);
  if (!walk) return;
  node->Walk(walk);
  walk->Release();
}

HRESULT iDlgPluginSettings::GetPluginNode(IUnknown *page, IQVXmlNode **node) {
  if (!page || !node) return E_POINTER;
  *node = nullptr;
  IPropertyPage *propertyPage = nullptr;
  if (FAILED(page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&propertyPage))) || !propertyPage)
    return E_NOINTERFACE;
  HRESULT hr = GetPageXmlNode(propertyPage, document, parent, node);
  propertyPage->Release();
  // A failed lookup may still have set a node; releasing it means that failure always returns
  // null.
  if (FAILED(hr) && *node) {
    (*node)->Release();
    *node = nullptr;
  }
  return hr;
}

int ShowPluginSettings(IUnknown *host, INode *node, HWND owner) {
  if (!node) return 0;
  IQVXmlDocument *document = nullptr;
  if (host && FAILED(QueryHostInterface(host, IID_IQVXmlDocument, reinterpret_cast<void **>(&document))))
    document = nullptr;
  auto *dialog = new (std::nothrow) iDlgPluginSettings(node, document, nullptr);
  // The dialog took its own reference in the constructor, so this one can go even when the
  // allocation failed.
  if (document) document->Release();
  if (!dialog) return 0;
  dialog->SetHost(host);
  int result = dialog->DoModal(owner);
  dialog->SetHost(nullptr);
  dialog->Release();
  return result == IDOK ? 1 : 0;
}
