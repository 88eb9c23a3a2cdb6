// CSV benchmark: a term list loaded into dbcsvIO and saved back to a file, against
// reading the same file's bytes alone (as cat to /dev/null) and against reading them
// into one new block, alternating, best of N, in wall and CPU time.
//   csv_bench FILE OUT [runs]
// Prints the best times in ms, the rows and columns read, and the ratio to the raw read.
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "csv/csvio.h"
#include "support/timing.h"

namespace {
using qvbench::Clock;
using qvbench::Ms;
// CPU time of the process in ms: on a shared machine the steadier measure.
double CpuMs() { return qvbench::ProcessCpuMs(); }

// The file's bytes read in 128 KB portions and dropped, as cat does.
double RawRead(const char *path, size_t *bytes, double *cpu) {
  static std::vector<char> buffer(128 * 1024);
  double c0 = CpuMs();
  auto t0 = Clock::now();
  int fd = open(path, O_RDONLY);
  if (fd < 0) std::exit(2);
  size_t total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
  close(fd);
  *bytes = total;
  *cpu = CpuMs() - c0;
  return Ms(t0, Clock::now());
}

// The file read into one freshly allocated block: what any loader that keeps the whole
// text costs before it looks at a byte (page faults of the new memory included).
double BlockRead(const char *path, size_t bytes, double *cpu) {
  double c0 = CpuMs();
  auto t0 = Clock::now();
  char *block = static_cast<char *>(std::malloc(bytes + 2));
  int fd = open(path, O_RDONLY);
  if (fd < 0 || !block) std::exit(2);
  size_t total = 0;
  for (ssize_t n; total < bytes && (n = read(fd, block + total, bytes - total)) > 0;) total += static_cast<size_t>(n);
  close(fd);
  std::free(block);
  *cpu = CpuMs() - c0;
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
  double bestRaw = 1e30, bestLoad = 1e30, bestSave = 1e30, bestBoth = 1e30, cpuRaw = 1e30, cpuBoth = 1e30,
         bestBlock = 1e30, cpuBlock = 1e30;
  size_t bytes = 0;
  UINT rows = 0, columns = 0;
  for (int run = 0; run < runs; ++run) {
    double cpu = 0;
    bestRaw = std::min(bestRaw, RawRead(argv[1], &bytes, &cpu));
    cpuRaw = std::min(cpuRaw, cpu);
    bestBlock = std::min(bestBlock, BlockRead(argv[1], bytes, &cpu));
    cpuBlock = std::min(cpuBlock, cpu);
    dbcsvIO table(nullptr, nullptr);
    double c0 = CpuMs();
    auto t0 = Clock::now();
    if (table.LoadFile(in.c_str()) != S_OK) return 3;
    auto t1 = Clock::now();
    if (table.SaveFile(out.c_str()) != S_OK) return 4;
    auto t2 = Clock::now();
    cpuBoth = std::min(cpuBoth, CpuMs() - c0);
    rows = table.RowCount();
    columns = table.ColumnCount();
    bestLoad = std::min(bestLoad, Ms(t0, t1));
    bestSave = std::min(bestSave, Ms(t1, t2));
    bestBoth = std::min(bestBoth, Ms(t0, t2));
  }
  std::printf("file %.1f MB, %u rows x %u columns\n", static_cast<double>(bytes) / 1048576, rows, columns);
  std::printf("raw read %8.1f ms (CPU %.1f ms)\n", bestRaw, cpuRaw);
  std::printf("block read %6.1f ms (CPU %.1f ms): the file into one new block\n", bestBlock, cpuBlock);
  std::printf("load     %8.1f ms\nsave     %8.1f ms\nload+save %7.1f ms\n", bestLoad, bestSave, bestBoth);
  std::printf("ratio load+save / raw read: %.2f   load / raw read: %.2f\n", bestBoth / bestRaw, bestLoad / bestRaw);
  std::printf("CPU time: load+save %.1f ms, ratio to raw read %.2f, to block read %.2f\n", cpuBoth, cpuBoth / cpuRaw,
              cpuBoth / cpuBlock);
  std::printf("wall time: load+save / block read %.2f\n", bestBoth / bestBlock);
  return 0;
}
