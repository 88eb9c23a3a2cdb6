// The TBX state machine, the file check on load, the connection text and the term table's
// operations.
#include <gtest/gtest.h>

#include <functional>

#include "connect.h"
#include "tbxtest.h"
#include "walk.h"

using namespace tbxtest;

namespace {

// One transition: a child element met in the parent state, under a walker mode, must give the
// listed state.
struct StateCase {
  const char *name;
  DWORD parent;
  const char16_t *element;
  DWORD mode;
  DWORD state;
};

// Three rules are pinned here. Element names match in any ASCII case, but "$Raw" only as written,
// and U+0130 must not fold to a plain i, or the last case would be read as tig. An element is
// known only under its proper parent. Inside a tig the mode decides: descripGrp is taken with 4
// and skipped with 0 or 2, termNote is taken with 8 and skipped with 0.
const StateCase kStateCases[] = {
    {"martif_under_document", TBX_DOCUMENT, u"martif", 0, TBX_MARTIF},
    {"martif_in_capitals", TBX_DOCUMENT, u"MARTIF", 0, TBX_MARTIF},
    {"header_under_martif", TBX_MARTIF, u"martifHeader", 0, TBX_HEADER},
    {"text_under_martif", TBX_MARTIF, u"text", 0, TBX_TEXT},
    {"body_under_text", TBX_TEXT, u"BODY", 0, TBX_BODY},
    {"entry_under_body", TBX_BODY, u"termentry", 0, TBX_ENTRY},
    {"langset_under_entry", TBX_ENTRY, u"langSet", 0, TBX_LANGSET},
    {"tig_under_langset", TBX_LANGSET, u"tig", 0, TBX_TIG},
    {"ntig_under_langset", TBX_LANGSET, u"NTig", 0, TBX_NTIG},
    {"term_in_tig", TBX_TIG, u"term", 0, TBX_TIG_TERM},
    {"term_in_ntig", TBX_NTIG, u"term", 0, TBX_NTIG_TERM},
    {"term_in_termgrp", TBX_TERMGRP, u"term", 0, TBX_GROUP_TERM},
    {"termgrp_in_ntig", TBX_NTIG, u"termGrp", 0, TBX_TERMGRP},
    {"descripgrp_in_tig_mode_4", TBX_TIG, u"descripGrp", 4, TBX_TIG_DESCRIPGRP},
    {"descripgrp_in_tig_mode_0", TBX_TIG, u"descripGrp", 0, TBX_SKIP},
    {"descripgrp_in_tig_mode_2", TBX_TIG, u"descripGrp", 2, TBX_SKIP},
    {"descrip_in_tig_group_mode_1", TBX_TIG_DESCRIPGRP, u"descrip", 1, TBX_TIG_DESCRIP},
    {"termnote_in_tig_mode_8", TBX_TIG, u"termNote", 8, TBX_TIG_NOTE},
    {"termnote_in_tig_mode_0", TBX_TIG, u"termNote", 0, TBX_SKIP},
    {"termnote_in_ntig", TBX_NTIG, u"termnote", 13, TBX_NTIG_NOTE},
    {"termnote_in_termgrp", TBX_TERMGRP, u"termNote", 4, TBX_GROUP_NOTE},
    {"descripgrp_in_ntig", TBX_NTIG, u"descripGrp", 4, TBX_NTIG_DESCRIPGRP},
    {"descrip_in_ntig_group", TBX_NTIG_DESCRIPGRP, u"DESCRIP", 4, TBX_NTIG_DESCRIP},
    {"nothing_below_the_header", TBX_HEADER, u"text", 13, TBX_SKIP},
    {"body_not_under_martif", TBX_MARTIF, u"body", 0, TBX_SKIP},
    {"term_not_under_langset", TBX_LANGSET, u"term", 0, TBX_SKIP},
    {"unknown_element", TBX_ENTRY, u"descrip", 13, TBX_SKIP},
    {"dollar_keeps_the_parent", TBX_ENTRY, u"$", 0, TBX_ENTRY},
    {"dollar_under_document", TBX_DOCUMENT, u"$", 0, TBX_DOCUMENT},
    {"raw_is_one", TBX_TIG, u"$Raw", 13, TBX_RAW},
    {"raw_in_other_case_is_unknown", TBX_DOCUMENT, u"$raw", 0, TBX_SKIP},
    {"non_ascii_letters_keep_their_case", TBX_TIG, u"t\u0130g", 0, TBX_SKIP},
};

class StateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateTable, ClassifiesTheChild) {
  const StateCase &c = GetParam();
  std::u16string name(c.element);
  // The name is passed as pointer and length, so the length bounds the comparison.
  EXPECT_EQ(TbxChildState(c.parent, name.data(), name.size(), c.mode), c.state);
}

