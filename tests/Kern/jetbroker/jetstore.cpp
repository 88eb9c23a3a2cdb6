// The broker tests' fixtures: corpus paths and the termbase made at test time.
#include "jetstore.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <win32/wstring.h>

namespace jettest {

// Only the corpus folder is checked, with a fixed path as second choice; the named file itself may
// be missing.
std::u16string CorpusFile(const char *name) {
  std::filesystem::path corpus = std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "corpus" / "mdb";
  if (!std::filesystem::exists(corpus)) corpus = "/work/shared/corpus/mdb";
  return qv::FromUtf8((corpus / name).lexically_normal().string());
}

std::u16string MakeTermbase(const std::filesystem::path &folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::path file = folder / "termbase.sdltb";
  // The SQL has to run on an empty database, so a termbase left by an earlier call goes first.
  std::filesystem::remove(file);
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/mdb/termbase.sql");
  std::stringstream text;
  text << in.rdbuf();
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("termbase not made");
  int rc = sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // An unreadable fixture leaves the text empty, which sqlite3_exec accepts with SQLITE_OK, so
  // emptiness is tested separately. The database is already closed when this throws.
  if (rc != SQLITE_OK || text.str().empty()) throw std::runtime_error("termbase SQL failed");
  return qv::FromUtf8(file.string());
}

}  // namespace jettest
