// The segment grid's appearance properties (weights, extra width, the two selection
// colours), row-selection mode, the scroll bar's lines and pages and the wheel by whole
// rows, the anchor held in the scroll range, and the focus service.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <win32/win32.h>

#include "grid/editview.h"
#include "objects/factory.h"
#include "look/drawdefault.h"
#include "objects/unk.h"

namespace gridscrolltest {

constexpr UINT kRows = 100;
// Expected scroll positions below are multiples of this height. They hold as long as the measured
// height of a row equals the estimate, which is why the document's texts are so short.
constexpr int kRow = iEditView::kEstimatedRowHeight;

// kRows rows whose source and target are "word" (short: every row stays 50 high).
class ShortRows final : public bUnk, public IEditDocument {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditDocument)) {
      *ppv = static_cast<IEditDocument *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Lock() override { return S_OK; }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetSegmentCount(UINT *count) override { return *count = kRows, S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  // The four blocks come from the caller's allocator. A row past the end fails before anything is
  // allocated; a failed allocation is reported after all four were tried, with the blocks that
  // succeeded still in the segment.
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row >= kRows) return E_FAIL;
    segment->sourceText = Text(allocator);
    segment->sourceMarks = Zeros(allocator);
    segment->sourceLength = 4;
    segment->targetText = Text(allocator);
    segment->targetMarks = Zeros(allocator);
    segment->targetLength = 4;
    return segment->sourceText && segment->targetText && segment->sourceMarks && segment->targetMarks
               ? S_OK
               : E_OUTOFMEMORY;
  }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT, IMalloc *, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

 private:
  // Five characters are the four letters and the terminating zero, which copy_n takes from the
  // literal along with them. A failed allocation is passed on as null for GetSegmentFull to
  // report.
  static WCHAR *Text(IMalloc *allocator) {
    auto *text = static_cast<WCHAR *>(allocator->Alloc(5 * sizeof(WCHAR)));
    if (text) std::copy_n(u"word", 5, text);
    return text;
  }
  // One mark for each of the four letters and one more for the end, all zero, so the text carries
  // no tags or styles of its own.
  static DWORD *Zeros(IMalloc *allocator) {
    auto *marks = static_cast<DWORD *>(allocator->Alloc(5 * sizeof(DWORD)));
    if (marks) std::fill_n(marks, 5, 0u);
    return marks;
  }
};

// A look whose display scale is 1.5, and the focus service; the host answers both.
class HalfAgainLook final : public iDrawFrameDefault {
 public:
  // The scale is given when the caller's buffer is exactly a double; a null buffer or another size
  // goes on to the default look, as does each other kind of metric.
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override {
    if (kind == DFM_ZOOM && out && size == sizeof(double)) {
      *static_cast<double *>(out) = 1.5;
      return S_OK;
    }
    return iDrawFrameDefault::GetFrameMetrics(kind, key, out, size);
  }
};

// Stands in for the editor around the grid: it hands out the look, the focus service and the
// broadcast service, and keeps what the grid tells the last two in the order it came. The recorded
// senders and panes are plain pointers without a reference, meant for comparing and not for
// calling.
class FocusHost final : public bUnk, public IHostDepends, public IEditFocus, public IEditorBroadcast {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The look is an object of its own, so its QueryInterface decides the answer and takes the
    // reference. The two services below are faces of this host and count on the host itself.
    if (IsEqualGuid(riid, IID_IDrawFrame)) return look->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IEditFocus)) {
      *ppv = static_cast<IEditFocus *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) {
      *ppv = static_cast<IEditorBroadcast *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT Broadcast(IUnknown *sender, UINT code, void *data) override {
    // Data is read as one 32-bit word and copied, so the record holds no pointer into the sender's
    // event. Null data is recorded as 0xFFFFFFFF, which keeps it apart from an event whose first
    // word is 0.
    events.push_back({sender, code, data ? *static_cast<const uint32_t *>(data) : 0xFFFFFFFFu});
    return S_OK;
  }
  struct EVENT {
    IUnknown *sender;
    UINT code;
    uint32_t word;
  };
  std::vector<EVENT> events;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT GotFocus(IUnknown *pane) override {
    calls.push_back({true, pane});
    return S_OK;
  }
  HRESULT LostFocus(IUnknown *pane) override {
    calls.push_back({false, pane});
    return S_OK;
  }
  // Gives back the reference the look was created with.
  ~FocusHost() override { look->Release(); }
  struct CALL {
    bool gained;
    IUnknown *pane;
  };
  std::vector<CALL> calls;
  HalfAgainLook *look = new HalfAgainLook;
};

