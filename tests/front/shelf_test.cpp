// The shelf: pages behind tabs at both edges, selection by click, the window text, the
// notices to the parent and the shelf that makes its own object.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include "toolkit/shelf.h"

namespace {

std::vector<int> &Notices() {
  static std::vector<int> codes;
  return codes;
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) Notices().push_back(static_cast<int>(reinterpret_cast<NMHDR *>(lParam)->code));
  return DefWindowProcW(window, message, wParam, lParam);
}

class Shelf : public ::testing::Test {
 protected:
  void SetUp() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    CShelf::RegisterShelfClass(instance);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"ShelfTestParent";
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"ShelfTestParent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                             nullptr, instance, nullptr);
    ASSERT_NE(parent, nullptr);
    Notices().clear();
  }
  void TearDown() override { DestroyWindow(parent); }
  std::u16string Text(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  HWND parent = nullptr;
};

TEST_F(Shelf, PagesTabsAndClicks) {
  CShelf shelf;
  RECT area{0, 0, 400, 300};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD, 0, parent, &area));
  EXPECT_EQ(shelf.GetCurrent(), -1);
  shelf.AddPage(u"one", 1);
  EXPECT_EQ(shelf.GetCurrent(), 0);  // the first page is current at once
  EXPECT_EQ(Text(shelf.GetHwnd()), u"one");
  for (const char16_t *name : {u"two", u"three", u"Versions", u"five"}) shelf.AddPage(name, 0);
  EXPECT_EQ(shelf.GetCurrent(), 0);
  int stride = shelf.TabStride();
  const struct {
    const char *name;
    int select;  // -1: a click at x instead
    int x;
    int current, left, right;
  } steps[] = {
      {"page 3 of 5", 3, 0, 3, 3, 1},
      {"a click on the content selects nothing", -1, 200, 3, 3, 1},
      {"a click on the first right-hand tab selects the next page", -1, 400 - stride + 1, 4, 4, 0},
      {"a click on the second left-hand tab", -1, stride + 1, 1, 1, 3},
      {"an unknown page changes nothing", 7, 0, 1, 1, 3},
      {"the current page again changes nothing", 1, 0, 1, 1, 3},
  };
  for (const auto &s : steps) {
    if (s.select >= 0)
      shelf.SelectPage(s.select);
    else
      SendMessageW(shelf.GetHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(s.x, 10));
    EXPECT_EQ(shelf.GetCurrent(), s.current) << s.name;
    EXPECT_EQ(shelf.LeftStrip(), s.left * stride) << s.name;
    EXPECT_EQ(shelf.RightStrip(), s.right * stride) << s.name;
    RECT content = shelf.GetContentRect();
    EXPECT_EQ(content.left, s.left * stride) << s.name;
    EXPECT_EQ(content.right, 400 - s.right * stride) << s.name;
  }
  EXPECT_EQ(shelf.RemovePage(9), 0);
  EXPECT_EQ(shelf.RemovePage(4), 1);
  EXPECT_EQ(shelf.GetPageCount(), 4);
  shelf.Clear();
  EXPECT_EQ(shelf.GetPageCount(), 0);
  EXPECT_EQ(shelf.GetCurrent(), -1);
  EXPECT_EQ(Text(shelf.GetHwnd()), u"");
  DestroyWindow(shelf.GetHwnd());
  EXPECT_EQ(shelf.GetHwnd(), nullptr);
}

