// Entries of the error list: what a check's record becomes, what the list hands back,
// its current document, pending and committed entries, states and comments.
#include <cstring>
#include <memory>
#include <interfaces/projectfiles.h>
#include <win32/module.h>
#include "coretexts.h"
#include "listfixture.h"
#include "support/test_names.h"
#include "templist.h"
#include "testfilter.h"

using namespace errtest;

// The core's built-in texts, read from the module's string table (shared by the list's tests).
void BindCoreTexts() {
  // Set only after Bind has succeeded, so a failed load is tried again by the next caller. The
  // ASSERT leaves just this function; the test that called it goes on.
  static bool bound = false;
  if (bound) return;
  std::string path = std::string(QV_BIN_DIR) + "/QVCore.dll";
  std::u16string wide(path.begin(), path.end());
  // Mapped as a data file: the string table can be read, but none of the module's code runs. The
  // handle is not freed, so the texts stay available for the rest of the process.
  HMODULE core = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(core, nullptr);
  CoreTexts().Bind(core);
  bound = true;
}

namespace {

// ---- ERROR_INFO size x flags -> entry ----

struct EntryCase {
  // Size and flags go into the record; the other columns are what the entry must hold afterwards.
  // A field that is not taken falls back to -1 for segment, match and group, to 0 for state and
  // match flags, and to an empty text.
  const char *name;
  uint32_t size;
  uint32_t flags;
  int32_t segment, externalMatch, errorGroup, state;
  const char16_t *displayValue, *errorId;
  uint32_t matchFlags;
};

// A field is taken only if the record is long enough to hold it and its flag is set. For example,
// 0xFBFFFF lacks bit 0x40000, so the state stays 0 although 132 bytes hold it, while at 128 bytes
// the flag is set but the field lies outside. Likewise 0xFFE lacks bit 0, so the segment becomes
// -1 instead of 3.
const EntryCase kEntryCases[] = {
    {"Size96TakesTheBaseAndDefaultsTheRest", 96, 0xFFFFFF, 3, -1, -1, 0, u"", u"", 0},
    {"Size96WithoutSegmentGivesMinusOne", 96, 0xFFE, -1, -1, -1, 0, u"", u"", 0},
    {"Size120TakesMatchGroupDisplayAndId", 120, 0xFFFFFF, 3, 77, 5, 0, u"shown", u"1.6.1.8", 0},
    {"Size128IgnoresTheState", 128, 0xFFFFFF, 3, 77, 5, 0, u"shown", u"1.6.1.8", 0},
    {"Size132TakesTheState", 132, 0xFFFFFF, 3, 77, 5, 7, u"shown", u"1.6.1.8", 0},
    {"Size132WithoutStateFlagKeepsZero", 132, 0xFBFFFF, 3, 77, 5, 0, u"shown", u"1.6.1.8", 0},
    {"Size184IgnoresMatchFlags", 184, 0xFFFFFF, 3, 77, 5, 7, u"shown", u"1.6.1.8", 0},
    {"Size188TakesMatchFlags", 188, 0xFFFFFF, 3, 77, 5, 7, u"shown", u"1.6.1.8", 0x101},
    {"Size192WithoutExtendedFlags", 192, 0xFFF, 3, -1, -1, 0, u"", u"", 0},
};

class EntryFromRecord : public ListTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFromRecord, TakesWhatSizeAndFlagsAllow) {
  const EntryCase &c = GetParam();
  // The record lives in a block of exactly its size, so that a read past it is caught.
  std::unique_ptr<unsigned char[]> block(new unsigned char[c.size]);
  // The same full record is filled for every case, so any difference between the entries comes
  // from size and flags alone. The state Locked is the 7 in the table.
  ERROR_INFO full = Info(c.flags, c.size);
  full.segment = 3;
  full.errorType = u"T";
  full.message = u"M";
  full.value = u"V";
  full.externalMatch = 77;
  full.errorGroup = 5;
  full.displayValue = u"shown";
  full.errorId = u"1.6.1.8";
  full.state = ErrorState::Locked;
  full.matchFlags = 0x101;
  // Copies only the first c.size bytes. The rest of the record does not exist in the block,
  // whatever the flags claim.
  std::memcpy(block.get(), &full, c.size);
  ASSERT_EQ(report->AddError(reinterpret_cast<ERROR_INFO *>(block.get())), S_OK);
  list->Commit();
  const ERROR_ITEM *e = list->Entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->segment, c.segment);
  EXPECT_EQ(e->externalMatch, c.externalMatch);
  EXPECT_EQ(e->errorGroup, c.errorGroup);
  EXPECT_EQ(e->state, c.state);
  EXPECT_EQ(std::u16string(e->displayValue), c.displayValue);
  EXPECT_EQ(std::u16string(e->errorId), c.errorId);
  EXPECT_EQ(e->matchFlags, c.matchFlags);
  // The message lies within the shortest size tested here, so its flag alone decides whether it is
  // taken.
  EXPECT_EQ(std::u16string(e->message), c.flags & ERRINFO_MESSAGE ? u"M" : u"");
}

