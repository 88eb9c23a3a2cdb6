// Edit controls with a grey hint at their right end: CEdHint paints the hint its subclass
// names after the edit's own painting; CEdMinuten names the unit of a number of minutes.
#pragma once
#include <string>
#include "windows/wnd.h"

class CEdHint : public bWnd {
 public:
  CEdHint();
  // The edit gets its own procedure back and lives on.
  ~CEdHint() override;

  // Subclasses an edit made elsewhere; nothing for a non-window, a window the library
  // already subclasses, or while this object holds a window.
  void Attach(HWND edit);
  // The hint for the edit's current text; empty for none.
  virtual std::u16string HintText() = 0;

  void DefaultProcessing() override;
  void OnPaint(WPARAM *wParam, LPARAM *lParam);

 private:
  WNDPROC previous = nullptr;
  LONG_PTR previousData = 0;
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

// A number of minutes: "(never)" for 0 or no number, the unit word otherwise.
class CEdMinuten final : public CEdHint {
 public:
  std::u16string HintText() override;
};
