// iNVcurrency: money amounts, a number with the language's currency symbol in one of the
// positive and negative layouts Windows defines, their values, the layout check and the
// written form; CParseNumber delimits and reads the number inside an amount.
#pragma once
#include <string>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVcurrency, 0x16E162C3, 0x02DD, 0x4A0B, 0xB4, 0x8D, 0x17, 0xEF, 0x45, 0x2C, 0x25, 0x23);

// The number of an amount: delimited by the side's digits and monetary separators, read
// into a value.
class CParseNumber {
 public:
  enum : DWORD { kSigned = 1, kSignAfter = 2, kSpacedSign = 4, kGroupsBefore = 8, kGroupsAfter = 16, kFramed = 32 };
  struct FOUND {
    int start = 0, length = 0, integerDigits = 0, fractionDigits = 0;
    DWORD flags = 0;
  };
  void SetUp(const iNumberFlags *flags, DWORD decimalMask, DWORD groupMask) {
    table = flags;
    this->decimalMask = decimalMask;
    this->groupMask = groupMask;
  }
  // The number at start: its length with signs and parentheses, 0 when there is none or
  // when it needs a flag of forbidden.
  int Delimit(const WCHAR *text, const DWORD *classes, int lowerBound, int end, int start, DWORD forbidden,
              FOUND &found) const;
  double ReadValue(const WCHAR *text, const DWORD *classes, int length) const;

 protected:
  bool IsDigit(const WCHAR *text, const DWORD *classes, int i) const;
  bool AllowedGroup(int digits) const;
  int LargestGroup() const;
  int LastGroup() const;  // the size of the group before the decimal separator
  bool IsSign(WCHAR c) const { return table && (table->Flags(c) & NF_SIGN); }
  bool IsMinus(WCHAR c) const { return table && (table->Flags(c) & NF_MINUS); }
  bool IsSpace(WCHAR c) const { return table && (table->Flags(c) & NF_SPACE); }

  const iNumberFlags *table = nullptr;
  DWORD decimalMask = NF_MONEYDECIMAL, groupMask = NF_MONEYGROUP;
};

class iNVcurrency : public iNumValidate, public CParseNumber {
 public:
  UINT IconId() const override { return 1500; }
  // No page of its own: its settings page has no controls.
  HRESULT Activate(HWND, LPCRECT, BOOL modal) override { return modal ? E_FAIL : S_FALSE; }
  static constexpr int kMaxSymbol = 15;
  enum : int { kLayoutError = 101 };

  int GetTypeId() override { return 205; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SetSourceLanguage(IParseTable *sourceLanguage, BOOL keep) override;
  HRESULT LoadSettings(IQVXmlDocument *, IQVXmlNode *) override { return S_OK; }
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a digit above the lower bound (the number's start test).
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = 0x100;
    rule.beforeAboveBound = true;
    return rule;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT SetNumberFlags(IUnknown *numberFlags) override;
  HRESULT GetClassID(CLSID *clsid) override;

  const std::u16string &Symbol() const { return symbol; }
  const std::u16string &SourceSymbol() const { return sourceSymbol; }
  int PositiveLayout() const { return positive; }
  int NegativeLayout() const { return negative; }
  // The layout number of a layout text (negative layouts as their complement), 0 when the
  // table has none.
  static int LayoutOf(const std::u16string &layout);

 private:
  // Which symbol occupies text[at - length, at) (1 the source's, 2 the own; 0 none) and its length.
  int SymbolEndingAt(const WCHAR *text, int at, int lowerBound, int *length) const;
  int SymbolStartingAt(const WCHAR *text, int at, int end, int *length) const;

  std::u16string symbol = std::u16string(1, u'\uFF80');
  int positive = 3, negative = 8, digits = 2;
  WCHAR monetaryDecimal = u'.';
  std::u16string sourceSymbol;
  int sourcePositive = 0, sourceNegative = 0;
};