// Polls 4000 times with 5 ms between, so it gives up after about 20 seconds, and looks once more
// after the last sleep. It dispatches no window messages while it waits: a condition that depends
// on a message posted to this thread would not come true here.
bool Eventually(const std::function<bool()> &condition) {
  for (int i = 0; i < 4000; ++i) {
    if (condition()) return true;
    Sleep(5);
  }
  return condition();
}

void Pump() {
  MSG message{};
  // The bound of 1000 messages keeps a window that goes on producing messages, such as repaints,
  // from holding the test for ever.
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A failed call is recorded but does not stop the test, because a function with a result cannot
// use ASSERT. The result then stays VT_EMPTY. Callers read lVal, so this suits the integer
// properties and frees nothing.
VARIANT Get(iEditView *view, DISPID id) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  EXPECT_EQ(view->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  return result;
}

void Put(iEditView *view, DISPID id, LONG value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = value;
  // IDispatch wants the new value of a property put as an argument named DISPID_PROPERTYPUT, hence
  // one argument and one name in the parameters.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&argument, &named, 1, 1};
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(view->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
}

// A hidden grid of 400 x 300 over ShortRows, its rows shown first measured and the scroll
// range set.
class GridScroll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  // Neither window is shown. No document is attached yet, so that a test can first set a host
  // whose look the layout should use.
  void SetUp() override {
    view = new iEditView;
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
  }
  void TearDown() override {
    if (view) {
      // The window goes first, while the view behind it still has the fixture's reference. The
      // document may be null, since some tests do not attach one.
      DestroyWindow(view->Window());
      view->Release();
    }
    DestroyWindow(parent);
    if (document) document->Release();
  }
  // Overwrites the document pointer without releasing it, so a test that attaches twice must
  // release the first document itself. The order of the waits matters: the rows are measured by a
  // worker, and only then does Pump let the window handle what was posted to it, after which the
  // scroll bar must be there.
  void Attach() {
    document = new ShortRows;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // As the editor window delivers it: the event, then its after-event part.
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    ASSERT_TRUE(Eventually([&] { return MeasuredShown() == Shown(); }));
    Pump();
    ASSERT_TRUE(GetWindowLongW(view->Window(), GWL_STYLE) & WS_VSCROLL);
  }
  int ClientHeight() {
    RECT client{};
    GetClientRect(view->Window(), &client);
    return client.bottom;
  }
  // The rows the client rectangle touches at the top position.
  UINT Shown() { return UINT(ClientHeight() + kRow - 1) / kRow; }
  // Counts in a copy of the row table, so the answer is a snapshot: the worker may measure further
  // rows as soon as it is taken. Shown rounds up, so with a client height of 280 and rows of 50 it
  // looks at (280 + 49) / 50 = 6 rows, the last one cut.
  UINT MeasuredShown() {
    CRowTable table;
    view->CopyRows(&table);
    UINT n = 0;
    for (UINT row = 0; row < Shown(); ++row) n += table.IsMeasured(row) ? 1 : 0;
    return n;
  }
  // Reads the thumb of the bar, not the view's own origin; the tests compare the two to see that
  // they move together.
  int Position() { return GetScrollPos(view->Window(), SB_VERT); }

  iEditView *view = nullptr;
  HWND parent = nullptr;
  ShortRows *document = nullptr;
};

// Each put from the state the previous one left: a weight or width that changes measures
// the rows shown again (they count as unmeasured until the worker has them), the same value
// again changes nothing.
TEST_F(GridScroll, WeightsAndTheExtraWidthRelayoutOnlyWhenTheyChange) {
  auto *host = new FocusHost;
  // The host is set before the document is attached, so the scale of 1.5 already holds for the
  // first layout.
  view->SetHost(static_cast<IHostDepends *>(host));
  Attach();
  struct Case {
    const char *what;
    DISPID member;
    LONG put, stored;
    bool relayout;
    bool extraSet;
  } cases[] = {
      {"SourceWidth at its weight", iEditView::kSourceWidth, 50, 50, false, false},
      {"SourceWidth 0 stores 1", iEditView::kSourceWidth, 0, 1, true, false},
      {"SourceWidth 1 again", iEditView::kSourceWidth, 1, 1, false, false},
      {"TargetWidth 0 stores 1", iEditView::kTargetWidth, 0, 1, true, false},
      {"ExtraWidth at its width at scale 1.5 stays scale-dependent", iEditView::kExtraWidth, 192, 192, false, false},
      {"ExtraWidth 90 is fixed pixels", iEditView::kExtraWidth, 90, 90, true, true},
      {"ExtraWidth 90 again", iEditView::kExtraWidth, 90, 90, false, true},
  };
  for (const Case &c : cases) {
    // The previous case may have left the rows unmeasured. Without this wait a case that expects
    // no new layout could find a count of 0 that is not its own doing.
    ASSERT_TRUE(Eventually([&] { return MeasuredShown() == Shown(); })) << c.what;
    {
      // The worker cannot measure while this thread holds the editor lock.
      CDocumentLock held;
      held.Open();
      held.Lock();
      Put(view, c.member, c.put);
      // Read while the lock is still held: once it is released the worker may measure the rows
      // again, and the 0 that shows a new layout would be missed.
      EXPECT_EQ(MeasuredShown(), c.relayout ? 0u : Shown()) << c.what;
      // The worker needs the lock to measure, so keeping it would make the next case's wait run
      // out.
      held.Unlock();
    }
    VARIANT value = Get(view, c.member);
    EXPECT_EQ(value.lVal, c.stored) << c.what;
    // The value alone cannot tell a fixed width from one that follows the scale, as 192 can be
    // either, so the flag is checked too.
    EXPECT_EQ(view->ExtraWidthIsSet(), c.extraSet) << c.what;
  }
  // The view lives until TearDown, so it must let go of the host before the test drops its
  // reference.
  view->SetHost(nullptr);
  host->Release();
}

// TableSelColor carries TableRowSelColor (value and set flag) while the two are equal.
TEST_F(GridScroll, TheRowSelectionColourFollowsTheSelectionColourWhileTheyAreEqual) {
  struct Case {
    const char *what;
    DISPID member;
    LONG put;
    COLORREF selection, rowSelection;
    DWORD rowSelectionSet;
  } cases[] = {
      {"equal: both change", iEditView::kTableSelColor, 0x123456, 0x123456, 0x123456, 1},
      {"the row colour apart", iEditView::kTableRowSelColor, 0x111111, 0x123456, 0x111111, 1},
      {"apart: the row colour stays", iEditView::kTableSelColor, 0x222222, 0x222222, 0x111111, 1},
      {"equal again", iEditView::kTableSelColor, 0x111111, 0x111111, 0x111111, 1},
      {"and both follow", iEditView::kTableSelColor, 0x333333, 0x333333, 0x333333, 1},
  };
  // Bit 0 of the flags tells that a colour was put. The first case sets it on the row colour
  // although the put names the other member.
  EXPECT_EQ(view->Color(iEditView::kTableRowSelColor).flags & 1, 0u) << "not set before a put";
  for (const Case &c : cases) {
    Put(view, c.member, c.put);
    EXPECT_EQ(view->Color(iEditView::kTableSelColor).value, c.selection) << c.what;
    EXPECT_EQ(view->Color(iEditView::kTableRowSelColor).value, c.rowSelection) << c.what;
    EXPECT_EQ(view->Color(iEditView::kTableRowSelColor).flags & 1, c.rowSelectionSet) << c.what;
  }
}

// Entering row mode selects the current row alone and leaves the cells; leaving selects the
// current row's whole target.
TEST_F(GridScroll, LeavingRowModeSelectsTheWholeTarget) {
  Attach();
  // The caret record is written directly, so that row mode is entered from a known row other than
  // the first.
  view->SelectionObject()->Caret().row = 3;
  Put(view, iEditView::kRowSelect, 1);
  EXPECT_EQ(Get(view, iEditView::kRowSelect).lVal, 1);
  EXPECT_EQ(view->FirstSelectedRow(), 3);
  EXPECT_EQ(view->CaretRecord().column, TEXTPOS_NOCOLUMN);
  // Row mode had left the caret without a column, so leaving it has to choose one. It takes the
  // target with the anchor at 0 and the caret at 4, the length of "word".
  Put(view, iEditView::kRowSelect, 0);
  const TEXT_POSITION &caret = view->CaretRecord();
  EXPECT_EQ(view->FirstSelectedRow(), -1) << "no row selected";
  EXPECT_EQ(caret.row, 3);
  EXPECT_EQ(caret.column, TEXTPOS_TARGET);
  EXPECT_EQ(caret.anchor, 0);
  EXPECT_EQ(caret.caret, 4) << "the whole target";
}

// The bar's lines and pages and the wheel move the rows by whole rows and the thumb stops
// where the last row meets the window's bottom.
TEST_F(GridScroll, AWheelNotchAndAPageClickMoveTheRows) {
  Attach();
  const int height = ClientHeight();
  // With a height that is a multiple of the row height no row would be cut, and the page cases
  // below would not show which way the division rounds.
  ASSERT_NE(height % kRow, 0) << "a row is cut at the bottom";
  const int total = int(kRows) * kRow;
  struct Case {
    const char *what;
    int from;  // scroll position before
    UINT message;
    WPARAM wParam;
    int expected;
  } cases[] = {
      {"a wheel notch down: three rows", 0, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 3 * kRow},
      {"a wheel notch up from row 4: three rows", 4 * kRow, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), kRow},
      {"a wheel notch down from a cut row: its rest, then two rows", 20, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)),
       3 * kRow},
      {"two notches at once: six rows", 0, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), 6 * kRow},
      {"a notch with Ctrl: a page", 0, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), (height - 1) / kRow * kRow},
      {"a wheel notch up at the top: nothing", 0, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0},
      {"the down arrow: the next row", 0, WM_VSCROLL, SB_LINEDOWN, kRow},
      {"the up arrow from a cut row: its hidden top", 120, WM_VSCROLL, SB_LINEUP, 2 * kRow},
      {"a page down: the row cut at the bottom comes to the top", 0, WM_VSCROLL, SB_PAGEDOWN,
       (height - 1) / kRow * kRow},
      {"a page up from row 20", 20 * kRow, WM_VSCROLL, SB_PAGEUP, 20 * kRow - (height + kRow - 1) / kRow * kRow},
      {"the bottom: the last row ends at the window's bottom", 0, WM_VSCROLL, SB_BOTTOM, total - height},
      {"a page down at the bottom stays there", total - height, WM_VSCROLL, SB_PAGEDOWN, total - height},
  };
  for (const Case &c : cases) {
    // This message puts the grid at the case's starting position, and the assertion after it makes
    // sure of that before the message under test is sent.
    SendMessageW(view->Window(), 0x401, 1, c.from);
    ASSERT_EQ(Position(), c.from) << c.what;
    SendMessageW(view->Window(), c.message, c.wParam, 0);
    EXPECT_EQ(Position(), c.expected) << c.what;
    // The origin is the position with its sign turned: rows scrolled up by 150 pixels start at
    // -150.
    EXPECT_EQ(view->OriginY(), -c.expected) << c.what;
  }
}

