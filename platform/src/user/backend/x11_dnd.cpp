// Drag and drop with other X programs (XDND version 5). Drops from them: files reach
// WM_DROPFILES and drop targets as CF_HDROP, text as CF_UNICODETEXT; the target hears of the
// drag when it is dropped (DragEnter, then Drop), as with drops from the user's other
// processes. Our drags over their windows offer files as text/uri-list and text as UTF-8.
#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "oledrag/internal.h"
#include "user/backend/x11_display.h"
#include "user/backend/x11_formats.h"
#include <win32/clipboard.h>

namespace qv::user::backend {
namespace {

constexpr long kVersion = 5;
constexpr unsigned long kMaxTypes = 64;
// How long our drag waits for the window under the pointer to answer a position, and for
// the end of a drop (the target reads the data meanwhile) or a late answer to the last
// position when the button is released.
constexpr auto kStatusTime = std::chrono::milliseconds(1000);
constexpr auto kFinishTime = std::chrono::milliseconds(5000);

DWORD EffectOf(const Atoms &a, Atom action) {
  if (action == a.XdndActionMove) return DROPEFFECT_MOVE;
  if (action == a.XdndActionLink) return DROPEFFECT_LINK;
  return DROPEFFECT_COPY;
}

// An XDND message to `to` from our window `from`, with its four further values.
void SendXdnd(Display *display, Window to, Atom message, Window from, const std::array<long, 4> &values) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = message;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(from);
  for (size_t i = 0; i < values.size(); ++i) e.xclient.data.l[i + 1] = values[i];
  XSendEvent(display, to, False, NoEventMask, &e);
  XFlush(display);
}

Atom ActionOf(const Atoms &a, DWORD okEffects) {
  if (okEffects & DROPEFFECT_COPY) return a.XdndActionCopy;
  if (okEffects & DROPEFFECT_MOVE) return a.XdndActionMove;
  return a.XdndActionLink;
}

}  // namespace

void XDisplay::AcceptDrops(Window window) {
  long version = kVersion;
  XChangeProperty(display, window, atoms.XdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&version), 1);
}

void XDisplay::SendToSource(Atom message, long l1, long l2, long l4) {
  SendXdnd(display, drag_.source, message, drag_.target, {l1, l2, 0, l4});
}

