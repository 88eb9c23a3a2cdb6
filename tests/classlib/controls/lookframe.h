// A look for the option-list and markup tests: its normal interface font, zoom, glyph size
// and colours; it draws no glyphs itself, so the controls fall back to DrawFrameControl.
#pragma once
#include <atomic>
#include <utility>
#include <vector>
#include <win32/win32.h>

#include "interfaces/drawframe.h"

namespace controltest {

// Declares a drawing object whose answers are known in advance, so that tests can compare what a
// control asked for and which colours, font and zoom it used. Most drawing calls return E_NOTIMPL,
// while BeginDraw and DrawControl also leave a trace in draws and controls. The object counts its
// references and deletes itself, so it is created with new and given back with Release.
constexpr COLORREF kLookBack = RGB(0xE8, 0xF0, 0xE0);
constexpr COLORREF kLookText = RGB(0x20, 0x20, 0x60);

class LookFrame final : public IDrawFrame {
 public:
  LookFrame();
  ~LookFrame();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++count; }
  ULONG Release() override;

  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BeginDraw(const DRAW_CONTEXT *) override {
    // Counts drawing passes, which shows that a control used the look even if it then drew no
    // control through it.
    ++draws;
    return S_OK;
  }
  HRESULT EndDraw() override { return S_OK; }
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override;
  HRESULT GetFont(UINT index, HGDIOBJ *out) override;
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  // Records kind and state; draws nothing, so the callers' fallbacks run.
  HRESULT DrawControl(const RECT *, UINT kind, UINT state) override {
    // The call is recorded before the refusal, so a test sees it although the caller draws for
    // itself.
    controls.push_back({kind, state});
    return E_NOTIMPL;
  }
  HRESULT GetFrameWidths(DWORD, DWORD, int *, int *, int *, int *) override { return E_NOTIMPL; }
  HRESULT DrawNonClientFrame(NC_FRAME *) override { return E_NOTIMPL; }
  HRESULT FillRect(const RECT *, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT FillArea(int, int, int, int, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradient(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientVert(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStops(const RECT *, const int *, const COLORREF *, UINT, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStopsVert(const RECT *, const int *, const COLORREF *, UINT, BYTE) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  HRESULT SaturateColor(COLORREF, COLORREF *, int, int) override { return E_NOTIMPL; }
  HRESULT BlendColors(COLORREF, COLORREF, COLORREF *, int) override { return E_NOTIMPL; }

  // Owned by the look and lent out by GetFont without a copy, so a test can compare handles.
  HFONT font;
  // Differs from 1 so that a control that ignores the look's zoom is noticed.
  double zoom = 1.5;
  int glyph = 13;
  int draws = 0;
  // Pairs of kind and state in the order of the calls. They pile up until a test clears them.
  std::vector<std::pair<UINT, UINT>> controls;

 private:
  // The creator holds the first reference and has to release it.
  std::atomic<ULONG> count{1};
};

}  // namespace controltest