INSTANTIATE_TEST_SUITE_P(Sizes, EntryFromRecord, ::testing::ValuesIn(kEntryCases), qvtest::ByName);

// The refusal has to come before anything is stored, so the pending count stays 0.
TEST_F(ListTest, ARecordOfSizeZeroOrNullIsRefused) {
  ERROR_INFO info = Info(ERRINFO_SEGMENT, 0);
  EXPECT_EQ(report->AddError(&info), E_INVALIDARG);
  EXPECT_EQ(report->AddError(nullptr), E_INVALIDARG);
  EXPECT_EQ(list->PendingCount(), 0u);
}

// A record shorter than the base fields is read only as far as it goes.
TEST_F(ListTest, AShortRecordIsReadOnlyInsideItsSize) {
  // 28 bytes reach just to the end of targetEnd, the last of the position fields. The message and
  // the plug-in lie behind it.
  std::unique_ptr<unsigned char[]> block(new unsigned char[28]);
  // The flags claim more fields than 28 bytes can hold. The size must win: the fields outside get
  // their defaults, an empty message and a null plug-in.
  ERROR_INFO full = Info(0xFFFF, 28);
  full.segment = 9;
  full.sourceStart = 1;
  full.sourceEnd = 2;
  full.targetStart = 3;
  full.targetEnd = 4;
  std::memcpy(block.get(), &full, 28);
  ASSERT_EQ(report->AddError(reinterpret_cast<ERROR_INFO *>(block.get())), S_OK);
  list->Commit();
  const ERROR_ITEM *e = list->Entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->segment, 9);
  EXPECT_EQ(e->targetEnd, 4);
  EXPECT_EQ(std::u16string(e->message), u"");
  EXPECT_EQ(e->plugIn, nullptr);
}

TEST_F(ListTest, TheExternalMatchComesFromTheFiltersSegmentInformation) {
  auto *filter = new CTestFilter;
  filter->segments = {{u"a", u"b"}, {u"c", u"d"}};
  filter->matches[1] = 85;
  // The list asks the filter only for the document that is current, so the filter is opened on the
  // same path that BeginFile announces. Only segment 1 has a match value there.
  filter->Open(u"/doc.ttx", nullptr);
  report->BeginFile(u"/doc.ttx", nullptr, filter->Unknown());
  Add(1);                                   // asked of the current filter: 85
  Add(0);                                   // the filter has no value: -1
  ERROR_INFO other = Info(ERRINFO_SEGMENT | ERRINFO_SOURCEFILE);
  // The same segment number that gives 85 in the current document. It must still give -1, because
  // the record names another file.
  other.segment = 1;
  other.sourceFile = u"/other.ttx";         // not the open document: -1
  report->AddError(&other);
  ERROR_INFO given = Info(ERRINFO_SEGMENT | ERRINFO_EXTERNALMATCH);
  given.segment = 1;
  given.externalMatch = 12;                 // the record's own value wins
  report->AddError(&given);
  list->Commit();
  // Entries keep the order in which they were added, so the indexes follow the four records above.
  EXPECT_EQ(list->Entry(0)->externalMatch, 85);
  EXPECT_EQ(list->Entry(1)->externalMatch, -1);
  EXPECT_EQ(list->Entry(2)->externalMatch, -1);
  EXPECT_EQ(list->Entry(3)->externalMatch, 12);
  filter->Release();
}

// ---- pending and committed ----