// The anchor's position is held in the scroll range; row -1 is the top.
TEST_F(GridScroll, TheAnchorIsHeldInTheScrollRange) {
  Attach();
  const int height = ClientHeight();
  const int total = int(kRows) * kRow;
  struct Case {
    const char *what;
    int row, offset, expected;
  } cases[] = {
      {"row 10 at the top", 10, 0, 10 * kRow},
      {"row 10 at 30 pixels", 10, 30, 10 * kRow - 30},
      {"the last row at the top is held at the end", int(kRows) - 1, 0, total - height},
      {"row -1: the top", -1, 0, 0},
  };
  for (const Case &c : cases) {
    view->KeepAnchor(c.row, c.offset, false);
    EXPECT_EQ(Position(), c.expected) << c.what;
    EXPECT_EQ(view->OriginY(), -c.expected) << c.what;
  }
}

// Rows attached anew start at the top, the bar's thumb with them.
TEST_F(GridScroll, AnotherDocumentStartsAtTheTop) {
  Attach();
  SendMessageW(view->Window(), 0x401, 1, 20 * kRow);
  ASSERT_EQ(Position(), 20 * kRow);
  // Attach overwrites the pointer, so the first document's reference is given back here.
  document->Release();
  document = nullptr;
  Attach();
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(view->OriginY(), 0);
}