TEST_F(Shelf, TheWindowTextFollowsTheCurrentPage) {
  CShelf shelf;
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD, 0, parent, nullptr));
  shelf.AddPage(u"Versions", 0);
  SetWindowTextW(shelf.GetHwnd(), u"x");
  EXPECT_EQ(Text(shelf.GetHwnd()), u"Versions - x");
  SetWindowTextW(shelf.GetHwnd(), u"Versions");
  EXPECT_EQ(Text(shelf.GetHwnd()), u"Versions");
  shelf.AddPage(u"Modules", 0);
  shelf.SelectPage(1);
  EXPECT_EQ(Text(shelf.GetHwnd()), u"Modules");
  shelf.SetPage(u"Files", 1, 5);
  EXPECT_EQ(Text(shelf.GetHwnd()), u"Files");
  EXPECT_EQ(shelf.PageValue(1), 5);
  shelf.SetPage(u"More", 8, 0);  // past the end: appended
  EXPECT_EQ(shelf.GetPageCount(), 3);
  DestroyWindow(shelf.GetHwnd());
}

// A bar that limits its content.
class CLimitedShelf : public CShelf {
 public:
  int GetMinSize(SIZE *least, SIZE *) override {
    *least = SIZE{100, 50};
    return 1;
  }
  int OnSize(int width, int height) override {
    sizes.push_back(SIZE{width, height});
    return 1;
  }
  std::vector<SIZE> sizes;
};

