// Fuzz target: arbitrary bytes read as a language list (languages.csv); every row is
// resolved by its names, its definition file path built (it must stay in the language
// folder), the list shown through the tree-list face, saved and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <win32/wstring.h>
#include "langdb.h"

namespace {
const std::string &Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/qv_langlist_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  return folder;
}

bool WriteBytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

void CheckRows(iLangDB *db) {
  CLangDB &list = db->List();
  std::u16string folder = list.LanguageFolder();
  for (UINT row = 0; row < list.Rows(); ++row) {
    LCID lcid = 0;
    db->ResolveLanguage(list.CellText(row, u"ShortLang"), &lcid);
    db->ResolveLanguage(list.CellText(row, u"AltLang"), &lcid);
    list.RowOfLcid(list.LcidOfRow(row));
    std::u16string path;
    if (list.GetLanguageFilePath(row, path)) {
      // The file name never carries a folder of its own.
      if (path.compare(0, folder.size() + 1, folder + u"/") != 0) std::abort();
      if (path.find_first_of(u"/\\", folder.size() + 1) != std::u16string::npos) std::abort();
    }
  }
  int columns = 0, rows = 0;
  db->GetSize(&columns, &rows);
  const WCHAR *text = nullptr;
  // One index before (as unsigned: the largest) and one behind each range as well.
  for (int c = -1; c <= columns; ++c) {
    db->GetColumnTitle(static_cast<unsigned>(c), &text);
    for (int r = -1; r <= rows; ++r) db->GetText(static_cast<unsigned>(c), static_cast<unsigned>(r), &text);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string list = Folder() + "/languages.csv";
  const std::string saved = Folder() + "/saved.csv";
  if (!WriteBytes(list, data, size)) return 0;
  auto *db = new iLangDB(nullptr);
  if (db->List().LoadFile(qv::FromUtf8(list).c_str()) != S_OK) std::abort();
  CheckRows(db);
  UINT rows = db->List().Rows();
  if (db->List().SaveFile(qv::FromUtf8(saved).c_str()) == S_OK) {
    auto *again = new iLangDB(nullptr);
    if (again->List().LoadFile(qv::FromUtf8(saved).c_str()) != S_OK) std::abort();
    // A list written by the class library reads back with the same rows.
    if (again->List().Rows() != rows) std::abort();
    again->Release();
  }
  db->Release();
  return 0;
}
