// Grid helper (editing): whether inserted text needs a space beside its neighbours.
// Spacing of inserted text: a character classifier that decides whether two characters
// that come to stand side by side need a space between them, and the word-count change an
// insertion makes.
#pragma once
#include <vector>
#include <win32/com.h>

// The classifier is one static object (its reference count stays at 1) and answers no
// interface.
class CCharClassifier final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // The character types of `type` (CT_CTYPE1 ...) of count characters in the system's locale.
  // E_POINTER for a null text or out, E_FAIL when the types cannot be had.
  HRESULT GetCharType(DWORD type, const WCHAR *text, int count, WORD *out);
  // 1 when a and b may stand side by side: either is 0, a is a space, or b is a space or
  // punctuation. Otherwise 0, and one space (with a closing zero) is appended to buffer at
  // *length when the capacity leaves room for both; *length then counts it.
  int NeedsSpace(WCHAR a, WCHAR b, WCHAR *buffer, UINT *length, UINT capacity);

  static CCharClassifier &Instance();
};

// The characters on either side of an insertion (0: none).
struct SPACING_NEIGHBOURS {
  WCHAR before;
  WCHAR after;
};
// Puts a space before the text when NeedsSpace(before, its first character) asks for one and
// after it when NeedsSpace(its last character, after) does. Only when a space was added,
// *out holds the new text (with a closing zero) and *text and *length are changed to it.
// The number of spaces added.
int SpaceAround(const WCHAR **text, UINT *length, CCharClassifier &classifier, const SPACING_NEIGHBOURS &neighbours,
                std::vector<WCHAR> *out);

// The word counts an insertion changes (only while WORDCOUNT_SPACING is set): a text that
// starts with a space next to a neighbour that is no letter or digit joins nothing (joined
// goes down by one); a neighbour that is a space next to a first character that is no
// letter or digit starts a word (started goes up by one).
enum : DWORD { WORDCOUNT_SPACING = 0x10 };
struct WORD_COUNTERS {
  DWORD flags;
  int joined;
  int started;
};
void CountWordChange(WORD_COUNTERS *counters, CCharClassifier &classifier, const WCHAR *text, UINT length,
                     WCHAR neighbour);
