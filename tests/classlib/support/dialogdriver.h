// An owner window for tests of code that runs a common dialog: while the dialog waits,
// each WM_ENTERIDLE of the owner runs the next queued step on the dialog.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <win32/win32.h>

namespace qvtest {

class DialogDriver {
 public:
  using Step = std::function<void(HWND dialog)>;

  DialogDriver();
  ~DialogDriver();
  DialogDriver(const DialogDriver &) = delete;
  DialogDriver &operator=(const DialogDriver &) = delete;

  HWND Owner() const { return owner; }
  // Steps run in order, one per idle turn of the dialog; a turn without a step left does
  // nothing, so a headless run then cancels the dialog.
  void Then(Step step) { steps.push_back(std::move(step)); }
  size_t StepsRun() const { return next; }

  // Helpers for steps: a control's text, the entries of a combo box, typing into the
  // file-name field and clicking a list entry (with Ctrl held when `extend`).
  static std::u16string Text(HWND dialog, int id);
  static std::vector<std::u16string> ComboEntries(HWND dialog, int id);
  static void TypeName(HWND dialog, const std::u16string &text);
  static void ClickEntry(HWND dialog, int listId, const std::u16string &text, bool extend);

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);

  HWND owner = nullptr;
  std::vector<Step> steps;
  size_t next = 0;
};

}  // namespace qvtest
