// The editor's main window in-process: the broadcaster over its panes, the pane base (its
// interfaces, its commands and a control's CmdUI), the scroll pane's rectangles and window
// procedure, Undo/Redo/Save through the window's keys and command states, the save
// question when closing, CanOpen over the real filters, a finding or a picked comment
// selecting its row, the user's word book's marks and suggestions, and the clipboard's
// plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/clipboard.h>
#include <win32/heap.h>
#include <win32/listview.h>
#include <win32/nls.h>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "document/document.h"
#include "interfaces/drawframe.h"
#include "fakes.h"
#include "interfaces/comments.h"
#include <interfaces/errorlist.h>
#include "interfaces/objectcaps.h"
#include <interfaces/errorlist.h>
#include <functional>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include "objects/alloc.h"
#include "win32/wstring.h"
#include <win32/oleinplace.h>
#include "helpers.h"
#include "mainwnd/cliptext.h"
#include "texts.h"
#include "grid/editview.h"
#include "mainwnd/mainwnd.h"
#include "mainwnd/searchpanes.h"
#include "user/golden.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "objects/factory.h"
#include "windows/dlg.h"
#include "windows/wnd.h"
#include "gdi/surface_dc.h"
#include "image/dib.h"
#include <interfaces/learning.h>

using namespace edtest;

namespace {
namespace fs = std::filesystem;

// A pane that records the events it hears and answers OnEvent as told.
class RecordingPane final : public bEditorPane {
 public:
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override {
    heard.push_back(code);
    if (code == 119 && data) selectedRow = static_cast<const int32_t *>(data)[1];
    if (code == EDITEVENT_FILESLOADED && data) loadedFiles = static_cast<const EDITEVENT_FILES *>(data)->count;
    if (code == iEditView::kCaretEvent && data) caretEvents.push_back(*static_cast<const GRID_CARET_EVENT *>(data));
    if (onEvent) onEvent();
    if (code == 117) return bEditorPane::OnEvent(sender, code, data);
    return answer;
  }
  HRESULT OnAfterEvent(IUnknown *, UINT code, void *) override {
    after.push_back(code);
    return S_OK;
  }
  bool Heard(UINT code) const { return std::find(heard.begin(), heard.end(), code) != heard.end(); }
  HRESULT answer = S_OK;
  std::function<void()> onEvent;
  std::vector<UINT> heard, after;
  int32_t selectedRow = -1;
  uint64_t loadedFiles = 0;
  std::vector<GRID_CARET_EVENT> caretEvents;
};

// An undo action that counts its executions and fails while told.
class CountingItem final : public bUnk, public IUndoItem {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IUndoItem)) {
      *ppv = static_cast<IUndoItem *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Execute(IUnknown *target) override {
    if (fail) return E_FAIL;
    ++runs;
    sawBroadcast = false;
    IEditorBroadcast *broadcast = nullptr;
    if (target && SUCCEEDED(target->QueryInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast)))) {
      sawBroadcast = true;
      broadcast->Release();
    }
    return S_OK;
  }
  int runs = 0;
  bool fail = false, sawBroadcast = false;
};

// A command state that notes what it was told.
class NotedState final : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Enable(BOOL on) override { return enabled = on ? 1 : 0, S_OK; }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL on) override { return checked = on ? 1 : 0, S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  int enabled = -1;
  int checked = -1;
};

// The core's edit host: the project's import files by index, and through its host chain
// the error list's file selection (path, checked).
class ProjectFiles final : public bUnk, public IQVEditHost, public IHostDepends, public IFileFilter {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IQVEditHost)) {
      *ppv = static_cast<IQVEditHost *>(this);
      AddRef();
      return S_OK;
    }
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
    if (!IsEqualGuid(riid, IID_IFileFilter)) return E_NOINTERFACE;
    *ppv = static_cast<IFileFilter *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetFileCount(ULONG *count) override {
    *count = static_cast<ULONG>(selection.size());
    return S_OK;
  }
  HRESULT GetFileName(ULONG index, IMalloc *malloc, WCHAR **name, ULONG *length) override {
    if (index >= selection.size()) return FILEFILTER_INVALID_INDEX;
    const std::u16string &path = selection[index].first;
    *name = static_cast<WCHAR *>(malloc->Alloc((path.size() + 1) * sizeof(WCHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::copy(path.begin(), path.end(), *name);
    (*name)[path.size()] = 0;
    *length = static_cast<ULONG>(path.size());
    return S_OK;
  }
  HRESULT GetFileChecked(ULONG index, DWORD, ULONG *checked) override {
    if (index >= selection.size()) return FILEFILTER_INVALID_INDEX;
    *checked = selection[index].second;
    return S_OK;
  }
  std::vector<std::pair<std::u16string, ULONG>> selection;
  HRESULT GetImportFile(LONG index, WCHAR *buffer, ULONG *length) override {
    if (index < 0 || static_cast<size_t>(index) >= files.size()) return E_FAIL;
    const std::u16string &name = files[static_cast<size_t>(index)];
    if (name.size() + 1 > *length) return E_FAIL;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<ULONG>(name.size());
    return S_OK;
  }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  std::vector<std::u16string> files;
};

std::string FileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The core's side: a host whose profile names this build's binaries folder, and the
// project's files; the editor's application object connected to it.
class EditorWindowFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bWnd::UnregisterWindowClass();
    ApplyEditorWindowSettings();
    bWnd::RegisterWindowClass(GetModuleInstance());
  }
  static void TearDownTestSuite() {
    bWnd::UnregisterWindowClass();
    bDlg::SetModelessCloseDestroys(false);
  }
  void SetUp() override {
    std::string bin = QV_BIN_DIR;
    profile->paths[u"Binaries64"] = std::u16string(bin.begin(), bin.end()) + u"/";
    host->Offer(IID_IProfileW, profile);
    host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(project));
    app = new CEditorApp;
    app->SetHost(static_cast<IHostDepends *>(host));
    window = app->Window();
  }
  void TearDown() override {
    app->SetHost(nullptr);
    app->Release();
    host->Release();
    project->Release();
    profile->Release();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  // A copy of the sample's TTX file in a fresh folder, named as the project's one file.
  fs::path SampleFile(const std::string &folderName) {
    fs::path folder = qvtest::FreshFolder(folderName);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "examples" / "demo" / "quickstart.html.ttx",
                  folder / "quickstart.html.ttx");
    project->files = {(folder / "quickstart.html.ttx").u16string()};
    return folder / "quickstart.html.ttx";
  }
  // One edit of row 0's target.
  void EditFirstTarget() {
    std::u16string text = u"Schnellstart korrigiert";
    std::vector<DWORD> marks(text.size() + 1, 0);
    SEGMENT_FULL edit{};
    edit.targetText = text.data();
    edit.targetMarks = marks.data();
    edit.targetLength = static_cast<uint32_t>(text.size());
    ASSERT_EQ(window->Document()->SetSegmentFull(0, &edit), S_OK);
    ASSERT_GT(window->Document()->EditCount(), 0);
  }

  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  FakeHost *host = new FakeHost;
  ProjectFiles *project = new ProjectFiles;
  CEditorApp *app = nullptr;
  CEditorWindow *window = nullptr;
};

// ---- the broadcaster ----

TEST(EditorBroadcast, OnAfterEventGoesOnlyToPanesWhoseOnEventAnsweredSOk) {
  struct Case {
    HRESULT answer;
    bool after;
  } cases[] = {{S_OK, true}, {S_FALSE, false}, {E_INVALIDARG, false}, {1, false}};
  CEditorPanes panes;
  std::vector<RecordingPane *> made;
  UINT slot = 1;
  for (const Case &c : cases) {
    auto *pane = new RecordingPane;
    pane->answer = c.answer;
    ASSERT_EQ(panes.Add(slot++, static_cast<IWindow *>(pane)), S_OK);
    made.push_back(pane);
  }
  uint32_t word = 0;
  EXPECT_EQ(panes.Broadcast(nullptr, EDITEVENT_TEXTCHANGED, &word), S_OK);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i]->heard, std::vector<UINT>{EDITEVENT_TEXTCHANGED}) << i;
    EXPECT_EQ(made[i]->after.size(), cases[i].after ? 1u : 0u) << i;
  }
  panes.Clear();
  for (RecordingPane *pane : made) pane->Release();
}

TEST(EditorBroadcast, APaneTakenOutDuringABroadcastIsNotCalledAgainNorUsedAfterItsRelease) {
  CEditorPanes panes;
  auto *first = new RecordingPane, *second = new RecordingPane;
  ASSERT_EQ(panes.Add(1, static_cast<IWindow *>(first)), S_OK);
  ASSERT_EQ(panes.Add(2, static_cast<IWindow *>(second)), S_OK);
  // The list holds the only references: the first pane closes itself and the second one.
  first->onEvent = [&] {
    panes.Remove(1);
    panes.Remove(2);
  };
  bool secondGone = false;
  second->onEvent = [&] { secondGone = true; };
  first->Release();
  second->Release();
  EXPECT_EQ(panes.Broadcast(nullptr, EDITEVENT_REFRESH, nullptr), S_OK);
  EXPECT_FALSE(secondGone) << "the second pane left the list before its turn";
  EXPECT_EQ(panes.Count(), 0u);
}

TEST(EditorBroadcast, ThePaneBaseStoresTheDisplayModeOfEvent117AndRefusesOtherCodes) {
  auto *pane = new bEditorPane;
  int mode[1] = {3};
  EXPECT_EQ(pane->OnEvent(nullptr, 117, mode), 1);
  EXPECT_EQ(pane->DisplayMode(), 3);
  EXPECT_EQ(pane->OnEvent(nullptr, EDITEVENT_REFRESH, nullptr), E_INVALIDARG);
  IUnknown *face = nullptr;
  for (const IID *iid : {&IID_IWindow, &IID_IEditorPane, &IID_IEditorEvents, &IID_IHostDepends}) {
    ASSERT_EQ(pane->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    face->Release();
  }
  pane->Release();
}

// The pane base is a script object and names its pane's class.
TEST(EditorBroadcast, ThePaneBaseAnswersIPersistWithThePanesClassAndIsAScriptObject) {
  static const CLSID kPaneClass = {0x186063BF, 0x732F, 0xFF23, {0xC0, 0xA0, 0x34, 0x1A, 0x8C, 0xE3, 0x38, 0xF9}};
  auto *pane = new bEditorPane(&kPaneClass), *plain = new bEditorPane;
  IUnknown *identity = nullptr, *face = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
  for (const IID *iid : {&IID_IWindow, &IID_IEditorEvents, &IID_IPersist, &IID_IDispatch, &IID_IDispatchEx}) {
    ASSERT_EQ(pane->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    IUnknown *back = nullptr;
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back, identity) << "one object";
    back->Release();
    face->Release();
  }
  identity->Release();
  IPersist *persist = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, kPaneClass));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  persist->Release();
  ASSERT_EQ(plain->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  EXPECT_EQ(persist->GetClassID(&clsid), E_NOTIMPL) << "a pane without a class of its own";
  persist->Release();
  // The script object's built-in members.
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  BSTR name = SysAllocString(u"toString");
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(script->GetDispID(name, 0, &id), S_OK);
  EXPECT_EQ(id, 2);
  SysFreeString(name);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(script->InvokeEx(id, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  VariantClear(&result);
  name = SysAllocString(u"Caption");
  EXPECT_EQ(script->GetDispID(name, 0, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(name);
  script->Release();
  plain->Release();
  pane->Release();
}

TEST(EditorScrollPane, ScrollBarRectanglesWithOneAndBothBars) {
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  const RECT w{10, 20, 210, 120};
  struct Case {
    DWORD style;
    int bar;
    bool shown;
    RECT rect;
  } cases[] = {
      {WS_HSCROLL, 0, true, {10, 120 - cy, 210, 120}},
      {WS_HSCROLL, 1, false, {}},
      {WS_VSCROLL, 1, true, {210 - cx, 20, 210, 120}},
      {WS_VSCROLL, 0, false, {}},
      {WS_HSCROLL | WS_VSCROLL, 0, true, {10, 120 - cy, 210 - cx, 120}},
      {WS_HSCROLL | WS_VSCROLL, 1, true, {210 - cx, 20, 210, 120 - cy}},
  };
  for (const Case &c : cases) {
    RECT r{1, 1, 1, 1};
    EXPECT_EQ(ScrollBarRect(w, c.style, c.bar, &r), c.shown) << c.style << " " << c.bar;
    EXPECT_TRUE(r.left == c.rect.left && r.top == c.rect.top && r.right == c.rect.right && r.bottom == c.rect.bottom)
        << c.style << " bar " << c.bar << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(EditorScrollPane, TheScrollStateAndTheFrameRecordFollowTheWindowsBars) {
  HWND window = CreateWindowExW(0, u"Static", u"pane", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 10, 10, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 42, 0};
  SetScrollInfo(window, SB_VERT, &set, FALSE);
  CScrollPane::SCROLL_STATE state;
  CScrollPane::GetScrollState(window, WS_VSCROLL, &state);
  EXPECT_EQ(state.bars, static_cast<DWORD>(WS_VSCROLL)) << "the caller's mask";
  EXPECT_EQ(state.vertical.nMax, 99);
  EXPECT_EQ(state.vertical.nPos, 42);
  EXPECT_EQ(state.horizontal.cbSize, 0u);
  CScrollPane::GetScrollState(window, WS_VSCROLL | WS_HSCROLL, &state);
  EXPECT_EQ(state.bars, static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL));

  NC_FRAME record{};
  CScrollPane::BuildFrameRecord(window, CScrollPane::kFrameWantsVertical, &record);
  EXPECT_EQ(record.size, sizeof(NC_FRAME));
  EXPECT_EQ(record.window.right, 300);
  EXPECT_EQ(record.window.bottom, 200);
  EXPECT_EQ(record.vert.nPos, 42);
  CScrollPane::BuildFrameRecord(window, 0, &record);
  EXPECT_EQ(record.vert.nPos, 0) << "the bar's state only when asked";

  RECT client{};
  GetClientRect(window, &client);
  POINT inside{client.right / 2, client.bottom / 2}, onVertical{client.right + 2, client.bottom / 2},
      onHorizontal{client.right / 2, client.bottom + 2};
  for (POINT *p : {&inside, &onVertical, &onHorizontal}) ClientToScreen(window, p);
  EXPECT_EQ(CScrollPane::HitTestBars(window, inside), HTNOWHERE);
  EXPECT_EQ(CScrollPane::HitTestBars(window, onVertical), HTVSCROLL);
  EXPECT_EQ(CScrollPane::HitTestBars(window, onHorizontal), HTHSCROLL);
  DestroyWindow(window);
}

// A pane's window part that notes its scroll hooks.
class ScrollingPane final : public CScrollPane {
 public:
  void OnScrollContents(int dx, int dy) override {
    CScrollPane::OnScrollContents(dx, dy);
    moves.push_back(dy);
  }
  void OnUpdateScrollState() override {
    CScrollPane::OnUpdateScrollState();
    ++updates;
  }
  std::vector<int> moves;
  int updates = 0;
};

// A look that notes the frame records it is asked to draw.
class NotingLook final : public bUnk, public IDrawFrame {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BeginDraw(const DRAW_CONTEXT *) override { return E_NOTIMPL; }
  HRESULT EndDraw() override { return E_NOTIMPL; }
  HRESULT GetFrameMetrics(DWORD, const void *, void *, DWORD) override { return E_NOTIMPL; }
  HRESULT GetFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawControl(const RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT GetFrameWidths(DWORD, DWORD, int *, int *, int *, int *) override { return E_NOTIMPL; }
  HRESULT DrawNonClientFrame(NC_FRAME *frame) override {
    frames.push_back(*frame);
    return answer;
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
  HRESULT BlendColors(COLORREF, COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  std::vector<NC_FRAME> frames;
  HRESULT answer = S_OK;
};

int VerticalPosition(HWND window) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, SB_VERT, &info);
  return info.nPos;
}

// The window part's procedure: the scroll messages move the vertical bar and call the
// hooks, a bar's hit test and the look's frame come before the message maps, a mouse
// activation takes the focus.
TEST_F(EditorWindowFixture, TheScrollPanesProcedureScrollsHitTestsAndDrawsItsFrameThroughTheLook) {
  ScrollingPane pane;
  ASSERT_TRUE(pane.Create(WS_OVERLAPPEDWINDOW | WS_VSCROLL, nullptr, 0, u"pane", 10, 10, 300, 200, 0, nullptr));
  HWND window = pane.GetHwnd();
  SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 32, 40, 0};
  SetScrollInfo(window, SB_VERT, &set, FALSE);
  struct Case {
    WPARAM code;
    int position;  // after the message
  } cases[] = {
      {SB_LINEDOWN, 41}, {SB_LINEUP, 40}, {SB_PAGEDOWN, 68}, {SB_PAGEDOWN, 68} /* the last page */,
      {SB_PAGEUP, 36},   {MAKEWPARAM(SB_THUMBPOSITION, 50), 50}, {SB_TOP, 0}, {SB_BOTTOM, 68},
  };
  for (const Case &c : cases) {
    const int before = VerticalPosition(window);
    pane.moves.clear();
    EXPECT_EQ(SendMessageW(window, WM_VSCROLL, c.code, 0), 0);
    EXPECT_EQ(VerticalPosition(window), c.position) << "code " << LOWORD(c.code);
    if (c.position == before)
      EXPECT_TRUE(pane.moves.empty());
    else
      EXPECT_EQ(pane.moves, std::vector<int>{before - c.position}) << "the contents follow the bar";
  }
  // One wheel notch up: two lines of a 32-unit page.
  pane.moves.clear();
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(VerticalPosition(window), 66);
  EXPECT_EQ(pane.moves, std::vector<int>{2});
  EXPECT_GT(pane.updates, 0);

  RECT client{};
  GetClientRect(window, &client);
  POINT onBar{client.right + 2, client.bottom / 2};
  ClientToScreen(window, &onBar);
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(onBar.x, onBar.y)), HTVSCROLL);

  auto *look = new NotingLook;
  pane.SetLook(look);
  SendMessageW(window, WM_NCPAINT, 1, 0);
  ASSERT_EQ(look->frames.size(), 1u) << "the look draws the frame";
  EXPECT_EQ(look->frames[0].flags, CScrollPane::kFrameWantsVertical);
  EXPECT_EQ(look->frames[0].hwnd, window);
  EXPECT_NE(look->frames[0].dc, nullptr);
  EXPECT_EQ(look->frames[0].vert.nPos, 66);
  EXPECT_EQ(look->frames[0].window.right, 300);

  HWND other = CreateWindowExW(0, u"Static", u"other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  SetFocus(other);
  SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(GetFocus(), window);
  DestroyWindow(other);
  DestroyWindow(window);
  pane.SetLook(nullptr);
  look->Release();
}

// A pane with a command handler: command 7 is disabled, checked and renamed; the state is
// kept past the call.
class CommandPane final : public bEditorPane, public ICommandStateHandler2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ICommandStateHandler2)) {
      *ppv = static_cast<ICommandStateHandler2 *>(this);
      AddRef();
      return S_OK;
    }
    return bEditorPane::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bEditorPane)
  HRESULT HandleCommand(UINT command, ICommandState2 *state) override {
    if (command != 7) return E_NOTIMPL;
    if (!state) return ++runs, S_OK;
    state->Enable(FALSE);
    state->SetCheck(TRUE);
    state->SetText(u"Mark all");
    if (kept) kept->Release();
    kept = state;
    kept->AddRef();
    return S_OK;
  }
  ~CommandPane() override {
    if (kept) kept->Release();
  }
  ICommandState2 *kept = nullptr;
  int runs = 0;
};

