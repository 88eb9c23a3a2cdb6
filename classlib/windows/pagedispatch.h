// iPropertyPageDispatch: the scripting object of a settings page: "DoModal" shows the page
// modally, "Left", "Top", "Right" and "Bottom" are the page's four script values and
// "UserLevel" the level its class gives. Every member fails once the page is gone.
#pragma once
#include <win32/oleauto.h>
#include "automation/dispatch.h"

class vPropertyPage;

class iPropertyPageDispatch : public bDispatch {
 public:
  static constexpr const WCHAR *kMembers = u"DoModal,Left,Top,Right,Bottom,UserLevel";
  enum Member { kDoModal, kLeft, kTop, kRight, kBottom, kUserLevel };

  // The page is not owned; its owner calls Detach before the page goes.
  explicit iPropertyPageDispatch(vPropertyPage *page) : page(page) {}
  void Detach() { page = nullptr; }
  vPropertyPage *Page() const { return page; }

  // The scripting part first, then the page's own interfaces; nothing without a page.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // The page's user level as scripts see it: 0 here, and writes are ignored.
  virtual void SetUserLevel(int) {}
  virtual int GetUserLevel() { return 0; }

 protected:
  ~iPropertyPageDispatch() override = default;

 private:
  vPropertyPage *page;
};

// The "PropertyPage" member of a page's owner: the page's scripting object, made on the
// first read and kept in `kept` (the owner's reference: Detach and Release it before the
// page goes), into the result with a reference of the caller's. DISP_E_BADCALLEE for a call
// or a write; S_OK and nothing made without a result; E_OUTOFMEMORY.
HRESULT PageDispatchMember(vPropertyPage *page, iPropertyPageDispatch *&kept, WORD flags, VARIANT *result);
