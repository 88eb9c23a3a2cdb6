// CDialogCenterer: while the word processor's modal dialog opens, a thread of its own looks
// for the first new visible captioned pop-up window and centres it over the owner window.
#pragma once
#include <vector>
#include <win32/win32.h>

class CDialogCenterer {
 public:
  CDialogCenterer() = default;
  CDialogCenterer(const CDialogCenterer &) = delete;
  CDialogCenterer &operator=(const CDialogCenterer &) = delete;
  ~CDialogCenterer() { Stop(); }

  // Shows the wait cursor, records the pop-ups present now and starts the thread.
  void Start(HWND owner);
  // Ends the thread (joined) and restores the cursor.
  void Stop();
  bool Running() const { return thread != nullptr; }

  // Visible captioned pop-ups that are not child windows, in enumeration order.
  static std::vector<HWND> CandidateWindows();

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Run();

  HWND owner = nullptr;
  std::vector<HWND> before;
  HANDLE stop = nullptr;
  HANDLE thread = nullptr;
  HCURSOR savedCursor = nullptr;
  bool cursorSaved = false;
};
