// iNVphone: telephone numbers in international, national or subscriber form, reduced to
// their digits and compared across the country codes of the two languages; and the
// process-wide table of country codes (iInternationalCodes).
#pragma once
#include <atomic>
#include <deque>
#include <string>
#include <vector>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVphone, 0x06E64F14, 0xF3B3, 0x44E3, 0xA4, 0x50, 0x9A, 0x7B, 0x42, 0x48, 0x46, 0x76);
QV_DEFINE_GUID(IID_iNVphone, 0xBB1487BF, 0x3AF1, 0x4B7E, 0xB4, 0x04, 0x02, 0x51, 0x30, 0x05, 0xC3, 0xD7);

// The country codes of every locale the system knows, sorted; one per process, made on
// first use and shared by the phone validators of every thread.
class iInternationalCodes {
 public:
  static iInternationalCodes *Acquire();  // a reference on the process's table
  void Release();
  // The length of the country code the text begins with, 0 when none.
  int Lookup(const WCHAR *text, int length) const;
  size_t Count() const { return codes.size(); }
  static long Instances();  // tables alive (tests)

 private:
  iInternationalCodes();
  std::vector<std::u16string> codes;
  std::atomic<long> references{1};
};

class iNVphone : public iNumValidate {
 public:
  UINT IconId() const override { return 2000; }
  enum : DWORD {
    kInternational = 0x1, kCountryCode = 0x2, kPrefix = 0x4, kAreaCode = 0x8, kSubscriber = 0x10,
    kPrefixCharacter = 0x20,
  };
  struct RECORD {
    DWORD flags = 0;
    int countryCode = 0, countryDigits = 0;
    std::u16string digits;
  };

  iNVphone() = default;
  ~iNVphone() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  int GetTypeId() override { return 210; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a digit above the lower bound when the partner refuses there too.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = 0x100;
    rule.beforeAboveBound = true;
    rule.partnerToo = true;
    return rule;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  int CompareValues(const void *a, const void *b, INumValidate *other) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT ResetSegment() override;
  HRESULT GetClassID(CLSID *clsid) override;

  const std::u16string &CountryCode() const { return country; }
  int AllowSpaces() const { return allowSpaces; }
  int SeparatorsRepeat() const { return separatorsRepeat; }
  const std::u16string &Separators() const { return separators; }
  const std::u16string &OpenFences() const { return openFences; }
  // ---- the settings page (dialog 2000) ----
  enum : int { kPage = 2000, kOpenFences = 2003, kCloseFences = 2004, kSeparators = 2005, kRepeat = 2006,
               kRepeatSpin = 2007, kAllowSpaces = 2008 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;
  // Recognises a number at clip.position into the record; false when there is none.
  bool Recognize(CLIP_NUMBER &clip, RECORD &record) const;

 private:
  int Lookup(const WCHAR *text, int length) const;
  bool Starts(const WCHAR *text, int at, int end, const std::u16string &what) const;
  int StartKind(const WCHAR *text, int at, int end) const;
  int SeparatorRun(const WCHAR *text, const DWORD *classes, int at, int end, std::u16string &fences) const;

  // The conventions of the side (the language's own number keys' defaults).
  WCHAR prefixCharacter = u'+';
  std::u16string accessCode = u"00", trunkPrefix = u"0";
  int leastCount = 1, leastArea = 3, leastSubscriber = 3;
  // Settings, in their own texts: reading them again leaves the results' texts alone.
  int allowSpaces = 1, separatorsRepeat = 1;
  std::u16string openFences = u"(", closeFences = u")", separators = u"-";
  std::u16string country;
  iInternationalCodes *codes = nullptr;
  // The digit texts of the results handed out in the current segment.
  std::deque<std::u16string> digitTexts;
};
