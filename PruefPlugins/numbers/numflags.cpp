// The number flags of one side: fixed classes, the numeric-value table and the number
// conventions read from the side's language.
#include "numflags.h"

#include <algorithm>
#include <cstring>
#include <win32/nls.h>
#include "objects/strings.h"

namespace {

// A text of 32 characters or more is cut to 31, so the terminating zero fits into the default
// capacity.
void CopyText(WCHAR *out, const WCHAR *text, int capacity = iNumberFlags::kTextSize) {
  int i = 0;
  for (; text[i] && i < capacity - 1; ++i) out[i] = text[i];
  out[i] = 0;
}


// A locale value into a 32-character buffer; false when the language does not give it.
bool ReadLocale(IParseTable *language, DWORD lctype, WCHAR *buffer) {
  // GetLocaleInfo is offered 31 of the 32 characters, which leaves room for the zero written at
  // buffer[size].
  ULONG size = iNumberFlags::kTextSize - 1;
  buffer[0] = 0;
  if (!language || language->GetLocaleInfo(lctype, buffer, &size) != S_OK) return false;
  // The returned size is clamped before it serves as an index, so a larger count cannot write past
  // the buffer.
  if (size > iNumberFlags::kTextSize - 1) size = iNumberFlags::kTextSize - 1;
  buffer[size] = 0;
  while (size && buffer[size - 1] == 0) --size;
  // Trailing zeros are dropped from the count first, so a value made of nothing but terminators
  // counts as not given and the caller keeps its default.
  return size > 0;
}

// Reads the leading ASCII digits and stops at the first other character, so '3;0' gives 3. Without
// a digit it returns false and leaves *value alone.
bool ReadNumber(IParseTable *language, DWORD lctype, int *value) {
  WCHAR text[iNumberFlags::kTextSize];
  if (!ReadLocale(language, lctype, text)) return false;
  int n = 0;
  bool any = false;
  // Digits beyond any pattern number leave the value as it was (no overflow on outside text).
  for (const WCHAR *p = text; *p >= u'0' && *p <= u'9'; ++p) {
    // '1234567' gives 123456: the sixth digit still enters because n is 12345, the seventh is
    // skipped.
    if (n < 100000) n = n * 10 + (*p - u'0');
    any = true;
  }
  if (any) *value = n;
  return any;
}
}  // namespace

// New blanks are appended behind the given text, so its first character stays first and can still
// become the primary separator. U+202F alone becomes U+202F, U+00A0, blank with length 3; a plain
// blank alone is returned unchanged.
int CompleteBlanks(WCHAR *text, int length, int capacity) {
  int n = length;
  bool noBreak = false;
  for (int i = 0; i < length; ++i) noBreak |= text[i] == 0x00A0 || text[i] == 0x202F;
  if (!noBreak) return n;
  // A no-break space as group separator: documents carry the no-break space, the narrow
  // no-break space and the plain blank alike.
  for (WCHAR c : {u'\u00A0', u'\u202F', u' '}) {
    bool present = false;
    for (int i = 0; i < n; ++i) present |= text[i] == c;
    // The last place of the capacity is kept for the terminating zero.
    if (!present && n < capacity - 1) text[n++] = c;
  }
  text[n] = 0;
  return n;
}

// The table and the text arrays have no initializers of their own; Reset gives them their first
// values.
iNumberFlags::iNumberFlags() { Reset(); }

// The pointer handed out carries a reference that the caller must release. Other interface ids go
// on to the base class.
HRESULT iNumberFlags::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_iNumberFlags)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// The default separators are set here only as texts and primaries. The table does not get
// NF_DECIMAL or NF_GROUP for them until RegisterLanguageSeparators runs. The table must be zeroed
// before SetFixedClasses, which only adds bits.
void iNumberFlags::Reset() {
  std::memset(table, 0, sizeof table);
  CopyText(negativePattern, u"-1");
  CopyText(positiveCurrency, u"1$");
  CopyText(negativeCurrency, u"-1$");
  nativeDigits[0] = 0;
  groups[0] = 3;
  groupCount = 1;
  CopyText(decimalSeparators, u".");
  CopyText(groupSeparators, u",");
  primaryDecimal = u'.';
  primaryGroup = u',';
  dateSeparator = u'.';
  timeSeparator = u':';
  SetFixedClasses();
}

