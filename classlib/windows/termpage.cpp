// The shared part of the term editing pages.
#include "windows/termpage.h"

#include <interfaces/exchange.h>

#include "automation/dispatch.h"
#include "lang/multilang.h"

// Holds what term pages share: interface lookup, scripting member ids and the frame template.
// TermPageInterface hands out the caller's command object with a reference or lets biPropertyPage
// answer for a fixed set of interfaces. MemberId and MemberOf both depend on the order of
// kMembers, which the Member enum must match.
HRESULT biTermPage::TermPageInterface(REFIID riid, void **ppv, IExchangeDataCommand *commands) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
    if (!commands) return E_NOINTERFACE;
    commands->AddRef();
    *ppv = commands;
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
      IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow))
    return biPropertyPage::QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

HRESULT biTermPage::MemberId(const WCHAR *name, DWORD flags, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, flags, id, 0, kMembers);
}

int biTermPage::MemberOf(DISPID id) {
  // DISPID 3 is kDoModal and 13 is kUserLevel; 2 and 14 both give -1.
  const int member = int(id) - 3;
  return member >= kDoModal && member <= kUserLevel ? member : -1;
}

const DLGTEMPLATE *biTermPage::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = PageTexts().LoadDialogTemplate(IDD_TERM_PAGE_FRAME, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}
