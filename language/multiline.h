// The language module's multi-line row dialog: the row template over a dialog made from a
// numbered template, and CMultiline, which a page places over its client area and whose
// rows its owner adds itself.
#pragma once
#include "windows/dlgres.h"
#include "windows/multiline.h"

using bDlgMultiLineRes = bDlgMultiLine<bDlgRes, const int>;
extern template class bDlgMultiLine<bDlgRes, const int>;

class CMultiline : public bDlgMultiLineRes {
 public:
  CMultiline() : bDlgMultiLineRes(0) {}
  // bDlg's initialisation and the resize items bound to the client rectangle; the template
  // controls are neither measured nor hidden here.
  void OnInitDialog() override;
  // The resize items are emptied.
  void OnDestroy() override;
};
