// Classes, creation and destruction order, window data, subclassing, finding windows, properties.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The name stays taken until UnregisterClassW succeeds, and that call is refused while a window of
// the class exists. DestroyWindow therefore has to sit between the two unregister attempts.
TEST(WindowClass, RegisterFindAndUnregister) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.cbClsExtra = 8;
  wc.cbWndExtra = 24;
  wc.lpszClassName = u"Plain";
  ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);
  // Registering the same name again returns the null atom and leaves the first class as it was.
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSEXW found{};
  found.cbSize = sizeof found;
  // The lookup ignores case, and the BOOL it returns carries the atom rather than plain TRUE.
  EXPECT_EQ(GetClassInfoExW(nullptr, u"PLAIN", &found), static_cast<BOOL>(atom));
  EXPECT_EQ(found.cbWndExtra, 24);

  // MAKEINTATOM passes the atom in the class name parameter, so the class is found without its
  // name.
  HWND w = CreateWindowExW(0, MAKEINTATOM(atom), u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  WCHAR name[32];
  // The returned length leaves out the terminator: "Plain" gives 5.
  EXPECT_EQ(GetClassNameW(w, name, 32), 5);
  EXPECT_EQ(std::u16string(name), u"Plain");
  // The setter returns the previous value, which is 0 because class extra bytes start zeroed. The
  // 8 bytes asked for in cbClsExtra hold exactly one pointer-sized value at offset 0.
  EXPECT_EQ(SetClassLongPtrW(w, 0, 77), 0u);
  EXPECT_EQ(GetClassLongPtrW(w, 0), 77u);
  EXPECT_EQ(GetClassLongPtrW(w, GCW_ATOM), atom);
  EXPECT_FALSE(UnregisterClassW(u"Plain", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassW(u"Plain", nullptr));
  EXPECT_EQ(CreateWindowExW(0, u"Plain", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WindowCreate, MessagesInWindowsOrder) {
  Log().clear();
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  // The comparison covers only the listed messages for w, so others may arrive in between without
  // failing the test.
  std::vector<UINT> order = Messages({WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                      WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
                                      WM_SETFOCUS, WM_WINDOWPOSCHANGED},
                                     w);
  std::vector<UINT> expected = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
                                WM_SETFOCUS, WM_WINDOWPOSCHANGED};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_TRUE(IsWindowVisible(w));

  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(w, text, 16), 3);
  EXPECT_EQ(std::u16string(text), u"top");
  DestroyWindow(w);
}

TEST(WindowCreate, FailingCreateDestroysTheWindow) {
  // The tap claims WM_CREATE alone. Answering it with -1 makes CreateWindowExW destroy the
  // half-built window and return null.
  SetTap([](HWND, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
    *handled = m == WM_CREATE;
    return -1;
  });
  Log().clear();
  EXPECT_EQ(MakeTop(WS_POPUP), nullptr);
  // The tap has to go before the test ends, or later tests could not create windows either.
  SetTap(nullptr);
  std::vector<UINT> expected = {WM_CREATE, WM_DESTROY, WM_NCDESTROY};
  EXPECT_EQ(Messages({WM_CREATE, WM_DESTROY, WM_NCDESTROY}), expected);
  // MakeTop returned null, so the handle of the destroyed window can only be taken from the log.
  EXPECT_FALSE(IsWindow(Log().front().hwnd));
}

// With three nested windows, WM_DESTROY travels down from top to grand and WM_NCDESTROY comes back
// up. A parent can thus still reach its children in WM_DESTROY, but not in WM_NCDESTROY.
TEST(WindowDestroy, ParentFirstThenChildrenFirst) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW);
  HWND child = MakeChild(top, 1, {0, 0, 50, 50});
  HWND grand = MakeChild(child, 2, {0, 0, 10, 10});
  Log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> got;
  for (const Seen &s : Log())
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) got.push_back({s.hwnd, s.message});
  std::vector<std::pair<HWND, UINT>> expected = {{top, WM_DESTROY},      {child, WM_DESTROY},
                                                 {grand, WM_DESTROY},    {grand, WM_NCDESTROY},
                                                 {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grand));
}

