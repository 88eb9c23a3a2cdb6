// Icons and cursors: creation from bitmaps, .ico/.cur/.bmp files, system icons and drawing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include "gdi_support.h"
#include "support/test_env.h"

namespace {

// A 2x2 32-bpp icon image: BITMAPINFOHEADER (height doubled), colour rows, AND-mask rows.
std::vector<uint8_t> IconImage(const uint32_t pixels[4], uint8_t mask_row0, uint8_t mask_row1) {
  // The finished image is 40 header bytes, 16 of colour and 8 of mask, 64 in all.
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(out.data(), &h, sizeof(h));
  // Bottom-up: the second row first.
  for (int i : {2, 3, 0, 1}) out.insert(out.end(), reinterpret_cast<const uint8_t *>(&pixels[i]),
                                        reinterpret_cast<const uint8_t *>(&pixels[i]) + 4);
  // A mask row has one bit per pixel, leftmost pixel in the highest bit, and is padded to four
  // bytes. So 0x40 marks only the pixel at x = 1.
  for (uint8_t m : {mask_row1, mask_row0}) out.insert(out.end(), {m, 0, 0, 0});
  return out;
}

// The colour of one pixel of a bitmap, read through a memory DC.
COLORREF PixelOfBitmap(HBITMAP bm, int x, int y) {
  // The bitmap must not be selected into another DC at this point. It is deselected again before
  // the DC goes, and it stays the caller's to delete.
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  COLORREF c = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteDC(mem);
  return c;
}

std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::string path = qvtest::Home() + "/" + name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test loads it. An existing file of the same name is replaced.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::vector<uint8_t> IcoFile(const std::vector<uint8_t> &image, bool cursor) {
  // The directory header holds a reserved word, the type (1 icon, 2 cursor) and the image count,
  // each as a little-endian word.
  std::vector<uint8_t> f = {0, 0, uint8_t(cursor ? 2 : 1), 0, 1, 0};
  // The image follows the 6-byte header and one 16-byte entry, hence offset 22.
  uint32_t size = uint32_t(image.size()), offset = 22;
  // The last two words of this part mean planes and bit depth for an icon, but the hot spot's x
  // and y for a cursor.
  std::vector<uint8_t> entry = {2, 2, 0, 0, uint8_t(cursor ? 1 : 1), 0, uint8_t(cursor ? 0 : 32), 0};
  f.insert(f.end(), entry.begin(), entry.end());
  f.insert(f.end(), reinterpret_cast<uint8_t *>(&size), reinterpret_cast<uint8_t *>(&size) + 4);
  f.insert(f.end(), reinterpret_cast<uint8_t *>(&offset), reinterpret_cast<uint8_t *>(&offset) + 4);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

TEST(Icons, MaskedIconFromFileDrawsThroughItsMask) {
  // Pixel (1,0) is transparent (mask set, colour black); (1,1) inverts the screen (mask set, colour white).
  const uint32_t px[4] = {0x000000FF, 0x00000000, 0x0000FF00, 0x00FFFFFF};
  auto path = WriteFile("t.ico", IcoFile(IconImage(px, 0x40, 0x40), false));
  // Zero width and height without LR_DEFAULTSIZE ask for the size stored in the file, here 2x2.
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, qv::FromUtf8(path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  gditest::Canvas c(4, 4);
  // The icon is drawn at (1,1), so its pixel (x, y) lands on canvas pixel (x + 1, y + 1).
  ASSERT_TRUE(DrawIconEx(c.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 255));
  EXPECT_EQ(c.At(2, 1), RGB(255, 255, 255));
  EXPECT_EQ(c.At(1, 2), RGB(0, 255, 0));
  // A masked pixel is XORed with the screen: white on the white canvas gives black, while the
  // masked black pixel above left the canvas as it was.
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // GetIconInfo creates new bitmaps for the caller, so both are deleted after each successful
  // call.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // Scaled on load.
  HICON big = static_cast<HICON>(LoadImageW(nullptr, qv::FromUtf8(path).c_str(), IMAGE_ICON, 4, 4, LR_LOADFROMFILE));
  ASSERT_TRUE(GetIconInfo(big, &info));
  GetObjectW(info.hbmMask, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DestroyIcon(big));
  // The handle was destroyed two lines up, and a second attempt has to report failure.
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST(Icons, AlphaIconFromResourceBitsAndCursorHotSpot) {
  const uint32_t px[4] = {0xFF0000FF, 0x00000000, 0x800000FF, 0xFFFFFFFF};  // straight alpha, as in files
  // The mask marks nothing as transparent, so any transparency seen below comes from the alpha
  // bytes alone.
  auto image = IconImage(px, 0, 0);
  HICON icon = CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x30000, 0, 0, 0);
  ASSERT_NE(icon, nullptr);
  gditest::Canvas c(2, 2);
  DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255));  // alpha 0: the mask is not consulted
  // Alpha 0x80 is 128: blue becomes 128 + 127 = 255 over white, and red keeps only the canvas's
  // share of 127.
  EXPECT_NEAR(GetBValue(c.At(0, 1)), 255, 1);
  EXPECT_NEAR(GetRValue(c.At(0, 1)), 127, 2);
  DestroyIcon(icon);
  // Cursor bits start with the hot spot as two little-endian words, here x = 3 and y = 1, ahead of
  // the same image that served as an icon.
  std::vector<uint8_t> cur = {3, 0, 1, 0};
  cur.insert(cur.end(), image.begin(), image.end());
  HCURSOR cursor = CreateIconFromResourceEx(cur.data(), DWORD(cur.size()), FALSE, 0x30000, 0, 0, 0);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 3u);
  EXPECT_EQ(info.yHotspot, 1u);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyCursor(cursor);
  // The first four bytes claim a 40-byte header, but the buffer ends after 10 bytes.
  uint8_t junk[10] = {40, 0, 0, 0, 1, 2, 3};
  EXPECT_EQ(CreateIconFromResourceEx(junk, sizeof(junk), TRUE, 0x30000, 0, 0, 0), nullptr);
}

