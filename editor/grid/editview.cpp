// iEditView part, core: the object, script properties, host connection, window, life.
#include "grid/editview.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <win32/resource.h>
#include <win32/win32.h>
#include <interfaces/comments.h>
#include <interfaces/editorwindow.h>
#include <interfaces/edithost.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "document/segrecord.h"
#include "grid/clipdata.h"
#include "grid/viewops.h"
#include "objects/factory.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"
#include "windows/cmdui.h"
#include "windows/memdc.h"
#include "windows/objinfo.h"
#include "windows/wheelscroll.h"
#include "windows/winhelpers.h"
#include "objects/ask.h"

namespace {

// The order of the names matters: FindDispIDInList turns a name into an id by its place in the
// list, and InvokeEx switches on those ids. A new name goes at the end, or the ids after it shift
// away from their cases.
const WCHAR kViewMembers[] =
    u"SmoothScrolling,FontFace,FontSize,Selection,TableColor,TableAltColor,TableSelColor,TableRowSelColor,"
    u"ProgressDoneColor,RowLines,ColLines,SourceWidth,TargetWidth,ExtraWidth,TagMode,RowSelect,ErrorMarker";
// Ids run from 3 in list order: Segment is 3, Text 4, TextColor 5, BackColor 6, Source 7 and
// Target 8, which are the case numbers in iEditSelection::InvokeEx.
const WCHAR kSelectionMembers[] = u"Segment,Text,TextColor,BackColor,Source,Target";

// Indexes into the view's colors array. The constructor, Color, PropertyColor and SetHost share
// them.
enum { kTable, kTableAlt, kTableSel, kTableRowSel, kProgressDone, kGrid };

// A put that carries no argument is reported as false, so a caller that tests nothing else falls
// through to its read path. Members that need another answer for that case look at the flags
// themselves, as SmoothScrolling and Selection do.
bool PutRequested(WORD flags, DISPPARAMS *params) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0;
}

}  // namespace

// The caller owns the returned table; the view keeps it from its constructor until its destructor
// destroys it. TranslateAccelerator feeds keys through it, and the resulting WM_COMMAND ends in
// HandleCommand with the number given here.
HACCEL CreateGridAccelerators() {
  constexpr BYTE V = FVIRTKEY, C = FVIRTKEY | FCONTROL, S = FVIRTKEY | FSHIFT, CS = FVIRTKEY | FCONTROL | FSHIFT;
  // Several keys may share a command: Ctrl+X and Shift+Delete both give 203. The letters are
  // matched as virtual keys, so Caps Lock makes no difference. The array size has to stay equal to
  // the count passed to CreateAcceleratorTableW.
  ACCEL table[24] = {
      {V, VK_LEFT, 2001},     {V, VK_RIGHT, 2002},   {C, VK_LEFT, 2013},    {C, VK_RIGHT, 2014},
      {V, VK_UP, 2003},       {V, VK_DOWN, 2004},    {V, VK_PRIOR, 2011},   {V, VK_NEXT, 2012},
      {S, VK_LEFT, 2007},     {S, VK_RIGHT, 2008},   {S, VK_UP, 2009},      {S, VK_DOWN, 2010},
      {V, VK_DELETE, 208},    {CS, VK_LEFT, 2015},   {CS, VK_RIGHT, 2016},  {V, VK_HOME, 2017},
      {V, VK_END, 2018},      {C, 'X', 203},         {S, VK_DELETE, 203},   {C, 'C', 204},
      {C, VK_INSERT, 204},    {C, 'V', 205},         {S, VK_INSERT, 205},   {C, 'A', 2019},
  };
  return CreateAcceleratorTableW(table, 24);
}

// ---- iEditSelection ----

iEditSelection::iEditSelection(iEditView *view) : view(view) {
  InitPosition(&caret);
  caret.flags = TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
}

HRESULT iEditSelection::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The selection's own names are tried first; a name not in the list goes to the base, which
  // InvokeEx mirrors in its default case.
  if (FindDispIDInList(name ? name : u"", grfdex, id, 0, kSelectionMembers) == S_OK) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

// Serves TextColor and BackColor, told apart by text. A value that does not convert is refused
// with a type mismatch here, whereas the view's own colour properties ignore it and return S_OK.
HRESULT iEditSelection::ColorMember(bool text, WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (!view) return E_FAIL;
  if (PutRequested(flags, params)) {
    LONG colour = 0;
    if (!GetDispArgLong(0, params, colour)) return DISP_E_TYPEMISMATCH;
    view->SetSelectionColor(text, COLORREF(colour));
    return S_OK;
  }
  return VariantSetInt(result, LONG(view->SelectionColor(text)));
}

HRESULT iEditSelection::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (id) {
      case 3:  // Segment
        if (!view) return E_FAIL;
        if (PutRequested(flags, params)) {
          LONG row = 0;
          if (!GetDispArgLong(0, params, row)) return DISP_E_TYPEMISMATCH;
          // A row past the rows (1413) is refused.
          const HRESULT hr = view->GoTo(1, int(row), int(row));
          // GoTo can succeed without S_OK when the row was not taken. Such a code becomes
          // E_INVALIDARG so that the script sees an error, while a real failure code is passed on
          // as it is.
          return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_INVALIDARG;
        }
        return VariantSetInt(result, view->FirstSelectedRow());
      case 5: return ColorMember(true, flags, params, result);
      case 6: return ColorMember(false, flags, params, result);
      case 7: return RangeMember(2, params, result);  // Source
      case 8: return RangeMember(3, params, result);  // Target
      case 4: return TextMember(flags, params, result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

// ---- the window part ----

MessageMap CEditViewWindow::map_{};
// Both the mouse entries and the focus entries share one handler per group, which tells its
// messages apart by current.message. Scrolling and the non-client messages are not listed, because
// they arrive through HandleScrollMessage. The array size must match the number of entries.
MessageMapEntry CEditViewWindow::entries_[24] = {
    MapEntry(WM_ERASEBKGND, &CEditViewWindow::OnEraseBackground),
    MapEntry(WM_PAINT, &CEditViewWindow::OnPaint),
    MapEntry(WM_GETMINMAXINFO, &CEditViewWindow::OnGetMinMaxInfo),
    MapEntry(WM_CREATE, &CEditViewWindow::OnCreate),
    MapEntry(WM_DESTROY, &CEditViewWindow::OnDestroy),
    MapEntry(WM_NCDESTROY, &CEditViewWindow::OnNcDestroy),
    MapEntry(WM_SIZE, &CEditViewWindow::OnSize),
    MapEntry(0x401, &CEditViewWindow::OnScrollToY),
    MapEntry(WM_LBUTTONDOWN, &CEditViewWindow::OnMouse),
    MapEntry(WM_MOUSEMOVE, &CEditViewWindow::OnMouse),
    MapEntry(WM_LBUTTONUP, &CEditViewWindow::OnMouse),
    MapEntry(WM_SETFOCUS, &CEditViewWindow::OnFocus),
    MapEntry(WM_KILLFOCUS, &CEditViewWindow::OnFocus),
    MapEntry(WM_SETCURSOR, &CEditViewWindow::OnSetCursor),
    MapEntry(WM_SHOWWINDOW, &CEditViewWindow::OnShowWindow),
    MapEntry(WM_CHAR, &CEditViewWindow::OnChar),
    MapEntry(0x402, &CEditViewWindow::OnRemeasure),
    MapEntry(0x403, &CEditViewWindow::OnScrollRange),
    MapEntry(WM_TIMER, &CEditViewWindow::OnTimerMessage),
    MapEntry(WM_CONTEXTMENU, &CEditViewWindow::OnContextMenu),
    MapEntry(WM_WINDOWPOSCHANGED, &CEditViewWindow::OnWindowPosChanged),
    MapEntry(WM_STYLECHANGED, &CEditViewWindow::OnForward),
    MapEntry(kObjectIdentityPlaceholder, &CEditViewWindow::OnObjectIdentity),
    // The state queries of the controls bound to the grid's commands.
    MapEntry(kCmdUIPlaceholder, &CEditViewWindow::OnCmdUI),
};

// The map and its entries are static, so the windows of several views share one table and this
// instance is reached through the handler's object.
CEditViewWindow::CEditViewWindow(iEditView *view) : view(view) { LinkMessageMap(map_, entries_); }

void CEditViewWindow::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // E_INVALIDARG from HandleCommand means the grid does not know the command, and it alone sends
  // the message on to the parent. Other failures end here, so a known command that failed is not
  // run a second time by the frame.
  const HRESULT hr = Guarded([&] { return view->HandleCommand(LOWORD(*wParam), nullptr); });
  // A command of the window around the grid (its menu's Comments): the frame's to carry out.
  if (hr == E_INVALIDARG && hwnd)
    if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_COMMAND, *wParam, *lParam);
}

