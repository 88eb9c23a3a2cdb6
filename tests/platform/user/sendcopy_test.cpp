// Messages sent to another thread carry copies of what their pointers lead to: the receiver
// never touches the sender's memory once the sender has stopped waiting.
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>
#include <string>
#include <thread>

#include <win32/win32.h>

namespace {

struct CarryCase {
  const char *name;
  UINT message;
  WPARAM wParam;
  bool wParamBuffer;   // wParam points at a second buffer
  size_t answerBytes;  // what the receiver fills at each pointer
  LRESULT result;
  UINT lengthMessage;  // asked first for the buffer's size (0: none)
};
// The case by its name in test listings.
void PrintTo(const CarryCase &c, std::ostream *os) { *os << c.name; }

const CarryCase *s_case = nullptr;
std::atomic<bool> s_release{false}, s_entered{false}, s_finished{false};

LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Only what the test sends from its own thread (the window's creation sends some of the same).
  if (!s_case || !InSendMessage()) return DefWindowProcW(h, m, w, l);
  if (m == s_case->lengthMessage) return s_case->result;
  if (m != s_case->message) return DefWindowProcW(h, m, w, l);
  s_entered = true;
  while (!s_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::memset(reinterpret_cast<void *>(l), 0x5A, s_case->answerBytes);
  if (s_case->wParamBuffer) std::memset(reinterpret_cast<void *>(w), 0x5A, s_case->answerBytes);
  s_finished = true;
  return s_case->result;
}

// A window of another thread that serves what is sent to it until told to stop.
class Receiver {
 public:
  Receiver() {
    thread_ = std::thread([this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpszClassName = u"CarryProbe";
      wc.lpfnWndProc = ProbeProc;
      RegisterClassExW(&wc);
      HWND w = CreateWindowExW(0, u"CarryProbe", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      window_ = w;
      while (!stop_) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          DispatchMessageW(&msg);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      DestroyWindow(w);
    });
    while (!window_) std::this_thread::yield();
  }
  ~Receiver() {
    stop_ = true;
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> stop_{false};
};

class SendCopy : public ::testing::TestWithParam<CarryCase> {
 protected:
  static constexpr size_t kSize = 256;
  void SetUp() override {
    s_case = &GetParam();
    s_release = s_entered = s_finished = false;
    std::memset(lBuffer_, 0xA5, kSize);
    std::memset(wBuffer_, 0xA5, kSize);
    if (GetParam().message == WM_NCCALCSIZE) {
      auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(lBuffer_);
      params->lppos = reinterpret_cast<PWINDOWPOS>(lBuffer_ + 128);
    }
    std::memcpy(lBefore_, lBuffer_, kSize);
  }
  void TearDown() override { s_case = nullptr; }
  WPARAM W() const { return GetParam().wParamBuffer ? reinterpret_cast<WPARAM>(wBuffer_) : GetParam().wParam; }
  LPARAM L() const { return reinterpret_cast<LPARAM>(lBuffer_); }

  alignas(16) unsigned char lBuffer_[kSize];
  alignas(16) unsigned char wBuffer_[kSize];
  unsigned char lBefore_[kSize];
};

TEST_P(SendCopy, WaitingSenderGetsTheAnswers) {
  Receiver receiver;
  s_release = true;
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutW(receiver.window(), GetParam().message, W(), L(), SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(static_cast<LRESULT>(result), GetParam().result);
  unsigned char expected[kSize];
  std::memcpy(expected, lBefore_, kSize);
  std::memset(expected, 0x5A, GetParam().answerBytes);
  EXPECT_EQ(std::memcmp(lBuffer_, expected, kSize), 0);
  if (GetParam().wParamBuffer) {
    EXPECT_EQ(std::memcmp(wBuffer_, expected, sizeof(DWORD)), 0);
  }
}

TEST_P(SendCopy, SenderThatTimedOutKeepsItsMemory) {
  Receiver receiver;
  DWORD_PTR result = 0;
  EXPECT_FALSE(SendMessageTimeoutW(receiver.window(), GetParam().message, W(), L(), SMTO_NORMAL, 100, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The receiver takes the message only now, or is still working on it: either way its
  // answers must not reach memory the sender may already have reused.
  s_release = true;
  for (int i = 0; i < 500 && !s_entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (s_entered) {
    while (!s_finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(std::memcmp(lBuffer_, lBefore_, kSize), 0);
  if (GetParam().wParamBuffer) {
    EXPECT_EQ(wBuffer_[0], 0xA5);
  }
}

const CarryCase kCases[] = {
    {"GetText", WM_GETTEXT, 16, false, 10, 4, 0},
    {"ListText", LB_GETTEXT, 0, false, 10, 4, LB_GETTEXTLEN},
    {"MinMaxInfo", WM_GETMINMAXINFO, 0, false, sizeof(MINMAXINFO), 0, 0},
    {"NcCalcSize", WM_NCCALCSIZE, TRUE, false, 3 * sizeof(RECT), 0, 0},
    {"StyleChanging", WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE), false, sizeof(STYLESTRUCT), 0, 0},
    {"EditRect", EM_GETRECT, 0, false, sizeof(RECT), 0, 0},
    {"EditSelection", EM_GETSEL, 0, true, sizeof(DWORD), 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Messages, SendCopy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CarryCase> &info) { return std::string(info.param.name); });

// A notification does not wait at all: its text is the receiver's own copy.
TEST(SendCopyNotify, TextOutlivesTheSendersString) {
  Receiver receiver;
  auto text = std::make_unique<char16_t[]>(32);
  std::memcpy(text.get(), u"copied title", sizeof u"copied title");
  ASSERT_TRUE(SendNotifyMessageW(receiver.window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.get())));
  std::memcpy(text.get(), u"overwritten!", sizeof u"overwritten!");
  text.reset();
  char16_t title[32] = {};
  for (int i = 0; i < 2000 && !title[0]; ++i) {
    GetWindowTextW(receiver.window(), title, 32);
    if (!title[0]) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(std::u16string(title), u"copied title");
}

}  // namespace
