// Every test program runs its cases one after another in one process; each case starts on the
// window system's real clock, as it would in a process of its own. (A case that stops the clock
// for its timers and double clicks would leave it stopped for every case after it.)
#include <gtest/gtest.h>
#include <win32/qvtest.h>

namespace {

class RealClockAfterEachCase : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo &) override { qvtest::ui::UseRealClock(); }
};

[[maybe_unused]] const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RealClockAfterEachCase);
  return true;
}();

}  // namespace
