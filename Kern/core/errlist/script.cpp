// The error list's scripting members.
#include "automation/dispargs.h"
#include "errlist.h"
#include "objects/guarded.h"

namespace {
const WCHAR kMembers[] = u"Clear,Count,EditComment,EditError,NextError,ActiveImport,Selection,NoUI,Rows";
enum Member { kClear, kCount, kEditComment, kEditError, kNextError, kActiveImport, kSelection, kNoUI, kRows, kEnd };

bool IsMethod(WORD kind) { return (kind & DISPATCH_METHOD) != 0; }
bool IsGet(WORD kind) { return (kind & DISPATCH_PROPERTYGET) != 0; }
bool IsPut(WORD kind) { return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

bool IsBuilt(int member) {
  return member == kClear || member == kCount || member == kActiveImport || member == kNoUI || member == kRows;
}
}  // namespace

// Members not built yet are not found by name either, so that callers that look for them
// (the commands on the list's selection and current row) stay off.
HRESULT iErrorList::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  DISPID found = DISPID_UNKNOWN;
  HRESULT hr = FindDispIDInList(name, grfdex, &found, 0, kMembers);
  if (FAILED(hr)) return hr;
  const int member = IndexFromDispId(found);
  if (member >= 0 && member < kEnd && !IsBuilt(member)) return DISP_E_UNKNOWNNAME;
  if (id) *id = found;
  return hr;
}

HRESULT iErrorList::InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < 0 || member >= kEnd) return bDispatch::InvokeEx(id, lcid, kind, params, result, excep, caller);
  const UINT argc = params ? params->cArgs : 0;
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kClear:
        if (!IsMethod(kind)) return DISP_E_BADCALLEE;
        Clear(GetDispArgInt(0, params, 0));
        return S_OK;
      case kCount: {
        if (!IsMethod(kind)) return DISP_E_BADCALLEE;
        // Every entry: those of the last run still waiting for their commit as well.
        ULONG count = 0;
        GetErrorCount(&count);
        return VariantSetUInt(result, count + PendingCount());
      }
      case kActiveImport: {
        if (IsPut(kind) && argc) return E_FAIL;
        if (!IsGet(kind)) return DISP_E_BADCALLEE;
        IDispatch *filter = nullptr;
        if (keptFilter && FAILED(keptFilter->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&filter))))
          filter = nullptr;
        HRESULT hr = VariantSetDispatch(result, filter);
        if (filter) filter->Release();
        return hr;
      }
      case kNoUI:
        if (IsPut(kind)) {
          if (argc) SetNoUI(GetDispArgInt(0, params, 1) != 0);
        } else if (!IsGet(kind)) {
          return DISP_E_BADCALLEE;
        }
        return VariantSetInt(result, noUI ? 1 : 0);
      case kRows: {
        if (kind != DISPATCH_PROPERTYGET) return DISP_E_BADCALLEE;
        return VariantSetDispatch(result, RowCollection());
      }
      default:
        // Comment editing, opening an entry, moving the current row and the selection
        // object come with the list's table and dialogs.
        return E_NOTIMPL;
    }
  });
}
