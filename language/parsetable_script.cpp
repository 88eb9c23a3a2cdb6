// The parse table's script face ("LocaleInfo", "Load", "Save", "IsAlpha", new) and the
// locale-information object whose member n is locale value n.
#include <new>
#include <vector>
#include "automation/dispargs.h"
#include "parsetable.h"
#include "streams/streamfile.h"

namespace {
// InvokeEx switches on these positions while GetDispID draws its ids from kMembers, so the order
// here must agree with that list.
enum Member { kLocaleInfo, kLoad, kSave, kIsAlpha };
// Locale value n is the member named n: DISPID n + 26.
constexpr DISPID kLocaleOffset = 23;
// Upper bound, in code units, for the buffer that iLocaleInfo::Value grows while it retries.
constexpr ULONG kLocaleRoomLimit = 1u << 20;

// The first argument of the call, a reference to a VARIANT followed; null when none.
VARIANT *FirstArgument(DISPPARAMS *params) {
  if (!params || params->cArgs == 0 || !params->rgvarg) return nullptr;
  // Automation passes arguments in reverse order, so the first one stands last in the array.
  VARIANT *v = &params->rgvarg[params->cArgs - 1];
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  return v;
}

// The gap at 0xFFFF and the end at 0x10066 decide which ids count as locale values; iLocaleInfo
// leaves all others to its base class.
bool IsLocaleType(LONG lctype) { return (lctype >= 0 && lctype <= 0xFFFE) || (lctype >= 0x10000 && lctype <= 0x10066); }

// The C library's letter test in its default locale, for the first code unit.
INT IsAlphaCode(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return 257;
  if (c >= u'a' && c <= u'z') return 258;
  return 0;
}

// Turns the text of the language number back into a number, "409" into 1033, and stops at the
// first character that is no hexadecimal digit.
LONG HexValue(const WCHAR *text) {
  DWORD value = 0;
  for (; *text; ++text) {
    WCHAR c = *text;
    int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<DWORD>(digit);
  }
  return static_cast<LONG>(value);
}

// A false result leaves lcid untouched, which lets Construct go on to try the argument as a
// language name.
bool IntegerArgument(const VARIANT *v, LCID *lcid) {
  switch (v->vt) {
    // The cast through the unsigned type prevents sign extension: a stored -1 becomes 0xFFFF and
    // not 0xFFFFFFFF.
    case VT_I2: *lcid = static_cast<LCID>(static_cast<USHORT>(v->iVal)); return true;
    case VT_UI2: *lcid = v->uiVal; return true;
    case VT_I4: case VT_INT: *lcid = static_cast<LCID>(v->lVal); return true;
    case VT_UI4: case VT_UINT: *lcid = v->ulVal; return true;
    case VT_I8: *lcid = static_cast<LCID>(v->llVal); return true;
    case VT_UI8: *lcid = static_cast<LCID>(v->ullVal); return true;
    default: return false;
  }
}
}  // namespace

// ---- iLocaleInfo -----------------------------------------------------------------------

class iLocaleInfo : public bDispatch {
 public:
  // The table is held without a reference, so it must call Detach through DetachLocaleInfo before
  // it goes away.
  explicit iLocaleInfo(iParseTable *table) : table(table) {}
  // A script may keep this object longer than the table lives; once detached, InvokeEx answers
  // E_FAIL and does not touch the table.
  void Detach() { table = nullptr; }

  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    // Names are numbers here, so a name that does not convert is simply an unknown member.
    if (!id) return E_POINTER;
    return DispIdFromNumber(name, kLocaleOffset, id) ? S_OK : DISP_E_MEMBERNOTFOUND;
  }

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    if (!table) return E_FAIL;
    LONG lctype = IndexFromDispId(id) - kLocaleOffset;
    if (id == DISPID_UNKNOWN || !IsLocaleType(lctype))
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    // Locale values are plain members without parameters, so a call with arguments fails before
    // any look-up is made.
    if (params && params->cArgs > 0) return E_FAIL;
    if (!result) return S_OK;
    if (lctype > 0x10063) return E_FAIL;
    return Value(static_cast<DWORD>(lctype), result);
  }

 private:
  HRESULT Value(DWORD lctype, VARIANT *result) try {
    std::vector<WCHAR> buffer(256);
    ULONG size = static_cast<ULONG>(buffer.size());
    HRESULT hr = table->GetLocaleInfo(lctype, buffer.data(), &size);
    // A failed look-up leaves size at the capacity passed in, so the next room is worked out from
    // it: 256, then 768, then 1792. The second test below catches a sum that wrapped around.
    while (hr == TYPE_E_BUFFERTOOSMALL) {
      ULONG room = size * 2 + 256;
      if (room > kLocaleRoomLimit || room <= size) return DISP_E_BADINDEX;
      buffer.assign(room, 0);
      size = room;
      hr = table->GetLocaleInfo(lctype, buffer.data(), &size);
    }
    if (FAILED(hr)) return DISP_E_BADINDEX;
    // For the language number size comes back as the whole capacity, so it is held within the
    // buffer and the zeros at the end are cut off. The buffer is zero-filled, which makes this
    // give the true length.
    size = std::min<ULONG>(size, static_cast<ULONG>(buffer.size()));
    while (size > 0 && buffer[size - 1] == 0) --size;
    buffer.resize(size);
    buffer.push_back(0);
    // Type 1 is the language number; scripts receive it as an integer, the other values as
    // strings.
    if (lctype == 1) return VariantSetInt(result, HexValue(buffer.data()));
    return VariantSetStringLen(result, buffer.data(), size);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }

  iParseTable *table;
};

