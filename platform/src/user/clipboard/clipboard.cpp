// The clipboard functions. The clipboard is open for one thread of one process (the
// holder of the lock file); what it holds is read from and written to the user's file.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "user/backend/backend.h"
#include "user/clipboard/state.h"
#include "user/clipboard/synth.h"
#include "user/message/broadcast.h"
#include <win32/clipboard.h>
#include <win32/error.h>
#include <win32/heap.h>
#include <win32/sync.h>
#include <win32/user.h>

using namespace qv::user;
using namespace qv::user::clip;

namespace {

using Lock = std::unique_lock<std::mutex>;

uint32_t Self() { return static_cast<uint32_t>(getpid()); }

// openThread is 0 while this process has the clipboard closed, which matches no thread. Call it
// with the lock held.
bool OpenHere(const State &s) { return s.openThread == GetCurrentThreadId(); }

// Formats whose handles are kept as given: their data is not read as a global memory block, and
// SetClipboardData does not GlobalFree them on replacement.
bool IsLocalFormat(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || f == CF_ENHMETAFILE || f == CF_METAFILEPICT || f == CF_DSPBITMAP ||
         f == CF_DSPENHMETAFILE || f == CF_DSPMETAFILEPICT || f == CF_OWNERDISPLAY ||
         (f >= CF_PRIVATEFIRST && f <= CF_GDIOBJLAST);
}

// The pointer goes into s.slots, so adding or clearing slots invalidates it. Null if the format
// was not offered.
Slot *FindSlot(State &s, UINT format) {
  for (Slot &slot : s.slots)
    if (slot.item.format == format) return &slot;
  return nullptr;
}

// Works on a copy of the list, so that callers can post after letting go of the state's lock.
void PostToListeners(std::vector<HWND> listeners) {
  for (HWND h : listeners) PostMessageW(h, WM_CLIPBOARDUPDATE, 0, 0);
}

// Another process changed the clipboard: an owner here has lost it.
void OnChangedElsewhere(uint64_t) {
  State &s = TheState();
  HWND lost = nullptr;
  std::vector<HWND> listeners;
  {
    Lock g(s.lock);
    listeners = s.listeners;
    // While a thread here has the clipboard open, the owner is left alone. Otherwise the process
    // id in the stored content decides: if it is still ours, the owner stays. Clearing it in the
    // exchange means the loss is reported once.
    if (s.owner && s.openThread == 0) {
      Stamp stamp;
      Content now = ReadContent(stamp);
      if (now.ownerPid != Self()) lost = std::exchange(s.owner, nullptr);
    }
  }
  if (lost) PostMessageW(lost, WM_DESTROYCLIPBOARD, 0, 0);
  PostToListeners(listeners);
}

void JoinChannel() {
  // The static's initializer registers the handler once, even when several threads arrive
  // together.
  static bool joined = [] {
    SetNoticeHandler(Notice::ClipboardChanged, OnChangedElsewhere);
    return true;
  }();
  (void)joined;
  ListenForBroadcasts();
}

// Lock held: a handle over the slot's bytes, made once.
HANDLE HandleOf(Slot &slot) {
  // Later reads get the same handle, which the slot keeps. A local slot has no bytes to build one
  // from, so its handle is returned as it is, even if null.
  if (slot.handle || slot.local) return slot.handle;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, slot.item.bytes.size());
  if (!h) return nullptr;
  if (!slot.item.bytes.empty()) std::memcpy(GlobalLock(h), slot.item.bytes.data(), slot.item.bytes.size());
  GlobalUnlock(h);
  slot.handle = h;
  return h;
}

// Builds a format that was not offered from those that are, and keeps the handle in s.made for the
// next request. SetClipboardData empties that cache, because new data can change the result. Null
// if nothing present converts. Call it with the lock held.
HANDLE Made(State &s, UINT format) {
  if (auto it = s.made.find(format); it != s.made.end()) return it->second;
  std::vector<const Item *> present;
  for (const Slot &slot : s.slots) present.push_back(&slot.item);
  std::vector<BYTE> bytes;
  if (!Synthesize(format, present, bytes)) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  s.made.emplace(format, h);
  return h;
}

// The format was offered without data: the owner of this process renders it.
HANDLE Render(State &s, Lock &g, UINT format) {
  HWND owner = s.owner;
  // One rendering at a time: a request made while an owner is still rendering gets null.
  if (!owner || s.rendering) return nullptr;
  s.rendering = format;
  // The owner answers by calling SetClipboardData, which takes this same lock, so holding it
  // across the send would block. s.rendering is what lets that call in when its thread did not
  // open the clipboard.
  g.unlock();
  SendMessageW(owner, WM_RENDERFORMAT, format, 0);
  g.lock();
  s.rendering = 0;
  // Looked up afresh, since the slots may have changed while the lock was free. A slot still
  // marked delayed means the owner supplied nothing.
  Slot *slot = FindSlot(s, format);
  return slot && !slot->item.delayed ? HandleOf(*slot) : nullptr;
}

