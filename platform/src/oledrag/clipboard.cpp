// The OLE clipboard over the user's clipboard: a data object's formats are copied onto it
// when set, and the clipboard's formats are copied into a data object when asked for.
#include <mutex>
#include <new>

#include <win32/clipboard.h>
#include <win32/heap.h>

#include "oledrag/internal.h"

namespace qv::ole {
namespace {

struct Current {
  std::mutex lock;
  IDataObject *data = nullptr;
  DWORD sequence = 0;  // the clipboard's sequence number right after it was set
};

Current &TheCurrent() {
  static Current *c = new Current;
  return *c;
}

// Only memory formats travel between processes; handles of this process stay behind.
bool Transferable(UINT format) {
  return format != CF_BITMAP && format != CF_PALETTE && format != CF_ENHMETAFILE && format != CF_METAFILEPICT &&
         format != CF_DSPBITMAP && format != CF_DSPENHMETAFILE && format != CF_DSPMETAFILEPICT &&
         format != CF_OWNERDISPLAY && !(format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

IDataObject *Exchange(IDataObject *data, DWORD sequence) {
  Current &c = TheCurrent();
  std::lock_guard g(c.lock);
  IDataObject *old = c.data;
  c.data = data;
  c.sequence = sequence;
  if (data) data->AddRef();
  return old;
}

HRESULT Put(IDataObject *data) {
  std::vector<FormatBytes> formats = data ? Snapshot(data) : std::vector<FormatBytes>{};
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  HRESULT hr = S_OK;
  if (!EmptyClipboard()) hr = CLIPBRD_E_CANT_EMPTY;
  for (size_t i = 0; SUCCEEDED(hr) && i < formats.size(); ++i) {
    HGLOBAL h = BlockOf(formats[i].bytes);
    if (!h || !SetClipboardData(formats[i].format, h)) {
      if (h) GlobalFree(h);
      hr = CLIPBRD_E_CANT_SET;
    }
  }
  if (!CloseClipboard() && SUCCEEDED(hr)) hr = CLIPBRD_E_CANT_CLOSE;
  return hr;
}

HRESULT Get(IDataObject **out) {
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  std::vector<FormatBytes> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
    if (!Transferable(f)) continue;
    HANDLE h = GetClipboardData(f);
    if (!h) continue;
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = h;
    FormatBytes fb{f, {}};
    if (MediumBytes(medium, fb.bytes)) formats.push_back(std::move(fb));
  }
  CloseClipboard();
  return MakeDataObject(formats, out);
}

}  // namespace
}  // namespace qv::ole

using namespace qv::ole;

HRESULT OleSetClipboard(LPDATAOBJECT data) {
  try {
    HRESULT hr = Put(data);
    IDataObject *old = Exchange(SUCCEEDED(hr) ? data : nullptr, GetClipboardSequenceNumber());
    if (old) old->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT OleGetClipboard(LPDATAOBJECT *data) {
  if (!data) return E_INVALIDARG;
  *data = nullptr;
  try {
    return Get(data);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT OleFlushClipboard(void) {
  // The formats are on the clipboard since OleSetClipboard; only the object is let go.
  IDataObject *old = Exchange(nullptr, 0);
  if (old) old->Release();
  return S_OK;
}

HRESULT OleIsCurrentClipboard(LPDATAOBJECT data) {
  if (!data) return S_FALSE;
  Current &c = TheCurrent();
  std::lock_guard g(c.lock);
  return c.data == data && c.sequence == GetClipboardSequenceNumber() ? S_OK : S_FALSE;
}
