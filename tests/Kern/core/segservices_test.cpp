// The application's services for the segment views of the error list: one segment checked
// again by one check (its marks and its page), the check's suggestions, the language
// objects of the driver's cache, and the document's settings page.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include "application.h"
#include "checkrun/fakes.h"
#include "objects/alloc.h"
#include "templist.h"

namespace {

using runtest::CFakeFilter;
using runtest::CFakeLanguages;

// What a check hands back besides its marks: a page for the finding with suggestions.
class CCheckResult final : public bUnk, public IEnumSuggest {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IEnumSuggest)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IEnumSuggest *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(ULONG *count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) override {
    // There is one suggestion, at index 0, matching the count above. The text pointer is not set
    // for a higher index.
    if (index) return QV_S_NOMOREITEMS;
    *text = static_cast<WCHAR *>(allocator->Alloc(4 * sizeof(WCHAR)));
    // Four characters are "Bau" and its terminator. The text comes from the caller's allocator and
    // must be freed through the same one.
    std::char_traits<char16_t>::copy(*text, u"Bau", 4);
    return S_OK;
  }
};

// A check that marks the first two characters of each text and hands back a result object.
class CMarkingCheck final : public bUnk, public IProcessSegments {
 public:
  // Gives back the references that SetLanguages took on the current pair.
  ~CMarkingCheck() override {
    if (languages[0]) languages[0]->Release();
    if (languages[1]) languages[1]->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IProcessSegments)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IProcessSegments *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override {
    // Index 0 is the source and 1 the target. Either may be null, and an earlier pair is released,
    // so repeated checks do not pile up references.
    for (int k = 0; k < 2; ++k) {
      if (languages[k]) languages[k]->Release();
      languages[k] = k ? target : source;
      if (languages[k]) languages[k]->AddRef();
    }
    return S_OK;
  }
  // Refuses on purpose, so a recheck succeeds only if the application goes through CheckSegment.
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return E_NOTIMPL; }
  // Notes what the record holds during the call, because the application takes its own filter and
  // classes out again afterwards and the tests could no longer see them.
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override {
    ++calls;
    // Kept for comparison only; no reference is taken, so it must not be called through.
    seenFilter = data->filter;
    // Stays 0 unless both texts have classes, so one nonzero value shows that both sides were
    // classified.
    seenClasses = data->sourceClasses && data->targetClasses ? data->sourceClasses[0] : 0;
    seenLengths[0] = data->sourceLength;
    seenLengths[1] = data->targetLength;
    // The parameter is declared as IUnknown but carries the caller's ERROR_INFO record, so it is
    // cast back here and no interface call may be made on it.
    auto *info = reinterpret_cast<ERROR_INFO *>(sink);
    // Marks are made only when the flag is set and an allocator is present, because the caller has
    // to be able to free them.
    if ((info->flags & ERRINFO_ALLOCATOR) && info->allocator) {
      for (bool target : {false, true}) {
        auto *mark = static_cast<ERROR_MARK *>(info->allocator->Alloc(sizeof(ERROR_MARK)));
        *mark = ERROR_MARK{0, 0, 2};
        (target ? info->targetMarks : info->sourceMarks) = mark;
        (target ? info->targetMarkCount : info->sourceMarkCount) = 1;
        // The flag tells the caller which of the two arrays is filled. From here on the marks
        // belong to the holder of the record.
        info->flags |= target ? ERRINFO_TARGETMARKS : ERRINFO_SOURCEMARKS;
      }
    }
    // Handed back whatever the answer is, even a failing one, so the tests can see that a failed
    // check's result object is not passed on. The first reference goes to the caller.
    if (result && withResult) *result = static_cast<IEnumSuggest *>(new CCheckResult);
    return answer;
  }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }

  IParseTable *languages[2] = {nullptr, nullptr};
  HRESULT answer = S_OK;
  // Turned off to act as a check that has marks but neither a page nor suggestions.
  bool withResult = true;
  int calls = 0;
  IUnknown *seenFilter = nullptr;
  DWORD seenClasses = 0;
  uint32_t seenLengths[2] = {0, 0};
};

// Gives 0 both for a missing language and for one that cannot answer, so a comparison with a real
// LCID fails cleanly and does not crash.
LCID LcidOf(IParseTable *language) {
  DWORD value = 0;
  return language && SUCCEEDED(language->GetLocaleInt(1, &value)) ? value : 0;
}

