// Image lists: adding, replacing and removing images, drawing in every style, icons, and lists
// loaded from bitmaps with a mask colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "support/test_env.h"
#include <win32/win32.h>

namespace {

// Builds tiny image lists from solid 4 by 4 images whose corner pixel is magenta, and judges each
// operation by the pixels it draws. Strip makes the source bitmaps, DrawnAt draws one image on a
// fresh blue Canvas and reads one pixel back. Pixel (2, 2) therefore shows the image's own colour,
// and pixel (0, 0) shows whether the mask was applied: blue where the canvas shows through,
// magenta where the corner was drawn.
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A 32-bit DIB section selected into a memory DC, filled with one colour.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *bits = nullptr;
  int width;
  Canvas(int w, int h, COLORREF fill) : width(w) {
    BITMAPINFO info{};
    // The negative height stores the top row first, so At can index by y * width + x; 32-bit rows
    // need no padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *data = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    bits = static_cast<uint32_t *>(data);
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    // The bitmap has to be deselected before it is deleted, as GDI does not delete one still
    // selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const {
    uint32_t p = bits[y * width + x];
    // The DIB holds red in bits 16 to 23, while a COLORREF holds it in the lowest byte.
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
};

// `count` images of 4x4 side by side: image i is `colors[i]` with its top-left pixel magenta.
HBITMAP Strip(const std::vector<COLORREF> &colors) {
  int n = static_cast<int>(colors.size());
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4 * n, 4);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int i = 0; i < n; ++i) {
    RECT r{4 * i, 0, 4 * i + 4, 4};
    HBRUSH brush = CreateSolidBrush(colors[size_t(i)]);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The marker pixel that AddMasked turns transparent; with a plain Add it stays a visible
    // magenta dot.
    SetPixel(dc, 4 * i, 0, kMagenta);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // The caller owns the bitmap and deletes it; adding it to a list copies the images.
  return bitmap;
}

COLORREF DrawnAt(HIMAGELIST list, int index, UINT style, int x, int y) {
  // Each call gets a new canvas, so nothing drawn earlier can show through.
  Canvas canvas(4, 4, kBlue);
  EXPECT_TRUE(ImageList_Draw(list, index, canvas.dc, 0, 0, style));
  return canvas.At(x, y);
}

TEST(ImageList, AddRemoveReplaceAndCount) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_NE(list, nullptr);
  HBITMAP three = Strip({kRed, kGreen, kBlue});
  EXPECT_EQ(ImageList_Add(list, three, nullptr), 0);
  // Adding returns the index of the first new image: three are in the list already, so this strip
  // starts at 3.
  EXPECT_EQ(ImageList_AddMasked(list, three, kMagenta), 3);
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  EXPECT_TRUE(ImageList_Remove(list, 0));
  // Removing image 0 moves the others down by one, which brings green to the front.
  EXPECT_EQ(DrawnAt(list, 0, ILD_NORMAL, 2, 2), kGreen);
  // Five images are left, so 4 is the last valid index.
  EXPECT_FALSE(ImageList_Remove(list, 5));
  HBITMAP one = Strip({kWhite});
  EXPECT_TRUE(ImageList_Replace(list, 1, one, nullptr));
  EXPECT_EQ(DrawnAt(list, 1, ILD_NORMAL, 2, 2), kWhite);
  EXPECT_FALSE(ImageList_Replace(list, 9, one, nullptr));
  // The count can be raised directly, here from 5 to 8, without supplying any pictures.
  EXPECT_TRUE(ImageList_SetImageCount(list, 8));
  EXPECT_EQ(ImageList_GetImageCount(list), 8);
  HIMAGELIST copy = ImageList_Duplicate(list);
  EXPECT_TRUE(ImageList_RemoveAll(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  // The duplicate has its own images and keeps them when the source list is emptied.
  EXPECT_EQ(ImageList_GetImageCount(copy), 8);
  EXPECT_EQ(DrawnAt(copy, 1, ILD_NORMAL, 2, 2), kWhite);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_SetIconSize(copy, 8, 6));
  EXPECT_TRUE(ImageList_GetIconSize(copy, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 6);
  // Changing the image size discards the images, as they no longer fit.
  EXPECT_EQ(ImageList_GetImageCount(copy), 0);
  EXPECT_TRUE(ImageList_Destroy(copy));
  EXPECT_TRUE(ImageList_Destroy(list));
  // Handles of destroyed lists are refused, not followed.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_Add(list, three, nullptr), -1);
  // A zero width is refused.
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR24, 1, 1), nullptr);
  DeleteObject(three);
  DeleteObject(one);
}

