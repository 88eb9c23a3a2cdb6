// One instance per program path, with real processes: a plain second start asks the running
// one to come forward and ends; a further instance on request. In process: coming forward,
// and what another process may ask the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "fakes.h"
#include "frame.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "startup.h"
#include "support/test_env.h"

namespace {

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::string Program() { return std::string(QV_BIN_DIR) + "/QVFront"; }

// Runs the program with the arguments; its exit code (255 for -1), -2 when it did not end.
long RunProgram(const std::string &program, const std::string &arguments) {
  std::u16string line = u"\"" + Wide(program) + u"\" " + Wide(arguments);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -3;
  long code = -2;
  // Messages keep coming to the test's windows meanwhile.
  for (int i = 0; i < 3000; ++i) {
    qvtest::ui::Pump();
    if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) {
      DWORD exit = 0;
      GetExitCodeProcess(pi.hProcess, &exit);
      code = static_cast<long>(exit);
      break;
    }
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// A top-level window of the test that counts the instance message.
struct Listener {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == InstanceMessageNumber()) ++Count();
    return DefWindowProcW(window, message, w, l);
  }
  static int &Count() {
    static int count = 0;
    return count;
  }
  Listener() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"InstanceListener";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"InstanceListener", u"listener", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    Count() = 0;
  }
  ~Listener() { DestroyWindow(window); }
  HWND window;
};

int CountTopLevel(const std::u16string &caption) {
  int found = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    WCHAR text[64] = {};
    GetWindowTextW(w, text, 64);
    if (caption == text) ++found;
  }
  return found;
}

TEST(Instance, ASecondPlainStartAsksTheRunningOneAndEnds) {
  Listener listener;
  // The test holds the running instance's mutex, as the first start of the program would.
  std::u16string name = InstanceMutexName(Wide(Program()).c_str());
  HANDLE running = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(RunProgram(Program(), "demo.qvproject"), 255);  // -1
  for (int i = 0; i < 100 && Listener::Count() == 0; ++i) {
    qvtest::ui::Pump();
    Sleep(10);
  }
  qvtest::ui::Pump();
  EXPECT_EQ(Listener::Count(), 1);
  EXPECT_EQ(CountTopLevel(u"Quorvix"), 0);  // nothing of it stayed in this process
  // A further instance on request runs; registering the file types ends it with 0.
  EXPECT_EQ(RunProgram(Program(), "-newinstance -register"), 0);
  CloseHandle(running);
}

TEST(Instance, TheInstanceMessageRestoresAMinimisedFrameAndBringsItForward) {
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  auto *core = new FakeCore;
  {
    CFrame frame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    Listener other;
    ShowWindow(other.window, SW_SHOW);
    ShowWindow(frame.GetHwnd(), SW_MINIMIZE);
    SetForegroundWindow(other.window);
    qvtest::ui::Pump();
    ASSERT_TRUE(IsIconic(frame.GetHwnd()));
    SendMessageW(frame.GetHwnd(), InstanceMessageNumber(), 0, 0);
    qvtest::ui::Pump();
    EXPECT_FALSE(IsIconic(frame.GetHwnd()));
    EXPECT_EQ(GetForegroundWindow(), frame.GetHwnd());
  }
  core->Release();
}

TEST(Instance, AStateQueryFromAnotherProcessIsNotAnswered) {
  // Its record would be an address in the other process: taking it would read (or write)
  // whatever lies there in this one.
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  auto *core = new FakeCore;
  {
    CFrame frame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    qvtest::ui::Pump();
    std::string helper = std::string(QV_BIN_DIR) + "/../tests/front_broadcast";
    EXPECT_EQ(RunProgram(helper, "CmdUI 1201 0x12345678"), 0);
    for (int i = 0; i < 20; ++i) {
      qvtest::ui::Pump();
      Sleep(10);
    }
    // The frame's own state passes probe the core's report states; the other process's
    // query never arrives.
    EXPECT_EQ(std::count(core->states.begin(), core->states.end(), 1201u), 0);
    EXPECT_TRUE(IsWindow(frame.GetHwnd()));
  }
  core->Release();
}

}  // namespace
