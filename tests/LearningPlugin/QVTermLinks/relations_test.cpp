// The relation tables and their join, the relation trees, their scores and the decision.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "linkstest.h"
#include "relations.h"

namespace {
using namespace linkstest;

// Row 0 of a full table holds these nine titles, and the data rows follow it. Columns 0 to 6 are
// subject entry, subject term, object entry, subject text, object text, subject language and
// object language.
const std::vector<std::u16string> kFullTitles = {u"lEntry", u"lTerm", u"rEntry", u"lValue", u"rValue",
                                                 u"lLCID",  u"rLCID", u"a",      u"b"};

// Builds one data row in the column order of kFullTitles. The term identifier is fixed at "0" and
// the last two cells stay empty, so a case differs from another only in its entries, texts and
// languages.
std::vector<std::u16string> Full(const std::u16string &subjectEntry, const std::u16string &objectEntry,
                                 const std::u16string &subject, const std::u16string &object,
                                 const std::u16string &subjectLanguage = u"1031",
                                 const std::u16string &objectLanguage = u"1031") {
  return {subjectEntry, u"0", objectEntry, subject, object, subjectLanguage, objectLanguage, u"", u""};
}

// The row without its last column.
std::vector<std::u16string> Cut(std::vector<std::u16string> row) {
  // The row is passed by value, so the caller's row keeps all its columns. It must not be empty,
  // as pop_back on an empty vector is undefined.
  row.pop_back();
  return row;
}

// One join case: the two input tables with their title rows, and the joined rows expected in
// order. The expected rows have no title row, and an empty list means that nothing joins.
struct JoinCase {
  const char *name;
  Rows terms, relations;
  std::vector<std::vector<std::u16string>> full;  // columns 0 to 6 of each joined row
};

// Each joined row takes its texts from the terms table and its identifiers from the relation. In
// the fallback case the relation names term 99, which entry 2 lacks: the row keeps "99" but
// carries the text Sicherungsdateien.
TEST(RelationJoin, JoinsOneRowPerRelationWhoseSidesHaveTerms) {
  const Rows terms = DemoTerms();
  Rows twoObjectTerms = terms;
  // Appended last, so it comes after Laufwerk, the term entry 1 already has in 1031. The join has
  // to give Laufwerk and must not add a second row for Antrieb.
  twoObjectTerms.push_back({u"1", u"9", u"1031", u"Antrieb"});  // a second term of entry 1 in 1031
  // Entry 5 has its language in hexadecimal form, and the join reads that as 0. The relation
  // asking for 1031 therefore finds no subject and drops out, while the one asking for 0 joins and
  // puts "0" in the subject language column.
  Rows hexLanguage = {DemoTerms()[0], {u"5", u"1", u"0x0407", u"Speicher"}, {u"6", u"2", u"1031", u"Platte"}};
  // The last title is left off, and the data row has ten cells to match. A relation table this
  // narrow must give no joined rows at all, rather than rows with a missing value.
  Rows tenColumns = {std::vector<std::u16string>(RelationTitles().begin(), RelationTitles().end() - 1)};
  tenColumns.push_back(std::vector<std::u16string>(10, u"1"));
  const JoinCase cases[] = {
      {"demo", terms, DemoRelations(),
       {{u"1", u"1", u"2", u"drive", u"backup files", u"1033", u"1033"},
        {u"2", u"4", u"1", u"Sicherungsdateien", u"Laufwerk", u"1031", u"1031"}}},
      {"ten_relation_columns_join_nothing", terms, tenColumns, {}},
      // The subject's term identifier is unknown: the entry's first term in the language.
      {"subject_fallback", terms, {RelationTitles(), Relation(u"2", u"1031", u"99", u"3", u"1031")},
       {{u"2", u"99", u"3", u"Sicherungsdateien", u"Backup-Dateien", u"1031", u"1031"}}},
      {"first_object_term", twoObjectTerms, {RelationTitles(), Relation(u"3", u"1031", u"5", u"1", u"1031")},
       {{u"3", u"5", u"1", u"Backup-Dateien", u"Laufwerk", u"1031", u"1031"}}},
      {"missing_object_skipped", terms, {RelationTitles(), Relation(u"1", u"1033", u"1", u"7", u"1033")}, {}},
      // The join reads a terms-table language "0x0407" as a decimal number: 0.
      {"hex_terms_language_is_0_in_the_join", hexLanguage,
       {RelationTitles(), Relation(u"5", u"1031", u"1", u"6", u"1031"), Relation(u"5", u"0", u"1", u"6", u"1031")},
       {{u"5", u"1", u"6", u"Speicher", u"Platte", u"0", u"1031"}}},
  };
  for (const JoinCase &c : cases) {
    CRelations tables;
    LoadText(tables, c.terms, c.relations);
    const CRelationTable &full = tables.Full();
    // An assertion, because the loop below indexes c.full by the table's row number. If it fails,
    // the whole test returns and the remaining cases do not run.
    ASSERT_EQ(full.Height(), c.full.size()) << c.name;
    for (uint32_t r = 0; r < full.Height(); ++r) {
      std::vector<std::u16string> cells = FullRow(full, r);
      ASSERT_EQ(cells.size(), 9u) << c.name;
      EXPECT_EQ(cells[7], u"") << c.name;
      // Cuts the row to columns 0 to 6, the ones a case lists, so that the vectors can be compared
      // as a whole.
      cells.resize(7);
      EXPECT_EQ(cells, c.full[r]) << c.name << " row " << r;
    }
  }
}

TEST(RelationJoin, ReadersOfNumbersAndTexts) {
  // The number reader skips leading blanks, takes a sign and stops at the first character that is
  // no digit. That is why "0x0407" gives 0 here: it stops at the x.
  EXPECT_EQ(RelationNumber(u"  -12x"), -12);
  EXPECT_EQ(RelationNumber(u"+7"), 7);
  EXPECT_EQ(RelationNumber(u"abc"), 0);
  // The language reader accepts both forms: 0x0407 is 4 * 256 + 7 = 1031.
  EXPECT_EQ(RelationLanguage(u"0x0407"), 1031u);
  EXPECT_EQ(RelationLanguage(u"1031"), 1031u);
  EXPECT_EQ(RelationNumber(u"0x0407"), 0);

  CRelations tables;
  // Data row 0 has a hexadecimal language and data row 1 a decimal one, both meaning 1031. The row
  // numbers FindRows returns do not count the title row.
  LoadText(tables, {DemoTerms()[0], {u"5", u"1", u"0x0407", u"Term"}, {u"6", u"1", u"1031", u"\u00c4rger"}}, {});
  const CRelationTable &terms = tables.Terms();
  // FindRows reads the language column in the language form: "0x0407" is 1031.
  EXPECT_EQ(terms.FindRows(u"TERM", true, 1031, 2), std::vector<uint32_t>{0});
  // The flag turns case folding on: with true "TERM" finds "Term", with false "term" finds
  // nothing.
  EXPECT_EQ(terms.FindRows(u"term", false, 1031, 2), std::vector<uint32_t>{});
  EXPECT_EQ(terms.FindRows(u"\u00e4rger", true, 1031, 2), std::vector<uint32_t>{});  // only A-Z fold
  EXPECT_EQ(terms.FindRows(u"\u00c4rger", true, 1031, 2), std::vector<uint32_t>{1});
  EXPECT_TRUE(terms.FindRows(u"Term", true, 1031, 4).empty());  // a column past the width

  CRelations file;
  // Both languages are hexadecimal here, so ReadFullRow has to use the language form as well:
  // 0x0407 gives 1031 and 0x0409 gives 1033. A plain number reader would give 0 for both.
  LoadFull(file, {kFullTitles, Full(u"1", u"2", u"a", u"b", u"0x0407", u"0x0409")});
  CRelationTable::FULL_ROW row{};
  ASSERT_TRUE(file.Full().ReadFullRow(0, row));
  EXPECT_EQ(row.subjectLanguage, 1031u);
  EXPECT_EQ(row.objectLanguage, 1033u);
}

// One tree case: the full table, the source terms (1031), the candidates (1031) and what
// the decision gives (-1: none).
struct DecisionCase {
  const char *name;
  Rows full;
  std::vector<std::u16string> sourceTerms, candidates;
  // An index into candidates, not a node or row number.
  int expected;
};

// Runs the whole path from texts to decision. The source terms become the context tree and the
// candidates a second tree from the same tables; Score rates the candidates' tree against the
// context, and Decide turns the entries into a candidate index or none.
int DecideOver(CRelations &tables, const std::vector<std::u16string> &sourceTerms,
               const std::vector<std::u16string> &candidates) {
  // These hold bare pointers into the caller's strings, which must stay alive and unchanged until
  // Decide has returned.
  std::vector<const WCHAR *> s, c;
  for (const auto &t : sourceTerms) s.push_back(t.c_str());
  for (const auto &t : candidates) c.push_back(t.c_str());
  CRelationTree context, tree;
  tables.BuildTree(context, 1031, s.data(), uint32_t(s.size()));
  tables.BuildTree(tree, 1031, c.data(), uint32_t(c.size()));
  std::vector<_TREE_DATA> entries;
  tree.Score(context, entries);
  uint32_t index = 0;
  // The index counts only when Decide returns true. Its starting value 0 would otherwise look like
  // a decision for the first candidate.
  return Decide(entries, c.data(), uint32_t(c.size()), &index) ? int(index) : -1;
}

// A candidate scores when it is related to an entry the context holds. The source term Quelle
// brings entries 1 and 9. Candidate A is related to entry 1 and scores; B, related to entry 8,
// gets 0. When both relate to entry 1 the scores are equal and nobody wins, and a relation to
// entry 7 alone gives 0, which is not enough.
TEST(RelationTrees, TheUniqueBestPositiveScoreDecides) {
  const DecisionCase cases[] = {
      {"related_candidate_wins",
       {kFullTitles, Full(u"1", u"9", u"Quelle", u"Ziel"), Full(u"2", u"1", u"A", u"Quelle"),
        Full(u"3", u"8", u"B", u"Anders")},
       {u"Quelle"}, {u"A", u"B"}, 0},
      {"candidates_found_ignoring_case",
       {kFullTitles, Full(u"1", u"9", u"Quelle", u"Ziel"), Full(u"2", u"1", u"A", u"Quelle")},
       {u"quelle"}, {u"a"}, 0},
      {"tie_no_decision",
       {kFullTitles, Full(u"1", u"9", u"Quelle", u"Ziel"), Full(u"2", u"1", u"A", u"Quelle"),
        Full(u"3", u"1", u"B", u"Quelle")},
       {u"Quelle"}, {u"A", u"B"}, -1},
      {"zero_score_no_decision",
       {kFullTitles, Full(u"1", u"9", u"Quelle", u"Ziel"), Full(u"2", u"7", u"A", u"Fremd")},
       {u"Quelle"}, {u"A"}, -1},
      {"eight_columns_read_nothing",
       {Cut(kFullTitles), Cut(Full(u"2", u"1", u"A", u"Quelle")), Cut(Full(u"1", u"9", u"Quelle", u"Ziel"))},
       {u"Quelle"}, {u"A"}, -1},
  };
  for (const DecisionCase &c : cases) {
    CRelations tables;
    LoadFull(tables, c.full);
    EXPECT_EQ(DecideOver(tables, c.sourceTerms, c.candidates), c.expected) << c.name;
  }
}

// Backup-Dateien is not the subject of any joined demo row, so its node comes from the terms table
// and has no children. A score is summed over the nodes below a top-level node, so this one stays
// at 0.
TEST(RelationTrees, ChildlessNodesFromTheTermsTableNeverWin) {
  CRelations tables;
  LoadText(tables, DemoTerms(), DemoRelations());
  const WCHAR *term[] = {u"Backup-Dateien"};
  CRelationTree tree;
  tables.BuildTree(tree, 1031, term, 1);
  ASSERT_EQ(tree.Count(), 2u);  // the root and one childless top-level node
  EXPECT_EQ(std::u16string(tree.Node(1).data.identifier), u"3");
  // Node 0 is the root and cannot be anyone's child, so 0 in the child field means that there is
  // none.
  EXPECT_EQ(tree.Node(1).child, 0u);
  EXPECT_EQ(DecideOver(tables, {u"Laufwerk"}, {u"Backup-Dateien"}), -1);
}

// The two rows point at each other, so following them would give A, B, A, B and so on. The check
// is on the texts along the current path.
TEST(RelationTrees, ACycleStopsAtTheRepeatedTextOfThePath) {
  CRelations tables;
  LoadFull(tables, {kFullTitles, Full(u"1", u"2", u"A", u"B"), Full(u"2", u"1", u"B", u"A")});
  const WCHAR *term[] = {u"A"};
  CRelationTree tree;
  tables.BuildTree(tree, 1031, term, 1);
  ASSERT_EQ(tree.Count(), 3u);  // A, its child B; B's relation back to A is cut
  EXPECT_EQ(std::u16string(tree.Node(2).data.text), u"B");
  EXPECT_EQ(tree.Node(2).child, 0u);
}

TEST(RelationTrees, ADenseTermBaseStopsAtTheNodeLimit) {
  // Every concept related to every other: the paths without a repeat are countless.
  Rows full = {kFullTitles};
  const int n = 12;
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b)
      if (a != b) {
        // The letters run from b to m, so the terms Tb and Tc used below are the first two
        // concepts. The loops make 12 * 11 = 132 rows.
        const std::u16string ea(1, WCHAR(u'a' + a)), eb(1, WCHAR(u'a' + b));
        full.push_back(Full(ea, eb, u"T" + ea, u"T" + eb));
      }
  CRelations tables;
  LoadFull(tables, full);
  const WCHAR *terms[] = {u"Tb", u"Tc"};
  CRelationTree tree;
  tables.BuildTree(tree, 1031, terms, 2);
  // The 1 is the root. The limit applies per term: a shared limit would let Tb use up the nodes
  // and leave nothing for Tc.
  EXPECT_EQ(tree.Count(), 1 + 2 * CRelations::kTermTreeNodeLimit);  // both terms get their full share
  std::vector<_TREE_DATA> flat;
  // Flatten returns the number of items it wrote, which is every node but the root.
  EXPECT_EQ(tree.Flatten(flat), tree.Count() - 1);
}