TEST(ImageList, AddTakesAMaskBitmapAndSkipsShortBitmaps) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP image = Strip({kRed});
  // Monochrome mask: white (1) bits are transparent; only the bottom-right pixel is.
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  // Black bits are opaque, so the whole image starts out visible.
  PatBlt(dc, 0, 0, 4, 4, BLACKNESS);
  SetPixel(dc, 3, 3, kWhite);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(ImageList_Add(list, image, mask), 0);
  EXPECT_EQ(DrawnAt(list, 0, ILD_TRANSPARENT, 3, 3), kBlue);
  // The corner stays magenta because the mask comes from the supplied bitmap here, not from a
  // colour.
  EXPECT_EQ(DrawnAt(list, 0, ILD_TRANSPARENT, 0, 0), kMagenta);
  HIMAGELIST wide = ImageList_Create(8, 4, ILC_COLOR24, 1, 1);
  // A 4 pixel wide bitmap does not hold even one image of 8, so nothing is added.
  EXPECT_EQ(ImageList_Add(wide, image, nullptr), -1);
  ImageList_Destroy(wide);
  ImageList_Destroy(list);
  DeleteObject(image);
  DeleteObject(mask);
}

// One drawing style with the two pixels it should produce on the blue canvas: one inside the image
// and one the mask makes transparent.
struct DrawCase {
  const char *name;
  COLORREF listBackground;
  UINT style;
  COLORREF opaque;  // pixel (2,2)
  COLORREF masked;  // pixel (0,0), magenta in the source
};

TEST(ImageList, DrawStyles) {
  const DrawCase cases[] = {
      {"normal, no background", CLR_NONE, ILD_NORMAL, kRed, kBlue},
      {"normal over the list background", kGreen, ILD_NORMAL, kRed, kGreen},
      {"transparent ignores the background", kGreen, ILD_TRANSPARENT, kRed, kBlue},
      {"mask alone", CLR_NONE, ILD_MASK, kBlack, kWhite},
      {"image alone", CLR_NONE, ILD_IMAGE, kRed, kBlack},
  };
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP strip = Strip({kRed});
  ASSERT_EQ(ImageList_AddMasked(list, strip, kMagenta), 0);
  for (const DrawCase &c : cases) {
    // Set for each case, so no background carries over from the one before. The last case leaves
    // CLR_NONE, which the check after the loop relies on.
    ImageList_SetBkColor(list, c.listBackground);
    EXPECT_EQ(DrawnAt(list, 0, c.style, 2, 2), c.opaque) << c.name;
    EXPECT_EQ(DrawnAt(list, 0, c.style, 0, 0), c.masked) << c.name;
  }
  EXPECT_EQ(ImageList_GetBkColor(list), CLR_NONE);
  // A list without a mask draws every pixel, whatever the style asks.
  HIMAGELIST opaque = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
  ImageList_AddMasked(opaque, strip, kMagenta);
  EXPECT_EQ(DrawnAt(opaque, 0, ILD_TRANSPARENT, 0, 0), kMagenta);
  ImageList_Destroy(opaque);
  ImageList_Destroy(list);
  DeleteObject(strip);
}

int Channel(COLORREF c, int shift) { return int((c >> shift) & 255); }

// Blending mixes the image with the system highlight, a given colour or, for CLR_NONE, the canvas
// itself.
TEST(ImageList, BlendsTowardsTheHighlightOrTheDestination) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP strip = Strip({kRed});
  ImageList_AddMasked(list, strip, kMagenta);
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  struct Case {
    UINT style;
    COLORREF foreground;
    COLORREF towards;
    int percent;
  };
  const Case cases[] = {
      {ILD_SELECTED, CLR_DEFAULT, highlight, 50},
      {ILD_FOCUS, CLR_DEFAULT, highlight, 25},
      {ILD_BLEND50, kGreen, kGreen, 50},
      {ILD_BLEND50, CLR_NONE, kBlue, 50},
  };
  for (const Case &c : cases) {
    Canvas canvas(4, 4, kBlue);
    ASSERT_TRUE(ImageList_DrawEx(list, 0, canvas.dc, 0, 0, 0, 0, CLR_NONE, c.foreground, c.style));
    COLORREF got = canvas.At(2, 2);
    for (int shift : {0, 8, 16}) {
      // A weighted average for each channel. Red mixed half and half with green gives 255 * 50 /
      // 100 = 127 in both the red and green channels and 0 in blue.
      int want = (Channel(kRed, shift) * (100 - c.percent) + Channel(c.towards, shift) * c.percent) / 100;
      // The margin of 3 allows for different rounding in the blend.
      EXPECT_NEAR(Channel(got, shift), want, 3) << "style " << c.style << " shift " << shift;
    }
    // Masked pixels are left alone and must not take on the blend colour.
    EXPECT_EQ(canvas.At(0, 0), kBlue);
  }
  ImageList_Destroy(list);
  DeleteObject(strip);
}

