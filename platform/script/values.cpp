// VARIANT <-> script values.
#include <cmath>
#include <ctime>

#include "runtime.h"
#include "text.h"

namespace qv::jscript {
namespace {

// Translates automation values to script values and back. PushVariant resolves references and
// arrays first, then pushes one script value by type; ToVariant sorts by script type and, for
// objects, tries a wrapped COM object, a VBArray and a Date before wrapping the object as
// IDispatch. Dates pass through local milliseconds since 1970, because an OLE date carries local
// time while a script Date holds UTC.
constexpr double kMsPerDay = 86400000.0;
constexpr double kOleEpochDays = 25569.0;  // 1899-12-30 .. 1970-01-01

// OLE dates count days from 1899-12-30 in local time; before that day the fraction counts forward.
double OleToLocalMs(DATE d) {
  double days = d < 0 ? std::ceil(d) : std::floor(d);
  double frac = std::fabs(d - days);
  return (days + frac - kOleEpochDays) * kMsPerDay;
}

// Inverse of OleToLocalMs. For x = -0.75 the floor is -1 and the fraction 0.25, giving -1.25,
// which the other direction reads back as -1 + 0.25 = -0.75.
DATE LocalMsToOle(double ms) {
  double x = ms / kMsPerDay + kOleEpochDays;
  if (x >= 0) return x;
  double days = std::floor(x);
  return days - (x - days);
}

// Leaves exactly one value on the stack. The heap stash is out of reach of scripts, so assigning
// to the global Date does not change what is used here.
void PushDateConstructor(duk_context *ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, "Date");
  duk_remove(ctx, -2);
}

void PushDate(duk_context *ctx, DATE d) {
  double local = std::round(OleToLocalMs(d));
  // Local fields -> epoch through mktime, which knows the zone's offset at that time.
  time_t seconds = time_t(std::floor(local / 1000.0));
  // The floor above keeps this remainder in 0..999 before 1970 too: local -1500 gives seconds -2
  // and ms 500.
  double ms = local - double(seconds) * 1000.0;
  std::tm fields{};
  // gmtime_r only splits the local count into fields without shifting it; the zone is applied
  // once, by mktime.
  gmtime_r(&seconds, &fields);
  // -1 leaves it to mktime to decide whether daylight saving time applies.
  fields.tm_isdst = -1;
  time_t epoch = mktime(&fields);
  PushDateConstructor(ctx);
  duk_push_number(ctx, double(epoch) * 1000.0 + ms);
  duk_new(ctx, 1);
}

bool IsDate(duk_context *ctx, duk_idx_t idx) {
  if (!duk_is_object(ctx, idx) || duk_is_function(ctx, idx)) return false;
  // A negative index would point at another slot once the constructor is pushed.
  idx = duk_normalize_index(ctx, idx);
  PushDateConstructor(ctx);
  // duk_instanceof throws if its right side is not callable, so that is checked first.
  bool date = duk_is_function(ctx, -1) && duk_instanceof(ctx, idx, -1);
  duk_pop(ctx);
  return date;
}

DATE DateValue(duk_context *ctx, duk_idx_t idx) {
  // duk_to_number converts in place; the copy keeps the caller's Date intact.
  duk_dup(ctx, idx);
  double epochMs = duk_to_number(ctx, -1);
  duk_pop(ctx);
  time_t seconds = time_t(std::floor(epochMs / 1000.0));
  std::tm fields{};
  localtime_r(&seconds, &fields);
  // tm_gmtoff is in seconds east of UTC at that moment: with 3600, epoch 0 becomes 3600000 local
  // ms.
  return LocalMsToOle(epochMs + double(fields.tm_gmtoff) * 1000.0);
}

}  // namespace

