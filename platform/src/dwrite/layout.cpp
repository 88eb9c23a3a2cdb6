// The text layout's properties, its pango layout, metrics and hit tests.
#include "dwrite/layout.h"

#include <algorithm>
#include <climits>

#include "gdi/fonts.h"

namespace qv::dwrite {
namespace {

// Holds a text layout's properties and answers questions about its geometry. The range setters
// write numbers into props_, one entry per UTF-16 position, and mark the layout dirty; the next
// query runs Update, which rebuilds the byte map, the pango text and the attributes together. The
// queries take the pango lock, call Update, then read the pango layout. Pango speaks in UTF-8
// bytes and scaled integer units, so each answer goes back through map_ to UTF-16 positions and
// through Dip to DIPs.
constexpr double kScale = PANGO_SCALE;
// PANGO_SCALE is 1024, so 1536 units come out as 1.5 DIPs.
float Dip(int units) { return float(units / kScale); }

// Widths beyond this many DIPs (or infinite) do not wrap at all.
constexpr float kNoLimit = float(INT_MAX / PANGO_SCALE / 2);

// Line ends are kept apart from white space because the two queries differ: GetMetrics trims both,
// while GetLineMetrics counts white space first and adds the delimiter separately.
bool Whitespace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0; }
bool Newline(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85 || c == 0x0B || c == 0x0C; }

}  // namespace

// Every entry of props_ starts at zero, which means that the format's value applies there. dirty_
// starts true, so the pango layout is only made by the first query.
TextLayout::TextLayout(const char16_t *text, UINT32 length, const FormatData &data, float max_width, float max_height)
    : text_(text, text + length), props_(length), max_width_(max_width), max_height_(max_height) {
  format = data;
}

// The sizes are tested as !(x >= 0) so that NaN is refused along with negative numbers; infinity
// passes and later means no wrapping.
HRESULT CreateTextLayout(const char16_t *text, UINT32 length, const FormatData &format, float max_width,
                         float max_height, IDWriteTextLayout **out) {
  // pango counts bytes in int: a text whose UTF-8 could pass that is refused.
  if (length > UINT32(INT_MAX / 4) || !(max_width >= 0) || !(max_height >= 0)) return E_INVALIDARG;
  return Guarded([&] {
    *out = new TextLayout(text ? text : u"", length, format, max_width, max_height);
    return S_OK;
  });
}

// The sum is taken in 64 bits so that a huge length cannot wrap round. With 10 characters, start 4
// and length 0xFFFFFFFF, e is 4294967299 and the result is 4 to 10. An empty range, or one
// starting at or past the end, gives false and leaves start and end unset.
bool TextLayout::Clamp(DWRITE_TEXT_RANGE range, UINT32 &start, UINT32 &end) const {
  UINT64 n = text_.size();
  UINT64 s = range.startPosition, e = s + range.length;
  if (s >= n || e <= s) return false;
  start = UINT32(s);
  end = UINT32(std::min(e, n));
  return true;
}

// A range that covers nothing is a success without effect, and it does not cost a rebuild. The
// callback sees each position's entry in turn, so it must store a plain value or a table index.
template <class F>
HRESULT TextLayout::ForRange(DWRITE_TEXT_RANGE range, F &&set) {
  UINT32 start, end;
  if (!Clamp(range, start, end)) return S_OK;
  for (UINT32 i = start; i < end; ++i) set(props_[i]);
  dirty_ = true;
  return S_OK;
}

// Wrapping belongs to the whole layout, so it goes into the format and not into props_; Update
// turns it into a pango width.
HRESULT TextLayout::SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) {
  if (wrapping != DWRITE_WORD_WRAPPING_WRAP && wrapping != DWRITE_WORD_WRAPPING_NO_WRAP) return E_INVALIDARG;
  format.wrapping = wrapping;
  dirty_ = true;
  return S_OK;
}

// Written so that NaN fails the test as well. An infinite width is accepted: Update then lays the
// text out without wrapping.
HRESULT TextLayout::SetMaxWidth(FLOAT width) {
  if (!(width >= 0)) return E_INVALIDARG;
  max_width_ = width;
  dirty_ = true;
  return S_OK;
}

// dirty_ stays as it is because the height never reaches pango: it is only handed back, by
// GetMetrics as layoutHeight and by GetMaxHeight.
HRESULT TextLayout::SetMaxHeight(FLOAT height) {
  if (!(height >= 0)) return E_INVALIDARG;
  max_height_ = height;
  return S_OK;
}