// Sets up one German and English segment, a record for its marks, and fakes for the languages, the
// filter and the check. The derived table tests change single parts of this before they call the
// service.
class SegmentServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IApplicationSelf, reinterpret_cast<void **>(&self)), S_OK);
    ASSERT_EQ(CreateErrorListTemp(&temp, nullptr), S_OK);
    segment.size = sizeof(segment);
    segment.index = 4;
    segment.source = u"Haus am See";
    segment.target = u"house";
    segment.sourceLcid = 1031;
    segment.targetLcid = 1033;
    info.size = sizeof(info);
    // Without this flag the fake check would allocate no marks, even with the allocator set.
    info.flags = ERRINFO_ALLOCATOR;
    info.allocator = heap;
  }
  // The pointers are cleared, so this can be called between checks and again in TearDown. Counts
  // and flags keep their values. A test that checks twice has to call it in between, or the first
  // marks would be lost when the pointers are overwritten.
  void FreeMarks() {
    if (info.sourceMarks) heap->Free(info.sourceMarks);
    if (info.targetMarks) heap->Free(info.targetMarks);
    info.sourceMarks = info.targetMarks = nullptr;
  }
  void TearDown() override {
    // Must come before the heap is released, since the marks are given back through it.
    FreeMarks();
    check->Release();
    filter->Release();
    languages->Release();
    heap->Release();
    // These two come from the asserted calls in SetUp and can still be null if one of them failed;
    // the fakes are made with the fixture itself.
    if (temp) temp->Release();
    if (self) self->Release();
  }
  iApplication *App() { return static_cast<iApplication *>(self); }
  // The recheck with everything supplied. Tests for a missing resolver, segment or record call the
  // service directly.
  HRESULT Check(IUnknown *plugIn) {
    return self->CheckOneSegment(temp, static_cast<IResolveLanguage *>(languages), static_cast<IImportFilter *>(filter),
                                 plugIn, &segment, &info);
  }

  IApplicationSelf *self = nullptr;
  IErrorList *temp = nullptr;
  CFakeLanguages *languages = new CFakeLanguages;
  CFakeFilter *filter = new CFakeFilter;
  CMarkingCheck *check = new CMarkingCheck;
  iMallocHeap *heap = new iMallocHeap;
  SEGMENT_DATA segment{};
  ERROR_INFO info{};
};

// Follows one recheck from end to end: what the check saw during the call, what is left in the
// segment afterwards, and what came back in the record.
TEST_F(SegmentServices, ARecheckClassifiesTheTextsAndHandsBackTheMarks) {
  ASSERT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);
  EXPECT_EQ(check->calls, 1);
  EXPECT_EQ(LcidOf(check->languages[0]), 1031u);
  EXPECT_EQ(LcidOf(check->languages[1]), 1033u);
  EXPECT_EQ(check->seenClasses, 0x10u);  // classified by the language objects
  // "Haus am See" has 11 characters and "house" has 5. SetUp leaves both lengths at zero, so the
  // service measured the texts itself.
  EXPECT_EQ(check->seenLengths[0], 11u);
  EXPECT_EQ(check->seenLengths[1], 5u);
  // The record named the document's filter for the call only; the classes it made are gone.
  EXPECT_EQ(check->seenFilter, static_cast<IUnknown *>(static_cast<IImportFilter *>(filter)));
  // SetUp left these three empty, and they must be empty again. Otherwise the caller's record
  // would point at a filter and classes lent only for the call.
  EXPECT_EQ(segment.filter, nullptr);
  EXPECT_EQ(segment.sourceClasses, nullptr);
  EXPECT_EQ(segment.targetClasses, nullptr);
  ASSERT_EQ(info.flags & (ERRINFO_SOURCEMARKS | ERRINFO_TARGETMARKS), ERRINFO_SOURCEMARKS | ERRINFO_TARGETMARKS);
  ASSERT_EQ(info.sourceMarkCount, 1u);
  EXPECT_EQ(info.sourceMarks[0].length, 2);
  // One object is created for each language, the source first.
  EXPECT_EQ(languages->created, (std::vector<LCID>{1031, 1033}));
}

TEST_F(SegmentServices, TheChecksPageForTheFindingReplacesTheLastOne) {
  ASSERT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);
  ASSERT_EQ(App()->ExtraPageCount(), 1u);
  IUnknown *first = App()->ExtraPage(0);
  EXPECT_NE(first, nullptr);
  // Frees the first check's marks before the second check stores its own pointers over them.
  FreeMarks();
  ASSERT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);
  // Still one page after two checks, so the new result takes the place of the old one.
  EXPECT_EQ(App()->ExtraPageCount(), 1u);
  FreeMarks();
  check->withResult = false;  // a check without a page takes the old one away
  EXPECT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);
  EXPECT_EQ(App()->ExtraPageCount(), 0u);
}

