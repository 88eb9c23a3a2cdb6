// What the list-view and header tests share: the notifications the parent saw, the parent's
// answers, and a report-view list with columns and items.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "recorder.h"

namespace lvtest {

// One WM_NOTIFY as the parent saw it, with the fields of its record copied out.
struct Note {
  UINT code = 0;
  int item = -1, sub = 0;
  UINT newState = 0, oldState = 0, changed = 0;
  std::u16string text;
  bool nullText = false;
  WORD key = 0;
  DWORD stage = 0;
  HWND from = nullptr;
};

std::vector<Note> &Notes();
// The parent's answer to a notification (after it is recorded); 0 when unset.
std::function<LRESULT(NMHDR *)> &Answer();
// The codes of the notes, leaving out custom drawing and focus notifications.
std::vector<UINT> Codes();

class ListTest : public usertest::ControlTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A report view at (10, 10) 300x200 with columns "Name" (100) and "Size" (80).
  HWND MakeList(DWORD style = LVS_REPORT, DWORD ex = 0);
  int Add(HWND list, const char16_t *text, LPARAM param = 0, const char16_t *sub = nullptr);
  std::u16string Text(HWND list, int item, int sub = 0);
  UINT State(HWND list, int item, UINT mask = 0xFFFF);
  // The items whose state has all of `mask`.
  std::vector<int> With(HWND list, UINT mask);
  // A point of the list in screen coordinates.
  POINT Screen(HWND list, POINT client);
  void ClickAt(HWND list, POINT client, bool ctrl = false, bool shift = false);
};

}  // namespace lvtest
