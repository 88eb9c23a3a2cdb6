// The namespaces of named objects: files in a folder of the session (one per home,
// /dev/shm/quorvix-<uid>/.home-<hash of the home's real path>) or, for "Global\"
// names, in the per-user folder /dev/shm/quorvix-<uid> itself; one file per name,
// shared through mmap and guarded by flock on its folder while opened and closed.
#include "sync/named.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "kernel/home.h"

namespace qv::sync::named {
namespace {

constexpr uint32_t kMagic = 0x5156534eu;  // "NSVQ"
constexpr size_t kMaxFileName = 200;

// A namespace folder, opened once and kept for the life of the process.
struct Namespace {
  std::string path;
  kernel::UniqueFd fd;
};

struct FolderState {
  std::recursive_mutex lock;  // a segment may be released while Open holds it
  std::map<std::string, Namespace> folders;  // by path; a failed one keeps no descriptor
  // This process's attachments, by folder path and file name.
  std::map<std::string, std::weak_ptr<Segment>> open;
};
FolderState &State() {
  static auto *state = new FolderState;
  return *state;
}

bool OwnedPrivateFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

uint64_t Fnv(const std::string &text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string UserFolderPath() {
  const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(base) + "/quorvix-" + std::to_string(geteuid());
}

// The session's folder inside the user's: named after the home's real path, so that
// two spellings of one home meet and two homes never do. Escaped names never start
// with '.', so no object's file takes its place.
std::string SessionFolderPath() {
  std::string home = platform::HomeDir();
  if (char *real = realpath(home.c_str(), nullptr)) {
    home = real;
    free(real);
  }
  char name[32];
  snprintf(name, sizeof name, "/.home-%016llx", static_cast<unsigned long long>(Fnv(home)));
  return UserFolderPath() + name;
}

// Opens a namespace folder once (the user's folder first for a session's); refuses
// one another user made or opened up. -1 when it cannot be had.
int FolderFd(const std::string &path) {
  auto &s = State();
  if (auto it = s.folders.find(path); it != s.folders.end()) return it->second.fd.Valid() ? it->second.fd.Get() : -1;
  std::string user = UserFolderPath();
  // A session's folder is made and opened through the user's, which was checked.
  int parent = AT_FDCWD;
  std::string leaf = path;
  if (path != user) {
    parent = FolderFd(user);
    if (parent < 0 || path.compare(0, user.size() + 1, user + "/") != 0) {
      s.folders[path] = Namespace{path, kernel::UniqueFd()};
      return -1;
    }
    leaf = path.substr(user.size() + 1);
  }
  mkdirat(parent, leaf.c_str(), 0700);
  kernel::UniqueFd fd(openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid() || !OwnedPrivateFolder(fd.Get())) {
    platform::LogMessage("sync", "named objects unavailable: " + path + " is not a private folder of this user");
    s.folders[path] = Namespace{path, kernel::UniqueFd()};
    return -1;
  }
  int got = fd.Get();
  s.folders[path] = Namespace{path, std::move(fd)};
  return got;
}

bool IsGlobalName(std::u16string_view name) {
  constexpr std::u16string_view prefix = u"Global\\";
  return name.size() >= prefix.size() && name.substr(0, prefix.size()) == prefix;
}

class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() { flock(fd_, LOCK_UN); }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

 private:
  int fd_;
};

bool Alive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

// Drops holders that died; returns how many live ones remain.
int PruneHolders(Shared &head) {
  int live = 0;
  for (auto &pid : head.holders) {
    if (pid != 0 && !Alive(pid)) pid = 0;
    if (pid != 0) ++live;
  }
  return live;
}

bool AddHolder(Shared &head) {
  for (auto &pid : head.holders) {
    if (pid == 0) {
      pid = getpid();
      return true;
    }
  }
  return false;
}

Shared *MapHead(int fd) {
  void *head = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return head == MAP_FAILED ? nullptr : static_cast<Shared *>(head);
}

DWORD ErrnoStatus() {
  switch (errno) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_HANDLE;
  }
}

struct Attach {
  kernel::UniqueFd fd;
  Shared *head = nullptr;
  DWORD status = ERROR_SUCCESS;
};

// Lays out a fresh segment in `fd` (new, or left behind by processes that died).
Attach Initialise(kernel::UniqueFd fd, Kind kind, uint64_t dataSize, const std::function<void(Shared &)> &init) {
  Attach a;
  if (ftruncate(fd.Get(), 0) != 0 || ftruncate(fd.Get(), static_cast<off_t>(kHeaderSize + dataSize)) != 0 ||
      !(a.head = MapHead(fd.Get()))) {
    a.status = ErrnoStatus();
    return a;
  }
  std::memset(a.head, 0, sizeof(Shared));
  InitSharedMutex(&a.head->lock);
  a.head->kind = static_cast<uint32_t>(kind);
  init(*a.head);
  AddHolder(*a.head);
  a.head->magic = kMagic;
  a.fd = std::move(fd);
  return a;
}

Attach AttachExisting(int folder, const std::string &file, kernel::UniqueFd fd, Kind kind, uint64_t dataSize,
                      const std::function<void(Shared &)> &init) {
  Attach a;
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    a.status = ERROR_ACCESS_DENIED;
    return a;
  }
  Shared *head = st.st_size >= static_cast<off_t>(kHeaderSize) ? MapHead(fd.Get()) : nullptr;
  bool live = false;
  if (head && head->magic == kMagic) {
    Segment::Guard guard(*head);
    live = PruneHolders(*head) > 0;
    if (live && head->kind == static_cast<uint32_t>(kind)) {
      if (!AddHolder(*head)) a.status = ERROR_NO_SYSTEM_RESOURCES;
    } else if (live) {
      a.status = ERROR_INVALID_HANDLE;  // another kind of object holds the name
    }
  }
  if (live) {
    if (a.status == ERROR_SUCCESS) {
      a.head = head;
      a.fd = std::move(fd);
      a.status = ERROR_ALREADY_EXISTS;
    } else {
      munmap(head, kHeaderSize);
    }
    return a;
  }
  // Left behind by processes that died: start afresh, or remove it.
  if (head) munmap(head, kHeaderSize);
  if (!init) {
    unlinkat(folder, file.c_str(), 0);
    a.status = ERROR_FILE_NOT_FOUND;
    return a;
  }
  return Initialise(std::move(fd), kind, dataSize, init);
}

}  // namespace

