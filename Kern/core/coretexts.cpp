// The core's one interface-text object.
#include "coretexts.h"
#include "objects/arr.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/dlgtemplate.h"

bMultiLangModule &CoreTexts() {
  // Constructed on the first call, so initialisers of other static objects can already use it.
  static bMultiLangModule texts;
  return texts;
}

int DoCoreDialogModal(bDlg &dialog, const bColoredDialog &colors, UINT templateId, HWND owner) {
  DWORD size = 0;
  const void *resource = CoreTexts().LoadDialogTemplate(templateId, &size);
  if (!resource) return 0;
  // Lives at function scope so its buffer lasts until the modal call below has returned.
  tArr<BYTE> copy;
  const DLGTEMPLATE *adjusted = ApplyHostFontToTemplate(&colors, resource, size, copy);
  return adjusted ? dialog.DoModalIndirect(adjusted, owner) : 0;
}
