// Window and control helpers.
#include "windows/wndutil.h"

#include <algorithm>
#include <vector>

#include "interfaces/drawframe.h"
#include "interfaces/frame.h"
#include "interfaces/node.h"
#include "interfaces/proppage.h"
#include "interfaces/translate.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/colors.h"

// Climbs from a child to the first ancestor without WS_CHILD. A popup ends the climb even when it
// has an owner, because its own style already lacks the bit; GetParent would otherwise lead on to
// that owner. Null gives null.
HWND GetTopLevelWindow(HWND window) {
  while (window != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) {
    HWND parent = GetParent(window);
    // A child whose parent can't be read counts as the top, so a non-null argument never ends in
    // null.
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

// Returns 1 when the style was written, 0 for a null window or when nothing would change. Bits are
// cleared before others are set, so a bit in both masks ends up set: style 0x50 with set 0x01 and
// clear 0x11 becomes 0x41.
int ChangeWindowStyle(HWND window, DWORD set, DWORD clear) {
  if (window == nullptr) return 0;
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  DWORD changed = (style & ~clear) | set;
  if (changed == style) return 0;
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(changed));
  // The system keeps the old frame metrics until SWP_FRAMECHANGED makes it recalculate them; the
  // other flags leave position, size and z-order alone.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  return 1;
}

void ForceForeground(HWND window) {
  if (window == nullptr) return;
  // This is the thread that owns the window, which need not be the calling thread.
  DWORD own = GetWindowThreadProcessId(window, nullptr);
  HWND foreground = GetForegroundWindow();
  // Without a foreground window there is no other input queue to join, so the plain
  // SetForegroundWindow branch is taken.
  DWORD other = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : own;
  if (other == own) {
    SetForegroundWindow(window);
    return;
  }
  // Windows limits which threads may take the foreground. Sharing the input state of the thread
  // that has it lets the request below succeed more often. The attachment has to stay until
  // SetForegroundWindow has run.
  AttachThreadInput(other, own, TRUE);
  // Going topmost and straight back to non-topmost lifts the window above the other normal windows
  // without leaving it pinned there.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  SetForegroundWindow(window);
  // Must pair with the attach above; otherwise both threads would go on sharing focus and keyboard
  // state.
  AttachThreadInput(other, own, FALSE);
}

// Returns 0 for a dialog and 1 for any other class or a failed query, so the test reads "== 0".
// The caller may pass a buffer to receive the class name; it needs room for at least 7 characters,
// or "#32770" is cut off and no longer matches.
int IsDialogClass(HWND window, WCHAR *buffer, int size) {
  WCHAR own[16];
  // 16 characters are enough here: a longer class name is cut to 15 and can't equal the six
  // characters of "#32770".
  if (buffer == nullptr || size <= 0) buffer = own, size = 16;
  if (GetClassNameW(window, buffer, size) <= 0) return 1;
  return lstrcmpW(buffer, u"#32770") == 0 ? 0 : 1;
}

namespace {

// State of one walk: the result being filled and whether the reference window has been passed yet.
struct TabStopWalk {
  TABSTOPS *stops;
  bool met;
};

// Collects tab stops in walk order. With stops A, B, C and B as the reference window, first and
// previous become A, next and last become C. Nothing wraps around: with A as the reference,
// previous stays null, and the caller can fall back on last.
bool VisitTabStop(HWND window, void *data) {
  auto *walk = static_cast<TabStopWalk *>(data);
  // This comes before the reference check, so a disabled or hidden reference window is never
  // marked as met.
  if (!IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
  if (window == walk->stops->window) walk->met = true;
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // Dialogs are passed over even when they carry WS_TABSTOP, so a nested page is not itself taken
  // for a stop. The reference window may also be no tab stop; it then only divides previous from
  // next.
  if ((style & (WS_CHILD | WS_TABSTOP)) != (WS_CHILD | WS_TABSTOP) || IsDialogClass(window, nullptr, 0) == 0) return true;
  TABSTOPS *stops = walk->stops;
  if (stops->first == nullptr) stops->first = window;
  stops->last = window;
  // Overwritten with each stop until the reference window is met, which leaves the nearest one
  // before it.
  if (!walk->met) {
    stops->previous = window;
  } else if (stops->next == nullptr && window != stops->window) {
    stops->next = window;
  }
  return true;
}

}  // namespace

// The caller sets stops->window beforehand; the four result fields are reset here. The walk covers
// the whole top-level window that contains the first argument. False means the reference window
// was not met, though first, last and previous may still be filled.
bool FindTabStops(HWND window, TABSTOPS *stops) {
  if (stops == nullptr) return false;
  stops->previous = stops->next = stops->first = stops->last = nullptr;
  HWND top = GetTopLevelWindow(window);
  if (top == nullptr) return false;
  TabStopWalk walk{stops, false};
  WalkWindowTreeCallbacks(top, VisitTabStop, nullptr, &walk);
  return walk.met;
}

// Returns whether the selection changed, not whether the value was found. If no item carries the
// value, index -1 clears the selection, which counts as a change only if something was selected
// before. CB_SETCURSEL sends the parent no CBN_SELCHANGE, so callers react to the return value.
bool ComboSelectByData(HWND combo, LPARAM value) {
  if (combo == nullptr) return false;
  LRESULT before = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT found = -1;
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
      found = i;
      break;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  return SendMessageW(combo, CB_GETCURSEL, 0, 0) != before;
}

void SelectComboByData(HWND combo, LPARAM value) { ComboSelectByData(combo, value); }

// 0 stands for a null combo, for no selection and for an item whose data is 0; callers that use 0
// as data can't tell these apart.
LPARAM GetComboSelData(HWND combo) {
  if (combo == nullptr) return 0;
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  return SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
}

namespace {

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The next sibling is asked for only after the subtree of the current item is done, so a visitor
// must not delete the item it is given.
void WalkSiblings(HWND tree, HTREEITEM first, TVITEMW *item, PFN_TVVISIT pre, PFN_TVVISIT post, void *data) {
  for (HTREEITEM current = first; current != nullptr; current = NextItem(tree, current, TVGN_NEXT)) {
    item->hItem = current;
    TreeViewWalk(tree, item, pre, post, data);
  }
}

}  // namespace

// Depth-first walk over one item and its subtree, or over the whole tree for TVI_ROOT, which
// itself gets no callback. One TVITEMW serves every level: the caller's mask and buffers decide
// what is read, and hItem is put back after the children.
void TreeViewWalk(HWND tree, TVITEMW *item, PFN_TVVISIT pre, PFN_TVVISIT post, void *data) {
  if (tree == nullptr || item == nullptr) return;
  if (item->hItem == TVI_ROOT) {
    WalkSiblings(tree, NextItem(tree, nullptr, TVGN_ROOT), item, pre, post, data);
    item->hItem = TVI_ROOT;
    return;
  }
  HTREEITEM self = item->hItem;
  item->mask |= TVIF_HANDLE;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item));
  // A 0 from pre skips the children and the post call of this item; its siblings are still
  // visited.
  if (pre != nullptr && pre(tree, item, data) == 0) return;
  WalkSiblings(tree, NextItem(tree, self, TVGN_CHILD), item, pre, post, data);
  // The walk below left the handle and data of a descendant in the shared record, so post needs
  // the handle restored and the item read again.
  item->hItem = self;
  if (post != nullptr) {
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item));
    post(tree, item, data);
  }
}

