// A stand-in for the external aligner in tests. It records its working folder and every
// argument (NUL-separated, UTF-8) in the file named by QV_STANDIN_RECORD, then writes a small
// TMX file to the path behind -outputfile and exits with 0. With QV_STANDIN_EXIT set it
// writes no output file and exits with that code instead; with QV_STANDIN_NO_OUTPUT it
// writes nothing and exits with 0. With QV_STANDIN_WAIT it first waits (at most 20 s) until
// the file of that name exists, so that a test sees it running.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  std::string folder(4096, '\0');
  if (!getcwd(folder.data(), folder.size())) folder.clear();
  folder.resize(std::strlen(folder.c_str()));
  if (const char *record = std::getenv("QV_STANDIN_RECORD")) {
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    out << folder << '\0';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
  }
  if (const char *wait = std::getenv("QV_STANDIN_WAIT"))
    for (int i = 0; i < 2000 && access(wait, F_OK) != 0; ++i) usleep(10000);
  if (const char *code = std::getenv("QV_STANDIN_EXIT")) return std::atoi(code);
  if (std::getenv("QV_STANDIN_NO_OUTPUT")) return 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-outputfile") == 0) {
      std::ofstream tmx(argv[i + 1], std::ios::binary | std::ios::trunc);
      tmx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\"><header/><body/></tmx>\n";
      return tmx ? 0 : 3;
    }
  return 2;
}
