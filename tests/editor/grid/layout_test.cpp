// The segment grid's row layout: the layout worker's protocol (requests, batches, stale
// batches, the scroll range and the rows above the top), closing while the editor lock is
// held, and the row scrolls.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "grid/editview.h"
#include "objects/unk.h"

namespace gridlayouttest {

constexpr UINT kRows = 100;

// A document of kRows rows whose reads the test counts, row by row.
class CountingDocument final : public bUnk, public IEditDocument {
 public:
  explicit CountingDocument(UINT rows, UINT textLength = 4) : rows(rows), textLength(textLength) {}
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
  HRESULT GetSegmentCount(UINT *count) override { return *count = rows, S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row < kRows) ++reads[row];
    if (failing || row >= rows) return E_FAIL;
    segment->sourceText = Text(allocator);
    segment->sourceMarks = Zeros(allocator);
    segment->sourceLength = textLength;
    segment->targetText = Text(allocator);
    segment->targetMarks = Zeros(allocator);
    segment->targetLength = textLength;
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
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

  int Reads(UINT row) const { return reads[row].load(); }

  UINT rows;
  UINT textLength;  // "word " repeated
  bool failing = false;
  std::atomic<int> reads[kRows] = {};

 private:
  WCHAR *Text(IMalloc *allocator) {
    auto *text = static_cast<WCHAR *>(allocator->Alloc((textLength + 1) * sizeof(WCHAR)));
    if (!text) return nullptr;
    for (UINT i = 0; i < textLength; ++i) text[i] = u"word "[i % 5];
    text[textLength] = 0;
    return text;
  }
  DWORD *Zeros(IMalloc *allocator) {
    auto *marks = static_cast<DWORD *>(allocator->Alloc((textLength + 1) * sizeof(DWORD)));
    if (marks) std::fill(marks, marks + textLength + 1, 0u);
    return marks;
  }
};

// Polls (without asserting anything about time) until the condition holds; false when it
// never did.
bool Eventually(const std::function<bool()> &condition) {
  for (int i = 0; i < 4000; ++i) {
    if (condition()) return true;
    Sleep(5);
  }
  return condition();
}

void Pump() {
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A grid window of 400 x 300 (hidden) whose document the test attaches.
class LayoutWorker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  void SetUp() override {
    view = new iEditView;
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
  }
  void TearDown() override {
    if (view) {
      DestroyWindow(view->Window());
      view->Release();
    }
    DestroyWindow(parent);
    if (document) document->Release();
  }
  void Attach(CountingDocument *given) {
    document = given;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  }
  const iEditView::LAYOUT_COUNTS &Counts() { return view->LayoutCounts(); }
  // Waits until the worker has stored `applied` batches and has nothing left to take.
  bool Applied(UINT applied) {
    return Eventually([&] { return Counts().applied.load() >= applied; });
  }
  CRowTable Copy() {
    CRowTable copy;
    view->CopyRows(&copy);
    return copy;
  }
  // Rows measured in [first, end).
  UINT MeasuredIn(const CRowTable &table, UINT first, UINT end) {
    UINT n = 0;
    for (UINT row = first; row < end; ++row) n += table.IsMeasured(row) ? 1 : 0;
    return n;
  }

  iEditView *view = nullptr;
  HWND parent = nullptr;
  CountingDocument *document = nullptr;
};

TEST_F(LayoutWorker, WithoutADocumentTheWorkerIsNotStartedAndTheGutterIsOneCharacter) {
  EXPECT_FALSE(view->LayoutRunning());
  EXPECT_EQ(view->RowCount(), 0u);
  // The width of "X" in the window's font.
  HDC dc = GetDC(view->Window());
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  GetTextExtentPoint32W(dc, u"X", 1, &extent);
  SelectObject(dc, old);
  ReleaseDC(view->Window(), dc);
  EXPECT_EQ(view->GutterSize().cx, extent.cx);
}

TEST_F(LayoutWorker, ADocumentOfNoRowsStartsTheWorkerWithNoRangeAndAGutterOfEightDigits) {
  Attach(new CountingDocument(0));
  EXPECT_TRUE(view->LayoutRunning());
  UINT first = 1, end = 0;
  view->PendingRange(&first, &end);
  EXPECT_EQ(first, end) << "no range";
  // Eight of the widest digit of the view font.
  HDC dc = GetDC(view->Window());
  HFONT font = CreateFontIndirectW(&view->ViewFont());
  HGDIOBJ old = SelectObject(dc, font);
  int widest = 0;
  for (WCHAR digit = u'0'; digit <= u'9'; ++digit) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, &digit, 1, &extent);
    widest = std::max<int>(widest, extent.cx);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(view->Window(), dc);
  EXPECT_EQ(view->GutterSize().cx, 8 * widest);
}

