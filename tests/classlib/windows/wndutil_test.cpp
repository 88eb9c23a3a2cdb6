// Top-level windows, style changes, tab stops, tree and combo look-ups and callback timers.
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include <string>

#include "windows/wndutil.h"

namespace {

// Every test gets a new visible top-level window and builds its controls under it with Child.
// Destroying the parent in TearDown destroys the children too, so the tests release no child
// themselves.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"QvUtilTop";
    // Runs again for each test in the process. From the second time on the class already exists
    // and the call fails; the result is ignored because the creation below only needs the name to
    // be known.
    RegisterClassW(&cls);
    top = CreateWindowExW(0, u"QvUtilTop", u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override { DestroyWindow(top); }
  // For a WS_CHILD window the menu parameter is read as the child's identifier, so the id is cast
  // to HMENU. Dialog item look-ups such as GetDlgItemTextToArr(top, 7, got) depend on it.
  HWND Child(HWND parent, const WCHAR *cls, DWORD style, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  HWND top = nullptr;
};

TEST_F(WindowFixture, TopLevelAndStyleChanges) {
  // A window of the system's dialog class stands between the edit and the top window, so the
  // look-up has to climb two levels. Stopping at the direct parent would give group.
  HWND group = Child(top, u"#32770", 0, 1);
  HWND edit = Child(group, u"EDIT", WS_TABSTOP, 2);
  EXPECT_EQ(GetTopLevelWindow(edit), top);
  EXPECT_EQ(GetTopLevelWindow(top), top);
  EXPECT_EQ(GetTopLevelWindow(nullptr), nullptr);

  // The second argument holds the bits to set and the third those to clear. The edit already has
  // WS_TABSTOP and lacks WS_BORDER, so the answer is 0; with the two swapped below, both bits
  // change and the answer is 1.
  EXPECT_EQ(ChangeWindowStyle(edit, WS_TABSTOP, WS_BORDER), 0);  // nothing to change
  EXPECT_EQ(ChangeWindowStyle(nullptr, WS_BORDER, 0), 0);
  EXPECT_EQ(ChangeWindowStyle(edit, WS_BORDER, WS_TABSTOP), 1);
  DWORD style = static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE));
  EXPECT_TRUE(style & WS_BORDER);
  EXPECT_FALSE(style & WS_TABSTOP);
}

TEST_F(WindowFixture, TabStopsSkipDisabledAndCountNestedControls) {
  // The expectations below take the controls in the order they are created here, so moving one of
  // these lines changes which stop counts as first, previous, next or last.
  HWND disabled = Child(top, u"EDIT", WS_TABSTOP | WS_DISABLED, 1);
  HWND first = Child(top, u"EDIT", WS_TABSTOP, 2);
  HWND nested = Child(top, u"#32770", WS_TABSTOP, 3);
  HWND inner = Child(nested, u"EDIT", WS_TABSTOP, 4);
  HWND noStop = Child(top, u"EDIT", 0, 5);
  HWND last = Child(top, u"BUTTON", WS_TABSTOP, 6);
  (void)disabled;
  (void)noStop;

  TABSTOPS stops;
  // The window field is the input, the control whose neighbours are wanted; the other four fields
  // are filled by the call. The first argument is the control where the walk starts.
  stops.window = inner;
  EXPECT_TRUE(FindTabStops(first, &stops));
  EXPECT_EQ(stops.first, first);
  // nested carries WS_TABSTOP itself, yet the stop before inner is first: a container of the
  // dialog class is entered for its controls and not counted as a stop.
  EXPECT_EQ(stops.previous, first);
  // noStop lies between inner and last but lacks WS_TABSTOP, so it is passed over.
  EXPECT_EQ(stops.next, last);
  EXPECT_EQ(stops.last, last);

  stops.window = disabled;  // never entered
  EXPECT_FALSE(FindTabStops(first, &stops));
  // The struct is used a second time and next still held last from the call above, so null here
  // shows that a failed search clears the old answer.
  EXPECT_EQ(stops.next, nullptr);
  // The answer is 0 for the dialog-class window and 1 for the edit below, so a nonzero result
  // means "not a dialog".
  EXPECT_EQ(IsDialogClass(nested, nullptr, 0), 0);
  EXPECT_EQ(IsDialogClass(inner, nullptr, 0), 1);
}

