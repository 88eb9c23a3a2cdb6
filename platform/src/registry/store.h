// A registry store: one hive's tree, cached in memory and kept in step with its file.
#pragma once
#include <functional>
#include <mutex>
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
class Store {
 public:
  static Store &Of(Hive hive);

  using ReadAction = std::function<LSTATUS(const Tree &)>;
  // Sets `changed` when it changed the tree: only then is the file written.
  using WriteAction = std::function<LSTATUS(Tree &, bool &changed)>;

  LSTATUS Read(const ReadAction &action);
  LSTATUS Write(const WriteAction &action);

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

  const char *fileName_;
  std::mutex mutex_;
  std::string path_;
  UniqueFd lock_;
  UniqueFd held_;        // the file version the tree came from
  FileIdentity identity_;  // ... and its identity
  bool known_ = false;     // false until read and after a change failed to reach the file
  Tree tree_;
};

}  // namespace qv::registry