// Values the caller has already filled in win over the service's own, and they are not cleared
// afterwards as borrowed ones are.
TEST_F(SegmentServices, AFilledRecordKeepsItsFilterAndClasses) {
  // One class for each of the 11 source characters; the shorter target can use the same array.
  const DWORD classes[] = {0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7};
  segment.sourceClasses = segment.targetClasses = classes;
  CFakeFilter *other = new CFakeFilter;
  // Differs from the filter that Check() passes, so the test can tell which of the two the check
  // received.
  segment.filter = static_cast<IImportFilter *>(other);
  ASSERT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);
  EXPECT_EQ(check->seenClasses, 0x7u);
  EXPECT_EQ(check->seenFilter, static_cast<IUnknown *>(static_cast<IImportFilter *>(other)));
  EXPECT_EQ(segment.sourceClasses, classes);
  EXPECT_EQ(segment.filter, static_cast<IUnknown *>(static_cast<IImportFilter *>(other)));
  other->Release();
}

// A row names what is missing or fails, the expected answer, and whether the check was reached at
// all.
struct RecheckCase {
  const char *name;
  bool processSegments;  // the plug-in answers IProcessSegments
  bool resolver;
  // The language the fake resolver refuses; 0 refuses none of the two used here.
  LCID failingLanguage;
  HRESULT answer;  // the check's own
  HRESULT expected;
  int calls;
};

// Once the check has run, its own answer is passed on unchanged, S_FALSE included. A missing
// interface or language ends the recheck earlier, which the 0 calls show. For 1033 the source is
// available and the target alone is enough to stop it.
const RecheckCase kRechecks[] = {
    {"CheckAnswersFalse", true, true, 0, S_FALSE, S_FALSE, 1},
    {"CheckFails", true, true, 0, E_UNEXPECTED, E_UNEXPECTED, 1},
    {"NoCheckInterface", false, true, 0, S_OK, E_NOINTERFACE, 0},
    {"NoResolver", true, false, 0, S_OK, E_FAIL, 0},
    {"TargetLanguageMissing", true, true, 1033, S_OK, E_FAIL, 0},
};

class SegmentRecheck : public SegmentServices, public ::testing::WithParamInterface<RecheckCase> {};

