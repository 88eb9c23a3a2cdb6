// The grid's correction compare: the merged text of a target and its recorded original from
// the difference items (held in the two texts), and the current row in row-selection mode
// drawn against the original the comments module keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/win32.h>

#include "grid/compare.h"
#include "grid/editview.h"
#include "objects/factory.h"
#include "grid/segsource.h"
#include "grid/viewobjects.h"
#include "objects/unk.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace gridcomparetest {

// The merged text with the inserted passages as [+...] and the deleted ones as [-...].
std::u16string Shown(const COMPARE_TEXT &merged) {
  // Style changes drive the output: a bracket opens when the style leaves unchanged and closes
  // when it changes again. For "the red carbus" with "car" inserted and "bus" deleted this gives
  // "the red [+car][-bus]".
  std::u16string out;
  DWORD open = COMPARE_UNCHANGED;
  // The loop takes one step past the last character, with the unchanged style, so that a passage
  // reaching the end of the text gets its closing bracket.
  for (UINT i = 0; i <= merged.Length(); ++i) {
    const DWORD style = i < merged.Length() ? merged.styles[i] : COMPARE_UNCHANGED;
    if (style != open) {
      if (open != COMPARE_UNCHANGED) out += u"]";
      if (style == COMPARE_INSERTED) out += u"[+";
      if (style == COMPARE_DELETED) out += u"[-";
      open = style;
    }
    if (i < merged.Length()) out += merged.text[i];
  }
  return out;
}

// Items of kind 1 take their passage from the current text and show it as inserted, kind 2 from
// the original as deleted, and kind 0 is common text. Text before an item's position is filled in
// unchanged: in the first case "the red " comes before position 8 although no item covers it. The
// second item at 8 doesn't repeat it.
TEST(GridCompareText, ItemsAreHeldInTheirTextsBeforeTheTextIsMerged) {
  // As an unsigned length this is 0xFFFFFFFF. Added to a position of 8 in 32 bits it would wrap to
  // 7, so such a length has to be held against what is left of the text.
  const DWORD kAll = DWORD(-1);
  struct Case {
    const char *what;
    const char16_t *current, *original;
    // In the braces: the kind, two fields these cases leave at 0, then the position and the
    // length. Positions of kind 1 count in the current text and those of kind 2 in the original,
    // so both words of a correction can stand at 8.
    std::vector<DELTA_ITEM> items;
    std::u16string expected;
  } cases[] = {
      {"the last word corrected", u"the red car", u"the red bus", {{1, 0, 0, 8, 3}, {2, 0, 0, 8, 3}},
       u"the red [+car][-bus]"},
      {"no items: the original as it is", u"the red bus", u"the red bus", {}, u"the red bus"},
      {"items that stop before the original's end: its rest unchanged", u"a red car", u"the red car",
       {{1, 0, 0, 0, 1}, {2, 0, 0, 0, 3}}, u"[+a][-the] red car"},
      {"a common passage", u"the red car", u"the red bus", {{0, 0, 0, 0, 8}, {1, 0, 0, 8, 3}, {2, 0, 0, 8, 3}},
       u"the red [+car][-bus]"},
      {"a length of -1 reaches the end of its text", u"the red car", u"the red bus",
       {{1, 0, 0, 8, kAll}, {2, 0, 0, 8, kAll}}, u"the red [+car][-bus]"},
      {"a length past its text ends with it", u"the red car", u"the red bus", {{1, 0, 0, 8, 100}, {2, 0, 0, 8, 50}},
       u"the red [+car][-bus]"},
      {"a position past the current text is its end", u"the red car", u"the red bus",
       {{1, 0, 0, 50, 2}, {2, 0, 0, 8, 3}}, u"the red car[-bus]"},
      {"a position past the original is its end", u"the red car", u"the red bus", {{2, 0, 0, 99, kAll}},
       u"the red bus"},
      {"a common passage past the current text adds nothing", u"red", u"red", {{0, 0, 0, 7, 2}}, u"red"},
      {"an item of another kind is passed over", u"the red car", u"the red bus", {{7, 0, 0, 0, 5}}, u"the red bus"},
  };
  for (const Case &c : cases) {
    const std::u16string current(c.current), original(c.original);
    COMPARE_TEXT merged;
    // The case without items passes a count of 0, and data() of an empty vector may be null, so
    // the count has to decide whether the items are read.
    MergeCompareText(current.c_str(), UINT(current.size()), original.c_str(), UINT(original.size()), c.items.data(),
                     ULONG(c.items.size()), &merged);
    EXPECT_EQ(qv::ToUtf8(Shown(merged)), qv::ToUtf8(c.expected)) << c.what;
    // The text carries a closing zero that has no style of its own, hence the one element more.
    // Stopping here on a mismatch also keeps back() below from being called on an empty text.
    ASSERT_EQ(merged.text.size(), merged.styles.size() + 1) << c.what;
    EXPECT_EQ(merged.text.back(), 0) << c.what;
  }
}

