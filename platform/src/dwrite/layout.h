// The text layout: one PangoLayout over the text's UTF-8, with the properties of every UTF-16
// position kept beside it and turned into pango attributes when the layout is next used.
#pragma once
#include <vector>

#include "dwrite/internal.h"

namespace qv::dwrite {

// The properties of one text position; numbers index the layout's tables (0: none).
struct CharProps {
  UINT32 family = 0;  // into families_ (0: the format's)
  float size = 0;
  UINT16 weight = 0;
  UINT8 style = 0, stretch = 0;
  bool underline = false, strikethrough = false;
  UINT32 effect = 0;  // into effects_
  UINT32 object = 0;  // into objects_
};

struct InlineEntry {
  Ref<IDWriteInlineObject> object;
  DWRITE_INLINE_OBJECT_METRICS metrics{};
  DWRITE_BREAK_CONDITION before = DWRITE_BREAK_CONDITION_NEUTRAL, after = DWRITE_BREAK_CONDITION_NEUTRAL;
};

// One laid-out run as Draw hands it to the renderer, copied out of pango.
struct DrawnRun {
  bool object = false;
  float x = 0, baseline = 0, width = 0, line_height = 0;
  UINT32 level = 0;
  UINT32 start = 0, length = 0;  // UTF-16 positions
  CharProps props;
  Ref<FontFace> face;
  std::vector<UINT16> glyphs;
  std::vector<float> advances;
  std::vector<DWRITE_GLYPH_OFFSET> offsets;
  std::vector<UINT16> clusters;
};

class TextLayout : public qv::com::Object<qv::com::Answers<IDWriteTextLayout, IID_IDWriteTextLayout,
                                                           IID_IDWriteTextFormat>>,
                   public FormatHolder {
 public:
  TextLayout(const char16_t *text, UINT32 length, const FormatData &data, float max_width, float max_height);

  // IDWriteTextFormat
  HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) override;
  DWRITE_WORD_WRAPPING GetWordWrapping() override { return format.wrapping; }
  UINT32 GetFontFamilyNameLength() override { return UINT32(format.family.size()); }
  HRESULT GetFontFamilyName(WCHAR *name, UINT32 size) override { return CopyName(format.family, name, size); }
  DWRITE_FONT_WEIGHT GetFontWeight() override { return format.weight; }
  DWRITE_FONT_STYLE GetFontStyle() override { return format.style; }
  DWRITE_FONT_STRETCH GetFontStretch() override { return format.stretch; }
  FLOAT GetFontSize() override { return format.size; }
  UINT32 GetLocaleNameLength() override { return UINT32(format.locale.size()); }
  HRESULT GetLocaleName(WCHAR *name, UINT32 size) override { return CopyName(format.locale, name, size); }

  // IDWriteTextLayout
  HRESULT SetMaxWidth(FLOAT width) override;
  HRESULT SetMaxHeight(FLOAT height) override;
  HRESULT SetFontFamilyName(const WCHAR *name, DWRITE_TEXT_RANGE range) override;
  HRESULT SetFontWeight(DWRITE_FONT_WEIGHT weight, DWRITE_TEXT_RANGE range) override;
  HRESULT SetFontStyle(DWRITE_FONT_STYLE style, DWRITE_TEXT_RANGE range) override;
  HRESULT SetFontStretch(DWRITE_FONT_STRETCH stretch, DWRITE_TEXT_RANGE range) override;
  HRESULT SetFontSize(FLOAT size, DWRITE_TEXT_RANGE range) override;
  HRESULT SetUnderline(BOOL underline, DWRITE_TEXT_RANGE range) override;
  HRESULT SetStrikethrough(BOOL strikethrough, DWRITE_TEXT_RANGE range) override;
  HRESULT SetDrawingEffect(IUnknown *effect, DWRITE_TEXT_RANGE range) override;
  HRESULT SetInlineObject(IDWriteInlineObject *object, DWRITE_TEXT_RANGE range) override;
  FLOAT GetMaxWidth() override { return max_width_; }
  FLOAT GetMaxHeight() override { return max_height_; }
  HRESULT Draw(void *context, IDWriteTextRenderer *renderer, FLOAT x, FLOAT y) override;
  HRESULT GetLineMetrics(DWRITE_LINE_METRICS *lines, UINT32 size, UINT32 *count) override;
  HRESULT GetMetrics(DWRITE_TEXT_METRICS *metrics) override;
  HRESULT HitTestPoint(FLOAT x, FLOAT y, BOOL *trailing, BOOL *inside, DWRITE_HIT_TEST_METRICS *metrics) override;
  HRESULT HitTestTextPosition(UINT32 position, BOOL trailing, FLOAT *x, FLOAT *y,
                              DWRITE_HIT_TEST_METRICS *metrics) override;

 private:
  ~TextLayout() override = default;
  // The part of the text a range covers, cut at its end; false when it covers nothing.
  bool Clamp(DWRITE_TEXT_RANGE range, UINT32 &start, UINT32 &end) const;
  template <class F>
  HRESULT ForRange(DWRITE_TEXT_RANGE range, F &&set);
  // Brings the pango layout up to date (pango lock held).
  void Update();
  void BuildAttributes(PangoAttrList *list);
  // The cluster holding a byte: its first and end bytes (pango lock held, layout up to date).
  void ClusterAt(int byte, int &first, int &end);
  // The hit-test record of the cluster starting at a byte (pango lock held).
  DWRITE_HIT_TEST_METRICS ClusterMetrics(int first, int end);
  UINT32 LevelAt(int byte);
  void CollectRuns(std::vector<DrawnRun> &runs);  // pango lock held

  std::u16string text_;
  std::vector<CharProps> props_;
  std::vector<std::string> families_{""};
  std::vector<Ref<IUnknown>> effects_{Ref<IUnknown>()};
  std::vector<InlineEntry> objects_{InlineEntry()};
  std::vector<TextMap::Span> spans_;  // the object ranges of the last update
  float max_width_, max_height_;
  TextMap map_;
  gdi::SharedLayoutPtr layout_;
  bool dirty_ = true;
};

}  // namespace qv::dwrite
