// Locale table generator: writes the C++ table of every Windows locale identifier from
// ICU/CLDR data plus the Windows facts of platform/src/locale/facts.inc.
//   localegen OUTPUT.cpp
#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucurr.h>
#include <unicode/uclean.h>
#include <unicode/ulocdata.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "locale/table.h"
#include "patterns.h"

namespace localegen {
namespace {

using qv::locale::Field;
using qv::locale::kFieldCount;

struct Fact {
  uint32_t lcid;
  const char *name;
  const char *abbrev_language;
  const char *abbrev_country;
  int ansi, oem, mac, country_code;
  const char *icu;
  const char *english_language;
};

const Fact kFacts[] = {
#define QV_LOCALE(...) Fact{__VA_ARGS__},
#include "locale/facts.inc"
#undef QV_LOCALE
};

struct Override {
  uint32_t lcid;
  LCTYPE type;
  const char *text;
};

const Override kOverrides[] = {
#define QV_OVERRIDE(lcid, type, text) Override{lcid, type, text},
#include "locale/overrides.inc"
#undef QV_OVERRIDE
};

int FieldOf(LCTYPE type) {
  static const LCTYPE kTypes[] = {
#define QV_FIELD(field, lctype) lctype,
#include "locale/fields.inc"
#undef QV_FIELD
  };
  for (int i = 0; i < kFieldCount; ++i)
    if (kTypes[i] == type) return i;
  return -1;
}

std::u16string U16(const icu::UnicodeString &s) { return Clean(s); }
std::u16string U16(const char *utf8) { return U16(icu::UnicodeString::fromUTF8(utf8)); }
// A separator symbol as CLDR gives it (bidi marks dropped): group separators keep the
// narrow no-break space that Windows answers (French and others).
std::u16string Separator(const icu::UnicodeString &s) {
  std::u16string out;
  for (int32_t i = 0; i < s.length(); ++i)
    if (s.charAt(i) != 0x200E && s.charAt(i) != 0x200F && s.charAt(i) != 0x061C) out += s.charAt(i);
  return out;
}
std::u16string Num(int n) { return U16(std::to_string(n).c_str()); }

using Values = std::vector<std::u16string>;

// ICU answers with the code itself when it has no name for it.
std::u16string NameOr(const icu::UnicodeString &name, const char *code, const std::u16string &fallback) {
  return name.isEmpty() || name == icu::UnicodeString(code) ? fallback : U16(name);
}

void AddNames(const Fact &f, const icu::Locale &id, Values &v) {
  const icu::Locale en = icu::Locale::getEnglish();
  icu::UnicodeString s;
  const std::u16string english_language =
      *f.english_language ? U16(f.english_language) : NameOr(id.getDisplayLanguage(en, s), id.getLanguage(), U16(id.getLanguage()));
  const std::u16string english_country = NameOr(id.getDisplayCountry(en, s), id.getCountry(), U16(id.getCountry()));
  v[Field::kEnglishLanguage] = english_language;
  v[Field::kEnglishCountry] = english_country;
  v[Field::kNativeLanguage] = NameOr(id.getDisplayLanguage(id, s), id.getLanguage(), english_language);
  v[Field::kNativeCountry] = NameOr(id.getDisplayCountry(id, s), id.getCountry(), english_country);
  if (*f.english_language) {
    v[Field::kEnglishDisplayName] = english_language + u" (" + english_country + u")";
    v[Field::kNativeDisplayName] = v[Field::kEnglishDisplayName];
  } else {
    v[Field::kEnglishDisplayName] = U16(id.getDisplayName(en, s));
    v[Field::kNativeDisplayName] = U16(id.getDisplayName(id, s));
  }
  v[Field::kIso639] = U16(id.getLanguage());
  v[Field::kIso639Three] = U16(id.getISO3Language());
  v[Field::kIso3166] = U16(id.getCountry());
  v[Field::kIso3166Three] = *id.getISO3Country() ? U16(id.getISO3Country()) : U16(id.getCountry());
  v[Field::kAbbrevLanguage] = U16(f.abbrev_language);
  v[Field::kAbbrevCountry] = *f.abbrev_country ? U16(f.abbrev_country) : v[Field::kIso3166Three];
  for (char16_t &c : v[Field::kAbbrevCountry]) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
}

void AddIdentity(const Fact &f, const icu::Locale &id, const icu::Locale &data, Values &v) {
  v[Field::kName] = U16(f.name);
  v[Field::kCountryCode] = Num(f.country_code);
  v[Field::kAnsiCodePage] = Num(f.ansi);
  v[Field::kOemCodePage] = Num(f.oem);
  v[Field::kMacCodePage] = Num(f.mac);
  UErrorCode err = U_ZERO_ERROR;
  icu::Locale likely = id;
  likely.addLikelySubtags(err);
  v[Field::kScripts] = *likely.getScript() ? U16(likely.getScript()) + u";" : u"Latn;";
  std::u16string parent = U16(f.name);
  parent = parent.substr(0, parent.find(u'_'));
  const size_t dash = parent.rfind(u'-');
  parent = dash == std::u16string::npos ? u"" : parent.substr(0, dash);
  if (parent == u"zh") parent += u"-" + U16(likely.getScript());
  v[Field::kParent] = parent;
  v[Field::kReadingLayout] = data.isRightToLeft() ? u"1" : u"0";
  err = U_ZERO_ERROR;
  const UMeasurementSystem ms = ulocdata_getMeasurementSystem(data.getName(), &err);
  v[Field::kMeasure] = ms == UMS_US ? u"1" : u"0";
  int32_t height = 0, width = 0;
  err = U_ZERO_ERROR;
  ulocdata_getPaperSize(data.getName(), &height, &width, &err);
  v[Field::kPaperSize] = height == 279 ? u"1" : u"9";
}

icu::UnicodeString PatternOf(const icu::NumberFormat *format) {
  icu::UnicodeString pattern;
  if (const auto *decimal = dynamic_cast<const icu::DecimalFormat *>(format)) decimal->toPattern(pattern);
  return pattern;
}

std::u16string Sign(const icu::UnicodeString &s) {
  std::u16string out = U16(s);
  for (char16_t &c : out)
    if (c == 0x2212) c = u'-';
  return out;
}

std::u16string NativeDigits(const icu::Locale &data) {
  const std::string lang = data.getLanguage();
  if (lang == "zh" || lang == "ja" || lang == "ko") return u"0123456789";
  icu::Locale native = data;
  UErrorCode err = U_ZERO_ERROR;
  native.setKeywordValue("numbers", "native", err);
  std::unique_ptr<icu::NumberingSystem> ns(icu::NumberingSystem::createInstance(native, err));
  if (U_FAILURE(err) || !ns || ns->isAlgorithmic() || ns->getRadix() != 10) return u"0123456789";
  const std::u16string digits = U16(ns->getDescription());
  return digits.size() == 10 ? digits : u"0123456789";
}

void AddNumbers(const icu::Locale &native, Values &v) {
  // Windows formats numbers with ASCII digits and the separators that go with them.
  icu::Locale data = native;
  UErrorCode err = U_ZERO_ERROR;
  data.setKeywordValue("numbers", "latn", err);
  icu::DecimalFormatSymbols sym(data, err);
  using S = icu::DecimalFormatSymbols;
  v[Field::kDecimal] = U16(sym.getSymbol(S::kDecimalSeparatorSymbol));
  v[Field::kThousand] = Separator(sym.getSymbol(S::kGroupingSeparatorSymbol));
  v[Field::kPositiveSign] = u"";
  v[Field::kNegativeSign] = Sign(sym.getSymbol(S::kMinusSignSymbol));
  v[Field::kNaN] = U16(sym.getSymbol(S::kNaNSymbol));
  v[Field::kPositiveInfinity] = U16(sym.getSymbol(S::kInfinitySymbol));
  v[Field::kNegativeInfinity] = v[Field::kNegativeSign] + v[Field::kPositiveInfinity];
  v[Field::kPercent] = U16(sym.getSymbol(S::kPercentSymbol));
  v[Field::kPermille] = U16(sym.getSymbol(S::kPerMillSymbol));
  v[Field::kMonDecimal] = U16(sym.getSymbol(S::kMonetarySeparatorSymbol));
  v[Field::kMonThousand] = Separator(sym.getSymbol(S::kMonetaryGroupingSeparatorSymbol));
  v[Field::kNativeDigits] = NativeDigits(native);
  v[Field::kDigitSubstitution] = v[Field::kNativeDigits] == u"0123456789" ? u"1" : u"0";
  v[Field::kList] = v[Field::kDecimal] == u"," ? u";" : v[Field::kDecimal] == u"\u066B" ? u"\u061B" : u",";
  v[Field::kDigits] = u"2";
  v[Field::kLeadingZero] = u"1";

  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(data, err));
  const icu::UnicodeString number_pattern = PatternOf(number.get());
  v[Field::kGrouping] = Grouping(number_pattern);
  v[Field::kNegativeNumber] = Num(NegativeNumber(number_pattern));

