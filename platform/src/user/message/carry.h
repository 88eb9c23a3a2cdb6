// Copies of what a message's pointers lead to, for messages sent to another thread: the
// receiver works on the copy, so a sender that stops waiting may free its memory at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <win32/user.h>

namespace qv::user {

// One piece of the sender's memory, copied into Carried::data.
struct CarriedPart {
  uintptr_t caller = 0;  // the sender's address
  size_t offset = 0, size = 0;
  bool back = false;  // the receiver's changes go back to the sender
};

struct Carried {
  std::vector<std::byte> data;
  CarriedPart parts[2];
  int count = 0;
  // An out buffer of characters: only the answer's characters (and the terminator) go back.
  bool text = false, terminated = true;
  // The buffer's size is known only to the receiver: it is asked with this message first.
  UINT askLength = 0;
};

// On the sending thread: copies what the message points at into `carried` and points
// wParam/lParam at the copies. False when the copy cannot be made.
bool CarryIn(HWND hwnd, UINT message, WPARAM &wParam, LPARAM &lParam, Carried &carried);
// On the receiving thread, before the window procedure runs: makes the buffers whose size
// only the receiver knows.
void CarryPrepare(HWND hwnd, WPARAM wParam, LPARAM &lParam, Carried &carried);
// Copies the receiver's answers into the sender's memory; called with the queue lock held and
// only while the sender still waits.
void CarryBack(const Carried &carried, LRESULT result);

}  // namespace qv::user
