// Adding documents: duplicates, partners in their places, conversion, the languages that
// stand for 0; and the file-dialog filters and folder-scan patterns of the import filters.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "fakefilters.h"
#include "project/adddocs.h"
#include "project/folderscan.h"
#include "project/projsettings.h"
#include "support/test_env.h"

namespace {
using qvtest::FakeFilter;
using qvtest::FakeHost;
using qvtest::FilterSetup;

// Adds documents to an empty ProjectDocuments list through a DocumentAdder with three fake import
// filters, then checks the entries, links, languages and reported rows. SetUp builds the filters
// and lends them to the host; a test calls AddDocument or one of the collecting methods and reads
// docs and rows back. The ids made here let a test compare the GUID stored in an entry with the
// filter expected to win. TearDown checks the filters' reference counts, so a test must release a
// filter interface it was handed. One test goes through the project object instead, adding files
// and then loading a stored project.
GUID Id(int n) { return GUID{static_cast<uint32_t>(0x20000 + n), 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}; }

// Puts the zeros in afterwards because a plain literal with zeros inside would end at the first
// one when it becomes a string. The length stays the same: "a#b#" becomes four characters, two of
// them zero.
std::u16string Zeros(std::u16string text) {
  for (WCHAR &c : text)
    if (c == u'#') c = 0;
  return text;
}

// A text filter, a pair filter whose .src files find two partners (.p1 then .p2) and a
// filter that converts .doc files into .docx ones.
class AddTest : public ::testing::Test {
 protected:
  // Tests address the filters by position: 0 is the text filter, 1 the pair filter, 2 the
  // converting one.
  void SetUp() override {
    FilterSetup text;
    text.title = u"Text";
    text.classId = Id(1);
    text.scores[u"txt"] = 2;
    // The two zeros in a row make an empty part; what follows it must not show up in the collected
    // filter text.
    text.fileFilter = Zeros(u"Text files#*.txt;*.text##garbage");
    text.order = 5;
    FilterSetup pair;
    pair.title = u"Pair";
    pair.classId = Id(2);
    pair.scores[u"src"] = 2;
    pair.scores[u"p1"] = 2;
    pair.scores[u"p2"] = 2;
    // These paths are fixed, so a test that adds another .src file or wants to add partners by
    // hand clears the list first.
    pair.partners = {u"/d/a.p1", u"/d/a.p2"};
    pair.fileFilter = Zeros(u"Pair sources#*.src#Pair targets#*.p1;*.p2#");
    FilterSetup convert;
    convert.title = u"Word";
    convert.classId = Id(3);
    convert.scores[u"doc"] = 2;
    convert.convertTo = u"/d/a.docx";
    // The same two patterns as the text filter's in different case, so that dropping duplicates
    // has to ignore case.
    convert.fileFilter = Zeros(u"Word documents#*.TXT;*.Text#");
    convert.order = 1;
    for (const FilterSetup &s : {text, pair, convert}) {
      filters.push_back(std::make_unique<FakeFilter>(s));
      // The fixture keeps ownership and the host gets a bare pointer to the same object.
      host.filters.push_back(filters.back().get());
    }
    // The two defaults differ so that a mixed-up source and target would show.
    adder.defaultSource = 0x409;
    adder.defaultTarget = 0x407;
    // Records the index at the moment of the report. Later insertions may move the entry, so a row
    // here need not match its final place.
    adder.added = [this](UINT entry, const std::u16string &title) {
      rows.push_back(std::to_string(entry) + ":" + std::string(title.begin(), title.end()));
    };
  }
  void TearDown() override {
    // One reference is the fixture's own; a higher count means that a filter was not released.
    for (auto &f : filters) EXPECT_EQ(f->refs, 1);
  }

  // "path>link" per entry.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (UINT i = 0; i < docs.Count(); ++i) {
      const auto &d = docs.At(i);
      out.push_back(std::string(d.path.begin(), d.path.end()) + ">" + std::to_string(d.link));
    }
    return out;
  }

  FakeHost host;
  std::vector<std::unique_ptr<FakeFilter>> filters;
  ProjectDocuments docs;
  ImportChoice choice{&host, nullptr, true};
  // Built from docs and choice, so it must stay declared below them: members are initialised in
  // the order of declaration.
  DocumentAdder adder{docs, choice, nullptr};
  std::vector<std::string> rows;
};