TEST(RelationTrees, MergeDecayAndPrintOrder) {
  CRelationTree context;
  // kNone as the parent makes a top-level node. AddNode returns the new node's index, which serves
  // as the parent for the next level.
  const uint32_t top = context.AddNode(CRelationTree::kNone, u"Quelle", 1031, 1.0, u"5");
  context.AddNode(top, u"Ziel", 1031, 1.0, u"6");
  CRelationTree accumulated;
  // Merge looks the node up by the identifier "5". The text "x" matches nothing and is not taken
  // over: the new node gets its text from the context tree.
  accumulated.Merge(context, {u"x", u"5", 1031, 0.0});
  ASSERT_EQ(accumulated.Count(), 2u);  // the top-level node only, without its children
  EXPECT_EQ(std::u16string(accumulated.Node(1).data.text), u"Quelle");
  // Three calls take the weight from 1.0 to 0.125, which is 0.5 to the third power.
  for (int segment = 0; segment < 3; ++segment) accumulated.Decay();
  EXPECT_DOUBLE_EQ(accumulated.Node(1).data.weight, 0.125);
  // An identifier already there: set back to 1.0, nothing added.
  accumulated.Merge(context, {u"x", u"5", 1031, 0.0});
  EXPECT_EQ(accumulated.Count(), 2u);
  EXPECT_DOUBLE_EQ(accumulated.Node(1).data.weight, 1.0);
  // Flattened weights fall with the depth.
  std::vector<_TREE_DATA> flat;
  ASSERT_EQ(context.Flatten(flat), 2u);
  EXPECT_DOUBLE_EQ(flat[0].weight, 1.0);
  // The flattened weight is the node's own weight divided by its depth, so the child at depth 2
  // has 1.0 / 2. The node itself keeps 1.0.
  EXPECT_DOUBLE_EQ(flat[1].weight, 0.5);
}

