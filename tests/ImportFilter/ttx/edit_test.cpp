// The TTX filter's editing side: round trips of the corpus files, coded segments with
// the filter's styles, formatting runs, position maps, documents built from another
// filter, restore information and the plain exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <win32/oledrag.h>
#include "export.h"
#include "format.h"
#include "objects/alloc.h"
#include "objects/segstyle.h"
#include "streams/safesave.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {
// Binary mode keeps line ends as they are, which the byte comparisons need. A file that cannot be
// opened gives an empty string.
std::string FileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}


IStream *NewStream() {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  return stream;
}

// What SaveTo (flags 0) writes.
std::string SavedBytes(iQVTTXPlugIn *filter) {
  Ptr<IStream> stream(NewStream());
  EXPECT_EQ(filter->SaveTo(stream, 0, 0), S_OK);
  return StreamBytes(stream);
}

// UTF-16 bytes with a byte-order mark as 8-bit text (ASCII content), else unchanged.
std::string Narrow(const std::string &bytes) {
  // Each UTF-16 unit gives exactly one character, with a question mark for those from U+0100 up,
  // so positions in two narrowed texts can still be compared.
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return bytes;
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i + 1] ? '?' : bytes[i];
  return out;
}

struct CodedText {
  std::u16string text;
  std::vector<DWORD> marks, styles;
};

// Takes over one side of a coded segment: the arrays are copied first and then freed through the
// heap that allocated them. The length counts characters without a terminator.
CodedText TakeSide(IMalloc *heap, WCHAR *text, DWORD *marks, DWORD *styles, uint32_t length) {
  CodedText out{std::u16string(text, length), std::vector<DWORD>(marks, marks + length),
                std::vector<DWORD>(styles, styles + length)};
  heap->Free(text);
  heap->Free(marks);
  heap->Free(styles);
  return out;
}

// Returns source and target in this order. When another result than S_OK is expected, the segment
// is not read and both sides come back empty.
std::pair<CodedText, CodedText> Coded(iQVTTXPlugIn *filter, ULONG index, HRESULT expected = S_OK) {
  iMallocHeap heap;
  CODED_SEGMENT segment{};
  EXPECT_EQ(filter->GetCodedTarget(index, &heap, &segment), expected);
  if (expected != S_OK) return {};
  return {TakeSide(&heap, segment.sourceText, segment.sourceMarks, segment.sourceStyles, segment.sourceLength),
          TakeSide(&heap, segment.targetText, segment.targetMarks, segment.targetStyles, segment.targetLength)};
}

// A fixture document in the test's home folder, opened by a fresh filter.
class TtxDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qvtest::HomeFolder("ttxedit");
    std::filesystem::create_directories(folder);
    filter.p = NewFilter();
  }
  void TearDown() override {
    // Released by hand before the folder goes, so that no file in it is still in use. Clearing p
    // keeps the Ptr member from releasing the filter again.
    if (filter.p) filter.p->Release();
    filter.p = nullptr;
    std::filesystem::remove_all(folder);
  }
  // Wraps the raw markup in a minimal document. The path and encoding in the front matter are what
  // the restore test reads back; the unit tests depend only on the Raw part.
  void OpenText(const std::string &raw) {
    path = folder / "doc.ttx";
    std::ofstream(path, std::ios::binary) << "<TRADOStag Version=\"2.0\"><FrontMatter><UserSettings "
                                             "SourceDocumentPath=\"C:\\docs\\manual.doc\" O-Encoding=\"UTF-8\"/>"
                                             "</FrontMatter><Body><Raw>"
                                          << raw << "</Raw></Body></TRADOStag>";
    std::u16string wide = Path(path);
    ASSERT_EQ(Face()->Open(wide.c_str(), nullptr), S_OK);
  }
  // Works on a copy, so that side files and saves land in the test folder and the corpus stays
  // unchanged.
  void OpenCopy(const char *name) {
    path = folder / name;
    std::filesystem::copy_file(std::filesystem::path(QV_TEST_DATA) / "corpus/ttx" / name, path,
                               std::filesystem::copy_options::overwrite_existing);
    std::u16string wide = Path(path);
    ASSERT_EQ(Face()->Open(wide.c_str(), nullptr), S_OK);
  }
  IImportFilter *Face() { return filter.p; }
  std::string Export(bool source, LONG codePage) {
    Ptr<IStream> stream(NewStream());
    // Through the filter's script member, with the export code page of the call.
    VARIANT arguments[2];
    // Automation arguments stand in reverse order: the stream is the first parameter and so takes
    // the last slot, the code page takes slot 0. The stream remains owned by the Ptr, since the
    // variant is never cleared.
    arguments[1].vt = VT_UNKNOWN;
    arguments[1].punkVal = stream;
    arguments[0].vt = VT_I4;
    arguments[0].lVal = codePage;
    DISPPARAMS params{arguments, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    filter->InvokeEx(source ? bQVImportPlugin::kSaveAsSource : bQVImportPlugin::kSaveAsTarget, 0, DISPATCH_METHOD,
                     &params, &result, nullptr, nullptr);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 1);
    return StreamBytes(stream);
  }

  std::filesystem::path folder, path;
  Ptr<iQVTTXPlugIn> filter;
};