TEST_F(WindowFixture, TreeFindGivesTheFirstOfASharedValueDepthFirst) {
  HWND tree = Child(top, WC_TREEVIEWW, 0, 1);
  auto insert = [&](HTREEITEM parent, LPARAM value) {
    TVINSERTSTRUCTW ins{};
    // Takes the parent item and the value stored in lParam. TVI_LAST keeps siblings in the order
    // of the calls, which the search order tested below relies on; the text is the same for all
    // items, so only the value tells them apart.
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<WCHAR *>(u"x");
    ins.item.lParam = value;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM a = insert(TVI_ROOT, 1);
  HTREEITEM a1 = insert(a, 5);
  insert(a1, 6);
  // The value 5 now occurs twice: under a on the second level and here at the root. A search level
  // by level would meet b first, a depth-first one meets a1, so expecting a1 tells the two apart.
  HTREEITEM b = insert(TVI_ROOT, 5);
  insert(b, 7);
  EXPECT_EQ(TreeViewFindItemByParam(tree, 5), a1);
  EXPECT_EQ(TreeViewFindItemByParam(tree, 1), a);
  // 7 lies under the second root item, so it is found only if the search comes back from the whole
  // branch of a and goes on with its sibling.
  EXPECT_NE(TreeViewFindItemByParam(tree, 7), nullptr);
  EXPECT_EQ(TreeViewFindItemByParam(tree, 99), nullptr);
}

TEST_F(WindowFixture, ComboByData) {
  HWND combo = Child(top, u"COMBOBOX", CBS_DROPDOWNLIST, 1);
  // The items at index 0, 1 and 2 carry 10, 11 and 12 under the same text, so a look-up can
  // succeed only through the item data.
  for (int i = 0; i < 3; ++i) {
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), 10 + i);
  }
  // Nothing is selected yet. 0 stands for "no selection" here, so a caller cannot tell it from an
  // item whose data is 0.
  EXPECT_EQ(GetComboSelData(combo), 0);
  SelectComboByData(combo, 12);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetComboSelData(combo), 12);
  // No item carries 99: the earlier selection of index 2 is taken away and not kept.
  SelectComboByData(combo, 99);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(GetComboSelData(nullptr), 0);
  // Whether the selection changed: to an item, the same item again, to none, none again.
  EXPECT_TRUE(ComboSelectByData(combo, 11));
  EXPECT_FALSE(ComboSelectByData(combo, 11));
  EXPECT_TRUE(ComboSelectByData(combo, 99));
  // 98 is a different value from 99, but neither is in the list, so the selection stays at -1.
  // What is compared is the selection before and after, not the value asked for.
  EXPECT_FALSE(ComboSelectByData(combo, 98));
  EXPECT_FALSE(ComboSelectByData(nullptr, 11));
}

TEST_F(WindowFixture, WholeTextsPastTheFirstBuffer) {
  const struct {
    size_t length;
  } cases[] = {{0}, {254}, {255}, {256}, {700}};
  // The lengths 254 to 256 lie around a buffer of 256 characters: 255 characters and the
  // terminating null just fill it, while 256 characters need one place more.
  HWND edit = Child(top, u"EDIT", ES_AUTOHSCROLL, 7);
  for (const auto &c : cases) {
    std::u16string text(c.length, u'q');
    // A different last character shows a text that lost its end or was read in overlapping pieces.
    // The test for 0 is needed because back() on an empty string is undefined.
    if (c.length > 0) text.back() = u'!';
    SetWindowTextW(edit, text.c_str());
    tArr<WCHAR> got;
    GetDlgItemTextToArr(top, 7, got);
    // Even an empty text must give one element, the terminating null, because the next line reads
    // Items() as a null-terminated string.
    ASSERT_GE(got.Count(), 1u);
    EXPECT_EQ(std::u16string(got.Items()), text) << c.length << " characters";
  }
}

// ---- callback timers ----------------------------------------------------------------------

struct Counter {
  int calls = 0;
  // Calls of Count now running on this counter; deepest keeps the highest value reached, so 2 or
  // more there means that a call began inside another.
  int depth = 0;
  int deepest = 0;
  int answer = 0;   // what the callback answers
  bool pump = false;  // runs the message loop inside (a slow callback)
};

