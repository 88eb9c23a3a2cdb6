// The segment grid's row layout: the layout worker's protocol (requests, batches, stale
// batches, the scroll range and the rows above the top), closing while the editor lock is
// held, and the row scrolls.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <win32/win32.h>
#include <win32/qvtest.h>
#include <interfaces/markup.h>

#include "grid/editview.h"
#include "user/golden.h"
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
    if (failing || row >= rows || int(row) == failingRow) return E_FAIL;
    if (row < texts.size()) {
      const auto &[source, target] = texts[row];
      segment->sourceText = Copy(allocator, source);
      segment->sourceMarks = Zeros(allocator, UINT(source.size()));
      segment->sourceLength = UINT(source.size());
      segment->targetText = Copy(allocator, target);
      segment->targetMarks = Zeros(allocator, UINT(target.size()));
      segment->targetLength = UINT(target.size());
      return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
    }
    segment->sourceText = Text(allocator);
    segment->sourceMarks = Zeros(allocator);
    segment->sourceLength = textLength;
    segment->targetText = Text(allocator);
    segment->targetMarks = Zeros(allocator);
    segment->targetLength = textLength;
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT row, IMalloc *, SEGMENT_INFO *info) override {
    if (!named) return E_NOTIMPL;
    info->fileName = const_cast<WCHAR *>(u"a.ttx");
    info->indexInFile = row;
    return S_OK;
  }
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
  // The source and target of the first rows, when given (the rest are "word " repeated).
  std::vector<std::pair<std::u16string, std::u16string>> texts;
  bool failing = false;
  bool named = false;  // rows name their file
  int failingRow = -1;
  std::atomic<int> reads[kRows] = {};

 private:
  WCHAR *Text(IMalloc *allocator) {
    auto *text = static_cast<WCHAR *>(allocator->Alloc((textLength + 1) * sizeof(WCHAR)));
    if (!text) return nullptr;
    for (UINT i = 0; i < textLength; ++i) text[i] = u"word "[i % 5];
    text[textLength] = 0;
    return text;
  }
  DWORD *Zeros(IMalloc *allocator) { return Zeros(allocator, textLength); }
  DWORD *Zeros(IMalloc *allocator, UINT length) {
    auto *marks = static_cast<DWORD *>(allocator->Alloc((length + 1) * sizeof(DWORD)));
    if (marks) std::fill(marks, marks + length + 1, 0u);
    return marks;
  }
  WCHAR *Copy(IMalloc *allocator, const std::u16string &from) {
    auto *text = static_cast<WCHAR *>(allocator->Alloc((from.size() + 1) * sizeof(WCHAR)));
    if (!text) return nullptr;
    std::copy(from.begin(), from.end(), text);
    text[from.size()] = 0;
    return text;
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
    // As the editor window delivers it: the event, then its after-event part.
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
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

// A paint sets the segment source's paint resources (the tag pictures' brush) for all its rows
// and lets go of the editor lock between two rows: a batch the worker measures there leaves
// them as the paint set them.
TEST_F(LayoutWorker, ABatchMeasuredBetweenTwoPaintedRowsLeavesThePaintsResources) {
  Attach(new CountingDocument(kRows));
  ASSERT_TRUE(Applied(1));
  const UINT applied = Counts().applied;
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  CDocumentLock held;
  held.Open();
  held.Lock();
  GRID_PAINT_RESOURCES resources;
  resources.line = brush;
  view->Source()->SetPaintResources(font, &resources);
  view->RequestLayout(10, 15, nullptr);
  held.Unlock();
  ASSERT_TRUE(Applied(applied + 1));
  held.Lock();
  EXPECT_EQ(view->Source()->PaintBrush(), brush) << "the rows painted after the batch keep their tag pictures";
  EXPECT_EQ(view->Source()->PaintResources(), &resources);
  view->Source()->SetPaintResources(nullptr, nullptr);
  held.Unlock();
  DeleteObject(brush);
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
  CDocumentLock held;
  held.Open();
  held.Lock();
  view->RequestLayout(50, 55, nullptr);
  // The worker may first take a batch it has no work for (a wake left from the first
  // request): the batch meant here is the one from row 50.
  ASSERT_TRUE(Eventually([&] { return Counts().lastFirst.load() == 50; }));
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
  EXPECT_EQ(info.nMax, table.GetBottom(kRows - 1) - 1) << "the rows' last pixel";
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

namespace gridlayouttest {

// A log that keeps its lines.
class LinesLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    lines.emplace_back(level, std::u16string(text, count > 0 ? size_t(count) : 0));
    return S_OK;
  }
  std::vector<std::pair<DWORD, std::u16string>> lines;
};

// A host answering only ILogFile.
class LogHost final : public bUnk, public IHostDepends {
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
    if (IsEqualGuid(riid, IID_ILogFile)) return log->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  ~LogHost() override { log->Release(); }
  LinesLog *log = new LinesLog;
};

// A findings list that notes which threads ask it for a segment's marks (it knows none).
class ThreadNotingMarks final : public bUnk, public IHostDepends, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IBilingualMarkupHost))
      *ppv = static_cast<IBilingualMarkupHost *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    return IsEqualGuid(riid, IID_IBilingualMarkupHost) ? QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return Note(); }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return Note(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Note() {
    ++asked;
    if (std::this_thread::get_id() != owner) ++askedElsewhere;
    return S_FALSE;
  }
  const std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> asked{0}, askedElsewhere{0};
};

