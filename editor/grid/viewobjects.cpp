// Grid helper (small objects): compare document, record pool, drag data, busy bar, clicks.
#include "grid/viewobjects.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <win32/nls.h>
#include <win32/win32.h>
#include "grid/clipdata.h"
#include "objects/segstyle.h"
#include "windows/pageframe.h"
#include "windows/winhelpers.h"

// ---- iHighlightDocument ----

iHighlightDocument::iHighlightDocument(IEditDocument *wrapped) : document(wrapped) { document->AddRef(); }

// Gives back the reference the constructor took. The constructor calls through the pointer
// unchecked, so the wrapped document must not be null.
iHighlightDocument::~iHighlightDocument() { document->Release(); }

HRESULT iHighlightDocument::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The out pointer is already null when an unknown interface is refused. Both accepted ids yield
  // the same pointer, as COM asks of IUnknown, and the reference added below belongs to the
  // caller.
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IEditDocument)) return E_NOINTERFACE;
  *ppv = static_cast<IEditDocument *>(this);
  AddRef();
  return S_OK;
}

HRESULT iHighlightDocument::EnumStyles(UINT number, SEGMENT_STYLE *style) {
  if (!style) return E_POINTER;
  // The two added styles push the document's own up by two: number 5 here asks the wrapped
  // document for its style 3. Its answer also decides where an enumeration ends.
  if (number >= 2) return document->EnumStyles(number - 2, style);
  // Only the fields named by the flags get a value below; clearing first keeps whatever the
  // caller's record held out of the others.
  std::memset(style, 0, sizeof *style);
  if (number == 0) {
    style->flags = STYLE_COLOR | STYLE_STRIKEOUT;
    style->color = 0xFF808080;
    style->font.lfStrikeOut = 1;
  } else {
    style->flags = STYLE_COLOR2;
    style->color2 = 0xFF80FF80;
  }
  return S_OK;
}

// ---- iMallocPool ----

namespace {
constexpr size_t kPoolGrowth = 32;
constexpr SIZE_T kBlockSpare = 256;
}  // namespace

iMallocPool::iMallocPool() { entries.resize(kPoolGrowth, ENTRY{0, 0, nullptr}); }

// Frees kept and handed-out blocks alike, so no pointer from the pool may be used after it is
// gone. Entries that never got a block hold null, which free accepts.
iMallocPool::~iMallocPool() {
  for (ENTRY &entry : entries) std::free(entry.block);
}

HRESULT iMallocPool::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IMalloc)) return E_NOINTERFACE;
  *ppv = static_cast<IMalloc *>(this);
  AddRef();
  return S_OK;
}

iMallocPool::ENTRY *iMallocPool::Find(const void *block) {
  // Entries without a block hold null, so a null argument would otherwise match the first of them.
  if (!block) return nullptr;
  for (ENTRY &entry : entries)
    if (entry.block == block) return &entry;
  return nullptr;
}

// The spare room saves later reallocations: asking for 100 bytes on an empty entry makes a
// capacity of 356, a later 300 fits as it is, and 400 reallocates to 656. A reallocation may move
// the block, so callers must take the pointer from the entry afterwards.
bool iMallocPool::Fit(ENTRY &entry, SIZE_T size) {
  if (entry.block && entry.capacity >= size) return true;
  // Without this test the addition below could wrap round and give a tiny block recorded as large
  // enough.
  if (size > std::numeric_limits<SIZE_T>::max() - kBlockSpare) return false;
  void *grown = std::realloc(entry.block, size + kBlockSpare);
  // A failed realloc leaves the old block valid, so the entry must keep pointing at it; that is
  // why the result goes into a separate variable first.
  if (!grown) return false;
  entry.block = grown;
  entry.capacity = size + kBlockSpare;
  return true;
}

