// The terminology settings page without its window: the controls each user mode shows, the
// buttons' states, the separator text as edited and stored, the stored panel state and the
// dictionary list's rows, sorting and selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "checktest.h"
#include "datasources.h"
#include "pagerules.h"
#include "termfakes.h"
#include "texts.h"

namespace {

using namespace termpage;

// The two ids differ only in their last byte. Only kRulesBook is registered with a module list
// below; kRulesMissing stays unregistered so that an entry carrying it stands for a dictionary
// whose module is not there.
QV_DEFINE_GUID(kRulesBook, 0x5A0E11C1, 0x1111, 0x4A4A, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
QV_DEFINE_GUID(kRulesMissing, 0x5A0E11C1, 0x1111, 0x4A4A, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

// The static local runs the lambda on the first call only, so any test may call this without
// loading the library again. DictionaryRows needs it because it compares cells with the real text
// "All languages".
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

TEST(TermPageRules, ControlsEachUserModeShows) {
  // The first fifteen ids are hidden in at least one mode. The last six, from 2001 on, appear in
  // no hidden list and so must show in every mode tested.
  const UINT ids[] = {2004, 2008, 2017, 2018, 2019, 2020, 2021, 2022, 3007, 3008, 7007, 7008,
                      10001, 10002, 10003, 2001, 2003, 3001, 7003, 6101, 1001};
  // Only the hidden controls are listed; an id missing from a list is expected to be shown. Modes
  // 4, 99, 100 and -1 have empty lists, so a mode outside 0 to 3 hides nothing.
  struct Case {
    int mode;
    std::vector<UINT> hidden;
  } cases[] = {
      {0, {2004, 2008, 2017, 2018, 2019, 2020, 2021, 2022, 3007, 3008, 7007, 7008, 10001, 10002, 10003}},
      {1, {2017, 2018, 2019, 2021, 2022, 3007, 3008, 7007, 7008, 10003}},
      {2, {3007, 3008, 7007, 7008}},
      {3, {3007, 3008, 7007, 7008}},
      {4, {}},
      {99, {}},
      {100, {}},
      {-1, {}},
  };
  for (const Case &c : cases)
    for (UINT id : ids) {
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
      EXPECT_EQ(ControlShown(c.mode, id), !hidden) << "mode " << c.mode << " control " << id;
    }
  for (int mode : {0, 1}) EXPECT_TRUE(UpDownShown(mode)) << mode;
  for (int mode : {2, 3, 4, 100}) EXPECT_FALSE(UpDownShown(mode)) << mode;
}

TEST(TermPageRules, ButtonStates) {
  // Bits 0x1 and 0x2 each suffice alone, while 0x18 without either of them leaves the buttons off.
  EXPECT_FALSE(FuzzyEnabled(0x0)) << "fuzzy buttons need prefixes or suffixes";
  EXPECT_FALSE(FuzzyEnabled(0x18)) << "the fuzzy bits alone do not count";
  EXPECT_TRUE(FuzzyEnabled(0x1));
  EXPECT_TRUE(FuzzyEnabled(0x2));

  // The pairs hold pointers to these strings, so the strings must be declared first and outlive
  // the vector.
  const std::u16string b1 = u"<b>", a1 = u"</b>", b2 = u"\\[", a2 = u"\\]";
  const std::vector<TAG_PAIR_VIEW> pairs = {{&b1, &a1}, {&b2, &a2}};
  // Adding needs the first field non-zero (2 counts as on), both texts filled and no stored pair
  // equal in both halves; sharing only "<b>" is no duplicate. Modifying also needs a selection
  // inside the pairs. Deleting looks at neither texts nor pairs, so index 5 of 2 pairs still
  // enables it.
  struct Case {
    const char *name;
    TAG_EDIT_STATE edit;
    bool add, modify, remove;
  } cases[] = {
      {"new pair", {1, 0, u"<i>", u"</i>"}, true, true, true},
      {"new pair, none selected", {2, -1, u"<i>", u"</i>"}, true, false, false},
      {"existing pair (the expression flag does not count)", {1, 1, u"\\[", u"\\]"}, false, false, true},
      {"same before, other after", {1, 0, u"<b>", u"</i>"}, true, true, true},
      {"empty after", {1, 0, u"<i>", u""}, false, false, true},
      {"empty before", {1, 0, u"", u"</i>"}, false, false, true},
      {"tagged terms off", {0, 0, u"<i>", u"</i>"}, false, false, false},
      {"selection beyond the pairs", {1, 5, u"<i>", u"</i>"}, true, false, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TagAddEnabled(c.edit, pairs), c.add) << c.name;
    EXPECT_EQ(TagModifyEnabled(c.edit, pairs), c.modify) << c.name;
    EXPECT_EQ(TagDeleteEnabled(c.edit), c.remove) << c.name;
  }

  // In state, bit 1 means switched on and bit 2 module present. Modify and info need bit 2 but not
  // bit 1, and info also needs offersInfo. Remove, up and down depend on position alone: with
  // three entries, index 0 cannot go up, index 2 cannot go down, and index 3 disables everything.
  struct Entry {
    const char *name;
    int selected;
    UINT count;
    DWORD state;
    bool offersInfo;
    bool remove, modify, info, up, down;
  } entries[] = {
      {"nothing selected", -1, 3, 3, true, false, false, false, false, false},
      {"first of three", 0, 3, 3, true, true, true, true, false, true},
      {"middle", 1, 3, 3, false, true, true, false, true, true},
      {"last", 2, 3, 3, true, true, true, true, true, false},
      {"only one", 0, 1, 3, true, true, true, true, false, false},
      {"module missing", 1, 3, 1, true, true, false, false, true, true},
      {"switched off, module present", 1, 3, 2, true, true, true, true, true, true},
      {"selection beyond the list", 3, 3, 3, true, false, false, false, false, false},
  };
  for (const Entry &e : entries) {
    EXPECT_EQ(RemoveEnabled(e.selected, e.count), e.remove) << e.name;
    EXPECT_EQ(ModifyEnabled(e.selected, e.count, e.state), e.modify) << e.name;
    EXPECT_EQ(TermInfoEnabled(e.selected, e.count, e.state, e.offersInfo), e.info) << e.name;
    EXPECT_EQ(UpEnabled(e.selected, e.count), e.up) << e.name;
    EXPECT_EQ(DownEnabled(e.selected, e.count), e.down) << e.name;
  }
}

TEST(TermPageRules, SeparatorsTakenOverAndBack) {
  // Taking over removes the first line feed (extras bit 1) and the first tab (bit 2) from the
  // text; composing appends them again, line feed before tab. The stored order is therefore not
  // kept: ".\t,\n" becomes ".," with extras 3 and returns as ".,\n\t". A line feed still in the
  // edited text is not doubled, so "\n;\n" comes back as ";\n".
  struct Case {
    const char *name;
    std::u16string stored, edited;
    int extras;
    std::u16string composed;
  } cases[] = {
      {"semicolon and line feed", u";\n", u";", 1, u";\n"},
      {"two line feeds: the second stays in the edit", u"\n;\n", u";\n", 1, u";\n"},
      {"tab and line feed", u".\t,\n", u".,", 3, u".,\n\t"},
      {"none", u".,", u".,", 0, u".,"},
      {"empty", u"", u"", 0, u""},
  };
  for (const Case &c : cases) {
    SEPARATOR_EDIT edit = TakeOverSeparators(c.stored);
    EXPECT_EQ(edit.text, c.edited) << c.name;
    EXPECT_EQ(edit.extras, c.extras) << c.name;
    EXPECT_EQ(ComposeSeparators(edit.text, edit.extras), c.composed) << c.name;
  }
  EXPECT_EQ(ComposeSeparators(u";", 0), u";") << "the check boxes cleared drop the line feed";
  EXPECT_EQ(ComposeSeparators(u";", 2), u";\t");
}

TEST(TermPageRules, StoredPanelState) {
  // Twelve state bytes behind a four-byte version word make the block of 16.
  const BYTE state[] = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::vector<BYTE> block = MakeBlindState(state, sizeof state);
  ASSERT_EQ(block.size(), 16u);
  const BYTE *bytes = nullptr;
  ULONG size = 0;
  ASSERT_TRUE(BlindStateBytes(block, &bytes, &size));
  EXPECT_EQ(size, sizeof state);
  // The result points into the block instead of at a copy, so it is valid only while the block
  // lives and is not resized.
  EXPECT_EQ(bytes, block.data() + 4);
  // When the loop starts, bytes and size still hold the values of the successful call, so these
  // cases also show that a refusal resets both outputs.
  struct Case {
    const char *name;
    std::vector<BYTE> block;
  } refused[] = {
      {"empty", {}},
      {"version word alone", {101, 0, 0, 0}},
      {"shorter than the version word", {101, 0}},
      {"other version", {100, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case &c : refused) {
    EXPECT_FALSE(BlindStateBytes(c.block, &bytes, &size)) << c.name;
    EXPECT_EQ(bytes, nullptr) << c.name;
    EXPECT_EQ(size, 0u) << c.name;
  }
  // Five bytes are the smallest block accepted: the version word 101, low byte first, and one byte
  // of state.
  std::vector<BYTE> five = {101, 0, 0, 0, 7};
  EXPECT_TRUE(BlindStateBytes(five, &bytes, &size));
  EXPECT_EQ(size, 1u);
}

// Languages left at 0 are the ones DictionaryRows shows as "All languages".
iDataSource *NewEntry(CDataSources &entries, REFCLSID id, const char16_t *connection, const char16_t *source,
                      const char16_t *target, DWORD state, LONG sl = 0, LONG tl = 0) {
  auto *e = new iDataSource;
  e->clsid = id;
  e->SetConnection(connection);
  e->SetField(iDataSource::F_SRC, source);
  e->SetField(iDataSource::F_DST, target);
  e->state = state;
  e->sLCID = sl;
  e->tLCID = tl;
  entries.Add(e);
  return e;
}

std::vector<std::u16string> Column(const std::vector<DICT_ROW> &rows, UINT column) {
  std::vector<std::u16string> out;
  for (const DICT_ROW &r : rows) out.push_back(r.cells[column]);
  return out;
}

// Gives the entry numbers in the present row order, so a sort can be checked as a permutation of
// the original positions.
std::vector<UINT> Entries(const std::vector<DICT_ROW> &rows) {
  std::vector<UINT> out;
  for (const DICT_ROW &r : rows) out.push_back(r.entry);
  return out;
}

TEST(TermPageRules, DictionaryRows) {
  BindTexts();
  CExchangeList modules;
  auto *module = new termtest::CMemModule(termtest::CRows{{u"en", u"de"}});
  modules.Add(module, kRulesBook);
  // Gives up the test's own reference once the list has the module; the pointer is not used after
  // this.
  module->Release();
  CDataSources entries;
  // One entry is complete, one names the unregistered module, and one is switched off with empty
  // fields and two different languages.
  NewEntry(entries, kRulesBook, u"b.csv", u"en", u"de", 3);
  NewEntry(entries, kRulesMissing, u"a.csv", u"Source", u"Target", 3);
  NewEntry(entries, kRulesBook, u"c.csv", u"", u"", 2, 0x407, 0x409);
  std::vector<DICT_ROW> rows = DictionaryRows(entries, modules);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells[COL_SOURCE_LANGUAGE], u"All languages");
  EXPECT_EQ(rows[0].cells[COL_TARGET_LANGUAGE], u"All languages") << "both languages 0";
  // Only the difference between the two language names is checked, not their wording.
  EXPECT_NE(rows[2].cells[COL_SOURCE_LANGUAGE], rows[2].cells[COL_TARGET_LANGUAGE]);
  EXPECT_EQ(rows[0].cells[COL_SOURCE_FIELD], u"en");
  EXPECT_EQ(rows[0].cells[COL_TARGET_FIELD], u"de");
  EXPECT_EQ(rows[0].cells[COL_OPEN], u"b.csv");
  EXPECT_EQ(rows[2].cells[COL_SOURCE_FIELD], u"") << "unset field";
  // Dimmed follows the missing module alone. The third row is both switched off and without
  // fields, so its unusable flag does not tell which of the two caused it.
  struct Expect {
    bool checked, dimmed, unusable;
  } expect[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].entry, i);
    EXPECT_EQ(rows[i].checked, expect[i].checked) << i;
    EXPECT_EQ(rows[i].dimmed, expect[i].dimmed) << i << ": missing module dimmed";
    EXPECT_EQ(rows[i].unusable, expect[i].unusable) << i << ": unusable rows red";
  }
  // Building the rows writes to the entries: state 3 loses bit 2 and becomes 1, while the
  // switched-on bit stays.
  EXPECT_EQ(entries[1]->state, 1u) << "the title look-up clears the module-present bit";
  // A new column needs its text id here as well, since the loop runs to COL_COUNT over this array.
  const UINT titles[] = {201, 202, 203, 205, 206, 204};
  for (UINT i = 0; i < COL_COUNT; ++i) EXPECT_EQ(kColumnTexts[i], titles[i]) << "column order";
}

TEST(TermPageRules, SortingAndTieOrder) {
  std::vector<DICT_ROW> rows(4);
  // Ascending by name gives A (1), AB (3), then the two B rows, where "a" (2) comes before "x"
  // (0).
  const char16_t *cells[4][2] = {{u"B", u"x"}, {u"A", u"y"}, {u"B", u"a"}, {u"AB", u"b"}};
  for (UINT i = 0; i < 4; ++i) {
    rows[i].entry = i;
    rows[i].cells[COL_SOURCE_NAME] = cells[i][0];
    rows[i].cells[COL_OPEN] = cells[i][1];
  }
  SortRows(rows, COL_SOURCE_NAME, true);
  EXPECT_EQ(Entries(rows), (std::vector<UINT>{1, 3, 2, 0})) << "a beginning first; ties by the other columns";
  // The input is already in ascending order. Reversing the name comparison alone and leaving ties
  // in place would give 2, 0, 3, 1; the expected 0, 2, 3, 1 needs the tie-breaking columns
  // reversed too.
  SortRows(rows, COL_SOURCE_NAME, false);
  EXPECT_EQ(Entries(rows), (std::vector<UINT>{0, 2, 3, 1})) << "descending, ties descending too";
  SortRows(rows, COL_OPEN, true);
  EXPECT_EQ(Column(rows, COL_OPEN), (std::vector<std::u16string>{u"a", u"b", u"x", u"y"}));

  // State 0 is only the starting point; after the first step the value alternates between 1 and 2.
  int state = 0;
  std::vector<int> states;
  for (int i = 0; i < 4; ++i) states.push_back(state = NextSortState(state));
  EXPECT_EQ(states, (std::vector<int>{1, 2, 1, 2})) << "first ascending, then alternating on any column";
}

TEST(TermPageRules, SelectionKeptByPosition) {
  // A position still inside the refilled list is kept. Otherwise the first row is selected, as
  // when index 2 meets a count of 2, and an empty list gives -1.
  struct Case {
    int previous, count, selected;
  } cases[] = {{-1, 3, 0}, {1, 3, 1}, {2, 3, 2}, {3, 3, 0}, {0, 0, -1}, {2, 2, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(SelectionAfterRefill(c.previous, c.count), c.selected) << c.previous << " of " << c.count;
}

}  // namespace
