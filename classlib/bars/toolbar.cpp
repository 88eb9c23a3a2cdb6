// The toolbar band: resource and button-list toolbars in one row, their tips, the band's
// background and size limits, and dragging a caption-less top-level window by the band.
#include "bars/toolbar.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <win32/gdi.h>
#include <win32/user.h>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "windows/winhelpers.h"

// Keeps a row of common-controls toolbars in one child window. Toolbars come either from resources
// by id or from one stored button list, and both ways end in Insert, which keeps the left group in
// front of the right one, and in Relayout, which settles the height, places the windows and
// refreshes the command states. Ids added before the window exists are only recorded, and Create
// builds them later. Commands go up to the parent, while tip requests are answered here from the
// pooled texts or the string table. DestroyToolbars empties the row but keeps the stored list, so
// that Create can build from it again.
MessageMap CToolBar::map_{};
MessageMapEntry CToolBar::entries_[6] = {
    MapEntry(WM_ERASEBKGND, &CToolBar::OnEraseBkgnd),
    MapEntry(WM_SIZE, &CToolBar::OnSize),
    MapEntry(WM_GETMINMAXINFO, &CToolBar::OnMinMaxInfo),
    MapEntry(WM_SETTINGCHANGE, &CToolBar::OnSettingChange),
    MapEntry(WM_NOTIFY, &bWnd::OnNotify),
    MapEntry(WM_LBUTTONDOWN, &CToolBar::OnLButtonDown),
};

namespace {
constexpr size_t kRecord = sizeof(TBBUTTON);
constexpr size_t kSpare = 128;

// The text of a caller's button: a pointer, or below 0x10000 an offset from the array's start.
const WCHAR *TextOf(const TBBUTTON &button, const void *array) {
  // No pointer is negative: -1 and the like name no text.
  if (button.iString <= 0) return nullptr;
  // Values below 0x10000 count bytes, not characters: 200 means the text starts 200 bytes after
  // the first record.
  const auto value = static_cast<uintptr_t>(button.iString);
  if (value < 0x10000) return reinterpret_cast<const WCHAR *>(static_cast<const BYTE *>(array) + value);
  return reinterpret_cast<const WCHAR *>(value);
}

}  // namespace

CToolBar::CToolBar(bMultiLangModule *texts) : interfaceTexts(texts) {
  LinkMessageMap(map_, entries_);
  edgeStyle = 1;
}

CToolBar::~CToolBar() {
  DestroyToolbars();
  stored.clear();
  storedCount = 0;
  if (storedBitmap) DeleteObject(storedBitmap);
  storedBitmap = nullptr;
}

const MessageMap *CToolBar::GetMessageMap() { return &map_; }

// ---- building ----

bool CToolBar::Create(HWND parent, UINT firstId) {
  // The band starts with no size; its parent is expected to size it, and WM_SIZE then runs the
  // layout. WS_EX_CONTROLPARENT matters beyond tabbing, because UpdateCmdUI does nothing for a
  // window without it.
  if (!bWnd::Create(WS_CHILD | WS_CLIPCHILDREN, parent, WS_EX_CONTROLPARENT, u"", 0, 0, 0, 0, 0, nullptr))
    return false;
  if (storedCount > 0) {
    // The flag stops CreateButtons from calling SetButtons, which would clear the very buffer the
    // pointer passed here reads from.
    flags |= kFromStoredList;
    CreateButtons(reinterpret_cast<const TBBUTTON *>(stored.data()), storedCount, storedBitmap, storedImages);
    flags &= ~DWORD(kFromStoredList);
    return true;
  }
  // A copy is needed because DestroyToolbars empties ids and resets count. The recorded ids are
  // then added again in their old order, those from index `left` on to the right group. If firstId
  // was recorded too, its second turn is dropped as a duplicate, so it stays at the left.
  const std::vector<UINT> recorded = ids;
  const int left = count;
  DestroyToolbars();
  AddToolbar(firstId, false);
  for (size_t i = 0; i < recorded.size(); ++i) AddToolbar(recorded[i], int(i) >= left);
  return true;
}

// Keeps the rule that the first `count` entries are the left group. With A and B left and C right,
// a new left toolbar D goes in at index 2, giving A, B, D, C and a count of 3. A null window
// records the id alone, for use before the band exists.
void CToolBar::Insert(HWND window, UINT id, bool rightAligned) {
  if (rightAligned) {
    if (window) windows.push_back(window);
    ids.push_back(id);
    return;
  }
  if (window) windows.insert(windows.begin() + count, window);
  ids.insert(ids.begin() + count, id);
  ++count;
}