TEST_P(SegmentRecheck, AnswersWhatHappened) {
  const RecheckCase &c = GetParam();
  check->answer = c.answer;
  languages->failing = c.failingLanguage;
  // The fake filter serves as a real object that does not answer IProcessSegments, so the refusal
  // comes from the interface query and not from a null pointer.
  IUnknown *plugIn = c.processSegments ? static_cast<IUnknown *>(static_cast<IProcessSegments *>(check))
                                       : static_cast<IUnknown *>(static_cast<IImportFilter *>(filter));
  EXPECT_EQ(self->CheckOneSegment(temp, c.resolver ? static_cast<IResolveLanguage *>(languages) : nullptr, nullptr,
                                  plugIn, &segment, &info),
            c.expected);
  EXPECT_EQ(check->calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentRecheck, ::testing::ValuesIn(kRechecks),
                         [](const ::testing::TestParamInfo<RecheckCase> &i) { return std::string(i.param.name); });

TEST_F(SegmentServices, ARecheckWithoutPlugInOrRecordIsRefused) {
  EXPECT_EQ(Check(nullptr), E_POINTER);
  // The resolver is null here too, yet the answer is E_POINTER and not the E_FAIL of the table
  // above, so the records are tested before any language is looked up.
  EXPECT_EQ(self->CheckOneSegment(temp, nullptr, nullptr, static_cast<IProcessSegments *>(check), nullptr, &info),
            E_POINTER);
  EXPECT_EQ(self->CheckOneSegment(temp, nullptr, nullptr, static_cast<IProcessSegments *>(check), &segment, nullptr),
            E_POINTER);
  EXPECT_EQ(check->calls, 0);
}

// The same check runs, but its result object goes to the caller as the requested interface and
// does not become a page.
TEST_F(SegmentServices, SuggestionsComeFromTheChecksResultAndLeaveThePagesAlone) {
  IEnumSuggest *suggest = nullptr;
  ASSERT_EQ(self->GetSuggestions(temp, static_cast<IResolveLanguage *>(languages), nullptr,
                                 static_cast<IProcessSegments *>(check), &segment, &info, IID_IEnumSuggest,
                                 reinterpret_cast<void **>(&suggest)),
            S_OK);
  ASSERT_NE(suggest, nullptr);
  WCHAR *text = nullptr;
  ASSERT_EQ(suggest->GetSuggestion(0, heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Bau");
  // The text was allocated from the heap passed to GetSuggestion, so it has to go back there.
  heap->Free(text);
  suggest->Release();
  EXPECT_EQ(App()->ExtraPageCount(), 0u);
}

struct SuggestCase {
  const char *name;
  bool withResult;
  HRESULT answer;
  bool resolver;
  HRESULT expected;
};

// A check that succeeds without a result object gives E_NOINTERFACE. A failing check's own code is
// passed on even though it did hand back an object, and missing languages give E_FAIL.
const SuggestCase kSuggests[] = {
    {"NoResultObject", false, S_OK, true, E_NOINTERFACE},
    {"CheckFails", true, E_UNEXPECTED, true, E_UNEXPECTED},
    {"NoLanguages", true, S_OK, false, E_FAIL},
};

class SegmentSuggestions : public SegmentServices, public ::testing::WithParamInterface<SuggestCase> {};

// Whatever the reason for the failure, the caller's pointer must be cleared so that it cannot be
// mistaken for an enumerator.
TEST_P(SegmentSuggestions, FailWithoutAnEnumerator) {
  const SuggestCase &c = GetParam();
  check->withResult = c.withResult;
  check->answer = c.answer;
  IEnumSuggest *suggest = reinterpret_cast<IEnumSuggest *>(&info);  // must come back null
  EXPECT_EQ(self->GetSuggestions(temp, c.resolver ? static_cast<IResolveLanguage *>(languages) : nullptr, nullptr,
                                 static_cast<IProcessSegments *>(check), &segment, &info, IID_IEnumSuggest,
                                 reinterpret_cast<void **>(&suggest)),
            c.expected);
  EXPECT_EQ(suggest, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentSuggestions, ::testing::ValuesIn(kSuggests),
                         [](const ::testing::TestParamInfo<SuggestCase> &i) { return std::string(i.param.name); });

// Asks for one language twice, then for one that cannot be made, to show when the resolver is
// needed and which list the object belongs to.
TEST_F(SegmentServices, LanguageObjectsComeFromTheCacheHostedByTheGivenList) {
  IParseTable *first = nullptr, *again = nullptr, *none = nullptr;
  IResolveLanguage *resolver = languages;
  ASSERT_EQ(self->GetLanguageObject(1031, temp, resolver, &first), S_OK);
  EXPECT_EQ(LcidOf(first), 1031u);
  // A cached language needs no resolver; it is given to the list at hand.
  ASSERT_EQ(self->GetLanguageObject(1031, temp, nullptr, &again), S_OK);
  EXPECT_EQ(again, first);
  EXPECT_EQ(static_cast<runtest::CFakeLanguage *>(again)->host, temp);
  // A single entry after two requests shows that the second was served from the cache.
  EXPECT_EQ(languages->created, (std::vector<LCID>{1031}));
  // 1046 has not been requested before, so the cache cannot help and the resolver's failure
  // reaches the caller.
  languages->failing = 1046;
  EXPECT_TRUE(FAILED(self->GetLanguageObject(1046, temp, resolver, &none)));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(self->GetLanguageObject(1031, temp, resolver, nullptr), E_POINTER);
  // Both variables point to the same object, but each request counted a reference, so both are
  // released.
  first->Release();
  again->Release();
}

TEST_F(SegmentServices, TheDocumentsPageIsTheSecondExtraPage) {
  EXPECT_EQ(self->ShowDocumentPage(nullptr, 1), E_POINTER);
  ASSERT_EQ(self->ShowDocumentPage(static_cast<IImportFilter *>(filter), 1), S_OK);
  // A recheck replaces only its own kind of page; the document's page stays and the count becomes
  // 2.
  ASSERT_EQ(Check(static_cast<IProcessSegments *>(check)), S_OK);  // the check's page beside it
  ASSERT_EQ(App()->ExtraPageCount(), 2u);
  CFakeFilter *other = new CFakeFilter;
  ASSERT_EQ(self->ShowDocumentPage(static_cast<IImportFilter *>(other), 1), S_OK);
  ASSERT_EQ(App()->ExtraPageCount(), 2u);  // replaced, not added
  // The new document page is at index 0, and with the count still at 2 the check's page has kept
  // its place beside it.
  EXPECT_EQ(App()->ExtraPage(0), static_cast<IUnknown *>(static_cast<IImportFilter *>(other)));
  other->Release();
}

}  // namespace
