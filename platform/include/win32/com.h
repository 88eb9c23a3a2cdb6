// COM: the base interfaces, class objects, task memory, GUID text, activation,
// the running object table and error information.
#pragma once
#include "types.h"

// Interfaces are abstract structs; methods return HRESULT unless Windows says otherwise.
#define interface struct
// With PURE these build an abstract method: STDMETHOD(Load)(IStream *s) PURE; becomes virtual
// HRESULT Load(IStream *s) = 0;. The second form takes the return type first, for methods that do
// not return HRESULT.
#define STDMETHOD(m) virtual HRESULT m
#define STDMETHOD_(t, m) virtual t m
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(t) t
// C linkage keeps the exported name unmangled, so the function can be looked up by its plain name;
// it also rules out overloads.
#define STDAPI QV_EXTERN_C HRESULT
#define STDAPI_(t) QV_EXTERN_C t
#define PURE = 0
// Drops the identifier text it is given, so an interface declared this way still needs its own IID
// constant.
#define MIDL_INTERFACE(x) struct

// ---- well-known identifiers ------------------------------------------------
#define QV_DEFINE_OLEGUID(name, l, w1, w2) QV_DEFINE_GUID(name, l, w1, w2, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
// These identifiers share one tail and differ in the first field: IID_IStream is
// {0000000C-0000-0000-C000-000000000046}.
QV_DEFINE_OLEGUID(IID_IUnknown, 0x00000000, 0, 0);
QV_DEFINE_OLEGUID(IID_IClassFactory, 0x00000001, 0, 0);
QV_DEFINE_OLEGUID(IID_IMalloc, 0x00000002, 0, 0);
QV_DEFINE_OLEGUID(IID_IMarshal, 0x00000003, 0, 0);
QV_DEFINE_OLEGUID(IID_IStream, 0x0000000C, 0, 0);
QV_DEFINE_OLEGUID(IID_IEnumUnknown, 0x00000100, 0, 0);
QV_DEFINE_OLEGUID(IID_IEnumString, 0x00000101, 0, 0);
QV_DEFINE_OLEGUID(IID_IPersistStream, 0x00000109, 0, 0);
QV_DEFINE_OLEGUID(IID_IPersist, 0x0000010C, 0, 0);
QV_DEFINE_OLEGUID(IID_IPersistFile, 0x0000010B, 0, 0);
QV_DEFINE_OLEGUID(IID_IDataObject, 0x0000010E, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleWindow, 0x00000114, 0, 0);
QV_DEFINE_OLEGUID(IID_IDropSource, 0x00000121, 0, 0);
QV_DEFINE_OLEGUID(IID_IDropTarget, 0x00000122, 0, 0);
QV_DEFINE_OLEGUID(IID_IDispatch, 0x00020400, 0, 0);
QV_DEFINE_OLEGUID(IID_ITypeInfo, 0x00020401, 0, 0);
QV_DEFINE_OLEGUID(IID_ITypeLib, 0x00020402, 0, 0);
QV_DEFINE_OLEGUID(IID_ITypeComp, 0x00020403, 0, 0);
QV_DEFINE_OLEGUID(IID_IEnumVARIANT, 0x00020404, 0, 0);
QV_DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
QV_DEFINE_GUID(IID_IDispatchEx, 0xA6EF9860, 0xC720, 0x11D0, 0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9);
QV_DEFINE_GUID(IID_IDispError, 0xA6EF9861, 0xC720, 0x11D0, 0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9);
QV_DEFINE_GUID(IID_IVariantChangeType, 0xA6EF9862, 0xC720, 0x11D0, 0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9);
QV_DEFINE_GUID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QV_DEFINE_GUID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QV_DEFINE_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QV_DEFINE_GUID(IID_IObjectSafety, 0xCB5BDC81, 0x93C1, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(IID_IServiceProvider, 0x6D5140C1, 0x7436, 0x11CE, 0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA);
// The five identifiers from here differ in a single digit, B196B283 to B196B287. A mixed-up digit
// would still compile and show up as a failed or wrong QueryInterface.
QV_DEFINE_GUID(IID_IProvideClassInfo, 0xB196B283, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_GUID(IID_IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_GUID(IID_IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_GUID(IID_IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_GUID(IID_IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// ---- forward declarations of automation types (oleauto.h) -----------------
struct tagVARIANT;
// VARIANT and VARIANTARG are one type. It is incomplete here, so code that includes just this
// header can pass pointers to it but not create or copy one.
typedef struct tagVARIANT VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;
struct tagDISPPARAMS;
typedef struct tagDISPPARAMS DISPPARAMS;
struct tagEXCEPINFO;
typedef struct tagEXCEPINFO EXCEPINFO, *LPEXCEPINFO;
struct tagSAFEARRAY;
typedef struct tagSAFEARRAY SAFEARRAY, *LPSAFEARRAY;
struct tagTYPEATTR;
typedef struct tagTYPEATTR TYPEATTR;
struct tagFUNCDESC;
typedef struct tagFUNCDESC FUNCDESC;
struct tagVARDESC;
typedef struct tagVARDESC VARDESC;
struct tagTLIBATTR;
typedef struct tagTLIBATTR TLIBATTR;
struct tagIDLDESC;
// A reference handle that has meaning for the type info that issued it; GetRefTypeInfo of that
// same object turns it into an interface.
typedef DWORD HREFTYPE;
// The values are separate bits, so a caller that cannot tell a call from a property read may pass
// 1 | 2 = 3 as Invoke flags.
typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;
// Numbered from 0, so TKIND_MAX is 8, the count of the kinds before it. Inserting a kind in the
// middle would renumber those after it.
typedef enum tagTYPEKIND {
  TKIND_ENUM,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
} TYPEKIND;

// ---- base interfaces ------------------------------------------------------
struct IUnknown {
  // A pointer returned on success carries a reference for the caller to release. Asking any
  // interface of one object for IID_IUnknown must give the same pointer, since callers compare
  // those to test identity.
  virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
  virtual ULONG AddRef() = 0;
  // The object ends itself when the count reaches zero. The interfaces have no virtual destructor,
  // so do not delete through an interface pointer. The order of the methods here and in derived
  // interfaces fixes the vtable slots, and changing it breaks separately built callers.
  virtual ULONG Release() = 0;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  // A non-null outer asks for aggregation; then riid must be IID_IUnknown, so that the outer
  // object gets the inner one's own IUnknown.
  virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) = 0;
  // Calls with TRUE and FALSE have to balance, or the server stays loaded or may go away too
  // early.
  virtual HRESULT LockServer(BOOL lock) = 0;
};
typedef IClassFactory *LPCLASSFACTORY;

struct IMalloc : IUnknown {
  virtual void *Alloc(SIZE_T cb) = 0;
  // A null pv allocates and a size of 0 frees the block. On failure the result is null but the old
  // block is still valid, so keep the old pointer until the result is checked.
  virtual void *Realloc(void *pv, SIZE_T cb) = 0;
  virtual void Free(void *pv) = 0;
  virtual SIZE_T GetSize(void *pv) = 0;
  // Answers 1 when the block came from this allocator, 0 when it did not and -1 when it cannot
  // tell; do not treat the result as a boolean.
  virtual int DidAlloc(void *pv) = 0;
  virtual void HeapMinimize() = 0;
};
typedef IMalloc *LPMALLOC;

// Storage: streams.
typedef struct tagSTATSTG {
  // Allocated by Stat for the caller, who frees it with CoTaskMemFree. STATFLAG_NONAME skips the
  // name and the allocation.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;
enum tagSTGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum tagSTATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
// glibc's <fcntl.h> has a LOCK_WRITE macro of its own (mandatory locks); the COM name wins.
#undef LOCK_WRITE
enum tagLOCKTYPE { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 };
enum tagSTGC { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 };
// DIRECT, READ and FAILIFTHERE are 0 and cannot be tested with a bit mask; for reading, check that
// the two lowest bits are both clear.
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
// The sharing modes are numbers in one field, not independent bits: 0x30 contains both 0x20 and
// 0x10. Mask with 0x70 and compare, or DENY_READ will pass for DENY_WRITE or EXCLUSIVE.
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L

struct ISequentialStream : IUnknown {
  // At the end of the data fewer bytes than asked may arrive with either S_OK or S_FALSE, so loops
  // should go by pcbRead.
  virtual HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) = 0;
  virtual HRESULT Write(const void *pv, ULONG cb, ULONG *pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  // Moving by 0 from STREAM_SEEK_CUR reports the position without changing it. newPosition may be
  // null.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  // Copies from the current position of this stream to that of dest and moves both on by what was
  // transferred.
  virtual HRESULT CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *read, ULARGE_INTEGER *written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  // Offset, size and lock type must repeat those of the LockRegion call; a part of a locked region
  // cannot be released alone.
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG *stat, DWORD flags) = 0;
  // The clone shares the bytes but has its own seek position, starting at the current one.
  virtual HRESULT Clone(IStream **clone) = 0;
};
typedef IStream *LPSTREAM;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID *clsid) = 0;
};

struct IPersistStream : IPersist {
  // S_OK means changed and S_FALSE unchanged. Both count as success, so SUCCEEDED cannot tell them
  // apart.
  virtual HRESULT IsDirty() = 0;
  // Reads from the current position and should leave it just after the object's own data, since
  // several objects may be stored one after another in the same stream.
  virtual HRESULT Load(IStream *stream) = 0;
  // clearDirty FALSE writes a copy and leaves the object marked as changed.
  virtual HRESULT Save(IStream *stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER *size) = 0;
};

struct IEnumUnknown : IUnknown {
  // S_OK means all celt items were delivered, S_FALSE fewer, with the number in fetched. fetched
  // may be null just when celt is 1. The caller releases each item received.
  virtual HRESULT Next(ULONG celt, IUnknown **rgelt, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown **clone) = 0;
};

struct IEnumString : IUnknown {
  // The caller frees each returned string with CoTaskMemFree.
  virtual HRESULT Next(ULONG celt, LPOLESTR *rgelt, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumString **clone) = 0;
};

// ---- automation interfaces --------------------------------------------------
struct ITypeLib;
struct ITypeComp;

struct ITypeInfo : IUnknown {
  // The structure belongs to the type info. Give it back through ReleaseTypeAttr of the same
  // object; function and variable descriptions likewise have their own release methods below.
  virtual HRESULT GetTypeAttr(TYPEATTR **attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp **comp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC **desc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC **desc) = 0;
  // The first name is the member's, the following ones its parameters'. count tells how many
  // entries were filled, and the caller frees those strings.
  virtual HRESULT GetNames(MEMBERID id, BSTR *names, UINT maxNames, UINT *count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *ref) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT *flags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) = 0;
  virtual HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS *params, VARIANT *result,
                         EXCEPINFO *excep, UINT *argErr) = 0;
  // An id of -1 asks about the type itself instead of a member. Out pointers that are not wanted
  // may be null.
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR *name, BSTR *doc, DWORD *helpContext, BSTR *helpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR *dll, BSTR *name, WORD *ordinal) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo **info) = 0;
  virtual HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID *pv) = 0;
  virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, PVOID *pv) = 0;
  virtual HRESULT GetMops(MEMBERID id, BSTR *mops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib **lib, UINT *index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR *attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC *desc) = 0;
  virtual void ReleaseVarDesc(VARDESC *desc) = 0;
};

