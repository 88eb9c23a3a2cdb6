// The X11 backend. Every top-level window is an X window of the same place and size; the
// window system draws the classic frame itself, so managed windows ask the window manager
// for no decorations (_MOTIF_WM_HINTS) and popups (menus, drop-downs, tooltips) are
// override-redirect. Moving and sizing by the frame is handed to the window manager
// (_NET_WM_MOVERESIZE). Events are read on a thread of the backend and delivered through the
// window system's input path; exposed parts are put back from the window's surface.
#include "user/backend/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "gdi/icon.h"
#include "gdi/object.h"
#include "gdi/surface.h"
#include "gdi/surface_dc.h"
#include "kernel/home.h"
#include "user/backend/x11_display.h"
#include "user/input/cursors.h"
#include "user/message/queue.h"
#include "user/paint/paint.h"
#include <win32/icon.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>
#include <win32/wstring.h>

namespace qv::user::backend {
namespace {

// Property formats of 32 are handed to Xlib as arrays of long.
using XLong = long;

// Xlib adds an input context's event filter under the display's lock but takes it away
// without it (XDestroyIC, XUnsetICFocus), while the event thread walks the filters in
// XFilterEvent: every call that adds or removes an input context's filters holds the lock.
class DisplayLock {
 public:
  explicit DisplayLock(Display *display) : display_(display) { XLockDisplay(display_); }
  ~DisplayLock() { XUnlockDisplay(display_); }
  DisplayLock(const DisplayLock &) = delete;
  DisplayLock &operator=(const DisplayLock &) = delete;

 private:
  Display *display_;
};

struct ShmImage {
  XShmSegmentInfo info{};
  XImage *image = nullptr;
};

// The connection that shared surfaces detach from when they go; cleared when the backend
// closes it (the server then lets go of them itself).
struct ShmLink {
  std::mutex lock;
  Display *display = nullptr;
};

// A window surface whose pixels are a shared-memory segment the server reads: presenting
// puts them without a copy.
struct SharedSurface {
  std::shared_ptr<ShmLink> link;
  XShmSegmentInfo info{};
  XImage *image = nullptr;
  bool attached = false;  // the server took the segment
  std::unique_ptr<gdi::Surface> surface;
  ~SharedSurface() {
    surface.reset();  // cairo lets go of the pixels first
    if (attached) {
      std::lock_guard lk(link->lock);
      if (link->display) {
        XShmDetach(link->display, &info);
        XFlush(link->display);
      }
    }
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    if (info.shmaddr && info.shmaddr != reinterpret_cast<char *>(-1)) shmdt(info.shmaddr);
  }
};

struct XWin {
  ::Window id = 0;
  HWND hwnd = nullptr;
  RECT rect{};
  bool popup = false;
  bool mapped = false;
  bool iconic = false;  // minimised through the window manager
  XIC ic = nullptr;
  bool overTheSpot = false;  // the input method shows compositions at the caret
  ShmImage shm;                         // a copy of the surface's pixels for the server
  std::weak_ptr<SharedSurface> shared;  // or the surface itself, shared with the server
};

std::atomic<int> gProtocolErrors{0};

int OnProtocolError(Display *display, XErrorEvent *e) {
  if (gProtocolErrors.fetch_add(1) < 20) {
    char text[160] = {};
    XGetErrorText(display, e->error_code, text, sizeof text);
    platform::LogMessage("display", "X protocol error: " + std::string(text) + " (request " +
                                        std::to_string(e->request_code) + "." + std::to_string(e->minor_code) + ")");
  }
  return 0;
}

int OnConnectionLost(Display *) {
  platform::LogMessage("display", "the connection to the X display was lost; the program ends");
  _exit(1);
}

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct CursorName {
  LPCWSTR id;
  const char *theme;
  unsigned font;
};
const CursorName kCursors[] = {
    {IDC_ARROW, "left_ptr", XC_left_ptr},          {IDC_IBEAM, "xterm", XC_xterm},
    {IDC_WAIT, "watch", XC_watch},                 {IDC_CROSS, "crosshair", XC_crosshair},
    {IDC_UPARROW, "sb_up_arrow", XC_sb_up_arrow},  {IDC_SIZENWSE, "size_fdiag", XC_bottom_right_corner},
    {IDC_SIZENESW, "size_bdiag", XC_bottom_left_corner}, {IDC_SIZEWE, "sb_h_double_arrow", XC_sb_h_double_arrow},
    {IDC_SIZENS, "sb_v_double_arrow", XC_sb_v_double_arrow}, {IDC_SIZEALL, "fleur", XC_fleur},
    {IDC_NO, "crossed_circle", XC_X_cursor},       {IDC_HAND, "hand2", XC_hand2},
    {IDC_APPSTARTING, "left_ptr_watch", XC_watch}, {IDC_HELP, "question_arrow", XC_question_arrow},
};

class X11 final : public Backend {
 public:
  X11(Display *display, bool sharedMemory) : x_(display), shm_(sharedMemory) {}
  ~X11() override;
  bool Start();

