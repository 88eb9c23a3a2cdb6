// Difference markers of consistency findings: from the group cache, refilled through the
// list's group enumeration, and the answers for records that cannot take markers.
#include <gtest/gtest.h>

#include "objects/alloc.h"
#include "support.h"

using namespace unitest;

namespace {

// A list's group enumeration over fixed entries, counting how often it is walked.
class CGroupSource final : public bUnk, public qvtest::vRefusingListReport, public IErrorGroupEnum {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IErrorGroupEnum)) {
      *ppv = static_cast<IErrorGroupEnum *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  // ---- IErrorGroupEnum ----
  HRESULT Reset() override {
    // Each walk over the group starts with a Reset, so counting here counts the walks.
    ++walks;
    position = 0;
    return S_OK;
  }
  HRESULT Next(LONG, SEGMENT_DATA *segment, ERROR_INFO *) override {
    // Also the answer to the very first call when targets is empty.
    if (position >= targets.size()) return QV_S_NOMOREENTRIES;
    // Lends a pointer to the stored string without copying it, so targets must not change during a
    // walk. The error record is left untouched.
    segment->target = targets[position].c_str();
    segment->targetLength = static_cast<uint32_t>(targets[position].size());
    ++position;
    return S_OK;
  }
  // Nothing was allocated by Next, so clearing the borrowed pointer is enough.
  HRESULT Free(SEGMENT_DATA *segment, ERROR_INFO *) override {
    segment->target = nullptr;
    return S_OK;
  }
  // ---- the list itself is not used ----

  std::vector<std::u16string> targets;
  size_t position = 0;
  int walks = 0;
};

// A finding as a list would hand it back to the engine, together with the allocator for its
// markers. It owns both the heap and the marks it receives.
struct CFinding {
  explicit CFinding(IErrorListReport *source, int32_t group = 1) : heap(new iMallocHeap) {
    info.size = sizeof(info);
    info.flags = ERRINFO_GROUP | ERRINFO_ALLOCATOR | ERRINFO_LIST;
    info.errorGroup = group;
    info.allocator = heap;
    info.list = source;
  }
  ~CFinding() {
    // The marks go back to the heap they came from, before the heap itself is released.
    if (info.targetMarks) heap->Free(info.targetMarks);
    heap->Release();
  }
  // Writes each mark as offset+length followed by a space, so one mark at 6 of length 5 reads "6+5
  // ".
  std::string Marks() const {
    std::string out;
    for (uint32_t i = 0; i < info.targetMarkCount; ++i)
      out += std::to_string(info.targetMarks[i].offset) + "+" + std::to_string(info.targetMarks[i].length) + " ";
    return out;
  }
  iMallocHeap *heap;
  // Starts out zeroed: without markers the pointer stays null and the destructor frees nothing.
  ERROR_INFO info{};
};

struct CEngine {
  // Members are initialised in the order of their declaration, so NewCheck has bound the module's
  // texts before the engine is created. The destructor releases the two in reverse.
  CEngine() : owner(NewCheck()), engine(new iQVPlugInNormal), german(0x407) {
    engine->ApplySettings(CONSISTENCY_SETTINGS{});
  }
  ~CEngine() {
    static_cast<IPlugIn *>(engine)->Release();
    static_cast<IPlugIn *>(owner)->Release();
  }
  iQVPluginBoth *owner;
  iQVPlugInNormal *engine;
  CLanguage german;
};

TEST(Markers, OneDifferingWordGivesOneMarker) {
  CEngine e;
  ASSERT_TRUE(e.german.language);
  std::vector<CSegment> segments{{u"Open it", u"Datei öffnen", 0}, {u"Open it", u"Datei laden", 1}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(e.engine), list, segments);
  ASSERT_EQ(list->entries.size(), 2u);
  // The list is gone before markers are asked for, so they cannot depend on it.
  list->Release();
  // Has no targets: were the engine to walk this source, it would find no group to compare with.
  auto *source = new CGroupSource;
  e.engine->SetLanguages(e.german, e.german);
  CFinding finding(source);
  // The record travels through a parameter typed IUnknown; it is not an object, and the cast just
  // carries its address.
  EXPECT_EQ(e.engine->CheckSegment(&segments[1].data, reinterpret_cast<IUnknown *>(&finding.info), nullptr), S_OK);
  EXPECT_TRUE(finding.info.flags & ERRINFO_TARGETMARKS);
  EXPECT_EQ(finding.Marks(), "6+5 ");
  // The run itself left the group in the cache, so the enumeration was not needed.
  EXPECT_EQ(source->walks, 0);
  source->Release();
}

