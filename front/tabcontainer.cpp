// The tab layout's tab list.
#include "tabcontainer.h"

#include "fronttexts.h"
#include "lang/multilang.h"

namespace {
// Keeps a list of tabs apart from a tab control and carries it to and from the control with window
// messages. Items hold offsets into one shared text buffer that is only appended to, so replaced
// or removed texts stay there until ReadTexts or Clear starts it afresh. ReadFromControl fills the
// list, edits find tabs by id, and PushToControl then carries the shown ones to the control.
const WCHAR kEmpty[] = u"";

bool SameText(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}
}  // namespace

void CTabContainer::Clear() {
  items.clear();
  textLength = 0;
}

// The first match wins, so of several items with one id, such as 0 for those added without
// TCIF_PARAM, edits reach only the first.
int CTabContainer::Find(uint64_t id, size_t *index) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) {
      if (index) *index = i;
      return 1;
    }
  return 0;
}

uint32_t CTabContainer::AppendText(const WCHAR *text) {
  if (!text) text = kEmpty;
  size_t n = 0;
  while (text[n]) ++n;
  uint32_t at = textLength;
  // Growing may move the buffer, which is why items store offsets and why a pointer from Text must
  // not be kept across an append. In an empty list "ab" goes to offset 0 and sets textLength to 3,
  // where the next text starts.
  if (texts.size() < at + n + 1) texts.resize(at + n + 1);
  for (size_t i = 0; i <= n; ++i) texts[at + i] = text[i];
  textLength = at + static_cast<uint32_t>(n) + 1;
  return at;
}

const WCHAR *CTabContainer::Text(size_t index) const {
  // Compared with textLength rather than the buffer size, since old characters remain in the
  // buffer after Clear.
  if (index >= items.size() || items[index].textOffset >= textLength) return kEmpty;
  return texts.data() + items[index].textOffset;
}

size_t CTabContainer::Insert(size_t index, const TCITEMW &item) {
  TABITEM tab{};
  tab.id = (item.mask & TCIF_PARAM) ? static_cast<uint64_t>(item.lParam) : 0;
  tab.textOffset = AppendText((item.mask & TCIF_TEXT) ? item.pszText : nullptr);
  tab.flags = 1;
  if (index >= items.size()) index = items.size();
  if (items.size() == items.capacity()) items.reserve(items.size() + 32);
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), tab);
  return index;
}

size_t CTabContainer::Add(const TCITEMW &item) { return Insert(items.size(), item); }

int CTabContainer::Remove(uint64_t id) {
  size_t at;
  if (!Find(id, &at)) return 0;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
  return 1;
}

void CTabContainer::SetShown(uint64_t id, bool shown) {
  size_t at;
  if (!Find(id, &at)) return;
  if (shown)
    items[at].flags |= 1;
  else
    items[at].flags &= ~1u;
}

int CTabContainer::IsShown(uint64_t id) const {
  size_t at;
  return Find(id, &at) ? static_cast<int>(items[at].flags & 1) : 0;
}

void CTabContainer::SetTextNumber(uint64_t id, uint32_t number) {
  size_t at;
  if (Find(id, &at)) items[at].textNumber = number;
}

void CTabContainer::SetText(uint64_t id, const WCHAR *text) {
  size_t at;
  if (!Find(id, &at)) return;
  // An unchanged text is not appended again, which keeps repeated calls from growing the buffer.
  if (SameText(Text(at), text ? text : kEmpty)) return;
  items[at].textOffset = AppendText(text);
}

void CTabContainer::ReadTexts() {
  // The texts are copied out first because Text points into the buffer that the swap below frees;
  // appending the copies leaves no unused texts behind.
  std::vector<std::u16string> wanted;
  wanted.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const WCHAR *text = items[i].textNumber ? FrontTexts().GetString(items[i].textNumber, Text(i)) : Text(i);
    wanted.emplace_back(text ? text : kEmpty);
  }
  std::vector<WCHAR>().swap(texts);
  textLength = 0;
  for (size_t i = 0; i < items.size(); ++i) items[i].textOffset = AppendText(wanted[i].c_str());
}

size_t CTabContainer::ReadFromControl(HWND control) {
  Clear();
  int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR buffer[1024] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    if (!SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
    buffer[1023] = 0;
    item.pszText = buffer;
    Add(item);
  }
  return items.size();
}

int CTabContainer::PushToControl(HWND control) const {
  int n = 0;
  // n is the next control position to settle. With tabs A, B, C in the control and only A and C
  // shown, A matches at 0, C overwrites B at 1, and the old C at 2 is deleted by the last loop.
  for (size_t i = 0; i < items.size(); ++i) {
    if (!(items[i].flags & 1)) continue;
    TCITEMW present{};
    present.mask = TCIF_PARAM;
    int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(Text(i));
    item.lParam = static_cast<LPARAM>(items[i].id);
    if (n < count && SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&present))) {
      if (static_cast<uint64_t>(present.lParam) != items[i].id)
        SendMessageW(control, TCM_SETITEMW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&item));
      ++n;
    } else if (SendMessageW(control, TCM_INSERTITEMW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&item)) >= 0) {
      ++n;
    }
  }
  // A refused deletion ends the loop, which would otherwise never finish.
  while (static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0)) > n)
    if (!SendMessageW(control, TCM_DELETEITEM, static_cast<WPARAM>(n), 0)) break;
  return static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
}
