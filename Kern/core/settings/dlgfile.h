// iDlgFile: the scriptable file dialog of the core's "DlgFileOpen" and "DlgFileSave".
#pragma once
#include "automation/dispatch.h"
#include "dialogs/ofn.h"

QV_DEFINE_GUID(IID_iDlgFile, 0x151D3BB8, 0x0BB2, 0x4DDD, 0xB0, 0xFB, 0x77, 0x77, 0x95, 0x3C, 0x1A, 0x7C);

class iDlgFile : public bDispatch, public bFileOpen {
 public:
  explicit iDlgFile(bool open);
  ~iDlgFile() override = default;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // A new dialog object in the same mode with a copy of this one's record, as VT_DISPATCH.
  virtual HRESULT NewObject(VARIANT *result);

 private:
  HRESULT RunModal(DISPPARAMS *params, VARIANT *result);
};

// The creators of the two modes (CLASS_E_NOAGGREGATION for an outer object).
HRESULT CreateDlgFileOpen(IUnknown *outer, REFIID riid, void **ppv);
HRESULT CreateDlgFileSave(IUnknown *outer, REFIID riid, void **ppv);
