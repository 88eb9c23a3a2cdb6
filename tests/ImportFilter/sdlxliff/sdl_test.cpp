// The SDL XLIFF filter: recognition, walk modes, tag texts from the tag definitions,
// deleted revisions, the tag check, the machine-translation property, the result page,
// and the corpus files from end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "../ttx/support.h"
#include "../xliff/support.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "resultpage.h"
#include "sdlfilter.h"
#include "streams/streammem.h"
#include "xmlfile.h"
#include "support/test_env.h"
#include "support/test_names.h"

using ttxtest::CRecordingList;
using xlftest::Narrow;
using xlftest::ReadBytes;
using xlftest::Wide;

namespace {

std::filesystem::path WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("sdlxliff") / name;
  // The temporary stream is flushed and closed at the end of this statement, so the filter can
  // read the whole file right after the call. A file of the same name is overwritten.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Goes straight into the opening tag of the root, hence the leading space. A caller passing
// another root string to Sdl has to begin it with a space too.
const char kSdlRoot[] = " xmlns:sdl=\"http://sdl.com/FileTypes/SdlXliff/1.0\" sdl:version=\"1.0\"";

// Tag definitions used by the cases: 1 bold, 5 bold again, 2 a line break, 3 a tab.
const char kDefs[] =
    "<tag id=\"1\"><bpt name=\"b\">&lt;b&gt;</bpt><ept name=\"b\">&lt;/b&gt;</ept></tag>"
    "<tag id=\"5\"><bpt name=\"b\">&lt;b&gt;</bpt><ept name=\"b\">&lt;/b&gt;</ept></tag>"
    "<tag id=\"2\"><ph name=\"br\">&lt;br/&gt;</ph></tag>"
    "<tag id=\"3\"><ph name=\"tab\">&lt;tab/&gt;</ph></tag>";

std::string FileElement(const std::string &defs, const std::string &units) {
  // The definitions belong to the file element, not to the document, so a document of several such
  // elements can define the same id more than once.
  return "<file original=\"a.html\" source-language=\"en-US\" target-language=\"fr-FR\"><header><tag-defs>" + defs +
         "</tag-defs></header><body>" + units + "</body></file>";
}

std::string Sdl(const std::string &units, const std::string &defs = kDefs, const std::string &root = kSdlRoot) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff xmlns=\"urn:oasis:names:tc:xliff:document:1.2\" "
         "version=\"1.2\"" +
         root + ">" + FileElement(defs, units) + "</xliff>";
}

// A unit with segment definitions.
std::string Unit(const std::string &source, const std::string &target, const std::string &more = "",
                 const std::string &seg = "") {
  // The argument more adds attributes to the unit and seg adds them to its segment definition;
  // both must begin with a space. The segment definition is what makes an SDL file's unit count,
  // as the walk mode cases show.
  return "<trans-unit id=\"u\"" + more + "><source>" + source + "</source><target>" + target +
         "</target><sdl:seg-defs><sdl:seg id=\"1\"" + seg + "/></sdl:seg-defs></trans-unit>";
}

HMODULE FilterModule() {
  // Loaded on the first call and kept for the rest of the run. A failed load gives null, which the
  // module test checks.
  static HMODULE module = LoadLibraryW(u"QVSdlXliffFilter.dll");
  return module;
}

// Owns one filter object and gives back its reference at the end of the scope. A copy would
// release the same reference twice, so helpers take it by reference, as CheckRun does.
struct Filter {
  Filter() {
    // The module's texts are bound once, before the first filter is created; later filters find
    // them in place.
    static bool bound = [] {
      SdlXliffTexts().Bind(FilterModule());
      return true;
    }();
    (void)bound;
    f = new iQVSdlXliffFilter;
  }
  ~Filter() { f->Release(); }
  iQVSdlXliffFilter *operator->() const { return f; }
  // The filter implements several interfaces, and these casts pick the one a helper needs without
  // a QueryInterface, so no extra reference has to be released.
  IImportFilter *Import() const { return static_cast<IImportFilter *>(f); }
  IImportFilterEdit *Edit() const { return static_cast<IImportFilterEdit *>(f); }
  HRESULT Open(const std::string &name, const std::string &bytes) {
    // Writes the bytes first and then opens them under the given name. The extension in that name
    // matters, because it decides the walk mode.
    return Import()->Open(Wide(WriteFile(name, bytes).string()).c_str(), nullptr);
  }
  iQVSdlXliffFilter *f;
};

std::string Plain(IImportFilter *filter, ULONG index) {
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sw = nullptr, *tw = nullptr;
  // Failure gives a text that no segment of these tests contains, so it shows up in the comparison
  // instead of ending the test.
  if (filter->GetSegment(index, &heap, &s, &sw, &t, &tw) != S_OK) return "<failed>";
  std::string out = Narrow(s) + "|" + Narrow(t);
  // The filter allocates texts and mark arrays from the heap passed in, and the caller has to free
  // them. The strings are copied into out before that.
  for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                      static_cast<void *>(tw)})
    heap.Free(block);
  return out;
}

