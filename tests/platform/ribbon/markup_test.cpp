// The ribbon markup reader, the settings record and the colour conversion.
#include <cstring>
#include <gtest/gtest.h>
#include <win32/oledrag.h>

#include "markup.h"
#include "ribbon.h"
#include "settings.h"

using namespace qv::ribbon;

namespace {

// The text goes in as pointer and length, so the size given is what bounds the reader. The error
// text is collected locally so that a caller may leave out the reason; when one is given, it is
// overwritten on success too.
bool Read(const std::string &text, Markup &markup, std::string *reason = nullptr) {
  std::string why;
  bool ok = ReadMarkup(text.data(), text.size(), markup, why);
  if (reason) *reason = why;
  return ok;
}

// The input opens with a UTF-8 byte order mark, an XML declaration and a comment, all of which
// must be passed over before the root element is found.
TEST(RibbonMarkup, ReadsMenuTabsGroupsAndCommands) {
  Markup m;
  ASSERT_TRUE(Read("\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><Ribbon>"
                   "<ApplicationMenu Label='5'><Button Id='20' Label='6' Tip='7'/><RecentItems Id='1150' Label='8'/>"
                   "</ApplicationMenu>"
                   "<Tab Label='1' Modes='3'><Group Label='2'>"
                   "<Button Id='8' Label='60030' Size='Large'/><ToggleButton Id='9' Label='10'/>"
                   "</Group></Tab></Ribbon>",
                   m));
  EXPECT_EQ(m.menuLabel, 5u);
  // The menu element has two children but only the button counts as a command: RecentItems goes to
  // recentId and recentLabel instead.
  ASSERT_EQ(m.menu.size(), 1u);
  EXPECT_EQ(m.menu[0].id, 20u);
  EXPECT_EQ(m.menu[0].tip, 7u);
  EXPECT_EQ(m.recentId, 1150u);
  EXPECT_EQ(m.recentLabel, 8u);
  ASSERT_EQ(m.tabs.size(), 1u);
  EXPECT_EQ(m.tabs[0].modes, 3);
  ASSERT_EQ(m.tabs[0].groups.size(), 1u);
  const auto &commands = m.tabs[0].groups[0].commands;
  ASSERT_EQ(commands.size(), 2u);
  // Size='Large' sets large, and without the attribute it stays false; toggle follows from the
  // element name, ToggleButton against Button.
  EXPECT_TRUE(commands[0].large);
  EXPECT_FALSE(commands[0].toggle);
  EXPECT_FALSE(commands[1].large);
  EXPECT_TRUE(commands[1].toggle);
}

TEST(RibbonMarkup, CasesOfTheModel) {
  struct Case {
    const char *name;
    const char *markup;
    size_t groups;            // of the first tab
    // In the first case the inner group becomes a second group of the tab: the outer one keeps
    // button 1, the last one holds buttons 2 and 3, hence 2 and 2.
    size_t commandsOfLast;    // of its last group
    // A command without a Label attribute reads as 0, as does a tab without Modes in the next
    // field.
    uint32_t firstLabel;      // of its first command
    int32_t modes;
  } cases[] = {
      {"nested group follows the outer one",
       "<Ribbon><Tab><Group Label='1'><Button Id='1'/><Group Label='2'><Button Id='2'/><Button Id='3'/></Group>"
       "</Group></Tab></Ribbon>",
       2, 2, 0, 0},
      {"command without label", "<Ribbon><Tab Modes='2'><Group><Button Id='4'/></Group></Tab></Ribbon>", 1, 1, 0, 2},
      {"tab without modes", "<Ribbon><Tab Label='3'><Group><Button Id='4' Label='9'/></Group></Tab></Ribbon>", 1, 1,
       9, 0},
      {"unknown element and attribute skipped",
       "<Ribbon><Gallery><Button Id='77'/></Gallery><Tab Colour='red'><Group><Spinner Id='5'/>"
       "<Button Id='4' Label='9' Keytip='P'/></Group></Tab></Ribbon>",
       1, 1, 9, 0},
      {"entities and character references",
       "<Ribbon><Tab Label='&#52;&#x32;'><Group><Button Id='4' Label='1'>&amp; text</Button></Group></Tab></Ribbon>",
       1, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case, so that no tab of an earlier case can satisfy the checks.
    Markup m;
    std::string reason;
    ASSERT_TRUE(Read(c.markup, m, &reason)) << reason;
    ASSERT_FALSE(m.tabs.empty());
    EXPECT_EQ(m.tabs[0].groups.size(), c.groups);
    EXPECT_EQ(m.tabs[0].groups.back().commands.size(), c.commandsOfLast);
    // This indexing needs each case to have a command in its first group; a new case without one
    // would read outside the vector.
    EXPECT_EQ(m.tabs[0].groups[0].commands[0].label, c.firstLabel);
    EXPECT_EQ(m.tabs[0].modes, c.modes);
  }
  // The table is indexed by position here and below, so a case inserted before these two shifts
  // what is checked.
  Markup gallery;
  ASSERT_TRUE(Read(cases[3].markup, gallery));
  EXPECT_EQ(gallery.tabs.size(), 1u) << "a button inside an unknown element is not read";
  Markup entities;
  ASSERT_TRUE(Read(cases[4].markup, entities));
  // Decimal reference 52 is the character 4 and hexadecimal 32 is the character 2, so the label
  // text is "42" before it is read as a number.
  EXPECT_EQ(entities.tabs[0].label, 42u);
}

TEST(RibbonMarkup, RefusesWhatDoesNotRead) {
  // Each input must fail and also give a reason. The identifier case is 2 to the power 32, one
  // more than a 32-bit value can hold.
  struct Case {
    const char *name;
    const char *markup;
  } cases[] = {
      {"empty", ""},
      {"another root", "<Menu><Tab/></Menu>"},
      {"cut before the root closes", "<Ribbon><Tab><Group>"},
      {"mismatched end tag", "<Ribbon><Tab></Group></Ribbon>"},
      {"unquoted attribute", "<Ribbon><Tab Label=3/></Ribbon>"},
      {"attribute twice", "<Ribbon><Tab Label='1' Label='2'/></Ribbon>"},
      {"label that is no number", "<Ribbon><Tab Label='Home'/></Ribbon>"},
      {"identifier too large", "<Ribbon><Tab><Group><Button Id='4294967296'/></Group></Tab></Ribbon>"},
      {"unknown entity", "<Ribbon><Tab Label='&nbsp;'/></Ribbon>"},
      {"content after the root", "<Ribbon/><Ribbon/>"},
      {"unclosed comment", "<Ribbon><!-- </Ribbon>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Markup m;
    std::string reason;
    EXPECT_FALSE(Read(c.markup, m, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

// The groups are left open, so this input would also fail as cut short. Looking for "deep" in the
// reason tells the depth limit apart from that failure.
TEST(RibbonMarkup, DeepNestingIsRefusedNotRecursedWithout) {
  std::string deep = "<Ribbon>";
  for (int i = 0; i < 10000; ++i) deep += "<Group>";
  Markup m;
  std::string reason;
  EXPECT_FALSE(Read(deep, m, &reason));
  EXPECT_NE(reason.find("deep"), std::string::npos) << reason;
}

// A memory stream holding the bytes, at position 0.
IStream *StreamOf(const std::vector<unsigned char> &bytes) {
  IStream *stream = nullptr;
  // TRUE hands the memory block to the stream, so the caller's Release frees both.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end; without going back, a reader would find no bytes.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Four 32-bit fields, lowest byte first: a size of 16 becomes 16, 0, 0, 0. The size is written as
// given and does not follow the real length, which is 16 plus extra; that lets a case declare a
// false size.
std::vector<unsigned char> Record(uint32_t size, uint32_t version, uint32_t flags, uint32_t tab, size_t extra = 0) {
  std::vector<unsigned char> bytes;
  for (uint32_t v : {size, version, flags, tab})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  bytes.resize(bytes.size() + extra, 0xAB);
  return bytes;
}

TEST(RibbonSettings, RecordRoundTripAndRefusals) {
  IStream *stream = nullptr;
  ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)));
  ASSERT_TRUE(SUCCEEDED(WriteSettings(stream, ViewState{true, 2})));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ViewState read;
  ASSERT_TRUE(ReadSettings(stream, read));
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(read, (ViewState{true, 2}));
  stream->Release();

  // Fifteen bytes that declare sixteen.
  std::vector<unsigned char> cut = Record(16, 1, 1, 0);
  cut.pop_back();
  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;
    // Only the last record is accepted: it declares 24 and holds 16 plus 8 filler bytes, so size
    // and content agree and the unknown tail is tolerated.
    bool reads;
  } cases[] = {
      {"nothing", {}, false},
      {"cut in the size", {16, 0}, false},
      {"cut in the record", cut, false},
      {"declared size too small", Record(12, 1, 1, 0), false},
      {"declared size beyond the stream", Record(64, 1, 1, 0), false},
      {"declared size too large", Record(0x7FFFFFFF, 1, 1, 0), false},
      {"unknown version", Record(16, 7, 1, 0), false},
      {"longer record of this version", Record(24, 1, 1, 3, 8), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IStream *s = StreamOf(c.bytes);
    ASSERT_NE(s, nullptr);
    // Tab 9 occurs in no record of the table, so even a partly stored record would show.
    ViewState state{false, 9};
    EXPECT_EQ(ReadSettings(s, state), c.reads);
    if (!c.reads) {
      EXPECT_EQ(state, (ViewState{false, 9})) << "a refused record changes nothing";
    }
    s->Release();
  }
}

TEST(RibbonColours, HsbValuesDrawAsTheirColours) {
  EXPECT_EQ(HsbToColor(UI_HSB(0, 0, 255)), RGB(255, 255, 255));
  EXPECT_EQ(HsbToColor(UI_HSB(0, 0, 0)), RGB(0, 0, 0));
  // The third value works as lightness: 255 is white, 0 is black, and the full colour lies in the
  // middle. 127 is just below half of 255, so the strongest channel comes to about 254, and the
  // check leaves room for rounding.
  COLORREF red = HsbToColor(UI_HSB(0, 255, 127));
  EXPECT_GE(GetRValue(red), 253);
  EXPECT_EQ(GetGValue(red), 0);
  EXPECT_EQ(GetBValue(red), 0);
  COLORREF blue = HsbToColor(UI_HSB(170, 255, 127));  // 240 degrees
  EXPECT_EQ(GetRValue(blue), 0);
  EXPECT_GE(GetBValue(blue), 253);
}

}  // namespace
