// A stand-in program for tests of started tools: it writes its start folder and then every
// argument, each closed by a NUL (UTF-8), to the file named by QV_STANDIN_RECORD, and exits
// with 0. The file is written under another name and renamed, so that a reader never sees
// half of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *record = std::getenv("QV_STANDIN_RECORD");
  if (!record) return 1;
  std::string folder(4096, '\0');
  if (!getcwd(folder.data(), folder.size())) folder.clear();
  folder.resize(std::strlen(folder.c_str()));
  std::string scratch = std::string(record) + ".part";
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << folder << '\0';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
    if (!out) return 2;
  }
  return std::rename(scratch.c_str(), record) == 0 ? 0 : 3;
}
