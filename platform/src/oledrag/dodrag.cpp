// DoDragDrop: the modal loop that follows the mouse and keys, asks the source whether to go
// on, and tells the targets under the pointer as it enters, moves over, leaves and drops.
#include <new>
#include <string_view>
#include <vector>

#include <win32/clipboard.h>
#include <win32/icon.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/vkeys.h>
#include <win32/winmsg.h>

#include "oledrag/internal.h"
#include "user/backend/backend.h"

namespace qv::ole {
namespace {

struct Drag {
  IDataObject *data;
  IDropSource *source;
  DWORD ok;
  Under under;
  POINT last{};
  bool moved = false;
  DWORD effect = DROPEFFECT_NONE;  // the last effect the target under the pointer answered
  DWORD result = DROPEFFECT_NONE;
  bool outside = false;  // over another program's window of the display
};

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

constexpr DWORD kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

DWORD ButtonsNow() {
  DWORD keys = 0;
  if (Down(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) keys |= MK_MBUTTON;
  return keys;
}

// The buttons as the last mouse message had them, the keys as now.
DWORD KeysWith(DWORD buttons) {
  DWORD keys = buttons;
  if (Down(VK_SHIFT)) keys |= MK_SHIFT;
  if (Down(VK_CONTROL)) keys |= MK_CONTROL;
  if (Down(VK_MENU)) keys |= MK_ALT;
  return keys;
}

// Mouse messages carry their own button and key state; Alt is not among it.
DWORD MouseKeys(WPARAM wParam) {
  DWORD keys = static_cast<DWORD>(wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
  return Down(VK_MENU) ? keys | MK_ALT : keys;
}

bool HasAny(const Under &u) { return u.target || u.files; }

void Feedback(Drag &d) {
  if (d.source->GiveFeedback(d.effect) == DRAGDROP_S_USEDEFAULTCURSORS)
    SetCursor(LoadCursorW(nullptr, d.effect & ~DROPEFFECT_SCROLL ? IDC_ARROW : IDC_NO));
}

void Move(Drag &d, POINT pt, DWORD keys) {
  d.last = pt;
  d.moved = true;
  DWORD outsideEffect = DROPEFFECT_NONE;
  d.outside = user::backend::Current().DragOutOver(pt, d.ok, outsideEffect);
  if (d.outside) {
    Leave(d.under);
    Release(d.under);
    d.under = {};
    d.effect = outsideEffect & d.ok;
    Feedback(d);
    return;
  }
  Under now = UnderPoint(pt);
  DWORD effect = d.ok;
  if (now == d.under) {
    Release(now);
    if (HasAny(d.under) && FAILED(Over(d.under, d.data, keys, pt, &effect))) effect = DROPEFFECT_NONE;
  } else {
    Leave(d.under);
    Release(d.under);
    d.under = now;
    if (HasAny(d.under) && FAILED(Enter(d.under, d.data, keys, pt, &effect))) effect = DROPEFFECT_NONE;
  }
  d.effect = HasAny(d.under) ? effect & (d.ok | DROPEFFECT_SCROLL) : DROPEFFECT_NONE;
  Feedback(d);
}

HRESULT Finish(Drag &d, POINT pt, DWORD keys) {
  if (!d.moved || pt.x != d.last.x || pt.y != d.last.y) Move(d, pt, keys);  // released somewhere new
  if (d.outside) {
    // The display decides: a window that had not answered yet may still take the drop.
    d.result = user::backend::Current().DragOutDrop() & d.ok;
    return d.result ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  if (HasAny(d.under)) {
    if (!(d.effect & ~DROPEFFECT_SCROLL)) {
      Leave(d.under);
      return DRAGDROP_S_CANCEL;
    }
    DWORD effect = d.ok;
    HRESULT hr = DropOn(d.under, d.data, keys, pt, &effect);
    if (FAILED(hr)) return hr;
    d.result = effect & d.ok;
    return DRAGDROP_S_DROP;
  }
  // Nothing of this process is there: a window of another process may take it.
  if (WindowFromPoint(pt)) return DRAGDROP_S_CANCEL;
  d.result = OfferElsewhere(d.data, pt, keys, d.ok);
  return d.result ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

// One round: the source decides, then the targets hear of the move.
HRESULT Step(Drag &d, POINT pt, DWORD keys, bool escape) {
  HRESULT hr = d.source->QueryContinueDrag(escape, keys);
  if (hr == DRAGDROP_S_DROP) return Finish(d, pt, keys);
  if (hr != S_OK) {
    Leave(d.under);
    return hr == DRAGDROP_S_CANCEL || FAILED(hr) ? hr : DRAGDROP_S_CANCEL;
  }
  Move(d, pt, keys);
  return S_OK;
}

LRESULT CALLBACK TrackerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A hidden window of the calling thread that holds the capture, so every mouse event of
// the drag comes to this loop wherever the pointer is.
HWND MakeTracker() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TrackerProc;
    wc.lpszClassName = u"QvDragTracker";
    return RegisterClassW(&wc);
  }();
  if (!atom) return nullptr;
  return CreateWindowExW(0, u"QvDragTracker", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The drag's files and text as the display offers them to other programs.
void OfferToDisplay(IDataObject *data) {
  auto &display = user::backend::Current();
  if (std::string_view(display.Name()) == "headless") return;  // no other programs to offer it to
  std::vector<BYTE> files, text;
  for (UINT format : {CF_HDROP, CF_UNICODETEXT}) {
    FORMATETC fe{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fe, &medium))) continue;
    MediumBytes(medium, format == CF_HDROP ? files : text);
    ReleaseStgMedium(&medium);
  }
  display.DragOutStart(files, text);
}

HRESULT Run(Drag &d) {
  OfferToDisplay(d.data);
  HWND tracker = MakeTracker();
  if (tracker) SetCapture(tracker);
  // Where the message that started the drag happened: the pointer may be further already.
  DWORD at = GetMessagePos();
  POINT pt{static_cast<SHORT>(LOWORD(at)), static_cast<SHORT>(HIWORD(at))};
  DWORD buttons = ButtonsNow();
  HRESULT hr = Step(d, pt, KeysWith(buttons), false);
  while (hr == S_OK) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      Leave(d.under);
      hr = DRAGDROP_S_CANCEL;
      break;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      pt = msg.pt;
      buttons = static_cast<DWORD>(msg.wParam) & kButtons;
      hr = Step(d, pt, MouseKeys(msg.wParam), false);
    } else if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      // With no window focused the keys come as system keys: Escape cancels either way.
      bool escape = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE;
      hr = Step(d, pt, KeysWith(buttons), escape);
    } else {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  Release(d.under);
  user::backend::Current().DragOutEnd();
  if (GetCapture() == tracker) ReleaseCapture();
  if (tracker) DestroyWindow(tracker);
  return hr;
}

}  // namespace
}  // namespace qv::ole

HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  qv::ole::Drag d{data, source, okEffects, {}};
  try {
    HRESULT hr = qv::ole::Run(d);
    if (hr == DRAGDROP_S_DROP) *effect = d.result;
    return hr;
  } catch (const std::bad_alloc &) {
    qv::ole::Release(d.under);
    return E_OUTOFMEMORY;
  }
}