std::string AllPlain(IImportFilter *filter) {
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  std::string out;
  // Joins the segments as source|target with semicolons, so one comparison covers their number,
  // order and texts. No segments give an empty string.
  for (ULONG i = 0; i < count; ++i) out += (i ? ";" : "") + Plain(filter, i);
  return out;
}

std::string CodedTarget(IImportFilterEdit *edit, ULONG index) {
  iMallocHeap heap;
  CODED_SEGMENT segment{};
  if (edit->GetCodedTarget(index, &heap, &segment) != S_OK) return "<failed>";
  // Taken by length and not up to a terminator. In these coded texts a start mark reads as [, an
  // end mark as ] and a placeholder as *, so <g id="1">bold</g> gives [bold].
  std::string out = Narrow(std::u16string_view(segment.sourceText, segment.sourceLength)) + "|" +
                    Narrow(std::u16string_view(segment.targetText, segment.targetLength));
  for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                      static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                      static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
    heap.Free(block);
  return out;
}

// The tag text at a position of a side: the text, or "E" with the failure's number.
std::string TagText(IImportFilterEdit *edit, int side, ULONG index, ULONG position, ULONG length = 0) {
  iMallocHeap heap;
  WCHAR *text = nullptr;
  // Starts at a value that is not 0, so that a failing call which does not clear its outputs is
  // noticed: such a call gives "<dirty failure>" below. A tag without a definition succeeds with
  // no text and gives "", which is not the same as "E".
  ULONG n = 99;
  HRESULT hr = side == 0 ? edit->GetSourceTag(index, position, length, &heap, &text, &n)
                         : edit->GetTargetTag(index, position, length, &heap, &text, &n);
  if (hr != S_OK) return text || n ? "<dirty failure>" : "E";
  std::string out = Narrow(std::u16string_view(text, n));
  heap.Free(text);
  return out;
}

std::string Saved(IImportSave *save) {
  iMallocHeap heap;
  // The stream keeps the saved file in memory. Its buffer belongs to the stream, so the bytes are
  // copied into out before the release.
  auto *stream = new iStreamMem(&heap, nullptr);
  HRESULT hr = save->SaveTo(stream, 0, 0);
  ULONG size = 0;
  BYTE *bytes = stream->GetBuffer(&size);
  std::string out = hr == S_OK ? std::string(reinterpret_cast<const char *>(bytes), size) : "<save failed>";
  stream->Release();
  return out;
}

std::string Findings(const CRecordingList &list) {
  std::string out;
  // One entry reads as the finding's number, a space and its value; entries are joined with
  // semicolons in the order they were reported.
  for (const auto &entry : list.entries) out += (out.empty() ? "" : ";") + Narrow(entry.id) + " " + Narrow(entry.value);
  return out;
}

std::string CheckRun(Filter &f, bool oneError) {
  // The settings are made before BeginProcessing, which is the call that runs the check. The first
  // argument switches the check on, the second is the one-error setting that the cases vary.
  f->SetRefTagSettings(true, oneError);
  auto *list = new CRecordingList;
  EXPECT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  f.Import()->EndProcessing(nullptr);
  // The findings are copied to a string before the list's reference is given back.
  std::string out = Findings(*list);
  list->Release();
  return out;
}

// ---- recognition -------------------------------------------------------------------------

struct ScoreCase {
  const char *name;
  const char *file;  // the file's name
  std::string bytes;  // "" writes no file
  HRESULT result;
  LONG score;
};

class Recognition : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(Recognition, ScoresByExtensionAndRoot) {
  const ScoreCase &c = GetParam();
  std::filesystem::path p = qvtest::HomeFolder("sdlxliff") / c.file;
  // An earlier run may have left the file. Without this the missing_file case could find one and
  // score it.
  std::filesystem::remove(p);
  if (!c.bytes.empty()) WriteFile(c.file, c.bytes);
  Filter f;
  // A score of -7 is not one the filter gives. The refused .xlf case expects it back, so CanOpen
  // has to leave the score alone when it answers S_FALSE.
  LONG score = -7;
  EXPECT_EQ(f.Import()->CanOpen(Wide(p.string()).c_str(), &score), c.result);
  EXPECT_EQ(score, c.score);
  EXPECT_EQ(f->SdlExtension(), c.result == S_OK);
}

// Gives a comment of n characters before the root element, to push the root past the part of the
// file that is looked at.
std::string LongProlog(size_t n) { return "<?xml version=\"1.0\"?><!--" + std::string(n, 'p') + "-->"; }

