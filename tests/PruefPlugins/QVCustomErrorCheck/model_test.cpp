// The user-error model: its stored form, the changes, compaction and the list rows.
#include <gtest/gtest.h>

#include "model.h"
#include "support.h"

using uetest::CSettings;

namespace {

// Types are printed in index order as name:eid, so a comparison checks the order and the numbers
// together.
std::string TypesOf(const CUserErrors &m) {
  std::string out;
  for (const auto &t : m.Types()) out += uetest::Narrow(t.name) + ":" + std::to_string(t.eid) + " ";
  return out;
}

// The first number is the item's index into Types(), not the eid of that type.
std::string ItemsOf(const CUserErrors &m) {
  std::string out;
  for (const auto &i : m.Items())
    out += std::to_string(i.type) + "/" + std::to_string(i.segment) + "/" + uetest::Narrow(i.value) + " ";
  return out;
}

// Both sections are written even when there is nothing to put in them.
TEST(UserErrorStore, EmptyModelWritesEmptySections) {
  CSettings settings("<usererror/>");
  ASSERT_EQ(settings.loaded, S_OK);
  CUserErrors model;
  ASSERT_EQ(model.Save(settings.document, settings.node), S_OK);
  EXPECT_EQ(settings.Text(), "<usererror><types/><items/></usererror>");
}

// The two numberings differ on purpose here: type="1" points to "Terms", whose eid is 9. The
// second item lacks dseek and dsize; they load as 0 and the save writes them out as 0.
TEST(UserErrorStore, RoundTripOfTypesAndItems) {
  CSettings settings(
      "<usererror><types><type name=\"Style\" eid=\"2\"/><type name=\"Terms\" eid=\"9\"/></types>"
      "<items><item value=\"too long\" type=\"1\" segment=\"4\" dseek=\"3\" dsize=\"5\"/>"
      "<item value=\"odd\" type=\"0\" segment=\"1\"/></items></usererror>");
  ASSERT_EQ(settings.loaded, S_OK);
  CUserErrors model;
  model.Load(settings.document, settings.node);
  EXPECT_EQ(TypesOf(model), "Style:2 Terms:9 ");
  EXPECT_EQ(ItemsOf(model), "1/4/too long 0/1/odd ");
  EXPECT_EQ(model.Items()[1].dseek, 0);  // missing numbers read as 0
  EXPECT_EQ(model.HighestEid(), 9);
  CSettings out("<usererror/>");
  ASSERT_EQ(model.Save(out.document, out.node), S_OK);
  EXPECT_EQ(out.Text(),
            "<usererror><types><type name=\"Style\" eid=\"2\"/><type name=\"Terms\" eid=\"9\"/></types>"
            "<items><item value=\"too long\" type=\"1\" segment=\"4\" dseek=\"3\" dsize=\"5\"/>"
            "<item value=\"odd\" type=\"0\" segment=\"1\" dseek=\"0\" dsize=\"0\"/></items></usererror>");
}

// AddType and AddItem leave the model with unsaved changes, and a Load in that state is ignored,
// so "New" stays and "A" does not appear. Save ends that state, and the same Load then replaces
// "New" with "A".
TEST(UserErrorStore, ALoadKeepsUnsavedAnnotations) {
  CSettings settings("<usererror><types><type name=\"A\" eid=\"1\"/></types><items/></usererror>");
  CUserErrors model;
  model.AddItem(model.AddType(u"New"), u"m", 3, 0, 0);
  model.Load(settings.document, settings.node);
  EXPECT_EQ(TypesOf(model), "New:1 ");
  CSettings out("<usererror/>");
  ASSERT_EQ(model.Save(out.document, out.node), S_OK);
  model.Load(settings.document, settings.node);  // saved: the load reads again
  EXPECT_EQ(TypesOf(model), "A:1 ");
}

// The field index is what AddType must return, and types is the full list expected afterwards.
struct EidCase {
  const char *name;
  const char *stored;
  const char16_t *added;
  int index;
  const char *types;
};

class NewTypes : public ::testing::TestWithParam<EidCase> {};

TEST_P(NewTypes, NameAndNumber) {
  const EidCase &c = GetParam();
  CSettings settings(c.stored);
  CUserErrors model;
  model.Load(settings.document, settings.node);
  EXPECT_EQ(model.AddType(c.added), c.index);
  EXPECT_EQ(TypesOf(model), c.types);
}

// A new type gets the highest eid plus one, so after 2 and 9 comes 10 and the gap from 3 to 8 is
// not filled. An existing name returns its index and adds nothing. Names are compared with case,
// so "style" beside "Style" is a new type.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewTypes,
    ::testing::Values(
        EidCase{"AfterEids2And9", "<u><types><type name=\"A\" eid=\"2\"/><type name=\"B\" eid=\"9\"/></types></u>", u"C",
                2, "A:2 B:9 C:10 "},
        EidCase{"SameNameGivesItsIndex", "<u><types><type name=\"A\" eid=\"2\"/><type name=\"B\" eid=\"9\"/></types></u>",
                u"B", 1, "A:2 B:9 "},
        EidCase{"CaseDifferentNameIsNew", "<u><types><type name=\"Style\" eid=\"4\"/></types></u>", u"style", 1,
                "Style:4 style:5 "},
        EidCase{"FirstOfAnEmptyModel", "<u/>", u"A", 0, "A:1 "}),
    [](const ::testing::TestParamInfo<EidCase> &info) { return std::string(info.param.name); });