TEST(Icons, HeaderSizeNearFourGigabytesIsRefused) {
  // The header size plus the largest colour table wraps around 32 bits; the image is refused
  // without writing past the copy of its header.
  for (DWORD size : {0xFFFFFBFDu, 0xFFFFFFFFu}) {
    std::vector<BYTE> image(64, 0);
    // Only the size field is out of order. The fields after it describe a normal 2x2 image with 1
    // plane and 32 bits, and 64 bytes is just what such an image takes.
    std::memcpy(image.data(), &size, 4);
    LONG width = 2, height = 4;
    std::memcpy(image.data() + 4, &width, 4);
    std::memcpy(image.data() + 8, &height, 4);
    image[12] = 1;
    image[14] = 32;
    EXPECT_EQ(nullptr, CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x30000, 0, 0, 0)) << size;
  }
}

TEST(Icons, CreateIconIndirectCopiesItsBitmaps) {
  // Without initial bits the mask's contents are undefined, so the test checks the calls and
  // handles but no drawn pixels.
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr);
  gditest::Canvas colour(8, 8);
  ICONINFO info{TRUE, 0, 0, mask, colour.bitmap()};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  // The mask goes while the icon lives on, so the icon must hold its own copy. The colour bitmap
  // still belongs to its canvas.
  DeleteObject(mask);
  HICON copy = CopyIcon(icon);
  EXPECT_NE(copy, icon);
  // The original is destroyed before the copy is drawn, which shows that the copy does not lean on
  // it.
  EXPECT_TRUE(DestroyIcon(icon));
  gditest::Canvas c(8, 8);
  EXPECT_TRUE(DrawIcon(c.dc(), 0, 0, copy));
  EXPECT_TRUE(DestroyIcon(copy));
}

