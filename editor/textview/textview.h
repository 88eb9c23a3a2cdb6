// iTextView: measures, draws and hit-tests the text of one grid cell on top of what the
// grid has painted. The caller hands it the cell's content (SetSource) before each use.
#pragma once
#include <vector>

#include "textview/layout.h"

class iTextView final : public bUnk, public ITextView {
 public:
  explicit iTextView(PFN_MAKE_RENDERER makeRenderer = iTextRenderer::Create);
  ~iTextView() override;

  // A new view as ITextView; E_OUTOFMEMORY when it cannot be made.
  static HRESULT CreateInstance(ITextView **out);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT SetSource(IUnknown *source) override;
  HRESULT Draw(HDC dc, const RECT *layoutRect, const RECT *clipRect, int dx, int dy) override;
  HRESULT GetCaretRect(HDC dc, const RECT *layoutRect, UINT position, RECT *out) override;
  HRESULT HitTest(HDC dc, const RECT *layoutRect, UINT x, UINT y, UINT *position, UINT *clusterStart) override;
  HRESULT SetSelection(UINT anchor, UINT caret) override;
  HRESULT GetSelection(UINT *start, UINT *end) override;
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Measure(HDC dc, UINT width, UINT maxHeight, RECT *out) override;
  HRESULT GetStyleValue(UINT, UINT, void *, UINT *) override { return E_NOTIMPL; }

  // Whether a run starts at the position and is an inline object (a tag).
  bool IsInlineAt(UINT position) const;
  // Both outs start as the position; for a position where a run starts: the end of the
  // nearest earlier tag (0 when none) and the start of the nearest later one (the text
  // length when none).
  void GetTagRange(UINT position, UINT *start, UINT *end) const;
  // The style number the view reports: its stored value less 2. Nothing stores a value, so
  // this is always -2, no style of the table.
  virtual int GetStyleNumber() const { return styleNumber - 2; }

  iTextStyles *Styles() const { return styles; }

 private:
  // Builds the layout (Algorithms, preparing); false when it cannot be built.
  bool Prepare(HDC dc, const RECT &rectangle, bool drawing);
  void EmptyText() { buffer->SetText(nullptr, 0); }

  iTextLayout *layout;
  iTextBuffer *buffer;
  ITextSource *source = nullptr;
  iTextStyles *styles;
  bool selectionSet = false;
  std::vector<TEXT_RUN> runs;
  int styleNumber = 0;
};
