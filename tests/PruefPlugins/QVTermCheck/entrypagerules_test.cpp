// A term book entry's page without its window: the steps of both layouts, Next and Prev
// through the module's pages, when steps are complete, the field controls a module's fixed
// columns hide, another module chosen and back, and the prohibited-term switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "datasources.h"
#include "entrypagerules.h"

namespace {

using namespace entrypage;

QV_DEFINE_GUID(kCsv, 0x6B1D22A0, 0x2222, 0x4B4B, 0x90, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
QV_DEFINE_GUID(kOther, 0x6B1D22A0, 0x2222, 0x4B4B, 0x90, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

// With sections, 2001 chooses the module and 2005 takes the place of 2002 if the module has pages.
// Step by step, 2004 comes first and both 2005 and 2002 are always in the list; the way through
// them is decided in Next. The languages, 2006, need an advanced mode there, while with sections
// mode 2 is enough.
TEST(TermEntryPage, StepsOfBothLayouts) {
  struct Case {
    const char *name;
    bool stepByStep, modulePages;
    int mode;
    std::vector<UINT> steps;
  } cases[] = {
      {"sections, beginner", false, false, 0, {2001, 2002, 2003}},
      {"sections", false, false, 2, {2001, 2002, 2003, 2006}},
      {"sections with module pages", false, true, 4, {2001, 2005, 2003, 2006}},
      {"steps, advanced", true, true, 4, {2004, 2005, 2002, 2003, 2006}},
      {"steps, not advanced", true, true, 2, {2004, 2005, 2002, 2003}},
      {"steps, fixed mode", true, false, 100, {2004, 2005, 2002, 2003}},
  };
  for (const Case &c : cases) EXPECT_EQ(BuildSteps(c.stepByStep, c.modulePages, c.mode), c.steps) << c.name;
  // The advanced modes run from 4 to 99 inclusive, and these four checks sit on both sides of each
  // limit.
  EXPECT_FALSE(IsAdvanced(3));
  EXPECT_TRUE(IsAdvanced(4));
  EXPECT_TRUE(IsAdvanced(99));
  EXPECT_FALSE(IsAdvanced(100));
}

// Step and page in one text, so a failed comparison prints the whole route walked.
std::string Where(const STEP_STATE &s) { return std::to_string(s.Current()) + "/" + std::to_string(s.modulePage); }

TEST(TermEntryPage, NextAndPrevThroughTwoModulePages) {
  STEP_STATE s;
  s.steps = BuildSteps(true, true, 4);
  s.modulePages = 2;
  s.userMode = 4;
  // Without this the walk would stop before 2003, since the fields need a valid source.
  s.sourceValid = true;
  std::vector<std::string> walk = {Where(s)};
  while (s.Next()) walk.push_back(Where(s));
  // Step 2002 is in the list but is passed over because the module has pages. modulePage stays at
  // 1 during 2003 and 2006, and that is how Prev finds the last page again on the way back.
  EXPECT_EQ(walk, (std::vector<std::string>{"2004/0", "2005/0", "2005/1", "2003/1", "2006/1"}));
  EXPECT_FALSE(s.CanNext());
  walk = {Where(s)};
  while (s.Prev()) walk.push_back(Where(s));
  EXPECT_EQ(walk, (std::vector<std::string>{"2006/1", "2003/1", "2005/1", "2005/0", "2004/0"}))
      << "from the fields back to the last module page, from the first one to the module list";
  EXPECT_FALSE(s.CanPrev());
}

TEST(TermEntryPage, NextWithoutModulePagesAndWhatMayBeEntered) {
  STEP_STATE s;
  s.steps = BuildSteps(true, false, 4);
  s.userMode = 4;
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Current(), 2002u) << "2005 is shown as 2002 without module pages";
  EXPECT_FALSE(s.CanNext()) << "fields only with a valid source";
  s.sourceValid = true;
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Current(), 2003u);
  ASSERT_TRUE(s.Prev());
  EXPECT_EQ(s.Current(), 2002u);
  EXPECT_EQ(s.modulePage, 0);

  STEP_STATE beginner;
  beginner.steps = BuildSteps(true, false, 2);
  beginner.userMode = 2;
  // The source is valid here, so the user mode alone is what refuses the next step.
  beginner.sourceValid = true;
  ASSERT_TRUE(beginner.Next());
  EXPECT_FALSE(beginner.CanNext()) << "the fields step is offered only in an advanced user mode";

  STEP_STATE noList;
  noList.steps = BuildSteps(true, false, 4);
  noList.userMode = 4;
  // The two states above never set this member and can still move on, so a list is assumed unless
  // it is switched off.
  noList.moduleList = false;
  EXPECT_FALSE(noList.CanNext()) << "without a module list only 2001 may be entered";
  EXPECT_TRUE(noList.CanEnter(2001));
}

// Step 2002 looks at the page's validity if the module has pages and at the source's validity if
// not, never at both. Step 2003 looks at the source only and 2001 only at the list. Steps 2004 to
// 2006 are complete even with every input false.
TEST(TermEntryPage, StepCompleteness) {
  struct Case {
    UINT step;
    bool list;
    int pages;
    bool pageValid, sourceValid, complete;
  } cases[] = {
      {2001, true, 0, false, false, true},   {2001, false, 0, false, false, false},
      {2002, true, 1, true, false, true},    {2002, true, 1, false, true, false},
      {2002, true, 0, false, true, true},    {2002, true, 0, true, false, false},
      {2003, true, 0, true, false, false},   {2003, true, 0, false, true, true},
      {2004, false, 0, false, false, true},  {2005, false, 0, false, false, true},
      {2006, false, 0, false, false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StepComplete(c.step, c.list, c.pages, c.pageValid, c.sourceValid), c.complete)
        << c.step << " pages " << c.pages;
}

// In fixed, bits 1 and 2 stand for the two term columns and hide their controls only together: 3
// hides 105, while 1 leaves 106 shown. Bit 4 fixes the source's prohibited terms and bit 8 the
// target's. In pageFlags, bit 1 offers the target's prohibited controls and bit 2 the source's. An
// advanced mode shows term controls even if both columns are fixed.
TEST(TermEntryPage, FieldControlsOutsideTheAdvancedMode) {
  struct Case {
    const char *name;
    UINT id;
    int mode;
    DWORD fixed, pageFlags;
    bool shown;
  } cases[] = {
      {"term field, module fixes both columns", 105, 2, 3, 1, false},
      {"target field, module fixes both", 108, 100, 3, 1, false},
      {"term field, module fixes one column", 106, 2, 1, 1, true},
      {"term field, advanced mode", 107, 4, 3, 1, true},
      {"case fields hidden", 116, 2, 0, 3, false},
      {"case fields in the advanced mode", 114, 5, 0, 3, true},
      {"target prohibited offered", 122, 2, 0, 1, true},
      {"target prohibited not offered", 123, 2, 0, 2, false},
      {"target prohibited fixed by the module", 125, 2, 8, 1, false},
      {"source prohibited offered", 127, 2, 0, 2, true},
      {"source prohibited not offered", 126, 2, 0, 1, false},
      {"source prohibited fixed", 129, 2, 4, 3, false},
      {"connection text", 103, 0, 15, 0, true},
  };
  for (const Case &c : cases) EXPECT_EQ(FieldControlShown(c.id, c.mode, c.fixed, c.pageFlags), c.shown) << c.name;
}

TEST(TermEntryPage, ReselectingTheBackedUpModuleRestoresItsFieldMap) {
  iDataSource entry;
  entry.clsid = kCsv;
  entry.SetConnection(u"terms.csv");
  entry.SetField(iDataSource::F_SRC, u"English");
  entry.SetField(iDataSource::F_DST, u"German");
  entry.SetField(iDataSource::F_MATCH, u"Note");
  entry.sourceColumn = 2;
  entry.targetColumn = 3;
  iDataSource backup;
  // The backup is a copy taken before any change. The cast selects one of the entry's interfaces
  // to copy from.
  ASSERT_EQ(backup.CopyFrom(static_cast<IDataSourceTerm *>(&entry)), S_OK);

  EXPECT_FALSE(TakeModule(entry, backup, kCsv)) << "the same module changes nothing";
  ASSERT_TRUE(TakeModule(entry, backup, kOther));
  EXPECT_TRUE(IsEqualGuid(entry.clsid, kOther));
  EXPECT_EQ(std::u16string(entry.Connection()), u"") << "another module starts without a source";
  // The name and the column are overwritten while the other module is chosen, so the values
  // checked below must come from the backup.
  entry.SetField(iDataSource::F_SRC, u"x");
  entry.sourceColumn = 0;
  ASSERT_TRUE(TakeModule(entry, backup, kCsv));
  EXPECT_TRUE(IsEqualGuid(entry.clsid, kCsv));
  EXPECT_EQ(std::u16string(entry.Connection()), u"terms.csv");
  EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_SRC)), u"English");
  EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_DST)), u"German");
  EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_MATCH)), u"Note");
  EXPECT_EQ(entry.sourceColumn, 2);
  EXPECT_EQ(entry.targetColumn, 3);
}