TEST(Icons, SystemIconsAndCursorsAreShared) {
  HICON a = LoadIconW(nullptr, IDI_ERROR), b = LoadIconW(nullptr, IDI_ERROR);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Destroying a shared icon reports success but must leave it usable, as the next call checks
  // with the same handle.
  EXPECT_TRUE(DestroyIcon(a));
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(a, &info));  // still there
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  for (LPCWSTR id : {IDI_APPLICATION, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION}) EXPECT_NE(LoadIconW(nullptr, id), nullptr);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), beam = LoadCursorW(nullptr, IDC_IBEAM);
  ASSERT_TRUE(arrow && beam);
  ASSERT_TRUE(GetIconInfo(beam, &info));
  EXPECT_EQ(info.xHotspot, 16u);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1234)), nullptr);
}

TEST(Images, BitmapFileAsDibSectionAndTransparent) {
  // A 2x1 8-bpp bitmap: index 1 (red) then index 0 (grey).
  std::vector<uint8_t> f(14 + 40 + 256 * 4 + 4, 0);
  // 0x4D42 is "BM" in little-endian order. The pixels start at 14 + 40 + 1024 = 1078, after both
  // headers and the full table of 256 colours.
  BITMAPFILEHEADER fh{0x4D42, DWORD(f.size()), 0, 0, DWORD(14 + 40 + 256 * 4)};
  std::memcpy(f.data(), &fh, sizeof(fh));
  BITMAPINFOHEADER h{40, 2, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(f.data() + 14, &h, sizeof(h));
  // RGBQUAD stores blue first, so the 255 in third place is red.
  RGBQUAD grey{128, 128, 128, 0}, red{0, 0, 255, 0};
  std::memcpy(f.data() + 54, &grey, 4);
  std::memcpy(f.data() + 58, &red, 4);
  // This is the first pixel, at byte 1078. The second keeps index 0, and two padding bytes fill
  // the row up to four.
  f[54 + 1024] = 1;
  auto path = qv::FromUtf8(WriteFile("t.bmp", f));
  HBITMAP dib = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(dib, nullptr);
  DIBSECTION ds{};
  // For a DIB section GetObjectW fills the whole DIBSECTION; a device-dependent bitmap would yield
  // only the smaller BITMAP.
  EXPECT_EQ(GetObjectW(dib, sizeof(ds), &ds), int(sizeof(ds)));
  EXPECT_EQ(ds.dsBmih.biBitCount, 8);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 0, 0));
  SelectObject(mem, old);
  DeleteObject(dib);
  HBITMAP ddb = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADTRANSPARENT));
  ASSERT_NE(ddb, nullptr);
  old = SelectObject(mem, ddb);
  EXPECT_EQ(GetPixel(mem, 0, 0), GetSysColor(COLOR_WINDOW));  // the first pixel's colour became the window colour
  SelectObject(mem, old);
  DeleteObject(ddb);
  DeleteDC(mem);
  EXPECT_EQ(LoadImageW(nullptr, u"/no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // This breaks the "BM" signature and leaves the rest of the file as it was.
  f[0] = 'X';
  auto bad = qv::FromUtf8(WriteFile("bad.bmp", f));
  EXPECT_EQ(LoadImageW(nullptr, bad.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

// A 1x1 32-bpp BI_BITFIELDS bitmap file whose info header claims `size` bytes: the masks sit at
// offset 40 for the larger headers and after a 40-byte header; the pixel is red.
std::vector<uint8_t> BitfieldsFile(DWORD size) {
  // The space before the pixel is never below 52 bytes, so the masks at 40 to 51 always fit. Size
  // 40 gives 40 + 12 = 52, 44 is raised to 52, and 124 stays 124.
  size_t header = std::max<size_t>(std::max<size_t>(size, 40) + (size <= 40 ? 12 : 0), 52);
  std::vector<uint8_t> f(14 + header + 4, 0);
  BITMAPFILEHEADER fh{0x4D42, DWORD(f.size()), 0, 0, DWORD(14 + header)};
  std::memcpy(f.data(), &fh, sizeof(fh));
  BITMAPINFOHEADER h{size, 1, 1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
  std::memcpy(f.data() + 14, &h, sizeof(h));
  const DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF}, red = 0xFF0000;
  std::memcpy(f.data() + 14 + 40, masks, sizeof masks);
  // The pixel sits where the file header's offset points, also for sizes that should be refused.
  std::memcpy(f.data() + 14 + header, &red, 4);
  return f;
}

struct HeaderSize {
  const char *name;
  DWORD size;
  size_t truncate;  // the file ends after this many bytes (0: whole)
  bool loads;
};
// The case by its name in test listings.
void PrintTo(const HeaderSize &c, std::ostream *os) { *os << c.name; }

class BitmapHeaderSize : public ::testing::TestWithParam<HeaderSize> {};

TEST_P(BitmapHeaderSize, OnlyKnownSizesLoad) {
  auto bytes = BitfieldsFile(GetParam().size);
  // The file is cut after it was built, so its header still states the full length.
  if (GetParam().truncate) bytes.resize(GetParam().truncate);
  // The case name becomes the file name, which keeps the cases from overwriting each other's
  // files.
  auto path = qv::FromUtf8(WriteFile(std::string(GetParam().name) + ".bmp", bytes));
  HBITMAP bm = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  // A refusal is the expected outcome for some cases; those must also set the right error before
  // the test returns.
  ASSERT_EQ(bm != nullptr, GetParam().loads);
  if (!bm) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    return;
  }
  EXPECT_EQ(PixelOfBitmap(bm, 0, 0), RGB(255, 0, 0));
  DeleteObject(bm);
}

// Odd sizes between the known ones must fail although they exceed 40. Of the cut files, 58 bytes
// end exactly at the claimed header (14 + 44), and 60 bytes end inside the masks, which span bytes
// 54 to 65.
const HeaderSize kHeaderSizes[] = {
    {"Info40", 40, 0, true},           {"V2_52", 52, 0, true},          {"V3_56", 56, 0, true},
    {"V4_108", 108, 0, true},          {"V5_124", 124, 0, true},        {"Odd41", 41, 0, false},
    {"Odd44", 44, 0, false},           {"Odd51", 51, 0, false},         {"Odd64", 64, 0, false},
    {"Odd100", 100, 0, false},         {"Odd44In58Bytes", 44, 58, false}, {"V2CutInTheMasks", 52, 60, false},
};
INSTANTIATE_TEST_SUITE_P(Images, BitmapHeaderSize, ::testing::ValuesIn(kHeaderSizes),
                         [](const ::testing::TestParamInfo<HeaderSize> &info) { return std::string(info.param.name); });

// An icon image whose header claims a size between the known ones is no icon.
TEST(Icons, ImageWithOddHeaderSizeIsRefused) {
  // The buffer has room for the 44-byte header, three masks, four pixels and two mask rows, 80
  // bytes in all, so it is not too short for what it claims.
  std::vector<uint8_t> image(44 + 12 + 4 * 4 + 8, 0);
  BITMAPINFOHEADER h{44, 2, 4, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), &h, sizeof(h));
  EXPECT_EQ(CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x30000, 0, 0, 0), nullptr);
}

}  // namespace

namespace {

TEST(Images, FromTheProgramsResources) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  // Without LR_SHARED this icon belongs to the test and is destroyed below, unlike the one from
  // LoadIconW, which is shared and gives the same handle on each load.
  HICON icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(100), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(icon, nullptr);
  gditest::Canvas c(2, 2);
  DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), RGB(0x33, 0x22, 0x11));
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));  // a 1x1 icon
  DestroyIcon(icon);
  HICON shared = LoadIconW(self, MAKEINTRESOURCEW(100));
  EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(100)), shared);
  HCURSOR cursor = LoadCursorW(self, MAKEINTRESOURCEW(101));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  HBITMAP bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(102));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(PixelOfBitmap(bitmap, 0, 0), RGB(0x66, 0x55, 0x44));
  DeleteObject(bitmap);
  // No bitmap has this number, and the error must tell a missing name from a missing file.
  EXPECT_EQ(LoadImageW(self, MAKEINTRESOURCEW(999), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
