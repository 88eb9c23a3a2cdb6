// Flicker-free painting: drawing goes to a memory bitmap that is copied to the target when
// the object goes.
#pragma once
#include <win32/win32.h>

// The drawing-context interface of off-screen painting.
class vDC {
 public:
  virtual ~vDC() = default;
  virtual HDC BeginPaint(HWND window) = 0;
  virtual HDC GetDC() = 0;
  virtual HRGN CreateRgn(int left, int top, int right, int bottom) = 0;
  virtual BOOL SetBrushOrg(int x, int y, POINT *previous) = 0;
  virtual int ClipRect(int left, int top, int right, int bottom) = 0;
};

class CMemDC : public vDC, public RECT {
 public:
  CMemDC();
  CMemDC(const CMemDC &) = delete;
  CMemDC &operator=(const CMemDC &) = delete;
  ~CMemDC() override;

  // BeginPaint on the window; the memory bitmap covers rcPaint and is not filled.
  HDC BeginPaint(HWND window) override;
  HDC GetDC() override { return memory; }
  // A region in memory-context coordinates.
  HRGN CreateRgn(int left, int top, int right, int bottom) override;
  // Keeps brush patterns on the screen's 8-pixel grid.
  BOOL SetBrushOrg(int x, int y, POINT *previous) override;
  int ClipRect(int left, int top, int right, int bottom) override;

  // Over a given context and rectangle; the bitmap is filled with `color` unless noFill.
  HDC CMemDCOver(HDC dc, const RECT *rect, COLORREF color, bool noFill);

  const PAINTSTRUCT &Paint() const { return paint; }

 private:
  HDC SetUp(COLORREF color, bool fill);

  HDC target = nullptr;
  HDC memory = nullptr;
  int saved = 0;
  DWORD rop = SRCCOPY;
  HBITMAP bitmap = nullptr;
  HWND window = nullptr;
  PAINTSTRUCT paint{};
};