  err = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> percent(icu::NumberFormat::createPercentInstance(data, err));
  const int positive_percent = PositivePercent(PatternOf(percent.get()));
  v[Field::kPositivePercent] = Num(positive_percent);
  v[Field::kNegativePercent] = Num(NegativePercent(positive_percent));

  err = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(data, err));
  const icu::UnicodeString currency_pattern = PatternOf(currency.get());
  const int positive = PositiveCurrency(currency_pattern);
  v[Field::kPositiveCurrency] = Num(positive);
  v[Field::kNegativeCurrency] = Num(NegativeCurrency(currency_pattern, positive));
  v[Field::kMonGrouping] = Grouping(currency_pattern);
  v[Field::kCurrency] = U16(sym.getSymbol(S::kCurrencySymbol));
  v[Field::kIntlSymbol] = U16(sym.getSymbol(S::kIntlCurrencySymbol));

  const std::u16string iso = v[Field::kIntlSymbol];
  err = U_ZERO_ERROR;
  const int digits = ucurr_getDefaultFractionDigits(iso.c_str(), &err);
  v[Field::kCurrencyDigits] = Num(U_SUCCESS(err) ? digits : 2);
  v[Field::kIntlCurrencyDigits] = v[Field::kCurrencyDigits];
  UBool is_choice = false;
  int32_t len = 0;
  err = U_ZERO_ERROR;
  const UChar *english = ucurr_getName(iso.c_str(), "en", UCURR_LONG_NAME, &is_choice, &len, &err);
  v[Field::kEnglishCurrencyName] = U_SUCCESS(err) ? U16(icu::UnicodeString(english, len)) : iso;
  err = U_ZERO_ERROR;
  const UChar *own = ucurr_getName(iso.c_str(), native.getName(), UCURR_LONG_NAME, &is_choice, &len, &err);
  v[Field::kNativeCurrencyName] = U_SUCCESS(err) ? U16(icu::UnicodeString(own, len)) : iso;
}

