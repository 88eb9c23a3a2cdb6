// The segment grid's records and small interfaces: the 64-byte position record of the
// caret and of drags (TEXT_POSITION) and the owner of a list's item records
// (IItemDataOwner), the position interface and the panes the grid fills with the current
// segment's comment and suggestions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>

struct IImportFilter;
struct IParseTable;

QV_DEFINE_GUID(IID_IItemDataOwner, 0x4332C677, 0x391D, 0x3ACC, 0x8B, 0x9D, 0x63, 0x1B, 0x11, 0x12, 0xFE, 0x0B);
QV_DEFINE_GUID(IID_ISegmentErrorPane, 0x0DC7DCF1, 0xC667, 0x4DD8, 0x9F, 0x14, 0x73, 0x82, 0xDF, 0x12, 0x6B, 0xBF);
QV_DEFINE_GUID(IID_ISegmentErrorText, 0x9255A9ED, 0x8CDC, 0x4EBC, 0x9E, 0x61, 0xC8, 0xBA, 0xBD, 0x29, 0x7A, 0x64);

// Which fields of a TEXT_POSITION hold a value.
enum : uint32_t {
  TEXTPOS_FILE = 0x1,       // file index and index in file (with TEXTPOS_INDEX)
  TEXTPOS_INDEX = 0x2,
  TEXTPOS_ROW = 0x4,
  TEXTPOS_COLUMN = 0x8,
  TEXTPOS_RANGE = 0x10,     // anchor and caret
  TEXTPOS_FILTER = 0x20,    // the import filter (held)
  TEXTPOS_LANGUAGE = 0x80,  // language id and parse table
  TEXTPOS_KEEPX = 0x100,    // the caret's horizontal place is remembered for vertical moves
};

// Columns of a grid row.
enum : uint32_t { TEXTPOS_SOURCE = 0, TEXTPOS_TARGET = 1, TEXTPOS_NOCOLUMN = 2 };

struct TEXT_POSITION {
  uint32_t size;  // 64
  uint32_t flags;
  int32_t indexInFile;
  int32_t file;
  int32_t row;
  uint32_t column;
  int32_t anchor;
  int32_t caret;
  IImportFilter *filter;
  uint64_t unused;
  uint32_t language;
  uint32_t unused2;
  IParseTable *parser;
};
static_assert(sizeof(TEXT_POSITION) == 64);
static_assert(offsetof(TEXT_POSITION, row) == 16 && offsetof(TEXT_POSITION, filter) == 32 &&
              offsetof(TEXT_POSITION, language) == 48 && offsetof(TEXT_POSITION, parser) == 56);

// The owner of the item records a list holds: frees them when the list lets go.
struct IItemDataOwner : IUnknown {
  // E_FAIL for flag 0, else S_OK.
  virtual HRESULT CanOwn(DWORD flag) = 0;
  // Frees one item record.
  virtual HRESULT FreeItem(void *item) = 0;
  // Not offered: E_FAIL when both are given, else E_POINTER.
  virtual HRESULT Compare(void *a, void *b) = 0;
};

// One finding of the caret segment as the list pane shows it.
struct SEGMENT_FINDING {
  uint32_t size;
  int32_t number;       // the finding's number within its segment (its markup key's)
  const WCHAR *check;   // the check's type
  const WCHAR *message;
  const WCHAR *value;
  int32_t start;        // its range in the target; -1 when it has none
  int32_t end;
};

// The editor window's list pane of a segment's errors, as the grid fills and asks it.
struct ISegmentErrorPane : IUnknown {
  // The findings of the caret row follow (-1: no row); refilling the same row keeps the
  // finding selected.
  virtual HRESULT BeginFill(int row) = 0;
  virtual HRESULT AddFinding(const SEGMENT_FINDING *finding) = 0;
  virtual HRESULT EndFill() = 0;
  virtual HRESULT Reserved4() = 0;
  // S_OK with the selected finding's number; S_FALSE (-1) when none is selected.
  virtual HRESULT GetValue(int *value) = 0;
};

// The editor window's text pane of the selected finding.
struct ISegmentErrorText : IUnknown {
  virtual HRESULT SetText(const WCHAR *text) = 0;
  // The text shown, from the allocator.
  virtual HRESULT GetText(IMalloc *allocator, WCHAR **text) = 0;
};