bool CEditViewWindow::HandleScrollMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (!hwnd) return false;
  switch (message) {
    case WM_NCCALCSIZE: {
      // The rows' area is moved in first; the system takes the scroll bar off it.
      RECT *area = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0] : reinterpret_cast<RECT *>(lParam);
      if (!area) return false;
      // ContentArea shrinks the rectangle in place by the header and the gutter. WM_NCHITTEST
      // applies it to the window rectangle as well, and the two results must agree or clicks would
      // be assigned to the wrong part.
      view->ContentArea(area);
      *result = DefWindowProcW(hwnd, WM_NCCALCSIZE, wParam, lParam);
      return true;
    }
    case WM_NCHITTEST: {
      // The halves are read as signed 16-bit values, since a monitor left of or above the primary
      // one has negative screen coordinates: 0xFFF6 must become -10, not 65526.
      const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT window{};
      ::GetWindowRect(hwnd, &window);
      RECT area = window;
      view->ContentArea(&area);
      if (!PtInRect(&window, point)) *result = HTNOWHERE;
      else if (point.x < area.left || point.y < area.top) *result = HTBORDER;  // the header or the gutter
      // The system placed the scroll bar in the rows' area (the rectangle it was handed) and
      // tracks it there: its hit test tells the bar, the rows and the border around them.
      else *result = DefWindowProcW(hwnd, WM_NCHITTEST, wParam, lParam);
      return true;
    }
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(hwnd);
      if (!dc) return false;
      RECT window{};
      ::GetWindowRect(hwnd, &window);
      // The DC covers the whole window and has its origin at the window's corner, so the screen
      // rectangle is moved there: 300,200 to 900,600 becomes 0,0 to 600,400.
      OffsetRect(&window, -window.left, -window.top);
      IDrawFrame *frame = nullptr;
      // On S_OK the frame arrives with drawing begun and a reference held, so EndDraw and Release
      // follow here, both before the DC they draw on is given back.
      if (view->BeginFramePaint(dc, &window, &frame) == S_OK) {
        Guarded([&] {
          view->DrawFrame(frame, window, dc);
          return S_OK;
        });
        frame->EndDraw();
        frame->Release();
      }
      ReleaseDC(hwnd, dc);
      *result = 0;
      return true;
    }
    case WM_VSCROLL:
      // Lines and pages by whole rows through the view's scroll helper.
      Guarded([&] {
        // The scroll code alone is passed on; the thumb position in the high word holds just 16
        // bits and is left unused.
        view->VScroll(LOWORD(wParam));
        return S_OK;
      });
      *result = 0;
      return true;
    case WM_MOUSEWHEEL:
      Guarded([&] {
        view->WheelScroll(GET_WHEEL_DELTA_WPARAM(wParam), LOWORD(wParam));
        return S_OK;
      });
      *result = 0;
      return true;
    default: return CScrollPane::HandleScrollMessage(message, wParam, lParam, result);
  }
}

void CEditViewWindow::OnScrollContents(int dx, int dy) {
  Guarded([&] {
    // The y origin is minus the bar's position; the rows now shown are measured first.
    view->OnScrollHook(dx, dy);
    // The whole client area is repainted instead of moving its pixels, because the rows measured
    // in the hook may have changed height and shifted what lies below them.
    if (view->Shown()) view->InvalidateView(nullptr);
    return S_OK;
  });
}

// A non-zero result tells the system that the background is done. OnPaint covers the area from its
// bitmap, and erasing first would make it flicker.
void CEditViewWindow::OnEraseBackground(WPARAM *, LPARAM *) { SetResult(1); }

void CEditViewWindow::OnPaint(WPARAM *, LPARAM *) {
  // One off-screen bitmap over the paint rectangle, copied to the window once.
  CMemDC memory;
  if (HDC dc = memory.BeginPaint(hwnd)) {
    Guarded([&] {
      view->Paint(dc, memory.Paint().rcPaint);
      return S_OK;
    });
  }
  SetResult(0);
}

void CEditViewWindow::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  // The smallest width leaves 212 pixels for the two text columns and the borders: with an extra
  // column of 128 and a gutter of 40 it is 128 + 40 + 212 = 380.
  info->ptMinTrackSize.x = view->ExtraWidth() + view->GutterSize().cx + 212;
  info->ptMinTrackSize.y = view->GutterSize().cy + 212;
  SetResult(0);
}

void CEditViewWindow::OnCreate(WPARAM *, LPARAM *) {
  Guarded([&] {
    view->WmCreate();
    return S_OK;
  });
  // Zero lets the window creation go on even when WmCreate did not finish its work; -1 would make
  // the system destroy the window.
  SetResult(0);
}

void CEditViewWindow::OnDestroy(WPARAM *, LPARAM *) {
  Guarded([&] {
    view->WmDestroy();
    return S_OK;
  });
}

void CEditViewWindow::OnNcDestroy(WPARAM *, LPARAM *) {
  // The default processing has to come first. WmNcDestroy may drop the last reference, which
  // deletes the view and this window part inside it, so no member may be touched after that call.
  DefaultProcessing();
  view->WmNcDestroy();
}

void CEditViewWindow::OnSize(WPARAM *, LPARAM *lParam) {
  Guarded([&] {
    view->WmSize(static_cast<short>(LOWORD(*lParam)));
    return S_OK;
  });
}

