// bWnd: binding objects to windows, the message path, the map look-up and chain building.
#include "windows/wnd.h"

#include <cstring>
#include <utility>
#include "objects/factory.h"
#include "objects/module.h"

namespace {

// The creation parameter bWnd::Create hands to CreateWindowExW.
struct CreationRecord {
  bWnd *object;
  // WndProc puts this back into lpCreateParams at WM_NCCREATE, so creation handlers see the
  // caller's pointer and not this record.
  void *data;
};

HINSTANCE g_instance = nullptr;
ATOM g_classAtom = 0;
UINT g_cmdUIMessage = kCmdUIPlaceholder;
UINT g_identityMessage = 0;

// The module's window class name: "bWnd" unless the module names its own before it
// registers the class.
const WCHAR *g_className = u"bWnd";

// Keys are ordered as signed 32-bit values. (Their wrapped difference would order them the
// same way for near keys, but is no order at all once keys lie more than 2^31 apart, such
// as commands 20000 and 40000 beside a plain message: sorting and searching then disagree.)
int CompareKeys(UINT a, UINT b) {
  int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  return x > y ? 1 : x < y ? -1 : 0;
}

// Leaves `owner` and `saved` alone: they link the records into a stack and belong to the record,
// not to the message.
void SwapData(MessageRecord &a, MessageRecord &b) {
  std::swap(a.flags, b.flags);
  std::swap(a.result, b.result);
  std::swap(a.message, b.message);
  std::swap(a.wParam, b.wParam);
  std::swap(a.lParam, b.lParam);
}

}  // namespace

// ---- registered messages ----

UINT CmdUIMessage() {
  // A failed registration leaves the placeholder in place, so the next call tries again.
  if (g_cmdUIMessage == kCmdUIPlaceholder) {
    UINT number = RegisterWindowMessageW(u"CmdUI");
    if (number) g_cmdUIMessage = number;
  }
  return g_cmdUIMessage;
}

UINT ObjectIdentityMessage() {
  if (!g_identityMessage) g_identityMessage = RegisterWindowMessageW(u"{3AE45E57-F557-1FF3-A0BA-7833220A6480}");
  return g_identityMessage;
}

// ---- MessageMap ----

const MessageMapEntry *MessageMap::Find(const MessageMap *chain, UINT key) {
  // The first map that has the key wins, so an entry in a map nearer the head hides one with the
  // same key further along `base`.
  for (const MessageMap *map = chain; map; map = map->base) {
    UINT count = map->count, low = 0, high = count, probe = count / 2;
    const auto *bytes = reinterpret_cast<const BYTE *>(map->entries);
    auto at = [&](UINT i) { return reinterpret_cast<const MessageMapEntry *>(bytes + size_t(i) * map->entrySize); };
    // Lower-bound search: keys before `low` are smaller than the wanted one, keys from `high` on
    // are not. It can end at `count`, and does so at once for an empty map, hence the range test
    // before the entry is read.
    while (low != high) {
      if (CompareKeys(key, at(probe)->key) > 0)
        low = probe + 1;
      else
        high = probe;
      probe = (low + high) / 2;
    }
    if (probe < count && at(probe)->key == key) return at(probe);
  }
  return nullptr;
}

bool MessageMap::Dispatch(bWnd *object, UINT key, const MessageMap *chain) {
  const MessageMapEntry *entry = Find(chain, key);
  if (!entry) return false;
  // The handler gets pointers into the object's record, so its changes are visible to
  // DefaultProcessing. Nothing of the object is read after the call, because the handler may have
  // destroyed it.
  MessageRecord &record = object->current;
  record.flags |= MR_FOUND;
  (object->*entry->handler)(&record.wParam, &record.lParam);
  return true;
}

void MessageMap::PatchMessageId(MessageMapEntry *entries, UINT count, UINT entrySize, UINT placeholder,
                                UINT registered) {
  auto *bytes = reinterpret_cast<BYTE *>(entries);
  for (UINT i = 0; i < count; ++i) {
    auto *entry = reinterpret_cast<MessageMapEntry *>(bytes + size_t(i) * entrySize);
    // Only the message half of the key changes; the identifier in the high word stays. New keys
    // sort differently, so patching has to come before AddMessageMap sorts the table.
    if ((entry->key & 0xFFFF) == (placeholder & 0xFFFF)) entry->key = (entry->key & 0xFFFF0000u) | (registered & 0xFFFF);
  }
}

