// The delayed poster: equal posts reach the window once, due order, destruction with a
// notice pending, due times across the tick count's wrap.
#include <gtest/gtest.h>
#include <vector>

#include <win32/user.h>

#include "postdelay.h"

namespace {

constexpr UINT kNotice = WM_USER + 0x64;
constexpr UINT kEnd = WM_USER + 0x65;

class PostDelay : public ::testing::Test {
 protected:
  void SetUp() override {
    window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { DestroyWindow(window); }
  // The notices' job numbers up to the end message.
  std::vector<WPARAM> Received() {
    std::vector<WPARAM> jobs;
    MSG msg;
    while (GetMessageW(&msg, window, kNotice, kEnd) > 0 && msg.message != kEnd) jobs.push_back(msg.wParam);
    return jobs;
  }
  HWND window = nullptr;
};

TEST_F(PostDelay, EqualPostsReachTheWindowOnce) {
  CPostMessageTimeout poster;
  EXPECT_EQ(poster.Post(100, window, kNotice, 7, 0), 1);
  EXPECT_EQ(poster.Post(100, window, kNotice, 7, 0), 0);
  EXPECT_EQ(poster.Post(100, window, kNotice, 7, 0), 0);
  EXPECT_EQ(poster.Post(150, window, kEnd, 0, 0), 1);
  EXPECT_EQ(Received(), std::vector<WPARAM>{7});
  EXPECT_EQ(poster.Post(100, window, kNotice, 7, 0), 1);  // delivered: a new one is added
  EXPECT_EQ(poster.Post(150, window, kEnd, 0, 0), 1);
  EXPECT_EQ(Received(), std::vector<WPARAM>{7});
}

TEST_F(PostDelay, TwoJobsInDueOrder) {
  CPostMessageTimeout poster;
  poster.Post(100, window, kNotice, 1, 0);
  poster.Post(50, window, kNotice, 2, 0);
  poster.Post(150, window, kEnd, 0, 0);
  EXPECT_EQ(Received(), (std::vector<WPARAM>{2, 1}));
}

TEST_F(PostDelay, DestructionDropsAPendingNotice) {
  {
    CPostMessageTimeout poster;
    poster.Post(100000, window, kNotice, 3, 0);
    EXPECT_TRUE(poster.IsRunning());
  }
  PostMessageW(window, kEnd, 0, 0);
  EXPECT_TRUE(Received().empty());
}

TEST(PostDelayDue, AcrossTheTickWrap) {
  struct Case {
    DWORD now, due;
    bool due_;
  };
  const Case cases[] = {
      {1000, 1000, true},       {999, 1000, false},          {1001, 1000, true},
      {0xFFFFFFF0u, 20, false},  // posted just before the wrap, due after it
      {20, 0xFFFFFFF0u, true},   // due before the wrap, read after it
      {30, 20, true},
  };
  for (const auto &c : cases) EXPECT_EQ(CPostMessageTimeout::IsDue(c.now, c.due), c.due_) << c.now << " " << c.due;
}

}  // namespace
