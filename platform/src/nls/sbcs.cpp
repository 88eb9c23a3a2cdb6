// Single-byte code pages: 256-entry tables both ways, built once from ICU's converters.
#include <algorithm>
#include <memory>
#include <vector>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include "nls/codec.h"
#include "nls/icu_util.h"

namespace qv::nls {
namespace {

// Turns single-byte code pages into flat tables at construction, so that converting is one lookup
// per character. The factories fill a byte-to-character table and the constructor inverts it; for
// ICU pages, ICU's own mappings, its fallbacks and then base letters are added, each step filling
// only characters that have nothing yet. kind_ records the quality of each reverse mapping, and
// FromWide uses kBestFit entries only when the caller asks for best fit. Filling ends before a
// factory returns the codec, and the conversions only read the tables.
enum : uint8_t { kNone = 0, kExact = 1, kBestFit = 2 };

class SingleByteCodec final : public Codec {
 public:
  // to[b] is the character of byte b; valid[b] false marks an undefined byte.
  SingleByteCodec(const char16_t (&to)[256], const bool (&valid)[256])
      : from_(new uint8_t[0x10000]()), kind_(new uint8_t[0x10000]()) {
    for (int b = 0; b < 256; ++b) {
      to_[b] = to[b];
      valid_[b] = valid[b];
      // If several bytes share a character, the lowest one is kept for the way back.
      if (valid[b] && kind_[to[b]] != kExact) Set(to[b], static_cast<uint8_t>(b), kExact);
    }
    // Uses the page's own byte for '?' where it has one. The symbol page has no exact '?' and
    // falls back to 0x3F.
    default_byte_ = kind_[u'?'] == kExact ? from_[u'?'] : 0x3F;
  }

  // Overwrites without a check; callers that must keep an earlier mapping test Has first.
  void Set(char16_t c, uint8_t b, uint8_t kind) {
    from_[c] = b;
    kind_[c] = kind;
  }
  bool Has(char16_t c) const { return kind_[c] != kNone; }
  bool HasExact(char16_t c) const { return kind_[c] == kExact; }

  // Best fit for what has no mapping: the base letter of a decomposable character
  // (Windows maps "Ā" to "A" in 1252, for instance).
  void AddDecomposedBestFit() {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(err);
    if (U_FAILURE(err)) return;
    icu::UnicodeString parts;
    for (UChar32 c = 0xA0; c < 0x10000; ++c) {
      if (Has(static_cast<char16_t>(c)) || (c >= 0xD800 && c <= 0xDFFF)) continue;
      // The decomposition is complete, so U+01D5 gives U, diaeresis and macron and maps to U. A
      // single-character result has no mark to drop.
      if (!nfd->getDecomposition(c, parts) || parts.length() < 2) continue;
      const char16_t base = parts.charAt(0);
      // The base must be exact, so one best fit is never built on another.
      if (!HasExact(base)) continue;
      bool marks_only = true;
      for (int32_t i = 1; i < parts.length(); ++i)
        marks_only = marks_only && u_charType(parts.charAt(i)) == U_NON_SPACING_MARK;
      if (marks_only) Set(static_cast<char16_t>(c), from_[base], kBestFit);
    }
  }

  ptrdiff_t ToWide(const uint8_t *src, size_t n, char16_t *dst, size_t cap, bool strict) const override {
    // The whole input is checked before anything is written, so a strict failure leaves dst
    // untouched.
    if (strict)
      for (size_t i = 0; i < n; ++i)
        if (!valid_[src[i]]) return kInvalid;
    const size_t fit = dst ? std::min(n, cap) : 0;
    for (size_t i = 0; i < fit; ++i) dst[i] = to_[src[i]];
    // Each byte gives one unit, so the size needed is n, however much fitted.
    return static_cast<ptrdiff_t>(n);
  }

  ptrdiff_t FromWide(const char16_t *src, size_t n, char *dst, size_t cap, FromWideOptions &opt) const override {
    const uint8_t fallback = opt.default_char ? static_cast<uint8_t>(opt.default_char[0]) : default_byte_;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = src[i];
      uint8_t byte;
      // U+0100 in 1252 gives 'A' with best fit on; with it off, the default byte, or kInvalid in
      // strict mode.
      if (kind_[c] == kExact || (kind_[c] == kBestFit && opt.best_fit)) {
        byte = from_[c];
      } else {
        if (opt.strict) return kInvalid;
        opt.used_default = true;
        byte = fallback;
        // A surrogate pair is one character: one replacement.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
      }
      if (dst && out < cap) dst[out] = static_cast<char>(byte);
      // Counted even past the capacity, so the result is the full size.
      ++out;
    }
    return static_cast<ptrdiff_t>(out);
  }

