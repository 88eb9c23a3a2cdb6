// The editor document's segment filter and search hits over in-memory filters: the
// Files, status and markup groups as tables, the filter's own operations, filter hits
// with navigation, replacement of one hit or of given ranges through the undo stack.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/markup.h>
#include "document/docgroups.h"
#include "document/document.h"
#include "document/segfilter.h"
#include "fakes.h"
#include "objects/undo.h"

using namespace edtest;

namespace {

// A matcher group: finds a literal text in targets (the empty text at every position).
class FakeMatcher final : public bUnk, public IFilterGroup, public IFilterMatcher {
 public:
  // The group has no items and its file and segment tests answer S_OK to everything, so Find is
  // the part that matters to the tests.
  explicit FakeMatcher(std::u16string needle) : needle(std::move(needle)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IFilterGroup))
      *ppv = static_cast<IFilterGroup *>(this);
    else if (IsEqualGuid(riid, IID_IFilterMatcher))
      *ppv = static_cast<IFilterMatcher *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTitle(const WCHAR **text, int *length) override {
    *text = u"Search";
    *length = 6;
    return S_OK;
  }
  HRESULT GetCount(int *items) override {
    *items = 0;
    return S_OK;
  }
  HRESULT GetItem(int, const WCHAR *const **, int *, int *) override { return E_INVALIDARG; }
  HRESULT SetChecked(int, int, int) override { return E_INVALIDARG; }
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *kinds) override {
    *kinds = FILTERKIND_SEGMENT;
    return S_OK;
  }
  HRESULT EndFilter() override { return S_OK; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD, const WCHAR *text, int length, int start, int *position, int *found, int *kind) override {
    // Counted before the search, so a find without a match is included. The counter is atomic
    // because one test searches from two threads.
    ++finds;
    std::u16string_view all(text, static_cast<size_t>(length));
    // The position counts from the beginning of the text, not from start. An empty needle still
    // matches at the very end: in "abc" a start of 3 gives 3, while a start of 4 gives no match.
    size_t at = all.find(needle, static_cast<size_t>(start));
    if (at == std::u16string_view::npos) return S_FALSE;
    *position = static_cast<int>(at);
    *found = static_cast<int>(needle.size());
    *kind = 1;
    return S_OK;
  }
  std::u16string needle;
  std::atomic<int> finds{0};
};

// Error markup that knows no finding.
class SilentMarkup final : public bUnk, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IBilingualMarkupHost)) {
      *ppv = static_cast<IBilingualMarkupHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  // Refusing each key lets a test have a markup service present while no segment has any markup
  // information.
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_INVALIDARG; }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return E_INVALIDARG; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
};

// A document over in-memory files with the host's segment filter and undo stack.
struct Filtered {
  // Builds the host and its services first and the document after them, so the filter and the undo
  // stack can already be found when the document is given its host. The contents are copied into
  // the fake filters, so edits do not reach the caller's table.
  explicit Filtered(const std::vector<std::vector<FakeSegment>> &contents, bool markup = false) {
    host = new FakeHost;
    CreateSegmentFilter(&filter);
    filter->SetHost(static_cast<IHostDepends *>(host));
    host->Offer(IID_ISegmentFilter, static_cast<ISegmentFilter *>(filter));
    undo = new iUndo;
    undo->SetTarget(static_cast<IHostDepends *>(host));
    host->Offer(IID_IUndo, static_cast<IUndo *>(undo));
    if (markup) host->Offer(IID_IBilingualMarkupHost, static_cast<IBilingualMarkupHost *>(&silent));
    auto *modules = new CFilterModules;
    CreateDocument(&doc, modules);
    modules->Release();
    doc->SetHost(static_cast<IHostDepends *>(host));
    for (size_t i = 0; i < contents.size(); ++i) {
      // The reference from new stays with the fixture until the destructor. That is why tests can
      // look into the filter's segments after an edit.
      auto *file = new FakeFilter(contents[i]);
      // The name ends in one character counted up from '0', so it stays a digit for up to ten
      // files.
      std::u16string name = u"/data/f" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      doc->AddFileWithFilter(name.c_str(), u"", nullptr, static_cast<IImportFilter *>(file));
      files.push_back(file);
    }
    doc->OpenFiles();
    doc->Rebuild();
    // Opening and rebuilding may broadcast as well; clearing the record leaves a test with the
    // events of its own actions.
    host->events.clear();
  }
  ~Filtered() {
    // The document, the undo stack and the filter let go of the host before it is released. The
    // undo stack goes before the files, because an item in it can keep the document alive beyond
    // the Release above.
    doc->SetHost(nullptr);
    doc->Release();
    undo->SetTarget(nullptr);
    undo->Release();  // its items hold the document
    for (FakeFilter *file : files) file->Release();
    filter->SetHost(nullptr);
    filter->Release();
    host->Release();
  }
  // Turns each visible row into a segment number counted over the whole document. With files of
  // three and two segments, the row for the first segment of the second file gives 3 + 0 = 3,
  // whatever row it stands in.
  std::vector<UINT> Rows() const {
    UINT n = 0;
    doc->GetSegmentCount(&n);
    std::vector<UINT> rows;
    for (UINT r = 0; r < n; ++r) {
      UINT file = 0, index = 0;
      doc->RowToFile(r, &file, &index);
      rows.push_back(doc->File(file).first + index);
    }
    return rows;
  }
  // Reads the fake file's own memory, so it shows what the document has really written through
  // SetTarget.
  std::u16string Target(UINT file, UINT index) const { return files[file]->segments[index].target; }
  // The filter hits of a matcher group added to the filter.
  void Search(FakeMatcher *matcher) {
    // A failed assertion here leaves this helper but not the test that called it.
    ASSERT_EQ(filter->AddGroup(matcher), S_OK);
    FILTER_RECORD record{};
    // AddGroup has broadcast to the host, which merely records. The event is therefore delivered
    // to the document by hand, and this is what fills its hit list.
    ASSERT_EQ(doc->OnEvent(nullptr, EDITEVENT_FILTERRECORD, &record), S_OK);
  }