// A new tag mode measures the rows shown again and tells the panes (event 102, no
// replacements made); the mode the view has already changes nothing.
TEST_F(GridScroll, ANewTagModeRelayoutsAndTellsThePanesTheSameModeDoesNothing) {
  // The host listens from before the attaching and its events are not cleared, so the counts in
  // the cases are running totals. The 0 of the first case therefore also says that attaching the
  // document broadcast nothing.
  auto *host = new FocusHost;
  view->SetHost(static_cast<IHostDepends *>(host));
  Attach();
  IEditorEvents *events = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IEditorEvents, reinterpret_cast<void **>(&events)), S_OK);
  struct Case {
    const char *what;
    LONG mode;
    bool relayout;
    size_t events;
  } cases[] = {
      {"the mode it has", 0, false, 0},
      {"mode 1", 1, true, 1},
      {"mode 1 again", 1, false, 1},
      {"back to 0", 0, true, 2},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(Eventually([&] { return MeasuredShown() == Shown(); })) << c.what;
    {
      // The lock keeps the worker from measuring between the put and the count, as in the test of
      // the weights.
      CDocumentLock held;
      held.Open();
      held.Lock();
      Put(view, iEditView::kTagMode, c.mode);
      EXPECT_EQ(MeasuredShown(), c.relayout ? 0u : Shown()) << c.what;
      held.Unlock();
    }
    EXPECT_EQ(Get(view, iEditView::kTagMode).lVal, c.mode) << c.what;
    ASSERT_EQ(host->events.size(), c.events) << c.what;
  }
  for (const auto &event : host->events) {
    EXPECT_EQ(event.code, UINT(EDITEVENT_ROWSCHANGED));
    // The sender is compared by address, so it has to be the IEditorEvents face that was asked for
    // above and not another face of the same view.
    EXPECT_EQ(event.sender, static_cast<IUnknown *>(events));
    EXPECT_EQ(event.word, 0u);
  }
  events->Release();
  view->SetHost(nullptr);
  host->Release();
}

// The focus service hears of the focus coming and going, with the view's window part.
TEST_F(GridScroll, TheFocusServiceHearsOfTheFocus) {
  auto *host = new FocusHost;
  view->SetHost(static_cast<IHostDepends *>(host));
  // The window is hidden, so the focus messages are sent to it directly. SendMessage returns after
  // they are handled, and both calls are on record when the checks run.
  SendMessageW(view->Window(), WM_SETFOCUS, 0, 0);
  SendMessageW(view->Window(), WM_KILLFOCUS, 0, 0);
  IWindow *part = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&part)), S_OK);
  ASSERT_EQ(host->calls.size(), 2u);
  EXPECT_TRUE(host->calls[0].gained);
  EXPECT_FALSE(host->calls[1].gained);
  for (const auto &call : host->calls) EXPECT_EQ(call.pane, static_cast<IUnknown *>(part));
  part->Release();
  view->SetHost(nullptr);
  host->Release();
}

}  // namespace gridscrolltest