// The grid's caret position as a record: GetPosition copies it (filling what the caller's
// flags ask for), SetPosition makes a record the current position.
QV_DEFINE_GUID(IID_ITextPosition, 0xE540E06E, 0x8C3C, 0x4B49, 0x8F, 0x67, 0x7D, 0xC3, 0xCD, 0xED, 0x0D, 0xE2);
struct ITextPosition : IUnknown {
  virtual HRESULT GetPosition(TEXT_POSITION *position) = 0;
  // E_POINTER for none, E_INVALIDARG for a size other than 64 or row -1.
  virtual HRESULT SetPosition(const TEXT_POSITION *position) = 0;
};

// Data of the editor event the grid sends after its caret or selection moved: the sending
// view, the row, 1 for the target column (else 0), anchor and caret.
struct GRID_CARET_EVENT {
  IUnknown *view;
  int32_t row;
  int32_t target;
  int32_t anchor;
  int32_t caret;
};
static_assert(sizeof(GRID_CARET_EVENT) == 24);

// Data of the editor event that asks the grid to select: which members hold a value, the
// row, the column (0 source, else the target) and a range.
enum : uint32_t {
  GRIDSELECT_ROW = 0x1,
  GRIDSELECT_COLUMN = 0x2,
  GRIDSELECT_RANGE = 0x4,
  GRIDSELECT_KEEP = 0x8,  // the range is kept as given in row selection mode
};
struct GRID_SELECT_EVENT {
  uint32_t flags;
  int32_t row;
  int32_t column;
  int32_t start;
  int32_t end;
};
static_assert(sizeof(GRID_SELECT_EVENT) == 20);

// Data of the editor event that asks the grid for the segments whose findings are like one
// finding: the row of the finding's segment, then the segment (its index in the row's file)
// and the finding's number among that segment's findings.
struct GRID_FINDSIMILAR_EVENT {
  int32_t row;
  int32_t segment;
  int32_t occurrence;
};
static_assert(sizeof(GRID_FINDSIMILAR_EVENT) == 12);

// One segment with a like finding: its row and where the selected text stands in its target.
struct GRID_SIMILAR_ITEM {
  int32_t row;
  int32_t position;
  int32_t length;
  BYTE unused[12];
};
static_assert(sizeof(GRID_SIMILAR_ITEM) == 24);

// Data of the editor event the grid sends with the segments found: no first member, the
// items and their count, the reference finding's suggestion text and its length (none, 0).
struct GRID_SIMILAR_EVENT {
  void *reserved;
  const GRID_SIMILAR_ITEM *items;
  uint32_t count;
  const WCHAR *text;
  uint32_t length;
};
static_assert(sizeof(GRID_SIMILAR_EVENT) == 40 && offsetof(GRID_SIMILAR_EVENT, text) == 24);

QV_DEFINE_GUID(IID_ICommentTextPane, 0xF0A72C0F, 0xE727, 0x492D, 0x8A, 0x3F, 0xEA, 0xE6, 0x45, 0x9C, 0x88, 0xC9);
QV_DEFINE_GUID(IID_ISuggestionUpdate, 0x1CE45883, 0xE4EA, 0xC7EF, 0xB9, 0xC8, 0x13, 0xF8, 0x22, 0xF6, 0x7B, 0x38);
// The host service holding a second suggestion list (asked for its ISuggestionList).
QV_DEFINE_GUID(IID_ISuggestionListHolder, 0x514826AF, 0x2F53, 0xE88E, 0xBE, 0x96, 0x27, 0x5B, 0x93, 0x69, 0x49, 0xAF);

// The editor window's pane showing the current segment's comment text.
struct ICommentTextPane : IUnknown {
  virtual HRESULT SetText(const WCHAR *text, int length) = 0;
  // S_OK with a changed text (from the allocator), S_FALSE when unchanged (a text may
  // still be returned; the caller frees it).
  virtual HRESULT GetText(IMalloc *allocator, WCHAR **text, int *length) = 0;
};

// A suggestion list's display hold, answered by the list beside ISuggestionList: the
// filler suspends it around the whole filling and lets it show while entries are added.
struct ISuggestionUpdate : IUnknown {
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
};
