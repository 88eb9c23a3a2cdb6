// iNumberFlags: the character table of one side of the numbers check (one class word per
// UTF-16 code unit) and the number conventions of the side's language.
#pragma once
#include <interfaces/language.h>
#include "objects/unk.h"

QV_DEFINE_GUID(IID_iNumberFlags, 0x6025C70F, 0xA72F, 0x431D, 0x9E, 0xF4, 0x3F, 0x82, 0x76, 0x7B, 0x28, 0xC3);

// One entry of the numeric-value table: type 0 real value, 1 integer value, 2 factor.
struct NUMERIC_VALUE {
  WCHAR character;
  BYTE type;
  double value;
};
extern const NUMERIC_VALUE kNumericValues[];
extern const unsigned kNumericValueCount;

enum : DWORD {
  NF_NUMERIC = 0x1,
  NF_DIGIT = 0x2,
  NF_DECIMAL = 0x8,
  NF_GROUP = 0x10,
  NF_SIGN = 0x20,
  NF_MINUS = 0x40,
  NF_EXPONENT = 0x80,
  NF_OPERATOR = 0x100,
  NF_SPACE = 0x200,
  NF_HEXUPPER = 0x400,
  NF_FACTOR = 0x800,
  NF_DATE = 0x1000,
  NF_TIME = 0x2000,
  NF_MONEYDECIMAL = 0x4000,
  NF_MONEYGROUP = 0x8000,
  NF_HEX = 0x10000,
  NF_SRCDECIMAL = 0x20000,
  NF_ALTGROUP = 0x40000,
  NF_SRCDATE = 0x80000,
  NF_SRCTIME = 0x100000,
  NF_START0 = 0x200000,  // start character of validator kind i: NF_START0 << i (kinds 0 to 10)
};

class iNumberFlags : public bUnk {
 public:
  static constexpr int kTextSize = 32;

  iNumberFlags();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  DWORD Flags(WCHAR c) const { return table[static_cast<uint16_t>(c)]; }
  // Reads the conventions of the language; without one the defaults stay.
  void BuildFromLanguage(IParseTable *language);
  // Back to the state after construction (fixed classes and defaults).
  void Reset();
  // ORs mask into every character of the text.
  void MarkCharacters(const WCHAR *text, int length, DWORD mask);
  void ClearBits(DWORD mask);
  // Each character without any bit of skip becomes set | (word & ~clear); then the
  // primary separators and separator lists follow the bits (see the .cpp).
  void RegisterCharacters(const WCHAR *text, int length, DWORD set, DWORD clear, DWORD skip);
  double NumericValue(WCHAR c) const;
  WCHAR NativeToAscii(WCHAR c) const;
  WCHAR AsciiToNative(WCHAR c) const;
  // Group index i (0 the leftmost) with d digits, by the left-applied rule.
  bool GroupValid(int index, int digits) const;
  int SeparatorCount(int a, int b) const;
  bool UniformGrouping() const;
  // The integer groups of a number, leftmost first: valid by the grouping counted from
  // the decimal separator (the last group takes the first size).
  bool IntegerGroupsValid(const int *digits, int count) const;
  // Size of the group that ends k groups left of the decimal separator (k = 0 the last).
  int GroupSizeFromRight(int k) const { return groupCount ? groups[k < groupCount ? k : groupCount - 1] : 0; }

  const WCHAR *NegativePattern() const { return negativePattern; }
  const WCHAR *PositiveCurrency() const { return positiveCurrency; }
  const WCHAR *NegativeCurrency() const { return negativeCurrency; }
  const WCHAR *NativeDigits() const { return nativeDigits; }
  const WCHAR *DecimalSeparators() const { return decimalSeparators; }
  const WCHAR *GroupSeparators() const { return groupSeparators; }
  WCHAR PrimaryDecimal() const { return primaryDecimal; }
  WCHAR PrimaryGroup() const { return primaryGroup; }
  WCHAR DateSeparator() const { return dateSeparator; }
  WCHAR TimeSeparator() const { return timeSeparator; }
  int GroupCount() const { return groupCount; }
  int GroupSize(int i) const { return groups[i]; }

 private:
  void SetFixedClasses();

  DWORD table[65536];
  WCHAR negativePattern[kTextSize];
  WCHAR positiveCurrency[kTextSize];
  WCHAR negativeCurrency[kTextSize];
  WCHAR nativeDigits[kTextSize];
  WCHAR decimalSeparators[kTextSize];
  WCHAR groupSeparators[kTextSize];
  int groups[32];
  int groupCount = 1;
  WCHAR primaryDecimal = u'.', primaryGroup = u',', dateSeparator = u'.', timeSeparator = u':';
};

// A text of group separators with a no-break space (U+00A0 or U+202F) gains the other
// one and the plain blank (within capacity), as French documents write all three;
// returns the new length.
int CompleteBlanks(WCHAR *text, int length, int capacity);

// Registers the separators of a language into its own table and, for the source
// language, as the source's marks into the other (target) table; other may be null.
void RegisterLanguageSeparators(IParseTable *language, iNumberFlags *own, iNumberFlags *other);
