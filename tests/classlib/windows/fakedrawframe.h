// A draw frame with fixed colours and font, and a host that hands it out through
// IHostDepends: the look as the window-base tests and the template fuzzer see it.
#pragma once
#include <atomic>
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "objects/unk.h"

namespace wintest {

constexpr COLORREF kFrameText = RGB(0x10, 0x30, 0x90);
constexpr COLORREF kFrameBack = RGB(0xD8, 0xE8, 0xC8);

// Answers the dialog text colour (kind 2, index 18), the dialog font (kind 8), optionally the
// splitter width (kind 6), fill colours (kind 3) and the interface font (kind 7), and the
// background brush; every other operation is left to the real look.
class FakeDrawFrame final : public IDrawFrame {
 public:
  FakeDrawFrame();
  ~FakeDrawFrame();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++count; }
  ULONG Release() override;

  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BeginDraw(const DRAW_CONTEXT *) override { return E_NOTIMPL; }
  HRESULT EndDraw() override { return E_NOTIMPL; }
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override;
  HRESULT GetFont(UINT index, HGDIOBJ *out) override;
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawControl(const RECT *, UINT, UINT) override { return E_NOTIMPL; }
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

  // The fill colour it answers for a look colour key (when answersFills).
  static COLORREF FillColour(DWORD key) { return RGB((key & 0xFF) ^ (key >> 24), 0x40, 0x80); }

  LOGFONTW font{};          // the dialog font it answers
  int splitterWidth = 0;    // kind 6 answered when above 0
  bool answersFills = false;  // kind 3 answered with FillColour
  bool answersInterfaceFont = false;  // kind 7 answered with `font` as well
  int metric9Key = -1;        // kind 9 answered with metric9 for this key (none when -1)
  int metric9 = 0;
  bool fontFails = false;   // kind 8 answers E_FAIL
  bool answersStatusFont = false;  // kind 8 with index 3 answered with statusFont
  LOGFONTW statusFont{};
  int fontQueries = 0;
  HBRUSH brush;
  HFONT captionFont = nullptr;  // the caption font it answers (not owned); none when null

 private:
  std::atomic<ULONG> count{1};
};

// A host whose service look-up hands out the draw frame.
class FrameHost final : public IHostDepends {
 public:
  explicit FrameHost(IDrawFrame *frame) : frame(frame) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }  // lives on the test's stack
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

 private:
  IDrawFrame *frame;
  std::atomic<ULONG> count{1};
};

}  // namespace wintest
