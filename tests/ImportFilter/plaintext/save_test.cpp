// Saving: the unedited file given back byte for byte, a changed target written in the
// file's encoding with every other byte kept, documents built by CopyFrom, and stream faults.
#include <gtest/gtest.h>

#include <win32/error.h>
#include <win32/oleauto.h>
#include "support.h"

using namespace texttest;

namespace {

// Both RoundTrip tests run once for each name here. A test opens the file through Import(), may
// change a target through Edit(), and writes the document out through Save(), all on one filter
// object, then compares bytes. A file added to the list needs at least three segments and an ASCII
// target in segment 1 that is not empty and occurs nowhere earlier in the file, because
// OneTargetChangesOnlyItsBytes replaces the first match it finds.
const char *const kFixtures[] = {"tab_utf8.txt", "tab_utf16.txt", "tab_1252.txt", "brackets.csv"};

// Sets up records of the form "a];b]", which give the source a and the target b. The record
// separator keeps its default. The tests call this before they open the document.
void UseBrackets(FilterHolder &f) {
  f->Settings().field = u";";
  f->Settings().sourceRight = u"]";
  f->Settings().targetRight = u"]";
}

class RoundTrip : public testing::TestWithParam<const char *> {};

TEST_P(RoundTrip, UneditedSaveGivesTheFileBack) {
  FilterHolder f;
  if (std::string(GetParam()) == "brackets.csv") UseBrackets(f);
  const std::filesystem::path path = Fixture(GetParam());
  ASSERT_EQ(f.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  // A file taken as one big record would come back unchanged too, so the count shows that it was
  // really split.
  EXPECT_GT(count, 2u);
  EXPECT_EQ(Saved(f.Save()), ReadBytes(path));
}

TEST_P(RoundTrip, OneTargetChangesOnlyItsBytes) {
  FilterHolder f;
  const bool brackets = std::string(GetParam()) == "brackets.csv";
  if (brackets) UseBrackets(f);
  const std::filesystem::path path = Fixture(GetParam());
  ASSERT_EQ(f.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  const std::string before = AllSegments(f.Import());
  ASSERT_EQ(SetTargetText(f, 1, u"Neu"), S_OK);
  const std::string saved = Saved(f.Save());
  // The expected bytes: the old target's bytes replaced by the new text's.
  const std::string original = ReadBytes(path);
  // AllSegments gives "a|b;c|d;e|f". Cutting behind the first ";" leaves "c|d;e|f", and the part
  // between its "|" and the next ";" is "d", the target of segment 1. The first segment must
  // therefore hold no ";" of its own, and the second source no "|".
  std::string oldTarget = before.substr(before.find(';') + 1);
  oldTarget = oldTarget.substr(oldTarget.find('|') + 1, oldTarget.find(';') - oldTarget.find('|') - 1);
  std::string oldBytes, newBytes;
  if (std::string(GetParam()) == "tab_utf16.txt") {
    // The low byte goes first, as in the fixture, so "d" becomes 64 00.
    for (char16_t c : Wide(oldTarget)) oldBytes += static_cast<char>(c & 0xFF), oldBytes += static_cast<char>(c >> 8);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the "N".
    newBytes = std::string("N\0e\0u\0", 6);
  } else {
    oldBytes = oldTarget;  // ASCII in every fixture
    newBytes = "Neu";
  }
  std::string expected = original;
  // The search covers the whole file, sources included, and takes the first match.
  const size_t at = expected.find(oldBytes);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, oldBytes.size(), newBytes);
  EXPECT_EQ(saved, expected);
  // Read back, the document has the new target in its place.
  FilterHolder again;
  // This is a new filter with settings of its own, so the brackets have to be set again before it
  // can split the saved file in the same way.
  if (brackets) UseBrackets(again);
  ASSERT_EQ(OpenBytes(again, std::string("again_") + GetParam(), saved), S_OK);
  std::string wanted = before;
  // Starting at the first ";" passes over segment 0, where the same text may also stand.
  wanted.replace(wanted.find(oldTarget, wanted.find(';')), oldTarget.size(), "Neu");
  EXPECT_EQ(AllSegments(again.Import()), wanted);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, testing::ValuesIn(kFixtures), [](const auto &info) {
  std::string name = info.param;
  // googletest accepts letters, digits and underscores in a test name, so "tab_utf8.txt" becomes
  // "tab_utf8_txt". The cast is needed because isalnum is undefined for negative char values.
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The literals break off before the "e" because a hex escape takes in every hex digit that
// follows: \x9Fe would be read as one escape.
TEST(Save, MarkAndMissingLastSeparatorAreKept) {
  FilterHolder f;
  // UTF-8 without a mark, the last record without CR LF.
  const std::string bytes = "Gr\xC3\xBC\xC3\x9F" "e\tHello\r\nZwei\tTwo";
  ASSERT_EQ(OpenBytes(f, "nomark.txt", bytes), S_OK);
  // No mark names the encoding, so the valid two-byte sequences C3 BC and C3 9F have to. A file of
  // the same layout in pure ASCII is kWriteAnsi in CharactersTheCodePageLacksFailTheSave.
  EXPECT_EQ(f->WriterKind(), plaintext::kWriteUtf8);
  EXPECT_EQ(Saved(f.Save()), bytes);
  ASSERT_EQ(SetTargetText(f, 1, u"Deux"), S_OK);
  EXPECT_EQ(Saved(f.Save()), "Gr\xC3\xBC\xC3\x9F" "e\tHello\r\nZwei\tDeux");
}

// The text between the closing bracket of a target and the end of its record belongs to no
// segment. In "a];b] note" the target is "b", and " note" has to come from the bytes of the file.
TEST(Save, TextBehindTheParenthesisIsKept) {
  FilterHolder f;
  UseBrackets(f);
  ASSERT_EQ(OpenBytes(f, "kept.csv", "a];b] note\r\nc];d]\r\n"), S_OK);
  ASSERT_EQ(SetTargetText(f, 0, u"B"), S_OK);
  EXPECT_EQ(Saved(f.Save()), "a];B] note\r\nc];d]\r\n");
}

// The last record "x" is a source with an empty target and has no tab. Writing the target alone
// would give "xy", which reads back as a longer source, so the save has to put the tab in first.
TEST(Save, RecordWithoutFieldSeparatorGetsOneBeforeItsNewTarget) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "nosep.txt", "a\tb\r\nx"), S_OK);
  ASSERT_EQ(AllSegments(f.Import()), "a|b;x|");
  ASSERT_EQ(SetTargetText(f, 1, u"y"), S_OK);
  EXPECT_EQ(Saved(f.Save()), "a\tb\r\nx\ty");
}

TEST(Save, NewTargetTakesTheFileEncoding) {
  // The sizes are given because the UTF-16 texts hold zero bytes. The new target U+00E4 is the one
  // byte E4 in the ANSI file, the two bytes C3 A4 in UTF-8, where 13 bytes become 14, and E4 00 in
  // UTF-16, where the size stays 12.
  struct Case {
    const char *name, *bytes;
    size_t size;
    const char *expected;
    size_t expectedSize;
  };
  const Case cases[] = {
      {"ansi.txt", "a\tb\r\nc\td\r\n", 10, "a\t\xE4\r\nc\td\r\n", 10},
      {"utf8.txt", "\xEF\xBB\xBF" "a\tb\r\nc\td\r\n", 13, "\xEF\xBB\xBF" "a\t\xC3\xA4\r\nc\td\r\n", 14},
      {"utf16.txt", "\xFF\xFE" "a\0\t\0b\0\r\0\n\0", 12, "\xFF\xFE" "a\0\t\0\xE4\0\r\0\n\0", 12},
  };
  for (const Case &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, c.name, std::string(c.bytes, c.size)), S_OK) << c.name;
    ASSERT_EQ(SetTargetText(f, 0, u"\u00E4"), S_OK);
    EXPECT_EQ(Saved(f.Save()), std::string(c.expected, c.expectedSize)) << c.name;
  }
}

