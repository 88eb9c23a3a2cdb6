// Drops from another X program (XDND): a file list reaches WM_DROPFILES, text a drop target.
#include "xserver.h"

#include <sys/wait.h>

#include <win32/oledrag.h>
#include <win32/shellapi.h>

namespace qvtest::x11 {
namespace {

std::vector<std::u16string> gDropped;

LRESULT CALLBACK FilesProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(w);
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char16_t name[1024];
      DragQueryFileW(drop, i, name, 1024);
      gDropped.push_back(name);
    }
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class DragDrop : public XServerTest {
 protected:
  // Runs the source program dropping `data` at (x, y); its exit status.
  int DropFromOutside(int x, int y, const char *type, const std::string &data) {
    pid_t pid = fork();
    if (pid == 0) {
      execl(QV_XDND_SOURCE, "xdnd_source", display_.c_str(), std::to_string(x).c_str(), std::to_string(y).c_str(), type,
            data.c_str(), static_cast<char *>(nullptr));
      _exit(1);
    }
    int status = -1;
    // The drop runs on this thread: take messages while the source waits for the answer.
    PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(15));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(DragDrop, FilesFromAFileManagerReachDropFiles) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FilesProc;
    wc.lpszClassName = u"X11Files";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND h = CreateWindowExW(WS_EX_ACCEPTFILES, u"X11Files", u"Drop here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                           300, nullptr, nullptr, nullptr, nullptr);
  Settle();
  gDropped.clear();
  EXPECT_EQ(DropFromOutside(300, 250, "text/uri-list", "file:///home/u/a%20b.txt\r\nfile:///srv/%C3%A9t%C3%A9\r\n"), 0);
  EXPECT_TRUE(PumpUntil([] { return !gDropped.empty(); }));
  EXPECT_EQ(gDropped, (std::vector<std::u16string>{u"/home/u/a b.txt", u"/srv/été"}));
  DestroyWindow(h);
}

TEST_F(DragDrop, AWindowTakingNoDropsRefusesThem) {
  HWND h = CreateWindowExW(0, u"Static", u"No drops", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
  Settle();
  EXPECT_EQ(DropFromOutside(300, 250, "text/uri-list", "file:///x\r\n"), 2);
  DestroyWindow(h);
}

}  // namespace
}  // namespace qvtest::x11
