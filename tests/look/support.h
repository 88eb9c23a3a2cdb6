// Look tests: a memory canvas to draw into, looks made in-process, and the independently computed
// colour reference.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "looks.h"

inline bool operator==(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace looktest {

// A top-down 32-bit DIB section selected into a memory DC, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = 0x00123456);
  ~Canvas();
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  HDC Dc() const { return dc; }
  HBITMAP Bitmap() const { return bitmap; }
  COLORREF At(int x, int y) const;
  // Starts drawing on this canvas (its whole area as the clip rectangle unless given).
  void Begin(IDrawFrame *frame, const RECT *clipRect = nullptr) const;

 private:
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *bits = nullptr;
  int width, height;
};

// Owns one reference of a look made with MakeLook.
template <class T>
class Look {
 public:
  Look() : look(MakeLook<T>()) {}
  ~Look() {
    if (look) look->Release();
  }
  Look(const Look &) = delete;
  Look &operator=(const Look &) = delete;
  T *operator->() const { return look; }
  T *get() const { return look; }

 private:
  T *look;
};

// Writes a look file under the test home and returns its path.
std::u16string WriteLookFile(const std::string &name, const std::string &text);

// Reference colour arithmetic written from the definitions, without the module's helpers.
COLORREF RefShade(COLORREF c, int percent);
COLORREF RefScale(COLORREF c, double factor);
COLORREF RefMix(COLORREF a, COLORREF b, int weight);
COLORREF RefSaturate(COLORREF c, int saturation, int lightness);

}  // namespace looktest
