// The segment grid's drag and drop: where a drop may land, the effect of the keys, what a
// drop of text or of a tag's record does to the document, undoing and redoing a move, and
// a drag from the source column into a target with the mouse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "grid/clipdata.h"
#include "grid/dragdrop.h"
#include "grid/editview.h"
#include "grid/viewops.h"
#include "gridfakes.h"
#include "objects/factory.h"
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>

namespace griddroptest {

using gridfakes::FakeHost;

// The character alone doesn't make a tag; the 0x80000 bit in the marks does. Shown goes by the
// marks for that reason.
constexpr WCHAR kTag = 0x25C4;

struct DROP_ROW {
  std::u16string source, target;
  // Each position must lie inside the target, since it is used directly as an index into marks of
  // the target's length.
  std::vector<UINT> tags;  // target positions of tag characters
};

// Rows of plain texts whose targets may hold tag characters; writes keep the attributes.
class DropDocument final : public bUnk, public IEditDocument {
 public:
  explicit DropDocument(std::vector<DROP_ROW> given) {
    for (const DROP_ROW &row : given) {
      // One mark for each character of the target: 0 for plain text, 0x80000 for a tag.
      std::vector<DWORD> marks(row.target.size(), 0);
      for (UINT tag : row.tags) marks[tag] = 0x80000;
      rows.push_back({row.source, row.target, marks});
    }
  }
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
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row >= rows.size()) return E_FAIL;
    const STORED &r = rows[row];
    segment->sourceText = gridfakes::CopyText(allocator, r.source);
    segment->sourceMarks = gridfakes::CopyMarks(allocator, {}, r.source.size());
    segment->sourceLength = UINT(r.source.size());
    segment->targetText = gridfakes::CopyText(allocator, r.target);
    segment->targetMarks = gridfakes::CopyMarks(allocator, r.marks, r.target.size());
    segment->targetLength = UINT(r.target.size());
    // Tags take their places from the style numbers (all 0 here).
    segment->targetStyles = gridfakes::CopyMarks(allocator, {}, r.target.size() + 1);
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
  }
  // Just the target's text and marks are written back; the source and the style numbers in the
  // record are ignored.
  HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) override {
    if (row >= rows.size() || !segment) return E_FAIL;
    STORED &r = rows[row];
    // A null text counts as empty, and its length must then be 0, because the length given decides
    // how many characters are read.
    r.target.assign(segment->targetText ? segment->targetText : u"", segment->targetLength);
    // The marks are set to the new length and to 0 before the copy, so a write without marks
    // leaves a text without tags, and marks and text stay equally long.
    r.marks.assign(segment->targetLength, 0);
    if (segment->targetMarks) std::memcpy(r.marks.data(), segment->targetMarks, segment->targetLength * sizeof(DWORD));
    return S_OK;
  }
  HRESULT GetSegmentInfo(UINT, IMalloc *, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  // Without a file filter set, which is the case in all but the run filter's test, this reports
  // E_NOINTERFACE. With one, the row serves as the index in the file, and the caller gets a
  // reference of its own.
  HRESULT GetSegmentInterface(UINT row, int *indexInFile, REFIID riid, void **ppv) override {
    if (ppv) *ppv = nullptr;
    if (!ppv || !fileFilter || !IsEqualGuid(riid, IID_IImportFilter)) return E_NOINTERFACE;
    if (indexInFile) *indexInFile = int(row);
    fileFilter->AddRef();
    *ppv = fileFilter;
    return S_OK;
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

  // The test that sets this must clear it before releasing the filter, or the document would hand
  // out a dead pointer.
  IImportFilter *fileFilter = nullptr;  // not held; the segments' file filter when set
  std::u16string Target(UINT row) const { return rows[row].target; }
  // The target with each tag character shown as '#'.
  std::u16string Shown(UINT row) const {
    std::u16string out = rows[row].target;
    for (size_t i = 0; i < out.size(); ++i)
      if (rows[row].marks[i] & 0x80000) out[i] = u'#';
    return out;
  }

 private:
  // The marks are as long as the target. The constructor and SetSegmentFull both keep this, and
  // Shown relies on it when it indexes the marks by text position.
  struct STORED {
    std::u16string source, target;
    std::vector<DWORD> marks;
  };
  std::vector<STORED> rows;
};

// A file filter whose segments are empty: enough for the run filter's record of a row
// (the row is its index in the file).
class EmptyFileFilter final : public bUnk, public IImportFilter {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IImportFilter)) {
      *ppv = static_cast<IImportFilter *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CanOpen(const WCHAR *, LONG *) override { return E_NOTIMPL; }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return E_NOTIMPL; }
  HRESULT EndProcessing(IProgress *) override { return E_NOTIMPL; }
  HRESULT Open(const WCHAR *, IProgress *) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT GetLanguages(IUnknown *, LCID *, LCID *) override { return E_NOTIMPL; }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return E_NOTIMPL; }
  HRESULT SetLanguages(LCID, LCID) override { return E_NOTIMPL; }
  HRESULT GetSegmentCount(ULONG *) override { return E_NOTIMPL; }
  // Succeeds for every index with null texts and marks, so a record can be built for a row without
  // any memory to free.
  HRESULT GetSegment(ULONG, IMalloc *, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override {
    *source = *target = nullptr;
    *sourceMarks = *targetMarks = nullptr;
    return S_OK;
  }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *) override { return E_NOTIMPL; }
};

