// The main frame's ribbon: colours, texts, command states, images, recent items, the command
// handler, the saved settings and the ribbon made over the platform's framework from the
// program's markup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "fronttexts.h"
#include "gdi/surface_dc.h"
#include "lang/multilang.h"
#include "ribbon.h"
#include "support/test_env.h"

namespace {

// ---- a frame window that records commands and answers state queries ----

struct Recorded {
  UINT message;  // WM_COMMAND sent or posted
  WPARAM id;
};
// Filled by RecordingProc and emptied only by SetUp or by a test itself, so a test that checks
// several calls in a row has to clear it between them.
std::vector<Recorded> gCommands;
// The state the test window gives for a command: nothing, or Enable / SetText / SetCheck.
std::function<void(UINT, vEx *)> gAnswer;

// Stands in for the main frame's window procedure. Commands are stored and go no further. A state
// query carries the command in wParam and the vEx to fill in lParam. It returns 1 even when
// gAnswer leaves the record alone, so whether a state was answered shows only in the record.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    gCommands.push_back({message, wParam});
    return 0;
  }
  // The second test matters if CmdUIMessage() gives 0: WM_NULL is also 0, and its lParam would
  // then be taken for a vEx pointer.
  if (message == CmdUIMessage() && message) {
    if (gAnswer) gAnswer(UINT(wParam), reinterpret_cast<vEx *>(lParam));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow() {
  // The static runs the registration once per process. Registering the same class name again would
  // fail and give 0, and each test of the fixture calls this function.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"QvRibbonTestFrame";
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  // Made without WS_VISIBLE, so the frame stays hidden unless a test shows it.
  return CreateWindowExW(0, u"QvRibbonTestFrame", u"Ribbon", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The commands that arrived, sent and posted, in order.
std::vector<WPARAM> Arrived() {
  // Sent commands are already in the list, but posted ones still wait in the queue. Without the
  // pump they would be missed here and turn up in a later check. The list is read, not emptied.
  qvtest::ui::Pump();
  std::vector<WPARAM> ids;
  for (const Recorded &r : gCommands) ids.push_back(r.id);
  return ids;
}

// The smallest frame the ribbon code can work with: it hands out the window and the app's ribbon
// and counts the layout calls. It owns neither the window nor the app; the Ribbon fixture frees
// both.
class TestFrame final : public CRibbonFrame {
 public:
  explicit TestFrame(HWND window) : window(window) {}
  // The app is null between the frame's constructor and the assignment in SetUp, because the app
  // needs the frame first.
  IUIRibbon *GetRibbon() override { return app ? app->Ribbon() : nullptr; }
  HWND RibbonWindow() override { return window; }
  void RibbonLayout() override { ++layouts; }

  HWND window;
  iFrameRibbonApp *app = nullptr;
  int layouts = 0;
};

// A strip of n square cells of the given size; cell i is filled with ColourOf(i).
DWORD ColourOf(int i) { return 0xFF000000u | DWORD(i * 3) << 16 | DWORD(255 - i) << 8 | DWORD(i); }
HBITMAP MakeStrip(int n, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = n * size;
  // A negative height makes the rows run from the top down, so pixel (x, y) is at y * n * size +
  // x. Rows of 32-bit pixels need no padding.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<DWORD *>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < n * size; ++x) pixels[y * n * size + x] = ColourOf(x / size);
  return strip;
}

// A straight-alpha pixel (0xAARRGGBB) with its colours premultiplied.
DWORD Premultiplied(DWORD p) {
  // Adding 127 before the division by 255 rounds to the nearest value. For 0x80FF4000 alpha is
  // 128: red 255 becomes 128, green 64 becomes 32 and blue stays 0, which gives 0x80802000.
  DWORD a = p >> 24;
  auto times = [&](int shift) { return (((p >> shift) & 255) * a + 127) / 255 << shift; };
  return a << 24 | times(16) | times(8) | times(0);
}

// The pixels of a bitmap as 32-bit top-down values; its size.
std::vector<DWORD> Pixels(HBITMAP bitmap, int *width, int *height) {
  // The size comes from the bitmap itself, so a caller can check what it was really given instead
  // of what it asked for.
  BITMAP b{};
  GetObjectW(bitmap, sizeof b, &b);
  *width = b.bmWidth;
  *height = b.bmHeight;
  std::vector<DWORD> out(size_t(b.bmWidth) * size_t(b.bmHeight));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = b.bmWidth;
  // Asks for top-down rows whichever way the bitmap stores its own, so that index 0 is the top
  // left pixel for every caller.
  info.bmiHeader.biHeight = -b.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, UINT(b.bmHeight), out.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  return out;
}

class Ribbon : public ::testing::Test {
 protected:
  // The order is fixed: the frame needs the window, the app needs the frame, and only then can the
  // frame be told of its app.
  void SetUp() override {
    gCommands.clear();
    gAnswer = nullptr;
    window = MakeWindow();
    ASSERT_NE(window, nullptr);
    frame = new TestFrame(window);
    app = new iFrameRibbonApp(frame);
    frame->app = app;
  }
  void TearDown() override {
    // The ribbon goes first, while the frame and the app it calls back are both alive. This also
    // runs for tests that made no ribbon or have already destroyed theirs.
    frame->DestroyRibbon();
    // Cuts the app from the frame before the frame is deleted. Release drops only the fixture's
    // reference, so an app still held elsewhere must not keep a pointer to a dead frame.
    app->Detach();
    app->Release();
    delete frame;
    DestroyWindow(window);
    qvtest::ui::Pump();
    // Undoes the switch of WithoutTheFrameworkNoRibbon even when that test fails half way; later
    // tests of the process need the framework back.
    qvtest::ui::SetRibbonFrameworkAvailable(true);
    gAnswer = nullptr;
  }

  HWND window = nullptr;
  TestFrame *frame = nullptr;
  iFrameRibbonApp *app = nullptr;
};

PROPVARIANT UI4(ULONG n) {
  PROPVARIANT v{};
  v.vt = VT_UI4;
  v.ulVal = n;
  return v;
}

// ---- colours ----

TEST(RibbonColours, ConvertToHueSaturationBrightness) {
  // A COLORREF holds blue in its high byte, so 0x0000FF is red and 0xFF0000 is blue. The result
  // packs hue in the low byte, then saturation, then brightness. Hue is scaled from 360 degrees to
  // 255, so 120 degrees gives 85 and 240 gives 170. Brightness is the mean of the largest and
  // smallest channel: (255 + 0) / 2 = 127.
  struct Case {
    COLORREF colour;
    UI_HSBCOLOR hsb;
  } cases[] = {
      {0xFFFFFF, 0xFF0000},             // white: brightness only
      {0x0000FF, UI_HSB(0, 255, 127)},  // pure red
      {0x000000, 0},
      {0x00FF00, UI_HSB(85, 255, 127)},  // green: 120 degrees
      {0xFF0000, UI_HSB(170, 255, 127)},  // blue: 240 degrees
  };
  for (const Case &c : cases) EXPECT_EQ(HsbFromColor(c.colour), c.hsb) << std::hex << c.colour;
}

// ---- texts and values ----

TEST(RibbonTexts, ProgramCopyOfText) {
  // Starts as a pointer that is not null, so the check below shows that a refused copy really
  // resets the output.
  WCHAR *copy = reinterpret_cast<WCHAR *>(1);
  EXPECT_EQ(__SHStrDupW(nullptr, &copy), E_POINTER);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(__SHStrDupW(u"x", nullptr), E_POINTER);
  ASSERT_EQ(__SHStrDupW(u"Check for errors", &copy), S_OK);
  EXPECT_EQ(std::u16string(copy), u"Check for errors");
  CoTaskMemFree(copy);
  // An empty text is still a copy of its own, holding just the terminator, and has to be freed
  // like any other.
  ASSERT_EQ(__SHStrDupW(u"", &copy), S_OK);
  EXPECT_EQ(copy[0], 0);
  CoTaskMemFree(copy);
}

TEST(RibbonTexts, ExportedByTheProgram) {
  // Looks the function up by name in the running executable, which works only if the symbol is in
  // its export table. Linking alone would not show that.
  auto *found = reinterpret_cast<HRESULT (*)(const WCHAR *, WCHAR **)>(
      GetProcAddress(GetModuleHandleW(nullptr), "__SHStrDupW"));
  ASSERT_NE(found, nullptr);
  WCHAR *copy = nullptr;
  ASSERT_EQ(found(u"abc", &copy), S_OK);
  EXPECT_EQ(std::u16string(copy), u"abc");
  CoTaskMemFree(copy);
}

TEST(RibbonTexts, ValueOfAnotherTypeIsRefused) {
  // Each of these four calls pairs a helper with a key of another type: a bool for a text key, a
  // text for a bool key, a number for an image key and an object for a number key.
  PROPVARIANT v{};
  EXPECT_EQ(RibbonPropertyFromBool(UI_PKEY_Label, true, &v), E_INVALIDARG);
  EXPECT_EQ(RibbonPropertyFromString(UI_PKEY_Enabled, u"a", &v), E_INVALIDARG);
  EXPECT_EQ(RibbonPropertyFromUInt32(UI_PKEY_SmallImage, 1, &v), E_INVALIDARG);
  EXPECT_EQ(RibbonPropertyFromUnknown(UI_PKEY_SelectedItem, nullptr, &v), E_INVALIDARG);
  // Checked once after all four refusals, since the same variant went through each of them: none
  // may have written to it.
  EXPECT_EQ(v.vt, VT_EMPTY);
  ASSERT_EQ(RibbonPropertyFromBool(UI_PKEY_Enabled, true, &v), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

// ---- the command-state record, per key ----

TEST(RibbonCommandState, AnswersOnlyItsOwnKey) {
  // Each row makes one call on a record created for one key and says what must come of it. A value
  // is written only when the call fits the key. Show and the two getters count as handled without
  // writing a value, while SetValue does neither.
  struct Case {
    const char *name;
    const PROPERTYKEY *key;
    std::function<void(vEx &)> call;
    bool handled;
    VARTYPE vt;
    std::u16string text;  // VT_LPWSTR
    VARIANT_BOOL flag;    // VT_BOOL
  } cases[] = {
      {"enable on its key", &UI_PKEY_Enabled, [](vEx &ui) { ui.Enable(0); }, true, VT_BOOL, u"", VARIANT_FALSE},
      {"enable on the label", &UI_PKEY_Label, [](vEx &ui) { ui.Enable(1); }, false, VT_EMPTY, u"", 0},
      {"text on the label", &UI_PKEY_Label, [](vEx &ui) { ui.SetText(u"Save"); }, true, VT_LPWSTR, u"Save", 0},
      {"text on the tip", &UI_PKEY_TooltipDescription, [](vEx &ui) { ui.SetText(u"Save"); }, false, VT_EMPTY, u"",
       0},
      {"tip on the tip", &UI_PKEY_TooltipDescription, [](vEx &ui) { ui.PutText(u"Save the project"); }, true,
       VT_LPWSTR, u"Save the project", 0},
      {"tip on the label", &UI_PKEY_Label, [](vEx &ui) { ui.PutText(u"x"); }, false, VT_EMPTY, u"", 0},
      {"check on the toggle value", &UI_PKEY_BooleanValue, [](vEx &ui) { ui.SetCheck(1); }, true, VT_BOOL, u"",
       VARIANT_TRUE},
      {"radio on the toggle value", &UI_PKEY_BooleanValue, [](vEx &ui) { ui.SetRadio(0); }, true, VT_BOOL, u"",
       VARIANT_FALSE},
      {"check on enabled", &UI_PKEY_Enabled, [](vEx &ui) { ui.SetCheck(1); }, false, VT_EMPTY, u"", 0},
      {"show on any key", &UI_PKEY_SelectedItem, [](vEx &ui) { ui.Show(1); }, true, VT_EMPTY, u"", 0},
      {"check asked", &UI_PKEY_Label, [](vEx &ui) { EXPECT_EQ(ui.GetCheck(), 0); }, true, VT_EMPTY, u"", 0},
      {"radio asked", &UI_PKEY_Label, [](vEx &ui) { EXPECT_EQ(ui.GetRadio(), 0); }, true, VT_EMPTY, u"", 0},
      {"value untouched", &UI_PKEY_Enabled, [](vEx &ui) { ui.SetValue(3); }, false, VT_EMPTY, u"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PROPVARIANT current{}, value{};
    // A new record for each row, with both variants empty, so that a value left by one call cannot
    // pass for the answer of the next.
    CRibbonUI ui(nullptr, 1201, *c.key, &current, &value);
    EXPECT_EQ(ui.GetId(), 1201u);
    c.call(ui);
    EXPECT_EQ(ui.Handled(), c.handled);
    EXPECT_EQ(value.vt, c.vt);
    if (c.vt == VT_LPWSTR) {
      EXPECT_EQ(std::u16string(value.pwszVal), c.text);
    }
    if (c.vt == VT_BOOL) {
      EXPECT_EQ(value.boolVal, c.flag);
    }
    // Frees the text a label or tip row has put into the value; for a bool or an empty value it
    // only resets the variant.
    PropVariantClear(&value);
  }
}

// ---- images ----

TEST_F(Ribbon, ImagesOfCommands) {
  // The count comes from the strip's shape: 552 pixels wide and 8 high makes 69 square cells.
  ASSERT_EQ(app->SetImages(MakeStrip(69, 8)), 69);
  struct Case {
    UINT id;
    int image;
  } cases[] = {{1216, 63}, {1104, 68}, {8, 0}, {20, 0}, {2309, 15}, {2334, 68}, {1201, 26}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RibbonImageIndex(c.id, 69), c.image);
    PROPVARIANT value{};
    ASSERT_EQ(app->UpdateProperty(c.id, UI_PKEY_SmallImage, nullptr, &value), S_OK);
    ASSERT_EQ(value.vt, VT_UNKNOWN);
    IUIImage *image = nullptr;
    // The property holds a plain IUnknown, so the image interface has to be asked for. That adds a
    // reference, released below apart from the one the variant holds.
    ASSERT_EQ(value.punkVal->QueryInterface(IID_IUIImage, reinterpret_cast<void **>(&image)), S_OK);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(image->GetBitmap(&bitmap), S_OK);
    int width = 0, height = 0;
    std::vector<DWORD> pixels = Pixels(bitmap, &width, &height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    // The first and last pixel of the 8 by 8 image (index 63 is row 7, column 7) must both have
    // the cell's colour. An offset wrong by even one column would bring in a neighbour's. The
    // cells are opaque, so premultiplying leaves them unchanged.
    EXPECT_EQ(pixels[0], ColourOf(c.image));
    EXPECT_EQ(pixels[63], ColourOf(c.image));
    DeleteObject(bitmap);
    image->Release();
    PropVariantClear(&value);
  }
}

TEST_F(Ribbon, MissingStripGivesNoImages) {
  // The program's resources carry no bitmap of this number (its own strip is 202).
  EXPECT_EQ(app->LoadImages(0x7F01), 0);
  for (const PROPERTYKEY *key : {&UI_PKEY_LargeImage, &UI_PKEY_SmallImage, &UI_PKEY_LargeHighContrastImage,
                                 &UI_PKEY_SmallHighContrastImage}) {
    PROPVARIANT value{};
    EXPECT_EQ(app->UpdateProperty(1216, *key, nullptr, &value), E_FAIL);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
}

TEST_F(Ribbon, ProgramStripGivesEachCommandItsOwnCell) {
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  ASSERT_EQ(app->LoadImages(202), 69);
  // Loads the strip a second time, apart from the app's own copy, to have something to compare
  // with. LR_CREATEDIBSECTION keeps the bitmap's own pixel format instead of converting it to the
  // screen's, which could lose the alpha.
  auto *strip = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(202), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(strip, nullptr);
  int width = 0, height = 0;
  std::vector<DWORD> whole = Pixels(strip, &width, &height);
  ASSERT_EQ(width, 69 * 128);
  ASSERT_EQ(height, 128);
  // Cuts one 128 by 128 cell out of the whole strip row by row: row y of a cell starts at y *
  // width + index * 128.
  auto cell = [&](int index) {
    std::vector<DWORD> out;
    for (int y = 0; y < 128; ++y)
      out.insert(out.end(), whole.begin() + y * width + index * 128, whole.begin() + y * width + index * 128 + 128);
    return out;
  };
  // Every index has an image of its own, and none is empty.
  for (int i = 0; i < 69; ++i) {
    std::vector<DWORD> mine = cell(i);
    EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](DWORD p) { return p >> 24 != 0; })) << i;
    // Compares each cell with all earlier ones, so every pair is looked at once: 69 * 68 / 2 =
    // 2346 comparisons.
    for (int j = 0; j < i; ++j) EXPECT_NE(mine, cell(j)) << i << " and " << j;
  }
  struct Case {
    UINT id;
    int image;
  } cases[] = {{1216, 63}, {1104, 68}, {1201, 26}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    PROPVARIANT value{};
    ASSERT_EQ(app->UpdateProperty(c.id, UI_PKEY_LargeImage, nullptr, &value), S_OK);
    ASSERT_EQ(value.vt, VT_UNKNOWN);
    IUIImage *image = nullptr;
    ASSERT_EQ(value.punkVal->QueryInterface(IID_IUIImage, reinterpret_cast<void **>(&image)), S_OK);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(image->GetBitmap(&bitmap), S_OK);
    int w = 0, h = 0;
    std::vector<DWORD> pixels = Pixels(bitmap, &w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // The strip's cell with its alpha, the colours premultiplied as the ribbon draws them.
    std::vector<DWORD> expected = cell(c.image);
    for (DWORD &p : expected) p = Premultiplied(p);
    EXPECT_EQ(pixels, expected);
    DeleteObject(bitmap);
    image->Release();
    PropVariantClear(&value);
  }
  // An index past the 69 images is refused: the stand-in on the past-the-strip fill.
  auto *past = new iUIImage(strip, 128, 128, 80, true);
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(past->GetBitmap(&bitmap), S_OK);
  int w = 0, h = 0;
  std::vector<DWORD> pixels = Pixels(bitmap, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(pixels[0], 0xFFC08080u);
  DeleteObject(bitmap);
  past->Release();
  DeleteObject(strip);
}

// A bitmap's pixels straight (0xAARRGGBB), the bitmap made by `draw` on a DC of its own.
std::vector<DWORD> Drawn(int width, int height, const std::function<void(HDC)> &draw) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  draw(dc);
  // GDI may still hold drawing calls in its batch. The pixels are read straight from memory next,
  // so the batch has to be carried out first.
  GdiFlush();
  // Copied out while the bitmap exists, because its pixel memory goes with it.
  std::vector<DWORD> out(static_cast<DWORD *>(bits), static_cast<DWORD *>(bits) + width * height);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return out;
}

// The program's images keep their transparency on the ribbon: the ribbon's colour shows through
// where a cell is clear, the image's own colours where it is opaque, and its edges are blended
// as the strip's alpha says.
TEST_F(Ribbon, ProgramImagesShowWithTheirTransparency) {
  // Finds one large button through its tool tip, captures the ribbon, then draws the same strip
  // cell over the button's colour with AlphaBlend and compares the two pictures pixel by pixel.
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  ASSERT_EQ(app->LoadImages(202), 69);
  ShowWindow(window, SW_SHOW);
  ASSERT_EQ(frame->CreateRibbon(window, app), S_OK);
  frame->SetModes(1);
  qvtest::ui::Pump();
  HWND ribbon = FindWindowExW(window, nullptr, u"UIRibbonWorkPane", nullptr);
  ASSERT_NE(ribbon, nullptr);
  // Where the ribbon shows the large button of command 1102: the tool of its tip.
  const std::u16string tip = FrontTexts().GetString(60039);
  RECT button{};
  HWND tips = nullptr;
  // Walks through all top-level tool tip windows: passing the last one found continues the search
  // behind it, and null ends the loop.
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr))) {
    for (UINT i = 0;; ++i) {
      TTTOOLINFOW tool{};
      // The structure is set up anew for each tool, as the message needs its size and a buffer
      // that receives the text.
      tool.cbSize = sizeof tool;
      WCHAR buffer[128] = {};
      tool.lpszText = buffer;
      if (!SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) break;
      // The tip text alone is not enough, since another window could have the same one. If nothing
      // matches, the rectangle stays empty and the height check below stops the test.
      if (tool.hwnd == ribbon && tip == buffer) button = tool.rect;
    }
  }
  // The image is expected centred across the button and 4 pixels below its top. A button from 10
  // to 70 gives (80 - 32) / 2 = 24, so the image covers columns 24 to 55.
  const int side = 32, left = (button.left + button.right - side) / 2, top = button.top + 4;
  ASSERT_GT(button.bottom - button.top, side + 8) << "a large button";

  std::string shot = qvtest::Home() + "/ribbon.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(ribbon, shot));
  HBITMAP captured = qv::gdi::ReadPng(shot);
  ASSERT_NE(captured, nullptr);
  int width = 0, height = 0;
  std::vector<DWORD> screen = Pixels(captured, &width, &height);
  DeleteObject(captured);
  auto at = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)] & 0x00FFFFFFu; };
  // The pixel just left of the image stands for the button's background. The next check compares
  // it with one beyond the opposite side, because the drawing below assumes a single flat colour.
  const DWORD back = at(left - 1, top);
  ASSERT_EQ(at(left + side, top + side - 1), back) << "the button's colour around its image";

  // The same cell of the strip as a premultiplied image drawn over the button's colour.
  auto *strip = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(202), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(strip, nullptr);
  int stripWidth = 0, stripHeight = 0;
  std::vector<DWORD> whole = Pixels(strip, &stripWidth, &stripHeight);
  DeleteObject(strip);
  const int index = RibbonImageIndex(1102, 69);
  std::vector<DWORD> cell;
  // Counts the clear, opaque and half-clear pixels of the cell. All three kinds must occur, or the
  // comparison would pass without having tested one of them.
  int clear = 0, opaque = 0, blended = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      DWORD p = whole[size_t(y) * size_t(stripWidth) + size_t(index * 128 + x)], a = p >> 24;
      clear += a == 0, opaque += a == 255, blended += a > 0 && a < 255;
      cell.push_back(Premultiplied(p));
    }
  ASSERT_GT(clear, 0);
  ASSERT_GT(opaque, 0);
  ASSERT_GT(blended, 0);
  std::vector<DWORD> wanted = Drawn(side, side, [&](HDC dc) {
    // The captured pixel is 0x00RRGGBB, with the alpha already masked off by the lambda, whereas
    // RGB takes its channels one by one and stores them in the opposite order.
    HBRUSH brush = CreateSolidBrush(RGB(back >> 16, (back >> 8) & 255, back & 255));
    RECT all{0, 0, side, side};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 128;
    info.bmiHeader.biHeight = -128;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, cell.data(), cell.size() * sizeof(DWORD));
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, image);
    // AC_SRC_ALPHA expects premultiplied colours, which is why the cell was converted above. The
    // constant alpha of 255 leaves the pixel's own alpha to decide. The call also shrinks 128 to
    // 32, so each result pixel stands for a block of 4 by 4.
    AlphaBlend(dc, 0, 0, side, side, source, 0, 0, 128, 128, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(image);
  });
  int off = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      DWORD got = at(left + x, top + y), want = wanted[size_t(y * side + x)];
      // Each channel may differ by up to 2, which allows for rounding in the scaling and blending:
      // where 100 is wanted, 98 to 102 pass. The break counts a pixel once however many of its
      // channels are off.
      for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 2) {
          ++off;
          break;
        }
    }
  EXPECT_EQ(off, 0) << "pixels of the image drawn otherwise than its alpha says";
}