// Each position stores a small index into families_ instead of a string, which lets
// BuildAttributes find runs by comparing integers. A name already in the table is reused, so equal
// families get equal indexes and join into one run.
HRESULT TextLayout::SetFontFamilyName(const WCHAR *name, DWRITE_TEXT_RANGE range) {
  if (!name) return E_INVALIDARG;
  return Guarded([&] {
    std::u16string n;
    for (size_t i = 0; name[i]; ++i) n.push_back(name[i]);
    std::string family = PangoFamily(n);
    auto it = std::find(families_.begin(), families_.end(), family);
    // Taken before push_back, which may invalidate the iterator. When nothing was found the
    // distance equals the old size, which is the slot the new name is about to get: with two
    // entries, the third name gets 2.
    UINT32 index = UINT32(it - families_.begin());
    if (it == families_.end()) families_.push_back(family);
    return ForRange(range, [&](CharProps &p) { p.family = index; });
  });
}

HRESULT TextLayout::SetFontWeight(DWRITE_FONT_WEIGHT weight, DWRITE_TEXT_RANGE range) {
  if (!ValidWeight(weight)) return E_INVALIDARG;
  return ForRange(range, [&](CharProps &p) { p.weight = UINT16(weight); });
}

// DWRITE_FONT_STYLE_NORMAL is 0, so without the shift an explicit normal style could not override
// an italic format.
HRESULT TextLayout::SetFontStyle(DWRITE_FONT_STYLE style, DWRITE_TEXT_RANGE range) {
  if (!ValidStyle(style)) return E_INVALIDARG;
  // Stored plus one: 0 means the format's.
  return ForRange(range, [&](CharProps &p) { p.style = UINT8(style + 1); });
}

HRESULT TextLayout::SetFontStretch(DWRITE_FONT_STRETCH stretch, DWRITE_TEXT_RANGE range) {
  if (!ValidStretch(stretch)) return E_INVALIDARG;
  return ForRange(range, [&](CharProps &p) { p.stretch = UINT8(stretch); });
}

HRESULT TextLayout::SetFontSize(FLOAT size, DWRITE_TEXT_RANGE range) {
  if (!ValidSize(size)) return E_INVALIDARG;
  return ForRange(range, [&](CharProps &p) { p.size = size; });
}

// The flag is drawn by Draw, not by pango. The layout is still marked dirty, because the glyph
// runs must be split again where the flag changes.
HRESULT TextLayout::SetUnderline(BOOL underline, DWRITE_TEXT_RANGE range) {
  return ForRange(range, [&](CharProps &p) { p.underline = underline != FALSE; });
}

HRESULT TextLayout::SetStrikethrough(BOOL strikethrough, DWRITE_TEXT_RANGE range) {
  return ForRange(range, [&](CharProps &p) { p.strikethrough = strikethrough != FALSE; });
}

// The range is checked before the table is touched, so a call that covers nothing keeps no
// reference to the effect. Effects are matched by pointer, and a null one selects slot 0, the
// empty entry, which clears the effect.
HRESULT TextLayout::SetDrawingEffect(IUnknown *effect, DWRITE_TEXT_RANGE range) {
  UINT32 start, end;
  if (!Clamp(range, start, end)) return S_OK;
  return Guarded([&] {
    UINT32 index = 0;
    if (effect) {
      auto it = std::find_if(effects_.begin(), effects_.end(), [&](const Ref<IUnknown> &e) { return e.get() == effect; });
      index = UINT32(it - effects_.begin());
      if (it == effects_.end()) effects_.emplace_back(effect);
    }
    return ForRange(range, [&](CharProps &p) { p.effect = index; });
  });
}