// The extension alone, in whatever case, gives 1, even for a missing file or one that is not XML.
// A score of 2 needs an sdl attribute on the root itself, found within the first 64 KB. With 70000
// characters of comment the root starts beyond 65536 bytes and the score stays 1; with the long
// comment behind the root it is found, and the score is 2.
INSTANTIATE_TEST_SUITE_P(
    Files, Recognition,
    ::testing::Values(
        ScoreCase{"missing_file", "missing.SDLXLIFF", "", S_OK, 1},
        ScoreCase{"not_xml", "text.sdlxliff", "just some words", S_OK, 1},
        ScoreCase{"namespace_on_the_root", "ns.sdlxliff", "<xliff xmlns:sdl=\"x\"><file/></xliff>", S_OK, 2},
        ScoreCase{"version_on_the_root", "version.SdlXliff", "<xliff sdl:version=\"1.0\"/>", S_OK, 2},
        ScoreCase{"plain_xliff_root", "plain.sdlxliff", "<xliff version=\"1.2\"><file/></xliff>", S_OK, 1},
        ScoreCase{"sdl_attribute_below_the_root", "deep.sdlxliff", "<xliff><file xmlns:sdl=\"x\"/></xliff>", S_OK, 1},
        ScoreCase{"root_after_64_kb", "late.sdlxliff", LongProlog(70000) + "<xliff xmlns:sdl=\"x\"/>", S_OK, 1},
        ScoreCase{"root_before_64_kb_of_a_long_file", "long.sdlxliff",
                  "<xliff xmlns:sdl=\"x\"><file><body><!--" + std::string(100000, 'b') + "--></body></file></xliff>",
                  S_OK, 2},
        ScoreCase{"xlf_is_not_ours", "other.xlf", "<xliff xmlns:sdl=\"x\"/>", S_FALSE, -7}),
    qvtest::ByName);

// ---- walk modes --------------------------------------------------------------------------

const std::string kModeUnits = Unit("kept", "k") + Unit("locked", "l", " translate=\"no\"") +
                               "<trans-unit id=\"n\"><source>nodefs</source><target>n</target></trans-unit>";

TEST(WalkModes, SdlExtensionWithoutSettingsSkipsUntranslatableAndUndefinedUnits) {
  Filter f;
  ASSERT_EQ(f.Open("modes.sdlxliff", Sdl(kModeUnits)), S_OK);
  EXPECT_TRUE(f->SkipUntranslatable());
  // Two units drop out for different reasons: "locked" carries translate="no" and "nodefs" has no
  // segment definitions.
  EXPECT_EQ(AllPlain(f.Import()), "kept|k");
}

TEST(WalkModes, OtherExtensionKeepsEveryUnitUnderTheSetting) {
  Filter f;
  ASSERT_EQ(f.Open("modes.xlf", Sdl(kModeUnits)), S_OK);
  EXPECT_FALSE(f->SdlExtension());
  // Under another extension units without segment definitions count as well, and translate="no"
  // matters only once the setting is on.
  EXPECT_EQ(AllPlain(f.Import()), "kept|k;locked|l;nodefs|n");
  f->SetSkipUntranslatable(true);
  // Opened again so that the units are walked under the new setting. "nodefs" stays, since the
  // setting concerns translate="no" alone.
  ASSERT_EQ(f.Open("modes.xlf", Sdl(kModeUnits)), S_OK);
  EXPECT_EQ(AllPlain(f.Import()), "kept|k;nodefs|n");
}

// A host whose settings hold one element for the filter's page.
class CSettingsHost final : public bUnk, public IPluginSettings {
 public:
  // Keeps the section without taking a reference, so the section has to outlive the host. The test
  // below releases the host first for that reason.
  explicit CSettingsHost(IQVXmlNode *section) : section(section) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Answers the settings interface itself and leaves other requests to the base class. The
    // reference is taken on behalf of the caller, as COM requires.
    if (ppv && IsEqualGuid(riid, IID_IPluginSettings)) {
      *ppv = static_cast<IPluginSettings *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetPluginNode(IUnknown *, IQVXmlNode **node) override {
    // The caller receives its own reference and releases it when done.
    section->AddRef();
    *node = section;
    return S_OK;
  }
  IQVXmlNode *section;
};

struct StoredCase {
  const char *name;
  int stored;  // -1: the section holds no values
  const char *segments;
};

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, DecideForSdlXliffFiles) {
  const StoredCase &c = GetParam();
  IQVXmlDocument *settings = nullptr;
  ASSERT_EQ(NewXmlDocument(&settings), S_OK);
  IQVXmlNode *root = nullptr, *section = nullptr;
  settings->GetRoot(&root);
  ASSERT_EQ(settings->CreateElement(u"qvxlfi", root, &section), S_OK);
  if (c.stored >= 0) {
    // Another filter writes the section through OnSaveValues, so the test stays independent of the
    // key names used there. With -1 the section remains empty.
    Filter writer;
    writer->SetSkipUntranslatable(c.stored != 0);
    writer->OnSaveValues(settings, section);
  }
  auto *host = new CSettingsHost(section);
  {
    Filter f;
    // The host is set before Open, so the stored setting is there when the units are walked.
    static_cast<IPlugIn *>(f.f)->SetHost(static_cast<IPluginSettings *>(host));
    ASSERT_EQ(f.Open(std::string(c.name) + ".sdlxliff", Sdl(kModeUnits)), S_OK);
    EXPECT_EQ(AllPlain(f.Import()), c.segments);
    // The filter lets go of the host and is destroyed at the end of this block, before the host,
    // the section and the document are released.
    static_cast<IPlugIn *>(f.f)->SetHost(nullptr);
  }
  host->Release();
  section->Release();
  root->Release();
  settings->Release();
}

