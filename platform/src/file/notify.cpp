// Change notifications over inotify: a waitable object that is signalled by changes
// the filter names, in one folder or in its whole subtree.
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <win32/error.h>
#include <win32/file.h>

#include "kernel/fd.h"
#include "file/guard.h"
#include "file/names.h"
#include "kernel/home.h"
#include "kernel/object.h"

namespace qv::file {
namespace {

constexpr DWORD kAllFilters = 0x17F;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// Translates the filter into inotify events, which are coarser: file and folder names share the
// same events, and a subtree watch asks for creations the caller may not want. Wanted sorts these
// out again when the events arrive.
uint32_t MaskFor(DWORD filter, bool subtree) {
  uint32_t mask = IN_ONLYDIR;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME)) mask |= kNameEvents;
  if (filter & FILE_NOTIFY_CHANGE_CREATION) mask |= IN_CREATE;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY | FILE_NOTIFY_CHANGE_LAST_WRITE |
                FILE_NOTIFY_CHANGE_LAST_ACCESS)) {
    mask |= IN_ATTRIB;
  }
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
  if (subtree) mask |= IN_CREATE | IN_MOVED_TO;  // to follow new subfolders
  return mask;
}

bool Wanted(DWORD filter, uint32_t mask) {
  // The kernel dropped events because its queue was full. What they were is unknown, so a change
  // is assumed.
  if (mask & IN_Q_OVERFLOW) return true;
  bool folder = (mask & IN_ISDIR) != 0;
  // With only FILE_NOTIFY_CHANGE_FILE_NAME set, a new folder arrives as IN_CREATE with IN_ISDIR
  // and does not signal, while a new file does.
  if (mask & kNameEvents) {
    if (filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) return true;
    if ((mask & IN_CREATE) && (filter & FILE_NOTIFY_CHANGE_CREATION)) return true;
  }
  if ((mask & IN_MODIFY) && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))) return true;
  if ((mask & IN_ATTRIB) && (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY |
                                       FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_LAST_ACCESS))) {
    return true;
  }
  return (mask & IN_ACCESS) && (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS);
}

class ChangeNotification : public kernel::Object {
 public:
  ChangeNotification(kernel::UniqueFd fd, bool subtree, DWORD filter)
      : fd_(std::move(fd)), subtree_(subtree), filter_(filter), mask_(MaskFor(filter, subtree)) {}

  kernel::ObjectType Type() const override { return kernel::ObjectType::ChangeNotification; }
  bool Waitable() const override { return true; }
  // The descriptor turns readable for any queued event, including those Wanted refuses, so only
  // IsSignaled tells whether the object is signalled.
  int WaitFd() const override { return fd_.Get(); }

  // Once set, the signal stays until Rearm; looking at it does not reset it.
  bool IsSignaled() override {
    std::lock_guard guard(lock_);
    Drain();
    return signaled_;
  }

  // Clears the signal; changes read after it was last seen signal again at once.
  void Rearm() {
    std::lock_guard guard(lock_);
    // Cleared before draining. In the other order the changes read by Drain would be forgotten.
    signaled_ = false;
    Drain();
  }

  // Takes no lock: FirstChange calls it before the object has a handle, and Handle calls it with
  // lock_ already held, where locking a std::mutex again would deadlock.
  bool Watch(const std::string &path) {
    int wd = inotify_add_watch(fd_.Get(), path.c_str(), mask_);
    if (wd < 0) return false;
    folders_[wd] = path;
    // The folder is watched before its children are listed, so a subfolder made in between shows
    // up in the listing or as an event. If it shows up in both, inotify returns the same
    // descriptor and the map entry is just rewritten.
    if (subtree_) WatchChildren(path, 0);
    return true;
  }

