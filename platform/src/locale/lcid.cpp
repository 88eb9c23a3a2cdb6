// Locale identifiers and names: resolution, the default locale, conversions, enumeration.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <win32/error.h>
#include <win32/wstring.h>
#include "locale/locale.h"
#include "nls/output.h"

using qv::nls::CopyOut;
using qv::nls::Fail;

namespace qv::locale {
namespace {

// Script-neutral identifiers (and the Chinese neutrals) to the locale they stand for.
struct Alias {
  LCID neutral;
  LCID specific;
};
// Both columns are searched from the top and the first match wins, so row order matters: 0x0804
// stands in two rows, and NeutralLcid answers 0x0004 for it because that row comes before 0x7804.
constexpr Alias kNeutralAliases[] = {
    {0x0004, 0x0804}, {0x7804, 0x0804}, {0x7C04, 0x0404}, {0x001A, 0x041A}, {0x7C1A, 0x241A}, {0x6C1A, 0x281A},
    {0x701A, 0x241A}, {0x781A, 0x141A}, {0x641A, 0x201A}, {0x681A, 0x141A}, {0x742C, 0x082C}, {0x782C, 0x042C},
    {0x7843, 0x0843}, {0x7C43, 0x0443}, {0x7C14, 0x0414}, {0x7814, 0x0814}, {0x7C28, 0x0428}, {0x7C50, 0x0850},
    {0x7850, 0x0450}, {0x7C5D, 0x085D}, {0x785D, 0x045D}, {0x7C5F, 0x085F}, {0x7C68, 0x0468}, {0x7C46, 0x0846},
    {0x7C59, 0x0859}, {0x7C67, 0x0867}, {0x7C5C, 0x045C}, {0x7C92, 0x0492}, {0x7C3B, 0x103B}, {0x783B, 0x183B},
    {0x743B, 0x203B}, {0x703B, 0x243B},
};

// Binary search, so kRecords must stay sorted by ascending lcid. lower_bound yields the first
// record not below langid, which may be the end or a higher identifier, hence both tests. Aliases
// and default identifiers are left to Find.
const Record *Exact(LCID langid) {
  const Record *end = kRecords + kRecordCount;
  const Record *r = std::lower_bound(kRecords, end, langid, [](const Record &a, LCID id) { return a.lcid < id; });
  return r != end && r->lcid == langid ? r : nullptr;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Lower(x) == Lower(y);
         });
}

std::u16string_view Language(std::u16string_view name) { return name.substr(0, name.find(u'-')); }

LCID FromEnvironment() {
  // The first variable that is set and not empty decides. If its value matches no locale the
  // answer is 0x0409, and later variables are not tried.
  for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(var);
    if (!value || !*value) continue;
    std::string name = value;
    // Cuts the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE" here and "de-DE" after the
    // replace below.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return 0x0409;
    std::u16string wide = qv::FromUtf8(name);
    std::replace(wide.begin(), wide.end(), u'_', u'-');
    if (const Record *r = FindByName(wide)) return r->lcid;
    return 0x0409;
  }
  return 0x0409;
}

}  // namespace

const Record *Find(LCID lcid) {
  // The low 16 bits hold the language and the next four the sort order. A sort order up to 5
  // passes but plays no part in the look-up: 0x00010407 gives the same record as 0x0407.
  if (SORTIDFROMLCID(lcid) > 5 || (lcid >> 24)) return nullptr;
  const LANGID langid = LANGIDFROMLCID(lcid);
  const WORD primary = PRIMARYLANGID(langid), sub = SUBLANGID(langid);
  // Default identifiers such as 0x0400 and 0x0800 carry no language of their own and go to
  // UserDefault. Its first call runs FromEnvironment, which must not come back here with such an
  // identifier, as that would re-enter the initialisation of the static in UserDefault.
  if (primary == LANG_NEUTRAL) {
    if (sub == SUBLANG_NEUTRAL || sub == SUBLANG_DEFAULT || sub == SUBLANG_SYS_DEFAULT ||
        sub == SUBLANG_CUSTOM_DEFAULT || sub == SUBLANG_UI_CUSTOM_DEFAULT)
      return Exact(UserDefault());
    return nullptr;
  }
  // The order counts. Aliases come before the general rule because 0x0004 must give 0x0804, while
  // MAKELANGID with SUBLANG_DEFAULT would make it 0x0404. The general rule serves cases such as
  // 0x0007, which becomes 0x0407.
  if (const Record *r = Exact(langid)) return r;
  for (const Alias &a : kNeutralAliases)
    if (a.neutral == langid) return Exact(a.specific);
  if (sub == SUBLANG_NEUTRAL) return Exact(MAKELANGID(primary, SUBLANG_DEFAULT));
  return nullptr;
}

