// The control container and the module's choice of object by interface identifier.
#include "container.h"

#include <new>
#include <interfaces/tabledata.h>

#include "automation/dispargs.h"
#include "dispview.h"
#include "richtext.h"
#include "tableview.h"

namespace {
// The order must match the names in kMembers, because InvokeEx switches on the index behind the
// identifier.
enum Member { kName = 0, kTreeListView, kTableView, kRichText, kMemberCount };

// The caller must have checked result. When memory runs out, vt keeps its old value and only the
// pointer is cleared.
template <class T>
HRESULT NewInto(VARIANT *result) {
  T *object = new (std::nothrow) T;
  if (!object) {
    result->pdispVal = nullptr;
    return E_OUTOFMEMORY;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = object->AsDispatch();  // the one reference
  return S_OK;
}
}  // namespace

HRESULT iQVcontrol::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

// The three control members create nothing when result is null, as nobody could then release the
// object.
HRESULT iQVcontrol::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  try {
    switch (IndexFromDispId(id)) {
      case kName:
        return result ? VariantSetString(result, u"control container") : S_OK;
      case kTreeListView:
        return result ? NewInto<iDispatchTreeListView>(result) : S_OK;
      case kTableView:
        return result ? NewInto<iDispatchTableView>(result) : S_OK;
      case kRichText:
        return result ? NewInto<iDispatchRichText>(result) : S_OK;
      default:
        return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (...) {
    // Turns exceptions into a result code, since callers of a COM method cannot be expected to
    // catch them.
    return E_FAIL;
  }
}

// Ignores the arguments and makes another container, but insists on a result to put it in.
HRESULT iQVcontrol::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  return NewInto<iQVcontrol>(result);
}

// Each branch casts to the very interface asked for before the pointer becomes void. With several
// base classes their addresses can differ, so a plain pointer to the object could lead the caller
// to the wrong method table. An unsupported identifier leaves *ppv null.
HRESULT CreateWidget(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  try {
    if (IsEqualGuid(riid, IID_IDispatch)) {
      iQVcontrol *container = new (std::nothrow) iQVcontrol;
      *ppv = container ? static_cast<IDispatchEx *>(container) : nullptr;
      return container ? S_OK : E_OUTOFMEMORY;
    }
    if (IsEqualGuid(riid, IID_ITreeListView)) {
      iDispatchTreeListView *view = new (std::nothrow) iDispatchTreeListView;
      *ppv = view ? static_cast<ITreeListView *>(view) : nullptr;
      return view ? S_OK : E_OUTOFMEMORY;
    }
    if (IsEqualGuid(riid, IID_ITableEdit)) {
      iDispatchTableView *view = new (std::nothrow) iDispatchTableView;
      *ppv = view ? static_cast<ITableEdit *>(view) : nullptr;
      return view ? S_OK : E_OUTOFMEMORY;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  } catch (...) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
}
