// iEditView part, editing: the paste item and the common run of range replacements.
// The segment grid's editing: the paste item and the common execution of the items that
// replace a target range by a text (typing, Enter, cut, paste, a chosen suggestion).
#pragma once
#include <win32/com.h>
#include "grid/viewmore.h"

class iEditView;

// The caret's range of the target replaced by a pasted (or dropped) text; the pasted text
// stays selected afterwards. Executing it a second time puts back what it replaced.
class iUndoPaste final : public bGridUndoAction {
 public:
  // The caret position is taken with its file position, range and language.
  iUndoPaste(iEditView *view, const WCHAR *text, int count);
  HRESULT Execute(IUnknown *context) override;
};

// The replacement of an item: E_FAIL when the run's filter keeps the segment from changing
// (nothing changes) or when the replacement fails (the record still becomes the position);
// else the record covers the new text and the text is what it displaced, the position is the
// record (collapsed to its end with collapse), the context's IEditorBroadcast hears event 104
// and S_OK.
HRESULT ExecuteTextChange(iEditView *view, TEXT_POSITION *record, UNDO_TEXT *text, IUnknown *context, bool collapse);
