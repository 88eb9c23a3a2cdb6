// The run's summary, the replacement and group enumerations with their ends, and the
// segment texts read again through the entry's import filter.
#include <cstring>
#include "listfixture.h"
#include "testfilter.h"

using namespace errtest;

namespace {

// Lengths are in bytes both ways. On success the returned length leaves out the terminating zero,
// so halving it gives the characters; any other answer becomes a text that no case expects.
std::u16string Item(IErrorSummary *summary, LONG kind, ULONG index) {
  WCHAR buffer[64];
  ULONG length = sizeof(buffer);
  if (summary->GetItem(kind, index, buffer, &length) != S_OK) return u"(failed)";
  return std::u16string(buffer, length / sizeof(WCHAR));
}

// Five calls leave three pairs: /a without target, /b with /b1, and /b with /b2. The third call
// differs from the first in its languages too and is still folded into it, so only the two file
// names tell pairs apart. Kind 1 is the source, 2 the target.
TEST_F(ListTest, TheSummaryListsEachDocumentPairOnce) {
  auto *set = static_cast<IErrorSummarySet *>(list);
  auto *summary = static_cast<IErrorSummary *>(list);
  set->AddFile(u"/a", nullptr, 1031, 1033);
  set->AddFile(u"/a", nullptr, 1031, 1033);
  set->AddFile(u"/a", u"/a", 0, 0);     // a target equal to the source is no target
  set->AddFile(u"/b", u"/b1", 0, 0);
  set->AddFile(u"/b", u"/b2", 0, 0);
  ULONG count = 0;
  ASSERT_EQ(summary->GetCount(1, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Item(summary, 1, 0), u"/a");
  EXPECT_EQ(Item(summary, 2, 0), u"");
  EXPECT_EQ(Item(summary, 2, 2), u"/b2");
  EXPECT_EQ(summary->GetCount(0, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(summary->GetCount(3, &count), E_INVALIDARG);
  DWORD value = 0;
  ULONG length = 4;
  // Kind 0 yields the index itself as a four-byte number, so index 2 gives the value 2.
  ASSERT_EQ(summary->GetItem(0, 2, &value, &length), S_OK);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(summary->GetItem(0, 3, &value, &length), E_INVALIDARG);
  WCHAR small[2];
  length = sizeof(small);
  // Four bytes cannot hold /a with its terminating zero. The needed size comes back in length,
  // zero included: 3 units, unlike the length reported on success.
  EXPECT_EQ(summary->GetItem(1, 0, small, &length), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(length, 3 * sizeof(WCHAR));
  EXPECT_EQ(summary->GetItem(1, 3, small, &length), E_INVALIDARG);
  set->Reset();
  summary->GetCount(2, &count);
  EXPECT_EQ(count, 0u);
}

// An empty list must overwrite the preset 9 with 0. The end of the walk has an answer of its own,
// which QvWalkGoesOn recognises as the signal to stop.
TEST_F(ListTest, TheReplacementEnumerationEndsWithItsOwnAnswer) {
  auto *walk = static_cast<IReplacementEnum *>(list);
  REPLACEMENT r{};
  r.size = 72;
  ULONG size = 72;
  ULONG count = 9;
  EXPECT_EQ(walk->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(walk->GetAt(0, heap, &r, &size), QV_S_NOMOREITEMS);
  EXPECT_FALSE(QvWalkGoesOn(walk->GetAt(0, heap, &r, &size)));

  report->BeginFile(u"/doc", nullptr, nullptr);
  Add(0);
  list->Commit();
  // The replacement carries no file names, only a kind and a text. The entry is selected first,
  // and the names read back below are those of its document, with the source standing in for the
  // target that was not given.
  list->SetSelection(0, 1);
  REPLACEMENT stored{};
  stored.size = 72;
  stored.kind = REPLACE_TARGET;
  stored.text = u"fixed";
  report->AddReplacement(&stored);
  // A record size that is too small is refused, and the same item can be fetched again with the
  // full size.
  size = 40;
  EXPECT_EQ(walk->GetAt(0, heap, &r, &size), TYPE_E_BUFFERTOOSMALL);
  size = 72;
  ASSERT_EQ(walk->GetAt(0, heap, &r, &size), S_OK);
  EXPECT_EQ(std::u16string(r.text), u"fixed");
  EXPECT_EQ(std::u16string(r.sourceFile), u"/doc");
  EXPECT_EQ(std::u16string(r.targetFile), u"/doc");
  EXPECT_NE(r.text, list->Entry(0)->message);  // copies, not the list's texts
  // Free needs the heap that GetAt allocated from, and it clears the pointers so that the record
  // cannot hand out released texts.
  ASSERT_EQ(walk->Free(heap, &r, 72), S_OK);
  EXPECT_EQ(r.text, nullptr);
  EXPECT_EQ(walk->GetAt(1, heap, &r, &size), QV_S_NOMOREITEMS);
}

// The filter has three segments, addressed from 0, and is given to the list together with the
// document. TearDown clears the list while the filter is still alive and only then drops the
// fixture's own reference.
class GroupTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    filter = new CTestFilter;
    filter->segments = {{u"one", u"eins"}, {u"two", u"zwei"}, {u"three", u"drei"}};
    report->BeginFile(u"/doc.ttx", nullptr, filter->Unknown());
    list->SetFileLanguages(1033, 1031);
  }
  void TearDown() override {
    list->Clear(0);
    filter->Release();
    ListTest::TearDown();
  }
  CTestFilter *filter = nullptr;
};

// Findings a and c belong to group 8 and b to group 9, so the walk over 8 yields segments 0 and 2
// and passes over b.
TEST_F(GroupTest, TheGroupWalkHandsOutEveryMemberWithItsSegmentAndEnds) {
  Add(0, u"a", 0, 8);
  Add(1, u"b", 0, 9);
  Add(2, u"c", 0, 8);
  list->Commit();
  auto *walk = static_cast<IErrorGroupEnum *>(list);
  walk->Reset();
  std::vector<std::u16string> seen;
  SEGMENT_DATA data{};
  ERROR_INFO info{};
  for (;;) {
    // Both records are set up anew in each round: Free has cleared their content, and Next reads
    // the size and the wanted fields from them. The texts must be copied out before Free.
    data.size = sizeof(data);
    info = Info(ERRINFO_SOURCEFILE);
    HRESULT hr = walk->Next(8, &data, &info);
    if (!QvWalkGoesOn(hr)) {
      EXPECT_EQ(hr, QV_S_NOMOREENTRIES);
      break;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(info.flags, 0x30FFu | ERRINFO_SOURCEFILE);
    EXPECT_EQ(std::u16string(info.sourceFile), u"/doc.ttx");
    EXPECT_EQ(data.sourceLcid, 1033u);
    EXPECT_EQ(data.targetLength, std::char_traits<WCHAR>::length(data.target));
    seen.push_back(std::u16string(info.message) + u":" + data.source + u"/" + data.target);
    walk->Free(&data, &info);
    EXPECT_EQ(data.source, nullptr);
    EXPECT_EQ(info.flags, 0u);
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"a:one/eins", u"c:three/drei"}));
  EXPECT_EQ(walk->Next(8, &data, &info), QV_S_NOMOREENTRIES);  // until Reset
  walk->Reset();
  data.size = 80;  // too small for the segment, but the finding is filled
  info = Info(0);
  // One filled record is enough for S_OK. S_FALSE below means that a member was reached but
  // neither record could take it, which is different from the end of the group.
  EXPECT_EQ(walk->Next(8, &data, &info), S_OK);
  data.size = 80;
  info = Info(0, 191);
  EXPECT_EQ(walk->Next(8, &data, &info), S_FALSE);  // neither record could be filled
  EXPECT_EQ(filter->opens, 1);  // the document was opened once
}

// Entry 0 is segment 2 and entry 1 is segment 0, so reading by entry number instead of by segment
// would give the wrong texts. The second BeginFile sets no languages; those set earlier for the
// same document must still reach the filter.
TEST_F(GroupTest, SegmentTextsAreReadOnceForTheWholeDocument) {
  report->BeginFile(u"/doc.ttx", nullptr, filter->Unknown());  // entries without languages
  Add(2);
  Add(0);
  list->Commit();
  filter->reportOnOpen = true;
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetTargetSegment(0, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"drei");
  EXPECT_EQ(filter->sourceLcid, 1033u);  // the languages kept for the document
  EXPECT_EQ(filter->targetLcid, 1031u);
  filter->segments[0].first = u"changed";  // the cache answers now
  ASSERT_EQ(report->GetSourceSegment(1, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"one");
  EXPECT_EQ(filter->opens, 1);
  ULONG count = 0;
  report->GetErrorCount(&count);
  EXPECT_EQ(count, 2u);  // what the filter reported while opening went elsewhere
  // Two entries make 2 the first invalid index. A missing heap counts as a bad argument, a missing
  // result pointer as E_POINTER.
  EXPECT_EQ(report->GetSourceSegment(2, heap, &text), E_INVALIDARG);
  EXPECT_EQ(report->GetSourceSegment(0, nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(report->GetSourceSegment(0, heap, nullptr), E_POINTER);
}

// The filter knows segments 0 to 2 only. The document opens, the segment is not found, and the
// result pointer stays null.
TEST_F(GroupTest, ASegmentTheFilterCannotGiveFails) {
  Add(5);
  list->Commit();
  WCHAR *text = nullptr;
  EXPECT_EQ(report->GetSourceSegment(0, heap, &text), E_FAIL);
  EXPECT_EQ(text, nullptr);
}

// Separate source and target files need a filter that can open a pair. Without that ability the
// list must fail before opening anything, hence the count of 0.
TEST_F(GroupTest, APairWithoutThePairInterfaceIsNotOpened) {
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_SOURCEFILE | ERRINFO_TARGETFILE);
  info.sourceFile = u"/src.txt";
  info.targetFile = u"/tgt.txt";
  report->AddError(&info);
  list->Commit();
  WCHAR *text = nullptr;
  EXPECT_EQ(report->GetSourceSegment(0, heap, &text), E_FAIL);
  EXPECT_EQ(filter->opens, 0);
  // The same entry works once the filter supports pairs, so the earlier failure has not been
  // remembered for the document. The target file must then reach the filter as well.
  filter->pairs = true;
  ASSERT_EQ(report->GetTargetSegment(0, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"eins");
  EXPECT_EQ(filter->openTarget, u"/tgt.txt");
}

}  // namespace
