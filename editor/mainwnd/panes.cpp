// The editor window's pane list with its broadcast, the pane base and the scroll-bar
// rectangles of a pane's window.
#include "panes.h"

#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "objects/guarded.h"

// ---- the pane list ----

HRESULT CEditorPanes::Add(UINT slot, IUnknown *pane) {
  if (!pane) return E_POINTER;
  IEditorEvents *events = nullptr;
  // The reference this query returns stays with the entry. It also keeps the object alive if the
  // same pane is put into its slot again, when Remove drops the references the list held.
  if (FAILED(pane->QueryInterface(IID_IEditorEvents, reinterpret_cast<void **>(&events))) || !events)
    return E_NOINTERFACE;
  // A pane without IEditorEvents is refused before this point, so the slot's old pane survives
  // such a failure. It does not survive a failed push_back, which leaves the slot empty.
  Remove(slot);
  try {
    entries.push_back(ENTRY{slot, pane, events, nextSerial++});
  } catch (...) {
    events->Release();
    return E_OUTOFMEMORY;
  }
  pane->AddRef();
  return S_OK;
}

bool CEditorPanes::Remove(UINT slot) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].slot != slot) continue;
    // The entry is copied and erased before its references go, because a last Release can run pane
    // code that calls back into the list and must find it consistent.
    ENTRY gone = entries[i];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    gone.events->Release();
    gone.pane->Release();
    return true;
  }
  return false;
}

// Matches the very pointer given to Add; another interface pointer of the same object is not
// found. Returning straight from the loop matters, since the erase in Remove invalidates the
// iterator.
bool CEditorPanes::RemovePane(IUnknown *pane) {
  for (const ENTRY &e : entries)
    if (e.pane == pane) return Remove(e.slot);
  return false;
}

void CEditorPanes::Clear() {
  while (!entries.empty()) Remove(entries.back().slot);
}

// The caller gets its own reference and must release it; an empty slot gives null.
IUnknown *CEditorPanes::Pane(UINT slot) const {
  for (const ENTRY &e : entries)
    if (e.slot == slot) {
      e.pane->AddRef();
      return e.pane;
    }
  return nullptr;
}

// Asks by serial, not by slot or pointer: a pane put into the same slot during a broadcast gets a
// new serial, so it is not mistaken for the one it replaced.
bool CEditorPanes::Holds(UINT serial) const {
  for (const ENTRY &e : entries)
    if (e.serial == serial) return true;
  return false;
}

HRESULT CEditorPanes::Broadcast(IUnknown *sender, UINT code, void *data) {
  struct HELD {
    IEditorEvents *events;
    UINT serial;
    bool answered;
  };
  // The broadcast walks this copy, as handlers may change the list. If pane A's handler removes B
  // and adds D, B fails the Holds check and D, not in the copy, first hears the next broadcast.
  std::vector<HELD> held;
  try {
    held.reserve(entries.size());
    for (const ENTRY &e : entries) held.push_back(HELD{e.events, e.serial, false});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Every pane is held until the broadcast ends: one that leaves the list meanwhile is
  // skipped, never used after its last release.
  for (HELD &h : held) h.events->AddRef();
  for (HELD &h : held) {
    if (!Holds(h.serial)) continue;
    // Only an exact S_OK earns the second call. S_FALSE or a failure leaves the pane out of the
    // OnAfterEvent round, and no pane's answer changes the broadcast's own result.
    h.answered = Guarded([&] { return h.events->OnEvent(sender, code, data); }) == S_OK;
  }
  // The second round starts when every pane has had OnEvent, so a pane can rely on the others
  // having seen the event. Holds is asked again because either round may remove panes.
  for (HELD &h : held) {
    if (h.answered && Holds(h.serial)) Guarded([&] { return h.events->OnAfterEvent(sender, code, data); });
  }
  for (HELD &h : held) h.events->Release();
  return S_OK;
}

// ---- scroll bars ----

bool ScrollBarRect(const RECT &window, DWORD style, int bar, RECT *rect) {
  *rect = RECT{};
  // With both bars present, each gives up the corner where they meet. For a window of 200 by 100
  // and bars 17 thick, the horizontal bar is (0,83)-(183,100) and the vertical one
  // (183,0)-(200,83).
  const bool horizontal = (style & WS_HSCROLL) != 0, vertical = (style & WS_VSCROLL) != 0;
  if (bar == 0 && horizontal) {
    *rect = window;
    if (vertical) rect->right -= GetSystemMetrics(SM_CXVSCROLL);
    rect->top = rect->bottom - GetSystemMetrics(SM_CYHSCROLL);
    return true;
  }
  if (bar == 1 && vertical) {
    *rect = window;
    if (horizontal) rect->bottom -= GetSystemMetrics(SM_CYHSCROLL);
    rect->left = rect->right - GetSystemMetrics(SM_CXVSCROLL);
    return true;
  }
  return false;
}

void CScrollPane::GetScrollState(HWND window, DWORD mask, SCROLL_STATE *state) {
  *state = SCROLL_STATE{};
  if (!window) return;
  // A bar is reported only when the window has it and the mask asks for it; the SCROLLINFO of a
  // bar left out stays zeroed, its cbSize included.
  state->bars = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & mask & (WS_HSCROLL | WS_VSCROLL);
  SCROLLINFO *infos[2] = {&state->horizontal, &state->vertical};
  const DWORD bits[2] = {WS_HSCROLL, WS_VSCROLL};
  for (int bar = 0; bar < 2; ++bar) {
    if (!(state->bars & bits[bar])) continue;
    infos[bar]->cbSize = sizeof(SCROLLINFO);
    infos[bar]->fMask = SIF_ALL;
    GetScrollInfo(window, bar == 0 ? SB_HORZ : SB_VERT, infos[bar]);
  }
}

// Takes a point in screen coordinates. The corner between two bars belongs to neither and gives
// HTNOWHERE, as does a missing window.
int CScrollPane::HitTestBars(HWND window, POINT screen) {
  RECT frame{};
  if (!window || !::GetWindowRect(window, &frame)) return HTNOWHERE;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // The bars lie below and right of the client area, inside the window's frame.
  RECT inner{origin.x, origin.y, frame.right, frame.bottom};
  // Measuring from the client edge leaves the window's border out: ScrollBarRect takes the bar's
  // thickness off again, so the bar starts exactly where the client area ends.
  if (style & WS_VSCROLL) inner.right = origin.x + client.right + GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) inner.bottom = origin.y + client.bottom + GetSystemMetrics(SM_CYHSCROLL);
  RECT bar{};
  if (ScrollBarRect(inner, style, 0, &bar) && PtInRect(&bar, screen)) return HTHSCROLL;
  if (ScrollBarRect(inner, style, 1, &bar) && PtInRect(&bar, screen)) return HTVSCROLL;
  return HTNOWHERE;
}

