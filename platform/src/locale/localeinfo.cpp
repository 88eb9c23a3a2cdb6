// GetLocaleInfoW and GetLocaleInfoEx over the built-in locale table.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <win32/error.h>
#include "locale/locale.h"
#include "nls/output.h"

namespace {
using qv::nls::Fail;
using qv::locale::Field;
using qv::locale::Record;

// LCTYPE -> field of the table; -1 when the value is computed here instead.
int FieldOf(LCTYPE type) {
  // Expanded from fields.inc, one entry per stored field. Answer casts the position found here to
  // Field, so the order must stay that of the Field enumeration.
  static const LCTYPE kTypes[] = {
#define QV_FIELD(field, lctype) lctype,
#include "locale/fields.inc"
#undef QV_FIELD
  };
  const auto *it = std::find(std::begin(kTypes), std::end(kTypes), type);
  return it == std::end(kTypes) ? -1 : static_cast<int>(it - kTypes);
}

std::u16string Hex(DWORD value, int digits) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out(static_cast<size_t>(digits), u'0');
  // Fills from the right, four bits a step: 0x0407 in four digits gives "0407". The letters are
  // lower case, which Answer relies on when it reads the text back as a number.
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 15];
  return out;
}

// Values that are not stored but follow from the record (the "localized" names are
// the English ones: the system's own language is English).
std::optional<std::u16string> Computed(const Record &r, LCTYPE type) {
  using namespace qv::locale;
  // Answer asks here before it searches the table, so a type handled below is never read from its
  // own table entry.
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return Hex(r.lcid, 4);
    case LOCALE_SLOCALIZEDDISPLAYNAME: return std::u16string(Text(r, kEnglishDisplayName));
    case LOCALE_SLOCALIZEDCOUNTRYNAME: return std::u16string(Text(r, kEnglishCountry));
    case LOCALE_SLOCALIZEDLANGUAGENAME: return std::u16string(Text(r, kEnglishLanguage));
    case LOCALE_IDEFAULTCOUNTRY: return std::u16string(Text(r, kCountryCode));
    case LOCALE_IDEFAULTEBCDICCODEPAGE: return u"500";
    case LOCALE_INEUTRAL: return u"0";
    case LOCALE_SSORTLOCALE: return std::u16string(Text(r, kName));
    case LOCALE_SSORTNAME: return u"Default";
    case LOCALE_SCONSOLEFALLBACKNAME:
      // A locale whose ANSI code page is 0 gets en-US as its console fallback; the others fall
      // back to themselves.
      return Number(r, kAnsiCodePage) ? std::u16string(Text(r, kName)) : std::u16string(u"en-US");
    // For 0x0407 this gives "0407:00000407".
    case LOCALE_SKEYBOARDSTOINSTALL: return Hex(r.lcid, 4) + u":" + Hex(r.lcid, 8);
    default: return std::nullopt;
  }
}

// True for the types GetLocaleInfo answers with a number under LOCALE_RETURN_NUMBER.
bool IsNumeric(LCTYPE type) {
  // A type absent from this list is refused under LOCALE_RETURN_NUMBER even if its text is all
  // digits, so a new numeric type has to be added here too.
  switch (type) {
    case LOCALE_ILANGUAGE: case LOCALE_ICOUNTRY: case LOCALE_IDEFAULTLANGUAGE: case LOCALE_IDEFAULTCOUNTRY:
    case LOCALE_IDEFAULTCODEPAGE: case LOCALE_IDEFAULTANSICODEPAGE: case LOCALE_IDEFAULTMACCODEPAGE:
    case LOCALE_IDEFAULTEBCDICCODEPAGE: case LOCALE_IMEASURE: case LOCALE_IDIGITS: case LOCALE_ILZERO:
    case LOCALE_INEGNUMBER: case LOCALE_IDIGITSUBSTITUTION: case LOCALE_ICURRDIGITS: case LOCALE_IINTLCURRDIGITS:
    case LOCALE_ICURRENCY: case LOCALE_INEGCURR: case LOCALE_IDATE: case LOCALE_ILDATE: case LOCALE_ITIME:
    case LOCALE_ITIMEMARKPOSN: case LOCALE_ICENTURY: case LOCALE_ITLZERO: case LOCALE_IDAYLZERO:
    case LOCALE_IMONLZERO: case LOCALE_ICALENDARTYPE: case LOCALE_IOPTIONALCALENDAR: case LOCALE_IFIRSTDAYOFWEEK:
    case LOCALE_IFIRSTWEEKOFYEAR: case LOCALE_IPOSSIGNPOSN: case LOCALE_INEGSIGNPOSN: case LOCALE_IPOSSYMPRECEDES:
    case LOCALE_IPOSSEPBYSPACE: case LOCALE_INEGSYMPRECEDES: case LOCALE_INEGSEPBYSPACE: case LOCALE_IPAPERSIZE:
    case LOCALE_IREADINGLAYOUT: case LOCALE_INEUTRAL: case LOCALE_INEGATIVEPERCENT: case LOCALE_IPOSITIVEPERCENT:
      return true;
    default:
      return false;
  }
}

