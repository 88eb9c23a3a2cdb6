// CDrawFrameHelper: the part of a dialog that holds the look's frame-drawing object and
// answers the dialog's and its static controls' colour messages with it; with it, too, the
// dialog's template takes the look's dialog font.
#pragma once
#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "objects/arr.h"

class CDrawFrameHelper {
 public:
  CDrawFrameHelper() = default;
  CDrawFrameHelper(const CDrawFrameHelper &) = delete;
  CDrawFrameHelper &operator=(const CDrawFrameHelper &) = delete;
  ~CDrawFrameHelper() { SetDrawFrame(nullptr); }

  // Keeps the frame-drawing object (counted); null lets go of the held one.
  void SetDrawFrame(IDrawFrame *frame);
  IDrawFrame *DrawFrame() const { return drawFrame; }

  // WM_CTLCOLORDLG and WM_CTLCOLORSTATIC with a frame-drawing object: transparent text
  // background, the look's colour of COLOR_BTNTEXT as text colour and the look's dialog
  // brush in *result. False for other messages and without a frame-drawing object (the
  // dialog's default processing then decides).
  bool OnCtlColor(UINT message, HDC dc, LRESULT *result) const;

  // The template with the look's dialog font in `copy`; the template itself without a
  // frame-drawing object; null for a template that runs past its size.
  const DLGTEMPLATE *WithDialogFont(const void *dialogTemplate, DWORD size, tArr<BYTE> &copy) const;

 private:
  IDrawFrame *drawFrame = nullptr;
};