// A type index is valid from 0 to the number of types minus one. With no types even 0 is refused,
// and with one type both 1 and -1 are. A refused call returns -1 and adds no item, as the accepted
// one still gets index 0.
TEST(UserErrorChanges, AddItemRefusesATypeOutOfRange) {
  CUserErrors model;
  EXPECT_EQ(model.AddItem(0, u"m", 1, 0, 0), -1);
  model.AddType(u"A");
  EXPECT_EQ(model.AddItem(1, u"m", 1, 0, 0), -1);
  EXPECT_EQ(model.AddItem(-1, u"m", 1, 0, 0), -1);
  EXPECT_EQ(model.AddItem(0, u"m", 1, 0, 0), 0);
  EXPECT_TRUE(model.State() & CUserErrors::kModified);
}

// Removing item 0 leaves A without annotations, and B is removed as a type, so both go, together
// with b1. C moves from index 2 to 0 and its items are rewritten to type 0, but its eid stays 3,
// so identifiers already in use keep their meaning. D then gets index 1 and eid 4.
TEST(UserErrorChanges, CompactDropsRemovedAndUnusedTypesAndKeepsEids) {
  CUserErrors model;
  int a = model.AddType(u"A"), b = model.AddType(u"B"), c = model.AddType(u"C");
  model.AddItem(a, u"a1", 5, 0, 0);
  model.AddItem(b, u"b1", 6, 0, 0);
  model.AddItem(c, u"c1", 7, 0, 0);
  model.AddItem(c, u"c2", 8, 0, 0);
  model.RemoveItem(0);
  model.RemoveType(b);
  model.Compact();
  EXPECT_EQ(TypesOf(model), "C:3 ");
  EXPECT_EQ(ItemsOf(model), "0/7/c1 0/8/c2 ");
  EXPECT_EQ(model.AddType(u"D"), 1);
  EXPECT_EQ(TypesOf(model), "C:3 D:4 ");
}

// Each row is an item index and the row number of its parent, -1 for a group. A group row carries
// the index of its first annotation in segment order: A's annotations are in segments 9 and 2, so
// item 2 leads and also stands in the group row. B's group is row 3, hence 1:3 for its annotation.
// Removing A takes its rows out and B's group becomes row 0.
TEST(UserErrorRows, TypesWithTheirAnnotationsSortedBySegment) {
  CUserErrors model;
  int a = model.AddType(u"A"), b = model.AddType(u"B");
  model.AddItem(a, u"a9", 9, 0, 0);
  model.AddItem(b, u"b", 4, 0, 0);
  model.AddItem(a, u"a2", 2, 0, 0);
  std::string rows;
  for (const auto &row : model.Rows())
    rows += std::to_string(row.item) + ":" + std::to_string(row.parent) + " ";
  EXPECT_EQ(rows, "2:-1 2:0 0:0 1:-1 1:3 ");
  model.RemoveType(a);
  rows.clear();
  for (const auto &row : model.Rows()) rows += std::to_string(row.item) + ":" + std::to_string(row.parent) + " ";
  EXPECT_EQ(rows, "1:-1 1:0 ");
}

// A part that is not a number still counts, so "1.13.x.7" has four parts and the fourth is 7. The
// count stops at eight, the size of the array, so nine parts give 8. The fourth part is compared
// only when the identifier has one.
TEST(UserErrorIds, Parts) {
  struct Case {
    const char16_t *id;
    int count;
    uint32_t fourth;
  } cases[] = {{u"", 0, 0},          {u"1", 1, 0},         {u"1.13", 2, 0},     {u"1.13.1.42", 4, 42},
               {u"1.13.x.7", 4, 7},  {u"1.2.3.4.5.6.7.8.9", 8, 4}};
  for (const Case &c : cases) {
    uint32_t parts[8] = {};
    EXPECT_EQ(CUserErrors::SplitId(c.id, parts), c.count) << uetest::Narrow(c.id);
    if (c.count >= 4) {
      EXPECT_EQ(parts[3], c.fourth);
    }
  }
  EXPECT_EQ(uetest::Narrow(CUserErrors::MakeId(7)), "1.13.1.7");
}

}  // namespace