std::u16string DatePattern(const icu::Locale &data, icu::DateFormat::EStyle date, icu::DateFormat::EStyle time) {
  std::unique_ptr<icu::DateFormat> format(
      date != icu::DateFormat::kNone ? icu::DateFormat::createDateInstance(date, data)
                                     : icu::DateFormat::createTimeInstance(time, data));
  icu::UnicodeString pattern;
  if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(format.get())) simple->toPattern(pattern);
  return DatePicture(pattern);
}

std::u16string Skeleton(icu::DateTimePatternGenerator *gen, const char *skeleton) {
  UErrorCode err = U_ZERO_ERROR;
  if (!gen) return u"";
  return DatePicture(gen->getBestPattern(icu::UnicodeString(skeleton), err));
}

void AddNames(const icu::DateFormatSymbols &sym, Values &v) {
  using D = icu::DateFormatSymbols;
  int32_t n = 0;
  // Windows counts days from Monday, ICU from Sunday (index 1).
  const icu::UnicodeString *wide = sym.getWeekdays(n, D::FORMAT, D::WIDE);
  const icu::UnicodeString *abbrev = sym.getWeekdays(n, D::STANDALONE, D::ABBREVIATED);
  const icu::UnicodeString *shortest = sym.getWeekdays(n, D::STANDALONE, D::SHORT);
  for (int i = 0; i < 7 && n >= 8; ++i) {
    const int icu_day = (i + 1) % 7 + 1;
    v[Field::kDayName1 + i] = U16(wide[icu_day]);
    v[Field::kAbbrevDayName1 + i] = U16(abbrev[icu_day]);
    v[Field::kShortestDayName1 + i] = U16(shortest[icu_day]);
  }
  const icu::UnicodeString *months = sym.getMonths(n, D::STANDALONE, D::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) v[Field::kMonthName1 + i] = U16(months[i]);
  months = sym.getMonths(n, D::STANDALONE, D::ABBREVIATED);
  for (int i = 0; i < 12 && i < n; ++i) v[Field::kAbbrevMonthName1 + i] = U16(months[i]);
  months = sym.getMonths(n, D::FORMAT, D::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) v[Field::kGenitiveMonthName1 + i] = U16(months[i]);
  months = sym.getMonths(n, D::FORMAT, D::ABBREVIATED);
  for (int i = 0; i < 12 && i < n; ++i) v[Field::kGenitiveAbbrevMonthName1 + i] = U16(months[i]);
  const icu::UnicodeString *ampm = sym.getAmPmStrings(n);
  if (n >= 2) v[Field::kAM] = U16(ampm[0]), v[Field::kPM] = U16(ampm[1]);
}

