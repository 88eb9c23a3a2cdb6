// The segment grid in-process: its script properties and host connection, its window's
// drop-target registration, the segment source's runs and tag sizes, the extra column's
// progress bar, and the small objects (pooled allocator, busy bar, click counter, Tab key).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "grid/editview.h"
#include "grid/segsource.h"
#include "grid/viewobjects.h"
#include "grid/viewops.h"
#include "mainwnd/cliptext.h"
#include "image/dib.h"
#include "look/drawdefault.h"
#include "objects/factory.h"

namespace gridtest {

// A look whose display scale is 1.5.
class ScaledLook final : public iDrawFrameDefault {
 public:
  // Answers only the zoom question, and only with a buffer of exactly one double; a null or
  // wrongly sized buffer goes to the base look like any other metric. The 1.5 is what turns the
  // extra column's 128 into 192 in the property test.
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override {
    if (kind == DFM_ZOOM && out && size == sizeof(double)) {
      *static_cast<double *>(out) = 1.5;
      return S_OK;
    }
    return iDrawFrameDefault::GetFrameMetrics(kind, key, out, size);
  }
};

// A host answering IDrawFrame with the scaled look, nothing else.
class LookHost final : public bUnk, public IHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      // The caller receives a counted pointer, so the reference is added before the return. A null
      // ppv skips this branch and is left to bUnk.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The out pointer is cleared first, so a refused interface leaves null behind. The look's own
    // QueryInterface counts the reference that the caller gets.
    if (IsEqualGuid(riid, IID_IDrawFrame)) return look->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  // Gives up the reference the look was created with. Somebody who got the look through
  // QueryHostInterface holds another one, so the look can outlive this host.
  ~LookHost() override { look->Release(); }
  ScaledLook *look = new ScaledLook;
};

// A document of one row whose styles and tag labels the test sets.
class RunDocument final : public bUnk, public IEditDocument {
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
  // The comma expression stores the row count and then yields S_OK. One row is what the view's row
  // count of 1 rests on in the icon test.
  HRESULT GetSegmentCount(UINT *rows) override { return *rows = 1, S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT, IMalloc *, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  // On entry the flags say what the caller asks for; masking them with infoFlags leaves what is
  // answered. Only the file name brings data with it: five letters and the closing zero, in a
  // block from the caller's allocator that the caller must free. With withInfo off the call fails
  // before it touches the structure.
  HRESULT GetSegmentInfo(UINT, IMalloc *allocator, SEGMENT_INFO *info) override {
    if (!withInfo) return E_NOTIMPL;
    info->flags &= infoFlags;
    if (info->flags & SEGMENTINFO_FILENAME) {
      info->fileName = static_cast<WCHAR *>(allocator->Alloc(8 * sizeof(WCHAR)));
      if (!info->fileName) return E_OUTOFMEMORY;
      std::memcpy(info->fileName, u"a.ttx", 6 * sizeof(WCHAR));
    }
    return S_OK;
  }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  // Style numbers start at 1, so number 1 reads styles[0]. Number 0 and numbers past the end give
  // S_FALSE and leave the caller's structure as it was.
  HRESULT EnumStyles(UINT number, SEGMENT_STYLE *style) override {
    if (number == 0 || number > styles.size()) return S_FALSE;
    *style = styles[number - 1];
    return S_OK;
  }
  // The character's position in the segment is the index into labels; the row and the third
  // argument play no part. The counter goes up before the position is checked, so a failed
  // question counts too. The length handed back never includes the closing zero: "xyz" gives 3,
  // whether its block holds three or four characters.
  HRESULT GetSourceTagInfo(UINT, ULONG position, ULONG, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    ++tagQuestions;
    if (position >= labels.size()) return E_FAIL;
    const std::u16string &label = labels[position];
    // A filter may hand out a label without its closing zero.
    const size_t room = label.size() + (unterminated ? 0 : 1);
    auto *block = static_cast<WCHAR *>(allocator->Alloc(room * sizeof(WCHAR)));
    if (!block) return E_OUTOFMEMORY;
    std::copy(label.begin(), label.end(), block);
    if (!unterminated) block[label.size()] = 0;
    *text = block;
    *length = static_cast<ULONG>(label.size());
    return S_OK;
  }
  HRESULT GetTargetTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                           ULONG *length) override {
    // Both columns share one set of labels and one question counter, so a test may fill its source
    // for either side.
    return GetSourceTagInfo(row, position, ignored, allocator, text, length);
  }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

  // By style number less one: the style a column calls 1 is the first entry.
  std::vector<SEGMENT_STYLE> styles;
  std::vector<std::u16string> labels;  // by position
  // Lets a test tell "not asked" from "asked and refused", which look alike in the runs.
  int tagQuestions = 0;
  bool unterminated = false;
  // Off by default, so that GetSegmentInfo answers E_NOTIMPL, as a document without segment
  // information would.
  bool withInfo = false;
  DWORD infoFlags = 0;  // what GetSegmentInfo fills of what it is asked
};

// A failed read is reported but does not stop the test; the result then stays empty, and the
// caller's check of its type fails as well. The caller owns the result and must clear it when it
// holds an object.
VARIANT Get(iEditView *view, DISPID id) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  EXPECT_EQ(view->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  return result;
}