// Takes the first entry of size 0 whatever its capacity, and lets Fit enlarge the block if it is
// too small. A reused block is not cleared and may hold old contents.
void *iMallocPool::Alloc(SIZE_T size) {
  ENTRY *free = nullptr;
  for (ENTRY &entry : entries)
    if (entry.size == 0) {
      free = &entry;
      break;
    }
  if (!free) {
    try {
      entries.resize(entries.size() + kPoolGrowth, ENTRY{0, 0, nullptr});
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    // The first of the new entries: with 32 in use the vector grows to 64 and this is index 32.
    // The pointer is taken after the resize because growing may move the entries; the blocks
    // themselves stay where they are.
    free = &entries[entries.size() - kPoolGrowth];
  }
  if (!Fit(*free, size)) return nullptr;
  free->size = size;
  return free->block;
}

void *iMallocPool::Realloc(void *block, SIZE_T size) {
  ENTRY *entry = Find(block);
  // Null and pointers the pool does not know are treated as a fresh allocation, and nothing is
  // copied from them.
  if (!entry) return Alloc(size);
  if (!Fit(*entry, size)) return nullptr;
  entry->size = size;
  return entry->block;
}

// Only marks the entry free and keeps block and capacity for Alloc. Null or a foreign pointer is
// ignored.
void iMallocPool::Free(void *block) {
  if (ENTRY *entry = Find(block)) entry->size = 0;
}

// The size last asked for, not the capacity: a request of 100 reports 100 although the block holds
// 356. A freed block reports 0.
SIZE_T iMallocPool::GetSize(void *block) {
  const ENTRY *entry = Find(block);
  return entry ? entry->size : 0;
}

// Also 1 for a block that was freed but is still kept in its entry.
int iMallocPool::DidAlloc(void *block) { return Find(block) ? 1 : 0; }

void iMallocPool::HeapMinimize() {
  for (ENTRY &entry : entries) {
    std::free(entry.block);
    entry = ENTRY{0, 0, nullptr};
  }
}

// Pointers handed out earlier must not be used after this, since the next Alloc may give the same
// blocks to someone else.
void iMallocPool::MarkAllFree() {
  for (ENTRY &entry : entries) entry.size = 0;
}

SIZE_T iMallocPool::CapacityOf(const void *block) const {
  for (const ENTRY &entry : entries)
    if (block && entry.block == block) return entry.capacity;
  return 0;
}

// ---- iTextDataObject ----

iTextDataObject::iTextDataObject(const WCHAR *given, int count) {
  if (given) {
    UINT n = 0;
    if (count < 0)
      while (given[n]) ++n;
    else
      n = static_cast<UINT>(count);
    text.assign(given, given + n);
    length = n;
  }
  // The closing zero is stored but not counted in length, so the buffer is a valid empty string
  // even when no text was given.
  text.push_back(0);
}

HRESULT iTextDataObject::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDataObject)) return E_NOINTERFACE;
  *ppv = static_cast<IDataObject *>(this);
  AddRef();
  return S_OK;
}

HRESULT iTextDataObject::GetData(FORMATETC *format, STGMEDIUM *medium) {
  if (!format || !medium) return E_POINTER;
  // tymed is a set of bits, so a caller may offer several media as long as global memory is among
  // them.
  if (!(format->tymed & TYMED_HGLOBAL) || (format->cfFormat != CF_TEXT && format->cfFormat != CF_UNICODETEXT))
    return DV_E_FORMATETC;
  const bool wide = format->cfFormat == CF_UNICODETEXT;
  // The narrow form is the code page's: a character outside it becomes the code page's
  // default character, never a cut-off code unit.
  int narrowBytes = 0;
  // An empty text skips the conversion, because WideCharToMultiByte treats a length of 0 as an
  // error. The narrow size is measured rather than assumed, as a character may take more than one
  // byte.
  if (!wide && length > 0) {
    if (length > static_cast<UINT>(std::numeric_limits<int>::max())) return E_OUTOFMEMORY;
    narrowBytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (narrowBytes <= 0) return E_FAIL;
  }
  // Both forms have room for a closing zero: two characters give 6 bytes wide, or 3 narrow when
  // each takes one byte. The wide copy brings its zero along; the narrow one relies on the block
  // being allocated zeroed.
  const SIZE_T bytes = wide ? (SIZE_T(length) + 1) * sizeof(WCHAR) : SIZE_T(narrowBytes) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return E_OUTOFMEMORY;
  void *data = GlobalLock(block);
  if (!data) {
    GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  if (wide) {
    std::memcpy(data, text.data(), bytes);
  } else if (narrowBytes > 0 && WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(length),
                                                    static_cast<char *>(data), narrowBytes, nullptr,
                                                    nullptr) != narrowBytes) {
    GlobalUnlock(block);
    GlobalFree(block);
    return E_FAIL;
  }
  GlobalUnlock(block);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  // With no release object the receiver owns the block and frees it, normally through
  // ReleaseStgMedium. Each call therefore makes a new block.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT iTextDataObject::QueryGetData(FORMATETC *format) {
  if (!format) return E_POINTER;
  if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  return format->cfFormat == CF_TEXT || format->cfFormat == CF_UNICODETEXT ? S_OK : E_INVALIDARG;
}

