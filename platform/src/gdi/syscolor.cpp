// System colours of the classic scheme and their brushes.
#include <mutex>

#include "gdi/objects.h"

namespace {

// Serves a fixed colour scheme by system colour index. GetSysColor reads this table directly,
// while GetSysColorBrush makes one stock brush per entry on its first call and returns the same
// handles afterwards, so colour and brush agree for each index.
const COLORREF kClassic[31] = {
    RGB(212, 208, 200), RGB(58, 110, 165), RGB(10, 36, 106), RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106), RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64), RGB(212, 208, 200), RGB(0, 0, 0), RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128), RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
    RGB(212, 208, 200)};

}  // namespace

DWORD GetSysColor(int index) {
  // An index out of range gives 0, which is also the value of black, so callers cannot tell the
  // two apart.
  if (index < 0 || index >= int(ARRAYSIZE(kClassic))) return 0;
  return kClassic[index];
}

HBRUSH GetSysColorBrush(int index) {
  static HBRUSH *brushes = [] {
    auto *table = new HBRUSH[ARRAYSIZE(kClassic)];
    for (size_t i = 0; i < ARRAYSIZE(kClassic); ++i) {
      auto b = std::make_shared<qv::gdi::Brush>();
      // Marked as stock before Insert because these handles are shared between callers.
      b->color = kClassic[i], b->stock = true;
      table[i] = static_cast<HBRUSH>(qv::gdi::Insert(b));
    }
    return table;
  }();
  if (index < 0 || index >= int(ARRAYSIZE(kClassic))) return nullptr;
  return brushes[index];
}