// The case name becomes part of the test name, so a new case needs a unique one made of letters,
// digits and underscores. These tests run as Tbx/StateTable, while the plain tests below are
// StateTable, so a filter on one does not select the other.
INSTANTIATE_TEST_SUITE_P(Tbx, StateTable, ::testing::ValuesIn(kStateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StateTable, LeavingReturnsToTheParent) {
  // Each pair is a state and the state that leaving it must restore. Following 13 gives 21, 10, 8,
  // 7, 6, 5, 3 and 2, the way out from a term in a termGrp to the document. 2 is its own parent,
  // and so are 0, 1 and 22, which have no place in the tree.
  const std::pair<DWORD, DWORD> cases[] = {{2, 2},   {3, 2},   {4, 3},   {5, 3},   {6, 5},   {7, 6},   {8, 7},
                                           {9, 8},   {10, 8},  {11, 9},  {14, 9},  {16, 9},  {12, 10}, {17, 10},
                                           {19, 10}, {21, 10}, {13, 21}, {18, 21}, {15, 14}, {20, 19}, {0, 0},
                                           {1, 1},   {22, 22}};
  // The number is added to the message because all pairs share this one line.
  for (auto [state, parent] : cases) EXPECT_EQ(TbxParentState(state), parent) << "state " << state;
}

// Records the states a walk enters, in order.
class CWalkStates : public bWalkTBX {
 public:
  explicit CWalkStates(DWORD mode) : bWalkTBX(mode) {}
  // Both callbacks return 0, which is S_OK, so recording does not disturb the walk.
  HRESULT OnEnter(IQVXmlNode *, DWORD state) override {
    seen.push_back(state);
    return 0;
  }
  HRESULT OnLeave(DWORD state) override {
    left.push_back(state);
    return 0;
  }
  // Public because the tests compare them directly. They die with the walker, so they have to be
  // read before its last Release.
  std::vector<DWORD> seen, left;
};

TEST(StateTable, WalkSkipsUnknownSubtreesAndLongNames) {
  // The 300-letter element wraps a langSet of its own. If the walk entered the unknown element or
  // mishandled the long name, state 8 would show up twice in the list below.
  std::string longName(300, 'x');
  Ptr<IQVXmlDocument> doc(Load(Martif("<termEntry><" + longName + "><langSet xml:lang=\"en\"/></" + longName +
                                      "><langSet xml:lang=\"en\"><ntig><termGrp><term>a</term></termGrp></ntig>"
                                      "</langSet></termEntry>")));
  // Stops the test here on a failed load, as the lines below use the document.
  ASSERT_TRUE(doc);
  auto *walker = new CWalkStates(0);
  Ptr<IQVXmlNode> root(Root(doc));
  walker->Walk(root, TBX_DOCUMENT);
  // 2 is the document node itself, 3 martif, 4 the header, 5 text, 6 body, 7 the entry, 8 the
  // second langSet, 10 ntig, 21 termGrp and 13 the term.
  EXPECT_EQ(walker->seen, (std::vector<DWORD>{2, 3, 4, 5, 6, 7, 8, 10, 21, 13}));
  // 4 comes first because the header closes before text opens. The others are nested in each other
  // and so leave in reverse order of entry.
  EXPECT_EQ(walker->left, (std::vector<DWORD>{4, 13, 21, 10, 8, 7, 6, 5, 3, 2}));
  // After the last leave the walker must be back in the state it was started with.
  EXPECT_EQ(walker->State(), DWORD(TBX_DOCUMENT));
  // The walker is reference counted and made with new, so it is given up with Release and not with
  // delete.
  walker->Release();
}

// The first child of a node, `skip` children on: referenced, or null.
INode *Child(INode *node, int skip) {
  INode *child = nullptr;
  node->GetFirstChild(&child);
  for (int i = 0; i < skip && child; ++i) {
    // The next sibling is fetched before the current one is released, as the current node must
    // still be alive for the call. Running out of siblings ends the loop with null.
    INode *next = nullptr;
    child->GetNext(&next);
    child->Release();
    child = next;
  }
  return child;
}

TEST(StateTable, WalkStartsAtATermEntryOrAnNtig) {
  Ptr<IQVXmlDocument> doc(Load(Martif("<termEntry><langSet xml:lang=\"en\"><ntig><termGrp><term>a</term>"
                                      "<termNote type=\"t\">n</termNote></termGrp></ntig></langSet></termEntry>")));
  ASSERT_TRUE(doc);
  Ptr<IQVXmlNode> martif(TbxRootElement(doc));
  ASSERT_TRUE(martif);
  // Skipping one child of martif passes the header and lands on text. The declarators initialize
  // from left to right, so each node is ready when the next one is looked up in it.
  Ptr<INode> text(Child(martif, 1)), body(Child(text, 0)), entry(Child(body, 0)), langSet(Child(entry, 0)),
      ntig(Child(langSet, 0));
  ASSERT_TRUE(ntig);
  auto *fromEntry = new CWalkStates(4);
  // The caller names the state of the starting node, since the walk does not visit its ancestors.
  // The list therefore begins with 7 and has none of the states 2 to 6.
  fromEntry->Walk(entry, TBX_ENTRY);
  EXPECT_EQ(fromEntry->seen, (std::vector<DWORD>{7, 8, 10, 21, 13, 18}));
  fromEntry->Release();
  // Starting lower down drops 7 and 8 as well. The termNote in the termGrp gives 18 under mode 13
  // just as it did under mode 4.
  auto *fromNtig = new CWalkStates(13);
  fromNtig->Walk(ntig, TBX_NTIG);
  EXPECT_EQ(fromNtig->seen, (std::vector<DWORD>{10, 21, 13, 18}));
  fromNtig->Release();
}

// ---- the file check on load ----

struct LoadCase {
  const char *name;
  std::string bytes;
  // The expected verdict also settles the document: one is expected for TBX_LOAD_OK and null for
  // any other value.
  TBX_LOAD_PROBLEM problem;
};

class LoadCheck : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadCheck, RefusesWhatWasNotReadWhole) {
  const LoadCase &c = GetParam();
  TBX_LOAD_RESULT result;
  Ptr<IQVXmlDocument> doc(Load(c.bytes, &result));
  EXPECT_EQ(result.problem, c.problem);
  // Checks both directions: a failed load must not hand out a partly read document, and a good one
  // must not come back null.
  EXPECT_EQ(doc.p != nullptr, c.problem == TBX_LOAD_OK);
}

