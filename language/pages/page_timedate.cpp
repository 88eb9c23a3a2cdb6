// The date and time, phone and most-used-words pages.
#include <new>
#include <string>
#include <win32/nls.h>
#include "lang/multilang.h"
#include "langdb.h"
#include "pages_rc.h"
#include "parsetable.h"
#include "parsetable_pages.h"

namespace {
constexpr GUID kTimeDatePageClsid = {0xEF6984A3, 0xFAB5, 0xE508, {0x89, 0x45, 0x63, 0x9D, 0x29, 0x14, 0x95, 0x4B}};
constexpr GUID kPhonePageClsid = {0x961C8DBE, 0x504E, 0xF0A1, {0xBF, 0xCE, 0x41, 0x6F, 0x49, 0xE3, 0x51, 0xC1}};
constexpr GUID kMostWordsPageClsid = {0x31EF69FE, 0xF835, 0xB898, {0xAB, 0xDD, 0xD9, 0x91, 0xCE, 0x40, 0x0E, 0x49}};
const iParseTable_Page::Kind kTimeDatePage{IDD_LANGPAGE_TIMEDATE, u"LangSettingsTimeDate", IDS_LANGPAGE_TIMEDATE,
                                           &kTimeDatePageClsid};
const iParseTable_Page::Kind kPhonePage{IDD_LANGPAGE_PHONE, u"LangSettingsPhone", IDS_LANGPAGE_PHONE,
                                        &kPhonePageClsid};
const iParseTable_Page::Kind kMostWordsPage{IDD_LANGPAGE_MOSTWORDS, u"LangSettingsMostWords",
                                            IDS_LANGPAGE_MOSTWORDS, &kMostWordsPageClsid};

// Ties one control to the language key it shows and stores, so that loading, saving and resetting
// work from the same pairs.
struct Binding {
  int control;
  DWORD key;
  const WCHAR *shown;  // when the language gives no text
};

const Binding kTimeDateTexts[] = {
    {iParseTable_PageTimeDate::kDateSeparator, LOCALE_SDATE, u"."},
    {iParseTable_PageTimeDate::kTimeSeparator, LOCALE_STIME, u":"},
    {iParseTable_PageTimeDate::kShortDate, LOCALE_SSHORTDATE, u""},
    {iParseTable_PageTimeDate::kTimeFormat, LOCALE_STIMEFORMAT, u""},
    {iParseTable_PageTimeDate::kLongDate, LOCALE_SLONGDATE, u""},
    {iParseTable_PageTimeDate::kMorning, LOCALE_S1159, u""},
    {iParseTable_PageTimeDate::kAfternoon, LOCALE_S2359, u""},
};

// In the order the page stores them.
const Binding kPhoneTexts[] = {
    {iParseTable_PagePhone::kPlus, QVLT_INTLPREFIX, u"+"},
    {iParseTable_PagePhone::kIntlPrefix, QVLT_DIALPREFIX, u"00"},
    {iParseTable_PagePhone::kIntlMinDigits, QVLT_INTLMINDIGITS, u"1"},
    {iParseTable_PagePhone::kAccessCode, QVLT_ACCESSCODE, u"0"},
    {iParseTable_PagePhone::kAccessMinDigits, QVLT_ACCESSMINDIGITS, u"3"},
    {iParseTable_PagePhone::kLocalMinDigits, QVLT_LOCALMINDIGITS, u"3"},
};
}  // namespace

// ---- date and time ----

MessageMap iParseTable_PageTimeDate::map_{};
MessageMapEntry iParseTable_PageTimeDate::entries_[2] = {
    MapEntry(MessageKey(kReset, WM_COMMAND), &iParseTable_PageTimeDate::ResetAll),
    MapEntry(MessageKey(kClock24, WM_COMMAND), &iParseTable_PageTimeDate::ClockClicked),
};

iParseTable_PageTimeDate::iParseTable_PageTimeDate(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kTimeDatePage) {
  LinkMessageMap(map_, entries_);
}

void iParseTable_PageTimeDate::InitControls() {
  AddResizeItem(Control(110), 13);
  AddResizeItem(Control(111), 13);
  AddResizeItem(Control(kReset), 12);
}

// The morning and afternoon texts belong to the 12-hour clock, so callers pass false when 24-hour
// time is on. Disabling an edit keeps its text, which is there again when the clock is switched
// back.
void iParseTable_PageTimeDate::EnableDesignators(bool enable) {
  for (int control : {int(kMorning), int(kAfternoon)})
    if (HWND window = Control(control)) EnableWindow(window, enable);
}

