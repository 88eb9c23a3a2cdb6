// The result page base of the import filters: dialog 102, title, member list.
#include "filterpage.h"

#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/strings.h"

bFilterResultPage::bFilterResultPage(const WCHAR *pageName, bMultiLangModule &texts, const ANCHOR *anchors,
                                     size_t anchorCount, const WCHAR *members)
    : biPropertyPage(pageName), pageTexts(texts), anchors(anchors), anchorCount(anchorCount), members(members) {}

HRESULT bFilterResultPage::QueryInterface(REFIID riid, void **ppv) {
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

const DLGTEMPLATE *bFilterResultPage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = pageTexts.LoadDialogTemplate(102, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool bFilterResultPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  if (!dialogTemplate || !CreateFromTemplate(dialogTemplate, size, parent)) return false;
  for (size_t i = 0; i < anchorCount; ++i)
    if (HWND control = GetDlgItem(hwnd, anchors[i].control)) AddResizeItem(control, anchors[i].flags);
  return true;
}

int bFilterResultPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, Title(), capacity);
}

int bFilterResultPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT bFilterResultPage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, members);
}
