// The numeration validator: numerations at the segment start and beside the language's
// numeration words, the options, the separator both sides share in a segment, the copy of
// the settings and the page's limits; the numeration words the language data ships.
#include <gtest/gtest.h>

#include <sstream>
#include <win32/user.h>
#include <win32/win32.h>
#include "numeration.h"
#include "plugin.h"
#include "roman.h"
#include "support.h"

using namespace numtest;

namespace {

// Reads at most 63 characters. The buffer starts out zeroed, so an empty field gives an empty
// string.
std::u16string PageText(HWND page, int id) {
  WCHAR text[64] = {};
  GetDlgItemTextW(page, id, text, 64);
  return text;
}

// One side over the real language of the LCID.
struct CNumerationSide {
  // Declared first because the constructor body needs it. It also outlives the other two: the
  // destructor body releases validator and flags before the members are destroyed.
  checktest::CLanguage language;
  iNumberFlags *flags = new iNumberFlags;
  iNVnumeration *numeration = new iNVnumeration;
  explicit CNumerationSide(LCID lcid, DWORD options = 10, bool source = true) : language(lcid) {
    flags->BuildFromLanguage(language);
    // The lower case option is added to whatever a test asks for, so even a case with options 0
    // doesn't run with all bits clear. Tests that look at Options() must mask the bit they mean.
    numeration->SetOptions(options | iNVnumeration::kLowerCase);
    numeration->SetNumberFlags(static_cast<IUnknown *>(flags));
    numeration->SetLanguage(language, source);
  }
  ~CNumerationSide() {
    numeration->Release();
    flags->Release();
  }
  CNumerationSide(const CNumerationSide &) = delete;
  CNumerationSide &operator=(const CNumerationSide &) = delete;

