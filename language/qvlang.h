// iQVlang: the language module's automation object, the scripts' way to the language
// database and to parse tables.
#pragma once
#include <interfaces/profile.h>
#include "automation/dispatch.h"

class iLangDB;

class iQVlang : public bDispatch {
 public:
  static constexpr const WCHAR *kMembers = u"Settings,Profile,LanguageDB,Parser";

  iQVlang();
  ~iQVlang() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

 private:
  // Made on first use and kept: every read of "LanguageDB" gives the same database.
  iLangDB *Database();
  HRESULT MakeParser(VARIANT *result);
  HRESULT MakeSettings(VARIANT *result);

  // The script profile (its IProfileW face), host of every database and parse table
  // made here; null when it could not be made, and then they have no host.
  IProfileW *profile = nullptr;
  iLangDB *database = nullptr;
};