// Even with the setting stored as off, "nodefs" is missing: for .sdlxliff files a unit without
// definitions is skipped whatever the setting says. The stored value decides about "locked" alone.
INSTANTIATE_TEST_SUITE_P(Sections, StoredSettings,
                         ::testing::Values(StoredCase{"stored_off", 0, "kept|k;locked|l"},
                                           StoredCase{"stored_on", 1, "kept|k"},
                                           StoredCase{"missing_key_reads_as_on", -1, "kept|k"}),
                         qvtest::ByName);

TEST(WalkModes, UnitsWithoutDefinitionsGiveNoSegments) {
  Filter f;
  ASSERT_EQ(f.Open("nodefs.sdlxliff", Sdl("<trans-unit id=\"n\"><source>a</source></trans-unit>")), S_OK);
  // Starts at 9, so the 0 must have been written by the call. The file itself opens with S_OK;
  // having no segments is not an error.
  ULONG count = 9;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
}

// ---- tags and revisions --------------------------------------------------------------------

TEST(Tags, PairedAndPlaceholderMarksGiveTheirMarkup) {
  Filter f;
  ASSERT_EQ(f.Open("tags.sdlxliff", Sdl(Unit("<g id=\"1\">bold</g><x id=\"2\"/><x id=\"9\"/><bx id=\"1\"/>t",
                                              "<g id=\"5\">x</g>"))),
            S_OK);
  // Positions in the source: [ at 0, bold at 1 to 4, ] at 5, the line break at 6, the undefined x
  // at 7, bx at 8 and the letter t at 9. The calls below use these numbers. The target [x] has its
  // end mark at 2.
  EXPECT_EQ(CodedTarget(f.Edit(), 0), "[bold]***t|[x]");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0), "<b>");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 5), "</b>");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 6), "<br/>");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 7), "");   // no definition: empty, no failure
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 8), "E");  // bx
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 9), "E");  // text
  // Length 3 covers the start mark and the letters "bo". A range that holds anything but tags
  // fails as a whole instead of giving the part that could be resolved.
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0, 3), "E");  // a start mark and then text
  EXPECT_EQ(TagText(f.Edit(), 1, 0, 2), "</b>");
  // The side is right but the document has just one segment, so index 1 has to fail.
  EXPECT_EQ(TagText(f.Edit(), 1, 1, 0), "E");  // past the last segment
}

TEST(Tags, TheFirstFileDefiningAnIdWins) {
  std::string document = "<?xml version=\"1.0\"?><xliff" + std::string(kSdlRoot) + ">" +
                         FileElement("<tag id=\"7\"><ph>first</ph></tag>", Unit("<x id=\"7\"/>", "")) +
                         FileElement("<tag id=\"7\"><ph>second</ph></tag><tag id=\"8\"><ph>a</ph><ph>b</ph></tag>",
                                     Unit("<x id=\"8\"/>", "")) +
                         "</xliff>";
  Filter f;
  ASSERT_EQ(f.Open("twofiles.sdlxliff", document), S_OK);
  // The second file defines 7 again with other markup. The first definition stays, so the order of
  // the files in the document matters.
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0), "first");
  // Id 8 is defined in the second file alone and still resolves.
  EXPECT_EQ(TagText(f.Edit(), 0, 1, 0), "b");  // of two children the later
}

struct RevisionCase {
  const char *name;
  const char *target;
  const char *plain;
  const char *coded;
};

class Revisions : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(Revisions, DeletedTextIsLeftOutOfEveryView) {
  const RevisionCase &c = GetParam();
  Filter f;
  ASSERT_EQ(f.Open(std::string(c.name) + ".sdlxliff", Sdl(Unit("s", c.target))), S_OK);
  // The same target is read twice, as plain text and with tag marks, because the two views can
  // differ: a g inside a deleted revision gives AC here and A[]C in the coded text.
  EXPECT_EQ(Plain(f.Import(), 0), std::string("s|") + c.plain);
  EXPECT_EQ(CodedTarget(f.Edit(), 0), std::string("s|") + c.coded);
}

