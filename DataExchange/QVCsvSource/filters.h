// What the CSV source's filter scripts read: the row object (members "source" and "target")
// and its two side objects, whose members are the column titles of the current record.
#pragma once
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"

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
class iFilterExternal : public bDispatch, public IQVScriptFilterDispatch {
 public:
  explicit iFilterExternal(ITableDataW *provider) : provider(provider) {}
  ~iFilterExternal() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetTypeInfoCount(UINT *count) override { return bDispatch::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override {
    return bDispatch::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
    return bDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argError) override {
    return bDispatch::Invoke(id, riid, lcid, flags, params, result, excep, argError);
  }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) override { return bDispatch::DeleteMemberByName(name, grfdex); }
  HRESULT DeleteMemberByDispID(DISPID id) override { return bDispatch::DeleteMemberByDispID(id); }
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override {
    return bDispatch::GetMemberProperties(id, fetch, props);
  }
  HRESULT GetMemberName(DISPID id, BSTR *name) override { return bDispatch::GetMemberName(id, name); }
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override {
    return bDispatch::GetNextDispID(grfdex, id, next);
  }
  HRESULT GetNameSpaceParent(IUnknown **parent) override { return bDispatch::GetNameSpaceParent(parent); }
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
