// Coded target text: characters with one attribute word each, tag characters marked with
// the hidden-character attribute. Copies of attributed ranges, the tag-keeping splice and
// the editor of coded text that the replacement and typing use.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>

constexpr DWORD kTagAttribute = 0x80000;

// A coded text that owns its characters and attributes (one per character).
struct CODED_TEXT {
  std::u16string text;
  std::vector<DWORD> marks;
  UINT Length() const { return static_cast<UINT>(text.size()); }
};

// Characters start .. end of a coded text with their attributes (marks may be null: all
// 0); both ends are clamped to the text.
CODED_TEXT CopyAttributedRange(const WCHAR *text, const DWORD *marks, UINT length, UINT start, UINT end);

// Replaces start .. end of the coded text (ends clamped) by: the new text with the default
// attribute, then the tag characters that lay inside the range. Returns the length of
// what now stands in the range's place.
UINT SpliceKeepingTags(CODED_TEXT &coded, UINT start, UINT end, const WCHAR *fresh, UINT freshLength,
                       DWORD defaultAttribute = 0);

// Edits one coded text: configured with the attribute that marks hidden (tag) characters.
class CCodedTextEditor {
 public:
  explicit CCodedTextEditor(DWORD hidden = kTagAttribute) : hidden(hidden) {}

  // Takes a copy of the text (marks may be null).
  void Assign(const WCHAR *text, const DWORD *marks, UINT length);
  // A plain text as coded text: every character with the default attribute.
  static CODED_TEXT FromPlain(const WCHAR *text, UINT length);
  // Replaces start .. end by a plain text, keeping the range's tags after it; the range the
  // new text and the kept tags occupy is start .. *newEnd.
  void ReplaceKeepingTags(UINT start, UINT end, const WCHAR *fresh, UINT freshLength, UINT *newEnd);
  // Replaces start .. end by a coded text as it is; *newEnd as above.
  void ReplaceCoded(UINT start, UINT end, const CODED_TEXT &fresh, UINT *newEnd);
  // Moves start .. end to before position (outside the range); the moved range's new start.
  UINT Move(UINT start, UINT end, UINT position);
  // Number of hidden characters in start .. end.
  UINT CountHidden(UINT start, UINT end) const;

  const CODED_TEXT &Coded() const { return coded; }
  UINT Length() const { return coded.Length(); }
  // Copies into blocks of the allocator (text closed with a zero); false without memory.
  bool CopyOut(IMalloc *allocator, WCHAR **text, DWORD **marks) const;

 private:
  void Clamp(UINT *start, UINT *end) const;
  DWORD hidden;
  CODED_TEXT coded;
};

// Quicksort of 40-byte items in place (middle element as pivot); compare gets addresses.
void QuickSortItems40(void *items, UINT count, int (*compare)(const void *a, const void *b));