// Private message 0x401: a non-zero wParam moves the view to the y position in lParam. With zero,
// or without rows, the position stays and just the repaint and the new scroll range follow.
void CEditViewWindow::OnScrollToY(WPARAM *wParam, LPARAM *lParam) {
  const int total = view->TotalHeight();
  if (*wParam && view->RowCount()) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = 0;
    info.nMax = total;
    info.nPos = static_cast<int>(*lParam);
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    // The origin is the negated bar position: for position 340 it is -340, so a row whose top is
    // at 340 is drawn at client y 0. Bar and origin are set together to keep this relation.
    view->originY = -static_cast<int>(*lParam);
  }
  if (view->Shown()) view->InvalidateView(nullptr);
  Guarded([&] {
    view->SetScrollRange();
    return S_OK;
  });
}

void CEditViewWindow::OnMouse(WPARAM *wParam, LPARAM *lParam) {
  const POINT point{static_cast<short>(LOWORD(*lParam)), static_cast<short>(HIWORD(*lParam))};
  const DWORD keys = static_cast<DWORD>(*wParam);
  // Taken before SetFocus, which sends WM_SETFOCUS to this same window before it returns, so that
  // the choice below does not depend on that nested message.
  const UINT message = current.message;
  // A press inside the active window brings no WM_MOUSEACTIVATE: the grid takes the focus
  // itself, so that the keys typed next reach it.
  if (message == WM_LBUTTONDOWN && hwnd && GetFocus() != hwnd) SetFocus(hwnd);
  Guarded([&] {
    if (message == WM_LBUTTONDOWN) view->OnMouseDown(keys, point);
    else if (message == WM_MOUSEMOVE) view->OnMouseMove(keys, point);
    else view->OnMouseUp(keys, point);
    return S_OK;
  });
  SetResult(0);
}

void CEditViewWindow::OnChar(WPARAM *wParam, LPARAM *lParam) {
  const auto character = static_cast<WCHAR>(*wParam);
  const LPARAM keyData = *lParam;
  Guarded([&] {
    view->OnChar(character, keyData);
    return S_OK;
  });
  SetResult(0);
}

void CEditViewWindow::OnFocus(WPARAM *, LPARAM *) {
  // One handler serves both gaining and losing the focus. The view is told before the default
  // processing, the reverse of the order in OnShowWindow.
  const bool gained = current.message == WM_SETFOCUS;
  Guarded([&] {
    view->WmSetFocus(gained);
    return S_OK;
  });
  DefaultProcessing();
}

void CEditViewWindow::OnShowWindow(WPARAM *wParam, LPARAM *) {
  const bool showing = *wParam != 0;
  // The default processing runs first, so the view acts on a window that has already taken its new
  // state. The wParam is read beforehand.
  DefaultProcessing();
  Guarded([&] {
    view->WmShowWindow(showing);
    return S_OK;
  });
}

// Private message 0x402. Handled as a window message, the remeasuring runs on the thread that owns
// the window, whichever thread sent or posted it.
void CEditViewWindow::OnRemeasure(WPARAM *, LPARAM *) {
  Guarded([&] {
    view->Remeasure();
    return S_OK;
  });
}
void CEditViewWindow::OnContextMenu(WPARAM *, LPARAM *lParam) {
  // Screen coordinates, again signed. The menu key on the keyboard sends -1,-1, and the signed
  // reading keeps that value recognisable for the view.
  const POINT point{static_cast<short>(LOWORD(*lParam)), static_cast<short>(HIWORD(*lParam))};
  Guarded([&] {
    view->OnContextMenu(point);
    return S_OK;
  });
  SetResult(0);
}
void CEditViewWindow::OnForward(WPARAM *, LPARAM *) { DefaultProcessing(); }

// Private message 0x403: like 0x402, it brings the work to the window's own thread.
void CEditViewWindow::OnScrollRange(WPARAM *, LPARAM *) {
  Guarded([&] {
    view->UpdateScrollRange();
    return S_OK;
  });
}

void CEditViewWindow::OnTimerMessage(WPARAM *wParam, LPARAM *lParam) {
  // Timer 101: the layout worker started when it does not run, the visible rows requested.
  if (*wParam == 101) {
    Guarded([&] {
      // Without a document there is nothing to measure, so the worker is left as it is; the
      // request for the rows in the client area is made either way.
      if (view->document) view->worker.Start();
      view->RequestClientRows();
      return S_OK;
    });
    return;
  }
  OnIdMessage(wParam, lParam);
}

void CEditViewWindow::OnSetCursor(WPARAM *, LPARAM *lParam) {
  // Just the client area gets the view's cursor. The header and the gutter report HTBORDER in the
  // hit test and so keep the default one. Result 1 stops further cursor handling, which would
  // replace it again.
  if (LOWORD(*lParam) == HTCLIENT && view->CurrentCursor()) {
    SetCursor(view->CurrentCursor());
    SetResult(1);
    return;
  }
  DefaultProcessing();
}

void CEditViewWindow::OnWindowPosChanged(WPARAM *, LPARAM *lParam) {
  // The shown state follows the show and hide flags of the position change, and a plain move or
  // resize leaves it alone. The default processing must stay: it is what generates WM_SIZE, on
  // which OnSize depends.
  if (const auto *position = reinterpret_cast<const WINDOWPOS *>(*lParam)) {
    if (position->flags & SWP_SHOWWINDOW) view->SetShown(true);
    if (position->flags & SWP_HIDEWINDOW) view->SetShown(false);
  }
  DefaultProcessing();
}

void CEditViewWindow::OnObjectIdentity(WPARAM *wParam, LPARAM *lParam) {
  SetResult(WritePersistID(static_cast<IPersist *>(view), hwnd, wParam, lParam));
}

void CEditViewWindow::OnCmdUI(WPARAM *, LPARAM *lParam) {
  if (auto *ui = reinterpret_cast<vEx *>(*lParam)) view->RouteCmdUI(ui);
}

// ---- iEditView: object ----

iEditView::iEditView() : bEditorPane(&CLSID_EditView), window(this) {
  // The second field of a colour is its flags. Zero marks a default that SetHost may replace with
  // a colour from the host's frame; a script's put sets it to 1, and SetHost then leaves the
  // colour alone.
  colors[kTable] = {ShadeColor(GetSysColor(COLOR_WINDOW), -2), 0};
  colors[kTableAlt] = {ShadeColor(GetSysColor(COLOR_WINDOW), -6), 0};
  colors[kTableSel] = {ScaleColorBrightness(GetSysColor(COLOR_HIGHLIGHT), 230), 0};
  // The two selection colours start equal, which is the condition under which PropertyColor lets
  // the row colour follow the other one.
  colors[kTableRowSel] = colors[kTableSel];
  colors[kProgressDone] = {0x7EEC9B, 0};
  colors[kGrid] = {0xDEDEDE, 0};
  InitPosition(&dragPosition);
  accelerators = CreateGridAccelerators();
  lock.Open();
  // An auto-reset event that starts signalled lets one waiter through at a time and so serves as a
  // lock. It has no owning thread: a thread that waits for it twice without setting it in between
  // blocks itself.
  rangeLock = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  // The worker is only prepared here. It is started by InitRows when there is a document, and by
  // timer 101.
  worker.Init(&iEditView::CalcRows, this);
  selection = new iEditSelection(this);
  records = new iMallocHeap;
  pool = new iMallocPool;
  textView = new iTextView;
  source = new iSegmentSource;
  // A second segment source whose settings are copied from the first by SyncLayoutSource under the
  // editor lock. After a change to the settings of source, that call is needed or the two
  // disagree.
  layoutSource = new iSegmentSource;
  // The stock font gives the starting values for viewFont. The text view must exist before they
  // are applied, as ApplyTextViewFont calls it without a check.
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof viewFont, &viewFont);
  ApplyTextViewFont();
}