  // The host holds this without a reference, like its other services. As a member it is destroyed
  // after the destructor's body, so it outlasts the release of the document and the host.
  SilentMarkup silent;
  FakeHost *host = nullptr;
  iSegmentFilter *filter = nullptr;
  iUndo *undo = nullptr;
  iDocument *doc = nullptr;
  std::vector<FakeFilter *> files;
};

// The one comment gives the segment a comment count of 1, which makes status item 0 accept it.
FakeSegment Commented(const char16_t *target) { return FakeSegment(u"s", target, {}, {}, {u"note"}); }

// ---- the filter groups ----

TEST(EditorDocumentFilter, GroupsAsATable) {
  // f0: segments 0..2 (1 commented), f1: segments 3..4 (3 commented).
  const std::vector<std::vector<FakeSegment>> contents = {
      {FakeSegment(u"s", u"a"), Commented(u"b"), FakeSegment(u"s", u"c")},
      {Commented(u"d"), FakeSegment(u"s", u"e")}};
  // Each case sets up its groups on a fresh fixture and lists the segment numbers that must remain
  // as rows.
  struct Case {
    const char *name;
    void (*set)(Filtered &);
    std::vector<UINT> rows;
  } cases[] = {
      {"files: the second unchecked",
       [](Filtered &f) { ASSERT_EQ(f.filter->SetItemState(1, 0, 0), S_OK); },  // item 1: f1
       {0, 1, 2}},
      {"status item 0: commented segments", [](Filtered &f) { f.doc->StatusGroup()->SetChecked(0, 1, 0); }, {1, 3}},
      {"status and files", [](Filtered &f) {
         // The conditions combine: the status item keeps segments 1 and 3, and unchecking the
         // first file takes away 1, so 3 is left.
         f.doc->StatusGroup()->SetChecked(0, 1, 0);
         f.doc->FilesGroup()->SetChecked(0, 0, 0);
       }, {3}},
      {"no item checked", [](Filtered &) {}, {0, 1, 2, 3, 4}},
      {"markup item without markup information", [](Filtered &f) {
         // The group exists because the fixture offers the markup service. That service refuses
         // every key, and a checked item then has to leave all the rows in place.
         ASSERT_NE(f.doc->MarkupGroup(), nullptr);
         f.doc->MarkupGroup()->SetChecked(1, 1, 0);
       }, {0, 1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    Filtered f(contents, true);
    c.set(f);
    ASSERT_EQ(f.doc->SetFilter(static_cast<ISegmentFilter *>(f.filter)), S_OK) << c.name;
    EXPECT_EQ(f.Rows(), c.rows) << c.name;
    // Without a usable filter every segment is a row again and every file checked.
    f.doc->SetFilter(nullptr);
    EXPECT_EQ(f.Rows(), (std::vector<UINT>{0, 1, 2, 3, 4})) << c.name;
    // Taking the filter away clears the check in the status group too, so that condition does not
    // come back with the next filter.
    EXPECT_FALSE(f.doc->StatusGroup()->Checked(0)) << c.name;
  }
}

TEST(EditorDocumentFilter, TheFilterTreeAndItsOptions) {
  Filtered f({{FakeSegment(u"s", u"a")}, {FakeSegment(u"s", u"b")}});
  // The document's groups are in the list once; a second add changes nothing.
  EXPECT_EQ(f.filter->GroupCount(), 2u);
  // The group is already there, so the add is refused, and the count checked next shows that no
  // second entry was made.
  EXPECT_EQ(f.filter->AddGroup(f.doc->FilesGroup()), E_FAIL);
  EXPECT_EQ(f.filter->GroupCount(), 2u);
  EXPECT_EQ(f.filter->RemoveGroup(nullptr), E_INVALIDARG);

  const WCHAR *const *texts = nullptr;
  int count = 0;
  ASSERT_EQ(f.filter->GetRowTexts(1, &texts, &count), S_OK);
  ASSERT_EQ(count, 4);
  // The file was added as "/data/f1", but the row shows the name without its folder.
  EXPECT_EQ(std::u16string(texts[1]), u"f1");
  EXPECT_EQ(std::u16string(texts[2]), u"");
  // Row 11 lies past the end of this small tree. Reading and setting refuse it with E_INVALIDARG,
  // while Command answers E_FAIL.
  EXPECT_EQ(f.filter->GetRowTexts(2 + 9, &texts, &count), E_INVALIDARG);
  EXPECT_EQ(f.filter->SetItemState(2 + 9, 1, 0), E_INVALIDARG);
  EXPECT_EQ(f.filter->Command(2 + 9, 0, 0), E_FAIL);

  struct Option {
    int type;
    HRESULT result;
    int value;
  } options[] = {{1, S_OK, 0xFFFFFF}, {2, S_OK, 0x1F008D}, {3, S_OK, 0}, {9, E_INVALIDARG, -1}};
  for (const Option &o : options) {
    // Starts at -1 to show that the unknown type 9 leaves the caller's buffer alone.
    int value = -1;
    UINT size = 4;
    EXPECT_EQ(f.filter->GetOption(0, o.type, &value, &size), o.result) << o.type;
    EXPECT_EQ(value, o.value) << o.type;
  }
  int value = 0;
  // Two bytes are too few for the value. The call fails and reports the four bytes it needs
  // through the same size variable.
  UINT size = 2;
  EXPECT_EQ(f.filter->GetOption(0, 1, &value, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 4u);
  // With 0x2 in the first member the record's text colour is taken over but not its back colour:
  // the latter stays at 0x1F008D, the value option 2 gave above, and does not become 0x654321.
  FILTER_RECORD record{0x2, 0, u"x", 0x123456, 0x654321};
  f.filter->SetFilterRecord(record);
  EXPECT_EQ(f.filter->MatchTextColor(), 0x123456u);
  EXPECT_EQ(f.filter->MatchBackColor(), 0x1F008Du);
}

TEST(EditorDocumentFilter, ChangingTheGroupsTellsThePanes) {
  Filtered f({{FakeSegment(u"s", u"a")}});
  FakeMatcher matcher(u"a");
  ASSERT_EQ(f.filter->AddGroup(&matcher), S_OK);
  std::vector<UINT> codes;
  // The fixture emptied the record after its own setup, so these codes come from the AddGroup call
  // alone.
  for (const SeenEvent &e : f.host->events) codes.push_back(e.code);
  // The rows follow the new groups before the hits are found over them.
  EXPECT_EQ(codes, (std::vector<UINT>{EDITEVENT_GROUPSCHANGED, EDITEVENT_APPLYFILTER, EDITEVENT_FILTERRECORD}));
  ASSERT_EQ(f.filter->RemoveGroup(&matcher), S_OK);
  // The matcher has left the list, so a second removal is an error and not a silent success.
  EXPECT_EQ(f.filter->RemoveGroup(&matcher), E_INVALIDARG);
}

// The layout worker searches and asks the filter's options while the interface thread
// changes its groups (a project load offers them again), and each thread goes on from its
// own previous find.
TEST(EditorDocumentFilter, AnotherThreadSearchesWhileTheGroupsChange) {
  // The filter runs without a host or a document here, so the test concerns its group list and its
  // search state alone.
  iSegmentFilter *filter = nullptr;
  ASSERT_EQ(CreateSegmentFilter(&filter), S_OK);
  FakeMatcher q(u"q"), z(u"z");
  ASSERT_EQ(filter->AddGroup(&q), S_OK);
  ASSERT_EQ(filter->AddGroup(&z), S_OK);

  int position = 0, found = 0, kind = 0;
  // A first argument of 0 begins a search and 1 goes on from the last find. In "z z" the matches
  // are at 0 and 2, so the second call below must give 2 even though another thread has searched
  // in between.
  ASSERT_EQ(filter->FindNext(0, u"z z", 3, &position, &found, &kind), S_OK);
  EXPECT_EQ(position, 0);
  std::thread([&] {
    int p = 0, n = 0, k = 0;
    // The thread is joined at once, which puts its find for certain between the two finds of this
    // thread.
    EXPECT_EQ(filter->FindNext(0, u"q", 1, &p, &n, &k), S_OK);
  }).join();
  ASSERT_EQ(filter->FindNext(1, u"z z", 3, &position, &found, &kind), S_OK);
  EXPECT_EQ(position, 2) << "the other thread's find moved this thread's place";

  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) {
      int p = 0, n = 0, k = 0, wanted = 0;
      UINT size = sizeof wanted;
      filter->GetOption(0, 4, &wanted, &size);
      // The text "qz qz" has four one-letter matches, at 0, 1, 3 and 4, and the loop stops after
      // four finds. How many succeed depends on the groups present at that moment, so the results
      // are not checked.
      for (int c = 0; c < 4 && filter->FindNext(c ? 1 : 0, u"qz qz", 5, &p, &n, &k) == S_OK; ++c) {
      }
    }
  });
  for (int round = 0; round < 400; ++round) {
    FakeMatcher *extra = new FakeMatcher(u"z");
    EXPECT_EQ(filter->AddGroup(extra), S_OK);
    UINT kinds = 0;
    filter->Prepare(&kinds);
    // The matcher is taken out and put back between Prepare and Finish, while the worker may be
    // searching with it.
    filter->RemoveGroup(&q);
    filter->AddGroup(&q);
    filter->Finish();
    EXPECT_EQ(filter->RemoveGroup(extra), S_OK);
    // The filter has given the group up in the line above, so this drops the reference the test
    // got from new. A find still running in the worker must hold its own.
    extra->Release();
  }
  done = true;
  // The worker has to end before the filter is released below, as it uses the filter through a
  // bare pointer.
  worker.join();
  // Each round removes what it adds and puts q back, so the two groups from the beginning remain.
  EXPECT_EQ(filter->GroupCount(), 2u);
  filter->Release();
}

