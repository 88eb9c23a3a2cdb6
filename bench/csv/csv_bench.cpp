// CSV benchmark: a term list loaded into dbcsvIO and saved back to a file, against
// reading the same file's bytes alone (as cat to /dev/null), alternating, best of N.
//   csv_bench FILE OUT [runs]
// Prints the best times in ms, the rows and columns read, and the ratio to the raw read.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "csv/csvio.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The file's bytes read in 128 KB portions and dropped, as cat does.
double RawRead(const char *path, size_t *bytes) {
  static std::vector<char> buffer(128 * 1024);
  auto t0 = Clock::now();
  int fd = open(path, O_RDONLY);
  if (fd < 0) std::exit(2);
  size_t total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
  close(fd);
  *bytes = total;
  return Ms(t0, Clock::now());
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: csv_bench FILE OUT [runs]\n");
    return 1;
  }
  std::u16string in = qv::FromUtf8(argv[1]), out = qv::FromUtf8(argv[2]);
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  double bestRaw = 1e30, bestLoad = 1e30, bestSave = 1e30, bestBoth = 1e30;
  size_t bytes = 0;
  UINT rows = 0, columns = 0;
  for (int run = 0; run < runs; ++run) {
    bestRaw = std::min(bestRaw, RawRead(argv[1], &bytes));
    dbcsvIO table(nullptr, nullptr);
    auto t0 = Clock::now();
    if (table.LoadFile(in.c_str()) != S_OK) return 3;
    auto t1 = Clock::now();
    if (table.SaveFile(out.c_str()) != S_OK) return 4;
    auto t2 = Clock::now();
    rows = table.RowCount();
    columns = table.ColumnCount();
    bestLoad = std::min(bestLoad, Ms(t0, t1));
    bestSave = std::min(bestSave, Ms(t1, t2));
    bestBoth = std::min(bestBoth, Ms(t0, t2));
  }
  std::printf("file %.1f MB, %u rows x %u columns\n", static_cast<double>(bytes) / 1048576, rows, columns);
  std::printf("raw read %8.1f ms\n", bestRaw);
  std::printf("load     %8.1f ms\nsave     %8.1f ms\nload+save %7.1f ms\n", bestLoad, bestSave, bestBoth);
  std::printf("ratio load+save / raw read: %.2f   load / raw read: %.2f\n", bestBoth / bestRaw, bestLoad / bestRaw);
  return 0;
}
