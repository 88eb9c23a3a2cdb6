// The grid's status bar texts and column titles, and the search for segments whose findings
// are like the one the user looks at: a shown grid over a small document whose host records
// the frame's status panes and the events the grid sends.
#include <gtest/gtest.h>

#include "format/printparam.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <win32/win32.h>
#include <interfaces/frame.h>

#include "grid/editview.h"
#include "grid/viewmore.h"
#include "objects/unk.h"

namespace {

// One segment as the tests describe it. When positioned is false, the index is still used to find
// the row's findings but is not reported as the segment's position.
struct STATUS_ROW {
  std::u16string source, target;
  uint32_t indexInFile;
  bool positioned;  // the document tells the segment's index in its file
};

// The block belongs to the caller and comes from its allocator. An empty text still gets a block
// that holds the terminating zero, so null means that the allocation failed and nothing else.
WCHAR *StatusCopy(IMalloc *allocator, const std::u16string &text) {
  auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size() * sizeof(WCHAR));
  block[text.size()] = 0;
  return block;
}

// One zero mark per character and one for the end, matching the terminated text that StatusCopy
// makes.
DWORD *StatusMarks(IMalloc *allocator, size_t length) {
  auto *block = static_cast<DWORD *>(allocator->Alloc((length + 1) * sizeof(DWORD)));
  if (block) std::memset(block, 0, (length + 1) * sizeof(DWORD));
  return block;
}

// Rows of file "docs/a.ttx" (file 2 of 3), source language 0x409, target unknown.
class StatusDocument final : public bUnk, public IEditDocument {
 public:
  explicit StatusDocument(std::vector<STATUS_ROW> given) : rows(std::move(given)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditDocument)) {
      *ppv = static_cast<IEditDocument *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Lock() override { return S_OK; }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetSegmentCount(UINT *count) override { return *count = UINT(rows.size()), S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  // Gives the same target that GetSegmentFull gives, so a caller gets one answer whichever way it
  // reads the row.
  HRESULT GetTargetText(UINT row, IMalloc *allocator, WCHAR **text, int *length) override {
    if (row >= rows.size()) return E_FAIL;
    *text = StatusCopy(allocator, rows[row].target);
    *length = int(rows[row].target.size());
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row >= rows.size()) return E_FAIL;
    segment->sourceText = StatusCopy(allocator, rows[row].source);
    segment->sourceMarks = StatusMarks(allocator, rows[row].source.size());
    segment->sourceLength = UINT(rows[row].source.size());
    segment->targetText = StatusCopy(allocator, rows[row].target);
    segment->targetMarks = StatusMarks(allocator, rows[row].target.size());
    segment->targetLength = UINT(rows[row].target.size());
    return S_OK;
  }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT row, IMalloc *allocator, SEGMENT_INFO *info) override {
    if (row >= rows.size()) return E_FAIL;
    // The flags go both ways: on entry they name what the caller wants, on return what was filled
    // in. They are saved and cleared first so that nothing is claimed that was not given.
    const DWORD asked = info->flags;
    info->flags = 0;
    // The position is given whether it was asked for or not, and fileIndex counts from 0, so 1 is
    // the second file.
    if (rows[row].positioned) {
      info->flags |= SEGMENTINFO_POSITION;
      info->fileIndex = 1;
      info->indexInFile = rows[row].indexInFile;
    }
    if (asked & SEGMENTINFO_FILENAME) {
      info->fileName = StatusCopy(allocator, u"docs/a.ttx");
      info->fileCount = 3;
      info->fileIndex = 1;
      // A row that is not positioned gets its index here too, but without SEGMENTINFO_POSITION. A
      // reader that goes by the flags must ignore it: row 2 carries 12 here and the status pane is
      // still expected to fall back on the row number.
      info->indexInFile = rows[row].indexInFile;
      info->flags |= SEGMENTINFO_FILENAME;
    }
    if (asked & SEGMENTINFO_LANGUAGES) {
      info->sourceLanguage = 0x409;
      // Language 0 stands for an unknown target, for which the tests expect the plain word
      // "Target" in place of a language name.
      info->targetLanguage = 0;
      info->flags |= SEGMENTINFO_LANGUAGES;
    }
    return S_OK;
  }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

  std::vector<STATUS_ROW> rows;
};