// A predicate that keeps the even segment numbers.
class EvenRows final : public bUnk, public IRowFilter {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IRowFilter)) {
      *ppv = static_cast<IRowFilter *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Test(UINT segment) override { return segment % 2 ? S_FALSE : S_OK; }
};

TEST(EditorDocumentFilter, ARowPredicateKeepsWhatItAccepts) {
  Filtered f({{FakeSegment(u"s", u"a"), FakeSegment(u"s", u"b"), FakeSegment(u"s", u"c")}});
  EvenRows even;
  // The predicate has no groups and no tree. SetFilter accepts it for its IRowFilter and passes it
  // segment numbers: 0 and 2 stay, 1 goes.
  ASSERT_EQ(f.doc->SetFilter(static_cast<IRowFilter *>(&even)), S_OK);
  EXPECT_EQ(f.Rows(), (std::vector<UINT>{0, 2}));
}

// A search-bar criterion: a container at the top, its children empty until used.
class FakeCriterion final : public bUnk, public IFilterGroup, public IFilterGroupContainer {
 public:
  // The list marks the container at the top and also decides the title. GetChild writes into it,
  // so a criterion made without a list must not be asked for children.
  explicit FakeCriterion(std::vector<FakeCriterion *> *made = nullptr) : made(made) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IFilterGroup))
      *ppv = static_cast<IFilterGroup *>(this);
    else if (IsEqualGuid(riid, IID_IFilterGroupContainer))
      *ppv = static_cast<IFilterGroupContainer *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTitle(const WCHAR **text, int *length) override {
    *text = made ? u"Criteria" : u"Criterion";
    *length = -1;
    return S_OK;
  }
  HRESULT GetCount(int *items) override {
    *items = 1;
    return S_OK;
  }
  HRESULT GetItem(int, const WCHAR *const **texts, int *n, int *checked) override {
    *texts = nullptr;
    *n = 0;
    *checked = 0;
    return S_OK;
  }
  HRESULT SetChecked(int, int, int) override { return S_OK; }
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *) override { return E_FAIL; }
  HRESULT EndFilter() override { return S_OK; }
  HRESULT GetChild(IUnknown **child) override {
    auto *made_ = new FakeCriterion;
    // The object starts with one reference, which goes to the caller through the output. The
    // second one lets the test change and release the child after the filter has dropped it.
    made_->AddRef();  // the test's own reference
    made->push_back(made_);
    *child = static_cast<IFilterGroup *>(made_);
    return S_OK;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  // The answer lies in the value itself: 1 for empty, 0 for in use. Both count as success codes,
  // so a check with SUCCEEDED could not tell them apart.
  HRESULT IsEmpty() override { return inUse ? 0 : 1; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  std::vector<FakeCriterion *> *made;
  bool inUse = false;
};

TEST(EditorDocumentFilter, CriteriaEndWithOneEmptyChild) {
  iSegmentFilter *filter = nullptr;
  ASSERT_EQ(CreateSegmentFilter(&filter), S_OK);
  std::vector<FakeCriterion *> children;
  FakeCriterion top(&children);
  ASSERT_EQ(filter->AddGroup(&top), S_OK);
  const WCHAR *const *texts = nullptr;
  int count = 0;
  struct Step {
    int use;  // the child whose use changes (-1: none), and to what
    bool inUse;
    // The number expected after the read, with the container at the top counted in.
    UINT groups;
  } steps[] = {
      {-1, false, 2},  // the first read makes an empty child
      {-1, false, 2},  // the children end with an empty one already
      {0, true, 3},    // the child is used: a new empty one follows
      {0, false, 2},   // two empty children: the second goes
  };
  for (const Step &step : steps) {
    // The vector keeps children the filter has dropped as well, so index 0 means the first child
    // made in all the steps.
    if (step.use >= 0) children[static_cast<size_t>(step.use)]->inUse = step.inUse;
    // Reading a row is what brings the children up to date, so the count is checked after it. In
    // the third step child 0 is in use and a second child is made, giving 1 + 2 = 3 groups; in the
    // fourth both are empty and one goes.
    ASSERT_EQ(filter->GetRowTexts(0, &texts, &count), S_OK);
    EXPECT_EQ(std::u16string(texts[0]), u"Criteria");
    EXPECT_EQ(filter->GroupCount(), step.groups);
  }
  ASSERT_EQ(filter->GetRowTexts(1, &texts, &count), S_OK);
  EXPECT_EQ(std::u16string(texts[0]), u"Criterion");
  // The reset drops the children but keeps the container that was added.
  filter->ResetTree();
  EXPECT_EQ(filter->GroupCount(), 1u);
  filter->Release();
  // The filter is gone by now, and these are the references GetChild took for the test.
  for (FakeCriterion *child : children) child->Release();
}

TEST(EditorDocumentHits, TheCodedTextEditorMovesAndCountsTags) {
  // The letter T stands for a tag here: what makes it one is the mark 0x80000 at its position, not
  // the character.
  const DWORD marks[] = {0, 0x80000, 0, 0, 0x80000};
  CCodedTextEditor editor;
  editor.Assign(u"aTbcT", marks, 5);
  EXPECT_EQ(editor.CountHidden(0, 5), 2u);
  // Takes "aT" out and puts it before the tag that stood at 4. "bc" moves to the front, and the
  // result 2 is the place where the moved text now begins. The marks travel with their characters.
  EXPECT_EQ(editor.Move(0, 2, 4), 2u);  // "aT" before the last tag
  EXPECT_EQ(editor.Coded().text, u"bcaTT");
  EXPECT_EQ(editor.Coded().marks, (std::vector<DWORD>{0, 0, 0, 0x80000, 0x80000}));
  // The destination 2 lies inside the range being moved, so the call returns the range's own start
  // and leaves the text alone.
  EXPECT_EQ(editor.Move(1, 3, 2), 1u);  // into itself: nothing moves
  UINT end = 0;
  // The range from 2 is clamped to the end of "bcaTT". Of "aTT" the letter is replaced and the two
  // tags stay behind the new text. The end reported is 2 + 2 + 2 = 6, which is past the kept tags.
  editor.ReplaceKeepingTags(2, 99, u"xy", 2, &end);
  EXPECT_EQ(editor.Coded().text, u"bcxyTT");
  EXPECT_EQ(end, 6u);
  iMallocHeap malloc;
  WCHAR *text = nullptr;
  DWORD *out = nullptr;
  ASSERT_TRUE(editor.CopyOut(&malloc, &text, &out));
  EXPECT_EQ(std::u16string(text), u"bcxyTT");
  EXPECT_EQ(out[5], 0x80000u);
  // Text and marks are separate blocks, each freed by the caller with the allocator it passed in.
  malloc.Free(text);
  malloc.Free(out);
}

// ---- hits and replacement ----

TEST(EditorDocumentHits, TwoHitsInOneSegmentAreReplacedAndUndone) {
  Filtered f({{FakeSegment(u"s", u"a X b X c")}});
  FakeMatcher matcher(u"X");
  f.Search(&matcher);
  // The hits stand at 2 and 6 of "a X b X c".
  ASSERT_EQ(f.doc->Hits().Count(), 2u);
  EXPECT_EQ(f.doc->Hits().At(1).start, 6);
  EXPECT_EQ(f.doc->Hits().At(1).flags, 14u);
  // Replace all, the first replacement longer: the second lands at its shifted place.
  EDITEVENT_REPLACE request{};
  request.flags = REPLACE_ALL;
  request.text = u"YYY";
  // A length of -1 means that the text runs to its closing zero.
  request.length = -1;
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_REPLACENEXT, &request), S_OK);
  // The first replacement adds two characters, so the second hit has moved from 6 to 8 by the time
  // it is replaced. Without that shift the text would be damaged.
  EXPECT_EQ(f.Target(0, 0), u"a YYY b YYY c");
  EXPECT_EQ(f.doc->EditCount(), 2);
  // Both replacements are announced by one event, not by one event each.
  ASSERT_EQ(f.host->Seen(EDITEVENT_TEXTCHANGED).size(), 1u);
  EXPECT_EQ(f.host->Seen(EDITEVENT_TEXTCHANGED)[0].word, 2u);
  EXPECT_EQ(f.host->Seen(EDITEVENT_ROWSCHANGED)[0].word & 1, 1u);
  // A single undo takes back both replacements, since they were made as one item.
  ASSERT_EQ(f.undo->Undo(), S_OK);
  EXPECT_EQ(f.Target(0, 0), u"a X b X c");
  ASSERT_EQ(f.undo->Redo(), S_OK);
  EXPECT_EQ(f.Target(0, 0), u"a YYY b YYY c");
}

