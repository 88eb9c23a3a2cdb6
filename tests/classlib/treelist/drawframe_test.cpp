// The tree-list view drawn through the look: the frame-drawing calls it makes, with their
// parameters, for the header, sort marks, the selection, check boxes, scroll bars and borders.
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "treelist/fakedata.h"
#include "treelist/treelistview.h"

namespace {

using treelisttest::Column;
using treelisttest::FakeData;

// The meaning of kind and state depends on what: control kind and state for "control", nMax and
// the pressed part for "vbar", the two window styles for "frame".
struct Call {
  const char *what;
  UINT kind, state;
};

// Answers the look's questions with fixed values and records the drawing calls.
class RecordingFrame final : public IDrawFrame {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDrawFrame)) return E_NOINTERFACE;
    *ppv = static_cast<IDrawFrame *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives on the test's stack
  HRESULT Initialize() override { return S_OK; }
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override {
    // The DC is remembered only when the flag says the field is filled in. EndDraw clears it, so
    // drawingOn is non-null only within a drawing pass that has a DC.
    drawingOn = context && (context->flags & DRAWCTX_DC) ? context->dc : nullptr;
    return S_OK;
  }
  HRESULT EndDraw() override {
    drawingOn = nullptr;
    return S_OK;
  }
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override {
    // The key is read as a DWORD, and a missing one is recorded as 0.
    DWORD k = key ? *static_cast<const DWORD *>(key) : 0;
    metrics.push_back({kind, k});
    // Only this one glyph size is answered, with 14. Every other question fails, so the view has
    // to manage without the look's value.
    if (kind == DFM_GLYPHSIZE && k == 5 && size == 4) {
      *static_cast<int *>(out) = 14;
      return S_OK;
    }
    return E_NOTIMPL;
  }
  HRESULT GetFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int pressed) override {
    // The call is recorded even though it then reports E_NOTIMPL; the vertical bar below reports
    // success.
    calls.push_back({"hbar", 0, UINT(pressed)});
    return E_NOTIMPL;
  }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *info, int pressed) override {
    // A pressed value of -1 turns into UINT(-1) in the record, which is the form the test has to
    // look for.
    calls.push_back({"vbar", UINT(info ? info->nMax : -1), UINT(pressed)});
    return S_OK;
  }
  HRESULT DrawControl(const RECT *, UINT kind, UINT state) override {
    calls.push_back({"control", kind, state});
    return S_OK;
  }
  HRESULT GetFrameWidths(DWORD style, DWORD option, int *l, int *t, int *r, int *b) override {
    // The question is kept along with the fixed answer of 2 per side, so the test can check both
    // the styles passed in and the resulting client area.
    widths.push_back({style, option});
    *l = *t = *r = *b = 2;
    return S_OK;
  }
  HRESULT DrawNonClientFrame(NC_FRAME *frame) override {
    // One call leaves two records: the styles first, then whether the frame's DC is the one given
    // to BeginDraw. The second has kind 1 only if the call comes between BeginDraw and EndDraw on
    // that same DC.
    calls.push_back({"frame", frame ? frame->style : 0u, frame ? frame->exStyle : 0u});
    // The look draws on the DC of its drawing pass.
    calls.push_back({"frame on its DC", frame && drawingOn && drawingOn == frame->dc ? 1u : 0u, 0});
    return S_OK;
  }
  HRESULT FillRect(const RECT *, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT FillArea(int, int, int, int, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradient(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientVert(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStops(const RECT *, const int *, const COLORREF *, UINT, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStopsVert(const RECT *, const int *, const COLORREF *, UINT, BYTE) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  HRESULT SaturateColor(COLORREF, COLORREF *, int, int) override { return E_NOTIMPL; }
  HRESULT BlendColors(COLORREF a, COLORREF b, COLORREF *out, int percent) override {
    // The percentage is stored as a COLORREF so that the three arguments fit one vector and can be
    // compared at once.
    blends.push_back({a, b, COLORREF(percent)});
    *out = RGB(1, 2, 3);
    return S_OK;
  }

  // Kind and state must both match exactly, but the order and number of calls do not matter. The
  // names are compared by content, not by pointer.
  bool Has(const char *what, UINT kind, UINT state) const {
    for (const Call &c : calls)
      if (std::string(c.what) == what && c.kind == kind && c.state == state) return true;
    return false;
  }

  std::vector<Call> calls;
  HDC drawingOn = nullptr;
  std::vector<std::pair<DWORD, DWORD>> metrics, widths;
  std::vector<std::vector<COLORREF>> blends;
};

// A parent that offers the look besides its window.
class LookHost final : public IWindow {
 public:
  // The frame is only borrowed. The test declares it before the host, so it is destroyed after the
  // host's window.
  explicit LookHost(IDrawFrame *frame) : frame(frame) {
    window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 30, 30, 360, 200, nullptr, nullptr, nullptr,
                             nullptr);
  }
  ~LookHost() { DestroyWindow(window); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The look is handed out as a separate object, not as a base of the host. No reference is
    // added, since the frame's counts are constants.
    if (IsEqualGuid(riid, IID_IDrawFrame)) {
      *ppv = frame;
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow)) {
      *ppv = static_cast<IWindow *>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *r) override { return ::GetWindowRect(window, r) ? S_OK : E_FAIL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  IDrawFrame *frame;
  HWND window;
};

TEST(TreeListLook, DrawsThroughTheFrameDrawingCalls) {
  RecordingFrame frame;
  LookHost host(&frame);
  // Data and view are on the heap and counted, unlike the frame and the host, so the test has to
  // release both at its end.
  auto *data = new FakeData;
  data->columns = {Column{u"Tree", TLIF_TREE | TLIF_SORTUP}, Column{u"Both", TLIF_SORTUP | TLIF_SORTDOWN}};
  // Thirty items with parent -1, all at the top level, make the content higher than the 200-pixel
  // host, which brings up the vertical scroll bar.
  data->parents = std::vector<int>(30, -1);
  // The key is column, then item: the first two items get a box in the tree column, one checked
  // and one not.
  data->cellFlags[{0, 0}] = TLIF_TREE | TLIF_CHECKBOX | TLIF_CHECKED;
  data->cellFlags[{0, 1}] = TLIF_TREE | TLIF_CHECKBOX;
  data->defaultText = [](unsigned, unsigned) { return std::u16string(u"text"); };
  auto *view = new iTreeListView;
  view->SetData(data);
  ASSERT_EQ(view->Create(&host, nullptr), S_OK);
  // The look's single 14 serves as both width and height.
  EXPECT_EQ(view->CheckBoxSize().cx, 14);
  EXPECT_EQ(view->CheckBoxSize().cy, 14);
  unsigned item = 0;
  int column = 0;
  // Selection and focus come before the calls are cleared, because the band checked below is the
  // one of a selected row in a focused view.
  view->SetSelection(&column, &item, 1);
  SetFocus(view->Window());
  // Calls made while the view was created are dropped, so the checks see one full repaint only.
  // RDW_FRAME includes the border and scroll bars, and RDW_UPDATENOW finishes the painting before
  // the call returns.
  frame.calls.clear();
  RedrawWindow(view->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);

  EXPECT_TRUE(frame.Has("control", 101, 0));       // the header band
  EXPECT_TRUE(frame.Has("control", 101, 1));       // a header item
  EXPECT_TRUE(frame.Has("control", 101, 2));       // the upward sort mark of the first column
  EXPECT_FALSE(frame.Has("control", 101, 3));      // both flags: no mark at all
  EXPECT_TRUE(frame.Has("control", 102, 0x10000));  // the selection band of the focused view
  EXPECT_TRUE(frame.Has("control", 4, 0x400));     // the checked box
  EXPECT_TRUE(frame.Has("control", 4, 0));         // the unchecked one
  // The maximum of a scroll range is its last position, hence one less than the height: content of
  // 600 pixels would give 599. No part of the bar is pressed.
  EXPECT_TRUE(frame.Has("vbar", UINT(view->TotalHeight() - 1), UINT(-1)));
  // The border drawn by the look, no TLVS_BORDER: the client edge in the extended style, where
  // the frame widths took it (in the style the look draws no edge).
  EXPECT_TRUE(frame.Has("frame", 0, WS_EX_CLIENTEDGE));
  EXPECT_TRUE(frame.Has("frame on its DC", 1, 0));
  // The absence of a 0 record means that no frame call at all came outside its drawing pass or
  // with another DC.
  EXPECT_FALSE(frame.Has("frame on its DC", 0, 0));
  ASSERT_FALSE(frame.blends.empty());
  EXPECT_EQ(frame.blends[0], (std::vector<COLORREF>{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW), 66}));
  ASSERT_FALSE(frame.widths.empty());
  // The last question counts, as it belongs to the final window style: 0x200 equals
  // WS_EX_CLIENTEDGE, and the style already contains WS_VSCROLL.
  EXPECT_EQ(frame.widths.back().second, 0x200u);
  EXPECT_TRUE(frame.widths.back().first & WS_VSCROLL);
  RECT outer{}, client{};
  GetWindowRect(view->Window(), &outer);
  GetClientRect(view->Window(), &client);
  // The recorder answers 2 even with WS_VSCROLL in the style, so no width for the bar is expected
  // on top of 2 + 2.
  EXPECT_EQ((outer.right - outer.left) - client.right, 4);  // the look's borders of 2 on each side
  // The header lies outside the client area, so its height is missing from the client height in
  // addition to the borders.
  EXPECT_EQ((outer.bottom - outer.top) - client.bottom, 4 + view->HeaderHeight());
  // The view goes first, so its data is still there for as long as the view exists.
  view->Release();
  data->Release();
}

}  // namespace
