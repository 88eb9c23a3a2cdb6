// The other program of the drag-and-drop tests: drags `data` of `type` from outside onto the
// point (x, y) of the display through XDND, as a file manager does.
//   xdnd_source DISPLAY X Y TYPE DATA
// Exit status: 0 dropped and finished with acceptance, 2 refused, 3 finished without
// acceptance, 4 no answer, 1 bad use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xdnd_peer.h"

using xdndpeer::d;
using xdndpeer::self;
using xdndpeer::Send;

namespace {

// The ten seconds start anew with each event waited for, so the whole exchange can last longer.
bool Next(XEvent &e) { return xdndpeer::Next(e, std::chrono::seconds(10)); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6 || !(d = XOpenDisplay(argv[1]))) return 1;
  int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  Atom type = XInternAtom(d, argv[4], False);
  std::string data = argv[5];
  Atom aware = XInternAtom(d, "XdndAware", False), selection = XInternAtom(d, "XdndSelection", False);
  Atom enter = XInternAtom(d, "XdndEnter", False), position = XInternAtom(d, "XdndPosition", False);
  Atom status = XInternAtom(d, "XdndStatus", False), drop = XInternAtom(d, "XdndDrop", False);
  Atom leave = XInternAtom(d, "XdndLeave", False), finished = XInternAtom(d, "XdndFinished", False);
  Atom copy = XInternAtom(d, "XdndActionCopy", False);
  Window root = DefaultRootWindow(d);
  self = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  // Taken before any message goes out, since the server passes a target's XConvertSelection on to
  // the selection's owner as a SelectionRequest.
  XSetSelectionOwner(d, selection, self, CurrentTime);

  int tx, ty;
  Window target = 0;
  // Root to root leaves the coordinates as they are; the call is made for `target`, the child of
  // the root under the point, or 0.
  XTranslateCoordinates(d, root, root, x, y, &tx, &ty, &target);
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char *version = nullptr;
  // A window without the property still yields Success, so `count` is what tells an aware window.
  if (!target || XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &actual, &format, &count, &after, &version) != Success ||
      !count)
    return 2;
  XFree(version);

  // Version 5 goes in the top byte. Bit 0 stays clear, which says the types are in the message
  // itself rather than in XdndTypeList.
  Send(target, enter, 5L << 24, static_cast<long>(type), 0, 0);
  // x fills the high 16 bits and y the low ones: (100, 50) becomes 6553650.
  Send(target, position, 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
  XEvent e;
  for (;;) {
    if (!Next(e)) return 4;
    if (e.type == ClientMessage && e.xclient.message_type == status) break;
  }
  if (!(e.xclient.data.l[1] & 1)) {
    Send(target, leave, 0, 0, 0, 0);
    return 2;
  }
  Send(target, drop, 0, CurrentTime, 0, 0);
  for (;;) {
    if (!Next(e)) return 4;
    if (e.type == SelectionRequest) {
      XSelectionRequestEvent &r = e.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      // None tells the requestor that the conversion failed; it stays for any target other than
      // `type`.
      reply.property = None;
      if (r.target == type) {
        XChangeProperty(d, r.requestor, r.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
        reply.property = r.property;
      }
      // Sent after the property is written, because the requestor may read it as soon as this
      // notice arrives.
      XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
      XFlush(d);
    } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
      return (e.xclient.data.l[1] & 1) ? 0 : 3;
    }
  }
}