struct ITypeLib : IUnknown {
  // Returns the count itself, not an HRESULT, so it has no way to report a failure.
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo **info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND *kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR **attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp **comp) = 0;
  // An index of -1 describes the library itself rather than one of its types.
  virtual HRESULT GetDocumentation(INT index, BSTR *name, BSTR *doc, DWORD *helpContext, BSTR *helpFile) = 0;
  virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL *found) = 0;
  // found works both ways: on entry the room in the two arrays, on return the number of matches
  // written.
  virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo **infos, MEMBERID *ids, USHORT *found) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR *attr) = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT *count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) = 0;
  // The first name is the member, the rest are its argument names. Names not found get -1 and the
  // call fails with DISP_E_UNKNOWNNAME. riid is reserved and must be IID_NULL.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
  // Positional arguments stand in reverse order: for f(a, b) the first array element is b. excep
  // is meaningful when the call returns DISP_E_EXCEPTION, and its strings then belong to the
  // caller.
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                         EXCEPINFO *excep, UINT *argErr) = 0;
};
typedef IDispatch *LPDISPATCH;

struct IServiceProvider : IUnknown {
  // Unlike QueryInterface this may return a different object: service chooses who answers and riid
  // the interface wanted of it.
  virtual HRESULT QueryService(REFGUID service, REFIID riid, void **ppv) = 0;
};

