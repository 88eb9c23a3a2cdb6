// The editor's list of suggestions for the word at hand: a check fills it for the finding
// the user looks at (the spell check's quick options hand hunspell's suggestions to it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>

QV_DEFINE_GUID(IID_ISuggestionList, 0x71580E8F, 0x0EEC, 0x436B, 0xB2, 0x21, 0xBD, 0x39, 0xA7, 0xA1, 0x7E, 0xCC);

// One entry of the list; cleared before it is filled.
enum : uint32_t {
  SUGGESTION_TEXT = 0x10,  // text is set
  SUGGESTION_WORD = 0x02,  // a replacement of a word
};
struct SUGGESTION_ITEM {
  uint32_t size;  // 48
  uint32_t flags;
  int32_t reserved1;
  int32_t kind;  // 1: a speller's suggestion
  uint64_t reserved2[2];
  const WCHAR *text;
  uint64_t reserved3;
};
static_assert(sizeof(SUGGESTION_ITEM) == 48);
static_assert(offsetof(SUGGESTION_ITEM, text) == 32);

struct ISuggestionList : IUnknown {
  // Empties the list; nonzero when the list refuses (then nothing is added).
  virtual HRESULT Clear() = 0;
  // Adds the item at the index.
  virtual HRESULT AddItem(ULONG index, const SUGGESTION_ITEM *item) = 0;
};