HRESULT Put(iEditView *view, DISPID id, VARIANT value) {
  // Automation wants the new value of a property put as an argument named DISPID_PROPERTYPUT; that
  // is why the parameters carry one value and one name. The result is returned unchecked, because
  // one case puts a value that cannot be converted.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return view->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

VARIANT Int(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// ---- the view's properties ----

TEST(EditViewProperties, GetsAndPutsFollowTheirRules) {
  auto *view = new iEditView;
  // Selection is read-only: a put succeeds and the object stays.
  VARIANT before = Get(view, iEditView::kSelection);
  ASSERT_EQ(before.vt, VT_DISPATCH);
  // Success here does not mean that the value was taken: the 5 is dropped, and the second read
  // must give the very same object pointer.
  EXPECT_EQ(Put(view, iEditView::kSelection, Int(5)), S_OK);
  VARIANT after = Get(view, iEditView::kSelection);
  EXPECT_EQ(after.pdispVal, before.pdispVal);
  // Each of the two reads handed out its own reference to the selection object, so both have to be
  // cleared.
  VariantClear(&before);
  VariantClear(&after);

  // The steps run in table order on one view and build on each other, so the order matters. The
  // two extra column cases need the first one before a host is set, and the colour cases need both
  // colours still equal when the first of them runs. Each step is followed by one read of the
  // member.
  struct Case {
    const char *what;
    std::function<void()> step;
    DISPID member;
    LONG expected;
  };
  // Owned by the test. The last step lends it to a VARIANT without clearing that VARIANT, so the
  // string must live through the loop and is freed once after it.
  BSTR word = SysAllocString(u"wide");
  const Case cases[] = {
      {"a positive font height is the size as it is",
       [&] {
         LOGFONTW font = view->ViewFont();
         font.lfHeight = 13;
         view->SetViewFont(font);
       },
       iEditView::kFontSize, 13},
      {"the extra column before SetHost", [] {}, iEditView::kExtraWidth, 128},
      {"the extra column at scale 1.5",
       [&] {
         // The test gives up its own reference straight after SetHost, so the host's life is then
         // up to the view. It stays attached through the remaining cases, until the null SetHost
         // at the end.
         auto *host = new LookHost;
         view->SetHost(static_cast<IHostDepends *>(host));
         host->Release();
       },
       iEditView::kExtraWidth, 192},
      {"the row selection colour follows while both are equal",
       [&] { Put(view, iEditView::kTableSelColor, Int(0x123456)); }, iEditView::kTableRowSelColor, 0x123456},
      {"once apart it stays",
       [&] {
         // The row colour is put first, which parts it from the other one, still 0x123456. The
         // following put of 0x222222 then finds them unequal and must leave 0x111111 alone. In the
         // other order the second colour would have followed once more.
         Put(view, iEditView::kTableRowSelColor, Int(0x111111));
         Put(view, iEditView::kTableSelColor, Int(0x222222));
       },
       iEditView::kTableRowSelColor, 0x111111},
      {"a put that does not convert keeps the value",
       [&] {
         // A string that is no number cannot become the integer this property holds, so the read
         // afterwards must still give 1.
         VARIANT text;
         VariantInit(&text);
         text.vt = VT_BSTR;
         text.bstrVal = word;
         Put(view, iEditView::kRowLines, text);
       },
       iEditView::kRowLines, 1},
  };
  for (const Case &c : cases) {
    c.step();
    VARIANT value = Get(view, c.member);
    EXPECT_EQ(value.vt, VT_I4) << c.what;
    EXPECT_EQ(value.lVal, c.expected) << c.what;
  }
  SysFreeString(word);
  // Detaches the host while the view is still whole, before the last reference to the view goes.
  view->SetHost(nullptr);
  view->Release();
}

// TextColor and BackColor are the colours of the selected text: the system's highlight colours
// until a put changes them, kept when a document brings the view a fresh text view.
TEST(EditViewProperties, TheSelectionsColoursAnswerAndChangeTheSelectionColours) {
  auto *view = new iEditView;
  // The test takes no reference to the selection and releases none, so the pointer is used only
  // while the view lives.
  iEditSelection *selection = view->SelectionObject();
  auto get = [&](DISPID id) {
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{};
    EXPECT_EQ(selection->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    return value.lVal;
  };
  auto put = [&](DISPID id, LONG colour) {
    VARIANT value = Int(colour);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return selection->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  };
  // The dispatch numbers of the two properties as the selection object knows them. Changing them
  // there breaks scripts that bound to them early, and this test with them.
  enum : DISPID { kTextColor = 5, kBackColor = 6 };
  // Only the three colour bytes are compared. The cast to LONG matches the signed integer in which
  // Automation carries a colour.
  EXPECT_EQ(get(kTextColor), LONG(GetSysColor(COLOR_HIGHLIGHTTEXT) & 0xFFFFFF));
  EXPECT_EQ(get(kBackColor), LONG(GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF));
  EXPECT_EQ(put(kTextColor, 0x0000FF), S_OK);
  EXPECT_EQ(put(kBackColor, 0x00FFFF), S_OK);
  EXPECT_EQ(get(kTextColor), 0x0000FF);
  EXPECT_EQ(get(kBackColor), 0x00FFFF);
  // The view itself must give the same text colour as the property does: both read what the put
  // stored.
  EXPECT_EQ(view->SelectionColor(true), COLORREF(0x0000FF));
  // A document's attaching makes a fresh text view: it takes the colours set.
  EDITEVENT_FILES files{nullptr, 0, nullptr};
  // The event names no document at all. Its arrival is enough to check that the colours outlive
  // the change of text view.
  view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  EXPECT_EQ(get(kTextColor), 0x0000FF);
  EXPECT_EQ(get(kBackColor), 0x00FFFF);
  view->Release();
}

// ---- the window ----

class EditViewWindow : public ::testing::Test {
 protected:
  // CreatePane needs the window class, so it is registered once before the first test of the suite
  // and removed after the last one.
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
};

TEST_F(EditViewWindow, ASecondCreateDoesNotRegisterTheDropTargetAgain) {
  auto *view = new iEditView;
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT rect{0, 0, 400, 300};
  ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
  EXPECT_EQ(view->DropRegistrations(), 1u);
  WCHAR title[16] = {};
  GetWindowTextW(view->Window(), title, 16);
  EXPECT_EQ(std::u16string(title), u"EditView");
  // Makes the window run its creation code a second time. No CREATESTRUCT comes along, so the
  // handler must manage without one. OLE refuses a second drop target for the same window, hence
  // the count has to stay at 1.
  SendMessageW(view->Window(), WM_CREATE, 0, 0);
  EXPECT_EQ(view->DropRegistrations(), 1u);
  // The minimum track size leaves room for the extra column and the gutter.
  MINMAXINFO info{};
  SendMessageW(view->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // No host is attached, so the extra column counts with its unscaled 128. The gutter is asked of
  // the view instead of being written as a number here, and 212 is what remains for the rest.
  EXPECT_EQ(info.ptMinTrackSize.x, 128 + view->GutterSize().cx + 212);
  // Destroying the window must take back the drop registration. That can be checked only while the
  // view object still exists, so the view is released last.
  DestroyWindow(view->Window());
  EXPECT_EQ(view->DropRegistrations(), 0u);
  DestroyWindow(parent);
  view->Release();
}

TEST(EditViewKeys, TheKeyboardTableHoldsTheGridsTwentyFourKeys) {
  HACCEL table = CreateGridAccelerators();
  ASSERT_NE(table, nullptr);
  // Larger than the 24 keys expected, so that an added key shows up in the count. The unused
  // entries stay zero and cannot match below, where FVIRTKEY is part of each comparison.
  ACCEL entries[32] = {};
  ASSERT_EQ(CopyAcceleratorTableW(table, entries, 32), 24);
  // A sample of the keys, not the whole table. FVIRTKEY is left out here and added in the
  // comparison.
  struct Key {
    BYTE modifiers;
    WORD key;
    WORD command;
  } expected[] = {{0, VK_LEFT, 2001},      {FCONTROL | FSHIFT, VK_RIGHT, 2016}, {FSHIFT, VK_DELETE, 203},
                  {FCONTROL, VK_INSERT, 204}, {FSHIFT, VK_INSERT, 205},        {FCONTROL, 'A', 2019},
                  {0, VK_NEXT, 2012},      {0, VK_DELETE, 208}};
  for (const Key &k : expected) {
    bool found = false;
    // The modifiers must be equal, not merely included. That keeps Delete (208) and Shift+Delete
    // (203) apart, which share one key code.
    for (const ACCEL &entry : entries)
      found |= entry.fVirt == (FVIRTKEY | k.modifiers) && entry.key == k.key && entry.cmd == k.command;
    EXPECT_TRUE(found) << k.command;
  }
  DestroyAcceleratorTable(table);
}

// ---- the segment source ----

SEGMENT_STYLE Weight(LONG weight) {
  SEGMENT_STYLE style{};
  // Only the weight is flagged as valid, so whoever converts this style must take the face and the
  // rest of the font from the defaults.
  style.flags = STYLE_WEIGHT;
  style.font.lfWeight = weight;
  return style;
}

// The vectors run parallel to the text. marks needs one entry per character, because only the
// text's length is passed on; styles may instead be empty, meaning no styles at all. A style entry
// is a document style number, with 0 for none. In marks, 0x80000 makes the character a tag, and
// 0x20000 goes with it for a tag that has a label.
struct Column {
  std::u16string text;
  std::vector<DWORD> marks, styles;
};

// A source filled with the column in the tag mode.
iSegmentSource *Filled(RunDocument *document, const Column &column, UINT tagMode) {
  // Mode and text are set before SetContent, after which the tests read runs and labels. The
  // caller owns the returned source and must release it, and keeps the document alive until then.
  auto *source = new iSegmentSource;
  source->SetTagMode(tagMode);
  source->SetText(column.text.data(), column.marks.data(), static_cast<UINT>(column.text.size()));
  // Zeroed, so that no mark provider is attached and the runs come from tags and styles alone.
  SEGMENT_CONTENT content{};
  content.document = document;
  content.column = 1;
  source->SetContent(column.styles.empty() ? nullptr : column.styles.data(), content);
  return source;
}

TEST(SegmentSourceRuns, TagsSplitStylesAndMarksAndStylesConvert) {
  auto *document = new RunDocument;
  document->styles = {Weight(700)};
  // "<b>" a tag at 0 inside a stretch of style 1: no run of length 0 before it, the tag,
  // the style reopened at 1.
  Column tagged{u"\u25C4ab", {0x80000, 0, 0}, {1, 1, 1}};
  iSegmentSource *source = Filled(document, tagged, 0);
  // A reference to the source's own list, not a copy; another SetContent may change what it shows.
  const std::vector<SOURCE_RUN> &runs = source->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].kind, UINT(RUN_TAG));
  EXPECT_EQ(runs[0].value, 0xFFFFFFFFu) << "tag mode 0 fetches no label";
  EXPECT_EQ(runs[1].start, 1u);
  EXPECT_EQ(runs[1].length, 2u);
  EXPECT_GE(runs[1].kind, UINT(RUN_STYLE));
  // The document has no labels, so a question would fail and leave the same value in the run. The
  // counter proves that none was asked.
  EXPECT_EQ(document->tagQuestions, 0);

  // A weight-only style keeps the default face and sets the weight.
  SEGMENT_STYLE defaults{};
  defaults.flags = TEXTSTYLE_FONT;
  std::memcpy(defaults.font.lfFaceName, u"Grid Sans", 10 * sizeof(WCHAR));
  defaults.font.lfWeight = 400;
  SEGMENT_STYLE run{};
  UINT start = 0, end = 0;
  // Position 1 lies in the second run, which starts at 1 and is 2 long, so the end returned is 1 +
  // 2 = 3, one past its last character. The flags come back as TEXTSTYLE_FONT, not STYLE_WEIGHT:
  // the document's style has been converted into a complete font.
  ASSERT_EQ(source->GetRun(1, &run, &start, &end, &defaults), S_OK);
  EXPECT_EQ(std::u16string(run.font.lfFaceName), u"Grid Sans");
  EXPECT_EQ(run.font.lfWeight, 700);
  EXPECT_EQ(run.flags, uint32_t(TEXTSTYLE_FONT));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  // The same query on the tag's character must report an inline object, whose size is then asked
  // through MeasureInline.
  ASSERT_EQ(source->GetRun(0, &run, &start, &end, &defaults), S_OK);
  EXPECT_EQ(run.flags, uint32_t(TEXTSTYLE_INLINE));
  source->Release();
  document->Release();
}

TEST(SegmentSourceRuns, RunsSortByStartTheSecondOfTwoEqualStartsFirstAndMarksAreOpaque) {
  // Each entry is start, length, kind, value. The two runs at 4 have the values 0xFF and 3 in that
  // order, and sorting must turn them round. A stable sort by start would keep 0xFF first and fail
  // here.
  SOURCE_RUN runs[3] = {{4, 1, RUN_MARK, 0x0000FF}, {2, 1, RUN_MARK, 2}, {4, 2, RUN_MARK, 3}};
  iSegmentSource::SortRuns(runs, 3);
  EXPECT_EQ(runs[0].start, 2u);
  EXPECT_EQ(runs[1].value, 3u) << "the second run at 4 comes first";
  EXPECT_EQ(runs[2].value, 0x0000FFu);
}

TEST(SegmentSourceRuns, AColourMarkIsAnOpaqueBackColour) {
  auto *document = new RunDocument;
  // Without tags and styles this text yields no runs, so the one pushed below is the only one that
  // GetRun can find.
  Column plain{u"abc", {0, 0, 0}, {}};
  iSegmentSource *source = Filled(document, plain, 0);
  // The mark a provider gave, as the source keeps it.
  const_cast<std::vector<SOURCE_RUN> &>(source->Runs()).push_back(SOURCE_RUN{0, 2, RUN_MARK, 0x0000FF});
  SEGMENT_STYLE run{}, defaults{};
  UINT start = 0, end = 0;
  ASSERT_EQ(source->GetRun(0, &run, &start, &end, &defaults), S_OK);
  EXPECT_EQ(run.flags, uint32_t(TEXTSTYLE_BACKCOLOR));
  // The mark's value has no top byte; conversion sets it to 0xFF, so 0x0000FF becomes 0xFF0000FF.
  EXPECT_EQ(run.color2, 0xFF0000FFu);
  source->Release();
  document->Release();
}

TEST(SegmentSourceTags, LabelsShortenInTagMode1AndWidthsFollowTheMode) {
  auto *document = new RunDocument;
  // Found by character position: 0 and 2 are the two tags, and the empty one in the middle belongs
  // to the plain x. In mode 1 the ten characters at 0 keep their first five and the last around
  // three dots, "01234...9", while the eight at 2 stay whole.
  document->labels = {u"0123456789", u"", u"abcdefgh"};
  Column tags{u"\u25C4x\u25BA", {0x80000 | 0x20000, 0, 0x80000 | 0x20000}, {0, 0, 0}};
  struct Case {
    UINT position;
    UINT mode;
    std::u16string label;
  } cases[] = {{0, 1, u"01234...9"}, {2, 1, u"abcdefgh"}, {0, 2, u"0123456789"}, {0, 0, u""}};
  for (const Case &c : cases) {
    // A fresh source for each case, because the labels depend on the mode set before SetContent.
    iSegmentSource *source = Filled(document, tags, c.mode);
    const WCHAR *label = nullptr;
    const UINT n = source->GetTagLabel(c.position, &label);
    // The label is copied with the length returned, before the source it came from is released.
    // Mode 0 yields no characters, and the empty literal stands in for a null pointer.
    EXPECT_EQ(std::u16string(label ? label : u"", n), c.label) << c.position << " in mode " << c.mode;
    source->Release();
  }
  // Tag mode 0: a tag is c / 2 + 12 wide, or c + 12 with a label, whatever the label says.
  Column mixed{u"\u25C4\u25BA", {0x80000, 0x80000 | 0x20000}, {0, 0}};
  iSegmentSource *source = Filled(document, mixed, 0);
  // The expected sizes derive from the cell height, so they hold for any font. With a height of 16
  // the first tag is 8 + 12 = 20 wide and the second 16 + 12 = 28, both 24 high. The second one's
  // label is empty here, so its width can only come from its mark.
  const int c = source->Cell().cy;
  SIZE size{};
  int baseline = 0;
  ASSERT_EQ(source->MeasureInline(nullptr, 0, 1, &size, &baseline), S_OK);
  EXPECT_EQ(size.cx, c / 2 + 12);
  EXPECT_EQ(size.cy, c + 8);
  // The baseline equals the full height: the tag stands on the line and nothing of it hangs below.
  EXPECT_EQ(baseline, c + 8);
  ASSERT_EQ(source->MeasureInline(nullptr, 1, 1, &size, &baseline), S_OK);
  EXPECT_EQ(size.cx, c + 12);
  source->Release();
  document->Release();
}

// A mark provider with the given marks, one per occurrence.
class MarkProvider final : public bUnk, public IBilingualMarkupHost {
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
  HRESULT GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) override {
    // Occurrences count from 0, and S_FALSE tells the caller that there are no more. A negative
    // one is refused before the cast, which would turn it into a huge index.
    if (key->occurrence < 0 || static_cast<size_t>(key->occurrence) >= marks.size()) return S_FALSE;
    *info = marks[static_cast<size_t>(key->occurrence)];
    return S_OK;
  }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return S_FALSE; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  std::vector<MARKUP_SOURCE_INFO> marks;
};

TEST(SegmentSourceRuns, MarksOfAProviderBecomeColourMarksADarkOneInTheMarkColour) {
  auto *document = new RunDocument;
  document->withInfo = true;
  document->infoFlags = SEGMENTINFO_FILENAME;
  auto *provider = new MarkProvider;
  // Flags, start, end, colour. The end is exclusive: 3 to 5 becomes a run of length 2. The first
  // colour is nearly black and gets replaced, the second is bright enough to pass unchanged, and
  // the third entry adds no run.
  provider->marks = {{MARKUP_RANGE | MARKUP_COLOR, 0, 2, 0x101010},
                     {MARKUP_RANGE | MARKUP_COLOR, 3, 5, 0x00C000},
                     {MARKUP_RANGE, 4, 4, 0}};  // an empty range ends the marks
  Column plain{u"abcdef", {0, 0, 0, 0, 0, 0}, {}};
  auto *source = new iSegmentSource;
  source->SetText(plain.text.data(), plain.marks.data(), 6);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.markup = static_cast<IBilingualMarkupHost *>(provider);
  content.column = 1;
  source->SetContent(nullptr, content);
  const std::vector<SOURCE_RUN> &runs = source->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].kind, UINT(RUN_MARK));
  EXPECT_EQ(runs[0].value, 0x0000E1u) << "too dark to be seen: the mark colour";
  EXPECT_EQ(runs[1].start, 3u);
  EXPECT_EQ(runs[1].length, 2u);
  EXPECT_EQ(runs[1].value, 0x00C000u);
  // Turning the marks off is followed by the same SetContent again, so that the runs are built
  // anew under the new setting.
  source->SetErrorMarker(0);
  source->SetContent(nullptr, content);
  EXPECT_TRUE(source->Runs().empty()) << "no marks while the error marks are off";
  source->Release();
  provider->Release();
  document->Release();
}