// Adds members that can come and go at run time, which script objects need; a caller should not
// assume that a name missing once stays missing.
struct IDispatchEx : IDispatch {
  virtual HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) = 0;
  virtual HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           IServiceProvider *caller) = 0;
  virtual HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID id) = 0;
  virtual HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) = 0;
  virtual HRESULT GetMemberName(DISPID id, BSTR *name) = 0;
  // Enumeration starts with id -1 and passes each returned id back in, until S_FALSE tells that
  // there are no more.
  virtual HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) = 0;
  virtual HRESULT GetNameSpaceParent(IUnknown **parent) = 0;
};

struct IEnumVARIANT : IUnknown {
  // The caller clears each VARIANT received, as it may own a string or an object reference.
  virtual HRESULT Next(ULONG celt, VARIANT *rgvar, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT **clone) = 0;
};

struct IVariantChangeType : IUnknown {
  virtual HRESULT ChangeType(VARIANT *dst, VARIANT *src, LCID lcid, VARTYPE vt) = 0;
};

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID *guid) = 0;
  virtual HRESULT GetSource(BSTR *source) = 0;
  virtual HRESULT GetDescription(BSTR *description) = 0;
  virtual HRESULT GetHelpFile(BSTR *helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD *helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  // S_OK promises that the interface's failures set error information, S_FALSE that they do not.
  // Without S_OK, what GetErrorInfo returns may stem from an earlier, unrelated call.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002
#define INTERFACE_USES_DISPEX 0x00000004
#define INTERFACE_USES_SECURITY_MANAGER 0x00000008
struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD *supported, DWORD *enabled) = 0;
  // mask selects the options to change and enabled gives their new values: mask 3 with enabled 1
  // turns the first option on and the second off, leaving the others as they were.
  virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) = 0;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo **info) = 0;
};

