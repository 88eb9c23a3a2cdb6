// The editor module's windows end to end, with the class library set up as the module's
// process attach sets it: the window class name, a split view of three panes docked by a
// mouse drag and rebuilt from its layout bytes, the shortcut texts of a menu bar's popup,
// and the arrow buttons and hint edit of the panes as drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "helpers.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "objects/factory.h"
#include "windows/arrowbutton.h"
#include "windows/dlg.h"
#include "windows/edhint.h"
#include "windows/keynames.h"
#include "windows/menubar.h"
#include "windows/panes.h"
#include "windows/splitview.h"

namespace {

namespace fs = std::filesystem;
using wintest::PaneHost;

// The window class is registered once for the whole suite, because Top() creates its windows by
// class name and instance and would fail without that registration. Each test destroys the top
// window it makes, and its child windows go with it.
class EditorWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Any class registered earlier in the process goes first, so that the registration below takes
    // place with the editor's settings already applied.
    bWnd::UnregisterWindowClass();
    ApplyEditorWindowSettings();
    bWnd::RegisterWindowClass(GetModuleInstance());
  }
  static void TearDownTestSuite() {
    bWnd::UnregisterWindowClass();
    // This flag is static and would outlast the suite, so it is put back to false for whatever
    // runs next in the process.
    bDlg::SetModelessCloseDestroys(false);
  }
  HWND Top() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The offsets count from the work area, which keeps the window clear of a taskbar at the left
    // or top edge.
    return CreateWindowExW(0, kEditorWindowClassName, u"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, work.left + 30,
                           work.top + 30, 500, 400, nullptr, nullptr, GetModuleInstance(), nullptr);
  }
};

// The tree as text: panes by id, splits as [kind a b].
std::string Shape(CSplitter *node) {
  // A missing child prints as an underscore, so a half-filled split still gives readable text,
  // such as [lr 1 _].
  if (!node) return "_";
  if (node->IsPane()) return std::to_string(node->GetId());
  return std::string("[") + (node->IsTopBottom() ? "tb " : "lr ") + Shape(node->First()) + " " +
         Shape(node->Second()) + "]";
}

// Binary mode keeps newline translation away from the PNG bytes. A file that cannot be opened
// gives an empty string, so the captures are asserted before their files are compared.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EditorWindows, AWindowOfTheBaseHasTheEditorsClass) {
  bWnd window;
  ASSERT_TRUE(window.Create(WS_OVERLAPPED, nullptr, 0, u"w", 0, 0, 50, 50, 0, nullptr));
  WCHAR name[64] = {};
  GetClassNameW(window.GetHwnd(), name, 64);
  EXPECT_EQ(std::u16string(name), u"Standard Windows Control");
}

// A host that notes, at every layout, whether the pane drag still holds the mouse.
class DragHost : public PaneHost {
 public:
  using PaneHost::PaneHost;
  // The base lays out first, then the capture is tested. Until the test sets the view, it is null
  // and nothing is counted.
  void LayoutChanged(HWND changed) override {
    PaneHost::LayoutChanged(changed);
    if (view && GetCapture() == view) ++duringDrag;
  }
  HWND view = nullptr;
  int duringDrag = 0;
};

TEST_F(EditorWindows, APaneDockedByDraggingIsRebuiltFromTheLayoutBytes) {
  HWND top = Top();
  DragHost host(nullptr);
  CSplitView view;
  RECT r{0, 0, 400, 300};
  ASSERT_TRUE(view.CreateWindowAt(top, &r, &host));
  // The host has to exist before the view can be created, so its window handles are filled in
  // afterwards, before the first pane is added.
  host.parent = host.view = view.GetHwnd();
  view.SetPaneFrames(1);
  view.AddPaneRight(&host, 1);
  view.AddPaneRight(&host, 2);
  view.AddPaneBelow(&host, 3);
  view.RecalcLayout(0);
  // Pane 2 went to the right of 1, and 3 went below both, so the top-bottom split is the root.
  ASSERT_EQ(Shape(&view), "[tb [lr 1 2] 3]");
  // The press and the moves land on the view: the pane windows lie above it.
  for (UINT id : {1u, 2u, 3u}) ShowWindow(host.windows[id]->GetHwnd(), SW_HIDE);
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(view.GetHwnd(), &p);
    return p;
  };
  RECT one = view.FindById(1)->Rect(), three = view.FindById(3)->Rect();
  // The drag starts in the middle of pane 1 and ends five pixels inside the left edge of pane 3,
  // at half its height. Taking 1 out leaves 2 alone in its split, which collapses to the pane
  // itself, and 3 gives way to a left-right split of 1 and 3.
  qvtest::ui::Drag(screen((one.left + one.right) / 2, (one.top + one.bottom) / 2),
                   screen(three.left + 5, (three.top + three.bottom) / 2), 1);
  qvtest::ui::Pump();
  EXPECT_EQ(Shape(&view), "[tb 2 [lr 1 3]]");  // left of pane 3
  EXPECT_GT(host.duringDrag, 0);                // docked while the mouse moved
  EXPECT_EQ(GetCapture(), nullptr);
  // The panes were hidden only for the drag and must show again before the capture, which is later
  // compared with a view whose panes were never hidden.
  for (UINT id : {1u, 2u, 3u}) ShowWindow(host.windows[id]->GetHwnd(), SW_SHOWNA);
  UpdateWindow(top);
  fs::path home = qvtest::Home();
  ASSERT_TRUE(qvtest::ui::CaptureWindow(view.GetHwnd(), (home / "docked.png").string()));

  std::vector<uint8_t> bytes{1, 0, 0, 0};  // the owner's header: a version
  // Saving starts at offset 4, behind the header, and returns the offset where the layout ends,
  // which must be the new size of the vector.
  size_t end = view.SaveLayout(bytes, 4);
  ASSERT_EQ(end, bytes.size());
  view.CSplitter::Clear(true);
  DestroyWindow(view.GetHwnd());

  PaneHost second(nullptr);
  CSplitView rebuilt;
  ASSERT_TRUE(rebuilt.CreateWindowAt(top, &r, &second));
  second.parent = rebuilt.GetHwnd();
  rebuilt.SetPaneFrames(1);
  // The header is skipped in both pointer and length. The return value is the number of bytes
  // consumed, so equality means that nothing was left over.
  EXPECT_EQ(rebuilt.LoadLayout(&second, bytes.data() + 4, bytes.size() - 4), bytes.size() - 4);
  rebuilt.RecalcLayout(0);
  EXPECT_EQ(Shape(&rebuilt), "[tb 2 [lr 1 3]]");
  // Saving the rebuilt view under the same header must give identical bytes, which also covers
  // whatever Shape() does not print.
  std::vector<uint8_t> again{1, 0, 0, 0};
  rebuilt.SaveLayout(again, 4);
  EXPECT_EQ(again, bytes);
  UpdateWindow(top);
  ASSERT_TRUE(qvtest::ui::CaptureWindow(rebuilt.GetHwnd(), (home / "rebuilt.png").string()));
  EXPECT_EQ(ReadFile(home / "rebuilt.png"), ReadFile(home / "docked.png"));
  rebuilt.CSplitter::Clear(true);
  DestroyWindow(top);
  qvtest::ui::Pump();
}