TEST(GridTextOperations, WordStartsAreFoundBackwardAndForward) {
  const std::u16string text = u"ab, cd ef";
  const UINT n = static_cast<UINT>(text.size());
  // The indexes are a0 b1 ,2 space3 c4 d5 space6 e7 f8, with n = 9. Going forward, the character
  // started from does not count, so 0 leads to 4, and without a further word start the answer is
  // n. Going backward, 8 leads to 7 and the space at 6 to 4. A backward search begun at n itself
  // answers 0.
  struct Case {
    bool forward;
    UINT from, expected;
  } cases[] = {{true, 0, 4}, {true, 4, 7}, {true, 7, n}, {true, n - 1, n}, {true, n, n},
               {false, 8, 7}, {false, 6, 4}, {false, 3, 0}, {false, n, 0}};
  for (const Case &c : cases) {
    const UINT found = c.forward ? FindForward(c.from, text.data(), n, IsWordStart)
                                 : FindBackward(c.from, text.data(), n, IsWordStart);
    EXPECT_EQ(found, c.expected) << (c.forward ? "forward from " : "backward from ") << c.from;
  }
}

// What a double click selects: the whole word around the click, by the Unicode word rules.
TEST(GridTextOperations, DoubleClickWordsInEveryScript) {
  // Positions count UTF-16 units, and end is one past the word. In the German case the word begins
  // at 4, its umlaut at 8 does not break it, and the full stop at 13 stays outside. The Thai text
  // has no spaces, so its boundary at 4 can only come from a dictionary. In the Hindi word vowel
  // signs and the joining sign belong to their consonants, so all six units from 0 to 6 stay
  // together.
  struct Case {
    const char *what;
    std::u16string text;
    UINT pos, start, end;
  };
  const Case cases[] = {
      {"German umlaut inside the word", u"ist verf\u00FCgbar.", 6, 4, 13},
      {"German sharp s", u"die Stra\u00DFe", 9, 4, 10},
      {"French accent at the word's end", u"un caf\u00E9 noir", 5, 3, 7},
      {"Russian", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", 2, 0, 6},
      {"Japanese: the katakana word", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3092", 5, 4, 8},
      {"Thai: the dictionary word", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 5, 4, 7},
      {"Korean: the word between spaces", u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8", 5, 4, 7},
      {"Hindi: consonants with their vowel signs", u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092A\u093E\u0920", 2, 0, 6},
  };
  for (const Case &c : cases) {
    const UINT n = static_cast<UINT>(c.text.size());
    EXPECT_EQ(WordStart(c.text.data(), n, c.pos), c.start) << c.what;
    EXPECT_EQ(WordEnd(c.text.data(), n, c.pos), c.end) << c.what;
  }
}

TEST(GridTextOperations, WordEndsStartsVisibleCopiesAndJoinedTexts) {
  const std::u16string text = u"ab cd";
  // In "ab cd", position 2 is the space just after the first word. It counts as that word's end,
  // and seen as a start it goes back to 0. A position past the text, 9 here, comes back unchanged
  // from both functions.
  struct Case {
    bool end;
    UINT pos, expected;
  } cases[] = {{true, 0, 2}, {true, 2, 2}, {true, 3, 5}, {true, 9, 9}, {false, 5, 3}, {false, 2, 0}, {false, 0, 0},
               {false, 9, 9}};
  for (const Case &c : cases)
    EXPECT_EQ(c.end ? WordEnd(text.data(), 5, c.pos) : WordStart(text.data(), 5, c.pos), c.expected)
        << (c.end ? "end from " : "start from ") << c.pos;
  // Hidden (tag) characters are left out of a copy.
  const std::u16string coded = u"a\u25C4b";
  const DWORD marks[] = {0, 0x80000, 0};
  std::vector<WCHAR> buffer;
  // Appending begins at offset 0 and the filter drops the marked character, so three characters
  // give a count of 2. The closing zero lies at that index, outside the count.
  const UINT n = AppendFiltered(buffer, 0, coded.data(), 3, CopyVisible, marks);
  EXPECT_EQ(std::u16string(buffer.data(), n), u"ab");
  EXPECT_EQ(buffer[n], 0);
  const WCHAR *names[] = {u"one", u"two", u"three"};
  EXPECT_EQ(JoinWithCommas(names, 3), u"one, two, three");
  EXPECT_EQ(JoinWithCommas(names, 0), u"");
}

TEST(GridSmallObjects, TheCompareDocumentAddsTheRemovedAndAddedStylesBeforeTheDocumentsOwn) {
  auto *document = new RunDocument;
  document->styles = {Weight(700)};
  auto *compare = new iHighlightDocument(document);
  SEGMENT_STYLE style{};
  // Here the numbers begin at 0: the compare document puts its two styles at 0 and 1, and the
  // document's own move up by two. A style number taken from the wrapped document therefore needs
  // 2 added before it is used with this one.
  ASSERT_EQ(compare->EnumStyles(0, &style), S_OK);
  EXPECT_EQ(style.flags, uint32_t(STYLE_COLOR | STYLE_STRIKEOUT));
  EXPECT_EQ(style.color, 0xFF808080u);
  ASSERT_EQ(compare->EnumStyles(1, &style), S_OK);
  EXPECT_EQ(style.flags, uint32_t(STYLE_COLOR2));
  EXPECT_EQ(style.color2, 0xFF80FF80u);
  ASSERT_EQ(compare->EnumStyles(3, &style), S_OK);
  EXPECT_EQ(style.font.lfWeight, 700) << "style 3 is the document's style 1";
  EXPECT_EQ(compare->EnumStyles(0, nullptr), E_POINTER);
  compare->Release();
  document->Release();
}

TEST(GridSmallObjects, TheTextDataObjectGivesItsTextNarrowAndWide) {
  // A length of -1 has the object find the end of the text itself; the next test passes the length
  // instead.
  auto *data = new iTextDataObject(u"D\u00E9j\u00E0", -1);
  struct Case {
    CLIPFORMAT format;
    DWORD tymed;
    // A known format in the wrong medium is told apart from a format the object does not have, so
    // the two refusals carry different codes.
    HRESULT query;
  } cases[] = {{CF_TEXT, TYMED_HGLOBAL, S_OK}, {CF_UNICODETEXT, TYMED_HGLOBAL, S_OK},
               {CF_UNICODETEXT, TYMED_FILE, DV_E_TYMED}, {CF_BITMAP, TYMED_HGLOBAL, E_INVALIDARG}};
  for (const Case &c : cases) {
    FORMATETC format{c.format, nullptr, DVASPECT_CONTENT, -1, c.tymed};
    EXPECT_EQ(data->QueryGetData(&format), c.query) << c.format;
  }
  FORMATETC wide{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&wide, &medium), S_OK);
  // Four letters and the closing zero, with no spare room: readers that go by the block's size see
  // exactly the text.
  EXPECT_EQ(GlobalSize(medium.hGlobal), 5u * sizeof(WCHAR));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR *>(GlobalLock(medium.hGlobal))), u"D\u00E9j\u00E0");
  GlobalUnlock(medium.hGlobal);
  // The block is the receiver's, so the test frees it after unlocking.
  GlobalFree(medium.hGlobal);
  FORMATETC narrow{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&narrow, &medium), S_OK);
  EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(medium.hGlobal))), "D\xE9j\xE0");
  GlobalUnlock(medium.hGlobal);
  GlobalFree(medium.hGlobal);
  IEnumFORMATETC *formats = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_FAIL);
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC listed[4] = {};
  ULONG fetched = 0;
  // Asks for more than there are. The count fetched, not the size of the array, says how many
  // entries are valid.
  formats->Next(4, listed, &fetched);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(listed[1].cfFormat, CF_UNICODETEXT);
  formats->Release();
  data->Release();
}