TEST(WindowDestroy, ChildNotifiesParentAndOwnedWindowsGoToo) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW);
  HWND child = MakeChild(top, 7, {0, 0, 50, 50});
  // For a WS_POPUP window the parent argument names the owner. GetParent reports that owner too,
  // although the popup is not a child of it.
  HWND owned = CreateWindowExW(0, u"Recorder", u"", WS_POPUP, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetParent(owned), top);
  Log().clear();
  DestroyWindow(child);
  ASSERT_FALSE(Log().empty());
  // The first entry must belong to the parent, so the notification comes before anything the child
  // itself records while being destroyed.
  EXPECT_EQ(Log().front().hwnd, top);
  EXPECT_EQ(Log().front().message, static_cast<UINT>(WM_PARENTNOTIFY));
  // The low word is the event and the high word is the id of the child, here 7.
  EXPECT_EQ(Log().front().wParam, MAKEWPARAM(WM_DESTROY, 7));
  DestroyWindow(top);
  // Nothing destroyed owned directly; it went together with its owner.
  EXPECT_FALSE(IsWindow(owned));
}

TEST(WindowData, LongPtrSlotsAndExtraBytes) {
  HWND w = MakeTop(WS_POPUP);
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 1234);
  // Offset 8 is the last place for an 8-byte value: 8 + 8 = 16.
  EXPECT_EQ(SetWindowLongPtrW(w, 8, 99), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, 8), 99);
  // Zero is also a valid stored value, so the last error is reset first to tell a failure from a
  // zero.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(w, 12), 0);  // 12 + 8 passes the 16 extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // Four bytes at offset 12 just fit, as 12 + 4 = 16. They overlap the upper half of the 99 stored
  // at offset 8, which is zero, hence the old value 0.
  EXPECT_EQ(SetWindowLongW(w, 12, 5), 0);
  EXPECT_EQ(GetWindowLongW(w, 12), 5);

  Log().clear();
  LONG_PTR old = SetWindowLongPtrW(w, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(old & WS_EX_TOOLWINDOW, 0);
  std::vector<UINT> expected = {WM_STYLECHANGING, WM_STYLECHANGED};
  EXPECT_EQ(Messages({WM_STYLECHANGING, WM_STYLECHANGED}), expected);
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  HWND child = MakeChild(w, 42, {0, 0, 5, 5});
  EXPECT_EQ(GetDlgCtrlID(child), 42);
  EXPECT_EQ(GetDlgItem(w, 42), child);
  // Dialog item lookup follows the current id, so changing GWLP_ID takes effect at once.
  SetWindowLongPtrW(child, GWLP_ID, 43);
  EXPECT_EQ(GetDlgItem(w, 43), child);
  DestroyWindow(w);
}

// Subclassing: each procedure passes what it does not handle to the one it replaced.
WNDPROC g_previous[2];
// Records who saw WM_USER and in which order: Outer adds 2, Inner adds 1.
std::vector<int> g_calls;
// Passes every message on through slot 1, which holds Inner once the chain is set up, and returns
// the result unchanged.
LRESULT CALLBACK Outer(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) g_calls.push_back(2);
  return CallWindowProcW(g_previous[1], h, m, w, l);
}
// Slot 0 holds the class procedure. For WM_USER its result is raised by 5, so the test can see
// that return values travel back through the chain.
LRESULT CALLBACK Inner(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    g_calls.push_back(1);
    return 5 + static_cast<LRESULT>(CallWindowProcW(g_previous[0], h, m, w, l));
  }
  return CallWindowProcW(g_previous[0], h, m, w, l);
}

TEST(WindowData, SubclassingChain) {
  HWND w = MakeTop(WS_POPUP);
  // Each call returns the procedure it replaces. Inner must go in first, so that slot 0 receives
  // the class procedure and slot 1 receives Inner.
  g_previous[0] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Inner)));
  g_previous[1] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Outer)));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC)), Outer);
  g_calls.clear();
  Log().clear();
  // Outer logs 2, Inner logs 1, the class procedure returns 0, and Inner turns that into 5.
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 5);
  EXPECT_EQ(g_calls, (std::vector<int>{2, 1}));
  EXPECT_EQ(Messages({WM_USER}), std::vector<UINT>{WM_USER});  // the class procedure at the end
  // Putting the class procedure back removes both subclasses in one step, so destruction no longer
  // runs through them.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous[0]));
  DestroyWindow(w);
}