// A control's state query reaches the pane's command handler as an ICommandState2 over the
// control's CmdUI; a state kept past the query no longer reaches the record.
TEST(EditorPaneCommands, AControlsCmdUIIsWrappedAsTheHandlersCommandState) {
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
  HWND box = CreateWindowExW(0, u"Button", u"Mark", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 4, 4, 120, 20, owner,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  auto *pane = new CommandPane;
  {
    CmdUI ui(CMDUI_CONTROL, box, owner, CMDUI_WRITE);
    ui.id = 7;
    ASSERT_EQ(pane->RouteCmdUI(&ui), S_OK);
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    WCHAR text[32] = {};
    GetWindowTextW(box, text, 32);
    EXPECT_EQ(std::u16string(text), u"Mark all");
    EXPECT_TRUE(ui.result & CMDUI_HANDLED);
    CmdUI other(CMDUI_CONTROL, box, owner, CMDUI_WRITE);
    other.id = 8;
    EXPECT_EQ(pane->RouteCmdUI(&other), E_NOTIMPL) << "a command the handler does not know";
  }
  ASSERT_NE(pane->kept, nullptr);
  EXPECT_EQ(pane->kept->Enable(TRUE), E_UNEXPECTED) << "the record is gone";
  EXPECT_EQ(pane->RouteCmdUI(nullptr), E_POINTER);
  EXPECT_EQ(pane->RouteCommand(7, nullptr), S_OK);
  EXPECT_EQ(pane->runs, 1);
  pane->Release();
  auto *plain = new bEditorPane;
  CmdUI ui(CMDUI_CONTROL, box, owner, CMDUI_WRITE);
  ui.id = 7;
  EXPECT_EQ(plain->RouteCmdUI(&ui), E_NOTIMPL) << "a pane without a handler";
  plain->Release();
  DestroyWindow(owner);
}

// ---- commands of the window ----

TEST_F(EditorWindowFixture, UndoWithAnEmptyStackIsDisabledAndAFailedItemLeavesTheRedoBranch) {
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  auto *state = new NotedState;
  ASSERT_EQ(window->HandleCommand(kCmdUndo, state), S_OK);
  EXPECT_EQ(state->enabled, 0) << "nothing to undo";
  ASSERT_EQ(window->HandleCommand(kCmdSave, state), S_OK);
  EXPECT_EQ(state->enabled, 0) << "nothing to save";
  // Docked, the main program's frame asks the same through IFrameClient.
  IFrameClient *client = nullptr;
  ASSERT_EQ(window->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  state->enabled = -1;
  EXPECT_EQ(client->GetCommandState(nullptr, kCmdRedo, state), S_OK);
  EXPECT_EQ(state->enabled, 0);
  EXPECT_EQ(client->GetCommandState(nullptr, 12345, state), E_NOTIMPL) << "not a command of the editor";
  EXPECT_EQ(client->QueryClose(), S_OK) << "nothing to ask about";
  client->Release();

  SetFocus(frame);
  qvtest::ui::Press('Z', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(window->UndoStack()->Count(), 0u);

  auto *item = new CountingItem;
  IUndo *undo = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IUndo, reinterpret_cast<void **>(&undo)), S_OK);
  ASSERT_EQ(undo->Do(item), S_OK);
  EXPECT_TRUE(item->sawBroadcast) << "the stack's context is the window's broadcaster";
  ASSERT_EQ(window->HandleCommand(kCmdUndo, state), S_OK);
  EXPECT_EQ(state->enabled, 1);
  qvtest::ui::Press('Z', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(item->runs, 2) << "Ctrl+Z undid it";
  EXPECT_EQ(undo->CanRedo(), S_OK);

  auto *failing = new CountingItem;
  failing->fail = true;
  EXPECT_EQ(undo->Do(failing), E_FAIL);
  EXPECT_EQ(undo->CanRedo(), S_OK) << "the failed item took nothing away";
  qvtest::ui::Press('Y', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(item->runs, 3) << "Ctrl+Y redid the first item";
  EXPECT_EQ(undo->CanRedo(), S_FALSE);
  undo->Release();
  failing->Release();
  item->Release();
  state->Release();
}

TEST_F(EditorWindowFixture, CanOpenScoresTheSamplesTtxFileAndNotAPicture) {
  fs::path ttx = SampleFile("editor-window-canopen");
  fs::path png = ttx.parent_path() / "picture.png";
  std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  EXPECT_NE(app->CanOpen(ttx.u16string().c_str()), 0);
  EXPECT_EQ(app->CanOpen(png.u16string().c_str()), 0);

  // The same through the member the core calls.
  IDispatch *dispatch = static_cast<IDispatch *>(static_cast<bTableDispatch *>(app));
  VARIANT argument, result;
  VariantInit(&result);
  argument.vt = VT_BSTR;
  std::u16string path = ttx.u16string();
  argument.bstrVal = SysAllocString(path.c_str());
  DISPPARAMS params{&argument, nullptr, 1, 0};
  ASSERT_EQ(CallDispatchMember(dispatch, u"CanOpen", &params, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_NE(result.lVal, 0);
  VariantClear(&argument);
  VariantClear(&result);
}

TEST_F(EditorWindowFixture, ClosingWithUnsavedEditsAsksToSaveDiscardOrCancel) {
  struct Case {
    int answer;
    HRESULT close;
    bool saved;
  } cases[] = {{IDCANCEL, static_cast<HRESULT>(0x8004000CL), false}, {IDNO, S_OK, false}, {IDYES, S_OK, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case with a window and document of its own.
    app->SetHost(nullptr);
    app->Release();
    app = new CEditorApp;
    app->SetHost(static_cast<IHostDepends *>(host));
    window = app->Window();
    fs::path file = SampleFile("editor-window-close");
    const std::string original = FileBytes(file);
    ASSERT_NE(window->CreateFrame(nullptr), nullptr);
    ASSERT_TRUE(window->LoadProjectFiles());
    EditFirstTarget();
    qvtest::ui::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(app->Close(OLECLOSE_PROMPTSAVE), c.close);
    EXPECT_EQ(window->Frame() != nullptr, FAILED(c.close)) << "a refused close keeps the window";
    EXPECT_EQ(FileBytes(file) != original, c.saved);
    EXPECT_EQ(fs::exists(file.parent_path() / "backup.quickstart.html.ttx"), c.saved);
    // A close that went through leaves nothing of the old document, a refused one keeps it.
    EXPECT_EQ(window->Document()->FileCount(), FAILED(c.close) ? 1u : 0u);
    EXPECT_EQ(window->Document()->EditCount() > 0, FAILED(c.close));
  }
}

TEST_F(EditorWindowFixture, CtrlSSavesEveryFileWithEditsAfterItsBackup) {
  fs::path file = SampleFile("editor-window-save");
  const std::string original = FileBytes(file);
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  EditFirstTarget();
  SetFocus(frame);
  qvtest::ui::Press('S', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(window->Document()->EditCount(), 0);
  EXPECT_NE(FileBytes(file), original);
  ASSERT_TRUE(fs::exists(file.parent_path() / "backup.quickstart.html.ttx"));
  EXPECT_EQ(app->Close(OLECLOSE_PROMPTSAVE), S_OK) << "nothing left to ask about";
}

// The texts of the message boxes that come up while the hook watches this thread.
std::vector<std::u16string> &ShownBoxTexts() {
  static std::vector<std::u16string> texts;
  return texts;
}
BOOL CALLBACK CollectStaticText(HWND child, LPARAM) {
  WCHAR name[16] = {}, text[512] = {};
  if (GetClassNameW(child, name, 16) && std::u16string(name) == u"Static" && GetWindowTextW(child, text, 512) > 0)
    ShownBoxTexts().push_back(text);
  return TRUE;
}
LRESULT CALLBACK WatchBoxes(int code, WPARAM w, LPARAM l) {
  WCHAR name[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameW(reinterpret_cast<HWND>(w), name, 16) && std::u16string(name) == u"#32770")
    EnumChildWindows(reinterpret_cast<HWND>(w), CollectStaticText, 0);
  return CallNextHookEx(nullptr, code, w, l);
}

// A save that cannot write the file (its backup folder's name is taken by a file) tells the
// user, keeps the edits counted and the file as it was; asked on closing, the failed save
// keeps the window.
TEST_F(EditorWindowFixture, AFailedSaveIsToldToTheUserAndKeepsTheEditsAndTheWindow) {
  // The texts of the module's string table, as the loaded module binds them (the module
  // stays loaded: the texts are read from it until the process ends).
  HMODULE module = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(module, nullptr);
  EditorTexts().Bind(module);
  fs::path file = SampleFile("editor-window-save-fails");
  const std::string original = FileBytes(file);
  std::ofstream(file.parent_path() / "backup.quickstart.html.ttx") << "in the way";
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  EditFirstTarget();
  ShownBoxTexts().clear();
  HHOOK hook = SetWindowsHookExW(WH_CBT, WatchBoxes, nullptr, GetCurrentThreadId());
  SetFocus(frame);
  qvtest::ui::Press('S', false, true);
  qvtest::ui::Pump();
  EXPECT_GT(window->Document()->EditCount(), 0);
  EXPECT_EQ(FileBytes(file), original);
  const std::u16string told = EditorText(IDS_SAVE_FAILED);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(std::count(ShownBoxTexts().begin(), ShownBoxTexts().end(), told), 1) << "Ctrl+S";
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(app->Close(OLECLOSE_PROMPTSAVE), static_cast<HRESULT>(0x8004000CL));
  EXPECT_TRUE(IsWindow(frame)) << "the failed save keeps the window";
  EXPECT_EQ(std::count(ShownBoxTexts().begin(), ShownBoxTexts().end(), told), 2) << "on closing";
  UnhookWindowsHookEx(hook);
  EXPECT_GT(window->Document()->EditCount(), 0);
  EXPECT_EQ(FileBytes(file), original);
  EditorTexts().ResetLanguage();
}

// ---- a finding opened in the editor ----

TEST_F(EditorWindowFixture, AFindingLoadsTheProjectsFilesAndSelectsItsRowInThePanes) {
  fs::path file = SampleFile("editor-window-finding");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  auto *pane = new RecordingPane;
  ASSERT_EQ(window->SetPane(kEditorGridPane, static_cast<IWindow *>(pane)), S_OK);
  HWND paneWindow = nullptr;
  EXPECT_EQ(pane->GetWindow(&paneWindow), S_OK) << "made in the frame's slot";
  EXPECT_EQ(GetParent(paneWindow), window->Frame());

  IBilingualMarkupSite *site = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site)), S_OK);
  std::u16string path = file.u16string();
  MARKUP_KEY key{path.c_str(), 2, 0};
  ASSERT_EQ(site->ShowFinding(&key), S_OK);
  EXPECT_EQ(window->Document()->FileCount(), 1u);
  EXPECT_TRUE(pane->Heard(EDITEVENT_FILESLOADED));
  EXPECT_EQ(pane->loadedFiles, 1u);
  EXPECT_TRUE(pane->Heard(EDITEVENT_PROJECTINFO));
  ASSERT_TRUE(pane->Heard(119));
  UINT row = 99;
  ASSERT_EQ(window->Document()->FindSegment(path.c_str(), 2, &row), S_OK);
  EXPECT_EQ(pane->selectedRow, static_cast<int32_t>(row));
  EXPECT_FALSE(window->StatusText().empty()) << "the load's status text";

  // A second finding of the same file selects without loading again.
  pane->heard.clear();
  key.segment = 0;
  ASSERT_EQ(site->ShowFinding(&key), S_OK);
  EXPECT_FALSE(pane->Heard(EDITEVENT_FILESLOADED));
  EXPECT_EQ(pane->selectedRow, 0);
  site->Release();
  window->SetPane(kEditorGridPane, nullptr);
  pane->Release();
}

// The segment grid is the window's pane 10100: after the sample's file loads it shows one
// row per segment at the estimated height, its script object answers, and its first rows
// (the first segment's source and target texts), once measured, equal the golden capture.
TEST_F(EditorWindowFixture, TheGridShowsTheSamplesSegmentsAsPane10100) {
  SampleFile("editor-window-grid");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  ASSERT_TRUE(window->LoadProjectFiles());
  auto *grid = static_cast<iEditView *>(script);
  UINT count = 0;
  ASSERT_EQ(window->Document()->GetSegmentCount(&count), S_OK);
  ASSERT_GT(count, 1u);
  EXPECT_EQ(grid->RowCount(), count);
  {
    // Rows start at the estimated height; the layout worker may have measured the first
    // ones already.
    CRowTable start;
    grid->CopyRows(&start);
    if (!start.IsMeasured(0)) {
      EXPECT_EQ(start.GetBottom(0), iEditView::kEstimatedRowHeight);
    }
  }
  EXPECT_TRUE(GetWindowLongW(grid->Window(), GWL_STYLE) & WS_VISIBLE) << "shown in its slot";

  struct Member {
    const char16_t *name;
    VARTYPE type;
    LONG value;  // integers only
  } members[] = {{u"FontFace", VT_BSTR, 0}, {u"ExtraWidth", VT_I4, 128}, {u"TagMode", VT_I4, 0},
                 {u"RowSelect", VT_I4, 0}};
  for (const Member &m : members) {
    BSTR name = SysAllocString(m.name);
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(script->GetDispID(name, fdexNameCaseSensitive, &id), S_OK);
    SysFreeString(name);
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    ASSERT_EQ(script->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, m.type);
    if (m.type == VT_I4) {
      EXPECT_EQ(result.lVal, m.value);
    } else {
      EXPECT_GT(SysStringLen(result.bstrVal), 0u);
    }
    VariantClear(&result);
  }
  script->Release();

  ShowWindow(window->Frame(), SW_SHOW);
  UpdateWindow(window->Frame());
  // The layout worker measures the rows shown and twenty more; the capture shows them at
  // their measured heights.
  auto laidOut = [&] {
    UINT first = 0, end = 0;
    grid->PendingRange(&first, &end);
    CRowTable rows;
    grid->CopyRows(&rows);
    if (first >= end || !rows.ClampRange(&first, &end)) return false;
    for (UINT row = first; row < end; ++row)
      if (!rows.IsMeasured(row)) return false;
    return true;
  };
  for (int i = 0; i < 4000 && !laidOut(); ++i) Sleep(5);
  EXPECT_TRUE(laidOut());
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
  UpdateWindow(window->Frame());
  usertest::ExpectMatchesGolden(grid->Window(), "editor_grid_rows");
}

// A TTX file of `units` segments, written at once: short sentences, every fifth one longer,
// every third one with a bold stretch between two tags.
void WriteGeneratedTtx(const fs::path &file, int units) {
  std::u16string text =
      u"<?xml version='1.0'?>\n<TRADOStag Version=\"2.0\"><FrontMatter>"
      u"<ToolSettings CreationDate=\"20261201T101500Z\" CreationTool=\"Quorvix test\" CreationToolVersion=\"1.0\"/>"
      u"<UserSettings DataType=\"HTML\" O-Encoding=\"UTF-8\" SettingsName=\"HTML\" SettingsPath=\"\" "
      u"SourceLanguage=\"EN-US\" TargetLanguage=\"DE-DE\" TargetDefaultFont=\"\" SourceDocumentPath=\"big.html\" "
      u"SettingsRelativePath=\"\" PlugInInfo=\"\"/></FrontMatter><Body><Raw>\n";
  const std::u16string longer = u" and the next sentences run on until the cell has to wrap them onto more lines";
  for (int k = 0; k < units; ++k) {
    std::u16string number;
    for (int n = k; ; n /= 10) {
      number.insert(number.begin(), char16_t(u'0' + n % 10));
      if (n < 10) break;
    }
    std::u16string styled = k % 3 == 0 ? u"<df Bold=\"on\"><ut Type=\"start\" RightEdge=\"angle\" DisplayText=\"b\">&lt;b&gt;</ut>"
                                        u"bold</df><ut Type=\"end\" LeftEdge=\"angle\" DisplayText=\"b\">&lt;/b&gt;</ut>"
                                      : u"plain";
    const std::u16string tail = k % 5 == 0 ? longer : u"";
    text += u"<Tu Origin=\"manual\" MatchPercent=\"0\"><Tuv Lang=\"EN-US\">Segment " + number + u" " + styled + tail +
            u".</Tuv><Tuv Lang=\"DE-DE\">Segment " + number + u" " + styled + tail + u".</Tuv></Tu>\n";
  }
  text += u"</Raw></Body></TRADOStag>\n";
  std::ofstream out(file, std::ios::binary);
  out.put(char(0xFF)).put(char(0xFE));
  for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
}

// Whether the grid's pending range (the rows shown and 20 more) is measured.
bool LaidOut(iEditView *grid) {
  UINT first = 0, end = 0;
  grid->PendingRange(&first, &end);
  CRowTable rows;
  grid->CopyRows(&rows);
  if (first >= end || !rows.ClampRange(&first, &end)) return false;
  for (UINT row = first; row < end; ++row)
    if (!rows.IsMeasured(row)) return false;
  return true;
}

void WaitLaidOut(iEditView *grid) {
  for (int i = 0; i < 4000 && !LaidOut(grid); ++i) Sleep(5);
  EXPECT_TRUE(LaidOut(grid));
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
}

// A document of 20,000 segments: the first paint has every row at 50 pixels, the rows shown
// and twenty more take their measured heights, the scroll range follows the total height;
// at the middle the rows there are measured and the capture shows them.
TEST_F(EditorWindowFixture, AGeneratedDocumentOf20000SegmentsShowsMeasuredRowsAtItsMiddle) {
  fs::path folder = qvtest::FreshFolder("editor-window-generated");
  WriteGeneratedTtx(folder / "generated.ttx", 20000);
  project->files = {(folder / "generated.ttx").u16string()};
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  ASSERT_TRUE(window->LoadProjectFiles());
  ASSERT_EQ(grid->RowCount(), 20000u);
  {
    CRowTable start;
    grid->CopyRows(&start);
    EXPECT_EQ(start.GetBottom(19999) - start.GetTop(19999), iEditView::kEstimatedRowHeight);
  }
  ShowWindow(window->Frame(), SW_SHOW);
  UpdateWindow(window->Frame());
  WaitLaidOut(grid);
  CRowTable rows;
  grid->CopyRows(&rows);
  EXPECT_EQ(rows.GetBottom(1) - rows.GetTop(1), iEditView::kEstimatedRowHeight) << "a short row";
  EXPECT_GT(rows.GetBottom(0), iEditView::kEstimatedRowHeight) << "a longer row with tags";
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  ASSERT_TRUE(GetScrollInfo(grid->Window(), SB_VERT, &info));
  EXPECT_EQ(info.nMax, grid->TotalHeight() - 1) << "the rows' last pixel";

  // To the middle: the rows shown there are measured.
  const int middle = rows.GetTop(10000);
  SendMessageW(grid->Window(), 0x401, 1, middle);
  grid->RequestVisibleRows(nullptr);
  WaitLaidOut(grid);
  grid->CopyRows(&rows);
  EXPECT_TRUE(rows.IsMeasured(10000));
  EXPECT_TRUE(rows.IsMeasured(10005));
  EXPECT_EQ(grid->OriginY(), -rows.GetTop(10000)) << "row 10000 stays at the top";
  UpdateWindow(window->Frame());
  usertest::ExpectMatchesGolden(grid->Window(), "editor_grid_middle");
  script->Release();
}

// The document's target text of a row.
std::u16string TargetOf(iDocument *document, UINT row) {
  iMallocHeap allocator;
  WCHAR *text = nullptr;
  int length = 0;
  if (document->GetTargetText(row, &allocator, &text, &length) != S_OK || !text) return u"?";
  std::u16string out(text, static_cast<size_t>(length));
  allocator.Free(text);
  return out;
}

// The document script's ReplaceTarget(segment, text), as a script calls it.
HRESULT ReplaceTarget(iDocument *document, int segment, const std::u16string &text) {
  IDispatch *script = nullptr;
  if (FAILED(document->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)))) return E_NOINTERFACE;
  VARIANT arguments[2];  // last first
  arguments[0].vt = VT_BSTR;
  arguments[0].bstrVal = SysAllocString(text.c_str());
  arguments[1].vt = VT_I4;
  arguments[1].lVal = segment;
  DISPPARAMS params{arguments, nullptr, 2, 0};
  HRESULT hr = CallDispatchMember(script, u"ReplaceTarget", &params, nullptr);
  VariantClear(&arguments[0]);
  script->Release();
  return hr;
}

// A replacement by the document's script is undone and redone by the window's keys, saved
// by Ctrl+S with a backup; closing with edits asks first.
TEST_F(EditorWindowFixture, AScriptsReplacementIsUndoneRedoneAndSavedThroughTheWindowsKeys) {
  fs::path file = SampleFile("editor-window-replace");
  const std::string original = FileBytes(file);
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  iDocument *document = window->Document();
  const std::u16string before = TargetOf(document, 0);
  ASSERT_EQ(ReplaceTarget(document, 0, u"Ersetzt"), S_OK);
  ASSERT_EQ(TargetOf(document, 0), u"Ersetzt");
  SetFocus(frame);
  qvtest::ui::Press('Z', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(TargetOf(document, 0), before) << "Ctrl+Z";
  qvtest::ui::Press('Y', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(TargetOf(document, 0), u"Ersetzt") << "Ctrl+Y";
  qvtest::ui::Press('S', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(document->EditCount(), 0);
  EXPECT_NE(FileBytes(file), original);
  EXPECT_TRUE(fs::exists(file.parent_path() / "backup.quickstart.html.ttx"));

  ASSERT_EQ(ReplaceTarget(document, 1, u"Noch eins"), S_OK);
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(frame)) << "cancelled: the window stays";
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame)) << "discarded: the window goes";
}

TEST_F(EditorWindowFixture, TheWindowAnswersItsServicesAndForwardsTheRestToTheCore) {
  IUnknown *face = nullptr;
  for (const IID *iid : {&IID_IEditorBroadcast, &IID_IUndo, &IID_IEditOptions, &IID_IEditFocus, &IID_ISegmentFilter,
                         &IID_IFrameStatus, &IID_IProfileW}) {
    EXPECT_EQ(window->QueryHostInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    if (face) face->Release();
    face = nullptr;
  }
  IEditOptions *options = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IEditOptions, reinterpret_cast<void **>(&options)), S_OK);
  int value = -1;
  EXPECT_EQ(options->GetOption(EDITOPTION_BACKUPS, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(options->GetOption(EDITOPTION_TAGMODE, &value), S_OK);
  EXPECT_EQ(options->GetOption(EDITOPTION_ERRORMARKER, &value), S_OK);
  EXPECT_EQ(options->GetOption(6, &value), E_INVALIDARG);
  options->Release();

  // Event 109 gives the segment filter its colours.
  FILTER_RECORD record{0x6, 0, nullptr, 0x123456, 0x654321};
  IEditorBroadcast *broadcast = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast)), S_OK);
  broadcast->Broadcast(nullptr, EDITEVENT_FILTERRECORD, &record);
  broadcast->Release();
  EXPECT_EQ(window->SegmentFilter()->MatchTextColor(), 0x123456u);
  EXPECT_EQ(window->SegmentFilter()->MatchBackColor(), 0x654321u);
}