// Flat() returns a list the tree keeps, while Flatten writes a new one. After each change of
// weights the two must agree in order, texts and weights.
TEST(RelationTrees, TheKeptFlatListFollowsDecayAndMerge) {
  // Equal identifiers at several depths, as a flattened list keeps them through weight changes.
  CRelationTree tree;
  const uint32_t a = tree.AddNode(CRelationTree::kNone, u"A", 1031, 1.0, u"7");
  const uint32_t b = tree.AddNode(a, u"B", 1031, 1.0, u"3");
  tree.AddNode(b, u"C", 1031, 1.0, u"7");
  tree.AddNode(a, u"D", 1031, 1.0, u"12");
  tree.AddNode(CRelationTree::kNone, u"E", 1031, 1.0, u"3");
  // The assertion returns from the lambda only, so the later steps still run. Weights are compared
  // exactly, without a tolerance.
  auto same = [&tree](const char *step) {
    std::vector<_TREE_DATA> fresh;
    tree.Flatten(fresh);
    const std::vector<_TREE_DATA> &kept = tree.Flat();
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(std::u16string(kept[i].text), fresh[i].text) << step << i;
      EXPECT_EQ(kept[i].weight, fresh[i].weight) << step << i;
    }
  };
  // Reading Flat() before the first change matters: the later steps then test a list that already
  // exists, not one first made after the change.
  same("made");
  tree.Decay();
  same("decayed");
  tree.Decay();
  // The tree is its own source here. Identifier 3 is already there, twice and at different depths
  // (B and E), and the weights have decayed, so the merge resets a weight and adds no node.
  tree.Merge(tree, {u"x", u"3", 1031, 0.0});
  same("merged");
  tree.Merge(tree, {u"x", u"99", 1031, 0.0});  // unknown and not a top-level node of the source
  same("merged unknown");
}

