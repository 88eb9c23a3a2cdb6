// Fuzz target: arbitrary bytes as a drag over the segment grid. A data object offers the
// editor's private format and the two text formats (each block as the bytes give it: any
// length, with or without the private marker, texts with or without a closing zero);
// DragEnter, DragOver and Drop (or DragLeave) follow at points the bytes choose on a grid
// over the segments of a small TTX file (tags marked as the TTX filter marks them), with
// or without a drag of the view under way (its record from the bytes). Whatever a drop
// did, undoing every item on the undo stack must bring each target back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "document/doclock.h"
#include "grid/clipdata.h"
#include "grid/dragdrop.h"
#include "grid/editview.h"
#include "grid/viewops.h"
#include "objects/factory.h"
#include "objects/undo.h"
#include "objects/unk.h"

namespace {

class CReader {
 public:
  // Keeps only a pointer, so the input must outlive the reader. Past the end Byte gives zeros, and
  // a short input still runs the whole sequence with every later choice at 0.
  CReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Returns fewer than n bytes when the input runs out, without padding, so a block's length
  // follows the input and not just the length byte.
  std::vector<BYTE> Bytes(size_t n) {
    std::vector<BYTE> out;
    while (n-- > 0 && at < size) out.push_back(data[at++]);
    return out;
  }

 private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

constexpr WCHAR kTag = 0x25C4;

// marks runs parallel to target, one entry for each UTF-16 unit. SetSegmentFull keeps it that way,
// and the final comparison looks at both.
struct ROW {
  std::u16string source, target;
  std::vector<DWORD> marks;
};

// The segments of a small TTX file: inline tags as hidden characters of the target.
std::vector<ROW> TtxRows() {
  auto tagged = [](std::u16string source, std::u16string target) {
    ROW row{std::move(source), std::move(target), {}};
    // Starts with a zero for each unit, then marks the tags. In the third row "Speichern " takes
    // units 0 to 9, so unit 10 is the first with 0x80000.
    row.marks.assign(row.target.size(), 0);
    for (size_t i = 0; i < row.target.size(); ++i)
      if (row.target[i] == kTag) row.marks[i] = 0x80000;
    return row;
  };
  return {
      tagged(u"Quick start", u"Schnellstart"),
      tagged(u"Click here to begin.", std::u16string(u"Klicken Sie ") + kTag + u"hier" + kTag + u", um zu beginnen."),
      tagged(u"Save your work.", std::u16string(u"Speichern ") + kTag + u"Sie" + kTag + u" Ihre " + kTag + u"Arbeit."),
      tagged(u"", u""),
  };
}

// Allocates with the caller's allocator, so the receiver can free the block with the same one. The
// extra unit holds the closing zero, which also gives an empty text a valid block; null means the
// allocation failed.
WCHAR *Copy(IMalloc *allocator, const std::u16string &text) {
  auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size() * sizeof(WCHAR));
  block[text.size()] = 0;
  return block;
}

// Always writes length + 1 entries and fills with 0 whatever the given marks don't cover. An empty
// vector therefore yields a block of zeros, as used for source marks and styles.
DWORD *Marks(IMalloc *allocator, const std::vector<DWORD> &marks, size_t length) {
  auto *block = static_cast<DWORD *>(allocator->Alloc((length + 1) * sizeof(DWORD)));
  if (!block) return nullptr;
  for (size_t i = 0; i <= length; ++i) block[i] = i < marks.size() ? marks[i] : 0;
  return block;
}

// An in-memory document whose state is just rows. Reading and writing whole segments is
// implemented; the separate text, info and tag calls answer E_NOTIMPL, so a drop can change a
// target only through SetSegmentFull.
class Document final : public bUnk, public IEditDocument {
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
  HRESULT GetSegmentCount(UINT *count) override { return *count = UINT(rows.size()), S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  // Hands out fresh copies, so the caller may edit the segment without touching rows until it
  // writes it back. A row past the end fails before anything is written to the segment.
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    if (row >= rows.size()) return E_FAIL;
    const ROW &r = rows[row];
    segment->sourceText = Copy(allocator, r.source);
    segment->sourceMarks = Marks(allocator, {}, r.source.size());
    segment->sourceLength = UINT(r.source.size());
    segment->targetText = Copy(allocator, r.target);
    segment->targetMarks = Marks(allocator, r.marks, r.target.size());
    segment->targetLength = UINT(r.target.size());
    segment->targetStyles = Marks(allocator, {}, r.target.size() + 1);
    return segment->sourceText && segment->targetText ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) override {
    if (row >= rows.size() || !segment) return E_FAIL;
    ROW &r = rows[row];
    // The length comes from the segment and not from a closing zero, so zeros inside a dropped
    // text are kept. The source is left as it was.
    r.target.assign(segment->targetText ? segment->targetText : u"", segment->targetLength);
    // Sized to the new target before the copy, so marks stays parallel to it, all zero, even when
    // the segment brings no marks.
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
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }

