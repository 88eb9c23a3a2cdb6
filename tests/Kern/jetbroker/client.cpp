// qvtest_jetclient DATABASE STATEMENT: runs one statement through the database broker as its
// clients do (the broker started from this program's folder when it is not running) and prints
// the result table as tab-separated UTF-8 lines, the column names first. Exit 1 on failure.
#include <cstdio>
#include <string>

#include <win32/com.h>
#include <win32/module.h>
#include <win32/wstring.h>

#include "brokerclient.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvtest_jetclient DATABASE STATEMENT\n");
    return 1;
  }
  char16_t self[1024] = {};
  DWORD length = GetModuleFileNameW(nullptr, self, 1024);
  std::u16string folder(self, length);
  size_t slash = folder.find_last_of(u"/\\");
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
  CoInitialize(nullptr);
  int code = 0;
  {
    jet::CBrokerQuery query;
    if (FAILED(query.Run(folder, qv::FromUtf8(argv[1]), qv::FromUtf8(argv[2])))) {
      std::fprintf(stderr, "qvtest_jetclient: the query failed\n");
      code = 1;
    } else {
      const jet::CSharedTableReader &table = query.Table();
      std::string line;
      for (uint32_t c = 0; c < table.Columns(); ++c) line += (c ? "\t" : "") + qv::ToUtf8(table.ColumnName(c));
      std::printf("%s\n", line.c_str());
      for (uint32_t r = 0; r < table.RecordCount(); ++r) {
        line.clear();
        for (uint32_t c = 0; c < table.Columns(); ++c) line += (c ? "\t" : "") + qv::ToUtf8(table.Cell(r, c));
        std::printf("%s\n", line.c_str());
      }
    }
  }
  CoUninitialize();
  return code;
}