TEST(RelationTrees, ATreeBuiltOutOfOrderFlattensAndScoresAsInOrder) {
  // The same tree twice: its nodes added in walk order, and a grandchild added last.
  CRelationTree inOrder, outOfOrder;
  {
    const uint32_t a = inOrder.AddNode(CRelationTree::kNone, u"A", 1031, 1.0, u"1");
    const uint32_t b = inOrder.AddNode(a, u"B", 1031, 1.0, u"2");
    inOrder.AddNode(b, u"C", 1031, 1.0, u"3");
    inOrder.AddNode(a, u"D", 1031, 1.0, u"2");
    inOrder.AddNode(CRelationTree::kNone, u"E", 1031, 1.0, u"4");
  }
  {
    const uint32_t a = outOfOrder.AddNode(CRelationTree::kNone, u"A", 1031, 1.0, u"1");
    const uint32_t b = outOfOrder.AddNode(a, u"B", 1031, 1.0, u"2");
    outOfOrder.AddNode(a, u"D", 1031, 1.0, u"2");
    outOfOrder.AddNode(CRelationTree::kNone, u"E", 1031, 1.0, u"4");
    // C gets the highest node index but belongs between B and D in the walk. A flattening that
    // simply followed the node indexes would put it last.
    outOfOrder.AddNode(b, u"C", 1031, 1.0, u"3");
  }
  // Copies each text into a string, so that the lists of two trees are compared by content.
  auto texts = [](const std::vector<_TREE_DATA> &list) {
    std::vector<std::pair<std::u16string, double>> out;
    for (const _TREE_DATA &item : list) out.emplace_back(item.text, item.weight);
    return out;
  };
  EXPECT_EQ(texts(inOrder.Flat()), texts(outOfOrder.Flat()));
  std::vector<_TREE_DATA> a, b;
  // One entry per top-level node, A and E. E has no children and still gets its entry.
  ASSERT_EQ(inOrder.Score(inOrder, a), 2u);
  ASSERT_EQ(outOfOrder.Score(inOrder, b), 2u);
  EXPECT_EQ(texts(a), texts(b));
  // A itself adds nothing. B and C have depths 2 and 3 and give 1/2 and 1/3; D shares identifier 2
  // with B and takes the weight of B, the first in the list. The comparison is exact, so the sum
  // is written in walk order.
  EXPECT_EQ(a[0].weight, 0.5 + 1.0 / 3 + 0.5);  // B, C and D by their first flattened identifier
}

