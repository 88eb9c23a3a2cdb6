// What the core's own property pages share: the template by number and the title from the
// core's interface texts, and no help file.
#pragma once
#include <win32/win32.h>
#include "coretexts.h"
#include "windows/proppage.h"

// The page's dialog template from the core's texts (the interface language's, else the module's).
inline const DLGTEMPLATE *CorePageTemplate(UINT number, DWORD *size) {
  if (size) *size = 0;
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(number, size));
}

// Interface text `text` as the title, reported with that number; the characters copied.
inline int CorePageTitle(UINT text, WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = text;
  if (!buffer || capacity <= 0) return 0;
  lstrcpynW(buffer, CoreTexts().GetString(text), capacity);
  return lstrlenW(buffer);
}

inline int NoPageHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// The page's window from its own template.
inline bool CreateCorePage(biPropertyPage &page, HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = page.GetTemplate(&size);
  return dialogTemplate && page.CreateFromTemplate(dialogTemplate, size, parent);
}