// The findings list belongs to the interface thread: the layout worker measures rows without
// asking it (findings colour their ranges only), the paint asks it.
TEST_F(LayoutWorker, TheWorkerMeasuresWithoutAskingTheFindingsList) {
  auto *marks = new ThreadNotingMarks;
  view->SetHost(static_cast<IHostDepends *>(marks));
  auto *named = new CountingDocument(kRows);
  named->named = true;
  Attach(named);
  ASSERT_TRUE(Applied(1));
  ASSERT_TRUE(Eventually([&] { return MeasuredIn(Copy(), 0, 26) == 26; }));
  EXPECT_EQ(marks->askedElsewhere.load(), 0);
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  UpdateWindow(view->Window());
  EXPECT_GT(marks->asked.load(), 0) << "the paint shows the findings";
  EXPECT_EQ(marks->askedElsewhere.load(), 0);
  view->SetHost(nullptr);
  marks->Release();
}

TEST_F(LayoutWorker, ADocumentWhoseReadsAllFailPaintsAndWritesOneLogLine) {
  auto *host = new LogHost;
  view->SetHost(static_cast<IHostDepends *>(host));
  auto *failing = new CountingDocument(kRows);
  failing->failing = true;
  Attach(failing);
  ASSERT_TRUE(Eventually([&] { return failing->Reads(25) == 1; })) << "the visible rows and 20 more were read";
  // A paint of the rows shown: backgrounds only, nothing logged.
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  UpdateWindow(view->Window());
  EXPECT_GE(failing->Reads(1), 2) << "painted";
  ASSERT_EQ(host->log->lines.size(), 1u);
  EXPECT_EQ(host->log->lines[0].first, DWORD(kLogWarning));
  EXPECT_NE(host->log->lines[0].second.find(u"GetSegmentFull(0) - failed"), std::u16string::npos);
  view->SetHost(nullptr);
  host->Release();
}

}  // namespace gridlayouttest