void XDisplay::HandleClientMessage(const XClientMessageEvent &e) {
  if (e.format != 32) return;
  auto source = static_cast<Window>(e.data.l[0]);
  if (e.message_type == atoms.XdndStatus || e.message_type == atoms.XdndFinished) {  // to our drag
    std::lock_guard lk(outLock_);
    if (!out_.active || !out_.waiting || source != out_.target || e.message_type != out_.expected) return;
    bool old = e.message_type == atoms.XdndFinished && out_.version < 5;  // no result before version 5
    out_.accepted = old || (e.data.l[1] & 1);
    out_.action = old ? atoms.XdndActionCopy : static_cast<Atom>(e.data.l[e.message_type == atoms.XdndStatus ? 4 : 2]);
    out_.waiting = false;
    outAnswered_.notify_all();
    return;
  }
  if (e.message_type == atoms.XdndEnter) {
    drag_ = Drag{};
    if ((e.data.l[1] >> 24) < 3) return;  // too old a protocol
    drag_.source = source;
    drag_.target = e.window;
    if (e.data.l[1] & 1) {  // more than three types: the source's list
      std::lock_guard lk(readerLock_);
      Atom actual;
      int format;
      unsigned long count = 0, after;
      unsigned char *data = nullptr;
      if (reader_ && XGetWindowProperty(reader_, source, atoms.XdndTypeList, 0, kMaxTypes, False, XA_ATOM, &actual, &format,
                                        &count, &after, &data) == Success &&
          data && format == 32)
        for (unsigned long i = 0; i < count; ++i) drag_.types.push_back(static_cast<Atom>(reinterpret_cast<long *>(data)[i]));
      if (data) XFree(data);
    } else {
      for (int i = 2; i < 5; ++i)
        if (e.data.l[i]) drag_.types.push_back(static_cast<Atom>(e.data.l[i]));
    }
    return;
  }
  if (!drag_.source || source != drag_.source) return;
  auto offers = [&](Atom type) { return std::find(drag_.types.begin(), drag_.types.end(), type) != drag_.types.end(); };
  if (e.message_type == atoms.XdndPosition) {
    drag_.at = {static_cast<LONG>((e.data.l[2] >> 16) & 0xFFFF), static_cast<LONG>(e.data.l[2] & 0xFFFF)};
    if (drag_.at.x >= 0x8000) drag_.at.x -= 0x10000;
    if (drag_.at.y >= 0x8000) drag_.at.y -= 0x10000;
    drag_.action = static_cast<Atom>(e.data.l[4]);
    bool data = offers(atoms.URI_LIST) || offers(atoms.UTF8_STRING) || offers(atoms.TEXT_PLAIN_UTF8);
    drag_.accepted = data && ole::DropWindowAt(drag_.at) != nullptr;
    Atom action = drag_.accepted ? (drag_.action ? drag_.action : atoms.XdndActionCopy) : None;
    SendToSource(atoms.XdndStatus, drag_.accepted ? 3 : 2, 0, static_cast<long>(action));  // bit 1: more positions
  } else if (e.message_type == atoms.XdndLeave) {
    drag_ = Drag{};
  } else if (e.message_type == atoms.XdndDrop) {
    auto time = static_cast<Time>(e.data.l[2]);
    std::vector<ole::FormatBytes> formats;
    std::string bytes;
    Atom type;
    if (drag_.accepted && offers(atoms.URI_LIST) && ConvertForeign(atoms.XdndSelection, atoms.URI_LIST, time, bytes, type)) {
      auto paths = PathsOfUriList(bytes, host_);
      if (!paths.empty()) formats.push_back({CF_HDROP, DropFilesOf(paths)});
    }
    for (Atom text : {atoms.UTF8_STRING, atoms.TEXT_PLAIN_UTF8}) {
      if (!drag_.accepted || !formats.empty() || !offers(text)) continue;
      if (ConvertForeign(atoms.XdndSelection, text, time, bytes, type)) formats.push_back({CF_UNICODETEXT, ClipboardTextOf(bytes)});
    }
    DWORD ok = EffectOf(atoms, drag_.action);
    bool queued = !formats.empty() && ole::DropFromDisplay(std::move(formats), drag_.at, 0, ok, nullptr);
    Atom action = queued ? (drag_.action ? drag_.action : atoms.XdndActionCopy) : None;
    SendToSource(atoms.XdndFinished, queued ? 1 : 0, static_cast<long>(action), 0);
    drag_ = Drag{};
  }
}

void XDisplay::SendToTarget(Atom message, long l1, long l2, long l3, long l4) {
  SendXdnd(display, out_.target, message, selectionWindow_, {l1, l2, l3, l4});
}

bool XDisplay::WaitTarget(std::unique_lock<std::mutex> &lk, std::chrono::milliseconds limit) {
  return outAnswered_.wait_for(lk, limit, [this] { return !out_.waiting; });
}

// The window at the point that takes XDND drops (0: none), looking down from the top-level
// window there (a window manager's frame holds the program's window). `foreign`: the point
// is over another program's window, aware or not; 0 without it when the window is ours.
Window XDisplay::AwareWindowAt(POINT at, bool &foreign, long &version) {
  foreign = false;
  version = 0;
  Window parent = root;
  for (int depth = 0; depth < 16; ++depth) {
    int x, y;
    Window child = 0;
    if (!XTranslateCoordinates(display, root, parent, at.x, at.y, &x, &y, &child) || !child) return 0;
    if (ours && ours(child)) {
      foreign = false;
      return 0;
    }
    foreign = true;
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, child, atoms.XdndAware, 0, 1, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
      version = reinterpret_cast<long *>(data)[0];
    if (data) XFree(data);
    if (version >= 3) return child;
    parent = child;
  }
  return 0;
}

