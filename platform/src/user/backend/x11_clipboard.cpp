// The clipboard with other X programs: our text and files offered on CLIPBOARD as UTF-8 text,
// URI lists and the file managers' copied-files list; theirs read on request (INCR for large
// data in both directions).
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "user/backend/x11_display.h"
#include "user/backend/x11_formats.h"
#include "user/clipboard/store.h"
#include "user/clipboard/synth.h"
#include <win32/clipboard.h>

namespace qv::user::backend {
namespace {

// Trades CLIPBOARD data with other X programs over two connections, and also serves the data of an
// outgoing drag. Outgoing, ClipboardOwned takes the selection, and HandleSelectionEvent answers
// requests through Answer, ExportTarget and SelectionBytes; data above ChunkSize waits in
// transfers_ and moves on when the requestor deletes the property. Incoming,
// ForeignClipboardChanged and ReadForeignClipboard go through ConvertForeign, which works on the
// reader connection under readerLock_ and waits in WaitReader. OpenClipboardSide has to run first,
// after the atoms are interned, because both directions use its windows and the QV_SELECTION atom.
constexpr auto kAnswerTime = std::chrono::milliseconds(2000);

// The largest property written at once; more goes by INCR.
size_t ChunkSize(Display *d) {
  // Xlib reports request sizes in 4-byte units, and 0 for the extended size when the server lacks
  // big requests. Half of the limit leaves room for the request header: 65535 units give 131070
  // bytes, while a larger limit stops at 262144.
  long words = XExtendedMaxRequestSize(d);
  if (!words) words = XMaxRequestSize(d);
  return std::min<size_t>(static_cast<size_t>(words) * 4 / 2, size_t{256} << 10);
}

// The user's clipboard now: CF_UNICODETEXT (made from the other text formats when missing)
// and CF_HDROP bytes.
bool CurrentClipboard(UINT format, std::vector<BYTE> &out) {
  clip::Stamp stamp;
  clip::Content content = clip::ReadContent(stamp);
  std::vector<const clip::Item *> present;
  for (const clip::Item &item : content.items) {
    if (item.format == format && !item.delayed) {
      out = item.bytes;
      return true;
    }
    if (!item.delayed) present.push_back(&item);
  }
  return format == CF_UNICODETEXT && clip::Synthesize(format, present, out);
}

}  // namespace

bool XDisplay::OpenClipboardSide() {
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  selectionWindow_ = XCreateWindow(display, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attrs);
  // Marks the window as one of this system's owners: its data is in the user's clipboard already.
  unsigned char mark = 1;
  XChangeProperty(display, selectionWindow_, atoms.QV_SELECTION, XA_CARDINAL, 8, PropModeReplace, &mark, 1);
  // A second connection to the same server has its own event queue, so WaitReader can throw away
  // events that do not match without losing any of the main connection's.
  reader_ = XOpenDisplay(DisplayString(display));
  if (!reader_) return false;
  readerWindow_ = XCreateWindow(reader_, DefaultRootWindow(reader_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWEventMask, &attrs);
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  host_ = name;
  return true;
}

void XDisplay::CloseClipboardSide() {
  std::lock_guard lk(readerLock_);
  if (reader_) XCloseDisplay(reader_);
  reader_ = nullptr;
}

void XDisplay::ClipboardOwned(const std::vector<UINT> &formats) {
  bool offer = std::any_of(formats.begin(), formats.end(), [](UINT f) { return f == CF_UNICODETEXT || f == CF_HDROP; });
  if (!offer) {
    if (owned_) XSetSelectionOwner(display, atoms.CLIPBOARD, None, lastTime_);
    owned_ = false;
    XFlush(display);
    return;
  }
  // Read once, so that the time given to the server and the one reported for TIMESTAMP agree even
  // if NoteEventTime runs in between.
  Time time = lastTime_;
  XSetSelectionOwner(display, atoms.CLIPBOARD, selectionWindow_, time);
  ownedSince_ = time;
  // The server ignores a claim older than the present owner's, so ownership is read back instead
  // of assumed.
  owned_ = XGetSelectionOwner(display, atoms.CLIPBOARD) == selectionWindow_;
}

bool XDisplay::SelectionBytes(Atom selection, UINT format, std::vector<BYTE> &out) {
  if (selection == atoms.CLIPBOARD) return owned_ && CurrentClipboard(format, out);
  if (selection != atoms.XdndSelection) return false;
  // The drag is run by the dragging thread while requests arrive on the event thread, so the bytes
  // are copied under the lock. An inactive drag or an empty block counts as not offered.
  std::lock_guard lk(outLock_);
  out = format == CF_HDROP ? out_.files : format == CF_UNICODETEXT ? out_.text : std::vector<BYTE>{};
  return out_.active && !out.empty();
}

bool XDisplay::ExportTarget(Atom selection, Atom target, std::string &out, Atom &type) {
  std::vector<BYTE> bytes;
  type = target;
  if (target == atoms.UTF8_STRING || target == atoms.TEXT_PLAIN_UTF8 || target == atoms.TEXT) {
    if (!SelectionBytes(selection, CF_UNICODETEXT, bytes)) return false;
    out = Utf8OfClipboardText(bytes);
    // TEXT lets the owner pick the encoding, so the reply names the real type.
    if (target == atoms.TEXT) type = atoms.UTF8_STRING;
    return true;
  }
  if (target == atoms.URI_LIST || target == atoms.GNOME_FILES) {
    if (!SelectionBytes(selection, CF_HDROP, bytes)) return false;
    out = UriListOf(PathsOfDropFiles(bytes));
    if (target == atoms.GNOME_FILES) {
      std::string lines = "copy";
      // Rebuilds the list with a leading action word and bare newlines: a CRLF b CRLF becomes copy
      // LF a LF b, with no newline at the end. The loop counts on every line ending in CRLF.
      for (size_t at = 0; at < out.size();) {
        size_t end = out.find("\r\n", at);
        lines += "\n" + out.substr(at, end - at);
        at = end + 2;
      }
      out = lines;
    }
    return true;
  }
  return false;
}

bool XDisplay::Answer(Atom selection, Window requestor, Atom target, Atom property) {
  if (target == atoms.TARGETS) {
    std::vector<Atom> targets{atoms.TARGETS, atoms.TIMESTAMP};
    std::vector<BYTE> bytes;
    if (SelectionBytes(selection, CF_UNICODETEXT, bytes))
      targets.insert(targets.end(), {atoms.UTF8_STRING, atoms.TEXT_PLAIN_UTF8, atoms.TEXT});
    if (SelectionBytes(selection, CF_HDROP, bytes)) targets.insert(targets.end(), {atoms.URI_LIST, atoms.GNOME_FILES});
    std::vector<long> values(targets.begin(), targets.end());
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(values.data()), static_cast<int>(values.size()));
    return true;
  }
  if (target == atoms.TIMESTAMP) {
    long time = static_cast<long>(ownedSince_.load());
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&time), 1);
    return true;
  }
  std::string data;
  Atom type;
  if (!ExportTarget(selection, target, data, type)) return false;
  if (data.size() <= ChunkSize(display)) {
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
    return true;
  }
  // Large: the requestor deletes the property for each next piece.
  XSelectInput(display, requestor, PropertyChangeMask);
  // Property events of the requestor's window must be selected before the INCR property appears,
  // or its first deletion could be missed. The value is the total size in bytes.
  long size = static_cast<long>(data.size());
  XChangeProperty(display, requestor, property, atoms.INCR, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&size), 1);
  transfers_.push_back(Transfer{requestor, property, type, std::move(data), 0});
  return true;
}

