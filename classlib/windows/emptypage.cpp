// iEmptyPage: a page without values over the interface-text module's empty dialog.
#include "windows/emptypage.h"

#include "lang/multilang.h"

iEmptyPage::iEmptyPage(bMultiLangModule *texts) : biPropertyPage(u""), texts(texts) {}

HRESULT iEmptyPage::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  return biPropertyPage::QueryInterface(riid, ppv);
}

const DLGTEMPLATE *iEmptyPage::GetTemplate(DWORD *size) {
  if (size) *size = 0;
  return texts ? static_cast<const DLGTEMPLATE *>(texts->LoadDialogTemplate(kTemplateNumber, size)) : nullptr;
}

// The template as it is: the empty page takes no font from the host.
bool iEmptyPage::Create(HWND parent) {
  const DLGTEMPLATE *dialogTemplate = GetTemplate(nullptr);
  return dialogTemplate && CreateIndirect(dialogTemplate, parent);
}

int iEmptyPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (buffer && capacity > 0) buffer[0] = 0;
  if (helpContext) *helpContext = 0;
  return 0;
}

int iEmptyPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}
