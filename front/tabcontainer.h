// CTabContainer: the tab list of the tab layout (ids, texts, text numbers, shown flags),
// kept apart from the tab control and pushed into it in one pass.
#pragma once
#include <cstdint>
#include <vector>
#include <win32/win32.h>
#include <win32/treetab.h>

class CTabContainer {
 public:
  struct TABITEM {
    uint64_t id;
    uint32_t textOffset;
    uint32_t textNumber;
    uint32_t flags;  // bit 0: shown in the control
  };

  void Clear();
  // 1 and the index of the first item with the id; 0 when there is none.
  int Find(uint64_t id, size_t *index) const;
  size_t Add(const TCITEMW &item);
  size_t Insert(size_t index, const TCITEMW &item);
  int Remove(uint64_t id);
  void SetShown(uint64_t id, bool shown);
  int IsShown(uint64_t id) const;
  void SetTextNumber(uint64_t id, uint32_t number);
  void SetText(uint64_t id, const WCHAR *text);
  // Texts with a number follow the current interface language; the buffer is rebuilt.
  void ReadTexts();
  size_t ReadFromControl(HWND control);
  // The control shows exactly the shown items, in order; its tab count afterwards.
  int PushToControl(HWND control) const;

  size_t Count() const { return items.size(); }
  const TABITEM &Item(size_t index) const { return items[index]; }
  const WCHAR *Text(size_t index) const;
  size_t TextLength() const { return textLength; }

 private:
  uint32_t AppendText(const WCHAR *text);

  std::vector<TABITEM> items;
  std::vector<WCHAR> texts;
  uint32_t textLength = 0;
};
