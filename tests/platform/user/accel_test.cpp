// Accelerator tables: loaded from resources and created, copied, destroyed, and keys
// turned into WM_COMMAND with 1 in the high word.
#include <gtest/gtest.h>

#include "menu_ids.h"
#include "recorder.h"

using namespace usertest;

namespace {

// Pumps like an application's loop does: accelerators first.
std::vector<WPARAM> Commands(HWND w, HACCEL table) {
  // Drains the queue before the log is read. A message that TranslateAcceleratorW accepts must
  // skip the other two calls, or the same key would also reach the window as ordinary input.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (TranslateAcceleratorW(w, table, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::vector<WPARAM> out;
  for (const Seen &s : Log())
    if (s.hwnd == w && (s.message == WM_COMMAND || s.message == WM_SYSCOMMAND)) out.push_back(s.wParam);
  return out;
}

// One key press with its modifiers and the whole wParam it should give: the command id in the low
// word and 1 in the high word.
struct Stroke {
  const char *name;
  WORD key;
  bool shift, ctrl, alt;
  WPARAM want;  // 0: no command
};

TEST(Accelerators, ResourceTableTurnsKeysIntoCommands) {
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDA_MAIN));
  ASSERT_NE(table, nullptr);
  const Stroke strokes[] = {
      {"Ctrl+N", 'N', false, true, false, MAKEWPARAM(ID_FILE_NEW, 1)},
      {"N alone", 'N', false, false, false, 0},
      {"Ctrl+Shift+N", 'N', true, true, false, 0},  // virtual keys need their exact modifiers
      {"Shift+F5", VK_F5, true, false, false, MAKEWPARAM(ID_EDIT_COPY, 1)},
      {"Ctrl+Z as a character", 'Z', false, true, false, MAKEWPARAM(ID_EDIT_UNDO, 1)},
      {"Alt+x as a character", 'X', false, false, true, MAKEWPARAM(ID_FILE_EXIT, 1)},
  };
  for (const Stroke &s : strokes) {
    // Each stroke gets its own window, and the log is cleared after the first pump, so messages
    // from creating and showing the window cannot mix with those of the stroke.
    HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    qvtest::ui::Pump();
    Log().clear();
    qvtest::ui::Press(s.key, s.shift, s.ctrl, s.alt);
    std::vector<WPARAM> got = Commands(w, table);
    if (s.want)
      EXPECT_EQ(got, std::vector<WPARAM>{s.want}) << s.name;
    else
      EXPECT_TRUE(got.empty()) << s.name;
    DestroyWindow(w);
  }
  // The first call ends the handle's life, so the second must fail and set the last error.
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
}

TEST(Accelerators, CreatedTableCopiesAndMenuStates) {
  // The three entries cover an enabled menu item, a grayed one and a system command. FNOINVERT is
  // there to show that the flag byte comes back whole from the copy.
  ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN}, {FVIRTKEY | FALT | FNOINVERT, VK_F2, ID_EDIT_UNDO},
                     {FVIRTKEY | FALT, VK_F4, SC_CLOSE}};
  HACCEL table = CreateAcceleratorTableW(entries, 3);
  ASSERT_NE(table, nullptr);
  // A null buffer with count 0 asks for the number of entries. With a buffer, the count caps the
  // copy, so 2 of the 3 entries arrive.
  EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 3);
  ACCEL copy[2] = {};
  EXPECT_EQ(CopyAcceleratorTableW(table, copy, 2), 2);
  EXPECT_EQ(copy[1].key, VK_F2);
  EXPECT_EQ(copy[1].cmd, ID_EDIT_UNDO);
  EXPECT_EQ(copy[1].fVirt, FVIRTKEY | FALT | FNOINVERT);
  // A table without entries is refused.
  EXPECT_EQ(CreateAcceleratorTableW(entries, 0), nullptr);

  // A menu's command is announced as if the menu opened; a grayed item's is swallowed; a
  // system menu command goes as WM_SYSCOMMAND.
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetMenu(w, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN)));
  qvtest::ui::Pump();
  Log().clear();
  qvtest::ui::Press('O', false, true, false);
  qvtest::ui::Press(VK_F2, false, false, true);
  // Both keys are queued before the pump. Ctrl+O gives the first three messages below, and Alt+F2
  // only the last two, because its item is grayed and no WM_COMMAND follows.
  EXPECT_EQ(Commands(w, table), std::vector<WPARAM>{MAKEWPARAM(ID_FILE_OPEN, 1)});
  EXPECT_EQ(Messages({WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}, w),
            (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND, WM_INITMENU, WM_INITMENUPOPUP}));
  Log().clear();
  // This message is built by hand and never queued. Alt is pressed and pumped first because the
  // FALT entry is matched against the key state, not against the message alone.
  MSG alt4{w, WM_SYSKEYDOWN, VK_F4, 0, 0, {}};
  qvtest::ui::KeyDown(VK_MENU);
  qvtest::ui::Pump();
  EXPECT_TRUE(TranslateAcceleratorW(w, table, &alt4));
  qvtest::ui::KeyUp(VK_MENU);
  qvtest::ui::Pump();
  EXPECT_FALSE(IsWindow(w));  // SC_CLOSE closed it
  MSG none{};
  // Without a window there is nowhere to send a command, so the call reports that nothing was
  // translated.
  EXPECT_FALSE(TranslateAcceleratorW(nullptr, table, &none));
  DestroyAcceleratorTable(table);
}

}  // namespace
