// The editor window's segment-error panes.
#include "mainwnd/errorpanes.h"

#include <cstring>
#include <interfaces/editdocument.h>
#include <win32/listview.h>
#include <win32/user.h>
#include "objects/guarded.h"

// Shows the findings of one segment in a list with a detail text beside it, and reports a
// double-clicked finding to a callback. A fill runs BeginFill, AddFinding per finding, then
// EndFill, which swaps the collected set in and calls ShowList. The nested window passes list
// notifications on to OnSelected and OnActivated, so clicks and refills meet in the same selected
// number and text. This data lives apart from the window: it can be set before Create, which shows
// what is there.
class CSegmentErrorPanes::CWindow final : public bWnd {
 public:
  explicit CWindow(CSegmentErrorPanes *owner) : owner(owner) {}
  void OnNotify(WPARAM *, LPARAM *lParam) override {
    const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
    if (!header || header->idFrom != kList) return;
    if (header->code == LVN_ITEMCHANGED) {
      const auto *change = reinterpret_cast<const NMLISTVIEW *>(*lParam);
      // Only a change of the selected bit matters, not focus. The list is then asked for its
      // current selection rather than trusting the item in the message, so a lost selection
      // arrives as -1 and clears the text.
      if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
        owner->OnSelected(static_cast<int>(SendMessageW(header->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                        LVNI_SELECTED)));
    } else if (header->code == NM_DBLCLK) {
      owner->OnActivated(reinterpret_cast<const NMITEMACTIVATE *>(*lParam)->iItem);
    }
  }

 private:
  CSegmentErrorPanes *owner;
};

CSegmentErrorPanes::CSegmentErrorPanes(std::function<void(int, int)> activate) : activate(std::move(activate)) {}

CSegmentErrorPanes::~CSegmentErrorPanes() {
  // The window is destroyed while its CWindow object still exists, since messages sent during
  // DestroyWindow may still go to that object.
  Destroy();
  delete window;
}

HRESULT CSegmentErrorPanes::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface has its own base within the object, so the cast has to pick the right one
  // before the pointer is stored as void.
  if (IsEqualGuid(riid, IID_ISegmentErrorPane)) *ppv = static_cast<ISegmentErrorPane *>(this);
  else if (IsEqualGuid(riid, IID_ISegmentErrorText)) *ppv = static_cast<ISegmentErrorText *>(this);
  else return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CSegmentErrorPanes::BeginFill(int caretRow) {
  fillRow = caretRow;
  // Only the collecting list is cleared. The findings on show, and the row they belong to, stay
  // valid until EndFill.
  filling.clear();
  return S_OK;
}

HRESULT CSegmentErrorPanes::AddFinding(const SEGMENT_FINDING *finding) {
  if (!finding) return E_POINTER;
  // A larger size is accepted, so a caller with a longer record still works; a smaller one would
  // lack fields read below.
  if (finding->size < sizeof(SEGMENT_FINDING)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Null strings become empty ones, so later code can use the texts without null checks.
    filling.push_back({finding->number, finding->check ? finding->check : u"", finding->message ? finding->message : u"",
                       finding->value ? finding->value : u"", finding->start, finding->end});
    return S_OK;
  });
}

HRESULT CSegmentErrorPanes::EndFill() {
  return Guarded([&]() -> HRESULT {
    // Another row starts with no finding selected; the same row keeps its pick.
    if (fillRow != row) selected = -1;
    row = fillRow;
    findings.swap(filling);
    filling.clear();
    // selected holds a finding's number, not its place in the list. With 7 selected and new
    // findings 3 and 7 the pick survives at index 1; with 3 and 8 it falls back to -1.
    bool kept = false;
    for (const FINDING &one : findings) kept = kept || one.number == selected;
    if (!kept) selected = -1;
    ShowList();
    return S_OK;
  });
}

HRESULT CSegmentErrorPanes::GetValue(int *value) {
  if (!value) return E_POINTER;
  *value = selected;
  // Without a selection the value is -1 and the result S_FALSE, so a caller that only tests for
  // failure must still look at the value.
  return selected >= 0 ? S_OK : S_FALSE;
}

HRESULT CSegmentErrorPanes::SetText(const WCHAR *given) {
  return Guarded([&]() -> HRESULT {
    // The text is kept even when there is no window; Create gives it to the new edit control.
    text = given ? given : u"";
    if (HWND shown = Window()) SetWindowTextW(GetDlgItem(shown, kText), text.c_str());
    return S_OK;
  });
}

HRESULT CSegmentErrorPanes::GetText(IMalloc *allocator, WCHAR **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!allocator) return E_INVALIDARG;
  // The block comes from the caller's allocator and passes to the caller, who frees it with the
  // same one. An empty text still gives a block, holding just the closing zero.
  auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *out = block;
  return S_OK;
}

