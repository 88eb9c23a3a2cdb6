// The broadcast channel: one Unix datagram socket per process in a folder of the user's
// home; a sender writes a small fixed record to every socket there but its own. A socket is
// the user's alone (0600 in a 0700 folder), and a receiver takes records only from processes
// of the same user (the sender's credentials come with each datagram).
#include "user/message/broadcast.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/fd.h"
#include "kernel/home.h"
#include "sync/named.h"
#include "user/core/state.h"
#include "user/message/queue.h"

namespace qv::user {
namespace {

constexpr uint32_t kMagic = 0x51564D42;  // "QVMB"

struct Record {
  uint32_t magic;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint32_t pid;
  uint32_t notice;  // 0: a window message; else a Notice, its value in wParam
};
static_assert(sizeof(Record) == 32);

// A process's socket is named by its id (at most 7 digits on Linux).
std::string Folder() { return sync::named::SocketFolder("broadcast", 7); }

constexpr uint32_t kNotices = 4;
std::atomic<NoticeHandler> g_handlers[kNotices] = {};

void OnNotice(const Record &r) {
  if (r.notice >= kNotices) return;
  if (NoticeHandler handler = g_handlers[r.notice].load()) handler(r.wParam);
}

bool Address(const std::string &path, sockaddr_un &addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::vector<HWND> TopLevelWindows() {
  Guard g(Lock());
  Window *desktop = Get(Desktop());
  return desktop ? desktop->children : std::vector<HWND>{};
}

void DeliverLocal(UINT message, WPARAM wParam, LPARAM lParam, BroadcastMode mode, bool fromOtherProcess = false) {
  for (HWND h : TopLevelWindows()) {
    switch (mode) {
      case BroadcastMode::Send:
        SendMessageW(h, message, wParam, lParam);
        break;
      case BroadcastMode::Notify:
        SendNotifyMessageW(h, message, wParam, lParam);
        break;
      case BroadcastMode::Post:
        PostToWindow(h, message, wParam, lParam, fromOtherProcess);
        break;
    }
  }
}

// Whether the datagram's credentials (SO_PASSCRED) name this user.
bool FromThisUser(msghdr &header) {
  for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS || c->cmsg_len < CMSG_LEN(sizeof(ucred)))
      continue;
    ucred sender;
    std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
    return sender.uid == getuid();
  }
  return false;
}

void Listen(int fd) {
  for (;;) {
    Record r;
    iovec part{&r, sizeof r};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &header, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n != static_cast<ssize_t>(sizeof r) || r.magic != kMagic) continue;
    // Only the user's own processes speak here, whatever the folder's rights became.
    if (!FromThisUser(header)) continue;
    if (r.notice) {
      OnNotice(r);
      continue;
    }
    if (r.message < WM_USER) continue;
    DeliverLocal(r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam), BroadcastMode::Post, true);
  }
}

void SendToOthers(const Record &r) {
  std::string folder = Folder();
  if (folder.empty()) return;
  std::unique_ptr<DIR, kernel::DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  std::vector<std::string> peers;
  std::string self = std::to_string(getpid());
  while (dirent *e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == self) continue;
    peers.push_back(folder + "/" + name);
  }
  kernel::UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return;
  for (const std::string &peer : peers) {
    sockaddr_un addr;
    if (!Address(peer, addr)) continue;
    ssize_t n = sendto(fd.Get(), &r, sizeof r, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    if (n < 0 && errno == ECONNREFUSED) unlink(peer.c_str());  // its process has ended
  }
}

}  // namespace

void ListenForBroadcasts() {
  // Once per process: a child made by fork has its own end.
  static std::atomic<pid_t> owner{0};
  if (owner.exchange(getpid()) == getpid()) return;
  std::string folder = Folder();
  if (folder.empty()) return;
  std::string path = folder + "/" + std::to_string(getpid());
  sockaddr_un addr;
  if (!Address(path, addr)) return;
  kernel::UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return;
  unlink(path.c_str());
  int on = 1;
  if (setsockopt(fd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return;
  if (bind(fd.Get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return;
  chmod(path.c_str(), 0600);  // the user's own: no other user may send to it
  try {
    std::thread(Listen, fd.Release()).detach();
  } catch (...) {
  }
}

bool Broadcast(UINT message, WPARAM wParam, LPARAM lParam, BroadcastMode mode) {
  if (message >= WM_USER)
    SendToOthers(Record{kMagic, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam),
                        static_cast<uint32_t>(getpid()), 0});
  DeliverLocal(message, wParam, lParam, mode);
  return true;
}

void SetNoticeHandler(Notice kind, NoticeHandler handler) {
  auto index = static_cast<uint32_t>(kind);
  if (index < kNotices) g_handlers[index].store(handler);
}

void NotifyOthers(Notice kind, uint64_t value) {
  SendToOthers(Record{kMagic, 0, value, 0, static_cast<uint32_t>(getpid()), static_cast<uint32_t>(kind)});
}

}  // namespace qv::user

using namespace qv::user;

LONG BroadcastSystemMessageW(DWORD flags, LPDWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  Broadcast(message, wParam, lParam, flags & BSF_POSTMESSAGE ? BroadcastMode::Post : BroadcastMode::Send);
  return 1;
}
