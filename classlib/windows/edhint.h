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
  // which the window base would keep for its own handlers. Typing (WM_CHAR, WM_USER) and
  // the caret's blink timer (0x118) also repaint the control without erasing, so that the
  // hint follows every change of the text and caret.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  // Draws a non-empty hint (null: HintText()) grey, right-aligned and vertically centred on
  // one line in the client area, with the edit's font.
  void DrawHint(HDC dc, const WCHAR *text);

 private:
  CPreviousProc previous;
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