HRESULT iTextDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only reading is offered, in line with SetData being unimplemented. The formats listed below
  // must stay the same as those GetData and QueryGetData accept.
  if (direction != DATADIR_GET) return E_FAIL;
  auto *formats = new (std::nothrow) iClipFormatEnum(CF_TEXT);
  if (!formats) return E_OUTOFMEMORY;
  formats->Add(CF_UNICODETEXT);
  *out = formats;
  return S_OK;
}

// ---- iItemDataOwner ----

HRESULT iItemDataOwner::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IItemDataOwner)) return E_NOINTERFACE;
  *ppv = static_cast<IItemDataOwner *>(this);
  AddRef();
  return S_OK;
}

HRESULT iItemDataOwner::FreeItem(void *item) {
  // Item records must come from malloc or its relatives, as they are released with free; null is
  // harmless.
  std::free(item);
  return S_OK;
}

// ---- CBusyBar ----

namespace {
constexpr UINT_PTR kBusyTimer = 100;
}

MessageMap CBusyBar::map_{};
// The header declares this array with the same size, so handling another message means changing
// both.
MessageMapEntry CBusyBar::entries_[5] = {
    MapEntry(WM_GETMINMAXINFO, &CBusyBar::OnGetMinMaxInfo), MapEntry(WM_PAINT, &CBusyBar::OnPaint),
    MapEntry(WM_ERASEBKGND, &CBusyBar::OnEraseBackground),  MapEntry(WM_TIMER, &CBusyBar::OnTimerTick),
    MapEntry(WM_DESTROY, &CBusyBar::OnDestroy),
};

CBusyBar::CBusyBar() {
  LinkMessageMap(map_, entries_);
  background[0] = background[1] = GetSysColor(COLOR_BTNFACE);
}

CBusyBar::~CBusyBar() {
  // The window goes first, while this is still a CBusyBar: once the body ends, the virtual
  // GetMessageMap no longer reaches this class. It also ends painting before the strip is deleted.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  if (strip && !(flags & kNotOwned)) DeleteObject(strip);
}

HWND CBusyBar::Create(HWND parent, const RECT &rect) {
  if (!bWnd::Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, parent, 0, u"BusyBar", rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, 0, nullptr))
    return nullptr;
  return hwnd;
}

void CBusyBar::SetBitmap(HBITMAP bitmap, bool notOwned, int count) {
  if (strip && !(flags & kNotOwned)) DeleteObject(strip);
  strip = bitmap;
  frame = 0;
  // A running animation carries on with the new strip, while ownership and direction are set
  // afresh.
  flags = (flags & kAnimating) | (notOwned ? DWORD(kNotOwned) : DWORD(0));
  // Zero frames makes OnPaint draw no picture, which is the state kept when the bitmap is null or
  // cannot be measured.
  frameCount = 0;
  if (!bitmap) return;
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
  if (HDC screen = GetDC(nullptr)) {
    if (HDC memory = CreateCompatibleDC(screen)) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      // The strip's top left pixel becomes the background, so the area around the centred frame
      // matches the picture.
      background[0] = background[1] = GetPixel(memory, 0, 0);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
  }
  // The longer side is the direction of the frames. With count 0, a 20 by 100 strip gives 5 frames
  // of 20 by 20 one below the other; a 100 by 20 strip with count 4 gives frames 25 wide side by
  // side.
  if (info.bmHeight > info.bmWidth) {
    flags |= kVertical;
    frameWidth = info.bmWidth;
    frameCount = count > 0 ? count : info.bmHeight / info.bmWidth;
    frameHeight = frameCount > 0 ? info.bmHeight / frameCount : info.bmHeight;
  } else {
    frameHeight = info.bmHeight;
    frameCount = count > 0 ? count : info.bmWidth / info.bmHeight;
    frameWidth = frameCount > 0 ? info.bmWidth / frameCount : info.bmWidth;
  }
}