bool IsMonthName(LCTYPE type) {
  // The full and abbreviated names of months 1 to 12 have consecutive LCTYPE values, so one range
  // covers them; the names of month 13 lie outside it.
  return (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12) || type == LOCALE_SMONTHNAME13 ||
         type == LOCALE_SABBREVMONTHNAME13;
}

// LOCALESIGNATURE: Unicode subset bits (left clear) and the code page bit of the ANSI code page.
int FontSignature(const Record &r, LPWSTR data, int data_len) {
  // LOCALESIGNATURE is eight DWORDs, 32 bytes or 16 WCHARs. Lengths are counted in WCHARs, and no
  // terminator is added.
  constexpr int kChars = 16;
  if (data_len == 0) return kChars;
  if (data_len < kChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
  static constexpr struct {
    int code_page, bit;
  } kBits[] = {{1252, 0}, {1250, 1}, {1251, 2}, {1253, 3}, {1254, 4}, {1255, 5}, {1256, 6}, {1257, 7},
               {1258, 8}, {874, 16}, {932, 17}, {936, 18}, {949, 19}, {950, 20}, {1361, 21}};
  DWORD words[8] = {};
  // Code page 1251 sets bit 2, the value 4, in words 4 and 6. A code page that is not in the list
  // leaves all eight words 0.
  const int ansi = qv::locale::Number(r, qv::locale::kAnsiCodePage);
  for (const auto &b : kBits)
    if (b.code_page == ansi) words[4] = words[6] = 1u << b.bit;  // lsCsbDefault, lsCsbSupported
  std::memcpy(data, words, sizeof(words));
  return kChars;
}

int Answer(const Record &r, LCTYPE type, LPWSTR data, int data_len) {
  const bool as_number = (type & LOCALE_RETURN_NUMBER) != 0;
  const bool genitive = (type & LOCALE_RETURN_GENITIVE_NAMES) != 0;
  // The modifier bits must go before any comparison, because the switches and the range test work
  // on plain types.
  LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER | LOCALE_RETURN_GENITIVE_NAMES);
  if (genitive && !IsMonthName(base)) return Fail(ERROR_INVALID_FLAGS);
  if (as_number && !IsNumeric(base)) return Fail(ERROR_INVALID_FLAGS);
  if (base == LOCALE_FONTSIGNATURE) return FontSignature(r, data, data_len);

  std::u16string text;
  if (auto computed = Computed(r, base)) {
    text = std::move(*computed);
  } else {
    // Genitive month names are looked up under the type with the flag, so the flag goes back on. A
    // month name without such an entry fails with ERROR_INVALID_FLAGS.
    const int field = FieldOf(genitive ? base | LOCALE_RETURN_GENITIVE_NAMES : base);
    if (field < 0) return Fail(ERROR_INVALID_FLAGS);
    text = qv::locale::Text(r, static_cast<Field>(field));
  }
  if (as_number) {
    constexpr int kChars = sizeof(DWORD) / sizeof(WCHAR);
    if (data_len == 0) return kChars;
    if (data_len < kChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Language identifiers are hexadecimal text: "0407" must become 1031, not 407.
    const int radix = base == LOCALE_ILANGUAGE || base == LOCALE_IDEFAULTLANGUAGE ? 16 : 10;
    DWORD value = 0;
    for (char16_t c : text) {
      const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
      if (digit < 0 || digit >= radix) break;
      value = value * radix + static_cast<DWORD>(digit);
    }
    // Copied as bytes because a WCHAR buffer need not be aligned for a DWORD.
    std::memcpy(data, &value, sizeof(value));
    return kChars;
  }
  // Counts the terminator. A length of 0 asks for this size, and a buffer that is too short is
  // left untouched.
  const int needed = static_cast<int>(text.size()) + 1;
  if (data_len == 0) return needed;
  if (data_len < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), data);
  data[text.size()] = 0;
  return needed;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int data_len) {
  // A null buffer is accepted only with length 0, the size query.
  if (data_len < 0 || (data_len && !data)) return Fail(ERROR_INVALID_PARAMETER);
  const Record *r = qv::locale::Find(locale);
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  try {
    return Answer(*r, type, data, data_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int GetLocaleInfoEx(LPCWSTR locale_name, LCTYPE type, LPWSTR data, int data_len) {
  // A neutral name is already resolved here, so "de" continues as 0x0407. 0 means the name is
  // unknown.
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return GetLocaleInfoW(lcid, type, data, data_len);
}
