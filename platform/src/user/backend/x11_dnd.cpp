// Drag and drop from other X programs (XDND version 5): files reach WM_DROPFILES and drop
// targets as CF_HDROP, text as CF_UNICODETEXT. The target hears of the drag when it is
// dropped (DragEnter, then Drop), as with drops from the user's other processes.
#include <X11/Xatom.h>

#include <algorithm>

#include "oledrag/internal.h"
#include "user/backend/x11_display.h"
#include "user/backend/x11_formats.h"
#include <win32/clipboard.h>

namespace qv::user::backend {
namespace {

constexpr long kVersion = 5;
constexpr unsigned long kMaxTypes = 64;

DWORD EffectOf(const Atoms &a, Atom action) {
  if (action == a.XdndActionMove) return DROPEFFECT_MOVE;
  if (action == a.XdndActionLink) return DROPEFFECT_LINK;
  return DROPEFFECT_COPY;
}

}  // namespace

void XDisplay::AcceptDrops(Window window) {
  long version = kVersion;
  XChangeProperty(display, window, atoms.XdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&version), 1);
}

void XDisplay::SendToSource(Atom message, long l1, long l2, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = drag_.source;
  e.xclient.message_type = message;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(drag_.target);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[4] = l4;
  XSendEvent(display, drag_.source, False, NoEventMask, &e);
  XFlush(display);
}

void XDisplay::HandleClientMessage(const XClientMessageEvent &e) {
  if (e.format != 32) return;
  auto source = static_cast<Window>(e.data.l[0]);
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

}  // namespace qv::user::backend
