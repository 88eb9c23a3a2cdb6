// The check-list panel of the common report page.
#include "checklistpanel.h"

#include "windows/checklist.h"

// Any nonzero check becomes 1, so the comparison in Update sees just 0 and 1.
uiCheck::uiCheck(UINT itemId, int check, DWORD pass) : CmdUI(CMDUI_CONTROL, nullptr, nullptr, pass), checked(check ? 1 : 0) {
  id = itemId;
}

// CMDUI_ANYENABLED is reported even for on == 0. A disabled item is not greyed: Listed() turns
// false and Update takes it out of the list.
int uiCheck::Enable(int on) {
  result |= CMDUI_ANYENABLED;
  enabled = on != 0;
  return 1;
}

int uiCheck::Show(int on) {
  shown = on != 0;
  return 1;
}

MessageMap CDlgCheckList::map_{};
MessageMapEntry CDlgCheckList::entries_[1] = {
    MapEntry(MessageKey(CDlgCheckList::kListId, WM_NOTIFY), &CDlgCheckList::OnListNotify),
};

CDlgCheckList::CDlgCheckList() { LinkMessageMap(map_, entries_); }

// The four vectors run in parallel, one index per item, so each must grow and shrink with the
// others.
void CDlgCheckList::AddItem(UINT id, const WCHAR *text, int check) {
  texts.push_back(pool.Add(text ? text : u""));
  checks.push_back(check ? 1 : 0);
  ids.push_back(id);
  listed.push_back(1);
  Refill();
}

void CDlgCheckList::Clear() {
  texts.clear();
  checks.clear();
  ids.clear();
  listed.clear();
  // The texts point into the pool, so they are dropped before it is cleared.
  pool.Clear(false);
  Refill();
}

void CDlgCheckList::OnInitDialog() {
  CDlgStatic::OnInitDialog();
  HWND list = List();
  if (!list) return;
  dlgResize::AddItem(list, 15);
  ListViewPrepareChecks(list, drawFrame, FALSE);
  // One column of check boxes, single selection, the selection shown only with the focus.
  ModifyWindowStyle(list, LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER, LVS_TYPEMASK | LVS_SHOWSELALWAYS);
  Refill();
}

void CDlgCheckList::OnListNotify(WPARAM *, LPARAM *lParam) {
  HWND list = List();
  if (list) current.result = CheckListNotify(list, reinterpret_cast<NMHDR *>(*lParam));
}

// The listed items in order, with their texts and check states.
void CDlgCheckList::Refill() {
  // Without the dialog the items just collect in the vectors; OnInitDialog fills the list from
  // them later.
  HWND list = List();
  if (!list) return;
  std::vector<const WCHAR *> shownTexts;
  std::vector<DWORD> shownChecks;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!listed[i]) continue;
    shownTexts.push_back(texts[i]);
    shownChecks.push_back(checks[i]);
  }
  ListViewInitCheckList(list, shownTexts.data(), shownChecks.data(), static_cast<int>(shownTexts.size()));
}

// The user's clicks: the list's check states back into the listed items.
void CDlgCheckList::ReadChecks() {
  HWND list = List();
  if (!list) return;
  std::vector<DWORD> shownChecks;
  for (size_t i = 0; i < ids.size(); ++i)
    if (listed[i]) shownChecks.push_back(checks[i]);
  int n = ListViewGetCheckStates(list, shownChecks.data(), static_cast<int>(shownChecks.size()), nullptr);
  size_t k = 0;
  for (size_t i = 0; i < ids.size() && k < static_cast<size_t>(n); ++i)
    if (listed[i]) checks[i] = shownChecks[k++] ? 1 : 0;
}

void CDlgCheckList::Update(HWND hostWindow, DWORD pass) {
  // The clicks are read first, because the handlers are shown checks and a Refill overwrites the
  // list from it.
  ReadChecks();
  bool changed = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    uiCheck ui(ids[i], static_cast<int>(checks[i]), pass & CMDUI_WRITE);
    // The record lives on the stack, which works because SendMessageW returns after the handler
    // has run.
    if (hostWindow) SendMessageW(hostWindow, CmdUIMessage(), 0xFFFF0000u + ids[i], reinterpret_cast<LPARAM>(&ui));
    BYTE nowListed = ui.Listed() ? 1 : 0;
    DWORD nowChecked = ui.checked ? 1 : 0;
    if (nowListed != listed[i] || nowChecked != checks[i]) changed = true;
    listed[i] = nowListed;
    checks[i] = nowChecked;
  }
  // An unchanged pass leaves the list alone instead of filling it again.
  if (changed) Refill();
}
