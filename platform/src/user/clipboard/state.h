// The process's view of the clipboard: the open session, the formats with their
// handles, and the owner and listener windows of this process.
#pragma once
#include <map>
#include <mutex>
#include <vector>

#include "user/clipboard/store.h"

namespace qv::user::clip {

struct Slot {
  Item item;
  HANDLE handle = nullptr;  // given to or made for callers; the clipboard frees it
  bool local = false;       // a handle that only means something in this process (GDI, private)
};

struct State {
  std::mutex lock;
  // The open session.
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  kernel::UniqueFd held;
  bool dirty = false;
  UINT rendering = 0;  // the format asked of the owner by WM_RENDERFORMAT
  // The content as this process last read or wrote it.
  Stamp stamp;
  bool loaded = false;
  uint64_t sequence = 0;
  uint32_t ownerPid = 0;
  HWND owner = nullptr;  // when this process owns the clipboard
  std::vector<Slot> slots;
  std::map<UINT, HANDLE> made;  // synthesized formats handed out
  std::vector<HWND> listeners;
};

State &TheState();
// Lock held. Reads the file again when another process replaced it.
void Refresh(State &s);
// Lock held. Frees every handle and forgets the formats.
void Clear(State &s);
// Lock held. Writes the content with the next sequence number.
bool Publish(State &s);
// The formats present, then those that can be made from them.
std::vector<UINT> Available(const State &s);

}  // namespace qv::user::clip