TEST_F(ListTest, EntriesWaitPendingUntilTheCommit) {
  ERROR_INFO info = Info(ERRINFO_SEGMENT);
  ASSERT_EQ(report->AddError(&info), S_OK);
  ASSERT_EQ(report->AddError(&info), S_OK);  // no duplicate test
  // Starts at 9 so that the 0 below can only come from GetErrorCount. Pending entries are not
  // counted there, yet they already mark the list as modified.
  ULONG count = 9;
  EXPECT_EQ(report->GetErrorCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list->PendingCount(), 2u);
  EXPECT_TRUE(list->Modified());
  list->Commit();
  report->GetErrorCount(&count);
  EXPECT_EQ(count, 2u);
  list->Commit();  // committed already: nothing more
  report->GetErrorCount(&count);
  EXPECT_EQ(count, 2u);
}

// A commit appends: entry 0 keeps its place and the later one gets index 1.
TEST_F(ListTest, EntriesAddedAfterACommitAreCommittedByTheNextOne) {
  Add(0);
  list->Commit();
  Add(1);
  list->Commit();
  ULONG count = 0;
  report->GetErrorCount(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list->Entry(1)->segment, 1);
}

// ---- reading back ----

TEST_F(ListTest, GetErrorAt96LeavesTheLaterFieldsAlone) {
  Add(2, u"m", 0, 4);
  list->Commit();
  ERROR_INFO out = Info(0, 96);
  // Marker values for the fields behind byte 96. A caller that passes the short size has no room
  // for them, so GetError must not write there.
  out.externalMatch = 1234;
  out.errorGroup = 1234;
  out.state = 1234;
  ASSERT_EQ(report->GetError(0, &out), S_OK);
  // The flags passed in are replaced by the ones for the fields filled. Neither a plug-in nor an
  // import filter was given, so both bits are missing, and so are all bits of the later fields.
  EXPECT_EQ(out.flags, 0xEFFu & ~uint32_t(ERRINFO_IMPORTFILTER));
  EXPECT_EQ(out.segment, 2);
  EXPECT_EQ(out.externalMatch, 1234);
  EXPECT_EQ(out.errorGroup, 1234);
  EXPECT_EQ(out.state, 1234);
  EXPECT_EQ(out.size, 96u);
}

TEST_F(ListTest, GetErrorAt192WritesEverythingWithItsFlags) {
  auto *filter = new CTestFilter;
  report->BeginFile(u"/doc.ttx", nullptr, filter->Unknown());
  // The record names neither a file nor an import filter; the entry takes both from the BeginFile
  // call above.
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_PLUGIN | ERRINFO_ERRORID | ERRINFO_GROUP);
  info.plugIn = filter->Unknown();
  info.errorId = u"1.6.1.8";
  info.errorGroup = 3;
  report->AddError(&info);
  Add(1);
  list->Commit();
  ERROR_INFO out = Info(0);
  ASSERT_EQ(report->GetError(0, &out), S_OK);
  EXPECT_EQ(out.flags, 0x4FFFFu);
  EXPECT_EQ(out.plugIn, filter->Unknown());
  EXPECT_EQ(std::u16string(out.errorId), u"1.6.1.8");
  EXPECT_EQ(out.errorGroup, 3);
  EXPECT_EQ(std::u16string(out.sourceFile), u"/doc.ttx");
  out = Info(0);
  ASSERT_EQ(report->GetError(1, &out), S_OK);
  // The same as for the first entry but without 0x100, the plug-in's bit, because Add gave none:
  // 0x4FFFF - 0x100 = 0x4FEFF. Empty texts keep their flags and come back as empty strings, not as
  // null.
  EXPECT_EQ(out.flags, 0x4FEFFu);
  EXPECT_EQ(std::u16string(out.displayValue), u"");
  // One byte below 96, the smallest size GetError fills. AddError is more lenient and also reads
  // shorter records.
  out = Info(0, 95);
  EXPECT_EQ(report->GetError(0, &out), E_INVALIDARG);
  out = Info(0);
  EXPECT_EQ(report->GetError(2, &out), E_INVALIDARG);
  EXPECT_EQ(report->GetError(0, nullptr), E_POINTER);
  filter->Release();
}