// The stream already holds 100 bytes and the document has 5. A save that just wrote over the start
// would leave 95 of the old bytes behind it. The unedited and the edited document are both
// checked.
TEST(Save, LongerStreamIsCutBehindTheLastRecord) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "short.txt", "a\tb\r\n"), S_OK);
  EXPECT_EQ(Saved(f.Save(), std::string(100, 'x')), "a\tb\r\n");
  ASSERT_EQ(SetTargetText(f, 0, u"c"), S_OK);
  EXPECT_EQ(Saved(f.Save(), std::string(100, 'x')), "a\tc\r\n");
}

TEST(Save, DocumentWithoutPairsKeepsItsBytes) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "empty.txt", "\xFF\xFE"), S_OK);
  // The start value 7 makes sure that the zero below was written by the call.
  ULONG count = 7;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Saved(f.Save()), "\xFF\xFE");
}

TEST(Save, FailingStreamIsReported) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "fail.txt", "a\tb\r\nc\td\r\n"), S_OK);
  // The first pass saves the document as opened, the second with a changed target. The stream
  // takes 4 of the document's 10 bytes, so both passes run out of room, and each needs a new
  // stream because the first one stays full.
  for (bool changed : {false, true}) {
    if (changed) {
      ASSERT_EQ(SetTargetText(f, 1, u"D"), S_OK);
    }
    auto *stream = new CFullStream(4);
    EXPECT_TRUE(FAILED(f.Save()->SaveTo(stream, 0, 0))) << changed;
    stream->Release();
  }
}