  std::vector<ROW> rows = TtxRows();
};

// The editor host: its undo stack and the events (heard and dropped).
class Host final : public bUnk, public IHostDepends, public IEditorBroadcast {
 public:
  Host() {
    undo = new iUndo;
    undo->SetTarget(static_cast<IEditorBroadcast *>(this));
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IEditorBroadcast)) {
      *ppv = static_cast<IEditorBroadcast *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Clears the result first, so a refused interface leaves null. The undo stack given out here is
  // the one the fuzz target later clears and unwinds, which is how edits made by the view can be
  // taken back from outside. The caller gets its own reference.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    IUnknown *face = nullptr;
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) face = static_cast<IEditorBroadcast *>(this);
    else if (IsEqualGuid(riid, IID_IUndo)) face = static_cast<IUndo *>(undo);
    if (!face) return E_NOINTERFACE;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  HRESULT Broadcast(IUnknown *, UINT, void *) override { return S_OK; }
  iUndo *undo;
};

// A data object with the blocks the bytes gave.
class Offered final : public bUnk, public IDataObject {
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
    // Each request gets its own movable block. With pUnkForRelease null the receiver owns it and
    // frees it with ReleaseStgMedium, so the bytes in formats stay untouched for the next request.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
    if (!block) return E_OUTOFMEMORY;
    // An empty block is offered as such, and the copy is skipped because there is nothing to lock
    // or read.
    if (!bytes->empty()) {
      std::memcpy(GlobalLock(block), bytes->data(), bytes->size());
      GlobalUnlock(block);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *format) override { return Find(format) ? S_OK : DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  // Without an enumerator, the receiver has to ask for each format by its number.
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

  std::vector<std::pair<UINT, std::vector<BYTE>>> formats;

 private:
  // tymed is a bit mask, so a request that accepts several media matches if global memory is among
  // them. The first entry with the format number wins; aspect and index are not compared.
  const std::vector<BYTE> *Find(const FORMATETC *format) const {
    if (!format || !(format->tymed & TYMED_HGLOBAL)) return nullptr;
    for (const auto &f : formats)
      if (f.first == format->cfFormat) return &f.second;
    return nullptr;
  }
};

// Handles at most 200 messages, so a window that keeps posting to itself cannot hold up the run.
void Pump() {
  MSG message{};
  for (int i = 0; i < 200 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Everything that survives from one input to the next. The fuzz entry must therefore put back
// rows, undo stack, caret and drag record itself.
struct GRID {
  HWND parent = nullptr;
  iEditView *view = nullptr;
  Host *host = nullptr;
  Document *document = nullptr;
  CDocumentLock lock;  // the layout worker reads the rows under it
};

GRID &Grid() {
  // Built once, on the first input, and reached through a pointer that is never deleted, so no
  // destructor runs at exit while windows or the layout worker may still use it.
  static GRID &grid = *[] {
    auto *madePointer = new GRID;
    GRID &made = *madePointer;
    made.lock.Open();
    std::string home = (std::filesystem::temp_directory_path() / "qvfuzz-drop-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so home holds the real folder name afterwards.
    // The variable is set before the view exists, so anything that reads it during creation finds
    // the fresh folder.
    if (!mkdtemp(home.data())) std::abort();
    setenv("QUORVIX_HOME", home.c_str(), 1);
    OleInitialize(nullptr);
    bWnd::RegisterWindowClass(GetModuleInstance());
    made.view = new iEditView;
    made.host = new Host;
    made.view->SetHost(static_cast<IHostDepends *>(made.host));
    made.parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(made.parent, SW_SHOWNOACTIVATE);
    RECT rect{0, 0, 400, 300};
    // Without a pane no input could test anything, so a failed setup stops the process instead of
    // passing quietly.
    if (made.view->CreatePane(made.parent, &rect) != S_OK) std::abort();
    ShowWindow(made.view->Window(), SW_SHOWNOACTIVATE);
    made.document = new Document;
    EDITEVENT_FILES files{static_cast<IEditDocument *>(made.document), 0, nullptr};
    // The document reaches the view as a files-loaded event, in both its stages and with the same
    // record. The messages this leaves are pumped before the first input uses the grid.
    made.view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    made.view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    Pump();
    return madePointer;
  }();
  return grid;
}

// A screen point in a row's cell (slot 1 source, 2 target, 3 extra column; row 4 lies past
// the rows).
POINTL PointOf(GRID &grid, CReader &in) {
  const int row = in.Byte() % 5, slot = 1 + in.Byte() % 3;
  const int dx = in.Byte(), dy = in.Byte();
  RECT cell{};
  // Row 4 borrows the rectangle of row 3, the last one, and is moved down below. If the cell has
  // no rectangle, the whole pane stands in.
  if (!grid.view->GetCellRect(nullptr, slot, row < 4 ? row : 3, &cell, false)) cell = RECT{0, 0, 400, 300};
  // The eight extra pixels let a point fall just beyond the cell: in a cell 100 wide, dx 105 lands
  // 5 pixels past the right edge. The lower limit of 1 keeps an empty or inverted rectangle from
  // causing a division by zero. For row 4 the point lies 60 to 315 pixels below the top of row 3.
  POINT p{cell.left + dx % std::max<LONG>(1, cell.right - cell.left + 8),
          cell.top + (row < 4 ? dy % std::max<LONG>(1, cell.bottom - cell.top) : 60 + dy)};
  // Drop targets receive screen coordinates, while the cell is measured in the view's window.
  ClientToScreen(grid.view->Window(), &p);
  return POINTL{p.x, p.y};
}

// Gives -39 to 39, so records also hold negative values and ones past the rows or text. Byte 200
// is -56 as a signed value and comes out as -16.
int32_t Small(CReader &in) { return static_cast<int32_t>(static_cast<int8_t>(in.Byte())) % 40; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GRID &grid = Grid();
  CReader in(data, size);
  // Bit 0 sets a drag of the view under way and bit 1 its move range; bits 2 and 3 offer the
  // private format and its marker; bits 4 and 5 offer the Unicode and 8-bit texts; bit 6 leaves
  // instead of dropping; bit 7 adds an undo and redo round.
  const uint8_t flags = in.Byte();
  grid.lock.Lock();
  // Every input starts from the same rows, so a crash can be repeated from its input alone. The
  // undo stack is cleared for the same reason: its items would belong to the previous rows.
  grid.document->rows = TtxRows();
  grid.lock.Unlock();
  grid.host->undo->Clear();
  Pump();
  // A copy, not a reference, as the drop changes the rows in place.
  const std::vector<ROW> before = grid.document->rows;
  TEXT_POSITION &caret = grid.view->SelectionObject()->Caret();
  caret.row = in.Byte() % 4;
  caret.column = TEXTPOS_TARGET;
  caret.anchor = caret.caret = 0;
  // A drag of the view under way: its record from the bytes.
  TEXT_POSITION &drag = grid.view->DragPosition();
  InitPosition(&drag);
  const bool running = flags & 1;
  if (running) {
    drag.row = Small(in);
    drag.column = in.Byte() % 3;
    drag.anchor = Small(in);
    drag.caret = Small(in);
    if (flags & 2) {
      drag.flags |= TEXTPOS_MOVERANGE;
      // Read in two statements because the order in which call arguments are evaluated is not
      // fixed; the same input must give the same range with every compiler. low may be greater
      // than high.
      const int32_t low = Small(in);
      const int32_t high = Small(in);
      SetMoveRange(&drag, low, high);
    }
  }
  grid.view->SetDragRunning(running);
  auto *offered = new Offered;
  if (flags & 4) {
    std::vector<BYTE> bytes;
    // With the marker the block gets past a check of its first 16 bytes and the random rest is
    // read as payload; without it, the block starts with arbitrary bytes.
    if (flags & 8) bytes.assign(kDragPayloadMarker, kDragPayloadMarker + 16);
    const std::vector<BYTE> rest = in.Bytes(in.Byte() % 96);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    offered->formats.push_back({RegisterFormat(), bytes});
  }
  if (flags & 16) offered->formats.push_back({CF_UNICODETEXT, in.Bytes(in.Byte() % 48)});
  if (flags & 32) offered->formats.push_back({CF_TEXT, in.Bytes(in.Byte() % 24)});
  const DWORD keys = in.Byte() & (MK_CONTROL | MK_SHIFT | MK_LBUTTON);
  const DWORD allowed = in.Byte() & 7;
  DWORD effect = allowed;
  const POINTL enter = PointOf(grid, in);
  if (grid.view->DragEnter(offered, keys, enter, &effect) == S_OK) {
    // The effect is both input and output: each call overwrites it, so the allowed set is put back
    // before the next one.
    effect = allowed;
    grid.view->DragOver(keys, PointOf(grid, in), &effect);
    // Either a leave or a drop ends the drag, never both, and neither comes unless DragEnter
    // succeeded.
    if (flags & 64) {
      grid.view->DragLeave();
    } else {
      effect = allowed;
      grid.view->Drop(offered, keys, PointOf(grid, in), &effect);
    }
  }
  offered->Release();
  grid.view->SetDragRunning(false);
  InitPosition(&drag);
  // Redone once when asked, then everything undone: the targets are back.
  if ((flags & 128) && grid.host->undo->CanUndo() == S_OK) {
    grid.host->undo->Undo();
    grid.host->undo->Redo();
  }
  // The limit keeps a stack that never reports itself empty from looping forever. An item that
  // says it can be undone and then fails is an error in itself.
  for (int i = 0; i < 8 && grid.host->undo->CanUndo() == S_OK; ++i)
    if (grid.host->undo->Undo() != S_OK) std::abort();
  // Marks are compared along with the text, since a tag character that came back without its mark
  // would look right but no longer be a tag.
  for (size_t r = 0; r < before.size(); ++r)
    if (grid.document->rows[r].target != before[r].target || grid.document->rows[r].marks != before[r].marks)
      std::abort();
  return 0;
}
