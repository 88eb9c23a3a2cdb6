// Comparing windows and drawn images with the golden captures in tests/data/user/.
#include "golden.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <win32/qvtest.h>

#include "gdi/surface_dc.h"
#include "support/test_env.h"

namespace usertest {
namespace {

// Compares images with stored PNG files pixel by pixel, within a tolerance. Read unpacks a bitmap
// into this form, Differing counts the pixels that are too far apart, and Allowed sets how many
// may be. The sizes have to be compared first, because Differing walks both images with one index.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

// Every pixel as 0x00RRGGBB-ordered bytes: straight from a DIB section's bits, through the DC
// for any other bitmap.
Pixels Read(HBITMAP image) {
  Pixels out;
  DIBSECTION dib{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section, so the returned size tells the two
  // kinds of bitmap apart.
  if (GetObjectW(image, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits && dib.dsBm.bmBitsPixel == 32) {
    out.width = dib.dsBm.bmWidth;
    out.height = dib.dsBm.bmHeight;
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    // The fourth byte of each pixel is copied along, but Differing looks only at the low 24 bits.
    out.rgb.assign(bits, bits + size_t(out.width) * size_t(out.height));
    return out;
  }
  BITMAP bm{};
  // An unreadable bitmap gives an empty 0 by 0 image.
  if (!GetObjectW(image, sizeof bm, &bm)) return out;
  out.width = bm.bmWidth;
  out.height = bm.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  out.rgb.reserve(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // A COLORREF keeps red in its low byte, so red and blue change places to match the DIB
      // layout.
      out.rgb.push_back(uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

int Differing(const Pixels &a, const Pixels &b) {
  int off = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a.rgb[i] >> shift) & 255) - int((b.rgb[i] >> shift) & 255)) > 24) {
        ++off;
        break;
      }
  return off;
}

// Half a percent of the pixels.
int Allowed(const Pixels &golden) { return golden.width * golden.height / 200; }

}  // namespace

void ExpectMatchesGolden(HBITMAP image, const std::string &name) {
  std::string path = std::string(QV_TEST_DATA) + "/user/" + name + ".png";
  // After rewriting, the comparison still runs, against the file just written.
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qv::gdi::WritePng(image, path));
  }
  HBITMAP golden = qv::gdi::ReadPng(path);
  ASSERT_NE(golden, nullptr) << "missing " << path << " (run with QV_UPDATE_GOLDEN=1 to create it)";
  Pixels want = Read(golden), got = Read(image);
  DeleteObject(golden);
  // These return at once on a mismatch, which keeps Differing from reading past the smaller image.
  ASSERT_EQ(want.width, got.width) << name;
  ASSERT_EQ(want.height, got.height) << name;
  // For a 320 by 160 window the limit is 51200 / 200 = 256 pixels.
  int off = Differing(want, got), allowed = Allowed(want);
  EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ";
  if (off > allowed) {
    // Beside the test's own files; QV_TEST_KEEP_HOME=<folder> keeps it after the run.
    std::string actual = (qvtest::HomeFolder("golden-actual") / (name + "-actual.png")).string();
    qv::gdi::WritePng(image, actual);
    ADD_FAILURE() << name << ": the capture is in " << actual;
  }
}

bool MatchesGolden(HBITMAP image, const std::string &name) {
  HBITMAP golden = qv::gdi::ReadPng(std::string(QV_TEST_DATA) + "/user/" + name + ".png");
  if (!golden) return false;
  Pixels want = Read(golden), got = Read(image);
  DeleteObject(golden);
  // The size tests come first so that && skips the pixel comparison for unequal images.
  return want.width == got.width && want.height == got.height &&
         Differing(want, got) <= Allowed(want);
}

// The capture goes through a PNG file in the test's home folder, so both sides of the comparison
// have been through the same format. The bitmap read back is released here, as the bitmap overload
// does not take it over.
void ExpectMatchesGolden(HWND window, const std::string &name) {
  std::string shot = qvtest::Home() + "/" + name + ".png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(window, shot));
  HBITMAP image = qv::gdi::ReadPng(shot);
  ASSERT_NE(image, nullptr);
  ExpectMatchesGolden(image, name);
  DeleteObject(image);
}

}  // namespace usertest
