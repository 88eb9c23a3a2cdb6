// INI file locations, a cache of parsed files keyed by path and file status, and
// saves through the platform's one safe save.
#include "ini/store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "kernel/fd.h"
#include "file/names.h"
#include "file/safesave.h"
#include "kernel/home.h"

namespace qv::ini {
namespace {

// Finds INI files on disk and keeps their parsed documents in memory. Load opens the file,
// compares its Stamp with the cached one and parses again only when they differ. Save writes the
// file and puts the new document in the cache, so the next Load can reuse it. Documents are shared
// as const, so callers copy one before changing it.
struct Stamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime, ctime;
  bool operator==(const Stamp &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp StampOf(const struct stat &st) { return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

struct Cached {
  Stamp stamp;
  Loaded loaded;
};

// Guards g_cache. It isn't held while a file is read or parsed, so a slow file doesn't block loads
// of others.
std::mutex g_lock;
std::map<std::string, Cached> g_cache;

// On false, `bytes` may hold part of the file, and Load discards it.
bool ReadAll(int fd, std::string *bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::string ProfilePath(LPCWSTR file) {
  std::u16string_view name(file ? file : u"win.ini");
  // Only a bare name such as "app.ini" goes to the "ini" folder; any slash, backslash or drive
  // prefix, as in "c:app.ini", makes it a path.
  if (name.find_first_of(u"/\\") == std::u16string_view::npos && !(name.size() >= 2 && name[1] == u':')) {
    return file::Resolve(platform::HomeSubdir("ini") + "/" + ToUtf8(name));
  }
  return file::Resolve(file::UnixPath(name));
}

Loaded Load(const std::string &path) {
  kernel::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  // The status comes from the open descriptor, so it describes the very file that is read.
  // Directories and other non-regular files count as missing, and failures are not cached.
  if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Loaded{std::make_shared<Document>(), Encoding::kUtf8, false};
  }
  // Taken before reading: if the file's size or times change during the read, the stored stamp no
  // longer matches and the next Load parses again.
  Stamp stamp = StampOf(st);
  {
    std::lock_guard guard(g_lock);
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.stamp == stamp) return it->second.loaded;
  }
  std::string bytes;
  if (!ReadAll(fd.Get(), &bytes)) return Loaded{std::make_shared<Document>(), Encoding::kUtf8, false};
  Loaded loaded;
  loaded.document = std::make_shared<Document>(Document::Parse(Decode(bytes, &loaded.encoding)));
  loaded.exists = true;
  std::lock_guard guard(g_lock);
  g_cache[path] = Cached{stamp, loaded};
  return loaded;
}

BOOL Save(const std::string &path, const Document &document, Encoding encoding) {
  kernel::UniqueFd written;
  if (!file::SafeSave(path, Encode(document.Serialize(), encoding), 0666, &written)) return file::FailErrno(path);
  struct stat st;
  // When this fails the save still succeeded; just the cache update is skipped.
  if (fstat(written.Get(), &st) == 0) {
    std::lock_guard guard(g_lock);
    g_cache[path] = Cached{StampOf(st), Loaded{std::make_shared<Document>(document), encoding, true}};
  }
  return TRUE;
}

}  // namespace qv::ini