int Count(void *data) {
  auto *counter = static_cast<Counter *>(data);
  ++counter->calls;
  ++counter->depth;
  if (counter->depth > counter->deepest) counter->deepest = counter->depth;
  if (counter->pump) {
    // Moves the clock by 50 while the timer's interval is 10, so the timer is due again before
    // this call has returned. A nested call would then arrive during Pump and raise depth to 2.
    qvtest::ui::AdvanceClock(50);
    qvtest::ui::Pump();
  }
  --counter->depth;
  return counter->answer;
}

// Does the same work at another address, so that two timers can differ in their callback alone.
int CountToo(void *data) { return Count(data); }

// Time moves only when a test advances it, so the number of calls does not depend on the machine's
// speed. TearDown restores the real clock for the tests that follow.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::ui::UseTestClock(); }
  void TearDown() override { qvtest::ui::UseRealClock(); }
  static void Run(int times) {
    for (int i = 0; i < times; ++i) {
      // Each step of 20 is twice the interval of 10 used by the tests, so a timer is due in every
      // step; Pump then delivers it.
      qvtest::ui::AdvanceClock(20);
      qvtest::ui::Pump();
    }
  }
};

TEST_F(TimerTest, OnceRepeatingAndKilled) {
  Counter once, repeating;
  // Answering 1 ends the timer after its first call; the 0 that repeating answers keeps it going.
  once.answer = 1;
  ASSERT_EQ(SetCallbackTimer(Count, &once, 10), 1);
  ASSERT_EQ(SetCallbackTimer(Count, &repeating, 10), 1);
  Run(4);
  EXPECT_EQ(once.calls, 1);
  EXPECT_GE(repeating.calls, 3);
  EXPECT_EQ(KillCallbackTimer(Count, &once), 0);  // ended by its answer
  // The timer knows the counter only by its address, so it has to be ended before the local
  // counter goes out of scope.
  EXPECT_EQ(KillCallbackTimer(Count, &repeating), 1);
  int before = repeating.calls;
  Run(3);
  EXPECT_EQ(repeating.calls, before);
}

TEST_F(TimerTest, SlowCallbackIsNotReentered) {
  Counter slow;
  slow.pump = true;
  ASSERT_EQ(SetCallbackTimer(Count, &slow, 10), 1);
  Run(3);
  // At least two calls show that holding back the nested ones does not stop the timer: it fires
  // again once the slow call has returned.
  EXPECT_GE(slow.calls, 2);
  EXPECT_EQ(slow.deepest, 1);
  EXPECT_EQ(KillCallbackTimer(Count, &slow), 1);
}

TEST_F(TimerTest, KillNeedsBothCallbackAndData) {
  Counter mine, other;
  ASSERT_EQ(SetCallbackTimer(Count, &mine, 10), 1);
  ASSERT_EQ(SetCallbackTimer(CountToo, &other, 10), 1);
  // Shares only the callback with one timer and only the data with the other.
  EXPECT_EQ(KillCallbackTimer(Count, &other), 0);
  EXPECT_EQ(KillCallbackTimer(CountToo, &mine), 0);
  Run(2);
  // Both timers still fire after the two failed kills, so a half match neither ended nor disturbed
  // them.
  EXPECT_GE(mine.calls, 1);
  EXPECT_GE(other.calls, 1);
  EXPECT_EQ(KillCallbackTimer(CountToo, &other), 1);
  EXPECT_EQ(KillCallbackTimer(Count, &mine), 1);
}

}  // namespace

// ---- windows of objects ---------------------------------------------------------------------

#include "interfaces/frame.h"
#include "interfaces/proppage.h"
#include "objects/unk.h"