iEditView::~iEditView() {
  // The layout worker is stopped first: it measures through the window's DC and uses the
  // row table, the document, the segment source and the text view. It leaves its batch at
  // the next row and waits for nothing this thread holds.
  worker.Stop();
  // The window's messages reach the window part, which goes with this object: the window
  // goes first.
  if (HWND view = window.Handle(); view && IsWindow(view) && !windowGoing) ::DestroyWindow(view);
  hwnd = nullptr;
  if (accelerators) DestroyAcceleratorTable(accelerators);
  // A script may still hold the selection after the view has gone. It is detached before this
  // reference is dropped, and a selection without a view answers its members with E_FAIL.
  selection->Detach();
  selection->Release();
  if (markupHost) {
    // The host's way back to this view is cut before its reference is dropped, as others may keep
    // the host alive.
    markupHost->SetSite(nullptr);
    markupHost->Release();
  }
  if (userLexicon) userLexicon->Release();
  if (ownFrame) ownFrame->Release();
  if (log) log->Release();
  lock.Lock();
  if (document) document->Release();
  document = nullptr;
  textView->Release();
  source->Release();
  layoutSource->Release();
  records->Release();
  pool->Release();
  lock.Unlock();
  lock.Close();
  if (rangeLock) CloseHandle(rangeLock);
}

HRESULT iEditView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The pointer has to come from a cast to the exact interface: with several bases, each interface
  // lies at its own address within the object.
  void *face = nullptr;
  if (IsEqualGuid(riid, IID_IBilingualMarkupSite)) face = static_cast<IBilingualMarkupSite *>(this);
  else if (IsEqualGuid(riid, IID_ICommandStateHandler2)) face = static_cast<ICommandStateHandler2 *>(this);
  else if (IsEqualGuid(riid, IID_IDropSource)) face = static_cast<IDropSource *>(this);
  else if (IsEqualGuid(riid, IID_IDropTarget)) face = static_cast<IDropTarget *>(this);
  else if (IsEqualGuid(riid, IID_ITextPosition)) return selection->QueryInterface(riid, ppv);
  // An interface not offered here is left to the base. ITextPosition does not get this far: the
  // selection answers for it and takes its own reference.
  if (!face) return bEditorPane::QueryInterface(riid, ppv);
  *ppv = face;
  AddRef();
  return S_OK;
}

// ---- script properties ----

HRESULT iEditView::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  if (FindDispIDInList(name ? name : u"", grfdex, id, 0, kViewMembers) == S_OK) return S_OK;
  return bEditorPane::GetDispID(name, grfdex, id);
}

GRID_COLOR iEditView::Color(DISPID member) const {
  switch (member) {
    case kTableColor: return colors[kTable];
    case kTableAltColor: return colors[kTableAlt];
    case kTableSelColor: return colors[kTableSel];
    case kTableRowSelColor: return colors[kTableRowSel];
    case kProgressDoneColor: return colors[kProgressDone];
    // An id that is not listed gets the grid colour, which has no script property of its own.
    default: return colors[kGrid];
  }
}

HRESULT iEditView::PropertyColor(DISPID member, WORD flags, DISPPARAMS *params, VARIANT *result) {
  // The last branch stands for ProgressDoneColor; InvokeEx calls this with the five colour members
  // and no others.
  const int index = member == kTableColor         ? kTable
                    : member == kTableAltColor    ? kTableAlt
                    : member == kTableSelColor    ? kTableSel
                    : member == kTableRowSelColor ? kTableRowSel
                                                  : kProgressDone;
  if (PutRequested(flags, params)) {
    LONG value = 0;
    if (!GetDispArgLong(0, params, value)) return S_OK;  // not a colour: unchanged
    // While SetHost is applying the host's settings, a put is accepted but changes nothing.
    if (!(viewFlags & kApplying)) {
      // Compared before the write. While both selection colours are equal, setting TableSelColor
      // moves the row colour with it, flag included. If TableRowSelColor was set to 0x0000FF
      // before and the other differs, it keeps that value.
      const bool follows = index == kTableSel && colors[kTableSel].value == colors[kTableRowSel].value;
      colors[index] = {static_cast<COLORREF>(value), 1};
      if (follows) colors[kTableRowSel] = colors[kTableSel];
      InvalidateView(nullptr);
    }
    return S_OK;
  }
  return VariantSetInt(result, static_cast<INT>(colors[index].value));
}

HRESULT iEditView::PropertyInt(int *value, WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (PutRequested(flags, params)) {
    LONG given = 0;
    // A value that does not convert leaves the number as it was, and the put still succeeds.
    if (GetDispArgLong(0, params, given)) *value = static_cast<int>(given);
    return S_OK;
  }
  return VariantSetInt(result, *value);
}