// Deletion covers everything nested in it, also an added revision or a CDATA section. Tags are
// treated in two ways: the marks of a g inside a deleted revision stay in the coded text while its
// characters go, but a ph with content leaves no mark at all. Marks of other kinds, such as term,
// are transparent and keep their text. A < from a CDATA section is ordinary text and does not
// start a tag.
INSTANTIATE_TEST_SUITE_P(
    Marks, Revisions,
    ::testing::Values(RevisionCase{"deleted", "A<mrk mtype=\"x-sdl-deleted\">B</mrk>C", "AC", "AC"},
                      RevisionCase{"added", "A<mrk mtype=\"x-sdl-added\">B</mrk>C", "ABC", "ABC"},
                      RevisionCase{"term_mark", "A<mrk mtype=\"term\">B</mrk>C", "ABC", "ABC"},
                      RevisionCase{"g_inside_deleted", "A<mrk mtype=\"x-sdl-deleted\"><g id=\"1\">B</g></mrk>C", "AC",
                                   "A[]C"},
                      RevisionCase{"tag_content_inside_deleted",
                                   "A<mrk mtype=\"x-sdl-deleted\">B<ph id=\"4\">{1}</ph></mrk>C", "AC", "AC"},
                      RevisionCase{"nested_added_inside_deleted",
                                   "A<mrk mtype=\"x-sdl-deleted\"><mrk mtype=\"x-sdl-added\">B</mrk></mrk>C", "AC",
                                   "AC"},
                      RevisionCase{"cdata", "A<![CDATA[B<]]>C", "AB<C", "AB<C"},
                      RevisionCase{"cdata_inside_deleted", "A<mrk mtype=\"x-sdl-deleted\"><![CDATA[B]]></mrk>C", "AC",
                                   "AC"},
                      RevisionCase{"cdata_inside_added", "A<mrk mtype=\"x-sdl-added\"><![CDATA[B]]></mrk>C", "ABC",
                                   "ABC"},
                      RevisionCase{"cdata_in_g", "<g id=\"1\"><![CDATA[B]]></g>", "B", "[B]"}),
    qvtest::ByName);

TEST(Revisions, AChangedTargetKeepsTheDeletedTextInPlace) {
  std::string units = Unit("one", "A<mrk mtype=\"x-sdl-deleted\">old</mrk>C") + Unit("two", "zwei");
  std::string document = Sdl(units);
  Filter f;
  ASSERT_EQ(f.Open("changed.sdlxliff", document), S_OK);
  std::u16string text = u"New";
  // One entry for each character of the new text; 0 means plain text without a tag.
  std::vector<DWORD> marks(text.size(), 0);
  ASSERT_EQ(f.Edit()->SetTarget(0, text.c_str(), marks.data(), static_cast<ULONG>(text.size())), S_OK);
  std::string saved = Saved(static_cast<IImportSave *>(f.f));
  // The expected file is built from the original by two small edits, so every other byte must come
  // back untouched.
  std::string expected = document;
  size_t at = expected.find("A<mrk");
  // The new text takes the place of the A in front of the revision, and the C behind it goes. The
  // result is New, followed by the deleted revision with "old" still in it.
  expected.replace(at, 1, "New");
  // The closing tag is six characters long, so the offset lands on the C.
  expected.replace(expected.find("</mrk>C") + 6, 1, "");
  EXPECT_EQ(saved, expected);
  // The open filter shows the new text too, without the deleted part, and the second unit is
  // unchanged.
  EXPECT_EQ(AllPlain(f.Import()), "one|New;two|zwei");
}

// A segmented unit as SDL files write them, its texts in CDATA sections.
std::string SegmentedUnit(const std::string &id, const std::string &source, const std::string &target) {
  // The segment's texts sit in seg marks whose mid matches the id of the segment definition. The
  // unit's own source holds a plain x, which must not turn up in the results.
  return "<trans-unit id=\"" + id + "\"><source>x</source><seg-source><mrk mtype=\"seg\" mid=\"1\">" + source +
         "</mrk></seg-source><target><mrk mtype=\"seg\" mid=\"1\">" + target +
         "</mrk></target><sdl:seg-defs><sdl:seg id=\"1\"/></sdl:seg-defs></trans-unit>";
}

TEST(Structure, UnitsOfNestedGroupsAndCDataTextsAreRead) {
  // The units lie two levels deep, one level deep and directly in the body. They must be read in
  // document order, whatever their depth.
  std::string units = "<group><group>" + SegmentedUnit("a", "<![CDATA[Hello <b>]]>", "<![CDATA[Bonjour <b>]]>") +
                      "</group>" + SegmentedUnit("b", "two", "deux") + "</group>" +
                      SegmentedUnit("c", "three", "<![CDATA[trois]]>");
  Filter f;
  ASSERT_EQ(f.Open("nested.sdlxliff", Sdl(units)), S_OK);
  EXPECT_EQ(AllPlain(f.Import()), "Hello <b>|Bonjour <b>;two|deux;three|trois");
  EXPECT_EQ(CodedTarget(f.Edit(), 0), "Hello <b>|Bonjour <b>");
  // Contains <, > and & on purpose: the text has to be escaped when it is written, or the saved
  // file would hold a stray i element.
  std::u16string text = u"Salut <i> & co";
  std::vector<DWORD> marks(text.size(), 0);
  ASSERT_EQ(f.Edit()->SetTarget(0, text.c_str(), marks.data(), static_cast<ULONG>(text.size())), S_OK);
  std::string saved = Saved(static_cast<IImportSave *>(f.f));
  // The old target was a CDATA section, and the new one is written as escaped text. The seg mark
  // around it has to survive, because it ties the text to its segment.
  EXPECT_NE(saved.find("<mrk mtype=\"seg\" mid=\"1\">Salut &lt;i&gt; &amp; co</mrk>"), std::string::npos) << saved;
  // Reading the saved file with a second filter shows that the escaping is undone again and that
  // the other two segments kept their texts.
  Filter reread;
  ASSERT_EQ(reread.Open("nested_saved.sdlxliff", saved), S_OK);
  EXPECT_EQ(AllPlain(reread.Import()), "Hello <b>|Salut <i> & co;two|deux;three|trois");
}