// The narrow text form (CF_TEXT) in the code page, as the grid's data object gives it, as
// the editor puts it on the clipboard, and read back from a clipboard that holds only it.
TEST(GridSmallObjects, TheNarrowTextIsTheCodePagesForm) {
  // The byte strings hold for code page 1252 only. The letter e after 0xDF sits in a literal of
  // its own, since a hex escape would swallow it as a further digit. The last case loses
  // information: each letter missing from the code page becomes a question mark and reads back as
  // one.
  const struct {
    const char *what;
    std::u16string text;
    std::string narrow;   // the bytes of the code page (1252 here)
    std::u16string back;  // what the narrow bytes read back as
  } cases[] = {
      {"ASCII", u"plain 1", "plain 1", u"plain 1"},
      {"Latin-1 letters", u"Gr\u00F6\u00DFe", "Gr\xF6\xDF" "e", u"Gr\u00F6\u00DFe"},
      {"the euro at 0x80", u"5 \u20AC", "5 \x80", u"5 \u20AC"},
      {"a letter the code page lacks", u"\u0142 \u0141", "? ?", u"? ?"},
  };
  // Fatal on purpose: with another code page every byte comparison below would fail without saying
  // why.
  ASSERT_EQ(GetACP(), 1252u);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto *data = new iTextDataObject(c.text.c_str(), static_cast<int>(c.text.size()));
    FORMATETC narrow{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&narrow, &medium), S_OK);
    // One byte per character plus the zero, which holds because 1252 is a single-byte code page.
    EXPECT_EQ(GlobalSize(medium.hGlobal), c.narrow.size() + 1);
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(medium.hGlobal))), c.narrow) << "the data object";
    GlobalUnlock(medium.hGlobal);
    GlobalFree(medium.hGlobal);
    data->Release();

    ASSERT_EQ(PutClipboardText(c.text.c_str(), static_cast<UINT>(c.text.size())), S_OK);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // This handle remains the clipboard's. It may be locked and read, but not freed, and not used
    // once the clipboard has been emptied.
    HANDLE put = GetClipboardData(CF_TEXT);
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(put))), c.narrow) << "the clipboard";
    GlobalUnlock(put);
    // Only the narrow form on the clipboard now.
    EmptyClipboard();
    // The clipboard takes movable memory only. The size includes the closing zero, which marks the
    // end of the text for readers of CF_TEXT.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.narrow.size() + 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), c.narrow.c_str(), c.narrow.size() + 1);
    GlobalUnlock(block);
    // Once SetClipboardData succeeds the system owns the block. It is still the test's to free
    // only when the call failed.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    std::u16string back;
    ASSERT_EQ(GetClipboardText(&back), S_OK);
    EXPECT_EQ(back, c.back) << "read back";
  }
}

