// What the other programs of the drag-and-drop tests share: their connection and window,
// sending an XDND message and waiting for the next event.
#pragma once
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace xdndpeer {

inline Display *d;
inline Window self;

inline void Send(Window to, Atom message, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = message;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(self);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// The next event, or false after `limit`.
inline bool Next(XEvent &e, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!XPending(d)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  XNextEvent(d, &e);
  return true;
}

}  // namespace xdndpeer