const Record *FindByName(std::u16string_view name, bool *neutral) {
  if (neutral) *neutral = false;
  // Full names come first, so a name with its own record is not reported as neutral. The scan is
  // linear because the table is ordered by identifier, not by name.
  for (size_t i = 0; i < kRecordCount; ++i)
    if (SameName(Text(kRecords[i], kName), name)) return &kRecords[i];
  if (name.empty()) return nullptr;
  // A neutral name: the language alone or language-script.
  if (neutral) *neutral = true;
  static constexpr struct {
    const char16_t *name;
    LCID lcid;
  } kPreferred[] = {{u"zh", 0x0804},      {u"zh-Hans", 0x0804}, {u"zh-Hant", 0x0404}, {u"es", 0x0C0A},
                    {u"sr", 0x241A},      {u"sr-Latn", 0x241A}, {u"sr-Cyrl", 0x281A}, {u"bs", 0x141A},
                    {u"bs-Latn", 0x141A}, {u"bs-Cyrl", 0x201A}};
  for (const auto &p : kPreferred)
    if (SameName(name, p.name)) return Exact(p.lcid);
  for (size_t i = 0; i < kRecordCount; ++i) {
    const std::u16string_view full = Text(kRecords[i], kName);
    // The hyphen test keeps "d" from matching "de-DE", and the size test before it keeps the index
    // in range. The first hit has the lowest identifier, since the table is sorted.
    if (full.size() > name.size() && full[name.size()] == u'-' && SameName(full.substr(0, name.size()), name))
      return &kRecords[i];
  }
  if (neutral) *neutral = false;
  return nullptr;
}

std::u16string NeutralName(const Record &record) {
  const std::u16string_view name = Text(record, kName);
  // Only Chinese keeps its script, taken from the first four characters of kScripts; "sr-Latn-RS"
  // becomes plain "sr".
  if (Language(name) == u"zh") return u"zh-" + std::u16string(Text(record, kScripts).substr(0, 4));
  return std::u16string(Language(name));
}

LCID NeutralLcid(const Record &record) {
  const LANGID langid = LANGIDFROMLCID(record.lcid);
  for (const Alias &a : kNeutralAliases)
    if (a.specific == langid) return a.neutral;
  return PRIMARYLANGID(langid);
}

LCID UserDefault() {
  // Worked out on the first call and then kept, so later changes to the environment have no
  // effect. C++ runs this initialisation once even when several threads arrive together.
  static const LCID lcid = FromEnvironment();
  return lcid;
}

LCID LcidFromName(const char16_t *name) {
  if (!name) return UserDefault();
  const std::u16string_view text(name);
  if (text == LOCALE_NAME_SYSTEM_DEFAULT) return UserDefault();
  const Record *r = FindByName(text);
  return r ? r->lcid : 0;
}

int Number(const Record &r, Field f) {
  const std::u16string_view text = Text(r, f);
  int n = 0;
  for (char16_t c : text) {
    // Stops at the first character that is not a digit, so "3;0" gives 3 and an empty field gives
    // 0.
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace qv::locale

namespace {

// 0 means the thread has set no locale, and GetThreadLocale then falls back to the user default.
thread_local LCID t_thread_locale = 0;

std::u16string Hex8(DWORD value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 15];
  return out;
}

}  // namespace

using qv::locale::Record;

LCID GetUserDefaultLCID(void) { return qv::locale::UserDefault(); }
LCID GetSystemDefaultLCID(void) { return qv::locale::UserDefault(); }
LANGID GetUserDefaultLangID(void) { return LANGIDFROMLCID(qv::locale::UserDefault()); }
LANGID GetSystemDefaultLangID(void) { return LANGIDFROMLCID(qv::locale::UserDefault()); }
LANGID GetUserDefaultUILanguage(void) { return LANGIDFROMLCID(qv::locale::UserDefault()); }
LANGID GetSystemDefaultUILanguage(void) { return LANGIDFROMLCID(qv::locale::UserDefault()); }

LCID GetThreadLocale(void) { return t_thread_locale ? t_thread_locale : qv::locale::UserDefault(); }

BOOL SetThreadLocale(LCID locale) {
  const Record *r = qv::locale::Find(locale);
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stores the resolved record, not the argument: 0x0007 is kept as 0x0407. The sort order bits
  // come from the argument, so 0x00010407 stays as it is.
  t_thread_locale = r->lcid | (locale & 0xF0000);
  return TRUE;
}

BOOL IsValidLocale(LCID locale, DWORD flags) {
  if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED) return FALSE;
  return qv::locale::Find(locale) != nullptr;
}

BOOL IsValidLocaleName(LPCWSTR name) { return name && qv::locale::FindByName(name) != nullptr; }

int GetUserDefaultLocaleName(LPWSTR name, int name_len) {
  return LCIDToLocaleName(qv::locale::UserDefault(), name, name_len, 0);
}

int GetSystemDefaultLocaleName(LPWSTR name, int name_len) { return GetUserDefaultLocaleName(name, name_len); }

