// The fake look of the window-base tests.
#include "windows/fakedrawframe.h"

#include <cstring>

namespace wintest {

FakeDrawFrame::FakeDrawFrame() : brush(CreateSolidBrush(kFrameBack)) {
  font.lfHeight = 9;
  font.lfWeight = FW_BOLD;
  font.lfItalic = 1;
  font.lfCharSet = 0xEE;
  std::memcpy(font.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
}

FakeDrawFrame::~FakeDrawFrame() { DeleteObject(brush); }

HRESULT FakeDrawFrame::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDrawFrame)) {
    *ppv = static_cast<IDrawFrame *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeDrawFrame::Release() {
  ULONG left = --count;
  if (!left) delete this;
  return left;
}

HRESULT FakeDrawFrame::GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) {
  if (!out) return E_POINTER;
  DWORD k = key ? *static_cast<const DWORD *>(key) : 0;
  if (kind == DFM_TEXTCOLOR && k == COLOR_BTNTEXT && size == 4) {
    *static_cast<COLORREF *>(out) = kFrameText;
    return S_OK;
  }
  if (kind == DFM_DIALOGFONT && k == DFM_DIALOGFONT_KEY && size == sizeof(LOGFONTW)) {
    ++fontQueries;
    if (fontFails) return E_FAIL;
    std::memcpy(out, &font, sizeof font);
    return S_OK;
  }
  if (kind == DFM_DIALOGFONT && answersStatusFont && k == 3 && size == sizeof(LOGFONTW)) {
    std::memcpy(out, &statusFont, sizeof statusFont);
    return S_OK;
  }
  if (kind == DFM_INTERFACEFONT && answersInterfaceFont && k == 0 && size == sizeof(LOGFONTW)) {
    std::memcpy(out, &font, sizeof font);
    return S_OK;
  }
  if (kind == DFM_SPLITTERWIDTH && splitterWidth > 0 && size == 4) {
    *static_cast<int *>(out) = splitterWidth;
    return S_OK;
  }
  if (kind == 9 && metric9Key >= 0 && k == static_cast<DWORD>(metric9Key) && size == 4) {
    *static_cast<int *>(out) = metric9;
    return S_OK;
  }
  if (kind == DFM_FILLCOLOR && answersFills && size == 4) {
    *static_cast<COLORREF *>(out) = FillColour(k);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT FakeDrawFrame::GetFont(UINT index, HGDIOBJ *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index > 3) return E_INVALIDARG;
  if (index == DFF_CAPTION && captionFont) {
    *out = captionFont;
    return S_OK;
  }
  if (index != DFF_BACKGROUND) return E_FAIL;
  *out = brush;
  return S_OK;
}

HRESULT FrameHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT FrameHost::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!frame || !IsEqualGUID(riid, IID_IDrawFrame)) return E_NOINTERFACE;
  frame->AddRef();
  *ppv = frame;
  return S_OK;
}

}  // namespace wintest
