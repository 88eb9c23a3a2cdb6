// iEditView part, drag and drop: the dragged tag's record and the undo items of drops.
// The segment grid's drag and drop: the record a dragged tag carries in the private format,
// and the undo items of a drop inside the view (a text moved, a tag moved).
#pragma once
#include <cstdint>
#include <win32/com.h>
#include "grid/viewmore.h"

class iEditView;

// The private format's payload: a 16-byte marker, then a 64-byte position record.
constexpr UINT kDragPayloadSize = 80;
// The marker's binary form, {EAF7B17F-37A2-4FE6-9F2C-5EF2D137065E} with its first three
// groups little-endian.
extern const BYTE kDragPayloadMarker[16];
// The payload of a dragged tag: the marker, then the record with the import-filter and
// language fields written as zeros (nothing that points into this process leaves it).
void BuildDragPayload(const TEXT_POSITION &record, BYTE out[kDragPayloadSize]);
// The record behind the marker; false when the bytes are fewer than a payload or do not
// begin with the marker. The import-filter and language fields come back as zeros.
bool ReadDragPayload(const BYTE *bytes, SIZE_T size, TEXT_POSITION *record);

// A text dragged within the view and dropped as a move: the dragged range removed and the
// text put in at the drop point. Odd executions (doing, redoing) remove and then insert,
// even ones (undoing) take the insertion back and then restore the removed text; within
// one cell the change run second is corrected for the first. The position ends on the
// change executed last.
class iUndoDropText final : public bGridUndoAction {
 public:
  // The drop point is the view's current position; `source` the drag record.
  iUndoDropText(iEditView *view, const WCHAR *text, int count, const TEXT_POSITION &source);
  HRESULT Execute(IUnknown *context) override;

 private:
  HRESULT Run(IUnknown *context);
  struct CHANGE {
    TEXT_POSITION range;
    UNDO_TEXT text;
  };
  // The change replaced in the document (range and text then describe its reverse);
  // *difference: the length it put in less the length it took out.
  HRESULT Apply(CHANGE *change, int *difference);
  CHANGE changes[2];     // 0: the removal, 1: the insertion
  bool sameCell = false;
  bool undoNext = false;  // the next execution takes the move back
};

// A tag dragged within its target and dropped between its neighbours: one replacement of
// the stretch between the tag and the drop point by the same characters with the tag on
// the other side. Each execution exchanges the stretch with what it displaced; the
// position ends after the stretch.
class iUndoDropTag final : public bGridUndoAction {
 public:
  // `record`: the tag's record from the private payload; the drop point is the view's
  // current position.
  iUndoDropTag(iEditView *view, const TEXT_POSITION &record);
  HRESULT Execute(IUnknown *context) override;

 private:
  HRESULT Run(IUnknown *context);
  // The stretch and its new order from the document; false when the drop point lies on
  // the tag or the row cannot be read.
  bool Prepare();
  TEXT_POSITION record;
  bool prepared = false;
};

// Whether the host's run filter lets the segment of the position change (no filter: yes).
bool DropSegmentEditable(iEditView *view, const TEXT_POSITION &position);