TEST(EditorDocumentHits, AReplacementRunTwiceRestoresAndKeepsTags) {
  // Targets with tag characters at both ends and inside; an empty target.
  FakeSegment tagged(u"s", u"\uE000ab\uE001cd\uE002");
  // One mark for each of the seven characters: the tags are at 0, 3 and 6.
  tagged.targetMarks = {0x80000, 0, 0, 0x80000, 0, 0, 0x80000};
  Filtered f({{tagged, FakeSegment(u"s", u"")}});
  // Kept apart because the marks in the file are rewritten with each run.
  const std::vector<DWORD> original = tagged.targetMarks;
  struct Case {
    UINT index;
    int start, length;
    const char16_t *text, *replaced;
  } cases[] = {
      {0, 2, 2, u"XY", u"\uE000aXY\uE001cd\uE002"},    // the tag in the range stays after the new text
      {0, 0, -1, u"", u"\uE000\uE001\uE002"},          // the whole target: only the tags stay
      {0, 5, 100, u"Z", u"\uE000ab\uE001cZ\uE002"},     // past the end: clamped, the end tag kept
      {0, 40, 3, u"Q", u"\uE000ab\uE001cd\uE002Q"},    // a start past the end: at the end
      {1, 0, -1, u"", u""},                             // an empty text for an empty target
  };
  // The cases share one document, so each depends on the second run of the case before it having
  // restored the target.
  for (const Case &c : cases) {
    REPLACE_ENTRY entry{0, c.index, c.index, 1, c.start, c.length, 1, c.text};
    iDo_Replace *item = CreateReplacement(f.doc, &entry, 1);
    ASSERT_NE(item, nullptr);
    const std::u16string before = f.Target(0, c.index);
    // The same item serves for doing and undoing: the first run puts the new text in, the second
    // brings the old one back. In the first case the range holds "b" and the tag at 3; "XY" takes
    // the place of the letter and the tag follows it.
    ASSERT_EQ(item->Execute(nullptr), S_OK) << f.Target(0, c.index).size();
    EXPECT_EQ(f.Target(0, c.index), std::u16string(c.replaced));
    if (c.index == 0) {
      const std::vector<DWORD> &marks = f.files[0]->segments[0].targetMarks;
      // The tag characters of this test begin at U+E000. Comparing both sides shows that no tag
      // lost its mark and that no inserted character gained one.
      for (size_t k = 0; k < marks.size(); ++k)
        EXPECT_EQ(marks[k] == 0x80000, f.Target(0, 0)[k] >= u'\uE000') << k;
    }
    ASSERT_EQ(item->Execute(nullptr), S_OK);
    EXPECT_EQ(f.Target(0, c.index), before);
    if (c.index == 0) {
      // Comparing the text is not enough, as a restored text could still carry marks at the wrong
      // places.
      EXPECT_EQ(f.files[0]->segments[0].targetMarks, original);
    }
    item->Release();
  }
}

