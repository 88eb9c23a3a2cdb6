// The X connection of the X11 backend: visual, atoms, the window manager's abilities and the
// screen configuration; the clipboard (selections) and drag and drop (XDND) with other programs.
#pragma once
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <win32/user.h>

namespace qv::user::backend {

#define QV_X11_ATOMS(X)                                                                                      \
  X(WM_PROTOCOLS) X(WM_DELETE_WINDOW) X(_NET_WM_PING) X(_NET_WM_NAME) X(UTF8_STRING) X(_NET_WM_PID)         \
  X(_NET_WM_STATE) X(_NET_WM_STATE_MODAL) X(_NET_WM_WINDOW_TYPE) X(_NET_WM_WINDOW_TYPE_NORMAL)             \
  X(_NET_WM_WINDOW_TYPE_DIALOG) X(_NET_WM_WINDOW_TYPE_POPUP_MENU) X(_MOTIF_WM_HINTS) X(_NET_WM_MOVERESIZE) \
  X(_NET_ACTIVE_WINDOW)                                                                                      \
  X(_NET_WM_ICON) X(_NET_WORKAREA) X(_NET_SUPPORTED) X(_NET_SUPPORTING_WM_CHECK) X(CLIPBOARD) X(TARGETS)     \
  X(MULTIPLE) X(TIMESTAMP) X(INCR) X(TEXT) X(STRING) X(QV_SELECTION) X(XdndAware) X(XdndEnter)              \
  X(XdndPosition) X(XdndStatus) X(XdndLeave) X(XdndDrop) X(XdndFinished) X(XdndSelection)                   \
  X(XdndActionCopy) X(XdndActionMove) X(XdndActionLink) X(XdndTypeList) X(RESOURCE_MANAGER)

struct Atoms {
#define QV_X11_FIELD(name) Atom name = 0;
  QV_X11_ATOMS(QV_X11_FIELD)
#undef QV_X11_FIELD
  Atom TEXT_PLAIN_UTF8 = 0;  // text/plain;charset=utf-8
  Atom TEXT_PLAIN = 0;       // text/plain
  Atom URI_LIST = 0;         // text/uri-list
  Atom GNOME_FILES = 0;      // x-special/gnome-copied-files
};

class XDisplay {
 public:
  explicit XDisplay(Display *d) : display(d) {}
  // Chooses the visual and interns the atoms; false when no 24/32-bit true-colour visual.
  bool Open();
  void Close();

  Display *display;
  int screen = 0;
  Window root = 0;
  Visual *visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  Atoms atoms;
  std::string programName;
  bool windowManager = false;  // a window manager that announces itself runs

  // Whether the window manager announces `atom` in _NET_SUPPORTED.
  bool Supports(Atom atom) const;
  // Monitors (RandR), work areas (_NET_WORKAREA) and DPI (Xft.dpi) into the window system.
  void ReadScreen();
  // Event thread: root property changes and RandR notifications re-read the screen.
  bool HandleScreenEvent(const XEvent &e);

  // Clipboard (x11_clipboard.cpp). The CLIPBOARD selection is served on the event thread
  // from the user's clipboard; other programs' selections are read through a connection of
  // their own, so that waiting for them never meets the event thread.
  bool OpenClipboardSide();
  void CloseClipboardSide();
  void ClipboardOwned(const std::vector<UINT> &formats);
  bool ForeignClipboardChanged();
  bool ReadForeignClipboard(UINT format, std::vector<BYTE> &data);
  void HandleSelectionEvent(XEvent &e);
  // The time of the last user event (for taking selections).
  void NoteEventTime(Time time) { lastTime_ = time; }
  // Reads `target` of `selection` (another program's) through the reader connection: false
  // when refused, too large or not answered in time.
  bool ConvertForeign(Atom selection, Atom target, Time time, std::string &out, Atom &type);

  // Drag and drop (x11_dnd.cpp).
  void AcceptDrops(Window window);
  void HandleClientMessage(const XClientMessageEvent &e);
  // Drags out of the program, called on the dragging thread: the drag's files (a CF_HDROP
  // block) and text (CF_UNICODETEXT bytes), either may be empty; whether the pointer is over
  // another program's window (with the effect that window takes); the drop there, answering
  // the effect it made; the end of the drag.
  void DragOutStart(std::vector<BYTE> files, std::vector<BYTE> text);
  bool DragOutOver(POINT at, DWORD okEffects, DWORD &effect);
  DWORD DragOutDrop();
  void DragOutEnd();
  // Whether an X window is one of the program's (set by the backend).
  std::function<bool(Window)> ours;

 private:
  struct Transfer {  // an INCR transfer to another program (event thread)
    Window requestor;
    Atom property, type;
    std::string data;
    size_t sent;
  };
  bool Answer(Atom selection, Window requestor, Atom target, Atom property);
  bool ExportTarget(Atom selection, Atom target, std::string &out, Atom &type);
  // The bytes of `format` (CF_UNICODETEXT, CF_HDROP) that `selection` offers.
  bool SelectionBytes(Atom selection, UINT format, std::vector<BYTE> &out);
  bool WaitReader(const std::function<bool(const XEvent &)> &match, XEvent &out);

  std::vector<Atom> supported_;
  int randrEvent_ = -1;
  std::atomic<Time> lastTime_{CurrentTime};
  Window selectionWindow_ = 0;
  std::atomic<bool> owned_{false};
  std::atomic<Time> ownedSince_{CurrentTime};
  std::vector<Transfer> transfers_;
  std::mutex readerLock_;
  Display *reader_ = nullptr;
  Window readerWindow_ = 0;
  Window importedOwner_ = 0;
  Time importedTime_ = 0;
  std::string host_;
  // The drag from another program over our windows (event thread).
  struct Drag {
    Window source = 0;
    Window target = 0;
    std::vector<Atom> types;
    bool accepted = false;
    Atom action = 0;
    POINT at{};
  } drag_;
  void SendToSource(Atom message, long l1, long l2, long l4);

  // Our drag over other programs' windows (the dragging thread; answers on the event thread).
  struct DragOut {
    bool active = false;
    std::vector<BYTE> files, text;
    std::vector<Atom> types;
    Window target = 0;  // the aware window under the pointer
    long version = 0;
    bool waiting = false;   // a position or the drop is not answered yet
    Atom expected = 0;      // the answer waited for: XdndStatus or XdndFinished
    bool accepted = false;  // the last answer
    Atom action = 0;
    Time time = 0;
  } out_;
  std::mutex outLock_;
  std::condition_variable outAnswered_;
  Window AwareWindowAt(POINT at, bool &foreign, long &version);
  void SendToTarget(Atom message, long l1, long l2, long l3, long l4);
  bool WaitTarget(std::unique_lock<std::mutex> &lk, std::chrono::milliseconds limit);
};

}  // namespace qv::user::backend
