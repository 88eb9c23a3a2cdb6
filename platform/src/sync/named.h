// Objects shared by the processes of a session (one home) or, under "Global\", of the
// user: segments in a namespace folder.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>
#include <win32/types.h>

#include "kernel/fd.h"

namespace qv::sync::named {

enum class Kind : uint32_t { Mutex = 1, Event = 2, Semaphore = 3, Mapping = 4 };

constexpr int kMaxHolders = 128;

// The head of every segment, in shared memory. `lock` (robust, process-shared)
// guards everything else; holders are the pids of the processes with handles.
struct Shared {
  uint32_t magic;
  uint32_t kind;
  pthread_mutex_t lock;
  int32_t holders[kMaxHolders];
  struct {
    uint32_t manual, signaled;
  } event;
  struct {
    int32_t count, maximum;
  } semaphore;
  struct {
    pthread_mutex_t owner;  // robust: held by the owning thread, EOWNERDEAD when it died
    int32_t ownerPid, ownerTid;
    uint32_t recursion;
  } mutex;
  struct {
    uint64_t size;
    uint32_t protect;
    uint32_t fromFile;
    char path[4096];  // the file behind a mapping of a file, for other processes
  } mapping;
};
constexpr uint64_t kHeaderSize = 8192;  // data of a mapping starts here (page aligned)
static_assert(sizeof(Shared) <= kHeaderSize);

// A process's one attachment to a named segment; its handles share it. The last
// holder to detach (in any process) removes the segment; leftovers of processes
// that died are dropped when the segment is next opened.
class Segment {
 public:
  struct Result {
    std::shared_ptr<Segment> segment;
    DWORD status;  // ERROR_SUCCESS (made), ERROR_ALREADY_EXISTS, or why it failed
  };
  // Opens `name` (creating it when `init` is given) with dataSize bytes after the head.
  static Result Open(std::u16string_view name, Kind kind, uint64_t dataSize,
                     const std::function<void(Shared &)> &init);
  ~Segment();

  Shared &Head() { return *head_; }
  int Descriptor() const { return fd_.Get(); }
  const std::string &FileName() const { return file_; }

  // Locks the head for a short update, recovering it from a holder that died.
  class Guard {
   public:
    explicit Guard(Shared &head);
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

   private:
    Shared &head_;
  };

  // Process-local state some kinds keep beside the shared one (pulses of events),
  // guarded by kernel::WaitLock().
  uint64_t pulseEpoch = 0;
  bool pulseTaken = false;

 private:
  Segment(std::string file, int folder, kernel::UniqueFd fd, Shared *head)
      : file_(std::move(file)), folder_(folder), fd_(std::move(fd)), head_(head) {}
  std::string file_;
  int folder_;  // the namespace folder's descriptor, kept open by the process
  kernel::UniqueFd fd_;
  Shared *head_;
};

// The file name a name gets in its namespace folder: "Global\" and "Local\" are
// dropped, anything but letters, digits, '_', '-' and inner '.' is %-escaped.
std::string EscapeName(std::u16string_view name);
// The namespace folder of a name, made with mode 0700 and checked to belong to the
// user; empty when it cannot be had. "Global\" names live in the user's folder
// (/dev/shm/quorvix-<uid>), all others in the folder of the session, i.e. of the
// running home ($QUORVIX_HOME): <user's folder>/.home-<hash of its real path>.
std::string Folder(std::u16string_view name);
// The folder for the running home's sockets of one kind ("com", "broadcast"): the home's
// subfolder by its real path when that leaves `room` characters of a socket's address for
// the file name, else "<session's folder>/.<kind>" (mode 0700, so a deep home still has
// short addresses; two spellings of one home choose alike). Empty when neither fits.
std::string SocketFolder(const char *kind, size_t room);

// Initialises a process-shared robust mutex in shared memory.
void InitSharedMutex(pthread_mutex_t *mutex);

}  // namespace qv::sync::named