  const char *Name() const override { return "x11"; }
  bool CreateSurface(HWND window, const RECT &screen) override;
  void DestroySurface(HWND window) override;
  void ShowSurface(HWND window, bool show) override;
  void MoveSurface(HWND window, const RECT &screen) override;
  void SetTitle(HWND window, const std::u16string &title) override;
  void Activate(HWND window) override;
  void SetIcons(HWND window, HICON big, HICON small) override;
  void Present(HWND window, const RECT &dirty) override;
  std::shared_ptr<gdi::Surface> CreateSurfacePixels(HWND window, int width, int height) override;
  void SetCursorShape(HCURSOR cursor) override;
  bool BeginMoveSize(HWND window, LRESULT hit) override;
  void CaptureChanged(HWND window) override;
  void CaretMoved(HWND window, POINT foot) override;
  void ClipboardOwned(const std::vector<UINT> &formats) override {
    x_.ClipboardOwned(formats);
    Kick();
  }
  bool ReadForeignClipboard(UINT format, std::vector<BYTE> &data) override {
    bool read = x_.ReadForeignClipboard(format, data);
    Kick();
    return read;
  }
  bool ForeignClipboardChanged() override { return x_.ForeignClipboardChanged(); }
  void DragOutStart(const std::vector<BYTE> &files, const std::vector<BYTE> &text) override {
    x_.DragOutStart(files, text);
  }
  bool DragOutOver(POINT at, DWORD okEffects, DWORD &effect) override {
    bool foreign = x_.DragOutOver(at, okEffects, effect);
    Kick();
    return foreign;
  }
  DWORD DragOutDrop() override {
    DWORD effect = x_.DragOutDrop();
    Kick();
    return effect;
  }
  void DragOutEnd() override { x_.DragOutEnd(); }
  int EventFd() const override { return -1; }
  void Pump() override;

 private:
  Display *D() const { return x_.display; }
  // Presenting has a connection of its own: waiting for the server there never meets the
  // event thread, which reads the main one.
  Display *P() const { return present_ ? present_ : x_.display; }
  void Run();
  void Kick();
  void Handle(XEvent &e);
  void OnKey(XKeyEvent &e, bool filtered);
  void OnButton(const XButtonEvent &e, bool press);
  void OnConfigure(const XConfigureEvent &e);
  void OnClientMessage(const XClientMessageEvent &e);
  HWND WindowOf(::Window id);
  void PutPixels(HWND hwnd, RECT part);
  void AwaitServer();
  void FreeShm(ShmImage &shm);
  bool EnsureShm(XWin &w, int width, int height);
  void SetWmProperties(XWin &w, HWND owner, DWORD style);
  void CreateInputContext(XWin &w);
  Cursor CursorFor(HCURSOR cursor);

  XDisplay x_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Display *present_ = nullptr;
  XIM im_ = nullptr;
  unsigned long imStyle_ = 0;  // the input style asked for; over the spot only with a font set
  XFontSet fontSet_ = nullptr;
  GC gc_ = nullptr;
  bool shm_ = false;
  int xkbEvent_ = -1;