// Size and place stay the same; SWP_FRAMECHANGED alone makes the system send WM_NCCALCSIZE and
// work out the frame anew, which a changed scroll-bar style needs to take effect.
void CScrollPane::RecalcFrame(HWND window) {
  if (window)
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSENDCHANGING | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

void CScrollPane::BuildFrameRecord(HWND window, DWORD flags, NC_FRAME *record) {
  *record = NC_FRAME{};
  record->size = sizeof(NC_FRAME);
  record->flags = flags;
  record->hwnd = window;
  if (!window) return;
  record->style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  record->exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  RECT frame{};
  ::GetWindowRect(window, &frame);
  // The rectangle is moved to origin 0,0 to match the device context of GetWindowDC, which
  // PaintFrame puts into the record.
  record->window = RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top};
  record->vertPressed = record->horzPressed = -1;
  if ((flags & kFrameWantsVertical) && (record->style & WS_VSCROLL)) {
    record->vert.cbSize = sizeof(SCROLLINFO);
    record->vert.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &record->vert);
  }
}

CScrollPane::~CScrollPane() {
  if (look) look->Release();
}

void CScrollPane::SetLook(IDrawFrame *given) {
  // The new object is referenced before the old one is released, so that setting the same look
  // again cannot destroy it. Null takes the look away, and PaintFrame then declines.
  if (given) given->AddRef();
  if (look) look->Release();
  look = given;
}

void CScrollPane::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_MOUSEACTIVATE && hwnd && GetFocus() != hwnd) SetFocus(hwnd);
  // This is only a first filter and wider than what HandleScrollMessage answers. A message it
  // declines still reaches the base routing below; one it takes is marked found with its result
  // and goes no further.
  const bool scrollMessage = message == WM_NCCALCSIZE || message == WM_NCHITTEST || message == WM_NCPAINT ||
                             (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK) ||
                             (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) || message == WM_VSCROLL ||
                             message == WM_MOUSEMOVE || message == WM_MOUSEWHEEL;
  if (scrollMessage) {
    LRESULT result = 0;
    if (HandleScrollMessage(message, *wParam, *lParam, &result)) {
      current.flags |= MR_FOUND;
      SetResult(result);
      return;
    }
  }
  bWnd::RouteMessage(message, wParam, lParam);
}