TEST(EditorDocumentHits, ReplaceAllItemsMergeOverlapsAndStayInsideTheTarget) {
  Filtered f({{FakeSegment(u"s", u"abcdef"), FakeSegment(u"s", u"uvw")}});
  // An item names a row, a start and a length, and may bring its own text. A null text takes the
  // text of the request.
  const REPLACE_ITEM items[] = {
      {0, 2, 3, 0, nullptr},   // cde
      {0, 0, 3, 0, nullptr},   // abc: overlaps, one range a..e
      {1, 1, 50, 0, u"!"},     // past the end of "uvw"
      {7, 0, 1, 0, nullptr},   // no such row
  };
  REPLACEALL_REQUEST request{items, 4, 0, u"Z", -1, 99};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_REPLACEALL, &request), S_OK);
  // Two ranges remain of four items: the merged one in the first row and the clamped one in the
  // second. The missing row is passed over without failing the request.
  EXPECT_EQ(request.count, 2u);
  // The ranges 2 to 5 and 0 to 3 become 0 to 5, which is replaced once, so one "Z" stands before
  // the "f".
  EXPECT_EQ(f.Target(0, 0), u"Zf");
  EXPECT_EQ(f.Target(0, 1), u"u!");
  // One undo restores both segments, although they were changed by different items.
  ASSERT_EQ(f.undo->Undo(), S_OK);
  EXPECT_EQ(f.Target(0, 0), u"abcdef");
  EXPECT_EQ(f.Target(0, 1), u"uvw");
}