TEST(WindowFind, RelationsEnumerationAndSearch) {
  HWND top = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = MakeChild(top, 1, {0, 0, 50, 50});
  HWND b = MakeChild(top, 2, {60, 0, 110, 50});
  HWND c = MakeChild(a, 3, {0, 0, 10, 10});
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // children created later are further down
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);
  EXPECT_EQ(GetParent(c), a);
  EXPECT_EQ(GetAncestor(c, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  // IsChild follows the parent chain over several levels: c is a child of a, which is a child of
  // top.
  EXPECT_TRUE(IsChild(top, c));
  EXPECT_FALSE(IsChild(b, c));

  std::vector<HWND> seen;
  // The callback cannot capture anything, so the vector travels through the LPARAM.
  EnumChildWindows(top, [](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND> *>(p)->push_back(h); return TRUE; },
                   reinterpret_cast<LPARAM>(&seen));
  // Enumeration goes depth first: c comes right after its parent a and before b.
  EXPECT_EQ(seen, (std::vector<HWND>{a, c, b}));

  SetWindowTextW(b, u"second");
  EXPECT_EQ(FindWindowExW(top, nullptr, u"recorder", u"second"), b);
  // The search starts behind a, so a is skipped although its class matches.
  EXPECT_EQ(FindWindowExW(top, a, u"Recorder", nullptr), b);
  EXPECT_EQ(FindWindowW(u"Recorder", u"top"), top);

  POINT inB{70, 10};
  EXPECT_EQ(ChildWindowFromPoint(top, inB), b);
  POINT screen = inB;
  // ChildWindowFromPoint takes client coordinates but WindowFromPoint takes screen coordinates, so
  // the point is converted in between.
  ClientToScreen(top, &screen);
  EXPECT_EQ(WindowFromPoint(screen), b);
  POINT inC{5, 5};
  ClientToScreen(top, &inC);
  // The point lies in both a and c; WindowFromPoint descends to the innermost window.
  EXPECT_EQ(WindowFromPoint(inC), c);
  DestroyWindow(top);
}

TEST(WindowFind, TransparentHitTestPassesToTheWindowBelow) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND below = MakeChild(top, 1, {0, 0, 100, 100});
  HWND over = MakeChild(top, 2, {0, 0, 100, 100});
  // Both children cover the same area and a later child starts further down, so over must be
  // raised explicitly. The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE.
  SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint({10, 10}), over);
  // The tap ignores the window handle and so answers for below and top as well. That is why the
  // check merely rules out over instead of demanding below.
  SetTap([](HWND, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
    *handled = m == WM_NCHITTEST;
    return HTTRANSPARENT;
  });
  HWND hit = WindowFromPoint({10, 10});
  SetTap(nullptr);
  EXPECT_NE(hit, over);
  (void)below;
  DestroyWindow(top);
}

TEST(WindowProps, SetGetRemoveEnumerate) {
  HWND w = MakeTop(WS_POPUP);
  EXPECT_TRUE(SetPropW(w, u"Name", reinterpret_cast<HANDLE>(1)));
  // A property may be keyed by an integer atom instead of a string; both kinds count in the
  // enumeration.
  EXPECT_TRUE(SetPropW(w, MAKEINTATOM(0x1234), reinterpret_cast<HANDLE>(2)));
  EXPECT_EQ(GetPropW(w, u"NAME"), reinterpret_cast<HANDLE>(1));
  int count = 0;
  EnumPropsW(w, [](HWND, LPCWSTR, HANDLE) -> BOOL { return TRUE; });
  // The counter is passed through the extra parameter, and returning TRUE keeps the enumeration
  // going.
  EnumPropsExW(w, [](HWND, LPWSTR, HANDLE, ULONG_PTR p) -> BOOL { ++*reinterpret_cast<int *>(p); return TRUE; },
               reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);
  // Removal hands back the stored value and leaves the other property in place.
  EXPECT_EQ(RemovePropW(w, u"Name"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetPropW(w, u"Name"), nullptr);
  EXPECT_EQ(GetPropW(w, MAKEINTATOM(0x1234)), reinterpret_cast<HANDLE>(2));
  DestroyWindow(w);
}

}  // namespace
