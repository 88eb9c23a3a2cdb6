// Language tags of locale numbers.
#include "langtag.h"

std::u16string LanguageTag(LCID lcid) {
  WCHAR language[16] = {}, country[16] = {};
  // The count of 16 includes the terminating null; either lookup failing drops the whole tag,
  // never leaving half, like "de-".
  if (!lcid || GetLocaleInfoW(lcid, LOCALE_SISO639LANGNAME, language, 16) <= 0 ||
      GetLocaleInfoW(lcid, LOCALE_SISO3166CTRYNAME, country, 16) <= 0)
    return u"";
  return std::u16string(language) + u"-" + country;
}
