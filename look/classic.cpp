// iDrawFrameW95, the classic look: system colours, the system's frame controls.
#include <cstring>
#include "looks.h"

// The look and its face act as one COM object. The two dispatch interfaces and IVariantChangeType
// come from the face, whose own QueryInterface, AddRef and Release go back to the look, so a
// script's pointer keeps the whole look alive.
HRESULT iDrawFrameLook::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx)) {
    *ppv = static_cast<IDispatchEx *>(&face);
  } else if (IsEqualGuid(riid, IID_IVariantChangeType)) {
    *ppv = static_cast<IVariantChangeType *>(&face);
  } else {
    // Returns at once: the AddRef below counts just the pointers into the face.
    return iDrawFrameDefault::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iDrawFrameW95::GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) {
  return iDrawFrameDefault::GetFrameMetrics(kind, key, out, size);
}

HRESULT iDrawFrameW95::DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawClassicScrollBar(rect, info, pressed, false);
}

HRESULT iDrawFrameW95::DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawClassicScrollBar(rect, info, pressed, true);
}

// Buttons go to the system's DrawFrameControl, all other kinds to the default look. An empty width
// gives S_FALSE and a missing dc E_FAIL.
HRESULT iDrawFrameW95::DrawControl(const RECT *rect, UINT kind, UINT state) {
  if (kind == DFC_BUTTON) {
    if (!rect) return E_POINTER;
    if (rect->left >= rect->right) return S_FALSE;
    // DrawFrameControl takes a writable RECT, so the caller's const one is copied.
    RECT copy = *rect;
    return dc && DrawFrameControl(dc, &copy, kind, state) ? S_OK : E_FAIL;
  }
  return DrawDefaultControl(rect, kind, state);
}

// The whole id is compared, without masking: an id that is not listed, such as 7, or one with
// further bits set goes to the default look.
COLORREF iDrawFrameW95::GetColor(DWORD id) {
  switch (id) {
    case 1:
    case 2:
      return GetSysColor(COLOR_BTNTEXT);
    case 3:
    case 36:
    case 37:
    case 38:
      return GetSysColor(COLOR_HIGHLIGHT);
    case 4:
      return GetSysColor(COLOR_HIGHLIGHTTEXT);
    case 5:
    case 6:
    case 15:
    case 23:
    case 24:
    case 29:
    case 30:
    case 34:
      return GetSysColor(COLOR_BTNFACE);
    case 25:
      return GetSysColor(COLOR_BTNHIGHLIGHT);
    case 26:
      return GetSysColor(COLOR_BTNSHADOW);
    case 27:
      return GetSysColor(COLOR_3DLIGHT);
    case 28:
      return GetSysColor(COLOR_3DDKSHADOW);
    case 31:
      return GetSysColor(COLOR_WINDOWFRAME);
    case 32:
    case 33:
      return GetSysColor(COLOR_SCROLLBAR);
    case 35:
      return GetSysColor(COLOR_GRAYTEXT);
    default:
      return iDrawFrameDefault::GetColor(id);
  }
}

COLORREF iDrawFrameW95::GetSystemColor(int index) { return GetSysColor(index); }
