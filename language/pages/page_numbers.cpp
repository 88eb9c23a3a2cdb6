// The numbers and currency pages: separators, grouping, digits, the language's own digits
// and Roman numeral letters, and the patterns of negative numbers and money amounts.
#include <new>
#include <string>
#include <win32/nls.h>
#include "pages_rc.h"
#include "parsetable.h"
#include "parsetable_pages.h"
#include "windows/wndutil.h"

namespace {
constexpr GUID kNumbersPageClsid = {0x83C62CA5, 0x83EC, 0xEF6F, {0xA3, 0x41, 0x4B, 0x70, 0xE0, 0x91, 0x6B, 0xE8}};
constexpr GUID kCurrencyPageClsid = {0xE0C5C1B2, 0xF593, 0xF68B, {0xAB, 0xD7, 0x60, 0x5E, 0x6E, 0xE9, 0x0F, 0xDC}};
const iParseTable_Page::Kind kNumbersPage{IDD_LANGPAGE_NUMBERS, u"LangSettingsNumbers", IDS_LANGPAGE_NUMBERS,
                                          &kNumbersPageClsid};
const iParseTable_Page::Kind kCurrencyPage{IDD_LANGPAGE_CURRENCY, u"LangSettingsCurrency", IDS_LANGPAGE_CURRENCY,
                                           &kCurrencyPageClsid};

// Item data is the list index, which is the stored value.
const WCHAR *const kNegativeNumbers[] = {u"(1.1)", u"-1.1", u"- 1.1", u"1.1-", u"1.1 -"};
// The position is the value of LOCALE_ICURRENCY, 0 to 3: 1 puts the symbol after the amount, as in
// 1.1$. Reordering the strings would change what stored values mean.
const WCHAR *const kPositiveAmounts[] = {u"$1.1", u"1.1$", u"$ 1.1", u"1.1 $"};
// Sixteen patterns for LOCALE_INEGCURR 0 to 15, for example 5 for -1.1$ and 8 for -1.1 $.
// UpdatePreviews uses the combo selection as an index here, so combo order and array order have to
// agree.
const WCHAR *const kNegativeAmounts[] = {u"($1.1)", u"-$1.1",  u"$-1.1",  u"$1.1-",  u"(1.1$)",  u"-1.1$",
                                         u"1.1-$",  u"1.1$-",  u"-1.1 $", u"-$ 1.1", u"1.1 $-", u"$ 1.1-",
                                         u"$ -1.1", u"1.1- $", u"($ 1.1)", u"(1.1 $)"};

template <size_t N>
constexpr int CountOf(const WCHAR *const (&)[N]) {
  return static_cast<int>(N);
}
}  // namespace

// ---- numbers ----

MessageMap iParseTable_PageNumbers::map_{};
MessageMapEntry iParseTable_PageNumbers::entries_[3] = {
    MapEntry(MessageKey(kReset, WM_COMMAND), &iParseTable_PageNumbers::ResetAll),
    MapEntry(MessageKey(kSpace, WM_COMMAND), &iParseTable_PageNumbers::SpaceClicked),
    MapEntry(MessageKey(kAltSpace, WM_COMMAND), &iParseTable_PageNumbers::AltSpaceClicked),
};

iParseTable_PageNumbers::iParseTable_PageNumbers(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kNumbersPage) {
  LinkMessageMap(map_, entries_);
}

void iParseTable_PageNumbers::InitControls() {
  AddResizeItem(Control(110), 13);
  AddResizeItem(Control(111), 13);
  AddResizeItem(Control(kReset), 12);
  // The separators take one typed character. Text set by the program can still be longer, which is
  // why ApplySpaceRule may find two characters or more.
  for (int edit : {int(kDecimal), int(kThousand), int(kAltThousand)}) SetEditLimit(edit, 1);
  SetEditLimit(kGrouping, 3);
  SetEditLimit(kDigits, 3);
  SetEditLimit(kNativeDigits, 10);
  SetSpinRange(kGroupingSpin, 0, 21);
  // Starts at -1 because LoadSettings shows -1 when the language gives no digit count.
  SetSpinRange(kDigitsSpin, -1, 21);
  FillCombo(kNegative, kNegativeNumbers, CountOf(kNegativeNumbers));
}

