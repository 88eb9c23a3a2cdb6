// bDispatch: the base of every scriptable object (IDispatchEx with the built-in members
// DISPID 0 value, 1 "valueOf", 2 "toString"), and the member lookup over a class's
// comma-separated member list, where member i has DISPID base + i + 3.
#pragma once
#include <atomic>
#include <win32/oleauto.h>

class bDispatch : public IDispatchEx, public IVariantChangeType {
 public:
  bDispatch();
  bDispatch(const bDispatch &) = delete;
  bDispatch &operator=(const bDispatch &) = delete;

  // IUnknown (both parts): refuses every interface while the object is being destroyed.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  // Case-sensitive GetDispID for each name in order; stops at the first failure.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                 EXCEPINFO *excep, UINT *argErr) override;

  // IDispatchEx: a scriptable class overrides GetDispID and InvokeEx; InvokeEx passes
  // what it does not handle to this one (the built-in members).
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;
  HRESULT GetNameSpaceParent(IUnknown **parent) override;

  // IVariantChangeType: an object becomes "(object)"; everything else VariantChangeType.
  HRESULT ChangeType(VARIANT *dst, VARIANT *src, LCID lcid, VARTYPE vt) override;

  virtual ~bDispatch();

  // The built-in members; each writes into an empty result VARIANT (or none).
  virtual HRESULT Construct(DISPPARAMS *params, VARIANT *result);  // the object itself
  virtual HRESULT Destruct(DISPPARAMS *params, VARIANT *result);   // VT_I4 0
  virtual HRESULT ValueOf(DISPPARAMS *params, VARIANT *result);    // the object itself
  virtual HRESULT PutValue(DISPPARAMS *params, VARIANT *result);   // E_FAIL
  virtual HRESULT CallValue(DISPPARAMS *params, VARIANT *result);  // DISP_E_MEMBERNOTFOUND
  virtual HRESULT ToString(DISPPARAMS *params, VARIANT *result);   // ValueOf as text

  IDispatch *AsDispatch() { return static_cast<IDispatchEx *>(this); }

 protected:
  DWORD reserved = 0;
  std::atomic<LONG> refcount{1};
};

// Equality of n characters: 0 when equal (as a comparison answers).
typedef int (*PFN_TOKEN_COMPARE)(const WCHAR *a, const WCHAR *b, int n);
int CompareTokenExact(const WCHAR *a, const WCHAR *b, int n);
// The difference of the first n characters, 0 when they match: ASCII and Latin-1 letters
// in either case; every other character exactly (so "@" and "`" stay apart).
int CompareWideNoCaseLatin(const WCHAR *a, const WCHAR *b, int n);

// 0-based position of the first entry of the list (split at each separator) of the
// given length that compare finds equal to the word; -1 when there is none.
int FindTokenInList(const WCHAR *word, int length, const WCHAR *list, WCHAR separator, PFN_TOKEN_COMPARE compare);

// The name in the class's list (member i: base + i + 3), else in "valueOf,toString"
// (1, 2); DISP_E_UNKNOWNNAME otherwise (out untouched). Exact comparison unless the
// flags hold fdexNameCaseInsensitive. Every entry is compared, so a match is found
// whatever order the list is in.
HRESULT FindDispIDInList(const WCHAR *name, DWORD flags, DISPID *out, DISPID base, const WCHAR *list,
                         WCHAR separator = u',');
// "valueOf" 1, "toString" 2 under the compare (exact for null); DISP_E_UNKNOWNNAME
// otherwise, E_POINTER for a null name or out.
HRESULT FindBuiltInDispID(const WCHAR *name, DISPID *out, PFN_TOKEN_COMPARE compare);

HRESULT DispIdFromIndex(int i, DISPID *out);
// Array-style members: a name beginning with a digit is its decimal number + offset + 3
// (true); any other name, or a number past the DISPID range, answers false.
bool DispIdFromNumber(const WCHAR *name, DISPID offset, DISPID *out);
inline int IndexFromDispId(DISPID id) { return id == DISPID_UNKNOWN ? -1 : id - 3; }