// The host of the run filter that holds one row back; everything else is the inner host's.
class RunFilterHost final : public bUnk, public IHostDepends, public IProcessFilter {
 public:
  explicit RunFilterHost(IHostDepends *inner) : inner(inner) {}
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
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    // The run filter is reached through this host query alone; QueryInterface on the object
    // doesn't offer it. The reference is added here, on behalf of the caller.
    if (IsEqualGuid(riid, IID_IProcessFilter)) {
      AddRef();
      *ppv = static_cast<IProcessFilter *>(this);
      return S_OK;
    }
    return inner->QueryHostInterface(riid, ppv);
  }
  HRESULT SkipSegment(SEGMENT_PROPERTIES *, SEGMENT_DATA *) override { return S_OK; }
  // 1 means the segment is held back and 0 that it may be changed. The index compared is the one
  // in the file, which DropDocument makes equal to the row.
  HRESULT SkipSegmentRecord(SEGMENT_DATA *data) override { return data && int(data->index) == heldRow ? 1 : 0; }
  HRESULT SetRunPlugins(IProcessSegments **, DWORD) override { return S_OK; }

  // The inner host must outlive this object, and the view has to be given another host before this
  // one is released.
  IHostDepends *inner;  // not held
  // The start value -1 matches no row of these documents, so nothing is held back until a test
  // names a row.
  int heldRow = -1;
};

// A data object offering the texts and the private bytes it is given, in global memory.
class OfferedData final : public bUnk, public IDataObject {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IDataObject)) {
      *ppv = static_cast<IDataObject *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override {
    const std::vector<BYTE> *bytes = Find(format);
    if (!bytes) return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
    if (!block) return E_OUTOFMEMORY;
    if (!bytes->empty()) std::memcpy(GlobalLock(block), bytes->data(), bytes->size());
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no object named for the release, the receiver owns the block and frees it through
    // ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *format) override { return Find(format) ? S_OK : DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

  // Unicode text with its closing zero, unless `closed` is false.
  void Wide(const std::u16string &text, bool closed = true) {
    // Without the closing zero the block holds just the characters: 4 bytes for "XY", against 6
    // with it.
    std::vector<BYTE> bytes((text.size() + (closed ? 1 : 0)) * sizeof(WCHAR), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(WCHAR));
    formats.push_back({CF_UNICODETEXT, bytes});
  }
  void Ansi(const std::string &text, bool closed = true) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    if (closed) bytes.push_back(0);
    formats.push_back({CF_TEXT, bytes});
  }
  void Private(const std::vector<BYTE> &bytes) { formats.push_back({RegisterFormat(), bytes}); }

 private:
  // A format matches by its number and by accepting global memory; aspect and index are not looked
  // at. If a format was added twice, the first one is found.
  const std::vector<BYTE> *Find(const FORMATETC *format) const {
    if (!format || !(format->tymed & TYMED_HGLOBAL)) return nullptr;
    for (const auto &f : formats)
      if (f.first == format->cfFormat) return &f.second;
    return nullptr;
  }
  std::vector<std::pair<UINT, std::vector<BYTE>>> formats;
};

std::vector<DROP_ROW> Rows() {
  // Positions the tests count on: "two" is [4, 7) in row 0's target of 13 characters, and the
  // targets of rows 1 and 2 are both 8 long.
  return {
      {u"alpha beta", u"one two three", {}},
      // Tags at 2 and 5: "ab#cd#ef".
      {u"src", std::u16string(u"ab") + kTag + u"cd" + kTag + u"ef", {2, 5}},
      {u"x", u"last row", {}},
  };
}

