// The up-down control's buddy: its number text or list selection, placement beside the control
// and its arrow keys.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commctl/updown/updown.h"
#include <win32/nls.h>

namespace qv::commctl::updown {
namespace {

// Ties a neighbouring window to the up-down control: WriteBuddy shows the position as text or a
// list box selection, and ReadBuddy takes it back if it lies in the range. AttachBuddy first
// releases the old buddy, then places the new one and, for UDS_ARROWKEYS, puts BuddyProc in front
// of its window procedure. That link lives in two properties on the buddy window, which BuddyProc
// looks up again for each message, so ReleaseBuddy can cut it by removing them.
constexpr char16_t kOwnerProp[] = u"qv.updown.owner";
constexpr char16_t kProcProp[] = u"qv.updown.proc";
// The list box messages a list box buddy answers.
constexpr UINT kListSetCurSel = 0x0186;
constexpr UINT kListGetCurSel = 0x0188;

bool IsListBox(HWND w) {
  char16_t name[16] = {};
  GetClassNameW(w, name, 16);
  return lstrcmpiW(name, u"ListBox") == 0;
}

std::u16string Separator() {
  char16_t sep[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) <= 0) return u",";
  return sep;
}

std::u16string Format(int value, int base, bool thousands) {
  if (base == 16) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value));
    return std::u16string(buf, buf + strlen(buf));
  }
  // Widening before the negation lets the lowest int, -2147483648, lose its sign without overflow.
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  std::u16string out, sep = thousands ? Separator() : u"";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before i = 1 and i = 4. Testing i keeps one from leading a number such as 123.
    if (i && !sep.empty() && (digits.size() - i) % 3 == 0) out += sep;
    out += static_cast<char16_t>(digits[i]);
  }
  return value < 0 ? u"-" + out : out;
}

bool Parse(std::u16string text, int base, bool thousands, int *value) {
  if (thousands && base == 10) {
    std::u16string sep = Separator();
    // Separators are dropped wherever they stand, so with a comma 1,2,34 reads as 1234. An empty
    // separator has to be skipped: find would match it at 0 again and again and the loop would not
    // end.
    for (size_t at; !sep.empty() && (at = text.find(sep)) != std::u16string::npos;) text.erase(at, sep.size());
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (negative) ++i;
  if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
  // Nothing left after the sign or prefix means no number: empty text, a lone minus and, in base
  // 16, a bare 0x fail here.
  if (i >= text.size()) return false;
  long long n = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    int digit = c >= u'0' && c <= u'9' ? c - u'0'
                : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                        : -1;
    if (digit < 0) return false;
    n = n * base + digit;
    // Checking after each digit keeps n small enough that a long run of digits can't overflow it.
    // One past the largest int may pass, since -2147483648 needs it; the test after the sign is
    // applied rejects it as a positive number.
    if (n > 0x7FFFFFFFLL + 1) return false;
  }
  n = negative ? -n : n;
  if (n > 0x7FFFFFFF || n < -0x7FFFFFFFLL - 1) return false;
  *value = static_cast<int>(n);
  return true;
}

// What the buddy's properties hold while the up-down control hears its arrow keys.
struct Buddy {
  HWND owner;
  WNDPROC old;
};

LRESULT Own(HWND w, Buddy &b, UINT m, WPARAM wp, LPARAM lp) {
  return b.old ? CallWindowProcW(b.old, w, m, wp, lp) : DefWindowProcW(w, m, wp, lp);
}

// WM_KEYDOWN and WM_KEYUP: the up and down arrows go to the up-down control.
template <UINT message>
LRESULT BuddyArrow(HWND w, Buddy &b, WPARAM wp, LPARAM lp) {
  // Once ReleaseBuddy has removed the owner property, b.owner is null and the arrows go back to
  // the buddy's own procedure.
  if (b.owner && (wp == VK_UP || wp == VK_DOWN)) return SendMessageW(b.owner, message, wp, lp);
  return Own(w, b, message, wp, lp);
}

LRESULT BuddyNcDestroy(HWND w, Buddy &b, WPARAM wp, LPARAM lp) {
  // b is a copy made before the properties go, so b.old can still pass this last message on after
  // the cleanup.
  if (b.old) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(b.old));
    RemovePropW(w, kOwnerProp);
    RemovePropW(w, kProcProp);
  }
  return Own(w, b, WM_NCDESTROY, wp, lp);
}