// Has no root element, so alone it serves as the case of a file that ends after its declarations.
// Elsewhere it is put before a root.
const std::string kDoctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE martif SYSTEM \"TBXcoreStructV02.dtd\">\n";

// Input that ends early is truncated, while a wrong end tag is unreadable. In "cut_off", Martif
// writes 79 characters before the body tag, so the 80 kept end with that tag's opening bracket. A
// missing root counts as a wrong root, like the tmx one. The encoding problem covers both an
// unknown encoding name and a byte outside the declared one: E9 is above 7F, the last value of
// US-ASCII.
INSTANTIATE_TEST_SUITE_P(
    Tbx, LoadCheck,
    ::testing::Values(LoadCase{"whole_document", Martif(""), TBX_LOAD_OK},
                      LoadCase{"doctype_stays_raw", kDoctype + "<martif><text><body/></text></martif>", TBX_LOAD_OK},
                      LoadCase{"root_in_capitals", "<MARTIF><text/></MARTIF>", TBX_LOAD_OK},
                      LoadCase{"cut_off", Martif("<termEntry><langSet>").substr(0, 80), TBX_LOAD_TRUNCATED},
                      LoadCase{"cut_inside_an_entry", kDoctype + "<martif><text><body><termEntry>", TBX_LOAD_TRUNCATED},
                      LoadCase{"mismatched_end_tag", Martif("<termEntry><langSet></termEntry>"), TBX_LOAD_UNREADABLE},
                      LoadCase{"other_xml_format", "<?xml version=\"1.0\"?><tmx version=\"1.4\"><body/></tmx>",
                               TBX_LOAD_WRONG_ROOT},
                      LoadCase{"only_a_declaration", kDoctype, TBX_LOAD_WRONG_ROOT},
                      LoadCase{"plain_text", "accordion fold;Zickzackfalz\r\n", TBX_LOAD_NOT_XML},
                      LoadCase{"unknown_encoding",
                               "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><martif><text/></martif>",
                               TBX_LOAD_ENCODING},
                      LoadCase{"bytes_the_encoding_lacks",
                               "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><martif><text>\xE9</text></martif>",
                               TBX_LOAD_ENCODING}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoadCheck, DocumentTypeIsNeverResolved) {
  // An external entity in the internal subset stays a reference in the text.
  std::string bytes =
      "<?xml version=\"1.0\"?><!DOCTYPE martif SYSTEM \"/nonexistent/TBXcoreStructV02.dtd\" "
      "[<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><martif><text><body><termEntry>"
      "<langSet xml:lang=\"en\"><tig><term>&ext;</term></tig></langSet></termEntry></body></text></martif>";
  // The document type names a path under /nonexistent, so a loader that had to open it could not
  // succeed here.
  Ptr<IQVXmlDocument> doc(Load(bytes));
  ASSERT_TRUE(doc);
  Ptr<iDataTable> table(Build(doc, 0, u"en", u"de"));
  // An expanded entity would put the contents of the named file, or nothing, in the cell. The
  // literal reference shows that it was left alone.
  EXPECT_EQ(Rows(table, {u"en"}), (std::vector<std::string>{"&ext;"}));
}

// ---- the connection text ----

struct ConnectCase {
  const char *name;
  const char16_t *text;
  // What Format must write after Parse: the same settings in a fixed order, whatever order they
  // came in, with quotes only where the value needs them.
  const char16_t *formatted;
};

class ConnectText : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectText, ParsesAndFormats) {
  const ConnectCase &c = GetParam();
  CConnectTBX connection;
  // Parse answers 1 for every case in the list, even where an unknown key ends the reading early,
  // so the answer does not tell that settings were dropped.
  EXPECT_EQ(connection.Parse(c.text), 1);
  EXPECT_EQ(qv::ToUtf8(connection.Format()), qv::ToUtf8(c.formatted));
  // Formatted text must be stable: parsing it and formatting again may not change it, or a stored
  // connection would drift with each round.
  CConnectTBX again;
  again.Parse(connection.Format().c_str());
  EXPECT_EQ(again.Format(), connection.Format());
}