void XDisplay::HandleSelectionEvent(XEvent &e) {
  if (e.type == SelectionRequest) {
    const XSelectionRequestEvent &r = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // None tells the requestor that the conversion was refused; it is replaced only after Answer
    // has written the property.
    reply.property = None;
    Atom property = r.property ? r.property : r.target;  // obsolete requestors name none
    bool ours = (r.selection == atoms.CLIPBOARD || r.selection == atoms.XdndSelection) && r.owner == selectionWindow_;
    if (ours && Answer(r.selection, r.requestor, r.target, property)) reply.property = property;
    XSendEvent(display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XFlush(display);
  } else if (e.type == SelectionClear) {
    if (e.xselectionclear.selection == atoms.CLIPBOARD && e.xselectionclear.window == selectionWindow_) owned_ = false;
  } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer &t) {
      return t.requestor == e.xproperty.window && t.property == e.xproperty.atom;
    });
    if (it == transfers_.end()) return;
    // With 262144-byte chunks, 600000 bytes go out as 262144, 262144 and 75712. The next deletion
    // finds nothing left and writes an empty property, which is how the requestor learns of the
    // end.
    size_t piece = std::min(ChunkSize(display), it->data.size() - it->sent);
    XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(it->data.data() + it->sent), static_cast<int>(piece));
    it->sent += piece;
    if (piece == 0) transfers_.erase(it);  // the empty piece ended it
    XFlush(display);
  }
}