// The core's markup host: keeps its site and tells it the current finding at once.
class CurrentFinding final : public bUnk, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IBilingualMarkupHost)) {
      *ppv = static_cast<IBilingualMarkupHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetSite(IUnknown *given) override {
    if (site) site->Release();
    site = nullptr;
    if (given) given->QueryInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site));
    MARKUP_KEY key{file.c_str(), 1, 0};
    if (site) told = site->ShowFinding(&key);
    return S_OK;
  }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_NOTIMPL; }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  IBilingualMarkupSite *site = nullptr;
  std::u16string file;
  HRESULT told = E_FAIL;
};

TEST_F(EditorWindowFixture, TheWindowIsTheMarkupHostsSiteWhileItsFrameIsOpen) {
  fs::path file = SampleFile("editor-window-site");
  auto *markup = new CurrentFinding;
  markup->file = file.u16string();
  host->Offer(IID_IBilingualMarkupHost, static_cast<IBilingualMarkupHost *>(markup));
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_NE(markup->site, nullptr);
  EXPECT_EQ(markup->told, S_OK) << "the current finding opened the project's file";
  EXPECT_EQ(window->Document()->FileCount(), 1u);
  WCHAR title[128] = {};
  GetWindowTextW(window->Frame(), title, 128);
  EXPECT_NE(std::u16string(title).find(u"quickstart.html.ttx"), std::u16string::npos) << "the title names the file";
  window->CloseFrame();
  EXPECT_EQ(markup->site, nullptr) << "a closed window is no site";
  host->services.erase(FakeHost::Key(IID_IBilingualMarkupHost));
  markup->Release();
}

// The core's markup host with one finding of segment 1, located in its target at
// [start, end): the site is told of it at once.
class LocatedFinding final : public bUnk, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IBilingualMarkupHost)) {
      *ppv = static_cast<IBilingualMarkupHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetSite(IUnknown *given) override {
    if (site) site->Release();
    site = nullptr;
    if (given) given->QueryInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site));
    MARKUP_KEY key{file.c_str(), 1, 0};
    if (site) site->ShowFinding(&key);
    return S_OK;
  }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_INVALIDARG; }
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override {
    if (!key || !info) return E_POINTER;
    if (!key->file || key->file != file || key->segment != 1 || key->occurrence != 0) return E_INVALIDARG;
    const uint32_t wanted = info->flags;
    info->flags = 0;
    if (wanted & MARKUP_RANGE) info->flags = MARKUP_RANGE, info->start = start, info->end = end;
    return info->flags ? S_OK : S_FALSE;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  IBilingualMarkupSite *site = nullptr;
  std::u16string file;
  int32_t start = 15, end = 21;  // "Harbor" in "Willkommen bei Harbor Backup."
};

