// A shown segment grid over a small document of known texts, with a host that records the
// caret events the grid sends and answers as the check's findings list: the fixture of the
// hit test, mouse and navigation tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "grid/editview.h"
#include "objects/unk.h"

namespace gridposition {

struct ROW {
  std::u16string source, target;
};

// Rows of the given texts; one row may refuse its reads. FindSegment finds index i of
// "a.ttx" at row i.
class TextDocument final : public bUnk, public IEditDocument {
 public:
  explicit TextDocument(std::vector<ROW> given) : rows(std::move(given)) {}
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
  HRESULT GetSegmentCount(UINT *count) override { return *count = UINT(rows.size()), S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row >= rows.size() || int(row) == failingRow) return E_FAIL;
    segment->sourceText = Copy(allocator, rows[row].source, &segment->sourceMarks);
    segment->sourceLength = UINT(rows[row].source.size());
    segment->targetText = Copy(allocator, rows[row].target, &segment->targetMarks);
    segment->targetLength = UINT(rows[row].target.size());
    if (segment->targetMarks && int(row) == tagRow && tagPosition >= 0 && UINT(tagPosition) < segment->targetLength) {
      // Tags take their places from the style numbers (all 0 here).
      segment->targetMarks[tagPosition] = 0x80000;
      segment->targetStyles = static_cast<DWORD *>(allocator->Alloc((segment->targetLength + 2) * sizeof(DWORD)));
      if (!segment->targetStyles) return E_OUTOFMEMORY;
      std::fill(segment->targetStyles, segment->targetStyles + segment->targetLength + 2, 0u);
    }
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT, IMalloc *, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *file, UINT index, UINT *row) override {
    if (!file || std::u16string(file) != u"a.ttx" || index >= rows.size()) return E_FAIL;
    *row = index;
    return S_OK;
  }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

  std::vector<ROW> rows;
  int failingRow = -1;
  int tagRow = -1, tagPosition = -1;  // a tag character in one target

 private:
  static WCHAR *Copy(IMalloc *allocator, const std::u16string &text, DWORD **marks) {
    auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
    *marks = static_cast<DWORD *>(allocator->Alloc((text.size() + 1) * sizeof(DWORD)));
    if (!block || !*marks) return nullptr;
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    std::fill(*marks, *marks + text.size() + 1, 0u);
    return block;
  }
};

// The host: records every caret event; answers as the findings list when asked to (a
// finding located at [start, end) or not located); runs a hook when the grid asks it for a
// service.
class PositionHost final : public bUnk, public IHostDepends, public IEditorBroadcast, public IBilingualMarkupHost {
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
    if (onQuery) onQuery(riid);
    void *face = nullptr;
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) face = static_cast<IEditorBroadcast *>(this);
    if (IsEqualGuid(riid, IID_IBilingualMarkupHost) && findings) face = static_cast<IBilingualMarkupHost *>(this);
    if (!face) return E_NOINTERFACE;
    *ppv = face;
    AddRef();
    return S_OK;
  }
  HRESULT Broadcast(IUnknown *, UINT code, void *data) override {
    if (code == iEditView::kCaretEvent && data) events.push_back(*static_cast<GRID_CARET_EVENT *>(data));
    return S_OK;
  }
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_INVALIDARG; }
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override {
    if (!key || !info) return E_POINTER;
    if (!located) return E_INVALIDARG;
    info->flags = MARKUP_RANGE;
    info->start = start;
    info->end = end;
    return S_OK;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }

  std::vector<GRID_CARET_EVENT> events;
  std::function<void(REFIID)> onQuery;
  bool findings = false;
  bool located = false;
  int start = 0, end = 0;
};

// A command state that keeps what it was told.
class StateRecord final : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    return S_OK;
  }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL) override { return S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  int enabled = -1;
};

inline void Pump() {
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Row i's texts: "alpha beta gamma" and "delta epsilon zeta".
inline std::vector<ROW> PlainRows(UINT count) {
  return std::vector<ROW>(count, ROW{u"alpha beta gamma", u"delta epsilon zeta"});
}

// A shown grid of 400 x 300 over the document the test attaches, with the recording host.
class GridPosition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  void SetUp() override {
    view = new iEditView;
    host = new PositionHost;
    view->SetHost(static_cast<IHostDepends *>(host));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
    ShowWindow(view->Window(), SW_SHOWNOACTIVATE);
    // Clicks of one test count as one sequence however slowly the test runs.
    view->Clicks().doubleClickTime = 3600000;
  }
  void TearDown() override {
    if (view) {
      DestroyWindow(view->Window());
      view->SetHost(nullptr);
      view->Release();
    }
    DestroyWindow(parent);
    if (document) document->Release();
    host->Release();
  }
  void Attach(TextDocument *given) {
    if (document) document->Release();
    document = given;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // As the editor window delivers it: the event, then its after-event part.
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    Pump();
  }
  TEXT_POSITION &Caret() { return view->SelectionObject()->Caret(); }
  void SetCaret(int row, uint32_t column, int anchor, int caret) {
    TEXT_POSITION &c = Caret();
    c.row = row;
    c.column = column;
    c.anchor = anchor;
    c.caret = caret;
  }
  // The caret's x at character k of a cell, as the grid places it (the caret record is
  // left as it was).
  int CaretX(int row, uint32_t column, int k) {
    const TEXT_POSITION saved = Caret();
    SetCaret(row, column, k, k);
    view->ShowCaret(1, 1);
    POINT p{-1, -1};
    GetCaretPos(&p);
    Caret() = saved;
    return p.x;
  }
  // A point inside character k of a cell, in its first quarter (client coordinates).
  POINT CharacterPoint(int row, uint32_t column, int k) {
    const int x0 = CaretX(row, column, k), x1 = CaretX(row, column, k + 1);
    RECT cell{};
    view->GetCellRect(nullptr, int(column) + 1, row, &cell, true);
    return POINT{x0 + std::max(1, (x1 - x0) / 4), cell.top + 6};
  }
  // A point in a column slot of a row, clear of its text.
  POINT SlotPoint(int slot, int row) {
    RECT cell{};
    view->GetCellRect(nullptr, slot, row, &cell, false);
    return POINT{(cell.left + cell.right) / 2, cell.top + 8};
  }
  void Click(POINT p, DWORD keys = 0) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    SendMessageW(view->Window(), WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessageW(view->Window(), WM_LBUTTONUP, keys, at);
  }

  iEditView *view = nullptr;
  PositionHost *host = nullptr;
  HWND parent = nullptr;
  TextDocument *document = nullptr;
};

}  // namespace gridposition