// Connection points.
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;
typedef struct tagCONNECTDATA {
  // When filled in by IEnumConnections::Next it carries a reference that the caller releases.
  IUnknown *pUnk;
  DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID *iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) = 0;
  // The connection point keeps a reference to the sink until Unadvise, so a sink that also holds
  // the source forms a cycle. Keep the cookie: it is what ends the connection.
  virtual HRESULT Advise(IUnknown *sink, DWORD *cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections **connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints **points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **point) = 0;
};

struct IEnumConnections : IUnknown {
  virtual HRESULT Next(ULONG celt, CONNECTDATA *rgcd, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections **clone) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT Next(ULONG celt, IConnectionPoint **rgcp, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints **clone) = 0;
};

// ---- activation ---------------------------------------------------------------
typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_NO_CODE_DOWNLOAD = 0x400,
  CLSCTX_NO_FAILURE_LOG = 0x4000,
  CLSCTX_DISABLE_AAA = 0x8000,
  CLSCTX_ENABLE_AAA = 0x10000,
  CLSCTX_FROM_DEFAULT_CONTEXT = 0x20000,
  CLSCTX_ACTIVATE_64_BIT_SERVER = 0x80000
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
// The combined masks work out as 0x3 for INPROC, 0x15 for SERVER and 0x17 for ALL; the higher bits
// are options and not places to run a server.
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef enum tagCOINIT {
  // Being 0, this mode shows as the absence of COINIT_APARTMENTTHREADED and cannot be tested with
  // a mask.
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

#define MEMCTX_TASK 1  // the only memory context of CoGetMalloc

// How a class object registered for other processes serves them.
typedef enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  // A modifier to combine with another value: the class stays unavailable to clients until the
  // server resumes its class objects.
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8
} REGCLS;

