// iQVcontrol: the widgets' control container; each read of "TreeListView", "TableView" or
// "RichText" makes a new control.
#pragma once
#include "automation/dispatch.h"
#include "objects/unk.h"

class iQVcontrol : public bDispatch {
 public:
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  static constexpr const WCHAR *kMembers = u"Name,TreeListView,TableView,RichText";
};

// What the module's export hands out for an interface identifier.
HRESULT CreateWidget(REFIID riid, void **ppv);