int CToolBar::AddToolbar(UINT id, bool rightAligned) {
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return 0;
  if (!hwnd) {
    Insert(nullptr, id, rightAligned);
    return 1;
  }
  // Starts the height afresh: this resource's button height is taken in below, and Relayout raises
  // the value to what the toolbar windows really need.
  bandHeight = 1;
  HINSTANCE module = bWnd::Instance();
  QVTOOLBARRESOURCE resource{};
  if (!QvReadToolbarResourceW(module, MAKEINTRESOURCEW(id), &resource)) return 1;
  std::vector<TBBUTTON> buttons(resource.wItemCount);
  int image = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    TBBUTTON &button = buttons[i];
    const WORD command = resource.items[i];
    // Command 0 marks a separator and uses up no image, so the items 10, 0, 11 get the images 0
    // and 1 for their two commands.
    button.iBitmap = command ? image++ : 0;
    button.idCommand = command;
    button.fsState = 0;
    button.fsStyle = command ? BTNS_BUTTON : BTNS_SEP;
    // With no pooled texts this stores -1, which TipText reads as an index past the end, and so it
    // looks the text up by command id instead.
    button.dwData = DWORD_PTR(intptr_t(texts.size()) - 1);
    button.iString = 0;
  }
  HWND toolbar = CreateToolbarEx(hwnd, kToolbarStyle, id, int(resource.wItemCount), module, id, buttons.data(),
                                 int(buttons.size()), resource.wWidth, resource.wHeight, resource.wWidth,
                                 resource.wHeight, sizeof(TBBUTTON));
  if (!toolbar) return 1;
  bandHeight = std::max(bandHeight, UINT(resource.wHeight));
  Insert(toolbar, id, rightAligned);
  Relayout();
  return 1;
}

// Packs records and texts into one block that does not depend on the caller's memory. The old
// bitmap is deleted unless the same handle is passed again. A null or empty array leaves the list
// empty, though the new bitmap is still kept.
void CToolBar::SetButtons(const TBBUTTON *buttons, int n, HBITMAP bitmap, int imageCount) {
  stored.clear();
  storedCount = 0;
  if (storedBitmap && storedBitmap != bitmap) DeleteObject(storedBitmap);
  storedBitmap = bitmap;
  storedImages = imageCount;
  if (!buttons || n <= 0) return;
  size_t textBytes = 0;
  for (int i = 0; i < n; ++i) textBytes += (StrLenW(TextOf(buttons[i], buttons)) + 1) * sizeof(WCHAR);
  // The zero fill ends the texts, since only their characters are copied. With two 32-byte
  // records, the texts "Cut" and none, the first text starts at 64 and takes 8 bytes, the missing
  // one takes 2 at 72, and with the 128 spare bytes the block is 202 long.
  stored.assign(size_t(n) * kRecord + textBytes + kSpare, 0);
  size_t at = size_t(n) * kRecord;
  for (int i = 0; i < n; ++i) {
    TBBUTTON copy = buttons[i];
    const WCHAR *text = TextOf(buttons[i], buttons);
    const size_t length = StrLenW(text);
    if (text) std::memcpy(stored.data() + at, text, length * sizeof(WCHAR));
    // Texts are stored as byte offsets from the start of the block, the form TextOf resolves, so
    // they stay valid if the vector moves its memory. Zero stands for no text.
    copy.iString = text ? INT_PTR(at) : 0;
    at += (length + 1) * sizeof(WCHAR);
    std::memcpy(stored.data() + size_t(i) * kRecord, &copy, kRecord);
  }
  storedCount = n;
}

// Without a band window this only stores the list, and Create builds it later. With one, the
// toolbars in the band are replaced by a single toolbar. kBuilding keeps OnEraseBkgnd from
// painting in between.
int CToolBar::CreateButtons(const TBBUTTON *buttons, int n, HBITMAP bitmap, int imageCount) {
  flags |= kBuilding;
  if (!(flags & kFromStoredList)) {
    SetButtons(buttons, n, bitmap, imageCount);
    // From here on the stored copy is what is built.
    buttons = reinterpret_cast<const TBBUTTON *>(stored.data());
    n = storedCount;
  }
  if (hwnd) {
    // Must come before the texts are pooled: it clears both pool and index list, so the new
    // buttons' dwData count from 0.
    DestroyToolbars();
    std::vector<TBBUTTON> made(buttons && n > 0 ? size_t(n) : 0);
    for (size_t i = 0; i < made.size(); ++i) {
      made[i] = buttons[i];
      const WCHAR *text = TextOf(buttons[i], buttons);
      texts.push_back(pool.Add(text ? text : u""));
      // The button itself carries no text; dwData leads TipText to the pooled one.
      made[i].dwData = DWORD_PTR(texts.size() - 1);
      made[i].iString = 0;
    }
    BITMAP info{};
    // The bitmap's height serves as image width as well, so the images are taken to be square.
    const int height = bitmap && GetObjectW(bitmap, sizeof(info), &info) ? std::abs(info.bmHeight) : 0;
    // With a null instance, CreateToolbarEx takes the next argument as a bitmap handle rather than
    // a resource id.
    HWND toolbar = CreateToolbarEx(hwnd, kToolbarStyle, 0, imageCount, nullptr, reinterpret_cast<UINT_PTR>(bitmap),
                                   made.data(), int(made.size()), height, height, height, height, sizeof(TBBUTTON));
    if (toolbar) {
      bandHeight = std::max(bandHeight, UINT(height));
      Insert(toolbar, 0, false);
    }
    Relayout();
  }
  flags &= ~DWORD(kBuilding);
  return 1;
}

