// The ribbon framework: the markup's tabs, groups and commands drawn in a child window across
// the top of the frame, their states asked of the application's command handlers, clicks and
// keys routed back to them.
#include "ribbon.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <win32/qvtest.h>
#include <win32/toolbar.h>

namespace qv::ribbon {
namespace {

constexpr const char16_t *kRibbonClass = u"UIRibbonWorkPane";
constexpr const char16_t *kMenuClass = u"UIRibbonApplicationMenu";
// InvalidateUICommand posts this message to coalesce many invalidations into one pass, and
// FlushPendingInvalidations sends it to run that pass at once. RibbonProc does the work in both
// cases.
constexpr UINT kRefreshMessage = WM_APP + 0x31;

// These values index State::colours, hsb and hsbSet as well as kDefaultColours and kColourKeys, so
// the order here and in those tables has to change together.
enum Colour { Background, Highlight, Ink };

// Without colours from the application: a light face, a light blue highlight, black text.
constexpr COLORREF kDefaultColours[3] = {RGB(240, 240, 240), RGB(204, 228, 247), RGB(0, 0, 0)};

// Blends each 8-bit channel separately with integer division, which rounds down. With the default
// background, Mix(240, 255, 45) gives (240 * 55 + 255 * 45) / 100 = 246 per channel, the body
// colour Paint uses; a percentage of 0 gives a and 100 gives b.
COLORREF Mix(COLORREF a, COLORREF b, int percentOfB) {
  auto channel = [&](int shift) {
    int x = (a >> shift) & 255, y = (b >> shift) & 255;
    return static_cast<COLORREF>((x * (100 - percentOfB) + y * percentOfB) / 100) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// ---- the frame's size, followed through its window procedure ----------------------------------

std::mutex gFramesLock;
// The state is held weakly, so a hook left on a frame does not keep a ribbon alive. An expired
// state still leaves a usable entry: FrameProc forwards to the original procedure and skips the
// resizing.
struct FrameHook {
  WNDPROC original = nullptr;
  std::weak_ptr<State> state;
};
// Guarded by gFramesLock. An entry must exist for as long as FrameProc can be called for that
// window, since it is the one place the original procedure is kept.
std::map<HWND, FrameHook> gFrames;  // frames whose procedure passes through FrameProc

// Stretches the ribbon across the frame's client area at the height State gives for the present
// view state. The resulting WM_SIZE makes RibbonProc lay out again, so callers need no Layout of
// their own for a changed width.
void FollowFrame(State &s) {
  if (!s.window || !s.frame) return;
  RECT client{};
  GetClientRect(s.frame, &client);
  SetWindowPos(s.window, nullptr, 0, 0, client.right - client.left, s.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Copies what it needs out of the map under the lock and does the rest without it. The original
// procedure may send further messages to the same frame, which come back here on the same thread,
// and a std::mutex must not be locked twice by one thread.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = nullptr;
  std::shared_ptr<State> state;
  {
    std::lock_guard<std::mutex> lock(gFramesLock);
    auto it = gFrames.find(window);
    if (it == gFrames.end()) return DefWindowProcW(window, message, wParam, lParam);
    original = it->second.original;
    state = it->second.state.lock();
    // WM_NCDESTROY is the last message a window gets, so the entry goes now; otherwise a later
    // window given the same handle value would find a stale procedure. The local copy still lets
    // this message reach the original.
    if (message == WM_NCDESTROY) gFrames.erase(it);
  }
  // The frame handles its own WM_SIZE first, then the ribbon is fitted to the client area that
  // results.
  LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
  if (message == WM_SIZE && state) FollowFrame(*state);
  return result;
}

void HookFrame(const std::shared_ptr<State> &s) {
  std::lock_guard<std::mutex> lock(gFramesLock);
  auto it = gFrames.find(s->frame);
  // An entry already here means FrameProc is still in the frame's chain, so just the state is
  // exchanged. Hooking again could record FrameProc itself as the original, and it would then call
  // itself without end.
  if (it != gFrames.end()) {
    it->second.state = s;
    return;
  }
  auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(s->frame, GWLP_WNDPROC));
  if (!original) return;
  // The entry goes in before the procedure is switched, because FrameProc without an entry falls
  // back to DefWindowProcW and would bypass the frame's own handling.
  gFrames[s->frame] = FrameHook{original, s};
  SetWindowLongPtrW(s->frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
}

void UnhookFrame(State &s) {
  std::lock_guard<std::mutex> lock(gFramesLock);
  auto it = gFrames.find(s.frame);
  if (it == gFrames.end()) return;
  // A ribbon loaded again on the same frame (a language change, a rebuilt menu) takes the hook
  // over before the old one is destroyed: the old one leaves it to the new one.
  if (std::shared_ptr<State> follower = it->second.state.lock(); follower && follower.get() != &s) return;
  // The original procedure may be put back only while FrameProc is the outermost one. If another
  // subclass sits on top, writing the original here would cut that subclass out of the chain.
  if (GetWindowLongPtrW(s.frame, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FrameProc)) {
    SetWindowLongPtrW(s.frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.original));
    gFrames.erase(it);
  } else {
    it->second.state.reset();  // someone subclassed after us: pass through from now on
  }
}

// ---- the Alt key, seen in the thread's messages --------------------------------------------------

thread_local std::vector<std::weak_ptr<State>> tRibbons;
// One message hook serves all ribbons of a thread, from the first WatchKeys to the
// StopWatchingKeys that empties the list. Both variables are per thread, so a ribbon has to be
// taken off on the thread that loaded it.
thread_local HHOOK tHook = nullptr;

void EnterKeys(State &s);

// Recognises Alt pressed and released alone: the press arms the ribbon, another key or a left or
// right click disarms it, and a release while still armed enters key mode. Just messages being
// removed from the queue count, as a peek that leaves a message there would show it here a second
// time.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE) {
    MSG *msg = reinterpret_cast<MSG *>(lParam);
    for (auto &weak : tRibbons) {
      auto s = weak.lock();
      if (!s || !s->window) continue;
      bool ours = msg->hwnd == s->frame || IsChild(s->frame, msg->hwnd);
      if (!ours) continue;
      if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_MENU) {
        // Bit 30 is set when the key was already down, so auto-repeat while Alt is held does not
        // arm again after Alt+F, for example, has disarmed it.
        if (!(msg->lParam & (1 << 30))) s->altArmed = true;
      } else if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN || msg->message == WM_LBUTTONDOWN ||
                 msg->message == WM_RBUTTONDOWN) {
        s->altArmed = false;
      } else if (msg->message == WM_SYSKEYUP && msg->wParam == VK_MENU && s->altArmed) {
        s->altArmed = false;
        if (s->keys == State::Keys::Off && !s->menu) {
          EnterKeys(*s);
          msg->message = WM_NULL;  // the frame's menu bar does not open as well
        }
      }
      // The first ribbon whose frame contains the message's window takes it; the ribbons after it
      // in the list are not consulted.
      break;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void WatchKeys(const std::shared_ptr<State> &s) {
  // States that ended are dropped here too, so the list does not grow when ribbons are loaded
  // repeatedly on one thread.
  tRibbons.erase(std::remove_if(tRibbons.begin(), tRibbons.end(), [](auto &w) { return w.expired(); }),
                 tRibbons.end());
  tRibbons.push_back(s);
  if (!tHook) tHook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
}

void StopWatchingKeys(State &s) {
  tRibbons.erase(std::remove_if(tRibbons.begin(), tRibbons.end(),
                                [&](auto &w) {
                                  auto locked = w.lock();
                                  return !locked || locked.get() == &s;
                                }),
                 tRibbons.end());
  // The hook procedure belongs to this module, so the hook must be gone before the module can be
  // unloaded.
  if (tRibbons.empty() && tHook) {
    UnhookWindowsHookEx(tHook);
    tHook = nullptr;
  }
}

// ---- command properties --------------------------------------------------------------------------

std::u16string ResourceText(HINSTANCE instance, uint32_t id) {
  if (!id) return {};
  const WCHAR *text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of
  // copying. That text is not null-terminated, so the string below is built from the returned
  // length.
  int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return {};
  return std::u16string(text, static_cast<size_t>(length));
}

// Asks the command's handler for a property; true with the new value when it gave one of the
// key's type.
bool Ask(CommandState &c, REFPROPERTYKEY key, const PROPVARIANT *current, PROPVARIANT &value) {
  // The value starts empty and is empty again after a refusal, so callers can run PropVariantClear
  // on it whatever the result. Exceptions from the handler count as a failed answer.
  PropVariantInit(&value);
  if (!c.handler) return false;
  HRESULT hr = E_FAIL;
  try {
    hr = c.handler->UpdateProperty(c.markup.id, key, current, &value);
  } catch (...) {
    hr = E_FAIL;
  }
  // A ribbon property key carries its variant type in pid. A handler that answers UI_PKEY_Label, a
  // VT_LPWSTR key, with a VT_BSTR is therefore refused, which lets callers read the matching union
  // member without checking vt again.
  if (FAILED(hr) || value.vt != static_cast<VARTYPE>(key.pid)) {
    PropVariantClear(&value);
    return false;
  }
  return true;
}

// Without a usable answer the text goes back to the markup's resource, so a label the handler gave
// earlier is replaced and not kept. A null string of the right type counts as no answer; an empty
// one is taken as it is.
void AskText(State &s, CommandState &c, REFPROPERTYKEY key, uint32_t resource, std::u16string &text) {
  PROPVARIANT current, value;
  PropVariantInit(&current);
  if (Ask(c, key, nullptr, value) && value.pwszVal) {
    text = value.pwszVal;
  } else {
    text = ResourceText(s.instance, resource);
  }
  PropVariantClear(&value);
}

// Hands the present flag to the handler as the current value and, unlike AskText, leaves it
// unchanged when there is no usable answer. A command without a handler keeps the flag it has.
void AskBool(CommandState &c, REFPROPERTYKEY key, bool &flag) {
  PROPVARIANT current, value;
  PropVariantInit(&current);
  current.vt = VT_BOOL;
  current.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  if (Ask(c, key, &current, value)) flag = value.boolVal != VARIANT_FALSE;
  PropVariantClear(&value);
}

// The command owns its bitmap: the old one is deleted before asking and the last one in Destroy.
// If the handler gives no image, the command is left without one and Image draws nothing for it.
void AskImage(CommandState &c) {
  if (c.image) DeleteObject(c.image);
  c.image = nullptr;
  c.imageAsked = true;
  PROPVARIANT value;
  if (!Ask(c, c.markup.large ? UI_PKEY_LargeImage : UI_PKEY_SmallImage, nullptr, value)) return;
  IUIImage *image = nullptr;
  if (value.punkVal && SUCCEEDED(value.punkVal->QueryInterface(IID_IUIImage, reinterpret_cast<void **>(&image))) &&
      image) {
    HBITMAP bitmap = nullptr;
    try {
      if (FAILED(image->GetBitmap(&bitmap))) bitmap = nullptr;
    } catch (...) {
      bitmap = nullptr;
    }
    c.image = bitmap;
    image->Release();
  }
  PropVariantClear(&value);
}

// Asks again what the flags name (all of it for ALLPROPERTIES).
void Refresh(State &s, CommandState &c, unsigned flags, const PROPERTYKEY *key) {
  // A property is asked for when everything is invalid, when its own key is named, or through its
  // group flag: STATE covers Enabled and VALUE covers a toggle's BooleanValue. The key is tested
  // before it is read, as callers pass null when no single property is meant.
  bool all = flags & UI_INVALIDATIONS_ALLPROPERTIES;
  if (all || (flags & UI_INVALIDATIONS_PROPERTY && key && *key == UI_PKEY_Label))
    AskText(s, c, UI_PKEY_Label, c.markup.label, c.label);
  if (all || (flags & UI_INVALIDATIONS_PROPERTY && key && *key == UI_PKEY_TooltipDescription))
    AskText(s, c, UI_PKEY_TooltipDescription, c.markup.tip, c.tip);
  // A command keeps one bitmap, in the size it is drawn at. Invalidating UI_PKEY_SmallImage on a
  // command marked large therefore asks for nothing.
  const PROPERTYKEY &imageKey = c.markup.large ? UI_PKEY_LargeImage : UI_PKEY_SmallImage;
  if (c.type != UI_COMMANDTYPE_RECENTITEMS && (all || (flags & UI_INVALIDATIONS_PROPERTY && key && *key == imageKey)))
    AskImage(c);
  if (all || flags & UI_INVALIDATIONS_STATE || (flags & UI_INVALIDATIONS_PROPERTY && key && *key == UI_PKEY_Enabled))
    AskBool(c, UI_PKEY_Enabled, c.enabled);
  if (c.markup.toggle &&
      (all || flags & UI_INVALIDATIONS_VALUE || (flags & UI_INVALIDATIONS_PROPERTY && key && *key == UI_PKEY_BooleanValue)))
    AskBool(c, UI_PKEY_BooleanValue, c.checked);
}

// ---- layout and drawing --------------------------------------------------------------------------

HFONT Font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

SIZE TextSize(HDC dc, const std::u16string &text) {
  SIZE size{0, 0};
  if (!text.empty()) GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &size);
  return size;
}

// Returns indices into markup.tabs, not positions on the row. With tab 1 hidden by the modes,
// three tabs give {0, 2}; hits and selectedTab use the same numbering.
std::vector<size_t> ShownTabs(const State &s) {
  std::vector<size_t> shown;
  for (size_t i = 0; i < s.markup.tabs.size(); ++i)
    if (s.TabShown(s.markup.tabs[i])) shown.push_back(i);
  return shown;
}

// The tab shown selected: the chosen one when it is shown in the current modes, else the first shown.
bool SelectedTab(const State &s, size_t &tab) {
  std::vector<size_t> shown = ShownTabs(s);
  if (shown.empty()) return false;
  // The fallback does not overwrite selectedTab. If tab 2 is chosen and the modes leave {0, 1},
  // tab 0 is shown, and tab 2 comes back when the modes show it again.
  tab = std::find(shown.begin(), shown.end(), s.viewState.selectedTab) != shown.end() ? s.viewState.selectedTab
                                                                                      : shown.front();
  return true;
}

void UpdateTips(State &s);

// Rebuilds the hit list that painting, mouse, keyboard and tooltips all work from: the application
// button first, then the shown tabs, then the selected tab's commands. Indices into hits, such as
// hot and pressed, refer to the list of the latest call. Without a window the list stays empty;
// this includes the WM_SIZE during creation, before LoadUI has stored the handle.
void Layout(State &s) {
  s.hits.clear();
  if (!s.window) return;
  HDC dc = GetDC(s.window);
  // Text has to be measured with the font Paint draws with, or the widths would not fit the
  // labels.
  HGDIOBJ oldFont = SelectObject(dc, Font());
  // The application button is as wide as its label needs, at least its own width.
  SIZE menuLabel = TextSize(dc, ResourceText(s.instance, s.markup.menuLabel));
  const int appWidth = std::max<int>(kAppButtonWidth, menuLabel.cx + 2 * kTabPadding);
  s.hits.push_back({State::Hit::AppButton, RECT{0, 0, appWidth, kTabRowHeight}, 0, 0});
  int x = appWidth + kTabGap;
  for (size_t i : ShownTabs(s)) {
    SIZE size = TextSize(dc, ResourceText(s.instance, s.markup.tabs[i].label));
    int width = std::max<int>(size.cx + 2 * kTabPadding, 40);
    s.hits.push_back({State::Hit::Tab, RECT{x, 3, x + width, kTabRowHeight}, i, 0});
    x += width + kTabGap;
  }
  size_t tab = 0;
  // A minimized ribbon gets no command hits, so its commands can be neither clicked nor reached by
  // keys.
  if (!s.viewState.minimized && SelectedTab(s, tab)) {
    int left = 4;
    const int top = kTabRowHeight + 3;
    const int bottom = kExpandedHeight - kCaptionHeight - 2;
    for (const Group &group : s.markup.tabs[tab].groups) {
      // column is where the next command starts. A large command takes a full-height column of its
      // own, while small ones stack three to a column; one large and four small commands give
      // three columns: the large one, three small, then the fourth small one.
      int groupLeft = left;
      int column = left + 4;
      int row = 0;       // small commands stacked in the current column
      int rowWidth = 0;  // widest small command of the column
      for (const Command &command : group.commands) {
        auto found = s.commands.find(command.id);
        if (found == s.commands.end()) continue;
        const CommandState &c = found->second;
        SIZE text = TextSize(dc, c.label);
        if (command.large) {
          // A large command after an unfinished stack first closes that column at the stack's
          // widest entry, so that it does not overlap it.
          if (row) {
            column += rowWidth + 4;
            row = 0;
            rowWidth = 0;
          }
          // The width follows the label plus 10 but stops at 90, and does not go below the image
          // plus 12. A label 60 wide asks for 70; one 200 wide is held to 90 and wrapped by Paint.
          int width = std::max<int>(kLargeImage + 12, std::min<int>(text.cx + 10, 90));
          s.hits.push_back({State::Hit::Command, RECT{column, top, column + width, bottom}, tab, command.id, true});
          column += width + 2;
        } else {
          int width = kSmallImage + 10 + text.cx;
          int y = top + row * kSmallRow;
          s.hits.push_back({State::Hit::Command, RECT{column, y, column + width, y + kSmallRow - 2}, tab, command.id});
          rowWidth = std::max(rowWidth, width);
          if (++row == 3) {
            column += rowWidth + 4;
            row = 0;
            rowWidth = 0;
          }
        }
      }
      // The last column may hold one or two small commands, which the loop has not yet added to
      // the width.
      if (row) column += rowWidth + 4;
      SIZE caption = TextSize(dc, ResourceText(s.instance, group.label));
      // A group is at least as wide as its caption plus 16, so a long caption over one small
      // command pushes the next group to the right.
      left = std::max<int>(column, groupLeft + caption.cx + 16) + 6;
    }
  }
  SelectObject(dc, oldFont);
  ReleaseDC(s.window, dc);
  UpdateTips(s);
}

void UpdateTips(State &s) {
  if (!s.tips) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = s.window;
  // Tool 0 is enumerated and deleted until none is left. The enumeration fills info with the tool
  // found, which the delete needs, so the structure is set up afresh before the next round.
  while (SendMessageW(s.tips, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info))) {
    SendMessageW(s.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    info = TTTOOLINFOW{};
    info.cbSize = sizeof info;
    info.hwnd = s.window;
  }
  for (size_t i = 0; i < s.hits.size(); ++i) {
    const State::Hit &hit = s.hits[i];
    if (hit.kind != State::Hit::Command) continue;
    // Layout creates command hits just for ids found in commands, so this lookup finds an entry
    // and does not insert one.
    const CommandState &c = s.commands[hit.id];
    std::u16string text = c.tip.empty() ? c.label : c.tip;
    if (text.empty()) continue;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = s.window;
    // The id is the hit's index plus one, so the tools are tied to the current hit list and are
    // rebuilt with each Layout that has a window.
    tool.uId = i + 1;
    tool.rect = hit.rect;
    tool.lpszText = reinterpret_cast<LPWSTR>(text.data());
    SendMessageW(s.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Fill(HDC dc, const RECT &rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT &rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Text(HDC dc, const std::u16string &text, RECT rect, UINT format, COLORREF colour) {
  if (text.empty()) return;
  SetTextColor(dc, colour);
  // DT_NOPREFIX draws an ampersand as a character instead of underlining the letter after it. The
  // rectangle is a copy, so the caller's is untouched.
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &rect, format | DT_NOPREFIX);
}

// The command's bitmap scaled into the square, with its alpha when it has 32 bits per pixel.
void Image(HDC dc, HBITMAP image, int x, int y, int side, bool enabled) {
  if (!image) return;
  BITMAP info{};
  if (!GetObjectW(image, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, image);
  // A disabled command is drawn at a constant opacity of 110 out of 255, about 43 percent.
  // Per-pixel alpha is requested just for 32-bit bitmaps, since AlphaBlend needs that depth for
  // AC_SRC_ALPHA.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(enabled ? 255 : 110),
                      static_cast<BYTE>(info.bmBitsPixel == 32 ? AC_SRC_ALPHA : 0)};
  AlphaBlend(dc, x, y, side, side, source, 0, 0, info.bmWidth, std::abs(info.bmHeight), blend);
  SelectObject(source, old);
  DeleteDC(source);
}

int KeyHit(const State &s);

// Draws from the hit list without measuring commands again, so Layout must have run since the last
// change of labels, tabs or modes. The order matters: background, body and its border lines come
// first, then the hits over them, then captions and separators.
void Paint(State &s, HDC dc, const RECT &client) {
  const COLORREF back = s.colours[Background], high = s.colours[Highlight], ink = s.colours[Ink];
  const COLORREF body = Mix(back, RGB(255, 255, 255), 45);
  const COLORREF line = Mix(back, ink, 30);
  Fill(dc, client, back);
  HGDIOBJ oldFont = SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  size_t selected = 0;
  bool anyTab = SelectedTab(s, selected);
  if (!s.viewState.minimized) {
    RECT area{client.left, kTabRowHeight, client.right, kExpandedHeight};
    Fill(dc, area, body);
    Line(dc, client.left, kTabRowHeight, client.right, kTabRowHeight, line);
    Line(dc, client.left, kExpandedHeight - 1, client.right, kExpandedHeight - 1, line);
  }
  const int keyHit = KeyHit(s);
  for (size_t i = 0; i < s.hits.size(); ++i) {
    const State::Hit &hit = s.hits[i];
    const bool hot = int(i) == s.hot || int(i) == keyHit;
    RECT r = hit.rect;
    switch (hit.kind) {
      case State::Hit::AppButton: {
        Fill(dc, r, s.menu || hot ? Mix(high, ink, 15) : high);
        Text(dc, ResourceText(s.instance, s.markup.menuLabel), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
        break;
      }
      case State::Hit::Tab: {
        const bool isSelected = anyTab && hit.tab == selected;
        if (isSelected) {
          RECT face = r;
          // The body's upper line lies at kTabRowHeight, one pixel below the tab's rectangle.
          // Growing the face by one covers it, so the selected tab runs into the body.
          if (!s.viewState.minimized) face.bottom += 1;
          Fill(dc, face, body);
          Line(dc, r.left, r.bottom, r.left, r.top, line);
          Line(dc, r.left, r.top, r.right - 1, r.top, line);
          Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, line);
        } else if (hot) {
          Fill(dc, r, Mix(back, high, 50));
        }
        if (int(i) == keyHit) Frame(dc, r, Mix(high, ink, 40));
        Text(dc, ResourceText(s.instance, s.markup.tabs[hit.tab].label), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
             ink);
        break;
      }
      case State::Hit::Command: {
        const CommandState &c = s.commands[hit.id];
        // The pressed look shows just while the pointer is still over the pressed command,
        // matching WM_LBUTTONUP, which runs nothing when the button is released elsewhere.
        const bool pressed = int(i) == s.pressed && int(i) == s.hot;
        if (c.enabled && (pressed || c.checked)) Fill(dc, r, Mix(high, ink, pressed ? 20 : 8));
        else if (c.enabled && hot) Fill(dc, r, high);
        if (int(i) == keyHit) Frame(dc, r, Mix(high, ink, 40));
        const COLORREF textColour = c.enabled ? ink : Mix(body, ink, 45);
        if (hit.large) {
          Image(dc, c.image, (r.left + r.right - kLargeImage) / 2, r.top + 4, kLargeImage, c.enabled);
          RECT label{r.left + 2, r.top + kLargeImage + 8, r.right - 2, r.bottom};
          Text(dc, c.label, label, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS, textColour);
        } else {
          Image(dc, c.image, r.left + 3, r.top + (r.bottom - r.top - kSmallImage) / 2, kSmallImage, c.enabled);
          RECT label{r.left + kSmallImage + 7, r.top, r.right, r.bottom};
          Text(dc, c.label, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, textColour);
        }
        break;
      }
    }
  }
  // Group captions and separators.
  if (anyTab && !s.viewState.minimized) {
    int left = 4;
    for (const Group &group : s.markup.tabs[selected].groups) {
      // The group's right edge is found from the rectangles of its commands' hits. The 16 around
      // the caption and the 6 between groups repeat Layout's numbers, so a change there is needed
      // here too.
      int right = left;
      for (const State::Hit &hit : s.hits)
        if (hit.kind == State::Hit::Command) {
          for (const Command &command : group.commands)
            if (command.id == hit.id) right = std::max<int>(right, hit.rect.right);
        }
      std::u16string caption = ResourceText(s.instance, group.label);
      SIZE size{0, 0};
      if (!caption.empty())
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(caption.c_str()), int(caption.size()), &size);
      right = std::max<int>(right + 4, left + size.cx + 16) + 6;
      RECT captionRect{left, kExpandedHeight - kCaptionHeight - 1, right - 6, kExpandedHeight - 2};
      Text(dc, caption, captionRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Mix(body, ink, 70));
      Line(dc, right - 3, kTabRowHeight + 4, right - 3, kExpandedHeight - 4, line);
      left = right;
    }
  }
  SelectObject(dc, oldFont);
}

void Redraw(State &s) {
  if (s.window) InvalidateRect(s.window, nullptr, FALSE);
}

// ---- actions -------------------------------------------------------------------------------------

void NotifySize(const std::shared_ptr<State> &s) {
  FollowFrame(*s);
  if (s->application && s->view) {
    try {
      s->application->OnViewChanged(0, UI_VIEWTYPE_RIBBON, s->view, UI_VIEWVERB_SIZE, 0);
    } catch (...) {
    }
  }
}

// Calling it with the present state does nothing, so a caller that changed something else as well
// has to lay out itself, as LoadSettingsFromStream does. The application is told of the new size
// once loading is complete.
void SetMinimized(const std::shared_ptr<State> &s, bool minimized) {
  if (s->viewState.minimized == minimized) return;
  s->viewState.minimized = minimized;
  Layout(*s);
  Redraw(*s);
  if (s->loaded) NotifySize(s);
}

void Execute(const std::shared_ptr<State> &s, uint32_t id, const PROPERTYKEY *key, const PROPVARIANT *value) {
  auto it = s->commands.find(id);
  // A disabled or unknown command is dropped silently, whichever way it was chosen: by mouse, by
  // key or from the menu.
  if (it == s->commands.end() || !it->second.handler || !it->second.enabled) return;
  IUICommandHandler *handler = it->second.handler;
  handler->AddRef();  // the command may end the ribbon
  try {
    handler->Execute(id, UI_EXECUTIONVERB_EXECUTE, key, value, nullptr);
  } catch (...) {
  }
  handler->Release();
}

void Press(const std::shared_ptr<State> &s, uint32_t id) {
  auto it = s->commands.find(id);
  if (it == s->commands.end() || !it->second.enabled) return;
  if (it->second.markup.toggle) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = it->second.checked ? VARIANT_FALSE : VARIANT_TRUE;
    // The toggle changes and is redrawn before the handler runs, and the handler receives the new
    // value. After Execute the iterator is not used again, since the handler may have destroyed
    // the ribbon and cleared the commands.
    it->second.checked = !it->second.checked;
    Redraw(*s);
    Execute(s, id, &UI_PKEY_BooleanValue, &value);
  } else {
    Execute(s, id, nullptr, nullptr);
  }
}

void OpenMenu(const std::shared_ptr<State> &s);

// ---- the keyboard --------------------------------------------------------------------------------

// The hits the keys move through: the application button and the tabs, or the selected tab's commands.
std::vector<int> KeyHits(const State &s) {
  std::vector<int> hits;
  for (size_t i = 0; i < s.hits.size(); ++i) {
    bool row = s.hits[i].kind != State::Hit::Command;
    if ((s.keys == State::Keys::Tabs) == row) hits.push_back(int(i));
  }
  return hits;
}

int KeyHit(const State &s) {
  if (s.keys == State::Keys::Off) return -1;
  std::vector<int> hits = KeyHits(s);
  // A Layout may leave fewer hits than keyIndex assumes, for example after a mode change; then
  // nothing is marked, and -1 matches no hit in Paint.
  return s.keyIndex < hits.size() ? hits[s.keyIndex] : -1;
}

void EnterKeys(State &s) {
  // The mode is set first because KeyHits lists the button and the tabs just in this mode. The
  // starting position is then the selected tab, or the application button when no tab is shown.
  s.keys = State::Keys::Tabs;
  s.keyIndex = 0;
  size_t tab = 0;
  if (SelectedTab(s, tab)) {
    std::vector<int> hits = KeyHits(s);
    for (size_t k = 0; k < hits.size(); ++k)
      if (s.hits[hits[k]].kind == State::Hit::Tab && s.hits[hits[k]].tab == tab) s.keyIndex = k;
  }
  s.previousFocus = GetFocus();
  SetFocus(s.window);
  Redraw(s);
}

void LeaveKeys(State &s, bool restoreFocus) {
  if (s.keys == State::Keys::Off) return;
  // The mode is switched off and the earlier focus taken aside before SetFocus, since moving the
  // focus sends WM_KILLFOCUS to the ribbon at once and its handler would clear both. Focus is
  // moved just when the ribbon still has it, so a window that has taken it meanwhile keeps it.
  s.keys = State::Keys::Off;
  HWND previous = s.previousFocus;
  s.previousFocus = nullptr;
  if (restoreFocus && GetFocus() == s.window && previous && IsWindow(previous)) SetFocus(previous);
  Redraw(s);
}

void OnKey(const std::shared_ptr<State> &s, WPARAM key) {
  if (s->keys == State::Keys::Off) return;
  std::vector<int> hits = KeyHits(*s);
  const size_t count = hits.size();
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      if (!count) break;
      // The movement wraps at both ends. With four entries, left from 0 gives (0 + 4 - 1) % 4 = 3;
      // adding count first keeps the unsigned index from going below zero.
      s->keyIndex = key == VK_RIGHT ? (s->keyIndex + 1) % count : (s->keyIndex + count - 1) % count;
      if (s->keys == State::Keys::Tabs && s->hits[hits[s->keyIndex]].kind == State::Hit::Tab) {
        // Moving onto a tab selects it at once. Layout rebuilds the hits, but the button and the
        // tabs come first and in the same order, so keyIndex still means the same entry.
        s->viewState.selectedTab = uint32_t(s->hits[hits[s->keyIndex]].tab);
        Layout(*s);
      }
      break;
    case VK_DOWN:
    case VK_RETURN:
    case VK_SPACE:
      if (s->keys == State::Keys::Tabs) {
        if (s->keyIndex < count && s->hits[hits[s->keyIndex]].kind == State::Hit::AppButton) {
          LeaveKeys(*s, true);
          OpenMenu(s);
          return;
        }
        s->keys = State::Keys::Commands;
        s->keyIndex = 0;
        // A minimized ribbon or a tab without commands has nothing to move to, so the keys stay on
        // the tab row.
        if (KeyHits(*s).empty()) s->keys = State::Keys::Tabs;
      } else if (key != VK_DOWN && s->keyIndex < count) {
        // The id is copied and key mode left before the command runs, because the handler may
        // change the layout, open a window or end the ribbon.
        uint32_t id = s->hits[hits[s->keyIndex]].id;
        LeaveKeys(*s, true);
        Press(s, id);
        return;
      }
      break;
    case VK_UP:
    case VK_ESCAPE:
      if (s->keys == State::Keys::Commands) {
        EnterKeys(*s);
        return;
      }
      if (key == VK_ESCAPE) {
        LeaveKeys(*s, true);
        return;
      }
      break;
    default:
      return;
  }
  Redraw(*s);
}

// ---- the application menu ------------------------------------------------------------------------

struct MenuState {
  std::shared_ptr<State> ribbon;
  std::vector<uint32_t> commands;
  std::vector<std::u16string> labels;
  std::vector<std::u16string> recent;
  int hot = -1;  // commands first, then recent items
  bool closing = false;
};

// The recent items' labels, as the recent list's handler gives them.
std::vector<std::u16string> RecentItems(State &s) {
  std::vector<std::u16string> items;
  auto it = s.commands.find(s.markup.recentId);
  if (!s.markup.recentId || it == s.commands.end()) return items;
  PROPVARIANT value;
  if (!Ask(it->second, UI_PKEY_RecentItems, nullptr, value)) return items;
  SAFEARRAY *array = value.parray;
  LONG lower = 0, upper = -1;
  IUnknown **data = nullptr;
  if (array && SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) &&
      SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)))) {
    // SafeArrayAccessData points at the first element whatever the lower bound, so the index
    // starts at 0: bounds 1 to 3 give i = 0, 1, 2. With the initial bounds 0 and -1 the loop does
    // not run.
    for (LONG i = 0; i <= upper - lower; ++i) {
      std::u16string label;
      IUISimplePropertySet *set = nullptr;
      if (data[i] && SUCCEEDED(data[i]->QueryInterface(IID_IUISimplePropertySet, reinterpret_cast<void **>(&set))) &&
          set) {
        PROPVARIANT text;
        PropVariantInit(&text);
        if (SUCCEEDED(set->GetValue(UI_PKEY_Label, &text)) && text.vt == VT_LPWSTR && text.pwszVal)
          label = text.pwszVal;
        PropVariantClear(&text);
        set->Release();
      }
      // An item without a readable label is still added, as an empty string. Its position must
      // match the handler's array, because ChooseMenuEntry reports the choice by position.
      items.push_back(label);
    }
    // The array is unlocked before the value is cleared, as a locked safe array cannot be
    // destroyed.
    SafeArrayUnaccessData(array);
  }
  PropVariantClear(&value);
  return items;
}