TEST(EditorDocumentHits, NavigationWrapsAndNamesRows) {
  Filtered f({{FakeSegment(u"s", u"q X")}, {FakeSegment(u"s", u"X"), FakeSegment(u"s", u"r X")}});
  FakeMatcher matcher(u"X");
  f.Search(&matcher);
  ASSERT_EQ(f.doc->Hits().Count(), 3u);
  EXPECT_EQ(f.doc->Hits().At(2).position, 2u);  // a segment number
  // The first member chooses the move: 2 goes to the last hit, 0 to the first, and 1 steps from
  // the current hit in the direction of the second member.
  EDITEVENT_NAVIGATION last{2, 0, 1, 0, 0};
  f.host->events.clear();
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_NAVIGATE, &last), S_OK);
  EXPECT_EQ(f.doc->Hits().current, 2u);
  EDITEVENT_NAVIGATION next{1, 1, 0, 0, 0};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_NAVIGATE, &next), S_OK);
  EXPECT_EQ(f.doc->Hits().current, 0u) << "past the last candidate to the first";
  EDITEVENT_NAVIGATION back{1, -1, 0, 0, 0};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_NAVIGATE, &back), S_OK);
  EXPECT_EQ(f.doc->Hits().current, 2u) << "before the first to the last";
  auto shown = f.host->Seen(EDITEVENT_CURRENTHIT);
  // Each of the three moves has shown its hit with one event.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].hit.flags, 1u);  // selected
  EXPECT_EQ(shown[0].hit.position, 2u);
  EXPECT_EQ(shown[0].hit.start, 2);

  // With the first file filtered out the hits keep their segments; what is shown is rows.
  f.doc->FilesGroup()->SetChecked(0, 0, 0);
  f.doc->SetFilter(static_cast<ISegmentFilter *>(f.filter));
  ASSERT_EQ(f.Rows(), (std::vector<UINT>{1, 2}));
  // The hit in the unchecked file stays in the list and loses its HIT_SHOWN bit, so the indexes of
  // the other hits do not change.
  EXPECT_EQ(f.doc->Hits().At(0).flags & HIT_SHOWN, 0u);
  EXPECT_EQ(f.doc->Hits().At(2).position, 2u);
  f.host->events.clear();
  // The first hit of the list is hidden now, so the move has to land on the hit in segment 1.
  EDITEVENT_NAVIGATION first{0, 0, 0, 0, 0};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_NAVIGATE, &first), S_OK);
  ASSERT_EQ(f.host->Seen(EDITEVENT_CURRENTHIT).size(), 1u);
  EXPECT_EQ(f.host->Seen(EDITEVENT_CURRENTHIT)[0].hit.position, 0u) << "segment 1 is row 0";
  EXPECT_EQ(f.host->Seen(EDITEVENT_CURRENTHIT)[0].hit.file, 1u);
  // Replace the current hit and go on to the next: segment 2 ("r X") is next.
  EDITEVENT_REPLACE request{};
  request.navigation = EDITEVENT_NAVIGATION{1, 0, 0, 0, 0};
  request.flags = REPLACE_THEN_NEXT;
  request.text = u"Y";
  request.length = -1;
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_REPLACENEXT, &request), S_OK);
  EXPECT_EQ(f.Target(1, 0), u"Y");
  EXPECT_EQ(f.Target(0, 0), u"q X") << "the filtered-out file is left alone";
  // The index is the same as before the replacement: the hit in segment 2 is still number 2.
  EXPECT_EQ(f.doc->Hits().current, 2u);
  // A range item of row 0 is segment 1 while the filter holds.
  const REPLACE_ITEM item{0, 0, 1, 0, nullptr};
  REPLACEALL_REQUEST all{&item, 1, 0, u"W", -1, 0};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_REPLACEALL, &all), S_OK);
  EXPECT_EQ(f.Target(1, 0), u"W");
  EXPECT_EQ(f.Target(0, 0), u"q X");
}

