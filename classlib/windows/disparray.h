// Scriptable arrays an owner publishes without a scriptable class of its own:
// iDispatchIndexArray shows numbered items and "length", iDispatchPropArray shows named text
// values whose names need not be known in advance. Both keep only an uncounted pointer to
// their owner (the host) and an index that tells the host's arrays apart; the owner calls
// Detach from its destructor, after which every call answers E_FAIL.
#pragma once
#include "automation/dispatch.h"
#include "objects/arr.h"

class vDispatchIndexArrayHost {
 public:
  virtual UINT DispatchArrayCount(int index) = 0;
  // 0 with a counted IDispatch of the item in out; anything else: no item.
  virtual HRESULT DispatchArrayItem(int index, UINT position, IDispatch **out) = 0;

 protected:
  ~vDispatchIndexArrayHost() = default;
};

class vDispatchPropArrayHost {
 public:
  // Writes the value text into the array; its length.
  virtual int DispatchPropRead(int index, const WCHAR *name, tArr<WCHAR> &text) = 0;
  virtual void DispatchPropWrite(int index, const WCHAR *name, const WCHAR *text, int length) = 0;

 protected:
  ~vDispatchPropArrayHost() = default;
};

class iDispatchIndexArray : public bDispatch {
 public:
  static constexpr DISPID kLength = 3;
  iDispatchIndexArray(int index, vDispatchIndexArrayHost *host) : index(index), host(host) {}

  // Drops the host and the owner's reference.
  void Detach();

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  int index;
  vDispatchIndexArrayHost *host;
};

class iDispatchPropArray : public bDispatch {
 public:
  iDispatchPropArray(int index, vDispatchPropArrayHost *host) : index(index), host(host) {}

  void Detach();

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  // The name at position i of the table, or null.
  const WCHAR *NameAt(int i) const;

  int index;
  vDispatchPropArrayHost *host;
  tArr<WCHAR> names;  // every name asked for, each ended by a zero
  UINT namesLength = 0;
};
