// Grid helper (small operations): selection range rule, drop test, language names, undo base.
// More small operations of the segment grid: the range rule of a cell's selection, the
// drop test against the dragged range, the name of a language, pixel walks over bitmaps,
// and the common part of the grid's undo actions.
#pragma once
#include <vector>
#include <win32/com.h>
#include <interfaces/editgrid.h>
#include <interfaces/undo.h>
#include "objects/unk.h"

class iEditView;

// The range rule: the anchor becomes `anchor` unless min(anchor, caret) is the stored
// anchor, the caret becomes `caret` unless max(anchor, caret) is the stored caret; in row
// selection mode without keep both become max(anchor, caret). keep sets TEXTPOS_KEEPX,
// anything else clears it. The number of ends that changed (0 to 2).
int SetRange(TEXT_POSITION *range, int anchor, int caret, bool keep, bool rowSelectMode);

// Flag of a drag record: its unused field holds the range a dragged tag may move in
// (start in the low half, end in the high half).
enum : uint32_t { TEXTPOS_MOVERANGE = 0x40 };
void SetMoveRange(TEXT_POSITION *position, int32_t start, int32_t end);
void GetMoveRange(const TEXT_POSITION &position, int32_t *start, int32_t *end);
// 1 when a drop at `target` must be refused against the drag record: a tag leaves its row
// (with TEXTPOS_ROW) or its move range (an end exactly one past the range's end is pulled
// back onto it), or the target lies in the dragged row and column and overlaps the dragged
// range; else 0.
int DropOverlapsSource(const TEXT_POSITION &drag, TEXT_POSITION *target);

// The name of the language: the system's (through the interface-text module), else the
// object's language table's, else of the table its language services create for it.
// The length written (at most size - 1), 0 when nothing answered.
int LanguageName(LCID language, IUnknown *object, WCHAR *out, int size);

// The pixels of a bottom-up 24- or 32-bit bitmap through function(r, g, b, &r, &g, &b).
typedef void (*PFN_PIXEL)(BYTE red, BYTE green, BYTE blue, BYTE *outRed, BYTE *outGreen, BYTE *outBlue, void *data);
void ForEachPixel24(BYTE *bits, int width, int height, int stride, PFN_PIXEL function, void *data);
void ForEachPixel32(BYTE *bits, int width, int height, int stride, PFN_PIXEL function, void *data);

// The text an undo action puts in: count + 1 characters (the last a zero) and count
// attributes, all zero.
struct UNDO_TEXT {
  std::vector<WCHAR> text;
  std::vector<DWORD> attributes;
  UINT count = 0;
  void Assign(const WCHAR *given, int count);  // count -1: up to the zero
};
// The positions of an action: a text buffer and two position records.
struct POSITION_PAIR {
  UNDO_TEXT text;
  TEXT_POSITION first;
  TEXT_POSITION second;
};
// An empty text and two initial records (InitPosition).
void InitPositionPair(POSITION_PAIR *pair);

// The common part of the grid's undo actions: the view (held), the text and the view's
// position at construction, read with the given flags (TEXTPOS_*). The actions answer only
// IUndoItem (and IUnknown). Executing belongs to each action; here it does nothing.
class bGridUndoAction : public bUnk, public IUndoItem {
 public:
  enum : DWORD { kTextFlags = 0x93, kTagFlags = 0x1F };
  bGridUndoAction(iEditView *view, const WCHAR *text, int count, DWORD positionFlags);
  ~bGridUndoAction() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Execute(IUnknown *) override { return E_NOTIMPL; }

  const UNDO_TEXT &Text() const { return text; }
  const POSITION_PAIR &Positions() const { return positions; }

 protected:
  iEditView *view;
  UNDO_TEXT text;
  POSITION_PAIR positions;
};