TEST(SegmentSourceTags, ALabelWithoutItsZeroEndsWithItsBlock) {
  auto *document = new RunDocument;
  Column tag{u"\u25C4", {0x80000 | 0x20000}, {0}};
  // A long label first: the storage it leaves behind is what a later block lies in.
  document->labels = {u"abcdefghijklmnopqrstuvwxyz"};
  iSegmentSource *source = Filled(document, tag, 2);
  document->labels = {u"xyz"};
  document->unterminated = true;
  SEGMENT_CONTENT content{};
  content.document = document;
  content.column = 1;
  // The same source is filled a second time, so the label is fetched anew. The new block is three
  // characters long with no zero after them; the end must come from the length reported, or
  // leftovers of the alphabet could be read as part of the label.
  source->SetContent(tag.styles.data(), content);
  const WCHAR *label = nullptr;
  const UINT n = source->GetTagLabel(0, &label);
  EXPECT_EQ(std::u16string(label ? label : u"", n), u"xyz");
  source->Release();
  document->Release();
}

// ---- the extra column's progress bar ----

// Where the label's dark pixels are: -1 only in the left half, 1 only in the right one.
int LabelSide(int percent) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen and not with the memory context, which starts out monochrome
  // and would give a bitmap of one bit per pixel.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, 120, 20};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  // A new bitmap's contents are undefined, so it is painted white before anything is measured.
  FillRect(dc, &all, white);
  DeleteObject(white);
  SetTextColor(dc, 0);
  // Both bar colours are white and the text is black, so the dark pixels inside the margin can
  // only be the label's.
  DrawProgressBar(dc, RECT{0, 0, 120, 20}, percent, 0xFFFFFF, 0xFFFFFF);
  bool left = false, right = false;
  // A border of three pixels is left out, so that a frame around the bar is not taken for text.
  for (int y = 3; y < 17; ++y)
    for (int x = 3; x < 117; ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      // The three channels add up to at most 765. Below 300 counts as dark, so a pale edge of a
      // smoothed letter, say 128 in each channel at 384, is ignored.
      if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 300) (x < 60 ? left : right) = true;
    }
  // The bitmap must leave the context before it can be deleted, and the context goes before the
  // screen's is returned.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // A label on both sides and no label at all both give 0, so neither can pass for a side.
  return left && !right ? -1 : right && !left ? 1 : 0;
}

