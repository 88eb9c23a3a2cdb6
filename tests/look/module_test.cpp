// QVLook loaded by name: its one export, the object it hands out, and the class library's
// use of its dialog font.
#include <cstring>
#include <vector>
#include <win32/sysmetrics.h>
#include <win32/winstyle.h>
#include "objects/module.h"
#include "support.h"
#include "user/golden.h"
#include "windows/colors.h"
#include "windows/dlgtemplate.h"

namespace looktest {
namespace {

// Loads QVLook.dll by name for each test and reaches its looks only through the DllGetClassObject
// export. Make passes a null class id and gives the caller a reference to release. The tests check
// which ids are accepted, draw a window frame into a canvas, and let the class library copy the
// look's dialog font into a dialog template.
class LookModule : public testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(u"QVLook.dll");
    ASSERT_NE(nullptr, module);
    get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(nullptr, get);
  }
  // Objects must be released before this point, because the code of their methods lives in the
  // module being unloaded. GoogleTest also runs TearDown after a fatal failure in SetUp.
  void TearDown() override { FreeLibrary(module); }
  IDrawFrame *Make() {
    IDrawFrame *frame = nullptr;
    EXPECT_EQ(S_OK, get(GUID_NULL, IID_IDrawFrame, reinterpret_cast<void **>(&frame)));
    return frame;
  }
  HMODULE module = nullptr;
  PFN_DLLGETCLASSOBJECT get = nullptr;
};

TEST_F(LookModule, ExportsOnlyTheClassObjectEntry) {
  EXPECT_EQ(nullptr, GetProcAddress(module, "DllCanUnloadNow"));
  EXPECT_EQ(nullptr, GetProcAddress(module, "DllRegisterServer"));
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(E_NOINTERFACE, get(IID_IDrawFrame, IID_IDrawFrame, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_NOINTERFACE, get(GUID_NULL, IID_IUnknown, &out));
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(S_OK, get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&dispatch)));
  IDrawFrame *frame = nullptr;
  ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)));
  // Both pointers count on one object: QueryInterface added a second reference, so the first
  // Release leaves 1 and the next leaves 0.
  EXPECT_EQ(1u, frame->Release());
  EXPECT_EQ(0u, dispatch->Release());
}

TEST_F(LookModule, EveryCallHandsOutANewClassicLook) {
  IDrawFrame *first = Make();
  IDrawFrame *second = Make();
  ASSERT_NE(nullptr, first);
  EXPECT_NE(first, second);
  DWORD face = 15;
  COLORREF color = 0;
  ASSERT_EQ(S_OK, first->GetFrameMetrics(3, &face, &color, sizeof color));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), color);
  EXPECT_EQ(E_NOTIMPL, first->Reserved1());
  EXPECT_EQ(E_NOTIMPL, first->Reserved2());
  // The first colour query came before any explicit Initialize. The same query is repeated after
  // it and must give the same colour.
  EXPECT_EQ(S_OK, first->Initialize());
  ASSERT_EQ(S_OK, first->GetFrameMetrics(3, &face, &color, sizeof color));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), color);
  HGDIOBJ brush = nullptr;
  EXPECT_EQ(S_OK, first->GetFont(0, &brush));
  LOGBRUSH logical{};
  ASSERT_EQ(static_cast<int>(sizeof logical), GetObjectW(brush, sizeof logical, &logical));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), logical.lbColor);
  first->Release();
  second->Release();
}

TEST_F(LookModule, NonClientFrameMatchesItsCaptureAndGivesTheClientRectangle) {
  IDrawFrame *frame = Make();
  ASSERT_NE(nullptr, frame);
  Canvas canvas(320, 200);
  canvas.Begin(frame);
  NC_FRAME nc{};
  nc.size = sizeof nc;
  nc.flags = NCFRAME_CLIENTRECT;
  nc.style = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL;
  nc.window = RECT{10, 0, 320, 200};
  nc.vert = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 200, 50, 100, 0};
  nc.vertPressed = 5;
  nc.horz = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 10, 10, 0, 0};
  nc.horzPressed = -1;
  ASSERT_EQ(S_OK, frame->DrawNonClientFrame(&nc));
  int caption = GetSystemMetrics(SM_CYCAPTION), bar = GetSystemMetrics(SM_CXVSCROLL);
  // The call replaces the window rectangle with the client area. Left is 10 + 2 = 12 and top is 0
  // + 2 plus the caption. Right and bottom lose 2 and a scroll bar, 320 - 2 - bar and 200 - 2 -
  // bar.
  EXPECT_EQ((RECT{12, 2 + caption, 318 - bar, 198 - bar}), nc.window);
  frame->EndDraw();
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "look_ncframe_module");
  frame->Release();
}

// A classic DLGTEMPLATE with DS_SETFONT: 8 points of "Tahoma", no items.
std::vector<BYTE> FontTemplate() {
  // The packed DLGTEMPLATE header takes 18 bytes. Three zero words for menu, class and title
  // follow at 18, 20 and 22, which puts the point size at 24 and the face name at 26.
  std::vector<BYTE> bytes(18, 0);
  DWORD style = DS_SETFONT | WS_POPUP;
  std::memcpy(bytes.data(), &style, 4);
  auto word = [&](WORD w) { bytes.insert(bytes.end(), reinterpret_cast<BYTE *>(&w), reinterpret_cast<BYTE *>(&w) + 2); };
  word(0);
  word(0);
  word(0);
  word(8);
  for (char16_t c : std::u16string(u"Tahoma")) word(c);
  word(0);
  return bytes;
}

TEST_F(LookModule, RewrittenTemplateCarriesTheLooksDialogFont) {
  IDrawFrame *frame = Make();
  ASSERT_NE(nullptr, frame);
  LOGFONTW font{};
  DWORD key = DFM_DIALOGFONT_KEY;
  ASSERT_EQ(S_OK, frame->GetFrameMetrics(DFM_DIALOGFONT, &key, &font, sizeof font));
  EXPECT_GT(font.lfHeight, 0);
  bColoredDialog colors;
  colors.SetDrawFrame(frame);
  std::vector<BYTE> source = FontTemplate();
  tArr<BYTE> copy;
  const DLGTEMPLATE *rewritten = ApplyHostFontToTemplate(&colors, source.data(), DWORD(source.size()), copy);
  ASSERT_NE(nullptr, rewritten);
  const BYTE *bytes = reinterpret_cast<const BYTE *>(rewritten);
  // The fixed offsets hold only while menu, class and title stay empty in the copy. The height is
  // expected in the point size field as it is, without conversion from pixels to points.
  WORD points = 0;
  std::memcpy(&points, bytes + 24, 2);
  EXPECT_EQ(static_cast<WORD>(font.lfHeight), points);
  EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(reinterpret_cast<const char16_t *>(bytes + 26)));
  colors.Reset();
  frame->Release();
}

}  // namespace
}  // namespace looktest