bool ReadBlock(HANDLE data, std::vector<BYTE> &bytes) {
  // GlobalSize answers 0 for an empty block as well as on failure; clearing the last error first
  // tells the two apart.
  SetLastError(NO_ERROR);
  SIZE_T size = GlobalSize(data);
  if (size == 0 && GetLastError() != NO_ERROR) return false;
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(data));
  if (!p && size) return false;
  bytes.assign(p, p + size);
  GlobalUnlock(data);
  return true;
}

// Lock held, the clipboard just opened: a program on the display took the clipboard since,
// so its text and files become the content (owned by no window of ours). Answers the
// window that lost the clipboard, if any, and whether the content changed.
bool ImportFromDisplay(State &s, HWND &lost) {
  auto &display = backend::Current();
  if (!display.ForeignClipboardChanged()) return false;
  std::vector<BYTE> text, files;
  // Both formats are read before anything is cleared, so if neither can be had the previous
  // content and owner remain.
  bool hasText = display.ReadForeignClipboard(CF_UNICODETEXT, text);
  bool hasFiles = display.ReadForeignClipboard(CF_HDROP, files);
  if (!hasText && !hasFiles) return false;
  // Only noted here, before the owner is reset; OpenClipboard posts the message once it has
  // released the lock.
  lost = s.owner;
  Clear(s);
  s.owner = nullptr;
  s.ownerPid = 0;
  if (hasText) s.slots.push_back(Slot{Item{CF_UNICODETEXT, false, std::move(text)}, nullptr, false});
  if (hasFiles) s.slots.push_back(Slot{Item{CF_HDROP, false, std::move(files)}, nullptr, false});
  return Publish(s);
}

}  // namespace