// Commands fill the left column and recent items the right one, under a heading in row 0. With two
// commands, entry 3 is the second recent item: 3 - 2 + 1 = row 2.
RECT MenuEntry(const MenuState &m, int entry) {
  if (entry < int(m.commands.size())) return RECT{2, 2 + entry * kMenuRow, kMenuColumn, 2 + (entry + 1) * kMenuRow};
  int row = entry - int(m.commands.size()) + 1;  // below the list's heading
  return RECT{kMenuColumn + 2, 2 + row * kMenuRow, 2 * kMenuColumn - 2, 2 + (row + 1) * kMenuRow};
}

int MenuEntries(const MenuState &m) { return int(m.commands.size() + m.recent.size()); }

int MenuEntryAt(const MenuState &m, POINT p) {
  for (int i = 0; i < MenuEntries(m); ++i) {
    RECT r = MenuEntry(m, i);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void CloseMenu(State &s) {
  HWND menu = s.menu;
  // Cleared before the window is destroyed: destroying it releases the mouse capture, and
  // WM_CAPTURECHANGED would otherwise call this again for the same window.
  s.menu = nullptr;
  if (menu && IsWindow(menu)) DestroyWindow(menu);
  Redraw(s);
}

void ChooseMenuEntry(MenuState &m, int entry) {
  if (entry < 0 || entry >= MenuEntries(m)) return;
  // The state and the command id are copied first, since closing the menu deletes the MenuState
  // that m refers to.
  std::shared_ptr<State> s = m.ribbon;
  const int commandCount = int(m.commands.size());
  const uint32_t command = entry < commandCount ? m.commands[entry] : 0;
  CloseMenu(*s);  // the menu's window and `m` are gone from here on
  if (entry < commandCount) {
    Press(s, command);
  } else {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    // Recent items are reported from 0: with three commands, entry 4 is recent item 1.
    value.ulVal = ULONG(entry - commandCount);
    Execute(s, s->markup.recentId, &UI_PKEY_SelectedItem, &value);
  }
}

LRESULT CALLBACK MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *m = reinterpret_cast<MenuState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Windows sends some messages before WM_NCCREATE has stored the pointer, and these get default
  // handling.
  if (!m) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      const COLORREF *colours = m->ribbon->colours;
      const COLORREF body = Mix(colours[Background], RGB(255, 255, 255), 45);
      Fill(dc, client, body);
      HGDIOBJ oldFont = SelectObject(dc, Font());
      SetBkMode(dc, TRANSPARENT);
      for (int i = 0; i < MenuEntries(*m); ++i) {
        RECT r = MenuEntry(*m, i);
        if (i == m->hot) Fill(dc, r, colours[Highlight]);
        RECT text{r.left + 8, r.top, r.right - 4, r.bottom};
        const std::u16string &label =
            i < int(m->commands.size()) ? m->labels[i] : m->recent[i - m->commands.size()];
        Text(dc, label, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, colours[Ink]);
      }
      if (m->ribbon->markup.recentId) {
        RECT heading{kMenuColumn + 10, 2, 2 * kMenuColumn - 4, 2 + kMenuRow};
        Text(dc, ResourceText(m->ribbon->instance, m->ribbon->markup.recentLabel), heading,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE, Mix(body, colours[Ink], 70));
        Line(dc, kMenuColumn, 4, kMenuColumn, client.bottom - 4, Mix(body, colours[Ink], 30));
      }
      SelectObject(dc, oldFont);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // With the capture set, coordinates outside the window arrive too and may be negative.
      // GET_X_LPARAM and GET_Y_LPARAM keep the sign, which LOWORD and HIWORD would lose.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int hot = MenuEntryAt(*m, p);
      if (hot != m->hot) {
        m->hot = hot;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client{};
      GetClientRect(window, &client);
      if (!PtInRect(&client, p)) CloseMenu(*m->ribbon);  // a click outside closes the menu
      return 0;
    }
    // Entries are chosen on release. The menu opens on the press of the application button, so
    // that button's release arrives here with a point above the menu, matches no entry and leaves
    // the menu open; dragging down and releasing on an entry chooses it.
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int entry = MenuEntryAt(*m, p);
      if (entry >= 0) ChooseMenuEntry(*m, entry);
      return 0;
    }
    case WM_KEYDOWN: {
      const int count = MenuEntries(*m);
      if (wParam == VK_ESCAPE) {
        CloseMenu(*m->ribbon);
      } else if ((wParam == VK_DOWN || wParam == VK_UP) && count) {
        // hot is -1 while nothing is marked: down then gives 0 and up gives the last entry. Both
        // directions wrap around.
        m->hot = wParam == VK_DOWN ? (m->hot + 1) % count : (m->hot <= 0 ? count - 1 : m->hot - 1);
        InvalidateRect(window, nullptr, FALSE);
      } else if (wParam == VK_RETURN && m->hot >= 0) {
        ChooseMenuEntry(*m, m->hot);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture taken by another window, or lost altogether, closes the menu, since clicks outside
      // could no longer be noticed. The comparison with ribbon->menu skips the case where
      // CloseMenu is already at work.
      if (reinterpret_cast<HWND>(lParam) != window && m->ribbon->menu == window) CloseMenu(*m->ribbon);
      return 0;
    case WM_NCDESTROY:
      // The menu can also go without CloseMenu, for example together with its owner window, and
      // the ribbon must not keep that handle.
      if (m->ribbon->menu == window) m->ribbon->menu = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete m;
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Opening while a menu is open closes it instead. The recent items are asked for on each opening,
// so they are current without an invalidation.
void OpenMenu(const std::shared_ptr<State> &s) {
  if (s->menu) {
    CloseMenu(*s);
    return;
  }
  auto *m = new (std::nothrow) MenuState;
  if (!m) return;
  m->ribbon = s;
  for (const Command &command : s->markup.menu) {
    m->commands.push_back(command.id);
    auto it = s->commands.find(command.id);
    m->labels.push_back(it != s->commands.end() ? it->second.label : std::u16string());
  }
  m->recent = RecentItems(*s);
  // The taller column decides the height, the recent list counting its heading: four commands and
  // six recent items give max(4, 6 + 1) = 7 rows. An empty menu still gets one row.
  const int rows = std::max<int>(int(m->commands.size()), s->markup.recentId ? int(m->recent.size()) + 1 : 0);
  POINT origin{0, kTabRowHeight};
  ClientToScreen(s->window, &origin);
  const int width = s->markup.recentId ? 2 * kMenuColumn : kMenuColumn + 2;
  HWND owner = GetAncestor(s->frame, GA_ROOT);
  HWND menu = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, reinterpret_cast<LPCWSTR>(kMenuClass), u"",
                              WS_POPUP | WS_BORDER, origin.x, origin.y, width, std::max(rows, 1) * kMenuRow + 6, owner,
                              nullptr, nullptr, m);
  if (!menu) {
    delete m;
    return;
  }
  // Stored before focus and capture move, because the messages these send to both windows compare
  // against or draw from s->menu.
  s->menu = menu;
  ShowWindow(menu, SW_SHOW);
  SetFocus(menu);
  SetCapture(menu);
  Redraw(*s);
}

// ---- the ribbon window ---------------------------------------------------------------------------

int HitAt(const State &s, POINT p) {
  for (size_t i = 0; i < s.hits.size(); ++i)
    if (PtInRect(&s.hits[i].rect, p)) return int(i);
  return -1;
}

LRESULT CALLBACK RibbonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *holder = reinterpret_cast<std::shared_ptr<State> *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    // The pointer passed in refers to a local of LoadUI, so the window keeps its own shared_ptr on
    // the heap. That reference holds the state until WM_NCDESTROY deletes it.
    auto *held = new (std::nothrow)
        std::shared_ptr<State>(*static_cast<std::shared_ptr<State> *>(create->lpCreateParams));
    if (!held) return FALSE;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(held));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (!holder) return DefWindowProcW(window, message, wParam, lParam);
  std::shared_ptr<State> s = *holder;  // alive until this message is done, whatever a handler does
  try {
    switch (message) {
      case WM_ERASEBKGND:
        // Paint covers the whole client area through a bitmap, so the background is reported as
        // erased to avoid flicker between the two.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window, &ps);
        RECT client{};
        GetClientRect(window, &client);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
        HGDIOBJ old = SelectObject(memory, bitmap);
        Paint(*s, memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 0;
      }
      case WM_SIZE:
        Layout(*s);
        Redraw(*s);
        return 0;
      case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int hot = HitAt(*s, p);
        if (hot != s->hot) {
          s->hot = hot;
          Redraw(*s);
        }
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        // Leave tracking ends after one WM_MOUSELEAVE, so it is requested again on each move.
        TrackMouseEvent(&track);
        return 0;
      }
      case WM_MOUSELEAVE:
        if (s->hot != -1) {
          s->hot = -1;
          Redraw(*s);
        }
        return 0;
      case WM_LBUTTONDOWN: {
        LeaveKeys(*s, false);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int hit = HitAt(*s, p);
        s->pressed = -1;
        if (hit < 0) return 0;
        // This reference points into s->hits and is invalid once Layout has rebuilt the list; the
        // tab's index is read before that.
        const State::Hit &h = s->hits[hit];
        if (h.kind == State::Hit::AppButton) {
          OpenMenu(s);
        } else if (h.kind == State::Hit::Tab) {
          if (s->viewState.selectedTab != h.tab) {
            s->viewState.selectedTab = uint32_t(h.tab);
            Layout(*s);
            Redraw(*s);
          }
        } else {
          s->pressed = hit;
          s->hot = hit;
          SetCapture(window);
          Redraw(*s);
        }
        return 0;
      }
      case WM_LBUTTONUP: {
        int pressed = s->pressed;
        s->pressed = -1;
        if (GetCapture() == window) ReleaseCapture();
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing over another spot cancels the press. The equality also shows that pressed is
        // still a valid index, since HitAt returns just indices of the current list.
        if (pressed >= 0 && HitAt(*s, p) == pressed) {
          uint32_t id = s->hits[pressed].id;
          Redraw(*s);
          Press(s, id);
        } else {
          Redraw(*s);
        }
        return 0;
      }
      // With CS_DBLCLKS the second press of a fast pair arrives as this message instead of
      // WM_LBUTTONDOWN. Commands must therefore be armed here as well, or every second fast click
      // on one would be lost.
      case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int hit = HitAt(*s, p);
        if (hit >= 0 && s->hits[hit].kind == State::Hit::Tab) SetMinimized(s, !s->viewState.minimized);
        else if (hit >= 0 && s->hits[hit].kind == State::Hit::Command) {
          // a second press of the same command
          s->pressed = hit;
          SetCapture(window);
        }
        return 0;
      }
      case WM_KEYDOWN:
        OnKey(s, wParam);
        return 0;
      case WM_KILLFOCUS:
        // The focus has already gone elsewhere, so key mode ends without LeaveKeys, which is the
        // path that may move the focus back.
        if (s->keys != State::Keys::Off) {
          s->keys = State::Keys::Off;
          s->previousFocus = nullptr;
          Redraw(*s);
        }
        return 0;
      case WM_GETDLGCODE:
        // In a dialog, this keeps the dialog's own keyboard handling from taking the arrows, Enter
        // and Escape away from key mode.
        return DLGC_WANTALLKEYS;
      case kRefreshMessage:
        // Reset before the handlers are asked, so that an invalidation they make posts a new
        // message instead of being taken for part of this one.
        s->refreshPosted = false;
        if (s->window) {
          // Asking may make the application invalidate again: that is posted anew.
          std::map<uint32_t, unsigned> pending;
          pending.swap(s->pending);
          std::vector<PROPERTYKEY> keys;
          keys.swap(s->pendingKeys);
          for (auto &[id, flags] : pending) {
            auto it = s->commands.find(id);
            if (it == s->commands.end()) continue;
            if (flags & UI_INVALIDATIONS_PROPERTY) {
              // The queued keys are shared by all pending commands, not kept per command. If one
              // command had its label invalidated and another its tooltip, both are asked for
              // both, which costs extra questions but misses none.
              for (const PROPERTYKEY &key : keys) Refresh(*s, it->second, UI_INVALIDATIONS_PROPERTY, &key);
              flags &= ~unsigned(UI_INVALIDATIONS_PROPERTY);
            }
            // The PROPERTY bit has been dealt with and removed, so a null key is right for what
            // remains.
            if (flags) Refresh(*s, it->second, flags, nullptr);
          }
          // New labels change widths, so the layout is made once after all commands have been
          // asked.
          Layout(*s);
          Redraw(*s);
        }
        return 0;
      case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete holder;
        return DefWindowProcW(window, message, wParam, lParam);
      default:
        break;
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---- the view ------------------------------------------------------------------------------------

class View final : public qv::com::Object<qv::com::Answers<IUIRibbon, IID_IUIRibbon>> {
 public:
  // The state holds a reference to the view, so the view refers back weakly; two strong references
  // would keep both alive for good. An application that keeps the view after Destroy gets E_FAIL
  // from its methods.
  explicit View(std::weak_ptr<State> state) : state_(std::move(state)) {}

  HRESULT GetHeight(UINT32 *height) override {
    if (!height) return E_POINTER;
    auto s = state_.lock();
    if (!s || !s->window) return E_FAIL;
    *height = UINT32(s->Height());
    return S_OK;
  }
  HRESULT LoadSettingsFromStream(IStream *stream) override {
    if (!stream) return E_POINTER;
    auto s = state_.lock();
    if (!s || !s->window) return E_FAIL;
    try {
      ViewState read;
      if (!ReadSettings(stream, read)) return S_FALSE;  // not ours or damaged: the ribbon stays as it is
      // The stream may come from a ribbon with more tabs, so an index beyond the present ones is
      // ignored while the minimized state is still applied.
      if (read.selectedTab < s->markup.tabs.size()) s->viewState.selectedTab = read.selectedTab;
      SetMinimized(s, read.minimized);
      Layout(*s);
      Redraw(*s);
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT SaveSettingsToStream(IStream *stream) override {
    if (!stream) return E_POINTER;
    auto s = state_.lock();
    if (!s || !s->window) return E_FAIL;
    return WriteSettings(stream, s->viewState);
  }

 private:
  std::weak_ptr<State> state_;
};

UI_COMMANDTYPE TypeOf(const Command &command) {
  return command.toggle ? UI_COMMANDTYPE_BOOLEAN : UI_COMMANDTYPE_ACTION;
}

}  // namespace

// ---- colours -------------------------------------------------------------------------------------

COLORREF HsbToColor(UI_HSBCOLOR hsb) {
  const double hue = (hsb & 255) * 360.0 / 255.0;
  const double saturation = ((hsb >> 8) & 255) / 255.0;
  const double lightness = ((hsb >> 16) & 255) / 255.0;
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double h = hue / 60.0;
  const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) r = chroma, g = x;
  else if (h < 2) r = x, g = chroma;
  else if (h < 3) g = chroma, b = x;
  else if (h < 4) g = x, b = chroma;
  else if (h < 5) r = x, b = chroma;
  else r = chroma, b = x;
  const double m = lightness - chroma / 2;
  // Clamped before scaling, so floating-point error cannot carry a channel outside 0 to 255.
  auto byte = [&](double v) { return static_cast<int>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255)); };
  return RGB(byte(r), byte(g), byte(b));
}

