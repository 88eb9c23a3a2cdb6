// Desktop program benchmark: bin/QVFront on a private Xvfb, driven by XTest keys and clicks as
// a user drives it, on a project given on the command line.
//   desktop_bench BIN_DIR PROJECT WORK_DIR check|select|save
// Every operation starts with a check through the menu (Check > Check...). With
// DESKTOP_BENCH_PERF naming perf's control FIFO (perf record -D -1 --control fifo:...), the
// recording is enabled for the measured operation only.
//   check   prints: check_ms progress_ms painted answers_ms counts_ms peak_kb
//           check_ms: from the menu's Return to the end of the run (the progress window gone;
//           the frame's Project menu opened then, when no progress window was seen);
//           progress_ms: when the progress window first showed (-1: never); painted: whether
//           it showed its face (1) or stayed black (0); answers_ms: when the frame's Project
//           menu, asked for at the run's end, opened; counts_ms: when the status bar showed
//           the finding counts after the run.
//   select  prints: first_ms second_ms peak_kb: a click on the list's first row (a "Duplicate
//           words" finding) and then on its third (a missing tag; DESKTOP_BENCH_OTHER_ROW
//           counts from 0), each until the source segment pane shows the finding's segment.
//           A finding whose single checks bring other pages to the shelf waits for the
//           shelf's slide (some 200 ms) before the panes show it.
//   save    prints: save_ms ended_ms peak_kb progress_ms painted: Project > Exit, "Yes" to
//           saving: until the project file is replaced, and until the program has ended; when
//           a progress window showed (-1: none) and whether it showed its face.
#include <sys/stat.h>

#include "xsession.h"

namespace {

using qvbench::MsSince;
using qvbench::SteadyClock;
using qvbench::XSession;

// In screen coordinates (the frame at its profile's placement): the status bar's upper band,
// where the line boxes' separators stand; the source segment pane.
constexpr int kStatusTop = 716, kStatusLeft = 40, kStatusWidth = 960;
constexpr int kPaneLeft = 62, kPaneTop = 445, kPaneWidth = 410, kPaneHeight = 110;
// The error list's rows, in frame window coordinates.
constexpr int kRowX = 30, kFirstRowY = 156, kRowPitch = 23;

// The separators of the status bar's line boxes: the mid-grey columns of its upper band.
int StatusBoxes(XSession &s) {
  std::vector<uint32_t> row = s.Pixels(kStatusLeft, kStatusTop, kStatusWidth, 1);
  int n = 0;
  for (uint32_t p : row) {
    int sum = static_cast<int>((p >> 16) & 0xFF) + static_cast<int>((p >> 8) & 0xFF) + static_cast<int>(p & 0xFF);
    n += sum > 300 && sum < 600;
  }
  return n;
}

// Whether most of a window's pixels are black (shown but never painted).
bool Black(XSession &s, ::Window window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(s.x, window, &a) || a.width <= 0 || a.height <= 0) return true;
  int left = 0, top = 0;
  ::Window child = 0;
  XTranslateCoordinates(s.x, window, DefaultRootWindow(s.x), 0, 0, &left, &top, &child);
  std::vector<uint32_t> p = s.Pixels(left, top, a.width, a.height);
  size_t black = 0;
  for (uint32_t v : p) black += v == 0;
  return p.empty() || black * 2 > p.size();
}

// Opens the frame's Project menu and waits for it (at most `limit` ms); closes it again.
bool MenuAnswers(XSession &s, int limit) {
  s.Key(XK_p, true);
  bool open = XSession::Until([&] { return s.Find(nullptr) != 0; }, limit, 2);
  if (open) {
    s.Key(XK_Escape);
    s.Key(XK_Escape);
    XSession::Until([&] { return s.Find(nullptr) == 0; }, 5000);
  }
  return open;
}

struct CheckFigures {
  double check = -1, progress = -1, answers = -1, counts = -1;
  bool painted = false;
};

CheckFigures Check(XSession &s, ::Window frame) {
  CheckFigures f;
  s.Focus(frame);
  s.Key(XK_c, true);
  XSession::Sleep(300);
  s.Key(XK_Home);
  const int boxesBefore = StatusBoxes(s);
  auto start = SteadyClock::now();
  s.Key(XK_Return);
  bool gone = false;
  // The progress window: seen within the first seconds of any run that takes longer than
  // its delay, then watched until it goes.
  XSession::Until([&] {
    ::Window progress = s.Find("Progress");
    if (progress) {
      if (f.progress < 0) f.progress = MsSince(start);
      if (!f.painted && !Black(s, progress)) f.painted = true;
      return false;
    }
    if (f.progress >= 0) {
      gone = true;
      f.check = MsSince(start);
      return true;
    }
    return MsSince(start) > 3000;
  }, 3600 * 1000, 2);
  // The frame asked for its menu: it opens once the run has ended and the frame answers.
  for (int attempt = 0; attempt < 3600 && f.answers < 0; ++attempt)
    if (MenuAnswers(s, 1000)) f.answers = MsSince(start) - 60;  // less the key's own pause
  if (!gone) f.check = f.answers;
  XSession::Until([&] {
    if (StatusBoxes(s) > std::max(boxesBefore, 4)) {
      f.counts = MsSince(start);
      return true;
    }
    return false;
  }, 30000, 5);
  return f;
}

