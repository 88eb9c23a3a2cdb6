// What the CSV source's filter scripts read: the row object (members "source" and "target")
// and its two side objects, whose members are the column titles of the current record.
#pragma once
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"
#include "automation/filterdispatch.h"

class iFilterExternal;

// One side of the current record. Members: column c has DISPID 27 + c and is named by its
// title (the headline row's cell or the header name); read-only texts of the current record.
// "source" and "target" give the side objects too (a column of that title wins), so that a
// filter reads source.Status as well as Status.
class iLanguage : public bDispatch {
 public:
  static constexpr DISPID kFirstColumn = 27;
  static constexpr DISPID kSourceSide = 0x40000000, kTargetSide = 0x40000001;
  iLanguage(ITableDataW *provider, iFilterExternal *row) : provider(provider), row(row) {}

  void SetRecord(LONG record) { current = record; }
  // The data source goes: later reads give the empty text.
  void Forget() {
    provider = nullptr;
    row = nullptr;
  }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;

 private:
  int ColumnCount();
  ITableDataW *provider;
  iFilterExternal *row;
  LONG current = -1;
};

// The row object of the data source: "source" (DISPID 3) and "target" (4), and the side
// objects by filter kind for the script filter module.
class iFilterExternal : public bFilterRowsDispatch {
 public:
  explicit iFilterExternal(ITableDataW *provider) : provider(provider) {}
  ~iFilterExternal() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetRowObject(REFGUID kind, IDispatch **out) override;

  // The side object (made on first request; null when it cannot be made), not referenced.
  iLanguage *Side(bool target);
  void SetRecord(LONG record);
  LONG Record() const { return current; }
  void Forget();

 private:
  ITableDataW *provider;
  iLanguage *sides[2] = {};
  LONG current = -1;
};

// The script filter's factory from QVScriptFilter (loaded by name beside this module);
// null with the loader's failure.
HRESULT CreateFilterFactory(IQVScriptFilterFactory **factory);
// The modules' objects this one uses: the script filter's factory (QVScriptFilter) and the
// table view (QVWidgets, for ITableEdit); E_NOINTERFACE for any other interface.
HRESULT CreateModuleObject(REFIID riid, void **out);
// Where the modules this one loads are looked for (tests point it at the build's folder);
// set before the first load.
void SetCsvModuleCandidates(PFN_CANDIDATE_PATH candidates);
// Unloads the modules loaded by name (the module's detach).
void CloseCsvModules();
