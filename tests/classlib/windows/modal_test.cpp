// The library's modal loop: how a modal dialog ends (also when a loop inside a handler took
// its end message), modeless closing, refusals, and a failing message fetch or a thread-wide
// quit during the loop.
#include <functional>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/dlg.h"
#include "windows/support.h"
#include "windows/windows_rc.h"

namespace {

constexpr UINT kStep = WM_USER + 20;

// The dialog resource that every dialog in these tests is built from, the platform's own inner
// dialog included.
const DLGTEMPLATE *ProbeTemplate() { return static_cast<const DLGTEMPLATE *>(wintest::TestTemplate(IDD_PROBE)); }

// A dialog that runs one step when it is initialised and one per kStep message.
class CModalProbe : public bDlg {
 public:
  // The constructor of a derived class links its own map after this one. Both stay in effect: a
  // COkBound still receives kStep through the entry below.
  CModalProbe() { LinkMessageMap(map_, entries_); }
  void OnInitDialog() override {
    // The base class finishes its initialisation before the test's step runs, so a step may
    // already use the window, post to it or end the dialog.
    bDlg::OnInitDialog();
    if (onInit) onInit(*this);
  }
  void Step(WPARAM *, LPARAM *) {
    // A test that sets no step leaves the function empty, and calling an empty std::function would
    // throw.
    if (onStep) onStep(*this);
  }

  std::function<void(CModalProbe &)> onInit, onStep;
  // Counted only by COkBound; it tells that the bound handler ran and how often.
  int okSeen = 0;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

MessageMap CModalProbe::map_{};
MessageMapEntry CModalProbe::entries_[1] = {MapEntry(kStep, &CModalProbe::Step)};

// A dialog whose map binds IDOK.
class COkBound : public CModalProbe {
 public:
  COkBound() { LinkMessageMap(map_, entries_); }
  void BoundOk(WPARAM *, LPARAM *) { ++okSeen; }

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

MessageMap COkBound::map_{};
// The key combines the command id with WM_COMMAND, so this entry takes IDOK alone and other
// commands are handled as in the base class.
MessageMapEntry COkBound::entries_[1] = {MapEntry(MessageKey(IDOK, WM_COMMAND), &COkBound::BoundOk)};

HWND MakeOwner() {
  return CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST(ModalLoop, OkWithoutHandlerEndsWithOne) {
  CModalProbe dialog;
  // Posted, not sent: the command waits in the queue until the modal loop fetches it, so the
  // ending happens inside the loop and not during creation.
  dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), WM_COMMAND, IDOK, 0); };
  HWND owner = MakeOwner();
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), owner), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
  // With the window handle and the flags cleared, nothing of the finished run is left in the
  // object.
  EXPECT_EQ(dialog.DialogFlags(), 0u);
  DestroyWindow(owner);
}

TEST(ModalLoop, OkWithHandlerStaysOpen) {
  COkBound dialog;
  dialog.onInit = [](CModalProbe &d) {
    // The order matters: OK is dispatched before kStep, so when the step runs, okSeen of 1 and a
    // living window show that the handler took OK without ending the dialog.
    PostMessageW(d.GetHwnd(), WM_COMMAND, IDOK, 0);
    PostMessageW(d.GetHwnd(), kStep, 0, 0);
  };
  dialog.onStep = [](CModalProbe &d) {
    EXPECT_EQ(d.okSeen, 1);
    EXPECT_TRUE(IsWindow(d.GetHwnd()));
    // 7 is neither IDOK nor IDCANCEL, so the result can only come from this call.
    d.EndModal(d.GetHwnd(), 7);
  };
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), nullptr), 7);
  EXPECT_EQ(dialog.okSeen, 1);
}

TEST(ModalLoop, EndModalWithZero) {
  CModalProbe dialog;
  dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), kStep, 0, 0); };
  // Zero is a proper result here, so the loop must notice the ending itself and can't wait for a
  // nonzero value.
  dialog.onStep = [](CModalProbe &d) { d.EndModal(d.GetHwnd(), 0); };
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), nullptr), 0);
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

TEST(ModalLoop, CloseEndsAModalDialogWithZero) {
  CModalProbe dialog;
  dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), WM_CLOSE, 0, 0); };
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), nullptr), 0);
}

