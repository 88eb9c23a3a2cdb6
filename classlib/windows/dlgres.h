// bDlgRes: a dialog made from a dialog template found by its resource number.
#pragma once
#include "windows/dlg.h"

class bDlgRes : public bDlg {
 public:
  explicit bDlgRes(int templateNumber) : templateNumber(templateNumber) {}

  // The template of the number in the module, or, without one, in the library's instance
  // and then in the program; null when none has it or the number is 0.
  const DLGTEMPLATE *FindTemplate(HMODULE module = nullptr) const;
  // Modal over the owner; 0 without a template (as DoModalIndirect answers).
  int DoModal(HWND owner, HMODULE module = nullptr);
  // Modeless in the parent from the numbered template; CreateFrom takes the template given
  // (the numbered one without it).
  bool Create(HWND parent, HMODULE module = nullptr);
  bool CreateFrom(HWND parent, const DLGTEMPLATE *given);
  int TemplateNumber() const { return templateNumber; }

 protected:
  int templateNumber;
};