// The input goes to whatever lies under the real mouse pointer, so the pointer has to be moved to
// its place first.
void Button(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

void PumpMessages() {
  MSG message{};
  // The limit ends the loop even if a window keeps producing messages, as one does that is not
  // validated while painting.
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A shown grid of 400 x 300 over the rows above, with an editor host and its undo stack.
class GridDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
  // Several tests call TearDown and SetUp themselves between their cases, so the two must be
  // repeatable and must leave nothing of one case to the next.
  void SetUp() override {
    // Drag and drop needs OLE initialised on this thread. TearDown balances it with
    // OleUninitialize after the window, the view and the document are gone.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    view = new iEditView;
    host = new FakeHost(true);
    view->SetHost(static_cast<IHostDepends *>(host));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // The windows are really shown, without taking the activation, because the mouse tests send
    // real input that has to hit them.
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    RECT rect{0, 0, 400, 300};
    ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
    ShowWindow(view->Window(), SW_SHOWNOACTIVATE);
    view->Clicks().doubleClickTime = 3600000;
    document = new DropDocument(Rows());
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    PumpMessages();
  }
  void TearDown() override {
    // Some tests leave the drag marked as running, so the mark is cleared before the window goes.
    // The view then drops its host before the host is closed and released.
    view->SetDragRunning(false);
    DestroyWindow(view->Window());
    view->SetHost(nullptr);
    view->Release();
    DestroyWindow(parent);
    PumpMessages();
    host->Close();
    host->Release();
    document->Release();
    OleUninitialize();
  }
  // A reference into the view's selection: writing to it changes the view's own position directly.
  TEXT_POSITION &Caret() { return view->SelectionObject()->Caret(); }
  // Sets four fields and leaves the others, the flags among them, as they were.
  void SetCaret(int row, uint32_t column, int anchor, int caret) {
    TEXT_POSITION &c = Caret();
    c.row = row;
    c.column = column;
    c.anchor = anchor;
    c.caret = caret;
  }
  // Measures by letting the view place the system caret at position k and reading where it went,
  // in client coordinates. The view's position is put back afterwards, but the system caret itself
  // stays where it was moved.
  int CaretX(int row, uint32_t column, int k) {
    const TEXT_POSITION saved = Caret();
    SetCaret(row, column, k, k);
    view->ShowCaret(1, 1);
    POINT p{-1, -1};
    GetCaretPos(&p);
    Caret() = saved;
    return p.x;
  }
  // A screen point inside character k of a cell, in its first quarter.
  POINTL At(int row, uint32_t column, int k) {
    // Both edges of the character are measured, so k + 1 must still be a position of the text, on
    // the same line as k.
    const int x0 = CaretX(row, column, k), x1 = CaretX(row, column, k + 1);
    RECT cell{};
    view->GetCellRect(nullptr, int(column) + 1, row, &cell, true);
    // A quarter of the width, but at least one pixel, keeps the point nearer to k than to k + 1.
    // For a character 8 pixels wide it is 2 pixels in. The height of 6 lies in the cell's first
    // line.
    POINT p{x0 + std::max(1, (x1 - x0) / 4), cell.top + 6};
    ClientToScreen(view->Window(), &p);
    return POINTL{p.x, p.y};
  }
  // A screen point of the target cell below its text.
  POINTL BelowText(int row) {
    RECT cell{};
    view->GetCellRect(nullptr, 2, row, &cell, false);
    // Near the bottom left corner of the cell, which is below the text as long as the row is
    // higher than the target's lines.
    POINT p{cell.left + 6, cell.bottom - 4};
    ClientToScreen(view->Window(), &p);
    return POINTL{p.x, p.y};
  }
  // A drag of this view under way: its record as StartDrag keeps it.
  void DragOf(int row, uint32_t column, int anchor, int caret) {
    TEXT_POSITION &drag = view->DragPosition();
    InitPosition(&drag);
    drag.row = row;
    drag.column = column;
    drag.anchor = anchor;
    drag.caret = caret;
    view->SetDragRunning(true);
  }
  // A drag of the tag at `position` of row 1 (its record and move range as StartDrag makes them).
  TEXT_POSITION TagDrag(int position) {
    // A tag is a single character, so its dragged range is [position, position + 1).
    DragOf(1, TEXTPOS_TARGET, position, position + 1);
    TEXT_POSITION &drag = view->DragPosition();
    int32_t low = 0, high = 0;
    view->TagMoveRange(1, position, &low, &high);
    // The flag says that the move range in the record is valid. For the tag at 2 the range is 0 to
    // 5.
    drag.flags |= TEXTPOS_MOVERANGE;
    SetMoveRange(&drag, low, high);
    return drag;
  }
  static std::vector<BYTE> Payload(const TEXT_POSITION &record) {
    std::vector<BYTE> bytes(kDragPayloadSize);
    BuildDragPayload(record, bytes.data());
    return bytes;
  }
  DWORD Over(POINTL point, DWORD allowed, DWORD keys = 0) {
    // The effect goes in as what the source allows and comes back as what the view chose.
    DWORD effect = allowed;
    EXPECT_EQ(view->DragOver(keys, point, &effect), S_OK);
    return effect;
  }
  DWORD DropAt(IDataObject *data, POINTL point, DWORD allowed, DWORD keys = 0) {
    DWORD effect = allowed;
    EXPECT_EQ(view->DragOver(keys, point, &effect), S_OK);
    // DragOver has overwritten the value with its own choice, so the allowed effects are set again
    // before the drop, as OLE does.
    effect = allowed;
    EXPECT_EQ(view->Drop(data, keys, point, &effect), S_OK);
    return effect;
  }

  iEditView *view = nullptr;
  FakeHost *host = nullptr;
  HWND parent = nullptr;
  DropDocument *document = nullptr;
};

TEST_F(GridDrop, TheDropPointFollowsTheMouseInTheTargetColumnOnly) {
  struct Case {
    const char *what;
    bool drag;  // a drag of row 0's target [4, 7) under way
    int row;
    uint32_t column;
    // The accepted case below the text expects 8, the length of "last row".
    int k;         // the character pointed at; -1: below the text
    bool accepted;
    int at;        // the drop point then
  } const cases[] = {
      {"a target character", false, 2, TEXTPOS_TARGET, 3, true, 3},
      {"below the target's text: its end", false, 2, TEXTPOS_TARGET, -1, true, 8},
      {"the source column", false, 0, TEXTPOS_SOURCE, 2, false, 0},
      {"the own dragged range", true, 0, TEXTPOS_TARGET, 5, false, 0},
      {"the own dragged range's end", true, 0, TEXTPOS_TARGET, 7, false, 0},
      {"after the own dragged range", true, 0, TEXTPOS_TARGET, 9, true, 9},
      {"another row during the own drag", true, 2, TEXTPOS_TARGET, 1, true, 1},
  };
  // Only copying is allowed here, so the result depends on the place alone. Position 7 is refused
  // like the inside of [4, 7), since text put back at its own end would not change anything.
  for (const Case &c : cases) {
    if (c.drag) DragOf(0, TEXTPOS_TARGET, 4, 7);
    SetCaret(0, TEXTPOS_TARGET, 0, 0);
    const POINTL point = c.k < 0 ? BelowText(c.row) : At(c.row, c.column, c.k);
    const DWORD effect = Over(point, DROPEFFECT_COPY);
    EXPECT_EQ(effect, c.accepted ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_NONE)) << c.what;
    if (c.accepted) {
      EXPECT_EQ(Caret().row, c.row) << c.what;
      EXPECT_EQ(Caret().column, TEXTPOS_TARGET) << c.what;
      EXPECT_EQ(Caret().anchor, c.at) << c.what;
      EXPECT_EQ(Caret().caret, c.at) << c.what;
    } else {
      // A refused point takes the column out of the drop position, so no insertion place is left
      // from an earlier point.
      EXPECT_EQ(Caret().column, TEXTPOS_NOCOLUMN) << c.what;
    }
    // The running mark and the record are both reset, or the next case would still have "two" as
    // its own dragged range.
    view->SetDragRunning(false);
    InitPosition(&view->DragPosition());
  }
}

