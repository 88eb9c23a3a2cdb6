// CMenuBar: a child window that shows the top level of a menu as a row of items, drops the
// submenus down as system popup menus, tracks the mouse across items while a popup is open
// and builds keyboard accelerators for its mnemonics and for navigation.
#pragma once
#include "objects/arr.h"
#include "windows/wnd.h"

// Commands of the bar's own accelerator tables.
constexpr UINT MENUBAR_CMD_ACTIVATE = 100;  // Alt or F10: select the first item
constexpr UINT MENUBAR_CMD_PREVIOUS = 101;
constexpr UINT MENUBAR_CMD_NEXT = 102;
constexpr UINT MENUBAR_CMD_OPEN = 103;      // Down or Return
constexpr UINT MENUBAR_CMD_ESCAPE = 104;
constexpr UINT MENUBAR_CMD_ITEM = 110;      // + item position: Alt with the item's mnemonic

// Posted to the bar: open the item whose position is in wParam.
constexpr UINT WM_QV_MENUBAR_OPEN = 0x8003;
// The hot-tracking timer and its period.
constexpr UINT_PTR MENUBAR_TIMER = 100;
constexpr UINT MENUBAR_TIMER_PERIOD = 20;

// State bits.
constexpr DWORD MBS_OWNFONT = 0x1;
constexpr DWORD MBS_MENUMODE = 0x2;  // an item was opened: moving the selection opens the next
constexpr DWORD MBS_TRACKING = 0x4;  // a popup is being tracked
constexpr DWORD MBS_NT4 = 0x8;       // a popup closed by force is also destroyed

class CMenuBar : public bWnd {
 public:
  CMenuBar();
  ~CMenuBar() override;

  const MessageMap *GetMessageMap() override { return &map_; }

  // ---- virtual operations after bWnd's ----
  // Draws over the background (nothing here).
  virtual void PaintBackgroundExtra(HDC dc, const RECT *client, const RECT *clipBox);
  // WM_INITMENUPOPUP to the parent, hooks installed; 0 cancels the popup.
  virtual int OnMenuOpened(HMENU submenu, int item);
  virtual void OnMenuClosed(HMENU submenu, int item);

  // ---- the owner's operations ----
  // The bar as a visible child named "Menu" at `rect`, showing `menu` (its own when null).
  HWND Create(HWND parent, const RECT *rect, HMENU menu);
  using bWnd::Create;
  // The bar owns the menu from now on; another menu than the shown one is destroyed. 1.
  int SetMenu(HMENU menu);
  // The previous font is deleted when the bar owned it; the measured "X" is measured again.
  void SetFont(HFONT font, bool owned);
  // Measures the items, rebuilds the idle and active accelerator tables and repaints;
  // without a font no table is built.
  void Recalc();
  // True when the active table turned the message into a command for the bar.
  bool TranslateAccelerator(MSG *msg);

  // Selects the item (-1: none), closing the one selected before; opens it when `open`.
  void SelectItem(int position, const RECT *rect, bool open);
  void OpenItem(int position, const RECT *rect);
  void CloseItem(int position);
  void HotTrack(int position, const RECT *rect);
  // The item at a client point with its rectangle; -1 when none.
  int HitTest(POINT point, RECT *rect);
  // The item's client rectangle; false past the last item.
  bool GetItemRect(int position, RECT *rect);
  int NextSelectable(int from) const;
  int PreviousSelectable(int from) const;

  HMENU Menu() const { return hmenu; }
  // The current table: the idle (mnemonic) one, or the active (navigation) one while the
  // bar has the focus.
  HACCEL ActiveAccelerators() const { return activeAccel; }
  HACCEL MnemonicAccelerators() const { return mnemonicAccel; }
  HACCEL NavigationAccelerators() const { return navigationAccel; }
  SIZE CharSize() const { return charSize; }
  HFONT Font() const { return font; }
  int HotItem() const { return hotItem; }
  int SelectedItem() const { return selectedItem; }
  DWORD State() const { return state; }
  UINT_PTR TimerId() const { return timerId; }
  HWND PopupWindow() const { return popupWindow; }
  int BarHeight() const { return barHeight; }
  int ItemsWidth() const { return itemsWidth; }

  // ---- colours (set by the owner; Layout repaints) ----
  DWORD etched = 1;
  COLORREF backTop, backBottom, textColour;
  COLORREF selectedBack, selectedText;
  COLORREF hotBack, hotText;

  // ---- handlers of the map ----
  void OnCreate(WPARAM *wParam, LPARAM *lParam);
  void OnEraseBackground(WPARAM *wParam, LPARAM *lParam);
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnSetFont(WPARAM *wParam, LPARAM *lParam);
  void OnSetFocus(WPARAM *wParam, LPARAM *lParam);
  void OnKillFocus(WPARAM *wParam, LPARAM *lParam);
  void OnMouseMove(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonDown(WPARAM *wParam, LPARAM *lParam);
  void OnHotTimer(WPARAM *wParam, LPARAM *lParam);
  void OnBarCommand(WPARAM *wParam, LPARAM *lParam);
  void OnActivate(WPARAM *wParam, LPARAM *lParam);
  void OnPrevious(WPARAM *wParam, LPARAM *lParam);
  void OnNext(WPARAM *wParam, LPARAM *lParam);
  void OnOpenSelected(WPARAM *wParam, LPARAM *lParam);
  void OnOpenPosted(WPARAM *wParam, LPARAM *lParam);

 protected:
  // One top-level item as the bar shows it.
  struct BarItem {
    UINT type = 0, state = 0, id = 0;
    HMENU submenu = nullptr;
    ULONG_PTR data = 0;
    tArr<WCHAR> text;       // ampersand removed
    int mnemonic = -1;      // position of the mnemonic in text; -1 none
    bool Selectable() const;
  };
  bool ReadItem(int position, BarItem *item) const;
  int ItemCount() const;
  // The part of the client area the items use.
  void ItemArea(RECT *area);
  // The parent's size for an owner-drawn item.
  SIZE MeasureOwnerDrawn(const BarItem &item);
  void StartTimer();
  void StopTimer();
  void InvalidateItem(const RECT *rect);
  void DestroyAccelerators();
  void PaintItems(HDC dc);

  HMENU hmenu = nullptr;
  HACCEL activeAccel = nullptr;
  HACCEL mnemonicAccel = nullptr;
  HACCEL navigationAccel = nullptr;
  HWND previousFocus = nullptr;
  HFONT font = nullptr;
  SIZE charSize{};
  int textTop = 0;
  int underlineOffset = 0;
  int barHeight = 0;
  int itemsWidth = 0;
  int hotItem = -1;
  int selectedItem = -1;
  RECT itemRect{};
  UINT_PTR timerId = 0;
  HMENU openSubmenu = nullptr;
  RECT openItemRect{};
  HWND popupWindow = nullptr;
  DWORD state = 0;
  tArr<int> widths;  // measured item widths, in item order

 private:
  static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RemoveHooks();
  void ForceClosePopup();

  static MessageMap map_;
  static MessageMapEntry entries_[20];
};

// Where a popup of `window` size must go so that it stays inside `work`, kept clear of the
// open bar item `item` (screen coordinates); false when it may stay.
bool KeepPopupInside(const RECT &window, const RECT &item, const RECT &work, RECT *moved);