void InitSharedMutex(pthread_mutex_t *mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

std::string EscapeName(std::u16string_view name) {
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (name.size() >= prefix.size() && name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  std::string utf8 = qv::ToUtf8(name), file;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || (c == '.' && i > 0);
    if (plain) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  if (file.size() > kMaxFileName) {
    char hash[20];
    snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv(file)));
    file = file.substr(0, kMaxFileName - 17) + hash;
  }
  return file;
}

std::string Folder(std::u16string_view name) {
  auto &s = State();
  std::lock_guard guard(s.lock);
  std::string path = IsGlobalName(name) ? UserFolderPath() : SessionFolderPath();
  return FolderFd(path) < 0 ? std::string() : path;
}

std::string SocketFolder(const char *kind, size_t room) {
  constexpr size_t kAddress = sizeof(sockaddr_un{}.sun_path);
  std::string home = platform::HomeSubdir(kind);
  if (char *real = realpath(home.c_str(), nullptr)) {
    home = real;
    free(real);
  }
  if (home.size() + 1 + room < kAddress) return home;
  std::string session = Folder(u"sockets");
  if (session.empty()) return {};
  std::string folder = session + "/." + kind;
  if (folder.size() + 1 + room >= kAddress) return {};
  // The session's folder is the user's own and private: nobody else can have made this one.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  return folder;
}

Segment::Guard::Guard(Shared &head) : head_(head) {
  if (pthread_mutex_lock(&head_.lock) == EOWNERDEAD) pthread_mutex_consistent(&head_.lock);
}

Segment::Guard::~Guard() { pthread_mutex_unlock(&head_.lock); }

Segment::Result Segment::Open(std::u16string_view name, Kind kind, uint64_t dataSize,
                              const std::function<void(Shared &)> &init) {
  auto &s = State();
  std::lock_guard guard(s.lock);
  std::string file = EscapeName(name);
  std::string folderPath = IsGlobalName(name) ? UserFolderPath() : SessionFolderPath();
  std::string key = folderPath + "/" + file;
  if (auto it = s.open.find(key); it != s.open.end()) {
    if (auto segment = it->second.lock()) {
      if (segment->Head().kind != static_cast<uint32_t>(kind)) return {nullptr, ERROR_INVALID_HANDLE};
      return {segment, ERROR_ALREADY_EXISTS};
    }
    s.open.erase(it);
  }
  int folder = FolderFd(folderPath);
  if (folder < 0) return {nullptr, ERROR_ACCESS_DENIED};
  FolderLock lock(folder);
  Attach a;
  kernel::UniqueFd fd(openat(folder, file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Valid()) {
    a = AttachExisting(folder, file, std::move(fd), kind, dataSize, init);
  } else if (errno != ENOENT) {
    return {nullptr, ErrnoStatus()};
  } else if (!init) {
    return {nullptr, ERROR_FILE_NOT_FOUND};
  } else {
    kernel::UniqueFd made(openat(folder, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.Valid()) return {nullptr, ErrnoStatus()};
    fchmod(made.Get(), 0600);  // whatever the umask
    a = Initialise(std::move(made), kind, dataSize, init);
    if (!a.head) unlinkat(folder, file.c_str(), 0);
  }
  if (!a.head) return {nullptr, a.status};
  try {
    std::shared_ptr<Segment> segment(new Segment(file, folder, std::move(a.fd), a.head));
    s.open[key] = segment;
    return {segment, a.status};
  } catch (const std::bad_alloc &) {
    munmap(a.head, kHeaderSize);
    return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
  }
}

Segment::~Segment() {
  auto &s = State();
  std::lock_guard guard(s.lock);
  int folder = folder_;
  FolderLock lock(folder);
  int live;
  bool owned;  // a robust mutex a thread of ours holds stays in its robust list: keep it mapped
  {
    Guard head(*head_);
    owned = head_->kind == static_cast<uint32_t>(Kind::Mutex) && head_->mutex.ownerPid == getpid();
    for (auto &pid : head_->holders) {
      if (pid == getpid()) pid = 0;
    }
    live = PruneHolders(*head_);
  }
  struct stat mine, named;
  if (live == 0 && fstat(fd_.Get(), &mine) == 0 && fstatat(folder, file_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
    unlinkat(folder, file_.c_str(), 0);
  }
  if (!owned) munmap(head_, kHeaderSize);
}

}  // namespace qv::sync::named
