// The checks toolbar's plate: a rounded, shaded plate behind the toolbar band, drawn once at
// three times the size and scaled down with smoothing; and the band's fixed track size.
#pragma once
#include <win32/win32.h>
#include "image/dib.h"

// The plate drawing into rectangle `plate` at scale numerator / denominator.
void DrawChecksPlate(HDC dc, const RECT &plate, int numerator, int denominator);
// The checks toolbar's background over `area` within `clip`: solid in `bottom` when both
// colours are equal, else a vertical gradient from `top` to `bottom`.
void FillChecksBackground(HDC dc, const RECT &area, const RECT &clip, COLORREF top, COLORREF bottom);
// The rectangle the plate takes in an area of (content + margins): the area inset by half of
// each margin, times `scale`.
RECT ChecksPlateRect(SIZE content, const RECT &margins, int scale);
// The pre-drawn plate for a band content size: false (the plate empty) when it cannot be made.
bool MakeChecksPlate(CDib &plate, SIZE content, const RECT &margins, COLORREF top, COLORREF bottom);
// The fixed track size of the checks toolbar: the band's content plus the border-and-margin
// sizes on each side.
SIZE ChecksTrackSize(SIZE content, const RECT &borderAndMargin);

#include "bars/toolbar.h"

class vEx;

// What answers the checks toolbar's commands and command states for it.
struct IChecksTarget : IUnknown {
  virtual HRESULT OnCommand(UINT id, WPARAM wParam, LPARAM lParam) = 0;
  virtual HRESULT OnCommandState(UINT id, vEx *state) = 0;
};

// CToolBarEx: the checks toolbar, a toolbar band on its rounded plate; its commands and
// command states go to the command target (without one every item is disabled).
class CToolBarEx : public CToolBar {
 public:
  CToolBarEx();
  ~CToolBarEx() override;
  const MessageMap *GetMessageMap() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  // The state pass over the band's own window: the toolbar answers its queries itself.
  void UpdateCmdUI(DWORD direction) override;
  void Relayout() override;

  void SetColors(COLORREF top, COLORREF bottom);
  // Held (a reference) until replaced or the toolbar goes.
  void SetCommandTarget(IChecksTarget *target);
  IChecksTarget *CommandTarget() const { return target; }

  // The band's content: its total width by its row height.
  SIZE ContentSize() const { return SIZE{LONG(totalWidth), LONG(bandHeight) + 8}; }
  // The window's non-client border on each side plus the band's margins.
  RECT BorderAndMargins() const;
  const CDib &Plate() const { return plate; }

  void OnCreate(WPARAM *wParam, LPARAM *lParam);
  void OnMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void OnStateQuery(WPARAM *wParam, LPARAM *lParam);

  RECT plateMargins{24, 10, 24, 10};
  COLORREF top, bottom;

 private:
  void DrawPlate();
  IChecksTarget *target = nullptr;
  CDib plate;
  static MessageMap map_;
  static MessageMapEntry entries_[4];
};
