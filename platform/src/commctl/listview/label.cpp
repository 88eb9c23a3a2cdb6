// List-view label editing in an Edit child (Enter keeps, Escape drops, losing the focus keeps)
// and the info tips asked for on hover.
#include <algorithm>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

constexpr int kTipRoom = 1024;

// Adapter for the LabelEdit template. The window argument is dropped because EndEdit works from
// s.edit.
void Finish(HWND, State &s, bool keep) { EndEdit(s, keep); }

// The state belongs to the parent window. Messages reach the shared label handler only while this
// window is the current edit and its previous procedure is known; otherwise the default procedure
// takes them.
LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  State *s = StateOf<State>(GetParent(h));
  if (!s || s->edit != h || !s->editProc) return DefWindowProcW(h, m, w, l);
  return LabelEdit<State, Finish>::Dispatch(h, *s, m, w, l);
}

// In the report view the edit ends at the right edge of column 0. In the other views it grows to
// the text width plus 16 pixels if the label is narrower than that.
RECT EditRect(State &s, int index) {
  RECT r{};
  ItemRect(s, index, LVIR_LABEL, &r);
  if (ViewOf(s.self) == LVS_REPORT) {
    int left = 0, right = 0;
    if (ColumnEdges(s, 0, &left, &right)) r.right = right;
  } else {
    r.right = std::max<int>(r.right, r.left + StringWidth(s, TextOf(s, index, 0)) + 16);
  }
  if (ViewOf(s.self) == LVS_ICON) r.bottom = r.top + ItemHeight(s) + 2;
  return r;
}

}  // namespace

// Returns the new edit, or null when the index is invalid, creation fails or the parent refuses.
// The edit starts hidden, and is subclassed and shown only after the parent agrees.
HWND EditLabel(State &s, int index) {
  // Ending an open edit notifies the parent, whose handler may change the items, so the index is
  // checked only afterwards.
  if (s.edit) EndEdit(s, true);
  if (!Valid(s, index)) return nullptr;
  if (GetFocus() != s.self) SetFocus(s.self);
  // Scrolling comes before EditRect because the rectangle is in client coordinates. It also comes
  // before s.edit is set, since SetOrigin ends an open edit whenever the origin moves.
  EnsureVisible(s, index, false);
  RECT r = EditRect(s, index);
  std::u16string text = TextOf(s, index, 0);
  HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, s.self, nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(user::controls::DrawFont(s.font)), FALSE);
  s.edit = edit;
  s.editItem = index;
  // The parent may reach the edit (LVM_GETEDITCONTROL) while it decides.
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  di.item.iItem = index;
  di.item.pszText = const_cast<LPWSTR>(text.c_str());
  di.item.cchTextMax = static_cast<int>(text.size() + 1);
  di.item.state = GetState(s, index);
  di.item.lParam = ParamOf(s, index);
  // A nonzero answer refuses the edit. The second test catches an edit that was ended or replaced
  // during the notification, in which case s.edit is not this call's to clear.
  if (SendNotify(s.self, s, LVN_BEGINLABELEDITW, &di.hdr) || s.edit != edit) {
    if (s.edit == edit) s.edit = nullptr, s.editItem = -1;
    if (IsWindow(edit)) DestroyWindow(edit);
    return nullptr;
  }
  s.editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  return edit;
}

// The ending flag stays set through the notification and the focus change, so a nested call
// returns at once instead of finishing the same edit twice.
void EndEdit(State &s, bool commit) {
  if (!s.edit || s.ending) return;
  s.ending = true;
  HWND edit = s.edit;
  int index = s.editItem;
  int length = GetWindowTextLengthW(edit);
  // One extra character holds the terminator and is cut off again below: a 5-character label reads
  // into 6 and is resized to 5.
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = index;
  // A null text tells the parent that the edit was cancelled.
  di.item.pszText = commit ? text.data() : nullptr;
  di.item.cchTextMax = static_cast<int>(text.size() + 1);
  di.item.lParam = ParamOf(s, index);
  LRESULT keep = SendNotify(s.self, s, LVN_ENDLABELEDITW, &di.hdr);
  // The index is checked again because the parent has just run. Owner-data and callback items keep
  // their text with the parent, so nothing is stored for them.
  if (commit && keep && Valid(s, index) && !OwnerData(s.self) && !s.items[size_t(index)].textCallback) {
    LVITEMW set{};
    set.mask = LVIF_TEXT;
    set.iItem = index;
    set.pszText = text.data();
    SetItem(s, &set);
  }
  s.edit = nullptr;
  s.editItem = -1;
  bool hadFocus = GetFocus() == edit;
  if (IsWindow(edit)) {
    // The previous procedure goes back first, so the messages from the focus change and the
    // destruction bypass EditProc.
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.editProc));
    if (hadFocus) SetFocus(s.self);
    DestroyWindow(edit);
  }
  s.editProc = nullptr;
  s.ending = false;
  if (Valid(s, index)) InvalidateItem(s, index);
}

void AskInfoTip(State &s, int index) {
  WCHAR buffer[kTipRoom] = {};
  NMLVGETINFOTIPW tip{};
  // A label cut short is offered as the tip's start; a whole one is not repeated.
  std::u16string text = TextOf(s, index, 0);
  RECT label;
  ItemRect(s, index, LVIR_LABEL, &label);
  // With text 98 wide and a label of 100, 98 + 4 exceeds 100, so the label counts as cut short.
  if (StringWidth(s, text) + 4 > label.right - label.left) {
    size_t n = std::min(text.size(), static_cast<size_t>(kTipRoom - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  } else {
    tip.dwFlags = LVGIT_UNFOLDED;
  }
  tip.pszText = buffer;
  tip.cchTextMax = kTipRoom;
  tip.iItem = index;
  tip.lParam = ParamOf(s, index);
  if (s.exStyle & LVS_EX_INFOTIP) SendNotify(s.self, s, LVN_GETINFOTIPW, &tip.hdr);
  // The parent may have filled the whole buffer, so the end is forced before it is read as a
  // string.
  buffer[kTipRoom - 1] = 0;
  s.tipText = buffer;
}

}  // namespace qv::commctl::listview