std::u16string CSegmentErrorPanes::TextOf(const FINDING &finding) const {
  std::u16string shown = finding.check;
  // Separators appear only between parts that exist: "Length", "too long" and "42" give "Length:
  // too long", a line break and "42", while a value alone stands without a break before it.
  if (!finding.message.empty()) shown += (shown.empty() ? u"" : u": ") + finding.message;
  if (!finding.value.empty()) shown += (shown.empty() ? u"" : u"\r\n") + finding.value;
  return shown;
}

HWND CSegmentErrorPanes::Window() const {
  HWND shown = window ? window->GetHwnd() : nullptr;
  // The handle is checked with IsWindow because a parent takes its child windows down with it, so
  // the object can outlast its window.
  return shown && IsWindow(shown) ? shown : nullptr;
}

HWND CSegmentErrorPanes::Create(HWND parent) {
  if (HWND made = Window()) return made;
  // Reached only when no live window exists; what is deleted is an object left from a window that
  // is gone.
  delete window;
  window = new CWindow(this);
  // Created without WS_VISIBLE, so the pane stays hidden until it is shown from outside. Both
  // children are visible and appear with it.
  if (!window->Create(WS_CHILD | WS_CLIPCHILDREN, parent, 0, u"", 0, 0, 10, 10, 0, nullptr)) return nullptr;
  // The id kList is what OnNotify filters on and what GetDlgItem looks up later, so it must stay
  // the same in all three places.
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                                                      LVS_SHOWSELALWAYS,
                              0, 0, 10, 10, window->GetHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kList)),
                              nullptr, nullptr);
  const WCHAR *headers[3] = {u"Check", u"Message", u"Value"};
  const int widths[3] = {120, 220, 120};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<WCHAR *>(headers[i]);
    column.cx = widths[i];
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                  0, 0, 10, 10, window->GetHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kText)), nullptr,
                  nullptr);
  ShowList();
  return window->GetHwnd();
}

void CSegmentErrorPanes::Destroy() {
  // The CWindow object stays until the next Create or the destructor.
  if (HWND shown = Window()) DestroyWindow(shown);
}

void CSegmentErrorPanes::Move(const RECT &area) {
  HWND shown = Window();
  if (!shown) return;
  const int width = area.right - area.left, height = area.bottom - area.top;
  SetWindowPos(shown, nullptr, area.left, area.top, width, height, SWP_NOZORDER);
  // The list gets three fifths and the text the rest: a width of 500 splits into 300 and 200.
  // Taking the remainder by subtraction leaves no gap from rounding.
  const int split = width * 3 / 5;
  SetWindowPos(GetDlgItem(shown, kList), nullptr, 0, 0, split, height, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(shown, kText), nullptr, split, 0, width - split, height, SWP_NOZORDER);
}

void CSegmentErrorPanes::ShowList() {
  HWND shown = Window();
  if (!shown) return;
  HWND list = GetDlgItem(shown, kList);
  // Selection changes that the list reports while it is emptied and filled go through OnSelected
  // and would overwrite selected, so the number is saved here and put back after the loop.
  const int keep = selected;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int at = -1;
  for (size_t i = 0; i < findings.size(); ++i) {
    const FINDING &one = findings[i];
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Items are inserted in the order of findings into an unsorted list, so an item's index is
    // also its index in findings. OnSelected and OnActivated depend on that.
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<WCHAR *>(one.check.c_str());
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const std::u16string *columns[2] = {&one.message, &one.value};
    for (int c = 0; c < 2; ++c) {
      LVITEMW cell{};
      // Subitem 0 is the check name set by the insert, so message and value go to 1 and 2.
      cell.iSubItem = c + 1;
      cell.pszText = const_cast<WCHAR *>(columns[c]->c_str());
      SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&cell));
    }
    if (one.number == keep) at = static_cast<int>(i);
  }
  selected = keep;
  if (at >= 0) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, at, reinterpret_cast<LPARAM>(&state));
  }
  // Set directly as well, so the text is right when nothing is selected and no notification comes.
  SetText(at >= 0 ? TextOf(findings[static_cast<size_t>(at)]).c_str() : u"");
}

void CSegmentErrorPanes::OnSelected(int index) {
  // The list gives -1 when nothing is selected, which clears both the number and the text.
  if (index < 0 || static_cast<size_t>(index) >= findings.size()) {
    selected = -1;
    SetText(u"");
    return;
  }
  selected = findings[static_cast<size_t>(index)].number;
  SetText(TextOf(findings[static_cast<size_t>(index)]).c_str());
}

void CSegmentErrorPanes::OnActivated(int index) {
  // A double-click on empty space comes with index -1, and row is negative while no valid row has
  // been filled; neither reaches the callback.
  if (index < 0 || static_cast<size_t>(index) >= findings.size() || row < 0) return;
  OnSelected(index);
  // Copied before the callback, because a refill swaps findings and a reference into it would no
  // longer be valid.
  const int number = findings[static_cast<size_t>(index)].number;
  AddRef();  // showing the finding refills this pane
  if (activate) activate(row, number);
  // This may drop the last reference, so no member is touched after it.
  Release();
}