HRESULT iEditView::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    const bool put = PutRequested(flags, params);
    LONG number = 0;
    switch (id) {
      case kSmoothScrolling:
        // The flags are tested directly instead of through put, because a put without an argument
        // must reach the line that sets true rather than be taken for a read.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
          // A missing argument counts as true.
          smoothScrolling = !params || params->cArgs == 0 ? 1 : GetDispArgInt(0, params, 1) != 0;
          return S_OK;
        }
        return VariantSetInt(result, static_cast<INT>(smoothScrolling));
      case kFontFace:
        if (put) {
          std::u16string face;
          if (!GetDispArgString(0, params, face)) return S_OK;
          // The face name has room for 32 characters including the terminating zero. A name of 40
          // characters is cut to 31, and clearing the field first supplies the zero.
          const size_t n = std::min<size_t>(face.size(), 31);
          std::memset(viewFont.lfFaceName, 0, sizeof viewFont.lfFaceName);
          std::memcpy(viewFont.lfFaceName, face.data(), n * sizeof(WCHAR));
          // Values that described the old face are reset so that they do not steer the choice of
          // the new one. Height, weight and character set stay.
          viewFont.lfWidth = viewFont.lfEscapement = 0;
          viewFont.lfOutPrecision = 4;
          viewFont.lfClipPrecision = viewFont.lfQuality = viewFont.lfPitchAndFamily = 0;
          ApplyTextViewFont();
          InvalidateView(nullptr);
          return S_OK;
        }
        return VariantSetString(result, viewFont.lfFaceName);
      case kFontSize:
        if (put) {
          if (!GetDispArgLong(0, params, number)) return S_OK;
          // Points become pixels; a negative height asks for the character height, not the cell
          // height. At 96 pixels per inch 12 points give -16, and reading computes -MulDiv(-16,
          // 72, 96) = 12. A positive height, as the stock font may have, is returned unconverted.
          viewFont.lfHeight = -MulDiv(static_cast<int>(number), pixelsPerInch, 72);
          ApplyTextViewFont();
          InvalidateView(nullptr);
          return S_OK;
        }
        return VariantSetInt(result, viewFont.lfHeight > 0 ? viewFont.lfHeight
                                                           : -MulDiv(viewFont.lfHeight, 72, pixelsPerInch));
      case kSelection:
        // The flags are tested as well as put, so a put without an argument is also accepted and
        // ignored rather than answered as a read.
        if (put || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) return S_OK;  // read-only
        if (!selection) return VariantSetDispatch(result, nullptr);
        return VariantSetDispatch(result, selection->AsDispatch());
      case kTableColor:
      case kTableAltColor:
      case kTableSelColor:
      case kTableRowSelColor:
      case kProgressDoneColor: return PropertyColor(id, flags, params, result);
      case kRowLines: return PropertyInt(&rowLines, flags, params, result);
      case kColLines: return PropertyInt(&colLines, flags, params, result);
      case kSourceWidth:
      case kTargetWidth: {
        // The two numbers are weights, not pixels: ColumnsFor shares out the width by their ratio,
        // so 1 and 3 give the source a quarter of it.
        int &weight = id == kSourceWidth ? sourceWidth : targetWidth;
        if (!put) return VariantSetInt(result, weight);
        if (!GetDispArgLong(0, params, number)) return S_OK;
        // Zero is raised to 1, which keeps the column from vanishing. The layout of the rows is
        // redone just when the weight changes, since it depends on the column widths.
        const int given = number == 0 ? 1 : static_cast<int>(number);
        if (given != weight) {
          weight = given;
          RelayoutAll();
        }
        return S_OK;
      }
      case kExtraWidth:
        if (!put) return VariantSetInt(result, ExtraWidth());
        if (!GetDispArgLong(0, params, number)) return S_OK;
        // The comparison is with the width in effect, which may be the default. Putting 128 at
        // scale 1.0 therefore changes nothing and leaves extraWidthSet off, and at a later scale
        // of 1.5 the column becomes 192.
        if (static_cast<int>(number) != ExtraWidth()) {
          extraWidth = static_cast<int>(number);
          extraWidthSet = true;
          RelayoutAll();
        }
        return S_OK;
      case kTagMode:
        if (!put) return VariantSetInt(result, TagMode());
        if (GetDispArgLong(0, params, number)) SetTagMode(static_cast<int>(number));
        return S_OK;
      case kRowSelect:
        // The masked bit itself is returned, so a script should test for non-zero rather than for
        // 1.
        if (!put) return VariantSetInt(result, static_cast<INT>(modeFlags & kRowSelectMode));
        if (GetDispArgLong(0, params, number)) SetRowSelect(static_cast<int>(number));
        return S_OK;
      case kErrorMarker:
        if (!put) return VariantSetInt(result, source ? static_cast<INT>(source->ErrorMarker()) : 0);
        if (GetDispArgLong(0, params, number)) SetErrorMarker(static_cast<int>(number));
        return S_OK;
      default: return bEditorPane::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

// Until a width is set, the column follows the host's zoom, with the fraction cut off: a scale of
// 1.25 gives 160 pixels. A width set by script is in plain pixels and is not scaled.
int iEditView::ExtraWidth() const { return extraWidthSet ? extraWidth : static_cast<int>(scale * 128.0); }

void iEditView::SetErrorMarker(int on) { ApplyErrorMarker(on, false); }

void iEditView::ApplyErrorMarker(int on, bool settings) {
  // settings is true when SetHost calls. It holds kApplying itself, and without the exception the
  // host's own option would be refused. Both sides are reduced to on or off, so a change from 1 to
  // 2 does nothing.
  if (!source || (!settings && (viewFlags & kApplying)) || (source->ErrorMarker() != 0) == (on != 0)) return;
  source->SetErrorMarker(on ? 1 : 0);
  SyncLayoutSource();
  InvalidateView(nullptr);
}

void iEditView::SetViewFont(const LOGFONTW &font) {
  viewFont = font;
  viewFont.lfFaceName[31] = 0;
  ApplyTextViewFont();
  InvalidateView(nullptr);
}

void iEditView::ApplyTextViewFont() {
  // A non-zero theme height overrides whatever height viewFont was given, including one just set
  // through FontSize. SetHost decides whether it applies.
  if (themeFontHeight) viewFont.lfHeight = themeFontHeight;
  ITextStyles *styles = nullptr;
  if (FAILED(textView->QueryInterface(IID_ITextStyles, reinterpret_cast<void **>(&styles))) || !styles) return;
  SEGMENT_STYLE style{};
  style.flags = TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR;
  style.font = viewFont;
  style.color = 0;
  style.color2 = 0xFFFFFFFF;
  styles->SetDefaultStyle(&style);
  styles->Release();
  // The selection colours are put back after the default style has been set. A negative entry
  // means that no colour was chosen; a chosen one is masked to 24 bits and kept in 64, so even
  // white stays positive.
  if (selectionColors[0] >= 0) textView->Styles()->SetSelectionTextColor(COLORREF(selectionColors[0]));
  if (selectionColors[1] >= 0) textView->Styles()->SetSelectionBackColor(COLORREF(selectionColors[1]));
}

void iEditView::SyncLayoutSource() {
  if (!source || !layoutSource) return;
  // The copy is made under the editor lock so that a thread holding that lock does not meet
  // half-copied settings. Callers change source first and then come here.
  lock.Lock();
  layoutSource->TakeSettings(*source);
  lock.Unlock();
}

COLORREF iEditView::SelectionColor(bool text) const {
  const iTextStyles *styles = textView->Styles();
  // The top byte is masked off, so a script gets a plain 24-bit colour.
  return (text ? styles->SelectionTextColor() : styles->SelectionBackColor()) & 0xFFFFFF;
}

void iEditView::SetSelectionColor(bool text, COLORREF color) {
  // The layout worker uses the text view as well, so the remembered colour and the style change
  // together under the editor lock. The repaint is asked for after the lock has been left.
  lock.Lock();
  selectionColors[text ? 0 : 1] = int64_t(color & 0xFFFFFF);
  if (text)
    textView->Styles()->SetSelectionTextColor(color);
  else
    textView->Styles()->SetSelectionBackColor(color);
  lock.Unlock();
  InvalidateView(nullptr);
}

// ---- host ----

IDrawFrame *iEditView::Frame() { return AskHost<IDrawFrame>(this, IID_IDrawFrame); }

