// OLE automation: BSTR, VARIANT with its conversions, SAFEARRAY, dispatch parameters.
#pragma once
#include "com.h"

// ---- value types ------------------------------------------------------------
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY, CURRENCY;

typedef struct tagDEC {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
} DECIMAL;
#define DECIMAL_NEG ((BYTE)0x80)
static_assert(sizeof(DECIMAL) == 16);

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_BSTR_BLOB = 0xfff,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0xfff,
  VT_TYPEMASK = 0xfff
};

struct IRecordInfo;

// 24 bytes on 64-bit Windows: type and three reserved words, then a 16-byte union;
// a DECIMAL overlays the whole variant (its first word is the type).
struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        SAFEARRAY *parray;
        BYTE *pbVal;
        SHORT *piVal;
        LONG *plVal;
        LONGLONG *pllVal;
        FLOAT *pfltVal;
        DOUBLE *pdblVal;
        VARIANT_BOOL *pboolVal;
        SCODE *pscode;
        CY *pcyVal;
        DATE *pdate;
        BSTR *pbstrVal;
        IUnknown **ppunkVal;
        IDispatch **ppdispVal;
        SAFEARRAY **pparray;
        VARIANT *pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL *pdecVal;
        CHAR *pcVal;
        USHORT *puiVal;
        ULONG *pulVal;
        ULONGLONG *pullVal;
        INT *pintVal;
        UINT *puintVal;
        struct {
          PVOID pvRecord;
          IRecordInfo *pRecInfo;
        };
      };
    };
    DECIMAL decVal;
  };
};
static_assert(sizeof(VARIANT) == 24);

#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_UNION(X, Y) ((X)->Y)
#define V_I1(X) ((X)->cVal)
#define V_UI1(X) ((X)->bVal)
#define V_I2(X) ((X)->iVal)
#define V_UI2(X) ((X)->uiVal)
#define V_I4(X) ((X)->lVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_ERROR(X) ((X)->scode)
#define V_BOOL(X) ((X)->boolVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_I4REF(X) ((X)->plVal)
#define V_DECIMAL(X) ((X)->decVal)

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF008

struct tagDISPPARAMS {
  VARIANTARG *rgvarg;
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO *);
  SCODE scode;
};

// Type descriptions of ITypeInfo (what GetTypeAttr and GetFuncDesc hand out).
struct tagARRAYDESC;
typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC *lptdesc;
    struct tagARRAYDESC *lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;
struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};
typedef struct tagIDLDESC IDLDESC;
struct tagPARAMDESCEX;
typedef struct tagPARAMDESC {
  struct tagPARAMDESCEX *pparamdescex;
  USHORT wParamFlags;
} PARAMDESC;
typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;
typedef enum tagFUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4
} FUNCKIND;
typedef enum tagCALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL = 2,
  CC_PASCAL = 2,
  CC_MACPASCAL = 3,
  CC_STDCALL = 4,
  CC_FPFASTCALL = 5,
  CC_SYSCALL = 6,
  CC_MPWCDECL = 7,
  CC_MPWPASCAL = 8,
  CC_MAX = 9
} CALLCONV;
struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
struct tagFUNCDESC {
  MEMBERID memid;
  SCODE *lprgscode;
  ELEMDESC *lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
#define DISPID_STARTENUM DISPID_UNKNOWN
#define DISPID_THIS (-613)

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPATCH_CONSTRUCT 0x4000

#define fdexNameCaseSensitive 0x00000001L
#define fdexNameEnsure 0x00000002L
#define fdexNameImplicit 0x00000004L
#define fdexNameCaseInsensitive 0x00000008L
#define fdexNameInternal 0x00000010L
#define fdexNameNoDynamicProperties 0x00000020L
#define fdexPropCanGet 0x00000001L
#define fdexPropCannotGet 0x00000002L
#define fdexPropCanPut 0x00000004L
#define fdexPropCannotPut 0x00000008L
#define fdexPropCanPutRef 0x00000010L
#define fdexPropCannotPutRef 0x00000020L
#define fdexPropNoSideEffects 0x00000040L
#define fdexPropDynamicType 0x00000080L
#define fdexPropCanCall 0x00000100L
#define fdexPropCannotCall 0x00000200L
#define fdexPropCanConstruct 0x00000400L
#define fdexPropCannotConstruct 0x00000800L
#define fdexPropCanSourceEvents 0x00001000L
#define fdexPropCannotSourceEvents 0x00002000L
#define grfdexPropCanAll \
  (fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef | fdexPropCanCall | fdexPropCanConstruct | fdexPropCanSourceEvents)
#define grfdexPropCannotAll                                                                                  \
  (fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef | fdexPropCannotCall | fdexPropCannotConstruct | \
   fdexPropCannotSourceEvents)
#define grfdexPropExtraAll (fdexPropNoSideEffects | fdexPropDynamicType)
#define grfdexPropAll (grfdexPropCanAll | grfdexPropCannotAll | grfdexPropExtraAll)
#define fdexEnumDefault 0x00000001L
#define fdexEnumAll 0x00000002L

// VariantChangeType(Ex) flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10

QV_BEGIN_EXTERN_C
// ---- BSTR: a UTF-16 buffer preceded by its byte length (32-bit) ----------------
// Allocated with malloc; lengths of 2^31 bytes and more are refused (nullptr / FALSE).
// SysReAllocStringLen with no text keeps the old contents as far as they reach.
QV_PLATFORM_API BSTR SysAllocString(const OLECHAR *text);
QV_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
QV_PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
QV_PLATFORM_API INT SysReAllocString(BSTR *bstr, const OLECHAR *text);
QV_PLATFORM_API INT SysReAllocStringLen(BSTR *bstr, const OLECHAR *text, UINT length);
QV_PLATFORM_API void SysFreeString(BSTR bstr);
QV_PLATFORM_API UINT SysStringLen(BSTR bstr);
QV_PLATFORM_API UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT ------------------------------------------------------------------
QV_PLATFORM_API void VariantInit(VARIANTARG *v);
QV_PLATFORM_API HRESULT VariantClear(VARIANTARG *v);
QV_PLATFORM_API HRESULT VariantCopy(VARIANTARG *dst, const VARIANTARG *src);
QV_PLATFORM_API HRESULT VariantCopyInd(VARIANT *dst, const VARIANTARG *src);
// Conversions follow the English (United States) conventions for every LCID for now:
// text uses '.' and ',' and M/D/YYYY h:mm:ss AM dates. The LCID is passed on to
// IDispatch::Invoke when an object's default property is fetched, and used for nothing else.
// Doubles become text with 15 significant digits (R4: 7), in exponent form ("1E+15",
// "1.5E-16") when the first digit lies at 10^15 or above or the last below 10^-15.
// Text is read as numbers with spaces, a sign in front, behind or as parentheses, '$',
// thousands commas, exponent, and the &H (hex) and &O (octal) forms, taken unsigned.
// Dates are read as M/D/Y (D/M/Y when that cannot be a date), Y-M-D, or with English month
// names, with an optional "h:mm[:ss] [AM|PM]" time; two-digit years 00-29 are 2000-2029.
// A date without a year takes the current one. DATE text omits the date part for day 0
// and the time part at midnight.
// BOOL becomes "-1" / "0", or "True" / "False" with VARIANT_ALPHABOOL or VARIANT_LOCALBOOL;
// a true BOOL read as an unsigned integer keeps all its bits set (255 for VT_UI1).
// VT_ERROR converts only to and from VT_I4 / VT_INT; VT_ARRAY | VT_UI1 to and from VT_BSTR
// by bytes; VT_RECORD is not supported.
QV_PLATFORM_API HRESULT VariantChangeType(VARIANTARG *dst, const VARIANTARG *src, USHORT flags, VARTYPE vt);
QV_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG *dst, const VARIANTARG *src, LCID lcid, USHORT flags,
                                            VARTYPE vt);

// ---- SAFEARRAY --------------------------------------------------------------------
// bounds[0] / indices[0] name the first (left-most) dimension, which varies fastest in
// storage; the descriptor keeps rgsabound in reverse order, as Windows does. Redim changes
// the last dimension. Element storage is limited to 2^31 bytes.
QV_PLATFORM_API SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND *bounds);
QV_PLATFORM_API SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
QV_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY *psa);
QV_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY *psa);
QV_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY *psa);
QV_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT dim, LONG *lower);
QV_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT dim, LONG *upper);
QV_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *vt);
QV_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *indices, void *value);
QV_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *indices, void *value);
QV_PLATFORM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *indices, void **data);
QV_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY *psa);
QV_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY *psa);
QV_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **data);
QV_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY *psa);
QV_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **copy);
QV_PLATFORM_API HRESULT SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *lastBound);
QV_END_EXTERN_C