constexpr auto kBuddyHandlers = MakeMessageMap<RecordHandler<Buddy>>({
    {WM_KEYDOWN, BuddyArrow<WM_KEYDOWN>},
    {WM_KEYUP, BuddyArrow<WM_KEYUP>},
    {WM_NCDESTROY, BuddyNcDestroy},
});

LRESULT CALLBACK BuddyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Buddy b{static_cast<HWND>(GetPropW(w, kOwnerProp)), reinterpret_cast<WNDPROC>(GetPropW(w, kProcProp))};
  return user::DispatchSubclass<Buddy, kBuddyHandlers>(w, b, b.old, m, wp, lp);
}

void Place(HWND h, HWND buddy) {
  DWORD style = StyleOf(h);
  if (!(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
  HWND parent = GetParent(h);
  RECT b, u;
  GetWindowRect(buddy, &b);
  GetWindowRect(h, &u);
  // SetWindowPos takes a child's place in its parent's client coordinates, so the buddy's screen
  // rectangle is converted. The control's own rectangle supplies just a width and needs no
  // conversion.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&b), 2);
  int width = u.right - u.left, height = b.bottom - b.top;
  // The control overlaps the buddy's border by two pixels, so the pair keeps the buddy's width.
  constexpr int kOverlap = 2;
  // With a control 18 wide and a buddy from 100 to 200, shrink is 16: right-aligned, the buddy
  // ends at 184 and the control runs from 182 to 200.
  int shrink = width - kOverlap;
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, 0, 0, b.right - b.left - shrink, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, b.right - width, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(buddy, nullptr, b.left + shrink, b.top, b.right - b.left - shrink, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, b.left, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

void WriteBuddy(HWND h, const State &s) {
  if (!s.buddy || !IsWindow(s.buddy) || !(StyleOf(h) & UDS_SETBUDDYINT)) return;
  if (IsListBox(s.buddy)) {
    SendMessageW(s.buddy, kListSetCurSel, static_cast<WPARAM>(s.pos), 0);
    return;
  }
  std::u16string text = Format(s.pos, s.base, !(StyleOf(h) & UDS_NOTHOUSANDS));
  SetWindowTextW(s.buddy, text.c_str());
}

bool ReadBuddy(HWND h, State &s) {
  // Without a linked buddy the stored position is the answer, so this counts as success.
  if (!s.buddy || !IsWindow(s.buddy) || !(StyleOf(h) & UDS_SETBUDDYINT)) return true;
  int value = 0;
  if (IsListBox(s.buddy)) {
    value = static_cast<int>(SendMessageW(s.buddy, kListGetCurSel, 0, 0));
    if (value < 0) return false;
  } else {
    int n = GetWindowTextLengthW(s.buddy);
    // One extra character leaves room for the terminator; the resize then cuts the string to what
    // was really copied.
    std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(s.buddy, text.data(), n + 1)));
    if (!Parse(text, s.base, !(StyleOf(h) & UDS_NOTHOUSANDS), &value)) return false;
  }
  // The limits may be given in either order, hence min and max. On failure s.pos keeps its last
  // good value.
  if (value < std::min(s.lower, s.upper) || value > std::max(s.lower, s.upper)) return false;
  s.pos = value;
  return true;
}

void ReleaseBuddy(HWND h, State &s) {
  HWND old = s.buddy;
  s.buddy = nullptr;
  // The owner property tells whether this control took the buddy's keys; if not, there is no
  // procedure to give back.
  if (!old || !IsWindow(old) || GetPropW(old, kOwnerProp) != h) return;
  auto proc = reinterpret_cast<WNDPROC>(GetPropW(old, kProcProp));
  // Another subclass on top keeps ours in its chain; only the owner link is cut then.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(old, GWLP_WNDPROC)) == BuddyProc && proc) {
    SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    RemovePropW(old, kProcProp);
  }
  RemovePropW(old, kOwnerProp);
}

void AttachBuddy(HWND h, State &s, HWND buddy) {
  ReleaseBuddy(h, s);
  if (!buddy || !IsWindow(buddy)) return;
  s.buddy = buddy;
  Place(h, buddy);
  if (!(StyleOf(h) & UDS_ARROWKEYS) || GetPropW(buddy, kProcProp)) return;
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(buddy, GWLP_WNDPROC));
  // Both properties must be in place before the procedure is swapped, because BuddyProc finds the
  // old procedure through them from its first message on.
  SetPropW(buddy, kOwnerProp, h);
  SetPropW(buddy, kProcProp, reinterpret_cast<HANDLE>(old));
  SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
}

}  // namespace qv::commctl::updown