HRESULT iEditView::SetHost(IUnknown *given) {
  return Guarded([&]() -> HRESULT {
    // kApplying also stops a nested call: one that arrives while the settings are being applied
    // returns S_OK and does nothing.
    if (viewFlags & kApplying) return S_OK;
    viewFlags |= kApplying;
    // The base takes the new host before the questions that follow, so that they go to this host
    // and not to the previous one.
    bEditorPane::SetHost(given);
    if (IDrawFrame *frame = Frame()) {
      auto frameColor = [&](DWORD kind, DWORD index, COLORREF *out) {
        return frame->GetFrameMetrics(kind, &index, out, sizeof *out) == S_OK;
      };
      COLORREF color = 0;
      if (!(colors[kTable].flags & 1) && frameColor(2, 5, &color)) colors[kTable].value = color;
      // The alternate colour is blended with the table colour, so the table colour must be settled
      // first. A colour set by script is kept, but still serves as the base of the blends.
      if (!(colors[kTableAlt].flags & 1) && frameColor(2, 15, &color))
        frame->BlendColors(color, colors[kTable].value, &colors[kTableAlt].value, 66);
      if (frameColor(3, 3, &color)) {
        COLORREF blended = colors[kTableSel].value;
        if (frame->BlendColors(color, colors[kTable].value, &blended, 80) == S_OK) {
          // One blend serves both selection colours, but each is guarded by its own flag, so a
          // script may fix one while the other follows the frame.
          if (!(colors[kTableSel].flags & 1)) colors[kTableSel].value = blended;
          if (!(colors[kTableRowSel].flags & 1)) colors[kTableRowSel].value = blended;
        }
      }
      const DWORD fontKey = 6, scaleKey = 10;
      LONG height = 0;
      // Zero means that there is no theme height, and the font keeps its own. If the host has no
      // frame at all, the earlier height, scale and colours remain.
      themeFontHeight = frame->GetFrameMetrics(9, &fontKey, &height, sizeof height) == S_OK ? height : 0;
      double zoom = 1.0;
      scale = frame->GetFrameMetrics(DFM_ZOOM, &scaleKey, &zoom, sizeof zoom) == S_OK ? zoom : 1.0;
      frame->Release();
    }
    if (IEditOptions *options = AskHost<IEditOptions>(this, IID_IEditOptions)) {
      int value = 0;
      if (options->GetOption(EDITOPTION_TAGMODE, &value) == S_OK && source) {
        if (static_cast<int>(source->TagMode()) != value) {
          source->SetTagMode(static_cast<UINT>(value));
          SyncLayoutSource();
          InvalidateView(nullptr);
        }
      }
      if (options->GetOption(EDITOPTION_ERRORMARKER, &value) == S_OK) ApplyErrorMarker(value, true);
      options->Release();
    }
    if (IProfileW *profile = AskHost<IProfileW>(this, IID_IProfileW)) {
      DWORD settings = 0;
      // A clear 0x400 bit in the profile's setting switches the theme height off. This has to
      // precede ApplyTextViewFont, which would otherwise overwrite the height of the profile's
      // font just below.
      if (profile->GetValue(3, &settings, sizeof settings) == S_OK && !(settings & 0x400)) themeFontHeight = 0;
      profile->GetValue(2, &viewFont, sizeof viewFont);
      // The font was filled in from outside, so its name is cut off at the last place.
      viewFont.lfFaceName[31] = 0;
      ApplyTextViewFont();
      profile->Release();
    } else {
      themeFontHeight = 0;
    }
    if (source) source->SetThemeFontHeight(themeFontHeight);
    SyncLayoutSource();
    // The layout worker writes to the log under the editor lock.
    ILogFile *newLog = AskHost<ILogFile>(this, IID_ILogFile);
    lock.Lock();
    ILogFile *oldLog = log;
    log = newLog;
    lock.Unlock();
    // The old log is released after the lock has been left, so that the code behind its Release
    // does not run while the editor lock is held.
    if (oldLog) oldLog->Release();
    viewFlags &= ~DWORD(kApplying);
    return S_OK;
  });
}

// A host that does not offer the question allows the edit: this covers no edit host, no settings
// interface, and the answers E_NOTIMPL and E_INVALIDARG. Other answers, S_FALSE included, refuse
// it.
bool iEditView::IsEditAllowed(LONG what) {
  IQVEditHost *editHost = AskHost<IQVEditHost>(this, IID_IQVEditHost);
  if (!editHost) return true;
  IEditHostSettings *settings = nullptr;
  editHost->QueryInterface(IID_IEditHostSettings, reinterpret_cast<void **>(&settings));
  // The settings pointer holds its own reference, so the edit host can go first. If the query
  // failed, the pointer is still null and the edit is allowed.
  editHost->Release();
  if (!settings) return true;
  const HRESULT hr = settings->AskEdit(what);
  settings->Release();
  return hr == S_OK || hr == E_NOTIMPL || hr == E_INVALIDARG;
}

// ---- window ----

HRESULT iEditView::CreatePane(HWND parent, const RECT *rect) {
  if (!rect) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // A view has one window at a time; a second call while it exists fails without touching it.
    if (window.Handle() && IsWindow(window.Handle())) return E_FAIL;
    if (!window.Create(0x42010000, parent, 0, u"", rect->left, rect->top, rect->right - rect->left,
                       rect->bottom - rect->top, 0, nullptr))
      return E_FAIL;
    // WM_CREATE is handled before Create returns, so WmCreate has already set hwnd, measured its
    // cell and built the rows by this point.
    hwnd = window.Handle();
    // The header cell in the look's interface font.
    HGDIOBJ font = nullptr;
    if (IDrawFrame *frame = Frame()) {
      frame->GetFont(DFF_NORMAL, &font);
      frame->Release();
    }
    if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
    if (HDC dc = GetDC(hwnd)) {
      HGDIOBJ old = SelectObject(dc, font);
      SIZE extent{};
      if (GetTextExtentPoint32W(dc, u"X", 1, &extent)) window.cell = extent;
      SelectObject(dc, old);
      ReleaseDC(hwnd, dc);
    }
    return S_OK;
  });
}

HRESULT iEditView::TranslateAccelerator(MSG *message) {
  // Follows the S_OK and S_FALSE convention: 0 means that the key was turned into a command, 1
  // that the caller should go on with the message.
  if (!message || !accelerators || !hwnd) return 1;
  return TranslateAcceleratorW(hwnd, accelerators, message) ? 0 : 1;
}

int iEditView::HasClientArea() const {
  if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd)) return 0;
  RECT client{};
  GetClientRect(hwnd, &client);
  return client.right > client.left && client.bottom > client.top ? 1 : 0;
}

void iEditView::InvalidateView(const RECT *rect) {
  // A window that is not visible needs no invalidation, as the system asks for its painting once
  // it is shown. A null rectangle stands for the whole client area.
  if (hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd)) InvalidateRect(hwnd, rect, TRUE);
}

void iEditView::SetViewCursor(HCURSOR given) {
  // Null returns to the cursor of the window class. The cursor is also remembered, because
  // OnSetCursor sets it again as the mouse moves over the client area.
  if (!given && hwnd) given = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
  cursor = given;
  if (cursor) SetCursor(cursor);
}

void iEditView::WmCreate() {
  HWND view = window.Handle();
  // The same view can get a new window after an earlier one was destroyed, so the mark left by
  // WmDestroy is taken back.
  windowGoing = false;
  hwnd = view;
  HGDIOBJ font = nullptr;
  if (IDrawFrame *frame = Frame()) {
    if (frame->GetFont(DFF_NORMAL, &font) != S_OK) font = nullptr;
    frame->Release();
  }
  if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
  SetWindowTextW(view, u"EditView");
  if (HDC dc = GetDC(view)) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, u"X", 1, &extent)) cell = extent;
    pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    // Measured while the interface font is selected in the DC, then copied to the layout source.
    source->MeasureCell(dc);
    SyncLayoutSource();
    SelectObject(dc, old);
    ReleaseDC(view, dc);
  }
  // The gutter starts as one cell, and its height remains that. It has to be set before InitRows,
  // which compares the width before and after to decide whether the frame must be recalculated.
  gutter = cell;
  InitRows();
  // The drop target is registered once; later windows only count.
  if (dropRegistered == 0) {
    if (SUCCEEDED(RegisterDragDrop(view, static_cast<IDropTarget *>(this)))) dropRegistered = 1;
  }
}