TEST_F(EditorWindows, TheMenuBarsPopupShowsTheShortcutOfItsCommand) {
  HWND top = Top();
  HMENU menu = CreateMenu(), file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 40, u"&Refresh");
  AppendMenuW(file, MF_STRING, 41, u"&Close");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  // Only command 40 has an entry, so "&Close" with command 41 must keep its text without a tab.
  ACCEL table[] = {{FVIRTKEY | FCONTROL | FSHIFT, VK_F5, 40}};
  ApplyAccelTexts(menu, table, 1, 0, nullptr);
  CMenuBar bar;
  RECT r{0, 0, 400, 24};
  ASSERT_TRUE(bar.Create(top, &r, menu));
  WCHAR text[64] = {};
  GetMenuStringW(GetSubMenu(bar.Menu(), 0), 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&Refresh\tKey.Shift+Key.Ctrl+F5");
  GetMenuStringW(GetSubMenu(bar.Menu(), 0), 1, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&Close");
  GetMenuStringW(bar.Menu(), 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&File");
  DestroyWindow(top);
  qvtest::ui::Pump();
}

TEST_F(EditorWindows, ArrowButtonsAtTwentyAndSixtyPixels) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with it would have no colours.
  HBITMAP image = CreateCompatibleBitmap(screen, 200, 64);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, image);
  RECT all{0, 0, 200, 64};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const struct {
    RECT place;
    DWORD style;
  } buttons[] = {
      {{0, 0, 20, 20}, 0},           {{22, 0, 42, 20}, 1},
      {{44, 0, 64, 20}, 2 | ARROW_PRESSED},  {{0, 22, 20, 42}, 3 | ARROW_DISABLED},
      {{22, 22, 42, 42}, 0 | ARROW_FLAT},    {{70, 0, 130, 60}, 3},
      {{134, 0, 194, 60}, 1 | ARROW_ACROSS},
  };
  for (const auto &b : buttons) DrawRoundButton(dc, &b.place, b.style);
  // The image must leave the DC before its pixels are read and before it is deleted, since GDI
  // wants it unselected for both.
  SelectObject(dc, old);
  DeleteDC(dc);
  usertest::ExpectMatchesGolden(image, "editor_arrow_buttons");
  DeleteObject(image);
}

// The hint is worked out from the control's current text, so "term" gives "4 characters" and
// typing one more letter changes it.
class CountHint : public CEdHint {
 public:
  std::u16string HintText() override {
    WCHAR text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    std::string count = std::to_string(lstrlenW(text));
    return std::u16string(count.begin(), count.end()) + u" characters";
  }
};

TEST_F(EditorWindows, TheHintEditDrawsItsHint) {
  HWND top = Top();
  HWND edit = CreateWindowExW(0, u"EDIT", u"term", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 240, 24, top, nullptr,
                              nullptr, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  CountHint hint;
  // The hint object is a local that outlives the edit, because the top window is destroyed before
  // the test returns.
  hint.Attach(edit);
  InvalidateRect(edit, nullptr, TRUE);
  UpdateWindow(edit);
  usertest::ExpectMatchesGolden(edit, "editor_hint_edit");
  // Typing repaints the control without erasing it, so the hint follows the text.
  ValidateRect(edit, nullptr);
  // The update region was emptied just before, so an update rectangle found after this character
  // can only come from the typing.
  SendMessageW(edit, WM_CHAR, 's', 0);
  RECT pending{};
  EXPECT_TRUE(GetUpdateRect(edit, &pending, FALSE));
  DestroyWindow(top);
  qvtest::ui::Pump();
}

}  // namespace