bool CScrollPane::HandleScrollMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (!hwnd) return false;
  switch (message) {
    case WM_NCHITTEST: {
      // The halves are read as signed, since screen coordinates are negative on a monitor left of
      // or above the primary one: 0xFFF6 means -10, not 65526.
      const int hit = HitTestBars(hwnd, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      if (hit == HTNOWHERE) return false;
      *result = hit;
      return true;
    }
    case WM_NCPAINT:
      // False when there is no look or it did not draw, so the message goes on to the base routing
      // instead of leaving the frame unpainted.
      if (!PaintFrame()) return false;
      *result = 0;
      return true;
    case WM_VSCROLL:
      if (!OnVScroll(wParam)) return false;
      *result = 0;
      return true;
    case WM_MOUSEWHEEL: {
      if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL)) return false;
      WPARAM w = wParam;
      LPARAM l = lParam;
      *result = OnMouseWheel(hwnd, &w, &l);
      return true;
    }
    default:
      // The frame's size and the bars' tracking by the mouse are the system's (its tracking
      // sends WM_VSCROLL); the pane's own handlers get the rest.
      return false;
  }
}

bool CScrollPane::OnVScroll(WPARAM wParam) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) || !GetScrollInfo(hwnd, SB_VERT, &info)) return false;
  // The highest position that still fills a page. A range of 0 to 99 with a page of 20 gives 99 -
  // 19 = 80; without a page size it is nMax itself.
  const int last = info.nMax - (info.nPage ? static_cast<int>(info.nPage) - 1 : 0);
  const int page = info.nPage ? static_cast<int>(info.nPage) : 1;
  int position = info.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK: position = info.nTrackPos; break;
    case SB_THUMBPOSITION: position = static_cast<short>(HIWORD(wParam)); break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = last; break;
    default: return true;  // SB_ENDSCROLL
  }
  // The upper limit comes first so that the lower one wins. When all fits on one page, say 0 to 5
  // with a page of 20, last is -14 and the position ends at 0.
  if (position > last) position = last;
  if (position < info.nMin) position = info.nMin;
  if (position == info.nPos) return true;
  const int moved = position - info.nPos;
  SCROLLINFO change{};
  change.cbSize = sizeof(change);
  // SIF_POS alone leaves range and page untouched. The position is stored before the contents
  // move, so code called from there reads the new value.
  change.fMask = SIF_POS;
  change.nPos = position;
  SetScrollInfo(hwnd, SB_VERT, &change, TRUE);
  // Contents move against the position: going from 10 to 13 shifts them by -3. The base
  // OnScrollContents takes this amount as pixels.
  OnScrollContents(0, -moved);
  OnUpdateScrollState();
  return true;
}

void CScrollPane::ScrollContent(HWND, int dx, int dy, SCROLLINFO *, SCROLLINFO *) {
  OnScrollContents(dx, dy);
  OnUpdateScrollState();
}

bool CScrollPane::PaintFrame() {
  if (!look) return false;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return false;
  NC_FRAME record{};
  BuildFrameRecord(hwnd, kFrameWantsVertical, &record);
  record.dc = dc;
  // Any other answer than S_OK counts as not drawn. The device context is released in both cases.
  const bool drawn = look->DrawNonClientFrame(&record) == S_OK;
  ReleaseDC(hwnd, dc);
  return drawn;
}

void CScrollPane::OnScrollContents(int dx, int dy) {
  // Without rectangles the whole client area scrolls, child windows with it, and the uncovered
  // strip is invalidated for the next paint.
  if (hwnd) ::ScrollWindow(hwnd, dx, dy, nullptr, nullptr);
}

void CScrollPane::OnUpdateScrollState() {
  // RDW_FRAME takes effect only together with RDW_INVALIDATE; the pair brings a WM_NCPAINT, and so
  // PaintFrame draws the bars at their new position.
  if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// ---- the pane base ----

bEditorPane::~bEditorPane() {
  // The window goes first, while the host is still held for code that runs during the destruction.
  DestroyPaneWindow();
  if (host) host->Release();
}

HRESULT bEditorPane::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  void *face = nullptr;
  // Each interface needs its own cast, as every base has its own address within the object. A new
  // interface of the pane base has to be added to this chain.
  if (IsEqualGuid(riid, IID_IWindow)) face = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IEditorPane)) face = static_cast<IEditorPane *>(this);
  else if (IsEqualGuid(riid, IID_IEditorEvents)) face = static_cast<IEditorEvents *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends)) face = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IPersist)) face = static_cast<IPersist *>(this);
  // IDispatch, IDispatchEx and IUnknown: the script object.
  if (!face) return bDispatch::QueryInterface(riid, ppv);
  *ppv = face;
  AddRef();
  return S_OK;
}

HRESULT bEditorPane::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindBuiltInDispID(name, id, (grfdex & fdexNameCaseInsensitive) ? CompareWideNoCaseLatin : nullptr);
}