TEST(RelationTrees, IdentifiersCompareByAllTheirUnits) {
  // Long identifiers sharing their first eight units, and shorter ones that are prefixes.
  CRelationTree context;
  const WCHAR *const ids[] = {u"123456789", u"1234567", u"12345678", u"1234567890", u"12345679", u"123456780"};
  // The weights are 1, 2, 4, 8, 16 and 32. As powers of two, every mix of wrongly matched nodes
  // gives a different sum, so a failing score shows which identifiers matched.
  for (uint32_t i = 0; i < 6; ++i)
    context.AddNode(CRelationTree::kNone, u"t", 1031, double(1u << i), ids[i]);
  // The expected weight is that of the context node with exactly the same identifier, or 0 if
  // there is none. "1234567891" differs from "1234567890" only in its tenth unit and must get 0,
  // as must the prefix "123456".
  struct Case {
    const WCHAR *identifier;
    double weight;
  } cases[] = {{u"123456789", 1}, {u"1234567", 2}, {u"12345678", 4}, {u"1234567890", 8},
               {u"12345679", 16}, {u"123456780", 32}, {u"1234567891", 0}, {u"123456", 0}, {u"", 0}};
  for (const Case &c : cases) {
    CRelationTree candidates;
    const uint32_t top = candidates.AddNode(CRelationTree::kNone, u"c", 1031, 1.0, u"0");
    // The identifier under test sits on a child, because only nodes below the top level add to a
    // score.
    candidates.AddNode(top, u"r", 1031, 1.0, c.identifier);
    std::vector<_TREE_DATA> out;
    ASSERT_EQ(candidates.Score(context, out), 1u);
    EXPECT_EQ(out[0].weight, c.weight) << std::u16string(c.identifier).size();
  }
}