 private:
  void WatchChildren(const std::string &path, int depth) {
    // Depth 0 watches the direct children, so the watches reach 65 levels below the starting
    // folder.
    if (depth > 64) return;
    std::unique_ptr<DIR, kernel::DirCloser> dir(opendir(path.c_str()));
    if (!dir) return;
    while (dirent *entry = readdir(dir.get())) {
      std::string leaf = entry->d_name;
      if (leaf == "." || leaf == "..") continue;
      std::string child = path + "/" + leaf;
      struct stat st;
      // lstat() keeps links to folders out, which could otherwise lead out of the tree or round in
      // circles.
      if (lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      int wd = inotify_add_watch(fd_.Get(), child.c_str(), mask_);
      // A subfolder that cannot be watched is skipped and the rest stay watched. Only the
      // exhausted watch limit is logged, since other failures include a folder that has just
      // vanished.
      if (wd < 0) {
        if (errno == ENOSPC) platform::LogMessage("file", "inotify watch limit reached below " + path);
        continue;
      }
      folders_[wd] = child;
      WatchChildren(child, depth + 1);
    }
  }

  void Drain() {
    // Room for at least 16 events with the longest names. read() fails when not even one event
    // fits, and the alignment is needed for the cast below.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      ssize_t got = read(fd_.Get(), buffer, sizeof buffer);
      // Relies on IN_NONBLOCK from FirstChange: a blocking descriptor would stop here with lock_
      // held.
      if (got <= 0) return;  // EAGAIN: nothing more pending
      for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        Handle(*event);
        // `len` is the padded size of the name behind the header, or 0 when there is none, so the
        // step lands on the next event.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  void Handle(const inotify_event &event) {
    // The kernel has removed this watch, for instance because the folder was deleted, so its path
    // is forgotten too.
    if (event.mask & IN_IGNORED) {
      folders_.erase(event.wd);
      return;
    }
    if (Wanted(filter_, event.mask)) signaled_ = true;
    if (subtree_ && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len) {
      auto it = folders_.find(event.wd);
      // The event carries only a name relative to the watched folder; folders_ supplies the path
      // in front. A failure is ignored, as the new folder may be gone already.
      if (it != folders_.end()) Watch(it->second + "/" + event.name);
    }
  }

  kernel::UniqueFd fd_;
  bool subtree_;
  DWORD filter_;
  uint32_t mask_;
  bool signaled_ = false;
  std::map<int, std::string> folders_;
  // Guards signaled_ and folders_, which Drain changes on whichever thread asks.
  std::mutex lock_;
};

HANDLE Invalid(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE FirstChange(LPCWSTR name, BOOL subtree, DWORD filter) {
  if (!name || filter == 0 || (filter & ~kAllFilters)) return Invalid(ERROR_INVALID_PARAMETER);
  std::string path = Resolve(UnixPath(name));
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Invalid(ErrorFromErrno(errno, path));
  // Checked here for the sake of the error: IN_ONLYDIR would refuse a file as well, but with
  // ENOTDIR, which becomes ERROR_PATH_NOT_FOUND.
  if (!S_ISDIR(st.st_mode)) return Invalid(ERROR_DIRECTORY);
  kernel::UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.Valid()) return Invalid(ErrorFromErrno(errno));
  auto object = std::make_shared<ChangeNotification>(std::move(fd), subtree != FALSE, filter);
  // The handle is made only after the top folder is watched, so a caller never gets one that
  // cannot signal.
  if (!object->Watch(path)) return Invalid(ErrorFromErrno(errno, path));
  return kernel::Insert(std::move(object));
}

std::shared_ptr<ChangeNotification> LookupChange(HANDLE handle) {
  auto object = kernel::LookupAs<ChangeNotification>(handle, kernel::ObjectType::ChangeNotification);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace
}  // namespace qv::file

using namespace qv::file;

HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter) {
  return Guarded(INVALID_HANDLE_VALUE, [&] { return FirstChange(path, watchSubtree, filter); });
}

BOOL FindNextChangeNotification(HANDLE change) {
  return Guarded(FALSE, [&]() -> BOOL {
    auto object = LookupChange(change);
    if (!object) return FALSE;
    object->Rearm();
    return TRUE;
  });
}

BOOL FindCloseChangeNotification(HANDLE change) {
  // The typed lookup comes first, so a handle to another kind of object is refused and not
  // removed.
  if (!LookupChange(change)) return FALSE;
  qv::kernel::Remove(change);
  return TRUE;
}
