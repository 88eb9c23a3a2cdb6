// iNVnumber: plain numbers (digits with the decimal and group separators, signs and the
// exponent mark of the side's language), their values and their written form.
#pragma once
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVnumber, 0x424070C3, 0xD46F, 0x4F1A, 0x89, 0x68, 0x47, 0x52, 0x60, 0x49, 0xA6, 0x6E);

class iNVnumber : public iNumValidate {
 public:
  UINT IconId() const override { return 1100; }
  enum : DWORD {
    kCheckGroups = 0x01,
    kIgnoreAfterLetter = 0x02,
    kIgnoreBeforeLetter = 0x04,
    kAlternatives = 0x08,
    kCheckDecimals = 0x10,
    kDefaultOptions = 19,
  };
  enum : int { kGroupError = 101, kDecimalError = 102, kInvalidGroups = 103 };

  static constexpr int kTypeId = 201;
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a digit, or a letter with kIgnoreAfterLetter, above the lower bound.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = 0x100 | ((options & kIgnoreAfterLetter) ? 0x1C : 0);
    rule.beforeAboveBound = true;
    return rule;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT ParseValue(const WCHAR *, int, _RESULT_NUMBER *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *clsid) override;
  // The page: the five option boxes; the box of digit blocks stays hidden.
  enum : int { kPage = 1100, kBlocksBox = 1106 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

  DWORD Options() const { return options; }
  void SetOptions(DWORD value) {
    options = value;
    RuleChanged();
  }

 private:
  DWORD options = kDefaultOptions;
};

// Reads a plain decimal text ("-12.5e3"); characters that are not ASCII digits count by
// their numeric value in the flags (0 without one).
double ReadPlainNumber(const WCHAR *text, const iNumberFlags *flags);