int LCIDToLocaleName(LCID locale, LPWSTR name, int name_len, DWORD flags) {
  if (name_len < 0 || (name_len && !name) || (flags & ~LOCALE_ALLOW_NEUTRAL_NAMES))
    return Fail(ERROR_INVALID_PARAMETER);
  const Record *r = qv::locale::Find(locale);
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  try {
    const LANGID langid = LANGIDFROMLCID(locale);
    // Tests the identifier as passed, since Find has already turned a neutral one into a specific
    // record. Neutral means no sublanguage (0x0007) or a script neutral from 0x6000 up (0x7804).
    // The invariant locale has no sublanguage either and is excluded explicitly. With the flag
    // 0x0007 gives "de", without it "de-DE".
    const bool neutral = PRIMARYLANGID(langid) != LANG_NEUTRAL && langid != LOCALE_INVARIANT &&
                         (SUBLANGID(langid) == SUBLANG_NEUTRAL || (langid & 0xF000) >= 0x6000) && r->lcid != langid;
    if (neutral && (flags & LOCALE_ALLOW_NEUTRAL_NAMES)) return CopyOut(qv::locale::NeutralName(*r), name, name_len);
    return CopyOut(qv::locale::Text(*r, qv::locale::kName), name, name_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

LCID LocaleNameToLCID(LPCWSTR name, DWORD flags) {
  if (flags & ~LOCALE_ALLOW_NEUTRAL_NAMES) return Fail(ERROR_INVALID_PARAMETER);
  if (!name) return qv::locale::UserDefault();
  if (std::u16string_view(name) == LOCALE_NAME_SYSTEM_DEFAULT) return qv::locale::UserDefault();
  bool neutral = false;
  const Record *r = qv::locale::FindByName(name, &neutral);
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  if (neutral && (flags & LOCALE_ALLOW_NEUTRAL_NAMES)) return qv::locale::NeutralLcid(*r);
  return r->lcid;
}

BOOL EnumSystemLocalesW(LOCALE_ENUMPROCW proc, DWORD flags) {
  if (!proc || !(flags & (LCID_INSTALLED | LCID_SUPPORTED | LCID_ALTERNATE_SORTS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Alternate sorts Windows offers (phone book German, technical Hungarian, ...).
  static constexpr LCID kAlternateSorts[] = {0x00010407, 0x0001040E, 0x00010437, 0x00020804, 0x00021004, 0x00030404};
  try {
    if (flags & (LCID_INSTALLED | LCID_SUPPORTED)) {
      for (size_t i = 0; i < qv::locale::kRecordCount; ++i) {
        if (qv::locale::kRecords[i].lcid == LOCALE_INVARIANT) continue;
        std::u16string text = Hex8(qv::locale::kRecords[i].lcid);
        // A false result from the callback ends the enumeration and still counts as success.
        if (!proc(text.data())) return TRUE;
      }
    }
    if (flags & LCID_ALTERNATE_SORTS) {
      for (LCID lcid : kAlternateSorts) {
        std::u16string text = Hex8(lcid);
        if (!proc(text.data())) return TRUE;
      }
    }
  } catch (...) {
    SetLastError(ERROR_OUTOFMEMORY);
    return FALSE;
  }
  return TRUE;
}

BOOL EnumSystemLocalesEx(LOCALE_ENUMPROCEX proc, DWORD flags, LPARAM param, LPVOID reserved) {
  if (!proc || reserved) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    // LOCALE_ALL is 0, so it needs an equality test; a bit test would never see it.
    const bool neutrals = flags == LOCALE_ALL || (flags & LOCALE_NEUTRALDATA);
    const bool specifics = flags == LOCALE_ALL || (flags & (LOCALE_WINDOWS | LOCALE_SPECIFICDATA));
    std::u16string last_neutral;
    for (size_t i = 0; i < qv::locale::kRecordCount; ++i) {
      const Record &r = qv::locale::kRecords[i];
      if (r.lcid == LOCALE_INVARIANT) continue;
      std::u16string neutral = qv::locale::NeutralName(r);
      // Records of one language need not be adjacent, as 0x0409 sorts between 0x0407 and 0x0807,
      // so comparing with the previous name is not enough. The pointer test reports a neutral name
      // just at the record it resolves to: "es" appears at 0x0C0A.
      if (neutrals && neutral != last_neutral && qv::locale::FindByName(neutral) == &r) {
        if (!proc(neutral.data(), LOCALE_WINDOWS | LOCALE_NEUTRALDATA, param)) return TRUE;
      }
      last_neutral = neutral;
      std::u16string name(qv::locale::Text(r, qv::locale::kName));
      if (specifics && !proc(name.data(), LOCALE_WINDOWS | LOCALE_SPECIFICDATA, param)) return TRUE;
    }
  } catch (...) {
    SetLastError(ERROR_OUTOFMEMORY);
    return FALSE;
  }
  return TRUE;
}
