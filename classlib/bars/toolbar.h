// CToolBar: the toolbar band, one row of common-controls toolbars made from the program's
// toolbar resources or from a button list, some aligned left and some right.
#pragma once
#include <vector>
#include <win32/toolbar.h>
#include <win32/win32.h>
#include "objects/strpool.h"
#include "windows/cmdui.h"
#include "windows/wheelscroll.h"
#include "windows/wnd.h"

class bMultiLangModule;

class CToolBar : public bWnd, public wndEdged, public vUIwnd {
 public:
  // The style of every toolbar of the band: WS_CHILD, TBSTYLE_FLAT, TBSTYLE_TOOLTIPS,
  // CCS_NODIVIDER and CCS_NORESIZE, not visible.
  static constexpr DWORD kToolbarStyle = 0x40000944;
  enum : DWORD { kBuilding = 1, kFromStoredList = 2 };

  // The tips of resource buttons come from `texts` (the program's own texts without it).
  explicit CToolBar(bMultiLangModule *texts = nullptr);
  ~CToolBar() override;

  using bWnd::Create;
  // The band window; the stored button list or the recorded resource toolbars (firstId
  // first, at the left) are built into it. Whether the window was made.
  bool Create(HWND parent, UINT firstId);
  // 0 when the id is in the band already, else 1 (a missing resource leaves it out).
  int AddToolbar(UINT id, bool rightAligned);
  // Stores a copy of the buttons with their texts; the band owns the bitmap from now on.
  void SetButtons(const TBBUTTON *buttons, int count, HBITMAP bitmap, int imageCount);
  // One toolbar of the buttons in place of every other; 1.
  int CreateButtons(const TBBUTTON *buttons, int count, HBITMAP bitmap, int imageCount);
  int HasButtons() const { return storedCount > 0 ? 1 : 0; }
  void DestroyToolbars();

  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNotify(WPARAM *wParam, LPARAM *lParam) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  const MessageMap *GetMessageMap() override;
  using vUIwnd::UpdateCmdUI;
  // The command-state walk over the band's toolbars, answered by the parent.
  virtual void UpdateCmdUI(DWORD direction);
  virtual void Relayout();

  // The tip text of a toolbar button (its dwData and command id), pooled.
  const WCHAR *TipText(LPARAM data, int command);
  // Places the toolbars in a band of the given width.
  void Layout(int width);

  void OnEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnSettingChange(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonDown(WPARAM *wParam, LPARAM *lParam);

  std::vector<HWND> windows;  // display order: the first `count` the left group
  std::vector<UINT> ids;      // one per toolbar (0 for the button-list toolbar)
  int count = 0;
  UINT bandHeight = 4;
  UINT totalWidth = 0;
  tStrPool<WCHAR> pool;
  std::vector<const WCHAR *> texts;  // a button's dwData is its text's index here
  DWORD flags = 0;
  RECT margins{1, 1, 0, 0};
  std::vector<BYTE> stored;  // the stored button list: records, texts, 128 spare bytes
  int storedCount = 0;
  HBITMAP storedBitmap = nullptr;
  int storedImages = 0;
  COLORREF background = 0x858280;  // 0: a gradient
  bMultiLangModule *interfaceTexts;

 private:
  void Insert(HWND window, UINT id, bool rightAligned);
  static MessageMap map_;
  static MessageMapEntry entries_[6];
};
