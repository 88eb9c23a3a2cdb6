// The connection state: MDB files through mdbtools into an in-memory SQLite copy, SQLite files
// read-write, and the statements run there.
#include "store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

#include <win32/wstring.h>

#include "jetsql.h"
#include "mdbreader.h"

namespace jet {
namespace {

// Folds only a to z, the same letters SQLite folds when it compares identifiers. Keys built from
// "Orders" and "ORDERS" therefore coincide, while letters outside ASCII keep their case.
std::u16string Upper(const std::u16string &s) {
  std::u16string out = s;
  for (char16_t &c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return out;
}

// Doubles each inner quote so that it cannot end the identifier early: a"b becomes "a""b". Table
// and column names come from the file and go into SQL text, where they cannot be bound as
// parameters.
std::u16string QuoteIdentifier(const std::u16string &name) {
  std::u16string out = u"\"";
  for (char16_t c : name) {
    out += c;
    if (c == u'"') out += u'"';
  }
  return out + u"\"";
}

// The SQLite column type that keeps a driver column's values comparable as they were: whole
// numbers as INTEGER (their text form reads back unchanged), everything else as the text the
// driver gave.
const char16_t *AffinityOf(int16_t sqlType) {
  switch (sqlType) {
    case 4 /* SQL_INTEGER */: case 5 /* SQL_SMALLINT */: case -6 /* SQL_TINYINT */: case -5 /* SQL_BIGINT */:
    case -7 /* SQL_BIT */:
      return u"INTEGER";
    // BLOB affinity converts nothing, so a value that CopyTable binds as text stays text, and Run
    // still returns it.
    case -4 /* SQL_LONGVARBINARY */: case -3 /* SQL_VARBINARY */: case -2 /* SQL_BINARY */:
      return u"BLOB";
    default:
      return u"TEXT";
  }
}

// The sniffing, the stat and the SQLite open all go through this conversion, so they mean the same
// file.
std::string FilePath(const std::u16string &path) {
  std::u16string p = path;
  for (char16_t &c : p)
    if (c == u'\\') c = u'/';
  return qv::ToUtf8(p);
}

// Finalizes on each way out of the scope. Finalizing null does nothing, so a prepare that failed
// or never ran needs no special case.
struct StatementHolder {
  sqlite3_stmt *statement = nullptr;
  ~StatementHolder() { sqlite3_finalize(statement); }
};

// Copies the text at once, because SQLite owns the buffer and a later call on the connection may
// overwrite it.
std::u16string SqliteMessage(sqlite3 *db) {
  auto *text = static_cast<const char16_t *>(sqlite3_errmsg16(db));
  return text ? std::u16string(text) : std::u16string();
}

}  // namespace

StoreKind StoreKindOfFile(const std::u16string &path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  char head[32] = {};
  // A file shorter than 32 bytes, an empty one included, is Unknown, and Open refuses it.
  if (!in.read(head, sizeof head)) return StoreKind::Unknown;
  // 16 bytes are the 15 letters and the closing zero, so a longer word at this place does not
  // match. The Jet and ACE marks below start at offset 4 and are compared the same way.
  if (std::memcmp(head, "SQLite format 3", 16) == 0) return StoreKind::Sqlite;
  if (std::memcmp(head + 4, "Standard Jet DB", 16) == 0 || std::memcmp(head + 4, "Standard ACE DB", 16) == 0)
    return StoreKind::Jet;
  return StoreKind::Unknown;
}

std::u16string StrId(int number, const std::u16string &text) {
  return u"#STRID(" + qv::FromUtf8(std::to_string(number)) + u",\"" + text + u"\")";
}

CConnectionState::CConnectionState() = default;
CConnectionState::~CConnectionState() { Close(); }

// Puts everything tied to the file back to its initial state, including both name sets, since they
// describe only the copy being dropped. error_ is left alone.
void CConnectionState::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  copied_.clear();
  notTables_.clear();
  kind_ = StoreKind::Unknown;
  path_.clear();
  stamp_ = {};
}

// Returns false so that callers can write "return Fail(...)". A non-empty detail replaces the
// general text instead of being added to it.
bool CConnectionState::Fail(int number, const std::u16string &text, const std::u16string &detail) {
  error_ = StrId(number, detail.empty() ? text : detail);
  return false;
}

// kind_, path_ and stamp_ are set only at the very end. On each failure db_ is null, so the next
// OpenAndRun tries the open again.
bool CConnectionState::Open(const std::u16string &path) {
  Close();
  // Taken before anything is read: a change made while the tables are copied shows at the next
  // statement.
  FileStamp stamp = StampOf(path);
  StoreKind kind = StoreKindOfFile(path);
  if (kind == StoreKind::Unknown) return Fail(1002, u"'CreateDBInstance' failed");
  int rc;
  if (kind == StoreKind::Sqlite) {
    // Without the CREATE flag a file that vanished since the check above is not made anew. NOMUTEX
    // means that two threads must not use this connection at the same time.
    rc = sqlite3_open_v2(FilePath(path).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  } else {
    rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         nullptr);
  }
  // SQLite usually hands back a handle even when the open fails. The message has to be read from
  // it before Close gives it up.
  if (rc != SQLITE_OK) {
    std::u16string message = db_ ? SqliteMessage(db_) : std::u16string();
    Close();
    return Fail(1004, u"'IDBCreateSession' no interface", message);
  }
  // The file is outside input: its schema's triggers and views run with no extra powers.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Waits up to five seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  if (kind == StoreKind::Jet) {
    // The driver reads the file in a child process each time; here it only has to open it.
    std::u16string message;
    MdbRead opened = ReadMdbTable(path, nullptr, LimitsForFileOfSize(stamp.size), {}, {}, &message);
    if (opened != MdbRead::Done) {
      Close();
      if (opened == MdbRead::OpenFailed) return Fail(1004, u"'IDBCreateSession' no interface", message);
      return Fail(1010, u"The database file is damaged", u"The database file is damaged: " + message);
    }
  }
  kind_ = kind;
  path_ = path;
  stamp_ = stamp;
  return true;
}