BOOL OpenClipboard(HWND newOwner) {
  try {
    JoinChannel();
    State &s = TheState();
    Lock g(s.lock);
    // Opening again on the same thread succeeds and just replaces the window. Opens are not
    // counted, so a single CloseClipboard ends them all.
    if (s.openThread) {
      if (!OpenHere(s)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      s.openWindow = newOwner;
      return TRUE;
    }
    // Other processes are kept out by this file lock. If it is taken, the call fails at once
    // instead of waiting.
    qv::kernel::UniqueFd held = TryLock();
    if (!held) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The stored content is loaded first, so that an import from the display replaces the current
    // state and not an outdated one.
    Refresh(s);
    HWND lost = nullptr;
    bool imported = ImportFromDisplay(s, lost);
    // Moved into the state so that the file lock outlasts this call; CloseClipboard releases it.
    s.held = std::move(held);
    s.openThread = GetCurrentThreadId();
    s.openWindow = newOwner;
    s.dirty = false;
    std::vector<HWND> listeners = s.listeners;
    g.unlock();
    if (imported) {
      if (lost) PostMessageW(lost, WM_DESTROYCLIPBOARD, 0, 0);
      NotifyOthers(Notice::ClipboardChanged, 0);
      PostToListeners(listeners);
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL CloseClipboard(void) {
  State &s = TheState();
  std::vector<HWND> listeners;
  std::vector<UINT> formats;
  bool published = false;
  {
    Lock g(s.lock);
    if (!OpenHere(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    try {
      // Only an emptied or changed clipboard is published, so opening it just to read sends no
      // notices.
      if (s.dirty) {
        // Written while the file lock is still held, so another process cannot open the clipboard
        // before the new content is stored.
        published = Publish(s);
        listeners = s.listeners;
        formats = Available(s);
      }
    } catch (const std::bad_alloc &) {
    }
    // Reached even if publishing ran out of memory; otherwise the clipboard would stay locked for
    // every process.
    s.held.Reset();
    s.openThread = 0;
    s.openWindow = nullptr;
    s.dirty = false;
  }
  if (published) {
    NotifyOthers(Notice::ClipboardChanged, 0);
    PostToListeners(listeners);
    backend::Current().ClipboardOwned(formats);
  }
  return TRUE;
}

BOOL EmptyClipboard(void) {
  State &s = TheState();
  HWND previous = nullptr;
  {
    Lock g(s.lock);
    if (!OpenHere(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    previous = s.owner;
  }
  // Sent with the lock free, because the window's handler may itself call clipboard functions. The
  // old content is still there while it runs.
  if (previous) SendMessageW(previous, WM_DESTROYCLIPBOARD, 0, 0);
  Lock g(s.lock);
  Clear(s);
  // The new owner is the window passed to OpenClipboard. If that was null, formats offered without
  // data cannot be rendered, as Render needs an owner.
  s.owner = s.openWindow;
  s.ownerPid = Self();
  s.dirty = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  State &s = TheState();
  Lock g(s.lock);
  // A thread that did not open the clipboard may still supply the one format being rendered.
  if (!OpenHere(s) && s.rendering != format) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    // Null data makes the slot delayed: the format is listed now, and its owner is asked for the
    // data on the first GetClipboardData.
    Slot slot{Item{format, data == nullptr, {}}, data, IsLocalFormat(format)};
    if (data && !slot.local && !ReadBlock(data, slot.item.bytes)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (Slot *old = FindSlot(s, format)) {
      // The replaced handle belongs to the clipboard and is freed here, unless the caller passed
      // the same one again or it is a local format.
      if (old->handle && old->handle != data && !old->local) GlobalFree(old->handle);
      *old = std::move(slot);
    } else {
      s.slots.push_back(std::move(slot));
    }
    // Synthesized formats were derived from the earlier data and have to be built anew.
    for (auto &[f, h] : s.made) GlobalFree(h);
    s.made.clear();
    // Answering a render request fills in a format already on offer, so it does not mark the
    // content as changed.
    if (s.rendering != format) s.dirty = true;
    return data;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HANDLE GetClipboardData(UINT format) {
  State &s = TheState();
  Lock g(s.lock);
  if (!OpenHere(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  try {
    // An offered format takes precedence over a synthesized one; Made is tried only when there is
    // no slot for it.
    if (Slot *slot = FindSlot(s, format)) return slot->item.delayed ? Render(s, g, format) : HandleOf(*slot);
    return Made(s, format);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL IsClipboardFormatAvailable(UINT format) {
  State &s = TheState();
  Lock g(s.lock);
  try {
    // Reloaded only while closed here. During an open, the state may hold changes that are not yet
    // published, and a reload could replace them.
    if (!s.openThread) Refresh(s);
    auto formats = Available(s);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

UINT EnumClipboardFormats(UINT format) {
  State &s = TheState();
  Lock g(s.lock);
  if (!OpenHere(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  try {
    auto formats = Available(s);
    // Zero is both the end of the list and the failure result, so the last error is cleared to let
    // callers tell them apart.
    SetLastError(NO_ERROR);
    if (format == 0) return formats.empty() ? 0 : formats.front();
    auto it = std::find(formats.begin(), formats.end(), format);
    // With formats A and B, passing 0 gives A, A gives B, and B gives 0. A format not in the list
    // also gives 0.
    return it == formats.end() || it + 1 == formats.end() ? 0 : *(it + 1);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int CountClipboardFormats(void) {
  State &s = TheState();
  Lock g(s.lock);
  try {
    if (!s.openThread) Refresh(s);
    return static_cast<int>(Available(s).size());
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int GetPriorityClipboardFormat(UINT *formats, int count) {
  // An empty clipboard gives 0, while one that holds none of the wanted formats gives -1.
  // Otherwise the first match in the caller's order wins.
  if (CountClipboardFormats() == 0) return 0;
  for (int i = 0; formats && i < count; ++i)
    if (IsClipboardFormatAvailable(formats[i])) return static_cast<int>(formats[i]);
  return -1;
}

HWND GetClipboardOwner(void) {
  State &s = TheState();
  Lock g(s.lock);
  try {
    if (!s.openThread) Refresh(s);
  } catch (const std::bad_alloc &) {
  }
  // A window is reported only if this process owns the content; for another process's content the
  // answer is null.
  return s.ownerPid == Self() ? s.owner : nullptr;
}

HWND GetOpenClipboardWindow(void) {
  State &s = TheState();
  Lock g(s.lock);
  return s.openThread ? s.openWindow : nullptr;
}

DWORD GetClipboardSequenceNumber(void) {
  State &s = TheState();
  Lock g(s.lock);
  try {
    if (!s.openThread) Refresh(s);
  } catch (const std::bad_alloc &) {
  }
  return static_cast<DWORD>(s.sequence);
}

BOOL AddClipboardFormatListener(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  JoinChannel();
  State &s = TheState();
  Lock g(s.lock);
  try {
    // A window is listed once however often it is added, so it gets one message per change and one
    // removal is enough.
    if (std::find(s.listeners.begin(), s.listeners.end(), window) == s.listeners.end()) s.listeners.push_back(window);
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL RemoveClipboardFormatListener(HWND window) {
  State &s = TheState();
  Lock g(s.lock);
  auto it = std::find(s.listeners.begin(), s.listeners.end(), window);
  if (it == s.listeners.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s.listeners.erase(it);
  return TRUE;
}
