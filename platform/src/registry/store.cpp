// Registry stores: loading, refreshing, moving damaged files aside, committing changes.
#include "registry/store.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <win32/error.h>
#include "kernel/home.h"

namespace qv::registry {
namespace {

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

}  // namespace

Store &Store::Of(Hive hive) {
  // Never destroyed: keys may be used during static destruction.
  static Store *stores[] = {new Store("current-user"), new Store("local-machine"), new Store("users")};
  return *stores[static_cast<int>(hive)];
}

LSTATUS Store::OpenFiles() {
  if (lock_ && batchLock_) return ERROR_SUCCESS;  // the batch's lock is on this descriptor
  struct stat st{};
  // A lock file removed with its folder no longer excludes anyone: take the new one.
  if (lock_ && fstat(lock_.Get(), &st) == 0 && st.st_nlink > 0) return ERROR_SUCCESS;
  const std::string folder = platform::HomeSubdir("registry");
  path_ = folder + "/" + fileName_ + ".store";
  lock_ = UniqueFd(open((folder + "/" + fileName_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock_) return ERROR_SUCCESS;
  platform::LogMessage("registry", "cannot open the lock file in " + folder + ": " + std::strerror(errno));
  return ERROR_REGISTRY_IO_FAILED;
}

bool Store::Current() const {
  if (!known_) return false;
  struct stat st{};
  if (stat(path_.c_str(), &st) < 0) return errno == ENOENT && !identity_.exists;
  return FileIdentity::Of(st) == identity_;
}

Store::Load Store::LoadFile(ParseError &error) {
  UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd && errno == ENOENT) {
    Replace(Tree{});
    held_ = UniqueFd();
    identity_ = FileIdentity{};
    known_ = true;
    return Load::Done;
  }
  struct stat st{};
  if (!fd || fstat(fd.Get(), &st) < 0) return Load::Failed;
  if (st.st_size < 0 || st.st_size > kMaxStoreSize) {
    error = {0, "file too large for a store"};
    return Load::Damaged;
  }
  std::string bytes;
  if (!ReadAll(fd.Get(), st.st_size, bytes)) return Load::Failed;
  Tree fresh;
  if (!Parse(bytes, fresh, error)) return Load::Damaged;
  Replace(std::move(fresh));
  held_ = std::move(fd);
  identity_ = FileIdentity::Of(st);
  known_ = true;
  return Load::Done;
}

void Store::Replace(Tree fresh) {
  pending_ = false;  // changes not written are gone with the tree that held them
  fresh.generation = tree_.generation + 1;
  if (this == &Of(Hive::CurrentUser)) EnsureCurrentUserKeys(fresh);
  tree_ = std::move(fresh);
}

LSTATUS Store::RefreshShared() {
  if (Current()) return ERROR_SUCCESS;
  if (batchLock_) return RefreshExclusive();  // another lock on the descriptor would change the kept one
  {
    FileLock shared(lock_.Get(), false);
    if (!shared.Held()) return ERROR_REGISTRY_IO_FAILED;
    ParseError error;
    switch (LoadFile(error)) {
      case Load::Done: return ERROR_SUCCESS;
      case Load::Failed: return ERROR_REGISTRY_IO_FAILED;
      case Load::Damaged: break;  // moving it aside needs the exclusive lock
    }
  }
  FileLock exclusive(lock_.Get(), true);
  if (!exclusive.Held()) return ERROR_REGISTRY_IO_FAILED;
  return RefreshExclusive();
}

LSTATUS Store::RefreshExclusive() {
  if (Current()) return ERROR_SUCCESS;
  ParseError error;
  switch (LoadFile(error)) {
    case Load::Done: return ERROR_SUCCESS;
    case Load::Failed: return ERROR_REGISTRY_IO_FAILED;
    case Load::Damaged: return MoveAside(error);
  }
  return ERROR_REGISTRY_IO_FAILED;
}

LSTATUS Store::MoveAside(const ParseError &error) {
  std::string target = path_ + ".corrupt-" + Stamp();
  for (int n = 2; access(target.c_str(), F_OK) == 0; ++n) target = path_ + ".corrupt-" + Stamp() + "-" + std::to_string(n);
  const std::string what = path_ + " (" + error.text + " at offset " + std::to_string(error.offset) + ")";
  if (rename(path_.c_str(), target.c_str()) < 0) {
    // Never replaced while it is in the way: the store stays unusable until someone looks.
    platform::LogMessage("registry", "damaged store " + what + " cannot be moved aside: " + std::strerror(errno));
    return ERROR_REGISTRY_CORRUPT;
  }
  platform::LogMessage("registry", "damaged store " + what + " moved to " + target + "; starting an empty one");
  ParseError none;
  return LoadFile(none) == Load::Done ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS Store::Commit() {
  if (this == &Of(Hive::CurrentUser)) EnsureCurrentUserKeys(tree_);
  UniqueFd written;
  struct stat st{};
  if (!WriteAtomically(path_, Serialize(tree_), written) || fstat(written.Get(), &st) < 0) {
    platform::LogMessage("registry", "cannot write " + path_ + ": " + std::strerror(errno));
    known_ = false;  // the next operation reads the file again, which drops the change
    return ERROR_REGISTRY_IO_FAILED;
  }
  held_ = std::move(written);
  identity_ = FileIdentity::Of(st);
  pending_ = false;
  return ERROR_SUCCESS;
}

LSTATUS Store::Read(const ReadAction &action) {
  std::lock_guard guard(mutex_);
  if (LSTATUS status = OpenFiles(); status != ERROR_SUCCESS) return status;
  if (LSTATUS status = RefreshShared(); status != ERROR_SUCCESS) return status;
  return action(tree_);
}

LSTATUS Store::Write(const WriteAction &action) {
  std::lock_guard guard(mutex_);
  if (LSTATUS status = OpenFiles(); status != ERROR_SUCCESS) return status;
  std::unique_ptr<FileLock> exclusive;
  if (!batchLock_) {
    exclusive = std::make_unique<FileLock>(lock_.Get(), true);
    if (!exclusive->Held()) return ERROR_REGISTRY_IO_FAILED;
  }
  if (LSTATUS status = RefreshExclusive(); status != ERROR_SUCCESS) return status;
  bool changed = false;
  LSTATUS status;
  try {
    status = action(tree_, changed);
    if (changed && batches_ > 0 && batchOwner_ == std::this_thread::get_id()) {
      // Kept for the batch's end, under the lock that keeps other processes from writing.
      if (!batchLock_) batchLock_ = std::move(exclusive);
      pending_ = true;
    } else if (changed) {
      LSTATUS written = Commit();  // with whatever a batch has kept so far
      if (written != ERROR_SUCCESS) return written;
    }
  } catch (...) {
    known_ = false;  // a change may be half made: start again from the file
    throw;
  }
  return status;
}

void Store::Begin() {
  std::lock_guard guard(mutex_);
  if (batches_ == 0) batchOwner_ = std::this_thread::get_id();
  if (batchOwner_ == std::this_thread::get_id()) ++batches_;  // another thread's writes are not held back
}

void Store::End() {
  std::lock_guard guard(mutex_);
  if (batches_ == 0 || batchOwner_ != std::this_thread::get_id() || --batches_ > 0) return;
  if (pending_) Commit();  // a failure is logged there and leaves the tree to be read again
  batchLock_.reset();
  batchOwner_ = std::thread::id();
}

void Store::BeginBatch() {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) Of(hive).Begin();
}

void Store::EndBatch() {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) Of(hive).End();
}

}  // namespace qv::registry