// On input the length is the capacity including the closing zero. If it is too small, it returns
// the capacity needed; on success, the characters without the zero. For "/abc", 4 fails and
// returns 5, while 5 succeeds and returns 4.
TEST_F(ListTest, TheCurrentDocumentsPathsFollowTheCapacityRule) {
  WCHAR buffer[16];
  ULONG length = 16;
  EXPECT_EQ(report->GetSourceFile(buffer, &length), E_FAIL);
  report->BeginFile(u"/abc", nullptr, nullptr);
  length = 4;  // the path's length: no room for the closing zero
  EXPECT_EQ(report->GetSourceFile(buffer, &length), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(length, 5u);
  length = 5;
  ASSERT_EQ(report->GetSourceFile(buffer, &length), S_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::u16string(buffer), u"/abc");
  length = 16;
  // BeginFile was given no target, and the source is not handed out in its place.
  EXPECT_EQ(report->GetTargetFile(buffer, &length), E_FAIL);  // no separate target
  EXPECT_EQ(report->GetSourceFile(nullptr, &length), E_POINTER);
  EXPECT_EQ(report->GetSourceFile(buffer, nullptr), E_INVALIDARG);
  report->BeginFile(u"/src", u"/tgt", nullptr);
  ASSERT_EQ(report->GetTargetFile(buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"/tgt");
  // An address that must never be used; it shows that a failed call sets the pointer to null and
  // does not leave it as it was.
  IUnknown *filter = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(report->GetImportFilter(&filter), E_NOINTERFACE);
  EXPECT_EQ(filter, nullptr);
}

TEST_F(ListTest, BeginFileCountsTheFiltersSegments) {
  auto *filter = new CTestFilter;
  filter->segments = {{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}};
  report->BeginFile(u"/1", nullptr, filter->Unknown());
  report->BeginFile(u"/2", nullptr, filter->Unknown());
  ULONG total = 0;
  report->GetSegmentTotal(&total);
  // The total runs on from document to document: three segments for each of the two BeginFile
  // calls, although both use the same filter.
  EXPECT_EQ(total, 6u);
  IUnknown *got = nullptr;
  ASSERT_EQ(report->GetImportFilter(&got), S_OK);
  EXPECT_EQ(got, filter->Unknown());
  // GetImportFilter hands out a reference of its own, which the caller has to release.
  got->Release();
  filter->Release();
}

// The entry's path is copied into a buffer of `length` characters, closing zero included.
TEST_F(ListTest, EntryFileNamesTakeTheLengthAsTheBuffersCapacity) {
  report->BeginFile(u"/folder/document.ttx", nullptr, nullptr);
  Add(0);
  list->Commit();
  WCHAR buffer[8];
  for (WCHAR &c : buffer) c = u'#';
  // Unlike the current document's path, an entry's path is cut to fit and still returns S_OK. Five
  // characters hold "/fol" and the closing zero, so the length comes back as 4.
  ULONG length = 5;
  ASSERT_EQ(report->GetSourceFileName(0, buffer, &length), S_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::u16string(buffer), u"/fol");
  EXPECT_EQ(buffer[5], u'#');  // nothing written past the capacity
  length = 8;
  EXPECT_EQ(report->GetTargetFileName(0, buffer, &length), E_FAIL);
  // There is one entry, so index 1 is the first invalid one.
  EXPECT_EQ(report->GetSourceFileName(1, buffer, &length), E_INVALIDARG);
  EXPECT_EQ(report->GetSourceFileName(0, nullptr, &length), E_POINTER);
}

// Paths are compared without regard to case. A target that is the same file counts as none, just
// like a target that was never given.
TEST_F(ListTest, ATargetEqualToTheSourceInOtherCaseIsNoSeparateTarget) {
  ERROR_INFO info = Info(ERRINFO_SOURCEFILE | ERRINFO_TARGETFILE);
  info.sourceFile = u"/Doc.ttx";
  info.targetFile = u"/doc.TTX";
  report->AddError(&info);
  info = Info(ERRINFO_SOURCEFILE);
  info.sourceFile = u"/only.ttx";
  report->AddError(&info);
  list->Commit();
  WCHAR buffer[32];
  ULONG length = 32;
  EXPECT_EQ(report->GetTargetFileName(0, buffer, &length), E_FAIL);
  EXPECT_EQ(report->GetTargetFileName(1, buffer, &length), E_FAIL);
  // Compares the pointers, not the texts: without a target, the entry uses the source's string for
  // both.
  EXPECT_EQ(list->Entry(1)->targetFile, list->Entry(1)->sourceFile);
}

TEST_F(ListTest, ACommentChangesTheListAndComesBackWithTheCallersAllocator) {
  Add(0);
  list->Commit();
  // Adding the entry has already marked the list as modified. The mark is cleared so that only
  // SetComment can set it again.
  list->SetModified(false);
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetComment(0, heap, &text), S_OK);
  // An entry without a comment is no error: the caller gets an empty string from its allocator.
  EXPECT_EQ(Taken(text), u"");
  ASSERT_EQ(report->SetComment(0, u"checked by QA"), S_OK);
  EXPECT_TRUE(list->Modified());
  ASSERT_EQ(report->GetComment(0, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"checked by QA");
  EXPECT_EQ(report->SetComment(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(report->SetComment(1, u"x"), E_INVALIDARG);
  EXPECT_EQ(report->GetComment(0, nullptr, &text), E_INVALIDARG);
}

TEST_F(ListTest, LanguagesOfAnEntryFallBackToTheCurrentOnes) {
  report->BeginFile(u"/a", nullptr, nullptr);
  // A language of 0 means not known. The entry is added while the pair is 1031 and 0, so it has a
  // source language of its own but no target language.
  list->SetFileLanguages(1031, 0);
  Add(0);
  list->Commit();
  list->SetFileLanguages(2057, 1036);
  LCID s = 0, t = 0;
  report->GetFileLanguages(0, &s, &t);
  // The source stays the entry's own 1031, while the missing target is filled with the current
  // 1036. An index without an entry gets the current pair instead of an error.
  EXPECT_EQ(s, 1031u);
  EXPECT_EQ(t, 1036u);
  report->GetFileLanguages(7, &s, &t);
  EXPECT_EQ(s, 2057u);
  EXPECT_EQ(report->GetFileLanguages(0, nullptr, nullptr), S_OK);
  // The file's record follows the latest call and holds 2057, although the entry added earlier
  // keeps 1031.
  EXPECT_EQ(std::u16string(list->Files().GetValue(list->Files().FindPath(u"/a"), u"slcid")), u"2057");
}

TEST_F(ListTest, WordCountsAndStatesRefuseUnknownKindsAndIndexes) {
  ULONG n = 0;
  // The count comes first and the kind second. Only kinds 1 and 2 exist, so 3 is refused when
  // setting and 0 when reading.
  EXPECT_EQ(report->SetWordCount(10, 1), S_OK);
  EXPECT_EQ(report->SetWordCount(12, 2), S_OK);
  EXPECT_EQ(report->SetWordCount(1, 3), E_INVALIDARG);
  report->GetWordCount(&n, 2);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(report->GetWordCount(&n, 0), E_INVALIDARG);
  EXPECT_EQ(report->GetWordCount(nullptr, 1), E_POINTER);
  LONG state = 0;
  // The list is empty, so even index 0 is refused.
  EXPECT_EQ(report->GetState(0, &state), E_INVALIDARG);
  // Not null beforehand, to show that a refused query clears the pointer.
  void *extension = this;
  EXPECT_EQ(report->QueryExtension(IID_IErrorList, &extension), E_NOINTERFACE);
  EXPECT_EQ(extension, nullptr);
}

TEST_F(ListTest, ClearEmptiesEntriesFilesAndCounters) {
  report->BeginFile(u"/a", nullptr, nullptr);
  Add(0);
  list->Commit();
  list->Clear(0);
  ULONG n = 1;
  report->GetErrorCount(&n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list->Files().Count(), 0u);
  // Clearing also takes back the modified mark that adding the entry had set.
  EXPECT_FALSE(list->Modified());
}

// ---- display texts ----


TEST_F(ListTest, DisplayTextsOfAnEntry) {
  // Has to come before the display texts are asked for, since they are read from the core's string
  // table.
  BindCoreTexts();
  ERROR_ITEM e{};
  std::u16string text;
  // 100, 0 and a value between have names; -1 (no value) and 101 (out of range) give no text. The
  // match flags add their names after a comma, or stand alone when the match has no text, as in
  // the -1 with 0x101 case.
  struct {
    int32_t match;
    uint32_t flags;
    const char16_t *expected;
  } cases[] = {{100, 0, u"XU"}, {0, 0, u"No Match"}, {-1, 0, u""}, {101, 0, u""}, {50, 0, u"Fuzzy"},
               {-1, 0x101, u"Perfect-Match, Locked"}, {0, 0x2, u"No Match, Exact match"}};
  // The same string is passed each time, so every call must replace the old text, even with an
  // empty one.
  for (const auto &c : cases) {
    e.externalMatch = c.match;
    e.matchFlags = c.flags;
    list->ExternalMatchText(e, text);
    EXPECT_EQ(text, c.expected) << c.match << " " << c.flags;
  }
  e.weight = 40;
  list->WeightText(e, text);
  EXPECT_EQ(text, u"40 %");
  // A group of -1 means none and gives an empty text, not "-1".
  e.errorGroup = -1;
  list->GroupText(e, text);
  EXPECT_EQ(text, u"");
  e.errorGroup = 12;
  list->GroupText(e, text);
  EXPECT_EQ(text, u"12");
  EXPECT_EQ(std::u16string(iErrorList::StateText(ErrorState::KOError)), u"KO error");
  EXPECT_EQ(std::u16string(iErrorList::StateText(ErrorState::Undefined)), u"");
}

// A document the open project does not list is number 0.
TEST_F(ListTest, TheDocumentTextOfADocumentOutsideTheProjectIsNumberZero) {
  // The text is the document's number, a bracket and the file name without its folder, for either
  // kind of slash. The two paths here differ only in case, so the source's spelling is shown; once
  // the target is really another file, its name is used.
  ERROR_ITEM e{};
  e.sourceFile = u"C:\\work\\source.ttx";
  e.targetFile = u"c:\\WORK\\SOURCE.ttx";
  std::u16string text;
  list->DocumentText(e, text);
  EXPECT_EQ(text, u"0) source.ttx");
  e.targetFile = u"/work/target.xlf";
  list->DocumentText(e, text);
  EXPECT_EQ(text, u"0) target.xlf");
}

// ---- the temporary list ----

TEST(ErrorListTemp, KeepsTheLastRecordAndRefusesShortOnes) {
  IErrorList *temp = nullptr;
  ASSERT_EQ(CreateErrorListTemp(&temp, nullptr), S_OK);
  ERROR_INFO info{};
  info.size = 96;
  info.flags = ERRINFO_SEGMENT;
  // The 96 bytes that the full list accepts are too short for the temporary list, which takes the
  // record of 152 bytes below.
  EXPECT_EQ(temp->AddError(&info), E_INVALIDARG);
  auto *plugIn = new CTestFilter;
  info.size = 152;
  info.flags = ERRINFO_SEGMENT | ERRINFO_PLUGIN | ERRINFO_MESSAGE;
  info.segment = 4;
  info.plugIn = plugIn->Unknown();
  info.message = u"first";
  ASSERT_EQ(temp->AddError(&info), S_OK);
  info.flags = ERRINFO_MESSAGE;
  info.message = u"second";
  ASSERT_EQ(temp->AddError(&info), S_OK);
  auto *object = static_cast<iErrorListTemp *>(temp);
  // The second record has no segment flag, so the segment falls back to -1. The 4 of the first
  // record must not remain, even though it is still in the struct that was passed.
  EXPECT_EQ(object->Last().segment, -1);
  EXPECT_EQ(object->Last().sourceEnd, -1);
  EXPECT_EQ(std::u16string(object->Last().message), u"second");
  EXPECT_EQ(object->Last().plugIn, nullptr);
  // The first record's plug-in was let go: only the test holds it now.
  EXPECT_EQ(plugIn->Unknown()->AddRef(), 2u);
  // Takes back the reference added above only to read the count.
  plugIn->Unknown()->Release();

  WCHAR buffer[16];
  ULONG length = 16;
  temp->BeginFile(u"/Doc", u"/doc", nullptr);
  // The two paths differ only in case, so here too there is no separate target.
  EXPECT_EQ(temp->GetTargetFile(buffer, &length), E_FAIL);
  length = 4;
  EXPECT_EQ(temp->GetSourceFile(buffer, &length), TYPE_E_BUFFERTOOSMALL);
  // Unlike the full list, which would return the needed 5, the temporary list leaves the length as
  // it was passed.
  EXPECT_EQ(length, 4u);
  IUnknown *filter = nullptr;
  EXPECT_EQ(temp->GetImportFilter(&filter), E_NOINTERFACE);
  // The temporary list keeps no corrections: it answers S_FALSE even to a null pointer instead of
  // reporting an error.
  EXPECT_EQ(temp->AddReplacement(nullptr), S_FALSE);
  temp->Release();
  plugIn->Release();
}

TEST(ErrorListFactory, RefusesAggregationAndAnswersOnlyItsFaces) {
  IUnknown *object = nullptr;
  // The outer object is just a non-zero address, so the factory has to refuse it without calling
  // into it.
  EXPECT_EQ(CreateErrorList(reinterpret_cast<IUnknown *>(8), nullptr, IID_IErrorList, reinterpret_cast<void **>(&object)),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorList, reinterpret_cast<void **>(&object)), S_OK);
  for (const IID *iid : {&IID_IErrorListReport, &IID_IErrorSummary, &IID_IErrorSummarySet, &IID_IReplacementEnum,
                         &IID_IErrorGroupEnum, &IID_IReplacementIndex, &IID_IHostDepends, &IID_IErrorListAccumulate,
                         &IID_IDataContainer, &IID_IErrorListSaveInternal, &IID_IPreparePack}) {
    IUnknown *face = nullptr;
    EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    if (face) face->Release();
  }
  IUnknown *face = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&face)), S_OK);
  if (face) face->Release();
  IErrorList *asList = nullptr, *asReport = nullptr;
  object->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&asList));
  object->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&asReport));
  // Both interfaces must be the same pointer, so a caller holding either one holds the same face
  // of the list.
  EXPECT_EQ(asList, asReport);
  asList->Release();
  asReport->Release();
  EXPECT_EQ(ErrorListOf(object)->CreateOptions()[0], 1u);
  object->Release();
}

}  // namespace