// The finding the core's list holds when the window opens: the grid goes to its segment's
// row and selects its range in the target, and the window's panes hear the caret there
// (event 108).
TEST_F(EditorWindowFixture, AFindingShownWhenTheFrameOpensIsSelectedInTheGrid) {
  fs::path file = SampleFile("editor-window-finding-range");
  auto *markup = new LocatedFinding;
  markup->file = file.u16string();
  host->Offer(IID_IBilingualMarkupHost, static_cast<IBilingualMarkupHost *>(markup));
  auto *listener = new RecordingPane;
  ASSERT_EQ(window->SetPane(1, static_cast<IWindow *>(listener)), S_OK);
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_EQ(window->Document()->FileCount(), 1u) << "the finding opened the project's file";
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  UINT row = 99;
  ASSERT_EQ(window->Document()->FindSegment(markup->file.c_str(), 1, &row), S_OK);
  const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  EXPECT_EQ(caret.row, static_cast<int32_t>(row));
  EXPECT_EQ(caret.column, UINT(TEXTPOS_TARGET));
  EXPECT_EQ(grid->GetRangeText(row, false, caret.anchor, caret.caret), u"Harbor");
  ASSERT_FALSE(listener->caretEvents.empty());
  const GRID_CARET_EVENT &heard = listener->caretEvents.back();
  EXPECT_EQ(heard.row, static_cast<int32_t>(row));
  EXPECT_EQ(heard.target, 1);
  EXPECT_EQ(std::min(heard.anchor, heard.caret), 15);
  EXPECT_EQ(std::max(heard.anchor, heard.caret), 21);
  script->Release();
  window->CloseFrame();
  window->SetPane(1, nullptr);
  listener->Release();
  host->services.erase(FakeHost::Key(IID_IBilingualMarkupHost));
  markup->Release();
}

TEST_F(EditorWindowFixture, DockedTheFrameIsMadeInTheTabsWindowAndHidden) {
  HWND tab = CreateWindowExW(0, u"Static", u"tab", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(tab, nullptr);
  IOleObject *ole = nullptr;
  ASSERT_EQ(window->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
  RECT page{5, 6, 305, 206};
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, tab, &page), S_OK);
  HWND frame = window->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetParent(frame), tab);
  EXPECT_TRUE(IsWindowVisible(frame) || !IsWindowVisible(tab));
  RECT at{};
  GetWindowRect(frame, &at);
  EXPECT_EQ(at.right - at.left, 300);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, tab, nullptr), S_OK);
  EXPECT_FALSE(GetWindowLongW(frame, GWL_STYLE) & WS_VISIBLE);
  ole->Release();
  DestroyWindow(tab);
}

TEST_F(EditorWindowFixture, CommentLookUpsAreAnsweredByTheCommentsModuleLoadedByName) {
  IUnknown *files = nullptr, *pane = nullptr, *again = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files)), S_OK);
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&again)), S_OK);
  EXPECT_EQ(files, again) << "one comments object";
  // The comment pane is the comments module's, one for the window.
  IUnknown *samePane = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentArray, reinterpret_cast<void **>(&pane)), S_OK);
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentArray, reinterpret_cast<void **>(&samePane)), S_OK);
  EXPECT_EQ(pane, samePane) << "the grid's segment changes and the user's picks meet in one pane";
  samePane->Release();
  pane->Release();
  again->Release();
  files->Release();
}

// A comment picked in the comment pane selects its segment's row in the panes, as a finding
// does; no comment picked selects nothing.
TEST_F(EditorWindowFixture, APickedCommentSelectsItsSegmentsRowInThePanes) {
  fs::path file = SampleFile("editor-window-comment");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  auto *grid = new RecordingPane;
  ASSERT_EQ(window->SetPane(kEditorGridPane, static_cast<IWindow *>(grid)), S_OK);
  ASSERT_TRUE(window->LoadProjectFiles()) << "the load opens the file's comment side file";

  ICommentAutoInsert *insert = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&insert)), S_OK);
  IUnknown *files = insert;
  insert = nullptr;
  ASSERT_EQ(files->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&insert)), S_OK);
  files->Release();
  const std::u16string path = file.u16string();
  ICommentAutoInsert::PARAM param{};
  param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_TEXT;
  param.segment = 2;
  param.text = u"check the product name";
  ASSERT_EQ(insert->InsertFor(path.c_str(), &param), S_OK);
  insert->Release();

  ICommentArray *pane = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentArray, reinterpret_cast<void **>(&pane)), S_OK);
  ULONG count = 0;
  ASSERT_EQ(pane->GetCount(&count), S_OK);
  ASSERT_GT(count, 0u);
  // The pane asks its host (the window) for the service when the user picks a comment.
  ICommentSelection *selection = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ICommentSelection, reinterpret_cast<void **>(&selection)), S_OK);
  ASSERT_EQ(selection->OnCommentSelected(pane, count - 1), S_OK);
  UINT row = 99;
  ASSERT_EQ(window->Document()->FindSegment(path.c_str(), 2, &row), S_OK);
  ASSERT_TRUE(grid->Heard(119));
  EXPECT_EQ(grid->selectedRow, static_cast<int32_t>(row));

  grid->heard.clear();
  EXPECT_EQ(selection->OnCommentSelected(pane, static_cast<ULONG>(-1)), S_FALSE);
  EXPECT_EQ(selection->OnCommentSelected(pane, count + 5), S_FALSE);
  EXPECT_EQ(selection->OnCommentSelected(nullptr, 0), E_POINTER);
  EXPECT_FALSE(grid->Heard(119));
  selection->Release();
  pane->Release();
  window->SetPane(kEditorGridPane, nullptr);
  grid->Release();
}

int PumpKeysThroughWindow(CEditorWindow *window);

// The comment pane shows beside the grid, opened by the window's command, its key and the
// grid's menu command; it follows the caret's segment and shows at once a comment the
// program adds to that segment elsewhere (as the error list does).
TEST_F(EditorWindowFixture, TheCommentPaneOpensBesideTheGridFollowsTheCaretAndShowsNewComments) {
  enum Way { kCommand, kKey, kGridMenu, kCommentMark };
  const struct {
    const char *name;
    Way way;
  } cases[] = {{"command", kCommand}, {"ctrl-shift-m", kKey}, {"grid-menu", kGridMenu}, {"comment-mark", kCommentMark}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = SampleFile(std::string("editor-window-comment-pane-") + c.name);
    HWND frame = window->CreateFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(window->LoadProjectFiles());
    ShowWindow(frame, SW_SHOW);
    IUnknown *pane = window->Panes().Pane(kEditorGridPane);
    ASSERT_NE(pane, nullptr);
    IDispatchEx *script = nullptr;
    ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
    pane->Release();
    auto *grid = static_cast<iEditView *>(script);
    bool open = false;
    auto toggle = [&] {
      open = !open;
      if (c.way == kCommentMark && open) {
        // The speech bubble of row 0: the rightmost icon under the row's progress bar.
        RECT cell{};
        ASSERT_TRUE(grid->GetCellRect(nullptr, 3, 0, &cell, false));
        ASSERT_GT(cell.bottom - cell.top, 28);
        POINT at{cell.right - 13, cell.top + 28};
        ClientToScreen(grid->Window(), &at);
        qvtest::ui::Click(at.x, at.y);
        qvtest::ui::Pump();
      } else if (c.way == kCommand || c.way == kCommentMark) {
        window->HandleCommand(kCmdComments, nullptr);
      } else if (c.way == kKey) {
        SetFocus(grid->Window());
        qvtest::ui::Press('M', true, true);
        PumpKeysThroughWindow(window);
      } else {
        SendMessageW(grid->Window(), WM_COMMAND, kCmdComments, 0);
      }
    };
    ASSERT_EQ(window->CommentPaneWindow(), nullptr);
    RECT before{};
    GetWindowRect(grid->Window(), &before);
    toggle();
    HWND shown = window->CommentPaneWindow();
    ASSERT_NE(shown, nullptr) << "the pane is open";
    EXPECT_TRUE(IsChild(frame, shown));
    RECT after{}, strip{};
    GetWindowRect(grid->Window(), &after);
    GetWindowRect(shown, &strip);
    EXPECT_LT(after.right - after.left, before.right - before.left) << "the grid makes room";
    EXPECT_GE(strip.left, after.right) << "the pane is beside the grid";
    auto *state = new NotedState;
    window->HandleCommand(kCmdComments, state);
    EXPECT_EQ(state->enabled, 1);
    EXPECT_EQ(state->checked, 1);
    state->Release();

    // The caret goes to segment 2: the pane follows.
    const std::u16string path = file.u16string();
    UINT row = 0;
    ASSERT_EQ(window->Document()->FindSegment(path.c_str(), 2, &row), S_OK);
    GRID_SELECT_EVENT select{};
    select.flags = 1;
    select.row = static_cast<int32_t>(row);
    window->Broadcast(nullptr, iEditView::kSelectEvent, &select);
    ASSERT_EQ(grid->SelectionObject()->Caret().row, static_cast<int32_t>(row));
    WCHAR text[64] = {};
    GetWindowTextW(GetDlgItem(shown, 106), text, 64);
    EXPECT_EQ(std::u16string(text), u"2");
    HWND list = GetDlgItem(shown, 101);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

    // A comment added to the segment elsewhere in the program shows in the pane at once.
    IUnknown *files = nullptr;
    ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files)), S_OK);
    ICommentAutoInsert *insert = nullptr;
    ASSERT_EQ(files->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&insert)), S_OK);
    files->Release();
    ICommentAutoInsert::PARAM param{};
    param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_TEXT;
    param.segment = 2;
    param.text = u"use the glossary term";
    ASSERT_EQ(insert->InsertFor(path.c_str(), &param), S_OK);
    insert->Release();
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    WCHAR item[64] = {};
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::u16string(item), u"use the glossary term");

    toggle();
    EXPECT_EQ(window->CommentPaneWindow(), nullptr) << "the same way closes it";
    RECT closed{};
    GetWindowRect(grid->Window(), &closed);
    EXPECT_EQ(closed.right - closed.left, before.right - before.left);
    script->Release();
    ASSERT_EQ(app->Close(OLECLOSE_NOSAVE), S_OK);
    qvtest::ui::Pump();
  }
}

// The comments object as the core makes it: QVNotes's plug-in object, loaded from the
// binaries folder.
IUnknown *CoreCommentsObject() {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVNotes.dll").c_str());
  if (!module) return nullptr;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IUnknown *made = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&made)))) return nullptr;
  return made;
}

// The texts of the comments that a fresh comments object (a program started anew) reads
// beside the document.
std::vector<std::u16string> CommentsAfterARestart(const std::u16string &document) {
  std::vector<std::u16string> texts;
  IUnknown *object = CoreCommentsObject();
  if (!object) return texts;
  ICommentFiles *files = nullptr;
  IObjectCapabilites *maker = nullptr;
  ICommentArray *list = nullptr;
  ULONG file = 0, count = 0;
  if (SUCCEEDED(object->QueryInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files))) &&
      files->OpenFile(document.c_str(), &file) == S_OK &&
      SUCCEEDED(object->QueryInterface(IID_IObjectCapabilites, reinterpret_cast<void **>(&maker))) &&
      maker->CreateObject(nullptr, IID_ICommentArray, reinterpret_cast<void **>(&list)) == S_OK &&
      list->GetCount(&count) == S_OK) {
    iMallocHeap heap;
    for (ULONG k = 0; k < count; ++k) {
      COMMENT_INFO info{};
      info.size = sizeof(info);
      if (list->GetComment(k, COMMENTINFO_TEXT, &heap, &info) == S_OK && info.text) {
        texts.emplace_back(info.text);
        heap.Free(info.text);
      }
    }
  }
  if (list) list->Release();
  if (maker) maker->Release();
  if (files) files->Release();
  object->Release();
  return texts;
}

// A comment typed into the editor's comment pane is kept over a load of the document and
// the editor's shut-down, and a restart reads it: with the core, its one comments object
// (the error list's and the reports') holds it and the project's save writes it; an editor
// without the core saves it with its documents (Ctrl+S).
TEST_F(EditorWindowFixture, ACommentTypedInThePaneIsThereAfterARestart) {
  const struct {
    const char *name;
    bool core;  // the core offers its comments object
  } cases[] = {{"with-the-core", true}, {"editor-alone", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    app->SetHost(nullptr);
    app->Release();
    IUnknown *core = c.core ? CoreCommentsObject() : nullptr;
    ASSERT_EQ(core != nullptr, c.core);
    host->services.erase(FakeHost::Key(IID_ICommentFiles));
    if (core) host->Offer(IID_ICommentFiles, core);
    app = new CEditorApp;
    app->SetHost(static_cast<IHostDepends *>(host));
    window = app->Window();
    const std::u16string document = SampleFile(std::string("editor-window-typed-comment-") + c.name).u16string();
    ASSERT_NE(window->CreateFrame(nullptr), nullptr);
    ASSERT_TRUE(window->LoadProjectFiles());

    IUnknown *answered = nullptr;
    ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&answered)), S_OK);
    if (core) {
      IUnknown *a = nullptr, *b = nullptr;
      answered->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
      core->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
      EXPECT_EQ(a, b) << "the editor answers the core's comments object";
      a->Release();
      b->Release();
    }
    ICommentFiles *files = nullptr;
    ASSERT_EQ(answered->QueryInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files)), S_OK);
    answered->Release();

    // The user types the comment into the pane's page and clicks its button.
    ICommentArray *pane = nullptr;
    ASSERT_EQ(window->QueryHostInterface(IID_ICommentArray, reinterpret_cast<void **>(&pane)), S_OK);
    ASSERT_TRUE(window->Document()->File(0).hasCommentFile);
    ASSERT_EQ(pane->SetSegment(static_cast<LONG>(window->Document()->File(0).commentFile), 2), S_OK);
    HWND parent =
        CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 420, 360, nullptr, nullptr, nullptr, nullptr);
    IPropertyPage *page = nullptr;
    ASSERT_EQ(pane->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    RECT area{0, 0, 346, 270};
    ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
    HWND shown = nullptr;
    IOleWindow *paneWindow = nullptr;
    ASSERT_EQ(pane->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&paneWindow)), S_OK);
    paneWindow->GetWindow(&shown);
    paneWindow->Release();
    ASSERT_NE(shown, nullptr);
    for (const WCHAR *k = u"check the product name"; *k; ++k) SendMessageW(GetDlgItem(shown, 102), WM_CHAR, *k, 1);
    SendMessageW(GetDlgItem(shown, 103), BM_CLICK, 0, 0);
    EXPECT_EQ(files->IsModified(), S_OK);
    page->Deactivate();
    page->Release();
    pane->Release();
    DestroyWindow(parent);

    // A new load into the document (a script's Load) does not drop it.
    const WCHAR *again[] = {document.c_str()};
    EXPECT_EQ(window->Document()->LoadFiles(again, 1, nullptr, 0), 0);
    EXPECT_EQ(files->IsModified(), S_OK) << "a load keeps the typed comment";
    if (c.core) {
      // The editor shuts down; the core's project save writes the comments.
      ASSERT_EQ(app->Close(OLECLOSE_PROMPTSAVE), S_OK);
      app->SetHost(nullptr);
      app->Release();
      app = nullptr;
      EXPECT_EQ(files->IsModified(), S_OK) << "the shut-down keeps the typed comment";
      EXPECT_EQ(files->SaveModified(), S_OK);
    } else {
      // Nothing else in the documents changed: Save is there for the comment.
      auto *state = new NotedState;
      window->HandleCommand(kCmdSave, state);
      EXPECT_EQ(state->enabled, 1);
      state->Release();
      ASSERT_EQ(window->HandleCommand(kCmdSave, nullptr), S_OK);
      EXPECT_EQ(files->IsModified(), S_FALSE);
    }
    files->Release();
    EXPECT_EQ(CommentsAfterARestart(document), std::vector<std::u16string>{u"check the product name"});
    if (!app) {
      app = new CEditorApp;
      app->SetHost(static_cast<IHostDepends *>(host));
      window = app->Window();
    }
    host->services.erase(FakeHost::Key(IID_ICommentFiles));
    if (core) core->Release();
  }
}