  void Describe(CPINFO &info) const override {
    info.MaxCharSize = 1;
    info.DefaultChar[0] = default_byte_;
  }

 private:
  char16_t to_[256];
  bool valid_[256];
  std::unique_ptr<uint8_t[]> from_;
  std::unique_ptr<uint8_t[]> kind_;
  uint8_t default_byte_;
};

// ICU's fromUnicode over every BMP character at once; the offsets tell which
// character each byte came from.
void AddIcuMappings(SingleByteCodec &codec, UConverter *conv, bool fallback, uint8_t kind) {
  std::vector<UChar> all;
  all.reserve(0x10000);
  for (UChar32 c = 0; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<UChar>(c));
  std::vector<char> bytes(all.size() * 4);
  std::vector<int32_t> offsets(bytes.size());
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(conv);
  ucnv_setFallback(conv, fallback);
  // Skipped characters write no byte, so a byte's position doesn't tell its character; the offsets
  // do.
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
  const UChar *s = all.data();
  char *t = bytes.data();
  ucnv_fromUnicode(conv, &t, bytes.data() + bytes.size(), &s, all.data() + all.size(), offsets.data(), true, &err);
  if (U_FAILURE(err)) return;
  for (ptrdiff_t i = 0; i < t - bytes.data(); ++i) {
    // The offset indexes all, not Unicode: with the surrogates left out, entry 0xD800 is U+E000.
    const char16_t c = all[offsets[i]];
    // Keeps what an earlier pass set, so call order decides priority.
    if (!codec.Has(c)) codec.Set(c, static_cast<uint8_t>(bytes[i]), kind);
  }
}

bool IsWindowsAnsi(UINT code_page) { return code_page == 874 || (code_page >= 1250 && code_page <= 1258); }

}  // namespace

const Codec *MakeSingleByteCodec(UINT code_page, const char *icu_name) {
  ConverterPtr conv = OpenConverter(icu_name);
  // Null also for converters with longer characters, whose output would not fit one table entry
  // per byte.
  if (!conv || ucnv_getMaxCharSize(conv.get()) != 1) return nullptr;
  char16_t to[256];
  bool valid[256];
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(conv.get());
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const int32_t len = ucnv_toUChars(conv.get(), out, 4, &byte, 1, &err);
    // A byte counts as defined only if it converts without error to exactly one unit.
    valid[b] = U_SUCCESS(err) && len == 1;
    to[b] = valid[b] ? out[0] : u'\xFFFD';
    // Windows' ANSI tables pass their few undefined bytes through as U+00xx.
    if (!valid[b] && IsWindowsAnsi(code_page)) to[b] = static_cast<char16_t>(b), valid[b] = true;
  }
  auto codec = std::make_unique<SingleByteCodec>(to, valid);
  // The order matters: mappings without fallback come first, then one-way fallbacks, then base
  // letters, because no step replaces an earlier entry.
  AddIcuMappings(*codec, conv.get(), false, kExact);
  AddIcuMappings(*codec, conv.get(), true, kBestFit);
  codec->AddDecomposedBestFit();
  return codec.release();
}

const Codec *MakeLatin1Codec() {
  char16_t to[256];
  bool valid[256];
  for (int b = 0; b < 256; ++b) to[b] = static_cast<char16_t>(b), valid[b] = true;
  auto codec = std::make_unique<SingleByteCodec>(to, valid);
  codec->AddDecomposedBestFit();
  return codec.release();
}

// Windows' 20127 strips the high bit of bytes above 0x7F.
const Codec *MakeAsciiCodec() {
  char16_t to[256];
  bool valid[256];
  // 0x41 and 0xC1 both read as 'A', and the constructor's lowest-byte rule writes 'A' back as
  // 0x41.
  for (int b = 0; b < 256; ++b) to[b] = static_cast<char16_t>(b & 0x7F), valid[b] = true;
  auto codec = std::make_unique<SingleByteCodec>(to, valid);
  codec->AddDecomposedBestFit();
  return codec.release();
}

// The symbol code page puts the font's glyphs at U+F020..U+F0FF.
const Codec *MakeSymbolCodec() {
  char16_t to[256];
  bool valid[256];
  // 0x41 becomes U+F041, while control bytes below 0x20 keep their own values.
  for (int b = 0; b < 256; ++b) to[b] = static_cast<char16_t>(b < 0x20 ? b : 0xF000 + b), valid[b] = true;
  auto codec = std::make_unique<SingleByteCodec>(to, valid);
  // Plain characters reach the same glyph bytes, but only as best fit: 'A' gives 0x41 when best
  // fit is on and the default byte otherwise.
  for (int b = 0x20; b < 256; ++b) codec->Set(static_cast<char16_t>(b), static_cast<uint8_t>(b), kBestFit);
  return codec.release();
}

}  // namespace qv::nls