namespace {

// An object that answers IWindow with a fixed window, and (optionally) IFrameHost or a host
// look-up through further such objects.
struct FakeWindowed : IWindow, IHostDepends {
  // While this is null QueryInterface refuses IWindow, so the look-up has to go on to the frame
  // host or the host.
  HWND window = nullptr;
  FakeWindowed *frameHost = nullptr;  // answered for IFrameHost (its IWindow is asked)
  FakeWindowed *host = nullptr;       // answered by the host look-up
  // The objects live on the stack, so Release only counts and deletes nothing. The count starts at
  // 1 and must be 1 again after each look-up.
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown) *ppv = static_cast<IWindow *>(this);
    if (riid == IID_IWindow && window != nullptr) *ppv = static_cast<IWindow *>(this);
    if (riid == IID_IHostDepends && host != nullptr) *ppv = static_cast<IHostDepends *>(this);
    // The pointer handed out belongs to frameHost and offers only the methods of IUnknown, enough
    // for a caller that asks it for IWindow. The reference is counted on frameHost, hence the
    // return before this object's own AddRef.
    if (riid == IID_IFrameHost && frameHost != nullptr) return frameHost->QueryInterface(IID_IUnknown, ppv);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  // host is not tested for null because QueryInterface gives out IHostDepends only when host is
  // set.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return host->QueryInterface(riid, ppv); }
};

TEST(ObjectWindow, OwnFrameHostAndHostInTurn) {
  // The handles are plain numbers that are only compared, so each result shows which object
  // answered.
  HWND a = reinterpret_cast<HWND>(0x1234), b = reinterpret_cast<HWND>(0x5678);
  FakeWindowed own;
  own.window = a;
  EXPECT_EQ(GetObjectWindow(static_cast<IWindow *>(&own)), a);

  FakeWindowed frame, viaFrame;
  frame.window = b;
  viaFrame.frameHost = &frame;
  EXPECT_EQ(GetObjectWindow(static_cast<IWindow *>(&viaFrame)), b);

  FakeWindowed hostWithWindow, hosted;
  hostWithWindow.window = a;
  hosted.host = &hostWithWindow;
  EXPECT_EQ(GetObjectWindow(static_cast<IWindow *>(&hosted)), a);

  FakeWindowed hostFrame, hostWithFrame, hostedDeep;
  hostFrame.window = b;
  hostWithFrame.frameHost = &hostFrame;
  // The longest path: hostedDeep has no window and no frame host, its host has no window either,
  // but that host's frame host has b.
  hostedDeep.host = &hostWithFrame;
  EXPECT_EQ(GetObjectWindow(static_cast<IWindow *>(&hostedDeep)), b);

  FakeWindowed nothing;
  EXPECT_EQ(GetObjectWindow(static_cast<IWindow *>(&nothing)), nullptr);
  EXPECT_EQ(GetObjectWindow(nullptr), nullptr);
  for (FakeWindowed *object : {&own, &frame, &viaFrame, &hostWithWindow, &hosted, &hostFrame, &hostWithFrame, &hostedDeep})
    EXPECT_EQ(object->refs, 1u);
}

}  // namespace

// ---- windows named by script values ---------------------------------------------------------------

#include <win32/oleinplace.h>

namespace {

// An object naming a window through IOleWindow and/or answering a member "HWND" with a value.
struct FakeScriptWindow : IDispatch, IOleWindow {
  HWND oleWindow = nullptr;  // IOleWindow answered only when set
  VARIANT member{};          // VT_EMPTY: no member "HWND"
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = static_cast<IDispatch *>(this);
    if (riid == IID_IOleWindow && oleWindow != nullptr) *ppv = static_cast<IOleWindow *>(this);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetWindow(HWND *out) override {
    *out = oleWindow;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    if (member.vt == VT_EMPTY || std::u16string(names[0]) != u"HWND") return DISP_E_UNKNOWNNAME;
    // The number is arbitrary, but Invoke must accept the same one.
    ids[0] = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override {
    if (id != 7 || !(flags & DISPATCH_PROPERTYGET) || (params && params->cArgs) || !result) return DISP_E_MEMBERNOTFOUND;
    // A copied object value takes a reference that the caller has to clear; the reference counts
    // checked at the end of the test cover this for self.
    return VariantCopy(result, &member);
  }
};

TEST_F(WindowFixture, ScriptValuesNameWindowsOnlyWhenTheyAreWindows) {
  const HWND gone = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7ffff123));
  VARIANT v;
  VariantInit(&v);

