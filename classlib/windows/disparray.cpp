// The scriptable index and property arrays.
#include "windows/disparray.h"

#include <cstring>
#include <string_view>

#include "automation/dispargs.h"

void iDispatchIndexArray::Detach() {
  if (!host) return;
  // Cleared before Release, which may destroy this object. A second Detach then returns early and
  // gives up no second reference, and later InvokeEx calls answer E_FAIL.
  host = nullptr;
  Release();
}

HRESULT iDispatchIndexArray::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The name "length" is tried first, then numbers, and whatever is left goes to the base class.
  if (name && FindDispIDInList(name, grfdex, id, 0, u"length") == S_OK && *id == kLength) return S_OK;
  if (name && DispIdFromNumber(name, 1, id)) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iDispatchIndexArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *excep, IServiceProvider *caller) {
  if (!host) return E_FAIL;
  if (id == kLength) return VariantSetUInt(result, host->DispatchArrayCount(index));
  if (id >= kLength + 1) {
    // Ids after kLength are positions: kLength + 1 is item 0, kLength + 4 is item 3. A position at
    // or past the count falls through to the base class.
    UINT position = static_cast<UINT>(id - kLength - 1);
    if (position < host->DispatchArrayCount(index)) {
      // Without a result the item isn't fetched, as nobody would release its reference.
      if (!result) return S_OK;
      IDispatch *item = nullptr;
      HRESULT hr = host->DispatchArrayItem(index, position, &item);
      if (hr == 0 && item) {
        result->vt = VT_DISPATCH;  // the host's reference goes to the caller
        result->pdispVal = item;
      } else {
        // An item that came with a nonzero code is released here; the caller gets VT_NULL and
        // S_OK.
        if (item) item->Release();
        result->vt = VT_NULL;
      }
      return S_OK;
    }
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

void iDispatchPropArray::Detach() {
  if (!host) return;
  host = nullptr;
  Release();
}

// The names lie end to end, each with its terminator: "ab" and "c" fill 5 characters, with entry 0
// at offset 0 and entry 1 at offset 3. The walk ends at namesLength, since the array itself may be
// larger. Null when there is no such entry.
const WCHAR *iDispatchPropArray::NameAt(int i) const {
  if (i < 0) return nullptr;
  UINT at = 0;
  for (int k = 0; at < namesLength; ++k) {
    if (k == i) return names.Items() + at;
    at += static_cast<UINT>(StrLenW(names.Items() + at)) + 1;
  }
  return nullptr;
}

// An unknown name is appended, so each name gets an id: its position plus 3. Names must keep their
// order, because InvokeEx turns the id back into a position. The comparison is exact, including
// case, and a null name counts as the empty one.
HRESULT iDispatchPropArray::GetDispID(BSTR name, DWORD, DISPID *id) {
  if (!id) return E_POINTER;
  std::u16string_view wanted(name ? name : g_emptyText);
  int position = 0;
  UINT at = 0;
  while (at < namesLength) {
    std::u16string_view entry(names.Items() + at);
    if (entry == wanted) {
      *id = position + 3;
      return S_OK;
    }
    at += static_cast<UINT>(entry.size()) + 1;
    ++position;
  }
  UINT n = static_cast<UINT>(wanted.size());
  // Room for the name and its terminator, plus 64 spare characters so that not every new name
  // resizes. With 5 used and a name of 3, 9 are needed and a smaller array grows to 73.
  if (names.Count() < namesLength + n + 1) names.SetSize(namesLength + n + 1 + 64);
  for (UINT k = 0; k < n; ++k) names[namesLength + k] = wanted[k];
  names[namesLength + n] = 0;
  namesLength += n + 1;
  *id = position + 3;
  return S_OK;
}

HRESULT iDispatchPropArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  if (!host) return E_FAIL;
  // Undoes the offset from GetDispID: id 3 is entry 0. Smaller ids give a negative position, hence
  // null, and go to the base class.
  const WCHAR *at = NameAt(id - 3);
  if (!at) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // The host may look names up while it runs, which can move the table.
  UINT length = static_cast<UINT>(StrLenW(at));
  String copy;
  copy.SetSize(length + 1);
  std::memcpy(copy.Items(), at, length * sizeof(WCHAR));
  copy[length] = 0;
  const WCHAR *name = copy.Text();
  // An argument means a write, whatever the flags say. The write comes before the read, so a call
  // with both returns what the host answers afterwards.
  if (params && params->cArgs >= 1) {
    String text;
    if (SUCCEEDED(GetDispArgText(0, params, text, g_emptyText)))
      host->DispatchPropWrite(index, name, text.Text(), static_cast<int>(StrLenW(text.Text())));
  }
  if (result) {
    tArr<WCHAR> value;
    int n = host->DispatchPropRead(index, name, value);
    // A negative count, or one beyond the array, is taken as empty text, so the copy can't run
    // past the value.
    if (n < 0 || static_cast<UINT>(n) > value.Count()) n = 0;
    return VariantSetStringLen(result, n ? value.Items() : g_emptyText, static_cast<UINT>(n));
  }
  return S_OK;
}