TEST(EditorDocumentHits, ReplaceAndNextReachesTheLaterHitsOfTheReplacedSegment) {
  // Each step replaces the current hit and goes on to the next one, the replaced segment's
  // second hit included.
  Filtered f({{FakeSegment(u"s", u"Sie und Sie"), FakeSegment(u"s", u"Sie"), FakeSegment(u"s", u"Sie")}});
  FakeMatcher matcher(u"Sie");
  f.Search(&matcher);
  // The first segment has hits at 0 and 8, the others one each.
  ASSERT_EQ(f.doc->Hits().Count(), 4u);
  EDITEVENT_NAVIGATION first{0, 0, 0, 0, 0};
  // Sets the current hit, which the first replacement below needs.
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_NAVIGATE, &first), S_OK);
  const struct {
    const char16_t *segment0, *segment1, *segment2;
  } steps[] = {
      {u"SIE und Sie", u"Sie", u"Sie"},
      {u"SIE und SIE", u"Sie", u"Sie"},
      {u"SIE und SIE", u"SIE", u"Sie"},
  };
  for (const auto &step : steps) {
    EDITEVENT_REPLACE request{};
    request.navigation = EDITEVENT_NAVIGATION{1, 0, 0, 0, 0};
    request.flags = REPLACE_THEN_NEXT;
    // The matcher compares exactly, so "SIE" is no new hit for "Sie" and a replaced place is not
    // found again.
    request.text = u"SIE";
    request.length = -1;
    ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_REPLACENEXT, &request), S_OK);
    EXPECT_EQ(f.Target(0, 0), step.segment0);
    EXPECT_EQ(f.Target(0, 1), step.segment1);
    EXPECT_EQ(f.Target(0, 2), step.segment2);
  }
}

TEST(EditorDocumentHits, AnEmptyMatchMovesOnByOneCharacter) {
  Filtered f({{FakeSegment(u"s", u"abc"), FakeSegment(u"s", u"")}});
  FakeMatcher matcher(u"");
  f.Search(&matcher);
  // In "abc" the empty text matches before each letter and at the end, which makes four hits, and
  // the empty target adds one.
  ASSERT_EQ(f.doc->Hits().Count(), 5u);  // 0..3 of "abc", 0 of ""
  for (UINT i = 0; i < 4; ++i) EXPECT_EQ(f.doc->Hits().At(i).start, static_cast<int>(i));
  // Four matches and a miss in "abc", then a match and a miss in the empty target, make seven
  // finds in one pass. The limit leaves some room but would catch a search that stays in one
  // place.
  EXPECT_LE(matcher.finds, 12);
}

