// Drops between the user's processes. The source writes its formats to a file in the
// user's home and offers the drop point through the broadcast channel; the process with a
// drop target there takes the drop on that window's thread and answers with the effect.
//
// Offer file: "QVDD", version, count, then per format: format, size, bytes (all little-
// endian 32-bit heads). The notice's value packs x and y (16 bits each), key state (8),
// allowed effects (8) and the session number (16); the answer packs effect and session.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include <win32/user.h>

#include "kernel/fd.h"
#include "kernel/home.h"
#include "oledrag/internal.h"
#include "user/message/broadcast.h"
#include "user/message/queue.h"

namespace qv::ole {
namespace {

constexpr uint32_t kMagic = 0x44445651;  // "QVDD"
constexpr uint32_t kVersion = 1;
constexpr size_t kMaxOffer = size_t{256} << 20;
constexpr auto kAnswerTime = std::chrono::milliseconds(3000);

std::string OfferPath(uint32_t session) { return platform::HomeSubdir("dragdrop") + "/offer-" + std::to_string(session); }

void Put32(std::vector<BYTE> &out, uint32_t v) {
  BYTE b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

bool Get32(const std::vector<BYTE> &in, size_t &at, uint32_t &v) {
  if (in.size() - at < 4) return false;
  std::memcpy(&v, in.data() + at, 4);
  at += 4;
  return true;
}

bool WriteOffer(const std::string &path, const std::vector<FormatBytes> &formats) {
  std::vector<BYTE> out;
  Put32(out, kMagic);
  Put32(out, kVersion);
  Put32(out, static_cast<uint32_t>(formats.size()));
  for (const FormatBytes &f : formats) {
    if (f.bytes.size() > kMaxOffer) return false;
    Put32(out, f.format);
    Put32(out, static_cast<uint32_t>(f.bytes.size()));
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  }
  std::string temp = path + ".tmp";
  kernel::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  bool ok = static_cast<bool>(fd) && write(fd.Get(), out.data(), out.size()) == static_cast<ssize_t>(out.size()) &&
            rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// The offer as written by another process: anything malformed is no offer.
bool ReadOffer(const std::string &path, std::vector<FormatBytes> &formats) {
  kernel::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  std::vector<BYTE> in;
  BYTE buffer[65536];
  for (ssize_t n; (n = read(fd.Get(), buffer, sizeof buffer)) > 0;) {
    in.insert(in.end(), buffer, buffer + n);
    if (in.size() > kMaxOffer) return false;
  }
  size_t at = 0;
  uint32_t magic, version, count;
  if (!Get32(in, at, magic) || !Get32(in, at, version) || !Get32(in, at, count)) return false;
  if (magic != kMagic || version != kVersion) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t format, size;
    if (!Get32(in, at, format) || !Get32(in, at, size) || in.size() - at < size) return false;
    formats.push_back(FormatBytes{format, std::vector<BYTE>(in.begin() + static_cast<ptrdiff_t>(at),
                                                            in.begin() + static_cast<ptrdiff_t>(at + size))});
    at += size;
  }
  return true;
}

struct Offer {
  POINT pt;
  DWORD keys, ok;
  uint32_t session;
};

uint64_t Pack(const Offer &o) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(o.pt.x))) |
         (static_cast<uint64_t>(static_cast<uint16_t>(o.pt.y)) << 16) | (static_cast<uint64_t>(o.keys & 0xFF) << 32) |
         (static_cast<uint64_t>(o.ok & 0xFF) << 40) | (static_cast<uint64_t>(o.session & 0xFFFF) << 48);
}

Offer Unpack(uint64_t v) {
  return Offer{POINT{static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>((v >> 16) & 0xFFFF)},
               static_cast<DWORD>((v >> 32) & 0xFF), static_cast<DWORD>((v >> 40) & 0xFF),
               static_cast<uint32_t>(v >> 48)};
}

// The source's side: the answer it waits for.
struct Waiting {
  std::mutex lock;
  std::condition_variable cv;
  uint32_t session = 0;
  bool answered = false;
  DWORD effect = DROPEFFECT_NONE;
};