// Records end at CR LF, LF or CR, as the file has them, and each keeps its own line end
// when a target of another record changes.
TEST(Save, EveryRecordKeepsItsOwnLineEnd) {
  struct Case {
    const char *name, *bytes, *segments, *edited;
  };
  // In blank.txt the first record ends at the first LF. The second LF stands where a source
  // begins, and a source runs on to the next tab, so segment 1 has the source "\nc".
  const Case cases[] = {
      {"lf.tsv", "a\tb\nc\td\ne\tf\n", "a|b;c|d;e|f", "a\tb\nc\tD\ne\tf\n"},
      {"cr.txt", "a\tb\rc\td\re\tf", "a|b;c|d;e|f", "a\tb\rc\tD\re\tf"},
      {"mixed.tab", "a\tb\r\nc\td\ne\tf\r", "a|b;c|d;e|f", "a\tb\r\nc\tD\ne\tf\r"},
      {"blank.txt", "a\tb\n\nc\td\n", "a|b;\nc|d", "a\tb\n\nc\tD\n"},
  };
  for (const Case &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, c.name, c.bytes), S_OK) << c.name;
    EXPECT_EQ(AllSegments(f.Import()), c.segments) << c.name;
    EXPECT_EQ(Saved(f.Save()), c.bytes) << c.name;
    ASSERT_EQ(SetTargetText(f, 1, u"D"), S_OK);
    EXPECT_EQ(Saved(f.Save()), c.edited) << c.name;
  }
}

// An edited target is written in the file's encoding, every other record in its bytes as
// read: an ill-formed UTF-8 part stays as it was and no mark is added.
TEST(Save, IllFormedBytesOfAnUneditedRecordStay) {
  FilterHolder f;
  const std::string bytes = "x\xC1\xA1\tone\r\nGr\xC3\xBC\xC3\x9F" "e\ttwo\r\n";
  ASSERT_EQ(OpenBytes(f, "illformed.txt", bytes), S_OK);
  EXPECT_EQ(f->WriterKind(), plaintext::kWriteUtf8);
  // C1 cannot begin a UTF-8 sequence and A1 cannot stand alone, so each of the two bytes is read
  // as U+FFFD, which Narrow writes as EF BF BD. If the save encoded the first record anew from its
  // text, these six bytes would replace C1 A1.
  EXPECT_EQ(AllSegments(f.Import()), "x\xEF\xBF\xBD\xEF\xBF\xBD|one;Gr\xC3\xBC\xC3\x9F" "e|two");
  ASSERT_EQ(SetTargetText(f, 1, u"zwei \u00E4"), S_OK);
  EXPECT_EQ(Saved(f.Save()), "x\xC1\xA1\tone\r\nGr\xC3\xBC\xC3\x9F" "e\tzwei \xC3\xA4\r\n");
}