namespace {

// The window classes live as long as the module: their procedures are in this file, so the
// classes go when the module is unloaded.
class WindowClasses {
 public:
  bool Register() {
    // The registration is tried once per loaded module. A failure is remembered in the two flags,
    // so later LoadUI calls fail as well without trying again.
    std::call_once(once_, [this] {
      WNDCLASSEXW ribbon{};
      ribbon.cbSize = sizeof ribbon;
      ribbon.style = CS_DBLCLKS;
      ribbon.lpfnWndProc = &RibbonProc;
      ribbon.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      ribbon.lpszClassName = reinterpret_cast<LPCWSTR>(kRibbonClass);
      WNDCLASSEXW menu = ribbon;
      menu.style = CS_DROPSHADOW;
      menu.lpfnWndProc = &MenuProc;
      menu.lpszClassName = reinterpret_cast<LPCWSTR>(kMenuClass);
      ribbon_ = RegisterClassExW(&ribbon) != 0;
      menu_ = RegisterClassExW(&menu) != 0;
    });
    return ribbon_ && menu_;
  }
  ~WindowClasses() {
    if (ribbon_) UnregisterClassW(reinterpret_cast<LPCWSTR>(kRibbonClass), nullptr);
    if (menu_) UnregisterClassW(reinterpret_cast<LPCWSTR>(kMenuClass), nullptr);
  }