// A character may gather several classes, since each step ORs into the word: '-' ends as sign,
// minus and operator, 'E' as exponent, hex and upper-case hex.
void iNumberFlags::SetFixedClasses() {
  // Entries of type 2 get no digit class, in step with NumericValue, which gives 0.0 for them.
  for (unsigned i = 0; i < kNumericValueCount; ++i)
    if (kNumericValues[i].type != 2) table[kNumericValues[i].character] |= NF_NUMERIC | NF_DIGIT;
  table[u'%'] |= NF_FACTOR;
  table[0x2030] |= NF_FACTOR;
  table[0x2031] |= NF_FACTOR;
  table[u'+'] |= NF_SIGN;
  table[0xFF0B] |= NF_SIGN;
  for (WCHAR c : {u'-', u'\uFF0D', u'\u2212', u'\u2013'}) table[c] |= NF_SIGN | NF_MINUS;
  table[u'e'] |= NF_EXPONENT;
  table[u'E'] |= NF_EXPONENT;
  for (const WCHAR *p = u"+-*/.:;,><()[]{}\u2215\u2211\u220F\u2206\u221A\u222B\u2248\u2260\u2261\u2264\u2265\u2044"; *p; ++p)
    table[*p] |= NF_OPERATOR;
  for (WCHAR c : {u' ', u'\u00A0', u'\u202F', u'\u2007', u'\u180E'}) table[c] |= NF_SPACE;
  for (WCHAR c = u'a'; c <= u'f'; ++c) table[c] |= NF_HEX;
  for (WCHAR c = u'A'; c <= u'F'; ++c) table[c] |= NF_HEX | NF_HEXUPPER;
}

void iNumberFlags::MarkCharacters(const WCHAR *text, int length, DWORD mask) {
  for (int i = 0; i < length && text[i]; ++i) table[static_cast<uint16_t>(text[i])] |= mask;
}

// Fixed classes named in the mask are lost as well; Reset brings them back, together with all the
// defaults.
void iNumberFlags::ClearBits(DWORD mask) {
  for (DWORD &word : table) word &= ~mask;
}

// Set wins over clear where both name a bit, because clear is applied to the old word first. A
// character holding any bit of skip is left untouched.
void iNumberFlags::RegisterCharacters(const WCHAR *text, int length, DWORD set, DWORD clear, DWORD skip) {
  bool changed = false;
  for (int i = 0; i < length && text[i]; ++i) {
    DWORD &word = table[static_cast<uint16_t>(text[i])];
    if (word & skip) continue;
    word = set | (word & ~clear);
    changed = true;
  }
  // When each character was skipped, the primaries and lists must not move either, or they would
  // name separators the table does not hold.
  if (!changed || !text[0]) return;
  // The primaries follow the money bits, not NF_DECIMAL or NF_GROUP. A plain separator becomes
  // primary only when its caller adds the money bit.
  if (set & NF_MONEYDECIMAL) primaryDecimal = text[0];
  if (set & NF_MONEYGROUP) primaryGroup = text[0];
  int n = std::min(length, kTextSize - 1);
  // The list is replaced, not extended, so the last registration with NF_DECIMAL decides it. Marks
  // that carry the source's bit leave this side's list alone.
  if ((set & NF_DECIMAL) && !(set & NF_SRCDECIMAL)) {
    std::copy(text, text + n, decimalSeparators);
    decimalSeparators[n] = 0;
  }
  if ((set & NF_GROUP) && !(set & NF_ALTGROUP)) {
    std::copy(text, text + n, groupSeparators);
    groupSeparators[n] = 0;
  }
  if ((set & NF_DATE) && !(set & NF_SRCDATE)) dateSeparator = text[0];
  if ((set & NF_TIME) && !(set & NF_SRCTIME)) timeSeparator = text[0];
}

namespace {
// The test comes before the multiplication, so 999 may still grow to 9999, the largest size that
// can result.
constexpr int kMaxGroupSize = 1000;
}