// The core's error list as the editor hands it corrections: the replacements it was given.
class RecordingErrorList final : public bUnk, public IBilingualMarkupHost, public IErrorList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IBilingualMarkupHost)) *ppv = static_cast<IBilingualMarkupHost *>(this);
    else if (IsEqualGuid(riid, IID_IErrorList)) *ppv = static_cast<IErrorList *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  struct GIVEN {
    int32_t kind;
    int32_t segment;
    std::u16string text;
    std::u16string source;
  };
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    given.push_back({r->kind, r->segment, r->text ? r->text : u"", r->sourceFile ? r->sourceFile : u""});
    return S_OK;
  }
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_NOTIMPL; }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return E_FAIL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  std::vector<GIVEN> given;
};

// A correction made in the editor reaches the error list and the change log: Pass
// corrections (Ctrl+D, or the program's command) hands it on at once, a save hands on
// every saved one and writes the change log with the segment's earlier target, which the
// report's changes compare with.
TEST_F(EditorWindowFixture, CorrectionsGoToTheErrorListAndTheChangeLog) {
  enum Way { kSaveOnly, kKey, kProgramCommand };
  const struct {
    const char *name;
    Way way;
  } cases[] = {{"save", kSaveOnly}, {"ctrl-d", kKey}, {"program-command", kProgramCommand}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = SampleFile(std::string("editor-window-corrections-") + c.name);
    auto *list = new RecordingErrorList;
    host->Offer(IID_IBilingualMarkupHost, static_cast<IBilingualMarkupHost *>(list));
    HWND frame = window->CreateFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(window->LoadProjectFiles());
    ShowWindow(frame, SW_SHOW);
    const std::u16string before = TargetOf(window->Document(), 0);
    EditFirstTarget();
    const std::u16string path = file.u16string();
    auto handedOn = [&](int32_t kind) {
      for (const auto &one : list->given)
        if (one.kind == kind && one.segment == 0 && one.source == path &&
            (kind != 0 || one.text == u"Schnellstart korrigiert"))
          return true;
      return false;
    };
    if (c.way == kKey) {
      IUnknown *pane = window->Panes().Pane(kEditorGridPane);
      IWindow *part = nullptr;
      ASSERT_EQ(pane->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&part)), S_OK);
      HWND gridWindow = nullptr;
      part->GetWindow(&gridWindow);
      part->Release();
      pane->Release();
      SetFocus(gridWindow);
      qvtest::ui::Press('D', false, true);
      PumpKeysThroughWindow(window);
    } else if (c.way == kProgramCommand) {
      auto *state = new NotedState;
      EXPECT_EQ(window->GetCommandState(nullptr, kCmdPassCorrections, state), S_OK);
      EXPECT_EQ(state->enabled, 1);
      state->Release();
      EXPECT_EQ(window->OnCommand(nullptr, kCmdPassCorrections), S_OK);
    }
    if (c.way != kSaveOnly) {
      EXPECT_TRUE(handedOn(REPLACE_WRITTEN)) << "the correction, before any save";
      EXPECT_TRUE(handedOn(REPLACE_EDITED));
    }
    list->given.clear();
    ASSERT_EQ(window->HandleCommand(kCmdSave, nullptr), S_OK);
    EXPECT_TRUE(handedOn(REPLACE_WRITTEN)) << "the saved correction";
    EXPECT_TRUE(handedOn(REPLACE_EDITED));

    // The change log: the last automatic entry of segment 0 holds its earlier target.
    IUnknown *answered = nullptr;
    ASSERT_EQ(window->QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&answered)), S_OK);
    ICommentFiles *files = nullptr;
    ICommentAutoInsert *insert = nullptr;
    ASSERT_EQ(answered->QueryInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files)), S_OK);
    ASSERT_EQ(answered->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&insert)), S_OK);
    answered->Release();
    ULONG number = 0;
    ASSERT_EQ(files->OpenFile(path.c_str(), &number), S_OK);
    iMallocHeap heap;
    void *block = nullptr;
    ICommentAutoInsert::PARAM param{};
    param.flags = ICommentAutoInsert::PARAM_ORIGINAL | ICommentAutoInsert::PARAM_TEXT;
    ASSERT_EQ(insert->EnumLast(number, 0, 0, &heap, &block, &param), S_OK);
    ASSERT_TRUE(param.flags & ICommentAutoInsert::PARAM_ORIGINAL);
    EXPECT_EQ(std::u16string(param.original ? param.original : u""), before);
    ASSERT_TRUE(param.flags & ICommentAutoInsert::PARAM_TEXT);
    EXPECT_EQ(std::u16string(param.text ? param.text : u"").rfind(u"modified (", 0), 0u);
    if (block) heap.Free(block);
    insert->Release();
    files->Release();

    // Nothing changed since: a second save hands nothing on.
    list->given.clear();
    window->HandleCommand(kCmdSave, nullptr);
    EXPECT_TRUE(list->given.empty());
    ASSERT_EQ(app->Close(OLECLOSE_NOSAVE), S_OK);
    host->services.erase(FakeHost::Key(IID_IBilingualMarkupHost));
    list->Release();
    qvtest::ui::Pump();
  }
}

// The error list's findings of segment 1 of one file: two, each placed in the target.
class SegmentFindings final : public bUnk, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IBilingualMarkupHost)) {
      *ppv = static_cast<IBilingualMarkupHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_NOTIMPL; }
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override {
    if (!key || !info || !key->file || file != key->file || key->segment != 1 || key->occurrence < 0 || key->occurrence > 1)
      return E_FAIL;
    const uint32_t asked = info->flags;
    info->flags = asked & (MARKUP_RANGE | MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE);
    info->start = key->occurrence == 0 ? 0 : 2;
    info->end = key->occurrence == 0 ? 1 : 4;
    info->type = key->occurrence == 0 ? u"Numbers" : u"Terminology";
    info->message = key->occurrence == 0 ? u"number differs" : u"term not used";
    info->value = key->occurrence == 0 ? u"42" : u"Schnellstart";
    return info->flags ? S_OK : S_FALSE;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  std::u16string file;
};

// The segment-error panes under the grid: the caret segment's findings in a list (check,
// message, value), the picked one's text beside it, and a double click selecting the
// finding's range; another segment empties them.
TEST_F(EditorWindowFixture, TheErrorPanesListTheCaretSegmentsFindingsAndADoubleClickSelectsOne) {
  const fs::path file = SampleFile("editor-window-error-panes");
  auto *markup = new SegmentFindings;
  markup->file = file.u16string();
  host->Offer(IID_IBilingualMarkupHost, static_cast<IBilingualMarkupHost *>(markup));
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  ShowWindow(frame, SW_SHOW);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  SetFocus(grid->Window());
  qvtest::ui::Press('E', true, true);
  PumpKeysThroughWindow(window);
  HWND panes = window->ErrorPanesWindow();
  ASSERT_NE(panes, nullptr) << "Ctrl+Shift+E opens them";
  HWND list = GetDlgItem(panes, CSegmentErrorPanes::kList);
  HWND text = GetDlgItem(panes, CSegmentErrorPanes::kText);
  auto cell = [&](int item, int column) {
    WCHAR buffer[128] = {};
    LVITEMW request{};
    request.iSubItem = column;
    request.pszText = buffer;
    request.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&request));
    return std::u16string(buffer);
  };
  auto select = [&](int row) {
    GRID_SELECT_EVENT request{};
    request.flags = 1;
    request.row = row;
    window->Broadcast(nullptr, iEditView::kSelectEvent, &request);
  };
  const struct {
    const char *name;
    UINT segment;
    int findings;
  } rows[] = {{"segment-1", 1, 2}, {"segment-2", 2, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    UINT row = 0;
    ASSERT_EQ(window->Document()->FindSegment(markup->file.c_str(), r.segment, &row), S_OK);
    select(static_cast<int>(row));
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), r.findings);
    if (!r.findings) {
      WCHAR shown[64] = {};
      GetWindowTextW(text, shown, 64);
      EXPECT_EQ(std::u16string(shown), u"");
      continue;
    }
    EXPECT_EQ(cell(1, 0), u"Terminology");
    EXPECT_EQ(cell(1, 1), u"term not used");
    EXPECT_EQ(cell(1, 2), u"Schnellstart");
    // The second finding picked: its text beside the list.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    WCHAR shown[128] = {};
    GetWindowTextW(text, shown, 128);
    EXPECT_EQ(std::u16string(shown), u"Terminology: term not used\r\nSchnellstart");
    int value = -1;
    EXPECT_EQ(window->ErrorPanes()->GetValue(&value), S_OK);
    EXPECT_EQ(value, 1);
    // A double click on it selects its range in the target.
    RECT item{};
    item.left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
    POINT at{item.left + 4, (item.top + item.bottom) / 2};
    ClientToScreen(list, &at);
    qvtest::ui::DoubleClick(at.x, at.y);
    qvtest::ui::Pump();
    const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
    EXPECT_EQ(caret.row, static_cast<int32_t>(row));
    EXPECT_EQ(caret.column, UINT(TEXTPOS_TARGET));
    EXPECT_EQ(std::min(caret.anchor, caret.caret), 2);
    EXPECT_EQ(std::max(caret.anchor, caret.caret), 4);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2) << "refilled for the same row";
    EXPECT_EQ(window->ErrorPanes()->GetValue(&value), S_OK) << "the pick is kept";
    EXPECT_EQ(value, 1);
  }
  window->HandleCommand(kCmdErrorPanes, nullptr);
  EXPECT_EQ(window->ErrorPanesWindow(), nullptr);
  script->Release();
  ASSERT_EQ(app->Close(OLECLOSE_NOSAVE), S_OK);
  host->services.erase(FakeHost::Key(IID_IBilingualMarkupHost));
  markup->Release();
}

// The grid's move of a target range within its segment (the real document and filter):
// the text moves, the ranges follow; positions that do not qualify change nothing. And the
// visible characters around a range.
TEST_F(EditorWindowFixture, TheGridMovesATargetRangeAndReadsTheCharactersAroundIt) {
  SampleFile("editor-window-move-range");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  const std::u16string before = TargetOf(window->Document(), 0);
  ASSERT_GE(before.size(), 6u);
  auto position = [](int anchor, int caret) {
    TEXT_POSITION p{};
    p.size = sizeof p;
    p.flags = TEXTPOS_FILE | TEXTPOS_INDEX | TEXTPOS_COLUMN | TEXTPOS_RANGE;
    p.file = 0;
    p.indexInFile = 0;
    p.column = TEXTPOS_TARGET;
    p.anchor = anchor;
    p.caret = caret;
    return p;
  };
  WCHAR around[2] = {1, 1};
  TEXT_POSITION at = position(0, 2);
  EXPECT_EQ(grid->GetCharsAroundCaret(at, around), 1) << "nothing before the start";
  EXPECT_EQ(around[0], 0);
  EXPECT_EQ(around[1], before[2]);
  at = position(3, 4);
  EXPECT_EQ(grid->GetCharsAroundCaret(at, around), 2);
  EXPECT_EQ(around[0], before[2]);
  EXPECT_EQ(around[1], before[4]);

  const struct {
    const char *name;
    int a, b, to;
    HRESULT result;
    std::u16string text;
    int toAnchor, toCaret;
  } cases[] = {
      {"right", 0, 2, 5, S_OK, before.substr(2, 3) + before.substr(0, 2) + before.substr(5), 3, 5},
      {"into-itself", 0, 3, 1, E_FAIL, before, 1, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TEXT_POSITION from = position(c.a, c.b), to = position(c.to, c.to);
    EXPECT_EQ(grid->SetText(&from, &to), c.result);
    EXPECT_EQ(TargetOf(window->Document(), 0), c.text);
    EXPECT_EQ(to.anchor, c.toAnchor);
    EXPECT_EQ(to.caret, c.toCaret);
    if (c.result == S_OK) {
      // Moved back: the text as it was.
      TEXT_POSITION back = position(0, 0);
      EXPECT_EQ(grid->SetText(&to, &back), S_OK);
      EXPECT_EQ(TargetOf(window->Document(), 0), before);
    }
  }
  TEXT_POSITION source = position(0, 1), to = position(3, 3);
  source.column = TEXTPOS_SOURCE;
  EXPECT_EQ(grid->SetText(&source, &to), E_FAIL) << "a source range does not move";
  script->Release();
  ASSERT_EQ(app->Close(OLECLOSE_NOSAVE), S_OK);
}

// The core's answer about the open project, as the editor asks it.
class ProjectInfo final : public bUnk, public IEditProjectInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditProjectInfo)) {
      *ppv = static_cast<IEditProjectInfo *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetProjectInfo(IMalloc *allocator, WCHAR **name, WCHAR **title) override {
    auto copy = [&](const std::u16string &text) {
      auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
      std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      return block;
    };
    *name = copy(u"demo");
    *title = copy(u"demo (samples, en-US \u2192 de-DE)");
    return S_OK;
  }
};

// With the core's project answer the title names the project and still the documents.
TEST_F(EditorWindowFixture, TheTitleNamesTheProjectAndItsDocuments) {
  SampleFile("editor-window-project-title");
  auto *info = new ProjectInfo;
  host->Offer(IID_IEditProjectInfo, static_cast<IEditProjectInfo *>(info));
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  WCHAR title[256] = {};
  GetWindowTextW(window->Frame(), title, 256);
  const std::u16string shown = title, expected = u"demo (samples, en-US \u2192 de-DE) - quickstart.html.ttx";
  ASSERT_GE(shown.size(), expected.size());
  EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
  ASSERT_EQ(app->Close(OLECLOSE_NOSAVE), S_OK);
  host->services.erase(FakeHost::Key(IID_IEditProjectInfo));
  info->Release();
}