void XDisplay::DragOutStart(std::vector<BYTE> files, std::vector<BYTE> text) {
  std::vector<Atom> types;
  if (!files.empty()) types.push_back(atoms.URI_LIST);
  if (!text.empty()) types.insert(types.end(), {atoms.UTF8_STRING, atoms.TEXT_PLAIN_UTF8});
  {
    std::lock_guard lk(outLock_);
    out_ = DragOut{};
    out_.active = !types.empty();
    out_.files = std::move(files);
    out_.text = std::move(text);
    out_.types = types;
  }
  if (types.empty()) return;
  std::vector<long> list(types.begin(), types.end());
  XChangeProperty(display, selectionWindow_, atoms.XdndTypeList, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(list.data()), static_cast<int>(list.size()));
  XSetSelectionOwner(display, atoms.XdndSelection, selectionWindow_, lastTime_);
  XFlush(display);
}

bool XDisplay::DragOutOver(POINT at, DWORD okEffects, DWORD &effect) {
  effect = DROPEFFECT_NONE;
  {
    std::lock_guard lk(outLock_);
    if (!out_.active) return false;
  }
  bool foreign;
  long version;
  Window target = AwareWindowAt(at, foreign, version);
  std::unique_lock lk(outLock_);
  if (target != out_.target) {
    if (out_.target) SendToTarget(atoms.XdndLeave, 0, 0, 0, 0);
    out_.target = target;
    out_.accepted = false;
    out_.waiting = false;
    out_.version = std::min(version, kVersion);
    if (target) {
      long types[3] = {};
      for (size_t i = 0; i < 3 && i < out_.types.size(); ++i) types[i] = static_cast<long>(out_.types[i]);
      SendToTarget(atoms.XdndEnter, (out_.version << 24) | (out_.types.size() > 3 ? 1 : 0), types[0], types[1], types[2]);
    }
  }
  if (!target) return foreign;
  out_.waiting = true;
  out_.expected = atoms.XdndStatus;
  out_.time = lastTime_;
  SendToTarget(atoms.XdndPosition, 0, (static_cast<long>(at.x & 0xFFFF) << 16) | (at.y & 0xFFFF),
               static_cast<long>(out_.time), static_cast<long>(ActionOf(atoms, okEffects)));
  // No answer in time: nothing to drop on for now. The answer stays awaited, so that a busy
  // program that answers late still takes a drop made meanwhile.
  if (!WaitTarget(lk, kStatusTime)) out_.accepted = false;
  if (out_.accepted) effect = EffectOf(atoms, out_.action ? out_.action : atoms.XdndActionCopy) & okEffects;
  if (out_.accepted && !effect) effect = okEffects & DROPEFFECT_COPY ? DROPEFFECT_COPY : okEffects;
  return true;
}

DWORD XDisplay::DragOutDrop() {
  std::unique_lock lk(outLock_);
  if (!out_.active || !out_.target) return DROPEFFECT_NONE;
  // Released before the window answered the last position: its answer decides.
  if (out_.waiting && out_.expected == atoms.XdndStatus) WaitTarget(lk, kFinishTime);
  if (!out_.accepted) {
    out_.waiting = false;
    SendToTarget(atoms.XdndLeave, 0, 0, 0, 0);
    out_.target = 0;
    return DROPEFFECT_NONE;
  }
  out_.waiting = true;
  out_.expected = atoms.XdndFinished;
  SendToTarget(atoms.XdndDrop, 0, static_cast<long>(out_.time), 0, 0);
  DWORD effect = DROPEFFECT_NONE;
  if (WaitTarget(lk, kFinishTime) && out_.accepted) effect = EffectOf(atoms, out_.action ? out_.action : atoms.XdndActionCopy);
  out_.waiting = false;
  out_.target = 0;  // dropped: it hears no leave
  return effect;
}

void XDisplay::DragOutEnd() {
  std::lock_guard lk(outLock_);
  if (out_.active && out_.target) SendToTarget(atoms.XdndLeave, 0, 0, 0, 0);
  out_ = DragOut{};
}

}  // namespace qv::user::backend
