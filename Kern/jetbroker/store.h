// CConnectionState: one database object's connection to its file. An MDB file (Jet 3/4) is read
// through the mdbtools ODBC driver in a child process (mdbreader.h): each table a statement
// names is copied once into an in-memory
// SQLite database, where the statement runs; such a store is read-only, and once the file on disk
// changes the copy is dropped and the file opened again. A SQLite file with the same tables (the
// alternative store) is opened read-write and every statement runs there.
// Statements pass through the Jet-to-SQLite rewrite of jetsql.h in both cases.
#pragma once
#include <memory>
#include <set>
#include <string>

#include "sharedtable.h"

struct sqlite3;

namespace jet {

// What a file is, by its first bytes.
enum class StoreKind { Unknown, Jet, Sqlite };
StoreKind StoreKindOfFile(const std::u16string &path);

// The error texts of the connection state, in the system's #STRID(n,"default") form.
std::u16string StrId(int number, const std::u16string &text);

class CConnectionState {
 public:
  CConnectionState();
  ~CConnectionState();
  CConnectionState(const CConnectionState &) = delete;
  CConnectionState &operator=(const CConnectionState &) = delete;

  // Runs `statement` on the file `path` (opening it first unless this state has it open) and
  // puts the result into *table: header row and rows for a statement with result columns, an
  // empty table (no columns, no rows) for one without. False when the file cannot be opened or
  // the statement fails or is refused; ErrorText() then says why and the connection stays open.
  bool OpenAndRun(const std::u16string &path, const std::u16string &statement, CSharedTable *table);
  // The text of the last failure (empty after a success).
  const std::u16string &ErrorText() const { return error_; }
  bool ReadOnly() const { return kind_ == StoreKind::Jet; }

 private:
  bool Open(const std::u16string &path);
  void Close();
  bool CopyNamedTables(const std::u16string &statement);
  bool CopyTable(const std::u16string &name, bool *missing);
  bool Run(const std::u16string &statement, CSharedTable *table);
  bool Fail(int number, const std::u16string &text, const std::u16string &detail = {});
  // An Access file's copy is good only for the file as it was copied: true when the file on
  // disk is no longer the one opened (another file in its place, or written since).
  bool FileChanged() const;

  // What identifies the file's state on disk: device, file number, size, and the times of
  // the last write and the last change.
  struct FileStamp {
    unsigned long long device = 0, number = 0;
    long long size = -1, written = 0, changed = 0;
    bool operator==(const FileStamp &) const = default;
  };
  static FileStamp StampOf(const std::u16string &path);

  std::u16string path_;
  std::u16string error_;
  StoreKind kind_ = StoreKind::Unknown;
  sqlite3 *db_ = nullptr;
  std::set<std::u16string> copied_;   // table names (upper-case) now in the in-memory copy
  std::set<std::u16string> notTables_;  // names the MDB file has no table of
  FileStamp stamp_;  // the Access file as it was when opened
};

}  // namespace jet