TEST(Tags, ARangeEndingOnABxFails) {
  Filter f;
  ASSERT_EQ(f.Open("bx.sdlxliff", Sdl(Unit("<x id=\"2\"/><bx id=\"1\"/>", ""))), S_OK);
  // The range covers the line break and the bx behind it. The markup of the line break is not
  // returned on its own; a range of length 1, which stops before the bx, does give it.
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0, 2), "E");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0, 1), "<br/>");
}

// ---- the tag check -----------------------------------------------------------------------

struct CheckCase {
  const char *name;
  const char *source;
  const char *target;
  bool oneError;
  const char *findings;
};

class TagCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TagCheck, ComparesTagsByTheirMarkup) {
  const CheckCase &c = GetParam();
  Filter f;
  ASSERT_EQ(f.Open(std::string(c.name) + ".sdlxliff", Sdl(Unit(c.source, c.target))), S_OK);
  // The findings are compared as one string, so their order and number are checked along with
  // their texts.
  EXPECT_EQ(CheckRun(f, c.oneError), c.findings);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, TagCheck,
    ::testing::Values(
        CheckCase{"same_markup_under_other_ids", "<g id=\"1\">a</g>", "<g id=\"5\">a</g>", true, ""},
        CheckCase{"line_break_against_tab", "a<x id=\"2\"/>", "a<x id=\"3\"/>", true,
                  "2.2.1.3 <br/> \xE2\x89\xA0 <tab/>"},
        CheckCase{"surplus_source_tag", "<g id=\"1\">a</g><g id=\"5\">b</g>", "<g id=\"1\">a</g>", false,
                  "2.2.1.4 <b>"},
        CheckCase{"mismatch_first_with_one_error", "<x id=\"2\"/><g id=\"5\">b</g>", "<x id=\"3\"/>", true,
                  "2.2.1.3 <br/> \xE2\x89\xA0 <tab/>"},
        CheckCase{"mismatch_and_surplus_without_one_error", "<x id=\"2\"/><g id=\"5\">b</g>", "<x id=\"3\"/>", false,
                  "2.2.1.3 <br/> \xE2\x89\xA0 <tab/>;2.2.1.4 <b>"},
        CheckCase{"three_surplus_targets_with_one_error", "a", "<x id=\"2\"/><x id=\"3\"/><x id=\"2\"/>", true,
                  "2.2.1.4 <br/>;2.2.1.4 <tab/>;2.2.1.4 <br/>"},
        CheckCase{"missing_bx_is_no_finding", "<bx id=\"1\"/>a", "a", false, ""},
        CheckCase{"undefined_tag_compares_empty", "<x id=\"2\"/>", "<x id=\"77\"/>", true,
                  "2.2.1.3 <br/> \xE2\x89\xA0 "},
        CheckCase{"untranslated_target", "<g id=\"1\">a</g><x id=\"2\"/>", "", false, ""},
        CheckCase{"text_without_the_tags", "<g id=\"1\">a</g><x id=\"2\"/>", "b", false,
                  "2.2.1.4 <b>;2.2.1.4 <br/>"}),
    qvtest::ByName);