// Reader lock held: the next event of the reader connection that matches, within the time.
bool XDisplay::WaitReader(const std::function<bool(const XEvent &)> &match, XEvent &out) {
  auto end = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    // Xlib may already hold events read from the socket, which poll would not report, so the queue
    // is drained first. Events that do not match are dropped, among them the property notice of an
    // INCR header that precedes its SelectionNotify.
    while (XPending(reader_)) {
      XNextEvent(reader_, &out);
      if (match(out)) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(reader_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

bool XDisplay::ConvertForeign(Atom selection, Atom target, Time time, std::string &out, Atom &type) {
  // Held for the whole conversion, because all conversions share one window and one property.
  std::lock_guard lk(readerLock_);
  if (!reader_) return false;
  out.clear();
  // A late answer to an earlier, timed-out conversion may have left a value here.
  XDeleteProperty(reader_, readerWindow_, atoms.QV_SELECTION);
  XConvertSelection(reader_, selection, target, atoms.QV_SELECTION, readerWindow_, time);
  XFlush(reader_);
  XEvent e;
  if (!WaitReader([&](const XEvent &x) { return x.type == SelectionNotify && x.xselection.requestor == readerWindow_; }, e))
    return false;
  if (e.xselection.property == None) return false;
  auto take = [&](bool &incr, size_t &pieceSize) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    incr = false;
    pieceSize = 0;
    // The length counts 4-byte units. Delete is True because removing the property asks an INCR
    // owner for the next piece; the server removes it only when the value was read to its end, so
    // a nonzero remainder means too large.
    if (XGetWindowProperty(reader_, readerWindow_, atoms.QV_SELECTION, 0, static_cast<long>(kMaxForeignBytes / 4), True,
                           AnyPropertyType, &actual, &format, &count, &after, &data) != Success)
      return false;
    bool ok = after == 0;
    if (actual == atoms.INCR) {
      incr = true;
    } else if (data && ok) {
      // Xlib returns 32-bit items as longs, so a single one takes 8 bytes where long has 64 bits.
      size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
      pieceSize = count * unit;
      if (out.size() + pieceSize > kMaxForeignBytes) ok = false;
      else out.append(reinterpret_cast<char *>(data), pieceSize);
      type = actual;
    }
    if (data) XFree(data);
    return ok;
  };
  bool incr;
  size_t piece;
  if (!take(incr, piece)) return false;
  if (!incr) return true;
  for (;;) {  // INCR: each new value is the next piece; an empty one ends
    // Each piece gets the full waiting time anew, so a long transfer may last beyond kAnswerTime
    // as long as pieces keep coming.
    if (!WaitReader(
            [&](const XEvent &x) {
              return x.type == PropertyNotify && x.xproperty.window == readerWindow_ &&
                     x.xproperty.atom == atoms.QV_SELECTION && x.xproperty.state == PropertyNewValue;
            },
            e))
      return false;
    if (!take(incr, piece) || incr) return false;
    if (piece == 0) return true;
  }
}

bool XDisplay::ForeignClipboardChanged() {
  Window owner;
  {
    // This block ends before ConvertForeign is called, as that takes the same non-recursive mutex.
    std::lock_guard lk(readerLock_);
    if (!reader_) return false;
    owner = XGetSelectionOwner(reader_, atoms.CLIPBOARD);
    if (!owner) return false;
    Atom actual = None;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Only the mark's presence counts: actual stays None when the owner has no such property.
    XGetWindowProperty(reader_, owner, atoms.QV_SELECTION, 0, 1, False, AnyPropertyType, &actual, &format, &count, &after,
                       &data);
    if (data) XFree(data);
    if (actual != None) return false;  // one of ours: the user's clipboard holds its data
  }
  std::string stamp;
  Atom type;
  Time time = 0;
  if (ConvertForeign(atoms.CLIPBOARD, atoms.TIMESTAMP, CurrentTime, stamp, type) && stamp.size() >= sizeof(long))
    time = static_cast<Time>(*reinterpret_cast<const long *>(stamp.data()));
  std::lock_guard lk(readerLock_);
  // The same owner with a new timestamp counts as a change, as does a new owner. The pair is
  // stored at once, so a second call without a change returns false.
  if (owner == importedOwner_ && time == importedTime_) return false;
  importedOwner_ = owner;
  importedTime_ = time;
  return true;
}

bool XDisplay::ReadForeignClipboard(UINT format, std::vector<BYTE> &data) {
  std::string bytes;
  Atom type;
  if (format == CF_UNICODETEXT) {
    for (Atom target : {atoms.UTF8_STRING, atoms.TEXT_PLAIN_UTF8, atoms.STRING}) {
      if (!ConvertForeign(atoms.CLIPBOARD, target, CurrentTime, bytes, type)) continue;
      // Decoding follows the type the owner answered with, not the target asked for.
      data = ClipboardTextOf(type == atoms.STRING ? Utf8OfLatin1(bytes) : bytes);
      return true;
    }
    return false;
  }
  if (format == CF_HDROP) {
    std::vector<std::u16string> paths;
    // The second target is tried only when the first conversion fails, not when its list yields no
    // paths.
    if (ConvertForeign(atoms.CLIPBOARD, atoms.URI_LIST, CurrentTime, bytes, type)) {
      paths = PathsOfUriList(bytes, host_);
    } else if (ConvertForeign(atoms.CLIPBOARD, atoms.GNOME_FILES, CurrentTime, bytes, type)) {
      size_t first = bytes.find('\n');  // "copy" or "cut", then the URIs
      paths = first == std::string::npos ? std::vector<std::u16string>{} : PathsOfUriList(bytes.substr(first + 1), host_);
    }
    if (paths.empty()) return false;
    data = DropFilesOf(paths);
    return true;
  }
  return false;
}

}  // namespace qv::user::backend