HRESULT bEditorPane::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = classId ? *classId : CLSID{};
  return classId ? S_OK : E_NOTIMPL;
}

HRESULT bEditorPane::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  // The handle is written even when its window is gone, and S_FALSE passes SUCCEEDED, so callers
  // must compare with S_OK.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT bEditorPane::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  // These are screen coordinates, whereas Move and CreatePane place a child window in its parent's
  // client coordinates; a rectangle from here has to be converted before it goes to Move.
  return ::GetWindowRect(hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT bEditorPane::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

HRESULT bEditorPane::CreatePane(HWND parent, const RECT *rect) {
  if (!rect) return E_POINTER;
  // One window at a time: DestroyPaneWindow must clear the handle before another can be made.
  if (hwnd) return E_FAIL;
  hwnd = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect->left, rect->top,
                         rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
  return hwnd ? S_OK : E_FAIL;
}

HWND bEditorPane::GetParentWindow() const { return hwnd ? GetParent(hwnd) : nullptr; }

void bEditorPane::DestroyPaneWindow() {
  // The handle may already be dead, since destroying a parent window destroys its children.
  // Clearing it lets CreatePane run again.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
}

HRESULT bEditorPane::OnEvent(IUnknown *, UINT code, void *data) {
  if (code == 117 && data) {
    displayMode = *static_cast<const int *>(data);
    // 1 is S_FALSE: the display mode is taken over, but Broadcast makes no OnAfterEvent call for
    // it.
    return 1;
  }
  return E_INVALIDARG;
}

HRESULT bEditorPane::SetHost(IUnknown *given) {
  // Referenced before the old host is released, in case both are the same object. A host that
  // itself holds this pane forms a cycle, which SetHost with null breaks.
  if (given) given->AddRef();
  if (host) host->Release();
  host = given;
  return S_OK;
}

HRESULT bEditorPane::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IHostDepends *chain = nullptr;
  if (!host || FAILED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&chain))) || !chain)
    return E_NOINTERFACE;
  HRESULT hr = chain->QueryHostInterface(riid, ppv);
  chain->Release();
  return hr;
}

HRESULT bEditorPane::RouteCommand(UINT id, ICommandState2 *state) {
  ICommandStateHandler2 *handler = nullptr;
  // The pane asks itself, so a derived pane takes commands by answering this interface in its
  // QueryInterface. The reference also keeps the pane alive through a command that removes it from
  // the window.
  if (FAILED(QueryInterface(IID_ICommandStateHandler2, reinterpret_cast<void **>(&handler))) || !handler)
    return E_NOTIMPL;
  HRESULT hr = Guarded([&] { return handler->HandleCommand(id, state); });
  handler->Release();
  return hr;
}

HRESULT bEditorPane::RouteCmdUI(vEx *ui) {
  if (!ui) return E_POINTER;
  auto *state = new iCmdUIState(ui);
  HRESULT hr = RouteCommand(ui->GetId(), state);
  // A handler that kept the state reaches a detached wrapper, never the gone record.
  state->Detach();
  state->Release();
  return hr;
}

// ---- a control's state record as a command state ----

HRESULT iCmdUIState::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;  // the state face has no identifier of its own
  *ppv = static_cast<ICommandState2 *>(this);
  AddRef();
  return S_OK;
}

HRESULT iCmdUIState::Enable(BOOL on) {
  // The record is gone once RouteCmdUI has detached the wrapper, so each setter checks it first.
  // The switches also turn any non-zero BOOL, such as -1, into exactly 1.
  if (!ui) return E_UNEXPECTED;
  ui->Enable(on ? 1 : 0);
  return S_OK;
}

HRESULT iCmdUIState::Show(BOOL on) {
  if (!ui) return E_UNEXPECTED;
  ui->Show(on ? 1 : 0);
  return S_OK;
}

HRESULT iCmdUIState::SetCheck(BOOL on) {
  if (!ui) return E_UNEXPECTED;
  ui->SetCheck(on ? 1 : 0);
  return S_OK;
}

HRESULT iCmdUIState::SetRadio(BOOL on) {
  if (!ui) return E_UNEXPECTED;
  ui->SetRadio(on ? 1 : 0);
  return S_OK;
}

HRESULT iCmdUIState::SetToolTip(const WCHAR *text) {
  if (!ui) return E_UNEXPECTED;
  // The tool tip goes through PutText and the command's text through SetText; both pass the
  // pointer on as given, null included.
  ui->PutText(text);
  return S_OK;
}

HRESULT iCmdUIState::SetText(const WCHAR *text) {
  if (!ui) return E_UNEXPECTED;
  ui->SetText(text);
  return S_OK;
}