ino_t InodeOf(const fs::path &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The files of one document saved one by one (a script's Save of one path): the files not
// saved keep their edits, so Save stays on and closing still asks.
TEST_F(EditorWindowFixture, AfterAPartialSaveTheOtherFilesEditsStillAskOnClosing) {
  fs::path folder = qvtest::FreshFolder("editor-window-partial-save");
  fs::path demo = fs::path(QV_SOURCE_DIR) / "examples" / "demo";
  fs::copy_file(demo / "quickstart.html.ttx", folder / "quickstart.html.ttx");
  fs::copy_file(demo / "manual.xlf", folder / "manual.xlf");
  project->files = {(folder / "quickstart.html.ttx").u16string(), (folder / "manual.xlf").u16string()};
  const std::string manual = FileBytes(folder / "manual.xlf");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  iDocument *document = window->Document();
  ASSERT_EQ(document->FileCount(), 2u);
  EditFirstTarget();
  UINT row = 0;
  ASSERT_EQ(document->FileToRow(1, 0, &row), S_OK);
  std::u16string text = u"Neue Übersetzung";
  std::vector<DWORD> marks(text.size() + 1, 0);
  SEGMENT_FULL edit{};
  edit.targetText = text.data();
  edit.targetMarks = marks.data();
  edit.targetLength = static_cast<uint32_t>(text.size());
  ASSERT_EQ(document->SetSegmentFull(row, &edit), S_OK);

  const UINT first[] = {0};
  ASSERT_EQ(document->Save(first, 1), S_OK);
  EXPECT_EQ(document->FileEditCount(0), 0);
  EXPECT_EQ(document->FileEditCount(1), 1);
  EXPECT_EQ(document->EditCount(), 1);
  EXPECT_EQ(FileBytes(folder / "manual.xlf"), manual) << "not written yet";
  auto *state = new NotedState;
  window->HandleCommand(kCmdSave, state);
  EXPECT_EQ(state->enabled, 1) << "Save stays on for the other file";
  state->Release();
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(app->Close(OLECLOSE_PROMPTSAVE), static_cast<HRESULT>(0x8004000CL)) << "closing asks";
  // The answer Yes saves the file with edits; the saved one, unchanged since, is not
  // written over (a save puts a new file in its place).
  const ino_t saved = InodeOf(folder / "quickstart.html.ttx");
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(app->Close(OLECLOSE_PROMPTSAVE), S_OK);
  EXPECT_NE(FileBytes(folder / "manual.xlf"), manual) << "the answer Yes saved the other file";
  EXPECT_EQ(InodeOf(folder / "quickstart.html.ttx"), saved) << "the file without edits is left alone";
}

// The sample's file in the editor window: a click into row 3's target cell puts the caret at
// the clicked character, and the grid tells every pane (event 108: row 3, the target, the
// caret's place).
TEST_F(EditorWindowFixture, AClickIntoRowThreesTargetPutsTheCaretAtTheClickedCharacter) {
  SampleFile("editor-window-click");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  auto *listener = new RecordingPane;
  ASSERT_EQ(window->SetPane(1, static_cast<IWindow *>(listener)), S_OK);
  HWND listening = nullptr;
  if (listener->GetWindow(&listening) == S_OK && listening) ShowWindow(listening, SW_HIDE);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  ASSERT_TRUE(window->LoadProjectFiles());
  ASSERT_GT(grid->RowCount(), 3u);
  ShowWindow(window->Frame(), SW_SHOW);
  UpdateWindow(window->Frame());
  WaitLaidOut(grid);
  UINT sourceLength = 0, targetLength = 0;
  ASSERT_TRUE(grid->GetSegmentLengths(3, &sourceLength, &targetLength));
  ASSERT_GT(targetLength, 3u);

  // Where the grid places the caret before characters 2 and 3 of the cell; the click goes
  // into the first quarter of character 2.
  TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  const TEXT_POSITION saved = caret;
  auto caretX = [&](int k) {
    caret.row = 3;
    caret.column = TEXTPOS_TARGET;
    caret.anchor = caret.caret = k;
    grid->ShowCaret(1, 1);
    POINT p{-1, -1};
    GetCaretPos(&p);
    return p.x;
  };
  const int x2 = caretX(2), x3 = caretX(3);
  caret = saved;
  ASSERT_GT(x3, x2);
  RECT cell{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 2, 3, &cell, true), 1);
  const LPARAM at = MAKELPARAM(x2 + std::max(1, (x3 - x2) / 4), cell.top + 6);
  listener->caretEvents.clear();
  SendMessageW(grid->Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(grid->Window(), WM_LBUTTONUP, 0, at);
  EXPECT_EQ(caret.row, 3);
  EXPECT_EQ(caret.column, TEXTPOS_TARGET);
  EXPECT_EQ(caret.anchor, 2);
  EXPECT_EQ(caret.caret, 2);
  ASSERT_FALSE(listener->caretEvents.empty());
  const GRID_CARET_EVENT &heard = listener->caretEvents.back();
  EXPECT_EQ(heard.view, static_cast<IUnknown *>(static_cast<IHostDepends *>(grid)));
  EXPECT_EQ(heard.row, 3);
  EXPECT_EQ(heard.target, 1);
  EXPECT_EQ(heard.anchor, 2);
  EXPECT_EQ(heard.caret, 2);
  script->Release();
  window->SetPane(1, nullptr);
  listener->Release();
}

// In the sample's grid Shift+Right twice selects two characters of the first target;
// Backspace deletes them through the window's undo stack and the window's Ctrl+Z brings them
// back.
TEST_F(EditorWindowFixture, TheGridsSelectionIsDeletedThroughTheUndoStackAndCtrlZBringsItBack) {
  SampleFile("editor-window-grid-delete");
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  ASSERT_TRUE(window->LoadProjectFiles());
  auto *grid = static_cast<iEditView *>(script);
  iDocument *document = window->Document();
  const std::u16string before = TargetOf(document, 0);
  ASSERT_EQ(before, u"Schnellstart ");
  const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  EXPECT_EQ(caret.row, 0);
  EXPECT_EQ(caret.column, UINT(TEXTPOS_TARGET));
  EXPECT_EQ(grid->HandleCommand(2008, nullptr), S_OK);
  EXPECT_EQ(grid->HandleCommand(2008, nullptr), S_OK);
  EXPECT_EQ(caret.anchor, 0);
  EXPECT_EQ(caret.caret, 2);
  EXPECT_EQ(grid->HandleCommand(207, nullptr), S_OK);
  EXPECT_EQ(TargetOf(document, 0), u"hnellstart ");
  EXPECT_GT(document->EditCount(), 0);
  SetFocus(frame);
  qvtest::ui::Press('Z', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(TargetOf(document, 0), before) << "Ctrl+Z";
  EXPECT_EQ(caret.caret, 2) << "the caret after the text put back";
  script->Release();
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  SendMessageW(frame, WM_CLOSE, 0, 0);
}

// The keys as the program's message loop hands them on: the editor window's keys and those of
// the pane that has the focus first, then translated and dispatched. Key messages only, so
// that the paints the keys caused are still pending afterwards; the messages handled.
int PumpKeysThroughWindow(CEditorWindow *window) {
  MSG message{};
  int handled = 0;
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE); ++i, ++handled) {
    if (window->TranslateAccelerator(&message) == S_OK) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return handled;
}

// The grid's own keys reach it through the editor window: End and Shift+Home in the focused
// grid move the caret and select.
TEST_F(EditorWindowFixture, TheGridsKeysReachItThroughTheEditorWindow) {
  SampleFile("editor-window-grid-keys");
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  ASSERT_TRUE(window->LoadProjectFiles());
  ShowWindow(frame, SW_SHOW);
  SetFocus(grid->Window());
  const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  ASSERT_EQ(caret.row, 0);
  ASSERT_EQ(caret.column, UINT(TEXTPOS_TARGET));
  const int length = static_cast<int>(TargetOf(window->Document(), 0).size());
  ASSERT_GT(length, 2);
  qvtest::ui::Press(VK_END);
  PumpKeysThroughWindow(window);
  EXPECT_EQ(caret.caret, length) << "End";
  qvtest::ui::Press(VK_LEFT, true);
  PumpKeysThroughWindow(window);
  EXPECT_EQ(caret.anchor, length) << "Shift+Left";
  EXPECT_EQ(caret.caret, length - 1) << "Shift+Left";
  // A key of another window is not the grid's.
  MSG other{frame, WM_KEYDOWN, VK_HOME, 0, 0, {}};
  EXPECT_EQ(window->TranslateAccelerator(&other), S_FALSE);
  EXPECT_EQ(caret.caret, length - 1);
  script->Release();
  qvtest::ui::Pump();
}

// The program's frame offers the attached editor window every key it gets: Ctrl+Z, Ctrl+Y
// and Ctrl+S of a window outside the editor's frame are not the editor's, those of its frame
// are.
TEST_F(EditorWindowFixture, OnlyTheKeysOfItsOwnFrameAreTheEditorWindows) {
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame, SW_SHOW);
  HWND outside = CreateWindowExW(0, u"STATIC", u"main window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(outside, nullptr);
  auto *item = new CountingItem;
  IUndo *undo = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IUndo, reinterpret_cast<void **>(&undo)), S_OK);
  ASSERT_EQ(undo->Do(item), S_OK);
  const int done = item->runs;
  // Ctrl held for the keys read below.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  for (UINT key : {UINT('Z'), UINT('Y'), UINT('S')}) {
    MSG message{outside, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_EQ(window->TranslateAccelerator(&message), S_FALSE) << char(key);
  }
  EXPECT_EQ(item->runs, done) << "nothing undone from another window";
  MSG own{frame, WM_KEYDOWN, 'Z', 0, 0, {}};
  EXPECT_EQ(window->TranslateAccelerator(&own), S_OK);
  EXPECT_EQ(item->runs, done + 1) << "Ctrl+Z of the editor's frame undoes";
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  item->Release();
  undo->Release();
  DestroyWindow(outside);
  qvtest::ui::Pump();
}

// The road of one correction in the editor window: the finding's row shown, a click into its
// target, "abc" typed (event 104, the row measured again and a repaint pending), each letter
// undone by Ctrl+Z and redone by Ctrl+Y, Ctrl+S: the file holds the correction, its backup
// folder the file as it was, and the file read again gives the corrected target.
TEST_F(EditorWindowFixture, TheRoadOfOneCorrectionFromTheKeysToTheSavedFile) {
  fs::path file = SampleFile("editor-window-correction");
  const std::string original = FileBytes(file);
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  auto *listener = new RecordingPane;
  ASSERT_EQ(window->SetPane(1, static_cast<IWindow *>(listener)), S_OK);
  HWND listening = nullptr;
  if (listener->GetWindow(&listening) == S_OK && listening) ShowWindow(listening, SW_HIDE);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);

  // The finding of segment 3 opens the file and selects its row.
  IBilingualMarkupSite *site = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site)), S_OK);
  const std::u16string path = file.u16string();
  MARKUP_KEY key{path.c_str(), 3, 0};
  ASSERT_EQ(site->ShowFinding(&key), S_OK);
  site->Release();
  UINT row = 99;
  ASSERT_EQ(window->Document()->FindSegment(path.c_str(), 3, &row), S_OK);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  WaitLaidOut(grid);
  iDocument *document = window->Document();
  const std::u16string before = TargetOf(document, row);
  ASSERT_GT(before.size(), 2u);

  // A click at the start of the row's target.
  RECT cell{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 2, static_cast<int>(row), &cell, true), 1);
  const LPARAM at = MAKELPARAM(cell.left + 1, cell.top + 6);
  SendMessageW(grid->Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(grid->Window(), WM_LBUTTONUP, 0, at);
  const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  ASSERT_EQ(caret.row, static_cast<int32_t>(row));
  ASSERT_EQ(caret.column, UINT(TEXTPOS_TARGET));
  ASSERT_EQ(caret.caret, 0);
  SetFocus(grid->Window());
  qvtest::ui::Pump();

  listener->heard.clear();
  const UINT taken = grid->LayoutCounts().taken;
  ValidateRect(grid->Window(), nullptr);
  qvtest::ui::Type(u"abc");
  PumpKeysThroughWindow(window);
  const std::u16string corrected = u"abc" + before;
  EXPECT_EQ(TargetOf(document, row), corrected);
  EXPECT_EQ(caret.caret, 3);
  EXPECT_EQ(std::count(listener->heard.begin(), listener->heard.end(), UINT(EDITEVENT_TEXTCHANGED)), 3)
      << "event 104 for each letter";
  RECT pending{};
  EXPECT_TRUE(GetUpdateRect(grid->Window(), &pending, FALSE)) << "the grid is to be painted again";
  for (int i = 0; i < 4000 && grid->LayoutCounts().taken == taken; ++i) Sleep(5);
  EXPECT_GT(grid->LayoutCounts().taken, taken) << "the row is measured again";
  EXPECT_EQ(grid->LayoutCounts().lastFirst, row);
  qvtest::ui::Pump();

  for (int i = 0; i < 3; ++i) {
    qvtest::ui::Press('Z', false, true);
    PumpKeysThroughWindow(window);
  }
  EXPECT_EQ(TargetOf(document, row), before) << "Ctrl+Z";
  EXPECT_EQ(grid->GetRangeText(row, false, 0, 1 << 30), before) << "what the grid shows";
  for (int i = 0; i < 3; ++i) {
    qvtest::ui::Press('Y', false, true);
    PumpKeysThroughWindow(window);
  }
  EXPECT_EQ(TargetOf(document, row), corrected) << "Ctrl+Y";
  qvtest::ui::Press('S', false, true);
  PumpKeysThroughWindow(window);
  qvtest::ui::Pump();
  EXPECT_EQ(document->EditCount(), 0);

  const std::string saved = FileBytes(file);
  const std::string abc("a\0b\0c\0", 6);  // the file's UTF-16 LE
  EXPECT_NE(saved.find(abc), std::string::npos);
  const fs::path backups = file.parent_path() / "backup.quickstart.html.ttx";
  ASSERT_TRUE(fs::is_directory(backups));
  int copies = 0;
  for (const auto &entry : fs::directory_iterator(backups)) copies += FileBytes(entry.path()) == original ? 1 : 0;
  EXPECT_EQ(copies, 1) << "the file as it was";
  // An undo back past the save is a change again (the file keeps the saved correction).
  qvtest::ui::Press('Z', false, true);
  PumpKeysThroughWindow(window);
  EXPECT_GT(document->EditCount(), 0) << "the undo after the save";

  // Read again through the filter: the corrected target.
  window->CloseDocuments();
  ASSERT_TRUE(window->LoadProjectFiles());
  UINT again = 99;
  ASSERT_EQ(window->Document()->FindSegment(path.c_str(), 3, &again), S_OK);
  EXPECT_EQ(TargetOf(window->Document(), again), corrected);
  script->Release();
  window->SetPane(1, nullptr);
  listener->Release();
  SendMessageW(frame, WM_CLOSE, 0, 0);
}

// ---- the clipboard's plain text ----

// ---- filtering ----

// A search group of the segment filter that finds a text in the target.
class TextMatcher final : public bUnk, public IFilterGroup, public IFilterMatcher {
 public:
  explicit TextMatcher(std::u16string needle) : needle(std::move(needle)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IFilterGroup))
      *ppv = static_cast<IFilterGroup *>(this);
    else if (IsEqualGuid(riid, IID_IFilterMatcher))
      *ppv = static_cast<IFilterMatcher *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTitle(const WCHAR **text, int *length) override {
    *text = u"Search";
    *length = 6;
    return S_OK;
  }
  HRESULT GetCount(int *items) override {
    *items = 0;
    return S_OK;
  }
  HRESULT GetItem(int, const WCHAR *const **, int *, int *) override { return E_INVALIDARG; }
  HRESULT SetChecked(int, int, int) override { return E_INVALIDARG; }
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *kinds) override {
    *kinds = FILTERKIND_SEGMENT;
    return S_OK;
  }
  HRESULT EndFilter() override { return S_OK; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD, const WCHAR *text, int length, int start, int *position, int *found, int *kind) override {
    std::u16string_view all(text, static_cast<size_t>(length));
    size_t at = all.find(needle, static_cast<size_t>(start));
    if (at == std::u16string_view::npos) return S_FALSE;
    *position = static_cast<int>(at);
    *found = static_cast<int>(needle.size());
    *kind = 1;
    return S_OK;
  }
  std::u16string needle;
};

