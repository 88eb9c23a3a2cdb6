// iEnumSegments: the script enumerator of a filter's segments ("length", "Source",
// "Target"). It holds the filter, so the filter lives as long as the enumerator.
#pragma once
#include <interfaces/importfilter.h>
#include "automation/dispatch.h"

class iMallocHeap;

class iEnumSegments : public bDispatch {
 public:
  explicit iEnumSegments(IImportFilter *filter);
  ~iEnumSegments() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  HRESULT Text(DISPPARAMS *params, VARIANT *result, bool target);

  IImportFilter *filter;
  iMallocHeap *heap;
};