TEST(Markers, AGroupThatReadsAlikeGivesNoMarkers) {
  CEngine e;
  auto *source = new CGroupSource;
  // The two differ in nothing but the case of one letter, which does not count as a difference.
  source->targets = {u"Datei öffnen", u"Datei Öffnen"};
  e.engine->SetLanguages(e.german, e.german);
  CSegment segment(u"Open it", u"Datei öffnen", 0);
  CFinding finding(source);
  // The request itself succeeds; that there is nothing to mark shows in the missing flag and the
  // count of 0.
  EXPECT_EQ(e.engine->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&finding.info), nullptr), S_OK);
  EXPECT_FALSE(finding.info.flags & ERRINFO_TARGETMARKS);
  EXPECT_EQ(finding.info.targetMarkCount, 0u);
  source->Release();
}

TEST(Markers, AnEmptyCacheIsFilledFromTheListAndThenUsed) {
  CEngine e;
  auto *source = new CGroupSource;
  // No run precedes this, so the cache is empty and these targets are the engine's one source for
  // the group.
  source->targets = {u"Datei laden", u"Datei öffnen"};
  e.engine->SetLanguages(e.german, e.german);
  CSegment segment(u"Open it", u"Datei öffnen", 0);
  for (int round = 0; round < 2; ++round) {
    // A fresh record in each round, so the marks of the second cannot be left over from the first.
    // Group 7 must match the number looked up in the cache below.
    CFinding finding(source, 7);
    EXPECT_EQ(e.engine->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&finding.info), nullptr), S_OK);
    // The mark covers "öffnen", six letters from position 6.
    EXPECT_EQ(finding.Marks(), "6+6 ") << round;
  }
  // One walk for two requests: the second was answered from the cache, which then holds both
  // targets.
  EXPECT_EQ(source->walks, 1);
  EXPECT_EQ(e.engine->GroupCache().Count(7), 2u);
  source->Release();
}

TEST(Markers, RecordsThatCannotTakeMarkers) {
  CEngine e;
  auto *source = new CGroupSource;
  CSegment segment(u"Open it", u"Datei öffnen", 0);
  IUnknown *none = nullptr;
  CFinding finding(source);
  // No language object yet.
  EXPECT_EQ(e.engine->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&finding.info), &none), S_FALSE);
  // From here on a language is set, so each row below is refused for its own defect.
  e.engine->SetLanguages(e.german, e.german);
  // Each row spoils one thing in an otherwise complete record: it drops one flag, or keeps them
  // all and states 188 instead of 192 as the size.
  const struct {
    const char *what;
    uint32_t dropFlags;
    uint32_t size;
  } kRows[] = {{"no group", ERRINFO_GROUP, 192}, {"no allocator", ERRINFO_ALLOCATOR, 192},
               {"no group source", ERRINFO_LIST, 192}, {"short record", 0, 188}};
  for (const auto &row : kRows) {
    CFinding f(source);
    f.info.flags &= ~row.dropFlags;
    f.info.size = row.size;
    EXPECT_EQ(e.engine->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&f.info), nullptr), S_FALSE)
        << row.what;
  }
  // Null arguments are errors, unlike the records above, which are merely declined with S_FALSE.
  EXPECT_EQ(e.engine->CheckSegment(&segment.data, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(e.engine->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&finding.info), nullptr), E_INVALIDARG);
  source->Release();
}

// Group 2 is added around group 1, so its entries are not neighbours until Sort. Count and Find
// must give 2 before and after, and the sorted texts keep the order in which they were added, "b"
// before "c".
TEST(GroupCache, CountsAndFindsSortedAndUnsorted) {
  CDeltaGroupCache cache;
  cache.Add(2, u"b");
  cache.Add(1, u"a");
  cache.Add(2, u"c", 1);
  std::vector<const WCHAR *> texts;
  EXPECT_EQ(cache.Count(2), 2u);
  EXPECT_EQ(cache.Find(2, texts), 2u);
  cache.Sort();
  EXPECT_EQ(cache.Count(2), 2u);
  // An unknown group is counted as 0.
  EXPECT_EQ(cache.Count(3), 0u);
  ASSERT_EQ(cache.Find(2, texts), 2u);
  EXPECT_EQ(std::u16string(texts[0]), u"b");
  EXPECT_EQ(std::u16string(texts[1]), u"c");
  cache.Clear();
  EXPECT_EQ(cache.Count(1), 0u);
}

}  // namespace