CConnectionState::FileStamp CConnectionState::StampOf(const std::u16string &path) {
  FileStamp stamp;
  struct stat st;
  if (stat(FilePath(path).c_str(), &st) != 0) return stamp;  // size -1: no file
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.number = static_cast<unsigned long long>(st.st_ino);
  stamp.size = static_cast<long long>(st.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Two writes within the
  // same second can thus still differ.
  stamp.written = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // The change time also moves when the write time is set back by hand. A mere change of
  // permissions moves it too, and costs a fresh copy.
  stamp.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return stamp;
}

// False for a SQLite file, whose statements run on the file itself and so need no comparison.
bool CConnectionState::FileChanged() const { return kind_ == StoreKind::Jet && !(StampOf(path_) == stamp_); }

// The reader calls takeColumns to create the table and prepare the insert, then takeRow for the
// rows; its result decides between commit and cleanup. A missing table counts as success with
// *missing set, leaving it to SQLite to accept or reject the name.
bool CConnectionState::CopyTable(const std::u16string &name, bool *missing) {
  *missing = false;
  if (name.find(u']') != std::u16string::npos) {
    *missing = true;
    return true;
  }
  StatementHolder put;
  bool created = false, began = false;
  std::u16string failure;
  // For an integer column ID and a text column Name of table T this builds CREATE TABLE "T" ("ID"
  // INTEGER, "Name" TEXT) and INSERT INTO "T" VALUES (?, ?).
  auto takeColumns = [&](const std::vector<MdbColumn> &columns) -> bool {
    std::u16string create = u"CREATE TABLE " + QuoteIdentifier(name) + u" (";
    std::u16string insert = u"INSERT INTO " + QuoteIdentifier(name) + u" VALUES (";
    for (size_t c = 0; c < columns.size(); ++c) {
      create += (c ? u", " : u"") + QuoteIdentifier(columns[c].name) + u" " + AffinityOf(columns[c].sqlType);
      insert += c ? u", ?" : u"?";
    }
    create += u")";
    insert += u")";
    std::string createUtf8 = qv::ToUtf8(create);
    if (sqlite3_exec(db_, createUtf8.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      failure = SqliteMessage(db_);
      return false;
    }
    // Set only after the CREATE succeeded, so the cleanup below drops no table that this call did
    // not make.
    created = true;
    if (sqlite3_prepare16_v2(db_, insert.c_str(), int(insert.size() * 2), &put.statement, nullptr) != SQLITE_OK) {
      failure = SqliteMessage(db_);
      return false;
    }
    // One transaction spares a commit per row. Should BEGIN fail, rows are still stored, and the
    // cleanup relies on the DROP alone.
    began = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    return true;
  };
  auto takeRow = [&](const std::vector<MdbCell> &cells) -> bool {
    // A statement must be reset before it is bound again. Clearing the bindings makes a skipped
    // cell NULL; otherwise it would keep the value of the row before.
    sqlite3_reset(put.statement);
    sqlite3_clear_bindings(put.statement);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (!cells[c]) continue;  // NULL and long binary: an empty cell
      const std::u16string &text = *cells[c];
      // Parameters count from 1 and lengths are in bytes. SQLITE_TRANSIENT makes SQLite copy the
      // text, so the cells need not outlive the call. In an INTEGER column the text "42" is stored
      // as the number 42.
      sqlite3_bind_text16(put.statement, int(c + 1), text.data(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(put.statement) == SQLITE_DONE) return true;
    failure = SqliteMessage(db_);
    return false;
  };
  std::u16string message;
  MdbRead read = ReadMdbTable(path_, &name, LimitsForFileOfSize(stamp_.size), takeColumns, takeRow, &message);
  if (read == MdbRead::NoTable) {
    *missing = true;  // the driver says it is no table of this file
    return true;
  }
  if (read == MdbRead::Done) {
    if (began) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return true;
  }
  // Nothing of a table not read whole stays in the copy: a later statement reads it again.
  if (began) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // The CREATE ran before BEGIN, so the ROLLBACK removes only the rows. A table left behind would
  // make the next CREATE of that name fail.
  if (created) {
    std::string drop = qv::ToUtf8(u"DROP TABLE IF EXISTS " + QuoteIdentifier(name));
    sqlite3_exec(db_, drop.c_str(), nullptr, nullptr, nullptr);
  }
  if (read == MdbRead::Stopped) return Fail(1008, u"SQL syntax", failure);
  if (read == MdbRead::OpenFailed) return Fail(1004, u"'IDBCreateSession' no interface", message);
  return Fail(1010, u"The database file is damaged", u"The database file is damaged: " + message);
}

bool CConnectionState::CopyNamedTables(const std::u16string &statement) {
  for (const std::u16string &name : TablesInStatement(statement)) {
    std::u16string key = Upper(name);
    // Names found missing are remembered too, so the driver is not asked for them again until
    // Close. A name that occurs twice in a statement is copied once.
    if (copied_.count(key) || notTables_.count(key)) continue;
    bool missing = false;
    // Tables copied before the failure stay and keep their keys, so a retry goes on from the one
    // that failed.
    if (!CopyTable(name, &missing)) return false;
    (missing ? notTables_ : copied_).insert(key);
  }
  return true;
}

bool CConnectionState::Run(const std::u16string &statement, CSharedTable *table) {
  int kind = ClassifyStatement(statement);
  if (ReadOnly() && kind >= 2) return Fail(1009, u"The database is read-only on this system");
  // Has to come before the prepare, which resolves table names and fails on those not yet in the
  // copy.
  if (ReadOnly() && !CopyNamedTables(statement)) return false;
  std::u16string sql = RewriteForSqlite(statement);
  StatementHolder run;
  const void *tail = nullptr;
  if (sqlite3_prepare16_v2(db_, sql.c_str(), int(sql.size() * 2), &run.statement, &tail) != SQLITE_OK)
    return Fail(1008, u"SQL syntax", SqliteMessage(db_));
  if (!run.statement) return Fail(1008, u"SQL syntax");  // nothing but blanks and comments
  // One statement per call: whatever follows the first is refused, not run.
  for (auto *rest = static_cast<const char16_t *>(tail); rest && *rest; ++rest)
    if (*rest != u';' && *rest != u' ' && *rest != u'\t' && *rest != u'\r' && *rest != u'\n')
      return Fail(1008, u"SQL syntax");
  // The first check goes by the statement's text; this one asks SQLite about the compiled
  // statement, before any step has run.
  if (ReadOnly() && !sqlite3_stmt_readonly(run.statement))
    return Fail(1009, u"The database is read-only on this system");
  int columns = sqlite3_column_count(run.statement);
  // Filled aside and moved to *table only after the last step, so a failure halfway leaves the
  // caller's table as it was.
  CSharedTable result;
  if (columns > 0) {
    std::vector<std::u16string> row(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      auto *name = static_cast<const char16_t *>(sqlite3_column_name16(run.statement, c));
      row[size_t(c)] = name ? name : u"";
    }
    result.AppendRow(row);
  }
  int rc;
  while ((rc = sqlite3_step(run.statement)) == SQLITE_ROW) {
    std::vector<std::u16string> row(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      // The type must be read before the text is fetched, since that conversion can change what
      // SQLite reports.
      int type = sqlite3_column_type(run.statement, c);
      if (type == SQLITE_NULL || type == SQLITE_BLOB) continue;  // NULL and binary: empty cells
      auto *text = static_cast<const char16_t *>(sqlite3_column_text16(run.statement, c));
      // Asked after the text, so it is the length of the UTF-16 form: 10 bytes are 5 units. Taking
      // the length keeps zeros inside a value.
      int bytes = sqlite3_column_bytes16(run.statement, c);
      if (text) row[size_t(c)].assign(text, size_t(bytes / 2));
    }
    result.AppendRow(row);
  }
  if (rc != SQLITE_DONE) return Fail(1008, u"SQL syntax", SqliteMessage(db_));
  *table = std::move(result);
  error_.clear();
  return true;
}

// Paths are compared as written, so another spelling of the same file opens it anew and drops the
// copied tables.
bool CConnectionState::OpenAndRun(const std::u16string &path, const std::u16string &statement, CSharedTable *table) {
  if (path.empty() || statement.empty()) return false;
  // The in-memory copy of an Access file stands for the file only while the file is unchanged.
  if (!db_ || path != path_ || FileChanged()) {
    if (!Open(path)) return false;
  }
  return Run(statement, table);
}

}  // namespace jet
