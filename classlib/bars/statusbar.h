// CStatusBar: a one-line bar of named pages with flashed and scrolling messages, line
// boxes, page graphs, a page menu, a size grip and dragging; CSTBpriv is its window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "windows/wnd.h"

// Sent with WM_NOTIFY to the parent: codes -3 (double click) and -400 (right click).
struct STATUS_NOTIFY {
  NMHDR header;
  int part;
  int line;
};
constexpr int STATUS_RCLICK = -400;

typedef BOOL (*PFN_MESSAGEBEEP)(UINT);

// A page's graph: values drawn as bars at the right of the text area, the range they are
// scaled to (widened by values outside it) and whether the page shows it.
struct STATUS_GRAPH {
  std::vector<int32_t> values;
  bool shown = false;
  int minimum = 0, maximum = 1;
};
typedef DWORD (*PFN_TICKS)();
// A flashed message (kinds 1 to 5) with this flag stands in front of the page's text instead
// of covering it: the page's line boxes stay in view, and follow the page while it shows.
constexpr DWORD STATUS_BESIDE_PAGE = 0x100;

class CSTBpriv : public bWnd {
 public:
  typedef std::vector<std::u16string> StringArray;
  enum Part { kNothing = 0, kPageButton, kGrip, kPageName, kIcon, kText, kLineBox };
  static constexpr UINT kRepaintTimer = 100, kFlashTimer = 101, kScrollTimer = 102;
  // The highest item (line) number of a row text: a row never grows beyond 64 items.
  static constexpr int kLastItem = 63;

  CSTBpriv();
  ~CSTBpriv() override;
  const MessageMap *GetMessageMap() override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;

  void MeasureFont();
  void MeasureNames();
  RECT TextArea() const;
  void SelectPage(int index);
  void ShowText(const WCHAR *text);
  void UpdateMarquee();
  void ScrollTick();
  void FlashStep(bool restore);
  void EndFlash();
  // What the flash shows with the message on (or off): the message alone, or in front of
  // the page's text.
  std::u16string FlashText(bool on) const;
  int SetText(int index, const WCHAR *text, int kind, DWORD flags);
  int SetLine(int index, int line, const WCHAR *text, int kind, DWORD flags);
  int HitTest(POINT point, int *line) const;
  HMENU BuildPageMenu() const;
  void UpdateGrip();
  std::vector<std::u16string> Lines() const;
  bool IsPage(int index) const { return index >= 0 && index < int(names.size()); }
  HICON IconOf(DWORD flags) const;
  void SetIcon(HICON icon);
  void Notify(int code, int part, int line);
  // The graph the page shows, null when none.
  const STATUS_GRAPH *ShownGraph(int index) const;
  // Width the current page's graph takes from the right of the text area (0 without one).
  int GraphCut() const;
  void DrawGraph(HDC dc, const RECT &area);
  // While the left button is held: the text follows horizontal moves, the top-level window
  // takes the vertical ones as height.
  void TrackDrag(POINT press);
  // Takes a font the bar owns from now on; repaints when the window exists.
  void TakeOwnedFont(HFONT given);
  // Off: no scrolling by itself, the text stays at offset 0 and can be dragged.
  void SetAutoScroll(bool on);

  void OnCreate(WPARAM *wParam, LPARAM *lParam);
  void OnDestroy(WPARAM *wParam, LPARAM *lParam);
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnNcHitTest(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonDown(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonUp(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonDblClk(WPARAM *wParam, LPARAM *lParam);
  void OnRButtonUp(WPARAM *wParam, LPARAM *lParam);
  void OnMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnSetFont(WPARAM *wParam, LPARAM *lParam);

  IDrawFrame *drawFrame = nullptr;
  int barHeight = 32, clientHeight = 0, textHeight = 20;
  HWND parent = nullptr;
  int mainPage = 0;
  StringArray names, texts;
  std::vector<DWORD> pageFlags, lineMode;
  int currentPage = 0;
  RECT margins{4, 4, 4, 4}, insets{4, 4, 4, 4};
  RECT grip{}, pageButton{}, layout{};
  std::vector<int> nameWidths;
  HFONT font = nullptr;
  COLORREF light, dark, textColor;
  UINT repaintTimer = 0, flashTimer = 0, scrollTimer = 0;
  std::vector<STATUS_GRAPH> graphs;  // by page index
  int scrollOffset = 0, textWidth = -1, scrollStep = 0;
  std::u16string shown;
  std::u16string message;
  // The message stands in front of the page's text (STATUS_BESIDE_PAGE).
  bool besidePage = false;
  HICON icon = nullptr, messageIcon = nullptr;
  int kind = 0;
  DWORD endTick = 0;
  int flashCounter = 0;
  DWORD clickDeadline = 0;
  DWORD state = 0;  // 1 automatic scrolling off, 2 grip shown, 4 font owned
  PFN_MESSAGEBEEP beep;
  // The tick count the message end is measured in (GetTickCount).
  PFN_TICKS ticks;
  // The duration a flashed message stays, asked of the owning status bar.
  UINT flashDuration = 6000;

 private:
  void Beep(DWORD flags);
  int PageNameWidth(int index) const { return index >= 0 && index < int(nameWidths.size()) ? nameWidths[size_t(index)] : 10; }
  void RepaintRight();
  void FitOffset();
  static MessageMap map_;
  static MessageMapEntry entries_[13];
};

class CStatusBar {
 public:
  explicit CStatusBar(const WCHAR *pageName = nullptr);
  virtual ~CStatusBar();
  CStatusBar(const CStatusBar &) = delete;
  CStatusBar &operator=(const CStatusBar &) = delete;

  // How long a flashed message stays, in milliseconds.
  virtual UINT GetMessageDuration() { return 6000; }
  UINT GetFlashDuration() { return GetMessageDuration(); }

  bool Create(IUnknown *host, HWND parent, const WCHAR *mainPageName);
  int AddPage(int position, const WCHAR *name);
  int RemovePage(const WCHAR *name);
  int SelectPage(int index);
  int SetText(int index, const WCHAR *text, int kind, DWORD flags);
  int SetLine(int index, int line, const WCHAR *text, int kind, DWORD flags);
  // Item `item` (0 to 63) of the page's row text, missing items added empty; 0 for an
  // unknown page or an item number out of that range.
  int SetTextItem(int index, int item, const WCHAR *text, int kind, DWORD flags);
  // Renames the page, or appends one when the index is past the end; the index used, -1
  // for a negative one.
  int SetPageName(int index, const WCHAR *name);
  void SetAutoScroll(bool on) { window->SetAutoScroll(on); }
  void SetColors(COLORREF top, COLORREF bottom);
  void SetTextColor(COLORREF colour);
  // The bar deletes an owned font when it takes another one or goes.
  void SetFont(HFONT font, bool owned);
  HWND GetWindow() const { return GetHwnd(); }
  HWND GetHwnd() const { return window ? window->GetHwnd() : nullptr; }
  CSTBpriv *Window() const { return window; }

 private:
  void Relayout();
  CSTBpriv *window;
};