// The texts hold pointers into the pool, so they are dropped before the pool is cleared. The
// stored button list and its bitmap are left alone.
void CToolBar::DestroyToolbars() {
  for (HWND window : windows)
    if (window && IsWindow(window)) DestroyWindow(window);
  windows.clear();
  ids.clear();
  texts.clear();
  pool.Clear(false);
  count = 0;
}

// ---- layout ----

void CToolBar::Layout(int width) {
  // Left toolbars run from the left edge, right ones from the right edge inwards, so the first of
  // the right group ends up outermost. At width 500 with the default margins, left toolbars of 100
  // and 60 start at 1 and 101, and a right one of 80 starts at 420. The 8 is vertical room around
  // the buttons.
  const RECT row{margins.left, margins.top, width - margins.right,
                 margins.top + int(bandHeight) + margins.bottom + 8};
  const int height = row.bottom - row.top;
  int left = row.left, right = row.right;
  UINT sum = 0;
  HDWP positions = BeginDeferWindowPos(int(windows.size()));
  for (size_t i = 0; i < windows.size(); ++i) {
    SIZE size{};
    SendMessageW(windows[i], TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    int x;
    if (int(i) < count) {
      x = left;
      left += size.cx;
    } else {
      right -= size.cx;
      x = right;
    }
    sum += UINT(std::max(0, int(size.cx)));
    if (positions)
      positions = DeferWindowPos(positions, windows[i], nullptr, x, row.top, size.cx, height, SWP_NOZORDER | SWP_NOACTIVATE);
    else
      SetWindowPos(windows[i], nullptr, x, row.top, size.cx, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (positions) EndDeferWindowPos(positions);
  // Becomes the band's minimum width in OnMinMaxInfo; the three toolbars of 100, 60 and 80 give
  // 244.
  totalWidth = sum + 4;
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CToolBar::Relayout() {
  for (HWND window : windows) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Takes off the 8 that Layout adds, so with no bottom margin a height of 24 makes windows of
    // 32 and comes back as 24. Without this the band would grow at each pass. The value is only
    // raised here, never lowered.
    bandHeight = UINT(std::max(int(bandHeight), int(rect.bottom - rect.top) - 8));
    // Toolbars are created hidden and first shown here, without taking the activation.
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNA);
  }
  if (hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Layout(client.right - client.left);
  }
  UpdateCmdUI(1);
}

void CToolBar::UpdateCmdUI(DWORD direction) {
  if (!hwnd || !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) return;
  HWND owner = GetParent(hwnd);
  // Bit 1 marks a walk in progress. The walk can lead to messages that call back in here, and such
  // a nested call returns at once.
  if (!owner || (uiFlags & 1)) return;
  uiFlags |= 1;
  UpdateCmdUIChildren(owner, hwnd, direction);
  uiFlags &= ~1u;
}

void CToolBar::OnSize(WPARAM *, LPARAM *lParam) { Layout(short(LOWORD(*lParam))); }

void CToolBar::OnMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info || !hwnd) return;
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // Each side adds the window's own frame, found by comparing window and client edges, to the
  // margin. The height is fixed by equal minimum and maximum: with a band height of 24, a 1-pixel
  // frame and the default margins it is 2 + 1 + 8 + 24 = 35. The width may grow without limit.
  const int left = origin.x - window.left + margins.left;
  const int top = origin.y - window.top + margins.top;
  const int right = window.right - (origin.x + client.right) + margins.right;
  const int bottom = window.bottom - (origin.y + client.bottom) + margins.bottom;
  info->ptMinTrackSize.y = info->ptMaxTrackSize.y = top + bottom + 8 + int(bandHeight);
  info->ptMinTrackSize.x = int(totalWidth) + left + right;
  info->ptMaxTrackSize.x = INT_MAX;
}

