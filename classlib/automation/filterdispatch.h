// bFilterRowsDispatch: a scriptable object that also hands the script filter its row objects
// (IQVScriptFilterDispatch). Both IDispatchEx parts answer through bDispatch; the derived
// object gives QueryInterface, GetDispID, InvokeEx and GetRowObject.
#pragma once
#include <interfaces/scriptfilter.h>

#include "automation/dispatch.h"

// Joins two interface branches that each declare the IDispatchEx methods, and settles every shared
// one with a single override that forwards to bDispatch. Calls through either branch therefore
// reach the same code and the same reference count. What is not forwarded here stays open for the
// derived class.
class bFilterRowsDispatch : public bDispatch, public IQVScriptFilterDispatch {
 public:
  ULONG AddRef() override { return bDispatch::AddRef(); }
  // The count reaches 0 in bDispatch, whose virtual destructor makes the delete there remove the
  // whole derived object.
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetTypeInfoCount(UINT *count) override { return bDispatch::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override {
    return bDispatch::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
    // bDispatch calls the virtual GetDispID from here, so names are resolved by the derived
    // object.
    return bDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argError) override {
    // Ends in the derived object's virtual InvokeEx, apart from the ids bDispatch::Invoke answers
    // itself.
    return bDispatch::Invoke(id, riid, lcid, flags, params, result, excep, argError);
  }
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
};