// The target language and field come before the source ones, then the filters. A value of o keeps
// its leading digits, so 13x gives 13, and 0 is not written. A field type is dropped when its
// language is missing. Commas, equals signs and line breaks force quotes on output. An unknown
// escape such as \q loses its backslash. An unknown key ends the parse, so asn=de after x=1 is
// lost, and ASN is as unknown as x.
INSTANTIATE_TEST_SUITE_P(
    Tbx, ConnectText,
    ::testing::Values(
        ConnectCase{"languages_reordered", u"C:\\t\\a.tbx?asn=de,atn=en", u"C:\\t\\a.tbx?atn=en,asn=de"},
        ConnectCase{"file_only", u"/data/terms.tbx", u"/data/terms.tbx"},
        ConnectCase{"options_first", u"f.tbx?asn=en,o=2", u"f.tbx?o=2,asn=en"},
        ConnectCase{"options_zero_dropped", u"f.tbx?o=0", u"f.tbx"},
        ConnectCase{"options_digits_only", u"f.tbx?o=13x,asn=en", u"f.tbx?o=13,asn=en"},
        ConnectCase{"field_types_with_languages", u"f.tbx?asv=definition,asn=en,atv=note,atn=de",
                    u"f.tbx?atn=de,atv=note,asn=en,asv=definition"},
        ConnectCase{"source_field_without_language_dropped", u"f.tbx?asv=definition,atn=de", u"f.tbx?atn=de"},
        ConnectCase{"comma_quoted", u"f.tbx?stf=\"a,b\"", u"f.tbx?stf=\"a,b\""},
        ConnectCase{"equals_sign_written_quoted", u"f.tbx?stf=x == 1", u"f.tbx?stf=\"x == 1\""},
        ConnectCase{"escapes_read", u"f.tbx?stf=\"a\\nb\\tc\\rd\\\"e\\\\f\\qg\"", u"f.tbx?stf=\"a\\nb\\tc\\rd\\\"e\\\\fqg\""},
        ConnectCase{"text_after_the_quote_ignored", u"f.tbx?stf=\"a\"junk,asn=en", u"f.tbx?asn=en,stf=a"},
        ConnectCase{"missing_closing_quote", u"f.tbx?stf=\"a,b", u"f.tbx?stf=\"a,b\""},
        ConnectCase{"closing_backslash_dropped", u"f.tbx?stf=\"ab\\", u"f.tbx?stf=ab"},
        ConnectCase{"equals_and_question_mark_quoted", u"f.tbx?ttf=\"a=b?\"", u"f.tbx?ttf=\"a=b?\""},
        ConnectCase{"unknown_key_stops", u"file.tbx?x=1,asn=de", u"file.tbx"},
        ConnectCase{"keys_are_case_sensitive", u"file.tbx?atn=en,ASN=de", u"file.tbx?atn=en"},
        ConnectCase{"all_filters_in_order", u"f.tbx?tcs=6,scs=5,tpr=4,spr=3,ttf=2,stf=1",
                    u"f.tbx?stf=1,ttf=2,spr=3,tpr=4,scs=5,tcs=6"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectText, KeepsValuesAndComparesWhole) {
  CConnectTBX connection;
  connection.Parse(u"f.tbx?asv=definition,o=2,stf=\"a,\\nb\"");
  EXPECT_EQ(connection.GetOptions(), 2u);
  // The field type is stored although no source language was given. Format below leaves it out, so
  // the formatted text can hold less than the object.
  EXPECT_EQ(connection.SourceFieldType(), u"definition");
  // The connection text holds a backslash and an n, which the parser turns into one line break.
  // Format writes the two characters again.
  EXPECT_EQ(connection.SourceTermFilter(), u"a,\nb");
  EXPECT_EQ(connection.SourceLanguage(), u"");
  EXPECT_EQ(qv::ToUtf8(connection.Format()), "f.tbx?o=2,stf=\"a,\\nb\"");
  CConnectTBX copy;
  copy.Assign(connection);
  EXPECT_TRUE(copy.Equals(connection));
  // The setter answers 1 when the value changes and 0 when it was already the same.
  EXPECT_EQ(copy.SetSourceLanguage(u"en"), 1);
  EXPECT_EQ(copy.SetSourceLanguage(u"en"), 0);
  EXPECT_FALSE(copy.Equals(connection));
  // Null sets the language back to empty. That counts as a change, and it makes the copy equal to
  // the original again.
  EXPECT_EQ(copy.SetSourceLanguage(nullptr), 1);
  EXPECT_TRUE(copy.Equals(connection));
  copy.SetOptions(3);
  EXPECT_FALSE(copy.Equals(connection));
  copy.Clear();
  EXPECT_EQ(std::u16string(copy.GetFileName()), u"");
}

// ---- the term table ----

// Each operation on the same small table: columns en and de, rows (pump, Pumpe) and (valve, ).
struct TableCase {
  const char *name;
  // Returns a single int, so a case with several results packs them into decimal digits.
  std::function<int(iDataTable *)> operation;
  int answer;
  // A missing fr column reads as empty, so these rows look alike with or without it. The column
  // count below tells the two apart.
  std::vector<std::string> rows;  // over en, de, fr
  int columns;
};

// AddRow makes column en (0) with the first row, and SetCell makes de (1) on its first use. The
// second AddRow fills en only, which leaves de empty in row 1. The caller owns the returned
// reference.
iDataTable *SmallTable() {
  auto *table = new iDataTable;
  table->AddRow(u"en", u"pump");
  table->SetCell(u"de", 0, u"Pumpe");
  table->AddRow(u"en", u"valve");
  return table;
}

// One name the small table has and one it lacks, so an operation given both meets a known and an
// unknown column at once.
const WCHAR *const kEnFr[] = {u"en", u"fr"};

// Lookups are exact, so DE does not find de. FindColumns reuses en and appends only fr, while
// AddColumns appends both names and ends with 4 columns, two of them called en; the row check
// still reads the first. SetCell refuses a row past the end with -1 and does not grow the table.
// FillColumn stops at the last row: from row 1 with a limit of 9 it fills one cell.
const TableCase kTableCases[] = {
    {"find_column", [](iDataTable *t) { return t->FindColumn(u"de", false); }, 1, {"pump|Pumpe|", "valve||"}, 2},
    {"find_missing_column", [](iDataTable *t) { return t->FindColumn(u"fr", false); }, -1, {"pump|Pumpe|", "valve||"}, 2},
    {"find_column_exactly", [](iDataTable *t) { return t->FindColumn(u"DE", false); }, -1, {"pump|Pumpe|", "valve||"}, 2},
    {"find_or_create_column", [](iDataTable *t) { return t->FindColumn(u"fr", true); }, 2, {"pump|Pumpe|", "valve||"}, 3},
    {"find_columns",
     [](iDataTable *t) {
       // Two columns found, en at 0 and the new fr at 2: 2 * 100 + 0 * 10 + 2 = 202.
       int indexes[2] = {};
       int n = t->FindColumns(kEnFr, 2, indexes);
       return n * 100 + indexes[0] * 10 + indexes[1];
     },
     202, {"pump|Pumpe|", "valve||"}, 3},
    {"add_columns", [](iDataTable *t) { return t->AddColumns(kEnFr, 2); }, 4, {"pump|Pumpe|", "valve||"}, 4},
    {"set_row_count", [](iDataTable *t) { return t->SetRowCount(3); }, 3, {"pump|Pumpe|", "valve||", "||"}, 2},
    {"add_row_in_a_new_column", [](iDataTable *t) { return t->AddRow(u"fr", u"pompe"); }, 2,
     {"pump|Pumpe|", "valve||", "||pompe"}, 3},
    {"set_cell", [](iDataTable *t) { return t->SetCell(u"de", 1, u"Ventil"); }, 1, {"pump|Pumpe|", "valve|Ventil|"}, 2},
    {"set_cell_past_the_rows", [](iDataTable *t) { return t->SetCell(u"de", 2, u"x"); }, -1, {"pump|Pumpe|", "valve||"}, 2},
    {"fill_column_within_the_rows", [](iDataTable *t) { return t->FillColumn(u"fr", u"x", 1, 9); }, 1,
     {"pump|Pumpe|", "valve||x"}, 3},
    {"columns_not_in",
     [](iDataTable *t) {
       // Only de, column 1, is outside the list, so 1 * 10 + 1 = 11. The unknown fr is not
       // created.
       std::vector<int> others;
       return t->ColumnsNotIn(kEnFr, 2, others) * 10 + others[0];
     },
     11, {"pump|Pumpe|", "valve||"}, 2},
    {"fill_other_columns", [](iDataTable *t) { return t->FillOtherColumns(kEnFr, 2, u"-", 0, 2); }, 2,
     {"pump|-|", "valve|-|"}, 2},
    {"append_table",
     [](iDataTable *t) {
       // The other table is released before the rows are compared, so the appended text has to
       // stay readable without it. Its fr column is new here, and 2 + 1 rows give 3.
       auto *other = new iDataTable;
       other->AddRow(u"fr", u"vanne");
       int rows = t->AppendTable(other);
       other->Release();
       return rows;
     },
     3, {"pump|Pumpe|", "valve||", "||vanne"}, 3},
    {"append_no_table", [](iDataTable *t) { return t->AppendTable(nullptr); }, 2, {"pump|Pumpe|", "valve||"}, 2},
    {"get_row",
     [](iDataTable *t) {
       // One text per column, in column order: two texts, and the second is Pumpe, which makes 2 *
       // 10 + 1 = 21.
       std::vector<const WCHAR *> texts;
       int n = t->GetRow(0, texts);
       return n * 10 + int(std::u16string(texts[1]) == u"Pumpe");
     },
     21, {"pump|Pumpe|", "valve||"}, 2},
    {"get_row_out_of_range",
     [](iDataTable *t) {
       // Row 2 is just past the last row, 1. The answer is 0 texts.
       std::vector<const WCHAR *> texts;
       return t->GetRow(2, texts);
     },
     0, {"pump|Pumpe|", "valve||"}, 2},
    {"sort_rows",
     [](iDataTable *t) {
       // The empty de cell of row 1 sorts before Pumpe in row 0, so the order is 1, 0 and the
       // answer 2 * 100 + 1 * 10 + 0 = 210. Only the index list is sorted; the rows stay where
       // they are.
       std::vector<int> order;
       int n = t->SortRows(1, order);
       return n * 100 + order[0] * 10 + order[1];
     },
     210, {"pump|Pumpe|", "valve||"}, 2},
    {"sort_rows_by_no_column",
     [](iDataTable *t) {
       std::vector<int> order;
       return t->SortRows(2, order);
     },
     0, {"pump|Pumpe|", "valve||"}, 2},
    {"out_of_range_answers", [](iDataTable *t) {
       // Each check owns one decimal digit, so a wrong answer shows which one failed. A missing
       // column is null, but a missing name or cell is an empty text that can be dereferenced.
       return int(t->GetColumn(2) == nullptr) + 10 * int(*t->GetColumnName(5) == 0) + 100 * int(*t->GetCell(0, 2) == 0) +
              1000 * int(*t->GetCell(-1, 0) == 0);
     },
     1111, {"pump|Pumpe|", "valve||"}, 2},
    {"clear_keeps_columns", [](iDataTable *t) {
       t->Clear();
       return t->ColumnCount();
     },
     2, {}, 2},
    {"clear_all", [](iDataTable *t) {
       // Adds a property so that columns, rows and properties all have something to lose. The sum
       // is 0 only when all three counts are.
       t->AddProperty(u"en", u"note");
       t->ClearAll();
       return t->ColumnCount() + t->RowCount() + t->PropertyCount();
     },
     0, {}, 0},
};

class TermTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(TermTable, Operation) {
  const TableCase &c = GetParam();
  Ptr<iDataTable> table(SmallTable());
  // Runs before the checks below, which look at the state it leaves. Each case has its own table,
  // so changes do not carry over.
  EXPECT_EQ(c.operation(table), c.answer);
  EXPECT_EQ(Rows(table, {u"en", u"de", u"fr"}), c.rows);
  EXPECT_EQ(table->ColumnCount(), c.columns);
  // Each column must hold at least one entry per row, including columns made late or not filled by
  // the last AddRow.
  for (int col = 0; col < table->ColumnCount(); ++col)
    EXPECT_GE(int(table->GetColumn(col)->size()), table->RowCount());
}

INSTANTIATE_TEST_SUITE_P(Tbx, TermTable, ::testing::ValuesIn(kTableCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TermTableTexts, EqualTextsShareOnePointer) {
  Ptr<iDataTable> table(SmallTable());
  table->SetCell(u"de", 1, u"pump");
  // Compares addresses, not contents: the same text in another column and row must come from one
  // pooled copy.
  EXPECT_EQ(table->GetCell(0, 0), table->GetCell(1, 1));
  EXPECT_EQ(table->Pool(u"pump"), table->GetCell(0, 0));
  EXPECT_EQ(table->GetCell(1, 1), table->GetCell(1, 1));
  // Null is pooled as the shared empty text, so an empty cell can be recognized by its pointer.
  EXPECT_EQ(table->Empty(), table->Pool(nullptr));
}

TEST(TermTableTexts, PropertyListIsSortedWithoutDuplicates) {
  auto *table = new iDataTable;
  // AddProperty answers the sorted position. en/note starts at 0, de/gender goes before it at 0,
  // and en/definition fits between them at 1. Adding en/note again finds it at 2 and leaves the
  // count at 3. An index kept from an earlier call can thus be outdated by the next insertion.
  EXPECT_EQ(table->AddProperty(u"en", u"note"), 0);
  EXPECT_EQ(table->AddProperty(u"de", u"gender"), 0);
  EXPECT_EQ(table->AddProperty(u"en", u"definition"), 1);
  EXPECT_EQ(table->AddProperty(u"en", u"note"), 2);
  EXPECT_EQ(table->PropertyCount(), 3);
  std::vector<int> found;
  // The two en entries are found in list order, so definition comes before note although it was
  // added later.
  EXPECT_EQ(table->FindProperties(u"en", found), 2);
  EXPECT_EQ(Utf8(table->GetPropertyValue(found[0])), "definition");
  EXPECT_EQ(Utf8(table->GetPropertyValue(found[1])), "note");
  EXPECT_EQ(table->FindProperties(u"fr", found), 0);
  EXPECT_EQ(Utf8(table->GetPropertyValue(7)), "");
  table->Release();
}

}  // namespace
