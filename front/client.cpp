// The client area: the client tree's panes, their windows made on demand, showing and hiding
// them, the layout colours and the keyboard's first stop.
#include "client.h"

#include <vector>
#include <interfaces/edithost.h>
#include "frontids.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/metricsfont.h"
#include "objects/unk.h"
#include "windows/winhelpers.h"

namespace {
// A COLORREF holds its bytes as 0x00BBGGRR, so 0x858280 is red 0x80, green 0x82, blue 0x85. The
// other colour literals in CreateView read the same way: 0x2082F5 is red 0xF5, green 0x82, blue
// 0x20.
constexpr COLORREF kBarGrey = 0x858280;

// Gives null for a null object, for one without IOleWindow and for a failing GetWindow. The
// interface is released before returning, so the handle does not keep the object alive.
HWND WindowOfObject(IUnknown *object) {
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&window))) window = nullptr;
    ole->Release();
  }
  return window;
}

// The result of one CollectTabStops walk. focusAt is the index of `focus` in `windows`, or stays
// -1 when the focused window is not among the collected stops.
struct FocusWalk {
  std::vector<HWND> windows;
  HWND focus = nullptr;
  int focusAt = -1;
};

// Walks depth first in z-order, a window before its children. A hidden or disabled window is
// skipped together with everything below it, while a visible window without WS_TABSTOP is still
// searched for stops inside it.
void CollectTabStops(HWND parent, FocusWalk &walk) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || !IsWindowEnabled(child)) continue;
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & WS_CHILD) && (style & WS_TABSTOP)) {
      // The index is taken before push_back, so it equals the position the child is about to get.
      if (child == walk.focus) walk.focusAt = static_cast<int>(walk.windows.size());
      walk.windows.push_back(child);
    }
    CollectTabStops(child, walk);
  }
}
}  // namespace

CClient::CClient(HINSTANCE instance)
    : instance(instance), statusBar(FrontTexts().GetString(IDS_STATUS, u"Status")), logo(IDB_FRAMEICON, IDB_FRAMEMASK) {
  // Loading the module registers the rich-edit window class, which has to exist before a window of
  // that class can be created.
  richEdit = LoadLibraryW(u"RICHED32.DLL");
  LOGFONTW metrics{};
  if (ReadWindowMetricsFont(3, &metrics)) font = CreateFontIndirectW(&metrics);
  // Reached when the metrics font could not be read or could not be created. The negative lfHeight
  // asks for a character height of 14 units rather than a cell height.
  if (!font) {
    LOGFONTW arial{};
    arial.lfHeight = -14;
    lstrcpynW(arial.lfFaceName, u"Arial", LF_FACESIZE);
    font = CreateFontIndirectW(&arial);
  }
}

CClient::~CClient() {
  Release();
  splitter.SetDrawFrame(nullptr);
  if (font) DeleteObject(font);
  // The rich-edit module stays loaded.
}

