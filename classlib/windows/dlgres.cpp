// bDlgRes: finding the numbered template and running or creating the dialog from it.
#include "windows/dlgres.h"

#include "lang/multilang.h"

// Finds a dialog template by resource number and passes it to bDlg, whose creation functions fail
// on a null template. Numbers outside 1 to 0xFFFF find nothing, since resource ordinals are 16
// bits wide.
const DLGTEMPLATE *bDlgRes::FindTemplate(HMODULE module) const {
  if (templateNumber <= 0 || templateNumber > 0xFFFF) return nullptr;
  UINT number = static_cast<UINT>(templateNumber);
  const HMODULE places[] = {module, module ? nullptr : Instance(),
                            module ? nullptr : GetModuleHandleW(nullptr)};
  // The first hit wins, so without a module Instance() takes precedence over the program.
  for (HMODULE place : places)
    if (const void *found = bMultiLangModule::FindDialogResource(number, place, nullptr))
      return static_cast<const DLGTEMPLATE *>(found);
  return nullptr;
}

int bDlgRes::DoModal(HWND owner, HMODULE module) { return DoModalIndirect(FindTemplate(module), owner); }

bool bDlgRes::Create(HWND parent, HMODULE module) { return CreateIndirect(FindTemplate(module), parent); }

bool bDlgRes::CreateFrom(HWND parent, const DLGTEMPLATE *given) {
  return CreateIndirect(given ? given : FindTemplate(nullptr), parent);
}