// Quicksort on whole entries: the middle entry as pivot, recursion on the left part and
// a loop on the right part.
void MessageMap::Sort(MessageMapEntry *entries, UINT count) {
  while (count > 1) {
    // A copy, since the swaps below may move the middle entry.
    MessageMapEntry pivot = entries[count / 2];
    int i = 0, j = static_cast<int>(count) - 1;
    while (i <= j) {
      while (CompareKeys(entries[i].key, pivot.key) < 0) ++i;
      while (CompareKeys(entries[j].key, pivot.key) > 0) --j;
      if (i <= j) std::swap(entries[i++], entries[j--]);
    }
    // Here entries 0..j are not above the pivot and those from i on are not below it. j can be -1,
    // which is why the indices are signed. Entries with equal keys may change their order.
    if (j > 0) Sort(entries, static_cast<UINT>(j + 1));
    entries += i;
    count -= static_cast<UINT>(i);
  }
}

// ---- bWnd's map ----

MessageMap bWnd::map_{};
// Need not be in key order; AddMessageMap sorts the table before Find searches it.
MessageMapEntry bWnd::entries_[6] = {
    MapEntry(WM_COMMAND, &bWnd::OnCommand), MapEntry(WM_SYSCOMMAND, &bWnd::OnSysCommand),
    MapEntry(WM_NOTIFY, &bWnd::OnNotify),   MapEntry(WM_TIMER, &bWnd::OnTimer),
    MapEntry(WM_KEYDOWN, &bWnd::OnKey),     MapEntry(WM_KEYUP, &bWnd::OnKey),
};

// The class name is taken at construction, so a later SetWindowClassName does not reach objects
// that already exist.
bWnd::bWnd() : className(g_className) { AddMessageMap(&map_, entries_, 6, sizeof(MessageMapEntry)); }

bWnd::~bWnd() {
  // Messages of the destruction reach only what is left of the object: bWnd's map.
  messageMap = &map_;
  // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, and they still run through
  // this object, so it must happen before the records below are detached.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  // A message still running on the stack keeps the result it had and never writes back.
  if (current.saved) {
    // `current.saved` is the innermost record on the stack. Its null owner tells RunMessage and
    // RestoreMessage that the object is gone; RestoreMessage then hands the mark and the result on
    // to the next outer record.
    current.saved->result = current.result;
    current.saved->owner = nullptr;
  }
}

void bWnd::AddMessageMap(MessageMap *descriptor, MessageMapEntry *entries, UINT count, UINT entrySize) {
  // A descriptor is shared by the objects that use it. Once it has a base, later calls only make
  // it the head of this object's chain; one without a base is filled in again with each call.
  if (!descriptor->base) {
    descriptor->entries = entries;
    descriptor->count = count;
    descriptor->entrySize = entrySize;
    // A map that is already the head must not become its own base, or Find would never reach the
    // end of the chain.
    descriptor->base = messageMap == descriptor ? nullptr : const_cast<MessageMap *>(messageMap);
    MessageMap::Sort(entries, count);
  }
  messageMap = descriptor;
}

void bWnd::PatchRegisteredMessages(MessageMapEntry *entries, UINT count) {
  // Looks first, so a table without placeholders registers no message.
  bool state = false, identity = false;
  for (UINT i = 0; i < count; ++i) {
    state |= (entries[i].key & 0xFFFF) == kCmdUIPlaceholder;
    identity |= (entries[i].key & 0xFFFF) == kObjectIdentityPlaceholder;
  }
  if (state) MessageMap::PatchMessageId(entries, count, sizeof(MessageMapEntry), kCmdUIPlaceholder, CmdUIMessage());
  if (identity)
    MessageMap::PatchMessageId(entries, count, sizeof(MessageMapEntry), kObjectIdentityPlaceholder,
                               ObjectIdentityMessage());
}

// ---- the message path ----

void bWnd::PushMessage(MessageRecord *local, MessageRecord *current, UINT message, WPARAM wParam, LPARAM lParam) {
  local->flags = 0;
  local->result = 0;
  local->message = message;
  local->wParam = wParam;
  local->lParam = lParam;
  // After the swap the object's record holds the new message and `local` holds the interrupted
  // one. `local` must stay on the caller's stack until RestoreMessage has run.
  SwapData(*local, *current);
  local->owner = current;
  local->saved = current->saved;
  current->saved = local;
}

// Must be called in reverse order of PushMessage. With the object alive, the swap back leaves the
// finished message's data in `local`, where OnCommand still reads its flags.
void bWnd::RestoreMessage(MessageRecord *local) {
  if (MessageRecord *current = local->owner) {
    SwapData(*local, *current);
    current->saved = local->saved;
  } else if (local->saved) {
    // The object is gone: no outer record writes back either, and the result travels outwards.
    local->saved->owner = nullptr;
    local->saved->result = local->result;
  }
}