namespace gridlayouttest {

void PutInt(iEditView *view, DISPID member, LONG value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&argument, &named, 1, 1};
  ASSERT_EQ(view->InvokeEx(member, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
}

class GridPaint : public LayoutWorker {};

// The paint's bands and lines at single pixels of rows of 50 pixels with short texts: the
// current row 0, rows 1 and 3 odd, row 2 even ([100, 150)).
TEST_F(GridPaint, BandsLinesAndColumnsFollowTheColoursAndWidths) {
  constexpr COLORREF kTable = 0xF0F0F0, kAlternate = 0xFFE0E0, kSelected = 0xC0FFC0;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  enum Expect { kIsTable, kIsAlternate, kIsSelected, kIsFace };
  struct Case {
    const char *what;
    UINT rows;
    bool alternateEqual;
    int rowLines, colLines, extraWidth;  // extraWidth -1: never set
    int edge, dx, y;                     // the pixel: column edge E<edge> + dx, y
    Expect expect;
  } cases[] = {
      {"an empty document paints the background only", 0, false, 1, 1, -1, 1, -1, 49, kIsTable},
      {"no alternate band when its colour is the table's", kRows, true, 1, 1, -1, 1, -3, 80, kIsTable},
      {"odd rows carry the alternate colour", kRows, false, 1, 1, -1, 1, -3, 180, kIsAlternate},
      {"even rows keep the table colour", kRows, false, 1, 1, -1, 1, -3, 130, kIsTable},
      {"the current row carries the selection colour", kRows, false, 1, 1, -1, 1, -3, 20, kIsSelected},
      {"RowLines 3: the last three pixels of a row are face", kRows, false, 3, 1, -1, 0, 10, 147, kIsFace},
      {"RowLines 3: above them the row's band", kRows, false, 3, 1, -1, 0, 10, 146, kIsTable},
      {"RowLines 0: no line under a row", kRows, false, 0, 0, -1, 0, 10, 149, kIsTable},
      {"ColLines 0: no line at a column's end", kRows, false, 0, 0, -1, 1, -1, 130, kIsTable},
      {"a vertical line lies inside the column it closes", kRows, false, 1, 1, -1, 1, -1, 130, kIsFace},
      {"and not in the next column", kRows, false, 1, 1, -1, 1, 0, 130, kIsTable},
      {"the extra column's line under its progress bar", kRows, false, 1, 1, -1, 3, -3, 124, kIsFace},
      {"ExtraWidth 0: the column vanishes, the target reaches the edge", kRows, false, 1, 1, 0, 3, -3, 124, kIsTable},
  };
  for (const Case &c : cases) {
    auto *grid = new iEditView;
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(grid->CreatePane(parent, &rect), S_OK);
    PutInt(grid, iEditView::kTableColor, LONG(kTable));
    PutInt(grid, iEditView::kTableAltColor, LONG(c.alternateEqual ? kTable : kAlternate));
    PutInt(grid, iEditView::kTableSelColor, LONG(kSelected));
    PutInt(grid, iEditView::kRowLines, c.rowLines);
    PutInt(grid, iEditView::kColLines, c.colLines);
    if (c.extraWidth >= 0) PutInt(grid, iEditView::kExtraWidth, c.extraWidth);
    auto *rows = new CountingDocument(c.rows);
    EDITEVENT_FILES files{static_cast<IEditDocument *>(rows), 0, nullptr};
    grid->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    grid->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);

    RECT client{};
    GetClientRect(grid->Window(), &client);
    int edges[4];
    grid->ColumnEdges(client.right, edges);
    HDC screen = GetDC(grid->Window());
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    grid->Paint(memory, client);
    const COLORREF pixel = GetPixel(memory, edges[c.edge] + c.dx, c.y) & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(grid->Window(), screen);
    switch (c.expect) {
      case kIsTable: EXPECT_EQ(pixel, kTable) << c.what; break;
      case kIsAlternate: EXPECT_EQ(pixel, kAlternate) << c.what; break;
      case kIsSelected: EXPECT_EQ(pixel, kSelected) << c.what; break;
      case kIsFace: EXPECT_EQ(pixel, face & 0xFFFFFF) << c.what; break;
    }
    DestroyWindow(grid->Window());
    grid->Release();
    rows->Release();
  }
}

// A row is 50 pixels high unless its taller text needs more; then the text's height + 10
// + RowLines.
TEST_F(GridPaint, ARowIsFiftyHighOrItsTextPlusTenAndTheRowLines) {
  auto *rows = new CountingDocument(2, 300);
  Attach(rows);
  RECT client{};
  GetClientRect(view->Window(), &client);
  int edges[4];
  view->ColumnEdges(client.right, edges);
  auto *allocator = new iMallocPool;
  HDC dc = GetDC(view->Window());
  CDocumentLock held;
  held.Open();
  held.Lock();
  const int none = view->CalcSegment(dc, 0, allocator, edges, 0);
  const int three = view->CalcSegment(dc, 0, allocator, edges, 3);
  rows->textLength = 4;
  const int shortRow = view->CalcSegment(dc, 1, allocator, edges, 3);
  held.Unlock();
  ReleaseDC(view->Window(), dc);
  allocator->Release();
  EXPECT_GT(none, iEditView::kEstimatedRowHeight);
  EXPECT_EQ(three, none + 3);
  EXPECT_EQ(shortRow, iEditView::kEstimatedRowHeight);
}

}  // namespace gridlayouttest