// The object's answers are gathered in a local entry first; if GetMetrics fails or returns a
// number that is not finite, the text's properties stay unchanged. Each call adds its own entry,
// even for an object used before. Two adjacent ranges set by two calls therefore have different
// indexes and stay two objects, while one call over several positions makes one.
HRESULT TextLayout::SetInlineObject(IDWriteInlineObject *object, DWRITE_TEXT_RANGE range) {
  UINT32 start, end;
  if (!Clamp(range, start, end)) return S_OK;
  return Guarded([&]() -> HRESULT {
    UINT32 index = 0;
    if (object) {
      // Asked once here, outside the pango lock: the object is the caller's code.
      InlineEntry entry;
      entry.object = Ref<IDWriteInlineObject>(object);
      HRESULT hr = object->GetMetrics(&entry.metrics);
      if (FAILED(hr)) return hr;
      auto &m = entry.metrics;
      if (!std::isfinite(m.width) || !std::isfinite(m.height) || !std::isfinite(m.baseline)) return E_INVALIDARG;
      // The limit keeps the later conversion to pango units inside int: kNoLimit is 1048575, and
      // times 1024 that is 1073740800, about half of INT_MAX.
      m.width = std::clamp(m.width, 0.0f, kNoLimit), m.height = std::clamp(m.height, 0.0f, kNoLimit);
      m.baseline = std::clamp(m.baseline, -kNoLimit, kNoLimit);
      if (FAILED(object->GetBreakConditions(&entry.before, &entry.after)))
        entry.before = entry.after = DWRITE_BREAK_CONDITION_NEUTRAL;
      // Slot 0 is a placeholder meaning no object, so the first real entry gets index 1.
      index = UINT32(objects_.size());
      objects_.push_back(std::move(entry));
    }
    return ForRange(range, [&](CharProps &p) { p.object = index; });
  });
}