  v.vt = VT_I4;
  // Window handles have 32 significant bits even in 64-bit programs, so storing one in a LONG
  // loses nothing.
  v.lVal = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(top));
  EXPECT_EQ(VariantToWindow(&v), top);
  v.vt = VT_UI4;
  EXPECT_EQ(VariantToWindow(&v), top);
  v.vt = VT_I8;
  v.llVal = static_cast<LONGLONG>(reinterpret_cast<ULONG_PTR>(top));
  EXPECT_EQ(VariantToWindow(&v), top);
  v.vt = VT_UI8;
  EXPECT_EQ(VariantToWindow(&v), top);
  v.ullVal = reinterpret_cast<ULONG_PTR>(gone);
  EXPECT_EQ(VariantToWindow(&v), nullptr);  // a number that is no window
  v.vt = VT_R8;
  v.dblVal = 1.0;
  EXPECT_EQ(VariantToWindow(&v), nullptr);  // another type
  EXPECT_EQ(VariantToWindow(nullptr), nullptr);

  FakeScriptWindow ole;
  ole.oleWindow = top;
  v.vt = VT_UNKNOWN;
  // Both bases derive from IUnknown, so the cast has to name one of them.
  v.punkVal = static_cast<IDispatch *>(&ole);
  EXPECT_EQ(VariantToWindow(&v), top);
  v.vt = VT_DISPATCH;
  v.pdispVal = &ole;
  EXPECT_EQ(VariantToWindow(&v), top);

  FakeScriptWindow member;  // no IOleWindow: its "HWND" member is read
  member.member.vt = VT_I4;
  member.member.lVal = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(top));
  v.pdispVal = &member;
  EXPECT_EQ(VariantToWindow(&v), top);
  v.vt = VT_UNKNOWN;  // as a plain object only IOleWindow counts
  v.punkVal = static_cast<IDispatch *>(&member);
  EXPECT_EQ(VariantToWindow(&v), nullptr);

  FakeScriptWindow staleOle;  // IOleWindow names no window: the member is read instead
  staleOle.oleWindow = gone;
  staleOle.member.vt = VT_I4;
  staleOle.member.lVal = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(top));
  EXPECT_EQ(GetOleObjectWindow(static_cast<IDispatch *>(&staleOle)), nullptr);
  EXPECT_EQ(GetDispatchWindow(&staleOle), top);

  FakeScriptWindow self;  // a member answering an object is not followed
  self.member.vt = VT_DISPATCH;
  // The member answers its own object, so following it would never end.
  self.member.pdispVal = &self;
  EXPECT_EQ(GetDispatchWindow(&self), nullptr);
  self.member.vt = VT_EMPTY;

  FakeScriptWindow none;
  EXPECT_EQ(GetDispatchWindow(&none), nullptr);
  EXPECT_EQ(GetDispatchWindow(nullptr), nullptr);
  for (FakeScriptWindow *object : {&ole, &member, &staleOle, &self, &none}) EXPECT_EQ(object->refs, 1u);
}

TEST_F(WindowFixture, ArgumentWindowCountsFromTheFirstArgument) {
  HWND child = Child(top, u"EDIT", 0, 1);
  const HWND fallback = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x55));
  VARIANT args[2];  // stored last first: args[1] is argument 0
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_I4;
  args[1].lVal = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(top));
  args[0].vt = VT_I4;
  args[0].lVal = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(child));
  DISPPARAMS params{args, nullptr, 2, 0};
  EXPECT_EQ(ArgumentWindow(0, &params, fallback), top);
  // With two arguments, argument 1 is args[2 - 1 - 1], that is args[0], and argument 0 is args[1].
  EXPECT_EQ(ArgumentWindow(1, &params, fallback), child);
  EXPECT_EQ(ArgumentWindow(2, &params, fallback), fallback);  // fewer arguments
  args[0].vt = VT_BSTR;
  args[0].bstrVal = nullptr;
  // The fallback stands in only for an argument that is absent; one that is present but useless
  // gives null.
  EXPECT_EQ(ArgumentWindow(1, &params, fallback), nullptr);  // present but naming no window
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(ArgumentWindow(0, &none, fallback), fallback);
  EXPECT_EQ(ArgumentWindow(0, nullptr, fallback), fallback);
}

}  // namespace
