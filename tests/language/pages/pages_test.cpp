// The language pages in a parent window: the binding helpers, loading and saving with and
// without a language, the space rule, spin ranges, the 24-hour box, the language font and
// the phone defaults.
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/commctrl.h>
#include <win32/nls.h>
#include <win32/qvtest.h>

#include "pagetest.h"

namespace {

using langtest::Ptr;
using pagetest::PageFixture;
using Numbers = iParseTable_PageNumbers;
using Currency = iParseTable_PageCurrency;
using TimeDate = iParseTable_PageTimeDate;
using Phone = iParseTable_PagePhone;

using Helpers = PageFixture;

// Each helper case writes one control into a key and reads back what the language holds.
TEST_F(Helpers, ControlsIntoSettings) {
  // A case sets one control with prepare and calls one helper with put. A null stored means that
  // the key must get no element at all, which differs from an element holding "0".
  struct Case {
    const char *name;
    std::function<void(Numbers *)> prepare;
    std::function<void(Numbers *)> put;
    DWORD key;
    const WCHAR *stored;
  } cases[] = {
      {"IntFromLeadingDigits", [](Numbers *p) { SetText(p, Numbers::kGrouping, u"12abc"); },
       [](Numbers *p) { p->PutInt(Numbers::kGrouping, LOCALE_SGROUPING); }, LOCALE_SGROUPING, u"12"},
      {"IntOfEmptyEdit", [](Numbers *p) { SetText(p, Numbers::kGrouping, u""); },
       [](Numbers *p) { p->PutInt(Numbers::kGrouping, LOCALE_SGROUPING); }, LOCALE_SGROUPING, u"0"},
      {"IntNegative", [](Numbers *p) { SetText(p, Numbers::kDigits, u"-1"); },
       [](Numbers *p) { p->PutInt(Numbers::kDigits, LOCALE_IDIGITS); }, LOCALE_IDIGITS, u"-1"},
      {"ComboWithoutSelection",
       [](Numbers *p) { SendMessageW(GetDlgItem(p->GetHwnd(), Numbers::kNegative), CB_SETCURSEL, WPARAM(-1), 0); },
       [](Numbers *p) { p->PutComboData(Numbers::kNegative, LOCALE_INEGNUMBER); }, LOCALE_INEGNUMBER, u"0"},
      {"ComboSelection",
       [](Numbers *p) { SendMessageW(GetDlgItem(p->GetHwnd(), Numbers::kNegative), CB_SETCURSEL, 3, 0); },
       [](Numbers *p) { p->PutComboData(Numbers::kNegative, LOCALE_INEGNUMBER); }, LOCALE_INEGNUMBER, u"3"},
      {"CheckedBox", [](Numbers *p) { CheckDlgButton(p->GetHwnd(), Numbers::kSpace, BST_CHECKED); },
       [](Numbers *p) { p->PutCheck(Numbers::kSpace, QVLT_SPACEISTHOUSAND); }, QVLT_SPACEISTHOUSAND, u"1"},
      {"UncheckedBox", [](Numbers *p) { CheckDlgButton(p->GetHwnd(), Numbers::kSpace, BST_UNCHECKED); },
       [](Numbers *p) { p->PutCheck(Numbers::kSpace, QVLT_SPACEISTHOUSAND); }, QVLT_SPACEISTHOUSAND, u"0"},
      {"MissingControlWritesNothing", [](Numbers *) {}, [](Numbers *p) { p->PutText(999, QVLT_MOSTWORDS); },
       QVLT_MOSTWORDS, nullptr},
  };
  // A new blank language and page for each case, so that an element written by one case cannot
  // satisfy the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    iParseTable *language = Blank(1031);
    Numbers *page = Make<Numbers>(language);
    // Must come after Make, because filling the controls while the page is made would overwrite
    // the prepared state.
    c.prepare(page);
    c.put(page);
    std::u16string text;
    // ElementText answers whether the element exists. For control 999 the answer has to be false,
    // so a missing control must not leave an empty or zero entry.
    EXPECT_EQ(ElementText(language, c.key, &text), c.stored != nullptr);
    // Comparing the string with a null pointer would be undefined, so the case without a stored
    // text stops at the check above.
    if (c.stored) {
      EXPECT_EQ(text, c.stored);
    }
  }
}

