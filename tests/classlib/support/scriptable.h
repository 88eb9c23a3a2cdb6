// A scriptable test object on bDispatch: methods with several arguments, properties,
// a child object, a member that raises an exception, and names whose case folding
// reorders them.
#pragma once
#include "automation/dispatch.h"
#include "objects/arr.h"

namespace qvtest {

class CScriptable : public bDispatch {
 public:
  // Member i has DISPID i + 3, in this order.
  static constexpr const WCHAR *kMembers =
      u"Concat,Sum,Name,Count,Child,Fail,Zeta,alpha,_under,\u00c9t\u00e9,beta,Beta2,LastArgs";
  enum Member { kConcat, kSum, kName, kCount, kChild, kFail, kZeta, kAlpha, kUnder, kEte, kBeta, kBeta2, kLastArgs };

  explicit CScriptable(int depth = 1);

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  String name;
  INT count = 0;
  // The DISPPARAMS of the last call as the callee saw them (element 0 first), as text.
  String lastArgs;

 private:
  ~CScriptable() override;
  HRESULT Concat(DISPPARAMS *params, VARIANT *result);
  HRESULT Sum(DISPPARAMS *params, VARIANT *result);
  HRESULT NameProperty(WORD flags, DISPPARAMS *params, VARIANT *result);
  void Record(DISPPARAMS *params);

  CScriptable *child = nullptr;
};

}  // namespace qvtest