  // Every numeration found, tried at each digit as the check does: "start+length value"
  // joined by "; ", or "none".
  std::string Read(const std::u16string &text) {
    // The validator keeps the separator of a segment, so a second call on the same side continues
    // that segment unless ResetSegment comes between.
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    std::string out;
    int lastEnd = 0;
    for (int p = 0; p < clip.length; ++p) {
      // Positions inside the last match are passed over. After "1.2." matched at 0 with length 4,
      // the digit 2 isn't tried again and can't be reported as a numeration of its own.
      if (p < lastEnd || !IsClassDigit(clip.text, clip.classes, p)) continue;
      clip.position = p;
      // Set anew for each attempt, since ParseAt gets its address and may change it.
      unsigned readings = 1;
      if (numeration->ParseAt(&clip, 0, &readings) != S_OK) continue;
      NUMBER_SPAN span;
      span.text = clip.text;
      span.classes = clip.classes;
      span.length = clip.length;
      span.numberFlags = flags;
      span.match = clip.match;
      _RESULT_NUMBER r;
      std::ostringstream one;
      if (numeration->Evaluate(&span, &r, nullptr) != S_OK) one << "unevaluated";
      else one << clip.match.start << "+" << clip.match.length << " " << checktest::Narrow(r.value.tv.text);
      // The value is the canonical text and not the matched one: every level is followed by '.',
      // so "4-1" is reported as "4.1.". The match end moves on even if the evaluation failed.
      out += (out.empty() ? "" : "; ") + one.str();
      lastEnd = clip.match.End();
    }
    return out.empty() ? "none" : out;
  }
};

// Because every digit is tried, "none" also means that no later part of the numeration matched,
// such as the 100 in "1.100". The last two cases show the limit of kSegmentBegin: a numeration
// after its word is still found, one that stands before its word no longer is.
TEST(NumerationValidator, FindsNumerationsAsTheSettingsSay) {
  const struct {
    const char *name;
    LCID lcid;
    DWORD options;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"two levels at the segment start", 1033, 0, u"1.2 Introduction", "0+3 1.2."},
      {"trailing separator belongs to the match", 1033, 0, u"1.2. Introduction", "0+4 1.2."},
      {"one level is no numeration", 1033, 0, u"1. Introduction", "none"},
      {"mid-sentence without a word", 1033, 0, u"See 3.1 for more", "none"},
      {"mid-sentence after a word and a space", 1033, 0, u"See chapter 3.1 for more", "12+3 3.1."},
      {"word in capitals", 1033, 0, u"See Chapter 3.1 for more", "12+3 3.1."},
      {"word without a space", 1033, 0, u"See chapter3.1 for more", "11+3 3.1."},
      {"two spaces are too many", 1033, 0, u"See chapter  3.1 for more", "none"},
      {"word after the numeration", 1033, 0, u"Read 3.1 section first", "5+3 3.1."},
      {"German word", 1031, 0, u"Siehe Kapitel 1.2 oben", "14+3 1.2."},
      {"French word with an accent", 1036, 0, u"Voir \u00e9tape 4.1 ci-dessous", "11+3 4.1."},
      {"dash as separator", 1033, 0, u"4-1 Setup", "0+3 4.1."},
      {"leading zero accepted by default", 1033, 0, u"1.02 Text", "0+4 1.2."},
      {"leading zero refused with the option", 1033, iNVnumeration::kNoLeadingZeros, u"1.02 Text", "none"},
      {"trailing separator required: missing", 1033, iNVnumeration::kTrailingSeparator, u"1.2 Text", "none"},
      {"trailing separator required: present", 1033, iNVnumeration::kTrailingSeparator, u"1.2. Text", "0+4 1.2."},
      {"level above the range", 1033, 0, u"1.100 Text", "none"},
      {"letter right after the numeration", 1033, 0, u"1.2a Text", "none"},
      {"segment begin only: mid-sentence with a word", 1033, iNVnumeration::kSegmentBegin,
       u"See chapter 3.1 for more", "12+3 3.1."},
      {"segment begin only: free standing before a word", 1033, iNVnumeration::kSegmentBegin,
       u"Read 3.1 section first", "none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a side of its own. Otherwise the '.' found in one case would still bind when
    // "4-1 Setup" is read.
    CNumerationSide side(c.lcid, c.options);
    ASSERT_TRUE(side.language.language);
    EXPECT_EQ(side.Read(c.text), c.expected);
  }
}

// The order of the calls is the test: the source finds a numeration first, the target then has to
// follow its separator, and after the reset the roles are swapped.
TEST(NumerationValidator, BothSidesShareTheSeparatorOfTheSegment) {
  CNumerationSide source(1033), target(1031, 10, false);
  // Copying the settings leaves both validators with one common separator. The steps below rely on
  // this, which is why a failure ends the test here.
  ASSERT_EQ(source.numeration->CopySettingsTo(target.numeration), S_OK);
  EXPECT_TRUE(source.numeration->SharesSeparatorWith(*target.numeration));
  EXPECT_EQ(source.Read(u"1.2 Text"), "0+3 1.2.");
  // The target hasn't read any text yet. The '.' it reports comes from the numeration the source
  // found.
  EXPECT_EQ(target.numeration->CurrentSeparator(), u'.');
  EXPECT_EQ(target.Read(u"1-2 Text"), "none");  // '.' binds the target in this segment
  // Starts a new segment on both sides. With the '.' forgotten, the target may read "1-2", and now
  // the source reports the '-' that the target found.
  source.numeration->ResetSegment();
  target.numeration->ResetSegment();
  EXPECT_EQ(target.Read(u"1-2 Text"), "0+3 1.2.");
  EXPECT_EQ(source.numeration->CurrentSeparator(), u'-');
}

// Here the validators are those the check creates itself, and no settings are copied. The common
// separator must already be in place when the check is constructed.
TEST(NumerationValidator, TheChecksTwoSidesShareTheSeparatorWithoutSettings) {
  BindTexts();
  auto *check = new iQVFiguresPlugIn;
  // The cast isn't checked at run time, so it depends on NV_NUMERATION naming a numeration
  // validator on both sides. The test doesn't release the two pointers, only the check.
  auto *source = static_cast<iNVnumeration *>(check->SourceValidator(NV_NUMERATION));
  auto *target = static_cast<iNVnumeration *>(check->TargetValidator(NV_NUMERATION));
  ASSERT_TRUE(source && target);
  EXPECT_TRUE(source->SharesSeparatorWith(*target));
  static_cast<IPlugIn *>(check)->Release();
}

TEST(NumerationValidator, CopiesSettingsOnlyToANumerationValidator) {
  // The target starts with neither the option nor the changed separators and limits, so everything
  // compared at the end can only have come from the copy.
  CNumerationSide source(1033, iNVnumeration::kNoLeadingZeros), target(1033, 0, false);
  source.numeration->SetSeparators(u"/");
  source.numeration->SetLimits(3, 4, 2, 50);
  EXPECT_EQ(source.numeration->CopySettingsTo(nullptr), E_FAIL);
  // A validator of another type must be refused with the same error as a null pointer.
  iNVroman *roman = new iNVroman;
  EXPECT_EQ(source.numeration->CopySettingsTo(roman), E_FAIL);
  roman->Release();
  ASSERT_EQ(source.numeration->CopySettingsTo(target.numeration), S_OK);
  EXPECT_EQ(target.numeration->Separators(), u"/");
  EXPECT_EQ(target.numeration->MinLevel(), 3);
  EXPECT_EQ(target.numeration->MaxLevel(), 4);
  // Masked to the single bit, because the side's constructor sets the lower case option as well.
  EXPECT_EQ(target.numeration->Options() & iNVnumeration::kNoLeadingZeros, iNVnumeration::kNoLeadingZeros);
}

// The minimum is raised to 1 first and the maximum then to the minimum: 0..0 becomes 1..1 and
// -3..5 becomes 1..5. Limits in the wrong order aren't swapped, so 4..2 becomes 4..4.
TEST(NumerationValidator, LimitsKeepAtLeastOneLevelAndMaximumNotBelowMinimum) {
  const struct {
    int minimum, maximum, expectedMinimum, expectedMaximum;
  } cases[] = {{0, 0, 1, 1}, {-3, 5, 1, 5}, {4, 2, 4, 4}, {2, 10, 2, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
    iNVnumeration *n = new iNVnumeration;
    n->SetLimits(c.minimum, c.maximum, 1, 99);
    EXPECT_EQ(n->MinLevel(), c.expectedMinimum);
    EXPECT_EQ(n->MaxLevel(), c.expectedMaximum);
    n->Release();
  }
}

// Numbers typed into the page obey the same limits as SetLimits: "4" and "2" give 4..4. An empty
// field or one without a number, as in the last case, results in 2 and 10.
TEST(NumerationValidator, ThePageAppliesLimitsAndOptions) {
  BindTexts();
  const struct {
    const char16_t *minimum, *maximum;
    int expectedMinimum, expectedMaximum;
  } cases[] = {{u"0", u"0", 1, 1}, {u"4", u"2", 4, 4}, {u"3", u"7", 3, 7}, {u"", u"x", 2, 10}};
  // Only serves as parent for the pages. It is created without WS_VISIBLE and never shown, so
  // nothing appears on the screen.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.minimum) + ".." + checktest::Narrow(c.maximum));
    auto *n = new iNVnumeration;
    RECT area{0, 0, 580, 380};
    ASSERT_EQ(static_cast<IPropertyPage *>(n)->Activate(parent, &area, FALSE), S_OK);
    HWND page = n->PageWindow();
    // Checked before anything is changed: activating the page must already have filled the field
    // from the validator's settings.
    EXPECT_EQ(checktest::Narrow(PageText(page, iNVnumeration::kSeparators)), ".-");
    SetDlgItemTextW(page, iNVnumeration::kMinLevel, c.minimum);
    SetDlgItemTextW(page, iNVnumeration::kMaxLevel, c.maximum);
    CheckDlgButton(page, iNVnumeration::kZerosBox, BST_CHECKED);
    // The edits reach the validator only with this call, so limits and options are compared after
    // it.
    ASSERT_EQ(static_cast<IPropertyPage *>(n)->Apply(), S_OK);
    EXPECT_EQ(n->MinLevel(), c.expectedMinimum);
    EXPECT_EQ(n->MaxLevel(), c.expectedMaximum);
    EXPECT_EQ(n->Options(), DWORD(iNVnumeration::kNoLeadingZeros | 0x08));
    // The page's window has to go while its validator still exists, and before the next case puts
    // a page on the same parent.
    static_cast<IPropertyPage *>(n)->Deactivate();
    n->Release();
  }
  DestroyWindow(parent);
}

// The closing separator makes no difference to the value: "1.2." and "1.2" compare as equal, and
// 1.2 comes before 1.3 because of the second level. Unlike real numbers, these values are compared
// with the validators passed along.
TEST(NumerationValidator, ValuesCompareByTheirLevelsAndFormatCanonically) {
  CNumerationSide side(1033);
  std::u16string a = u"1.2.", b = u"1.2";
  _RESULT_NUMBER ra, rb;
  ASSERT_EQ(side.numeration->ParseValue(a.c_str(), static_cast<int>(a.size()), &ra), S_OK);
  ASSERT_EQ(side.numeration->ParseValue(b.c_str(), static_cast<int>(b.size()), &rb), S_OK);
  EXPECT_EQ(CompareResults(ra.value, rb.value, side.numeration, side.numeration), 0);
  std::u16string c = u"1.3";
  _RESULT_NUMBER rc;
  ASSERT_EQ(side.numeration->ParseValue(c.c_str(), static_cast<int>(c.size()), &rc), S_OK);
  EXPECT_LT(CompareResults(ra.value, rc.value, side.numeration, side.numeration), 0);
  WCHAR buffer[16];
  int length = 16;
  ASSERT_EQ(side.numeration->FormatValue(&ra, buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(length)), u"1.2.");
  length = 3;
  // With room for three characters the call still succeeds and returns the shortened "1.". The
  // plain number validator treats a short buffer as a failure instead.
  ASSERT_EQ(side.numeration->FormatValue(&ra, buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(length)), u"1.");
  _RESULT_NUMBER other;
  length = 16;
  // A fresh result holds no numeration, so there is nothing to write. The length must come back as
  // 0 and not keep the 16 passed in.
  EXPECT_EQ(side.numeration->FormatValue(&other, buffer, &length), E_FAIL);
  EXPECT_EQ(length, 0);
}

// The lists are compared word by word, so their order counts too. The words are stored in lower
// case, although capitals in the text are matched as well.
TEST(NumerationValidator, ShippedLanguagesListTheirNumerationWords) {
  const struct {
    LCID lcid;
    std::vector<std::u16string> words;
  } cases[] = {
      {1033, {u"chapter", u"section", u"figure", u"table", u"step"}},
      {2057, {u"chapter", u"section", u"figure", u"table", u"step"}},
      {1031, {u"kapitel", u"abschnitt", u"abbildung", u"tabelle", u"schritt"}},
      {1036, {u"chapitre", u"section", u"figure", u"tableau", u"\u00e9tape"}},
      {1040, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.lcid));
    CNumerationSide side(c.lcid);
    // For 1040 as well the language itself has to load. Its empty list then means that it has no
    // numeration words, not that the language is missing.
    ASSERT_TRUE(side.language.language);
    EXPECT_EQ(side.numeration->Words(), c.words);
  }
}

}  // namespace
