// The process's clipboard state: reading the shared file into slots, freeing handles,
// publishing what this process put there.
#include "user/clipboard/state.h"

#include <unistd.h>

#include <algorithm>

#include "user/clipboard/synth.h"
#include <win32/clipboard.h>
#include <win32/gdi.h>
#include <win32/heap.h>

namespace qv::user::clip {
namespace {

// Keeps the process's one clipboard state in step with the shared file and frees the handles
// attached to it. Refresh reads the file in when its stamp has changed, Publish writes the
// shareable slots back out, and Available lists what a caller may ask for. No function here takes
// the state's lock, so the caller must already hold it.
bool IsGdiFormat(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || f == CF_ENHMETAFILE || f == CF_DSPBITMAP || f == CF_DSPENHMETAFILE ||
         (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

void FreeHandle(UINT format, HANDLE h) {
  if (!h) return;
  if (IsGdiFormat(format)) DeleteObject(static_cast<HGDIOBJ>(h));
  else if (format < CF_PRIVATEFIRST || format > CF_PRIVATELAST) GlobalFree(h);
}

}  // namespace

State &TheState() {
  static auto *state = new State;
  return *state;
}

void Clear(State &s) {
  for (Slot &slot : s.slots) FreeHandle(slot.item.format, slot.handle);
  for (auto &[format, h] : s.made) GlobalFree(h);
  s.slots.clear();
  s.made.clear();
}

void Refresh(State &s) {
  if (s.loaded && CurrentStamp() == s.stamp) return;
  Stamp stamp;
  Content content = ReadContent(stamp);
  Clear(s);
  // The stamp belongs to the file that was actually read, not to the check above, so a replacement
  // between the two is not missed.
  s.stamp = stamp;
  s.loaded = true;
  s.sequence = content.sequence;
  s.ownerPid = content.ownerPid;
  // Content from another process ends this process's ownership, so its owner window is forgotten.
  if (content.ownerPid != static_cast<uint32_t>(getpid())) s.owner = nullptr;
  for (Item &item : content.items) s.slots.push_back(Slot{std::move(item), nullptr, false});
}

bool Publish(State &s) {
  Content content;
  content.sequence = s.sequence + 1;
  content.ownerPid = s.ownerPid;
  content.ownerWindow = reinterpret_cast<uintptr_t>(s.owner);
  for (const Slot &slot : s.slots)
    if (!slot.local) content.items.push_back(slot.item);
  Stamp stamp;
  // The state takes the new sequence and stamp only after a successful write; a failed one leaves
  // both as they were.
  if (!WriteContent(content, stamp)) return false;
  s.sequence = content.sequence;
  s.stamp = stamp;
  return true;
}

std::vector<UINT> Available(const State &s) {
  std::vector<UINT> formats;
  for (const Slot &slot : s.slots) formats.push_back(slot.item.format);
  for (UINT f : SynthesizedFormats(formats)) formats.push_back(f);
  return formats;
}

}  // namespace qv::user::clip