bool bWnd::RunMessage(bWnd *object, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  MessageRecord local;
  PushMessage(&local, &object->current, message, wParam, lParam);
  // The handler gets pointers to this call's own copies. Changes made through them do not reach
  // DefaultProcessing, which reads the object's record.
  object->RouteMessage(message, &wParam, &lParam);
  // The object may have been deleted by its handler, so only `local` may be read until this is
  // known. In that case the destructor has left the result in `local`.
  bool alive = local.owner != nullptr;
  *result = alive ? object->current.result : local.result;
  RestoreMessage(&local);
  return alive;
}

LRESULT bWnd::SendToObject(bWnd *object, HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  RunMessage(object, message, wParam, lParam, &result);
  return result;
}

void bWnd::ProcessMessage(MSG *msg) {
  if (!PreTranslateMessage(msg)) DispatchMessageW(msg);
}

// TranslateMessage posts the character messages for key strokes. A nonzero answer from here would
// keep ProcessMessage from dispatching the message.
int bWnd::PreTranslateMessage(MSG *msg) {
  TranslateMessage(msg);
  return 0;
}

void bWnd::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (const MessageMapEntry *entry = MessageMap::Find(GetMessageMap(), message)) {
    current.flags |= MR_FOUND;
    (this->*entry->handler)(wParam, lParam);
    return;
  }
  DefaultProcessing();
}

void bWnd::DefaultProcessing() {
  // Works from the record, so it is only meaningful while a message is running. A subclassed
  // window also ends up in DefWindowProcW here, not in the procedure it had before.
  current.result = DefWindowProcW(hwnd, current.message, current.wParam, current.lParam);
}

const MessageMap *bWnd::GetMessageMap() { return messageMap; }

// ---- keyed routes ----

void bWnd::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  // Menu commands carry no control handle, and BN_CLICKED is code 0, so both take the command
  // path: identifier 5 looks up 0x50111. An EN_CHANGE from control 5 becomes a notification and
  // looks up 0x5004E.
  if (code && *lParam) {
    // A control notification: handled under (id << 16) | WM_NOTIFY like a WM_NOTIFY.
    NMHDR header{reinterpret_cast<HWND>(*lParam), id, code};
    MessageRecord local;
    // Run as a nested message because OnIdMessage builds its key from `current.message`, which
    // must read WM_NOTIFY.
    PushMessage(&local, &current, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    OnNotify(&current.wParam, &current.lParam);
    MessageRecord *owner = local.owner;
    RestoreMessage(&local);
    // Lets the outer WM_COMMAND show whether the notification found a handler. A null owner means
    // the object is gone and `current` must not be touched. The notification's result is not
    // carried over.
    if (owner) current.flags = local.flags;
    return;
  }
  // Identifier 0 would find this very entry again.
  if (id) MessageMap::Dispatch(this, MessageKey(id, WM_COMMAND), GetMessageMap());
}

void bWnd::OnSysCommand(WPARAM *wParam, LPARAM *) {
  UINT id = LOWORD(*wParam);
  // Identifiers from 0xF000 up are the system's own commands, such as SC_CLOSE, and need the
  // default processing to work. Lower ones are looked up in the map, and without an entry nothing
  // more happens.
  if (id >= 0xF000) {
    DefaultProcessing();
    return;
  }
  if (id) MessageMap::Dispatch(this, MessageKey(id, WM_SYSCOMMAND), GetMessageMap());
}

void bWnd::OnIdMessage(WPARAM *wParam, LPARAM *) {
  UINT id = LOWORD(*wParam);
  // Timer 7 looks up 0x70113, (7 << 16) | WM_TIMER. Identifier 0 would give the plain message key
  // and call this handler again without end. Without an entry the result stays as it was and
  // DefWindowProcW is not called.
  if (id) MessageMap::Dispatch(this, MessageKey(id, current.message), GetMessageMap());
}

void bWnd::OnNotify(WPARAM *wParam, LPARAM *lParam) { OnIdMessage(wParam, lParam); }
void bWnd::OnTimer(WPARAM *wParam, LPARAM *lParam) { OnIdMessage(wParam, lParam); }
void bWnd::OnKey(WPARAM *wParam, LPARAM *lParam) { OnIdMessage(wParam, lParam); }

void bWnd::DispatchById(WPARAM *wParam, LPARAM *) {
  UINT id = LOWORD(*wParam);
  if (id) MessageMap::Dispatch(this, MessageKey(id, current.message), GetMessageMap());
}

// ---- shared handlers ----

void bWnd::NoOp(WPARAM *, LPARAM *) {}
void bWnd::SetResultZero(WPARAM *, LPARAM *) { current.result = 0; }
void bWnd::SetResultOne(WPARAM *, LPARAM *) { current.result = 1; }
void bWnd::PostQuitHandler(WPARAM *, LPARAM *) { PostQuitMessage(0); }

void bWnd::ForwardToParent(WPARAM *wParam, LPARAM *lParam) {
  // For a popup window GetParent answers the owner, so the message goes there.
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (!parent) {
    DefaultProcessing();
    return;
  }
  current.result = SendMessageW(parent, current.message, *wParam, *lParam);
}