TEST_F(Shelf, NoticesSizesAndLimits) {
  CLimitedShelf shelf;
  RECT area{0, 0, 300, 200};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD, 0, parent, &area));
  shelf.AddPage(u"a", 0);
  shelf.AddPage(u"b", 0);
  Notices().clear();
  shelf.SelectPage(1);
  EXPECT_EQ(Notices(), std::vector<int>{kShelfPageChanged});
  // Messages from WM_USER on go to the parent.
  Notices().clear();
  NMHDR header{shelf.GetHwnd(), 0, 12345};
  SendMessageW(shelf.GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(Notices(), std::vector<int>{12345});
  shelf.sizes.clear();
  SetWindowPos(shelf.GetHwnd(), nullptr, 0, 0, 320, 210, SWP_NOZORDER | SWP_NOMOVE);
  ASSERT_GE(shelf.sizes.size(), 2u);
  // The content first, then the whole client area.
  EXPECT_EQ(shelf.sizes[shelf.sizes.size() - 2].cx, 320 - shelf.TabStride());
  EXPECT_EQ(shelf.sizes.back().cx, 320);
  MINMAXINFO info{};
  SendMessageW(shelf.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, shelf.TabStride() + 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 50);
  EXPECT_EQ(SendMessageW(shelf.GetHwnd(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  DestroyWindow(shelf.GetHwnd());
}

TEST_F(Shelf, AShelfWindowWithoutAnObjectMakesItsOwn) {
  HWND window = CreateWindowExW(0, u"vxShelf", u"", WS_CHILD, 0, 0, 100, 100, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  auto *own = reinterpret_cast<CShelf *>(GetWindowLongPtrW(window, 0));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetHwnd(), window);
  own->AddPage(u"only", 0);
  EXPECT_EQ(own->GetCurrent(), 0);
  DestroyWindow(window);  // deletes the object it made (the leak check sees it otherwise)
}

TEST_F(Shelf, AShelfDestroyedBeforeItsWindowLeavesTheWindowWithoutIt) {
  auto *shelf = new CShelf;
  ASSERT_TRUE(shelf->Create(nullptr, WS_CHILD, 0, parent, nullptr));
  HWND window = shelf->GetHwnd();
  delete shelf;
  EXPECT_EQ(GetWindowLongPtrW(window, 0), 0);
  SendMessageW(window, WM_SIZE, 0, 0);  // no object behind it any more
  DestroyWindow(window);
}

}  // namespace

namespace {

// A shelf adopted as a pane gets a new frame: the paint that follows leaves nothing to paint,
// so a loop that takes messages until none is left comes to an end.
TEST_F(Shelf, APaintAfterAFrameChangeLeavesNothingToPaint) {
  CShelf shelf;
  RECT area{0, 0, 300, 200};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD | WS_VISIBLE, 0, parent, &area));
  ShowWindow(parent, SW_SHOWNA);
  SetWindowPos(shelf.GetHwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  int paints = 0;
  MSG msg;
  while (paints < 50 && PeekMessageW(&msg, shelf.GetHwnd(), WM_PAINT, WM_PAINT, PM_REMOVE)) {
    ++paints;
    DispatchMessageW(&msg);
  }
  EXPECT_LT(paints, 50);
  EXPECT_FALSE(PeekMessageW(&msg, shelf.GetHwnd(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

}  // namespace

namespace {

// The client area's pixels as the window's surface holds them.
std::vector<COLORREF> Pixels(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  std::vector<COLORREF> out;
  HDC dc = GetDC(window);
  for (int y = 0; y < r.bottom; y += 3)
    for (int x = 0; x < r.right; x += 3) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(window, dc);
  return out;
}

void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Selecting a page slides a strip across the content for about 200 ms and leaves the window
// as it was (each step is drawn twice with XOR); a hidden shelf does not slide.
TEST_F(Shelf, TheSlideTakesItsTimeAndLeavesTheWindowAsItWas) {
  CShelf shelf;
  RECT area{0, 0, 300, 200};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD | WS_VISIBLE, 0, parent, &area));
  for (const char16_t *name : {u"one", u"two", u"three", u"four"}) shelf.AddPage(name, 0);
  ShowWindow(parent, SW_SHOWNA);
  UpdateWindow(parent);
  PumpAll();
  std::vector<COLORREF> before = Pixels(shelf.GetHwnd());
  DWORD start = GetTickCount();
  shelf.SelectPage(3);
  DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 150u);
  // The new layout is only asked for (painted with the next messages): what stands on the
  // screen now is what the slide left.
  EXPECT_EQ(Pixels(shelf.GetHwnd()), before);
  EXPECT_EQ(shelf.GetCurrent(), 3);

  ShowWindow(shelf.GetHwnd(), SW_HIDE);
  start = GetTickCount();
  shelf.SelectPage(0);
  EXPECT_LT(GetTickCount() - start, 150u);
  EXPECT_EQ(shelf.GetCurrent(), 0);
  DestroyWindow(shelf.GetHwnd());
}

// The focus given to the shelf goes on to its content window, with a notice to the parent;
// a click on the shelf of an inactive thread activates and is eaten.
TEST_F(Shelf, FocusGoesToTheContentAndAClickOnAnInactiveShelfIsEaten) {
  CShelf shelf;
  RECT area{0, 0, 300, 200};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD | WS_VISIBLE, 0, parent, &area));
  shelf.AddPage(u"one", 0);
  ShowWindow(parent, SW_SHOW);
  SetActiveWindow(parent);
  Notices().clear();
  SetFocus(shelf.GetHwnd());
  EXPECT_EQ(GetFocus(), shelf.GetHwnd());  // no content window: the focus stays
  EXPECT_TRUE(Notices().empty());
  HWND content = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, shelf.GetHwnd(), nullptr,
                                 nullptr, nullptr);
  shelf.SetContentWindow(content);
  SetFocus(parent);
  Notices().clear();
  SetFocus(shelf.GetHwnd());
  EXPECT_EQ(GetFocus(), content);
  EXPECT_EQ(Notices(), std::vector<int>{static_cast<int>(NM_SETFOCUS)});

  const struct {
    const char *name;
    bool active;
    LRESULT result;
  } cases[] = {{"a window of the thread is active", true, MA_ACTIVATE}, {"none is", false, MA_ACTIVATEANDEAT}};
  for (const auto &c : cases) {
    if (c.active)
      SetActiveWindow(parent);
    else
      SetActiveWindow(nullptr);
    EXPECT_EQ(GetActiveWindow() != nullptr, c.active) << c.name;
    LRESULT result = SendMessageW(shelf.GetHwnd(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent),
                                  MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(result, c.result) << c.name;
  }
  shelf.SetContentWindow(nullptr);
  DestroyWindow(shelf.GetHwnd());
}

}  // namespace
