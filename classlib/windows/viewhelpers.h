// Helpers of the editor's views and script host: the default text style of a text view,
// a property object's two texts, the text view's run search, renderer steps, handle table
// and measuring loop, and the command line of another process.
#pragma once
#include <win32/win32.h>

#include <vector>

#include "objects/arr.h"

#ifndef TYPE_E_BUFFERTOOSMALL
#define TYPE_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0x80028016L)
#endif

// The text style a text view uses when nobody gives one: the system's window colours and a
// font record, with a version that follows its owner's change counter.
class CDefaultTextStyle {
 public:
  CDefaultTextStyle(const LONG *changeCounter, const LOGFONTW &font) : counter(changeCounter), font(font) {}
  virtual ~CDefaultTextStyle() = default;
  // 1 and the counter's current value when it differs from the known one, else 0.
  virtual int HasChanged(LONG known, LONG *current);
  virtual COLORREF GetBackColor();
  virtual void GetFont(LOGFONTW *out);
  virtual COLORREF GetTextColor();
  // COLOR_HIGHLIGHT with 0xFF in the top byte.
  virtual COLORREF GetSelectionColor();
  virtual COLORREF GetSelectionTextColor();

  const LONG *counter;
  LOGFONTW font;
};

// The property object of the script host: kind 1 answers the first text, kind 4 the second.
class CPropertyTexts {
 public:
  CPropertyTexts(const WCHAR *first, const WCHAR *second);
  // E_INVALIDARG for another kind, E_POINTER for a null buffer or size; the needed size
  // (length + 1) and TYPE_E_BUFFERTOOSMALL when the text and its zero do not fit; else the
  // text copied and its length in *size.
  HRESULT GetPropertyText(int kind, WCHAR *buffer, ULONG *size);

 private:
  String texts[2];
};

// One run of the text view's run table.
struct TEXT_RUN {
  int start, length, kind;
};
// For a position that starts a run of the sorted table: the end of the nearest run of
// kind 1 before it (0 when there is none) in *before and the start of the nearest run of
// kind 1 after it (the total length when there is none) in *after. Any other position is
// answered unchanged on both sides.
void FindKindOneNeighbours(const TEXT_RUN *runs, int count, int position, int total, int *before, int *after);
// The renderer's two-step advance: 1 becomes 2 and 3 becomes 4, each step told to the
// callback; other states stay. The new state.
int AdvanceRenderState(int state, void (*announce)(int step, void *data), void *data);

// A table of (object, GDI handle) pairs: shrinking releases the dropped objects and deletes
// their handles, growing adds empty entries.
struct HANDLE_ENTRY {
  IUnknown *object;
  HGDIOBJ handle;
};
void ResizeHandleTable(std::vector<HANDLE_ENTRY> &table, size_t count);
// Stores measure(item) + offset for every item into results (when given); the count.
int MeasureItems(const void *const *items, int count, int (*measure)(const void *item), int offset, int *results);

// The command line of a process of the same user, from the platform's process query; the
// empty text when the process cannot be opened or asked. The text.
const WCHAR *ReadProcessCommandLine(DWORD processId, String &out);