// ---- binding ----

bool bWnd::Create(DWORD style, HWND parent, DWORD exStyle, const WCHAR *name, int x, int y, int width, int height,
                  UINT_PTR menuOrId, void *creationData) {
  // May live on the stack: WM_NCCREATE, which reads it, arrives before CreateWindowExW returns.
  CreationRecord record{this, creationData};
  HWND made = CreateWindowExW(exStyle, className, name, style, x, y, width, height, parent,
                              reinterpret_cast<HMENU>(menuOrId), Instance(), &record);
  // For a window run by WndProc, `hwnd` was already set at WM_NCCREATE, so handlers called during
  // creation can use it.
  if (made && IsWindow(made)) hwnd = made;
  return made && IsWindow(made);
}

bool bWnd::SubclassWindow(HWND window, WNDPROC *previousProc, LONG_PTR *previousData) {
  if (!window || !IsWindow(window)) return false;
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  // A window that already runs one of the two procedures belongs to another binding; taking it
  // over would cut that object off from its messages.
  if (proc == &bWnd::WndProc || proc == &bWnd::SubclassProc) return false;
  if (hwnd && IsWindow(hwnd)) return false;
  hwnd = window;
  // Stored before the procedure is exchanged, so SubclassProc finds the object from its first
  // message on.
  LONG_PTR data = SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  LONG_PTR old = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&bWnd::SubclassProc));
  // The previous values are handed out only here; the object keeps no copy, so a caller that wants
  // to call or restore them must store them.
  if (previousData) *previousData = data;
  if (previousProc) *previousProc = reinterpret_cast<WNDPROC>(old);
  return true;
}

LRESULT CALLBACK bWnd::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bWnd *object = nullptr;
  // The first message that carries the creation record. Messages that come earlier, such as
  // WM_GETMINMAXINFO, find an empty slot and get the default processing.
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    auto *record = create ? static_cast<CreationRecord *>(create->lpCreateParams) : nullptr;
    if (!record || !record->object) return DefWindowProcW(window, message, wParam, lParam);
    object = record->object;
    object->hwnd = window;
    create->lpCreateParams = record->data;
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(object));
  } else {
    object = reinterpret_cast<bWnd *>(GetWindowLongPtrW(window, 0));
  }
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  if (message != WM_NCDESTROY) return SendToObject(object, window, message, wParam, lParam);
  LRESULT result = 0;
  // False means a handler deleted the object during this message, and then `hwnd` must not be
  // written.
  if (RunMessage(object, message, wParam, lParam, &result)) object->hwnd = nullptr;
  // No later message reaches the object.
  SetWindowLongPtrW(window, 0, 0);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  return result;
}

LRESULT CALLBACK bWnd::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *object = reinterpret_cast<bWnd *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  if (message != WM_NCDESTROY) return SendToObject(object, window, message, wParam, lParam);
  LRESULT result = 0;
  if (RunMessage(object, message, wParam, lParam, &result)) object->hwnd = nullptr;
  // From here on SubclassProc finds no object and passes what still arrives to DefWindowProcW.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return result;
}

// ---- the window class ----

ATOM bWnd::RegisterWindowClass(HINSTANCE instance) {
  g_instance = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &bWnd::WndProc;
  // Room for one 64-bit object pointer, which WndProc keeps at offset 0 of the window's extra
  // bytes.
  wc.cbWndExtra = 8;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = g_className;
  g_classAtom = RegisterClassExW(&wc);
  if (g_classAtom) AtModuleDetach(&bWnd::UnregisterWindowClass);
  return g_classAtom;
}

void bWnd::UnregisterWindowClass() {
  // The atom doubles as the registered mark, so a call without a registered class, or a second
  // one, does nothing.
  if (g_classAtom) UnregisterClassW(g_className, g_instance);
  g_classAtom = 0;
}

void bWnd::UnregisterClassOf(HINSTANCE instance, const WCHAR *name, WNDPROC procedure) {
  WNDCLASSW info{};
  // The procedure is compared so that a class of the same name with a different procedure stays
  // registered.
  if (GetClassInfoW(instance, name, &info) && info.lpfnWndProc == procedure) UnregisterClassW(name, instance);
}

void bWnd::SetWindowClassName(const WCHAR *name) {
  // Fixed once the class is registered, because UnregisterWindowClass needs the same name. Only
  // the pointer is kept, so the string must outlive its use here.
  if (!g_classAtom && name && *name) g_className = name;
}

const WCHAR *bWnd::WindowClassName() { return g_className; }

// Until RegisterWindowClass has stored an instance, the module's own handle stands in.
HINSTANCE bWnd::Instance() { return g_instance ? g_instance : GetModuleInstance(); }