namespace gridlayouttest {

// Row 1 cannot be read: it keeps its band, its grid line and its extra column, without texts.
TEST_F(GridPaint, ARowThatCannotBeReadShowsItsBandLinesAndExtraColumnOnly) {
  PutInt(view, iEditView::kTableColor, 0xF4F4F4);
  PutInt(view, iEditView::kTableAltColor, 0xE8E8E8);
  PutInt(view, iEditView::kTableSelColor, 0xF0D8C0);
  auto *rows = new CountingDocument(4, 12);
  rows->failingRow = 1;
  Attach(rows);
  ASSERT_TRUE(Applied(1));
  Pump();
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  UpdateWindow(view->Window());
  usertest::ExpectMatchesGolden(view->Window(), "editor_grid_failed_row");
}

// Targets in the scripts the translations are written in, drawn with glyphs of their own (a
// Japanese target first), never as the boxes of characters the fonts lack.
TEST_F(GridPaint, TargetsInEveryScriptAreDrawn) {
  PutInt(view, iEditView::kTableColor, 0xFFFFFF);
  PutInt(view, iEditView::kTableAltColor, 0xFFFFFF);
  PutInt(view, iEditView::kTableSelColor, 0xFFFFFF);
  auto *rows = new CountingDocument(5);
  rows->texts = {{u"Show the text", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3092\u8868\u793A\u3057\u307E\u3059"},
                 {u"Text", u"\u4E2D\u6587\u6587\u672C\u663E\u793A"},
                 {u"Korean", u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8"},
                 {u"Thai", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
                 {u"Hindi", u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092A\u093E\u0920"}};
  Attach(rows);
  ASSERT_TRUE(Applied(1));
  Pump();
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  UpdateWindow(view->Window());
  usertest::ExpectMatchesGolden(view->Window(), "editor_grid_scripts");
}

}  // namespace gridlayouttest


namespace gridlayouttest {

// The header's titles: the module's "Source" and "Target" until the view holds its own
// titles (title 1 over the source from two titles on, title 2 over the target from three).
TEST_F(GridPaint, TheHeaderShowsSourceAndTargetUntilEnoughColumnTitlesAreHeld) {
  struct Case {
    std::vector<std::u16string> titles;
    std::u16string source, target;
  } cases[] = {
      {{}, u"Source", u"Target"},
      {{u"Ausgang"}, u"Source", u"Target"},
      {{u"all", u"English"}, u"English", u"Target"},
      {{u"all", u"English", u"German"}, u"English", u"German"},
  };
  for (const Case &c : cases) {
    view->SetColumnTitles(c.titles);
    EXPECT_EQ(view->HeaderTitle(1), c.source) << c.titles.size() << " titles";
    EXPECT_EQ(view->HeaderTitle(2), c.target) << c.titles.size() << " titles";
    EXPECT_EQ(view->HeaderTitle(3), u"") << "the extra column has no title";
  }
}

// The header and the gutter lie in the window's frame: the rows' area starts right of the
// gutter and below the header, 2 pixels in from the right and the bottom; a point in the
// frame is no client point.
TEST_F(GridPaint, TheHeaderAndTheGutterAreOutsideTheRowsArea) {
  Attach(new CountingDocument(kRows));
  const SIZE gutter = view->GutterSize();
  RECT window{}, client{};
  GetWindowRect(view->Window(), &window);
  GetClientRect(view->Window(), &client);
  POINT origin{0, 0};
  ClientToScreen(view->Window(), &origin);
  EXPECT_EQ(origin.x - window.left, gutter.cx + 18);
  EXPECT_EQ(origin.y - window.top, gutter.cy + 10);
  const bool bar = (GetWindowLongW(view->Window(), GWL_STYLE) & WS_VSCROLL) != 0;
  EXPECT_EQ(client.right, (window.right - window.left) - gutter.cx - 18 - 2 - (bar ? GetSystemMetrics(SM_CXVSCROLL) : 0));
  EXPECT_EQ(client.bottom, (window.bottom - window.top) - gutter.cy - 10 - 2);
  struct Case {
    const char *what;
    int x, y;  // window coordinates
    LRESULT hit;
  } cases[] = {
      {"the gutter", 10, 100, HTBORDER},
      {"the header", 100, 5, HTBORDER},
      {"the corner", 5, 5, HTBORDER},
      {"a row", int(gutter.cx) + 40, int(gutter.cy) + 40, HTCLIENT},
      {"the bottom border", 100, int(window.bottom - window.top) - 1, HTBORDER},
  };
  for (const Case &c : cases) {
    const LPARAM at = MAKELPARAM(window.left + c.x, window.top + c.y);
    EXPECT_EQ(SendMessageW(view->Window(), WM_NCHITTEST, 0, at), c.hit) << c.what;
  }
}

// The scroll bar drawn in the rows' area is the one the mouse uses: a click on its down
// arrow and a drag of its thumb scroll the rows.
TEST_F(GridPaint, TheDrawnScrollBarScrollsTheRowsByTheMouse) {
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  Attach(new CountingDocument(kRows));
  HWND grid = view->Window();
  ASSERT_TRUE(Eventually([&] {
    Pump();
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    return (GetWindowLongW(grid, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(grid, SB_VERT, &info) && info.nMax > 0;
  }));
  Pump();
  RECT window{};
  GetWindowRect(grid, &window);
  RECT area = window;
  view->ContentArea(&area);
  SCROLLBARINFO bar{sizeof bar, {}, 0, 0, 0, 0, {}};
  ASSERT_TRUE(GetScrollBarInfo(grid, OBJID_VSCROLL, &bar));
  EXPECT_EQ(bar.rcScrollBar.right, area.right);
  EXPECT_EQ(bar.rcScrollBar.top, area.top);
  EXPECT_EQ(bar.rcScrollBar.bottom, area.bottom);
  const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
  EXPECT_EQ(SendMessageW(grid, WM_NCHITTEST, 0, MAKELPARAM(x, (area.top + area.bottom) / 2)), HTVSCROLL);

  qvtest::ui::Click(x, bar.rcScrollBar.bottom - 3);  // the down arrow
  Pump();
  const int afterClick = GetScrollPos(grid, SB_VERT);
  EXPECT_GT(afterClick, 0);
  EXPECT_EQ(view->OriginY(), -afterClick);

  ASSERT_TRUE(GetScrollBarInfo(grid, OBJID_VSCROLL, &bar));
  const int thumb = bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
  qvtest::ui::Drag({x, thumb}, {x, (bar.rcScrollBar.top + bar.rcScrollBar.bottom) / 2}, 3);
  Pump();
  const int afterDrag = GetScrollPos(grid, SB_VERT);
  EXPECT_GT(afterDrag, afterClick + 1000) << "the thumb was dragged to the middle";
  EXPECT_EQ(view->OriginY(), -afterDrag);
  EXPECT_EQ(GetCapture(), nullptr);
}

// The frame draws the bar's thumb where the system tracks it: a short document's thumb is
// not drawn longer than the one the mouse grabs.
TEST_F(GridPaint, TheDrawnThumbIsTheTrackedThumb) {
  Attach(new CountingDocument(10));
  HWND grid = view->Window();
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return (GetWindowLongW(grid, GWL_STYLE) & WS_VSCROLL) != 0;
  }));
  Pump();
  RECT window{};
  GetWindowRect(grid, &window);
  SCROLLBARINFO bar{sizeof bar, {}, 0, 0, 0, 0, {}};
  ASSERT_TRUE(GetScrollBarInfo(grid, OBJID_VSCROLL, &bar));
  OffsetRect(&bar.rcScrollBar, -window.left, -window.top);
  OffsetRect(&window, -window.left, -window.top);
  HDC screen = GetDC(grid);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, window.right, window.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  IDrawFrame *frame = nullptr;
  ASSERT_EQ(view->BeginFramePaint(memory, &window, &frame), S_OK);
  view->DrawFrame(frame, window, memory);
  frame->EndDraw();
  frame->Release();
  const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  auto at = [&](int y) { return GetPixel(memory, x, bar.rcScrollBar.top + y) & 0xFFFFFF; };
  const COLORREF thumb = at((bar.xyThumbTop + bar.xyThumbBottom) / 2);
  const COLORREF below = at(bar.xyThumbBottom + 20);
  const COLORREF track = at(bar.rcScrollBar.bottom - bar.rcScrollBar.top - arrow - 3);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(grid, screen);
  EXPECT_EQ(below, track) << "the track below the tracked thumb";
  EXPECT_NE(thumb, track);
}

}  // namespace gridlayouttest

namespace gridlayouttest {

// A narrower window (as when the scroll bar comes) measures the rows shown again at the new
// width: their long texts need more lines.
TEST_F(LayoutWorker, ANewWidthMeasuresTheRowsShownAgain) {
  ShowWindow(parent, SW_SHOW);
  ShowWindow(view->Window(), SW_SHOW);
  auto *rows = new CountingDocument(kRows, 200);
  Attach(rows);
  ASSERT_TRUE(Eventually([&] { return Copy().IsMeasured(0); }));
  Pump();
  const int wide = Copy().GetBottom(0);
  SetWindowPos(view->Window(), nullptr, 0, 0, 250, 300, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_TRUE(Eventually([&] { return Copy().GetBottom(0) > wide; })) << "row 0 measured again at " << wide;
}

}  // namespace gridlayouttest