TEST(RibbonImage, StandInsPastTheStripAndWithoutIt) {
  // The cells are 16 pixels wide here, so the 32 by 32 expected below cannot come from the strip.
  HBITMAP strip = MakeStrip(69, 16);
  struct Case {
    HBITMAP strip;
    int index;
    DWORD fill;  // as a pixel: 0xAARRGGBB
  } cases[] = {{strip, 80, 0xFFC08080}, {strip, -1, 0xFFC08080}, {nullptr, 3, 0xFFFF8080}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    auto *image = new iUIImage(c.strip, 16, 16, c.index, true);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(image->GetBitmap(&bitmap), S_OK);
    int width = 0, height = 0;
    std::vector<DWORD> pixels = Pixels(bitmap, &width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(pixels[0], c.fill);
    EXPECT_EQ(pixels[32 * 32 - 1], c.fill);
    // the index is written in the middle
    int written = 0;
    for (DWORD p : pixels) written += p != c.fill;
    EXPECT_GT(written, 0);
    DeleteObject(bitmap);
    EXPECT_EQ(image->GetBitmap(nullptr), E_POINTER);
    image->Release();
  }
  DeleteObject(strip);
}

// ---- recent items ----

TEST(RibbonRecentItem, MadeByScriptWithFiveArguments) {
  // This object only serves as the constructor: the DISPATCH_CONSTRUCT call hands back the actual
  // item in the result, with a lifetime of its own.
  auto *maker = new iRecentItem();
  VARIANT args[5];  // last argument first
  // Call arguments are stored backwards, so texts[4], the title, is the first one a script would
  // pass. The second is ignored, then come the description, the path and the pinned flag. The text
  // in slot 0 is never used, as that slot gets the number 1.
  const char16_t *texts[5] = {u"pinned", u"C:/projects/sample.qvp", u"Sample description", u"unused", u"Sample"};
  for (int i = 0; i < 5; ++i) {
    VariantInit(&args[i]);
    if (i == 0) {
      args[i].vt = VT_I4;
      args[i].lVal = 1;
    } else {
      args[i].vt = VT_BSTR;
      args[i].bstrVal = SysAllocString(texts[i]);
    }
  }
  DISPPARAMS params{args, nullptr, 5, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(maker->InvokeEx(DISPID_VALUE, 0, DISPATCH_CONSTRUCT, &params, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IUISimplePropertySet *item = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IUISimplePropertySet, reinterpret_cast<void **>(&item)), S_OK);
  struct Case {
    const PROPERTYKEY *key;
    VARTYPE vt;
    std::u16string text;
  } cases[] = {{&UI_PKEY_Label, VT_LPWSTR, u"Sample"},
               {&UI_PKEY_LabelDescription, VT_LPWSTR, u"Sample description"},
               {&UI_PKEY_StringValue, VT_LPWSTR, u"C:/projects/sample.qvp"},
               {&UI_PKEY_Pinned, VT_BOOL, u""}};
  for (const Case &c : cases) {
    PROPVARIANT value{};
    ASSERT_EQ(item->GetValue(*c.key, &value), S_OK);
    EXPECT_EQ(value.vt, c.vt);
    if (c.vt == VT_LPWSTR) {
      EXPECT_EQ(std::u16string(value.pwszVal), c.text);
    }
    if (c.vt == VT_BOOL) {
      // The argument was the integer 1; the property must give it as a proper VARIANT_TRUE, which
      // is -1.
      EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    }
    PropVariantClear(&value);
  }
  PROPVARIANT other{};
  // A key the item does not carry is an error, not an empty value.
  EXPECT_EQ(item->GetValue(UI_PKEY_Enabled, &other), E_FAIL);

  // The members by name: Title read and replaced.
  IDispatchEx *script = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  BSTR name = SysAllocString(u"Title");
  DISPID id = 0;
  ASSERT_EQ(script->GetDispID(name, 0, &id), S_OK);
  EXPECT_EQ(id, 3);
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(script->InvokeEx(id, 0, DISPATCH_PROPERTYGET, nullptr, &text, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"Sample");
  VariantClear(&text);
  SysFreeString(name);
  script->Release();

  item->Release();
  VariantClear(&result);
  // The test still owns the strings it passed in; the item's texts were read from the result, not
  // from these.
  for (VARIANT &a : args) VariantClear(&a);
  maker->Release();
}

// ---- the command handler ----

TEST_F(Ribbon, ExecuteSendsAndPostsCommands) {
  // The same number 3 as in the first row but as a 16-bit value: the handler takes VT_UI4 only and
  // must not read the number out of another type.
  PROPVARIANT ui2{};
  ui2.vt = VT_UI2;
  ui2.uiVal = 3;
  // A recent entry's command is 1150 plus its index. 849 gives 1999, the last one allowed, and 850
  // gives 2000, which is refused. 65587 gives 66737, which cut to 16 bits is 1201, so the range
  // has to be checked before any narrowing.
  const PROPVARIANT three = UI4(3), last = UI4(849), past = UI4(850), wraps = UI4(65536 - 1150 + 1201);
  struct Case {
    const char *name;
    UINT id;
    const PROPERTYKEY *key;
    const PROPVARIANT *value;
    HRESULT hr;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"recent entry 3", 1150, &UI_PKEY_SelectedItem, &three, S_OK, {1153}},
      {"recent entry as VT_UI2", 1150, &UI_PKEY_SelectedItem, &ui2, E_FAIL, {}},
      {"no key", 1201, nullptr, nullptr, S_OK, {1201}},
      {"toggle value", 104, &UI_PKEY_BooleanValue, nullptr, S_OK, {104}},
      {"last core command", 1150, &UI_PKEY_SelectedItem, &last, S_OK, {1999}},
      {"entry that would pass the core's range", 1150, &UI_PKEY_SelectedItem, &past, E_FAIL, {}},
      {"entry that wraps to a core command", 1150, &UI_PKEY_SelectedItem, &wraps, E_FAIL, {}},
      {"selected item of another command", 1151, &UI_PKEY_SelectedItem, &three, E_FAIL, {}},
      {"image key", 1201, &UI_PKEY_SmallImage, nullptr, E_FAIL, {}},
      {"recent items key", 1150, &UI_PKEY_RecentItems, nullptr, E_FAIL, {}},
      {"context key", 1201, &UI_PKEY_ContextAvailable, nullptr, E_FAIL, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Arrived returns everything recorded so far, so each row starts from an empty list.
    gCommands.clear();
    EXPECT_EQ(app->Execute(c.id, UI_EXECUTIONVERB_EXECUTE, c.key, c.value, nullptr), c.hr);
    // Rows that fail expect an empty list: a refused call must not have sent or posted anything on
    // the way.
    EXPECT_EQ(Arrived(), c.commands);
  }
}

// After Detach a command is quietly accepted and dropped, while a property query fails, since
// there is no frame to ask. TearDown detaches once more, so a second call has to be harmless.
TEST_F(Ribbon, WithoutFrameTheHandlerDoesNothing) {
  app->Detach();
  EXPECT_EQ(app->Execute(1201, UI_EXECUTIONVERB_EXECUTE, nullptr, nullptr, nullptr), S_OK);
  PROPVARIANT value{};
  EXPECT_EQ(app->UpdateProperty(1201, UI_PKEY_Enabled, nullptr, &value), E_FAIL);
  EXPECT_TRUE(Arrived().empty());
}

TEST_F(Ribbon, PropertiesFromTheFramesStates) {
  // Answers for two commands only. The record decides by its key whether the call counts, and all
  // other commands stay unanswered.
  gAnswer = [](UINT id, vEx *ui) {
    if (id == 1201) ui->Enable(0);
    if (id == 104) ui->SetCheck(1);
  };
  PROPVARIANT enabled{};
  enabled.vt = VT_BOOL;
  enabled.boolVal = VARIANT_TRUE;
  PROPVARIANT value{};
  // The current value passed in is true, so a false result can only come from the frame's answer.
  EXPECT_EQ(app->UpdateProperty(1201, UI_PKEY_Enabled, &enabled, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  PropVariantClear(&value);
  EXPECT_EQ(app->UpdateProperty(104, UI_PKEY_BooleanValue, nullptr, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  PropVariantClear(&value);
  // Not answered: the current value stays.
  EXPECT_EQ(app->UpdateProperty(1202, UI_PKEY_Enabled, &enabled, &value), S_FALSE);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  PropVariantClear(&value);
  // Command 0, the context key and the recent items are refused outright, unlike the S_FALSE of a
  // command nobody answered.
  EXPECT_EQ(app->UpdateProperty(0, UI_PKEY_Enabled, &enabled, &value), E_FAIL);
  EXPECT_EQ(app->UpdateProperty(1201, UI_PKEY_ContextAvailable, nullptr, &value), E_FAIL);
  EXPECT_EQ(app->UpdateProperty(1150, UI_PKEY_RecentItems, nullptr, &value), E_FAIL);
}

// ---- saved settings ----

// A ribbon view that keeps the bytes of the stream it is given.
class BytesRibbon final : public IUIRibbon {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IUIRibbon ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts, because the object lives on the test's stack and must not delete itself when the
  // frame releases it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetHeight(UINT32 *height) override {
    *height = 100;
    return S_OK;
  }
  HRESULT LoadSettingsFromStream(IStream *stream) override {
    // Offers room for 64 bytes and then shrinks to what was really read, so a comparison checks
    // the stream's length as well as its content.
    read.assign(64, 0);
    ULONG n = 0;
    stream->Read(read.data(), 64, &n);
    read.resize(n);
    return S_OK;
  }
  HRESULT SaveSettingsToStream(IStream *stream) override {
    if (failSave) return E_FAIL;
    ULONG n = 0;
    return stream->Write(saved.data(), ULONG(saved.size()), &n);
  }
  std::vector<BYTE> read;
  std::vector<BYTE> saved{1, 2, 3, 4, 5};
  bool failSave = false;
};

TEST_F(Ribbon, SettingsStreamKeepsItsOwnCopy) {
  auto *bytes = new BYTE[6]{16, 0, 0, 0, 1, 0};
  frame->LoadSettings(bytes, 6);
  // Overwritten and freed before the settings are used: a frame that kept the caller's pointer
  // would deliver 0xEE bytes or freed memory.
  std::memset(bytes, 0xEE, 6);
  delete[] bytes;
  BytesRibbon view;
  frame->ApplySettings(&view);
  EXPECT_EQ(view.read, (std::vector<BYTE>{16, 0, 0, 0, 1, 0}));
  // Applied again: from the start.
  frame->ApplySettings(&view);
  EXPECT_EQ(view.read.size(), 6u);
}

TEST_F(Ribbon, SettingsSavedFromTheRibbon) {
  BytesRibbon view;
  std::vector<BYTE> bytes;
  EXPECT_EQ(frame->SaveSettings(bytes), 0u);  // no ribbon, no stream
  frame->StoreSettings(&view);
  ASSERT_NE(frame->SettingsStream(), nullptr);
  // Writing leaves the stream's position at its end, so this matches only if the frame goes back
  // to the start before it hands the stream over.
  frame->ApplySettings(&view);
  EXPECT_EQ(view.read, view.saved);
  view.failSave = true;
  // A failed save also drops the stream of the earlier good one, so outdated settings are not
  // applied later.
  frame->StoreSettings(&view);
  EXPECT_EQ(frame->SettingsStream(), nullptr);
}

// ---- the ribbon over the platform's framework ----

TEST_F(Ribbon, MadeFromTheProgramsMarkup) {
  ASSERT_EQ(frame->CreateRibbon(window, app), S_OK);
  ASSERT_NE(app->Ribbon(), nullptr);
  EXPECT_GT(app->Height(), 0u);
  // Creating the ribbon must already have told the frame to lay itself out; no message is pumped
  // in between.
  EXPECT_GT(frame->layouts, 0);
  EXPECT_EQ(frame->SetModes(15), S_OK);
  EXPECT_EQ(frame->SetModes(32), S_FALSE);
  EXPECT_EQ(frame->InvalidateCommands(), S_OK);
  std::vector<BYTE> bytes;
  EXPECT_EQ(frame->SaveSettings(bytes), 16u);
  // A reload keeps a ribbon: the old one going does not take the new one with it.
  ASSERT_EQ(frame->ReloadRibbon(window, app), S_OK);
  EXPECT_NE(app->Ribbon(), nullptr);
  EXPECT_EQ(frame->SaveSettings(bytes), 16u);
  EXPECT_EQ(frame->DestroyRibbon(), S_OK);
  EXPECT_EQ(app->Ribbon(), nullptr);
  EXPECT_EQ(frame->InvalidateCommands(), S_FALSE);
  // A reload replaces an existing ribbon and does not create a first one. After DestroyRibbon it
  // therefore fails, and CreateRibbon is the way back.
  EXPECT_EQ(frame->ReloadRibbon(window, app), E_FAIL);
}

TEST_F(Ribbon, WithoutTheFrameworkNoRibbon) {
  qvtest::ui::SetRibbonFrameworkAvailable(false);
  EXPECT_EQ(frame->CreateRibbon(window, app), REGDB_E_CLASSNOTREG);
  // The failed creation must leave nothing half made: neither a framework nor a ribbon.
  EXPECT_EQ(frame->Framework(), nullptr);
  EXPECT_EQ(app->Ribbon(), nullptr);
  // The framework is still unavailable here, so this result shows that the missing app is noticed
  // before the framework is asked for.
  EXPECT_EQ(frame->CreateRibbon(window, nullptr), E_INVALIDARG);
}

}  // namespace
