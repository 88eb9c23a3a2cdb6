// iNVdateandtime: dates and times in the conventions of the side's language (numeric dates
// with the date separator, month and weekday names, times with the time separator and the
// AM/PM designators), their calendar values and their written form.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <win32/systime.h>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVdateandtime, 0x91D67AF3, 0x1F8D, 0x4AB7, 0x8C, 0x39, 0xC5, 0x67, 0x92, 0xFB, 0xE6, 0x48);

class iNVdateandtime : public iNumValidate {
 public:
  UINT IconId() const override { return 1400; }
  enum : DWORD {
    kAdjustTimeZone = 0x1,
    kWithoutYear = 0x2,
    kExactFormat = 0x4,
    kKeepTwoDigitYears = 0x8,
    kDefaultOptions = 5,
  };
  enum : int { kDateError = 101, kTimeError = 102 };
  enum : int { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2 };

  // One scan's findings (the parse record).
  struct RECORD {
    int date[3] = {}, dateDigits[3] = {}, dateCount = 0;
    WCHAR dateSeparator = 0;
    int order = 0;
    int time[3] = {}, timeDigits[3] = {}, timeCount = 0;
    WCHAR timeSeparator = 0;
    int markerLength = 0;
    WCHAR markerBefore = 0;
  };

  int GetTypeId() override { return 204; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SetSourceLanguage(IParseTable *sourceLanguage, BOOL) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a digit or a letter above the lower bound.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = 0x11C;
    rule.beforeAboveBound = true;
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT GetClassID(CLSID *clsid) override;

  DWORD Options() const { return options; }
  void SetOptions(DWORD value) { options = value; }
  int LowYear() const { return loYear; }
  int HighYear() const { return hiYear; }
  int ApproxYear() const { return approxYear; }
  // ---- the settings page (dialog 1400) ----
  enum : int { kPage = 1400, kTimeZone = 1401, kNoYear = 1402, kLowYear = 1404, kHighYear = 1405, kExact = 1406,
               kCentury = 1407, kApprox = 1408 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;
  int ShortOrder() const { return shortOrder; }
  int LongOrder() const { return longOrder; }
  bool Hour24() const { return hour24; }
  int Bias() const { return bias; }
  // The code of the longest name the text begins with (0x101-0x107 weekdays, 0x201-0x20C
  // months, 0x300 AM, 0x301 PM) and its length; 0 when none.
  int LookupName(const WCHAR *text, int length, int *nameLength) const;

 private:
  // Scans text[start..end): the position where the walk stopped, 0 for a failed scan.
  int Scan(const WCHAR *text, int start, int end, const DWORD *classes, RECORD &r) const;
  int MonthFollowUp(const WCHAR *text, int at, int end, const DWORD *classes, RECORD &r) const;
  bool AddDatePart(const WCHAR *text, int from, int to, WCHAR separator, RECORD &r) const;
  bool AddTimePart(const WCHAR *text, int from, int to, WCHAR separator, RECORD &r) const;
  bool AddPart(const WCHAR *text, int from, int to, int lastKind, RECORD &r) const;
  int Digit(WCHAR c) const;
  int BadParts(const RECORD &r, int order) const;
  int TolerantBadParts(const RECORD &r) const;
  bool IsYear(int value, int digits) const;

  DWORD options = kDefaultOptions;
  int loYear = 1900, hiYear = 2999, approxYear = 1950;
  int shortOrder = 0, longOrder = 0, sourceLongOrder = -1;
  bool hour24 = false;
  std::u16string timeFormat, shortDate, longDate;
  int hourWidth = 0, minuteWidth = 0, secondWidth = 0, markerWidth = 0;
  int shortHourWidth = 0;  // the hour's width in the short time format (0 without one)
  WCHAR markerBefore = 0;
  int bias = 0;
  std::u16string am, pm;
  std::u16string names[5][13];  // full, abbreviated, shortest weekday names; full, abbreviated month names
  std::vector<std::pair<std::u16string, int>> index;
};