// ---- round trips -------------------------------------------------------------------------

class RoundTrip : public TtxDocument, public ::testing::WithParamInterface<const char *> {};

TEST_P(RoundTrip, SavesBackEveryByte) {
  OpenCopy(GetParam());
  std::string original = FileBytes(path);
  EXPECT_EQ(SavedBytes(filter), original);

  ULONG count = 0;
  Face()->GetSegmentCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    // Each target is written back exactly as it was read. This has to leave the stored form alone,
    // or the comparison after the loop would find changed bytes.
    CodedText target = Coded(filter, i).second;
    ASSERT_EQ(filter->SetTarget(i, target.text.c_str(), target.marks.data(), static_cast<ULONG>(target.text.size())),
              S_OK);
  }
  EXPECT_EQ(SavedBytes(filter), original);
  // A document without units has no target to edit, so the test ends after the plain round trips.
  if (!count) return;

  // A new text for one unit changes only bytes inside its target Tuv.
  CodedText target = Coded(filter, count / 2).second;
  size_t at = 0;
  while (at < target.text.size() && (target.marks[at] & 0x80000)) ++at;
  // The insertion point lies behind the leading markers and placeholders, since both 0xA0000 and
  // 0x80000 contain the tested bit. A text made of them alone gets the new letters at its end.
  target.text.insert(at, u"NEW");
  // Three zero marks go in at the same index, so that marks and text stay parallel and the letters
  // count as plain text.
  target.marks.insert(target.marks.begin() + static_cast<std::ptrdiff_t>(at), 3, 0);
  ASSERT_EQ(filter->SetTarget(count / 2, target.text.c_str(), target.marks.data(),
                              static_cast<ULONG>(target.text.size())),
            S_OK);
  // Both texts are narrowed, because the searches below look for 8-bit strings and the file may be
  // UTF-16.
  std::string changed = Narrow(SavedBytes(filter));
  original = Narrow(original);
  ASSERT_NE(changed, original);
  size_t prefix = 0;
  while (prefix < original.size() && original[prefix] == changed[prefix]) ++prefix;
  // The common end may not reach into the common beginning, hence the limit. When old changes to
  // NEWold inside a Tuv, the prefix ends behind the start tag, the suffix takes the rest, and
  // nothing of the original is left as differing.
  size_t suffix = 0;
  while (suffix < original.size() - prefix &&
         original[original.size() - 1 - suffix] == changed[changed.size() - 1 - suffix])
    ++suffix;
  std::string before = original.substr(0, prefix);
  std::string differing = original.substr(prefix, original.size() - prefix - suffix);
  EXPECT_EQ(differing.find("Tuv"), std::string::npos);
  // The last Tuv begun before the change is not ended before it.
  ASSERT_NE(before.rfind("<Tuv"), std::string::npos);
  // Together with the check before it this shows that the change starts inside an open Tuv: either
  // no Tuv has ended so far, or the last end lies before the last start.
  EXPECT_TRUE(before.rfind("</Tuv>") == std::string::npos || before.rfind("</Tuv>") < before.rfind("<Tuv"));
  EXPECT_NE(changed.find("NEW"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::Values("Test01.html.ttx", "Test02_allseg.html.ttx",
                                                               "Issue_164.ttx"),
                         [](const auto &info) {
                           // Test names may not contain dots, so the name is cut at the first one:
                           // Test01.html.ttx becomes Test01.
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(TtxDocument, SideFileIsWrittenBesideAndReadAgain) {
  OpenCopy("Test01.html.ttx");
  IEnumComments *comments = nullptr;
  ULONG size = sizeof(comments);
  ASSERT_EQ(filter->GetProperty(1, SEGINFO_COMMENTS, &comments, &size), S_OK);
  comments->AddComment(u"check this", 10);
  comments->Release();
  Ptr<IStream> stream(NewStream());
  // With flag 1 the comments go to a file beside the opened document, while the document itself
  // goes to the stream. The file on disk keeps its old text, and reopening it shows only what the
  // side file adds.
  ASSERT_EQ(filter->SaveTo(stream, 1, 0), S_OK);
  ASSERT_TRUE(std::filesystem::exists(path.string() + ".comments"));
  std::u16string wide = Path(path);
  Face()->Close();
  ASSERT_EQ(Face()->Open(wide.c_str(), nullptr), S_OK);
  int32_t count = 0;
  // The size is both input and output, so it is set again before each call.
  size = 4;
  ASSERT_EQ(filter->GetProperty(1, SEGINFO_COMMENTCOUNT, &count, &size), S_OK);
  EXPECT_EQ(count, 1);
  // Saved again unchanged: the side file keeps one comment.
  ASSERT_EQ(filter->SaveTo(stream, 1, 0), S_OK);
  Face()->Close();
  ASSERT_EQ(Face()->Open(wide.c_str(), nullptr), S_OK);
  size = 4;
  ASSERT_EQ(filter->GetProperty(1, SEGINFO_COMMENTCOUNT, &count, &size), S_OK);
  EXPECT_EQ(count, 1);
}

// A save whose side file cannot take the comments fails, and the document saved through the
// safe save (as the correction write-back saves it) and the side file keep their old bytes.
struct SIDE_FAILURE_CASE {
  const char *name;
  const char *side;  // the old side file's text; null: a folder takes its name
};

class SideFileFailure : public TtxDocument, public ::testing::WithParamInterface<SIDE_FAILURE_CASE> {};

// The callback that the safe save runs on its own stream. SaveTo needs a full IStream, so the
// sequential stream is asked for one, and that extra reference is given back whatever SaveTo
// returns.
HRESULT WriteWithComments(ISequentialStream *sequential, void *filter) {
  IStream *stream = nullptr;
  if (FAILED(sequential->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) || !stream) return E_FAIL;
  HRESULT hr = static_cast<iQVTTXPlugIn *>(filter)->SaveTo(stream, 1, 0);
  stream->Release();
  return hr;
}

TEST_P(SideFileFailure, FailsTheSaveAndLeavesBothFiles) {
  const SIDE_FAILURE_CASE &c = GetParam();
  // The side path is needed before the document is opened, since the obstacle has to be in place
  // by then. OpenCopy sets the same path again.
  path = folder / "Test01.html.ttx";
  std::filesystem::path side = path.string() + ".comments";
  if (c.side)
    std::ofstream(side, std::ios::binary) << c.side;
  else
    std::filesystem::create_directories(side / "inside");
  OpenCopy("Test01.html.ttx");
  std::string document = FileBytes(path);
  IEnumComments *comments = nullptr;
  ULONG size = sizeof(comments);
  ASSERT_EQ(filter->GetProperty(1, SEGINFO_COMMENTS, &comments, &size), S_OK);
  comments->AddComment(u"check this", 10);
  comments->Release();
  // Seven zero marks for the seven plain letters of the new target. The edit makes the document in
  // memory differ from the file, so an unwanted replacement would show in the byte comparison.
  const DWORD marks[7] = {};
  ASSERT_EQ(filter->SetTarget(0, u"changed", marks, 7), S_OK);

  Ptr<IStream> stream(NewStream());
  EXPECT_TRUE(FAILED(filter->SaveTo(stream, 1, 0)));
  std::u16string wide = Path(path);
  // The same failure now goes through the safe save: the callback returns the error of SaveTo, and
  // the target file may not be replaced.
  EXPECT_TRUE(FAILED(SaveFileSafely(wide.c_str(), WriteWithComments, filter.p)));
  EXPECT_TRUE(FileBytes(path) == document) << "the document was replaced";
  if (c.side)
    EXPECT_EQ(FileBytes(side), c.side);
  else
    EXPECT_TRUE(std::filesystem::is_directory(side / "inside"));
  // Without the side file the document is saved.
  EXPECT_EQ(filter->SaveTo(stream, 0, 0), S_OK);
}

// In the first case the side file's name belongs to a folder that is not empty; in the second the
// file is well-formed, but its root is not File, so the comments have nowhere to go.
INSTANTIATE_TEST_SUITE_P(Cases, SideFileFailure,
                         ::testing::Values(SIDE_FAILURE_CASE{"SideFileNameTakenByAFolder", nullptr},
                                           SIDE_FAILURE_CASE{"SideFileWithoutAPlaceForComments", "<Notes/>"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- coded segments, formats and maps --------------------------------------------------------

TEST_F(TtxDocument, BoldSharesOneFilterStyle) {
  OpenText("<Tu><Tuv Lang=\"EN-US\"><df Italic=\"on\">i</df> <df Bold=\"on\">b</df></Tuv>"
           "<Tuv Lang=\"DE-DE\"><df Bold=\"on\">f</df></Tuv></Tu>");
  auto [source, target] = Coded(filter, 0);
  ASSERT_EQ(source.text, u"\u25BAi\u25C4 \u25BAb\u25C4");
  ASSERT_EQ(target.text, u"\u25BAf\u25C4");
  // Index 5 is the b of the source, behind marker, i, marker, space and marker; index 1 is the f
  // of the target. Equal numbers show that both sides draw on one style table of the filter.
  EXPECT_EQ(source.styles[5], target.styles[1]);
  EXPECT_NE(source.styles[1], source.styles[5]);
  SEGMENT_STYLE style{};
  ASSERT_EQ(filter->GetSegmentRecord(target.styles[1], &style), S_OK);
  EXPECT_EQ(style.flags, static_cast<uint32_t>(STYLE_WEIGHT));
  EXPECT_EQ(style.font.lfWeight, 700);
  // Style 0 stands for no style and gives S_FALSE, which is not a failure code.
  EXPECT_EQ(filter->GetSegmentRecord(0, &style), S_FALSE);
  EXPECT_EQ(filter->GetSegmentRecord(0, nullptr), E_POINTER);
  // There is only one unit, so index 1 gives S_FALSE and no buffers.
  Coded(filter, 1, S_FALSE);

  iMallocHeap heap;
  DWORD *words = nullptr;
  ULONG count = 0;
  // The target call answers E_NOTIMPL even for a unit that does not exist, whereas the source call
  // checks the index.
  EXPECT_EQ(filter->GetTargetFormat(&heap, 1, &words, &count), E_NOTIMPL);
  EXPECT_EQ(filter->GetSourceFormat(&heap, 1, &words, &count), E_INVALIDARG);
  WCHAR *tag = nullptr;
  ULONG length = 0;
  EXPECT_EQ(filter->GetSourceTag(0, 40, 0, &heap, &tag, &length), E_FAIL);  // past the text
  EXPECT_EQ(filter->GetTargetTag(1, 0, 0, &heap, &tag, &length), E_FAIL);
}

struct FormatCase {
  const char *name;
  std::string tuv;
  std::vector<DWORD> words;  // with the summary word
};

class Formats : public TtxDocument, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, GiveRunsPerCharacter) {
  OpenText("<Tu><Tuv>" + GetParam().tuv + "</Tuv><Tuv>x</Tuv></Tu>");
  iMallocHeap heap;
  DWORD *words = nullptr;
  ULONG count = 0;
  ASSERT_EQ(filter->GetSourceFormat(&heap, 0, &words, &count), S_OK);
  // The count leaves out the summary word, so one word more than count is read: four letters give
  // five words.
  EXPECT_EQ(std::vector<DWORD>(words, words + count + 1), GetParam().words);
  heap.Free(words);
}

// Bit 0 marks the first letter of a run, so bc in superscript gives 0x21, 0x20. Neighbouring df
// elements with the same value form one run, 0x11, 0x10. A bold df inside superscript has no
// position of its own and starts a run with value 0, hence 0x1. In these cases the last word
// equals all the others joined by OR.
INSTANTIATE_TEST_SUITE_P(
    Runs, Formats,
    ::testing::Values(FormatCase{"NoDf", "abcd", {0, 0, 0, 0, 0}},
                      FormatCase{"Superscript", "a<df Position=\"superscript\">bc</df>d", {0, 0x21, 0x20, 0, 0x21}},
                      FormatCase{"AdjacentSameValue",
                                 "<df Position=\"subscript\">a</df><df Position=\"subscript\">b</df>",
                                 {0x11, 0x10, 0x11}},
                      FormatCase{"InnermostDecides", "<df Position=\"superscript\">a<df Bold=\"on\">b</df></df>",
                                 {0x21, 0x1, 0x21}}),
    [](const auto &info) { return std::string(info.param.name); });

struct MapCase {
  const char *name;
  std::string tuv;
  std::vector<ULONG> in, out;
};

class PositionMaps : public TtxDocument, public ::testing::WithParamInterface<MapCase> {};

TEST_P(PositionMaps, GiveCodedPositions) {
  OpenText("<Tu><Tuv>" + GetParam().tuv + "</Tuv><Tuv>x</Tuv></Tu>");
  // One result is written for each input position, so the output must be as long as the input.
  std::vector<ULONG> out(GetParam().in.size());
  ASSERT_EQ(filter->MapSourcePositions(0, GetParam().in.data(), out.data(), static_cast<ULONG>(out.size())), S_OK);
  EXPECT_EQ(out, GetParam().out);
  // The document has only unit 0, so index 1 is refused.
  EXPECT_EQ(filter->MapTargetPositions(1, GetParam().in.data(), out.data(), 1), E_INVALIDARG);
}

// Input positions count the raw text, here a<b>b, and results count the coded text: letter,
// placeholder, letter. Positions 1 to 3 lie in the tag and move behind its placeholder to 2, where
// the last b stands too; 9 is past the text and stays 9. In the second case a moves behind the
// opening marker to 1, and b behind both markers to 3.
INSTANTIATE_TEST_SUITE_P(
    Maps, PositionMaps,
    ::testing::Values(MapCase{"TagBetweenLetters", "a<ut>&lt;b&gt;</ut>b", {0, 1, 2, 3, 4, 9}, {0, 2, 2, 2, 2, 9}},
                      MapCase{"DfAroundALetter", "<df Bold=\"on\">a</df>b", {0, 1}, {1, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- restore information and exports ----------------------------------------------------------

TEST_F(TtxDocument, RestoreInformation) {
  OpenText("<Tu><Tuv>a</Tuv><Tuv>b</Tuv></Tu>");
  RESTORE_INFO info{};
  // A size other than that of the structure is refused before anything is filled in.
  info.size = 1643;
  info.flags = 7;
  EXPECT_EQ(filter->GetRestoreInfo(&info), E_INVALIDARG);
  info.size = sizeof(info);
  ASSERT_EQ(filter->GetRestoreInfo(&info), S_OK);
  EXPECT_EQ(info.flags, 7u);
  EXPECT_EQ(std::u16string(info.extension), u"ttx");
  // Only the file name of the stored path C:\docs\manual.doc is given.
  EXPECT_EQ(std::u16string(info.document), u"manual.doc");
  EXPECT_EQ(info.codePage, 0u);
  EXPECT_EQ(std::u16string(info.encoding), u"UTF-8");
  info.flags = 0;
  // With no flag set nothing is asked for, and a correct size still gives S_FALSE.
  EXPECT_EQ(filter->GetRestoreInfo(&info), S_FALSE);
}

struct ExportCase {
  const char *name;
  std::string raw;
  std::string source, target;
};

class Exports : public TtxDocument, public ::testing::WithParamInterface<ExportCase> {};

// The same document is exported twice from one open filter, so the first export may not change the
// tree for the second.
TEST_P(Exports, WriteTagsWithOneSide) {
  OpenText(GetParam().raw);
  EXPECT_EQ(Export(true, 1252), GetParam().source);
  EXPECT_EQ(Export(false, 1252), GetParam().target);
}

// The first Tuv of a unit feeds the source export, the second the target export, and a third feeds
// neither. Text outside the units is dropped, while tags outside them go into both. A ut inside
// one df is written, but inside a df within a df it is not, which leaves <i> alone.
INSTANTIATE_TEST_SUITE_P(
    Documents, Exports,
    ::testing::Values(
        ExportCase{"TagsAroundAUnit", "<ut>&lt;p&gt;</ut><Tu><Tuv>Hello</Tuv><Tuv>Hallo</Tuv></Tu><ut>&lt;/p&gt;</ut>",
                   "<p>Hello</p>", "<p>Hallo</p>"},
        ExportCase{"UnsegmentedTextLeftOut", "loose <Tu><Tuv>s</Tuv><Tuv>t</Tuv></Tu> text", "s", "t"},
        ExportCase{"UnitWithOneTuv", "<Tu><Tuv>only</Tuv></Tu>", "only", ""},
        ExportCase{"ThirdTuvLeftOut", "<Tu><Tuv>s</Tuv><Tuv>t</Tuv><Tuv>x</Tuv></Tu>", "s", "t"},
        ExportCase{"DfInDfLeftOut", "<df><df><ut>&lt;b&gt;</ut></df></df><df><ut>&lt;i&gt;</ut></df>", "<i>", "<i>"},
        ExportCase{"TagsInsideTheTuv", "<Tu><Tuv>a<ut>&lt;br&gt;</ut>b</Tuv><Tuv><df Bold=\"on\">c</df></Tuv></Tu>",
                   "a<br>b", "c"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TtxDocument, ExportCodePages) {
  // The two bytes C3 A9 are é in UTF-8. Code page 1252 writes it as the single byte E9.
  OpenText("<Tu><Tuv>\xC3\xA9t\xC3\xA9</Tuv><Tuv>x</Tuv></Tu>");
  EXPECT_EQ(Export(true, 1252), "\xE9t\xE9");
  // Code page 65279 gives UTF-16 with the low byte first and no byte-order mark. The length of 6
  // is spelled out because the expected text contains zero bytes.
  EXPECT_EQ(Export(true, 65279), std::string("\xE9\0t\0\xE9\0", 6));
}

// A stream that takes a few bytes and then fails.
class CShortStream : public ISequentialStream {
 public:
  explicit CShortStream(ULONG room) : room(room) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The stream lives on the stack of the test, so the counts are fixed and Release never deletes
  // it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  // Takes what still fits and reports a fault as soon as something is left over. With room for 4,
  // a write of 3 succeeds and leaves 1; the next write of 5 takes 1 and fails.
  HRESULT Write(const void *, ULONG n, ULONG *written) override {
    ULONG take = n < room ? n : room;
    room -= take;
    if (written) *written = take;
    return take < n ? STG_E_WRITEFAULT : S_OK;
  }
  // The bytes still free. The test reads this to learn how much was written.
  ULONG room;
};

TEST_F(TtxDocument, FailingWriteEndsTheExport) {
  OpenText("<ut>&lt;p&gt;</ut><Tu><Tuv>Hello</Tuv><Tuv>Hallo</Tuv></Tu><ut>&lt;/p&gt;</ut>");
  Ptr<IQVXmlNode> root;
  Ptr<IQVXmlNode> unit;
  ASSERT_EQ(filter->GetNode(0, 0, IID_IQVXmlNode, reinterpret_cast<void **>(&unit)), S_OK);
  // The walker needs the whole tree, and the filter hands out nodes of units, so the root is
  // reached from the first unit.
  unit->GetRoot(reinterpret_cast<INode **>(&root));
  CShortStream full(4);
  auto *walker = new iWalkSaveSide(&full, 1252, true);
  // The error of the stream has to come back from Save unchanged, not as a general failure.
  EXPECT_EQ(walker->Save(root), STG_E_WRITEFAULT);
  walker->Release();
  CShortStream roomy(100);
  walker = new iWalkSaveSide(&roomy, 1252, true);
  EXPECT_EQ(walker->Save(root), S_OK);
  // The export <p>Hello</p> has 12 bytes: 3 for the first tag, 5 for the word and 4 for the last
  // tag.
  EXPECT_EQ(roomy.room, 100u - 12u);
  walker->Release();
}

// ---- documents built from another filter -------------------------------------------------------

TEST_F(TtxDocument, CopyFromAnotherFilter) {
  Ptr<iQVTTXPlugIn> other(NewFilter());
  std::u16string corpus = kCorpus + u"ttx/Test02_allseg.html.ttx";
  ASSERT_EQ(static_cast<IImportFilter *>(other.p)->Open(corpus.c_str(), nullptr), S_OK);
  std::vector<Segment> wanted = ReadAll(other.p);

  COPY_OPTIONS options{};
  options.size = sizeof(options);
  // Both languages are set by the caller here: 0x407 is German (Germany) and 0x409 is English
  // (United States). The header must show these two as de-DE and en-US.
  options.flags = COPY_SOURCELANG | COPY_TARGETLANG;
  options.sourceLcid = 0x407;
  options.targetLcid = 0x409;
  ASSERT_EQ(filter->CopyFrom(other.p, &options), S_OK);
  std::vector<Segment> copied = ReadAll(Face());
  ASSERT_EQ(copied.size(), wanted.size()) << Narrow(SavedBytes(filter)).substr(0, 600);
  for (size_t i = 0; i < copied.size(); ++i) {
    EXPECT_EQ(copied[i].source, wanted[i].source) << i;
    EXPECT_EQ(copied[i].target, wanted[i].target) << i;
  }
  std::string bytes = Narrow(SavedBytes(filter));
  EXPECT_NE(bytes.find("SourceLanguage=\"de-DE\""), std::string::npos) << bytes.substr(0, 800);
  EXPECT_NE(bytes.find("TargetLanguage=\"en-US\""), std::string::npos);
  // A line break after every unit (the XML module writes it as character references).
  size_t units = 0, breaks = 0;
  for (size_t at = bytes.find("</Tu>"); at != std::string::npos; at = bytes.find("</Tu>", at + 1)) {
    ++units;
    // The break is looked for right behind the five characters of the end tag, either as two plain
    // characters or as two references of six characters each. The comparison counts as 0 or 1.
    breaks += bytes.compare(at + 5, 2, "\r\n") == 0 || bytes.compare(at + 5, 12, "&#x0D;&#x0A;") == 0;
  }
  EXPECT_EQ(units, wanted.size());
  EXPECT_EQ(breaks, units);
  EXPECT_NE(bytes.find("CreationTool=\"Quorvix\""), std::string::npos);
  // Saved with its side file: there is no file, so no side file anywhere.
  Ptr<IStream> stream(NewStream());
  EXPECT_EQ(filter->SaveTo(stream, 1, 0), S_OK);
  // With an empty document path the side file's name would be just the suffix, in the current
  // folder.
  EXPECT_FALSE(std::filesystem::exists(".comments"));

  // The first index is included and the end is not: 0 to 2 gives two units. Each bound counts only
  // with its flag, so the end of 0 in the second row is ignored. A first index past the last unit,
  // or an end before the first, gives an empty document and not an error.
  struct Range {
    DWORD flags;
    uint32_t first, end;
    size_t units;
  } ranges[] = {{COPY_END, 0, 2, 2}, {COPY_FIRST, 5, 0, wanted.size() - 5}, {COPY_FIRST, 500, 0, 0},
                {COPY_FIRST | COPY_END, 3, 1, 0}};
  for (const Range &range : ranges) {
    options.flags = range.flags;
    options.first = range.first;
    options.end = range.end;
    // The same filter takes every copy, so each call has to replace the document of the one
    // before; otherwise the counts would add up.
    ASSERT_EQ(filter->CopyFrom(other.p, &options), S_OK);
    ULONG count = 0;
    Face()->GetSegmentCount(&count);
    EXPECT_EQ(count, range.units) << range.flags << " " << range.first << " " << range.end;
  }
}

TEST(TtxLanguages, ValuesAreIsoNames) {
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  Ptr<iQVTTXPlugIn> other(NewFilter());
  std::u16string corpus = kCorpus + u"ttx/Test01.html.ttx";
  ASSERT_EQ(static_cast<IImportFilter *>(other.p)->Open(corpus.c_str(), nullptr), S_OK);
  COPY_OPTIONS options{};
  options.size = sizeof(options);
  // The end of 1 keeps the copy to a single unit, since only the header is looked at.
  options.flags = COPY_SOURCELANG | COPY_TARGETLANG | COPY_END;
  options.sourceLcid = 0x804;  // Chinese (PRC)
  options.targetLcid = 0x411;  // Japanese
  options.end = 1;
  ASSERT_EQ(filter->CopyFrom(other.p, &options), S_OK);
  std::string bytes = Narrow(SavedBytes(filter));
  EXPECT_NE(bytes.find("SourceLanguage=\"zh-CN\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("TargetLanguage=\"ja-JP\""), std::string::npos) << bytes;
}
}  // namespace

namespace {
// Calls a script member with a file path and a code page, again in reverse order. The string stays
// with this function and is freed after the call, so the member may not keep it.
VARIANT CallMember(iQVTTXPlugIn *filter, DISPID member, const std::u16string &path, LONG codePage) {
  BSTR text = SysAllocString(path.c_str());
  VARIANT arguments[2];
  arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = text;
  arguments[0].vt = VT_I4;
  arguments[0].lVal = codePage;
  DISPPARAMS params{arguments, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  filter->InvokeEx(member, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  SysFreeString(text);
  return result;
}

// The script members write files under a temporary name: a failed save keeps the old file.
TEST_F(TtxDocument, ScriptSavesKeepTheOldFileOnFailure) {
  OpenCopy("Test01.html.ttx");
  std::filesystem::path out = folder / "out.ttx";
  std::ofstream(out) << "old";
  VARIANT result = CallMember(filter, bQVImportPlugin::kSaveTo, Path(out), 0);
  EXPECT_EQ(result.lVal, 1);
  // The file now holds exactly the bytes of the opened document, which also shows that the old
  // text was replaced as a whole.
  EXPECT_EQ(FileBytes(out), FileBytes(path));
  // The successful save has overwritten the file, so the old text is put back for the failing
  // saves to leave alone.
  std::ofstream(out) << "old";
  Face()->Close();  // nothing to write: the save fails
  result = CallMember(filter, bQVImportPlugin::kSaveTo, Path(out), 0);
  EXPECT_EQ(result.lVal, 0);
  EXPECT_EQ(FileBytes(out), "old");
  result = CallMember(filter, bQVImportPlugin::kSaveAsTarget, Path(out), 1252);
  EXPECT_EQ(result.lVal, 0);
  EXPECT_EQ(FileBytes(out), "old");
}

// The corpus document's exports are its HTML page with one side's texts.
TEST_F(TtxDocument, CorpusExportsInBothCodePages) {
  OpenCopy("Test01.html.ttx");
  std::vector<Segment> segments = ReadAll(Face());
  ASSERT_FALSE(segments.empty());
  std::filesystem::path source = folder / "source.html", target = folder / "target.html";
  EXPECT_EQ(CallMember(filter, bQVImportPlugin::kSaveAsSource, Path(source), 65279).lVal, 1);
  EXPECT_EQ(CallMember(filter, bQVImportPlugin::kSaveAsTarget, Path(target), 1252).lVal, 1);
  std::string wide = FileBytes(source), narrow = FileBytes(target);
  // The source export is UTF-16, so two bytes make one unit; they are copied as they stand, which
  // fits a little-endian platform.
  std::u16string sourceText(wide.size() / 2, u'\0');
  std::memcpy(sourceText.data(), wide.data(), sourceText.size() * 2);
  EXPECT_NE(sourceText.find(u"<html"), std::u16string::npos);
  EXPECT_NE(narrow.find("<html"), std::string::npos);
  // Every unit's text is in its export (tags included, as the raw text holds them).
  for (const Segment &segment : segments) {
    EXPECT_NE(sourceText.find(segment.source), std::u16string::npos) << std::string(segment.source.begin(),
                                                                                    segment.source.end());
    std::string target8;
    // Characters outside ASCII become question marks, because their bytes in code page 1252 differ
    // from the UTF-16 value or its UTF-8 form in general.
    for (char16_t c : segment.target) target8 += c < 0x80 ? static_cast<char>(c) : '?';
    // Such a target is left out of the comparison. A target with a real question mark is skipped
    // along with them.
    if (target8.find('?') == std::string::npos) {
      EXPECT_NE(narrow.find(target8), std::string::npos) << target8;
    }
  }
}
}  // namespace
