// iPropertyPageDispatch: a page's scripting object.
#include "windows/pagedispatch.h"

#include <new>
#include "automation/dispargs.h"
#include "windows/proppage.h"
#include "windows/wndutil.h"

HRESULT iPropertyPageDispatch::QueryInterface(REFIID riid, void **ppv) {
  HRESULT hr = bDispatch::QueryInterface(riid, ppv);
  // A null ppv ends here with the base's error, so the page is not asked to fill a missing
  // pointer.
  if (SUCCEEDED(hr) || !ppv) return hr;
  if (!page) return E_NOINTERFACE;
  return page->PageInterface()->QueryInterface(riid, ppv);
}

HRESULT iPropertyPageDispatch::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iPropertyPageDispatch::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                        EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // Numbers outside the member list go to the base before the page is tested, so they are still
  // answered after Detach.
  if (member < kDoModal || member > kUserLevel) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!page) return E_FAIL;
  try {
    const bool hasArgument = params && params->cArgs > 0;
    switch (member) {
      case kDoModal: {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        const int answer = page->DoModal(ArgumentWindow(0, params, nullptr));
        return result ? VariantSetInt(result, answer) : S_OK;
      }
      case kUserLevel: {
        // A write comes before the read, so the result is what GetUserLevel says afterwards, not
        // the argument; in this class that stays 0.
        if (hasArgument) SetUserLevel(GetDispArgInt(0, params, 0));
        return result ? VariantSetInt(result, GetUserLevel()) : S_OK;
      }
      default: {
        // The four coordinates are adjacent in the enum, so subtracting kLeft gives the page's
        // value index: kLeft 1 becomes 0 and kBottom 4 becomes 3.
        const int index = member - kLeft;
        int value = hasArgument ? page->UserValue(index, GetDispArgInt(0, params, -1), true)
                                : page->UserValue(index, 0, false);
        return result ? VariantSetInt(result, value) : S_OK;
      }
    }
  } catch (...) {
    // An exception from the page must not cross the COM call into the script engine.
    return E_FAIL;
  }
}

HRESULT PageDispatchMember(vPropertyPage *page, iPropertyPageDispatch *&kept, WORD flags, VARIANT *result) {
  if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_BADCALLEE;
  // Tested before the object is made, so a read without a result leaves kept as it was.
  if (!result) return S_OK;
  if (!kept) {
    kept = new (std::nothrow) iPropertyPageDispatch(page);
    if (!kept) return E_OUTOFMEMORY;
  }
  return VariantSetDispatch(result, kept->AsDispatch());
}
