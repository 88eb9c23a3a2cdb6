// Filter chains: an import filter around another one that uses the source on both sides,
// the target on both sides, or swaps the two. Everything else goes to the wrapped filter.
#pragma once
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "objects/unk.h"

class iProcessFilterChain : public bUnk, public IImportFilterChain, public IPlugIn {
 public:
  iProcessFilterChain() = default;
  ~iProcessFilterChain() override;

  // The kind tests: S_OK when the chain is of that kind, 1 otherwise.
  virtual HRESULT IsSourceSource() { return S_FALSE; }
  virtual HRESULT IsTargetTarget() { return S_FALSE; }
  virtual HRESULT IsTargetSource() { return S_FALSE; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IImportFilter
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT BeginProcessing(IUnknown *errorList, IProgress *progress) override;
  HRESULT EndProcessing(IProgress *progress) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  HRESULT IsOpenFile(const WCHAR *path) override;
  // IImportFilterChain
  HRESULT SetInner(IImportFilter *inner) override;
  // IPlugIn
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;

  IImportFilter *Inner() const { return inner; }

 protected:
  IImportFilter *inner = nullptr;
  LCID sourceLcid = 0;
  LCID targetLcid = 0;
};

class iProcessFilterChainSS final : public iProcessFilterChain {
 public:
  HRESULT IsSourceSource() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
};

class iProcessFilterChainTT final : public iProcessFilterChain {
 public:
  HRESULT IsTargetTarget() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
};

class iProcessFilterChainTS final : public iProcessFilterChain {
 public:
  HRESULT IsTargetSource() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
};

// Keep the held chain when it is of the wanted kind, else replace it by a new one
// (without wrapped filter); E_POINTER without holder, E_OUTOFMEMORY when none can be made.
HRESULT MakeSourceSourceChain(iProcessFilterChain *held, iProcessFilterChain **holder);
HRESULT MakeTargetTargetChain(iProcessFilterChain *held, iProcessFilterChain **holder);
HRESULT MakeTargetSourceChain(iProcessFilterChain *held, iProcessFilterChain **holder);

// count elements of size bytes each, then spare zero elements, from the allocator; null
// for null data.
void *CopyToHeap(IMalloc *allocator, size_t size, const void *data, size_t count, size_t spare);
