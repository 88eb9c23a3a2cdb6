// Fuzz target: the text-layout stand-in over document texts. Bytes become a UTF-16 text (controls,
// right-to-left letters, combining marks, lone and paired surrogates, object characters) with
// ranges of fonts, sizes, underline, strike-through, drawing effects and inline objects (some
// refusing breaks, one whose metrics fail) and a layout width; then metrics, line metrics, hit
// tests at points and at every position, and Draw into a renderer that checks what it is given
// and draws the glyph runs into a small bitmap render target.
//   data[0] width, data[1] flags (bit 0 no wrap, bits 1-3 size), data[2] range count, then four
//   bytes a range (kind, start, length, value), then the text, one byte a character.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <win32/dwrite.h>
#include <win32/win32.h>

namespace {

// Ends the process on the first broken expectation, which the fuzzer records as a crash together
// with the input. Unlike assert, it also works in builds that define NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Owns one reference, taken by handing &p to a create call, and gives it back when the scope ends.
// A call that failed and left p null needs no release, so early returns need no cleanup of their
// own.
template <class T>
struct Held {
  T *p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

// Objects of the process: counted references are not the point here.
class Effect final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void **ppv) override {
    *ppv = iid == IID_IUnknown ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// An inline object with fixed answers. The same break condition is given for both sides, and
// fails_ makes GetMetrics return an error without writing to the result.
class Box final : public IDWriteInlineObject {
 public:
  Box(float w, float h, float base, DWRITE_BREAK_CONDITION b, bool fails) : w_(w), h_(h), base_(base), b_(b), fails_(fails) {}
  HRESULT QueryInterface(REFIID iid, void **ppv) override {
    *ppv = iid == IID_IUnknown || iid == IID_IDWriteInlineObject ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Draw(void *, IDWriteTextRenderer *, FLOAT, FLOAT, BOOL, BOOL, IUnknown *) override { return S_OK; }
  HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *m) override {
    if (fails_) return E_FAIL;
    *m = {w_, h_, base_, FALSE};
    return S_OK;
  }
  HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *o) override {
    *o = {0, 0, 0, 0};
    return S_OK;
  }
  HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) override {
    *before = *after = b_;
    return S_OK;
  }

 private:
  float w_, h_, base_;
  DWRITE_BREAK_CONDITION b_;
  bool fails_;
};

Effect g_effects[3];
// The values are width, height, baseline, break condition and whether the metrics fail. The third
// box has its baseline (50) below its own height (40) and the fourth has one above its top (-4),
// so line heights are computed from odd values too.
Box g_boxes[] = {{20, 12, 12, DWRITE_BREAK_CONDITION_CAN_BREAK, false},
                 {0, 0, 0, DWRITE_BREAK_CONDITION_MAY_NOT_BREAK, false},
                 {300, 40, 50, DWRITE_BREAK_CONDITION_NEUTRAL, false},
                 {5, 30, -4, DWRITE_BREAK_CONDITION_MUST_BREAK, false},
                 {1, 1, 1, DWRITE_BREAK_CONDITION_CAN_BREAK, true}};
const char16_t *const kFamilies[] = {u"Arial", u"Times New Roman", u"Courier New", u"DejaVu Sans", u"", u"No Such Face"};
// Indexed by three bits of the flags byte and by v % 8 in Apply, so the table has to keep at least
// eight entries.
const float kSizes[] = {16, 1, 9, 13.5f, 40, 0.25f, 200, 11};

// The characters a byte stands for.
const char16_t kPalette[] = {u'a', u'b', u' ', u'\t', u'\n', u'\r', 0, u'.', 0x05D0, 0x05E9, 0x0627, 0x0644,
                             0x0301, 0x0308, 0x200D, 0x200F, 0x202E, 0x2028, 0xFFFC, 0xD800, 0xDC00, 0xD83D,
                             0xDE00, 0x0E01, 0x0E31, 0x4E00, 0xFFFF, 0x00AD, 0x0009, u'W', u'-', 0x3000};

