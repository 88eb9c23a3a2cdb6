// Late-bound calls by member name: CDispCall (a method with a growing argument list) and
// CDispProperty (a property read or written by name). Both live on the caller's stack.
#pragma once
#include <win32/oleauto.h>
#include "objects/arr.h"

// VARIANTs that own what they hold: new elements are empty, removed ones cleared.
class CVariantArray : public tArr<VARIANT> {
 public:
  CVariantArray() = default;
  ~CVariantArray() override { RemoveAll(); }

 protected:
  void ConstructItems(UINT first, UINT n) override;
  void DestroyItems(UINT first, UINT n) override;
};

class CDispCall {
 public:
  CDispCall() = default;
  // Keeps the object (a new reference) and looks the member up; -1 when not found.
  CDispCall(IDispatch *object, const WCHAR *member);
  // Keeps the object (a new reference) and calls the member by its number.
  CDispCall(IDispatch *object, DISPID member);
  CDispCall(const CDispCall &) = delete;
  CDispCall &operator=(const CDispCall &) = delete;
  ~CDispCall();

  // Binds to the object's IDispatch (none when it does not answer) and looks up the member.
  void ConstructFromUnknown(IUnknown *object, const WCHAR *member);
  bool IsValid() const { return object && member != DISPID_UNKNOWN; }

  // Arguments in the order of the call, first first.
  CDispCall &AddInt(INT n);
  CDispCall &AddString(const WCHAR *text);
  CDispCall &AddObject(IDispatch *object);  // VT_NULL for null
  CDispCall &AddBool(bool value);           // VT_BOOL
  CDispCall &AddMissing();                  // a left-out argument (DISP_E_PARAMNOTFOUND)
  CDispCall &AddVariant(const VARIANT &value);  // a copy
  // Argument i; the list grows with empty arguments up to i.
  void SetIntArg(UINT i, INT n);
  void SetStringArg(UINT i, const WCHAR *text);
  void ClearArgs();

  HRESULT Call();     // DISPATCH_METHOD
  HRESULT CallGet();  // DISPATCH_METHOD | DISPATCH_PROPERTYGET
  // DISPATCH_PROPERTYPUT: the last argument is the value (named DISPID_PROPERTYPUT).
  HRESULT Put();
  // The result's object after a call (no new reference: valid while the result is kept);
  // null when the result is no object.
  IDispatch *ResultDispatch() const;
  // CallGet, then the result as a number or a text; on failure (of the call or of the
  // conversion) the output stays as it was and the failure is answered.
  HRESULT CallInt(INT *out);
  HRESULT CallUInt(UINT *out);
  HRESULT CallString(String &out);

  const VARIANT &Result() const { return result; }
  const CVariantArray &Args() const { return args; }
  tArr<DISPID> &NamedArgs() { return named; }
  const EXCEPINFO &ExceptionInfo() const { return excep; }
  UINT ArgError() const { return argErr; }
  DISPID Member() const { return member; }

 private:
  void Bind(IDispatch *object, const WCHAR *member);
  HRESULT Run(WORD flags);
  VARIANT *ArgSlot(UINT i);
  HRESULT CallAs(VARTYPE vt);

  VARIANT result{};
  CVariantArray args;
  tArr<DISPID> named;
  DISPID member = DISPID_UNKNOWN;
  IDispatch *object = nullptr;
  EXCEPINFO excep{};
  UINT argErr = 0;
};

class CDispProperty {
 public:
  static constexpr DISPID kUnbound = -23;

  CDispProperty() = default;
  CDispProperty(IDispatch *object, const WCHAR *property);
  CDispProperty(const CDispProperty &) = delete;
  CDispProperty &operator=(const CDispProperty &) = delete;
  ~CDispProperty();

  void ConstructFromUnknown(IUnknown *object, const WCHAR *property);
  bool IsBound() const { return object && property != kUnbound; }

  // Writes with the named argument DISPID_PROPERTYPUT; E_FAIL when unbound, else what
  // Invoke answers.
  HRESULT PutString(const WCHAR *text);
  HRESULT PutInt(INT n);
  // An object (VT_UNKNOWN), or VT_NULL for null; E_FAIL (nothing sent) when unbound.
  HRESULT PutObject(IUnknown *value);

  INT GetInt();                  // 0 when unbound or failing
  IDispatch *GetDispatch();      // no new reference: valid while this holder keeps it
  const WCHAR *GetString();      // the holder's copy; the empty text on failure
  HRESULT GetStringTo(String &text);  // E_FAIL (text unchanged) on failure
  // Reads this property as an object and binds out to that object's property; out is
  // unbound when the read fails.
  void GetObject(CDispProperty &out, const WCHAR *property);
  // The property read as an object, asked for the interface; E_NOINTERFACE when the
  // property gives no object.
  HRESULT QueryResult(REFIID riid, void **out);

  const EXCEPINFO &ExceptionInfo() const { return excep; }

 private:
  void Bind(IDispatch *object, const WCHAR *property);
  void Unbind();
  HRESULT Read(VARTYPE vt);
  HRESULT Put(VARIANT &value);

  IDispatch *object = nullptr;
  DISPID property = kUnbound;
  EXCEPINFO excep{};
  UINT argErr = 0;
  VARIANT result{};
  String text;
};

// Frees the texts of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO *excep);
