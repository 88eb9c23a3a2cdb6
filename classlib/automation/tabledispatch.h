// bTableDispatch: the table-driven base of scriptable objects. A class hands its
// constructor a method table and a property table; the base sorts each by name (code
// unit order), so that a member's DISPID is its position: method i has DISPID i,
// property j DISPID (method count + j). One iTypeInfo describes one member.
//
//   class CView : public bUnk, public bTableDispatch {
//     static DISP_METHOD_ROW methods[];
//     static DISP_PROPERTY_ROW properties[];
//    public:
//     CView() : bTableDispatch(methods, 2, properties, 1) {}
//     HRESULT QueryInterface(REFIID riid, void **ppv) override {
//       if (ppv && QueryDispatchInterface(riid, ppv) == S_OK) return AddRef(), S_OK;
//       return bUnk::QueryInterface(riid, ppv);
//     }
//     QV_UNK_FORWARD(bUnk)
//     HRESULT Close(DISPPARAMS *params, VARIANT *result);
//   };
//   DISP_METHOD_ROW CView::methods[] = {{u"Close", DispHandler(&CView::Close)}, ...};
//
// The name-list bDispatch (automation/dispatch.h) is the other build; a module uses one.
#pragma once
#include <win32/oleauto.h>
#include "objects/arr.h"
#include "objects/unk.h"

class bTableDispatch;
typedef HRESULT (bTableDispatch::*DISP_HANDLER)(DISPPARAMS *params, VARIANT *result);

// A member function of a class derived from bTableDispatch, as a row's handler.
template <class T>
DISP_HANDLER DispHandler(HRESULT (T::*handler)(DISPPARAMS *, VARIANT *)) {
  return static_cast<DISP_HANDLER>(handler);
}

struct DISP_METHOD_ROW {
  const WCHAR *name;
  DISP_HANDLER handler;
};

// A missing setter or getter makes the property read-only or write-only.
struct DISP_PROPERTY_ROW {
  const WCHAR *name;
  DISP_HANDLER setter;
  DISP_HANDLER getter;
};

// Special DISPIDs the fallbacks answer.
enum : DISPID { kDispIdSelf = -5512, kDispIdOne = -5511, kDispIdMethodOne = -525 };

class bTableDispatch : public IDispatchEx {
 public:
  // The tables are sorted in place (once they are sorted, nothing is written again).
  bTableDispatch(DISP_METHOD_ROW *methods, UINT methodCount, DISP_PROPERTY_ROW *properties, UINT propertyCount);
  bTableDispatch(const bTableDispatch &) = delete;
  bTableDispatch &operator=(const bTableDispatch &) = delete;
  virtual ~bTableDispatch() = default;

  // IDispatch or IDispatchEx: out = this part, S_OK, without a reference (the caller
  // adds it); E_NOINTERFACE with out untouched otherwise.
  HRESULT QueryDispatchInterface(REFIID riid, void **ppv);