class Canvas final : public IDWriteTextRenderer {
 public:
  Canvas(UINT32 length, IDWriteBitmapRenderTarget *target) : length_(length), target_(target) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The canvas lives on the stack of one fuzz call, so the counts are constants and a release must
  // not delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT IsPixelSnappingDisabled(void *, BOOL *disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  // The identity with a shift of half a unit to the right. As pixel snapping is reported as
  // enabled, the layout has to deal with origins that fall between pixels.
  HRESULT GetCurrentTransform(void *, DWRITE_MATRIX *m) override {
    *m = {1, 0, 0, 1, 0.5f, 0};
    return S_OK;
  }
  HRESULT GetPixelsPerDip(void *, FLOAT *ppd) override {
    *ppd = 1;
    return S_OK;
  }
  HRESULT DrawGlyphRun(void *, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *d, IUnknown *) override {
    Check(run && d && run->fontFace && std::isfinite(x) && std::isfinite(y));
    // The position is compared first because the subtraction is unsigned and would wrap for a
    // position past the text. With length_ 5 and position 3, a run of 2 units passes and one of 3
    // aborts.
    Check(d->textPosition <= length_ && d->stringLength <= length_ - d->textPosition && d->stringLength > 0);
    // Each text unit must map to an existing glyph unless the run has none, and the map may never
    // step back. The volatile read keeps the compiler from dropping the access, so a string that
    // is too short is really touched.
    for (UINT32 i = 0; i < d->stringLength; ++i) {
      volatile char16_t c = d->string[i];  // the description's text is readable in full
      (void)c;
      Check(run->glyphCount == 0 || d->clusterMap[i] < run->glyphCount);
      Check(i == 0 || d->clusterMap[i] >= d->clusterMap[i - 1]);
    }
    for (UINT32 i = 0; i < run->glyphCount; ++i) Check(std::isfinite(run->glyphAdvances[i]));
    DWRITE_FONT_METRICS fm{};
    run->fontFace->GetMetrics(&fm);
    Check(fm.designUnitsPerEm > 0);
    RECT box;
    // The result and the box are ignored: this call is made to run the rasterizer on the layout's
    // own runs, at whatever position they have, including outside the bitmap.
    target_->DrawGlyphRun(x, y, mode, run, nullptr, RGB(0, 0, 0), &box);
    return S_OK;
  }
  HRESULT DrawUnderline(void *, FLOAT x, FLOAT y, const DWRITE_UNDERLINE *u, IUnknown *) override {
    // A negative underline width fails here, while the strike-through check below asks only for a
    // finite one.
    Check(u && std::isfinite(x) && std::isfinite(y) && std::isfinite(u->width) && u->width >= 0);
    return S_OK;
  }
  HRESULT DrawStrikethrough(void *, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH *s, IUnknown *) override {
    Check(s && std::isfinite(x) && std::isfinite(y) && std::isfinite(s->width));
    return S_OK;
  }
  HRESULT DrawInlineObject(void *context, FLOAT x, FLOAT y, IDWriteInlineObject *object, BOOL sideways, BOOL rtl,
                           IUnknown *effect) override {
    Check(object && std::isfinite(x) && std::isfinite(y));
    // Calls back into the object as a real renderer would. The boxes of this target draw nothing,
    // so the checks above are what counts.
    return object->Draw(context, this, x, y, sideways, rtl, effect);
  }

 private:
  UINT32 length_;
  IDWriteBitmapRenderTarget *target_;
};

