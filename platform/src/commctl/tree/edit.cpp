// Label editing: an Edit child over the item's label, TVN_BEGINLABELEDITW before and
// TVN_ENDLABELEDITW after, Enter keeping and Escape dropping the text.
#include <algorithm>
#include <vector>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// Runs in-place label editing. BeginEdit creates the child edit box, asks the parent through
// TVN_BEGINLABELEDITW and only then puts EditProc in front of the box's own window procedure,
// which is kept both in the state and in a window property. Messages then pass through EditProc to
// a dispatcher that is given Finish as its way to close the edit. EndEdit clears s.edit and
// s.editing before it notifies the parent, so a nested call finds nothing to end.
void Finish(HWND edit, State &s, bool keep) { EndEdit(GetParent(edit), s, !keep); }

LRESULT CALLBACK EditProc(HWND edit, UINT m, WPARAM w, LPARAM l) {
  HWND tree = GetParent(edit);
  State *s = tree ? StateOf<State>(tree) : nullptr;
  // Messages still reach the box after EndEdit has cleared s.edit; the procedure kept in the
  // window property serves them without the state.
  if (!s || s->edit != edit || !s->editProc) {
    auto original = reinterpret_cast<WNDPROC>(GetPropW(edit, u"qv.tree.editproc"));
    return original ? CallWindowProcW(original, edit, m, w, l) : DefWindowProcW(edit, m, w, l);
  }
  try {
    return LabelEdit<State, Finish>::Dispatch(edit, *s, m, w, l);
  } catch (...) {
    return 0;
  }
}

LRESULT NotifyEdit(HWND h, State &s, UINT code, Item *item, LPWSTR text, int room) {
  NMTVDISPINFOW nm{};
  nm.item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;
  nm.item.hItem = HandleOf(item);
  nm.item.state = item->state;
  nm.item.stateMask = 0xFFFF;
  nm.item.lParam = item->param;
  nm.item.pszText = text;
  nm.item.cchTextMax = room;
  return SendNotify(h, s, code, &nm.hdr);
}

}  // namespace

HWND BeginEdit(HWND h, State &s, Item *item) {
  // Ending a running edit notifies the parent, which may delete items, so the item is checked
  // against s.live only after this.
  if (s.edit) EndEdit(h, s, false);
  if (!item || !s.live.count(item)) return nullptr;
  SetFocus(h);
  EnsureVisible(h, s, item);
  Parts parts;
  if (!PartsOf(h, s, item, &parts)) return nullptr;
  std::u16string text = TextOf(h, s, item);
  RECT client;
  GetClientRect(h, &client);
  // A label 100 pixels wide gets a box of 116, one of 20 gets the minimum of 48. The next line
  // cuts the box at the client's right edge but leaves it at least 24.
  int width = std::max<int>(parts.label.right - parts.label.left + 16, 48);
  width = std::min<int>(width, std::max<int>(client.right - parts.label.left, 24));
  HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
                              parts.label.left, parts.label.top - 1, width, parts.label.bottom - parts.label.top + 2,
                              h, nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(s, item->state & TVIS_BOLD)), 0);
  s.edit = edit;
  s.editing = item;
  std::vector<WCHAR> buffer(text.begin(), text.end());
  buffer.push_back(0);
  // The parent can end the edit from inside this notification; s.edit then no longer matches, and
  // the fields may already belong to another edit, so they are cleared only on a match.
  if (NotifyEdit(h, s, TVN_BEGINLABELEDITW, item, buffer.data(), static_cast<int>(buffer.size())) || s.edit != edit) {
    if (s.edit == edit) s.edit = nullptr, s.editing = nullptr;
    DestroyWindow(edit);
    return nullptr;
  }
  s.editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  SetPropW(edit, u"qv.tree.editproc", reinterpret_cast<HANDLE>(s.editProc));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc));
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  return edit;
}

bool EndEdit(HWND h, State &s, bool cancel) {
  if (!s.edit) return false;
  HWND edit = s.edit;
  Item *item = s.editing;
  s.edit = nullptr;
  s.editing = nullptr;
  int length = GetWindowTextLengthW(edit);
  std::vector<WCHAR> text(size_t(std::max(length, 0)) + 1, 0);
  GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
  bool hadFocus = GetFocus() == edit;
  if (item && s.live.count(item)) {
    LRESULT keep = NotifyEdit(h, s, TVN_ENDLABELEDITW, item, cancel ? nullptr : text.data(),
                              cancel ? 0 : static_cast<int>(text.size()));
    // The handler may have deleted the item, hence the second look in s.live. An item whose text
    // belongs to the parent hands the new text over instead of storing it.
    if (!cancel && keep && s.live.count(item)) {
      if (item->textCallback) NotifyEdit(h, s, TVN_SETDISPINFOW, item, text.data(), static_cast<int>(text.size()));
      else item->text = text.data();
    }
  }
  // The edit goes with its own procedure again, so it frees what it holds.
  if (auto original = reinterpret_cast<WNDPROC>(GetPropW(edit, u"qv.tree.editproc")))
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  RemovePropW(edit, u"qv.tree.editproc");
  DestroyWindow(edit);
  if (hadFocus && IsWindow(h)) SetFocus(h);
  if (IsWindow(h)) Changed(h, s);
  return true;
}

}  // namespace qv::commctl::tree
