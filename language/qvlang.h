// iQVlang: the language module's automation object, the scripts' way to the language
// database and to parse tables.
#pragma once
#include "automation/dispatch.h"

class iLangDB;

class iQVlang : public bDispatch {
 public:
  static constexpr const WCHAR *kMembers = u"Settings,Profile,LanguageDB,Parser";

  iQVlang() = default;
  ~iQVlang() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

 private:
  // Made on first use and kept: every read of "LanguageDB" gives the same database.
  iLangDB *Database();
  HRESULT MakeParser(VARIANT *result);

  // The script profile: none yet, so the database and parse tables have no host.
  IUnknown *profile = nullptr;
  iLangDB *database = nullptr;
};