// A side is kept only if its box is both offered and checked; a box that is checked but not
// offered still empties it. Emptying clears the field name and its value, sets the column to -1
// and drops the side's bit in fieldUse, 1 for source and 2 for target. The other side stays as it
// was.
TEST(TermEntryPage, UncheckedProhibitedBoxEmptiesItsSide) {
  struct Case {
    const char *name;
    bool target, offered, checked;
    bool sourceKept, targetKept;
  } cases[] = {
      {"target unchecked", true, true, false, true, false},
      {"target not offered", true, false, true, true, false},
      {"target checked", true, true, true, true, true},
      {"source unchecked", false, true, false, false, true},
      {"source checked", false, true, true, true, true},
  };
  for (const Case &c : cases) {
    iDataSource entry;
    entry.SetField(iDataSource::F_PROH_SRC, u"Status");
    entry.SetField(iDataSource::F_PROHV_SRC, u"banned");
    entry.SetField(iDataSource::F_PROH, u"State");
    entry.SetField(iDataSource::F_PROHV, u"forbidden");
    entry.sourceProhibitedColumn = 4;
    entry.targetProhibitedColumn = 5;
    // Called for one side only, yet both sides are checked afterwards, so a call that touched the
    // wrong one shows up.
    ReadProhibitedSwitch(entry, c.target, c.offered, c.checked);
    EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_PROH_SRC)).empty(), !c.sourceKept) << c.name;
    EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_PROHV_SRC)).empty(), !c.sourceKept) << c.name;
    EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_PROH)).empty(), !c.targetKept) << c.name;
    EXPECT_EQ(std::u16string(entry.Field(iDataSource::F_PROHV)).empty(), !c.targetKept) << c.name;
    EXPECT_EQ((entry.fieldUse & 1) != 0, c.sourceKept) << c.name;
    EXPECT_EQ((entry.fieldUse & 2) != 0, c.targetKept) << c.name;
    EXPECT_EQ(entry.sourceProhibitedColumn, c.sourceKept ? 4 : -1) << c.name;
    EXPECT_EQ(entry.targetProhibitedColumn, c.targetKept ? 5 : -1) << c.name;
  }
}

// Language 0 means unset, and one unset language is enough to fail. With unsetAllowed both may be
// 0, but that flag does not excuse a missing module or column.
TEST(TermEntryPage, Validation) {
  struct Case {
    const char *name;
    bool module;
    int source, target;
    LONG sl, tl;
    bool unsetAllowed, valid;
  } cases[] = {
      {"complete", true, 0, 1, 0x409, 0x407, false, true},
      {"no module", false, 0, 1, 0x409, 0x407, false, false},
      {"no source column", true, -1, 1, 0x409, 0x407, false, false},
      {"no target column", true, 0, -1, 0x409, 0x407, false, false},
      {"languages unset", true, 0, 1, 0, 0x407, false, false},
      {"languages unset but not needed", true, 0, 1, 0, 0, true, true},
  };
  for (const Case &c : cases) {
    iDataSource entry;
    // Without this assignment the entry keeps the empty id it starts with, which counts as no
    // module.
    if (c.module) entry.clsid = kCsv;
    entry.sourceColumn = c.source;
    entry.targetColumn = c.target;
    entry.sLCID = c.sl;
    entry.tLCID = c.tl;
    EXPECT_EQ(EntryValid(entry, c.unsetAllowed), c.valid) << c.name;
  }
}

}  // namespace
