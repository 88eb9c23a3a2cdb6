// The result page base of the import filters: dialog 102, its anchors, the member list.
#include "filterpage.h"

#include "automation/dispargs.h"

// Builds the common result page of the filters. The constructor keeps the anchor array and the
// member list as bare pointers, so both must outlive the page. Create makes the window first,
// since the anchored controls exist only then, and GetDispID looks script names up in the kept
// list.
bFilterResultPage::bFilterResultPage(const WCHAR *pageName, bMultiLangModule &texts, const ANCHOR *anchors,
                                     size_t anchorCount, const WCHAR *members)
    : biTextsPage(pageName, texts, 102), anchors(anchors), anchorCount(anchorCount), members(members) {}

HRESULT bFilterResultPage::QueryInterface(REFIID riid, void **ppv) {
  // The page base is asked first, so the dispatch base sees only what the page does not answer.
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

bool bFilterResultPage::Create(HWND parent) {
  if (!biTextsPage::Create(parent)) return false;
  // An anchor whose control is not in the dialog is skipped and does not fail the page.
  for (size_t i = 0; i < anchorCount; ++i)
    if (HWND control = GetDlgItem(hwnd, anchors[i].control)) AddResizeItem(control, anchors[i].flags);
  return true;
}

HRESULT bFilterResultPage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, members);
}