TEST_F(AddTest, ASecondAddOfTheSamePathIsRefused) {
  EXPECT_EQ(adder.AddDocument(u"/d/a.txt", -1, 0, 0), 1);
  EXPECT_EQ(adder.AddDocument(u"/d/a.txt", -1, 0, 0), 0);
  ASSERT_EQ(docs.Count(), 1u);
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, Id(1)));
  EXPECT_EQ(docs.At(0).source, 0x409) << "0 stands for the combo's language";
  EXPECT_EQ(docs.At(0).target, 0x407);
  EXPECT_EQ(docs.At(0).flags, ProjectDocuments::kActive);
  // A single row: the refused second add reported nothing.
  EXPECT_EQ(rows, std::vector<std::string>{"0:Text"});
}

TEST_F(AddTest, AFileNoFilterClaimsIsStillListed) {
  // Only the target is 0 here, so the source given by the caller has to win over the default
  // 0x409.
  EXPECT_EQ(adder.AddDocument(u"/d/a.pdf", -1, 0x40C, 0), 1);
  ASSERT_EQ(docs.Count(), 1u);
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, GUID_NULL));
  EXPECT_EQ(docs.At(0).source, 0x40C);
  EXPECT_EQ(rows, std::vector<std::string>{"0:"});
}

TEST_F(AddTest, TwoPartnersStandBehindTheirSourceInReverseOrderOfFinding) {
  ASSERT_EQ(adder.AddDocument(u"/d/x.txt", -1, 0, 0), 1);
  // A partner that took its flags from entry 0 instead of its source at 1 would come out inactive.
  docs.At(0).flags = 0;  // an inactive entry before the pair
  ASSERT_EQ(adder.AddDocument(u"/d/a.src", -1, 0, 0), 1);
  // Each partner goes in directly behind the source at 1. First .p1 takes index 2, then .p2 takes
  // index 2 and pushes .p1 to 3, which is why both are reported as row 2.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/d/x.txt>-1", "/d/a.src>-1", "/d/a.p2>1", "/d/a.p1>1"}));
  EXPECT_EQ(docs.At(2).flags, ProjectDocuments::kActive) << "the source's active bit";
  EXPECT_EQ(filters[1]->prefetchKinds.size(), 0u);
  EXPECT_EQ(rows, (std::vector<std::string>{"0:Text", "1:Pair", "2:Pair", "2:Pair"}));
}

TEST_F(AddTest, APartnerAddedToTheFirstPairKeepsTheSecondPairsLink) {
  filters[1]->setup.partners.clear();
  ASSERT_EQ(adder.AddDocument(u"/d/a.src", -1, 0, 0), 1);
  ASSERT_EQ(adder.AddDocument(u"/d/b.src", -1, 0, 0), 1);
  ASSERT_EQ(adder.AddDocument(u"/d/b.p1", 1, 0, 0), 1);
  // Inserting at index 1 moves b.src from 1 to 2 and b.p1 from 2 to 3, so the link of b.p1 has to
  // grow from 1 to 2.
  ASSERT_EQ(adder.AddDocument(u"/d/a.p1", 0, 0, 0), 1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/d/a.src>-1", "/d/a.p1>0", "/d/b.src>-1", "/d/b.p1>2"}));
}

TEST_F(AddTest, AConvertedFileIsListedByItsNewPathOnce) {
  ASSERT_EQ(adder.AddDocument(u"/d/a.doc", -1, 0, 0), 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"/d/a.docx>-1"});
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, Id(3))) << "the filter found before conversion";
  // The list holds a.docx and not a.doc, so the duplicate is found only if the path is compared
  // after conversion.
  EXPECT_EQ(adder.AddDocument(u"/d/a.doc", -1, 0, 0), 0) << "its conversion is listed already";
  EXPECT_EQ(docs.Count(), 1u);
}