TEST(ModalLoop, CloseLeavesAModelessDialogOpen) {
  CModalProbe dialog;
  ASSERT_TRUE(dialog.CreateIndirect(ProbeTemplate(), nullptr));
  // Sent directly, since a modeless dialog has no modal loop here to fetch a posted message.
  EXPECT_EQ(SendMessageW(dialog.GetHwnd(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(dialog.GetHwnd()));
  // Cancel of a modeless dialog is no ending either.
  SendMessageW(dialog.GetHwnd(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindow(dialog.GetHwnd()));
}

TEST(ModalLoop, SecondDoModalIndirectIsRefused) {
  CModalProbe dialog;
  // Starts at a value no refusal returns, so the later 0 proves that the inner call came back.
  int second = -1;
  dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), kStep, 0, 0); };
  dialog.onStep = [&second](CModalProbe &d) {
    // The object already has a running dialog. The refusal must leave that one untouched, which
    // the outer result IDCANCEL confirms.
    second = d.DoModalIndirect(ProbeTemplate(), nullptr);
    d.EndModal(d.GetHwnd(), IDCANCEL);
  };
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), nullptr), IDCANCEL);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(dialog.DoModalIndirect(nullptr, nullptr), 0);
}

TEST(ModalLoop, DialogDeletedWhileItRunsEndsTheLoop) {
  auto *dialog = new CModalProbe;
  dialog->onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), kStep, 0, 0); };
  dialog->onStep = [](CModalProbe &d) { delete &d; };
  HWND owner = MakeOwner();
  // No EndModal supplied a result, so 0 is expected, and the owner must be enabled again although
  // the dialog object is gone by then.
  EXPECT_EQ(dialog->DoModalIndirect(ProbeTemplate(), owner), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// ---- a fetch that fails, and quits ----

int g_fetches = 0;
// Has the signature of GetMessageW and returns its error value, -1. A loop that only tested for
// nonzero would take this for a message and go on; the counter shows that one failure is enough to
// stop.
BOOL FailingFetch(MSG *, HWND, UINT, UINT) {
  ++g_fetches;
  return -1;
}

TEST(ModalLoop, FailingFetchEndsTheLoopWithZero) {
  CModalProbe dialog;
  HWND made = nullptr;
  // Kept separately, because the handle has to be tested after the dialog has ended.
  dialog.onInit = [&made](CModalProbe &d) { made = d.GetHwnd(); };
  HWND owner = MakeOwner();
  g_fetches = 0;
  bDlg::SetModalMessageSource(&FailingFetch);
  int result = dialog.DoModalIndirect(ProbeTemplate(), owner);
  // The source is set for the class, not for one dialog, so it is reset before any check;
  // otherwise the loops of later tests would fail as well.
  bDlg::SetModalMessageSource(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_fetches, 1);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(dialog.DialogFlags(), 0u);
  DestroyWindow(owner);
}

TEST(ModalLoop, ThreadQuitKeepsTheDialogAndIsPostedAgain) {
  // The quit comes before the timer; the dialog is still open when the timer ends it.
  class CTimerEnd : public CModalProbe {
   public:
    void OnTimer(WPARAM *, LPARAM *) override {
      // The timer repeats until it is killed, so it is stopped before the dialog ends.
      KillTimer(hwnd, 1);
      EndModal(hwnd, IDCANCEL);
    }
  } ending;
  ending.onInit = [](CModalProbe &d) {
    // The thread's quit has no window, which separates it from a quit posted to the dialog. The
    // loop must hold it back, go on until the timer ends the dialog, and then post it again with
    // its exit code 5 for the loop outside.
    PostQuitMessage(5);
    SetTimer(d.GetHwnd(), 1, 1, nullptr);
  };
  EXPECT_EQ(ending.DoModalIndirect(ProbeTemplate(), nullptr), IDCANCEL);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST(ModalLoop, QuitForTheDialogEndsItWithZero) {
  CModalProbe dialog;
  // This quit carries the dialog's window. The 9 in wParam is not passed on as the result, and the
  // message must not reach an outer loop either.
  dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), WM_QUIT, 9, 0); };
  EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), nullptr), 0);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---- the end message taken by a message loop inside a handler ----

constexpr UINT kInnerStep = WM_USER + 21;

// Every message queued for the thread, dispatched (as a progress wait does).
void DrainQueue() {
  MSG msg{};
  // The limit of 100 messages keeps the drain from running forever if handlers go on posting.
  for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A platform modal dialog that ends itself after a few rounds of its own loop.
INT_PTR CALLBACK InnerProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessageW(window, kInnerStep, 0, 0);
    return TRUE;
  }
  if (message == kInnerStep) {
    // The count travels in wParam: 0, 1 and 2 each post the next value, and 3 ends the dialog.
    // These four rounds give its loop time to dispatch what was queued for the outer dialog.
    if (wParam < 3) PostMessageW(window, kInnerStep, wParam + 1, 0);
    else EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}
// The platform's loop fetches messages for all windows of the thread, so it can take the outer
// dialog's messages as well.
void InnerDialog() { DialogBoxIndirectParamW(nullptr, ProbeTemplate(), nullptr, &InnerProc, 0); }