TEST_F(Helpers, SettingsIntoControls) {
  iParseTable *language = Blank(1031);
  // The key is present with a text of length 0, which is not the same state as an absent key.
  // ShowText has to treat it as having no value.
  language->SetValueText(QVLT_ROMANLETTERS, u"", 0);
  Numbers *page = Make<Numbers>(language);
  page->ShowText(Numbers::kRoman, QVLT_ROMANLETTERS, u"IVX");
  EXPECT_EQ(Text(page, Numbers::kRoman), u"IVX") << "an empty text shows the default";
  page->ShowInt(Numbers::kGrouping, 0x10070, 7);
  EXPECT_EQ(Text(page, Numbers::kGrouping), u"7") << "a failed look-up shows the default";
  language->SetValueText(LOCALE_IDIGITS, u"4", 1);
  // The default is -1 but the stored "4" must win, so this is the counterpart of the failed
  // look-up above.
  page->ShowInt(Numbers::kDigits, LOCALE_IDIGITS, -1);
  EXPECT_EQ(Text(page, Numbers::kDigits), u"4");
  // The look-up fails here too, so the default 2 becomes the selection and CB_GETCURSEL gives 2.
  page->ShowComboData(Numbers::kNegative, 0x10070, 2);
  EXPECT_EQ(SendMessageW(GetDlgItem(page->GetHwnd(), Numbers::kNegative), CB_GETCURSEL, 0, 0), 2);
  language->SetValueText(LOCALE_INEGNUMBER, u"9", 1);
  // The look-up succeeds with 9, so the default 0 must not step in. CB_GETCURSEL answers -1 when
  // nothing is selected.
  page->ShowComboData(Numbers::kNegative, LOCALE_INEGNUMBER, 0);
  EXPECT_EQ(SendMessageW(GetDlgItem(page->GetHwnd(), Numbers::kNegative), CB_GETCURSEL, 0, 0), -1)
      << "a value outside the list selects nothing";
  // The last argument limits the length: of the seven characters of "MDCLXVI" the first 3 arrive,
  // giving "MDC".
  page->SetControlText(Numbers::kRoman, u"MDCLXVI", 3);
  EXPECT_EQ(Text(page, Numbers::kRoman), u"MDC");
  // The platform's grouping of German, "3;0", read as 3.
  EXPECT_EQ(page->GetLocaleDefaultInt(LOCALE_SGROUPING), 3);
  page->ShowLocaleDefault(Numbers::kDecimal, LOCALE_SDECIMAL);
  // The expected separator is asked of the platform for the same LCID as the page's language, so
  // the test does not fix a character of its own.
  WCHAR platform[16] = {};
  GetLocaleInfoW(1031, LOCALE_SDECIMAL, platform, 16);
  EXPECT_EQ(Text(page, Numbers::kDecimal), platform);
}

using Pages = PageFixture;

