// A filtered view of one segment text: characters whose class word shares a bit with
// the mask (tags, protected text) are left out, and positions in the reduced text are
// mapped back to the text as received. Used by the checks that look at the running text
// only; one object per text and thread.
#pragma once
#include <cstdint>
#include <vector>
#include <win32/types.h>

class CFilteredText {
 public:
  // Told of each stretch that is kept: (position in the reduced text, position in the
  // full text, length).
  typedef void (*PFN_KEPT)(UINT reduced, UINT full, UINT length, void *context);

  CFilteredText() { Init(); }
  CFilteredText(const CFilteredText &) = delete;
  CFilteredText &operator=(const CFilteredText &) = delete;

  // An empty result and range list, mask 0, no text prepared elsewhere.
  void Init();
  void SetMask(DWORD mask) { this->mask = mask; }
  DWORD Mask() const { return mask; }
  // The first kept character after a hidden run gets the mask bits added.
  void SetMarkHidden(bool on) { options = on ? options | 1u : options & ~1u; }
  // ... and 0x40000 when its own class word has bit 0x4.
  void SetMarkWord(bool on) { options = on ? options | 2u : options & ~2u; }

  // Builds the reduced text of text[0..n) with its class words; both results end with a
  // 0. Without a mask, without class words or when nothing is hidden the text itself is
  // the result. The reduced length.
  UINT Build(const WCHAR *text, const DWORD *classes, UINT n, const WCHAR **outText, const DWORD **outClasses,
             PFN_KEPT kept = nullptr, void *context = nullptr);
  // Use a text prepared elsewhere (map: the full-text position of each reduced position);
  // null values switch back to building.
  void SetPrepared(const WCHAR *text, const DWORD *classes, const DWORD *map, UINT length);
  // The prepared text, its class words and its length.
  void Get(const WCHAR **outText, const DWORD **outClasses, UINT *length) const;
  // Frees the built text and forgets a text prepared elsewhere.
  void Clear();

  // The full-text position of reduced index p as the start of a range.
  UINT ToSourceStart(UINT p) const;
  // The full-text position of reduced index p as the end of a range.
  UINT ToSourceEnd(UINT p) const;
  // The hidden runs as (start, end) pairs of the full text.
  const std::vector<UINT> &Ranges() const { return ranges; }

 private:
  UINT Map(UINT p, bool inclusive) const;

  DWORD options = 0;
  DWORD mask = 0;
  std::vector<WCHAR> text;
  std::vector<DWORD> classes;
  std::vector<UINT> ranges;
  UINT length = 0;
  bool built = false;
  const WCHAR *source = nullptr;  // the unchanged text when nothing was hidden
  const DWORD *sourceClasses = nullptr;
  const WCHAR *externalText = nullptr;
  const DWORD *externalClasses = nullptr;
  const DWORD *externalMap = nullptr;
  UINT externalLength = 0;
};