 private:
  std::once_flag once_;
  bool ribbon_ = false, menu_ = false;
};

WindowClasses gClasses;

}  // namespace

// ---- the framework -------------------------------------------------------------------------------

namespace {
// Read by DllCanUnloadNow through FrameworksAlive. The constructor counts up after the state has
// been allocated, so a failed allocation leaves the count right.
std::atomic<long> gFrameworks{0};
}

long FrameworksAlive() { return gFrameworks.load(); }

Framework::Framework() : state_(std::make_shared<State>()) {
  ++gFrameworks;
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), state_->colours);
}

Framework::~Framework() {
  Destroy();
  --gFrameworks;
}

HRESULT Framework::Initialize(HWND frameWindow, IUIApplication *application) {
  if (!application) return E_POINTER;
  if (!frameWindow || !IsWindow(frameWindow)) return E_INVALIDARG;
  State &s = *state_;
  if (s.application) return E_UNEXPECTED;  // once per framework
  s.frame = frameWindow;
  s.application = application;
  // This reference is released in Destroy, which also clears the pointer.
  application->AddRef();
  return S_OK;
}

HRESULT Framework::LoadUI(HINSTANCE instance, LPCWSTR resourceName) {
  if (!resourceName) return E_POINTER;
  std::shared_ptr<State> s = state_;
  if (!s->application || !s->frame) return E_UNEXPECTED;
  if (s->loaded) return E_UNEXPECTED;
  try {
    HRSRC found = FindResourceW(instance, resourceName, u"UIFILE");
    HGLOBAL data = found ? LoadResource(instance, found) : nullptr;
    const char *bytes = data ? static_cast<const char *>(LockResource(data)) : nullptr;
    if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    std::string reason;
    if (!ReadMarkup(bytes, SizeofResource(instance, found), s->markup, reason)) return E_FAIL;
    if (!gClasses.Register()) return E_FAIL;
    s->instance = instance;
    RECT client{};
    GetClientRect(s->frame, &client);
    std::shared_ptr<State> handed = s;
    s->window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(kRibbonClass), u"Ribbon",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right - client.left,
                                s->Height(), s->frame, nullptr, nullptr, &handed);
    if (!s->window) return E_FAIL;
    s->tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, s->window, nullptr,
                              nullptr, nullptr);
    // One handler per command, as the application gives it.
    auto add = [&](const Command &command, UI_COMMANDTYPE type) {
      if (!command.id) return;
      // A command met again (the application menu's commands are on the tabs too) is drawn
      // large wherever a tab shows it large.
      if (auto known = s->commands.find(command.id); known != s->commands.end()) {
        if (command.large) known->second.markup.large = true;
        return;
      }
      // Commands are created from the menu first, so one that is also on a tab keeps the menu's
      // markup apart from the large flag, and the application is asked for its handler just once.
      CommandState &c = s->commands[command.id];
      c.markup = command;
      c.type = type;
      IUICommandHandler *handler = nullptr;
      // A handler handed over with success is kept with its reference, which Destroy releases. One
      // returned along with a failure is released at once.
      if (SUCCEEDED(s->application->OnCreateUICommand(command.id, type, &handler))) c.handler = handler;
      else if (handler) handler->Release();
    };
    for (const Command &command : s->markup.menu) add(command, TypeOf(command));
    if (s->markup.recentId) {
      Command recent;
      recent.id = s->markup.recentId;
      recent.label = s->markup.recentLabel;
      add(recent, UI_COMMANDTYPE_RECENTITEMS);
    }
    for (const Tab &tab : s->markup.tabs)
      for (const Group &group : tab.groups)
        for (const Command &command : group.commands) add(command, TypeOf(command));
    // Labels and images are asked for before the first Layout, as the command widths depend on the
    // labels.
    for (auto &[id, c] : s->commands) Refresh(*s, c, UI_INVALIDATIONS_ALLPROPERTIES, nullptr);
    HookFrame(s);
    WatchKeys(s);
    // Set after both hooks are in place, because Destroy takes them off just when loaded is set.
    s->loaded = true;
    Layout(*s);
    auto *view = new View(s);
    s->view = static_cast<IUIRibbon *>(view);
    s->application->OnViewChanged(0, UI_VIEWTYPE_RIBBON, s->view, UI_VIEWVERB_CREATE, 0);
    // The application may have destroyed the ribbon while handling the CREATE notice, which leaves
    // no window to size.
    if (s->window) NotifySize(s);
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Also run by the destructor; a repeated call finds the pointers null and the commands gone, and
// does nothing more. The application hears of the view's end first, then of each command's, while
// its own reference is still held; that reference is released near the end.
HRESULT Framework::Destroy() {
  std::shared_ptr<State> s = state_;
  try {
    if (s->menu) CloseMenu(*s);
    if (s->view && s->application) {
      try {
        s->application->OnViewChanged(0, UI_VIEWTYPE_RIBBON, s->view, UI_VIEWVERB_DESTROY, 0);
      } catch (...) {
      }
    }
    for (auto &[id, c] : s->commands) {
      if (c.handler) {
        try {
          if (s->application) s->application->OnDestroyUICommand(id, c.type, c.handler);
        } catch (...) {
        }
        c.handler->Release();
        c.handler = nullptr;
      }
      if (c.image) DeleteObject(c.image);
      c.image = nullptr;
    }
    s->commands.clear();
    if (s->loaded) {
      StopWatchingKeys(*s);
      // Needs s->frame to find the hook, so it has to come before the frame is cleared below.
      UnhookFrame(*s);
    }
    s->loaded = false;
    HWND window = s->window;
    // Cleared before the window is destroyed, so that Layout, Redraw and FollowFrame do nothing if
    // they are reached during the destruction. IsWindow covers a frame that has already taken its
    // child window with it.
    s->window = nullptr;
    s->tips = nullptr;  // a child of the window
    if (window && IsWindow(window)) DestroyWindow(window);
    if (s->view) s->view->Release();
    s->view = nullptr;
    if (s->application) s->application->Release();
    s->application = nullptr;
    s->frame = nullptr;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Framework::GetView(UINT32 viewId, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The one view has id 0, the same id passed to OnViewChanged. It exists from the end of LoadUI
  // until Destroy.
  if (viewId != 0) return E_INVALIDARG;
  if (!state_->view) return E_FAIL;
  return state_->view->QueryInterface(riid, ppv);
}

// Answers from the stored state without asking the handler, so after an invalidation the old value
// is returned until the refresh has run.
HRESULT Framework::GetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  PropVariantInit(value);
  auto it = state_->commands.find(commandId);
  if (it == state_->commands.end()) return E_INVALIDARG;
  const CommandState &c = it->second;
  auto text = [&](const std::u16string &t) -> HRESULT {
    // Room for the terminator is included: "Cut" takes (3 + 1) * 2 = 8 bytes. The copy comes from
    // CoTaskMemAlloc because the caller's PropVariantClear frees a VT_LPWSTR with the matching
    // function.
    size_t bytes = (t.size() + 1) * sizeof(char16_t);
    auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(t.c_str(), t.c_str() + t.size() + 1, copy);
    value->vt = VT_LPWSTR;
    value->pwszVal = copy;
    return S_OK;
  };
  if (key == UI_PKEY_Enabled || (key == UI_PKEY_BooleanValue && c.markup.toggle)) {
    value->vt = VT_BOOL;
    value->boolVal = (key == UI_PKEY_Enabled ? c.enabled : c.checked) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (key == UI_PKEY_Label) return text(c.label);
  if (key == UI_PKEY_TooltipDescription) return text(c.tip);
  return E_INVALIDARG;
}

HRESULT Framework::SetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, REFPROPVARIANT value) {
  auto it = state_->commands.find(commandId);
  if (it == state_->commands.end()) return E_INVALIDARG;
  CommandState &c = it->second;
  // The same type rule as in Ask: the key's pid names the variant type the value must have.
  if (value.vt != static_cast<VARTYPE>(key.pid)) return E_INVALIDARG;
  // The value is stored without telling the handler. A later refresh passes it as the current
  // value and takes the handler's answer over it.
  if (key == UI_PKEY_Enabled) c.enabled = value.boolVal != VARIANT_FALSE;
  else if (key == UI_PKEY_BooleanValue && c.markup.toggle) c.checked = value.boolVal != VARIANT_FALSE;
  else return E_INVALIDARG;
  Redraw(*state_);
  return S_OK;
}

HRESULT Framework::InvalidateUICommand(UINT32 commandId, UI_INVALIDATIONS flags, const PROPERTYKEY *key) {
  State &s = *state_;
  if (!s.loaded) return E_FAIL;
  if (flags & UI_INVALIDATIONS_PROPERTY && !key) return E_INVALIDARG;
  if (commandId != UI_ALL_COMMANDS && !s.commands.count(commandId)) return E_INVALIDARG;
  try {
    for (auto &[id, c] : s.commands)
      if (commandId == UI_ALL_COMMANDS || id == commandId) s.pending[id] |= unsigned(flags);
    if (flags & UI_INVALIDATIONS_PROPERTY &&
        std::find(s.pendingKeys.begin(), s.pendingKeys.end(), *key) == s.pendingKeys.end())
      s.pendingKeys.push_back(*key);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // The result of PostMessageW is kept, so after a failed post the next invalidation tries again.
  if (!s.refreshPosted && s.window) s.refreshPosted = PostMessageW(s.window, kRefreshMessage, 0, 0) != FALSE;
  return S_OK;
}

HRESULT Framework::FlushPendingInvalidations() {
  if (!state_->window) return E_FAIL;
  // Runs the refresh before returning. A message posted earlier stays in the queue and finds
  // nothing pending unless something was invalidated since; it then just lays out and redraws.
  SendMessageW(state_->window, kRefreshMessage, 0, 0);
  return S_OK;
}

HRESULT Framework::SetModes(INT32 modes) {
  State &s = *state_;
  if (!s.loaded) return E_FAIL;
  s.modes = modes;
  Layout(s);
  Redraw(s);
  return S_OK;
}

// The global colours, as HSB values.
namespace {
const PROPERTYKEY *const kColourKeys[3] = {&UI_PKEY_GlobalBackgroundColor, &UI_PKEY_GlobalHighlightColor,
                                           &UI_PKEY_GlobalTextColor};
int ColourIndex(REFPROPERTYKEY key) {
  for (int i = 0; i < 3; ++i)
    if (key == *kColourKeys[i]) return i;
  return -1;
}
}  // namespace

HRESULT Framework::GetCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = 3;
  return S_OK;
}

HRESULT Framework::GetAt(DWORD index, PROPERTYKEY *key) {
  if (!key) return E_POINTER;
  if (index >= 3) return E_INVALIDARG;
  *key = *kColourKeys[index];
  return S_OK;
}

HRESULT Framework::GetValue(REFPROPERTYKEY key, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  PropVariantInit(value);
  int i = ColourIndex(key);
  if (i < 0) return E_INVALIDARG;
  value->vt = VT_UI4;
  value->ulVal = state_->hsb[i];
  return S_OK;
}

// Stores the value without showing it: the drawing colours change in Commit, so several can be set
// and appear together.
HRESULT Framework::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) {
  int i = ColourIndex(key);
  if (i < 0 || value.vt != VT_UI4) return E_INVALIDARG;
  state_->hsb[i] = value.ulVal;
  state_->hsbSet[i] = true;
  return S_OK;
}

HRESULT Framework::Commit() {
  State &s = *state_;
  for (int i = 0; i < 3; ++i)
    if (s.hsbSet[i]) s.colours[i] = HsbToColor(s.hsb[i]);
  Redraw(s);
  return S_OK;
}

}  // namespace qv::ribbon
