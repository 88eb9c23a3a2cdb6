// Deleting, moving, copying and replacing files; creating and removing folders.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/file.h>

#include "file/copy.h"
#include "kernel/fd.h"
#include "file/guard.h"
#include "file/names.h"
#include "file/security.h"

namespace qv::file {
namespace {

// Inode numbers are unique only within one file system, so the device has to match too.
bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A rename changes the folder's entries, so it is the folder that must reach the disk. This is
// best effort: the rename has already happened, and failures are not reported.
void SyncFolderOf(const std::string &path) {
  kernel::UniqueFd dir(open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) fsync(dir.Get());
}

BOOL Delete(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = Resolve(UnixPath(name));
  struct stat st;
  // lstat() looks at a link itself, and unlink() below removes the link and not its target.
  if (lstat(path.c_str(), &st) != 0) return FailErrno(path);
  // unlink() goes by the folder's permissions and would remove a read-only file, so that refusal
  // has to be made here.
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (!MayRemove(path)) return FALSE;
  if (unlink(path.c_str()) != 0) return FailErrno(path);
  return TRUE;
}

// A rename across file systems: files are copied and the source removed.
BOOL MoveAcross(const std::string &from, const std::string &to, const struct stat &st, DWORD flags) {
  // Folders are refused even with MOVEFILE_COPY_ALLOWED, as only single files are copied.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  if (!CopyPath(from, to, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  // The source goes only after the copy has succeeded. If it cannot be removed, the call fails and
  // both files remain.
  if (unlink(from.c_str()) != 0) return FailErrno(from);
  return TRUE;
}

BOOL Move(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED);
  std::string from = Resolve(UnixPath(existing));
  struct stat st, existing_target;
  if (lstat(from.c_str(), &st) != 0) return FailErrno(from);
  if (!S_ISDIR(st.st_mode) && !MayRemove(from)) return FALSE;
  // Kept next to the resolved path because Resolve would turn a new spelling back into the old
  // one. Moving "/d/readme" to "/d/README" resolves `to` to "/d/readme", finds the same file, and
  // takes the leaf "README" from here.
  std::string literal = UnixPath(target);
  std::string to = Resolve(literal);
  bool replace = false;
  if (lstat(to.c_str(), &existing_target) == 0) {
    if (SameFile(st, existing_target)) {
      // The same file under another spelling: a change of case is a rename.
      to = ParentOf(to) + "/" + LeafOf(literal);
      if (to == from) return TRUE;
      replace = true;
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(existing_target.st_mode) || IsReadOnly(existing_target)) return Fail(ERROR_ACCESS_DENIED);
      if (!MayRemove(to)) return FALSE;
      replace = true;
    }
  }
  // When no target was found above, one may still appear before the rename. RenameNoReplace
  // reports that as EEXIST instead of overwriting it.
  int result = replace ? rename(from.c_str(), to.c_str()) : RenameNoReplace(from, to);
  if (result != 0) {
    if (errno == EXDEV) return MoveAcross(from, to, st, flags);
    // ErrorFromErrno would give ERROR_FILE_EXISTS for EEXIST; a move answers ERROR_ALREADY_EXISTS,
    // as in the check above.
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, to));
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

BOOL Copy(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
  std::string from = Resolve(UnixPath(existing));
  std::string to = Resolve(UnixPath(target));
  return CopyPath(from, to, failIfExists != FALSE);
}

// Keeps a copy of `replaced` as `backup`: a second link where possible, else a copy.
BOOL Backup(const std::string &replaced, const std::string &backup) {
  std::string temp = TemporaryBeside(backup, ".link");
  // Clears a leftover of the same name, on which link() would fail with EEXIST.
  unlink(temp.c_str());
  if (link(replaced.c_str(), temp.c_str()) == 0) {
    // link() cannot replace an existing name, but rename() can, so an older backup is exchanged in
    // one step and stays in place until then.
    if (rename(temp.c_str(), backup.c_str()) == 0) return TRUE;
    unlink(temp.c_str());
  }
  // Reached when no link can be made, for instance with the backup on another file system.
  return CopyPath(replaced, backup, false);
}