namespace {

struct ParamFind {
  LPARAM value;
  HTREEITEM found;
};

// Returning 0 only prunes a subtree and can't stop the walk. Once found is set, the remaining
// siblings on each level are therefore turned away at once, and the first match in pre-order is
// kept.
int VisitForParam(HWND, TVITEMW *item, void *data) {
  auto *find = static_cast<ParamFind *>(data);
  if (find->found != nullptr) return 0;
  if (item->lParam == find->value) {
    find->found = item->hItem;
    return 0;
  }
  return 1;
}

}  // namespace

// Null when no item carries the value. Only TVIF_PARAM is requested, as the visitor compares
// nothing else.
HTREEITEM TreeViewFindItemByParam(HWND tree, LPARAM value) {
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = TVI_ROOT;
  ParamFind find{value, nullptr};
  TreeViewWalk(tree, &item, VisitForParam, nullptr, &find);
  return find.found;
}

// ---- callback timers ----------------------------------------------------------------------------

namespace {

// One running timer. The list owns the node; bit 0 of busy is set while its callback runs.
struct TimerNode {
  PFN_TIMERCALLBACK callback;
  void *data;
  UINT_PTR id;
  DWORD busy;
  TimerNode *next;
};

// Used from the user-interface thread only (the timers are thread timers).
TimerNode *g_timers = nullptr;

// Stops the system timer and frees the node, so callers must not touch it afterwards. Walking the
// links instead of the nodes lets the head be removed like any other node.
void Unlink(TimerNode *node) {
  for (TimerNode **link = &g_timers; *link != nullptr; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      KillTimer(nullptr, node->id);
      delete node;
      return;
    }
  }
}

