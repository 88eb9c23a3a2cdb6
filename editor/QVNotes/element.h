// iQVCommentElement: the script view of one comment of the store, by its index. It keeps no
// copy: every member reads the store when it is called.
#pragma once
#include "automation/dispatch.h"
#include "store.h"

class iQVCommentElement final : public bDispatch {
 public:
  enum Member : DISPID { kIndex = 3, kSegmentIndex, kFileName, kCommentFile, kComment, kOriginal };
  static const WCHAR kMemberList[];

  // Holds the owner (which holds the store) while it lives.
  iQVCommentElement(IUnknown *owner, const CCommentStore *store, ULONG index);

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  ULONG Index() const { return index; }

 protected:
  ~iQVCommentElement() override;

 private:
  // The one field the member needs, when the store gives it (S_OK).
  bool Read(DWORD wanted, COMMENT_INFO &info) const;
  HRESULT Text(DWORD wanted, VARIANT *result) const;

  IUnknown *owner;
  const CCommentStore *store;
  ULONG index;
};