// Clicks a row of the error list and waits until the source pane changes; its milliseconds.
double SelectRow(XSession &s, ::Window frame, int row) {
  std::vector<uint32_t> before = s.Pixels(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight);
  auto start = SteadyClock::now();
  s.Click(frame, kRowX, kFirstRowY + row * kRowPitch);
  double ms = -1;
  XSession::Until([&] {
    if (s.Pixels(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight) != before) {
      ms = MsSince(start);
      return true;
    }
    return false;
  }, 120000, 1);
  return ms;
}

// Turns perf's recording on or off (see the head of the file).
void Perf(bool on) {
  const char *fifo = std::getenv("DESKTOP_BENCH_PERF");
  if (!fifo || !*fifo) return;
  std::ofstream(fifo) << (on ? "enable\n" : "disable\n");
}

ino_t Inode(const std::string &path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s BIN_DIR PROJECT WORK_DIR check|select|save\n", argv[0]);
    return 1;
  }
  const std::string bin = argv[1], project = argv[2], work = argv[3], op = argv[4];
  XSession s;
  if (!s.StartServer()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 2;
  }
  if (!s.StartProgram(bin, work + "/home", project, work + "/program.log")) return 2;
  ::Window frame = 0;
  if (!XSession::Until([&] { return (frame = s.Find("Quorvix - ")) != 0; }, 600000, 50)) {
    std::fprintf(stderr, "the frame did not show\n");
    return 3;
  }
  // The frame answers once the project is loaded.
  XSession::Sleep(500);
  s.Focus(frame);
  if (!MenuAnswers(s, 600000)) return 3;
  if (op == "check") Perf(true);
  CheckFigures f = Check(s, frame);
  if (op == "check") Perf(false);
  if (f.answers < 0) {
    std::fprintf(stderr, "the frame did not answer after the check\n");
    return 4;
  }
  if (op == "check") {
    std::printf("%.1f %.1f %d %.1f %.1f %ld\n", f.check, f.progress, f.painted ? 1 : 0, f.answers, f.counts, s.PeakKb());
  } else if (op == "select") {
    s.Focus(frame);
    XSession::Sleep(500);
    Perf(true);
    const double first = SelectRow(s, frame, 0);
    // Longer than the double-click time: the second click is a click of its own.
    XSession::Sleep(1200);
    const char *other = std::getenv("DESKTOP_BENCH_OTHER_ROW");
    const double second = SelectRow(s, frame, other ? std::atoi(other) : 2);
    Perf(false);
    std::printf("%.1f %.1f %ld\n", first, second, s.PeakKb());
  } else if (op == "save") {
    s.Focus(frame);
    const ino_t was = Inode(project);
    s.Key(XK_p, true);
    XSession::Sleep(300);
    s.Key(XK_End);
    s.Key(XK_Return);
    ::Window ask = 0;
    if (!XSession::Until([&] { return (ask = s.Find("Save project")) != 0; }, 30000)) {
      std::fprintf(stderr, "no save question\n");
      return 5;
    }
    s.Focus(ask);
    const long peakBefore = s.PeakKb();
    Perf(true);
    auto start = SteadyClock::now();
    s.Key(XK_Return);  // "Yes", the default
    double saved = -1, ended = -1, progress = -1;
    bool painted = false;
    long peak = peakBefore;
    XSession::Until([&] {
      if (::Window window = s.Find("Progress")) {
        if (progress < 0) progress = MsSince(start);
        if (!painted && !Black(s, window)) painted = true;
      }
      long now = s.PeakKb();
      if (now > peak) peak = now;
      if (saved < 0 && Inode(project) != was) saved = MsSince(start);
      if (!s.Running()) {
        ended = MsSince(start);
        return true;
      }
      return false;
    }, 3600 * 1000, 2);
    Perf(false);
    if (saved < 0 && Inode(project) != was) saved = ended;
    std::printf("%.1f %.1f %ld %.1f %d\n", saved, ended, peak, progress, painted ? 1 : 0);
  } else {
    std::fprintf(stderr, "unknown operation %s\n", op.c_str());
    return 1;
  }
  return 0;
}