// A text that the file's encoding cannot hold fails the save, which names the characters;
// nothing is replaced by a question mark.
TEST(Save, CharactersTheCodePageLacksFailTheSave) {
  struct Case {
    const char *name;
    std::u16string target;
    // Lists the characters the code page lacks, each once however often it occurs: the second
    // U+0141 is not repeated, and U+00F3, which the code page holds, is left out. A surrogate pair
    // counts as one character, U+1F600.
    const char16_t *named;
  };
  const Case cases[] = {
      {"polish.txt", u"\u0141\u00F3d\u017A \u0141", u"U+0141 \u0141, U+017A \u017A"},
      {"cjk.txt", u"\u672C", u"U+672C \u672C"},
      {"emoji.txt", u"a\U0001F600", u"U+1F600 \U0001F600"},
  };
  for (const Case &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, c.name, "a\tb\r\nc\td\r\n"), S_OK) << c.name;
    ASSERT_EQ(f->WriterKind(), plaintext::kWriteAnsi);
    ASSERT_EQ(SetTargetText(f, 0, c.target), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(Saved(f.Save(), "", &hr), "<save failed>") << c.name;
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
    IErrorInfo *info = nullptr;
    // The filter object itself hands out the error information while a failed save stands. The
    // source holds the reason, the description the characters.
    ASSERT_EQ(f.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK) << c.name;
    BSTR source = nullptr, description = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(std::u16string(source ? source : u""), u"The file's encoding cannot hold every character of the text");
    EXPECT_EQ(std::u16string(description ? description : u""), c.named) << c.name;
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
    // A text it holds saves again, and the reason is gone.
    ASSERT_EQ(SetTargetText(f, 0, u"\u00E4"), S_OK);
    EXPECT_EQ(Saved(f.Save()), "a\t\xE4\r\nc\td\r\n") << c.name;
    EXPECT_EQ(f.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
  }
}

// A filter of three pairs for CopyFrom.
class CThreePairs final : public bUnk, public IImportFilter {
 public:
  // Answers for IImportFilter and leaves other interfaces to bUnk. The pointer handed out carries
  // a reference that the caller must release.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IImportFilter)) {
      *ppv = static_cast<IImportFilter *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CanOpen(const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  // There is no file behind this filter. CopyFrom has to get the pairs from GetSegmentCount and
  // GetSegment.
  HRESULT Open(const WCHAR *, IProgress *) override { return E_FAIL; }
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *, LCID *) override { return E_FAIL; }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID, LCID) override { return S_OK; }
  HRESULT GetSegmentCount(ULONG *count) override {
    *count = 3;
    return S_OK;
  }
  // Allocates both strings from the caller's allocator, so the caller frees them. The empty target
  // of "zwei" is still a string, one terminating zero, and not a null pointer. The two DWORD
  // arrays are left untouched, so the caller must preset them. An index of 3 or more gives
  // S_FALSE.
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **, WCHAR **target, DWORD **) override {
    if (index >= 3) return S_FALSE;
    const char16_t *texts[3][2] = {{u"eins", u"one"}, {u"zwei", u""}, {u"drei", u"three"}};
    for (int side = 0; side < 2; ++side) {
      const std::u16string t = texts[index][side];
      // One unit is added for the terminating zero, at two bytes a unit: "eins" takes 10 bytes.
      auto *out = static_cast<WCHAR *>(allocator->Alloc((t.size() + 1) * 2));
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
      (side ? *target : *source) = out;
    }
    return S_OK;
  }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }
};

TEST(CopyFrom, ThreeSegmentsAreSavedAsThreeRecords) {
  FilterHolder f;
  auto *other = new CThreePairs;
  ASSERT_EQ(f.Save()->CopyFrom(other, nullptr), S_OK);
  // The test gives up its reference here, and the segments must still be readable from the copying
  // filter afterwards.
  other->Release();
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(AllSegments(f.Import()), "eins|one;zwei|;drei|three");
  // No file was opened: ANSI records without a mark.
  EXPECT_EQ(Saved(f.Save()), "eins\tone\r\nzwei\t\r\ndrei\tthree\r\n");
  ASSERT_EQ(SetTargetText(f, 1, u"two"), S_OK);
  EXPECT_EQ(Saved(f.Save()), "eins\tone\r\nzwei\ttwo\r\ndrei\tthree\r\n");
  EXPECT_EQ(f.Save()->CopyFrom(nullptr, nullptr), E_POINTER);
}

TEST(CopyFrom, AfterAUtf16FileTheRecordsAreUtf16) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(PathText(Fixture("tab_utf16.txt")).c_str(), nullptr), S_OK);
  auto *other = new CThreePairs;
  ASSERT_EQ(f.Save()->CopyFrom(other, nullptr), S_OK);
  other->Release();
  const std::string saved = Saved(f.Save());
  EXPECT_EQ(saved.substr(0, 6), std::string("\xFF\xFE" "e\0i\0", 6));
  // Two bytes for the mark and two for each of the 29 characters make 60. A record left over from
  // tab_utf16.txt would make the file longer.
  EXPECT_EQ(saved.size(), 2 + 2 * std::string("eins\tone\r\nzwei\t\r\ndrei\tthree\r\n").size());
}

}  // namespace