HRESULT iParseTable_PageTimeDate::LoadSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  DWORD clock = 0;
  // A clock setting that cannot be read is shown as unchecked, that is as 12-hour time, in step
  // with the designators enabled below.
  bool readable = SUCCEEDED(language->GetLocaleInt(LOCALE_ITIME, &clock));
  if (HWND box = Control(kClock24))
    SendMessageW(box, BM_SETCHECK, readable && clock ? BST_CHECKED : BST_UNCHECKED, 0);
  for (const Binding &b : kTimeDateTexts) ShowText(b.control, b.key, b.shown);
  // Cleared so that the first reading cannot carry over into the second. LOCALE_ITIME 0 is the
  // 12-hour clock and enables the designators, 1 is the 24-hour clock and disables them; an
  // unreadable value enables them.
  clock = 0;
  readable = SUCCEEDED(language->GetLocaleInt(LOCALE_ITIME, &clock));
  EnableDesignators(!readable || clock == 0);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_PageTimeDate::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  PutCheck(kClock24, LOCALE_ITIME);
  // This list sets the order of storing, and the inner loop only looks up each control's key. A
  // control added to kTimeDateTexts has to be added here too, or it is loaded and shown but not
  // stored.
  for (int control : {int(kDateSeparator), int(kTimeSeparator), int(kShortDate), int(kTimeFormat), int(kLongDate),
                      int(kMorning), int(kAfternoon)})
    for (const Binding &b : kTimeDateTexts)
      if (b.control == control) PutText(b.control, b.key);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_PageTimeDate::StoreValues(HWND) { SaveSettings(language); }

// WM_COMMAND carries the notification code in the high word of wParam, and codes other than
// BN_CLICKED are passed over. A missing check box is taken as unchecked, which enables the
// designators.
void iParseTable_PageTimeDate::ClockClicked(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  HWND box = Control(kClock24);
  EnableDesignators(!(box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED));
}

void iParseTable_PageTimeDate::ResetAll(WPARAM *, LPARAM *) try {
  int clock = GetLocaleDefaultInt(LOCALE_ITIME);
  for (const Binding &b : kTimeDateTexts) ShowLocaleDefault(b.control, b.key);
  if (HWND box = Control(kClock24)) SendMessageW(box, BM_SETCHECK, clock ? BST_CHECKED : BST_UNCHECKED, 0);
  // BM_SETCHECK sends no BN_CLICKED, so ClockClicked does not run after the box is set above and
  // the designators have to be switched here.
  EnableDesignators(clock == 0);
} catch (const std::bad_alloc &) {
}

// ---- phone ----

iParseTable_PagePhone::iParseTable_PagePhone(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kPhonePage) {
  // Only what the language does not hold: a language loaded before its page tree was
  // first walked keeps its own phone settings.
  if (!language) return;
  // The defaults go into the language when the page object is built, not when the page is shown,
  // so the keys are filled even if its window is never created. A language that holds only
  // QVLT_ACCESSCODE keeps it and is given the other five.
  for (const Binding &b : kPhoneTexts)
    if (!language->HoldsValue(b.key)) language->SetValueText(b.key, b.shown, -1);
}

void iParseTable_PagePhone::InitControls() {
  // No anchors: the controls keep their places when the page is resized.
  SetSpinRange(kIntlSpin, 1, 99);
  SetSpinRange(kAccessSpin, 1, 99);
  SetSpinRange(kLocalSpin, 4, 99);
}

HRESULT iParseTable_PagePhone::LoadSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  for (const Binding &b : kPhoneTexts) ShowText(b.control, b.key, b.shown);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// The minimum digit counts go through PutText like the prefixes, in keeping with the text defaults
// the constructor sets for them.
HRESULT iParseTable_PagePhone::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  for (const Binding &b : kPhoneTexts) PutText(b.control, b.key);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// ---- most used words ----

iParseTable_MostWords::iParseTable_MostWords(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kMostWordsPage) {}

void iParseTable_MostWords::InitControls() { AddResizeItem(Control(kWords), 15); }

// The word list is a single text under one key; it is not split into words here.
HRESULT iParseTable_MostWords::LoadSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  LoadLanguageFont();
  SetControlFont(kWords);
  ShowText(kWords, QVLT_MOSTWORDS, u"");
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_MostWords::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  PutText(kWords, QVLT_MOSTWORDS);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// The base class fills two local handles, so a non-null output is set here even if that is to
// null. The base result is not used: S_OK means at least one handle came back, for example a large
// icon without a small one, and S_FALSE means neither did.
HRESULT iParseTable_MostWords::Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) {
  HICON big = nullptr, little = nullptr;
  iParseTable_Page::Extract(file, iconIndex, &big, &little, iconSize);
  if (large) *large = big;
  if (small) *small = little;
  return big || little ? S_OK : S_FALSE;
}
