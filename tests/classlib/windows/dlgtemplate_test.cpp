// Dialog templates rewritten with the draw frame's dialog font, byte for byte.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/colors.h"
#include "windows/dlgtemplate.h"
#include "windows/support.h"

namespace {

struct Font {
  WORD points;
  WORD weight;
  BYTE italic;
  BYTE charset;
  std::u16string face;
};

struct Spec {
  bool extended;
  DWORD style;
  bool ordinalTitle;
  Font font;
};

class Bytes {
 public:
  void Word(WORD w) { Raw(&w, 2); }
  void Dword(DWORD d) { Raw(&d, 4); }
  void Byte(BYTE b) { Raw(&b, 1); }
  void Text(const std::u16string &s) { Raw(s.c_str(), (s.size() + 1) * 2); }
  void Ordinal(WORD n) {
    Word(0xFFFF);
    Word(n);
  }
  void Align() {
    while (data.size() % 4) data.push_back(0);
  }
  void Raw(const void *p, size_t n) {
    const auto *b = static_cast<const BYTE *>(p);
    data.insert(data.end(), b, b + n);
  }
  std::vector<BYTE> data;
};

// Three items of different shapes: ordinal class, ordinal title, creation data of odd size.
void Items(Bytes &b, bool extended) {
  auto fixed = [&](DWORD style, WORD id) {
    if (extended) {
      b.Dword(0x11);  // help id
      b.Dword(0);
      b.Dword(style);
    } else {
      b.Dword(style);
      b.Dword(0);
    }
    b.Word(5), b.Word(6), b.Word(50), b.Word(14);
    if (extended)
      b.Dword(id);
    else
      b.Word(id);
  };
  fixed(WS_CHILD | WS_VISIBLE, IDOK);
  b.Ordinal(0x0080);
  b.Text(u"OK");
  b.Word(0);
  b.Align();
  fixed(WS_CHILD | WS_BORDER, 1005);
  b.Text(u"Edit");
  b.Ordinal(5);
  b.Word(3);
  b.Byte(1), b.Byte(2), b.Byte(3);
  b.Align();
  fixed(WS_CHILD, 0xFFFF);
  b.Ordinal(0x0082);
  b.Text(u"label");
  b.Word(0);  // the last item is not padded
}

std::vector<BYTE> Build(const Spec &s) {
  Bytes b;
  if (s.extended) {
    b.Word(1), b.Word(0xFFFF), b.Dword(0x77), b.Dword(0), b.Dword(s.style);
  } else {
    b.Dword(s.style), b.Dword(0);
  }
  b.Word(3);
  b.Word(0), b.Word(0), b.Word(150), b.Word(80);
  b.Word(0);                       // no menu
  b.Text(u"MyClass");              // window class
  if (s.ordinalTitle)
    b.Ordinal(300);
  else
    b.Text(u"Title");
  if (s.style & DS_SETFONT) {
    b.Word(s.font.points);
    if (s.extended) b.Word(s.font.weight), b.Byte(s.font.italic), b.Byte(s.font.charset);
    b.Text(s.font.face);
  }
  b.Align();
  Items(b, s.extended);
  return b.data;
}

const Font kOriginal{8, 400, 0, 1, u"MS Shell Dlg"};

struct RewriteCase {
  const char *name;
  Spec spec;
  std::u16string frameFace;
  bool replaced;  // the font section is the draw frame's afterwards
};

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, FontReplacedItemsKept) {
  const RewriteCase &c = GetParam();
  auto *frame = new wintest::FakeDrawFrame;
  std::memset(frame->font.lfFaceName, 0, sizeof frame->font.lfFaceName);
  std::memcpy(frame->font.lfFaceName, c.frameFace.c_str(), c.frameFace.size() * 2);
  std::vector<BYTE> source = Build(c.spec);
  tArr<BYTE> copy;
  const DLGTEMPLATE *out = ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(source.size()), frame, copy);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(reinterpret_cast<const BYTE *>(out), copy.Items());
  Spec expected = c.spec;
  if (c.replaced) expected.font = Font{9, FW_BOLD, 1, 0xEE, c.frameFace};
  std::vector<BYTE> want = Build(expected);
  // The copy's last item is padded to a multiple of 4.
  while (want.size() % 4) want.push_back(0);
  EXPECT_EQ(std::vector<BYTE>(copy.Items(), copy.Items() + copy.Count()), want);
  EXPECT_EQ(frame->fontQueries, c.replaced ? 1 : 0);
  frame->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Templates, Rewrite,
    ::testing::Values(RewriteCase{"Classic", {false, DS_SETFONT | WS_POPUP, false, kOriginal}, u"Tahoma", true},
                      RewriteCase{"ExtendedShellFont", {true, DS_SHELLFONT | WS_POPUP, false, kOriginal}, u"Tahoma",
                                  true},
                      RewriteCase{"OrdinalTitle", {true, DS_SETFONT | WS_POPUP, true, kOriginal}, u"Tahoma", true},
                      RewriteCase{"LongerTypeface", {true, DS_SETFONT, false, {8, 400, 0, 1, u"MS"}},
                                  u"A much longer typeface", true},
                      RewriteCase{"ShorterTypeface", {false, DS_SETFONT, false, {8, 0, 0, 0, u"A long original face"}},
                                  u"Ti", true},
                      RewriteCase{"NoSetFont", {false, WS_POPUP, false, kOriginal}, u"Tahoma", false},
                      RewriteCase{"FixedSysWithoutSetFont", {true, DS_FIXEDSYS | WS_POPUP, false, kOriginal},
                                  u"Tahoma", false}),
    [](const ::testing::TestParamInfo<RewriteCase> &info) { return std::string(info.param.name); });