void Apply(IDWriteTextLayout *layout, const uint8_t *op, UINT32 n) {
  // Starts and lengths reach past the text now and then, and wrap around 32 bits.
  UINT32 start = op[1] == 0xFF ? 0xFFFFFFF0u : UINT32(op[1] % (n + 3));
  // Lengths are 0 to 23 or all ones. A start of 0xFFFFFFF0 with length 23 has its end at 7 after
  // wrapping, which a plain start + length comparison would take for a range inside the text.
  UINT32 length = op[2] == 0xFF ? 0xFFFFFFFFu : op[2] % 24;
  DWRITE_TEXT_RANGE r{start, length};
  uint8_t v = op[3];
  // The setters' results are ignored since some values are out of range on purpose: weights reach
  // 1020, style 3 lies past italic and stretch 10 past the widest. The layout must stay usable
  // whether it takes or refuses them.
  switch (op[0] % 10) {
    case 0: layout->SetFontFamilyName(kFamilies[v % 6], r); break;
    case 1: layout->SetFontSize(kSizes[v % 8], r); break;
    case 2: layout->SetFontWeight(DWRITE_FONT_WEIGHT(v * 4), r); break;
    case 3: layout->SetFontStyle(DWRITE_FONT_STYLE(v % 4), r); break;
    case 4: layout->SetFontStretch(DWRITE_FONT_STRETCH(v % 11), r); break;
    case 5: layout->SetUnderline(v & 1, r); break;
    case 6: layout->SetStrikethrough(v & 1, r); break;
    case 7: layout->SetDrawingEffect(v % 4 == 3 ? nullptr : &g_effects[v % 4], r); break;
    // Remainders 0 to 4 pick a box and 5 passes null, which asks for no object on the range. The
    // modulus must stay one above the number of boxes.
    case 8: layout->SetInlineObject(v % 6 == 5 ? nullptr : &g_boxes[v % 6], r); break;
    default: layout->SetMaxWidth(float(v)); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  // Made on the first input and kept for the whole process, so later inputs don't pay for the
  // setup again. Nothing releases it.
  static IDWriteFactory *factory = [] {
    IDWriteFactory *f = nullptr;
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&f));
    return f;
  }();
  // Shared by all inputs and never cleared between them; no check reads its pixels. The small size
  // keeps drawing cheap.
  static IDWriteBitmapRenderTarget *target = [] {
    IDWriteGdiInterop *interop = nullptr;
    factory->GetGdiInterop(&interop);
    IDWriteBitmapRenderTarget *t = nullptr;
    interop->CreateBitmapRenderTarget(nullptr, 64, 32, &t);
    interop->Release();
    return t;
  }();
  float width = float(data[0]);
  uint8_t flags = data[1];
  size_t ops = data[2] % 16;
  size_t at = 3;
  std::vector<const uint8_t *> op;
  // Only whole operations are taken; what is left of a cut one becomes text. With 9 bytes and a
  // count of 2, bytes 3 to 6 are the operation and bytes 7 and 8 are text. The pointers go into
  // data, which lives as long as the call.
  for (size_t i = 0; i < ops && at + 4 <= size; ++i, at += 4) op.push_back(data + at);
  std::u16string text;
  for (; at < size && text.size() < 512; ++at) {
    uint8_t b = data[at];
    // Bytes under 32 pick from the palette, those under 128 stand for themselves, and the rest
    // spread over other scripts in steps of 37: 129 gives 0x05B5 and 255 gives 0x17EB.
    text.push_back(b < 32 ? kPalette[b] : b < 128 ? char16_t(b) : char16_t(0x0590 + (b - 128) * 37 % 0x2000));
  }
  const UINT32 n = UINT32(text.size());
  Held<IDWriteTextFormat> format;
  if (factory->CreateTextFormat(u"Arial", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                DWRITE_FONT_STRETCH_NORMAL, kSizes[(flags >> 1) & 7], u"en-us", &format.p) != S_OK)
    return 0;
  Held<IDWriteTextLayout> layout;
  Check(factory->CreateTextLayout(text.data(), n, format.p, width, 200, &layout.p) == S_OK);
  layout.p->SetWordWrapping((flags & 1) ? DWRITE_WORD_WRAPPING_NO_WRAP : DWRITE_WORD_WRAPPING_WRAP);
  for (const uint8_t *o : op) Apply(layout.p, o, n);

  DWRITE_TEXT_METRICS m{};
  Check(layout.p->GetMetrics(&m) == S_OK);
  Check(std::isfinite(m.width) && std::isfinite(m.height) && m.lineCount >= 1 && m.width >= 0);
  UINT32 count = 0;
  // Asks only for the number of lines. With no buffer an error is the expected answer, so just the
  // second call is checked.
  layout.p->GetLineMetrics(nullptr, 0, &count);
  std::vector<DWRITE_LINE_METRICS> lines(count);
  Check(layout.p->GetLineMetrics(lines.data(), count, &count) == S_OK);
  UINT32 total = 0;
  for (auto &l : lines) total += l.length;
  // The lines must share out the text without gaps or overlaps, line-end characters included.
  Check(total == n);

  const float xs[] = {-5, 0, 3.5f, width / 2, width, m.width + 10, 1e30f, NAN};
  const float ys[] = {-5, 1, m.height / 2, m.height + 3, INFINITY};
  for (float x : xs)
    for (float y : ys) {
      BOOL trailing, inside;
      DWRITE_HIT_TEST_METRICS h{};
      Check(layout.p->HitTestPoint(x, y, &trailing, &inside, &h) == S_OK);
      Check(h.textPosition <= n && h.length <= n - h.textPosition);
    }
  // Goes one past the end of the text, so both the end position and an invalid one are asked for.
  for (UINT32 p = 0; p <= n + 1; ++p)
    for (BOOL trailing : {FALSE, TRUE}) {
      float x, y;
      DWRITE_HIT_TEST_METRICS h{};
      Check(layout.p->HitTestTextPosition(p, trailing, &x, &y, &h) == S_OK);
      Check(h.textPosition <= n && h.length <= n - h.textPosition && std::isfinite(x) && std::isfinite(y));
      // Inside the text the result must cover the position asked for: position 4 with length 2
      // passes for p 4 and 5 but not for 6. At or past the end only the range check above applies.
      Check(p >= n || (h.textPosition <= p && p < h.textPosition + h.length));
    }
  Canvas canvas(n, target);
  // The result is not looked at; the checks in the canvas are the test.
  layout.p->Draw(nullptr, &canvas, 1, 2);
  return 0;
}