// The target's language table: its differences are the ones the language module gives for
// a last-word correction (the current text's word, then the original's), recorded as asked.
class Language final : public bUnk, public IParseTable, public IParserDelta {
 public:
  // Each of the two interfaces brings its own IUnknown part, so the pointer handed out must be
  // cast to the interface asked for. An id that is neither goes on to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    void *face = nullptr;
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IParseTable)) face = static_cast<IParseTable *>(this);
    else if (IsEqualGuid(riid, IID_IParserDelta)) face = static_cast<IParserDelta *>(this);
    if (!face) return bUnk::QueryInterface(riid, ppv);
    *ppv = face;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  // The answer doesn't depend on the texts: it is fixed to three characters at position 8 of both,
  // which fits "the red car" against "the red bus". A test with other texts needs other items
  // here.
  HRESULT Compare(DWORD mode, const WCHAR *one, int oneLength, const WCHAR *two, int twoLength, IMalloc *allocator,
                  DELTA_ITEM **items, ULONG *count) override {
    // The call is recorded before anything can fail, so the size of the list is the number of
    // calls. The lengths must be real ones: -1 would turn into a huge size_t and the string
    // constructor would throw.
    asked.push_back(std::u16string(one, size_t(oneLength)) + u"|" + std::u16string(two, size_t(twoLength)));
    askedMode = mode;
    // The kinds are named for the way from the first text to the second: the current word counts
    // as deleted and the original's as inserted. The grid shows them the other way round, the
    // current word as inserted and the original's as struck out.
    const DELTA_ITEM made[2] = {{QVDELTA_DELETED, 0, 0, 8, 3}, {QVDELTA_INSERTED, 0, 0, 8, 3}};
    *items = static_cast<DELTA_ITEM *>(allocator->Alloc(sizeof made));
    // The array comes from the caller's allocator, so the caller can free it there. When that
    // fails, the count is left untouched.
    if (!*items) return E_OUTOFMEMORY;
    std::memcpy(*items, made, sizeof made);
    *count = 2;
    return S_OK;
  }
  std::vector<std::u16string> asked;
  // A start value that stays when Compare has not run, so a mode read from here can be told from
  // one that was passed.
  DWORD askedMode = 99;
};

// One row: source "das rote Auto", target "the red car", of the comments module's file 0
// (segment 0) in the target language above.
class OneRow final : public bUnk, public IEditDocument {
 public:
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
  // The comma operator stores the count first and then yields S_OK as the result.
  HRESULT GetSegmentCount(UINT *count) override { return *count = 1, S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  // Both texts and their marks come from the caller's allocator. Copy gives null when either block
  // is missing, which ends up as E_OUTOFMEMORY below.
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row != 0) return E_FAIL;
    segment->sourceText = Copy(allocator, u"das rote Auto", &segment->sourceMarks, &segment->sourceLength);
    segment->targetText = Copy(allocator, u"the red car", &segment->targetMarks, &segment->targetLength);
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT row, IMalloc *, SEGMENT_INFO *info) override {
    if (row != 0) return E_FAIL;
    // File 0 and index 0 must agree with the file number and the segment that RecordOriginal gives
    // the comments module, or the original would be recorded for another segment than the one
    // shown.
    info->fileIndex = 0;
    info->indexInFile = 0;
    // The pointer is given out without AddRef; the document's own reference keeps the table alive
    // until the document is destroyed.
    info->targetParser = static_cast<IParseTable *>(language);
    // Of the flags passed in, just the languages bit survives, and the position bit is then set
    // whether it was asked for or not. Bits for parts this document doesn't fill come back
    // cleared.
    info->flags &= SEGMENTINFO_LANGUAGES;
    info->flags |= SEGMENTINFO_POSITION;
    return S_OK;
  }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }
  // Gives back the reference that came with new. A test may therefore read the recorded calls just
  // as long as it holds the document.
  ~OneRow() override { language->Release(); }

  Language *language = new Language;

 private:
  // Text and marks each get one element more than the text has characters: c_str() supplies the
  // closing zero, and the marks are all 0, so no character counts as a tag.
  static WCHAR *Copy(IMalloc *allocator, const std::u16string &text, DWORD **marks, UINT *length) {
    auto *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
    *marks = static_cast<DWORD *>(allocator->Alloc((text.size() + 1) * sizeof(DWORD)));
    if (!out || !*marks) return nullptr;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    std::memset(*marks, 0, (text.size() + 1) * sizeof(DWORD));
    *length = UINT(text.size());
    return out;
  }
};