TEST(RewriteFallbacks, WithoutDrawFrameTheTemplateItself) {
  std::vector<BYTE> source = Build({true, DS_SHELLFONT, false, kOriginal});
  tArr<BYTE> copy;
  EXPECT_EQ(reinterpret_cast<const BYTE *>(
                ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(source.size()), nullptr, copy)),
            source.data());
  EXPECT_EQ(copy.Count(), 0u);
  bColoredDialog colors;
  EXPECT_EQ(reinterpret_cast<const BYTE *>(
                ApplyHostFontToTemplate(&colors, source.data(), static_cast<DWORD>(source.size()), copy)),
            source.data());
}

TEST(RewriteFallbacks, FailingFontQueryKeepsTheOriginalFont) {
  auto *frame = new wintest::FakeDrawFrame;
  frame->fontFails = true;
  std::vector<BYTE> source = Build({true, DS_SHELLFONT, false, kOriginal});
  tArr<BYTE> copy;
  ASSERT_NE(ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(source.size()), frame, copy), nullptr);
  source.resize((source.size() + 3) & ~size_t(3), 0);
  EXPECT_EQ(std::vector<BYTE>(copy.Items(), copy.Items() + copy.Count()), source);
  frame->Release();
}

TEST(RewriteFallbacks, TemplateRunningPastItsSizeIsRefused) {
  auto *frame = new wintest::FakeDrawFrame;
  for (bool extended : {false, true}) {
    std::vector<BYTE> source = Build({extended, DS_SETFONT, false, kOriginal});
    for (size_t size = 0; size < source.size(); ++size) {
      tArr<BYTE> copy;
      EXPECT_EQ(ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(size), frame, copy), nullptr) << size;
      EXPECT_EQ(ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(size), nullptr, copy), nullptr) << size;
      EXPECT_EQ(copy.Count(), 0u);
    }
    // An item count beyond the items there are.
    source[extended ? 16 : 8] = 4;
    tArr<BYTE> copy;
    EXPECT_EQ(ReplaceDlgTemplateFont(source.data(), static_cast<DWORD>(source.size()), frame, copy), nullptr);
    EXPECT_FALSE(IsDlgTemplateWithin(source.data(), static_cast<DWORD>(source.size())));
  }
  frame->Release();
}

TEST(ItemSize, OrdinalsStringsAndCreationData) {
  Bytes b;
  Items(b, false);
  const auto *first = reinterpret_cast<const DLGITEMTEMPLATE *>(b.data.data());
  EXPECT_EQ(DlgItemSize(first), 32u);  // 18 + 4 + 6 + 2 = 30, padded
  const auto *second = reinterpret_cast<const DLGITEMTEMPLATE *>(b.data.data() + 32);
  EXPECT_EQ(DlgItemSize(second), 40u);  // 18 + 10 + 4 + 2 + 3 = 37, padded
  Bytes x;
  Items(x, true);
  EXPECT_EQ(DlgItemExSize(reinterpret_cast<const DLGITEMTEMPLATEEX *>(x.data.data())), 36u);  // 24 + 4 + 6 + 2
}

TEST(TestResources, TemplatesOfTheModuleAreWithinTheirSize) {
  DWORD size = 0;
  const void *data = wintest::TestTemplate(206, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(IsDlgTemplateWithin(data, size));
}

}  // namespace