void AddDates(const icu::Locale &base, Values &v) {
  icu::Locale data = base;
  UErrorCode err = U_ZERO_ERROR;
  data.setKeywordValue("calendar", "gregorian", err);
  using F = icu::DateFormat;
  v[Field::kShortDate] = DatePattern(data, F::kShort, F::kNone);
  v[Field::kLongDate] = DatePattern(data, F::kFull, F::kNone);
  v[Field::kTimeFormat] = DatePattern(data, F::kNone, F::kMedium);
  v[Field::kShortTime] = DatePattern(data, F::kNone, F::kShort);
  err = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(data, err));
  v[Field::kYearMonth] = Skeleton(gen.get(), "yMMMM");
  v[Field::kMonthDay] = Skeleton(gen.get(), "MMMMd");
  v[Field::kDuration] = u"h:mm:ss";
  err = U_ZERO_ERROR;
  icu::DateFormatSymbols sym(data, err);
  if (U_SUCCESS(err)) AddNames(sym, v);
  err = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(data, err));
  if (U_SUCCESS(err)) {
    v[Field::kFirstDayOfWeek] = Num((cal->getFirstDayOfWeek(err) + 5) % 7);
    const int min_days = cal->getMinimalDaysInFirstWeek();
    v[Field::kFirstWeekOfYear] = min_days == 7 ? u"1" : min_days == 4 ? u"2" : u"0";
  }
  v[Field::kCalendarType] = u"1";
  v[Field::kOptionalCalendar] = u"0";
}

bool Has(const std::u16string &s, const char16_t *what) { return s.find(what) != std::u16string::npos; }

// Flags and separators read from the pictures (after overrides, so they agree).
void AddDerived(Values &v) {
  const std::u16string &shortdate = v[Field::kShortDate], &time = v[Field::kTimeFormat];
  v[Field::kDateSeparator] = FirstSeparator(shortdate, u"yMd");
  v[Field::kTimeSeparator] = FirstSeparator(time, u"Hhms");
  v[Field::kDateOrder] = Num(DateOrder(shortdate));
  v[Field::kLongDateOrder] = Num(DateOrder(v[Field::kLongDate]));
  v[Field::kTime24] = Has(time, u"H") ? u"1" : u"0";
  const size_t marker = time.find(u"tt"), hour = time.find_first_of(u"Hh");
  v[Field::kTimeMarkerPosition] = marker != std::u16string::npos && marker < hour ? u"1" : u"0";
  v[Field::kCentury] = Has(shortdate, u"yyyy") ? u"1" : u"0";
  v[Field::kTimeLeadingZero] = Has(time, u"HH") || Has(time, u"hh") ? u"1" : u"0";
  v[Field::kDayLeadingZero] = Has(shortdate, u"dd") ? u"1" : u"0";
  v[Field::kMonthLeadingZero] = Has(shortdate, u"MM") ? u"1" : u"0";
  // Sign and symbol placement follow from the negative currency form.
  static constexpr int kSignPosition[16] = {0, 1, 4, 2, 0, 1, 3, 2, 1, 1, 2, 2, 4, 3, 0, 0};
  static constexpr int kSymbolPrecedes[16] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0};
  const int negative = std::stoi(std::string(v[Field::kNegativeCurrency].begin(), v[Field::kNegativeCurrency].end()));
  const int positive = std::stoi(std::string(v[Field::kPositiveCurrency].begin(), v[Field::kPositiveCurrency].end()));
  const int sign = kSignPosition[negative & 15];
  v[Field::kNegSignPosition] = Num(sign);
  v[Field::kPosSignPosition] = Num(sign == 0 ? 3 : sign);
  v[Field::kNegSymbolPrecedes] = Num(kSymbolPrecedes[negative & 15]);
  v[Field::kNegSeparatedBySpace] = Num(negative >= 8 ? 1 : 0);
  v[Field::kPosSymbolPrecedes] = Num(positive == 0 || positive == 2 ? 1 : 0);
  v[Field::kPosSeparatedBySpace] = Num(positive >= 2 ? 1 : 0);
}

