// Storage media: releasing them, copying them and reading their bytes.
#include <cstring>

#include <win32/heap.h>

#include "oledrag/internal.h"

namespace qv::ole {

HGLOBAL BlockOf(const std::vector<BYTE> &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!h) return nullptr;
  // A block of size 0 has no memory to copy into, so it is not locked. Empty data still gives a
  // handle, which keeps it apart from the null of a failed allocation.
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

namespace {

bool BlockBytes(HGLOBAL h, std::vector<BYTE> &out) {
  SIZE_T size = GlobalSize(h);
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(h));
  // A null pointer is no error for a valid handle of size 0: the block is empty and `out` is left
  // as it was.
  if (!p) return size == 0 && h != nullptr;
  out.assign(p, p + size);
  GlobalUnlock(h);
  return true;
}

// The whole stream from its start; the stream's position is put back afterwards.
bool StreamBytes(IStream *stream, std::vector<BYTE> &out) {
  if (!stream) return false;
  // Moving by 0 from the current position only reports where the stream stands; the second Seek
  // rewinds it.
  ULARGE_INTEGER at{};
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at)) || FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
    return false;
  out.clear();
  BYTE buffer[16384];
  HRESULT hr;
  for (;;) {
    ULONG got = 0;
    hr = stream->Read(buffer, sizeof buffer, &got);
    // Only a read of 0 bytes ends the stream; a short read just leads to another round.
    if (FAILED(hr) || got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  // Done after a failed read too, because other holders of the same stream share its position.
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(at.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return SUCCEEDED(hr);
}

}  // namespace

bool MediumBytes(const STGMEDIUM &medium, std::vector<BYTE> &out) {
  if (medium.tymed == TYMED_HGLOBAL) return BlockBytes(medium.hGlobal, out);
  if (medium.tymed == TYMED_ISTREAM) return StreamBytes(medium.pstm, out);
  return false;
}

// Whatever `to` held is overwritten, not released. Its tymed is set last, so after a failure it is
// an empty medium that ReleaseStgMedium has nothing to free in. The copy has no pUnkForRelease,
// whatever the original had.
HRESULT CopyMedium(const STGMEDIUM &from, STGMEDIUM &to) {
  to = STGMEDIUM{};
  switch (from.tymed) {
    case TYMED_HGLOBAL: {
      std::vector<BYTE> bytes;
      if (!BlockBytes(from.hGlobal, bytes)) return DV_E_TYMED;
      to.hGlobal = BlockOf(bytes);
      if (!to.hGlobal) return E_OUTOFMEMORY;
      break;
    }
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      if (!from.pstm) return E_INVALIDARG;
      // Stream and storage pointers share the union's place and both start with IUnknown, so one
      // AddRef serves either kind.
      reinterpret_cast<IUnknown *>(from.pstm)->AddRef();
      to.pstm = from.pstm;
      break;
    default:
      return DV_E_TYMED;
  }
  to.tymed = from.tymed;
  return S_OK;
}

}  // namespace qv::ole

// The medium is emptied at the end, so releasing the same struct twice does nothing the second
// time.
void ReleaseStgMedium(LPSTGMEDIUM medium) {
  if (!medium) return;
  // A global block that comes with pUnkForRelease belongs to that object; freeing it here as well
  // would free it twice.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL:
        if (medium->hGlobal) GlobalFree(medium->hGlobal);
        break;
      case TYMED_ISTREAM:
        if (medium->pstm) medium->pstm->Release();
        break;
      case TYMED_ISTORAGE:
        if (medium->pstg) reinterpret_cast<IUnknown *>(medium->pstg)->Release();
        break;
      case TYMED_FILE:
        // The name only: the file may be the user's own, so it is left where it is.
        CoTaskMemFree(medium->lpszFileName);
        break;
      default:
        break;
    }
  }
  *medium = STGMEDIUM{};
}
