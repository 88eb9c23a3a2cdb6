// The temporary error list of one document read.
#include "templist.h"

#include "errlist.h"

iErrorListTemp::iErrorListTemp(IUnknown *host) { bHostDepends::SetHost(host); }

iErrorListTemp::~iErrorListTemp() {
  ReleaseAndNull(last.plugIn);
  ReleaseAndNull(filter);
  bHostDepends::SetHost(nullptr);
}

HRESULT iErrorListTemp::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IErrorList))
    *ppv = static_cast<IErrorList *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CreateErrorListTemp(IErrorList **out, IUnknown *host) {
  if (!out) return E_POINTER;
  return CreateObject<iErrorListTemp>(IID_IErrorList, reinterpret_cast<void **>(out), host);
}

HRESULT iErrorListTemp::BeginFile(const WCHAR *sourcePath, const WCHAR *targetPath, IUnknown *importFilter) {
  try {
    source = pool.Add(sourcePath ? sourcePath : u"");
    // Without a target path both members share one pointer, and GetTargetFile then reports no
    // separate target.
    target = targetPath ? pool.Add(targetPath) : source;
    // The new filter is referenced before the old one is released, so passing the filter already
    // held cannot destroy it in between. The pool is filled first because that may throw; the old
    // filter then stays.
    if (importFilter) importFilter->AddRef();
    ReleaseAndNull(filter);
    filter = importFilter;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorListTemp::GetSourceFile(WCHAR *buffer, ULONG *length) {
  return HandOutPath(source, buffer, length, false);
}

HRESULT iErrorListTemp::GetTargetFile(WCHAR *buffer, ULONG *length) {
  // Paths that differ only in ASCII case count as the same file, so the target is then handed out
  // as null.
  const bool separate = target && *target && !EqualNoCaseAscii(target, source);
  return HandOutPath(separate ? target : nullptr, buffer, length, false);
}

HRESULT iErrorListTemp::GetImportFilter(IUnknown **) { return E_NOINTERFACE; }

HRESULT iErrorListTemp::AddError(const ERROR_INFO *info) {
  // The size is checked before the flags are read, as a shorter record need not contain the fields
  // used below.
  if (!info || info->size < ERRINFO_SIZE_TEMPLIST) return E_INVALIDARG;
  try {
    const uint32_t f = info->flags;
    // Each call replaces the finding before it. A field whose flag is absent is not read: the
    // segment becomes -1 and a range 0 to -1, which is empty.
    last.segment = f & ERRINFO_SEGMENT ? info->segment : -1;
    last.sourceStart = f & ERRINFO_SOURCERANGE ? info->sourceStart : 0;
    last.sourceEnd = f & ERRINFO_SOURCERANGE ? info->sourceEnd : -1;
    last.targetStart = f & ERRINFO_TARGETRANGE ? info->targetStart : 0;
    last.targetEnd = f & ERRINFO_TARGETRANGE ? info->targetEnd : -1;
    last.param = f & ERRINFO_PARAM ? info->param : 0;
    last.errorType = pool.Add(f & ERRINFO_ERRORTYPE && info->errorType ? info->errorType : u"");
    last.message = pool.Add(f & ERRINFO_MESSAGE && info->message ? info->message : u"");
    last.value = pool.Add(f & ERRINFO_VALUE && info->value ? info->value : u"");
    // The plug-in is exchanged after the pool additions, which can throw, so a failure leaves the
    // earlier reference in place.
    IUnknown *plugIn = f & ERRINFO_PLUGIN ? info->plugIn : nullptr;
    if (plugIn) plugIn->AddRef();
    ReleaseAndNull(last.plugIn);
    last.plugIn = plugIn;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