void ApplyOverrides(uint32_t lcid, Values &v) {
  for (const Override &o : kOverrides) {
    if (o.lcid != lcid) continue;
    const int field = FieldOf(o.type);
    if (field < 0) {
      std::fprintf(stderr, "localegen: override of unknown type 0x%x\n", static_cast<unsigned>(o.type));
      std::exit(1);
    }
    v[field] = U16(o.text);
  }
}

Values Build(const Fact &f) {
  Values v(kFieldCount);
  std::string tag = f.name;
  tag = tag.substr(0, tag.find('_'));  // "es-ES_tradnl": the sort is not part of the language
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale id = *f.name ? icu::Locale::forLanguageTag(tag, err) : icu::Locale("en_US_POSIX");
  const icu::Locale data = *f.icu ? icu::Locale::createCanonical(f.icu) : id;
  AddNames(f, id, v);
  AddIdentity(f, id, data, v);
  AddNumbers(data, v);
  AddDates(data, v);
  ApplyOverrides(f.lcid, v);
  AddDerived(v);
  ApplyOverrides(f.lcid, v);
  return v;
}

// A u"..." literal: printable ASCII as it is, the rest as universal character names
// (\u takes exactly four digits, so nothing that follows can extend it).
std::string Literal(const std::u16string &s) {
  std::string out = "u\"";
  char buf[16];
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      const unsigned cp = 0x10000 + ((c - 0xD800u) << 10) + (s[++i] - 0xDC00u);
      std::snprintf(buf, sizeof(buf), "\\U%08X", cp);
      out += buf;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += "\\uFFFD";  // a lone surrogate cannot be named
    } else {
      std::snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace
}  // namespace localegen

int main(int argc, char **argv) {
  using namespace localegen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: localegen OUTPUT.cpp\n");
    return 2;
  }
  std::map<uint32_t, Values> records;
  for (const Fact &f : kFacts) records[f.lcid] = Build(f);
  std::ofstream out(argv[1]);
  out << "// Generated by platform/tools/localegen from ICU data and facts.inc: do not edit.\n"
      << "#include \"locale/table.h\"\n\nnamespace qv::locale {\nnamespace {\n";
  for (const auto &[lcid, values] : records) {
    char name[32];
    std::snprintf(name, sizeof(name), "k%04X", static_cast<unsigned>(lcid));
    out << "const char16_t *const " << name << "[] = {\n";
    for (const std::u16string &value : values) out << "    " << Literal(value) << ",\n";
    out << "};\n";
  }
  out << "}  // namespace\n\nconst Record kRecords[] = {\n";
  for (const auto &[lcid, values] : records) {
    char line[64];
    std::snprintf(line, sizeof(line), "    {0x%04X, k%04X},\n", static_cast<unsigned>(lcid), static_cast<unsigned>(lcid));
    out << line;
  }
  out << "};\nconst size_t kRecordCount = " << records.size() << ";\n\n}  // namespace qv::locale\n";
  out.close();
  u_cleanup();
  return out ? 0 : 1;
}
