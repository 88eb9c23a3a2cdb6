// The benchmarks' clocks: wall time on the steady clock, and processor time of the thread or
// the process, which waiting for a share of a loaded machine leaves out.
#pragma once
#include <chrono>
#include <ctime>

namespace qvbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
inline double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuMs() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) * 1e3; }

// Milliseconds that run() takes.
template <class F>
double TimeMs(F &&run) {
  auto start = Clock::now();
  run();
  return Ms(start, Clock::now());
}

}  // namespace qvbench
