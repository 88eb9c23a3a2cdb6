// The language module's automation object.
#include "qvlang.h"

#include <new>
#include "automation/dispargs.h"
#include "dlglangsettings.h"
#include "langdb.h"
#include "parsetable.h"
#include "scriptprofile.h"

namespace {
// Gives scripts four members, whose enumerators follow the order of the names in kMembers, so both
// must change together. InvokeEx turns an id into that index and leaves ids outside the range to
// bDispatch. Settings and parsers are built anew on each read, while the profile and the lazily
// made database are shared by all of them.
enum Member { kSettings, kProfile, kLanguageDB, kParser };
}  // namespace

iQVlang::iQVlang() {
  auto *made = new (std::nothrow) iScriptProfile;
  if (!made) return;
  made->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile));
  // The queried interface holds its own reference, so dropping the creating one leaves profile as
  // the owner.
  made->Release();
}

iQVlang::~iQVlang() {
  if (database) database->Release();
  if (profile) profile->Release();
}

HRESULT iQVlang::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVlang::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                          IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < kSettings || member > kParser)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // Without a place for the result nothing is built, so such a call does not create the database
  // either.
  if (!result) return S_OK;
  switch (member) {
    case kSettings:
      return MakeSettings(result);
    case kProfile:
      return VariantSetUnknown(result, profile);
    case kLanguageDB: {
      iLangDB *made = Database();
      return made ? VariantSetDispatch(result, made->AsDispatch()) : E_OUTOFMEMORY;
    }
    default:
      return MakeParser(result);
  }
}

iLangDB *iQVlang::Database() try {
  if (!database) database = new iLangDB(profile);
  return database;
} catch (const std::bad_alloc &) {
  return nullptr;
}

HRESULT iQVlang::MakeSettings(VARIANT *result) try {
  iLangDB *made = Database();
  if (!made) return E_OUTOFMEMORY;
  auto *dialog = new iDlgLangSettings(profile);
  dialog->SetLanguageDB(static_cast<IResolveLanguage *>(made));
  HRESULT hr = VariantSetDispatch(result, static_cast<IDispatch *>(static_cast<bDispatch *>(dialog)));
  // Drops the creating reference; after a successful store the variant keeps the dialog alive.
  dialog->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iQVlang::MakeParser(VARIANT *result) try {
  // Does not create the database: a parser made before the first read of LanguageDB or Settings
  // gets null here.
  IUnknown *db = database ? static_cast<IResolveLanguage *>(database) : nullptr;
  auto *made = new iParseTable(db, profile);
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iQVlang::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *made = new (std::nothrow) iQVlang;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
}