  std::mutex mu_;  // the windows and their images; never held while calling the window system
  std::map<HWND, XWin> windows_;
  std::map<::Window, HWND> byId_;
  std::map<const void *, Cursor> cursors_;
  std::set<const void *> ownCursors_;  // the program's own among them
  Cursor current_ = None;
  std::map<KeyCode, UINT> keysDown_;  // delivered presses, so releases match them
  bool grabbed_ = false;               // the pointer is grabbed for the capture
  std::shared_ptr<ShmLink> shmLink_ = std::make_shared<ShmLink>();
};

X11::~X11() {
  stop_ = true;
  Kick();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lk(mu_);
    for (auto &[hwnd, w] : windows_) {
      FreeShm(w.shm);
      if (w.ic) XDestroyIC(w.ic);
      XDestroyWindow(D(), w.id);
    }
    for (auto &[key, cursor] : cursors_) XFreeCursor(D(), cursor);
  }
  if (gc_) XFreeGC(P(), gc_);
  if (im_) XCloseIM(im_);
  if (fontSet_) XFreeFontSet(D(), fontSet_);
  {
    std::lock_guard lk(shmLink_->lock);
    shmLink_->display = nullptr;
  }
  if (present_) XCloseDisplay(present_);
  present_ = nullptr;
  x_.Close();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

bool X11::Start() {
  if (!x_.Open()) {
    platform::LogMessage("display", "the X display offers no 24/32-bit true-colour visual");
    return false;
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(D(), True, &detectable);
  int opcode, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(D(), &opcode, &xkbEvent_, &xkbError, &xkbMajor, &xkbMinor))
    XkbSelectEvents(D(), XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
  else
    xkbEvent_ = -1;
  int major, minor;
  Bool pixmaps;
  shm_ = shm_ && XShmQueryVersion(D(), &major, &minor, &pixmaps);
  present_ = XOpenDisplay(DisplayString(D()));
  shmLink_->display = P();
  gc_ = XCreateGC(P(), x_.root, 0, nullptr);
  XSetLocaleModifiers("");
  im_ = XOpenIM(D(), nullptr, nullptr, nullptr);
  if (!im_) {
    XSetLocaleModifiers("@im=none");
    im_ = XOpenIM(D(), nullptr, nullptr, nullptr);
  }
  XIMStyles *styles = nullptr;
  if (im_ && !XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) && styles) {
    imStyle_ = ChooseInputStyle(styles->supported_styles, styles->count_styles);
    XFree(styles);
  }
  if (imStyle_ & kStylePreeditPosition) {  // the input method draws the composition in this font
    char **missing = nullptr, *fallback = nullptr;
    int count = 0;
    fontSet_ = XCreateFontSet(D(), "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,*", &missing, &count, &fallback);
    if (missing) XFreeStringList(missing);
  }
  x_.ReadScreen();
  x_.ours = [this](::Window id) { return WindowOf(id) != nullptr; };
  thread_ = std::thread([this] { Run(); });
  return true;
}

void X11::Kick() {
  if (wake_[1] < 0) return;
  char byte = 1;
  [[maybe_unused]] auto n = write(wake_[1], &byte, 1);
}

void X11::Pump() {
  XSync(D(), False);
  Kick();
}

HWND X11::WindowOf(::Window id) {
  std::lock_guard lk(mu_);
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// Reads events until stopped. Other threads' requests may read events into Xlib's queue
// (a round trip reads up to its reply, and even a plain flush takes in what has arrived
// while it writes), leaving nothing on the connection to wake the wait: they kick the loop
// through the pipe where they know it, and the wait looks at the queue again after a short
// slice where they cannot.
void X11::Run() {
  constexpr int kQueueSliceMs = 25;
  pollfd fds[2] = {{ConnectionNumber(D()), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (!stop_) {
    for (;;) {
      XEvent e;
      bool filtered;
      XLockDisplay(D());
      if (!XPending(D())) {
        XUnlockDisplay(D());
        break;
      }
      XNextEvent(D(), &e);
      filtered = XFilterEvent(&e, None);
      XUnlockDisplay(D());
      try {
        if (e.type == KeyPress || e.type == KeyRelease)
          OnKey(e.xkey, filtered);
        else if (!filtered)
          Handle(e);
      } catch (const std::exception &ex) {
        platform::LogMessage("display", std::string("an X event could not be handled: ") + ex.what());
      }
      if (stop_) return;
    }
    poll(fds, 2, kQueueSliceMs);
    if (fds[1].revents & POLLIN) {
      char buffer[64];
      while (read(wake_[0], buffer, sizeof buffer) > 0) {
      }
    }
  }
}

void X11::Handle(XEvent &e) {
  switch (e.type) {
    case Expose: {
      HWND hwnd = WindowOf(e.xexpose.window);
      if (hwnd)
        PutPixels(hwnd, {e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
      break;
    }
    case ConfigureNotify: OnConfigure(e.xconfigure); break;
    case MapNotify:
    case UnmapNotify: {
      HWND restored = nullptr;
      {
        std::lock_guard lk(mu_);
        auto id = byId_.find(e.xany.window);
        auto it = id == byId_.end() ? windows_.end() : windows_.find(id->second);
        if (it == windows_.end()) break;
        XWin &w = it->second;
        w.mapped = e.type == MapNotify;
        if (w.mapped && w.iconic) {  // the window manager gave back a minimised window
          w.iconic = false;
          restored = w.hwnd;
        }
      }
      if (restored) PostMessageW(restored, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    }
    case ButtonPress:
    case ButtonRelease: OnButton(e.xbutton, e.type == ButtonPress); break;
    case MotionNotify:
      if (WindowOf(e.xmotion.window)) DeliverMouse(0, {e.xmotion.x_root, e.xmotion.y_root}, 0);
      break;
    case LeaveNotify:
      if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior) {
        // Into another of our windows: its EnterNotify and motion take over.
        ::Window child = 0;
        int x, y;
        XTranslateCoordinates(D(), x_.root, x_.root, e.xcrossing.x_root, e.xcrossing.y_root, &x, &y, &child);
        if (!child || !WindowOf(child)) {
          DeliverMouse(0, {e.xcrossing.x_root, e.xcrossing.y_root}, 0);
          DeliverPointerLeft();
        }
      }
      break;
    case FocusIn: {
      HWND hwnd = nullptr;
      {
        std::lock_guard lk(mu_);
        auto it = byId_.find(e.xfocus.window);
        auto w = it == byId_.end() ? windows_.end() : windows_.find(it->second);
        if (w == windows_.end()) break;
        if (w->second.ic) {
          DisplayLock locked(D());
          XSetICFocus(w->second.ic);
        }
        hwnd = it->second;
      }
      // The window manager gave a window the keyboard (a click on it, a switch by keys):
      // the window system activates it on its thread.
      if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyPointer && e.xfocus.detail != NotifyInferior)
        RunOnThread(GetWindowThreadProcessId(hwnd, nullptr), [hwnd] {
          if (IsWindow(hwnd) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd)
            SetActiveWindow(hwnd);
        });
      break;
    }
    case FocusOut: {
      std::lock_guard lk(mu_);
      auto it = byId_.find(e.xfocus.window);
      auto w = it == byId_.end() ? windows_.end() : windows_.find(it->second);
      if (w != windows_.end() && w->second.ic) {
        DisplayLock locked(D());
        XUnsetICFocus(w->second.ic);
      }
      break;
    }
    case ClientMessage: OnClientMessage(e.xclient); break;
    case MappingNotify:
      if (e.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&e.xmapping);
      break;
    default:
      if (xkbEvent_ >= 0 && e.type == xkbEvent_) {  // the layout or its keys changed
        auto &xkb = reinterpret_cast<XkbEvent &>(e);
        if (xkb.any.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(&xkb.map);
        else if (xkb.any.xkb_type == XkbNewKeyboardNotify) XRefreshKeyboardMapping(&e.xmapping);
      } else if (x_.HandleScreenEvent(e)) {
        // Top-level windows hear of the new screen configuration.
        std::vector<HWND> tops;
        {
          std::lock_guard lk(mu_);
          for (auto &[hwnd, w] : windows_) tops.push_back(hwnd);
        }
        RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        for (HWND hwnd : tops) PostMessageW(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
      } else {
        x_.HandleSelectionEvent(e);
      }
      break;
  }
}

void X11::OnButton(const XButtonEvent &e, bool press) {
  if (!WindowOf(e.window)) return;
  x_.NoteEventTime(e.time);
  POINT at{e.x_root, e.y_root};
  DWORD flags = 0, data = 0;
  switch (e.button) {
    case Button1: flags = press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case Button2: flags = press ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
    case Button3: flags = press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case Button4:
    case Button5:
      if (!press) return;
      flags = MOUSEEVENTF_WHEEL;
      data = static_cast<DWORD>(e.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
      break;
    case 6:
    case 7:
      if (!press) return;
      flags = MOUSEEVENTF_HWHEEL;
      data = static_cast<DWORD>(e.button == 7 ? WHEEL_DELTA : -WHEEL_DELTA);
      break;
    case 8:
    case 9:
      flags = press ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
      data = e.button == 8 ? XBUTTON1 : XBUTTON2;
      break;
    default: return;
  }
  DeliverMouse(flags, at, data);
}

void X11::OnKey(XKeyEvent &e, bool filtered) {
  bool press = e.type == KeyPress;
  if (!WindowOf(e.window)) return;
  x_.NoteEventTime(e.time);
  // The virtual key follows the layout's base symbol; keys of non-Latin groups fall back
  // to the first group's symbol, as the key's position names it there.
  unsigned group = XkbGroupForCoreState(e.state);
  bool extended = false;
  UINT vk = VirtualKeyOfKeysym(XkbKeycodeToKeysym(D(), static_cast<KeyCode>(e.keycode), static_cast<int>(group), 0), extended);
  if (!vk) vk = VirtualKeyOfKeysym(XkbKeycodeToKeysym(D(), static_cast<KeyCode>(e.keycode), 0, 0), extended);
  WORD scan = static_cast<WORD>((e.keycode - 8) & 0xFF);
  DWORD flags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
  KeyCode code = static_cast<KeyCode>(e.keycode);
  if (!press) {
    UINT down = 0;
    {
      std::lock_guard lk(mu_);
      auto it = keysDown_.find(code);
      if (it == keysDown_.end()) return;
      down = it->second;
      keysDown_.erase(it);
    }
    if (down) DeliverKey(static_cast<WORD>(down), scan, flags | KEYEVENTF_KEYUP);
    return;
  }
  {
    std::lock_guard lk(mu_);
    keysDown_[code] = vk;
  }
  if (filtered) {  // a dead key or a step of a composition: the input method keeps it
    if (vk) DeliverKeyWithText(static_cast<WORD>(vk), scan, flags, u"");
    return;
  }
  char buffer[64];
  int length = 0;
  XIC ic = nullptr;
  {
    std::lock_guard lk(mu_);
    auto id = byId_.find(e.window);
    auto it = id == byId_.end() ? windows_.end() : windows_.find(id->second);
    if (it != windows_.end()) ic = it->second.ic;
  }
  std::string text;
  if (ic) {
    Status status = 0;
    KeySym sym = 0;
    length = Xutf8LookupString(ic, &e, buffer, sizeof buffer, &sym, &status);
    if (status == XBufferOverflow) {
      std::string big(static_cast<size_t>(length), '\0');
      length = Xutf8LookupString(ic, &e, big.data(), length, &sym, &status);
      if (status == XLookupChars || status == XLookupBoth) text.assign(big.data(), static_cast<size_t>(std::max(length, 0)));
    } else if (status == XLookupChars || status == XLookupBoth) {
      text.assign(buffer, static_cast<size_t>(std::max(length, 0)));
    }
  } else {
    KeySym sym = 0;
    length = XLookupString(&e, buffer, sizeof buffer, &sym, nullptr);
    for (int i = 0; i < length; ++i) {  // Latin-1 to UTF-8
      auto c = static_cast<unsigned char>(buffer[i]);
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }
  std::u16string units = FromUtf8(text);
  bool printable = !units.empty() && std::all_of(units.begin(), units.end(), [](char16_t c) { return c >= 0x20 && c != 0x7F; });
  bool command = (e.state & (ControlMask | Mod1Mask)) != 0;
  if (printable && !command)
    DeliverKeyWithText(static_cast<WORD>(vk), scan, flags, units);
  else if (vk)
    DeliverKey(static_cast<WORD>(vk), scan, flags);
}

// The window manager moved or sized a window (or confirmed our own request).
void X11::OnConfigure(const XConfigureEvent &e) {
  HWND hwnd = WindowOf(e.window);
  if (!hwnd) return;
  int x = e.x, y = e.y;
  if (!e.send_event) {  // relative to a frame the window manager put around it
    ::Window child;
    XTranslateCoordinates(D(), e.window, x_.root, 0, 0, &x, &y, &child);
  }
  RECT now{x, y, x + e.width, y + e.height};
  {
    std::lock_guard lk(mu_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end() || SameRect(it->second.rect, now)) return;
    it->second.rect = now;
  }
  // On the window's thread, as any move of it is made.
  RunOnThread(GetWindowThreadProcessId(hwnd, nullptr), [hwnd, now] {
    RECT current;
    if (!GetWindowRect(hwnd, &current) || SameRect(current, now) || IsIconic(hwnd)) return;
    SetWindowPos(hwnd, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

void X11::OnClientMessage(const XClientMessageEvent &e) {
  if (e.message_type != x_.atoms.WM_PROTOCOLS || e.format != 32) {
    x_.HandleClientMessage(e);
    return;
  }
  auto protocol = static_cast<Atom>(e.data.l[0]);
  if (protocol == x_.atoms._NET_WM_PING) {
    XEvent reply{};
    reply.xclient = e;
    reply.xclient.window = x_.root;
    XSendEvent(D(), x_.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    XFlush(D());
  } else if (protocol == x_.atoms.WM_DELETE_WINDOW) {
    HWND hwnd = WindowOf(e.window);
    if (hwnd && IsWindowEnabled(hwnd)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
}

void X11::SetWmProperties(XWin &w, HWND owner, DWORD style) {
  auto &a = x_.atoms;
  ::Window ownerId = 0;
  if (owner) {
    std::lock_guard lk(mu_);
    auto it = windows_.find(owner);
    if (it != windows_.end()) ownerId = it->second.id;
  }
  if (ownerId) XSetTransientForHint(D(), w.id, ownerId);
  Atom type = w.popup ? a._NET_WM_WINDOW_TYPE_POPUP_MENU : owner ? a._NET_WM_WINDOW_TYPE_DIALOG : a._NET_WM_WINDOW_TYPE_NORMAL;
  XChangeProperty(D(), w.id, a._NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&type), 1);
  XLong pid = getpid();
  XChangeProperty(D(), w.id, a._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
  if (w.popup) return;

  XClassHint klass{const_cast<char *>(x_.programName.c_str()), const_cast<char *>("Quorvix")};
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = (style & WS_MINIMIZE) ? IconicState : NormalState;
  XSizeHints size{};
  size.flags = USPosition | PPosition | USSize | PSize;
  size.x = w.rect.left;
  size.y = w.rect.top;
  size.width = std::max<int>(w.rect.right - w.rect.left, 1);
  size.height = std::max<int>(w.rect.bottom - w.rect.top, 1);
  if (!(style & WS_THICKFRAME)) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = size.width;
    size.min_height = size.max_height = size.height;
  }
  XSetWMProperties(D(), w.id, nullptr, nullptr, nullptr, 0, &size, &hints, &klass);
  Atom protocols[] = {a.WM_DELETE_WINDOW, a._NET_WM_PING};
  XSetWMProtocols(D(), w.id, protocols, 2);
  // flags: decorations given; decorations: none (the window system draws the frame)
  XLong motif[5] = {2, 0, 0, 0, 0};
  XChangeProperty(D(), w.id, a._MOTIF_WM_HINTS, a._MOTIF_WM_HINTS, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(motif), 5);
}

// Over the spot where the input method offers it (it shows the composition at the caret,
// which CaretMoved follows), else composing in its own window.
void X11::CreateInputContext(XWin &w) {
  DisplayLock locked(D());
  if ((imStyle_ & kStylePreeditPosition) && fontSet_) {
    XPoint spot{0, 0};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontSet_, nullptr);
    w.ic = XCreateIC(im_, XNInputStyle, imStyle_, XNClientWindow, w.id, XNFocusWindow, w.id, XNPreeditAttributes, preedit,
                     nullptr);
    XFree(preedit);
    w.overTheSpot = w.ic != nullptr;
  }
  if (!w.ic)
    w.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.id, XNFocusWindow, w.id,
                     nullptr);
}

void X11::CaretMoved(HWND window, POINT foot) {
  HWND top = GetAncestor(window, GA_ROOT);
  RECT frame;
  if (!top || !ClientToScreen(window, &foot) || !GetWindowRect(top, &frame)) return;
  std::lock_guard lk(mu_);
  auto it = windows_.find(top);
  if (it == windows_.end() || !it->second.overTheSpot) return;
  XPoint spot{static_cast<short>(foot.x - frame.left), static_cast<short>(foot.y - frame.top)};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(it->second.ic, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  XFlush(D());
}

bool X11::CreateSurface(HWND window, const RECT &screen) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  HWND owner = GetWindow(window, GW_OWNER);
  XWin w;
  w.hwnd = window;
  w.rect = screen;
  w.popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;
  attrs.border_pixel = 0;
  attrs.colormap = x_.colormap;
  attrs.override_redirect = w.popup ? True : False;
  attrs.save_under = w.popup ? True : False;
  attrs.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                     PropertyChangeMask;
  w.id = XCreateWindow(D(), x_.root, screen.left, screen.top, static_cast<unsigned>(std::max<LONG>(screen.right - screen.left, 1)),
                       static_cast<unsigned>(std::max<LONG>(screen.bottom - screen.top, 1)), 0, x_.depth, InputOutput,
                       x_.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWSaveUnder | CWEventMask,
                       &attrs);
  if (!w.id) return false;
  SetWmProperties(w, owner, style);
  if (im_ && !w.popup) {
    CreateInputContext(w);
    if (w.ic) {
      long mask = 0;
      if (!XGetICValues(w.ic, XNFilterEvents, &mask, nullptr) && mask) XSelectInput(D(), w.id, attrs.event_mask | mask);
    }
  }
  x_.AcceptDrops(w.id);
  if (current_) XDefineCursor(D(), w.id, current_);
  XSync(D(), False);  // the window exists before presenting (another connection) draws on it
  Kick();
  {
    std::lock_guard lk(mu_);
    byId_[w.id] = window;
    windows_[window] = w;
  }
  if (!w.popup) SetIcons(window, nullptr, nullptr);
  return true;
}

void X11::DestroySurface(HWND window) {
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  FreeShm(it->second.shm);
  if (it->second.ic) {
    DisplayLock locked(D());
    XDestroyIC(it->second.ic);
  }
  XDestroyWindow(D(), it->second.id);
  XFlush(D());
  byId_.erase(it->second.id);
  windows_.erase(it);
}

void X11::ShowSurface(HWND window, bool show) {
  HWND owner = GetWindow(window, GW_OWNER);
  bool modal = owner && !IsWindowEnabled(owner);
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  XWin &w = it->second;
  if (show) {
    if (!w.popup) {
      Atom state = x_.atoms._NET_WM_STATE_MODAL;
      XChangeProperty(D(), w.id, x_.atoms._NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&state), modal ? 1 : 0);
    }
    XMapRaised(D(), w.id);
    w.mapped = true;
    if (!w.popup && !x_.windowManager) {
      // Without a window manager nobody gives the keyboard to a new window.
      XSync(D(), False);
      XSetInputFocus(D(), w.id, RevertToParent, CurrentTime);
    }
  } else if (w.popup) {
    XUnmapWindow(D(), w.id);
    w.mapped = false;
  } else {
    XWithdrawWindow(D(), w.id, x_.screen);
    w.mapped = false;
  }
  XFlush(D());
  Kick();
}

void X11::MoveSurface(HWND window, const RECT &screen) {
  bool iconic = IsIconic(window);
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  XWin &w = it->second;
  if (iconic && !w.popup) {  // minimised: the window manager shows it so, where it keeps it
    if (!w.iconic) XIconifyWindow(D(), w.id, x_.screen);
    w.iconic = true;
    XFlush(D());
    return;
  }
  if (w.iconic) {  // restored by the program
    w.iconic = false;
    XMapRaised(D(), w.id);
    XFlush(D());
  }
  if (SameRect(w.rect, screen)) return;
  int width = std::max<int>(screen.right - screen.left, 1), height = std::max<int>(screen.bottom - screen.top, 1);
  if (width != w.rect.right - w.rect.left || height != w.rect.bottom - w.rect.top) {
    FreeShm(w.shm);
    if (!w.popup && !(style & WS_THICKFRAME)) {
      XSizeHints size{};
      size.flags = PMinSize | PMaxSize | USPosition | USSize;
      size.min_width = size.max_width = width;
      size.min_height = size.max_height = height;
      XSetWMNormalHints(D(), w.id, &size);
    }
  }
  w.rect = screen;
  XMoveResizeWindow(D(), w.id, screen.left, screen.top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(D());
}

void X11::Activate(HWND window) {
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.popup || !it->second.mapped) return;
  ::Window id = it->second.id;
  if (x_.windowManager && x_.Supports(x_.atoms._NET_ACTIVE_WINDOW)) {
    // The window manager decides: asked as a normal application would ask it.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = x_.atoms._NET_ACTIVE_WINDOW;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // a normal application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(D(), x_.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
  } else {
    XRaiseWindow(D(), id);
    XSetInputFocus(D(), id, RevertToParent, CurrentTime);
  }
  XFlush(D());
  Kick();
}

void X11::SetTitle(HWND window, const std::u16string &title) {
  std::string text = ToUtf8(title);
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  int length = static_cast<int>(text.size());
  XChangeProperty(D(), it->second.id, x_.atoms._NET_WM_NAME, x_.atoms.UTF8_STRING, 8, PropModeReplace, bytes, length);
  XChangeProperty(D(), it->second.id, XA_WM_NAME, x_.atoms.UTF8_STRING, 8, PropModeReplace, bytes, length);
  XFlush(D());
}

// _NET_WM_ICON: width, height and the ARGB pixels of each icon, the window's own or else
// its class's.
void X11::SetIcons(HWND window, HICON big, HICON small) {
  if (!big) big = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
  if (!small) small = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM));
  std::vector<XLong> values;
  for (HICON icon : {big, small}) {
    gdi::IconPixels image;
    if (!icon || (icon == small && small == big) || !gdi::IconArgb(icon, false, image)) continue;
    values.push_back(image.width);
    values.push_back(image.height);
    values.insert(values.end(), image.pixels.begin(), image.pixels.end());
  }
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.popup) return;
  if (values.empty())
    XDeleteProperty(D(), it->second.id, x_.atoms._NET_WM_ICON);
  else
    XChangeProperty(D(), it->second.id, x_.atoms._NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(values.data()), static_cast<int>(values.size()));
  XFlush(D());
}

void X11::FreeShm(ShmImage &shm) {
  if (!shm.image) return;
  XShmDetach(P(), &shm.info);
  XDestroyImage(shm.image);
  shmdt(shm.info.shmaddr);
  shm = ShmImage{};
}

bool X11::EnsureShm(XWin &w, int width, int height) {
  if (w.shm.image && w.shm.image->width == width && w.shm.image->height == height) return true;
  FreeShm(w.shm);
  // Made in place: the image keeps the address of its segment record.
  ShmImage &shm = w.shm;
  shm.image = XShmCreateImage(P(), x_.visual, static_cast<unsigned>(x_.depth), ZPixmap, nullptr, &shm.info,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!shm.image) return false;
  shm.info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shm.image->bytes_per_line) * static_cast<size_t>(height),
                          IPC_CREAT | 0600);
  if (shm.info.shmid < 0) {
    XDestroyImage(shm.image);
    shm = ShmImage{};
    return false;
  }
  shm.info.shmaddr = shm.image->data = static_cast<char *>(shmat(shm.info.shmid, nullptr, 0));
  shm.info.readOnly = False;
  int errors = gProtocolErrors.load();
  bool attached = shm.info.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(P(), &shm.info);
  if (attached) {
    XSync(P(), False);
    if (gProtocolErrors.load() != errors) {  // refused (a server on another machine): plain images from now on
      attached = false;
      shm_ = false;
      XShmDetach(P(), &shm.info);
    }
  }
  shmctl(shm.info.shmid, IPC_RMID, nullptr);  // goes when both sides detach
  if (!attached) {
    if (shm.info.shmaddr != reinterpret_cast<char *>(-1)) shmdt(shm.info.shmaddr);
    shm.image->data = nullptr;
    XDestroyImage(shm.image);
    shm = ShmImage{};
    return false;
  }
  return true;
}

std::shared_ptr<gdi::Surface> X11::CreateSurfacePixels(HWND window, int width, int height) {
  std::lock_guard lk(mu_);
  auto it = windows_.find(window);
  if (!shm_ || it == windows_.end() || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto made = std::make_shared<SharedSurface>();
  made->link = shmLink_;
  made->image = XShmCreateImage(P(), x_.visual, static_cast<unsigned>(x_.depth), ZPixmap, nullptr, &made->info,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!made->image || made->image->bits_per_pixel != 32) return nullptr;
  made->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(made->image->bytes_per_line) * static_cast<size_t>(height),
                            IPC_CREAT | 0600);
  if (made->info.shmid < 0) return nullptr;
  made->info.shmaddr = made->image->data = static_cast<char *>(shmat(made->info.shmid, nullptr, 0));
  made->info.readOnly = True;
  shmctl(made->info.shmid, IPC_RMID, nullptr);  // goes when both sides detach
  if (made->info.shmaddr == reinterpret_cast<char *>(-1)) return nullptr;
  int errors = gProtocolErrors.load();
  if (!XShmAttach(P(), &made->info)) return nullptr;
  XSync(P(), False);
  Kick();
  if (gProtocolErrors.load() != errors) {  // refused (a server on another machine): plain images from now on
    shm_ = false;
    return nullptr;
  }
  made->attached = true;
  made->surface = std::make_unique<gdi::Surface>(reinterpret_cast<uint8_t *>(made->info.shmaddr), width, height,
                                                 made->image->bytes_per_line);
  if (!made->surface->Valid()) return nullptr;
  FreeShm(it->second.shm);  // no copy needed any more
  it->second.shared = made;
  return std::shared_ptr<gdi::Surface>(made, made->surface.get());
}

// Copies `part` (window coordinates) of the window's surface to its X window.
void X11::PutPixels(HWND hwnd, RECT part) {
  auto surface = TopSurface(hwnd);
  if (!surface) return;
  int width = gdi::SurfaceWidth(*surface), height = gdi::SurfaceHeight(*surface);
  part.left = std::max<LONG>(part.left, 0);
  part.top = std::max<LONG>(part.top, 0);
  part.right = std::min<LONG>(part.right, width);
  part.bottom = std::min<LONG>(part.bottom, height);
  if (part.left >= part.right || part.top >= part.bottom) return;
  int w = part.right - part.left, h = part.bottom - part.top;
  std::lock_guard lk(mu_);
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  XWin &win = it->second;
  if (auto shared = win.shared.lock(); shared && shared->surface.get() == surface.get()) {
    XShmPutImage(P(), win.id, gc_, shared->image, part.left, part.top, part.left, part.top, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), False);
    AwaitServer();  // drawing goes on only after the server read the pixels
    return;
  }
  if (shm_ && EnsureShm(win, width, height)) {
    for (int y = part.top; y < part.bottom; ++y)
      std::memcpy(win.shm.image->data + static_cast<size_t>(y) * static_cast<size_t>(win.shm.image->bytes_per_line) +
                      static_cast<size_t>(part.left) * 4,
                  gdi::SurfaceRow(*surface, y) + part.left, static_cast<size_t>(w) * 4);
    XShmPutImage(P(), win.id, gc_, win.shm.image, part.left, part.top, part.left, part.top, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), False);
    AwaitServer();  // the segment is written again only after the server read it
    return;
  }
  // Straight from the surface's rows: an image header over them (no copy).
  const uint32_t *first = gdi::SurfaceRow(*surface, 0);
  std::ptrdiff_t stride = height > 1 ? gdi::SurfaceRow(*surface, 1) - first : width;
  int rows = stride >= width ? height : 1;  // bottom-up surfaces go row by row
  for (int y = part.top; y < part.bottom; y += rows == 1 ? 1 : h) {
    const uint32_t *base = rows == 1 ? gdi::SurfaceRow(*surface, y) : first;
    XImage *image = XCreateImage(P(), x_.visual, static_cast<unsigned>(x_.depth), ZPixmap, 0,
                                 reinterpret_cast<char *>(const_cast<uint32_t *>(base)), static_cast<unsigned>(width),
                                 static_cast<unsigned>(rows), 32, static_cast<int>(rows == 1 ? width * 4 : stride * 4));
    if (!image) break;
    int sy = rows == 1 ? 0 : part.top;
    XPutImage(P(), win.id, gc_, image, part.left, sy, part.left, y, static_cast<unsigned>(w),
              static_cast<unsigned>(rows == 1 ? 1 : h));
    image->data = nullptr;
    XDestroyImage(image);
  }
  AwaitServer();
}

// Waits until the server has done what was asked: it has read shared pixels, and a program
// drawing faster than the server shows stays in step with it.
void X11::AwaitServer() {
  XSync(P(), False);
  if (XEventsQueued(D(), QueuedAlready)) Kick();
}

void X11::Present(HWND window, const RECT &dirty) { PutPixels(window, dirty); }

// The system cursors by their theme names (else X's cursor font), the program's own from
// their pixels; unknown ones show the arrow.
Cursor X11::CursorFor(HCURSOR cursor) {
  const void *key = cursor;
  {
    std::lock_guard lk(mu_);
    if (auto it = cursors_.find(key); it != cursors_.end()) return it->second;
  }
  Cursor made = None;
  const CursorName *name = nullptr;
  for (const CursorName &c : kCursors)
    if (cursor && LoadCursorW(nullptr, c.id) == cursor) name = &c;
  gdi::IconPixels image;
  bool own = cursor && !name && gdi::IconArgb(cursor, true, image);
  if (!cursor) {  // hidden: an empty one-pixel cursor
    char bit = 0;
    Pixmap empty = XCreateBitmapFromData(D(), x_.root, &bit, 1, 1);
    XColor black{};
    made = XCreatePixmapCursor(D(), empty, empty, &black, &black, 0, 0);
    XFreePixmap(D(), empty);
  } else if (own) {  // the program's own: its pixels (Xcursor takes premultiplied ARGB)
    if (XcursorImage *x = XcursorImageCreate(image.width, image.height)) {
      x->xhot = static_cast<XcursorDim>(std::clamp<LONG>(image.hotspot.x, 0, image.width - 1));
      x->yhot = static_cast<XcursorDim>(std::clamp<LONG>(image.hotspot.y, 0, image.height - 1));
      std::copy(image.pixels.begin(), image.pixels.end(), x->pixels);
      made = XcursorImageLoadCursor(D(), x);
      XcursorImageDestroy(x);
    }
  }
  if (!made && cursor) {
    if (!name) name = &kCursors[0];
    made = XcursorLibraryLoadCursor(D(), name->theme);
    if (!made) made = XCreateFontCursor(D(), name->font);
  }
  std::lock_guard lk(mu_);
  if (own) {  // the program's cursors that are gone take their X cursors with them
    for (auto it = cursors_.begin(); it != cursors_.end();) {
      bool gone = ownCursors_.count(it->first) && !gdi::LookupAs<gdi::Icon>(const_cast<void *>(it->first));
      if (gone && it->second != current_) {
        XFreeCursor(D(), it->second);
        ownCursors_.erase(it->first);
        it = cursors_.erase(it);
      } else {
        ++it;
      }
    }
    ownCursors_.insert(key);
  }
  cursors_[key] = made;
  return made;
}

void X11::SetCursorShape(HCURSOR cursor) {
  Cursor shape = CursorFor(cursor);  // a new one is loaded with round trips
  {
    std::lock_guard lk(mu_);
    current_ = shape;
    for (auto &[hwnd, w] : windows_) XDefineCursor(D(), w.id, shape);
    XFlush(D());
  }
  Kick();
}

// While a window holds the capture the pointer is grabbed, events over other programs'
// windows included; over our own windows they come as usual (owner events). A hidden window
// holding it (a drag's tracker) grabs through any shown window of ours.
void X11::CaptureChanged(HWND window) {
  HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
  std::lock_guard lk(mu_);
  if (!window) {
    if (grabbed_) XUngrabPointer(D(), CurrentTime);
    grabbed_ = false;
    XFlush(D());
    return;
  }
  ::Window id = 0;
  if (auto it = windows_.find(top); it != windows_.end() && it->second.mapped && !it->second.iconic) id = it->second.id;
  for (auto &[hwnd, w] : windows_)
    if (!id && w.mapped && !w.iconic) id = w.id;
  if (!id) return;
  constexpr unsigned kMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  grabbed_ = XGrabPointer(D(), id, True, kMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  XFlush(D());
  Kick();  // the grab's round trip may have read events into Xlib's queue
}

bool X11::BeginMoveSize(HWND window, LRESULT hit) {
  static const std::pair<LRESULT, long> kDirections[] = {
      {HTTOPLEFT, 0}, {HTTOP, 1},    {HTTOPRIGHT, 2}, {HTRIGHT, 3}, {HTBOTTOMRIGHT, 4},
      {HTBOTTOM, 5},  {HTBOTTOMLEFT, 6}, {HTLEFT, 7},  {HTCAPTION, 8}};
  long direction = -1;
  for (auto [h, d] : kDirections)
    if (h == hit) direction = d;
  if (direction < 0 || !x_.Supports(x_.atoms._NET_WM_MOVERESIZE)) return false;
  ::Window id;
  {
    std::lock_guard lk(mu_);
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.popup) return false;
    id = it->second.id;
  }
  POINT at;
  GetCursorPos(&at);
  XUngrabPointer(D(), CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = x_.atoms._NET_WM_MOVERESIZE;
  e.xclient.format = 32;
  e.xclient.data.l[0] = at.x;
  e.xclient.data.l[1] = at.y;
  e.xclient.data.l[2] = direction;
  e.xclient.data.l[3] = Button1;
  e.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(D(), x_.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XFlush(D());
  // The window manager keeps the release: the button is up for the window system now.
  DeliverMouse(MOUSEEVENTF_LEFTUP, at, 0);
  return true;
}

}  // namespace

std::unique_ptr<Backend> CreateX11(const char *name, bool sharedMemory) {
  static std::once_flag handlers;
  std::call_once(handlers, [] {
    XSetErrorHandler(OnProtocolError);
    XSetIOErrorHandler(OnConnectionLost);
  });
  Display *display = XOpenDisplay(name);
  if (!display) {
    platform::LogMessage("display", std::string("cannot open the X display \"") + (name ? name : "") + "\"");
    return nullptr;
  }
  auto backend = std::make_unique<X11>(display, sharedMemory);
  if (!backend->Start()) return nullptr;
  return backend;
}

}  // namespace qv::user::backend
