// A small scriptable object for the script host: named members served by functions.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <qvcom/dispatchex.h>
#include <win32/win32.h>

namespace qv::cscript {

// Arguments first to last; a property put's value comes last.
using Args = std::vector<const VARIANT *>;
using Member = std::function<HRESULT(WORD flags, const Args &args, VARIANT *result)>;

class HostObject final : public qv::com::DispatchEx {
 public:
  HostObject() = default;
  // Names are found without regard to case; DISPIDs are 1, 2, ... in the order added.
  void Add(std::u16string name, Member member) { members_.emplace_back(std::move(name), std::move(member)); }
  // The default member (DISPID_VALUE): `obj(x)`.
  void SetDefault(Member member) { default_ = std::move(member); }
  // Makes the object a collection that scripts walk (DISPID_NEWENUM, `_NewEnum`) over these texts.
  void SetItems(std::vector<std::u16string> items) {
    items_ = std::move(items);
    collection_ = true;
  }
  // Objects released with this one (parts its members hand out).
  IDispatch *Own(IDispatch *part) {
    owned_.push_back(part);
    return part;
  }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *) override;

 private:
  ~HostObject() override {
    for (IDispatch *part : owned_) part->Release();
  }
  std::vector<std::pair<std::u16string, Member>> members_;
  Member default_;
  std::vector<std::u16string> items_;
  bool collection_ = false;
  std::vector<IDispatch *> owned_;
};

// Result setters.
HRESULT SetText(VARIANT *result, const std::u16string &text);
HRESULT SetInt(VARIANT *result, LONG value);
HRESULT SetObject(VARIANT *result, IDispatch *object);  // adds a reference
// An argument as text (VariantChangeType); empty for a missing one.
std::u16string ArgText(const Args &args, size_t i);

}  // namespace qv::cscript