TEST(ExtraColumn, FiftyPercentLabelsAtTheLeftFortyNineAtTheRight) {
  // The two neighbouring values pin the exact point where the label changes sides.
  EXPECT_EQ(LabelSide(50), -1);
  EXPECT_EQ(LabelSide(49), 1);
}

TEST(ExtraColumn, FiveStatusIconsOrSixWhenTheSegmentsFileIsKnown) {
  auto *view = new iEditView;
  auto *document = new RunDocument;
  document->withInfo = true;
  EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
  // Loading takes two steps, the event and then the call after it, and the rows are counted once
  // both have run.
  ASSERT_EQ(view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files), S_OK);
  view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  ASSERT_EQ(view->Rows().Count(), 1u);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 50);
  HGDIOBJ old = SelectObject(dc, bitmap);
  GRID_PAINT_RESOURCES resources;
  // No module and no icons: the number returned below counts the places for icons, whether or not
  // pictures were loaded.
  CreatePaintResources(nullptr, false, &resources);
  const RECT column{0, 0, 200, 50};
  struct Case {
    DWORD flags;
    int icons;
  } cases[] = {{SEGMENTINFO_PROPERTY2 | SEGMENTINFO_PROPERTY14, 5}, {SEGMENTINFO_FILENAME, 6}};
  for (const Case &c : cases) {
    // Changed between two draws of the same view, so the segment's information has to be asked for
    // on each draw. A value kept from the first case would give 5 again.
    document->infoFlags = c.flags;
    EXPECT_EQ(view->DrawExtraColumn(dc, resources, 0, column), c.icons) << c.flags;
  }
  ReleasePaintResources(&resources);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  view->Release();
  document->Release();
}

