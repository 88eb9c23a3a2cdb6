// What the broker's tests share: the corpus's Access files and the termbase made from its SQL.
#pragma once
#include <filesystem>
#include <string>

namespace jettest {
// ../shared/corpus/mdb/<name> as the tests find it.
std::u16string CorpusFile(const char *name);
// tests/fixtures/mdb/termbase.sql made into a fresh SQLite file `folder`/termbase.sdltb.
std::u16string MakeTermbase(const std::filesystem::path &folder);
}  // namespace jettest