// A host whose comments are the comments module's (when given).
class NotesHost final : public bUnk, public IHostDepends {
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
  // The result is cleared first, so a refused interface leaves null behind. With no comments
  // object set, ICommentFiles is refused like any other id, which is how a host without the module
  // looks to the view.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentFiles) && notes) return notes->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  ~NotesHost() override {
    // The host owns one reference to the comments object. Code that takes the object away earlier
    // has to release it and set the pointer to null, or it would be released twice.
    if (notes) notes->Release();
  }
  IUnknown *notes = nullptr;
};

// The comments module's object, none when the module is not there.
IUnknown *NewNotes() {
  // The library is loaded once for the whole process and not freed again. A failed load is
  // remembered too, so later calls return null without another attempt.
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVNotes.dll").c_str());
  if (!module) return nullptr;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IPlugIn *plugIn = nullptr;
  // The entry point is asked for IPlugIn directly, with no class factory in between. The reference
  // it returns passes to the caller.
  if (!get || get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)) != S_OK) return nullptr;
  return plugIn;
}

// The longest run of pixels of one colour on a line of the bitmap within [left, right).
int LongestRun(HDC dc, int y, int left, int right, COLORREF colour) {
  // The longest unbroken run is measured, not the number of matching pixels, so a drawn line or a
  // filled background stands out from scattered pixels at the edges of letters.
  int longest = 0, run = 0;
  for (int x = left; x < right; ++x) {
    // The mask drops the top byte. For a point outside the bitmap GetPixel gives 0xFFFFFFFF, which
    // then reads as white and breaks a run of either colour looked for here.
    run = (GetPixel(dc, x, y) & 0xFFFFFF) == colour ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The style runs the segment source gave the text view for the cell drawn last.
struct STYLED {
  // The end is exclusive: "car" in "the red carbus" is 8 to 11.
  UINT start, end;
  SEGMENT_STYLE style;
};
std::vector<STYLED> StyleRuns(iSegmentSource *source) {
  std::vector<STYLED> out;
  SEGMENT_STYLE defaults{};
  // The source reports the end of its runs by a result other than S_OK; the limit of 64 ends the
  // loop even if that result doesn't come.
  for (UINT index = 0; index < 64; ++index) {
    STYLED run{};
    if (source->GetRun(index, &run.style, &run.start, &run.end, &defaults) != S_OK) break;
    out.push_back(run);
  }
  return out;
}

// A merged text that starts with a deleted passage (the first word corrected) shows it in
// the deleted style too: the compare document's style 0 is no default style.
TEST(GridCompareText, ADeletedPassageAtTheStartIsStyledAsDeleted) {
  auto *document = new OneRow;
  auto *compare = new iHighlightDocument(document);
  auto *source = new iSegmentSource;
  const WCHAR text[] = u"the red";
  const DWORD marks[8] = {};
  // The first four characters, "the" and its space, are deleted and the last three unchanged, so
  // the run looked for below is 0 to 4.
  const DWORD styles[7] = {COMPARE_DELETED, COMPARE_DELETED,   COMPARE_DELETED,  COMPARE_DELETED,
                           COMPARE_UNCHANGED, COMPARE_UNCHANGED, COMPARE_UNCHANGED};
  source->SetText(text, marks, 7);
  SEGMENT_CONTENT content{};
  // This flag carries the rule about style 0 to the segment source, which otherwise knows nothing
  // of the compare document's numbering.
  content.flags = SEGCONTENT_STYLEZERO;
  content.document = compare;
  content.column = 0;
  source->SetContent(styles, content);
  bool deleted = false;
  for (const STYLED &run : StyleRuns(source))
    if (run.start == 0 && run.end == 4 && (run.style.flags & TEXTSTYLE_TEXTCOLOR) && run.style.color == 0xFF808080u)
      deleted = true;
  EXPECT_TRUE(deleted);
  // The text, marks and styles are local arrays, so the source is given an empty text before it is
  // released.
  source->SetText(nullptr, nullptr, 0);
  source->Release();
  compare->Release();
  document->Release();
}

class GridCompare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  void SetUp() override {
    view = new iEditView;
    host = new NotesHost;
    // The parent is not shown. PaintTarget draws into a bitmap of its own, so the colours don't
    // depend on what is visible on the screen.
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    RECT rect{0, 0, 500, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
  }
  // The window goes while the view still exists, and the view lets go of the host before the host
  // is released. The document is null if the test did not get as far as Attach.
  void TearDown() override {
    DestroyWindow(view->Window());
    view->SetHost(nullptr);
    view->Release();
    DestroyWindow(parent);
    if (document) document->Release();
    host->Release();
  }
  // The comments module with the correction of segment 0 of file 0, its original given.
  void RecordOriginal(const WCHAR *original) {
    // The tests fill in the comments object before Attach, so it is already there when the view
    // receives its host and its files.
    host->notes = NewNotes();
    ASSERT_NE(host->notes, nullptr) << "the comments module";
    ICommentFiles *files = nullptr;
    ICommentAutoInsert *insert = nullptr;
    ASSERT_EQ(host->notes->QueryInterface(IID_ICommentFiles, reinterpret_cast<void **>(&files)), S_OK);
    ASSERT_EQ(host->notes->QueryInterface(IID_ICommentAutoInsert, reinterpret_cast<void **>(&insert)), S_OK);
    const std::u16string path = qv::FromUtf8((qvtest::FreshFolder("grid_compare") / "guide.ttx").string());
    ULONG file = 99;
    EXPECT_EQ(files->OpenFile(path.c_str(), &file), S_OK);
    // The first file opened in a new comments object gets number 0, the number OneRow reports. The
    // start value 99 shows that the call really wrote it.
    EXPECT_EQ(file, 0u);
    ICommentAutoInsert::PARAM param{};
    // The flags name the fields filled in below: the segment, the comment's text and the recorded
    // original.
    param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_TEXT | ICommentAutoInsert::PARAM_ORIGINAL;
    param.segment = 0;
    param.text = u"corrected";
    param.original = original;
    EXPECT_EQ(insert->Insert(file, &param), S_OK);
    // Just the two interface pointers fetched here are released; the host's reference keeps the
    // object and its recorded correction alive.
    insert->Release();
    files->Release();
  }
  void Attach() {
    view->SetHost(static_cast<IHostDepends *>(host));
    // A second Attach in one test replaces the document, and its new language table starts with an
    // empty list of calls.
    if (document) document->Release();
    document = new OneRow;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // As the editor window delivers it: the event, then its after-event part.
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  }
  void RowMode(bool on) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = on ? 1 : 0;
    // A property put through IDispatch passes its value as a named argument with this id, so the
    // one argument is counted as named as well.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    ASSERT_EQ(view->InvokeEx(iEditView::kRowSelect, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              S_OK);
  }
  // Row 0's target cell painted: the longest run of light green pixels on any of its lines.
  struct CELL_COLOURS {
    int green = 0;
    int grey = 0;  // the longest run of the deleted text's grey: its strike line
  };
  CELL_COLOURS PaintTarget() {
    RECT client{};
    GetClientRect(view->Window(), &client);
    int edges[4];
    // The target cell lies between edges 1 and 2; row 0 starts at the top of the pane.
    view->ColumnEdges(client.right, edges);
    HDC screen = GetDC(view->Window());
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap is made to match the window's DC. A new memory DC holds a monochrome bitmap, and
    // one made to match that would have no colours to look for.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    view->Paint(memory, client);
    CELL_COLOURS found;
    for (int y = 2; y < iEditView::kEstimatedRowHeight - 2; ++y) {
      // The margins keep the cell's border pixels out. Both colours read the same in RGB and in
      // BGR order, so these COLORREF values agree with the 0xFF80FF80 and 0xFF808080 of the
      // styles.
      found.green = std::max(found.green, LongestRun(memory, y, edges[1] + 2, edges[2] - 4, 0x80FF80));
      found.grey = std::max(found.grey, LongestRun(memory, y, edges[1] + 2, edges[2] - 4, 0x808080));
    }
    // The old bitmap is selected back first, because a bitmap still selected into a DC can't be
    // deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(view->Window(), screen);
    return found;
  }

  iEditView *view = nullptr;
  NotesHost *host = nullptr;
  HWND parent = nullptr;
  OneRow *document = nullptr;
};

// "the red car" corrected from "the red bus": in row mode the current row's target shows
// "car" on light green, then the original's "bus" struck out in grey.
TEST_F(GridCompare, ALastWordCorrectionShowsTheOriginalStruckGreyAndTheNewWordOnLightGreen) {
  RecordOriginal(u"the red bus");
  Attach();
  // The same cell painted before row mode is the baseline: it has no green and no long grey run,
  // so what is found later comes from the compare.
  const CELL_COLOURS plain = PaintTarget();
  EXPECT_EQ(plain.green, 0) << "outside row mode the plain target";
  EXPECT_TRUE(document->language->asked.empty());
  RowMode(true);
  const CELL_COLOURS compared = PaintTarget();
  // One paint asks for the differences once. The test stops here otherwise, since the next line
  // reads the first entry.
  ASSERT_EQ(document->language->asked.size(), 1u);
  EXPECT_EQ(qv::ToUtf8(document->language->asked[0]), "the red car|the red bus") << "current, then original";
  EXPECT_EQ(document->language->askedMode, DWORD(QVDELTA_CHARS));
  // The widths depend on the font, so these are lower bounds: an unbroken piece of background
  // beside the letters, and a strike line running through all three letters of "bus".
  EXPECT_GE(compared.green, 8) << "the new word's background";
  EXPECT_GE(compared.grey, 12) << "the line through the deleted word";
  EXPECT_LT(plain.grey, 8);
  // The merged text "the red carbus": "car" (8 to 11) inserted, "bus" (11 to 14) deleted.
  bool inserted = false, deleted = false;
  for (const STYLED &run : StyleRuns(view->Source())) {
    // The background colour is held in color2 and the text colour in color, each valid when its
    // flag is set.
    if (run.start == 8 && run.end == 11 && (run.style.flags & TEXTSTYLE_BACKCOLOR) && run.style.color2 == 0xFF80FF80u)
      inserted = true;
    if (run.start == 11 && run.end == 14 && (run.style.flags & TEXTSTYLE_TEXTCOLOR) && run.style.color == 0xFF808080u &&
        run.style.font.lfStrikeOut)
      deleted = true;
  }
  EXPECT_TRUE(inserted) << "the target's word on light green";
  EXPECT_TRUE(deleted) << "the original's word struck out in grey";
}

// Without a recorded original, or without a comments module, the plain target is shown and
// no difference is asked for.
TEST_F(GridCompare, NoOriginalShowsThePlainTarget) {
  struct Case {
    const char *what;
    bool module;
  } cases[] = {{"the comments module without an original", true}, {"no comments module", false}};
  for (const Case &c : cases) {
    if (c.module) {
      host->notes = NewNotes();
      ASSERT_NE(host->notes, nullptr);
    }
    Attach();
    RowMode(true);
    const CELL_COLOURS colours = PaintTarget();
    EXPECT_EQ(colours.green, 0) << c.what;
    EXPECT_TRUE(document->language->asked.empty()) << c.what;
    // The view drops the host before the comments object is released. Clearing the pointer then
    // lets the next case run without a module and keeps the host's destructor from releasing the
    // object again.
    RowMode(false);
    view->SetHost(nullptr);
    if (host->notes) host->notes->Release();
    host->notes = nullptr;
  }
}

}  // namespace gridcomparetest