TEST_F(GridDrop, CtrlCopiesAndShiftMovesByWhereTheDragStarted) {
  struct Case {
    const char *what;
    DWORD allowed, keys;
    bool own;
    DWORD effect;
  } const cases[] = {
      {"own drag: move", DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, true, DROPEFFECT_MOVE},
      {"own drag with Ctrl: copy", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL, true, DROPEFFECT_COPY},
      {"own drag with Shift: move", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_SHIFT, true, DROPEFFECT_MOVE},
      {"own drag of the source: copy", DROPEFFECT_COPY, 0, true, DROPEFFECT_COPY},
      {"another program: copy", DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, false, DROPEFFECT_COPY},
      {"another program with Shift: move", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_SHIFT, false, DROPEFFECT_MOVE},
      {"another program with Ctrl: copy", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL, false, DROPEFFECT_COPY},
      {"another program, move only", DROPEFFECT_MOVE, 0, false, DROPEFFECT_MOVE},
      {"a link only: nothing", DROPEFFECT_LINK, MK_CONTROL, false, DROPEFFECT_NONE},
  };
  for (const Case &c : cases) {
    // The choice depends on whether the drag is the view's own, not on its record, so none is set
    // up. Without a key an own drag moves where that is allowed and another program's copies; a
    // key's effect is taken if the source allows it.
    view->SetDragRunning(c.own);
    EXPECT_EQ(view->DropEffect(c.keys, c.allowed), c.effect) << c.what;
  }
}