TEST(ImageList, OverlaysAndPartialDraws) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 1);
  HBITMAP strip = Strip({kRed, kGreen});
  ImageList_AddMasked(list, strip, kMagenta);
  EXPECT_TRUE(ImageList_SetOverlayImage(list, 1, 1));
  // The overlay number is out of range; the four bits for it in the draw style reach only 15.
  EXPECT_FALSE(ImageList_SetOverlayImage(list, 1, 16));
  Canvas canvas(4, 4, kBlue);
  ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
  // The overlay covers the base image, and where both are masked the canvas remains.
  EXPECT_EQ(canvas.At(2, 2), kGreen);
  EXPECT_EQ(canvas.At(0, 0), kBlue);
  Canvas part(4, 4, kBlue);
  // A width and height of 2 limit the drawing to the top-left quarter, so (1, 1) is painted and
  // (3, 3) is not.
  ASSERT_TRUE(ImageList_DrawEx(list, 0, part.dc, 0, 0, 2, 2, CLR_NONE, CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(part.At(1, 1), kRed);
  EXPECT_EQ(part.At(3, 3), kBlue);
  // The list has two images, so index 2 is one past the end.
  EXPECT_FALSE(ImageList_Draw(list, 2, canvas.dc, 0, 0, ILD_NORMAL));
  ImageList_Destroy(list);
  DeleteObject(strip);
}

TEST(ImageList, IconsGoInAndComeOutAtTheListSize) {
  HBITMAP color = Strip({kRed, kRed});  // 8x4, scaled down to 4x2 below... kept square by the icon
  HBITMAP mask = CreateBitmap(8, 4, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  // The whole mask is made opaque first and the left half then set to transparent, so x = 1 should
  // show the background and x = 6 the red.
  PatBlt(dc, 0, 0, 8, 4, BLACKNESS);
  PatBlt(dc, 0, 0, 4, 4, WHITENESS);  // the left half is transparent
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  HIMAGELIST list = ImageList_Create(8, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
  // Replacing works only on an existing index; the list has a single image.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 3, icon), -1);
  Canvas canvas(8, 4, kBlue);
  ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(canvas.At(1, 2), kBlue);
  EXPECT_EQ(canvas.At(6, 2), kRed);
  HICON back = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(back, nullptr);
  // Drawn on green instead of blue, to show that the icon kept its transparency and did not absorb
  // the earlier canvas colour.
  Canvas again(8, 4, kGreen);
  DrawIconEx(again.dc, 0, 0, back, 8, 4, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(again.At(1, 2), kGreen);
  EXPECT_EQ(again.At(6, 2), kRed);
  DestroyIcon(back);
  DestroyIcon(icon);
  // CreateIconIndirect copies both bitmaps, so these originals still have to be deleted here.
  DeleteObject(color);
  DeleteObject(mask);
  ImageList_Destroy(list);
}

// A 24-bit bottom-up .bmp of `count` 4x4 images in `colors`, magenta at each image's top-left.
std::string WriteStripBmp(const std::vector<COLORREF> &colors) {
  // Rows are padded to a multiple of 4 bytes. Three images give a width of 12 and 36 bytes a row,
  // so the file has 54 + 4 * 36 = 198 bytes.
  int w = 4 * static_cast<int>(colors.size()), h = 4, stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> file(54 + size_t(stride) * size_t(h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    // Header numbers are stored lowest byte first.
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, uint32_t(file.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  file[26] = 1, file[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = (x % 4 == 0 && y == 0) ? kMagenta : colors[size_t(x / 4)];
      // The positive height means the bottom row comes first, so y = 0 goes last: for the 36-byte
      // rows it begins at 54 + 3 * 36 = 162.
      size_t at = 54 + size_t(h - 1 - y) * size_t(stride) + size_t(x) * 3;
      file[at] = GetBValue(c), file[at + 1] = GetGValue(c), file[at + 2] = GetRValue(c);
    }
  std::string path = qvtest::Home() + "/strip.bmp";
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the caller loads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
  return path;
}

TEST(ImageList, LoadImageMasksTheGivenColour) {
  std::u16string path = qv::FromUtf8(WriteStripBmp({kRed, kGreen, kWhite}));
  struct Case {
    COLORREF mask;
    COLORREF corner;  // pixel (0,0) of image 1 drawn transparent over blue
  };
  // CLR_DEFAULT takes the transparent colour from the bitmap's top-left pixel, which is magenta
  // here, so it acts like the first case. CLR_NONE applies no mask and the corner is drawn.
  const Case cases[] = {{kMagenta, kBlue}, {CLR_DEFAULT, kBlue}, {CLR_NONE, kMagenta}};
  for (const Case &c : cases) {
    // Only the image width is given; the count of 3 follows from the bitmap's 12 pixels divided by
    // 4.
    HIMAGELIST list = ImageList_LoadImageW(nullptr, path.c_str(), 4, 1, c.mask, IMAGE_BITMAP, LR_LOADFROMFILE);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    EXPECT_EQ(DrawnAt(list, 1, ILD_TRANSPARENT, 0, 0), c.corner) << c.mask;
    EXPECT_EQ(DrawnAt(list, 1, ILD_TRANSPARENT, 2, 2), kGreen) << c.mask;
    ImageList_Destroy(list);
  }
  EXPECT_EQ(ImageList_LoadImageW(nullptr, u"/nonexistent.bmp", 4, 1, kMagenta, IMAGE_BITMAP, LR_LOADFROMFILE),
            nullptr);
}

}  // namespace
