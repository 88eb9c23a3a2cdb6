// Replacements of the error list: the search modes, storing, changing and removing, the
// segment-edited mark and the state-change rule under the profile's options.
#include "listfixture.h"
#include "support/test_names.h"

using namespace errtest;

namespace {

// Runs replacement records through a list that already holds three committed findings of one
// document, with the first row selected. A test builds a record, hands it to AddReplacement and
// reads the effect back by search, by index, by count or from the state of a finding. The selected
// row ties a record to its finding and document, except while a finding is still pending or when
// the record's kind works by segment and path. SetUp therefore commits before it selects, and the
// record's size decides which fields take part.
class ReplaceTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    // Storing a replacement turns the finding into an error only with bit 0x1 set; without this
    // value the tests that expect IsError would see Undefined.
    profile->values[QVPROF_STATEOPTIONS] = 0x1;
    report->BeginFile(u"/doc.ttx", nullptr, nullptr);
    for (int32_t segment = 0; segment < 3; ++segment) Add(segment);
    list->Commit();
    list->SetSelection(0, 1);
  }
  static REPLACEMENT Record(uint32_t size, int32_t segment, const WCHAR *text, int32_t key1 = 0, int32_t key4 = 0) {
    REPLACEMENT r{};
    r.size = size;
    r.kind = REPLACE_TARGET;
    r.segment = segment;
    r.key1 = key1;
    r.key2 = key1 + 1;
    r.text = text;
    r.key3 = 5;
    r.key4 = key4;
    r.keyId.Data1 = 0xABCD;
    return r;
  }
  LONG State(ULONG index) {
    LONG state = -1;
    report->GetState(index, &state);
    return state;
  }
};

// Which fields a search compares follows the sizes of the first stored record and of
// the asking one.
struct ModeCase {
  const char *name;
  uint32_t storedSize, askedSize;
  // What differs in the asking record, and whether it is still found.
  int32_t key1Delta, key4Delta;
  bool keyIdDiffers;
  HRESULT expected;
};

// Both sizes limit the comparison: a key4 of 21 against 20 is overlooked with 36 stored and 40
// asked, but counts with 40 and 40. In the same way the identifier counts with 72 and 56 and is
// overlooked with 40 and 72. With 32 and 32 even a key1 of 17 against 10 is still a match.
const ModeCase kModes[] = {
    {"Mode1ComparesKey1", 36, 36, 1, 0, false, S_FALSE},
    {"Mode1IgnoresKey4", 36, 40, 0, 1, false, S_OK},
    {"Mode3ComparesKey4", 40, 40, 0, 1, false, S_FALSE},
    {"Mode3IgnoresTheIdentifier", 40, 72, 0, 0, true, S_OK},
    {"Mode7ComparesTheIdentifier", 72, 56, 0, 0, true, S_FALSE},
    {"Mode7FindsTheSameIdentifier", 72, 56, 0, 0, false, S_OK},
    {"Mode0ComparesOnlySegmentKindAndKey3", 32, 32, 7, 0, false, S_OK},
};

