// The minutes edit: "(never)" for 0 or no number, the unit word otherwise.
#include "hintedit.h"
#include <iterator>
#include <win32/user.h>
#include "coretexts.h"
#include "objects/strings.h"

std::u16string CEdMinuten::HintText() {
  WCHAR text[33] = {};
  if (hwnd) GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return CoreTexts().GetString(WcsToInt(text) == 0 ? IDS_HINT_NEVER : IDS_HINT_MINUTES);
}
