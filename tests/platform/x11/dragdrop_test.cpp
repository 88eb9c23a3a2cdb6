// Drag and drop with another X program (XDND): a file list dropped from there reaches
// WM_DROPFILES; our drags of files and text reach its window.
#include "xserver.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "user/backend/x11_formats.h"
#include <win32/clipboard.h>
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

class EndOnRelease : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID, void **out) override {
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    started = true;
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
  std::atomic<bool> started{false};
};

HGLOBAL BlockOf(const void *bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// The press that starts a drag, as the window where it happened took it.
bool gPressed = false;
LRESULT CALLBACK DragFromProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) gPressed = true;
  return DefWindowProcW(h, m, w, l);
}

struct DragOutCase {
  const char *name;
  std::vector<std::u16string> files;
  std::u16string text;
  std::string taken;  // what the other program reads: its type, a line end, the data
  int answerDelay = 0;  // milliseconds the other program takes to answer each position
};

class DragOut : public XServerTest, public ::testing::WithParamInterface<DragOutCase> {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    ole_ = true;
  }
  void TearDown() override {
    if (target_ > 0) {
      kill(target_, SIGTERM);
      waitpid(target_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (ole_) OleUninitialize();
    XServerTest::TearDown();
  }
  // Starts the other program with its window at (x, y); true once it shows.
  bool StartTarget(int x, int y, int width, int height, int answerDelay) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    target_ = fork();
    if (target_ == 0) {
      dup2(pipeFds[1], 1);
      execl(QV_XDND_TARGET, "xdnd_target", display_.c_str(), std::to_string(x).c_str(), std::to_string(y).c_str(),
            std::to_string(width).c_str(), std::to_string(height).c_str(), std::to_string(answerDelay).c_str(),
            static_cast<char *>(nullptr));
      _exit(1);
    }
    close(pipeFds[1]);
    output_ = pipeFds[0];
    return ReadTarget(std::chrono::seconds(10), true) == "ready\n";
  }
  // What the other program printed: its first line, or all of it until it ends.
  std::string ReadTarget(std::chrono::milliseconds limit, bool line) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + limit;
    while (!(line && !out.empty() && out.back() == '\n')) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd p{output_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char c[256];
      ssize_t n = read(output_, c, line ? 1 : sizeof c);
      if (n <= 0) break;
      out.append(c, static_cast<size_t>(n));
    }
    return out;
  }
  int TargetStatus() {
    int status = -1;
    waitpid(target_, &status, 0);
    target_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t target_ = -1;
  int output_ = -1;
  bool ole_ = false;
};

void PrintTo(const DragOutCase &c, std::ostream *out) { *out << c.name; }

const DragOutCase kDragOutCases[] = {
    {"FilesAsUriList", {u"/tmp/a.txt", u"/tmp/b \u00FC.xml"}, u"",
     "text/uri-list\nfile:///tmp/a.txt\r\nfile:///tmp/b%20%C3%BC.xml\r\n"},
    {"TextAsUtf8", {}, u"dragged \u00E9\r\ntext", "UTF8_STRING\ndragged \u00E9\ntext"},
    // Released over a busy program before it answered where the pointer is: its late
    // answer still takes the drop.
    {"BusyProgramAnswersLate", {u"/srv/a.txt"}, u"", "text/uri-list\nfile:///srv/a.txt\r\n", 2500},
};
INSTANTIATE_TEST_SUITE_P(Kinds, DragOut, ::testing::ValuesIn(kDragOutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(DragOut, ReachesAnotherProgramsWindow) {
  const DragOutCase &c = GetParam();
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DragFromProc;
    wc.lpszClassName = u"X11DragFrom";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND h = CreateWindowExW(0, u"X11DragFrom", u"Drag from here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
  Settle();
  ASSERT_TRUE(StartTarget(600, 100, 300, 300, c.answerDelay));
  IDataObject *data = nullptr;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data)), S_OK);
  FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  if (!c.files.empty()) {
    std::vector<BYTE> block = qv::user::backend::DropFilesOf(c.files);
    m.hGlobal = BlockOf(block.data(), block.size());
    ASSERT_EQ(data->SetData(&fe, &m, TRUE), S_OK);
  }
  if (!c.text.empty()) {
    fe.cfFormat = CF_UNICODETEXT;
    m.hGlobal = BlockOf(c.text.c_str(), (c.text.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(data->SetData(&fe, &m, TRUE), S_OK);
  }

  // Pressed on our window; once the drag runs (and holds the capture), moved onto the other
  // program's window and released there.
  // The drag starts where a program starts it, once the press message was taken (the
  // pointer's earlier moves are taken before it).
  MovePointer(200, 200);
  gPressed = false;
  Button(Button1, true);
  ASSERT_TRUE(PumpUntil([] { return gPressed; }));
  EndOnRelease source;
  std::thread user([&] {
    for (int i = 0; i < 2000 && !source.started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MovePointer(700, 200);
    MovePointer(750, 250);
    Button(Button1, false);
  });
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  user.join();
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(ReadTarget(std::chrono::seconds(10), false), c.taken);
  EXPECT_EQ(TargetStatus(), 0);
  data->Release();
  DestroyWindow(h);
}

}  // namespace
}  // namespace qvtest::x11
