// Queries of the looks: GetFrameMetrics, fonts, factors, metrics, frame widths and the choice of look.
#include <cstring>
#include <thread>
#include <vector>
#include <win32/sysmetrics.h>
#include <win32/winstyle.h>
#include "support.h"
#include "support/test_names.h"

namespace looktest {
namespace {

// Asks looks for sizes, fonts, factors and a system-dependent choice, and compares the answers
// with fixed values, with live system metrics or with a second look. Suites with a case struct run
// one body for every row of their table. Tests that need other values write a look file, pass its
// path to UseLookFile and then query. The LazyLook tests compare an object that measures on its
// first call with one measured at once.
struct QueryCase {
  std::string name;
  DWORD kind;
  bool withKey;
  DWORD key;
  DWORD size;
  HRESULT expected;
};

class FrameMetrics : public testing::TestWithParam<QueryCase> {};

// The buffer holds 128 bytes whatever size a row claims, so a wrong size cannot run past it. It
// starts filled with 0xAB, and a row that expects a failure also demands that no byte has changed.
TEST_P(FrameMetrics, AnswersByKindSizeAndInput) {
  const QueryCase &c = GetParam();
  Look<iDrawFrameLook> look;
  std::vector<BYTE> out(128, 0xAB);
  EXPECT_EQ(c.expected, look->GetFrameMetrics(c.kind, c.withKey ? &c.key : nullptr, out.data(), c.size));
  if (FAILED(c.expected)) {
    for (BYTE b : out) ASSERT_EQ(0xAB, b) << "the out buffer was written";
  }
}

// 92 is sizeof(LOGFONTW), 60 is that of the ANSI LOGFONTA, and 16 is four ints. Kind 9 takes two
// sizes, 4 for an int and 8 for a double. An unknown metric id gives E_FAIL, whereas a missing
// key, a wrong size or an unknown kind gives E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameMetrics,
    testing::Values(QueryCase{"borders", 1, false, 0, 16, S_OK}, QueryCase{"borders_wrong_size", 1, false, 0, 8, E_INVALIDARG},
                    QueryCase{"system_colour", 2, true, 5, 4, S_OK}, QueryCase{"system_colour_no_key", 2, false, 0, 4, E_INVALIDARG},
                    QueryCase{"look_colour", 3, true, 15, 4, S_OK}, QueryCase{"look_colour_size_8", 3, true, 15, 8, E_INVALIDARG},
                    QueryCase{"factor", 4, true, 10, 8, S_OK}, QueryCase{"factor_size_4", 4, true, 10, 4, E_INVALIDARG},
                    QueryCase{"dpi", 5, false, 0, 16, S_OK}, QueryCase{"line_width", 6, false, 0, 4, S_OK},
                    QueryCase{"base_font", 7, false, 0, 92, S_OK}, QueryCase{"base_font_size_60", 7, false, 0, 60, E_INVALIDARG},
                    QueryCase{"role_font", 8, true, 7, 92, S_OK}, QueryCase{"role_font_no_key", 8, false, 0, 92, E_INVALIDARG},
                    QueryCase{"metric_int", 9, true, 1, 4, S_OK}, QueryCase{"metric_double", 9, true, 1, 8, S_OK},
                    QueryCase{"metric_size_2", 9, true, 1, 2, E_INVALIDARG}, QueryCase{"metric_unknown", 9, true, 77, 4, E_FAIL},
                    QueryCase{"unknown_kind", 10, true, 0, 4, E_INVALIDARG}, QueryCase{"kind_0", 0, true, 0, 4, E_INVALIDARG}),
    qvtest::ByName);

// A plain TEST can share the suite name because GoogleTest registers the table suite as
// Kinds/FrameMetrics.
TEST(FrameMetrics, NullOutIsAPointerError) {
  Look<iDrawFrameLook> look;
  DWORD key = 15;
  EXPECT_EQ(E_POINTER, look->GetFrameMetrics(3, &key, nullptr, 4));
}

TEST(FrameMetrics, ValuesOfTheDefaultLook) {
  Look<iDrawFrameLook> look;
  int borders[4];
  ASSERT_EQ(S_OK, look->GetFrameMetrics(1, nullptr, borders, 16));
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), borders[0]);
  EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), borders[3]);
  int dpi[4];
  ASSERT_EQ(S_OK, look->GetFrameMetrics(5, nullptr, dpi, 16));
  EXPECT_EQ(96, dpi[0]);
  int line = 0;
  ASSERT_EQ(S_OK, look->GetFrameMetrics(6, nullptr, &line, 4));
  EXPECT_EQ(6, line);
  DWORD id = 9;
  int style = 0;
  ASSERT_EQ(S_OK, look->GetFrameMetrics(9, &id, &style, 4));
  EXPECT_EQ(2, style);
  double exact = 0;
  ASSERT_EQ(S_OK, look->GetFrameMetrics(9, &id, &exact, 8));
  EXPECT_DOUBLE_EQ(2.01, exact);
  // Starts at 1 so that the expected 0 proves a write. S_FALSE is a success code, so SUCCEEDED
  // would not tell this answer from S_OK.
  double metric = 1;
  EXPECT_EQ(S_FALSE, look->GetMetric(0, &metric));
  EXPECT_EQ(0, metric);
}