// The loop has not ended within the time: a quit for the dialog ends it with 0.
HWND g_hanging = nullptr;
void CALLBACK EndHangingLoop(HWND, UINT, UINT_PTR id, DWORD) {
  // A thread timer repeats, so it is killed by the id it was called with before anything else.
  KillTimer(nullptr, id);
  // The 0 this leads to matches no expected result in the table, so a loop that hangs shows up as
  // a failed case and doesn't block the run.
  if (g_hanging && IsWindow(g_hanging)) PostMessageW(g_hanging, WM_QUIT, 0, 0);
}

TEST(ModalLoop, EndsWhenALoopInsideAHandlerTookItsEndMessage) {
  const struct {
    const char *name;
    // Chooses whether the inner loop runs from OnInitDialog, before the modal loop has started, or
    // from a kStep handler called by that loop.
    bool duringCreation;
    void (*inner)();
    WPARAM command;
    int expected;
  } cases[] = {
      {"drain, Cancel", false, &DrainQueue, IDCANCEL, IDCANCEL},
      {"drain, OK", false, &DrainQueue, IDOK, IDOK},
      {"platform dialog, Cancel", false, &InnerDialog, IDCANCEL, IDCANCEL},
      {"drain during creation, Cancel", true, &DrainQueue, IDCANCEL, IDCANCEL},
  };
  for (const auto &c : cases) {
    CModalProbe dialog;
    // The ending command is queued first, so the inner loop dispatches it and the end message.
    auto endInside = [&c](CModalProbe &d) {
      PostMessageW(d.GetHwnd(), WM_COMMAND, c.command, 0);
      c.inner();
      // The flag has to be set already, since the end message is gone from the queue and the outer
      // loop has only this state left to see.
      EXPECT_TRUE(d.DialogFlags() & DLGF_ENDED) << c.name;
    };
    if (c.duringCreation) {
      dialog.onInit = endInside;
    } else {
      dialog.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), kStep, 0, 0); };
      dialog.onStep = endInside;
    }
    UINT_PTR watch = 0;
    // A copy of the step chosen above. The new onInit calls this copy; calling dialog.onInit
    // instead would make it call itself without end.
    auto start = dialog.onInit;
    dialog.onInit = [&watch, start](CModalProbe &d) {
      g_hanging = d.GetHwnd();
      // Without a window the system picks the timer's id, so it is stored for the KillTimer after
      // the dialog. The time allowed is 500 ms.
      watch = SetTimer(nullptr, 0, 500, &EndHangingLoop);
      start(d);
    };
    HWND owner = MakeOwner();
    EXPECT_EQ(dialog.DoModalIndirect(ProbeTemplate(), owner), c.expected) << c.name;
    KillTimer(nullptr, watch);
    g_hanging = nullptr;
    EXPECT_EQ(dialog.GetHwnd(), nullptr) << c.name;
    EXPECT_EQ(dialog.DialogFlags(), 0u) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner)) << c.name;
    DestroyWindow(owner);
    // The dialog runs again and ends as usual.
    CModalProbe again;
    again.onInit = [](CModalProbe &d) { PostMessageW(d.GetHwnd(), WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(again.DoModalIndirect(ProbeTemplate(), nullptr), IDOK) << c.name;
  }
}

TEST(Centring, DialogCentresOverItsOwner) {
  CModalProbe dialog;
  RECT seen{}, ownerRect{};
  dialog.onInit = [&seen](CModalProbe &d) {
    // Read during initialisation, so the dialog must be centred by then and not only when it is
    // shown.
    GetWindowRect(d.GetHwnd(), &seen);
    d.EndModal(d.GetHwnd(), 1);
  };
  HWND owner = MakeOwner();
  GetWindowRect(owner, &ownerRect);
  dialog.DoModalIndirect(ProbeTemplate(), owner);
  // One pixel of tolerance, because halving odd sums and sizes rounds.
  EXPECT_NEAR((seen.left + seen.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
  EXPECT_NEAR((seen.top + seen.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);
  DestroyWindow(owner);
}

TEST(Centring, KeptInsideTheWorkArea) {
  HWND window = CreateWindowExW(0, u"bWnd", u"w", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  // The centre of this window is at -75, -75. A 300 by 200 window centred there would start at
  // -225, -175, so it has to be moved to the work area's top left corner, with its size kept.
  HWND corner = CreateWindowExW(0, u"bWnd", u"c", WS_POPUP, -100, -100, 50, 50, nullptr, nullptr, nullptr, nullptr);
  CenterWindowOver(window, corner);
  RECT r{}, work{};
  GetWindowRect(window, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.right - r.left, 300);
  DestroyWindow(window);
  DestroyWindow(corner);
}

}  // namespace