TEST(TagCheck, SwitchedOffReportsNothingAndDisablesTheIds) {
  Filter f;
  ASSERT_EQ(f.Open("off.sdlxliff", Sdl(Unit("<x id=\"2\"/>", "<x id=\"3\"/>"))), S_OK);
  // The one-error setting is on here, but with the check switched off the differing tags of this
  // file must give no entry.
  f->SetRefTagSettings(false, true);
  auto *list = new CRecordingList;
  f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  EXPECT_TRUE(list->entries.empty());
  list->Release();
  // Starts at 1, so the 0 expected below must have been written by the call.
  int enabled = 1;
  auto *info = static_cast<IPluginInfoEx *>(f.f);
  EXPECT_EQ(info->IsErrorEnabled(u"2.2.2.4", &enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  // A number the filter does not answer for is refused as an argument error, not reported as
  // switched off.
  EXPECT_EQ(info->IsErrorEnabled(u"2.2.1.2", &enabled), E_INVALIDARG);
}

// ---- machine translation -----------------------------------------------------------------

TEST(Properties, MachineTranslationFromTheOriginOrThePreviousOrigin) {
  // Four units: a is machine translated by its own origin; b is not; c was edited later, but its
  // previous origin is mt; d has mt only two steps back. The origin and the nearest previous
  // origin count and older ones do not, which gives 1, 0, 1, 0.
  std::string units =
      Unit("a", "a", "", " origin=\"mt\"") + Unit("b", "b", "", " origin=\"interactive\"") +
      "<trans-unit id=\"c\"><source>c</source><target>c</target><sdl:seg-defs><sdl:seg id=\"1\" "
      "origin=\"interactive\"><sdl:prev-origin origin=\"mt\"><sdl:prev-origin origin=\"tm\"/></sdl:prev-origin>"
      "</sdl:seg></sdl:seg-defs></trans-unit>"
      "<trans-unit id=\"d\"><source>d</source><target>d</target><sdl:seg-defs><sdl:seg id=\"1\" "
      "origin=\"interactive\"><sdl:prev-origin origin=\"tm\"><sdl:prev-origin origin=\"mt\"/></sdl:prev-origin>"
      "</sdl:seg></sdl:seg-defs></trans-unit>";
  Filter f;
  ASSERT_EQ(f.Open("mt.sdlxliff", Sdl(units)), S_OK);
  auto *info = static_cast<IImportSegmentInfo *>(f.f);
  std::string values;
  for (ULONG i = 0; i < 4; ++i) {
    // Starts at -1 so that an unwritten value would show in the string.
    int32_t value = -1;
    ULONG size = 4;
    EXPECT_EQ(info->GetProperty(i, 18, &value, &size), S_OK);
    values += std::to_string(value);
  }
  EXPECT_EQ(values, "1010");
  int32_t value = 0;
  // Two bytes cannot hold the 32-bit value, so the call has to refuse before it writes.
  ULONG size = 2;
  EXPECT_EQ(info->GetProperty(0, 18, &value, &size), TYPE_E_BUFFERTOOSMALL);
  // Set back to 4, so the next two failures come from the segment index and the property number
  // and not from the buffer size.
  size = 4;
  EXPECT_EQ(info->GetProperty(9, 18, &value, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetProperty(0, 13, &value, &size), E_INVALIDARG);
}

// ---- the corpus ----------------------------------------------------------------------------

const std::string kCorpus = QV_TEST_DATA "/corpus/";

// The sample with segment definitions added to its unit of tags.
std::string DefinedSample() {
  std::string bytes = ReadBytes(kCorpus + "sdlxliff/DLG_createEstimate.html.sdlxliff");
  std::string unitEnd = "</target></trans-unit>";
  size_t at = bytes.find(unitEnd);
  // Nine is the length of </target>, so the definitions go between the target and the end of the
  // unit. Just the first such place in the file is changed.
  bytes.insert(at + 9, "<sdl:seg-defs><sdl:seg id=\"1\"/></sdl:seg-defs>");
  return bytes;
}

TEST(Corpus, SampleScoresTwoAndItsTagsResolve) {
  Filter f;
  LONG score = 0;
  std::u16string path = Wide(kCorpus + "sdlxliff/DLG_createEstimate.html.sdlxliff");
  EXPECT_EQ(f.Import()->CanOpen(path.c_str(), &score), S_OK);
  EXPECT_EQ(score, 2);
  ASSERT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 13u);  // the unit of tags has no segment definitions

  ASSERT_EQ(f.Open("defined.sdlxliff", DefinedSample()), S_OK);
  // With its definitions added, the unit of tags counts and comes first, which is why index 0 now
  // gives marks without text.
  EXPECT_EQ(CodedTarget(f.Edit(), 0), "[*]|[*]");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 0), "<span aria-hidden=\"true\">");
  EXPECT_EQ(TagText(f.Edit(), 0, 0, 1), "&times;");
  // The target side is asked here; position 2 is the end mark of the same pair.
  EXPECT_EQ(TagText(f.Edit(), 1, 0, 2), "</span>");
}

TEST(Corpus, ATargetPointingToAnotherDefinitionIsAMismatch) {
  std::string bytes = DefinedSample();
  // Id 9 gets the markup of a line break, different from what id 1 stands for, so a target that
  // uses it no longer matches.
  bytes.insert(bytes.find("</tag-defs>"), "<tag id=\"9\"><ph name=\"br\">&lt;br/&gt;</ph></tag>");
  // The search for the x starts at the target, because the source holds the same element earlier
  // and has to stay as it is. Eleven is the length of the element replaced.
  size_t target = bytes.find("<target><g id=\"3\"><x id=\"1\"/>");
  bytes.replace(bytes.find("<x id=\"1\"/>", target), 11, "<x id=\"9\"/>");
  Filter f;
  ASSERT_EQ(f.Open("mismatch.sdlxliff", bytes), S_OK);
  EXPECT_EQ(CheckRun(f, true), "2.2.1.3 &times; \xE2\x89\xA0 <br/>");
}

class RoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(RoundTrip, SavesTheSameBytes) {
  std::string file = kCorpus + GetParam();
  Filter f;
  ASSERT_EQ(f.Import()->Open(Wide(file).c_str(), nullptr), S_OK);
  // Nothing is changed between opening and saving, so the bytes must match exactly, including line
  // ends, quotes and the spelling of entities. A parse and rewrite of the whole file would hardly
  // pass.
  EXPECT_EQ(Saved(static_cast<IImportSave *>(f.f)), ReadBytes(file));
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip,
                         ::testing::Values("sdlxliff/DLG_createEstimate.html.sdlxliff",
                                           "sdlxliff/test1.docx.sdlxliff", "xliff/TS09-12-Test01.xlf"),
                         qvtest::PathMember{});