// Ties a separator's edit to its check box: checked disables the edit, unchecked enables it. With
// cut set, a checked box also shortens the text to its first character. A missing edit ends the
// call, and a missing check box counts as unchecked.
void iParseTable_PageNumbers::ApplySpaceRule(int box, int edit, bool cut) {
  HWND window = Control(edit);
  if (!window) return;
  HWND check = Control(box);
  bool checked = check && SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
  EnableWindow(window, !checked);
  // The two-element buffer takes one character and the terminator, so abc comes back as a. Text of
  // one character or none is left alone.
  if (checked && cut && GetWindowTextLengthW(window) >= 2) {
    WCHAR first[2] = {};
    GetWindowTextW(window, first, 2);
    SetWindowTextW(window, first);
  }
}

// The values come from language; given only tells whether there is a table to show. Without one
// the text controls are blanked and S_FALSE is returned, and SaveSettings then refuses to store
// those blanks.
HRESULT iParseTable_PageNumbers::LoadSettings(IParseTable *given) try {
  // Cleared before anything can fail and set only at the end, so a load cut short by bad_alloc
  // cannot be followed by a SaveSettings that stores half-filled controls.
  valuesLoaded = 0;
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  if (!given || !language) {
    for (int edit : {int(kNativeDigits), int(kRoman), int(kThousand), int(kAltThousand), int(kDecimal),
                     int(kGrouping), int(kDigits)})
      SetControlText(edit, u"", -1);
    return S_FALSE;
  }
  // ShowComboData below selects among the items, so the list has to be filled first.
  FillCombo(kNegative, kNegativeNumbers, CountOf(kNegativeNumbers));
  ShowText(kDecimal, LOCALE_SDECIMAL, u".");
  ShowText(kThousand, LOCALE_STHOUSAND, u",");
  ShowText(kAltThousand, QVLT_ALTTHOUSAND, u"");
  ShowInt(kGrouping, LOCALE_SGROUPING, 3);
  ShowInt(kDigits, LOCALE_IDIGITS, -1);
  ShowText(kNativeDigits, LOCALE_SNATIVEDIGITS, u"0123456789");
  ShowText(kRoman, QVLT_ROMANLETTERS, u"IVXLCDM");
  // Each check box is paired with the edit it disables and the key that holds its state. The loop
  // runs after the ShowText calls because ApplySpaceRule works on the text already in the edit.
  const struct {
    int box, edit;
    DWORD key;
  } spaces[] = {{kSpace, kThousand, QVLT_SPACEISTHOUSAND}, {kAltSpace, kAltThousand, QVLT_SPACEISALTTHOUSAND}};
  for (const auto &space : spaces) {
    DWORD value = 0;
    // A key that cannot be read counts as off, the same as a stored 0.
    bool on = SUCCEEDED(language->GetLocaleInt(space.key, &value)) && value != 0;
    if (HWND box = Control(space.box)) SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    ApplySpaceRule(space.box, space.edit, true);
  }
  ShowComboData(kNegative, LOCALE_INEGNUMBER, 0);
  valuesLoaded = 1;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Stores the controls only after a complete LoadSettings. S_FALSE means nothing was written, while
// E_OUTOFMEMORY can come after some of the values are already stored.
HRESULT iParseTable_PageNumbers::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd) || !valuesLoaded) return S_FALSE;
  PutText(kNativeDigits, LOCALE_SNATIVEDIGITS);
  PutText(kRoman, QVLT_ROMANLETTERS);
  PutText(kThousand, LOCALE_STHOUSAND);
  PutText(kAltThousand, QVLT_ALTTHOUSAND);
  PutText(kDecimal, LOCALE_SDECIMAL);
  PutInt(kGrouping, LOCALE_SGROUPING);
  PutInt(kDigits, LOCALE_IDIGITS);
  PutCheck(kSpace, QVLT_SPACEISTHOUSAND);
  PutCheck(kAltSpace, QVLT_SPACEISALTTHOUSAND);
  PutComboData(kNegative, LOCALE_INEGNUMBER);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_PageNumbers::StoreValues(HWND) { SaveSettings(language); }

