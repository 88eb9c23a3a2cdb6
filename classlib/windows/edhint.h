// CEdHint: an edit control made elsewhere, subclassed to paint a grey hint at its right end
// after its own painting; the derived class names the hint for the current text.
#pragma once
#include <string>
#include "windows/subclass.h"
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
  // Everything but the painting goes to the edit as it is: keys, timers and commands too,
  // which the window base would keep for its own handlers.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnPaint(WPARAM *wParam, LPARAM *lParam);

 private:
  CPreviousProc previous;
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
