// The other program of the drag-out tests: a window at (X, Y), W by H, that takes XDND drops
// as a file manager or an editor does, preferring a URI list to UTF-8 text.
//   xdnd_target DISPLAY X Y W H [DELAY]
// DELAY: milliseconds it takes to answer each position, as a busy program would. Prints "ready" once the window shows, then the type taken and the data dropped. Exit
// status: 0 dropped, 4 nothing dropped in time, 1 bad use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "xdnd_peer.h"

using xdndpeer::d;
using xdndpeer::self;
using xdndpeer::Send;

namespace {

bool Next(XEvent &e) { return xdndpeer::Next(e, std::chrono::seconds(20)); }

}  // namespace

int main(int argc, char **argv) {
  if ((argc != 6 && argc != 7) || !(d = XOpenDisplay(argv[1]))) return 1;
  const auto answerDelay = std::chrono::milliseconds(argc == 7 ? std::atoi(argv[6]) : 0);
  Atom aware = XInternAtom(d, "XdndAware", False), selection = XInternAtom(d, "XdndSelection", False);
  Atom enter = XInternAtom(d, "XdndEnter", False), position = XInternAtom(d, "XdndPosition", False);
  Atom status = XInternAtom(d, "XdndStatus", False), drop = XInternAtom(d, "XdndDrop", False);
  Atom leave = XInternAtom(d, "XdndLeave", False), finished = XInternAtom(d, "XdndFinished", False);
  Atom copy = XInternAtom(d, "XdndActionCopy", False), typeList = XInternAtom(d, "XdndTypeList", False);
  Atom uris = XInternAtom(d, "text/uri-list", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom into = XInternAtom(d, "DROPPED", False);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = StructureNotifyMask;
  self = XCreateWindow(d, DefaultRootWindow(d), std::atoi(argv[2]), std::atoi(argv[3]),
                       static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5])), 0,
                       CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
  long version = 5;
  XChangeProperty(d, self, aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&version), 1);
  XMapRaised(d, self);
  XEvent e;
  do {
    if (!Next(e)) return 4;
  } while (e.type != MapNotify);
  std::printf("ready\n");
  std::fflush(stdout);

  Window source = 0;
  std::vector<Atom> types;
  for (;;) {
    if (!Next(e)) return 4;
    if (e.type == ClientMessage && e.xclient.message_type == enter) {
      source = static_cast<Window>(e.xclient.data.l[0]);
      types.clear();
      if (e.xclient.data.l[1] & 1) {
        Atom actual;
        int format;
        unsigned long count = 0, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, source, typeList, 0, 64, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
                Success &&
            data)
          for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<Atom>(reinterpret_cast<long *>(data)[i]));
        if (data) XFree(data);
      } else {
        for (int i = 2; i < 5; ++i)
          if (e.xclient.data.l[i]) types.push_back(static_cast<Atom>(e.xclient.data.l[i]));
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == position) {
      std::this_thread::sleep_for(answerDelay);
      Send(source, status, 1, 0, 0, static_cast<long>(copy));
    } else if (e.type == ClientMessage && e.xclient.message_type == leave) {
      source = 0;
    } else if (e.type == ClientMessage && e.xclient.message_type == drop) {
      Atom type = std::find(types.begin(), types.end(), uris) != types.end() ? uris : utf8;
      XConvertSelection(d, selection, type, into, self, static_cast<Time>(e.xclient.data.l[2]));
      XFlush(d);
    } else if (e.type == SelectionNotify && e.xselection.property == into) {
      Atom actual;
      int format;
      unsigned long count = 0, after;
      unsigned char *data = nullptr;
      XGetWindowProperty(d, self, into, 0, 1 << 20, True, AnyPropertyType, &actual, &format, &count, &after, &data);
      char *name = XGetAtomName(d, e.xselection.target);
      std::printf("%s\n%.*s", name, static_cast<int>(count), data ? reinterpret_cast<char *>(data) : "");
      std::fflush(stdout);
      XFree(name);
      if (data) XFree(data);
      Send(source, finished, 1, static_cast<long>(copy), 0, 0);
      XSync(d, False);
      return 0;
    }
  }
}