void iParseTable_PageNumbers::SpaceClicked(WPARAM *, LPARAM *) { ApplySpaceRule(kSpace, kThousand, true); }
void iParseTable_PageNumbers::AltSpaceClicked(WPARAM *, LPARAM *) { ApplySpaceRule(kAltSpace, kAltThousand, true); }

// Puts the locale's defaults into the controls and does not call SaveSettings itself. A message
// handler has no result to return, so bad_alloc is caught and dropped, leaving the controls reset
// so far.
void iParseTable_PageNumbers::ResetAll(WPARAM *, LPARAM *) try {
  ShowLocaleDefault(kNativeDigits, LOCALE_SNATIVEDIGITS);
  ShowLocaleDefault(kThousand, LOCALE_STHOUSAND);
  ShowLocaleDefault(kAltThousand, QVLT_ALTTHOUSAND);
  ShowLocaleDefault(kDecimal, LOCALE_SDECIMAL);
  ShowLocaleDefaultInt(kGrouping, LOCALE_SGROUPING);
  ShowLocaleDefaultInt(kDigits, LOCALE_IDIGITS);
  const struct {
    int box, edit;
    DWORD key;
  } spaces[] = {{kSpace, kThousand, QVLT_SPACEISTHOUSAND}, {kAltSpace, kAltThousand, QVLT_SPACEISALTTHOUSAND}};
  for (const auto &space : spaces) {
    bool on = GetLocaleDefaultInt(space.key) != 0;
    if (HWND box = Control(space.box)) SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    // No cut here: a default separator longer than one character stays whole in the disabled edit,
    // unlike after a load or a click.
    ApplySpaceRule(space.box, space.edit, false);
  }
  FillCombo(kNegative, kNegativeNumbers, CountOf(kNegativeNumbers));
  SelectComboByData(Control(kNegative), GetLocaleDefaultInt(LOCALE_INEGNUMBER));
} catch (const std::bad_alloc &) {
}

// ---- currency ----

MessageMap iParseTable_PageCurrency::map_{};
MessageMapEntry iParseTable_PageCurrency::entries_[1] = {
    MapEntry(MessageKey(kReset, WM_COMMAND), &iParseTable_PageCurrency::ResetAll),
};

iParseTable_PageCurrency::iParseTable_PageCurrency(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kCurrencyPage) {
  LinkMessageMap(map_, entries_);
}

void iParseTable_PageCurrency::InitControls() {
  AddResizeItem(Control(110), 13);
  AddResizeItem(Control(111), 13);
  AddResizeItem(Control(kReset), 12);
  SetEditLimit(kDecimal, 1);
  SetEditLimit(kThousand, 1);
  SetEditLimit(kGrouping, 3);
  SetEditLimit(kDigits, 3);
  SetSpinRange(kGroupingSpin, 0, 21);
  SetSpinRange(kDigitsSpin, 0, 21);
}

// Selects the first item of each combo, so that both have a valid selection even when LoadSettings
// returns early.
void iParseTable_PageCurrency::FillPatterns() {
  FillCombo(kNegative, kNegativeAmounts, CountOf(kNegativeAmounts));
  FillCombo(kPositive, kPositiveAmounts, CountOf(kPositiveAmounts));
  for (int combo : {int(kNegative), int(kPositive)})
    if (HWND window = Control(combo)) SendMessageW(window, CB_SETCURSEL, 0, 0);
}