void CALLBACK CallbackTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  TimerNode *node = g_timers;
  while (node != nullptr && node->id != id) node = node->next;
  // KillTimer doesn't take back a WM_TIMER already in the queue, so a tick can arrive for an id
  // whose node is gone.
  if (node == nullptr) {
    KillTimer(nullptr, id);
    return;
  }
  // A callback that pumps messages, for example through a message box, can receive its own next
  // tick; that tick is dropped instead of nesting.
  if (node->busy & 1) return;
  node->busy |= 1;
  // A return of 0 keeps the timer running; anything else ends it.
  int done = node->callback(node->data);
  // The callback may have killed its own timer meanwhile.
  TimerNode *still = g_timers;
  while (still != nullptr && still != node) still = still->next;
  if (still == nullptr) return;
  if (done == 0) {
    node->busy &= ~1u;
  } else {
    Unlink(node);
  }
}

}  // namespace

// Returns 1 when the timer runs. With no window, SetTimer picks the id itself, so nodes are
// matched by the id it returns. The same callback and data may be set twice, which gives two
// independent timers.
int SetCallbackTimer(PFN_TIMERCALLBACK callback, void *data, UINT interval) {
  if (callback == nullptr) return 0;
  UINT_PTR id = SetTimer(nullptr, 0, interval, CallbackTimerProc);
  if (id == 0) return 0;
  g_timers = new TimerNode{callback, data, id, 0, g_timers};
  return 1;
}

// Ends one timer per call, the most recently set one for this pair, since new nodes go to the
// front. Returns 0 when none matches.
int KillCallbackTimer(PFN_TIMERCALLBACK callback, void *data) {
  for (TimerNode *node = g_timers; node != nullptr; node = node->next) {
    if (node->callback == callback && node->data == data) {
      Unlink(node);
      return 1;
    }
  }
  return 0;
}

// ---- window texts -------------------------------------------------------------------------------

void GetWindowTextToArr(HWND window, tArr<WCHAR> &text) {
  // Unlike GetWindowTextString, this leaves an array whose count is exactly the text plus its
  // terminator; a null window gives a count of 1.
  UINT room = 256;
  for (;;) {
    text.SetSize(room);
    text[0] = 0;
    int length = window != nullptr ? GetWindowTextW(window, text.Items(), static_cast<int>(room)) : 0;
    if (length < 0) length = 0;
    // A length of room - 1 may mean the text was cut, so it is read again with more room. A text
    // of 255 characters fills the first 256, is read again with 512 and ends with a count of 256.
    if (static_cast<UINT>(length) < room - 1) {
      text.SetSize(static_cast<UINT>(length) + 1);
      text[static_cast<UINT>(length)] = 0;
      return;
    }
    room += 256;
  }
}

// Returns the text length; the array stays larger than the text, so its count says nothing about
// it. A null or destroyed window gives 0 and an empty string.
int GetWindowTextString(HWND window, tArr<WCHAR> &text) {
  if (text.Count() == 0) text.SetSize(32);
  text[0] = 0;
  if (!window || !IsWindow(window)) return 0;
  int length = 0;
  for (;;) {
    // Grows by half plus 32 before each read: an empty array goes from 32 to 80, then to 152.
    text.SetSize(text.Count() + text.Count() / 2 + 32);
    length = GetWindowTextW(window, text.Items(), static_cast<int>(text.Count()));
    if (length < 0) length = 0;
    // Requires spare room beyond the terminator, so a cut text can't pass: with 80 elements, up to
    // 76 characters are accepted.
    if (static_cast<UINT>(length) + 4 <= text.Count()) break;
  }
  text[static_cast<UINT>(length)] = 0;
  return length;
}