TEST_F(LayoutWorker, ARequestInvalidatesItsRowsAndMeasuresTwentyMoreThatAreNotMeasuredYet) {
  Attach(new CountingDocument(kRows));
  // The window shows rows 0 to 5 at 50 pixels: they and 20 more are measured.
  ASSERT_TRUE(Applied(1));
  ASSERT_TRUE(Eventually([&] { return MeasuredIn(Copy(), 0, 26) == 26; }));
  EXPECT_EQ(MeasuredIn(Copy(), 26, kRows), 0u);
  const UINT applied = Counts().applied;
  const UINT taken = Counts().taken;
  {
    // While this thread holds the editor lock the worker can take the batch but not
    // measure it.
    CDocumentLock held;
    held.Open();
    held.Lock();
    view->RequestLayout(10, 15, nullptr);
    const CRowTable requested = Copy();
    EXPECT_EQ(MeasuredIn(requested, 10, 15), 0u) << "exactly the requested rows";
    EXPECT_EQ(MeasuredIn(requested, 0, 10), 10u);
    EXPECT_EQ(MeasuredIn(requested, 15, 26), 11u);
    ASSERT_TRUE(Eventually([&] { return Counts().taken.load() > taken; }));
    held.Unlock();
  }
  ASSERT_TRUE(Applied(applied + 1));
  const CRowTable after = Copy();
  EXPECT_EQ(MeasuredIn(after, 10, 35), 25u);
  EXPECT_EQ(MeasuredIn(after, 35, kRows), 0u);
  for (UINT row : {10u, 14u}) EXPECT_EQ(document->Reads(row), 2) << row;
  for (UINT row : {9u, 15u, 25u}) EXPECT_EQ(document->Reads(row), 1) << "measured already: " << row;
  for (UINT row : {26u, 34u}) EXPECT_EQ(document->Reads(row), 1) << row;
  EXPECT_EQ(document->Reads(35), 0);
  EXPECT_EQ(after.GetBottom(34), 35 * iEditView::kEstimatedRowHeight) << "short texts stay 50 high";
}

TEST_F(LayoutWorker, OfTwoRequestsBeforeTheWorkerWakesOnlyTheSecondIsMeasured) {
  Attach(new CountingDocument(kRows));
  ASSERT_TRUE(Applied(1));
  const UINT applied = Counts().applied;
  const UINT taken = Counts().taken;
  CDocumentLock held;
  held.Open();
  held.Lock();
  view->RequestLayout(30, 35, nullptr);
  ASSERT_TRUE(Eventually([&] { return Counts().taken.load() > taken; })) << "the worker is busy with 30 to 54";
  view->RequestLayout(60, 65, nullptr);
  view->RequestLayout(90, 95, nullptr);
  held.Unlock();
  ASSERT_TRUE(Applied(applied + 2));
  EXPECT_EQ(document->Reads(30), 1);
  EXPECT_EQ(document->Reads(60), 0) << "overwritten before it was taken";
  EXPECT_EQ(document->Reads(84), 0);
  EXPECT_EQ(document->Reads(90), 1);
  EXPECT_EQ(document->Reads(99), 1);
}