namespace {

// The open project as the host offers it: its document list, reached through the
// project's own host link, gives a document's 0-based position.
class CFakeProject final : public bUnk, public IHostDepends, public IEnumProjectFiles {
 public:
  // The project's document host and the plain host link are answered by the same face. As COM
  // requires, each pointer handed out carries a reference.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IProjectDocumentHost)) *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IEnumProjectFiles)) return E_NOINTERFACE;
    *ppv = static_cast<IEnumProjectFiles *>(this);
    AddRef();
    return S_OK;
  }
  // The number of a document comes from FindFile alone, so the other two methods of the interface
  // are not needed here.
  HRESULT GetCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetFile(UINT, IMalloc *, WCHAR **, UINT *) override { return E_NOTIMPL; }
  HRESULT FindFile(const WCHAR *path, ULONG length, LONG *index) override {
    // The path comes with its length, so the name is built from that and does not rely on a
    // closing zero.
    std::u16string name(path, length);
    if (name == u"/p/second.ttx") {
      *index = 1;
      return S_OK;
    }
    *index = -1;
    return E_FAIL;
  }
};

TEST(ErrorListDocumentText, NumbersADocumentByItsPlaceInTheProject) {
  auto *project = new CFakeProject;
  IErrorListReport *report = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  iErrorList *list = ErrorListOf(report);
  // The list reaches the project only through this host, so it has to be set before a document
  // text is asked for.
  list->SetHost(static_cast<IHostDepends *>(project));
  ERROR_ITEM e{};
  e.sourceFile = e.targetFile = u"/p/second.ttx";
  std::u16string text;
  list->DocumentText(e, text);
  // FindFile gives position 1, counted from 0, and the text shows it counted from 1. The failed
  // search below returns -1, which becomes number 0.
  EXPECT_EQ(text, u"2) second.ttx");
  e.sourceFile = e.targetFile = u"/p/elsewhere.ttx";
  list->DocumentText(e, text);
  EXPECT_EQ(text, u"0) elsewhere.ttx");
  // The list goes first, because the project was given to it as its host.
  report->Release();
  project->Release();
}

}  // namespace