// Can run again on a living client, as CFrame::ApplyLayout does: the splitter window is created
// once and kept, while its tree is emptied and rebuilt. With number 0 the tree stays empty and
// `layout` keeps its value.
int CClient::Init(IUnknown *newHost, IUnknown *drawFrame, HWND parent, const RECT *rect, int number) {
  if (newHost != host) {
    // The new host is referenced before the old one is released, so the new one survives even if
    // the old host held its last reference. The same pointer passed again leaves the count alone.
    if (newHost) newHost->AddRef();
    if (host) host->Release();
    host = newHost;
  }
  tableStyle = 0;
  if (!splitter.GetHwnd()) splitter.CreateWindowAt(parent, rect, this);
  splitter.Clear();
  splitter.Clear(true);
  emptyCentre = nullptr;
  IDrawFrame *frame = nullptr;
  if (drawFrame && FAILED(drawFrame->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  splitter.SetDrawFrame(frame);
  if (frame) frame->Release();
  if (number != 0) {
    // Numbers 1 to 5 are kept and others fall back to 1, so 7 and -2 both give 1. BuildDefaultTree
    // does not read the number; Layout() reports it to the frame.
    layout = number > 5 || number < 0 ? 1 : number;
    BuildDefaultTree();
  }
  return 1;
}

// The order of the calls sets the stacking: the tab layout is the centre, the toolbar row goes
// above it, the menu bar above both, and the status bar below. The splitter gets the pane windows
// from CreateView by these identifiers.
void CClient::BuildDefaultTree() {
  CSplitter *root = &splitter;
  root->AddPaneBelow(this, PANE_TABLAYOUT);
  CSplitter *top = root->AddPaneAbove(this, PANE_TOOLBAR);
  // The checks bar is added only beside a node of the toolbar's own. If the add failed or handed
  // back the root, the new pane would have the whole tree as its neighbour, so it is left out. The
  // logo below follows the same rule.
  if (top && top != root) top->AddPaneRight(this, PANE_CHECKSBAR);
  root->AddPaneAbove(this, PANE_MENUBAR);
  CSplitter *bottom = root->AddPaneBelow(this, PANE_STATUSBAR);
  if (bottom && bottom != root) bottom->AddPaneLeft(this, PANE_LOGO);
  splitter.RecalcLayout(0);
  // Called directly to colour the logo and the status bar for the new tree before the panes are
  // shown. Its window argument is not used.
  LayoutChanged(nullptr);
  splitter.ShowPanes(SW_SHOWNA);
  InvalidateRect(splitter.GetHwnd(), nullptr, TRUE);
}

// Turns a window into a pane: caption and sizing border go, WS_CHILD and the pane identifier are
// set. A null window passes through as null, so CreateView can hand on a failed creation. A window
// that was already a child keeps its parent.
HWND CClient::Adopt(HWND window, UINT id) {
  if (!window) return nullptr;
  LONG style = GetWindowLongW(window, GWL_STYLE);
  bool wasChild = (style & WS_CHILD) != 0;
  style = (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_CHILD;
  SetWindowLongW(window, GWL_STYLE, style);
  if (!wasChild) SetParent(window, splitter.GetHwnd());
  SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(id));
  // Windows caches the frame measurements, so the changed style takes effect on the borders only
  // after SWP_FRAMECHANGED.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return window;
}

// Asking twice for the same pane returns the window it already has. A null result means an unknown
// identifier or a failed creation, and a null `rect` counts as an empty rectangle at the origin.
HWND CClient::CreateView(UINT id, const RECT *rect) {
  if (HWND existing = PaneWindow(id)) return existing;
  RECT r = rect ? *rect : RECT{};
  HWND parent = splitter.GetHwnd();
  switch (id) {
    case PANE_MENUBAR: {
      menuBar.backTop = kBarGrey;
      menuBar.backBottom = ShadeColor(kBarGrey, -10);
      menuBar.textColour = 0xE1E1E1;
      menuBar.selectedBack = 0x4B1BCE;
      menuBar.selectedText = 0xE1E1E1;
      menuBar.hotBack = 0x2082F5;
      menuBar.hotText = 0xE1E1E1;
      if (!menuBar.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, parent, 0, u"", r.left, r.top, r.right - r.left,
                          r.bottom - r.top, PANE_MENUBAR, nullptr))
        return nullptr;
      menuBar.SetFont(font, false);
      return Adopt(menuBar.GetHwnd(), id);
    }
    case PANE_TABLAYOUT: {
      // The tab layout is the frame host's view 228.
      IViewHost *views = nullptr;
      IHostDepends *depends = nullptr;
      if (host && SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
        if (FAILED(depends->QueryHostInterface(IID_IViewHost, reinterpret_cast<void **>(&views)))) views = nullptr;
        depends->Release();
      }
      // The host is asked directly only when the way through IHostDepends gave no view host.
      // Whichever way succeeds, the one reference in `views` is released below.
      if (!views && host && FAILED(host->QueryInterface(IID_IViewHost, reinterpret_cast<void **>(&views))))
        views = nullptr;
      HWND window = nullptr;
      if (views) {
        IUnknown *view = nullptr;
        // Only S_OK with an object counts. Another success code, or a view without a window, ends
        // in the empty static window below.
        if (views->CreateView(PANE_TABLAYOUT, host, parent, &r, &view) == S_OK && view) {
          window = WindowOfObject(view);
          view->Release();
        }
        views->Release();
      }
      if (!window) {
        // Without its tab layout the centre keeps its place, empty.
        window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, nullptr, instance, nullptr);
        emptyCentre = window;
      }
      return Adopt(window, id);
    }
    case PANE_TOOLBAR: {
      toolbar.SetColors(kBarGrey, ShadeColor(kBarGrey, -10));
      toolbar.SetHotColor(0x2082F5);
      toolbar.SetPressedColor(0x4B1BCE);
      if (!toolbar.GetHwnd() && !toolbar.Create(parent)) return nullptr;
      return Adopt(toolbar.GetHwnd(), id);
    }
    case PANE_STATUSBAR: {
      statusBar.SetAutoScroll(false);
      if (!statusBar.Create(host, parent, FrontTexts().GetString(IDS_STATUS, u"Status")) || !statusBar.GetHwnd())
        return nullptr;
      return Adopt(statusBar.GetHwnd(), id);
    }
    case PANE_LOGO: {
      logo.SetColors(kBarGrey, ShadeColor(kBarGrey, -10));
      if (!logo.GetHwnd() && !logo.Create(host, WS_CHILD | WS_VISIBLE, parent, &r)) return nullptr;
      return Adopt(logo.GetHwnd(), id);
    }
    case PANE_PLUGINBAR:
    case PANE_OPTIONSBAR: {
      // Both bars are created alike. A handle whose window has since been destroyed fails
      // IsWindow, and the bar is then created anew.
      CPluginBar &bar = id == PANE_PLUGINBAR ? pluginBar : optionsBar;
      HWND window = bar.GetHwnd() && IsWindow(bar.GetHwnd()) ? bar.GetHwnd() : bar.Create(host, parent, &r);
      return Adopt(window, id);
    }
    case PANE_CHECKSBAR: {
      checksBar.SetColors(kBarGrey, ShadeColor(kBarGrey, -10));
      if (!checksBar.GetHwnd() && !checksBar.Create(parent, 0)) return nullptr;
      return Adopt(checksBar.GetHwnd(), id);
    }
    default:
      return nullptr;
  }
}

