// The look of the option-list and markup tests.
#include "lookframe.h"

#include <cstring>

namespace controltest {

// Answers the few metrics and the one font that the tests ask for with fixed values and refuses
// other requests with an error code. The constructor creates the font, GetFont lends it out and
// the destructor deletes it, so callers must neither delete it nor use it longer than the look.
LookFrame::LookFrame() {
  LOGFONTW record{};
  record.lfHeight = -12;
  record.lfWeight = FW_NORMAL;
  std::memcpy(record.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  font = CreateFontIndirectW(&record);
}

LookFrame::~LookFrame() { DeleteObject(font); }

HRESULT LookFrame::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDrawFrame)) {
    *ppv = static_cast<IDrawFrame *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG LookFrame::Release() {
  ULONG left = --count;
  if (!left) delete this;
  return left;
}

HRESULT LookFrame::GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) {
  if (!out) return E_POINTER;
  // The key is read as a DWORD, and a null key counts as 0.
  DWORD k = key ? *static_cast<const DWORD *>(key) : 0;
  // The size has to match exactly before anything is written, which keeps the write inside the
  // caller's variable.
  if (kind == DFM_TEXTCOLOR && k == COLOR_BTNTEXT && size == 4) {
    *static_cast<COLORREF *>(out) = kLookText;
    return S_OK;
  }
  if (kind == DFM_FILLCOLOR && k == COLOR_BTNFACE && size == 4) {
    *static_cast<COLORREF *>(out) = kLookBack;
    return S_OK;
  }
  if (kind == DFM_ZOOM && k == 1 && size == sizeof(double)) {
    std::memcpy(out, &zoom, sizeof zoom);
    return S_OK;
  }
  if (kind == DFM_GLYPHSIZE && k == 5 && size == 4) {
    *static_cast<int *>(out) = glyph;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT LookFrame::GetFont(UINT index, HGDIOBJ *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Indexes above 3 are invalid arguments, while the other fonts up to 3 are valid requests that
  // this look cannot serve.
  if (index > 3) return E_INVALIDARG;
  if (index != DFF_NORMAL) return E_FAIL;
  *out = font;
  return S_OK;
}

}  // namespace controltest
