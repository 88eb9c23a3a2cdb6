// Grid helper (clipboard): the private format's data object and format enumerator.
#include "grid/clipdata.h"

#include <cstring>
#include <new>

#include "objects/unk.h"

// Offers one registered clipboard format in global memory through an OLE data object and its
// format enumerator. iClipData takes the format number when it is constructed, copies bytes in
// through SetPayload and hands out a fresh global block at each GetData, while EnumFormatEtc lists
// the format through an iClipFormatEnum. Both objects start with one reference that belongs to
// their creator and delete themselves when the last one is released.
UINT RegisterFormat() { return RegisterClipboardFormatW(u"{CFE70037-3D96-4F5B-9586-34BFD4B8550D}"); }

// ---- iClipFormatEnum ----

iClipFormatEnum::iClipFormatEnum(UINT format) {
  std::memset(entries, 0, sizeof entries);
  entries[0] = FORMATETC{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  count = 1;
}

bool iClipFormatEnum::Add(UINT format) {
  if (count >= sizeof entries / sizeof entries[0]) return false;
  entries[count++] = FORMATETC{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return true;
}

HRESULT iClipFormatEnum::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IEnumFORMATETC)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IEnumFORMATETC *>(this);
  AddRef();
  return S_OK;
}

ULONG iClipFormatEnum::Release() {
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iClipFormatEnum::Next(ULONG wanted, FORMATETC *out, ULONG *fetched) {
  if (!out) return E_POINTER;
  if (position >= count) {
    if (fetched) *fetched = 0;
    return S_FALSE;
  }
  ULONG n = wanted < count - position ? wanted : count - position;
  for (ULONG i = 0; i < n; ++i) out[i] = entries[position + i];
  position += n;
  if (fetched) *fetched = n;
  return S_OK;
}

HRESULT iClipFormatEnum::Skip(ULONG n) {
  // The request is compared with what is left instead of being added first, so a huge n cannot
  // wrap around: with count 1 and position 0, skipping 0xFFFFFFFF lands on 1.
  position = n > count - (position < count ? position : count) ? count : position + n;
  return position >= count ? S_FALSE : S_OK;
}

HRESULT iClipFormatEnum::Reset() {
  position = 0;
  return S_OK;
}

HRESULT iClipFormatEnum::Clone(IEnumFORMATETC **copy) {
  if (copy) *copy = nullptr;
  return E_NOINTERFACE;
}

// ---- iClipData ----

iClipData::iClipData() : format(RegisterFormat()) {}

iClipFormatEnum *iClipData::NewEnum(UINT format) { return new (std::nothrow) iClipFormatEnum(format); }

bool iClipData::SetPayload(const void *bytes, UINT size) {
  // Null bytes are accepted together with size 0, which empties the payload.
  if (size && !bytes) return false;
  try {
    payload.assign(static_cast<const BYTE *>(bytes), static_cast<const BYTE *>(bytes) + size);
  } catch (...) {
    return false;
  }
  // The length follows only after the copy, so it still matches the old payload when assign
  // throws.
  length = size;
  return true;
}

HRESULT iClipData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDataObject)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IDataObject *>(this);
  AddRef();
  return S_OK;
}

ULONG iClipData::Release() {
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iClipData::GetData(FORMATETC *asked, STGMEDIUM *medium) {
  if (!asked || !medium) return E_POINTER;
  // The format is 0 when registration failed, and without the first test a request for format 0
  // would match it. tymed is a bit mask, so a caller that takes several media qualifies as long as
  // global memory is among them.
  if (format == 0 || asked->cfFormat != format || !(asked->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  HGLOBAL block = allocGlobal(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
  if (!block) return E_OUTOFMEMORY;
  // A movable block of zero bytes cannot be locked on Windows, so an empty payload skips the copy
  // and is still delivered.
  if (length) {
    void *to = GlobalLock(block);
    if (!to) {
      GlobalFree(block);
      return E_OUTOFMEMORY;
    }
    std::memcpy(to, payload.data(), length);
    GlobalUnlock(block);
  }
  medium->hGlobal = block;
  medium->tymed = TYMED_HGLOBAL;
  return S_OK;
}

HRESULT iClipData::QueryGetData(FORMATETC *asked) {
  if (!asked) return E_POINTER;
  if (!(asked->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  return format != 0 && asked->cfFormat == format ? S_OK : E_INVALIDARG;
}

HRESULT iClipData::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) {
  if (!out) return E_POINTER;
  if (direction != DATADIR_GET) return E_FAIL;
  // The enumerator is born with one reference, which passes to the caller without a further
  // AddRef.
  iClipFormatEnum *formats = makeEnum(format);
  if (!formats) return E_OUTOFMEMORY;
  *out = formats;
  return S_OK;
}