// The tree decides first, and a handle that is no longer a window counts as none. The menu bar
// alone is also found through its own object when the tree has no usable pane for it.
HWND CClient::PaneWindow(UINT id) {
  CSplitter *node = splitter.FindById(id);
  if (node && node->IsPane() && node->GetView() && IsWindow(node->GetView())) return node->GetView();
  if (id == PANE_MENUBAR && menuBar.GetHwnd()) return menuBar.GetHwnd();
  return nullptr;
}

// IsWindowVisible also looks at the parents, so this is false for a shown pane while the frame
// itself is hidden.
bool CClient::PaneVisible(UINT id) {
  CSplitter *node = splitter.FindById(id);
  return node && node->IsPane() && node->IsVisible() && node->GetView() && IsWindowVisible(node->GetView());
}

void CClient::FrameColors(COLORREF *first, COLORREF *second, COLORREF *text) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  *first = ShadeColor(face, 10);
  *second = ShadeColor(face, -5);
  *text = GetSysColor(COLOR_BTNTEXT);
  IDrawFrame *frame = nullptr;
  if (!host || FAILED(host->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || !frame) return;
  // The frame's colours are read into copies and taken over only when all three queries return
  // S_OK. One failure keeps the complete system set, so the two sources are not mixed.
  COLORREF a = *first, b = *second, t = *text;
  const DWORD keyA = 5, keyB = 6, keyT = COLOR_BTNTEXT;
  if (frame->GetFrameMetrics(DFM_FILLCOLOR, &keyA, &a, sizeof a) == S_OK &&
      frame->GetFrameMetrics(DFM_FILLCOLOR, &keyB, &b, sizeof b) == S_OK &&
      frame->GetFrameMetrics(DFM_TEXTCOLOR, &keyT, &t, sizeof t) == S_OK) {
    *first = a;
    *second = b;
    *text = t;
  }
  frame->Release();
}

void CClient::LayoutChanged(HWND) {
  COLORREF a, b, t;
  FrameColors(&a, &b, &t);
  CSplitter *node = splitter.FindById(PANE_LOGO);
  if (node && node->IsPane() && node->IsVisible()) {
    // The logo takes the colours of the pane next to it, so that both look like one bar: grey
    // beside the menu bar or a toolbar, the frame's fill colours beside the status bar, plain
    // button face otherwise.
    const UINT beside = node->GetSiblingId();
    COLORREF first = GetSysColor(COLOR_BTNFACE), second = first;
    DWORD flags = 0;
    switch (beside) {
      case PANE_MENUBAR: flags = kLogoEtchedBottom; [[fallthrough]];
      case PANE_TOOLBAR:
      case PANE_CHECKSBAR:
        first = kBarGrey;
        second = ShadeColor(kBarGrey, -10);
        break;
      case PANE_STATUSBAR:
        first = a;
        second = b;
        break;
      default: break;
    }
    logo.SetColors(first, second);
    logo.SetFlags(flags);
  }
  statusBar.SetColors(a, b);
  statusBar.SetTextColor(t);
}

