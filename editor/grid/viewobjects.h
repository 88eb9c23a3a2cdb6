// Grid helper (small objects): compare document, record pool, drag data, busy bar, clicks.
// Small objects of the segment grid and the editor window: the document wrapper that adds
// the two compare styles while a row is drawn, the allocator that recycles record blocks,
// the plain-text data object of drags, the owner of a list's item records, the animated
// busy bar, Tab-key focus movement and the click counter.
#pragma once
#include <vector>
#include <win32/dataobject.h>
#include <win32/gdi.h>
#include <win32/user.h>
#include <interfaces/editdocument.h>
#include <interfaces/editgrid.h>
#include "objects/unk.h"
#include "windows/wnd.h"

// A document seen while a row is drawn with the correction compare: style 0 is the removed
// text (grey, struck out), style 1 the added text (light green background), style n the
// wrapped document's style n - 2; everything else goes to the wrapped document.
class iHighlightDocument final : public bUnk, public IEditDocument {
 public:
  explicit iHighlightDocument(IEditDocument *wrapped);
  ~iHighlightDocument() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Lock() override { return document->Lock(); }
  HRESULT Unlock() override { return document->Unlock(); }
  HRESULT GetSegmentCount(UINT *rows) override { return document->GetSegmentCount(rows); }
  HRESULT GetSourceText(UINT row, IMalloc *allocator, WCHAR **text, int *length) override {
    return document->GetSourceText(row, allocator, text, length);
  }
  HRESULT GetTargetText(UINT row, IMalloc *allocator, WCHAR **text, int *length) override {
    return document->GetTargetText(row, allocator, text, length);
  }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    return document->GetSegmentFull(row, allocator, segment);
  }
  HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) override { return document->SetSegmentFull(row, segment); }
  HRESULT GetSegmentInfo(UINT row, IMalloc *allocator, SEGMENT_INFO *info) override {
    return document->GetSegmentInfo(row, allocator, info);
  }
  HRESULT SetSegmentInfo(UINT row, SEGMENT_INFO *info) override { return document->SetSegmentInfo(row, info); }
  HRESULT EnumStyles(UINT number, SEGMENT_STYLE *style) override;
  HRESULT GetSourceTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                           ULONG *length) override {
    return document->GetSourceTagInfo(row, position, ignored, allocator, text, length);
  }
  HRESULT GetTargetTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                           ULONG *length) override {
    return document->GetTargetTagInfo(row, position, ignored, allocator, text, length);
  }
  HRESULT FindSegment(const WCHAR *fileName, UINT indexInFile, UINT *row) override {
    return document->FindSegment(fileName, indexInFile, row);
  }
  HRESULT GetSegmentInterface(UINT row, int *indexInFile, REFIID riid, void **ppv) override {
    return document->GetSegmentInterface(row, indexInFile, riid, ppv);
  }
  HRESULT SetFilter(IUnknown *filter) override { return document->SetFilter(filter); }

 private:
  IEditDocument *document;
};

// An IMalloc that keeps its blocks: a freed block waits in its entry for the next
// allocation that fits its capacity. A block grows to the asked size + 256 bytes.
class iMallocPool final : public bUnk, public IMalloc {
 public:
  iMallocPool();
  ~iMallocPool() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Null (nothing changed) when the size with the block's spare room does not fit a size_t
  // or memory runs out.
  void *Alloc(SIZE_T size) override;
  void *Realloc(void *block, SIZE_T size) override;
  void Free(void *block) override;
  SIZE_T GetSize(void *block) override;
  int DidAlloc(void *block) override;
  void HeapMinimize() override;

  // Every entry free again, the blocks kept (the end of a drawn or measured row).
  void MarkAllFree();
  // For the tests: the entries and one's capacity.
  size_t EntryCount() const { return entries.size(); }
  SIZE_T CapacityOf(const void *block) const;

