// bin/qvopen: opens files and addresses the way the shell's default verb does
// (ShellExecuteW): a document in the program the desktop chooses for it.
//   qvopen PATH-OR-ADDRESS...
#include <cstdio>
#include <win32/process.h>
#include <win32/wstring.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvopen PATH-OR-ADDRESS...\n");
    return 1;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::u16string target = qv::FromUtf8(argv[i]);
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, 1));
    if (result <= 32) {
      std::fprintf(stderr, "qvopen: cannot open %s (%d)\n", argv[i], static_cast<int>(result));
      failed = 1;
    }
  }
  return failed;
}