class ReplacementSearch : public ReplaceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ReplacementSearch, FindsAsTheModeSays) {
  const ModeCase &c = GetParam();
  REPLACEMENT stored = Record(c.storedSize, 1, u"new", 10, 20);
  ASSERT_EQ(report->AddReplacement(&stored), S_OK);
  REPLACEMENT asked = Record(c.askedSize, 1, nullptr, 10 + c.key1Delta, 20 + c.key4Delta);
  if (c.keyIdDiffers) asked.keyId.Data1 = 0x1234;
  EXPECT_EQ(report->FindReplacement(&asked), c.expected);
  // asked.text went in as null and is filled by a hit; building a string from it after a miss
  // could read a null pointer.
  if (c.expected == S_OK) {
    EXPECT_EQ(std::u16string(asked.text), u"new");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacementSearch, ::testing::ValuesIn(kModes), qvtest::ByName);

// The three records share size, segment and keys and differ in their source path. The first and
// third leave it null and so fall to the selected finding's document, /doc.ttx, while the second
// names its own; the count therefore goes to 2 and stays there.
TEST_F(ReplaceTest, Mode15TellsDocumentsApart) {
  REPLACEMENT first = Record(72, 1, u"in doc", 10);
  ASSERT_EQ(report->AddReplacement(&first), S_OK);
  REPLACEMENT other = Record(72, 1, u"in other", 10);
  other.sourceFile = u"/other.ttx";
  ASSERT_EQ(report->AddReplacement(&other), S_OK);
  ULONG count = 0;
  EXPECT_EQ(static_cast<IReplacementEnum *>(list)->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);  // the file index kept them apart
  REPLACEMENT again = Record(72, 1, u"changed", 10);
  ASSERT_EQ(report->AddReplacement(&again), S_OK);  // the same document: overwritten
  static_cast<IReplacementEnum *>(list)->GetCount(&count);
  EXPECT_EQ(count, 2u);
  REPLACEMENT out{};
  out.size = 72;
  ASSERT_EQ(report->GetReplacement(0, &out), S_OK);
  EXPECT_EQ(std::u16string(out.text), u"changed");
}

TEST_F(ReplaceTest, FindNeedsExactlyOneSelectedRow) {
  REPLACEMENT r = Record(72, 1, nullptr);
  list->SetSelection(0, 0);
  EXPECT_EQ(report->FindReplacement(&r), E_FAIL);
  // None and two selected rows both give E_FAIL; with one row the search runs and answers S_FALSE,
  // as nothing is stored yet.
  list->SetSelection(0, 2);
  EXPECT_EQ(report->FindReplacement(&r), E_FAIL);
  list->SetSelection(0, 1);
  EXPECT_EQ(report->FindReplacement(&r), S_FALSE);
  r.size = 31;
  EXPECT_EQ(report->FindReplacement(&r), E_INVALIDARG);
}

TEST_F(ReplaceTest, StoringMarksTheEntryAsAnErrorAndNullRemoves) {
  list->SetSelection(2, 1);
  list->SetModified(false);
  REPLACEMENT none = Record(72, 2, nullptr);
  ASSERT_EQ(report->AddReplacement(&none), S_OK);  // nothing stored, nothing to remove
  EXPECT_FALSE(list->Modified());
  REPLACEMENT r = Record(72, 2, u"fixed");
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  EXPECT_TRUE(list->Modified());
  EXPECT_EQ(State(2), ErrorState::IsError);
  EXPECT_EQ(list->DecidedCount(), 1u);
  REPLACEMENT out{};
  out.size = 72;
  ASSERT_EQ(report->GetReplacement(0, &out), S_OK);
  EXPECT_EQ(std::u16string(out.sourceFile), u"/doc.ttx");
  EXPECT_EQ(out.segment, 2);
  ASSERT_EQ(report->AddReplacement(&none), S_OK);  // a stored match: removed
  ULONG count = 7;
  EXPECT_EQ(static_cast<IReplacementEnum *>(list)->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
}

TEST_F(ReplaceTest, GetReplacementCountsOnlyTheNamedDocument) {
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_SOURCEFILE);
  info.sourceFile = u"/second.ttx";
  report->AddError(&info);
  list->Commit();
  list->SetSelection(0, 1);
  REPLACEMENT a = Record(72, 0, u"a");
  report->AddReplacement(&a);
  // Row 3 is the finding of /second.ttx, so b is filed under that document although it names none.
  list->SetSelection(3, 1);
  REPLACEMENT b = Record(72, 9, u"b");
  report->AddReplacement(&b);
  REPLACEMENT out{};
  out.size = 72;
  out.sourceFile = u"/second.ttx";
  // With 72 bytes and a path the index counts within that document: b is second in the store but
  // has index 0 here, and index 1 is out of range.
  ASSERT_EQ(report->GetReplacement(0, &out), S_OK);
  EXPECT_EQ(std::u16string(out.text), u"b");
  // GetReplacement writes sourceFile on success, so the filter is set again before the next call.
  out.sourceFile = u"/second.ttx";
  EXPECT_EQ(report->GetReplacement(1, &out), E_INVALIDARG);
  out.size = 64;
  ASSERT_EQ(report->GetReplacement(0, &out), S_OK);  // plain index below 72 bytes
  EXPECT_EQ(std::u16string(out.text), u"a");
}

// The profile decides whether states change: bit 0x1 allows it, 0x2 only for
// undecided entries; a locked entry never changes.
struct RuleCase {
  const char *name;
  bool hasValue;
  DWORD value;
  int32_t from;
  int32_t expected;
};

const RuleCase kRules[] = {
    {"NoProfileValueKeepsTheState", false, 0, ErrorState::Undefined, ErrorState::Undefined},
    {"WithoutBit1NothingChanges", true, 0x2, ErrorState::Undefined, ErrorState::Undefined},
    {"Bit1ChangesAnUndecidedEntry", true, 0x1, ErrorState::Undefined, ErrorState::IsError},
    {"Bit1ChangesADecidedEntry", true, 0x1, ErrorState::NoError, ErrorState::IsError},
    {"Bit2KeepsADecidedEntry", true, 0x3, ErrorState::NoError, ErrorState::NoError},
    {"Bit2ChangesAnUndecidedEntry", true, 0x3, ErrorState::Undefined, ErrorState::IsError},
    {"ALockedEntryNeverChanges", true, 0x1, ErrorState::Locked, ErrorState::Locked},
};

// Built on ListTest because ReplaceTest's SetUp would already store 0x1, and the case without a
// profile value could not be set up.
class StateRule : public ListTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(StateRule, FollowsTheProfile) {
  const RuleCase &c = GetParam();
  if (c.hasValue) profile->values[QVPROF_STATEOPTIONS] = c.value;
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_STATE);
  info.state = c.from;
  report->AddError(&info);
  list->Commit();
  list->SetSelection(0, 1);
  REPLACEMENT r{};
  r.size = 72;
  r.kind = REPLACE_TARGET;
  r.text = u"x";
  // Storing succeeds in each case, also where the state must stay, so a kept state does not mean a
  // refused record.
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  LONG state = -1;
  report->GetState(0, &state);
  EXPECT_EQ(state, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Profile, StateRule, ::testing::ValuesIn(kRules), qvtest::ByName);

// Segment 1 gets a second finding, entry 3, so the mark has to reach two entries. It goes by
// segment and path, not by the selected row: entry 0 stays undefined.
TEST_F(ReplaceTest, Kind3MarksTheSegmentsEntriesAndStoresNothing) {
  Add(1, u"second finding");
  list->Commit();
  list->SetModified(false);
  REPLACEMENT r{};
  r.size = 72;
  r.kind = REPLACE_EDITED;
  r.segment = 1;
  r.sourceFile = u"/doc.ttx";
  r.targetFile = u"";
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  EXPECT_EQ(State(1), ErrorState::SegmentEdited);
  EXPECT_EQ(State(3), ErrorState::SegmentEdited);
  EXPECT_EQ(State(0), ErrorState::Undefined);
  EXPECT_TRUE(list->Modified());
  ULONG count = 1;
  static_cast<IReplacementEnum *>(list)->GetCount(&count);
  EXPECT_EQ(count, 0u);

  list->SetModified(false);
  r.segment = 42;  // no entries: nothing changes
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  EXPECT_FALSE(list->Modified());
  r.segment = 0;
  r.sourceFile = u"/DOC.ttx";  // compared character by character
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  EXPECT_EQ(State(0), ErrorState::Undefined);
}

// A correction the editor wrote into its document itself (kind 0 with the document's path):
// stored and kept with the project, given to the first finding of its segment, not to the
// finding the list shows, and no finding's state changes.
TEST_F(ReplaceTest, AWrittenCorrectionOfADocumentBelongsToItsSegmentsFinding) {
  // Both cases run on the same list, so the second store adds to the first; an entry of -1 means
  // the segment has no finding.
  const struct {
    const char *name;
    int32_t segment;
    LONG entry;
  } cases[] = {{"segment-with-a-finding", 2, 2}, {"segment-without", 9, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    REPLACEMENT r{};
    r.size = 72;
    r.kind = REPLACE_WRITTEN;
    r.segment = c.segment;
    r.key2 = 9;
    r.text = u"corrected";
    r.sourceFile = u"/doc.ttx";
    r.targetFile = u"";
    ASSERT_EQ(report->AddReplacement(&r), S_OK);
    ULONG count = 0;
    static_cast<IReplacementEnum *>(list)->GetCount(&count);
    ASSERT_GE(count, 1u);
    REPLACEMENT got{};
    got.size = 72;
    ASSERT_EQ(report->GetReplacement(count - 1, &got), S_OK);
    EXPECT_EQ(got.kind, REPLACE_WRITTEN);
    EXPECT_EQ(got.segment, c.segment);
    EXPECT_EQ(std::u16string(got.text ? got.text : u""), u"corrected");
    if (c.entry >= 0) {
      ASSERT_NE(got.sourceFile, nullptr);
      EXPECT_EQ(std::u16string(got.sourceFile), u"/doc.ttx");
    }
    // Bit 0x1 is set by SetUp and would allow a change, so it is the record's kind that keeps the
    // states.
    for (ULONG i = 0; i < 3; ++i) EXPECT_EQ(State(i), ErrorState::Undefined) << i;
  }
}

// Row 0 was selected in SetUp, yet the record goes to the pending finding. That finding becomes
// entry 3 with Commit, so FindEntry is asked after it.
TEST_F(ReplaceTest, DuringARunTheReplacementBelongsToTheLastAddedEntry) {
  Add(7);  // pending: will be entry 3
  REPLACEMENT r = Record(72, 7, u"during the run");
  ASSERT_EQ(report->AddReplacement(&r), S_OK);
  list->Commit();
  LONG entry = -1;
  REPLACEMENT key = Record(72, 7, nullptr);
  ASSERT_EQ(static_cast<IReplacementIndex *>(list)->FindEntry(&key, &entry), S_OK);
  EXPECT_EQ(entry, 3);
  REPLACEMENT without = Record(32, 7, u"no key3");
  list->Clear(0);
  report->BeginFile(u"/doc.ttx", nullptr, nullptr);
  Add(7);
  list->Commit();
  list->SetSelection(0, 1);
  ASSERT_EQ(report->AddReplacement(&without), S_OK);
  // A 32-byte record can be stored, but FindEntry refuses the same record as a key.
  EXPECT_EQ(static_cast<IReplacementIndex *>(list)->FindEntry(&without, &entry), E_FAIL);
}

}  // namespace