TEST_F(AddTest, DocumentFiltersAreSortedByOrderWithDuplicatePatternsDropped) {
  std::vector<DocumentAdder::FileFilter> list;
  // Asserted, because the lines below index the list. Order 1 comes before 5, and the pair filter
  // has no order set.
  ASSERT_EQ(adder.CollectFileFilters(list, DocumentAdder::kDocumentFiles, -1), 3u);
  EXPECT_EQ(list[0].text, u"Word documents|*.TXT;*.Text|");
  EXPECT_EQ(list[1].text, u"Text files|*.txt;*.text|") << "up to the first empty part";
  EXPECT_EQ(list[2].text, u"Pair sources|*.src|Pair targets|*.p1;*.p2|") << "-1 comes last";
  EXPECT_EQ(filters[0]->setSource, 0x409u);
  EXPECT_EQ(filters[0]->setTarget, 0x409u) << "both languages are the source combo's";
  // The text filter's entry is missing here: its patterns already came with the Word entry sorted
  // before it. The list itself still holds all three.
  EXPECT_EQ(DocumentAdder::DialogFilter(list),
            u"All files|*.*|Word documents|*.TXT;*.Text|Pair sources|*.src|Pair targets|*.p1;*.p2|");
  EXPECT_EQ(DocumentAdder::DialogFilter({}), u"All files|*.*||");
}

TEST_F(AddTest, PartnerFiltersComeFromTheSelectedEntrysFilterOrEveryPairFilter) {
  std::vector<DocumentAdder::FileFilter> list;
  EXPECT_EQ(adder.CollectFileFilters(list, DocumentAdder::kPartnerFiles, -1), 1u);
  EXPECT_EQ(filters[1]->setTarget, 0x407u);
  adder.AddDocument(u"/d/a.txt", -1, 0, 0);
  // The same list is passed again, and its former content is replaced rather than added to.
  ASSERT_EQ(adder.CollectFileFilters(list, DocumentAdder::kPartnerFiles, 0), 1u);
  EXPECT_EQ(list[0].text, u"Text files|*.txt;*.text|") << "the entry's own filter";
}

TEST_F(AddTest, ScanPatternsAreEveryPatternOfEveryText) {
  std::vector<DocumentAdder::FileFilter> list;
  adder.CollectFileFilters(list, DocumentAdder::kDocumentFiles, -1);
  CFolderScan scan;
  DocumentAdder::AddScanPatterns(list, scan);
  // The three texts hold seven patterns; *.TXT and *.txt count once, as do *.Text and *.text,
  // which leaves five.
  EXPECT_EQ(scan.ExtensionCount(), 5u) << "txt, text, src, p1, p2";
  for (const WCHAR *name : {u"a.TXT", u"a.text", u"a.src", u"a.p1", u"a.p2"}) EXPECT_TRUE(scan.IsWanted(name));
  // A text alternates titles and patterns, and a title must not be taken for a pattern.
  EXPECT_FALSE(scan.IsWanted(u"Pair targets"));
}

TEST_F(AddTest, WithoutFiltersOnlyAllFilesIsOffered) {
  host.withEnumerator = false;
  std::vector<DocumentAdder::FileFilter> list;
  EXPECT_EQ(adder.CollectFileFilters(list, DocumentAdder::kDocumentFiles, -1), 0u);
  EXPECT_EQ(adder.AddDocument(u"/d/a.txt", -1, 0, 0), 1);
}

TEST_F(AddTest, TheFirstDocumentsFolderTakesEitherSeparator) {
  EXPECT_EQ(adder.FirstDocumentFolder(), u"");
  adder.AddDocument(u"C:\\work\\a.pdf", -1, 0, 0);
  EXPECT_EQ(adder.FirstDocumentFolder(), u"C:\\work");
  docs.Clear();
  adder.AddDocument(u"name.pdf", -1, 0, 0);
  // Without a separator the whole path comes back.
  EXPECT_EQ(adder.FirstDocumentFolder(), u"name.pdf");
}
}  // namespace

