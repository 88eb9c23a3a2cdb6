// A text source for the text-view tests: a text, its runs and tags drawn as framed boxes.
#pragma once
#include <string>
#include <vector>

#include "objects/segstyle.h"
#include "textview/textview.h"

namespace textviewtest {

struct FakeRun {
  UINT start, end;
  uint32_t mask;  // TEXTSTYLE_*
  COLORREF text, back;
  // With TEXTSTYLE_FONT: what the run's font changes of the default's (0: nothing).
  LONG weight = 0;
  BYTE italic = 0, underline = 0, strikeOut = 0;
};

class FakeSource final : public ITextSource {
 public:
  std::u16string text;
  std::vector<FakeRun> runs;
  SIZE tagSize{20, 12};
  bool measureFails = false;
  COLORREF tagColor = RGB(0, 0, 255);
  int drawn = 0;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITextSource)) {
      *ppv = static_cast<ITextSource *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetText(const WCHAR **out, UINT *length) override {
    *out = text.data();
    *length = UINT(text.size());
    return S_OK;
  }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT GetRun(UINT index, SEGMENT_STYLE *run, UINT *start, UINT *end, const SEGMENT_STYLE *defaults) override {
    if (index >= runs.size()) return S_FALSE;
    *run = *defaults;
    run->flags = runs[index].mask;
    run->color = runs[index].text;
    run->color2 = runs[index].back;
    if (runs[index].weight) run->font.lfWeight = runs[index].weight;
    if (runs[index].italic) run->font.lfItalic = 1;
    if (runs[index].underline) run->font.lfUnderline = 1;
    if (runs[index].strikeOut) run->font.lfStrikeOut = 1;
    *start = runs[index].start;
    *end = runs[index].end;
    return S_OK;
  }
  // A framed box of the tag colour: a one-pixel frame and a filled inside two pixels in.
  HRESULT DrawInline(HDC dc, int x, int y, UINT, UINT) override {
    ++drawn;
    HBRUSH brush = CreateSolidBrush(tagColor);
    RECT frame{x, y, x + tagSize.cx, y + tagSize.cy};
    FrameRect(dc, &frame, brush);
    RECT inside{x + 3, y + 3, x + tagSize.cx - 3, y + tagSize.cy - 3};
    FillRect(dc, &inside, brush);
    DeleteObject(brush);
    return S_OK;
  }
  HRESULT MeasureInline(HDC, UINT, UINT, SIZE *size, int *baseline) override {
    if (measureFails) return E_FAIL;
    *size = tagSize;
    *baseline = tagSize.cy;
    return S_OK;
  }
};

// A font for the view's default style: Arial (the platform's sans face) at a height.
inline SEGMENT_STYLE DefaultStyle(LONG height = -13) {
  SEGMENT_STYLE style{};
  style.flags = TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR;
  style.font.lfHeight = height;
  style.font.lfWeight = FW_NORMAL;
  std::u16string face = u"Arial";
  face.copy(style.font.lfFaceName, face.size());
  style.color = RGB(0, 0, 0);
  style.color2 = 0xFFFFFFFF;
  return style;
}

// A 32-bit bitmap filled with a colour, selected into a memory DC for as long as this lives.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : width(width), height(height) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The view leaves its clip region selected: filling and reading see the whole bitmap.
  void Fill(COLORREF fill) {
    SelectClipRgn(dc, nullptr);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
  // Pixels of exactly this colour in the rectangle.
  int Count(COLORREF color, RECT r) const {
    SelectClipRgn(dc, nullptr);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == color;
    return n;
  }
  int CountNot(COLORREF color, RECT r) const { return (r.right - r.left) * (r.bottom - r.top) - Count(color, r); }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

}  // namespace textviewtest