// A convention the language does not give keeps its earlier value. Of the separators only the
// alternative group characters are entered here; the others come from RegisterLanguageSeparators.
void iNumberFlags::BuildFromLanguage(IParseTable *language) {
  if (!language) return;
  WCHAR text[kTextSize];
  if (ReadLocale(language, LOCALE_SGROUPING, text)) {
    // A size is stored when its digits end, and a size of 0 ends the list. '3;2;0' stores 3 and 2,
    // and GroupSizeFromRight then repeats the 2 for the groups further left.
    int count = 0, n = 0;
    bool inNumber = false;
    for (const WCHAR *p = text;; ++p) {
      if (*p >= u'0' && *p <= u'9') {
        // A size beyond any real grouping stops growing (a language's text is outside input).
        if (n < kMaxGroupSize) n = n * 10 + (*p - u'0');
        inNumber = true;
        continue;
      }
      if (inNumber) {
        if (n == 0) break;
        // Sizes past the 32 places of the array are read but not kept.
        if (count < 32) groups[count++] = n;
        n = 0;
        inNumber = false;
      }
      if (!*p) break;
    }
    if (count) groupCount = count;
  }
  int value = 0;
  if (ReadNumber(language, LOCALE_INEGNUMBER, &value)) {
    // The number is an index into the patterns, so 3 picks '1-'. A number outside the list falls
    // back to the default pattern.
    static const WCHAR *const patterns[] = {u"(1)", u"-1", u"- 1", u"1-", u"1 -"};
    CopyText(negativePattern, value >= 0 && value <= 4 ? patterns[value] : u"-1");
  }
  if (ReadNumber(language, LOCALE_ICURRENCY, &value)) {
    static const WCHAR *const patterns[] = {u"$1", u"1$", u"$ 1", u"1 $"};
    CopyText(positiveCurrency, value >= 0 && value <= 3 ? patterns[value] : u"1$");
  }
  if (ReadNumber(language, LOCALE_INEGCURR, &value)) {
    static const WCHAR *const patterns[] = {u"($1)", u"-$1",  u"$-1",  u"$1-",  u"(1$)",  u"-1$",
                                            u"1-$",  u"1$-",  u"-1 $", u"-$ 1", u"1 $-",  u"$ 1-",
                                            u"$ -1", u"1- $", u"($ 1)", u"(1 $)"};
    CopyText(negativeCurrency, value >= 0 && value <= 15 ? patterns[value] : u"-1$");
  }
  if (ReadLocale(language, LOCALE_SNATIVEDIGITS, text)) {
    // Comparing 11 characters includes the terminator, so only exactly these ten digits match. The
    // empty text then means that no digit conversion is needed.
    if (std::char_traits<char16_t>::compare(text, u"0123456789", 11) == 0)
      nativeDigits[0] = 0;
    else
      CopyText(nativeDigits, text);
  }
  if (ReadLocale(language, QVLT_ALTTHOUSAND, text)) {
    int n = CompleteBlanks(text, static_cast<int>(StrLenW(text)), kTextSize);
    MarkCharacters(text, n, NF_ALTGROUP);
  }
  DWORD spaces = 0;
  if (SUCCEEDED(language->GetLocaleInt(QVLT_SPACEISALTTHOUSAND, &spaces)) && spaces)
    for (WCHAR c : {u' ', u'\u00A0', u'\u202F', u'\u2007', u'\u180E'}) table[c] |= NF_ALTGROUP;
}

// The binary search needs kNumericValues in ascending order of character. A missing character also
// gives 0.0, so the result alone does not tell it from a value of zero.
double iNumberFlags::NumericValue(WCHAR c) const {
  const NUMERIC_VALUE *end = kNumericValues + kNumericValueCount;
  const NUMERIC_VALUE *at =
      std::lower_bound(kNumericValues, end, c, [](const NUMERIC_VALUE &e, WCHAR x) { return e.character < x; });
  if (at == end || at->character != c || at->type == 2) return 0.0;
  return at->value;
}

WCHAR iNumberFlags::NativeToAscii(WCHAR c) const {
  for (int i = 0; i < 10 && nativeDigits[i]; ++i)
    if (nativeDigits[i] == c) return static_cast<WCHAR>(u'0' + i);
  return c;
}

// Ten native digits are required before the index is used; with fewer the digit is returned
// unchanged.
WCHAR iNumberFlags::AsciiToNative(WCHAR c) const {
  if (c >= u'0' && c <= u'9' && StrLenW(nativeDigits) >= 10) return nativeDigits[c - u'0'];
  return c;
}

// The leftmost group may have any length and an empty group passes. With the single size 3, group
// 1 of '1,234' fits with 3 digits and would fail with 2.
bool iNumberFlags::GroupValid(int index, int digits) const {
  if (!groupCount) return index == 0;
  return index == 0 || digits == 0 || digits == groups[std::min(index, groupCount - 1)];
}

// For b greater than a, this counts the multiples of the first group size from b - a to b. With
// size 3, a = 3 and b = 7 it is 7/3 - 3/3 = 1, for the multiple 6.
int iNumberFlags::SeparatorCount(int a, int b) const {
  if (!groupCount || groups[0] <= 0) return 0;
  return b / groups[0] - (b - a - 1) / groups[0];
}