// A finding of segment `indexInFile` of "docs/a.ttx".
struct STATUS_FINDING {
  // Several findings may share an index. Their order in the list then numbers them, and
  // GetTargetInfo picks one by that number.
  uint32_t indexInFile;
  std::u16string type, message, value;
  std::u16string suggestion;
};

// The host: the frame's status panes (what each holds and how often it was written), the
// events the grid broadcasts (the similar-finding lists copied) and the findings list.
class StatusHost final : public bUnk,
                         public IHostDepends,
                         public IEditorBroadcast,
                         public IFrameHost,
                         public IFrameStatus,
                         public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Gives out one object under several faces, each with a reference on the host. The frame switch
  // is read at each query, so a test can take the frame, and with it the status bar, away at any
  // time.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    void *face = nullptr;
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) face = static_cast<IEditorBroadcast *>(this);
    if (IsEqualGuid(riid, IID_IFrameHost) && frame) face = static_cast<IFrameHost *>(this);
    if (IsEqualGuid(riid, IID_IBilingualMarkupHost)) face = static_cast<IBilingualMarkupHost *>(this);
    if (!face) return E_NOINTERFACE;
    *ppv = face;
    AddRef();
    return S_OK;
  }
  // IEditorBroadcast
  HRESULT Broadcast(IUnknown *sender, UINT code, void *data) override {
    // Each code is noted, also those whose data is not looked at, so that a test can show that an
    // event was not sent.
    heard.push_back(code);
    if (code == iEditView::kSimilarEvent && data) {
      const auto *found = static_cast<const GRID_SIMILAR_EVENT *>(data);
      similarSender = sender;
      // Items and text are copied because the event's pointers are the sender's. The text is taken
      // by its length, and a null text is recorded as "(none)" to keep it apart from an empty one.
      similar.assign(found->items, found->items + found->count);
      similarText = found->text ? std::u16string(found->text, found->length) : std::u16string(u"(none)");
    }
    return S_OK;
  }
  // IFrameHost
  HRESULT SetTitle(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetBusy(BOOL) override { return E_NOTIMPL; }
  HRESULT QueryTableView(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT GetStatus(REFIID riid, void **ppv) override {
    if (!ppv || !IsEqualGuid(riid, IID_IFrameStatus)) return E_NOINTERFACE;
    *ppv = static_cast<IFrameStatus *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT QuerySourceDisplay(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryTargetDisplay(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryBar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT EnableFrame(BOOL) override { return E_NOTIMPL; }
  HRESULT RebuildMenu() override { return E_NOTIMPL; }
  HRESULT UpdateCommands() override { return E_NOTIMPL; }
  HRESULT SetUILanguage(LANGID) override { return E_NOTIMPL; }
  // IFrameStatus
  HRESULT SetPaneText(const WCHAR *name, const WCHAR *text) override {
    // The map keeps the last text of each named pane. Nulls are written out as "(null)" so that
    // they cannot pass for empty texts.
    named[name ? name : u"(null)"] = text ? text : u"(null)";
    return S_OK;
  }
  HRESULT SetProgress(DWORD, DWORD, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetText(int pane, const WCHAR *text) override {
    panes[pane] = text ? text : u"(null)";
    // The count shows a pane that was written again with the text it already had, which the map of
    // texts cannot.
    ++writes[pane];
    return S_OK;
  }
  // IBilingualMarkupHost
  HRESULT SetSite(IUnknown *) override { return S_OK; }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_INVALIDARG; }
  // The caller names a file, a segment's index in it and an occurrence, and walks a segment's
  // findings by raising the occurrence until the call fails. A known finding is answered with the
  // members asked for, or with S_FALSE when none of them could be given.
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override {
    if (!key || !info) return E_POINTER;
    if (!key->file || std::u16string(key->file) != u"docs/a.ttx") return E_INVALIDARG;
    int seen = 0;
    for (const STATUS_FINDING &f : findings) {
      // The second test runs only for findings of the right segment, so seen counts those alone.
      // For segment 11 and occurrence 1, the first finding of 11 is passed over with seen at 0 and
      // the second is answered with seen at 1.
      if (f.indexInFile != uint32_t(key->segment) || seen++ != key->occurrence) continue;
      const uint32_t wanted = info->flags;
      info->flags = 0;
      // These three point into the strings of the findings list and are not the caller's to free.
      // They hold until the list is changed.
      if (wanted & MARKUP_TYPE) info->type = f.type.c_str(), info->flags |= MARKUP_TYPE;
      if (wanted & MARKUP_MESSAGE) info->message = f.message.c_str(), info->flags |= MARKUP_MESSAGE;
      if (wanted & MARKUP_VALUE) info->value = f.value.c_str(), info->flags |= MARKUP_VALUE;
      // Suggestions need the caller's allocator, unlike the texts above. An empty suggestion
      // leaves the flag unset rather than giving a list with an empty text.
      if ((wanted & MARKUP_SUGGESTIONS) && info->allocator && !f.suggestion.empty()) {
        // One block holds the pointer and, right behind it, the text it points to, so a single
        // free gives back both. For "Delta" with 8-byte pointers that is 8 + 6 * 2 = 20 bytes.
        const size_t bytes = sizeof(WCHAR *) + (f.suggestion.size() + 1) * sizeof(WCHAR);
        auto *block = static_cast<BYTE *>(info->allocator->Alloc(bytes));
        auto **pointers = reinterpret_cast<WCHAR **>(block);
        pointers[0] = reinterpret_cast<WCHAR *>(block + sizeof(WCHAR *));
        std::memcpy(pointers[0], f.suggestion.c_str(), (f.suggestion.size() + 1) * sizeof(WCHAR));
        info->suggestions = pointers;
        info->count = 1;
        info->flags |= MARKUP_SUGGESTIONS;
      }
      return info->flags ? S_OK : S_FALSE;
    }
    // Reached when the file is right but the segment has no finding with that number, which ends
    // the caller's walk.
    return E_INVALIDARG;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }

  bool frame = true;
  std::map<int, std::u16string> panes;
  std::map<std::u16string, std::u16string> named;  // SetPaneText by pane name
  std::map<int, int> writes;
  std::vector<UINT> heard;
  std::vector<GRID_SIMILAR_ITEM> similar;
  std::u16string similarText;
  IUnknown *similarSender = nullptr;
  std::vector<STATUS_FINDING> findings;
};

void StatusPump() {
  MSG message{};
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class GridStatus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  void SetUp() override {
    view = new iEditView;
    host = new StatusHost;
    // The host is set before the pane is created, so whatever the grid sends from its creation on
    // is recorded.
    view->SetHost(static_cast<IHostDepends *>(host));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
    ShowWindow(view->Window(), SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    // The host stays set while the window is destroyed, then the view lets go of it, and its own
    // reference is dropped last.
    DestroyWindow(view->Window());
    view->SetHost(nullptr);
    view->Release();
    DestroyWindow(parent);
    if (document) document->Release();
    host->Release();
  }
  // Rows 0 to 3 at indexes 10 to 13 of their file; row 2's index is not told.
  void Attach() {
    // Row r has index 10 + r, so a row number shown by mistake in place of an index is seen at
    // once. Row 1 has "delta" twice, at 4 and at 14, and row 3 has none, which the search for
    // similar findings relies on.
    document = new StatusDocument({{u"alpha one", u"delta one", 10, true},
                                   {u"alpha two", u"the delta and delta", 11, true},
                                   {u"alpha three", u"delta three", 12, false},
                                   {u"alpha four", u"epsilon four", 13, true}});
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // As the editor window delivers it: the event, then its after-event part.
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    StatusPump();
  }
  // The current row, then [a, b] selected in its source or target.
  void Select(int row, bool target, int a, int b) {
    // The row has to be made current first, because the second call selects within the current
    // row. Its first argument picks the cell: 2 for the source and 3 for the target.
    ASSERT_EQ(view->GoTo(1, row, row), S_OK);
    ASSERT_EQ(view->GoTo(target ? 3 : 2, a, b), S_OK);
  }
  static std::u16string SourceLanguageName() {
    // The expected name is asked of the same function at run time, since the name of a language
    // depends on the system's own language. "Source" is what remains when there is no name.
    WCHAR name[128] = {};
    return LanguageName(0x409, nullptr, name, 128) > 0 ? std::u16string(name) : std::u16string(u"Source");
  }

  iEditView *view = nullptr;
  StatusHost *host = nullptr;
  HWND parent = nullptr;
  StatusDocument *document = nullptr;
};

TEST_F(GridStatus, ThePanesTellTheSegmentItsRangeLanguageAndFile) {
  Attach();
  struct CASE {
    int row;
    bool target;
    int a, b;
    std::u16string segment, range, language;
  } cases[] = {
      {0, true, 2, 5, u"11 (1)", u"2-5", u"Target"},
      {1, false, 6, 1, u"12 (1)", u"1-6", SourceLanguageName()},
      // The document does not tell row 2's index in its file: the row counts instead.
      {2, true, 0, 4, u"3 (1)", u"0-4", u"Target"},
  };
  for (const CASE &c : cases) {
    // Cleared so that a pane the grid fails to write for this selection is found empty and does
    // not pass with the text of the case before.
    host->panes.clear();
    Select(c.row, c.target, c.a, c.b);
    EXPECT_EQ(host->panes[0], u"Segments: 4") << "row " << c.row;
    EXPECT_EQ(host->panes[1], c.segment) << "row " << c.row;
    EXPECT_EQ(host->panes[2], c.language) << "row " << c.row;
    EXPECT_EQ(host->panes[3], c.range) << "row " << c.row;
    // The document names the file "docs/a.ttx"; the pane shows the name without its folder.
    EXPECT_EQ(host->panes[4], u"a.ttx") << "row " << c.row;
    EXPECT_EQ(host->panes[5], u"File: 2 (3)") << "row " << c.row;
  }
}

TEST_F(GridStatus, TheHeaderTitlesAreTheLanguagesNames) {
  Attach();
  Select(0, true, 0, 0);
  // Without this check the test could pass on the fallback word alone and prove nothing about
  // language names.
  ASSERT_NE(SourceLanguageName(), u"Source") << "the system names language 0x409";
  EXPECT_EQ(view->HeaderTitle(1), SourceLanguageName());
  EXPECT_EQ(view->HeaderTitle(2), u"Target") << "an unknown target language";
}

TEST_F(GridStatus, InRowSelectionModeTheRangeIsEmptyAndTheLanguageKept) {
  Attach();
  Select(1, false, 0, 3);
  // Taken while a cell is still selected, to be compared after the move in row mode.
  const std::u16string language = host->panes[2];
  const int languageWrites = host->writes[2];
  view->SetRowSelect(1);
  ASSERT_EQ(view->GoTo(1, 3, 3), S_OK);
  EXPECT_EQ(host->panes[3], u"");
  // The segment pane goes on following the row: index 13 of row 3 is shown as 14.
  EXPECT_EQ(host->panes[1], u"14 (1)");
  EXPECT_EQ(host->panes[2], language);
  // Comparing the count and not just the text shows that the pane was left alone, not written
  // again with the same name.
  EXPECT_EQ(host->writes[2], languageWrites) << "no column, no language";
}

TEST_F(GridStatus, WithoutTheFramesStatusNothingIsWritten) {
  // Set before the document is attached. The panes are not cleared afterwards, so the check covers
  // the attaching as well as the selection.
  host->frame = false;
  Attach();
  Select(1, true, 0, 3);
  EXPECT_TRUE(host->panes.empty());
}

// A status message reaches the frame's status bar as the text of the editor's pane,
// its placeholders filled; without the frame's status nothing is written.
TEST_F(GridStatus, AStatusMessageGoesToTheFramesEditPane) {
  const struct {
    const char *name;
    bool frame;
  } cases[] = {{"with-frame", true}, {"without-frame", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host->frame = c.frame;
    host->named.clear();
    CPrintParam parameters;
    // The values fill the placeholders in the order they are added: 3 goes to {1} and the file
    // name to {2}.
    parameters.AddUInt(3).AddString(u"a.ttx");
    view->ShowStatusMessage(u"{1} changes in {2}", parameters);
    if (c.frame) {
      ASSERT_EQ(host->named.size(), 1u);
      EXPECT_EQ(host->named.begin()->first, u"Edit");
      EXPECT_EQ(host->named.begin()->second, u"3 changes in a.ttx");
    } else {
      EXPECT_TRUE(host->named.empty());
    }
  }
}

// The suggestions of the context menu: a separator, then one item per text with
// consecutive ids up to the last id.
TEST(GridMenuItems, TextsAreAppendedAfterASeparatorUpToTheLastId) {
  const struct {
    const char *name;
    std::vector<std::u16string> texts;
    UINT lastId;
    int items;  // separator included
  } cases[] = {{"none", {}, 20, 0}, {"all", {u"a", u"b"}, 20, 3}, {"cut-at-the-last-id", {u"a", u"b", u"c"}, 11, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HMENU menu = CreatePopupMenu();
    iEditView::AppendMenuItems(menu, c.texts, 10, c.lastId);
    ASSERT_EQ(GetMenuItemCount(menu), c.items);
    // Item 0 is the separator, so the text at position i has the id 10 + i - 1.
    for (int i = 1; i < c.items; ++i) EXPECT_EQ(GetMenuItemID(menu, i), UINT(10 + i - 1));
    DestroyMenu(menu);
  }
}

// The reference finding (row 0's first) is equal to both findings of row 1, which are
// counted one by one; row 2's differs in its message and row 3's target lacks the text.
TEST_F(GridStatus, SegmentsWithEqualFindingsAndTheSelectedTextAreSentBack) {
  host->findings = {{10, u"Spelling", u"unknown word", u"delta", u"Delta"},
                    {11, u"Spelling", u"unknown word", u"delta", u""},
                    {11, u"Spelling", u"unknown word", u"delta", u""},
                    {12, u"Spelling", u"other message", u"delta", u""},
                    {13, u"Spelling", u"unknown word", u"delta", u""}};
  Attach();
  // Selects "delta" in "delta one". This is the text looked for in the targets of the other rows.
  Select(0, true, 0, 5);
  host->heard.clear();
  GRID_FINDSIMILAR_EVENT request{0, 10, 0};
  EXPECT_EQ(view->OnEvent(nullptr, iEditView::kFindSimilarEvent, &request), S_OK);
  ASSERT_EQ(host->similar.size(), 3u);
  // Row, position and length of each hit. Row 1 appears twice because it has two equal findings,
  // and both hits give the first "delta" at 4, not the second one at 14.
  const int32_t expected[3][3] = {{0, 0, 5}, {1, 4, 5}, {1, 4, 5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host->similar[i].row, expected[i][0]) << i;
    EXPECT_EQ(host->similar[i].position, expected[i][1]) << i;
    EXPECT_EQ(host->similar[i].length, expected[i][2]) << i;
  }
  EXPECT_EQ(host->similarText, u"Delta") << "the reference's suggestion";
  // Addresses are compared, so the cast goes through IEditorEvents, the face under which the view
  // sends its events.
  EXPECT_EQ(host->similarSender, static_cast<IUnknown *>(static_cast<IEditorEvents *>(view)));
}

TEST_F(GridStatus, NoSelectedTextOrNoTargetSendsNoList) {
  host->findings = {{10, u"Spelling", u"unknown word", u"delta", u""},
                    {11, u"Spelling", u"unknown word", u"delta", u""}};
  Attach();
  struct CASE {
    bool target;
    int a, b;
    const char *what;
  } cases[] = {{true, 2, 2, "an empty selection"}, {false, 0, 5, "the source column"}};
  for (const CASE &c : cases) {
    Select(0, c.target, c.a, c.b);
    // Cleared after the selection is made, so that what is heard from here on comes from the
    // request.
    host->heard.clear();
    GRID_FINDSIMILAR_EVENT request{0, 10, 0};
    // A request with nothing to look for is still taken as handled: it succeeds and sends no list,
    // not even an empty one.
    EXPECT_EQ(view->OnEvent(nullptr, iEditView::kFindSimilarEvent, &request), S_OK) << c.what;
    EXPECT_TRUE(std::find(host->heard.begin(), host->heard.end(), iEditView::kSimilarEvent) == host->heard.end())
        << c.what;
  }
  // Without its second member the request is the pane base's.
  GRID_FINDSIMILAR_EVENT unnamed{0, 0, 0};
  EXPECT_EQ(view->OnEvent(nullptr, iEditView::kFindSimilarEvent, &unnamed), E_INVALIDARG);
  // Null data is refused with the same answer as a request without its second member.
  EXPECT_EQ(view->OnEvent(nullptr, iEditView::kFindSimilarEvent, nullptr), E_INVALIDARG);
}

}  // namespace