#define ACTIVEOBJECT_STRONG 0x0
// Registers without a strong reference, so the table entry does not keep the object alive; the
// owner must revoke it before the object goes.
#define ACTIVEOBJECT_WEAK 0x1

QV_BEGIN_EXTERN_C
QV_PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
// S_FALSE means the thread was already initialized, yet it still needs its own CoUninitialize. A
// failure such as RPC_E_CHANGED_MODE must not be balanced.
QV_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
QV_PLATFORM_API void CoUninitialize(void);
QV_PLATFORM_API HRESULT OleInitialize(LPVOID reserved);
QV_PLATFORM_API void OleUninitialize(void);

QV_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID *ppv);
QV_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID serverInfo, REFIID riid, LPVOID *ppv);
QV_PLATFORM_API void CoFreeUnusedLibraries(void);
// A class object served to other processes of the same user (CLSCTX_LOCAL_SERVER with
// REGCLS_MULTIPLEUSE): their calls reach the registering thread through its message loop.
QV_PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD clsContext, DWORD flags,
                                              LPDWORD cookie);
// Takes the cookie from CoRegisterClassObject. Call it before the server leaves, so that no client
// is handed a class object that is going away.
QV_PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);
// Puts an object into its running state: the in-process objects of this platform run from
// their creation, so any object answers S_OK (E_INVALIDARG for none).
QV_PLATFORM_API HRESULT OleRun(LPUNKNOWN unknown);

// The allocator for memory that one side of an interface allocates and the other frees; pairing it
// with free or delete would mix heaps.
QV_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
QV_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
QV_PLATFORM_API void CoTaskMemFree(LPVOID pv);
QV_PLATFORM_API HRESULT CoGetMalloc(DWORD memContext, LPMALLOC *malloc);

// The text takes 38 characters with braces and hyphens, so cchMax must be at least 39 for the
// null. The result counts that null, and 0 means the buffer was too small.
QV_PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
// The returned text is task memory that the caller frees with CoTaskMemFree; the same holds for
// StringFromIID and ProgIDFromCLSID.
QV_PLATFORM_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR *text);
QV_PLATFORM_API HRESULT StringFromIID(REFIID iid, LPOLESTR *text);
QV_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
QV_PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
QV_PLATFORM_API HRESULT CoCreateGuid(GUID *guid);
QV_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
QV_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId);

QV_PLATFORM_API HRESULT RegisterActiveObject(IUnknown *unk, REFCLSID clsid, DWORD flags, DWORD *cookie);
QV_PLATFORM_API HRESULT RevokeActiveObject(DWORD cookie, LPVOID reserved);
// The object comes back with a reference added, which the caller releases.
QV_PLATFORM_API HRESULT GetActiveObject(REFCLSID clsid, LPVOID reserved, IUnknown **unk);

// The information is kept per thread and replaces what was there; a null info clears it.
QV_PLATFORM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo *info);
// Hands over the thread's error object and clears it, so a second call finds nothing and answers
// S_FALSE. Read it before making other calls that might replace it.
QV_PLATFORM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo **info);
// Fill the new object through this interface, then query it for IErrorInfo and pass that to
// SetErrorInfo.
QV_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo **info);
QV_END_EXTERN_C