void GetDlgItemTextToArr(HWND dialog, int id, tArr<WCHAR> &text) {
  GetWindowTextToArr(dialog != nullptr ? GetDlgItem(dialog, id) : nullptr, text);
}

// ---- windows of objects --------------------------------------------------------------------------

namespace {

// The window of the object's IWindow, asked through riid first (null riid: the object itself).
HWND WindowThrough(IUnknown *object, const IID *through) {
  if (object == nullptr) return nullptr;
  IUnknown *step = object;
  if (through != nullptr) {
    step = nullptr;
    if (FAILED(object->QueryInterface(*through, reinterpret_cast<void **>(&step))) || step == nullptr) return nullptr;
  }
  HWND window = nullptr;
  IWindow *wnd = nullptr;
  if (SUCCEEDED(step->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&wnd))) && wnd != nullptr) {
    if (FAILED(wnd->GetWindow(&window))) window = nullptr;
    wnd->Release();
  }
  // Only a queried interface holds a reference of its own; with a null riid, step is the caller's
  // object and must not be released.
  if (through != nullptr) step->Release();
  return window;
}

}  // namespace

// Tries in order the object's own IWindow, the IWindow behind its IFrameHost, the IWindow its host
// offers and last the host's IFrameHost. An interface that answers with a null window counts as no
// answer, and the next source is asked.
HWND GetObjectWindow(IUnknown *object) {
  if (object == nullptr) return nullptr;
  if (HWND window = WindowThrough(object, nullptr)) return window;
  if (HWND window = WindowThrough(object, &IID_IFrameHost)) return window;
  IHostDepends *depends = nullptr;
  if (FAILED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) || depends == nullptr)
    return nullptr;
  HWND window = nullptr;
  IWindow *hostWindow = nullptr;
  if (SUCCEEDED(depends->QueryHostInterface(IID_IWindow, reinterpret_cast<void **>(&hostWindow))) &&
      hostWindow != nullptr) {
    if (FAILED(hostWindow->GetWindow(&window))) window = nullptr;
    hostWindow->Release();
  }
  if (window == nullptr) {
    IFrameHost *frame = nullptr;
    if (SUCCEEDED(depends->QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame != nullptr) {
      window = WindowThrough(frame, nullptr);
      frame->Release();
    }
  }
  depends->Release();
  return window;
}

// ---- windows of script arguments ------------------------------------------------------------------

namespace {

// The window an OLE window interface of the object gives; null when it gives none.
template <class I>
HWND OleWindowOf(IUnknown *object, REFIID riid) {
  I *window = nullptr;
  if (FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&window))) || window == nullptr) return nullptr;
  HWND answer = nullptr;
  if (FAILED(window->GetWindow(&answer))) answer = nullptr;
  window->Release();
  return answer;
}

}  // namespace

// Integers are taken as handles unchecked, so an argument of 0 gives null, not the default. A
// missing argument, another type or an object without a window gives the default.
HWND DispParamToHwnd(DISPPARAMS *args, UINT i, HWND defaultWindow) {
  if (args == nullptr || args->rgvarg == nullptr || i >= args->cArgs) return defaultWindow;
  // Automation stores arguments in reverse: with three arguments, i = 0 reads rgvarg[2].
  const VARIANT &arg = args->rgvarg[args->cArgs - 1 - i];
  switch (arg.vt) {
    case VT_I4:
      return reinterpret_cast<HWND>(static_cast<LONG_PTR>(arg.lVal));
    case VT_INT:
      return reinterpret_cast<HWND>(static_cast<LONG_PTR>(arg.intVal));
    case VT_UI4:
      return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(arg.ulVal));
    case VT_UINT:
      return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(arg.uintVal));
    case VT_DISPATCH:
      break;
    default:
      return defaultWindow;
  }
  IUnknown *object = arg.pdispVal;
  if (object == nullptr) return defaultWindow;
  HWND window = OleWindowOf<IOleWindow>(object, IID_IOleWindow);
  // An answer equal to the default tells the caller nothing new, so the next interface is asked as
  // well.
  if (window == nullptr || window == defaultWindow) window = OleWindowOf<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
  if (window != nullptr && window != defaultWindow) return window;
  window = OleWindowOf<IShellBrowser>(object, IID_IShellBrowser);
  return window != nullptr ? window : defaultWindow;
}