BOOL Replace(LPCWSTR replacedName, LPCWSTR replacementName, LPCWSTR backupName, DWORD flags) {
  if (!replacedName || !replacementName) return Fail(ERROR_INVALID_PARAMETER);
  std::string replaced = Resolve(UnixPath(replacedName));
  std::string replacement = Resolve(UnixPath(replacementName));
  struct stat old_st, new_st;
  if (lstat(replaced.c_str(), &old_st) != 0) return FailErrno(replaced);
  if (lstat(replacement.c_str(), &new_st) != 0) return FailErrno(replacement);
  // Both files and their permissions are checked before the first change, so these refusals leave
  // everything as it was.
  if (IsReadOnly(old_st)) return Fail(ERROR_ACCESS_DENIED);
  if (!MayRemove(replaced)) return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
  if (!MayRemove(replacement)) return FALSE;
  // Done before the rename, so the new content never appears under the final name with other
  // permissions. A failure does not stop the replacement.
  chmod(replacement.c_str(), old_st.st_mode & 07777);  // the replaced file's permissions stay
  // Has to come before the rename, which takes the old content away from its name. The backup
  // leaves that name in place, so it exists throughout.
  if (backupName && *backupName && !Backup(replaced, Resolve(UnixPath(backupName)))) {
    return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
  }
  if (rename(replacement.c_str(), replaced.c_str()) != 0) {
    // On another file system the content is copied over the old file and the replacement is
    // removed afterwards. Any other failure of rename() ends the call.
    if (errno != EXDEV || !CopyPath(replacement, replaced, false)) return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    unlink(replacement.c_str());
  }
  if (flags & REPLACEFILE_WRITE_THROUGH) SyncFolderOf(replaced);
  return TRUE;
}

BOOL MakeDirectory(LPCWSTR name, mode_t mode) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = Resolve(UnixPath(name));
  struct stat st;
  // The path is already resolved, so "Data" is refused when "data" exists, although the file
  // system would allow both.
  if (lstat(path.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (mkdir(path.c_str(), mode) != 0) {
    // EEXIST means that the name appeared after the check above. ENOENT from mkdir() means a
    // missing parent, which ErrorFromErrno without a path would report as ERROR_FILE_NOT_FOUND.
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  // Trailing slashes are removed next because lstat("link/") would follow the link, and the branch
  // for links below would never be taken.
  std::string path = Resolve(UnixPath(name));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st, target;
  if (lstat(path.c_str(), &st) != 0) return FailErrno(path);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder is removed like a folder junction, its target stays.
    if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
    return unlink(path.c_str()) == 0 ? TRUE : FailErrno(path);
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // rmdir() refuses a folder that still has entries, and that becomes ERROR_DIR_NOT_EMPTY.
  if (rmdir(path.c_str()) != 0) return FailErrno(path);
  return TRUE;
}

}  // namespace
}  // namespace qv::file

using namespace qv::file;

BOOL DeleteFileW(LPCWSTR name) {
  return Guarded(FALSE, [&] { return Delete(name); });
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  return Guarded(FALSE, [&] { return Move(existing, target, flags); });
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, but a file may cross
  // file systems.
  return Guarded(FALSE, [&] { return Move(existing, target, MOVEFILE_COPY_ALLOWED); });
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return Guarded(FALSE, [&] { return Copy(existing, target, failIfExists); });
}

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID) {
  return Guarded(FALSE, [&] { return Replace(replaced, replacement, backup, flags); });
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
  // mkdir() takes the process umask off either mode, so 0777 is an upper limit.
  return Guarded(FALSE, [&] { return MakeDirectory(name, IsOwnerOnly(security) ? 0700 : 0777); });
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  return Guarded(FALSE, [&] { return RemoveDirectory(name); });
}