UINT RowCount(iDocument *document) {
  UINT rows = 0;
  document->GetSegmentCount(&rows);
  return rows;
}

// The sample's two files in the window: the TTX file (file 0) and the XLIFF file (file 1).
class FilteredWindowFixture : public EditorWindowFixture {
 protected:
  void LoadBoth(const std::string &folderName) {
    folder = qvtest::FreshFolder(folderName);
    fs::path demo = fs::path(QV_SOURCE_DIR) / "examples" / "demo";
    fs::copy_file(demo / "quickstart.html.ttx", folder / "quickstart.html.ttx");
    fs::copy_file(demo / "manual.xlf", folder / "manual.xlf");
    project->files = {(folder / "quickstart.html.ttx").u16string(), (folder / "manual.xlf").u16string()};
    ASSERT_NE(window->CreateFrame(nullptr), nullptr);
    ASSERT_TRUE(window->LoadProjectFiles());
    document = window->Document();
    ASSERT_EQ(document->FileCount(), 2u);
  }
  UINT FileRows(UINT file) const { return document->File(file).end - document->File(file).first; }
  void ApplyFilter() {
    IUnknown *filter = static_cast<ISegmentFilter *>(window->SegmentFilter());
    window->Broadcast(nullptr, EDITEVENT_APPLYFILTER, &filter);
  }
  fs::path folder;
  iDocument *document = nullptr;
};

// The user's choice in the Files and the status group stays when a pane adds a group of its
// own, and the new group's hits are found over the rows that choice leaves.
TEST_F(FilteredWindowFixture, AGroupChangeKeepsTheUsersChoiceAndFindsHitsOverTheNewRows) {
  LoadBoth("editor-window-group-change");
  const UINT ttxRows = FileRows(0);
  ASSERT_GT(FileRows(1), 0u);
  const struct {
    const char *name;
    std::function<void()> choose;
    UINT rows;
  } cases[] = {
      {"file 1 unchecked", [&] { ASSERT_EQ(document->FilesGroup()->SetChecked(1, 0, 0), S_OK); }, ttxRows},
      // The sample's segments carry no comments: the choice leaves no row.
      {"segments with comments only", [&] { ASSERT_EQ(document->StatusGroup()->SetChecked(0, 1, 0), S_OK); }, 0u},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.choose();
    ApplyFilter();
    ASSERT_EQ(RowCount(document), c.rows);
    auto *matcher = new TextMatcher(u"e");
    ASSERT_EQ(window->SegmentFilter()->AddGroup(matcher), S_OK);
    EXPECT_EQ(RowCount(document), c.rows) << "the choice is kept";
    if (c.rows) {
      ASSERT_GT(document->Hits().Count(), 0u);
    }
    for (UINT i = 0; i < document->Hits().Count(); ++i)
      EXPECT_NE(document->Hits().At(i).flags & HIT_SHOWN, 0u) << "hit " << i << " lies in a shown row";
    // Taking the group out again keeps the choice too.
    ASSERT_EQ(window->SegmentFilter()->RemoveGroup(matcher), S_OK);
    EXPECT_EQ(RowCount(document), c.rows);
    matcher->Release();
    // Back to every row for the next case.
    document->SetFilter(nullptr);
    ASSERT_EQ(RowCount(document), ttxRows + FileRows(1));
  }
}

// The error list's file selection: a file it unchecks leaves the rows, at loading and when
// the editor is told to refresh.
TEST_F(FilteredWindowFixture, TheHostsFileSelectionNarrowsTheRows) {
  const fs::path base = qvtest::FreshFolder("editor-window-selection");
  const std::u16string ttx = (base / "quickstart.html.ttx").u16string(), xlf = (base / "manual.xlf").u16string();
  project->selection = {{ttx, 1}, {xlf, 0}};
  folder = base;
  fs::path demo = fs::path(QV_SOURCE_DIR) / "examples" / "demo";
  fs::copy_file(demo / "quickstart.html.ttx", base / "quickstart.html.ttx");
  fs::copy_file(demo / "manual.xlf", base / "manual.xlf");
  project->files = {ttx, xlf};
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  document = window->Document();
  ASSERT_EQ(document->FileCount(), 2u);
  EXPECT_EQ(RowCount(document), FileRows(0)) << "only the checked file's rows";
  project->selection = {{ttx, 0}, {xlf, 1}};
  window->Broadcast(nullptr, EDITEVENT_REFRESH, nullptr);
  EXPECT_EQ(RowCount(document), FileRows(1));
}

// A search criterion's items set their option bits; it is in use (IsEmpty 0) while any of
// the bits 0x1F is set; what a container child does not offer answers E_NOTIMPL.
TEST(EditorSearchCriterion, ItemsSetTheirOptionBitsAndTheLowFiveMakeItInUse) {
  const struct {
    int item;
    DWORD bit;
    HRESULT empty;  // IsEmpty with only this item checked
  } cases[] = {
      {0, 0x1, 0}, {1, 0x2, 0}, {2, 0x80, 1}, {3, 0x8, 0}, {4, 0x10, 0}, {5, 0x40, 1},
  };
  for (const auto &c : cases) {
    auto *criterion = new CSearchCriterion;
    IFilterGroupContainer *child = nullptr;
    ASSERT_EQ(criterion->QueryInterface(IID_IFilterGroupContainer, reinterpret_cast<void **>(&child)), S_OK);
    EXPECT_EQ(child->IsEmpty(), 1) << "a new criterion is empty";
    ASSERT_EQ(criterion->SetChecked(c.item, 1, 0), S_OK);
    EXPECT_EQ(criterion->Options(), c.bit) << "item " << c.item;
    EXPECT_EQ(child->IsEmpty(), c.empty) << "item " << c.item;
    int checked = 0;
    ASSERT_EQ(criterion->GetItem(c.item, nullptr, nullptr, &checked), S_OK);
    EXPECT_EQ(checked, 1);
    ASSERT_EQ(criterion->SetChecked(c.item, 0, 0), S_OK);
    EXPECT_EQ(criterion->Options(), 0u);
    IUnknown *made = nullptr;
    EXPECT_EQ(child->GetChild(&made), E_NOTIMPL);
    EXPECT_EQ(child->Reserved1(), E_NOTIMPL);
    EXPECT_EQ(child->Reserved2(), E_NOTIMPL);
    child->Release();
    criterion->Release();
  }
  auto *criterion = new CSearchCriterion;
  EXPECT_EQ(criterion->SetChecked(6, 1, 0), E_INVALIDARG);
  EXPECT_EQ(criterion->SetChecked(-1, 1, 0), E_INVALIDARG);
  criterion->Release();
}

// The search bar's container in the window's filter: its first child is the bar's own
// criterion; once that is in use the tree ends with one empty child.
TEST_F(EditorWindowFixture, TheSearchBarsCriteriaAreChildrenOfItsContainerInTheFilter) {
  SampleFile("editor-window-criteria");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  iSegmentFilter *filter = window->SegmentFilter();
  CSearchCriterion *own = window->SearchBar()->Criterion();
  EXPECT_TRUE(filter->Holds(own));
  const WCHAR *const *texts = nullptr;
  int count = 0;
  auto rows = [&] {
    UINT n = 0;
    while (n < 1000 && filter->GetRowTexts(n, &texts, &count) == S_OK) ++n;
    return n;
  };
  const UINT before = rows();
  EXPECT_EQ(rows(), before) << "reading the tree again adds nothing";
  ASSERT_EQ(own->SetChecked(0, 1, 0), S_OK);
  EXPECT_EQ(rows(), before + 6) << "an empty criterion after the one in use";
  EXPECT_EQ(rows(), before + 6);
  ASSERT_EQ(own->SetChecked(0, 0, 0), S_OK);
  EXPECT_EQ(rows(), before) << "the empty one after the empty one goes";
}

// The program's frame routes the editor ribbon tab's buttons to the attached window as its
// commands (IFrameClient): each opens its pane, the filter pane's button toggles it, and
// every one is on while the frame is there.
TEST_F(EditorWindowFixture, TheRibbonsSearchCommandsOpenThePanesThroughTheFrameClient) {
  SampleFile("editor-window-search-commands");
  IFrameClient *client = static_cast<IFrameClient *>(window);
  auto *state = new NotedState;
  EXPECT_EQ(client->GetCommandState(nullptr, kCmdFind, state), S_OK);
  EXPECT_EQ(state->enabled, 0) << "no frame yet";
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  const struct {
    UINT command;
    std::function<bool()> shown;
  } cases[] = {
      {kCmdFind, [&] { return window->SearchBar()->Shown(); }},
      {kCmdReplace, [&] { return window->ReplaceBar()->Shown() && window->SearchBar()->Shown(); }},
      {kCmdFilterPane, [&] { return window->FilterPane()->Shown(); }},
      {kCmdFindNext, [&] { return window->SearchBar()->Shown(); }},
      {kCmdFindPrevious, [&] { return window->SearchBar()->Shown(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    window->SearchBar()->Show(false);
    window->ReplaceBar()->Show(false);
    window->FilterPane()->Show(false);
    state->enabled = -1;
    EXPECT_EQ(client->GetCommandState(nullptr, c.command, state), S_OK);
    EXPECT_EQ(state->enabled, 1);
    EXPECT_EQ(client->OnCommand(nullptr, c.command), S_OK);
    EXPECT_TRUE(c.shown());
  }
  EXPECT_EQ(client->OnCommand(nullptr, kCmdFilterPane), S_OK);
  ASSERT_TRUE(window->FilterPane()->Shown());
  EXPECT_EQ(client->OnCommand(nullptr, kCmdFilterPane), S_OK);
  EXPECT_FALSE(window->FilterPane()->Shown()) << "the second press hides it";
  state->Release();
}

// The panes stay with the window object when its frame goes; a new frame makes their
// windows again, hidden until asked for.
TEST_F(EditorWindowFixture, TheSearchPanesComeBackWithANewFrame) {
  SampleFile("editor-window-search-again");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  ASSERT_EQ(window->HandleCommand(kCmdFind, nullptr), S_OK);
  ASSERT_TRUE(window->SearchBar()->Shown());
  window->CloseFrame();
  EXPECT_FALSE(window->SearchBar()->Shown());
  EXPECT_EQ(window->SearchBar()->GetHwnd(), nullptr) << "the frame took the bar's window";
  EXPECT_EQ(window->SearchBar()->EditText(), u"");
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  EXPECT_NE(window->SearchBar()->GetHwnd(), nullptr);
  EXPECT_FALSE(window->SearchBar()->Shown());
  ASSERT_EQ(window->HandleCommand(kCmdReplace, nullptr), S_OK);
  EXPECT_TRUE(window->SearchBar()->Shown());
  EXPECT_TRUE(window->ReplaceBar()->Shown());
  EXPECT_NE(GetDlgItem(window->ReplaceBar()->GetHwnd(), CReplaceBar::kReplaceAll), nullptr);
}

// ---- search, replace and filter through the window's panes ----

// Sets a row's target as the user's typing would.
void SetTarget(iDocument *document, UINT row, const std::u16string &text) {
  std::u16string copy = text;
  std::vector<DWORD> marks(copy.size() + 1, 0);
  SEGMENT_FULL edit{};
  edit.targetText = copy.data();
  edit.targetMarks = marks.data();
  edit.targetLength = static_cast<uint32_t>(copy.size());
  ASSERT_EQ(document->SetSegmentFull(row, &edit), S_OK);
}

POINT CentreOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The user searches with Ctrl+F and F3 / Shift+F3, narrows the rows in the filter pane,
// replaces with Ctrl+H and Enter and then replaces all with the bar's button; every step
// works on the sample's real document in the grid, and Ctrl+Z takes a replacement back.
TEST_F(EditorWindowFixture, TheSearchReplaceAndFilterPanesWorkThroughTheUsersKeys) {
  SampleFile("editor-window-search");
  HWND frame = window->CreateFrame(nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(window->LoadProjectFiles());
  iDocument *document = window->Document();
  const UINT allRows = RowCount(document);
  ASSERT_GT(allRows, 5u);
  // A word the sample does not hold elsewhere.
  SetTarget(document, 1, u"Xyl sehen Xyl hier.");
  SetTarget(document, 3, u"Dann sind xyl fertig.");
  SetTarget(document, 4, u"Xyl.");
  ShowWindow(frame, SW_SHOW);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  SetFocus(grid->Window());
  CSearchBar *bar = window->SearchBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->Shown()) << "the bar waits for Ctrl+F";

  qvtest::ui::Press('F', false, true);
  PumpKeysThroughWindow(window);
  ASSERT_TRUE(bar->Shown());
  qvtest::ui::Type(u"Xyl");
  PumpKeysThroughWindow(window);
  qvtest::ui::Pump();
  ASSERT_EQ(bar->EditText(), u"Xyl");
  // Each key's hit: (row, start) of the grid's selection; the search ignores case.
  const struct {
    WORD key;
    bool shift;
    int row, start;
  } steps[] = {
      {VK_F3, false, 1, 0}, {VK_F3, false, 1, 10}, {VK_F3, false, 3, 10}, {VK_F3, false, 4, 0},
      {VK_F3, false, 1, 0},  // past the last hit to the first
      {VK_F3, true, 4, 0},   // and back
      {VK_F3, true, 3, 10},
  };
  const TEXT_POSITION &caret = grid->SelectionObject()->Caret();
  for (const auto &step : steps) {
    qvtest::ui::Press(step.key, step.shift);
    PumpKeysThroughWindow(window);
    qvtest::ui::Pump();
    EXPECT_EQ(caret.row, step.row) << "F3 " << (step.shift ? "with Shift " : "") << "to row " << step.row;
    EXPECT_EQ(std::min(caret.anchor, caret.caret), step.start) << "row " << step.row;
    EXPECT_EQ(std::max(caret.anchor, caret.caret), step.start + 3) << "row " << step.row;
  }
  EXPECT_EQ(bar->CountShown(), 4u) << "the bar counts the finds";

  // The filter pane: the search's "Filter rows" option keeps the rows with a find.
  ASSERT_EQ(window->HandleCommand(kCmdFilterPane, nullptr), S_OK);
  CFilterPane *filters = window->FilterPane();
  ASSERT_TRUE(filters->Shown());
  UINT filterRow = filters->RowCount();
  for (UINT r = 0; r < filters->RowCount(); ++r)
    if (filters->RowText(r) == u"Search: Xyl: Filter rows") filterRow = r;
  ASSERT_LT(filterRow, filters->RowCount());
  EXPECT_FALSE(filters->RowChecked(filterRow));
  filters->CheckRow(filterRow, true);
  qvtest::ui::Pump();
  EXPECT_EQ(RowCount(document), 3u) << "rows 1, 3 and 4 stay";
  EXPECT_EQ(TargetOf(document, 0), u"Xyl sehen Xyl hier.");
  filters->CheckRow(filterRow, false);
  qvtest::ui::Pump();
  EXPECT_EQ(RowCount(document), allRows);

  // Ctrl+H, the replacement, then Enter for each hit: the filter's change made the first hit
  // current again; each Enter replaces the current hit and shows the next, the replaced
  // segment's second hit included.
  qvtest::ui::Press('H', false, true);
  PumpKeysThroughWindow(window);
  ASSERT_TRUE(window->ReplaceBar()->Shown());
  qvtest::ui::Type(u"Ihr");
  PumpKeysThroughWindow(window);
  qvtest::ui::Pump();
  ASSERT_EQ(window->ReplaceBar()->EditText(), u"Ihr");
  const struct {
    UINT row;
    const char16_t *target;
    int nextRow, nextStart;
  } replacements[] = {
      {1, u"Ihr sehen Xyl hier.", 1, 10},
      {1, u"Ihr sehen Ihr hier.", 3, 10},
      {3, u"Dann sind Ihr fertig.", 4, 0},
  };
  for (const auto &r : replacements) {
    qvtest::ui::Press(VK_RETURN);
    PumpKeysThroughWindow(window);
    qvtest::ui::Pump();
    EXPECT_EQ(TargetOf(document, r.row), r.target);
    EXPECT_EQ(caret.row, r.nextRow) << "on to the next hit after " << qv::ToUtf8(r.target);
    EXPECT_EQ(std::min(caret.anchor, caret.caret), r.nextStart);
  }
  EXPECT_EQ(bar->CountShown(), 1u) << "the count follows the replacements";
  // Replace all: the bar's button; the last hit goes, as one undoable step.
  SetTarget(document, 0, std::u16string(u"Xyl ") + TargetOf(document, 0).c_str());
  HWND replaceAll = GetDlgItem(window->ReplaceBar()->GetHwnd(), CReplaceBar::kReplaceAll);
  ASSERT_NE(replaceAll, nullptr);
  const POINT button = CentreOf(replaceAll);
  qvtest::ui::Click(button.x, button.y);
  qvtest::ui::Pump();
  EXPECT_EQ(TargetOf(document, 4), u"Ihr.");
  EXPECT_EQ(TargetOf(document, 0).substr(0, 4), u"Ihr ");
  EXPECT_EQ(bar->CountShown(), 0u);
  SetFocus(grid->Window());
  qvtest::ui::Press('Z', false, true);
  PumpKeysThroughWindow(window);
  EXPECT_EQ(TargetOf(document, 4), u"Xyl.") << "Ctrl+Z takes the replacement back";
  EXPECT_EQ(TargetOf(document, 0).substr(0, 4), u"Xyl ");
  EXPECT_EQ(TargetOf(document, 3), u"Dann sind Ihr fertig.") << "the earlier step stays";
  script->Release();
  qvtest::ui::Pump();
}


// ---- the user's word book ----

// A TTX file of the given source and target texts, one unit each.
void WriteSmallTtx(const fs::path &file, const std::vector<std::pair<std::u16string, std::u16string>> &units) {
  std::u16string text =
      u"<?xml version='1.0'?>\n<TRADOStag Version=\"2.0\"><FrontMatter>"
      u"<ToolSettings CreationDate=\"20261201T101500Z\" CreationTool=\"Quorvix test\" CreationToolVersion=\"1.0\"/>"
      u"<UserSettings DataType=\"HTML\" O-Encoding=\"UTF-8\" SettingsName=\"HTML\" SettingsPath=\"\" "
      u"SourceLanguage=\"EN-US\" TargetLanguage=\"DE-DE\" TargetDefaultFont=\"\" SourceDocumentPath=\"small.html\" "
      u"SettingsRelativePath=\"\" PlugInInfo=\"\"/></FrontMatter><Body><Raw>\n";
  for (const auto &[source, target] : units)
    text += u"<Tu Origin=\"manual\" MatchPercent=\"0\"><Tuv Lang=\"EN-US\">" + source + u"</Tuv><Tuv Lang=\"DE-DE\">" +
            target + u"</Tuv></Tu>\n";
  text += u"</Raw></Body></TRADOStag>\n";
  std::ofstream out(file, std::ios::binary);
  out.put(char(0xFF)).put(char(0xFE));
  for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
}

// How many pixels of the window's capture inside the rectangle have exactly this colour.
int PixelsOfColour(HWND window, const RECT &area, COLORREF colour, const std::string &name) {
  const std::string shot = qvtest::Home() + "/" + name + ".png";
  if (!qvtest::ui::CaptureWindow(window, shot)) return -1;
  HBITMAP image = qv::gdi::ReadPng(shot);
  if (!image) return -1;
  CDib pixels;
  pixels.FromBitmap(image);
  DeleteObject(image);
  if (pixels.BitCount() != 32) return -1;
  int count = 0;
  for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(pixels.Height(), area.bottom); ++y) {
    const BYTE *row = pixels.Row(pixels.Height() - 1 - y);
    for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(pixels.Width(), area.right); ++x)
      if (RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]) == colour) ++count;
  }
  return count;
}

