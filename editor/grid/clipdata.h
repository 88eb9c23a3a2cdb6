// Grid helper (clipboard): the private format that marks a drag started in the grid.
// The data object (iClipData) and the format enumerator (iClipFormatEnum) that carry it.
#pragma once
#include <atomic>
#include <vector>
#include <win32/dataobject.h>
#include <win32/oledrag.h>

// The private format's number (registered again at each use; 0 when it cannot be).
UINT RegisterFormat();

// Enumerates the one format of iClipData: the private format in global memory.
class iClipFormatEnum final : public IEnumFORMATETC {
 public:
  explicit iClipFormatEnum(UINT format);
  // One more format in global memory (at most eight in all); false when full.
  bool Add(UINT format);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT Next(ULONG count, FORMATETC *out, ULONG *fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC **copy) override;

 private:
  ~iClipFormatEnum() = default;
  FORMATETC entries[8];
  ULONG count = 0, position = 0;
  std::atomic<LONG> refcount{1};
};

class iClipData final : public IDataObject {
 public:
  iClipData();
  // A copy of the bytes becomes the payload; false (the payload unchanged) when it cannot
  // be copied.
  bool SetPayload(const void *bytes, UINT length);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override;
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

  // Where the global block and the enumerator come from (replaceable to see what happens
  // when memory runs out).
  HGLOBAL (*allocGlobal)(UINT flags, SIZE_T bytes) = GlobalAlloc;
  iClipFormatEnum *(*makeEnum)(UINT format) = NewEnum;
  static iClipFormatEnum *NewEnum(UINT format);

 private:
  ~iClipData() = default;
  std::atomic<LONG> refcount{1};
  UINT format;
  std::vector<BYTE> payload;
  UINT length = 0;
};