void iEditView::WmDestroy() {
  // Without references the destructor is at work and releases everything itself. An AddRef here
  // with its later Release would start the destruction over again.
  if (refcount <= 0) return;
  // The worker measures through this window's DC: it ends before the window goes (and is
  // started again by the next InitRows with a document).
  worker.Finish();
  shown = 0;
  windowGoing = true;
  // The document goes before DocumentDataChanged, so that the rows are rebuilt from no document
  // and end up empty.
  ReleaseDocument();
  DocumentDataChanged();  // the markup host lets go of this view, the rows are emptied
  // The registration holds a reference, which may be the last one: the view keeps itself
  // until the window's last message (WM_NCDESTROY), after which nothing reaches it.
  if (dropRegistered) {
    // The mark is cleared and the extra reference taken before RevokeDragDrop, which gives up the
    // registration's reference. Afterwards would be too late if that was the last one.
    dropRegistered = 0;
    AddRef();
    heldUntilGone = true;
    RevokeDragDrop(window.Handle());
  }
}

void iEditView::WmNcDestroy() {
  if (!heldUntilGone) return;
  // Cleared before Release, since the object may not exist once that call returns.
  heldUntilGone = false;
  Release();  // may be the last reference: nothing after it
}

void iEditView::ReleaseDocument() {
  // The pointer is taken out under the lock and released outside it, so that a thread holding the
  // lock sees either the whole document or none, and the document's own clean-up does not run
  // inside the lock.
  lock.Lock();
  IEditDocument *old = document;
  document = nullptr;
  lock.Unlock();
  if (old) old->Release();
}

// Rebuilds the row table for the current document with estimated heights and sends the caret to
// the start. Real heights come later from the layout requests.
void iEditView::InitRows() {
  lock.Lock();
  UINT count = 0;
  const LONG gutterBefore = gutter.cx;
  // The editor lock is held and the range lock is taken inside it. Code that took them in the
  // opposite order could deadlock with this. A failed count is treated like a missing document.
  if (document && document->GetSegmentCount(&count) == S_OK) {
    // The reset and the generation change together under the range lock, so that a batch
    // measured for the previous rows is never stored for these.
    LockRange();
    rows.Reset(count, kEstimatedRowHeight);
    ++rowGeneration;
    UnlockRange();
    // The gutter holds eight of the widest digit of the view font.
    if (hwnd) {
      if (HDC dc = GetDC(hwnd)) {
        HFONT font = CreateFontIndirectW(&viewFont);
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(ANSI_VAR_FONT));
        int widest = 0;
        // Digits may differ in width in a proportional font, so the widest one counts: at 7 pixels
        // the gutter becomes 56.
        for (WCHAR digit = u'0'; digit <= u'9'; ++digit) {
          SIZE extent{};
          if (GetTextExtentPoint32W(dc, &digit, 1, &extent)) widest = std::max<int>(widest, extent.cx);
        }
        gutter.cx = 8 * widest;
        // The old font is selected back before the new one is deleted, because a font that is
        // still selected into a DC must not be deleted. The stock fallback is not deleted.
        SelectObject(dc, old);
        if (font) DeleteObject(font);
        ReleaseDC(hwnd, dc);
      }
    }
    // The gutter lies in the frame: the rows' area follows its width.
    if (hwnd && gutter.cx != gutterBefore) CScrollPane::RecalcFrame(hwnd);
    // The new rows start at the top, the bar's position with them.
    originY = 0;
    anchorShift = 0;
    KeepAnchor(-1, 0, false);
    RequestVisibleRows(nullptr);
    worker.Start();
    if (hwnd) {
      RECT client{};
      GetClientRect(hwnd, &client);
      LockRange();
      UINT first = 0, end = 0;
      // Subtracting the origin turns client coordinates into row coordinates; with an origin of
      // -340 the client's top would be 340. The result is half open, so equal bounds mean that no
      // row is visible. The range lock is left before the layout is requested.
      rows.RowsIn(client.top - originY, client.bottom - originY, &first, &end);
      UnlockRange();
      if (first < end) RequestLayout(first, end, &client);
    }
  } else {
    LockRange();
    rows.Reset(0, kEstimatedRowHeight);
    // The generation moves on here too, so that a batch still being measured for the former rows
    // is not stored.
    ++rowGeneration;
    UnlockRange();
    gutter.cx = cell.cx;
    if (hwnd && gutter.cx != gutterBefore) CScrollPane::RecalcFrame(hwnd);
  }
  lock.Unlock();
  TEXT_POSITION &caret = selection->Caret();
  // The caret goes to an empty range at the start of the first target cell, and the flag is
  // dropped so that a column position kept from the old document does not carry over.
  caret.flags &= ~TEXTPOS_KEEPX;
  caret.row = 0;
  caret.column = TEXTPOS_TARGET;
  caret.anchor = caret.caret = 0;
}

// ---- drag and drop ----

HRESULT iEditView::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Escape is looked at first, so it cancels even in the call where the button is already up.
  // Otherwise the drop takes place once the left button is released.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
}

int iEditView::CanDropFormat(IDataObject *data) {
  // Gives 1 for acceptable data, 0 for a refusal and E_POINTER for no data, so callers must
  // compare with 1 instead of testing for non-zero.
  if (modeFlags & kRowSelectMode) return 0;
  if (!IsEditAllowed(2)) return 0;
  if (!data) return E_POINTER;
  const UINT formats[] = {CF_TEXT, CF_UNICODETEXT, RegisterFormat()};
  for (UINT format : formats) {
    // A format that could not be registered is 0 and is passed over. The others are asked for as
    // global memory, so a source offering its text solely as a stream is refused.
    if (!format) continue;
    FORMATETC asked{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (data->QueryGetData(&asked) == S_OK) return 1;
  }
  return 0;
}

HRESULT iEditView::DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (CanDropFormat(data) != 1) return E_FAIL;
    return DragOver(keyState, point, effect);
  });
}

HRESULT iEditView::Reserved() { return markupHost ? E_NOTIMPL : E_FAIL; }


// ---- painting ----

iEditView::COLUMNS iEditView::ColumnsFor(int clientWidth) const {
  COLUMNS c{};
  const int width = std::max(0, clientWidth);
  // The extra column is served first, at most the whole width, and the text columns share the
  // rest. For a width of 1000, an extra width of 128 and weights 1 and 1: the source spans 0 to
  // 436, the target 436 to 872 and the extra column 872 to 1000.
  const int extra = std::min(ExtraWidth(), width);
  // At least 1, so that the division has a usable divisor.
  const int weights = std::max(1, sourceWidth + targetWidth);
  const int x0 = originX;
  c.sourceLeft = x0;
  c.sourceRight = x0 + MulDiv(width - extra, sourceWidth, weights);
  c.targetLeft = c.sourceRight;
  c.targetRight = c.targetLeft + MulDiv(width - extra, targetWidth, weights);
  c.extraLeft = c.targetRight;
  c.extraRight = c.extraLeft + extra;
  return c;
}

