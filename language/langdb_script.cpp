// The language database's script face: loading and saving the list, its path, new
// parse tables and new databases.
#include <new>
#include "automation/dispargs.h"
#include "dlglangsettings.h"
#include "langdb.h"
#include "parsetable.h"
#include "textlang.h"

namespace {
// The order must match the names in kMembers, because InvokeEx compares the index recovered from a
// DISPID with these values. A new member takes the same place in both.
enum Member { kLoad, kSave, kFileName, kParser, kSettings, kLanguageFromText };

// The first argument as text; null when there is none or it does not convert.
const WCHAR *TextArgument(DISPPARAMS *params, DISPARG_HOLDER *holder) {
  // The text may belong to the variant converted into the holder, so it is used only until the
  // caller clears that holder. A null BSTR counts as empty text, not as a missing argument.
  VARIANT *v = GetDispArgAs(0, params, holder, VT_BSTR);
  return v && v->bstrVal ? v->bstrVal : (v ? u"" : nullptr);
}

bool HasArgument(DISPPARAMS *params) { return params && params->cArgs > 0; }
}  // namespace

HRESULT iLangDB::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iLangDB::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                          EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member == kLanguageFromText) return textlang::LanguageFromText(this, params, result);
  if (member == kParser) return result ? MakeParser(result) : E_FAIL;
  if (member == kSettings) return result ? MakeSettings(result) : E_FAIL;
  if (member != kLoad && member != kSave && member != kFileName)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);

  DISPARG_HOLDER holder{};
  const WCHAR *path = TextArgument(params, &holder);
  HRESULT hr = S_OK;
  // FileName both reads and sets: a path that differs from the current one is loaded first, the
  // current path is not loaded again, and without an argument the path in place is returned.
  if (member == kFileName) {
    if (HasArgument(params) && !path) {
      hr = DISP_E_BADVARTYPE;
    } else if (path && list.ListPath() != path && FAILED(list.LoadFile(path))) {
      hr = DISP_E_BADCALLEE;
    } else {
      hr = VariantSetString(result, list.ListPath().c_str());
    }
  } else if (!path) {
    hr = E_FAIL;
  } else {
    // A failed load or save does not fail the call; the script gets 0, and 1 only for exactly
    // S_OK.
    HRESULT done = member == kLoad ? list.LoadFile(path) : list.SaveFile(path);
    hr = VariantSetInt(result, done == S_OK ? 1 : 0);
  }
  // Clearing waits until here because path may still point into the holder during the load or
  // save.
  ClearConvertedVariant(&holder);
  return hr;
}

HRESULT iLangDB::MakeSettings(VARIANT *result) try {
  auto *dialog = new iDlgLangSettings(Host());
  dialog->SetLanguageDB(static_cast<IResolveLanguage *>(this));
  HRESULT hr = VariantSetDispatch(result, static_cast<IDispatch *>(static_cast<bDispatch *>(dialog)));
  // Gives up the creation reference, so the one held by the variant keeps the dialog alive.
  dialog->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iLangDB::MakeParser(VARIANT *result) try {
  auto *made = new iParseTable(static_cast<IResolveLanguage *>(this), Host());
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iLangDB::Construct(DISPPARAMS *, VARIANT *result) try {
  if (!result) return S_OK;
  auto *made = new iLangDB(Host());
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
