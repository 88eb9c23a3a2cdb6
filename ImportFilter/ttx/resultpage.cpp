// The TTX filter's result page: the open document's state.
#include "resultpage.h"

#include "objects/unk.h"
#include <win32/proppage.h>

HRESULT CResultPage::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT CResultPage::GetDispID(BSTR, DWORD, DISPID *) { return E_NOTIMPL; }

HRESULT CResultPage::Construct(DISPPARAMS *, VARIANT *result) { return result ? E_NOINTERFACE : E_POINTER; }

void CResultPage::ClearLanguages() {
  sourceText.clear();
  targetText.clear();
  sourceLcid = targetLcid = 0;
}
