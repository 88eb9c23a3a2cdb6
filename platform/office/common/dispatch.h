// The office stand-in's automation objects: members by name (any case) and by number, the
// arguments as callers pass them (reversed, named put value, missing, by reference), refusals
// as DISP_E_EXCEPTION with a description, and every object disconnected once its application
// quit. Built on the platform's DispatchEx.
#pragma once
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <win32/oleauto.h>

#include "qvcom/dispatchex.h"

namespace qv::office {

// What all objects of one application share.
struct Session {
  explicit Session(std::u16string program) : program(std::move(program)) {}
  std::u16string program;  // the source named in refusals ("Microsoft Excel"-like name of the stand-in)
  std::atomic<bool> ended{false};
};

// A call the object refuses: the description goes to EXCEPINFO, the call answers DISP_E_EXCEPTION.
struct Refusal {
  std::u16string text;
  HRESULT code = E_FAIL;
};
[[noreturn]] void Refuse(std::u16string text, HRESULT code = E_FAIL);

// The arguments of one call in the caller's order (DISPPARAMS holds them reversed); values
// passed by reference are read through.
class Args {
 public:
  Args(const DISPPARAMS *params, bool put);
  size_t Count() const { return count_; }
  // Argument i given (neither left out as DISP_E_PARAMNOTFOUND nor undefined).
  bool Has(size_t i) const;
  const VARIANT &At(size_t i) const;
  // The value of a put; refused when there is none.
  const VARIANT &Value() const;
  int32_t Long(size_t i) const;
  double Real(size_t i) const;
  std::u16string Text(size_t i) const;
  bool Bool(size_t i) const;
  // The arguments from `first` on, for the default member of a result.
  Args From(size_t first) const;

  static int32_t AsLong(const VARIANT &v);
  static double AsReal(const VARIANT &v);
  static std::u16string AsText(const VARIANT &v);
  static bool AsBool(const VARIANT &v);

 private:
  Args() = default;
  const VARIANT *args_ = nullptr;  // DISPPARAMS::rgvarg: the last argument first
  size_t count_ = 0;               // positional ones
  const VARIANT *value_ = nullptr;
};

// One member: its name, its number, and how many positional arguments it takes itself; the
// arguments of a read beyond these go to the result's default member (Sheets(2)).
struct Member {
  const char16_t *name;
  DISPID id;
  unsigned arity;
};

class Dispatch : public qv::com::DispatchEx {
 public:
  explicit Dispatch(std::shared_ptr<Session> session);

  HRESULT GetDispID(BSTR name, DWORD flags, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;

 protected:
  ~Dispatch() override;
  virtual std::span<const Member> Members() const = 0;
  // Runs member `id`: a read or method call (put false) or a put. Refuses by Refuse().
  virtual void Call(DISPID id, bool put, const Args &args, VARIANT *result) = 0;
  const std::shared_ptr<Session> &session() const { return session_; }

 private:
  const Member *Find(DISPID id) const;
  std::shared_ptr<Session> session_;
};

// Results. SetObject takes over the creator's reference of `object`.
void SetObject(VARIANT *result, Dispatch *object);
void SetText(VARIANT *result, const std::u16string &text);
void SetLong(VARIANT *result, int32_t value);
void SetReal(VARIANT *result, double value);
void SetBool(VARIANT *result, bool value);

// Live objects and server locks of the module (for DllCanUnloadNow).
std::atomic<long> &ModuleLocks();

}  // namespace qv::office