bool iNumberFlags::UniformGrouping() const {
  for (int i = 1; i < groupCount; ++i)
    if (groups[i] != groups[0]) return false;
  return true;
}

// With the sizes 3 and 2, '12,34,567' arrives as 2, 2, 3: the last group matches 3, the middle one
// 2, and the first is within 2. '123,45,678' fails because its first group exceeds 2.
bool iNumberFlags::IntegerGroupsValid(const int *digits, int count) const {
  if (count <= 1) return true;
  if (!groupCount) return false;
  for (int k = 0; k < count - 1; ++k)
    if (digits[count - 1 - k] != GroupSizeFromRight(k)) return false;
  // The leftmost group: any length with a uniform grouping (as always); with a mixed one
  // at most its size.
  return UniformGrouping() || (digits[0] >= 1 && digits[0] <= GroupSizeFromRight(count - 1));
}

// The money separators are read first, because whether they exist decides if the plain ones also
// serve for money.
void RegisterLanguageSeparators(IParseTable *language, iNumberFlags *own, iNumberFlags *other) {
  if (!own) return;
  WCHAR text[iNumberFlags::kTextSize];
  // Each call overwrites the shared text, so a separator must be registered before the next one is
  // read.
  auto read = [&](DWORD lctype) -> int {
    if (!ReadLocale(language, lctype, text)) return 0;
    return static_cast<int>(StrLenW(text));
  };
  int n = read(LOCALE_SMONDECIMALSEP);
  bool moneyDecimal = n > 0;
  if (n) own->RegisterCharacters(text, n, NF_MONEYDECIMAL, 0, 0);
  n = read(LOCALE_SMONTHOUSANDSEP);
  bool moneyGroup = n > 0;
  if (n) {
    n = CompleteBlanks(text, n, iNumberFlags::kTextSize);
    own->RegisterCharacters(text, n, NF_MONEYGROUP, 0, 0);
  }
  DWORD d = NF_DECIMAL | (moneyDecimal ? DWORD(0) : DWORD(NF_MONEYDECIMAL));
  if ((n = read(LOCALE_SDECIMAL)) > 0) {
    // The own table drops the source's mark when a character becomes its decimal separator, and
    // the other table refuses the mark where it already has its own. Either side may therefore be
    // registered first with the same outcome for these two bits.
    own->RegisterCharacters(text, n, d, NF_SRCDECIMAL, 0);
    if (other) other->RegisterCharacters(text, n, NF_SRCDECIMAL, 0, NF_DECIMAL);
  } else {
    own->RegisterCharacters(u".", 1, d, 0, 0);
  }
  DWORD g = NF_GROUP | (moneyGroup ? DWORD(0) : DWORD(NF_MONEYGROUP));
  if ((n = read(LOCALE_STHOUSAND)) > 0) {
    n = CompleteBlanks(text, n, iNumberFlags::kTextSize);
    own->RegisterCharacters(text, n, g, NF_ALTGROUP, 0);
    if (other) other->RegisterCharacters(text, n, NF_ALTGROUP, 0, NF_GROUP);
  } else {
    own->RegisterCharacters(u",", 1, g, 0, 0);
  }
  // No skip mask here: a character may be a regular and an alternative group separator at once.
  // There is no fallback when the language names none.
  if ((n = read(QVLT_ALTTHOUSAND)) > 0) {
    n = CompleteBlanks(text, n, iNumberFlags::kTextSize);
    own->RegisterCharacters(text, n, NF_ALTGROUP, 0, 0);
    if (other) other->RegisterCharacters(text, n, NF_ALTGROUP, 0, 0);
  }
  if ((n = read(LOCALE_SDATE)) > 0) {
    own->RegisterCharacters(text, n, NF_DATE, NF_SRCDATE, 0);
    if (other) other->RegisterCharacters(text, n, NF_SRCDATE, 0, NF_DATE);
  } else {
    own->RegisterCharacters(u".", 1, NF_DATE, 0, 0);
  }
  if ((n = read(LOCALE_STIME)) > 0) {
    own->RegisterCharacters(text, n, NF_TIME, 0, 0);
    if (other) other->RegisterCharacters(text, n, NF_SRCTIME, 0, NF_TIME);
  } else {
    own->RegisterCharacters(u":", 1, NF_TIME, 0, 0);
  }
}