TEST(ExtraColumn, TheModulesSixStatusIconsLoadWithGreyedCopies) {
  const std::string path = std::string(QV_BIN_DIR) + "/QVEditor.dll";
  // Widens each byte on its own, which is right for a path of plain ASCII characters.
  std::u16string wide(path.begin(), path.end());
  HMODULE module = LoadLibraryW(wide.c_str());
  ASSERT_NE(module, nullptr);
  GRID_PAINT_RESOURCES resources;
  CreatePaintResources(module, true, &resources);
  // The first index is the icon, the second says which copy: 0 as the module has it, 1 the greyed
  // one.
  for (int i = 0; i < kIconCount; ++i) {
    ASSERT_NE(resources.icons[i][0], nullptr) << i;
    ASSERT_NE(resources.icons[i][1], nullptr) << i;
    ICONINFO info{};
    // GetIconInfo makes new bitmaps for the colours and the mask; both belong to the test and are
    // deleted at the end of each round.
    ASSERT_TRUE(GetIconInfo(resources.icons[i][1], &info));
    CDib grey;
    ASSERT_TRUE(grey.FromBitmap(info.hbmColor));
    EXPECT_EQ(grey.Width(), 24);
    // Every pixel of the copy is grey, from the light end of the ramp.
    const BYTE *pixel = grey.Row(12) + 12 * (grey.BitCount() / 8);
    // One pixel is sampled, the twelfth across in row 12 and so about the centre of the 24. Equal
    // colour bytes mean grey, and 192 or more means light.
    EXPECT_EQ(pixel[0], pixel[1]) << i;
    EXPECT_EQ(pixel[1], pixel[2]) << i;
    EXPECT_GE(pixel[0], 192) << i;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  ReleasePaintResources(&resources);
  FreeLibrary(module);
}

// The paint resources' pens and brush, and the tag pictures' pieces as the module's bitmaps
// hold them: 114, 112, 116, 115, 113, and the diamond caps the pointed ones (115, 116).
TEST(PaintResources, ThePensTheBrushAndTheTagPicturesOfTheModulesBitmaps) {
  const std::string path = std::string(QV_BIN_DIR) + "/QVEditor.dll";
  HMODULE module = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  ASSERT_NE(module, nullptr);
  // Run once without and once with icons, because pens, brush and tag pictures must come out the
  // same either way; only the icons depend on the flag.
  for (bool withIcons : {false, true}) {
    SCOPED_TRACE(withIcons ? "with icons" : "without icons");
    GRID_PAINT_RESOURCES resources;
    CreatePaintResources(module, withIcons, &resources);
    EXPECT_EQ(resources.icons[kIconComments][0] != nullptr, withIcons);
    struct Pen {
      HPEN pen;
      COLORREF colour;
    };
    for (const Pen &p : {Pen{resources.framePen, 0xC0C0C0}, Pen{resources.markPen, 0x4040DE}}) {
      LOGPEN made{};
      ASSERT_EQ(GetObjectW(p.pen, sizeof made, &made), int(sizeof made));
      EXPECT_EQ(made.lopnStyle, UINT(PS_SOLID));
      // A width of 0 makes a pen that draws one pixel wide whatever scaling is in force.
      EXPECT_EQ(made.lopnWidth.x, 0);
      EXPECT_EQ(made.lopnColor, p.colour);
    }
    LOGBRUSH brush{};
    ASSERT_EQ(GetObjectW(resources.tagBrush, sizeof brush, &brush), int(sizeof brush));
    EXPECT_EQ(brush.lbStyle, UINT(BS_SOLID));
    EXPECT_EQ(brush.lbColor, COLORREF(0xDEDEDE));

    struct Piece {
      int index;
      WORD bitmap;
      int width;
    };
    const Piece pieces[] = {{kTagRightPlain, 114, 6}, {kTagMiddle, 112, 4}, {kTagRightPointed, 116, 6},
                            {kTagLeftPointed, 115, 6}, {kTagLeftPlain, 113, 6}};
    for (const Piece &piece : pieces) {
      SCOPED_TRACE(piece.bitmap);
      const CDib &picture = resources.tagPictures[piece.index];
      ASSERT_FALSE(picture.IsEmpty());
      EXPECT_EQ(picture.Width(), piece.width);
      EXPECT_EQ(picture.Height(), 16);
      EXPECT_EQ(picture.BitCount(), 24);
      // Loaded a second time, independently of the resources. The DIB section flag keeps the
      // bitmap's own pixel format instead of converting it to the display's, so the bytes can be
      // compared directly.
      auto *bitmap = static_cast<HBITMAP>(
          LoadImageW(module, MAKEINTRESOURCEW(piece.bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      ASSERT_NE(bitmap, nullptr);
      CDib own;
      ASSERT_TRUE(own.FromBitmap(bitmap));
      DeleteObject(bitmap);
      // Fatal, because the comparison after it reads this many bytes from both pictures.
      ASSERT_EQ(own.ImageSize(), picture.ImageSize());
      EXPECT_EQ(std::memcmp(own.GetBits(), picture.GetBits(), own.ImageSize()), 0) << "the bitmap's pixels";
    }
    // The pieces differ from one another: each is its own bitmap.
    for (int a = 0; a < kTagPictureCount; ++a)
      for (int b = a + 1; b < kTagPictureCount; ++b) {
        const CDib &x = resources.tagPictures[a], &y = resources.tagPictures[b];
        // The sizes are compared first, so memcmp runs only over pictures of equal length. A wrong
        // bitmap number that loaded one piece twice would show up here.
        EXPECT_FALSE(x.ImageSize() == y.ImageSize() && std::memcmp(x.GetBits(), y.GetBits(), x.ImageSize()) == 0)
            << a << " and " << b;
      }
    // The caps are pointers into this structure's own pictures, not further copies. They are good
    // only as long as the structure stays where it is and has not been released.
    EXPECT_EQ(resources.diamondLeft, &resources.tagPictures[kTagLeftPointed]);
    EXPECT_EQ(resources.diamondRight, &resources.tagPictures[kTagRightPointed]);

    ReleasePaintResources(&resources);
    // Releasing also resets the members, so nothing in the structure still names a deleted object.
    EXPECT_EQ(resources.framePen, nullptr);
    EXPECT_EQ(resources.tagBrush, nullptr);
    EXPECT_EQ(resources.markPen, nullptr);
    for (const CDib &picture : resources.tagPictures) EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(resources.diamondLeft, nullptr);
  }
  // A module without the bitmaps: empty pictures, the pens and the brush all the same.
  GRID_PAINT_RESOURCES bare;
  CreatePaintResources(nullptr, false, &bare);
  for (const CDib &picture : bare.tagPictures) EXPECT_TRUE(picture.IsEmpty());
  EXPECT_NE(bare.framePen, nullptr);
  EXPECT_NE(bare.tagBrush, nullptr);
  ReleasePaintResources(&bare);
  FreeLibrary(module);
}

// A picture is the bitmap's copy; of a 32-bit one every pixel's alpha is inverted.
TEST(PaintResources, AThirtyTwoBitPictureHasItsAlphaInverted) {
  struct Case {
    int bits;
    BYTE alpha, expected;
  };
  // The inverse is 255 less the alpha: 0x40 is 64, and 255 - 64 = 191, or 0xBF. In the 24-bit case
  // there is no alpha byte, so its two last numbers go unused.
  for (const Case c : {Case{24, 0, 0}, Case{32, 0, 255}, Case{32, 255, 0}, Case{32, 0x40, 0xBF}}) {
    SCOPED_TRACE(c.bits * 1000 + c.alpha);
    CDib source;
    BYTE *bits = source.Create(3, 2, c.bits);
    ASSERT_NE(bits, nullptr);
    const int step = c.bits / 8;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        BYTE *p = source.Row(y) + x * step;
        // Blue changes with the column and green with the row, so a picture copied mirrored,
        // upside down or with swapped channels would be noticed.
        p[0] = BYTE(10 + x), p[1] = BYTE(20 + y), p[2] = 30;
        if (step == 4) p[3] = c.alpha;
      }
    HBITMAP bitmap = source.CreateBitmap();
    ASSERT_NE(bitmap, nullptr);
    CDib picture;
    ASSERT_TRUE(TagPictureFromBitmap(bitmap, &picture));
    DeleteObject(bitmap);
    ASSERT_EQ(picture.BitCount(), c.bits);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const BYTE *p = picture.Row(y) + x * step;
        EXPECT_EQ(p[0], BYTE(10 + x));
        EXPECT_EQ(p[1], BYTE(20 + y));
        EXPECT_EQ(p[2], 30);
        // The colour bytes have to come through unchanged at both depths; only the fourth byte may
        // differ.
        if (step == 4) {
          EXPECT_EQ(p[3], c.expected);
        }
      }
  }
  CDib none;
  // Without a bitmap the call reports failure and leaves the picture empty, which is also what a
  // module lacking the bitmaps ends up with.
  EXPECT_FALSE(TagPictureFromBitmap(nullptr, &none));
  EXPECT_TRUE(none.IsEmpty());
}

// ---- small objects ----

TEST(GridSmallObjects, ThePoolReusesABlockWhoseCapacityFitsAndRefusesAnOverflowingSize) {
  auto *pool = new iMallocPool;
  void *first = pool->Alloc(10);
  ASSERT_NE(first, nullptr);
  // The pool adds 256 bytes of slack: 10 + 256 = 266. That is why the request for 200 fits the
  // freed block and gets the same address, while GetSize still reports the 200 asked for. A
  // request for 300 no longer fits.
  EXPECT_EQ(pool->CapacityOf(first), 266u);
  pool->Free(first);
  void *second = pool->Alloc(200);
  EXPECT_EQ(second, first);
  EXPECT_EQ(pool->GetSize(second), 200u);
  pool->Free(second);
  void *larger = pool->Alloc(300);
  ASSERT_NE(larger, nullptr);
  EXPECT_GE(pool->CapacityOf(larger), 300u) << "a block too small is grown before it is handed out";
  // Only 16 below the largest size, so adding the slack would wrap round to a small number. The
  // request must be refused instead of returning a tiny block.
  EXPECT_EQ(pool->Alloc(~SIZE_T{0} - 16), nullptr);
  EXPECT_EQ(pool->EntryCount(), 32u);
  pool->Release();
}

TEST(GridSmallObjects, AStripHigherThanWideIsSplitIntoSquareFramesStackedVertically) {
  CBusyBar bar;
  HBITMAP strip = CreateBitmap(16, 160, 1, 32, nullptr);
  bar.SetBitmap(strip, false, 0);
  // The side of a frame is the strip's width: 160 / 16 = 10 frames of 16 by 16.
  EXPECT_EQ(bar.FrameCount(), 10);
  EXPECT_EQ(bar.FrameSize().cx, 16);
  EXPECT_EQ(bar.FrameSize().cy, 16);
  EXPECT_TRUE(bar.Flags() & CBusyBar::kVertical);
}

TEST(GridSmallObjects, AFourthClickInTimeStartsANewSequence) {
  CClickCounter counter;
  // A quarter of the double click time between clicks keeps each one clearly in time, so the
  // fourth returns to 1 because of the count and not because of a delay.
  const DWORD t = 5000, step = counter.doubleClickTime / 4;
  EXPECT_EQ(counter.Click(10, 10, t), 1);
  EXPECT_EQ(counter.Click(10, 10, t + step), 2);
  // One pixel to the right of the others: a small shift of the mouse does not break the sequence.
  EXPECT_EQ(counter.Click(11, 10, t + 2 * step), 3);
  EXPECT_EQ(counter.Click(10, 10, t + 3 * step), 1);
  // The click before it left the count at 1, so one in time would give 2 here. Getting 1 shows
  // that the pause ended the sequence.
  EXPECT_EQ(counter.Click(10, 10, t + 3 * step + counter.doubleClickTime * 2), 1) << "a late click starts anew";
}

// Global because a window procedure has no parameter for such a value. It holds the button's
// original procedure while WantsTabs is in its place.
WNDPROC g_staticProcedure = nullptr;

// A control that asks for the Tab key.
LRESULT CALLBACK WantsTabs(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The answer by which a control tells a dialog that it handles Tab itself. Messages other than
  // this one go on to the button's own procedure.
  if (message == WM_GETDLGCODE) return DLGC_WANTTAB;
  return CallWindowProcW(g_staticProcedure, window, message, wParam, lParam);
}

TEST_F(EditViewWindow, TabMovesToTheNextStopUnlessTheFocusWantsTabs) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
  HWND first = CreateWindowExW(0, u"Button", u"A", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 90, 40, top, nullptr,
                               nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"Button", u"B", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 0, 90, 40, top,
                                nullptr, nullptr, nullptr);
  // The message names no window, so HandleTabKey has to go by the focus.
  MSG tab{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  SetFocus(second);
  EXPECT_EQ(HandleTabKey(&tab), 1);
  EXPECT_EQ(GetFocus(), first) << "after the last stop comes the first";
  g_staticProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WantsTabs)));
  // With 0 the key counts as unhandled, so the caller passes it on to the control, and the focus
  // must not have moved.
  EXPECT_EQ(HandleTabKey(&tab), 0);
  EXPECT_EQ(GetFocus(), first);
  // The original procedure goes back before the window is destroyed, so the button handles its own
  // last messages. Destroying the top window takes both buttons with it.
  SetWindowLongPtrW(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_staticProcedure));
  DestroyWindow(top);
}

}  // namespace gridtest
