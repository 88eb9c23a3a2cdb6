// Term tables built from TBX documents: the builder's cases on small documents, the corpus
// files end to end, the filtered build through QVScriptFilter and the filters' row objects.
#include <gtest/gtest.h>

#include <interfaces/scriptfilter.h>
#include <win32/controls.h>
#include <win32/user.h>
#include "language.h"
#include "tbxtest.h"

using namespace tbxtest;

namespace {

// A langSet of one language with one tig per term ("term" or "term{inner xml}").
std::string LangSet(const std::string &language, const std::vector<std::string> &terms,
                     const std::string &attribute = "xml:lang") {
  // The attribute name is a parameter so that a case can use Lang in place of xml:lang. With no
  // terms the result is a langSet without any tig.
  std::string out = "<langSet " + attribute + "=\"" + language + "\">";
  for (const std::string &term : terms) {
    // The term is split at its first brace: "A1{<x/>}" gives the text "A1" and the inner part
    // "<x/>}", whose closing brace is then popped. Nothing is escaped, so terms must be valid XML
    // text and cannot contain an opening brace themselves.
    size_t brace = term.find('{');
    std::string text = term.substr(0, brace), inner = brace == std::string::npos ? "" : term.substr(brace + 1);
    if (!inner.empty()) inner.pop_back();
    out += "<tig><term>" + text + "</term>" + inner + "</tig>";
  }
  return out + "</langSet>";
}

std::string Entry(const std::string &body, const std::string &id = "") {
  // An empty id leaves the attribute out altogether, which is how the cases get entries without an
  // id.
  return "<termEntry" + (id.empty() ? std::string() : " id=\"" + id + "\"") + ">" + body + "</termEntry>";
}

std::string NineDescrips() {
  // All nine values share the type "d" inside one descripGrp, so they compete for the same column.
  // The case that uses this expects v8 there, not v9.
  std::string inner = "<descripGrp>";
  for (int i = 1; i <= 9; ++i) inner += "<descrip type=\"d\">v" + std::to_string(i) + "</descrip>";
  return inner + "</descripGrp>";
}

// Terms in another declared encoding are read in it, not as UTF-8.
TEST(DeclaredEncoding, TermsAreReadInTheFilesEncoding) {
  // The target holds raw bytes in the declared encoding, while rows holds the expected text in
  // UTF-8. The source terms are plain ASCII and read the same either way, so a wrong decoding
  // shows in the second cell only.
  const struct {
    const char *encoding;
    std::string source, target;
    const char *rows;
  } cases[] = {
      {"windows-1254", "dotted", "\xDD\xFD", "dotted|\xC4\xB0\xC4\xB1"},
      {"ISO-8859-9", "dotted", "\xDD\xFD\xD0", "dotted|\xC4\xB0\xC4\xB1\xC4\x9E"},
      {"KOI8-R", "house", "\xC4\xCF\xCD", "house|\xD0\xB4\xD0\xBE\xD0\xBC"},
      {"Shift_JIS", "day", "\x93\xFA", "day|\xE6\x97\xA5"},
  };
  for (const auto &c : cases) {
    // The document is put together here because its XML declaration has to name the encoding of
    // the case. The term bytes are copied in unconverted.
    std::string bytes = "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) +
                        "\"?>\n<martif type=\"TBX\"><martifHeader/><text><body>" +
                        Entry(LangSet("en", {c.source}) + LangSet("de", {c.target})) + "</body></text></martif>";
    TBX_LOAD_RESULT result;
    Ptr<IQVXmlDocument> doc(Load(bytes, &result));
    ASSERT_TRUE(doc) << c.encoding << " " << result.problem << " " << std::hex << result.reader;
    Ptr<iDataTable> table(Build(doc, 0, u"en", u"de"));
    ASSERT_TRUE(table) << c.encoding;
    EXPECT_EQ(Rows(table, {u"en", u"de"}), std::vector<std::string>{c.rows}) << c.encoding;
  }
}

// One document and the table expected from it. Each string in rows is a row's cells in the order
// of columns, joined by bars; a column with nothing to give shows as an empty cell, as in
// "A1|B1|". In the cases below, properties are expected only where mode has bit 4 set, and the ID
// column is asked for only where it has bit 2 set.
struct BuildCase {
  const char *name;
  DWORD mode;
  const char16_t *sourceField, *targetField;
  std::string entries;
  std::vector<std::u16string> columns;
  std::vector<std::string> rows;
  std::vector<std::string> properties;  // "language:type" in list order
};

// The expected row order shows how pairs arise: each term is joined, as it is read, to the terms
// of the other language already seen in the entry. A1, A2, B1, B2 gives A1|B1, A2|B1, then A1|B2,
// A2|B2, while A1, B1, B2, A2 gives A1|B1, A1|B2, A2|B1, A2|B2. A term that never meets a partner
// gets a row of its own, such as "A1|". Rows are compared in order, so a change in pairing order
// fails these cases even when the set of pairs is the same.
const BuildCase kBuildCases[] = {
    {"four_rows_for_two_by_two", 0, nullptr, nullptr,
     Entry(LangSet("en", {"A1", "A2"}) + LangSet("de", {"B1", "B2"})),
     {u"en", u"de"},
     {"A1|B1", "A2|B1", "A1|B2", "A2|B2"},
     {}},
    {"target_first_in_the_entry", 0, nullptr, nullptr, Entry(LangSet("de", {"B1"}) + LangSet("en", {"A1", "A2"})),
     {u"en", u"de"},
     {"A1|B1", "A2|B1"},
     {}},
    {"source_terms_only", 0, nullptr, nullptr, Entry(LangSet("en", {"A1", "A2"})), {u"en", u"de"}, {"A1|", "A2|"}, {}},
    {"target_terms_only", 0, nullptr, nullptr, Entry(LangSet("de", {"B1"})), {u"en", u"de"}, {"|B1"}, {}},
    {"empty_first_langset_gives_no_row", 0, nullptr, nullptr, Entry(LangSet("en", {}) + LangSet("de", {"B1"})),
     {u"en", u"de"},
     {},
     {}},
    {"other_language_without_descriptive_mode_skipped", 0, nullptr, nullptr,
     Entry(LangSet("fr", {"F1{<termNote type=\"register\">r</termNote>}"}) + LangSet("en", {"A1"}) +
           LangSet("de", {"B1"})),
     {u"en", u"de", u"fr"},
     {"A1|B1|"},
     {}},
    {"third_language_reaches_properties_only", 4, nullptr, nullptr,
     Entry(LangSet("en", {"A1{<termNote type=\"partOfSpeech\">noun</termNote>}"}) +
           LangSet("fr", {"F1{<termNote type=\"register\">r</termNote>}"}) + LangSet("de", {"B1"})),
     {u"en", u"de", u"fr"},
     {"A1|B1|"},
     {"en:partOfSpeech", "fr:register"}},
    {"nine_descrips_give_eight_extras", 13, u"d", nullptr, Entry(LangSet("en", {"A1{" + NineDescrips() + "}"})),
     {u"en", u"en::d"},
     {"A1|v8"},
     {"en:d"}},
    {"chosen_field_only_for_its_language", 13, nullptr, u"gender",
     Entry(LangSet("en", {"A1{<termNote type=\"gender\">n</termNote>}"}) +
           LangSet("de", {"B1{<termNote type=\"gender\">f</termNote><termNote type=\"note\">x</termNote>}"})),
     {u"en", u"de", u"en::gender", u"de::gender", u"de::note"},
     {"A1|B1||f|"},
     {"de:gender", "de:note", "en:gender"}},
    {"every_field_an_extra_column", 5, nullptr, nullptr,
     Entry(LangSet("en", {"A1{<termNote type=\"note\">n1</termNote><descripGrp><descrip type=\"definition\">d1"
                          "</descrip></descripGrp>}"}) +
           LangSet("de", {"B1{<termNote type=\"note\">n2</termNote>}"})),
     {u"en", u"de", u"en::note", u"en::definition", u"de::note"},
     {"A1|B1|n1|d1|n2"},
     {"de:note", "en:definition", "en:note"}},
    {"termnote_in_termgrp_never_a_column", 5, nullptr, nullptr,
     Entry("<langSet xml:lang=\"en\"><ntig><termGrp><term>A1</term><termNote type=\"termType\">synonym</termNote>"
           "</termGrp><termNote type=\"usage\">u</termNote></ntig></langSet>"),
     {u"en", u"en::termType", u"en::usage"},
     {"A1||u"},
     {"en:usage"}},
    {"lang_attribute_when_xml_lang_absent", 0, nullptr, nullptr,
     Entry(LangSet("en", {"A1"}, "Lang") + LangSet("de", {"B1"})),
     {u"en", u"de"},
     {"A1|B1"},
     {}},
    {"xml_lang_wins_over_lang", 0, nullptr, nullptr,
     Entry("<langSet xml:lang=\"fr\" Lang=\"en\"><tig><term>F1</term></tig></langSet>" + LangSet("de", {"B1"})),
     {u"en", u"de", u"fr"},
     {"|B1|"},
     {}},
    {"languages_compare_case_sensitively", 0, nullptr, nullptr, Entry(LangSet("EN", {"A1"}) + LangSet("de", {"B1"})),
     {u"en", u"de"},
     {"|B1"},
     {}},
    {"element_names_in_any_case", 0, nullptr, nullptr,
     "<TermEntry><LANGSET xml:lang=\"en\"><Tig><TERM>A1</TERM></Tig></LANGSET><langset xml:lang=\"de\"><NTIG>"
     "<TermGrp><Term>B1</Term></TermGrp></NTIG></langset></TermEntry>",
     {u"en", u"de"},
     {"A1|B1"},
     {}},
    {"id_column_from_the_entry", 2, nullptr, nullptr,
     Entry(LangSet("en", {"A1"}) + LangSet("de", {"B1", "B2"}), "c7") + Entry(LangSet("en", {"A2"})),
     {u"ID", u"en", u"de"},
     {"c7|A1|B1", "c7|A1|B2", "|A2|"},
     {}},
    {"two_langsets_of_the_source_language", 0, nullptr, nullptr,
     Entry(LangSet("en", {"branch"}) + LangSet("en", {"bough"}) + LangSet("de", {"Zweig"})),
     {u"en", u"de"},
     {"branch|Zweig", "bough|Zweig"},
     {}},
    {"two_langsets_of_the_target_language_around_the_source", 0, nullptr, nullptr,
     Entry(LangSet("de", {"Zweig"}) + LangSet("en", {"branch"}) + LangSet("de", {"Ast"})),
     {u"en", u"de"},
     {"branch|Zweig", "branch|Ast"},
     {}},
    {"the_first_language_again_after_the_other", 0, nullptr, nullptr,
     Entry(LangSet("en", {"A1"}) + LangSet("de", {"B1", "B2"}) + LangSet("en", {"A2"})),
     {u"en", u"de"},
     {"A1|B1", "A1|B2", "A2|B1", "A2|B2"},
     {}},
    {"one_language_in_two_langsets", 0, nullptr, nullptr, Entry(LangSet("en", {"A1"}) + LangSet("en", {"A2"})),
     {u"en", u"de"},
     {"A1|", "A2|"},
     {}},
    {"fields_and_ids_follow_their_terms_across_langsets", 3, u"note", u"note",
     Entry(LangSet("en", {"A1{<termNote type=\"note\">n1</termNote>}"}) +
               LangSet("de", {"B1{<termNote type=\"note\">m1</termNote>}"}) + LangSet("en", {"A2"}) +
               LangSet("de", {"B2"}),
           "c9"),
     {u"ID", u"en", u"de", u"en::note", u"de::note"},
     {"c9|A1|B1|n1|m1", "c9|A2|B1||m1", "c9|A1|B2|n1|", "c9|A2|B2||"},
     {}},
    {"entries_do_not_leak_into_each_other", 1, u"note", nullptr,
     Entry(LangSet("en", {"A1{<termNote type=\"note\">n1</termNote>}"}) + LangSet("de", {"B1"})) +
         Entry(LangSet("en", {"A2"}) + LangSet("de", {"B2"})),
     {u"en", u"de", u"en::note"},
     {"A1|B1|n1", "A2|B2|"},
     {}},
};

// The instantiated suite is called Tbx/BuildTable, so the plain TEST below can use the suite name
// BuildTable without clashing with this fixture.
class BuildTable : public ::testing::TestWithParam<BuildCase> {};

// Each case goes through the whole path: its entries are wrapped in a document, loaded, built with
// en as source and de as target, and read back by column name.
TEST_P(BuildTable, RowsColumnsAndProperties) {
  const BuildCase &c = GetParam();
  Ptr<IQVXmlDocument> doc(Load(Martif(c.entries)));
  ASSERT_TRUE(doc);
  Ptr<iDataTable> table(Build(doc, c.mode, u"en", u"de", c.sourceField, c.targetField));
  ASSERT_TRUE(table);
  EXPECT_EQ(Rows(table, c.columns), c.rows);
  // A property's name is the language and its value the field type, so one name can occur several
  // times. The comparison keeps the table's order, which is sorted by language and then type:
  // "en:definition" comes before "en:note" even where the note stands first in the entry.
  std::vector<std::string> properties;
  for (int i = 0; i < table->PropertyCount(); ++i)
    properties.push_back(Utf8(table->GetPropertyName(i)) + ":" + Utf8(table->GetPropertyValue(i)));
  EXPECT_EQ(properties, c.properties);
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Tbx, BuildTable, ::testing::ValuesIn(kBuildCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Bit 1 is expected to be added when a field type is given or when bit 8 is set: 4 with "note"
// becomes 5, and 12, which is 8 + 4, becomes 13 without any field. With neither, as for 6, the
// mode stays as given.
TEST(BuildTable, ModeFlagsFollowTheFieldTypes) {
  const struct {
    DWORD given;
    const char16_t *field;
    DWORD mode;
  } cases[] = {{4, nullptr, 4}, {12, nullptr, 13}, {4, u"note", 5}, {12, u"note", 13}, {8, nullptr, 9}, {6, nullptr, 6}};
  for (const auto &c : cases) {
    // Walkers are reference counted, so they are ended with Release and never deleted.
    auto *walker = new CWalkBuildArray(c.given, u"en", nullptr, u"de", c.field);
    EXPECT_EQ(walker->Mode(), c.mode) << "given " << c.given;
    walker->Release();
  }
  // GetResult must refuse null pointers even on a walker that was given no languages and has
  // walked nothing.
  auto *walker = new CWalkBuildArray(0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(walker->GetResult(nullptr, nullptr), E_POINTER);
  walker->Release();
}

// ---- the corpus files ----

TEST(CorpusTables, SdlEntryGivesOneRowPerTermPair) {
  Ptr<IQVXmlDocument> doc(Load(FileBytes(DataPath("corpus/tbx/sdl_tbx.tbx"))));
  ASSERT_TRUE(doc);
  // Build fills this with pointers to text the table owns, so they are read only while the table
  // is alive.
  std::vector<const WCHAR *> languages;
  Ptr<iDataTable> table(Build(doc, 2 | 4, u"en", u"de", nullptr, nullptr, &languages));
  std::vector<std::string> c1;
  // The bar is part of the prefix so that only the id "c1" matches, and not "c10" or "c12".
  for (const std::string &row : Rows(table, {u"ID", u"en", u"de"}))
    if (row.rfind("c1|", 0) == 0) c1.push_back(row);
  EXPECT_EQ(c1, (std::vector<std::string>{"c1|accordion fold|Zickzackfalz", "c1|accordion fold|Harmonikafalz"}));
  ASSERT_EQ(languages.size(), 2u);
  // The order is that of the codes, not of the roles: "de" comes first although "en" is the
  // source.
  EXPECT_EQ(Utf8(languages[0]), "de");
  EXPECT_EQ(Utf8(languages[1]), "en");
  // This is a lower bound, not an exact count.
  EXPECT_GE(table->RowCount(), 223);
}

TEST(CorpusTables, MedtronicLanguagesInCodeUnitOrder) {
  Ptr<IQVXmlDocument> doc(Load(FileBytes(DataPath("corpus/tbx/medtronic_TBX.tbx"))));
  ASSERT_TRUE(doc);
  std::vector<const WCHAR *> languages;
  Ptr<iDataTable> table(Build(doc, 4, u"en", u"de", nullptr, nullptr, &languages));
  std::vector<std::string> codes;
  for (const WCHAR *code : languages) codes.push_back(Utf8(code));
  // "de" is asked for as the target and is still absent, so the list comes from the document's
  // langSets and not from the request. The index 3 used below is the place of "en" in this order.
  EXPECT_EQ(codes, (std::vector<std::string>{"cs", "da", "el", "en", "es", "fi", "fr", "hu", "it", "nl", "no", "pl",
                                             "pt", "sv"}));
  // Pooled: each language is the table's own text.
  EXPECT_EQ(table->Pool(u"en"), languages[3]);
}

// ---- the filtered build ----

IQVScriptFilterFactory *NewFactory(const std::vector<std::pair<REFGUID, const char16_t *>> &expressions) {
  // The caller owns the factory and gets null when the module cannot create one, which the tests
  // check before they build.
  UseBuildModules();
  IQVScriptFilterFactory *factory = nullptr;
  if (FAILED(CreateModuleObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)))) return nullptr;
  // The results are not checked, so an expression that does not parse, such as "(", still yields a
  // factory. The cases on failing filters depend on this.
  for (const auto &[kind, text] : expressions) factory->SetExpression(kind, text, -1);
  return factory;
}

iDataTable *BuildFiltered(IQVXmlDocument *doc, IQVScriptFilterFactory *factory, const WCHAR *source,
                          const WCHAR *target, DWORD mode = 2 | 4) {
  // The walker is released before the table is returned, so the caller holds nothing but the
  // table. The factory may be null, which means building without any expressions.
  auto *walker = new CWalkBuildArrayFilter(factory, mode, source, nullptr, target, nullptr);
  iDataTable *table = Build(walker, doc);
  walker->Release();
  return table;
}

std::vector<std::string> SdlRowsOf(iDataTable *table, const char *id) {
  std::vector<std::string> rows;
  // Both flags are always fetched, so one comparison shows whether a term was dropped, flagged or
  // left alone.
  for (const std::string &row : Rows(table, {u"ID", u"en", u"de", u"TargetProhibited", u"SourceProhibited"}))
    if (row.rfind(std::string(id) + "|", 0) == 0) rows.push_back(row);
  return rows;
}

// The same fact about a term is used in two ways. As a term filter it removes the synonym
// Harmonikafalz and its row; as a prohibited expression it keeps the row and sets TargetProhibited
// to true for that term only.
TEST(FilteredBuild, SdlTermTypeFilters) {
  Ptr<IQVXmlDocument> doc(Load(FileBytes(DataPath("corpus/tbx/sdl_tbx.tbx"))));
  ASSERT_TRUE(doc);
  {
    // A term filter states what to keep, hence the "not equal" here, where the flag expression
    // further down uses "equal".
    Ptr<IQVScriptFilterFactory> factory(NewFactory({{GUID_TargetTermFilter, u"termType != \"synonym\""}}));
    ASSERT_TRUE(factory);
    Ptr<iDataTable> table(BuildFiltered(doc, factory, u"en", u"de"));
    EXPECT_EQ(SdlRowsOf(table, "c1"), (std::vector<std::string>{"c1|accordion fold|Zickzackfalz|false|false"}));
  }
  {
    Ptr<IQVScriptFilterFactory> factory(NewFactory({{GUID_TargetProhibited, u"termType == \"synonym\""}}));
    Ptr<iDataTable> table(BuildFiltered(doc, factory, u"en", u"de"));
    EXPECT_EQ(SdlRowsOf(table, "c1"), (std::vector<std::string>{"c1|accordion fold|Zickzackfalz|false|false",
                                                                 "c1|accordion fold|Harmonikafalz|true|false"}));
  }
}

// Like BuildCase, but with expressions in place of mode and fields, and with languages of its own
// so that a case can use the same one on both sides.
struct FilterCase {
  const char *name;
  // REFGUID is a reference in C++, so each pair refers to a GUID constant instead of copying it.
  // Only objects that live as long as the program may be put here.
  std::vector<std::pair<REFGUID, const char16_t *>> expressions;
  const char16_t *source, *target;
  std::vector<std::u16string> columns;
  std::vector<std::string> rows;
};

// Without any filter this entry gives two rows, A1|B1 and A2|B1. The status field tells the
// English terms apart: "ok" for A1 and "old" for A2.
const std::string kFilterEntries =
    Entry(LangSet("en", {"A1{<termNote type=\"status\">ok</termNote>}", "A2{<termNote type=\"status\">old</termNote>}"}) +
          LangSet("de", {"B1{<termNote type=\"status\">ok</termNote>}"}));

// An expression counts only when it gives a boolean. One that fails, or that gives text such as
// "no" or "true", keeps the term and leaves the flag false. A field the term lacks reads as an
// empty string, so a comparison with "" holds. In the last case both languages are en and only the
// source expressions apply: the target filter "false" would drop everything, yet A1 stays, and
// TargetProhibited remains empty instead of false.
const FilterCase kFilterCases[] = {
    {"no_filters_keep_all_flags_false", {}, u"en", u"de",
     {u"en", u"de", u"SourceProhibited", u"SourceCase", u"TargetProhibited", u"TargetCase"},
     {"A1|B1|false|false|false|false", "A2|B1|false|false|false|false"}},
    {"source_term_filter_on_a_field", {{GUID_SourceTermFilter, u"status == \"ok\""}}, u"en", u"de",
     {u"en", u"de"}, {"A1|B1"}},
    {"failing_filter_keeps_and_flags_false", {{GUID_SourceTermFilter, u"("}, {GUID_SourceProhibited, u"("}}, u"en",
     u"de", {u"en", u"SourceProhibited"}, {"A1|false", "A2|false"}},
    {"text_result_keeps_and_flags_false",
     {{GUID_SourceTermFilter, u"\"no\""}, {GUID_TargetCaseSensitive, u"\"true\""}}, u"en", u"de",
     {u"en", u"TargetCase"}, {"A1|false", "A2|false"}},
    {"missing_field_reads_empty", {{GUID_TargetTermFilter, u"nothere == \"\""}}, u"en", u"de", {u"en", u"de"},
     {"A1|B1", "A2|B1"}},
    {"prohibited_and_case_flags", {{GUID_SourceProhibited, u"status == \"old\""}, {GUID_TargetCaseSensitive, u"true"}},
     u"en", u"de", {u"en", u"SourceProhibited", u"TargetCase"}, {"A1|false|true", "A2|true|true"}},
    {"source_side_wins_for_equal_languages",
     {{GUID_SourceTermFilter, u"status == \"ok\""}, {GUID_TargetTermFilter, u"false"},
      {GUID_SourceProhibited, u"true"}},
     u"en", u"en", {u"en", u"SourceProhibited", u"TargetProhibited"}, {"A1|true|"}},
};

// As with BuildTable, the Tbx prefix keeps this suite apart from the plain tests named
// FilteredBuild.
class FilteredBuild : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilteredBuild, DecidesAndFlagsTerms) {
  const FilterCase &c = GetParam();
  Ptr<IQVXmlDocument> doc(Load(Martif(kFilterEntries)));
  ASSERT_TRUE(doc);
  Ptr<IQVScriptFilterFactory> factory(NewFactory(c.expressions));
  ASSERT_TRUE(factory);
  // The mode passed is 4 instead of the default 2 | 4, as no case here asks for the ID column.
  Ptr<iDataTable> table(BuildFiltered(doc, factory, c.source, c.target, 4));
  EXPECT_EQ(Rows(table, c.columns), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Tbx, FilteredBuild, ::testing::ValuesIn(kFilterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A null factory must give the same rows as a factory without expressions, and the flag column
// must still be there and read false.
TEST(FilteredBuild, WithoutAFactoryEveryTermIsKept) {
  Ptr<IQVXmlDocument> doc(Load(Martif(kFilterEntries)));
  Ptr<iDataTable> table(BuildFiltered(doc, nullptr, u"en", u"de", 4));
  EXPECT_EQ(Rows(table, {u"en", u"de", u"SourceProhibited"}), (std::vector<std::string>{"A1|B1|false", "A2|B1|false"}));
}

// ---- the row objects ----

// The first node of a state in a walk from the root, referenced.
class CWalkCapture : public bWalkTBX {
 public:
  explicit CWalkCapture(DWORD wanted) : bWalkTBX(0), wanted(wanted) {}
  // The walker owns one reference to the captured node, so whoever wants to keep the node must add
  // another before the walker goes.
  ~CWalkCapture() override {
    if (found) found->Release();
  }
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override {
    // The return value is the same whether or not the node matched, so the walk is not asked to
    // stop at a match. The check on found keeps later matches from replacing the first one and
    // losing its reference.
    if (state == wanted && !found) {
      node->AddRef();
      found = node;
    }
    return 0;
  }
  DWORD wanted;
  IQVXmlNode *found = nullptr;
};

IQVXmlNode *FirstOf(IQVXmlDocument *doc, DWORD state) {
  auto *walker = new CWalkCapture(state);
  Ptr<IQVXmlNode> root(Root(doc));
  walker->Walk(root, TBX_DOCUMENT);
  IQVXmlNode *node = walker->found;
  // This reference is for the caller and must be taken before the Release below, which destroys
  // the walker along with its own reference. The result is null when the walk never reached the
  // state.
  if (node) node->AddRef();
  walker->Release();
  return node;
}

std::string Member(iLanguage *side, DISPID id) {
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{};
  HRESULT hr = side->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  // A failed call, or a value that is not a string, comes back as its HRESULT in parentheses, so
  // it cannot be mistaken for a field that reads as empty. A successful call with another type
  // gives "(0)".
  std::string text = SUCCEEDED(hr) && value.vt == VT_BSTR ? Utf8(value.bstrVal) : "(" + std::to_string(hr) + ")";
  VariantClear(&value);
  return text;
}

DISPID IdOf(iLanguage *side, const char16_t *name, HRESULT *hr = nullptr) {
  BSTR text = SysAllocString(name);
  // Starting from DISPID_UNKNOWN keeps the result defined when the lookup fails without setting an
  // id.
  DISPID id = DISPID_UNKNOWN;
  HRESULT answer = side->GetDispID(text, 0, &id);
  SysFreeString(text);
  if (hr) *hr = answer;
  return id;
}

std::vector<std::string> MemberNames(iLanguage *side, DISPID start) {
  std::vector<std::string> names;
  DISPID id = start;
  // The guard ends the loop after 20 members, so an enumeration that never finishes shows up as a
  // wrong list and not as a hanging test.
  for (int guard = 0; guard < 20; ++guard) {
    DISPID next = 0;
    if (side->GetNextDispID(0, id, &next) != S_OK) break;
    BSTR name = nullptr;
    EXPECT_EQ(side->GetMemberName(next, &name), S_OK);
    names.push_back(Utf8(name) + "=" + Member(side, next));
    SysFreeString(name);
    // GetNextDispID takes the previous id and gives the one after it, so the id just read becomes
    // the next starting point.
    id = next;
  }
  return names;
}

TEST(RowObjects, MembersOfAnAttachedTerm) {
  // The term carries two fields of type "status" and one termNote without a type. Both status
  // fields are enumerated, in document order, while the untyped one is no member, which leaves
  // four.
  Ptr<IQVXmlDocument> doc(Load(Martif(Entry(
      LangSet("en", {"A1{<termNote type=\"status\">ok</termNote><termNote type=\"usage\">rare</termNote>"
                     "<descripGrp><descrip type=\"definition\">a thing</descrip></descripGrp>"
                     "<termNote type=\"status\">second</termNote><termNote>untyped</termNote>}"})))));
  ASSERT_TRUE(doc);
  Ptr<IQVXmlNode> tig(FirstOf(doc, TBX_TIG));
  ASSERT_TRUE(tig);
  auto *side = new iLanguage(u"en");
  side->SetNode(tig, TBX_TIG);
  EXPECT_EQ(MemberNames(side, DISPID_STARTENUM),
            (std::vector<std::string>{"status=ok", "usage=rare", "definition=a thing", "status=second"}));
  // Starting from 0 must list the same members as starting from DISPID_STARTENUM.
  EXPECT_EQ(MemberNames(side, 0), MemberNames(side, DISPID_STARTENUM));
  DISPID after = 0;
  // 3 is the id that unknown names get, and 4 is the number of fields in this term.
  EXPECT_EQ(side->GetNextDispID(0, 3 + 4, &after), E_INVALIDARG);
  EXPECT_EQ(Member(side, IdOf(side, u"status")), "ok");  // the first of equal types
  // For an attached term an unknown name is no error: it gets the shared id 3, which reads as an
  // empty string. A filter can therefore name a field that some terms lack. The id has no name of
  // its own, so GetMemberName refuses it further down.
  EXPECT_EQ(IdOf(side, u"nothere"), 3);
  EXPECT_EQ(Member(side, 3), "");
  EXPECT_EQ(IdOf(side, u"Status"), 3);  // names compare exactly
  DWORD props = 0;
  EXPECT_EQ(side->GetMemberProperties(5, 0xFFFFFFFF, &props), S_OK);
  EXPECT_EQ(props, 0x2A69u);
  EXPECT_EQ(side->GetMemberProperties(9, 0xFFFFFFFF, &props), E_INVALIDARG);
  BSTR name = nullptr;
  EXPECT_EQ(side->GetMemberName(3, &name), E_INVALIDARG);
  // Detaching the node leaves an object without members to enumerate, which still answers lookups
  // by name.
  side->SetNode(nullptr, 0);
  EXPECT_EQ(side->MemberCount(), 0);
  EXPECT_EQ(MemberNames(side, DISPID_STARTENUM), std::vector<std::string>{});
  EXPECT_EQ(Member(side, IdOf(side, u"status")), "");  // a bare object reads every name as empty
  VARIANT code;
  VariantInit(&code);
  DISPPARAMS none{};
  // Id 1 called as a method gives the language code the object was made with. It needs no node, as
  // none is attached here.
  EXPECT_EQ(side->InvokeEx(1, 0, DISPATCH_METHOD, &none, &code, nullptr, nullptr), S_OK);
  EXPECT_EQ(code.vt, VT_BSTR);
  EXPECT_EQ(Utf8(code.bstrVal), "en");
  VariantClear(&code);
  side->Release();
}

TEST(RowObjects, OverATermTableTheFieldTypesOfTheLanguage) {
  Ptr<IQVXmlDocument> doc(Load(FileBytes(DataPath("DataExchange/tbxsource/props.tbx"))));
  ASSERT_TRUE(doc);
  Ptr<iDataTable> table(Build(doc, 4, u"en", u"de"));
  // With a table and no node, a row object offers the field types recorded for its language. They
  // have names but no values until a term is there to supply them.
  auto *external = new iFilterExternal(table, nullptr, u"en", u"de");
  IDispatch *row = nullptr;
  ASSERT_EQ(external->GetRowObject(GUID_SourceProhibited, &row), S_OK);
  // The pointer handed out is an IDispatch, and each cast goes one base class down to the
  // implementing class. This holds only because the object really is an iLanguage. The result
  // shares the reference held by row and must not be used after row is released.
  auto *source = static_cast<iLanguage *>(static_cast<bDispatch *>(static_cast<IDispatchEx *>(row)));
  EXPECT_EQ(MemberNames(source, DISPID_STARTENUM), (std::vector<std::string>{"definition=", "partOfSpeech="}));
  HRESULT hr = S_OK;
  IdOf(source, u"grammaticalGender", &hr);
  EXPECT_TRUE(FAILED(hr));  // a field of another language is unknown
  row->Release();
  // A GUID that names no expression kind is refused. The next line shows that a null output
  // pointer is reported ahead of that, as the GUID is just as unknown there.
  EXPECT_EQ(external->GetRowObject(GUID_NULL, &row), E_NOINTERFACE);
  EXPECT_EQ(external->GetRowObject(GUID_NULL, nullptr), E_POINTER);
  external->Release();
}

TEST(RowObjects, SourceIsNullUntilABareObjectIsMade) {
  auto *external = new iFilterExternal(nullptr, nullptr, u"en", u"de");
  // Returns only the type of the named member. The variant starts out empty, so a lookup or call
  // that fails without setting it gives VT_EMPTY, which differs from the VT_NULL expected for an
  // object not yet made.
  auto read = [&](const char16_t *member) {
    BSTR name = SysAllocString(member);
    DISPID id = DISPID_UNKNOWN;
    external->GetDispID(name, 0, &id);
    SysFreeString(name);
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{};
    external->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    VARTYPE type = value.vt;
    VariantClear(&value);
    return type;
  };
  EXPECT_EQ(read(u"source"), VT_NULL);
  IDispatch *row = nullptr;
  ASSERT_EQ(external->GetRowObject(GUID_SourceTermFilter, &row), S_OK);
  // Giving up this reference does not undo the creation: the external object still answers
  // "source" with an object afterwards. Only the requested side is made, so "target" stays null.
  row->Release();
  EXPECT_EQ(read(u"source"), VT_DISPATCH);
  EXPECT_EQ(read(u"target"), VT_NULL);
  UINT count = 0;
  EXPECT_EQ(external->GetTypeInfoCount(&count), E_NOTIMPL);
  external->Release();
}

// ---- the combo box of a language's terms and the entry search ----

const std::string kListEntries =
    Entry(LangSet("en", {"pump", "valve"}) + LangSet("de", {"Pumpe"})) +
    Entry(LangSet("en", {"hose"}, "Lang") + "<langSet xml:lang=\"en\"><ntig><term>pipe</term></ntig><ntig><termGrp>"
                                              "<term>tube</term></termGrp></ntig></langSet>") +
    Entry(LangSet("EN", {"HOSE"}) + LangSet("en", {"valve"}));

std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> items;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // CB_GETLBTEXT is not told the size of the buffer, so the items in these tests must stay below
    // 64 characters, the terminating null included.
    WCHAR text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.push_back(Utf8(text));
  }
  return items;
}

TEST(TermList, TermsOfOneLanguageFromTheEntries) {
  Ptr<IQVXmlDocument> doc(Load(Martif(kListEntries)));
  ASSERT_TRUE(doc);
  // The windows are created without WS_VISIBLE, so nothing appears on screen. The combo box only
  // needs a parent to exist as a child window.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100, parent, nullptr, nullptr,
                               nullptr);
  // This item must be gone at the end, which shows that filling clears the box first. The clearing
  // must happen once per walker and not once per entry, or the terms of the first entry would be
  // lost as well.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"left over"));
  std::vector<IQVXmlNode *> entries;
  ULONG count = 0;
  // The search takes a term for each side and an entry matches on either one. "valve" is in the
  // first and third entries, while "none" is in no entry. Each node found carries a reference,
  // which the test gives back below.
  auto *finder = new CWalkFindTermNodes(&entries, &count, u"en", u"valve", u"de", u"none");
  Ptr<IQVXmlNode> root(Root(doc));
  finder->Walk(root, TBX_DOCUMENT);
  finder->Release();
  EXPECT_EQ(count, 2u);  // the first and the last entry, each once
  auto *list = new CWalkFillList(combo, u"en", u"valve");
  // These walks start at an entry and not at the root, so the starting state passed has to be
  // TBX_ENTRY.
  for (IQVXmlNode *entry : entries) list->Walk(entry, TBX_ENTRY);
  list->Release();
  // Duplicates kept; the term of a termGrp and a language in capitals are not listed.
  EXPECT_EQ(ComboItems(combo), (std::vector<std::string>{"pump", "valve", "valve"}));
  // "valve" stands at index 1 and index 2, and the later one ends up selected.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  for (IQVXmlNode *entry : entries) entry->Release();

  // A Lang attribute counts; a term in a termGrp is never found.
  const std::pair<const char16_t *, ULONG> searches[] = {{u"hose", 1}, {u"pipe", 1}, {u"tube", 0}, {u"HOSE", 0}};
  // HOSE exists only under the language "EN", and "hose" only in small letters under "en". Finding
  // nothing for "HOSE" therefore shows that neither the language nor the term is matched without
  // regard to case.
  for (const auto &[term, found] : searches) {
    std::vector<IQVXmlNode *> nodes;
    ULONG n = 0;
    auto *search = new CWalkFindTermNodes(&nodes, &n, u"en", term, u"de", nullptr);
    search->Walk(root, TBX_DOCUMENT);
    search->Release();
    EXPECT_EQ(n, found) << Utf8(term);
    for (IQVXmlNode *node : nodes) node->Release();
  }
  // Destroying the parent also destroys the combo box, its child.
  DestroyWindow(parent);
}

}  // namespace