TEST_F(GridDrop, DroppedTextLandsAsTheEffectAndTheFormatsSay) {
  struct Case {
    const char *what;
    // With an own drag, a move also removes "two" from row 0. The spaces on both sides stay, which
    // gives "one  three" with two of them.
    bool own;            // a drag of row 0's target [4, 7) ("two") under way
    // The two texts differ in case, so the row shows which format was taken: the Unicode text
    // where both are offered.
    bool wide, ansi;     // formats offered: "XY" (ANSI "xy")
    bool unmarked;       // private bytes without the marker offered as well
    DWORD allowed, keys;
    DWORD effect;
    std::u16string row0, row2;
  } const cases[] = {
      {"another program's text copied", false, true, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0,
       DROPEFFECT_COPY, u"one two three", u"laXYst row"},
      {"another program's text with Shift: moved", false, true, false, false, DROPEFFECT_COPY | DROPEFFECT_MOVE,
       MK_SHIFT, DROPEFFECT_MOVE, u"one two three", u"laXYst row"},
      {"the own text moved into another row", true, true, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0,
       DROPEFFECT_MOVE, u"one  three", u"laXYst row"},
      {"the own text with Ctrl: copied", true, true, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL,
       DROPEFFECT_COPY, u"one two three", u"laXYst row"},
      {"ANSI text only: copied", false, false, true, false, DROPEFFECT_COPY, 0, DROPEFFECT_COPY, u"one two three",
       u"laxyst row"},
      {"the own ANSI text cannot move", true, false, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0,
       DROPEFFECT_NONE, u"one two three", u"last row"},
      {"the own ANSI text with Ctrl: copied", true, false, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE,
       MK_CONTROL, DROPEFFECT_COPY, u"one two three", u"laxyst row"},
      {"private bytes without the marker: the text is taken", true, true, false, true, DROPEFFECT_COPY, 0,
       DROPEFFECT_COPY, u"one two three", u"laXYst row"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops change the document, so each case starts with a new one. The fixture has already been
    // set up once when the test begins, hence TearDown first.
    TearDown();
    SetUp();
    // This has to follow SetUp, which makes a new view with a new drag record.
    if (c.own) DragOf(0, TEXTPOS_TARGET, 4, 7);
    auto *data = new OfferedData;
    // The block has the full payload size, so it is the missing marker and not the length that
    // makes the view pass on to the text.
    if (c.unmarked) data->Private(std::vector<BYTE>(kDragPayloadSize, 0x11));
    if (c.wide) data->Wide(u"XY");
    if (c.ansi) data->Ansi("xy");
    // Position 2 splits "last row" into "la" and "st row". For another program's move the returned
    // effect is all the view contributes to the removal; the text is that program's to delete.
    EXPECT_EQ(DropAt(data, At(2, TEXTPOS_TARGET, 2), c.allowed, c.keys), c.effect);
    data->Release();
    EXPECT_EQ(document->Target(0), c.row0);
    EXPECT_EQ(document->Target(2), c.row2);
  }
}

TEST_F(GridDrop, ATextWithoutClosingZeroEndsWithItsBlock) {
  struct Case {
    const char *what;
    bool wide;
  } const cases[] = {{"Unicode", true}, {"ANSI", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The end must come from the size of the block here, as there is no zero to stop at. Anything
    // read beyond it would show between "XY" and "last row".
    auto *data = new OfferedData;
    if (c.wide)
      data->Wide(u"XY", false);
    else
      data->Ansi("XY", false);
    EXPECT_EQ(DropAt(data, At(2, TEXTPOS_TARGET, 0), DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY));
    data->Release();
    EXPECT_EQ(document->Target(2), u"XYlast row");
  }
}

TEST_F(GridDrop, ADroppedNarrowTextIsReadInTheCodePage) {
  struct Case {
    const char *what;
    // The first literal is split in two because a hex escape takes every hex digit that follows:
    // without the break the "e" would become part of \xDF.
    std::string bytes;  // code page 1252
    std::u16string row2;
  } const cases[] = {
      {"Latin-1 letters", "Gr\xF6\xDF" "e ", u"Gr\u00F6\u00DFe last row"},
      {"the euro at 0x80", "\x80 ", u"\u20AC last row"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto *data = new OfferedData;
    data->Ansi(c.bytes);
    EXPECT_EQ(DropAt(data, At(2, TEXTPOS_TARGET, 0), DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY));
    data->Release();
    EXPECT_EQ(document->Target(2), c.row2);
  }
}

TEST_F(GridDrop, ATagMovesOnlyBetweenItsNeighboursInItsRow) {
  // Neither start value is a possible limit, so the checks show that both were written.
  int32_t low = -1, high = -1;
  view->TagMoveRange(1, 2, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 5) << "up to the next tag";
  view->TagMoveRange(1, 5, &low, &high);
  EXPECT_EQ(low, 3) << "after the tag before it";
  EXPECT_EQ(high, 8) << "the text's end";
  struct Case {
    const char *what;
    int row, k;
    DWORD effect;
    // Drop points count in the text as it was before the move. Dropping the tag from 2 at 4 puts
    // it between "c" and "d": "ab#cd#ef" becomes "abc#d#ef".
    std::u16string after;  // row 1's target, tags as '#'
  } const cases[] = {
      {"before its neighbour", 1, 4, DROPEFFECT_MOVE, u"abc#d#ef"},
      {"at the start", 1, 0, DROPEFFECT_MOVE, u"#abcd#ef"},
      {"one past the range: its end", 1, 6, DROPEFFECT_MOVE, u"abcd##ef"},
      {"beyond the next tag", 1, 7, DROPEFFECT_NONE, u"ab#cd#ef"},
      {"another row", 2, 3, DROPEFFECT_NONE, u"ab#cd#ef"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const TEXT_POSITION record = TagDrag(2);
    TEXT_POSITION carried = record;
    auto *data = new OfferedData;
    data->Private(Payload(carried));
    const POINTL point = At(c.row, TEXTPOS_TARGET, c.k);
    DWORD effect = Over(point, DROPEFFECT_MOVE);
    // OLE calls Drop only if the last DragOver accepted the point, so a refused point is not
    // dropped on here either.
    if (effect != DROPEFFECT_NONE) {
      effect = DROPEFFECT_MOVE;
      EXPECT_EQ(view->Drop(data, 0, point, &effect), S_OK);
    }
    data->Release();
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(document->Shown(1), c.after);
  }
}

TEST_F(GridDrop, APrivateRecordIsTakenOnlyFromTheOwnDragAndOnlyWhenItFitsTheDocument) {
  struct Case {
    const char *what;
    bool own;
    int row, anchor, caret, low, high;
  } const cases[] = {
      {"from another program", false, 1, 2, 3, 0, 5},
      {"a row past the rows", true, 7, 2, 3, 0, 5},
      {"a tag past the text", true, 1, 20, 21, 0, 30},
      {"a move range past the text", true, 1, 2, 3, 0, 30},
      {"a move range after the tag", true, 1, 2, 3, 3, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // A valid drag of the tag at 2 is under way, and a drop at 4 would succeed with its own
    // record. What is refused below is therefore the record carried in the data.
    TagDrag(2);
    // Without the running mark and the view's record, the same payload counts as coming from
    // elsewhere, though its positions fit row 1.
    if (!c.own) {
      view->SetDragRunning(false);
      InitPosition(&view->DragPosition());
    }
    TEXT_POSITION record;
    InitPosition(&record);
    record.flags |= TEXTPOS_MOVERANGE;
    record.row = c.row;
    record.column = TEXTPOS_TARGET;
    record.anchor = c.anchor;
    record.caret = c.caret;
    // The last case gives a range of 3 to 5 for the tag at 2. Both limits lie inside the text, but
    // the tag doesn't lie in its own range.
    SetMoveRange(&record, c.low, c.high);
    auto *data = new OfferedData;
    data->Private(Payload(record));
    const POINTL point = At(1, TEXTPOS_TARGET, 4);
    DWORD effect = DROPEFFECT_MOVE;
    // Drop is called without a DragOver before it, so the refusal has to come from Drop itself. It
    // still returns S_OK; the effect of none carries the refusal.
    EXPECT_EQ(view->Drop(data, 0, point, &effect), S_OK);
    data->Release();
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(document->Shown(1), u"ab#cd#ef");
  }
}

TEST_F(GridDrop, ThePayloadCarriesNoPointersAndNeedsItsMarker) {
  TEXT_POSITION record;
  InitPosition(&record);
  record.flags |= TEXTPOS_FILTER | TEXTPOS_LANGUAGE;
  // The two pointers are mere numbers that nothing may follow; they are there to show up in the
  // bytes if the payload took them over.
  record.filter = reinterpret_cast<IImportFilter *>(uintptr_t(0x1234));
  record.parser = reinterpret_cast<IParseTable *>(uintptr_t(0x5678));
  record.language = 0x409;
  std::vector<BYTE> bytes = Payload(record);
  // The import filter at 48, the language fields from 64: zeros.
  for (size_t i = 48; i < 80; ++i)
    if (i < 56 || i >= 64) {
      // Bytes 48 to 55 and 64 to 79 are checked; 56 to 63 are left out.
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  TEXT_POSITION back{};
  ASSERT_TRUE(ReadDragPayload(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.filter, nullptr);
  EXPECT_EQ(back.parser, nullptr);
  // The flags must go along with the fields, or a reader would take the null pointers for a valid
  // filter and parser.
  EXPECT_EQ(back.flags & (TEXTPOS_FILTER | TEXTPOS_LANGUAGE), 0u);
  EXPECT_FALSE(ReadDragPayload(bytes.data(), bytes.size() - 1, &back)) << "a payload read only in part";
  // One flipped bit is enough to spoil the marker, while the size stays right.
  bytes[3] ^= 1;
  EXPECT_FALSE(ReadDragPayload(bytes.data(), bytes.size(), &back)) << "no marker";
}

TEST_F(GridDrop, UndoingAMoveWithinOneCellRestoresItAndRedoRepeatsIt) {
  struct Case {
    const char *what;
    int k;  // the drop point in "one two three", "two" = [4, 7) dragged
    // Dropping at 10 removes three characters before the drop point, so the insertion lands at 7
    // of the remaining "one  three": "one  th", "two", "ree". A drop at 1 lies before the range
    // and needs no such shift.
    std::u16string moved;
  } const cases[] = {
      {"dropped before the range", 1, u"otwone  three"},
      {"dropped after the range", 10, u"one  thtworee"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DragOf(0, TEXTPOS_TARGET, 4, 7);
    auto *data = new OfferedData;
    data->Wide(u"two");
    EXPECT_EQ(DropAt(data, At(0, TEXTPOS_TARGET, c.k), DROPEFFECT_COPY | DROPEFFECT_MOVE), DWORD(DROPEFFECT_MOVE));
    data->Release();
    view->SetDragRunning(false);
    EXPECT_EQ(document->Target(0), c.moved);
    // One step takes back both the removal and the insertion; undoing just one half would leave
    // "two" missing or doubled.
    ASSERT_EQ(host->undo->Undo(), S_OK);
    EXPECT_EQ(document->Target(0), u"one two three");
    ASSERT_EQ(host->undo->Redo(), S_OK);
    EXPECT_EQ(document->Target(0), c.moved);
    // The second undo shows that a redone move can be taken back like the first one.
    ASSERT_EQ(host->undo->Undo(), S_OK);
    EXPECT_EQ(document->Target(0), u"one two three");
  }
}

TEST_F(GridDrop, UndoingATagMoveBringsTheTagBack) {
  TagDrag(2);
  auto *data = new OfferedData;
  // The payload is made from the view's own record, move range included, as it must be for Drop to
  // accept it.
  data->Private(Payload(view->DragPosition()));
  EXPECT_EQ(DropAt(data, At(1, TEXTPOS_TARGET, 4), DROPEFFECT_MOVE), DWORD(DROPEFFECT_MOVE));
  data->Release();
  view->SetDragRunning(false);
  EXPECT_EQ(document->Shown(1), u"abc#d#ef");
  ASSERT_EQ(host->undo->Undo(), S_OK);
  EXPECT_EQ(document->Shown(1), u"ab#cd#ef");
  ASSERT_EQ(host->undo->Redo(), S_OK);
  EXPECT_EQ(document->Shown(1), u"abc#d#ef");
}

// The dragged text is plain: a range holding tags does not move (its tags would be lost);
// a copy puts the plain text and leaves the range and its tags where they are.
TEST_F(GridDrop, ARangeHoldingTagsIsNotMovedButMayBeCopied) {
  struct Case {
    const char *what;
    int row, k;  // the drop point; "b#c" = [1, 4) of row 1 dragged
    DWORD keys, effect;
    std::u16string row1, row2;
  } const cases[] = {
      {"moved within its cell", 1, 7, 0, DROPEFFECT_NONE, u"ab#cd#ef", u"last row"},
      {"moved to another row", 2, 2, 0, DROPEFFECT_NONE, u"ab#cd#ef", u"last row"},
      {"copied to another row", 2, 2, MK_CONTROL, DROPEFFECT_COPY, u"ab#cd#ef", u"labcst row"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DragOf(1, TEXTPOS_TARGET, 1, 4);
    auto *data = new OfferedData;
    // The text offered is "bc", without the tag between the letters, so a move done with it would
    // lose the tag.
    data->Wide(u"bc");
    // The cursor over the drop point already tells what the drop does.
    EXPECT_EQ(Over(At(c.row, TEXTPOS_TARGET, c.k), DROPEFFECT_COPY | DROPEFFECT_MOVE, c.keys), c.effect);
    EXPECT_EQ(DropAt(data, At(c.row, TEXTPOS_TARGET, c.k), DROPEFFECT_COPY | DROPEFFECT_MOVE, c.keys), c.effect);
    data->Release();
    view->SetDragRunning(false);
    EXPECT_EQ(document->Shown(1), c.row1);
    EXPECT_EQ(document->Shown(2), c.row2);
    // A refused move leaves no step on the undo stack, and the copy leaves exactly one.
    EXPECT_EQ(host->undo->Count(), c.effect == DROPEFFECT_NONE ? 0u : 1u);
  }
}

// The drag's own loop runs on this thread: the input after the press is queued first.
TEST_F(GridDrop, SourceTextDraggedWithTheMouseIntoATargetIsCopied) {
  SetCaret(0, TEXTPOS_SOURCE, 0, 5);  // "alpha" selected
  // Both points are worked out before the button goes down, because measuring them moves the
  // view's caret and with it the selection for a moment.
  const POINTL press = At(0, TEXTPOS_SOURCE, 2), drop = At(2, TEXTPOS_TARGET, 2);
  qvtest::ui::MoveTo(press.x, press.y);
  Button(true);
  // The press has to be handled by itself first: the view then holds it as pending, and a later
  // move can turn it into a drag.
  PumpMessages();
  ASSERT_TRUE(view->Clicks().flags & CClickCounter::kPending) << "a press inside the selection waits for a drag";
  qvtest::ui::MoveTo(drop.x, drop.y);
  Button(false);
  // Handling the queued move starts the drag, whose own loop then picks up the release that is
  // already waiting. With the release not queued, the loop would wait for input that nobody sends.
  PumpMessages();
  // "alpha" goes in at 2, between "la" and "st row".
  EXPECT_EQ(document->Target(2), u"laalphast row");
  EXPECT_EQ(document->Target(0), u"one two three");
  EXPECT_FALSE(view->DragRunning());
  EXPECT_FALSE(view->Clicks().flags & CClickCounter::kPending);
  EXPECT_NE(GetCapture(), view->Window());
  EXPECT_EQ(view->DragPosition().row, -1) << "the drag record is at rest again";
}

TEST_F(GridDrop, ATagDragEndingWithoutADropGivesThePositionBackAsAPlainSelection) {
  // The caret starts in another row, so the selection in row 1 checked at the end must come from
  // the press on the tag and the end of its drag.
  SetCaret(0, TEXTPOS_TARGET, 0, 0);
  const POINTL press = At(1, TEXTPOS_TARGET, 2), refused = At(1, TEXTPOS_SOURCE, 1);
  qvtest::ui::MoveTo(press.x, press.y);
  Button(true);
  PumpMessages();
  ASSERT_TRUE(view->Clicks().flags & CClickCounter::kPending) << "a press on a tag selects it and waits";
  // Released over the source column, which takes no drop.
  qvtest::ui::MoveTo(refused.x, refused.y);
  Button(false);
  PumpMessages();
  EXPECT_EQ(document->Shown(1), u"ab#cd#ef");
  EXPECT_EQ(Caret().row, 1);
  EXPECT_EQ(Caret().column, TEXTPOS_TARGET);
  // The selection is [2, 3), the tag itself, at the place where it was before the drag.
  EXPECT_EQ(Caret().anchor, 2);
  EXPECT_EQ(Caret().caret, 3);
  EXPECT_EQ(Caret().flags & TEXTPOS_MOVERANGE, 0u) << "the tag's move range stays with its drag";
  EXPECT_FALSE(view->DragRunning());
}

// A move writes to two rows, so it is refused as a whole when either is held back. Doing just the
// permitted half would double the text or lose it.
TEST_F(GridDrop, AMoveChangesNoSegmentTheRunHoldsBack) {
  struct Case {
    const char *what;
    int held;
  } const cases[] = {
      {"the row dropped into", 2},
      {"the row dragged from", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto *files = new EmptyFileFilter;
    // The filter gives the view an index in the file for each row, which the run filter needs to
    // recognise the held one.
    document->fileFilter = files;
    auto *filtered = new RunFilterHost(static_cast<IHostDepends *>(host));
    filtered->heldRow = c.held;
    // The view is moved to the filtering host after SetUp, so the files were loaded under the
    // plain one.
    view->SetHost(static_cast<IHostDepends *>(filtered));
    DragOf(0, TEXTPOS_TARGET, 4, 7);
    auto *data = new OfferedData;
    data->Wide(u"two");
    EXPECT_EQ(DropAt(data, At(2, TEXTPOS_TARGET, 2), DROPEFFECT_COPY | DROPEFFECT_MOVE), DWORD(DROPEFFECT_NONE));
    data->Release();
    EXPECT_EQ(document->Target(0), u"one two three");
    EXPECT_EQ(document->Target(2), u"last row");
    // The plain host comes back and the document's pointer is cleared before the two objects are
    // released. Neither the document nor the wrapper holds a reference, and the next TearDown
    // still uses the view and the document.
    view->SetHost(static_cast<IHostDepends *>(host));
    document->fileFilter = nullptr;
    filtered->Release();
    files->Release();
  }
}

}  // namespace griddroptest
