// A registry store: one hive's tree, cached in memory and kept in step with its file.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include "registry/files.h"
#include "registry/format.h"
#include "registry/tree.h"

namespace qv::registry {

// The trees kept on disk. HKEY_CLASSES_ROOT lives inside the current user's.
enum class Hive { CurrentUser, LocalMachine, Users };

// Every operation first makes the cached tree current: when the file changed (another
// process wrote it) it is read again under a shared lock. Changes are made under the
// exclusive lock on the newest tree and written atomically before the lock is released,
// so processes changing different keys at the same time all keep their changes.
// A file that cannot be read as a store is moved aside, logged, and an empty tree begins.
// While a thread has a batch open (DeferredWrites), a store that this thread changes keeps
// its exclusive lock and the changes in memory until the batch ends, and is then written
// once; a change from another thread meanwhile is written at once, with the kept ones.
class Store {
 public:
  static Store &Of(Hive hive);

  using ReadAction = std::function<LSTATUS(const Tree &)>;
  // Sets `changed` when it changed the tree: only then is the file written.
  using WriteAction = std::function<LSTATUS(Tree &, bool &changed)>;

  LSTATUS Read(const ReadAction &action);
  LSTATUS Write(const WriteAction &action);

  // Batches of the calling thread in every store; they nest. One thread at a time has one.
  static void BeginBatch();
  static void EndBatch();

 private:
  enum class Load { Done, Damaged, Failed };

  explicit Store(const char *fileName) : fileName_(fileName) {}
  LSTATUS OpenFiles();
  bool Current() const;
  Load LoadFile(ParseError &error);
  LSTATUS RefreshShared();
  LSTATUS RefreshExclusive();
  LSTATUS MoveAside(const ParseError &error);
  void Replace(Tree fresh);
  LSTATUS Commit();
  void Begin();
  void End();

  const char *fileName_;
  std::mutex mutex_;
  std::string path_;
  UniqueFd lock_;
  UniqueFd held_;        // the file version the tree came from
  FileIdentity identity_;  // ... and its identity
  bool known_ = false;     // false until read and after a change failed to reach the file
  Tree tree_;
  int batches_ = 0;                     // open batches of batchOwner_
  std::thread::id batchOwner_;
  std::unique_ptr<FileLock> batchLock_;  // the exclusive lock kept from a batch's first change
  bool pending_ = false;                // the tree holds changes not yet written
};

}  // namespace qv::registry