// Unlike the bare query, this gives null for a handle that no longer names a window.
HWND GetOleObjectWindow(IUnknown *object) {
  if (object == nullptr) return nullptr;
  HWND window = OleWindowOf<IOleWindow>(object, IID_IOleWindow);
  return window != nullptr && IsWindow(window) ? window : nullptr;
}

// Asks the OLE window interface first and the automation property "HWND" only when that gives
// nothing.
HWND GetDispatchWindow(IDispatch *object) {
  if (object == nullptr) return nullptr;
  if (HWND window = GetOleObjectWindow(object)) return window;
  static const WCHAR kMember[] = u"HWND";
  LPOLESTR names[1] = {const_cast<LPOLESTR>(kMember)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return nullptr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HWND window = nullptr;
  if (SUCCEEDED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))) {
    // An object answering itself as its window would recurse without end: only handles count here.
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) window = VariantToWindow(&value);
  }
  VariantClear(&value);
  return window;
}

// Gives only handles that IsWindow accepts. 32-bit values are read through ulVal and so widened
// with zeros, whether signed or not.
HWND VariantToWindow(const VARIANT *value) {
  if (value == nullptr) return nullptr;
  HWND window = nullptr;
  switch (value->vt) {
    case VT_I4:
    case VT_UI4:
      window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value->ulVal));
      break;
    case VT_I8:
    case VT_UI8:
      window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value->ullVal));
      break;
    case VT_DISPATCH:
      return GetDispatchWindow(value->pdispVal);
    case VT_UNKNOWN:
      return GetOleObjectWindow(value->punkVal);
    default:
      return nullptr;
  }
  return window != nullptr && IsWindow(window) ? window : nullptr;
}

// The fallback serves only an absent argument; one that is present but names no window gives null,
// unlike in DispParamToHwnd.
HWND ArgumentWindow(UINT index, const DISPPARAMS *args, HWND fallback) {
  if (args == nullptr || args->rgvarg == nullptr || index >= args->cArgs) return fallback;
  return VariantToWindow(&args->rgvarg[args->cArgs - 1 - index]);
}

// ---- translations, look metrics, nodes ------------------------------------------------------------

const WCHAR *TranslateWithObject(IUnknown *object, const WCHAR *group, const WCHAR *text) {
  if (object == nullptr) return text;
  ITranslateStringW *translator = nullptr;
  // The object itself is preferred; its host is asked only when it offers no translator.
  if (FAILED(object->QueryInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) ||
      translator == nullptr) {
    translator = nullptr;
    if (FAILED(QueryHostDependsInterface(object, IID_ITranslateStringW, reinterpret_cast<void **>(&translator))))
      translator = nullptr;
  }
  if (translator == nullptr) return text;
  const WCHAR *translation = nullptr;
  HRESULT hr = translator->Translate(text, group, &translation);
  translator->Release();
  // A failed or missing translation gives back the caller's own text pointer. A translation is
  // passed on as the translator's pointer, without a copy.
  return SUCCEEDED(hr) && translation != nullptr ? translation : text;
}

// Returns 1 and writes *value only on success; otherwise *value keeps what the caller put there,
// so a default can be set beforehand.
int QueryLookMetric(int *value, IUnknown *host, DWORD flags) {
  if (value == nullptr || (flags & 0x400) == 0 || host == nullptr) return 0;
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || frame == nullptr) return 0;
  // Kind 9 of the draw frame's metrics, read for key 6.
  DWORD key = 6;
  int read = 0;
  // Compares with S_OK, so other success codes such as S_FALSE also count as no answer.
  int answer = frame->GetFrameMetrics(9, &key, &read, sizeof read) == S_OK ? 1 : 0;
  frame->Release();
  if (answer) *value = read;
  return answer;
}

