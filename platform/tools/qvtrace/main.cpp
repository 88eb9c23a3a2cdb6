// qvtrace: attaches to the trace channel as its reader and prints the trace lines of
// the running system as they come.
//   qvtrace [-n LINES] [--colour | --plain] [--channel NAME]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <win32/wstring.h>

#include "lines.h"
#include "trace/channel.h"
#include "trace/sharestream.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr DWORD kViewerRoom = 0x40000;  // a busy system fills a small ring faster than a terminal scrolls

struct Options {
  long lines = -1;  // stop after this many lines; -1: until interrupted
  bool colour = false;
  std::u16string channel = kTraceChannelName;
};

int Usage() {
  std::fprintf(stderr, "usage: qvtrace [-n LINES] [--colour | --plain] [--channel NAME]\n");
  return 2;
}

bool ParseOptions(int argc, char **argv, Options &options) {
  options.colour = isatty(STDOUT_FILENO);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-n" && i + 1 < argc) {
      char *end = nullptr;
      options.lines = std::strtol(argv[++i], &end, 10);
      if (!end || *end || options.lines < 0) return false;
    } else if (arg == "--colour" || arg == "--color") {
      options.colour = true;
    } else if (arg == "--plain") {
      options.colour = false;
    } else if (arg == "--channel" && i + 1 < argc) {
      options.channel = qv::FromUtf8(argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  CShareChannel channel;
  channel.Open(options.channel.c_str(), kViewerRoom, CShareChannel::kRead);
  if (!(channel.Access() & CShareChannel::kRead)) {
    std::fprintf(stderr, "qvtrace: the trace channel is not available (another viewer reads it?)\n");
    return 1;
  }
  std::fprintf(stderr, "qvtrace: watching the trace channel\n");
  TraceLines lines(options.colour);
  unsigned char buffer[8192];
  std::string line;
  long printed = 0;
  while (!g_stop && (options.lines < 0 || printed < options.lines)) {
    DWORD n = channel.Read(buffer, sizeof buffer, 200);
    if (!n) continue;
    lines.Add(buffer, n);
    while ((options.lines < 0 || printed < options.lines) && lines.Next(line)) {
      std::printf("%s\n", line.c_str());
      ++printed;
    }
    std::fflush(stdout);
  }
  if (lines.Rest(line) && (options.lines < 0 || printed < options.lines)) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return 0;
}
