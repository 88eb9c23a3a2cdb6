// The error list's scripting members.
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "windows/wndutil.h"
#include "errlist.h"
#include "tablelayout.h"
#include "objects/guarded.h"
#include "win32/oleauto.h"

namespace {
// Maps the error list's script members onto its own methods. GetDispID turns a name into an id by
// its position in this text, and InvokeEx turns the id back into that position and switches on it,
// so the names and the Member values must keep the same order. EditComment and EditError take
// their entry from the second argument through EntryArgument; EditComment also takes its owner
// window from the first through OwnerArgument.
const WCHAR kMembers[] = u"Clear,Count,EditComment,EditError,NextError,ActiveImport,Selection,NoUI,Rows";
enum Member { kClear, kCount, kEditComment, kEditError, kNextError, kActiveImport, kSelection, kNoUI, kRows, kEnd };

bool IsMethod(WORD kind) { return (kind & DISPATCH_METHOD) != 0; }
bool IsGet(WORD kind) { return (kind & DISPATCH_PROPERTYGET) != 0; }
bool IsPut(WORD kind) { return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

// Argument i as the caller passed it; null when missing.
VARIANT *RawArg(UINT i, DISPPARAMS *params) {
  if (!params || !params->rgvarg || i >= params->cArgs) return nullptr;
  // Automation passes arguments in reverse order: with cArgs 2, argument 0 is rgvarg[1] and
  // argument 1 is rgvarg[0].
  VARIANT *v = &params->rgvarg[params->cArgs - 1 - i];
  // One by-reference level is unwrapped here, so callers can test vt against the plain types.
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  return v;
}
}  // namespace

HRESULT iErrorList::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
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
      case kEditComment:
        if (!IsMethod(kind)) return DISP_E_BADCALLEE;
        EditComment(EntryArgument(params), OwnerArgument(params));
        return S_OK;
      case kEditError: {
        if (!IsMethod(kind)) return DISP_E_BADCALLEE;
        OpenEntry(EntryArgument(params));
        return S_OK;
      }
      case kNextError:
        if (!IsMethod(kind)) return DISP_E_BADCALLEE;
        NextError(GetDispArgInt(0, params, 1));
        return S_OK;
      case kActiveImport: {
        // A put that carries a value is refused with E_FAIL; a put without one reaches the next
        // test and gets DISP_E_BADCALLEE, unless the get bit is set too.
        if (IsPut(kind) && argc) return E_FAIL;
        if (!IsGet(kind)) return DISP_E_BADCALLEE;
        IDispatch *filter = nullptr;
        // A filter without IDispatch is not an error for the script: the result is filled from a
        // null pointer instead.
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
        // Put and get both arrive here, so a put answers with the setting now in force.
        return VariantSetInt(result, noUI ? 1 : 0);
      case kSelection: {
        if (!IsGet(kind)) return DISP_E_BADCALLEE;
        IDispatch *selection = nullptr;
        HRESULT hr = MakeSelection(&selection);
        if (FAILED(hr)) return hr;
        hr = VariantSetDispatch(result, selection);
        selection->Release();
        return hr;
      }
      case kRows: {
        // This compares the whole word, unlike IsGet: kind 3, method and get together, is refused
        // here but accepted by Selection.
        if (kind != DISPATCH_PROPERTYGET) return DISP_E_BADCALLEE;
        // The list keeps the collection for later calls, so nothing is released here, unlike the
        // selection above, which is made anew for each call.
        return VariantSetDispatch(result, RowCollection());
      }
      default:
        return E_NOTIMPL;
    }
  });
}

// The entry a member's second argument names: an object's "Row" property (0 when it cannot
// be read), else the argument as an unsigned number, else the current entry.
LONG iErrorList::EntryArgument(DISPPARAMS *params) {
  VARIANT *arg = RawArg(1, params);
  IDispatch *object = nullptr;
  if (arg && arg->vt == VT_DISPATCH && arg->pdispVal) {
    object = arg->pdispVal;
    // The other branch gets a counted pointer from QueryInterface; counting here as well lets one
    // Release below serve both.
    object->AddRef();
  } else if (arg && arg->vt == VT_UNKNOWN && arg->punkVal &&
             FAILED(arg->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object)))) {
    object = nullptr;
  }
  if (object) {
    CDispProperty row(object, u"Row");
    const LONG entry = row.GetInt();
    object->Release();
    return entry;
  }
  DISPARG_HOLDER holder;
  VARIANT *number = GetDispArgAs(1, params, &holder, VT_UINT);
  // The value is copied out before the holder is cleared, because the converted variant may live
  // in the holder.
  const LONG entry = number ? static_cast<LONG>(number->uintVal) : currentEntry;
  ClearConvertedVariant(&holder);
  return entry;
}

HRESULT iErrorList::SetColumnStateBlock(const void *records, ULONG bytes) {
  // The division rounds down, so trailing bytes that do not fill a whole record are not counted.
  return ApplyColumnStates(records, bytes / sizeof(_ERRLIST_COLSTATE), nullptr);
}

HRESULT iErrorList::NewEmptyList(VARIANT *out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  // The new list starts with this list's two options but none of its entries.
  const ERRORLIST_CREATE create{options[0], options[1]};
  IDispatch *made = nullptr;
  const HRESULT hr = CreateErrorList(nullptr, &create, IID_IDispatch, reinterpret_cast<void **>(&made));
  if (FAILED(hr)) return hr;
  out->vt = VT_DISPATCH;
  // The reference from CreateErrorList passes to the variant, so the caller ends it with
  // VariantClear. On failure the variant stays VT_EMPTY.
  out->pdispVal = made;
  return S_OK;
}

HWND iErrorList::OwnerArgument(DISPPARAMS *params) {
  VARIANT *arg = RawArg(0, params);
  if (!arg) return nullptr;
  // Handles arrive as 32-bit numbers. The signed types are sign-extended and the unsigned ones
  // zero-extended, so in a 64-bit process -1 as VT_I4 sets all 64 bits, while 0xFFFFFFFF as VT_UI4
  // sets only the lower 32.
  switch (arg->vt) {
    case VT_I4: return reinterpret_cast<HWND>(static_cast<intptr_t>(arg->lVal));
    case VT_INT: return reinterpret_cast<HWND>(static_cast<intptr_t>(arg->intVal));
    case VT_UI4: return reinterpret_cast<HWND>(static_cast<uintptr_t>(arg->ulVal));
    case VT_UINT: return reinterpret_cast<HWND>(static_cast<uintptr_t>(arg->uintVal));
    case VT_DISPATCH: return arg->pdispVal ? GetObjectWindow(arg->pdispVal) : nullptr;
    default: return nullptr;
  }
}
