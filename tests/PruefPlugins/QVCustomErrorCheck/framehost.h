// A frame host for the annotation tests: the target display with a selection to report;
// everything else comes from the profile it wraps. Not counted: it lives as long as the test.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <interfaces/frame.h>
#include <win32/oledrag.h>
#include <win32/qvtest.h>
#include "support/fakeprofile.h"

namespace uetest {

class CDisplay final : public IFrameSegmentDisplay {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IFrameTargetDisplay)) return E_NOINTERFACE;
    *ppv = static_cast<IFrameSegmentDisplay *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT SetRtf(const char *) override { return E_NOTIMPL; }
  HRESULT GetSelection(LONG *s, LONG *e) override {
    if (!answers) return E_FAIL;
    *s = start;
    *e = end;
    return S_OK;
  }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  LONG start = 0, end = 0;
  bool answers = true;
};

class CFrameHost final : public IFrameHost {
 public:
  CFrameHost() : profile(new qvtest::FakeProfile) {}
  ~CFrameHost() { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || (IsEqualGuid(riid, IID_IFrameHost) && hasDisplays)) {
      *ppv = static_cast<IFrameHost *>(this);
      return S_OK;
    }
    return profile->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT GetStatus(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override { return target.QueryInterface(riid, ppv); }
  HRESULT QueryBar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }
  qvtest::FakeProfile *profile;
  CDisplay target;
  bool hasDisplays = true;
};

// A data object with one text block (CF_UNICODETEXT as UTF-16, CF_TEXT as bytes).
inline IDataObject *TextData(UINT format, const void *bytes, size_t size) {
  IDataObject *data = nullptr;
  SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data));
  if (!data) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  FORMATETC fe{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  data->SetData(&fe, &m, TRUE);
  return data;
}
inline IDataObject *UnicodeData(const std::u16string &text) {
  return TextData(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// Drops while the left button is down and ends the drag when it comes up.
class CDropSource final : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

inline void Button(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

// A drag of the data from one screen point to another, through OLE drag and drop.
inline HRESULT DragTo(IDataObject *data, POINT from, POINT to, DWORD *effect) {
  CDropSource source;
  qvtest::ui::MoveTo(from.x, from.y);
  Button(true);
  qvtest::ui::Pump();
  qvtest::ui::MoveTo(to.x, to.y);
  Button(false);
  return DoDragDrop(data, &source, DROPEFFECT_COPY, effect);
}

// The centre of a window in screen coordinates.
inline POINT Centre(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Runs the step once inside the next modal loop (a thread timer).
inline std::function<void()> &PendingStep() {
  static std::function<void()> step;
  return step;
}
inline void CALLBACK RunPendingStep(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto step = std::move(PendingStep());
  PendingStep() = nullptr;
  if (step) step();
}
inline void InNextLoop(std::function<void()> step) {
  PendingStep() = std::move(step);
  SetTimer(nullptr, 0, 1, RunPendingStep);
}

}  // namespace uetest