// A tree must reflect the full table as it is at the time of BuildTree. Anything kept from an
// earlier build has to be dropped when a cell is set or the table is loaded again.
TEST(RelationTrees, TreesFollowAChangedFullTable) {
  CRelations tables;
  LoadFull(tables, {kFullTitles, Full(u"1", u"2", u"A", u"B")});
  const WCHAR *term[] = {u"A"};
  CRelationTree tree;
  tables.BuildTree(tree, 1031, term, 1);
  ASSERT_EQ(tree.Count(), 3u);
  EXPECT_EQ(std::u16string(tree.Node(2).data.text), u"B");
  tables.Full().SetCell(1, 4, u"C");  // the first data row's object text
  // The same tree object is used again. The count stays at 3, so BuildTree replaces the old nodes
  // instead of adding to them.
  tables.BuildTree(tree, 1031, term, 1);
  ASSERT_EQ(tree.Count(), 3u);
  EXPECT_EQ(std::u16string(tree.Node(2).data.text), u"C");
  LoadFull(tables, {kFullTitles, Full(u"1", u"2", u"A", u"D"), Full(u"1", u"3", u"A", u"E")});
  tables.BuildTree(tree, 1031, term, 1);
  // The root, A and its two children. Both rows have A as subject, and the children follow the
  // order of the rows.
  ASSERT_EQ(tree.Count(), 4u);
  EXPECT_EQ(std::u16string(tree.Node(2).data.text), u"D");
  EXPECT_EQ(std::u16string(tree.Node(3).data.text), u"E");
  LoadFull(tables, {kFullTitles});
  tables.BuildTree(tree, 1031, term, 1);
  // With only the title row left, A is not found and just the root remains.
  EXPECT_EQ(tree.Count(), 1u);
}

}  // namespace
