// Property variants and property keys (the values of property stores and of the ribbon
// framework), with the published record layout: a VARIANT's layout with task-memory texts.
#pragma once
#include "com.h"
#include "oleauto.h"

typedef struct _tagpropertykey {
  GUID fmtid;
  DWORD pid;
} PROPERTYKEY;
typedef const PROPERTYKEY &REFPROPERTYKEY;
typedef const PROPERTYKEY *LPCPROPERTYKEY;

inline bool operator==(const PROPERTYKEY &a, const PROPERTYKEY &b) { return a.fmtid == b.fmtid && a.pid == b.pid; }
inline bool operator!=(const PROPERTYKEY &a, const PROPERTYKEY &b) { return !(a == b); }

// The types a property variant holds here: those of VARIANT and VT_LPWSTR (a text in task
// memory, CoTaskMemAlloc).
struct tagPROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    CHAR cVal;
    UCHAR bVal;
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LONGLONG hVal;
    ULONGLONG uhVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    LPWSTR pwszVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    SAFEARRAY *parray;
    struct {
      void *pv1;
      void *pv2;
    } qvPair;  // the union's full size: sixteen bytes
  };
};
typedef tagPROPVARIANT PROPVARIANT;
typedef PROPVARIANT *LPPROPVARIANT;
typedef const PROPVARIANT &REFPROPVARIANT;
static_assert(sizeof(PROPVARIANT) == 24, "PROPVARIANT keeps its 64-bit layout");

inline void PropVariantInit(PROPVARIANT *value) {
  if (value) *value = PROPVARIANT{};
}

QV_BEGIN_EXTERN_C
// Frees what the value holds (task-memory text, BSTR, interface, array) and makes it VT_EMPTY.
QV_PLATFORM_API HRESULT PropVariantClear(PROPVARIANT *value);
// A deep copy into *dst (which is overwritten without being cleared); DISP_E_BADVARTYPE for a
// type it does not know, E_OUTOFMEMORY when a copy cannot be made (*dst is then VT_EMPTY).
QV_PLATFORM_API HRESULT PropVariantCopy(PROPVARIANT *dst, const PROPVARIANT *src);
QV_END_EXTERN_C

QV_DEFINE_GUID(IID_IPropertyStore, 0x886D8EEB, 0x8CF2, 0x4446, 0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99);

struct IPropertyStore : IUnknown {
  virtual HRESULT GetCount(DWORD *count) = 0;
  virtual HRESULT GetAt(DWORD index, PROPERTYKEY *key) = 0;
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT *value) = 0;
  virtual HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
  virtual HRESULT Commit() = 0;
};
