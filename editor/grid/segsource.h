// Grid helper (drawing): iSegmentSource, one column of a segment handed to the text view.
// iSegmentSource: hands one column of a segment to the text view: its text, the run list
// built from the segment's markup (tags as inline objects, search hits, colour marks,
// document styles converted to the text view's styles) and the tag pictures with their
// labels. CRunStrings keeps the tag labels of the current content.
#pragma once
#include <atomic>
#include <vector>
#include <interfaces/editdocument.h>
#include <interfaces/plugin.h>
#include <interfaces/segmentfilter.h>
#include <interfaces/textview.h>
#include "objects/segstyle.h"
#include "objects/unk.h"
#include "grid/viewops.h"

struct IParseTable;
struct IImportFilterTransform;

// An allocator that only appends: every block is recorded by number in order (the last
// block asked for has number Count() - 1); nothing is freed before Reset.
class CRunStrings final : public bUnk, public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  void *Alloc(SIZE_T size) override;
  void *Realloc(void *, SIZE_T size) override { return Alloc(size); }
  void Free(void *) override {}
  SIZE_T GetSize(void *) override { return 0; }
  int DidAlloc(void *) override { return 0; }
  void HeapMinimize() override {}

  void Reset();
  UINT Count() const { return static_cast<UINT>(offsets.size()); }
  // Block n as a text, null past the table; capacity: the characters it was asked for.
  const WCHAR *Text(UINT n, size_t *capacity = nullptr) const;

 private:
  std::vector<BYTE> buffer;
  std::vector<size_t> offsets;
  std::vector<size_t> sizes;  // as asked for
  size_t used = 0;
};

// What the view hands to SetContent with a column.
// SEGCONTENT_STYLEZERO: style number 0 is a style of its own (the compare document's), looked
// up from the first character on; without it a text starts in the default style.
enum : DWORD { SEGCONTENT_SECONDMARKS = 0x20, SEGCONTENT_STYLEZERO = 0x40 };
struct SEGMENT_CONTENT {
  DWORD flags;
  IEditDocument *document;
  IUnknown *markup;       // the host's IBilingualMarkupHost, or none
  IParseTable *language;  // the column's language, or none
  UINT row;
  UINT column;            // 1 source, 0 target
  IUnknown *markup2;      // the user lexicon's IBilingualMarkupHost, or none
};

// Kinds of a run.
enum : UINT { RUN_TAG = 0, RUN_HIT = 1, RUN_MARK = 2, RUN_STYLE = 3 };
struct SOURCE_RUN {
  UINT start;
  UINT length;
  UINT kind;   // RUN_STYLE + n: the document style n of the style table
  UINT value;  // tags: the label's number (-1 none); marks: the back colour
};

class iSegmentSource final : public ITextSource, public IHostDepends {
 public:
  iSegmentSource();
  iSegmentSource(const iSegmentSource &) = delete;
  iSegmentSource &operator=(const iSegmentSource &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IHostDepends: the source's host (the first mark provider of the current content).
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ITextSource
  HRESULT GetText(const WCHAR **text, UINT *length) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT GetRun(UINT index, SEGMENT_STYLE *run, UINT *start, UINT *end, const SEGMENT_STYLE *defaults) override;
  HRESULT DrawInline(HDC dc, int x, int y, UINT start, UINT length) override;
  HRESULT MeasureInline(HDC dc, UINT start, UINT length, SIZE *size, int *baseline) override;

  // out = base, with the document's style 0 converted onto it: S_OK, or S_FALSE when that
  // style sets nothing. E_POINTER for a null argument.
  HRESULT GetDefaultStyle(SEGMENT_STYLE *out, const SEGMENT_STYLE *base);

  // ---- filled by the view ----
  // The column's text and attributes (kept, not copied: they live until the next content).
  void SetText(const WCHAR *text, const DWORD *attributes, UINT length);
  // Builds the run list of the column (the styles are the document's style numbers, one
  // per character, or none).
  void SetContent(const DWORD *styleNumbers, const SEGMENT_CONTENT &content);
  void SetSegmentFilter(ISegmentFilter *filter);
  // The font DrawInline draws labels with and the paint resources whose brush it selects and
  // whose tag pictures it draws, during a paint pass (not owned; neither: no drawing).
  void SetPaintResources(HFONT font, const GRID_PAINT_RESOURCES *resources);
  // The extent of "X" in the stock variable font.
  void MeasureCell(HDC dc);
  void SetThemeFontHeight(LONG height) { themeFontHeight = height; }

  UINT TagMode() const { return tagMode; }
  void SetTagMode(UINT mode) { tagMode = mode; }
  UINT ErrorMarker() const { return errorMarker; }
  void SetErrorMarker(UINT on) { errorMarker = on; }
  SIZE Cell() const { return cell; }
  // The settings that decide how texts measure (tag mode, error marks, theme font height,
  // the cell), taken from another source; the text, runs, filter and paint resources stay.
  void TakeSettings(const iSegmentSource &from);
  // What the paint in progress set (tests look at it).
  ISegmentFilter *SegmentFilter() const { return filter; }
  HBRUSH PaintBrush() const { return paintResources ? paintResources->line : nullptr; }
  const GRID_PAINT_RESOURCES *PaintResources() const { return paintResources; }
  const std::vector<SOURCE_RUN> &Runs() const { return runs; }
  CRunStrings *Labels() const { return labels; }

  // The tag label of the run starting at `start` as shown in the tag mode; its length (0
  // and null text when there is none).
  UINT GetTagLabel(UINT start, const WCHAR **text);
  // The parts of the document style set in `style` on top of out (whose font starts as
  // base's when the style has font parts); the text view's mask.
  static void ConvertStyle(SEGMENT_STYLE *out, const SEGMENT_STYLE *base, const SEGMENT_STYLE &style);
  // The tag picture for the character into the rectangle, from the paint resources' pieces
  // (nothing without them).
  void DrawTagPicture(HDC dc, const RECT &rect, WCHAR tag);
  // The run list ordered by start (a quicksort; equal starts end as its partitioning leaves
  // them, which decides which of them the text view applies last).
  static void SortRuns(SOURCE_RUN *entries, int count);

 private:
  ~iSegmentSource();
  // transform: maps the provider's plain-text positions onto the column's coded text (a
  // mark it cannot map is left out); none: the positions are taken as they are.
  void AddMarkRuns(const SEGMENT_CONTENT &content, IUnknown *provider, const WCHAR *fileName, UINT indexInFile,
                   IImportFilterTransform *transform, int transformIndex);
  void AddHitRuns(UINT column);

  IUnknown *host = nullptr;
  LONG themeFontHeight = 0;
  std::atomic<LONG> refcount{1};
  ISegmentFilter *filter = nullptr;
  const WCHAR *text = nullptr;
  const DWORD *attributes = nullptr;
  UINT length = 0;
  CStyleTable styles;
  UINT tagMode = 0;
  UINT errorMarker = 1;
  HFONT paintFont = nullptr;
  const GRID_PAINT_RESOURCES *paintResources = nullptr;
  CRunStrings *labels;
  std::vector<SOURCE_RUN> runs;
  SIZE cell{16, 16};
  WCHAR shortLabel[32] = {};
  // Paint speed: the tag pictures' pieces scaled to the height last drawn (made on first use
  // within one paint pass, used like the rest of the source's state by one caller at a time).
  struct TAG_PIECE_CACHE *scaledPieces = nullptr;
};
