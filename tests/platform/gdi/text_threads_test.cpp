// Text from several threads at once: the check run measures and draws on worker threads
// while the interface thread draws, all through the one font configuration.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "gdi_support.h"

namespace {

// Realizes new faces (every size is a new face), measures characters never measured before
// and draws, on its own canvas; answers the extents it measured.
std::vector<int> MeasureAndDraw(int seed) {
  gditest::Canvas canvas(120, 40);
  std::vector<int> extents;
  const char16_t *faces[] = {u"Arial", u"Times New Roman", u"Courier New", u"Verdana"};
  for (int round = 0; round < 24; ++round) {
    LOGFONTW lf = gditest::Font(faces[(round + seed) % 4], -(9 + round), round % 2 ? FW_BOLD : FW_NORMAL);
    lf.lfItalic = BYTE(round % 3 == 0);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    std::u16string text = u"Zeile ";
    for (int i = 0; i < 12; ++i) text += char16_t(0x0400 + ((round * 12 + i + seed * 300) % 0x2000));
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc(), text.c_str(), int(text.size()), &size);
    extents.push_back(size.cx);
    TextOutW(canvas.dc(), 2, 2, text.c_str(), int(text.size()));
    RECT r{0, 0, 120, 40};
    DrawTextW(canvas.dc(), text.c_str(), int(text.size()), &r, DT_WORDBREAK | DT_END_ELLIPSIS);
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
  }
  return extents;
}

TEST(TextThreads, MeasuringAndDrawingOnTwoThreadsAgreesWithOneThread) {
  std::vector<int> together[2];
  std::thread other([&] { together[1] = MeasureAndDraw(1); });
  together[0] = MeasureAndDraw(0);
  other.join();
  // Measured again one after the other (faces and widths now cached) the numbers are the same.
  EXPECT_EQ(MeasureAndDraw(0), together[0]);
  EXPECT_EQ(MeasureAndDraw(1), together[1]);
}

}  // namespace