TEST_F(LayoutWorker, ABatchMeasuredBeforeTheRowsWereResetIsDroppedAndTheNewRowsAreMeasured) {
  Attach(new CountingDocument(kRows));
  ASSERT_TRUE(Applied(1));
  const UINT applied = Counts().applied;
  const UINT taken = Counts().taken;
  CDocumentLock held;
  held.Open();
  held.Lock();
  view->RequestLayout(50, 55, nullptr);
  ASSERT_TRUE(Eventually([&] { return Counts().taken.load() > taken; }));
  // The document changed: the rows are reset while the batch for 50 to 74 is in hand.
  view->InitRows();
  held.Unlock();
  ASSERT_TRUE(Eventually([&] { return Counts().dropped.load() >= 1; }));
  ASSERT_TRUE(Applied(applied + 1));
  const CRowTable after = Copy();
  EXPECT_EQ(MeasuredIn(after, 50, 75), 0u) << "the stale batch is not stored for the new rows";
  EXPECT_EQ(MeasuredIn(after, 0, 26), 26u) << "the new visible rows are measured";
}

TEST_F(LayoutWorker, BatchesGiveOneScrollRangeUpdateAndRowsAboveTheTopDoNotMoveTheRowsShown) {
  // Texts that wrap: every measured row is taller than 50.
  Attach(new CountingDocument(kRows, 300));
  ASSERT_TRUE(Applied(1));
  Pump();
  CRowTable table = Copy();
  ASSERT_GT(table.GetBottom(0), iEditView::kEstimatedRowHeight);
  // Show row 60 at the top; rows 40 to 59 above it are measured next.
  const int top60 = table.GetTop(60);
  SendMessageW(view->Window(), 0x401, 1, top60);
  ASSERT_EQ(view->OriginY(), -top60);
  const UINT updates = Counts().rangeUpdates;
  const UINT applied = Counts().applied;
  view->RequestLayout(40, 45, nullptr);
  ASSERT_TRUE(Applied(applied + 1));
  view->RequestLayout(80, 85, nullptr);
  ASSERT_TRUE(Applied(applied + 2));
  Pump();
  EXPECT_EQ(Counts().rangeUpdates.load(), updates + 1) << "one update for the queue";
  table = Copy();
  EXPECT_EQ(view->OriginY(), -table.GetTop(60)) << "row 60 stays at the top";
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS;
  ASSERT_TRUE(GetScrollInfo(view->Window(), SB_VERT, &info));
  EXPECT_EQ(info.nMax, table.GetBottom(kRows - 1));
  EXPECT_EQ(info.nPos, table.GetTop(60));
}

TEST_F(LayoutWorker, ClosingWhileThisThreadHoldsTheEditorLockDoesNotWaitForTheBatch) {
  Attach(new CountingDocument(kRows));
  ASSERT_TRUE(Applied(1));
  const UINT taken = Counts().taken;
  CDocumentLock held;
  held.Open();
  held.Lock();
  view->RequestLayout(40, 100, nullptr);
  ASSERT_TRUE(Eventually([&] { return Counts().taken.load() > taken; }));
  DestroyWindow(view->Window());
  view->Release();
  view = nullptr;
  held.Unlock();
  EXPECT_EQ(document->Reads(40), 0);
}

TEST_F(LayoutWorker, RowScrollsMoveByWholeRows) {
  Attach(new CountingDocument(kRows));
  ASSERT_TRUE(Applied(1));
  struct Case {
    const char *what;
    int position;  // scroll position (minus the y origin)
    bool line;
    bool up;
    int amount;
    int expected;
  } cases[] = {
      {"line down from the top: the next row to the top", 0, true, false, 1, 50},
      {"line down with the first row partly hidden: its rest", 20, true, false, 1, 30},
      {"line up with the first row partly hidden: its hidden top", 120, true, true, 1, 20},
      {"line up at a row's top: the row above", 100, true, true, 1, 50},
      {"line up at the top: nothing", 0, true, true, 1, 0},
      {"no amount: 50", 0, true, false, 0, 50},
      {"page down: the bottom of the row before the last one shown", 0, false, false, 300, 250},
      {"page up by 120: the top of the row 120 pixels above", 200, false, true, 120, 150},
      {"no page: the page", 0, false, false, 0, 0},
  };
  for (const Case &c : cases) {
    SendMessageW(view->Window(), 0x401, 1, c.position);
    const int pixels = c.line ? view->LineScroll(c.amount, c.up) : view->PageScroll(c.amount, c.up);
    EXPECT_EQ(pixels, c.expected) << c.what;
  }
}

}  // namespace gridlayouttest