TEST(Fonts, EveryRoleIs18PixelsAtZoom135) {
  // The test screen is 1920 x 1080: 1080 / 800 = 1.35 is smaller than 1920 / 1400.
  Look<iDrawFrameLook> look;
  EXPECT_DOUBLE_EQ(1.35, look->GetScale(10));
  // The height fits base metric 1 times the zoom: 13 * 1.35 = 17.55, rounded to 18. A new default
  // for either number changes this expectation.
  for (DWORD role : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 9u}) {
    LOGFONTW font{};
    ASSERT_EQ(S_OK, look->GetFontInfo(role, &font));
    EXPECT_EQ(18, font.lfHeight) << "role " << role;
  }
  LOGFONTW bold{};
  look->GetFontInfo(6, &bold);
  EXPECT_EQ(700, bold.lfWeight);
  int metric6 = 0;
  EXPECT_EQ(S_OK, look->GetMetricInt(6, &metric6));
  EXPECT_EQ(18, metric6);
}

TEST(Fonts, CachedObjectsAndTheDrawingTimePlace) {
  Look<iDrawFrameLook> look;
  for (UINT k = 0; k < 4; ++k) {
    HGDIOBJ object = nullptr;
    EXPECT_EQ(S_OK, look->GetFont(k, &object));
    EXPECT_NE(nullptr, object);
  }
  // The pointer starts as a non-null dummy, so finding nullptr afterwards proves that the failing
  // call cleared it.
  HGDIOBJ object = reinterpret_cast<HGDIOBJ>(1);
  EXPECT_EQ(E_INVALIDARG, look->GetFont(4, &object));
  EXPECT_EQ(nullptr, object);
  object = reinterpret_cast<HGDIOBJ>(1);
  // Nothing has called BeginDraw on this look. Index 0 then gives E_FAIL, while index 1 is refused
  // with E_INVALIDARG.
  EXPECT_EQ(E_FAIL, look->GetFixedFont(0, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(E_INVALIDARG, look->GetFixedFont(1, &object));
  EXPECT_EQ(E_POINTER, look->GetFont(0, nullptr));
  LOGFONTW fixed{};
  DWORD role = 7;
  ASSERT_EQ(S_OK, look->GetFrameMetrics(8, &role, &fixed, sizeof fixed));
  EXPECT_EQ(std::u16string(u"Consolas"), std::u16string(fixed.lfFaceName));
}

TEST(LookFile, FixedFaceZoomAndMetrics) {
  Look<iDrawFrameLook> look;
  // Keys in the file are hexadecimal, so 0000000a is factor 10, the zoom that GetScale(10) reads.
  // The [dfo] section maps roles to faces, [dff] holds factors and [dfm] metrics.
  look->UseLookFile(WriteLookFile("values", "[dfo]\n00000000=Courier New\n00000007=DejaVu Sans Mono\n"
                                            "[dff]\n0000000a=2\n00000003=1.5\n[dfm]\n00000001=10\n00000002=3\n"));
  look->Initialize();
  LOGFONTW fixed{};
  look->GetFontInfo(7, &fixed);
  EXPECT_EQ(std::u16string(u"DejaVu Sans Mono"), std::u16string(fixed.lfFaceName));
  // Metric 1 times the zoom, both from the file: 10 * 2 = 20.
  EXPECT_EQ(20, fixed.lfHeight);
  EXPECT_DOUBLE_EQ(2.0, look->GetScale(10));
  EXPECT_DOUBLE_EQ(1.5, look->GetScale(3));
  double frame = 0;
  look->GetMetric(2, &frame);
  EXPECT_DOUBLE_EQ(3.0 * look->GetScale(11), frame);
}

struct NumberCase {
  std::string name;
  std::string text;
};

class UnusableNumbers : public testing::TestWithParam<NumberCase> {};

// The same text is used for the zoom, for factor 2 and for metric 1, and each must fall back to
// its default: 1.35, 0.7 and 13. The font height of 18 shows that the derived value is unaffected
// too. 2000001 is rejected here, while the saturation test expects 1000000 to be usable.
TEST_P(UnusableNumbers, CountAsAbsent) {
  Look<iDrawFrameLook> look;
  std::string text = GetParam().text;
  look->UseLookFile(WriteLookFile("number_" + GetParam().name,
                                  "[dff]\n0000000a=" + text + "\n00000002=" + text + "\n[dfm]\n00000001=" + text + "\n"));
  look->Initialize();
  EXPECT_DOUBLE_EQ(1.35, look->GetScale(10));
  EXPECT_DOUBLE_EQ(0.7, look->GetScale(2));
  double base = 0;
  look->GetMetric(1, &base);
  EXPECT_EQ(13, base);
  LOGFONTW font{};
  look->GetFontInfo(0, &font);
  EXPECT_EQ(18, font.lfHeight);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnusableNumbers,
                         testing::Values(NumberCase{"zero", "0"}, NumberCase{"huge", "1e300"},
                                         NumberCase{"infinite", "inf"}, NumberCase{"not_a_number", "nan"},
                                         NumberCase{"beyond_range", "2000001"}, NumberCase{"words", "twelve"},
                                         NumberCase{"empty", ""}),
                         qvtest::ByName);

TEST(LookFile, ZeroOrNegativeZoomEntryLeavesTheComputedZoom) {
  Look<iDrawFrameLook> look;
  look->UseLookFile(WriteLookFile("zoom0", "[dff]\n0000000a=0\n"));
  look->Initialize();
  // Repeated reads show that the first one does not alter the zoom for later ones.
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(1.35, look->GetScale(10));
  look->UseLookFile(WriteLookFile("zoomneg", "[dff]\n0000000a=-2\n"));
  look->Initialize();
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(1.35, look->GetScale(10));
}

// No Initialize follows UseLookFile here, so the query itself must see the new file. The expected
// 100000000 lies below INT_MAX, 2147483647, and a result that had wrapped round would differ from
// it.
TEST(LookFile, LargeMetricsSaturateInsteadOfWrapping) {
  Look<iDrawFrameLook> look;
  look->UseLookFile(WriteLookFile("bigmetric", "[dfm]\n00000005=1000000\n[dff]\n00000001=100\n"));
  int n = 0;
  ASSERT_EQ(S_OK, look->GetMetricInt(5, &n));
  EXPECT_EQ(100000000, n);
}

struct WidthCase {
  std::string name;
  DWORD style, ex;
  bool themed;
  int left, top, right, bottom;
};

class FrameWidths : public testing::TestWithParam<WidthCase> {};

// UseNoTheme runs before the looks are made, so a theme set earlier cannot influence the widths.
// The outputs start at -1, which no row expects, so a side left unwritten fails.
TEST_P(FrameWidths, AddEdgesCaptionAndBars) {
  const WidthCase &c = GetParam();
  qvtest::ui::UseNoTheme();
  Look<iDrawFrameLook> plain;
  Look<iDrawFrameWXP> themed;
  IDrawFrame *frame = c.themed ? themed->AsDrawFrame() : plain->AsDrawFrame();
  int l = -1, t = -1, r = -1, b = -1;
  ASSERT_EQ(S_OK, frame->GetFrameWidths(c.style, c.ex, &l, &t, &r, &b));
  int caption = GetSystemMetrics(SM_CYCAPTION), bar = GetSystemMetrics(SM_CXVSCROLL);
  // 1000 is tested first because such values also pass the 500 test: 1002 becomes the caption
  // height plus 2, 500 the plain bar width, and 4 stays 4. The vertical bar's width also serves
  // for the bottom side, so the table relies on both bars being equally thick.
  auto resolve = [&](int v) { return v >= 1000 ? v - 1000 + caption : v >= 500 ? v - 500 + bar : v; };
  EXPECT_EQ(resolve(c.left), l);
  EXPECT_EQ(resolve(c.top), t);
  EXPECT_EQ(resolve(c.right), r);
  EXPECT_EQ(resolve(c.bottom), b);
  EXPECT_EQ(E_POINTER, frame->GetFrameWidths(c.style, c.ex, &l, nullptr, &r, &b));
}

// 1000 + n stands for the caption height plus n, 500 + n for a scroll bar plus n.
INSTANTIATE_TEST_SUITE_P(
    Styles, FrameWidths,
    testing::Values(WidthCase{"overlapped", WS_OVERLAPPEDWINDOW, 0, false, 2, 1002, 2, 2},
                    WidthCase{"overlapped_client_edge", WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, false, 4, 1004, 4, 4},
                    WidthCase{"themed_client_edge", WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, true, 6, 1006, 6, 6},
                    WidthCase{"border_only", WS_BORDER, 0, false, 2, 2, 2, 2},
                    WidthCase{"static_edge", 0, WS_EX_STATICEDGE, false, 1, 1, 1, 1},
                    WidthCase{"scroll_bars", WS_HSCROLL | WS_VSCROLL, 0, false, 0, 0, 500, 500},
                    WidthCase{"left_scroll_bar", WS_VSCROLL, WS_EX_LEFTSCROLLBAR, false, 500, 0, 0, 0}),
    qvtest::ByName);

struct ChoiceCase {
  std::string name;
  bool versionKnown;
  DWORD platform, major;
  bool theme, composition;
  int look;
};

class LookChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(LookChoice, FollowsVersionThemeAndComposition) {
  const ChoiceCase &c = GetParam();
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwPlatformId = c.platform;
  version.dwMajorVersion = c.major;
  EXPECT_EQ(c.look, ChooseLookNumber(c.versionKnown ? &version : nullptr, c.theme, c.composition));
}

// A theme leads to look 2, and composition raises that to 3 from major 6 on: nt5_theme has
// composition too but stays at 2. Composition without a theme gives 1. Major 10, an unlisted
// platform or an unknown version gives 1 even with both set, and Win32s gives 0.
INSTANTIATE_TEST_SUITE_P(
    Systems, LookChoice,
    testing::Values(ChoiceCase{"win32s", true, VER_PLATFORM_WIN32s, 3, true, true, 0},
                    ChoiceCase{"nt5_classic", true, VER_PLATFORM_WIN32_NT, 5, false, false, 1},
                    ChoiceCase{"nt5_theme", true, VER_PLATFORM_WIN32_NT, 5, true, true, 2},
                    ChoiceCase{"nt6_theme", true, VER_PLATFORM_WIN32_NT, 6, true, false, 2},
                    ChoiceCase{"nt6_theme_composition", true, VER_PLATFORM_WIN32_NT, 6, true, true, 3},
                    ChoiceCase{"nt6_composition_without_theme", true, VER_PLATFORM_WIN32_NT, 6, false, true, 1},
                    ChoiceCase{"nt7_theme", true, VER_PLATFORM_WIN32_NT, 7, true, false, 2},
                    ChoiceCase{"nt7_theme_composition", true, VER_PLATFORM_WIN32_NT, 7, true, true, 3},
                    ChoiceCase{"windows_5_theme", true, VER_PLATFORM_WIN32_WINDOWS, 5, true, false, 2},
                    ChoiceCase{"nt10_theme_composition", true, VER_PLATFORM_WIN32_NT, 10, true, true, 1},
                    ChoiceCase{"other_platform", true, 7, 6, true, true, 1},
                    ChoiceCase{"version_unknown", false, 0, 0, true, true, 1}),
    qvtest::ByName);

// The handed-out object measures on its first call; what it measures then must be what a
// look made and measured at once gives.
void ExpectSameFontsAndMetrics(IDrawFrame *lazy, IDrawFrame *eager) {
  // A failed ASSERT leaves only this helper, so the callers still reach their Release. Both
  // structures start zeroed, so bytes that neither look writes compare equal.
  for (DWORD role = 0; role < 8; ++role) {
    LOGFONTW a{}, b{};
    ASSERT_EQ(S_OK, lazy->GetFrameMetrics(8, &role, &a, sizeof a)) << "role " << role;
    ASSERT_EQ(S_OK, eager->GetFrameMetrics(8, &role, &b, sizeof b)) << "role " << role;
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "role " << role;
  }
  // Starts at 1 because object 0 is a brush and would not fill a LOGFONTW. Two looks may hold
  // different handles for equal fonts, so the contents are compared.
  for (UINT k = 1; k < 4; ++k) {
    HGDIOBJ a = nullptr, b = nullptr;
    ASSERT_EQ(S_OK, lazy->GetFont(k, &a));
    ASSERT_EQ(S_OK, eager->GetFont(k, &b));
    LOGFONTW fa{}, fb{};
    ASSERT_EQ(static_cast<int>(sizeof fa), GetObjectW(a, sizeof fa, &fa));
    ASSERT_EQ(static_cast<int>(sizeof fb), GetObjectW(b, sizeof fb, &fb));
    EXPECT_EQ(0, std::memcmp(&fa, &fb, sizeof fa)) << "font " << k;
  }
  for (DWORD id = 0; id < 16; ++id) {
    int a = -1, b = -1;
    // Both values start at -1, so an id that fails without writing still compares equal.
    EXPECT_EQ(eager->GetFrameMetrics(9, &id, &b, sizeof b), lazy->GetFrameMetrics(9, &id, &a, sizeof a)) << id;
    EXPECT_EQ(b, a) << "metric " << id;
  }
  int dpiA[4], dpiB[4];
  ASSERT_EQ(S_OK, lazy->GetFrameMetrics(5, nullptr, dpiA, sizeof dpiA));
  ASSERT_EQ(S_OK, eager->GetFrameMetrics(5, nullptr, dpiB, sizeof dpiB));
  EXPECT_EQ(0, std::memcmp(dpiA, dpiB, sizeof dpiA));
}

TEST(LazyLook, FirstCallMeasuresAsALookMadeAtOnce) {
  Look<iDrawFrameW95> eager;
  auto *lazy = new iDrawFrame;
  ExpectSameFontsAndMetrics(lazy, eager.get());
  lazy->Release();
}

TEST(LazyLook, ExplicitInitializeBeforeAnyCallMeasuresOnce) {
  Look<iDrawFrameW95> eager;
  auto *lazy = new iDrawFrame;
  EXPECT_EQ(S_OK, lazy->Initialize());
  ExpectSameFontsAndMetrics(lazy, eager.get());
  lazy->Release();
}

TEST(LazyLook, ThreadsMakingTheFirstCallTogetherShareOneMeasuring) {
  auto *lazy = new iDrawFrame;
  constexpr int kThreads = 4;
  HGDIOBJ seen[kThreads] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot, and t is captured by value because the loop changes it while
  // threads run. The slots are read only after every join, and equal handles then show that all
  // threads were given the same font object.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { EXPECT_EQ(S_OK, lazy->GetFont(1, &seen[t])); });
  for (auto &thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[0], seen[t]);
  EXPECT_NE(nullptr, seen[0]);
  lazy->Release();
}

TEST(LookChoice, ThisSystemGetsTheClassicLookEvenWithATheme) {
  qvtest::ui::TestTheme theme;
  theme.composition = true;
  qvtest::ui::UseTestTheme(theme);
  // EXPECT does not leave the test, so the theme is removed below even when this check fails.
  EXPECT_EQ(1, iDrawFrame::ChooseLook());
  qvtest::ui::UseNoTheme();
}

}  // namespace
}  // namespace looktest