void PushVariant(duk_context *ctx, const VARIANT *v) {
  if (!v) {
    duk_push_undefined(ctx);
    return;
  }
  // The flag bits must be handled before the switch, which compares the whole vt and would match
  // no case with them set.
  if (v->vt & VT_BYREF) {
    VARIANT plain;
    VariantInit(&plain);
    if (FAILED(VariantCopyInd(&plain, v))) {
      duk_push_undefined(ctx);
      return;
    }
    PushVariant(ctx, &plain);
    VariantClear(&plain);
    return;
  }
  if (v->vt & VT_ARRAY) {
    PushVBArray(ctx, v->parray);
    return;
  }
  switch (v->vt) {
    case VT_EMPTY: duk_push_undefined(ctx); return;
    case VT_NULL: duk_push_null(ctx); return;
    case VT_I1: duk_push_int(ctx, v->cVal); return;
    case VT_UI1: duk_push_uint(ctx, v->bVal); return;
    case VT_I2: duk_push_int(ctx, v->iVal); return;
    case VT_UI2: duk_push_uint(ctx, v->uiVal); return;
    case VT_I4: duk_push_int(ctx, v->lVal); return;
    case VT_INT: duk_push_int(ctx, v->intVal); return;
    case VT_UI4: duk_push_uint(ctx, v->ulVal); return;
    case VT_UINT: duk_push_uint(ctx, v->uintVal); return;
    // A double holds integers exactly only up to 2^53, so larger 64-bit values are rounded.
    case VT_I8: duk_push_number(ctx, double(v->llVal)); return;
    case VT_UI8: duk_push_number(ctx, double(v->ullVal)); return;
    case VT_R4: duk_push_number(ctx, v->fltVal); return;
    case VT_R8: duk_push_number(ctx, v->dblVal); return;
    // Currency is an integer scaled by 10000: 12345 becomes 1.2345.
    case VT_CY: duk_push_number(ctx, double(v->cyVal.int64) / 10000.0); return;
    case VT_BOOL: duk_push_boolean(ctx, v->boolVal != VARIANT_FALSE); return;
    case VT_DATE: PushDate(ctx, v->date); return;
    case VT_BSTR:
      // SysStringLen keeps embedded nulls, and a null BSTR becomes the empty string.
      PushText(ctx, v->bstrVal ? std::u16string_view(v->bstrVal, SysStringLen(v->bstrVal)) : std::u16string_view());
      return;
    case VT_DISPATCH: PushDispatch(ctx, v->pdispVal); return;
    case VT_UNKNOWN: PushUnknown(ctx, v->punkVal); return;
    case VT_ERROR:
      // A missing optional argument arrives as DISP_E_PARAMNOTFOUND.
      if (v->scode == DISP_E_PARAMNOTFOUND) duk_push_undefined(ctx);
      else duk_push_int(ctx, v->scode);
      return;
    default: {
      VARIANT r8;
      VariantInit(&r8);
      if (SUCCEEDED(VariantChangeType(&r8, v, 0, VT_R8))) duk_push_number(ctx, r8.dblVal);
      else duk_push_undefined(ctx);
      VariantClear(&r8);
    }
  }
}

// Overwrites out without clearing it, so it must not own a value on entry. On success the caller
// owns the result and releases it with VariantClear; on failure out stays VT_EMPTY.
HRESULT ToVariant(duk_context *ctx, duk_idx_t idx, VARIANT *out) {
  VariantInit(out);
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED: return S_OK;
    case DUK_TYPE_NULL: out->vt = VT_NULL; return S_OK;
    case DUK_TYPE_BOOLEAN:
      out->vt = VT_BOOL;
      out->boolVal = duk_get_boolean(ctx, idx) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case DUK_TYPE_NUMBER: {
      double d = duk_get_number(ctx, idx);
      // The range test comes before the cast to LONG. 5 becomes VT_I4; 1.5, 2147483648, NaN and -0
      // stay VT_R8, as an integer would lose them.
      if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d) && !(d == 0 && std::signbit(d))) {
        out->vt = VT_I4;
        out->lVal = LONG(d);
      } else {
        out->vt = VT_R8;
        out->dblVal = d;
      }
      return S_OK;
    }
    case DUK_TYPE_STRING: {
      BSTR s = GetBstr(ctx, idx);
      if (!s) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = s;
      return S_OK;
    }
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_LIGHTFUNC: break;
    default: return S_OK;  // buffers and pointers have no automation form
  }
  if (IUnknown *unk = WrappedUnknown(ctx, idx)) {
    void *disp = nullptr;
    if (SUCCEEDED(unk->QueryInterface(IID_IDispatch, &disp))) {
      out->vt = VT_DISPATCH;
      out->pdispVal = static_cast<IDispatch *>(disp);
    } else {
      // QueryInterface would have added a reference for the caller; this fallback must add its
      // own.
      unk->AddRef();
      out->vt = VT_UNKNOWN;
      out->punkVal = unk;
    }
    return S_OK;
  }
  if (SAFEARRAY *array = VBArrayOf(ctx, idx)) {
    SAFEARRAY *copy = nullptr;
    // Stays in force if the array's element type cannot be read below.
    VARTYPE vt = VT_VARIANT;
    HRESULT hr = SafeArrayCopy(array, &copy);
    if (FAILED(hr)) return hr;
    SafeArrayGetVartype(array, &vt);
    out->vt = VARTYPE(VT_ARRAY | vt);
    out->parray = copy;
    return S_OK;
  }
  if (IsDate(ctx, idx)) {
    out->vt = VT_DATE;
    out->date = DateValue(ctx, idx);
    return S_OK;
  }
  IDispatch *disp = nullptr;
  HRESULT hr = NewScriptObject(ctx, idx, &disp);
  if (FAILED(hr)) return hr;
  out->vt = VT_DISPATCH;
  out->pdispVal = disp;
  return S_OK;
}

}  // namespace qv::jscript