 private:
  struct ENTRY {
    SIZE_T capacity;
    SIZE_T size;  // 0: free
    void *block;
  };
  ENTRY *Find(const void *block);
  // The entry's block made at least `size` bytes; false (the entry unchanged) on failure.
  static bool Fit(ENTRY &entry, SIZE_T size);
  std::vector<ENTRY> entries;
};

// A data object holding one plain text, offered as CF_TEXT and CF_UNICODETEXT in global
// memory.
class iTextDataObject final : public bUnk, public IDataObject {
 public:
  // length -1: up to the closing zero.
  iTextDataObject(const WCHAR *text, int length);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override;
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

 private:
  std::vector<WCHAR> text;
  UINT length = 0;
};

// The owner of the findings list's item records (blocks of the C run-time heap).
class iItemDataOwner final : public bUnk, public IItemDataOwner {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT CanOwn(DWORD flag) override { return flag ? S_OK : E_FAIL; }
  HRESULT FreeItem(void *item) override;
  HRESULT Compare(void *a, void *b) override { return a && b ? E_FAIL : E_POINTER; }
};

// The editor window's busy bar: a strip bitmap of equal frames, frame 0 the idle picture,
// frames 1 .. n - 1 shown in turn every 100 ms while animating.
class CBusyBar final : public bWnd {
 public:
  enum : DWORD { kNotOwned = 0x1, kAnimating = 0x2, kVertical = 0x4 };
  CBusyBar();
  ~CBusyBar() override;
  const MessageMap *GetMessageMap() override { return &map_; }

  HWND Create(HWND parent, const RECT &rect);
  // frameCount 0: as many square frames as the strip holds.
  void SetBitmap(HBITMAP bitmap, bool notOwned, int frameCount);
  void SetAnimation(bool on);

  SIZE FrameSize() const { return SIZE{frameWidth, frameHeight}; }
  int FrameCount() const { return frameCount; }
  int CurrentFrame() const { return frame; }
  DWORD Flags() const { return flags; }

  void OnGetMinMaxInfo(WPARAM *, LPARAM *lParam);
  void OnPaint(WPARAM *, LPARAM *);
  void OnEraseBackground(WPARAM *wParam, LPARAM *);
  void OnTimerTick(WPARAM *wParam, LPARAM *);
  void OnDestroy(WPARAM *, LPARAM *);

 private:
  int frameWidth = 20, frameHeight = 20;
  HBITMAP strip = nullptr;
  int frame = 0, frameCount = 0;
  COLORREF background[2];
  DWORD flags = 0;
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};

// Tab-key focus movement over the tab stops of the focus window's top-level window: the
// stop before (after) the focus, wrapping round; 1 when the focus moved.
int FocusPrevTabStop(HWND focus);
int FocusNextTabStop(HWND focus);
// A Tab key-down moves the focus (backwards with Shift) unless the focus window wants tabs
// or all keys; 1 when the key was used.
int HandleTabKey(const MSG *message);

// Counts the clicks of a sequence: 1, 2 and 3 within the double-click distance and
// 100 %, 120 % and 150 % of the double-click time from its start; a fourth begins anew.
class CClickCounter {
 public:
  enum : DWORD { kPending = 0x1, kDragging = 0x2, kCounted = 0x4 };
  CClickCounter();
  // The new state (1 to 3), 0 while disabled.
  int Click(int x, int y);
  // The same at tick count `now`.
  int Click(int x, int y, DWORD now);
  // A new sequence at (x, y) from tick count `now`: its three deadlines, no press pending.
  void Start(int x, int y, DWORD now);
  // With a press pending: 2 (and dragging from now on) once the point left the drag box
  // around the sequence's start point, 1 while dragging already, else 0.
  int DragStarted(int x, int y);
  void Disable(bool off) { disabled = off; }
  int State() const { return state; }

  DWORD flags = 0;
  int state = 0;
  UINT doubleClickTime;
  DWORD deadlines[3] = {};
  int distanceX, distanceY;
  POINT last{};
  bool disabled = false;
};