void iEditView::RowTops(UINT first, int *out, UINT count, int offset) {
  if (!out) return;
  LockRange();
  // Rows past the end get the bottom of the last row. With heights 20, 30 and 20, an origin of -10
  // and no offset, asking for three tops from row 1 gives 10, 40 and 60, the last being the
  // closing edge. Without rows the total is 0, which also avoids Count() - 1 wrapping around.
  const int total = rows.Count() ? rows.GetBottom(rows.Count() - 1) : 0;
  for (UINT i = 0; i < count; ++i)
    out[i] = originY + offset + (first + i < rows.Count() ? rows.GetTop(first + i) : total);
  UnlockRange();
}

void iEditView::RowBottoms(UINT first, int *out, UINT count, int offset) {
  if (!out) return;
  LockRange();
  // The same rule as in RowTops: in its example, three bottoms from row 1 are 40, 60 and 60.
  const int total = rows.Count() ? rows.GetBottom(rows.Count() - 1) : 0;
  for (UINT i = 0; i < count; ++i)
    out[i] = originY + offset + (first + i < rows.Count() ? rows.GetBottom(first + i) : total);
  UnlockRange();
}

bool iEditView::GetSegmentLengths(UINT row, UINT *sourceLength, UINT *targetLength) {
  if (!document) return false;
  SEGMENT_FULL segment{};
  if (document->GetSegmentFull(row, records, &segment) != S_OK) {
    // The record is released on failure as well, because the call may have filled part of it. It
    // starts zeroed, so unfilled fields are null.
    FreeSegmentRecord(records, &segment);
    return false;
  }
  if (sourceLength) *sourceLength = segment.sourceLength;
  if (targetLength) *targetLength = segment.targetLength;
  FreeSegmentRecord(records, &segment);
  return true;
}

int iEditView::GetHostValue() {
  ISegmentErrorPane *pane = AskHost<ISegmentErrorPane>(this, IID_ISegmentErrorPane);
  if (!pane) return -1;
  int value = -1;
  // Resets the value in case the pane wrote something before it failed; -1 stands for no answer.
  if (pane->GetValue(&value) != S_OK) value = -1;
  pane->Release();
  return value;
}

UINT iEditView::GetAutoComment(const SEGMENT_INFO &info, std::u16string *text) {
  if (!text) return 0;
  text->clear();
  ICommentFiles *files = AskHost<ICommentFiles>(this, IID_ICommentFiles);
  if (!files) return 0;
  ICommentAutoInsert *insert = nullptr;
  files->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&insert));
  files->Release();
  if (!insert) return 0;
  void *block = nullptr;
  ICommentAutoInsert::PARAM param{};
  param.flags = ICommentAutoInsert::PARAM_ORIGINAL;
  // The comment is taken only if the answer still carries the flag and a pointer. It is copied
  // into text here because the block it may lie in is freed just below.
  if (SUCCEEDED(insert->EnumLast(info.fileIndex, info.indexInFile, 0, records, &block, &param)) &&
      (param.flags & ICommentAutoInsert::PARAM_ORIGINAL) && param.original)
    *text = param.original;
  if (block) records->Free(block);
  insert->Release();
  return static_cast<UINT>(text->size());
}

bool iEditView::HasMarkupFor(UINT indexInFile, const WCHAR *fileName) {
  if (!markupHost) return false;
  MARKUP_KEY key{fileName ? fileName : u"", static_cast<int32_t>(indexInFile), 0};
  MARKUP_TARGET_INFO info{};
  info.flags = MARKUP_RANGE;
  return markupHost->GetTargetInfo(&key, &info) == S_OK;
}

// Returns the number of icon places drawn: 0 when there is no room, document or segment
// information, otherwise 5 or 6.
int iEditView::DrawExtraColumn(HDC dc, const GRID_PAINT_RESOURCES &resources, UINT row, const RECT &rect) {
  if (rect.right <= rect.left) return 0;
  const RECT under{rect.left, rect.top + 24, rect.right, rect.top + 25};
  if (resources.line) FillRect(dc, &under, resources.line);
  if (!document) return 0;
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = 0x6CE7;
  if (FAILED(document->GetSegmentInfo(row, pool, &info))) return 0;

  // The value counts just when the answer's flags report it; otherwise the bar shows 0.
  const int percent = (info.flags & SEGMENTINFO_PROPERTY2) ? static_cast<int>(info.property2) : 0;
  const RECT bar{rect.left + 6, rect.top + 2, rect.right - 6, rect.top + 22};
  bool drawn = false;
  if (IDrawFrame *frame = Frame()) {
    const DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    if (SUCCEEDED(frame->BeginDraw(&context))) {
      // The frame's own control is tried first. If there is no frame, or it fails to begin or to
      // draw, drawn stays false and DrawProgressBar paints the bar with the view's colours.
      drawn = frame->DrawControl(&bar, 104, static_cast<UINT>(percent) | 0x800000) == 0;
      frame->EndDraw();
    }
    frame->Release();
  }
  if (!drawn) DrawProgressBar(dc, bar, percent, colors[kProgressDone].value, colors[kTable].value);

  // The status icons, 26 pixels each from the right edge, under the bar.
  bool hasComments = (info.flags & SEGMENTINFO_HASCOMMENTS) != 0;
  // The host is asked for a comment count just when the segment's own flag is clear, which saves a
  // query for segments already known to have some.
  if (!hasComments) {
    if (ICommentArray *comments = AskHost<ICommentArray>(this, IID_ICommentArray)) {
      ULONG count = 0;
      hasComments = comments->GetSegmentCommentCount(info.fileIndex, info.indexInFile, &count) == S_OK && count > 0;
      comments->Release();
    }
  }
  struct SLOT {
    int icon;
    bool holds;
  } slots[6] = {
      {kIconComments, hasComments},
      {kIconProperty14, (info.flags & SEGMENTINFO_PROPERTY14) != 0},
      {kIconProperty12, (info.flags & SEGMENTINFO_PROPERTY12) != 0},
      {kIconProperty20, (info.flags & SEGMENTINFO_PROPERTY20) != 0},
      {kIconProperty18, (info.flags & SEGMENTINFO_PROPERTY18) != 0},
      {kIconFindings, false},
  };
  int count = 5;
  // The last icon depends on markup that is looked up by file name and index, so it is left out
  // when the name is not known.
  if (info.flags & SEGMENTINFO_FILENAME) {
    slots[5].holds = HasMarkupFor(info.indexInFile, info.fileName);
    count = 6;
  }
  for (int i = 0; i < count; ++i) {
    // Places are counted from the right: with a right edge of 1000, place 0 spans 974 to 1000 and
    // place 1 spans 948 to 974. A state that does not hold is still drawn, with 1 instead of 0, so
    // the icons keep their positions.
    const RECT cell{rect.right - 26 * (i + 1), rect.top + 24, rect.right - 26 * i, rect.bottom};
    DrawCellIcon(dc, slots[i].holds ? 0 : 1, resources.icons[slots[i].icon], cell);
  }
  // The name came from the pool and was needed by HasMarkupFor above, so it is given back last. No
  // pointer in info may be used after this.
  if (info.fileName) pool->Free(info.fileName);
  pool->MarkAllFree();
  return count;
}