  // IDispatch
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                 EXCEPINFO *excep, UINT *argErr) override;
  // IDispatchEx
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;
  HRESULT GetNameSpaceParent(IUnknown **parent) override;

  // DISPATCH_CONSTRUCT: with arguments Construct, else DefaultValue.
  virtual HRESULT Construct(DISPPARAMS *params, VARIANT *result);
  virtual HRESULT DefaultValue(VARIANT *result);  // E_NOTIMPL
  // DISPIDs outside the tables: -5511 and -525 as a method give the integer 1 (S_OK),
  // any other S_FALSE; as a property -5512 gives this object, -5511 the integer 1, any
  // other E_INVALIDARG; a put E_INVALIDARG.
  virtual HRESULT InvokeUnknownMethod(DISPID id, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT GetUnknownProperty(DISPID id, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT PutUnknownProperty(DISPID id, DISPPARAMS *params, VARIANT *result);

  UINT MethodCount() const { return methodCount; }
  UINT PropertyCount() const { return propertyCount; }
  const DISP_METHOD_ROW &Method(UINT i) const { return methods[i]; }
  const DISP_PROPERTY_ROW &Property(UINT i) const { return properties[i]; }

 private:
  DISPID FindExact(const WCHAR *name) const;
  DISPID FindNoCase(const WCHAR *name) const;
  HRESULT Call(DISP_HANDLER handler, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokeMethod(DISPID id, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokeGet(DISPID id, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokePut(DISPID id, DISPPARAMS *params, VARIANT *result);

  DISP_METHOD_ROW *methods;
  UINT methodCount;
  DISP_PROPERTY_ROW *properties;
  UINT propertyCount;
};

// -1, 0 or 1: the names code unit by code unit, as unsigned 16-bit values.
int CompareRowNames(const WCHAR *a, const WCHAR *b);

// The type information of one member: its name, DISPID and kinds (1 method, 2 property
// get, 4 property put). Blocks it hands out come from the C heap and go back through
// its Release operations.
class iTypeInfo : public bUnk, public ITypeInfo {
 public:
  enum : DWORD { kMethod = 1, kGet = 2, kPut = 4 };
  iTypeInfo(const WCHAR *name, DISPID id, DWORD kinds);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetTypeAttr(TYPEATTR **attr) override;
  HRESULT GetTypeComp(ITypeComp **comp) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC **desc) override;
  HRESULT GetVarDesc(UINT index, VARDESC **desc) override;
  HRESULT GetNames(MEMBERID id, BSTR *names, UINT maxNames, UINT *count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *ref) override;
  HRESULT GetImplTypeFlags(UINT index, INT *flags) override;
  HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) override;
  HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override;
  HRESULT GetDocumentation(MEMBERID id, BSTR *name, BSTR *doc, DWORD *helpContext, BSTR *helpFile) override;
  HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR *dll, BSTR *name, WORD *ordinal) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo **info) override;
  HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID *pv) override;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, PVOID *pv) override;
  HRESULT GetMops(MEMBERID id, BSTR *mops) override;
  HRESULT GetContainingTypeLib(ITypeLib **lib, UINT *index) override;
  void ReleaseTypeAttr(TYPEATTR *attr) override;
  void ReleaseFuncDesc(FUNCDESC *desc) override;
  void ReleaseVarDesc(VARDESC *desc) override;

 private:
  const WCHAR *name;  // the row's name: static text
  DISPID id;
  DWORD kinds;
};

// ---- VARIANT readers and script arguments (argument i counted from the first the
// script wrote; DISPPARAMS keeps them last first) ----

// VT_I4 as it is, VT_BOOL as 0 or 1, anything else converted (VARIANT_NOVALUEPROP);
// E_FAIL when it does not convert (out untouched).
HRESULT VariantGetInt(const VARIANT *v, INT *out);
// VT_BSTR copied (a null BSTR is the empty text), anything else converted; E_FAIL when
// it does not convert (out untouched).
HRESULT VariantGetString(const VARIANT *v, String &out);

// Called with the new and the current value when a read argument differs from it.
typedef void (*PFN_INT_CHANGED)(void *user, INT value, INT current);
typedef void (*PFN_TEXT_CHANGED)(void *user, const WCHAR *text, const WCHAR *current);
// 0 when the argument was there and readable (out = its value); else out = current and 1.
int ReadDispArgInt(DISPPARAMS *params, UINT i, INT *out, INT current, PFN_INT_CHANGED changed = nullptr,
                   void *user = nullptr);
// The same, the callback given the owning object in place of the user data.
template <class T>
int ReadDispArgInt(DISPPARAMS *params, UINT i, INT *out, INT current, void (*changed)(T *owner, INT value, INT current),
                   T *owner) {
  struct Relay {
    static void Call(void *user, INT value, INT was) {
      auto *relay = static_cast<const Relay *>(user);
      relay->changed(relay->owner, value, was);
    }
    void (*changed)(T *, INT, INT);
    T *owner;
  } relay{changed, owner};
  return ReadDispArgInt(params, i, out, current, changed ? &Relay::Call : nullptr, &relay);
}
int ReadDispArgText(DISPPARAMS *params, UINT i, String &out, const WCHAR *current,
                    PFN_TEXT_CHANGED changed = nullptr, void *user = nullptr);
// The same into a buffer (cut to the capacity, closed with a zero).
int ReadDispArgTextN(DISPPARAMS *params, UINT i, WCHAR *buffer, int capacity, const WCHAR *current,
                     PFN_TEXT_CHANGED changed = nullptr, void *user = nullptr);

// Calls the member by name (looked up with GetIDsOfNames): DISPATCH_METHOD, and with a
// result VARIANT DISPATCH_METHOD | DISPATCH_PROPERTYGET. E_POINTER without an object,
// E_INVALIDARG for a null or unknown name; else what Invoke answers.
HRESULT CallDispatchMember(IDispatch *object, const WCHAR *name, DISPPARAMS *params, VARIANT *result);