// Every page: a null language, or no window yet, gives S_FALSE and writes nothing.
TEST_F(Pages, NothingWithoutLanguageOrWindow) {
  struct Case {
    const char *name;
    // Only constructs the page. Make would activate it at once, and the calls before a window
    // exists could not be tried.
    std::function<iParseTable_Page *(iParseTable *)> make;
  } cases[] = {
      {"Language", [](iParseTable *l) { return new iParseTable_PageCommon(l); }},
      {"Numbers", [](iParseTable *l) { return new Numbers(l); }},
      {"Currency", [](iParseTable *l) { return new Currency(l); }},
      {"TimeDate", [](iParseTable *l) { return new TimeDate(l); }},
      {"Phone", [](iParseTable *l) { return new Phone(l); }},
      {"MostWords", [](iParseTable *l) { return new iParseTable_MostWords(l); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    iParseTable *language = Blank(1031);
    iParseTable_Page *page = c.make(language);
    IParseTable *face = language;
    EXPECT_EQ(page->LoadSettings(face), S_FALSE) << "no window yet";
    EXPECT_EQ(page->SaveSettings(face), S_FALSE) << "no window yet";
    // Taken before activation, so the later comparison covers what filling the controls does as
    // well as the saves and the load with a null language.
    std::string before = SavedSettings(language);
    // Gives the page its window and enters it in the fixture's list, through which TearDown
    // releases it.
    Activate(page, nullptr);
    // Saving to null is tried both before and after the null load, because that load can change
    // whether the page counts its values as loaded.
    EXPECT_EQ(page->SaveSettings(nullptr), S_FALSE);
    EXPECT_EQ(page->LoadSettings(nullptr), S_FALSE);
    EXPECT_EQ(page->SaveSettings(nullptr), S_FALSE);
    EXPECT_EQ(SavedSettings(language), before) << "nothing written for a null language";
    // The same call answered S_FALSE before activation. With a window and a language it must
    // succeed, even after the null load.
    EXPECT_EQ(page->LoadSettings(face), S_OK);
    for (const GUID *iid : {&IID_IParseTableDepends, &IID_IPropertyPage, &IID_IExtractIconW, &IID_INode,
                            &IID_IHostDepends, &IID_IPersist, &IID_IUnknown}) {
      // A fresh pointer for each interface asked for. It hides the outer face, which is not used
      // again in this case.
      Ptr<IUnknown> face;
      EXPECT_EQ(S_OK, page->QueryInterface(*iid, reinterpret_cast<void **>(&face)));
    }
  }
}

TEST_F(Pages, NumbersWriteOnlyAfterALoadCurrencyAlways) {
  iParseTable *language = Blank(1031);
  Numbers *numbers = Make<Numbers>(language);
  numbers->LoadSettings(nullptr);  // clears what the window's filling loaded
  EXPECT_FALSE(numbers->ValuesLoaded());
  // The window exists and the language is valid, so only the cleared loaded state can stop this
  // save. The missing decimal element below confirms that nothing was written.
  EXPECT_EQ(numbers->SaveSettings(language), S_FALSE);
  EXPECT_FALSE(ElementText(language, LOCALE_SDECIMAL));
  Currency *currency = Make<Currency>(language);
  SetText(currency, Currency::kSymbol, u"EUR");
  EXPECT_EQ(currency->SaveSettings(language), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(language, LOCALE_SCURRENCY, &text));
  EXPECT_EQ(text, u"EUR");
  // The test never touched the digits, so their element shows that saving writes more than the
  // edited field. Its text is not compared.
  ASSERT_TRUE(ElementText(language, LOCALE_ICURRDIGITS, &text));
}

TEST_F(Pages, SpaceRuleCutsAndDisablesTheSeparator) {
  iParseTable *language = Blank(1031);
  // Two characters together with a set space key: filling the page must apply the rule on its own,
  // without a click. "ab" has to come out as one character in a disabled field.
  language->SetValueText(QVLT_ALTTHOUSAND, u"ab", 2);
  language->SetValueText(QVLT_SPACEISALTTHOUSAND, u"1", 1);
  Numbers *page = Make<Numbers>(language);
  EXPECT_TRUE(Checked(page, Numbers::kAltSpace));
  EXPECT_EQ(Text(page, Numbers::kAltThousand).size(), 1u) << "cut to one character";
  EXPECT_FALSE(Enabled(page, Numbers::kAltThousand));
  // Read after the cut, so unchecking is compared with the one character shown and not with the
  // stored "ab".
  std::u16string shown = Text(page, Numbers::kAltThousand);
  Click(page, Numbers::kAltSpace);
  EXPECT_FALSE(Checked(page, Numbers::kAltSpace));
  EXPECT_TRUE(Enabled(page, Numbers::kAltThousand));
  EXPECT_EQ(Text(page, Numbers::kAltThousand), shown) << "unchecking keeps the text";
  // The click below must check the box, so this part relies on kSpace starting unchecked for a
  // blank language. "xy" is then cut to its first character, "x".
  SetText(page, Numbers::kThousand, u"xy");
  Click(page, Numbers::kSpace);
  EXPECT_EQ(Text(page, Numbers::kThousand), u"x");
  EXPECT_FALSE(Enabled(page, Numbers::kThousand));
}

TEST_F(Pages, SpinRanges) {
  iParseTable *language = Blank(1031);
  Numbers *numbers = Make<Numbers>(language);
  Currency *currency = Make<Currency>(language);
  Phone *phone = Make<Phone>(language);
  struct Case {
    const char *name;
    // The page goes with the spin's id because a control id has a meaning only inside its own
    // page. The pages stand in the same parent at the same time.
    iParseTable_Page *page;
    int spin, low, high;
  } cases[] = {
      {"NumbersGrouping", numbers, Numbers::kGroupingSpin, 0, 21},
      {"NumbersDigits", numbers, Numbers::kDigitsSpin, -1, 21},
      {"CurrencyDigits", currency, Currency::kDigitsSpin, 0, 21},
      {"PhoneInternational", phone, Phone::kIntlSpin, 1, 99},
      {"PhoneLocal", phone, Phone::kLocalSpin, 4, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // If the spin were missing, both limits would stay 0 and the case would fail on high, which is
    // 21 or 99 in the table.
    int low = 0, high = 0;
    // The 32-bit message writes both limits through the pointers as full signed integers, so the
    // lower limit -1 of the numbers page arrives intact.
    SendMessageW(GetDlgItem(c.page->GetHwnd(), c.spin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  // Below the local spin's range, typed and stored as it stands.
  SetText(phone, Phone::kLocalMinDigits, u"2");
  // The range is 4 to 99, yet the save must succeed with 2 and must not raise it to 4.
  EXPECT_EQ(phone->SaveSettings(language), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(language, QVLT_LOCALMINDIGITS, &text));
  EXPECT_EQ(text, u"2");
}

TEST_F(Pages, TwentyFourHourClockDisablesTheDesignators) {
  iParseTable *language = Blank(1031);
  // "0" is the 12-hour clock, so the page starts with the box unchecked and the designators
  // enabled. The first click then switches to 24 hours.
  language->SetValueText(LOCALE_ITIME, u"0", 1);
  TimeDate *page = Make<TimeDate>(language);
  EXPECT_TRUE(Enabled(page, TimeDate::kMorning));
  Click(page, TimeDate::kClock24);
  EXPECT_FALSE(Enabled(page, TimeDate::kMorning));
  EXPECT_FALSE(Enabled(page, TimeDate::kAfternoon));
  Click(page, TimeDate::kClock24);
  EXPECT_TRUE(Enabled(page, TimeDate::kAfternoon));
  // The second click left the box unchecked. After the language changes underneath the page, the
  // reload has to check the box and also disable the fields again, without any click.
  language->SetValueText(LOCALE_ITIME, u"1", 1);
  ASSERT_EQ(page->LoadSettings(language), S_OK);
  EXPECT_TRUE(Checked(page, TimeDate::kClock24));
  EXPECT_FALSE(Enabled(page, TimeDate::kMorning));
  // The hidden example group reads in the interface language.
  EXPECT_EQ(Text(page, 110), u"Example");
}

TEST_F(Pages, LanguageWithoutFontKeepsNoneAfterSaving) {
  iParseTable *language = Blank(1031);
  auto *page = Make<iParseTable_PageCommon>(language);
  EXPECT_FALSE(page->FontSet());
  // LanguageFont still gives a font with a face name while FontSet is false, so a caller must ask
  // FontSet to learn whether the language has its own font.
  EXPECT_EQ(std::u16string(page->LanguageFont().GetLogFont().lfFaceName).empty(), false);
  EXPECT_EQ(page->SaveSettings(language), S_OK);
  // The font used in place of a missing one must not be written into the language by the save.
  EXPECT_FALSE(ElementText(language, QVLT_FONT));
  // A font record shorter than 92 bytes is not a font either.
  const BYTE shortRecord[40] = {1, 2, 3};
  // A LOGFONTW takes 92 bytes: five LONGs make 20, eight single bytes make 28, and 32 UTF-16 units
  // of face name add 64. The 40 bytes here end inside the face name.
  language->SetValueBinary(QVLT_FONT, shortRecord, sizeof shortRecord);
  ASSERT_EQ(page->LoadSettings(language), S_OK);
  EXPECT_FALSE(page->FontSet());
}

// A list of valid characters longer than the old 65,536-character buffer is shown whole
// and saved unchanged, never replaced by the default alphabet.
TEST_F(Pages, LongValidCharacterListIsKept) {
  iParseTable *language = Blank(1031);
  // 70,000 characters are 4,464 more than 65,536. The differing last character shows that the end
  // of the list survives, which a run of equal characters alone would not.
  std::u16string list(70000, u'x');
  list.back() = u'y';
  language->SetValueText(QVLT_VALIDCHARS, list.c_str(), -1);
  auto *page = Make<iParseTable_PageCommon>(language);
  EXPECT_EQ(Text(page, iParseTable_PageCommon::kValidChars).size(), list.size());
  ASSERT_EQ(page->SaveSettings(language), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(language, QVLT_VALIDCHARS, &text));
  EXPECT_EQ(text.size(), list.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both lists of 70,000 characters.
  EXPECT_TRUE(text == list) << "the list saved as it was";
  // Without a value the field stays empty.
  auto *empty = Make<iParseTable_PageCommon>(Blank(1031));
  EXPECT_EQ(Text(empty, iParseTable_PageCommon::kValidChars), u"");
}

// The font label after a chosen font: the host's translation of its key, and without a
// translation the interface text, as after loading.
TEST_F(Pages, FontLabelAfterChoosing) {
  struct Case {
    const char *name;
    bool translates;
    // CPageHost::Translate puts "T:" before what it is given, so that prefix shows that the label
    // went through the host. The plain host offers no translation interface, and "Font type"
    // appears.
    const WCHAR *label;
  } cases[] = {{"Translated", true, u"T:Schrift (DejaVu Serif)"}, {"Untranslated", false, u"Font type (DejaVu Serif)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A reference to the fixture's own host. A copy made in the loop would be gone before
    // TearDown, while the page still held a pointer to it.
    pagetest::CPageHost &host = c.translates ? translatingHost : plainHost;
    auto *page = Make<iParseTable_PageCommon>(Blank(1031), static_cast<IHostDepends *>(&host));
    // rfind with start 0 tests for a prefix. Both hosts give the same beginning here, as loading
    // does not use the translation.
    EXPECT_EQ(Text(page, iParseTable_PageCommon::kFontLabel).rfind(u"Font type (", 0), 0u) << "after loading";
    LOGFONTW chosen{};
    chosen.lfHeight = -20;
    lstrcpynW(chosen.lfFaceName, u"DejaVu Serif", LF_FACESIZE);
    // Must be queued before the click: Click returns only after the button's handler has run, and
    // that handler opens the font dialog.
    qvtest::ui::QueueFontDialogAnswer(chosen);
    Click(page, iParseTable_PageCommon::kFontButton);
    EXPECT_TRUE(page->FontSet());
    EXPECT_EQ(Text(page, iParseTable_PageCommon::kFontLabel), c.label);
  }
}

// The phone page gives the language its defaults only where it holds no value.
TEST_F(Pages, PhoneDefaultsKeptOutOfALoadedLanguage) {
  iParseTable *language = Blank(1031);
  // These values differ from the page's defaults and are set before the page is made, so an
  // overwrite while it fills its controls would show.
  language->SetValueText(QVLT_INTLPREFIX, u"++", 2);
  language->SetValueText(QVLT_LOCALMINDIGITS, u"5", 1);
  auto *page = Make<Phone>(language);
  struct Case {
    DWORD key;
    const WCHAR *value;
    int control;
  } cases[] = {{QVLT_INTLPREFIX, u"++", Phone::kPlus},          {QVLT_LOCALMINDIGITS, u"5", Phone::kLocalMinDigits},
               {QVLT_DIALPREFIX, u"00", Phone::kIntlPrefix},    {QVLT_INTLMINDIGITS, u"1", Phone::kIntlMinDigits},
               {QVLT_ACCESSCODE, u"0", Phone::kAccessCode},     {QVLT_ACCESSMINDIGITS, u"3", Phone::kAccessMinDigits}};
  // Each value is checked in the language and in the control. "++" and "5" must survive, while the
  // keys not set above must hold the defaults, such as "00" for the dial prefix.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(langtest::LocaleText(language, c.key), c.value);
    EXPECT_EQ(Text(page, c.control), c.value);
  }
}

TEST_F(Pages, TitlesClassesAndIcons) {
  auto *page = Make<Numbers>(Blank(1031), static_cast<IHostDepends *>(&plainHost));
  WCHAR title[64] = {};
  DWORD number = 0;
  page->GetTitle(title, 64, &number);
  EXPECT_EQ(std::u16string(title), u"LangSettingsNumbers");
  EXPECT_EQ(number, 1216u);
  // The host is exchanged on a page that is already active. The next GetTitle must use the new
  // one, so a title kept from the first call would fail.
  page->SetHost(static_cast<IHostDepends *>(&translatingHost));
  page->GetTitle(title, 64, &number);
  EXPECT_EQ(std::u16string(title), u"T:LangSettingsNumbers");
  CLSID clsid{};
  ASSERT_EQ(S_OK, page->GetClassID(&clsid));
  EXPECT_EQ(clsid.Data1, 0x83C62CA5u);
  HICON large = nullptr, small = nullptr;
  // The low word, 32, is the size of the large icon and the high word, 16, that of the small one.
  EXPECT_EQ(S_OK, page->Extract(nullptr, 0, &large, &small, MAKELONG(32, 16)));
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  // The icons belong to the caller. The checks above do not end the test when they fail, so either
  // handle may still be null here.
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
}

}  // namespace
