// The thread's UI language, which resource lookups fall back to.
#include <cstdlib>
#include <cstring>
#include <string>

#include <win32/resource.h>

namespace {

// Zero means the thread has set no language of its own, so GetThreadUILanguage answers with the
// process default.
thread_local LANGID t_language = 0;

struct Locale {
  const char *code;
  WORD primary;
};
constexpr Locale kLanguages[] = {
    {"ar", LANG_ARABIC},    {"bg", LANG_BULGARIAN},  {"ca", LANG_CATALAN},    {"zh", LANG_CHINESE},
    {"cs", LANG_CZECH},     {"da", LANG_DANISH},     {"de", LANG_GERMAN},     {"el", LANG_GREEK},
    {"en", LANG_ENGLISH},   {"es", LANG_SPANISH},    {"fi", LANG_FINNISH},    {"fr", LANG_FRENCH},
    {"he", LANG_HEBREW},    {"hu", LANG_HUNGARIAN},  {"is", LANG_ICELANDIC},  {"it", LANG_ITALIAN},
    {"ja", LANG_JAPANESE},  {"ko", LANG_KOREAN},     {"nl", LANG_DUTCH},      {"nb", LANG_NORWEGIAN},
    {"no", LANG_NORWEGIAN}, {"pl", LANG_POLISH},     {"pt", LANG_PORTUGUESE}, {"ro", LANG_ROMANIAN},
    {"ru", LANG_RUSSIAN},   {"hr", LANG_CROATIAN},   {"sk", LANG_SLOVAK},     {"sq", LANG_ALBANIAN},
    {"sv", LANG_SWEDISH},   {"th", LANG_THAI},       {"tr", LANG_TURKISH},    {"id", LANG_INDONESIAN},
    {"uk", LANG_UKRAINIAN}, {"be", LANG_BELARUSIAN}, {"sl", LANG_SLOVENIAN},  {"et", LANG_ESTONIAN},
    {"lv", LANG_LATVIAN},   {"lt", LANG_LITHUANIAN}, {"vi", LANG_VIETNAMESE},
};

struct Region {
  const char *code;  // language_REGION
  WORD sublanguage;
};
// A row matters only when its whole code matches; other territories take the default sublanguage
// of their language.
constexpr Region kRegions[] = {
    {"en_GB", SUBLANG_ENGLISH_UK},     {"de_CH", SUBLANG_GERMAN_SWISS},         {"de_AT", SUBLANG_GERMAN_AUSTRIAN},
    {"fr_BE", SUBLANG_FRENCH_BELGIAN}, {"fr_CA", SUBLANG_FRENCH_CANADIAN},      {"fr_CH", SUBLANG_FRENCH_SWISS},
    {"pt_PT", SUBLANG_PORTUGUESE},     {"pt_BR", SUBLANG_PORTUGUESE_BRAZILIAN}, {"zh_CN", SUBLANG_CHINESE_SIMPLIFIED},
    {"zh_TW", SUBLANG_CHINESE_TRADITIONAL},
};

// "de_AT.UTF-8@euro" -> 0x0C07; 0 for "C", "POSIX" or an unknown language.
LANGID FromLocaleName(std::string name) {
  // With no separator find_first_of gives npos and the whole name stays. A colon list such as
  // "de:en" is cut to its first entry, "de".
  name = name.substr(0, name.find_first_of(".@:"));
  std::string language = name.substr(0, name.find('_'));
  for (const auto &l : kLanguages) {
    if (language != l.code) continue;
    // A known language in an unlisted territory still resolves: "es_MX" finds "es", matches no
    // region and gives 0x040A.
    WORD sub = SUBLANG_DEFAULT;
    for (const auto &r : kRegions) {
      if (name == r.code) sub = r.sublanguage;
    }
    return MAKELANGID(l.primary, sub);
  }
  return 0;
}

// The first variable that is set and not empty decides alone. With LANGUAGE=C and LANG=de_DE the
// result is US English, since "C" maps to 0 and LANG is not reached.
LANGID ProcessLanguage() {
  for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(var);
    if (value && *value) {
      LANGID id = FromLocaleName(value);
      return id ? id : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    }
  }
  return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

}  // namespace

LANGID GetThreadUILanguage(void) {
  if (t_language) return t_language;
  // Worked out once, on the first call from a thread without its own language; later changes to
  // the environment have no effect.
  static const LANGID process = ProcessLanguage();
  return process;
}

// Returns the language now in force, not the previous one. Passing 0 drops the thread's choice, so
// the process default comes back.
LANGID SetThreadUILanguage(LANGID language) {
  t_language = language;
  return GetThreadUILanguage();
}
