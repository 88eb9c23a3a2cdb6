// iNVroman: Roman numerals of the letters IVXLCDM (and of the Unicode Roman numeral
// characters on request), valued for the comparison and written back in capitals.
#pragma once
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVroman, 0xF0789226, 0x6A94, 0x47B8, 0x93, 0x1B, 0x99, 0xE3, 0x74, 0xDD, 0xE0, 0x41);

class iNVroman : public iNumValidate {
 public:
  UINT IconId() const override { return 1200; }
  enum : DWORD { kCapitalsOnly = 0x01, kUnicode = 0x02 };
  static constexpr int kTypeId = 202;
  static constexpr int kDefaultMinimum = 2;
  iNVroman();
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Above the lower bound only after a space.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.spaceBefore = true;
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT GetClassID(CLSID *clsid) override;

  void SetOptions(DWORD next, int minimum);
  int EntryCount() const { return entries; }
  DWORD Options() const { return options; }
  int MinimumCount() const { return minimumCount; }
  // ---- the settings page (dialog 1200) ----
  enum : int { kPage = 1200, kCapitals = 1201, kUnicodeBox = 1202, kMinimum = 1203, kMinimumSpin = 1204 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

 private:
  struct ENTRY {
    WCHAR character;
    int value;
  };
  void BuildTable();
  int ValueOf(WCHAR c) const;

  DWORD options = kCapitalsOnly | kUnicode;
  // Two by default: a lone capital is far more often a letter (the English "I", "size M",
  // "D" for Germany) than a numeral; one letter is accepted when the settings say 1.
  int minimumCount = kDefaultMinimum;
  ENTRY table[128] = {};
  int entries = 0;
};