// Repeats until RemoveChildren answers something other than S_OK. A node handed out is released
// even in the round that ends the loop.
void RemoveAllChildren(INode *node) {
  if (node == nullptr) return;
  for (;;) {
    INode *removed = nullptr;
    HRESULT hr = node->RemoveChildren(&removed);
    if (removed != nullptr) removed->Release();
    if (hr != S_OK) return;
  }
}

// ---- list-view columns ----------------------------------------------------------------------------

namespace {

constexpr int kTextRoom = 1024;

int TextWidth(HDC dc, const WCHAR *text) {
  SIZE extent{};
  int length = lstrlenW(text);
  // An empty text or a failed measurement counts as width 0, which never wins the maximum.
  if (length == 0 || !GetTextExtentPoint32W(dc, text, length, &extent)) return 0;
  return extent.cx;
}

}  // namespace

// Fits each column to the wider of its header and its longest cell. Texts are measured up to 1023
// characters. Does nothing when the list has no header or no columns.
void ListViewFitColumns(HWND list, PFN_LVFITADJUST adjust) {
  if (list == nullptr) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  int columns = header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  if (columns <= 0) return;
  int items = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  std::vector<int> widths(static_cast<size_t>(columns), 0);
  std::vector<WCHAR> text(kTextRoom, 0);
  HDC dc = GetDC(list);
  // Text must be measured in the list's own font; a fresh DC would use the system font and give
  // wrong widths.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  for (int column = 0; column < columns; ++column) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = text.data();
    col.cchTextMax = kTextRoom;
    text[0] = 0;
    int widest = SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col))
                     ? TextWidth(dc, text.data())
                     : 0;
    for (int item = 0; item < items; ++item) {
      LVITEMW it{};
      it.iSubItem = column;
      it.pszText = text.data();
      it.cchTextMax = kTextRoom;
      text[0] = 0;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
      widest = std::max(widest, TextWidth(dc, text.data()));
    }
    widest += 16;
    // The first column also holds the item icon, measured on item 0. A widest text of 90 gives 106
    // with the margin, and 122 with an icon 16 wide.
    if (column == 0 && items > 0) {
      RECT icon{};
      // LVM_GETITEMRECT takes the wanted part in left and overwrites the rectangle with the
      // answer.
      icon.left = LVIR_ICON;
      if (SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon))) widest += icon.right - icon.left;
    }
    widths[static_cast<size_t>(column)] = widest;
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  RECT client{};
  GetClientRect(list, &client);
  // The adjust function sees every computed width before any is changed.
  std::vector<int> wanted = widths;
  if (adjust != nullptr)
    for (int column = 0; column < columns; ++column)
      wanted[static_cast<size_t>(column)] = adjust(client.right - client.left, column, widths.data(), columns);
  for (int column = 0; column < columns; ++column) {
    int now = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    // Columns that already have the right width are left alone, which saves a needless repaint.
    if (now == wanted[static_cast<size_t>(column)]) continue;
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = wanted[static_cast<size_t>(column)];
    SendMessageW(list, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col));
  }
}

// ---- tree expansion state -------------------------------------------------------------------------

namespace {
// The callback a new state starts with; it ignores both arguments and returns 1.
int ApplyEveryEntry(const TES_ITEM *, const TVITEMW *) { return 1; }
}  // namespace

// The caller owns the state and gives it back through FreeTreeExpandState.
TreeExpandState *NewTreeExpandState() { return new TreeExpandState{ApplyEveryEntry, 0, {}}; }

// Empties the state but keeps the object and its callback, so it can be filled again.
void ClearTreeExpandState(TreeExpandState *state) {
  if (state == nullptr) return;
  state->items.RemoveAll();
  state->rootCount = 0;
}

// Takes the address of the pointer so that it can be nulled; a second call then does nothing.
void FreeTreeExpandState(TreeExpandState **state) {
  if (state == nullptr || *state == nullptr) return;
  ClearTreeExpandState(*state);
  delete *state;
  *state = nullptr;
}