void CBusyBar::SetAnimation(bool on) {
  if (!hwnd || !strip) return;
  // The flag tells whether the timer runs, so repeated calls neither restart it nor reset the
  // frame.
  if (on && !(flags & kAnimating)) {
    flags |= kAnimating;
    frame = 1;
    SetTimer(hwnd, kBusyTimer, 100, nullptr);
  } else if (!on && (flags & kAnimating)) {
    flags &= ~DWORD(kAnimating);
    frame = 0;
    KillTimer(hwnd, kBusyTimer);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

void CBusyBar::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  info->ptMinTrackSize = POINT{frameWidth + 4, frameHeight};
  // Equal minimum and maximum keep the tracking size fixed at one frame plus 4 pixels of width.
  info->ptMaxTrackSize = info->ptMinTrackSize;
  SetResult(0);
}

void CBusyBar::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint must run even without a strip, because they validate the window;
  // otherwise WM_PAINT would keep coming.
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  if (strip && frameCount > 0) {
    RECT client{};
    GetClientRect(hwnd, &client);
    if (HDC memory = CreateCompatibleDC(dc)) {
      HGDIOBJ old = SelectObject(memory, strip);
      // The frame's offset runs along the strip's direction only: frame 3 of a horizontal strip
      // with 20-pixel frames starts at x 60, y 0.
      const int sx = (flags & kVertical) ? 0 : frameWidth * frame;
      const int sy = (flags & kVertical) ? frameHeight * frame : 0;
      BitBlt(dc, (client.right - frameWidth) / 2, (client.bottom - frameHeight) / 2, frameWidth, frameHeight, memory,
             sx, sy, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  EndPaint(hwnd, &paint);
  SetResult(0);
}

void CBusyBar::OnEraseBackground(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT clip{};
  if (dc && GetClipBox(dc, &clip) != ERROR) {
    if (background[0] == background[1]) {
      HBRUSH brush = CreateSolidBrush(background[0]);
      FillRect(dc, &clip, brush);
      DeleteObject(brush);
    } else {
      FillVerticalGradientRect(dc, &clip, &clip, background[0], background[1]);
    }
  }
  // A non-zero result tells Windows that the background has been erased.
  SetResult(1);
}

void CBusyBar::OnTimerTick(WPARAM *, LPARAM *) {
  // KillTimer does not remove a WM_TIMER already in the queue, so a late tick must not move the
  // idle picture.
  if (!(flags & kAnimating)) return;
  ++frame;
  // Frame 0 is left out of the round: five frames run 1, 2, 3, 4, 1. A strip of one frame stays at
  // 0.
  if (frame >= frameCount) frame = frameCount > 1 ? 1 : 0;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void CBusyBar::OnDestroy(WPARAM *, LPARAM *) { KillTimer(hwnd, kBusyTimer); }

// ---- Tab-key focus ----

namespace {
// The tab stops of a window tree around the focus window.
class CTabStopWalk final : public vWndWalk {
 public:
  explicit CTabStopWalk(HWND focus) : focus(focus) {}
  bool Visit(HWND window) override {
    // A disabled or hidden window is passed over together with its children.
    if (!IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // WS_TABSTOP has the same bit value as WS_MAXIMIZEBOX, so it means a tab stop only on a child
    // window.
    const bool childStop = (style & WS_CHILD) && (style & WS_TABSTOP);
    if (!childStop) return true;  // descend
    if (!first) first = window;
    // With stops A, B, C and the focus on B, before ends as A and after as C. If the focus is on
    // no stop, after stays null and before ends as the last stop.
    if (window == focus) {
      passedFocus = true;
    } else if (!passedFocus) {
      before = window;
    } else if (!after) {
      after = window;
    }
    last = window;
    return false;
  }
  bool Leave(HWND) override { return true; }

  HWND focus;
  HWND first = nullptr, last = nullptr, before = nullptr, after = nullptr;
  bool passedFocus = false;
};

HWND TopAncestor(HWND window) {
  HWND top = window;
  // The style is tested before each step because GetParent of a popup returns its owner, and the
  // climb must not leave the focus window's own top-level window.
  while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(top);
    if (!parent) break;
    top = parent;
  }
  return top;
}

int FocusTabStop(HWND focus, bool backwards) {
  if (!focus) return 0;
  CTabStopWalk walk(focus);
  WalkWindowTree(TopAncestor(focus), &walk);
  // Wraps at the ends: forwards from the last stop goes to the first, backwards from the first to
  // the last. A sole stop yields the focus itself and nothing moves.
  HWND target = backwards ? (walk.before ? walk.before : walk.last) : (walk.after ? walk.after : walk.first);
  if (!target || target == focus) return 0;
  SetFocus(target);
  return 1;
}
}  // namespace

int FocusPrevTabStop(HWND focus) { return FocusTabStop(focus, true); }

int FocusNextTabStop(HWND focus) { return FocusTabStop(focus, false); }

int HandleTabKey(const MSG *message) {
  if (!message || message->message != WM_KEYDOWN || message->wParam != VK_TAB) return 0;
  HWND focus = GetFocus();
  if (!focus) return 0;
  MSG copy = *message;
  // The focus window is asked with the key and the message itself, so its answer can depend on
  // this very key. The copy is needed because the message passed in is const.
  const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, copy.wParam, reinterpret_cast<LPARAM>(&copy));
  if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return 0;
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    FocusPrevTabStop(focus);
  else
    FocusNextTabStop(focus);
  // The key counts as used even when there was no other stop to move to.
  return 1;
}

// ---- CClickCounter ----

CClickCounter::CClickCounter()
    : doubleClickTime(GetDoubleClickTime()),
      distanceX(GetSystemMetrics(SM_CXDOUBLECLK)),
      distanceY(GetSystemMetrics(SM_CYDOUBLECLK)) {}

int CClickCounter::Click(int x, int y) { return Click(x, y, GetTickCount()); }

int CClickCounter::Click(int x, int y, DWORD now) {
  if (disabled) return 0;
  // The deadline of the click that would come next: the second, then the third.
  const bool inTime = (state == 1 || state == 2) && static_cast<LONG>(now - deadlines[state]) < 0;
  // Distance and time are both measured from the first click, as only Start sets the point and the
  // deadlines; clicks cannot creep away step by step.
  if (state != 0 && inTime && std::abs(x - last.x) <= distanceX && std::abs(y - last.y) <= distanceY) {
    ++state;
  } else {
    Start(x, y, now);
    state = 1;
  }
  flags |= kCounted;
  return state < 4 ? state : 0;
}

void CClickCounter::Start(int x, int y, DWORD now) {
  last = POINT{x, y};
  // With a double-click time of 500 and a start at 1000 the deadlines are 1500, 1600 and 1750.
  // Click reads the last two: the second click must come before 1600 and the third before 1750.
  deadlines[0] = now + static_cast<DWORD>(MulDiv(static_cast<int>(doubleClickTime), 100, 100));
  deadlines[1] = now + static_cast<DWORD>(MulDiv(static_cast<int>(doubleClickTime), 120, 100));
  deadlines[2] = now + static_cast<DWORD>(MulDiv(static_cast<int>(doubleClickTime), 150, 100));
  // Click may call Start, so a caller that wants DragStarted to work must set kPending after
  // counting the click.
  flags &= ~DWORD(kPending);
}

int CClickCounter::DragStarted(int x, int y) {
  if (!(flags & kPending)) return 0;
  if (flags & kDragging) return 1;
  // The drag box: SM_CXDRAG by SM_CYDRAG centred on the press point.
  const int halfX = GetSystemMetrics(SM_CXDRAG) / 2, halfY = GetSystemMetrics(SM_CYDRAG) / 2;
  // Leaving on one axis is enough. With a drag size of 4 the half is 2, so a move of 2 pixels is
  // still inside and 3 starts the drag.
  if (std::abs(x - last.x) <= halfX && std::abs(y - last.y) <= halfY) return 0;
  flags |= kDragging;
  return 2;
}