namespace {
// The project object adds through the same road and chooses the filter of a document
// stored without one when the project loads.
TEST_F(AddTest, TheProjectObjectAddsAndChoosesMissingFiltersAtLoad) {
  IDispatch *face = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&face)), S_OK);
  // Goes back through IDispatchEx, the base by which the object was handed out as IDispatch; a
  // direct reinterpretation could give a wrong address under multiple inheritance.
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(face));
  project->SetHost(static_cast<IHostDepends *>(&host));
  EXPECT_EQ(project->AddFile(u"/d/a.src", 0, 0), S_OK);
  EXPECT_EQ(project->AddFile(u"/d/a.src", 0, 0), S_FALSE);
  ASSERT_EQ(project->Documents().Count(), 3u) << "the pair's partners came along";
  EXPECT_TRUE(IsEqualGuid(project->Documents().At(0).filter, Id(2)));
  EXPECT_EQ(project->Documents().At(0).source, -1) << "no default language: none";

  auto file = qvtest::HomeFolder("adddocs") / "stored.qvproject";
  // The first file names no filter. The second names Id(3), the Word filter, although the text
  // filter scores .txt, so a new choice at load would be noticed.
  std::ofstream(file) << "<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\">"
                         "<ImportFiles><File link=\"\" srclang=\"1033\" dstlang=\"1031\">/d/b.txt</File>"
                         "<File import=\"{00020003-0000-0000-0000-000000000002}\">/d/c.txt</File>"
                         "</ImportFiles></page>";
  std::string name = file.string();
  ASSERT_EQ(project->LoadProject(std::u16string(name.begin(), name.end()).c_str()), S_OK);
  // Loading replaced the three documents added before.
  ASSERT_EQ(project->Documents().Count(), 2u);
  EXPECT_TRUE(IsEqualGuid(project->Documents().At(0).filter, Id(1))) << "chosen now";
  EXPECT_TRUE(IsEqualGuid(project->Documents().At(1).filter, Id(3))) << "kept, never re-scored";
  // Detaches the host before the last release. The variables project and face point to one object,
  // so a single Release is enough.
  project->SetHost(nullptr);
  face->Release();
}
}  // namespace

namespace {
TEST_F(AddTest, ReidentifyingForgetsTheStoredFilterAndTriesTheWantedOneFirst) {
  filters[0]->setup.scores[u"doc"] = 1;  // the text filter also reads .doc, weakly
  // Without conversion the entry keeps its .doc path, for which both filters now have a score: 1
  // for text, 2 for Word.
  filters[2]->setup.convertTo.clear();
  ASSERT_EQ(adder.AddDocument(u"/d/a.doc", -1, 0, 0), 1);
  ASSERT_TRUE(IsEqualGuid(docs.At(0).filter, Id(3)));
  std::u16string title;
  GUID text = Id(1);
  // The wanted filter wins although its score is the lower one; without a wanted filter the higher
  // score decides again.
  ASSERT_TRUE(adder.ReidentifyDocument(0, &text, title));
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, Id(1)));
  EXPECT_EQ(title, u"Text");
  ASSERT_TRUE(adder.ReidentifyDocument(0, nullptr, title));
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, Id(3))) << "the automatic choice again";
  EXPECT_FALSE(adder.ReidentifyDocument(1, nullptr, title));
}

TEST_F(AddTest, ImportSettingsShowTheStoredFilterAndChangeNothing) {
  filters[0]->setup.scores[u"doc"] = 1;
  filters[2]->setup.convertTo.clear();
  ASSERT_EQ(adder.AddDocument(u"/d/a.doc", -1, 0x409, 0x407), 1);
  docs.At(0).filter = Id(1);  // the user attached the weaker filter
  docs.At(0).source = 0x40C;
  IImportFilter *shown = adder.SettingsFilter(0);
  ASSERT_EQ(shown, static_cast<IImportFilter *>(filters[0].get()));
  // SettingsFilter hands over a reference, which TearDown would otherwise find still open.
  shown->Release();
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, Id(1)));
  EXPECT_EQ(docs.At(0).source, 0x40C);
  EXPECT_EQ(adder.SettingsFilter(5), nullptr);
}
}  // namespace
