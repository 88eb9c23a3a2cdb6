// DIB sections of every depth: where a drawn pixel lands in the bits, and bits read back as colours.
#include <cstring>
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "support/test_names.h"

namespace {

// A case gives the bytes as they lie in memory, so 16-bit red, 0x7C00, is listed as 0x00, 0x7C. At
// 1 bit pixel 1 is the second highest bit, 0x40; at 4 bits it is the low half of the byte, 0x01.
struct Layout {
  int bpp;
  bool top_down;
  int byte;                   // first byte of pixel 1 in its row
  std::vector<uint8_t> red;   // the bytes of a red pixel 1 (bit-packed depths: the whole first byte)
};

class DibLayout : public ::testing::TestWithParam<Layout> {};

// Index 1 of every colour table is red, so packed depths show the index.
std::vector<uint8_t> Info(int bpp, bool top_down) {
  // BITMAPINFO declares a single colour, so the buffer reserves room for the largest table, 256
  // entries, behind the header.
  std::vector<uint8_t> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto *info = reinterpret_cast<BITMAPINFO *>(buf.data());
  // The bitmap is 5 x 3, and a negative height asks for the top row to come first in memory.
  info->bmiHeader = {sizeof(BITMAPINFOHEADER), 5, top_down ? -3 : 3, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
  if (bpp <= 8) {
    info->bmiColors[0] = {0, 0, 0, 0};
    // RGBQUAD stores blue, green, red, so this is red. The entries after it are greys, so index 1
    // is the one match for a red pixel.
    info->bmiColors[1] = {0, 0, 255, 0};
    for (int i = 2; i < (1 << bpp); ++i) info->bmiColors[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  }
  return buf;
}

TEST_P(DibLayout, DrawnPixelLandsWhereTheLayoutSays) {
  const Layout &l = GetParam();
  auto buf = Info(l.bpp, l.top_down);
  uint8_t *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(buf.data()), DIB_RGB_COLORS,
                                reinterpret_cast<void **>(&bits), nullptr, 0);
  ASSERT_NE(bm, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  PatBlt(dc, 0, 0, 5, 3, BLACKNESS);
  SetPixel(dc, 1, 0, RGB(255, 0, 0));
  // GDI may hold drawing back in a batch; it must be flushed before the program reads the bits
  // directly.
  GdiFlush();
  DIBSECTION ds;
  ASSERT_EQ(GetObjectW(bm, sizeof(ds), &ds), int(sizeof(ds)));
  size_t stride = size_t(ds.dsBm.bmWidthBytes);
  EXPECT_EQ(stride % 4, 0u);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  // Screen row 0 is the first row in a top-down bitmap, and the last of three, two strides in,
  // when the rows run bottom-up.
  const uint8_t *row0 = bits + (l.top_down ? 0 : stride * 2);
  // At most three bytes are compared, which leaves the unused fourth byte of a drawn 32-bit pixel
  // open.
  EXPECT_EQ(std::vector<uint8_t>(row0 + l.byte, row0 + l.byte + std::min<size_t>(l.red.size(), 3)),
            std::vector<uint8_t>(l.red.begin(), l.red.begin() + std::min<size_t>(l.red.size(), 3)));
  // The other way: bits written by the program are what GDI reads.
  std::memset(bits, 0, stride * 3);
  // The same reckoning for screen row 2: last in memory when top-down, first when bottom-up. Pixel
  // 3 is left at zero and must read back as black.
  const uint8_t *last = bits + (l.top_down ? stride * 2 : 0);
  std::memcpy(const_cast<uint8_t *>(last) + l.byte, l.red.data(), l.red.size());
  EXPECT_EQ(GetPixel(dc, 1, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DibLayout,
    ::testing::Values(Layout{1, true, 0, {0x40}}, Layout{1, false, 0, {0x40}}, Layout{4, true, 0, {0x01}},
                      Layout{4, false, 0, {0x01}}, Layout{8, true, 1, {1}}, Layout{8, false, 1, {1}},
                      Layout{16, true, 2, {0x00, 0x7C}}, Layout{16, false, 2, {0x00, 0x7C}},
                      Layout{24, true, 3, {0, 0, 255}}, Layout{24, false, 3, {0, 0, 255}},
                      Layout{32, true, 4, {0, 0, 255, 0}}, Layout{32, false, 4, {0, 0, 255, 0}}),
    [](const auto &info) {
      return "Bpp" + std::to_string(info.param.bpp) + (info.param.top_down ? "_TopDown" : "_BottomUp");
    });

TEST(Dib, GetDIBitsConvertsToBottomUp24Bit) {
  gditest::Canvas c(3, 2);
  // The marked pixels sit in opposite corners with three different channel values, so swapped
  // rows, columns or channels would show.
  SetPixel(c.dc(), 0, 0, RGB(1, 2, 3));
  SetPixel(c.dc(), 2, 1, RGB(250, 251, 252));
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> out(12 * 2);
  ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, out.data(), &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);  // rows of 9 bytes pad to 12
  // Bottom-up: the lower screen row comes first; pixels are blue, green, red.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.begin() + 9), (std::vector<uint8_t>{252, 251, 250}));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 12, out.begin() + 15), (std::vector<uint8_t>{3, 2, 1}));
}

TEST(Dib, SetDIBitsAndStretchDIBitsFromPalettedSource) {
  auto buf = Info(8, false);
  auto *info = reinterpret_cast<BITMAPINFO *>(buf.data());
  // A row of 5 one-byte pixels is padded to 8 bytes, since DIB rows end on a multiple of 4.
  std::vector<uint8_t> bits(8 * 3, 0);
  bits[0] = 1;  // bottom-left pixel red
  gditest::Canvas c(10, 6);
  HBITMAP ddb = CreateCompatibleBitmap(c.dc(), 5, 3);
  // SetDIBits runs before ddb is selected into mem, because the bitmap must not be selected into a
  // DC during the call.
  ASSERT_EQ(SetDIBits(c.dc(), ddb, 0, 3, bits.data(), info, DIB_RGB_COLORS), 3);
  HDC mem = CreateCompatibleDC(c.dc());
  HGDIOBJ old = SelectObject(mem, ddb);
  EXPECT_EQ(GetPixel(mem, 0, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(ddb);
  // The result counts source rows, 3, not the 6 rows drawn. At twice the size the bottom-left
  // pixel covers columns 0 and 1 of rows 4 and 5.
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 10, 6, 0, 0, 5, 3, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), 3);
  EXPECT_EQ(c.At(0, 5), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 4), RGB(255, 0, 0));
  EXPECT_EQ(c.At(2, 4), RGB(0, 0, 0));
}

TEST(Dib, RejectsBadHeaders) {
  BITMAPINFO info{};
  // Three headers are tried: a depth of 7 bits, then a negative width, then a compressed format.
  // Each fault is put right before the next is brought in, so that a refusal points to the field
  // just changed.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 7, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biWidth = -4;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // The pointer started as null and must still be null after the three failed calls.
  EXPECT_EQ(bits, nullptr);
}

TEST(Dib, ZeroHeightCoreHeaderMakesNoPixelPointerBeforeItsRows) {
  // A 32-bit core header of 2 x 0 pixels: nothing to hold, and the bottom-up first row is not
  // computed from an empty store.
  BYTE packed[12] = {12, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0};
  void *bits = nullptr;
  // The leading size of 12 marks a BITMAPCOREHEADER, whose width and height are 16-bit fields. The
  // array ends with that header, so reading it as the larger BITMAPINFOHEADER would run past its
  // end.
  HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(packed), DIB_RGB_COLORS, &bits,
                                  nullptr, 0);
  // A bitmap and a null handle are both accepted here. What counts is that the calls return
  // without a bad memory access, for the core header and for the full one below.
  if (made) DeleteObject(made);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (made) DeleteObject(made);
  SUCCEED();
}

TEST(Objects, GetObjectSizes) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP ddb = CreateBitmap(17, 3, 1, 1, nullptr);
  LOGFONTW lf = gditest::Font(u"Arial", -12);
  HFONT font = CreateFontIndirectW(&lf);
  HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  LOGBRUSH lb{BS_SOLID, RGB(7, 8, 9), 0};
  DWORD styles[2] = {3, 1};
  // The pen's two style entries follow the fixed part of EXTLOGPEN, which gives the 2 * 4 = 8
  // bytes added to its expected size.
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 2, styles);
  struct Case {
    HGDIOBJ object;
    int size;
    DWORD type;
  } cases[] = {{dib, int(sizeof(BITMAP)), OBJ_BITMAP}, {ddb, int(sizeof(BITMAP)), OBJ_BITMAP},
               {font, int(sizeof(LOGFONTW)), OBJ_FONT}, {pen, int(sizeof(LOGPEN)), OBJ_PEN},
               {brush, int(sizeof(LOGBRUSH)), OBJ_BRUSH}, {ext, int(offsetof(EXTLOGPEN, elpStyleEntry) + 8), OBJ_EXTPEN},
               {GetStockObject(DEFAULT_PALETTE), 2, OBJ_PAL}};
  for (auto &c : cases) {
    // A null buffer asks for the size needed. The palette answers 2, the size of its entry count.
    EXPECT_EQ(GetObjectW(c.object, 0, nullptr), c.size);
    EXPECT_EQ(GetObjectType(c.object), c.type);
  }
  DIBSECTION ds{};
  // A DIB section reports the size of BITMAP when asked with a null buffer, yet fills a whole
  // DIBSECTION when the buffer has room for it.
  EXPECT_EQ(GetObjectW(dib, sizeof(ds), &ds), int(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBmih.biHeight, 4);
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(ddb, sizeof(bm), &bm), int(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidthBytes, 4);  // monochrome rows pad to 16 bits
  EXPECT_EQ(bm.bmBitsPixel, 1);
  LOGBRUSH back{};
  GetObjectW(brush, sizeof(back), &back);
  EXPECT_EQ(back.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(back.lbHatch, ULONG_PTR(HS_CROSS));
  for (HGDIOBJ o : {HGDIOBJ(dib), HGDIOBJ(ddb), HGDIOBJ(font), HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(ext)})
    EXPECT_TRUE(DeleteObject(o));
  // A deleted handle gives 0. No object is created after the deletion, so the old handle value
  // cannot have passed to a new one.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), 0);
}

TEST(Objects, SelectionAndStockObjects) {
  gditest::Canvas c(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), pen);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // a no-op that succeeds
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
  // A bitmap selected into a DC is not deleted, and cannot go into a second DC.
  EXPECT_FALSE(DeleteObject(c.bitmap()));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, c.bitmap()), nullptr);
  DeleteDC(other);
  // The white pen and the text colour are set after the save, so RestoreDC must bring back both
  // the red pen and the default black text.
  int saved = SaveDC(c.dc());
  SelectObject(c.dc(), GetStockObject(WHITE_PEN));
  SetTextColor(c.dc(), RGB(9, 9, 9));
  EXPECT_TRUE(RestoreDC(c.dc(), saved));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetTextColor(c.dc()), RGB(0, 0, 0));
  // The original pen goes back first, as a pen still selected into the DC must not be deleted.
  SelectObject(c.dc(), old);
  DeleteObject(pen);
  for (int i : {WHITE_BRUSH, BLACK_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT, DEFAULT_PALETTE, DC_BRUSH, DC_PEN})
    EXPECT_NE(GetStockObject(i), nullptr) << i;
  // The stock object numbers have a gap at 9, which must give null and not a neighbouring object.
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(c.dc(), BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(c.dc(), HORZRES), 1920);
}

TEST(Objects, CompatibleBitmapOfAFreshMemoryDcIsMonochrome) {
  HDC mem = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds a 1 x 1 monochrome bitmap, and the new bitmap follows that. A colour
  // bitmap has to be made from a DC that already has a colour surface, as c's does below.
  HBITMAP mono = CreateCompatibleBitmap(mem, 8, 8);
  BITMAP bm{};
  GetObjectW(mono, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  gditest::Canvas c(2, 2);
  HBITMAP color = CreateCompatibleBitmap(c.dc(), 8, 8);
  GetObjectW(color, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(mono);
  DeleteObject(color);
  DeleteDC(mem);
}

}  // namespace