int CClient::SetMenu(HWND owner, HMENU menu) {
  menuOwner = owner;
  menuBar.SetMenu(menu);
  if (menuBar.GetHwnd()) menuBar.Recalc();
  Relayout();
  return 1;
}

// Drops the host but leaves the splitter window and its tree in place. The destructor calls it
// too, and a second call finds `host` null.
int CClient::Release() {
  splitter.SetDrawFrame(nullptr);
  if (host) host->Release();
  host = nullptr;
  return 1;
}

void CClient::Relayout() {
  if (splitter.GetHwnd()) splitter.RecalcLayout(1);
}

void CClient::ResetStatus() {
  statusBar.SetPageName(0, FrontTexts().GetString(IDS_STATUS, u"Status"));
  Relayout();
  splitter.ShowPanes(SW_SHOWNA);
}

// A null window, which PaneWindow gives for an absent pane, makes this do nothing. With `update`
// false neither layout nor command states are refreshed, so a caller can change several panes and
// then call Relayout once.
void CClient::ShowPane(HWND window, bool show, bool update) {
  if (!splitter.GetHwnd() || !window) return;
  CSplitter *node = splitter.FindByWindow(window);
  if (!node) return;
  node->Show(show ? TRUE : FALSE);
  if (update) {
    if (splitter.RecalcLayout(0)) InvalidateRect(splitter.GetHwnd(), nullptr, TRUE);
    if (HWND parent = GetParent(splitter.GetHwnd())) UpdateCmdUI(parent, 0);
  }
}

void CClient::ShowMenuBar(bool show, bool update) { ShowPane(PaneWindow(PANE_MENUBAR), show, update); }
void CClient::ShowToolbar(bool show, bool update) { ShowPane(PaneWindow(PANE_TOOLBAR), show, update); }
void CClient::ShowChecksToolbar(bool show, bool update) { ShowPane(PaneWindow(PANE_CHECKSBAR), show, update); }

void CClient::ShowStatusBar(bool show, bool update, bool logo) {
  // The logo is hidden before the status bar and shown after it. Without `update` it is left as it
  // is, whatever `logo` says.
  if (logo && update && !show) ShowPane(PaneWindow(PANE_LOGO), false, update);
  ShowPane(PaneWindow(PANE_STATUSBAR), show, update);
  if (logo && update && show) ShowPane(PaneWindow(PANE_LOGO), true, update);
}

void CClient::CycleFocus(bool backwards) {
  if (!splitter.GetHwnd()) return;
  FocusWalk walk;
  walk.focus = GetFocus();
  CollectTabStops(splitter.GetHwnd(), walk);
  if (walk.windows.empty()) return;
  int n = static_cast<int>(walk.windows.size());
  int next;
  // Adding n before the modulo keeps the backward step from going negative: with 4 stops, back
  // from 0 is (0 + 4 - 1) % 4 = 3, and forward from 3 is 0. Without a known position the walk
  // enters at the last or first stop.
  if (walk.focusAt < 0)
    next = backwards ? n - 1 : 0;
  else
    next = backwards ? (walk.focusAt + n - 1) % n : (walk.focusAt + 1) % n;
  SetFocus(walk.windows[static_cast<size_t>(next)]);
}

// Returns 1 when the key was used up here. Tab is taken before the menu bar sees it, also with
// Ctrl held. Alt+Tab arrives as WM_SYSKEYDOWN and does not match.
int CClient::PreTranslateKey(MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
    CycleFocus((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);
    return 1;
  }
  if (msg->message == WM_KEYDOWN || (msg->message >= WM_KEYUP && msg->message <= 0x109)) {
    if (menuBar.GetHwnd() && menuBar.TranslateAccelerator(msg)) return 1;
    // The error table, the segment dialogs and the bars take keys here once they exist.
  }
  return 0;
}