// Expects spans_ and map_ to describe the current text, since Update fills both just before.
// Positions become byte offsets through byte_of, which is also read at the text's end. The list
// takes ownership of each attribute inserted.
void TextLayout::BuildAttributes(PangoAttrList *list) {
  const UINT32 n = UINT32(text_.size());
  auto insert = [&](PangoAttribute *a, UINT32 start, UINT32 end) {
    a->start_index = guint(map_.byte_of[start]);
    a->end_index = guint(map_.byte_of[end]);
    pango_attr_list_insert(list, a);
  };
  // Kerning and ligatures stay off, as in GDI text: widths are the sum of the characters'.
  pango_attr_list_insert(list, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
  // Each property in runs of equal values; the run ends where the value changes.
  auto runs = [&](auto value, auto make) {
    UINT32 i = 0;
    while (i < n) {
      auto v = value(props_[i]);
      UINT32 j = i + 1;
      while (j < n && value(props_[j]) == v) ++j;
      // Zero means the format's value, which the layout's font description already supplies, so no
      // attribute is made. Weights 0, 0, 700, 700, 0 give a single attribute over positions 2 to
      // 4.
      if (v) insert(make(v), i, j);
      i = j;
    }
  };
  runs([](const CharProps &p) { return p.family; },
       [&](UINT32 v) { return pango_attr_family_new(families_[v].c_str()); });
  // Absolute sizes are device units and not points, so pango applies no resolution to them: 12
  // DIPs become 12288.
  runs([](const CharProps &p) { return p.size; },
       [](float v) { return pango_attr_size_new_absolute(int(v * kScale)); });
  runs([](const CharProps &p) { return int(p.weight); }, [](int v) { return pango_attr_weight_new(ToPangoWeight(v)); });
  runs([](const CharProps &p) { return int(p.style); },
       [](int v) { return pango_attr_style_new(ToPangoStyle(DWRITE_FONT_STYLE(v - 1))); });
  runs([](const CharProps &p) { return int(p.stretch); },
       [](int v) { return pango_attr_stretch_new(ToPangoStretch(DWRITE_FONT_STRETCH(v))); });
  // Drawing effects, underline and strike-through do not change the layout, but each change
  // of them starts a glyph run of its own: a colour per combination makes pango split there.
  runs([](const CharProps &p) { return (p.effect << 2) | (p.underline ? 1u : 0u) | (p.strikethrough ? 2u : 0u); },
       [](UINT32 v) {
         // The colour is only a marker; CollectRuns reads the real properties from props_. The
         // 32-bit key is spread over red and green so that no part is lost: effect 1 with an
         // underline is 5, giving red 5 and green 0.
         return pango_attr_foreground_new(guint16(v & 0xFFFF), guint16((v >> 16) & 0xFFFF), guint16(0x5A5A));
       });
  for (const auto &span : spans_) {
    // All positions of a span share one index, so the first one speaks for the span.
    const InlineEntry &e = objects_[props_[span.start].object];
    // Pango measures downwards from the baseline, so the box's top is minus the object's baseline.
    // An object 16 high with baseline 12 starts 12 DIPs above the line's baseline and reaches 4
    // below it.
    PangoRectangle box{0, int(-e.metrics.baseline * kScale), int(e.metrics.width * kScale),
                       int(e.metrics.height * kScale)};
    insert(pango_attr_shape_new(&box, &box), span.start, span.end);
    // No break between the object and its neighbours where it says so: pango removes the
    // breaks strictly inside a range that forbids them.
    if (e.before == DWRITE_BREAK_CONDITION_MAY_NOT_BREAK && span.start > 0) {
      // The byte before the span lies in the previous character, possibly in its middle. Going
      // back to that character's first byte takes it in whole, so a surrogate pair is not cut in
      // two.
      UINT32 prev = UINT32(map_.pos_of[size_t(map_.char_start[size_t(map_.CharAt(map_.byte_of[span.start] - 1))])]);
      insert(pango_attr_allow_breaks_new(FALSE), prev, span.end);
    }
    if (e.after == DWRITE_BREAK_CONDITION_MAY_NOT_BREAK && span.end < n) {
      // char_start has one entry more than there are characters, so the index after the last
      // character is still valid and gives the text's end.
      int next_char = map_.CharAt(map_.byte_of[span.end]) + 1;
      UINT32 next = map_.pos_of[size_t(map_.char_start[size_t(next_char)])];
      insert(pango_attr_allow_breaks_new(FALSE), span.start, next);
    }
  }
}

// The steps depend on each other: the spans come first because the map is built with them, and the
// map must exist before the text is set and the attributes get their byte offsets. Call it with
// the pango lock held, before anything reads layout_ or map_.
void TextLayout::Update() {
  if (!dirty_ && layout_) return;
  const UINT32 n = UINT32(text_.size());
  spans_.clear();
  for (UINT32 i = 0; i < n;) {
    UINT32 id = props_[i].object, j = i + 1;
    while (j < n && props_[j].object == id) ++j;
    // Neighbouring positions with the same object index form one span; index 0 is plain text and
    // makes none.
    if (id) spans_.push_back({i, j});
    i = j;
  }
  map_.Build(text_.data(), n, spans_);
  if (!layout_) {
    // The pango layout is created once and then refilled. Automatic direction is turned off so
    // that the context's base direction applies, not one guessed from each paragraph's content.
    layout_.reset(pango_layout_new(gdi::SharedContext()));
    pango_layout_set_auto_dir(layout_.get(), FALSE);
  }
  PangoLayout *l = layout_.get();
  // The description carries the format's font, which shows wherever a position's own property is
  // 0.
  gdi::FontDescPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), format.pango_family.c_str());
  pango_font_description_set_absolute_size(desc.get(), format.size * kScale);
  pango_font_description_set_weight(desc.get(), ToPangoWeight(format.weight));
  pango_font_description_set_style(desc.get(), ToPangoStyle(format.style));
  pango_font_description_set_stretch(desc.get(), ToPangoStretch(format.stretch));
  pango_layout_set_font_description(l, desc.get());
  pango_layout_set_text(l, map_.utf8.data(), int(map_.utf8.size()));
  gdi::AttrListPtr attrs(pango_attr_list_new());
  BuildAttributes(attrs.get());
  pango_layout_set_attributes(l, attrs.get());
  // A width of -1 tells pango not to wrap. Comparing with kNoLimit first also keeps infinity and
  // huge widths out of the conversion to int; a width of 100 becomes 102400.
  bool wrap = format.wrapping == DWRITE_WORD_WRAPPING_WRAP && max_width_ < kNoLimit;
  pango_layout_set_width(l, wrap ? int(max_width_ * kScale) : -1);
  // Lines break between words, and inside a word only when it does not fit on a line by itself.
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  // Cleared last, so that an exception on the way leaves the layout dirty and the next query
  // builds it again.
  dirty_ = false;
}

