// iEditView part, commands: the undo item of a replaced caret range, hidden characters.
// The segment grid's text changes and the hidden-character position functions: the undo
// item of a replaced caret range (iUndoText) and the mapping between visible and stored
// character positions of a coded text (attribute 0x80000: a hidden tag character).
#pragma once
#include <win32/com.h>
#include "grid/viewmore.h"

class iEditView;

// n when p > n; otherwise the first index >= p that is not hidden (n when all are).
UINT NextVisibleChar(UINT p, const DWORD *attributes, UINT n);
// min(p, n), moved back over the hidden characters before it.
UINT PrevVisibleEnd(UINT p, const DWORD *attributes, UINT n);
// a and b swapped when b < a, then both clamped into [low, high].
void OrderAndClamp(int *a, int *b, int low, int high);
// The stored index of visible character number p (n when there are fewer).
UINT VisibleToRawStart(UINT p, const DWORD *attributes, UINT n);
// As VisibleToRawStart, then moved past the hidden characters that follow.
UINT VisibleToRawEnd(UINT p, const DWORD *attributes, UINT n);

// The caret's range of the target replaced by a text (deleting: the empty text). Each
// execution replaces the item's range by its text and keeps what it displaced, so that
// the next execution (the undo) restores it; the caret ends after what was put in.
class iUndoText final : public bGridUndoAction {
 public:
  // The caret position is taken with its file position, range and language.
  iUndoText(iEditView *view, const WCHAR *text, int count);
  // E_FAIL when the change cannot be made (the range's record still becomes the position);
  // else the context's IEditorBroadcast hears event 104 and S_OK.
  HRESULT Execute(IUnknown *context) override;

 private:
  HRESULT Run(IUnknown *context);
};