// ---- the result page -----------------------------------------------------------------------

std::string ItemText(HWND window, int id) {
  // The buffer starts out empty, so a control that does not exist reads as "". Longer texts are
  // cut at 1023 characters.
  WCHAR text[1024] = {};
  GetDlgItemTextW(window, id, text, 1024);
  return Narrow(text);
}

// The page, shown from the module's own dialog, follows the open file and the check run.
TEST(ResultPage, ShowsTheOpenFileAndTheRunsLanguagesUntilClosed) {
  Filter f;
  IPropertyPage *page = nullptr;
  // The page is reached through its own dispatch object, which gives a reference that is released
  // near the end.
  ASSERT_EQ(f->ResultPage()->AsDispatch()->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(Narrow(info.pszTitle), "XLF Import");
  // The title and other strings of the page info are allocated for the caller and freed here,
  // after the title has been compared.
  FreePropPageInfo(&info);
  // A window of the system's STATIC class, created without the visible style, is enough as a
  // parent and needs no class of its own.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 300};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  // Asked for after Activate, the call that creates the page's dialog window.
  HWND window = f->ResultPage()->GetHwnd();
  ASSERT_NE(window, nullptr);

  std::u16string path = Wide(kCorpus + "sdlxliff/DLG_createEstimate.html.sdlxliff");
  ASSERT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
  struct Field {
    int id;
    std::string text;
  };
  // Opening a file fills the path and the languages as the file spells them. The fields 104 and
  // 106 stay empty until a run brings language numbers.
  const Field open[] = {{101, Narrow(path)}, {103, "en-US"}, {104, ""}, {105, "fr-FR"}, {106, ""}};
  for (const Field &field : open) EXPECT_EQ(ItemText(window, field.id), field.text) << field.id;

  // A run first drops what the page showed, then shows the run's languages.
  f->ResultPage()->SetLanguage(1, u"left over", 0x407);
  // The numbers are shown in decimal: 0x409 is 1033 and 0x40C is 1036. They have to be set before
  // the run that displays them.
  ASSERT_EQ(f.Import()->SetLanguages(0x409, 0x40C), S_OK);
  CheckRun(f, true);
  const Field run[] = {{101, Narrow(path)}, {103, "en-US"}, {104, "1033"}, {105, "fr-FR"}, {106, "1036"}};
  // Field 106 must hold 1036 and not the 0x407 put there before the run.
  for (const Field &field : run) EXPECT_EQ(ItemText(window, field.id), field.text) << field.id;

  ASSERT_EQ(f.Import()->Close(), S_OK);
  for (int id : {101, 103, 104, 105, 106}) EXPECT_EQ(ItemText(window, id), "") << id;
  EXPECT_EQ(f->ResultPage()->FileText(), u"");
  // The page's window goes first, then the reference to the page and last the parent window, so
  // the dialog is not destroyed from outside while the page still uses it.
  page->Deactivate();
  page->Release();
  DestroyWindow(parent);
}

TEST(ResultPage, IsTheFiltersResultPageScriptMember) {
  Filter f;
  IDispatchEx *script = static_cast<IDispatchEx *>(f->AsDispatch());
  BSTR name = SysAllocString(u"ResultPage");
  // A script finds the member by name, so the number is looked up first and the property read
  // through it, as a script engine would.
  DISPID id = 0;
  ASSERT_EQ(script->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(script->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // Pointers are compared: the script has to get the same page object that the filter itself
  // updates. The reference held by the variant is given back by VariantClear.
  EXPECT_EQ(result.pdispVal, f->ResultPage()->AsDispatch());
  VariantClear(&result);
}

TEST(Module, RegistersItsProgIdAndAnswersItsInterfaces) {
  HMODULE module = FilterModule();
  ASSERT_NE(module, nullptr);
  // The class factory is fetched straight from the module's exported function, so the test does
  // not need the filter to be registered on the machine.
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
      reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(get, nullptr);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(get(CLSID_QVSdlXliffFilter, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IImportFilter *filter = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  // The filter keeps itself alive through its own reference count, so the factory can go before
  // the filter is used.
  factory->Release();
  for (const IID *iid : {&IID_IImportRestore, &IID_IImportSave, &IID_IImportSegmentInfo, &IID_IImportFilterEdit,
                         &IID_IPluginInfoEx, &IID_IImportFilterPrefetch}) {
    IUnknown *part = nullptr;
    // EXPECT_EQ lets the loop go on, so one run shows each interface that is not answered. The
    // reference is given back at once, and the guard covers a query that failed.
    EXPECT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
    if (part) part->Release();
  }
  CLSID clsid{};
  IPersist *persist = nullptr;
  // Asserted, because the class id is read through this pointer in the next line.
  ASSERT_EQ(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVSdlXliffFilter));
  persist->Release();
  filter->Release();
}

}  // namespace