// Detaching comes first because the release need not be the last one: a script's own reference can
// keep the object alive.
void DetachLocaleInfo(iLocaleInfo *info) {
  if (!info) return;
  info->Detach();
  info->Release();
}

// ---- iParseTable -----------------------------------------------------------------------

HRESULT iParseTable::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iParseTable::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  switch (IndexFromDispId(id)) {
    case kLocaleInfo:
      return ScriptLocaleInfo(result);
    case kLoad:
      return ScriptLoad(params, result);
    case kSave:
      return S_OK;
    case kIsAlpha: {
      // A missing argument and one passed as VT_ERROR, the way automation marks an omitted
      // parameter, are refused alike. A value that is not a string answers 0.
      VARIANT *v = FirstArgument(params);
      if (!v || v->vt == VT_ERROR) return DISP_E_PARAMNOTOPTIONAL;
      INT answer = v->vt == VT_BSTR && v->bstrVal ? IsAlphaCode(v->bstrVal[0]) : 0;
      return VariantSetInt(result, answer);
    }
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
}

HRESULT iParseTable::ScriptLocaleInfo(VARIANT *result) try {
  // One object is made on first use and handed out again on later calls. The table keeps the
  // creating reference until DetachLocaleInfo gives it up.
  if (!localeInfo) localeInfo = new iLocaleInfo(this);
  return VariantSetDispatch(result, localeInfo->AsDispatch());
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable::ScriptLoad(DISPPARAMS *params, VARIANT *result) try {
  IStream *stream = nullptr;
  // The argument may be a stream object or a file path. The stream is tried first, and only if
  // that fails is the argument converted to a string and opened as a file.
  if (FAILED(QueryDispArg(0, params, IID_IStream, reinterpret_cast<void **>(&stream))) || !stream) {
    stream = nullptr;
    DISPARG_HOLDER holder{};
    VARIANT *path = GetDispArgAs(0, params, &holder, VT_BSTR);
    if (path && path->bstrVal) {
      auto *file = new iStreamFile(nullptr, false);
      if (file->Open(path->bstrVal, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
        stream = file;
      else
        file->Release();
    }
    // The converted string may live in the holder, so it is cleared only after the path has been
    // used.
    ClearConvertedVariant(&holder);
  }
  // Load answers 0 for success. The script sees the reverse, 1 for loaded and 0 for failed, while
  // the call itself does not fail over an unreadable file.
  int failed = stream ? Load(stream) : 1;
  if (stream) stream->Release();
  return VariantSetInt(result, failed ? 0 : 1);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable::Construct(DISPPARAMS *params, VARIANT *result) try {
  if (!result) return S_OK;
  // The new table shares this table's database and host. Without an argument or a database it is
  // returned as constructed, with no language set.
  auto *made = new iParseTable(database, Host());
  VARIANT *v = FirstArgument(params);
  if (v && database) {
    LCID lcid = 0;
    if (!IntegerArgument(v, &lcid) && v->vt == VT_BSTR && v->bstrVal) {
      IResolveLanguage *resolve = nullptr;
      if (SUCCEEDED(database->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) && resolve) {
        // A name that cannot be resolved falls back to language 0, and the object is still made.
        if (resolve->ResolveLanguage(v->bstrVal, &lcid) != S_OK) lcid = 0;
        resolve->Release();
      }
    }
    made->InitForLanguage(database, lcid);
  }
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  // The creating reference is given up whether or not the variant could be filled, so a failed
  // store does not leave the object behind.
  made->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
