// The settings in the node "qvtypo" (absent keys, page modes), the error table with its
// enabled states, and the object's identity.
#include <gtest/gtest.h>

#include "objects/guid.h"
#include "pluginshell/settingsstring.h"
#include "streams/streammem.h"
#include "support/test_names.h"
#include "support.h"
#include "xml/xmldocument.h"

using namespace typotest;

namespace {

// A settings document with its "qvtypo" node and the check.
struct Fixture {
  // A failed load is recorded with EXPECT because the fatal ASSERT macros return from the function
  // and cannot be used in a constructor.
  explicit Fixture(const char *xml) : check(NewCheck()) {
    EXPECT_EQ(checktest::SettingsNode(xml, &document, &node), S_OK);
  }
  ~Fixture() {
    check->Release();
    node->Release();
    document->Release();
  }
  std::u16string Get(const WCHAR *key) {
    WCHAR value[256] = {};
    if (ReadSettingString(*check, document, node, key, value, 256) != S_OK) return u"<none>";
    return value;
  }
  iQVPlugIn *check;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

// A key that is absent has its own value, which may differ from that of a new object. Multiple
// spaces, for one, is 1 in a new check but reads as 0 here. The take-over setting has no such
// value and keeps its default of 1.
TEST(TypographySettings, AbsentKeysTakeTheMissingKeyColumn) {
  Fixture f("<qvtypo><val Name=\"typ_punctuation\">1</val></qvtypo>");
  f.check->LoadValues(f.document, f.node);
  const TYPO_SETTINGS &s = f.check->Settings();
  EXPECT_EQ(s.punctuation, 1);
  EXPECT_EQ(s.multipleSpaces, 0);
  EXPECT_EQ(s.quotation, 0);
  EXPECT_EQ(s.useLangSettings, 0);
  EXPECT_EQ(s.slash, 1);
  EXPECT_EQ(s.slashNumbers, 1);
  EXPECT_EQ(s.slashCharsBefore, 1);
  EXPECT_EQ(s.slashCharsAfter, 1);
  EXPECT_EQ(s.punctuationFormat, 0);
  EXPECT_EQ(s.takeOverPunctuation, 1) << "the take-over boxes belong to the defaults";
}

TEST(TypographySettings, EmptyNodeReadsAsMissingKeysNotAsDefaults) {
  Fixture f("<qvtypo/>");
  f.check->LoadValues(f.document, f.node);
  EXPECT_EQ(f.check->Settings().spaceAtEnd, 0);
  EXPECT_EQ(f.check->Settings().punctuation, 1);
  EXPECT_EQ(f.check->ModeWord(), 0x20000u) << "the mode word is kept";
}

// The stored values are the reverse of what modes 0 and 1 enforce, so a reset shows in both
// settings: found goes from 1 to 0 and missing from 0 to 1. Mode 4 keeps them as stored. The mode
// has to be set before LoadValues, which applies the reset.
TEST(TypographySettings, ShowFoundIsResetInPageModesZeroAndOne) {
  const char *xml = "<qvtypo><val Name=\"typ_parentheses_showfound\">1</val>"
                    "<val Name=\"typ_parentheses_showmissing\">0</val></qvtypo>";
  for (int mode : {0, 1, 4}) {
    Fixture f(xml);
    f.check->SetPageMode(mode);
    f.check->LoadValues(f.document, f.node);
    bool reset = mode < 2;
    EXPECT_EQ(f.check->Settings().parenthesesShowFound, reset ? 0 : 1) << "mode " << mode;
    EXPECT_EQ(f.check->Settings().parenthesesShowMissing, reset ? 1 : 0) << "mode " << mode;
  }
}

TEST(TypographySettings, WrittenValuesReadBack) {
  Fixture f("<qvtypo/>");
  TYPO_SETTINGS &s = f.check->Settings();
  s.slashType = 1;
  s.slashCharsBefore = 12;
  s.dashSpacesWord = 4;
  s.slashExcludeList = u"/tmp/ex \u00E4.txt";
  s.userQuotLeft = u"\u00AB";
  f.check->SaveValues(f.document, f.node);
  EXPECT_EQ(f.Get(u"typ_slash_chars_before"), u"12");
  EXPECT_EQ(f.Get(u"typ_multiple_spaces"), u"1");
  // The reference is to the check's own settings, so this wipes the values just written. Without
  // it the expectations below would hold even if LoadValues read nothing.
  s = TYPO_SETTINGS{};
  f.check->LoadValues(f.document, f.node);
  EXPECT_EQ(s.slashType, 1);
  EXPECT_EQ(s.slashCharsBefore, 12);
  EXPECT_EQ(s.dashSpacesWord, 4);
  EXPECT_EQ(s.slashExcludeList, u"/tmp/ex \u00E4.txt");
  EXPECT_EQ(s.userQuotLeft, u"\u00AB");
}

TEST(TypographyIdentity, OrderClassAndErrorTable) {
  iQVPlugIn *check = NewCheck();
  LONG order = 0;
  EXPECT_EQ(check->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 861);
  CLSID clsid{};
  check->GetClassID(&clsid);
  WCHAR text[64];
  ULONG size = 64;
  EXPECT_EQ(check->GetErrorId(37, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"1.9.2.23");
  size = 64;
  EXPECT_EQ(check->GetErrorId(38, text, &size), E_INVALIDARG);
  size = 64;
  EXPECT_EQ(check->GetErrorId(0, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"1.9.1.1");
  size = 64;
  EXPECT_EQ(check->GetErrorText(u"1.9.1.7", text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"Incorrect slash");
  size = 64;
  EXPECT_EQ(check->GetErrorText(u"1.9.1.5", text, &size), E_INVALIDARG);
  check->Release();
}

// Clients find the class and the interface by these values, so they must not change. The text form
// has 38 characters with its braces, and the length 39 leaves room for the terminator.
TEST(TypographyIdentity, ClassIdentifierIsTheStoredOne) {
  WCHAR text[40];
  GuidToString(CLSID_QVTypeCheck, text, 39);
  EXPECT_EQ(std::u16string(text), u"{4A8C8536-A98F-4D45-963C-564B573145C6}");
  GuidToString(IID_ISegmentTextSource, text, 39);
  EXPECT_EQ(std::u16string(text), u"{41F966CA-96C5-4E35-9B19-93CF6060DF7B}");
}

struct EnabledCase {
  const char *name;
  const WCHAR *id;
  void (*setup)(TYPO_SETTINGS &s);
  int enabled;
};

const EnabledCase kEnabled[] = {
    {"unlisted_punctuation_spacing", u"1.9.1.5", AllOff, 1},
    {"unlisted_double_words", u"1.9.1.9", AllOff, 1},
    {"quotation_spacing_ignored", u"1.9.1.17", [](TYPO_SETTINGS &s) { s.quotation = 1, s.quotationSpacing = 4; }, 0},
    {"quotation_spacing_both", u"1.9.1.17", [](TYPO_SETTINGS &s) { s.quotation = 1, s.quotationSpacing = 3; }, 1},
    {"slash_off", u"1.9.1.7", AllOff, 0},
    {"slash_on", u"1.9.1.7", [](TYPO_SETTINGS &s) { s.slash = 1; }, 1},
    {"invalid_source", u"1.9.2.23", [](TYPO_SETTINGS &s) { s.validChars = 0; }, 0},
    {"format_error_all_off_parentheses_on",
     u"1.9.1.45", [](TYPO_SETTINGS &s) { AllOff(s), s.parentheses = 1; }, 1},
    {"format_error_all_off", u"1.9.1.45", AllOff, 0},
    {"format_error_punctuation_on", u"1.9.1.45", [](TYPO_SETTINGS &s) { AllOff(s), s.punctuation = 1; }, 1},
    {"dash", u"1.9.1.26", [](TYPO_SETTINGS &s) { s.dash = 1; }, 1},
};

class Enabled : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(Enabled, FollowsTheSettings) {
  iQVPlugIn *check = NewCheck();
  GetParam().setup(check->Settings());
  // Starting from -1 makes an output that was never written differ from both valid answers.
  int enabled = -1;
  EXPECT_EQ(check->IsErrorEnabled(GetParam().id, &enabled), S_OK);
  EXPECT_EQ(enabled, GetParam().enabled);
  EXPECT_EQ(check->IsErrorEnabled(GetParam().id, nullptr), E_POINTER);
  check->Release();
}

INSTANTIATE_TEST_SUITE_P(Typography, Enabled, ::testing::ValuesIn(kEnabled), qvtest::ByName);

TEST(TypographyIdentity, NodeIsALeaf) {
  iQVPlugIn *check = NewCheck();
  INode *node = nullptr;
  EXPECT_EQ(check->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  // The pointer starts as a value that is not null, so the test shows that GetNext clears it when
  // it fails.
  INode *other = reinterpret_cast<INode *>(1);
  EXPECT_EQ(node->GetNext(&other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  // The null test comes before the refusal: a null child gives E_POINTER, a real one E_NOTIMPL.
  EXPECT_EQ(node->AddChild(nullptr), E_POINTER);
  // A node without a parent is its own root. GetRoot hands out a further reference, which is why
  // other is released as well as node.
  EXPECT_EQ(node->GetRoot(&other), S_OK);
  EXPECT_EQ(other, node);
  other->Release();
  node->Release();
  check->Release();
}

}  // namespace
