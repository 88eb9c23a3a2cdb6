// A property page made from a module's interface texts: dialog, title, icon.
#include "windows/textspage.h"

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"

// Serves a property page's dialog, title and icon from a module's interface texts. Create obtains
// the template and its size from GetTemplate and fails when there is none; an icon id of 0 leaves
// icon requests to biPropertyPage.
biTextsPage::biTextsPage(const WCHAR *pageName, bMultiLangModule &texts, UINT dialog, UINT icon)
    : biPropertyPage(pageName), pageTexts(texts), dialog(dialog), icon(icon) {}

const DLGTEMPLATE *biTextsPage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = pageTexts.LoadDialogTemplate(dialog, &n);
  // A missing template reports size 0 along with the null pointer.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool biTextsPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int biTextsPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, Title(), capacity);
}

// Answers that there is no help file: an empty string and length 0.
int biTextsPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT biTextsPage::Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT sizes) {
  if (!icon) return biPropertyPage::Extract(file, index, large, small, sizes);
  return Guarded([&]() -> HRESULT {
    // The low word of sizes is the large icon's edge and the high word the small one's, so
    // MAKELONG(32, 16) loads 32 by 32 and 16 by 16.
    if (large) *large = pageTexts.LoadIconImage(icon, LOWORD(sizes), LOWORD(sizes), 0);
    if (small) *small = pageTexts.LoadIconImage(icon, HIWORD(sizes), HIWORD(sizes), 0);
    return S_OK;
  });
}