void CToolBar::OnSettingChange(WPARAM *wParam, LPARAM *lParam) {
  // Windows broadcasts this message to top-level windows only, so child toolbars learn of it by
  // being told.
  for (HWND window : windows) SendMessageW(window, WM_SETTINGCHANGE, *wParam, *lParam);
}

void CToolBar::OnEraseBkgnd(WPARAM *wParam, LPARAM *) {
  // Set before the early return, so Windows does not erase by itself even while the band is being
  // built.
  SetResult(1);
  HDC dc = reinterpret_cast<HDC>(*wParam);
  if ((flags & kBuilding) || !dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // A colour of 0 selects the gradient, so plain black cannot be had as a background. The gradient
  // spans the whole client area and the clip box only limits what is painted, so partial repaints
  // match.
  if (background) {
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    return;
  }
  RECT clip{};
  GetClipBox(dc, &clip);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillVerticalGradientRect(dc, &client, &clip, ShadeColor(face, 10), ShadeColor(face, -5));
}

// ---- commands, tips and the window drag ----

void CToolBar::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // The toolbars notify the band as their parent, so their commands are passed one level up and
  // the parent's answer is returned.
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (parent) SetResult(SendMessageW(parent, WM_COMMAND, *wParam, *lParam));
}

void CToolBar::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  // The edge code sees a message first; what it handles does not reach the message map.
  if (HandleNcMessage(hwnd, message, *wParam, *lParam, &result)) {
    SetResult(result);
    return;
  }
  bWnd::RouteMessage(message, wParam, lParam);
}

const WCHAR *CToolBar::TipText(LPARAM data, int command) {
  // The unsigned comparison covers negative values too: -1 becomes the largest number and falls
  // through to the string table.
  if (static_cast<uint64_t>(data) < texts.size()) return texts[size_t(data)];
  WCHAR buffer[256]{};
  // A command's tip is the string numbered 1000 above it. Command 57 looks up 1057, and if there
  // is no such string the tip reads "#1057".
  const UINT number = UINT(command + 1000);
  int length = 0;
  if (interfaceTexts)
    length = interfaceTexts->LoadString(number, buffer, 256);
  else
    length = LoadStringW(bWnd::Instance(), number, buffer, 256);
  buffer[255] = 0;
  // The buffer is local, so the text is pooled to outlive this call.
  if (length > 0) return pool.Add(buffer);
  // "#%i" with the text number.
  std::u16string missing = u"#";
  for (char c : std::to_string(int(number))) missing.push_back(char16_t(c));
  return pool.Add(missing.c_str());
}

// Reached through the map entry for bWnd::OnNotify, as the function is virtual. Notifications
// other than tip requests go back to the base class.
void CToolBar::OnNotify(WPARAM *wParam, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (!header || header->code != UINT(TBN_GETINFOTIPW)) {
    bWnd::OnNotify(wParam, lParam);
    return;
  }
  auto *tip = reinterpret_cast<NMTBGETINFOTIPW *>(header);
  const WCHAR *text = TipText(tip->lParam, tip->iItem);
  const int length = int(StrLenW(text));
  if (tip->pszText && tip->cchTextMax > 0) {
    // Leaves room for the closing zero: with a buffer of 10, a text of 12 is cut to 9 characters.
    // The result is still the full length.
    const int n = std::min(length, tip->cchTextMax - 1);
    std::memcpy(tip->pszText, text, size_t(n) * sizeof(WCHAR));
    tip->pszText[n] = 0;
  }
  SetResult(length);
}

void CToolBar::OnLButtonDown(WPARAM *, LPARAM *lParam) {
  HWND self = hwnd;
  HWND top = GetAncestor(self, GA_ROOT);
  // A window with a caption has its own handle for moving, so the drag is left to it.
  if (!top || top == self || (GetWindowLongPtrW(top, GWL_STYLE) & WS_CAPTION)) return;
  POINT from{short(LOWORD(*lParam)), short(HIWORD(*lParam))};
  // The press is kept in screen coordinates, because client coordinates shift as the band moves
  // along with its window.
  ClientToScreen(self, &from);
  RECT start{};
  GetWindowRect(top, &start);
  CMouseCapture capture;
  DWORD keys = 0;
  capture.Begin(self, nullptr, &keys);
  POINT at{};
  while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
    // The windows can be destroyed while the loop waits, so both are tested before they are
    // touched.
    if (!IsWindow(self) || !IsWindow(top)) break;
    POINT screen = at;
    ClientToScreen(self, &screen);
    // The position is worked out from the starting point, not from the last step, so errors do not
    // add up. A press at (100, 50) on a window at (10, 20), with the mouse now at (130, 45), puts
    // the window at (40, 15).
    SetWindowPos(top, nullptr, start.left + screen.x - from.x, start.top + screen.y - from.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(top);
  }
  capture.End();
}
