// What the text view's operations work on: the cell text (iTextBuffer) with its change
// counter, and the style table (iTextStyles) of the default and the selection style.
#pragma once
#include <atomic>
#include <string>

#include "interfaces/textview.h"
#include "objects/changestamp.h"
#include "objects/segstyle.h"
#include "objects/unk.h"

class iTextBuffer final : public bUnk, public vChangeStamp {
 public:
  // length -1: up to the first zero character; a null text empties the buffer.
  void SetText(const WCHAR *text, UINT length);
  // The length; *text the characters (closed by a zero).
  UINT GetText(const WCHAR **text) const;
  int HasChanged(LONG known, LONG *current) override;
  LONG Stamp() const { return counter.load(); }

 private:
  std::u16string text;
  std::atomic<LONG> counter{0};
};

class iTextStyles final : public bUnk, public ITextStyles, public vChangeStamp {
 public:
  iTextStyles();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT SetDefaultStyle(const SEGMENT_STYLE *style) override;
  HRESULT AddStyle(const SEGMENT_STYLE *style, UINT *index) override;
  HRESULT GetStyle(UINT index, SEGMENT_STYLE *out) override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }

  // The table as the view's layout reads it.
  int HasChanged(LONG known, LONG *current) override;
  LONG Stamp() const { return counter.load(); }
  COLORREF DefaultBackColor() const { return styles[0].color2; }
  void DefaultFont(LOGFONTW *out) const { *out = styles[0].font; }
  COLORREF DefaultTextColor() const { return styles[0].color; }
  COLORREF SelectionBackColor() const { return styles[1].color2; }
  COLORREF SelectionTextColor() const { return styles[1].color; }
  // The selection's colours as the grid's Selection object changes them (the back colour keeps
  // its blending with what lies under it).
  void SetSelectionTextColor(COLORREF color);
  void SetSelectionBackColor(COLORREF color);

 private:
  static constexpr UINT kCount = 2;
  SEGMENT_STYLE styles[kCount];
  std::atomic<LONG> counter{1};  // never 0, the stamp of a fresh layout
};