Waiting &TheWaiting() {
  static Waiting *w = new Waiting;  // the channel's thread may still answer during exit
  return *w;
}

void OnAnswer(uint64_t value) {
  Waiting &w = TheWaiting();
  std::lock_guard g(w.lock);
  if (w.answered || (value >> 8 & 0xFFFF) != w.session) return;
  w.answered = true;
  w.effect = static_cast<DWORD>(value & 0xFF);
  w.cv.notify_all();
}

// On the target window's thread: the drop as a local one.
DWORD DropHere(const std::vector<FormatBytes> &formats, POINT pt, DWORD keys, DWORD ok) {
  DWORD effect = DROPEFFECT_NONE;
  IDataObject *data = nullptr;
  if (SUCCEEDED(MakeDataObject(formats, &data))) {
    Under u = UnderPoint(pt);
    effect = ok;
    if (FAILED(Enter(u, data, keys, pt, &effect)) || !(effect & ok)) {
      Leave(u);
      effect = DROPEFFECT_NONE;
    } else {
      effect = ok;
      if (FAILED(DropOn(u, data, keys, pt, &effect))) effect = DROPEFFECT_NONE;
    }
    Release(u);
    data->Release();
  }
  return effect & ok;
}

// Runs `work` on the thread of the window that takes drops at the point; false when none.
bool QueueOnDropThread(POINT pt, std::function<void()> work) {
  HWND window = DropWindowAt(pt);
  return window && user::RunOnThread(GetWindowThreadProcessId(window, nullptr), std::move(work));
}

// On the target window's thread: the drop with the data read from the file.
void TakeOffer(Offer o) {
  std::vector<FormatBytes> formats;
  DWORD effect = ReadOffer(OfferPath(o.session), formats) ? DropHere(formats, o.pt, o.keys, o.ok) : DROPEFFECT_NONE;
  user::NotifyOthers(user::Notice::DropAnswered, (effect & 0xFF) | (uint64_t{o.session} << 8));
}

// On the channel's thread: the window under the point decides which thread takes the drop.
void OnOffer(uint64_t value) {
  Offer o = Unpack(value);
  QueueOnDropThread(o.pt, [o] { TakeOffer(o); });
}

}  // namespace

bool DropFromDisplay(std::vector<FormatBytes> formats, POINT screen, DWORD keys, DWORD okEffects,
                     std::function<void(DWORD)> done) {
  return QueueOnDropThread(screen, [formats = std::move(formats), screen, keys, okEffects, done = std::move(done)] {
    DWORD effect = DropHere(formats, screen, keys, okEffects);
    if (done) done(effect);
  });
}

void ListenForDrops() {
  static bool joined = [] {
    user::SetNoticeHandler(user::Notice::DropOffered, OnOffer);
    user::SetNoticeHandler(user::Notice::DropAnswered, OnAnswer);
    return true;
  }();
  (void)joined;
  user::ListenForBroadcasts();
}

DWORD OfferElsewhere(IDataObject *data, POINT screen, DWORD keys, DWORD okEffects) {
  ListenForDrops();
  static std::mt19937 random{std::random_device{}()};
  Offer o{screen, keys, okEffects, static_cast<uint32_t>(random() & 0xFFFF)};
  std::string path = OfferPath(o.session);
  if (!WriteOffer(path, Snapshot(data))) return DROPEFFECT_NONE;
  Waiting &w = TheWaiting();
  std::unique_lock g(w.lock);
  w.session = o.session;
  w.answered = false;
  w.effect = DROPEFFECT_NONE;
  user::NotifyOthers(user::Notice::DropOffered, Pack(o));
  w.cv.wait_for(g, kAnswerTime, [&] { return w.answered; });
  DWORD effect = w.answered ? w.effect : DROPEFFECT_NONE;
  w.session = 0x10000;  // no session: late answers are ignored
  g.unlock();
  unlink(path.c_str());
  return effect;
}

}  // namespace qv::ole