HRESULT TextLayout::GetMetrics(DWRITE_TEXT_METRICS *metrics) {
  if (!metrics) return E_INVALIDARG;
  return Guarded([&] {
    // The lock is taken before Update and held until the lambda returns, because the lines and
    // runs read below belong to the pango layout.
    PangoHold hold;
    Update();
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    DWRITE_TEXT_METRICS m{};
    m.left = Dip(logical.x), m.top = Dip(logical.y);
    m.widthIncludingTrailingWhitespace = Dip(logical.width);
    m.height = Dip(logical.height);
    m.layoutWidth = max_width_, m.layoutHeight = max_height_;
    m.lineCount = UINT32(pango_layout_get_line_count(layout_.get()));
    // The width without each line's trailing white space: where its last other character ends.
    float width = 0;
    // Depth is the highest embedding level plus one: purely left-to-right text has level 0 and
    // reports 1, and a right-to-left run at level 1 makes it 2.
    UINT32 depth = 1;
    PangoLayoutIter *iter = pango_layout_get_iter(layout_.get());
    do {
      PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle extent;
      pango_layout_iter_get_line_extents(iter, nullptr, &extent);
      for (GSList *r = line->runs; r; r = r->next)
        depth = std::max<UINT32>(depth, UINT32(static_cast<PangoGlyphItem *>(r->data)->item->analysis.level) + 1);
      UINT32 begin = map_.pos_of[size_t(line->start_index)];
      UINT32 end = map_.pos_of[size_t(line->start_index + line->length)];
      while (end > begin && (Whitespace(text_[end - 1]) || Newline(text_[end - 1]))) --end;
      float w = 0;
      // Asks for the trailing edge of the last character kept. That x counts from the line's own
      // start, so the line's offset within the layout is added. A line of nothing but white space
      // keeps w at 0.
      if (end > begin && line->resolved_dir == PANGO_DIRECTION_LTR) {
        int x = 0;
        pango_layout_line_index_to_x(line, map_.byte_of[end - 1], TRUE, &x);
        w = Dip(x + extent.x - logical.x);
      } else if (end > begin) {
        w = Dip(extent.width);
      }
      width = std::max(width, w);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    m.width = std::min(width, m.widthIncludingTrailingWhitespace);
    m.maxBidiReorderingDepth = depth;
    *metrics = m;
    return S_OK;
  });
}

// A null array is allowed with size 0, so a caller can ask for the count first and then come back
// with enough room. All lines are collected before anything is copied out.
HRESULT TextLayout::GetLineMetrics(DWRITE_LINE_METRICS *lines, UINT32 size, UINT32 *count) {
  if (!count || (!lines && size)) return E_INVALIDARG;
  return Guarded([&] {
    PangoHold hold;
    Update();
    std::vector<DWRITE_LINE_METRICS> out;
    PangoLayoutIter *iter = pango_layout_get_iter(layout_.get());
    const UINT32 n = UINT32(text_.size());
    UINT32 prev_end = 0;
    do {
      PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle extent;
      pango_layout_iter_get_line_extents(iter, nullptr, &extent);
      DWRITE_LINE_METRICS m{};
      UINT32 begin = map_.pos_of[size_t(line->start_index)];
      UINT32 end = map_.pos_of[size_t(line->start_index + line->length)];
      m.height = Dip(extent.height);
      // The iterator gives the baseline from the layout's top, but the caller expects it from the
      // line's top: a line starting at 20 with its baseline at 35 reports 15.
      m.baseline = Dip(pango_layout_iter_get_baseline(iter) - extent.y);
      UINT32 ws = end;
      while (ws > begin && Whitespace(text_[ws - 1])) --ws;
      m.trailingWhitespaceLength = end - ws;
      m.length = end - begin;  // the paragraph delimiter before the next line is added below
      if (!out.empty()) {
        // What lies between the previous line's end and this one's start is its delimiter.
        DWRITE_LINE_METRICS &prev = out.back();
        // If one line covers positions 0 to 2 and the next starts at 4, the gap of 2 becomes the
        // first line's newlineLength, and its length grows from 2 to 4. A line that starts where
        // the previous one ended adds 0.
        UINT32 gap = begin - prev_end;
        prev.newlineLength = gap, prev.length += gap, prev.trailingWhitespaceLength += gap;
      }
      prev_end = end;
      out.push_back(m);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // Text left after the last line is credited to that line, so that the lengths add up to the
    // whole text.
    if (n > prev_end) {
      DWRITE_LINE_METRICS &last = out.back();
      UINT32 gap = n - prev_end;
      last.newlineLength = gap, last.length += gap, last.trailingWhitespaceLength += gap;
    }
    *count = UINT32(out.size());
    // The count is already stored here, so the caller learns the size needed; the array is left
    // untouched.
    if (size < out.size()) return E_NOT_SUFFICIENT_BUFFER;
    std::copy(out.begin(), out.end(), lines);
    return S_OK;
  });
}

// Widens the character at the byte in both directions until it meets cursor positions. For an e
// followed by a combining accent, byte 1 is in the second character, which is no cursor position,
// so the result is bytes 0 to 3. At or past the end the cluster is empty, with first equal to end.
void TextLayout::ClusterAt(int byte, int &first, int &end) {
  int bytes = int(map_.utf8.size());
  if (byte >= bytes) {
    first = end = bytes;
    return;
  }
  int n_attrs = 0;
  const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(layout_.get(), &n_attrs);
  int c = map_.CharAt(byte);
  int chars = int(map_.char_start.size()) - 1;
  int a = c, b = c + 1;
  while (a > 0 && a < n_attrs && !attrs[a].is_cursor_position) --a;
  while (b < chars && b < n_attrs && !attrs[b].is_cursor_position) ++b;
  first = map_.char_start[size_t(a)];
  end = map_.char_start[size_t(std::min(b, chars))];
}

// A line's runs are in visual order, so they are searched one by one. A byte that no run holds,
// such as the text's end, gets level 0.
UINT32 TextLayout::LevelAt(int byte) {
  int line_no = 0, x = 0;
  pango_layout_index_to_line_x(layout_.get(), byte, FALSE, &line_no, &x);
  PangoLayoutLine *line = pango_layout_get_line_readonly(layout_.get(), line_no);
  for (GSList *r = line ? line->runs : nullptr; r; r = r->next) {
    PangoItem *item = static_cast<PangoGlyphItem *>(r->data)->item;
    if (byte >= item->offset && byte < item->offset + item->length) return item->analysis.level;
  }
  return 0;
}

DWRITE_HIT_TEST_METRICS TextLayout::ClusterMetrics(int first, int end) {
  DWRITE_HIT_TEST_METRICS m{};
  m.textPosition = map_.pos_of[size_t(first)];
  m.length = map_.pos_of[size_t(end)] - m.textPosition;
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_.get(), first, &pos);
  // Pango gives right-to-left characters a negative width measured from their leading edge. With x
  // at 30 DIPs and width -10, the box reported is left 20, width 10.
  int left = std::min(pos.x, pos.x + pos.width);
  m.left = Dip(left), m.top = Dip(pos.y);
  m.width = Dip(std::abs(pos.width)), m.height = Dip(pos.height);
  m.bidiLevel = LevelAt(first);
  // The length is tested first because at the text's end the cluster is empty and props_ has no
  // entry for that position.
  m.isText = !(m.length && props_[m.textPosition].object);
  m.isTrimmed = FALSE;
  return m;
}

HRESULT TextLayout::HitTestPoint(FLOAT x, FLOAT y, BOOL *trailing, BOOL *inside, DWRITE_HIT_TEST_METRICS *metrics) {
  if (!trailing || !inside || !metrics) return E_INVALIDARG;
  return Guarded([&] {
    PangoHold hold;
    Update();
    auto units = [](float v) {
      // Infinity and NaN become 0, and the rest is cut to half the int range, since converting an
      // out-of-range double to int is undefined.
      double u = std::isfinite(v) ? double(v) * kScale : 0.0;
      return int(std::clamp(u, double(INT_MIN / 2), double(INT_MAX / 2)));
    };
    int index = 0, trail = 0;
    // For a point outside the text pango returns false but still gives the nearest index, so the
    // metrics are filled in either case. The point counts as inside only if there is text, and as
    // trailing only if the cluster is not empty.
    gboolean in = pango_layout_xy_to_index(layout_.get(), units(x), units(y), &index, &trail);
    index = std::clamp(index, 0, int(map_.utf8.size()));
    int first, end;
    ClusterAt(index, first, end);
    *metrics = ClusterMetrics(first, end);
    *trailing = trail > 0 && end > first;
    *inside = in && !text_.empty();
    return S_OK;
  });
}

// A position past the end is treated as the end, and one inside a cluster answers for the whole
// cluster.
HRESULT TextLayout::HitTestTextPosition(UINT32 position, BOOL trailing, FLOAT *x, FLOAT *y,
                                        DWRITE_HIT_TEST_METRICS *metrics) {
  if (!x || !y || !metrics) return E_INVALIDARG;
  return Guarded([&] {
    PangoHold hold;
    Update();
    position = std::min<UINT32>(position, UINT32(text_.size()));
    int first, end;
    ClusterAt(map_.byte_of[position], first, end);
    *metrics = ClusterMetrics(first, end);
    PangoRectangle pos;
    // Asked again because ClusterMetrics has already turned the box left to right and lost the
    // direction. For x 30 and width -10, the leading edge is 30 and the trailing edge 20.
    pango_layout_index_to_pos(layout_.get(), first, &pos);
    // pango's rectangle runs from the leading to the trailing edge (leftwards in right-to-left text).
    *x = Dip(trailing && end > first ? pos.x + pos.width : pos.x);
    *y = Dip(pos.y);
    return S_OK;
  });
}

}  // namespace qv::dwrite