// The patterns come first because LoadSettings only selects among them and does not fill the
// combos itself.
void iParseTable_PageCurrency::FillControls(HWND) {
  FillPatterns();
  LoadSettings(language);
}

// Shows the selected patterns as they stand in the arrays, not an amount built from the symbol and
// separators on the page. A missing combo or no selection gives -1, which the range checks turn
// away, leaving the old preview text.
void iParseTable_PageCurrency::UpdatePreviews() {
  if (!language) return;
  LRESULT positive = Control(kPositive) ? SendMessageW(Control(kPositive), CB_GETCURSEL, 0, 0) : -1;
  LRESULT negative = Control(kNegative) ? SendMessageW(Control(kNegative), CB_GETCURSEL, 0, 0) : -1;
  if (positive >= 0 && positive < CountOf(kPositiveAmounts))
    SetControlText(kPositivePreview, kPositiveAmounts[positive], -1);
  if (negative >= 0 && negative < CountOf(kNegativeAmounts))
    SetControlText(kNegativePreview, kNegativeAmounts[negative], -1);
}

HRESULT iParseTable_PageCurrency::LoadSettings(IParseTable *given) try {
  // With no table the controls stay as they are, where the numbers page blanks its text controls.
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  LoadLanguageFont();
  ShowComboData(kNegative, LOCALE_INEGCURR, 0);
  ShowComboData(kPositive, LOCALE_ICURRENCY, 0);
  ShowText(kSymbol, LOCALE_SCURRENCY, u"");
  ShowText(kThousand, LOCALE_SMONTHOUSANDSEP, u"");
  ShowText(kDecimal, LOCALE_SMONDECIMALSEP, u"");
  ShowInt(kGrouping, LOCALE_SMONGROUPING, 0);
  ShowInt(kDigits, LOCALE_ICURRDIGITS, 2);
  for (int control : {int(kSymbol), int(kNegativePreview), int(kPositivePreview)}) SetControlFont(control);
  // Has to follow the ShowComboData calls, since the previews are read from the combo selections.
  UpdatePreviews();
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_PageCurrency::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  PutComboData(kNegative, LOCALE_INEGCURR);
  PutComboData(kPositive, LOCALE_ICURRENCY);
  PutText(kSymbol, LOCALE_SCURRENCY);
  PutText(kThousand, LOCALE_SMONTHOUSANDSEP);
  PutText(kDecimal, LOCALE_SMONDECIMALSEP);
  PutInt(kGrouping, LOCALE_SMONGROUPING);
  PutInt(kDigits, LOCALE_ICURRDIGITS);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_PageCurrency::StoreValues(HWND) { SaveSettings(language); }

// Each combo is refilled before its default is selected by item data, and the previews come last
// so that they follow the new selections.
void iParseTable_PageCurrency::ResetAll(WPARAM *, LPARAM *) try {
  ShowLocaleDefault(kSymbol, LOCALE_SCURRENCY);
  ShowLocaleDefault(kThousand, LOCALE_SMONTHOUSANDSEP);
  ShowLocaleDefault(kDecimal, LOCALE_SMONDECIMALSEP);
  ShowLocaleDefaultInt(kGrouping, LOCALE_SMONGROUPING);
  ShowLocaleDefaultInt(kDigits, LOCALE_ICURRDIGITS);
  FillCombo(kNegative, kNegativeAmounts, CountOf(kNegativeAmounts));
  SelectComboByData(Control(kNegative), GetLocaleDefaultInt(LOCALE_INEGCURR));
  FillCombo(kPositive, kPositiveAmounts, CountOf(kPositiveAmounts));
  SelectComboByData(Control(kPositive), GetLocaleDefaultInt(LOCALE_ICURRENCY));
  UpdatePreviews();
} catch (const std::bad_alloc &) {
}
