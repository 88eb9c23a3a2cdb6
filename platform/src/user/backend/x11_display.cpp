// The X connection: visual, atoms, window manager, monitors and DPI.
#include "user/backend/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "user/sys/display.h"

namespace qv::user::backend {
namespace {

// A 32-bit property of `window` as longs (at most `limit`).
std::vector<long> Longs(Display *d, Window window, Atom property, Atom type, long limit) {
  std::vector<long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  // The limit counts 32-bit units, and Xlib hands each one over as a long. A missing property,
  // another type or another format gives an empty result.
  if (XGetWindowProperty(d, window, property, 0, limit, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    auto *values = reinterpret_cast<long *>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

bool XDisplay::Open() {
  screen = DefaultScreen(display);
  root = RootWindow(display, screen);
  XVisualInfo want{};
  want.screen = screen;
  want.c_class = TrueColor;
  want.red_mask = 0xFF0000;
  want.green_mask = 0xFF00;
  want.blue_mask = 0xFF;
  int count = 0;
  XVisualInfo *found =
      XGetVisualInfo(display, VisualScreenMask | VisualClassMask | VisualRedMaskMask | VisualGreenMaskMask | VisualBlueMaskMask,
                     &want, &count);
  Visual *chosen = nullptr;
  int chosenDepth = 0;
  // The default visual wins wherever it is in the list; otherwise the first one of depth 24 is
  // taken. A 32-bit visual is therefore used only when it is the default.
  for (int i = 0; i < count; ++i) {
    if (found[i].visual == DefaultVisual(display, screen) && found[i].depth == DefaultDepth(display, screen)) {
      chosen = found[i].visual;
      chosenDepth = found[i].depth;
      break;
    }
    if (!chosen && found[i].depth == 24) {
      chosen = found[i].visual;
      chosenDepth = found[i].depth;
    }
  }
  if (found) XFree(found);
  if (!chosen) return false;
  visual = chosen;
  depth = chosenDepth;
  // A window must have a colormap of its own visual, so the default one serves only the default
  // visual.
  colormap = chosen == DefaultVisual(display, screen) ? DefaultColormap(display, screen)
                                                       : XCreateColormap(display, root, chosen, AllocNone);

  // The names and the assignments below must keep the same order, as each atom is matched by
  // position only. The four names at the end are not valid identifiers and are added and taken by
  // hand.
  std::vector<const char *> names;
#define QV_X11_NAME(name) names.push_back(#name);
  QV_X11_ATOMS(QV_X11_NAME)
#undef QV_X11_NAME
  names.insert(names.end(), {"text/plain;charset=utf-8", "text/plain", "text/uri-list", "x-special/gnome-copied-files"});
  std::vector<Atom> interned(names.size());
  // One call interns all the names; False creates the atoms that do not exist yet.
  XInternAtoms(display, const_cast<char **>(names.data()), static_cast<int>(names.size()), False, interned.data());
  size_t i = 0;
#define QV_X11_TAKE(name) atoms.name = interned[i++];
  QV_X11_ATOMS(QV_X11_TAKE)
#undef QV_X11_TAKE
  atoms.TEXT_PLAIN_UTF8 = interned[i++];
  atoms.TEXT_PLAIN = interned[i++];
  atoms.URI_LIST = interned[i++];
  atoms.GNOME_FILES = interned[i++];

  char exe[4096];
  // readlink writes no terminator, so the length it returns bounds the string.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  programName = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("quorvix");
  // In /usr/bin/app the last slash is at 8, so the name starts at 9: app. Without a slash, npos +
  // 1 wraps to 0 and the whole string stays.
  programName = programName.substr(programName.find_last_of('/') + 1);

  auto check = Longs(display, root, atoms._NET_SUPPORTING_WM_CHECK, XA_WINDOW, 1);
  windowManager = !check.empty() && check.front();
  for (long a : Longs(display, root, atoms._NET_SUPPORTED, XA_ATOM, 4096)) supported_.push_back(static_cast<Atom>(a));

  // Needs the atoms, as it marks its window with QV_SELECTION.
  if (!OpenClipboardSide()) return false;
  XSelectInput(display, root, PropertyChangeMask);
  int error = 0;
  // Where RandR is missing, randrEvent_ becomes -1, which ReadScreen and HandleScreenEvent test
  // before using the extension.
  if (XRRQueryExtension(display, &randrEvent_, &error)) XRRSelectInput(display, root, RRScreenChangeNotifyMask);
  else randrEvent_ = -1;
  return true;
}

void XDisplay::Close() {
  CloseClipboardSide();
  if (display) XCloseDisplay(display);
  display = nullptr;
}

bool XDisplay::Supports(Atom atom) const {
  return std::find(supported_.begin(), supported_.end(), atom) != supported_.end();
}

void XDisplay::ReadScreen() {
  std::vector<Monitor> monitors;
  int count = 0;
  XRRMonitorInfo *info = randrEvent_ >= 0 ? XRRGetMonitors(display, root, True, &count) : nullptr;
  for (int i = 0; i < count && monitors.size() < 16; ++i) {
    Monitor m;
    m.area = {info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height};
    m.work = m.area;
    // The primary monitor goes to the front; the others keep the server's order.
    if (info[i].primary) monitors.insert(monitors.begin(), m);
    else monitors.push_back(m);
  }
  if (info) XRRFreeMonitors(info);
  if (monitors.empty()) {
    Monitor m;
    m.area = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    m.work = m.area;
    monitors.push_back(m);
  }
  // _NET_WORKAREA: x, y, width, height per desktop; the first desktop's area clips each monitor.
  auto work = Longs(display, root, atoms._NET_WORKAREA, XA_CARDINAL, 4);
  if (work.size() == 4 && work[2] > 0 && work[3] > 0) {
    // A work area of 0, 40, 1920, 1040 becomes the rectangle 0, 40, 1920, 1080 and takes 40 rows
    // off a 1920x1080 monitor at the origin. A monitor it does not touch keeps its full area.
    RECT area{static_cast<LONG>(work[0]), static_cast<LONG>(work[1]), static_cast<LONG>(work[0] + work[2]),
              static_cast<LONG>(work[1] + work[3])};
    for (Monitor &m : monitors) {
      RECT clipped;
      if (IntersectRect(&clipped, &m.area, &area)) m.work = clipped;
    }
  }
  UINT dpi = 0;
  // The root's resources as they are now (the connection's copy is from its opening).
  std::string resources;
  {
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, root, atoms.RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 8)
      resources.assign(reinterpret_cast<char *>(data), count);
    if (data) XFree(data);
  }
  if (!resources.empty()) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources.c_str());
    char *type = nullptr;
    XrmValue value{};
    // value.addr points into the database, so it is read before the database is destroyed.
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      double v = std::atof(value.addr);
      // 96.4 gives 96; 60, or text that atof reads as 0, is out of range and leaves dpi at 0, as a
      // missing entry does.
      if (v >= 72 && v <= 480) dpi = static_cast<UINT>(std::lround(v));
    }
    if (db) XrmDestroyDatabase(db);
  }
  SetDisplayConfiguration(monitors, dpi);
}

bool XDisplay::HandleScreenEvent(const XEvent &e) {
  bool screenChanged = randrEvent_ >= 0 && e.type == randrEvent_ + RRScreenChangeNotify;
  // Xlib's own screen size is brought up to date first, as ReadScreen falls back on DisplayWidth
  // and DisplayHeight when it gets no monitor from RandR.
  if (screenChanged) XRRUpdateConfiguration(const_cast<XEvent *>(&e));
  bool rootProperty = e.type == PropertyNotify && e.xproperty.window == root &&
                      (e.xproperty.atom == atoms._NET_WORKAREA || e.xproperty.atom == atoms.RESOURCE_MANAGER);
  // A new list of abilities replaces the old one but does not by itself re-read the screen.
  if (e.type == PropertyNotify && e.xproperty.window == root && e.xproperty.atom == atoms._NET_SUPPORTED) {
    supported_.clear();
    for (long a : Longs(display, root, atoms._NET_SUPPORTED, XA_ATOM, 4096)) supported_.push_back(static_cast<Atom>(a));
  }
  if (!screenChanged && !rootProperty) return false;
  ReadScreen();
  return true;
}

}  // namespace qv::user::backend
