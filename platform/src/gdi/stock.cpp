// Stock objects: brushes, pens, fonts and the default palette and bitmap, created once.
#include <mutex>

#include "gdi/objects.h"

namespace qv::gdi {
namespace {

// Builds the predefined GDI objects and hands out their handles by index. Stock and DefaultBitmap
// both go through Table, whose first call runs Build; later calls reuse the same table. Each
// object gets stock = true before Insert turns it into a handle. The table is never deleted, and
// slots that Build does not fill stay null.
struct StockTable {
  HGDIOBJ handles[STOCK_LAST + 1] = {};
  // Kept apart from the array because GDI defines no stock index for a bitmap.
  HBITMAP default_bitmap = nullptr;
};

HGDIOBJ StockBrush(COLORREF color, UINT style) {
  auto b = std::make_shared<Brush>();
  b->style = style, b->color = color, b->stock = true;
  return Insert(b);
}

HGDIOBJ StockPen(COLORREF color, UINT style) {
  auto p = std::make_shared<Pen>();
  p->style = style, p->color = color, p->stock = true;
  return Insert(p);
}

HGDIOBJ StockFont(LONG height, LONG weight, BYTE pitch, const char16_t *face) {
  auto f = std::make_shared<Font>();
  f->log.lfHeight = height, f->log.lfWeight = weight, f->log.lfPitchAndFamily = pitch;
  f->log.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters, which leaves the last element free for the
  // terminator.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->log.lfFaceName[i] = face[i];
  f->stock = true;
  return Insert(f);
}

StockTable *Build() {
  auto *t = new StockTable;
  HGDIOBJ *h = t->handles;
  h[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255), BS_SOLID);
  h[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192), BS_SOLID);
  h[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128), BS_SOLID);
  h[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64), BS_SOLID);
  h[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0), BS_SOLID);
  h[NULL_BRUSH] = StockBrush(0, BS_NULL);
  h[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
  h[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
  h[NULL_PEN] = StockPen(0, PS_NULL);
  h[OEM_FIXED_FONT] = StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Terminal");
  h[ANSI_FIXED_FONT] = StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier");
  h[ANSI_VAR_FONT] = StockFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif");
  h[SYSTEM_FONT] = StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System");
  h[DEVICE_DEFAULT_FONT] = StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System");
  h[SYSTEM_FIXED_FONT] = StockFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys");
  // A negative height asks for an 11-pixel em, while the positive heights above are cell heights.
  h[DEFAULT_GUI_FONT] = StockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg");
  auto pal = std::make_shared<Palette>();
  for (auto &q : DefaultColors(8)) {
    if (pal->entries.size() == 10) break;
    pal->entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  }
  // Appends colours 246 to 255 after the first ten, so palette index 10 holds colour 246 and index
  // 19 holds colour 255.
  for (size_t i = 246; i < 256; ++i) {
    auto q = DefaultColors(8)[i];
    pal->entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  }
  pal->stock = true;
  h[DEFAULT_PALETTE] = Insert(pal);
  auto dc_brush = std::make_shared<Brush>();
  // The colour equals WHITE_BRUSH's, so the dc_brush flag is what tells the two apart.
  dc_brush->dc_brush = true, dc_brush->stock = true, dc_brush->color = RGB(255, 255, 255);
  h[DC_BRUSH] = Insert(dc_brush);
  auto dc_pen = std::make_shared<Pen>();
  dc_pen->dc_pen = true, dc_pen->stock = true;
  h[DC_PEN] = Insert(dc_pen);
  auto bitmap = Bitmap::CreateDdb(1, 1, 1);
  bitmap->stock = true;
  t->default_bitmap = static_cast<HBITMAP>(Insert(bitmap));
  return t;
}

StockTable &Table() {
  // Concurrent first callers wait until Build returns. Build must therefore never reach Stock or
  // DefaultBitmap, which would re-enter this initialisation.
  static StockTable *table = Build();
  return *table;
}

}  // namespace

HGDIOBJ Stock(int index) {
  if (index < 0 || index > STOCK_LAST) return nullptr;
  return Table().handles[index];
}

HBITMAP DefaultBitmap() { return Table().default_bitmap; }

}  // namespace qv::gdi
