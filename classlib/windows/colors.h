// Dialog colours from the look: bColoredDialog answers the control-colour messages with
// the host's IDrawFrame (else a plain background colour), bColoredControls gives single
// controls their own text colour; QueryHostInterface finds services up a host chain.
#pragma once
#include "interfaces/drawframe.h"
#include "objects/arr.h"

// The host's IHostDepends service look-up first, then the object's own QueryInterface.
HRESULT QueryHostInterface(IUnknown *object, REFIID riid, void **ppv);

class bColoredDialog {
 public:
  bColoredDialog() = default;
  bColoredDialog(const bColoredDialog &) = delete;
  bColoredDialog &operator=(const bColoredDialog &) = delete;
  ~bColoredDialog() { Reset(); }

  // Deletes the brush and releases the draw frame.
  void Reset();
  void SetDrawFrame(IDrawFrame *frame);
  void QueryDrawFrame(IUnknown *host);
  IDrawFrame *DrawFrame() const { return drawFrame; }
  void SetBackgroundColor(COLORREF color) {
    Reset();
    background = color;
  }

  // The background brush (null: none) and, with a draw frame, the text colour.
  HBRUSH CtlColor(HDC dc, COLORREF *textColor);
  bool PrepareCtlColor(HDC dc, HBRUSH *brush);   // WM_CTLCOLORDLG
  bool StaticCtlColor(HDC dc, HBRUSH *brush);    // WM_CTLCOLORSTATIC
  bool PrintClient(HDC dc, LPARAM flags, LRESULT *result);  // WM_PRINTCLIENT
  // WM_CTLCOLORDLG (the brush, text colour set), WM_CTLCOLORSTATIC (the brush, text colour
  // left alone), WM_PRINTCLIENT (param: its print flags; paints the background); every
  // other message, WM_INITDIALOG among them, is not handled. True when a brush or painting
  // resulted, the result then in *result.
  bool OnCtlColor(UINT message, HDC dc, LPARAM param, LRESULT *result);
  // The four messages in one switch; true when handled, the result then in *result.
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

 private:
  IDrawFrame *drawFrame = nullptr;
  COLORREF background = CLR_INVALID;
  HBRUSH brush = nullptr;
};

struct _STYLED_CONTROL {
  UINT id;
  COLORREF textColor;  // 0: keep the default
};

class bColoredControls {
 public:
  // Index of the control's record; the count when there is none.
  UINT Find(UINT id) const;
  // Sets the control's own text colour; always false, so the caller goes on to the brush.
  bool CtlColor(HDC dc, HWND control, LRESULT *result) const;
  tArr<_STYLED_CONTROL> controls;
};
