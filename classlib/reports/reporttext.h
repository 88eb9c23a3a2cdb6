// Byte and text helpers of the report writers: finding and replacing placeholders in a
// template's bytes or text, and walking a text difference as equal, deleted and inserted
// runs.
#pragma once
#include <interfaces/language.h>
#include "objects/arr.h"

struct BYTE_MATCH {
  int position;
  int length;
};

// Every occurrence, testing every start position (occurrences may overlap). Nothing for an
// empty pattern or one longer than the text. Returns the number found.
int FindAllBytes(const BYTE *text, int length, const BYTE *pattern, int patternLength, tArr<BYTE_MATCH> &found);
// Replaces the occurrences of the zero-terminated pattern in the first `length` bytes of
// the buffer, left to right without overlap, and terminates the result with two zero
// bytes; replacementLength -1: up to the replacement's zero. The buffer stays as it was
// when nothing matches. Returns the number replaced; *newLength the result's length.
int ReplaceBytes(tArr<BYTE> &buffer, int length, const char *pattern, const char *replacement, int replacementLength,
                 int *newLength);
// The same for wide texts, into out (a copy of the text when nothing matches).
int ReplaceAllText(const WCHAR *text, const WCHAR *pattern, const WCHAR *replacement, String &out);

// The word difference of the language services that the list (or its host) offers, for
// language 0; one reference, E_NOINTERFACE when there is none.
HRESULT FindWordDelta(IUnknown *list, IParserDelta **out);

// Walks a difference given as items of kind 0 (equal), QVDELTA_DELETED (a run of the old
// text) and QVDELTA_INSERTED (a run of the new text); the text between the items and
// after the last one is equal, taken from the old text. Runs are cut to the texts.
class vEmitDelta {
 public:
  virtual ~vEmitDelta() = default;
  void Walk(const DELTA_ITEM *items, ULONG count, const WCHAR *oldText, int oldLength, const WCHAR *newText);

 protected:
  virtual void EmitEqual(const WCHAR *text, int length) = 0;
  virtual void EmitDeleted(const WCHAR *text, int length) = 0;
  virtual void EmitInserted(const WCHAR *text, int length) = 0;
};