// A find-all sink that keeps what it hears.
class Sink final : public bUnk, public IHitSink, public IFilterMatcher {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // One object plays both parts. The request carries just the matcher, and the sink is reached
    // from it by QueryInterface.
    if (IsEqualGuid(riid, IID_IHitSink))
      *ppv = static_cast<IHitSink *>(this);
    else if (IsEqualGuid(riid, IID_IFilterMatcher))
      *ppv = static_cast<IFilterMatcher *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD flags, const WCHAR *text, int length, int start, int *position, int *found, int *kind) override {
    return matcher.Find(flags, text, length, start, position, found, kind);
  }
  HRESULT SourceHit(UINT row, UINT, UINT, int start, int, int) override {
    // The first number is the side: 0 for the source, 1 for the target. One list for both sides
    // also keeps the order in which they were reported.
    heard.push_back({0, row, start});
    return S_OK;
  }
  HRESULT TargetHit(UINT row, UINT, UINT, int start, int, int) override {
    heard.push_back({1, row, start});
    return S_OK;
  }
  struct HEARD {
    int side;
    UINT row;
    int start;
    bool operator==(const HEARD &) const = default;
  };
  FakeMatcher matcher{u"o"};
  std::vector<HEARD> heard;
};

TEST(EditorDocumentHits, FindAllReportsSourceThenTargetMatchesByRow) {
  Filtered f({{FakeSegment(u"foo", u"o"), FakeSegment(u"x", u"y")}});
  Sink sink;
  FINDALL_REQUEST request{static_cast<IFilterMatcher *>(&sink)};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_FINDALL, &request), S_OK);
  // "foo" matches at 1 and 2 in the source, then comes the target "o" at 0. The second row has no
  // match and is not reported.
  EXPECT_EQ(sink.heard, (std::vector<Sink::HEARD>{{0, 0, 1}, {0, 0, 2}, {1, 0, 0}}));
  auto searching = f.host->Seen(EDITEVENT_SEARCHING);
  ASSERT_EQ(searching.size(), 2u);
  // The word is 1 when the search begins and 0 when it is over.
  EXPECT_EQ(searching[0].word, 1u);
  EXPECT_EQ(searching[1].word, 0u);
  EXPECT_EQ(f.doc->OnEvent(nullptr, 999, nullptr), E_FAIL);
  // After the event the document answers S_OK for the filter record but E_FAIL for a navigation,
  // although it handles both in OnEvent.
  EXPECT_EQ(f.doc->OnAfterEvent(nullptr, EDITEVENT_FILTERRECORD, nullptr), S_OK);
  EXPECT_EQ(f.doc->OnAfterEvent(nullptr, EDITEVENT_NAVIGATE, nullptr), E_FAIL);
}

}  // namespace

namespace {

// A collector of listed hits.
class Collector final : public bUnk, public IHitCollector {
 public:
  // IHitCollector need not be answered here, because the request passes the collector as a typed
  // pointer.
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Begin(UINT n, int, UINT count) override {
    columns = n;
    total = count;
    return S_OK;
  }
  HRESULT Hit(UINT number, int row, int start, int) override {
    // Keeps the hit's number in the listing, its row and its start, in the order reported.
    listed.push_back({static_cast<int>(number), row, start});
    return S_OK;
  }
  UINT columns = 0, total = 0;
  std::vector<std::vector<int>> listed;
};

TEST(EditorDocumentHits, HitListsAreListedSwappedAndCopied) {
  Filtered f({{FakeSegment(u"s", u"X")}, {FakeSegment(u"s", u"aX")}});
  FakeMatcher matcher(u"X");
  f.Search(&matcher);
  f.doc->FilesGroup()->SetChecked(0, 0, 0);
  f.doc->SetFilter(static_cast<ISegmentFilter *>(f.filter));
  Collector all, shown;
  // The second member limits the listing: 0 lists the hits of filtered-out segments too, 1 just
  // those in visible rows.
  LISTHITS_REQUEST everything{1, 0, &all}, visible{1, 1, &shown};
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_LISTHITS, &everything), S_OK);
  ASSERT_EQ(f.doc->OnEvent(nullptr, EDITEVENT_LISTHITS, &visible), S_OK);
  EXPECT_EQ(all.total, 2u);
  EXPECT_EQ(all.listed, (std::vector<std::vector<int>>{{0, -1, 0}, {1, 0, 1}}));  // rows, -1 filtered out
  // The numbers count what is listed: the hit that was number 1 in the full list is number 0 here.
  EXPECT_EQ(shown.listed, (std::vector<std::vector<int>>{{0, 0, 1}}));

  CHitList other;
  other.Init();
  other.Push(7, 0, 7, 1, 2, 3, 0);
  // Exchanges the contents, so the document now has the single pushed hit and the other list the
  // two found ones.
  f.doc->Hits().Swap(other);
  ASSERT_EQ(f.doc->Hits().Count(), 1u);
  EXPECT_EQ(f.doc->Hits().At(0).flags, HIT_SHOWN);
  EXPECT_EQ(other.Count(), 2u);
  HIT_RECORD spare{};
  other.CopyHit(&spare, 0);
  // The last argument decides the flags of the copy, 1 with it set and 0 without, so the flags
  // stored in the list do not come through.
  EXPECT_EQ(spare.flags, 1u);
  other.CopyHit(&spare, 1);
  EXPECT_EQ(spare.flags, 0u);
  // The list is set up and taken down by explicit calls. After the swap this destroys the two hits
  // that came from the document.
  other.Destroy();
}

}  // namespace