// While the grid's context menu waits it gets the keys queued before it opened; once they
// are used up the menu is ended, so a menu that did not take them cannot wait for ever.
WNDPROC g_gridProcedure = nullptr;
LRESULT CALLBACK EndMenuWhenIdle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
    EndMenu();
    return 0;
  }
  return CallWindowProcW(g_gridProcedure, window, message, wParam, lParam);
}

HRESULT PutBookProperty(IDispatch *book, const WCHAR *name, VARIANT value) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names = const_cast<LPOLESTR>(name);
  HRESULT hr = book->GetIDsOfNames(IID_NULL, &names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  return book->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// The user's word book as the core hands it to the editor: the user adds a pair on the
// book's side bar (typing both terms, "Add term pair"); the grid then marks the source term
// where it occurs and offers the pair's target in the context menu of the segment whose
// source is the term and whose target is still empty; choosing it writes it into the target.
TEST_F(EditorWindowFixture, APairAddedOnTheWordBooksSideBarIsMarkedAndSuggestedInTheGrid) {
  HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVUserLexicon.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IDispatch *book = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&book)), S_OK);
  const fs::path folder = qvtest::FreshFolder("editor-window-wordbook");
  std::ofstream(folder / "words.book-csv", std::ios::binary) << "Source;Target;CaseSource;CaseTarget\r\n";
  VARIANT uri;
  VariantInit(&uri);
  uri.vt = VT_BSTR;
  uri.bstrVal = SysAllocString(qv::FromUtf8((folder / "words.book-csv").string()).c_str());
  ASSERT_EQ(PutBookProperty(book, u"DataURI", uri), S_OK);
  VariantClear(&uri);
  // The core answers the editor's question for the word book with this plug-in.
  ILearnWordsPlugins *words = nullptr;
  ASSERT_EQ(book->QueryInterface(IID_ILearnWordsPlugins, reinterpret_cast<void **>(&words)), S_OK);
  host->Offer(IID_ILearnWordsPlugins, words);

  WriteSmallTtx(folder / "small.ttx", {{u"Backup", u""}, {u"Start the first backup now.", u"Jetzt starten."}});
  project->files = {(folder / "small.ttx").u16string()};
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  ASSERT_TRUE(window->LoadProjectFiles());
  ASSERT_EQ(grid->RowCount(), 2u);
  ASSERT_EQ(TargetOf(window->Document(), 0), u"");
  ShowWindow(window->Frame(), SW_SHOW);
  UpdateWindow(window->Frame());
  WaitLaidOut(grid);
  RECT source{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 1, 1, &source, true), 1);
  const COLORREF kBookMark = 15128749;
  EXPECT_EQ(PixelsOfColour(grid->Window(), source, kBookMark, "wordbook-before"), 0) << "nothing in the book yet";

  // The side bar of the book, as the editor shows it beside the segment.
  void *found = nullptr;
  ASSERT_EQ(window->QueryHostInterface(IID_ILearnWordsPlugins, &found), S_OK);
  auto *lexicon = static_cast<ILearnWordsPlugins *>(found);
  IPropertyPage *bar = nullptr;
  ASSERT_EQ(lexicon->QueryInterface(IID_ISideBar, reinterpret_cast<void **>(&bar)), S_OK);
  lexicon->Release();
  IPropertyPage *page = nullptr;
  ASSERT_EQ(bar->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  bar->Release();
  IHostDepends *barHost = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&barHost)), S_OK);
  barHost->SetHost(static_cast<IHostDepends *>(app));
  HWND holder = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 700, 40, 240, 200, nullptr, nullptr,
                                nullptr, nullptr);
  RECT area{0, 0, 228, 190};
  ASSERT_EQ(page->Activate(holder, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  qvtest::ui::Pump();
  HWND barWindow = GetWindow(holder, GW_CHILD);
  ASSERT_NE(barWindow, nullptr);
  auto clickOn = [&](int id) {
    HWND control = GetDlgItem(barWindow, id);
    ASSERT_NE(control, nullptr) << id;
    RECT r{};
    GetWindowRect(control, &r);
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    qvtest::ui::Pump();
  };
  clickOn(102);
  qvtest::ui::Type(u"Backup");
  clickOn(104);
  qvtest::ui::Type(u"Sicherung");
  qvtest::ui::Pump();
  clickOn(105);
  ULONG count = 0;
  ASSERT_EQ(words->GetWordCount(&count), S_OK);
  EXPECT_EQ(count, 1u) << "the pair is in the book";

  // The grid shows the mark over "backup" in row 1's source.
  InvalidateRect(grid->Window(), nullptr, TRUE);
  UpdateWindow(grid->Window());
  EXPECT_GT(PixelsOfColour(grid->Window(), source, kBookMark, "wordbook-after"), 40) << "the book's mark";
  RECT other{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 2, 1, &other, true), 1);
  EXPECT_EQ(PixelsOfColour(grid->Window(), other, kBookMark, "wordbook-target"), 0) << "no target term there";

  // Row 0's source is the term: its context menu offers the target, the last item.
  RECT empty{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 2, 0, &empty, true), 1);
  const LPARAM at = MAKELPARAM(empty.left + 10, empty.top + 6);
  SendMessageW(grid->Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(grid->Window(), WM_LBUTTONUP, 0, at);
  ASSERT_EQ(grid->SelectionObject()->Caret().row, 0);
  g_gridProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(grid->Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EndMenuWhenIdle)));
  SetFocus(grid->Window());
  qvtest::ui::Press(VK_END);
  qvtest::ui::Press(VK_RETURN);
  POINT screen{empty.left + 10, empty.top + 6};
  ClientToScreen(grid->Window(), &screen);
  SendMessageW(grid->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid->Window()),
               MAKELPARAM(screen.x, screen.y));
  SetWindowLongPtrW(grid->Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_gridProcedure));
  qvtest::ui::Pump();
  EXPECT_EQ(TargetOf(window->Document(), 0), u"Sicherung") << "the suggestion chosen";

  page->Deactivate();
  barHost->SetHost(nullptr);
  barHost->Release();
  page->Release();
  DestroyWindow(holder);
  script->Release();
  words->Release();
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  window->CloseFrame();
  book->Release();
}


// ---- the tag pictures ----

// The part of the window's capture inside the rectangle, as a bitmap of its own.
HBITMAP CapturePart(HWND window, const RECT &area, const std::string &name) {
  const std::string shot = qvtest::Home() + "/" + name + "-whole.png";
  if (!qvtest::ui::CaptureWindow(window, shot)) return nullptr;
  HBITMAP whole = qv::gdi::ReadPng(shot);
  if (!whole) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP part = CreateCompatibleBitmap(screen, area.right - area.left, area.bottom - area.top);
  HGDIOBJ oldFrom = SelectObject(from, whole), oldTo = SelectObject(to, part);
  BitBlt(to, 0, 0, area.right - area.left, area.bottom - area.top, from, area.left, area.top, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  DeleteObject(whole);
  return part;
}

// Tags of every kind the TTX filter makes (the start and end of a formatting element, a whole
// tag element) are drawn from the editor module's tag pieces: plain and pointed caps, the
// middle piece repeated between them, and the diamond tag with the pointed caps on both
// sides.
TEST_F(EditorWindowFixture, TheGridDrawsItsTagsFromTheModulesTagPictures) {
  const fs::path folder = qvtest::FreshFolder("editor-window-tags");
  WriteSmallTtx(folder / "tags.ttx",
                {{u"Press <ut Type=\"start\" RightEdge=\"angle\" DisplayText=\"b\">&lt;b&gt;</ut>Save"
                  u"<ut Type=\"end\" LeftEdge=\"angle\" DisplayText=\"b\">&lt;/b&gt;</ut> now.",
                  u"<df Bold=\"on\">Speichern</df> dr\u00FCcken."},
                 {u"A line<ut DisplayText=\"br\">&lt;br/&gt;</ut>break and <df Italic=\"on\">slanted</df> text.",
                  u"Ein Zeilen<ut DisplayText=\"br\">&lt;br/&gt;</ut>umbruch."}});
  project->files = {(folder / "tags.ttx").u16string()};
  ASSERT_NE(window->CreateFrame(nullptr), nullptr);
  IUnknown *pane = window->Panes().Pane(kEditorGridPane);
  ASSERT_NE(pane, nullptr);
  IDispatchEx *script = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  pane->Release();
  auto *grid = static_cast<iEditView *>(script);
  ASSERT_TRUE(window->LoadProjectFiles());
  ASSERT_EQ(grid->RowCount(), 2u);
  ShowWindow(window->Frame(), SW_SHOW);
  UpdateWindow(window->Frame());
  WaitLaidOut(grid);
  InvalidateRect(grid->Window(), nullptr, TRUE);
  UpdateWindow(grid->Window());
  RECT first{}, last{};
  ASSERT_EQ(grid->GetCellRect(nullptr, 1, 0, &first, false), 1);
  ASSERT_EQ(grid->GetCellRect(nullptr, 2, 1, &last, false), 1);
  // The two rows' texts, without the extra column (the cells lie in the window's client area,
  // the capture holds the whole window).
  POINT origin{0, 0};
  ClientToScreen(grid->Window(), &origin);
  RECT outer{};
  GetWindowRect(grid->Window(), &outer);
  OffsetRect(&first, origin.x - outer.left, origin.y - outer.top);
  OffsetRect(&last, origin.x - outer.left, origin.y - outer.top);
  HBITMAP tags = CapturePart(grid->Window(), RECT{first.left, first.top, last.right, last.bottom}, "editor-tags");
  ASSERT_NE(tags, nullptr);
  usertest::ExpectMatchesGolden(tags, "editor_grid_tag_pictures");
  DeleteObject(tags);
  script->Release();
}


TEST(EditorClipboard, TheNarrowFormIsTheCodePagesConversionNotTheCutOffCodeUnits) {
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC 5";
  ASSERT_EQ(PutClipboardText(text.c_str(), static_cast<UINT>(text.size())), S_OK);
  char expected[64] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), expected, 63, nullptr, nullptr);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE narrow = GetClipboardData(CF_TEXT);
  ASSERT_NE(narrow, nullptr);
  std::string bytes(static_cast<const char *>(GlobalLock(narrow)));
  GlobalUnlock(narrow);
  CloseClipboard();
  EXPECT_EQ(bytes, std::string(expected, static_cast<size_t>(n)));
  std::u16string back;
  ASSERT_EQ(GetClipboardText(&back), S_OK);
  EXPECT_EQ(back, text);
}

}  // namespace
