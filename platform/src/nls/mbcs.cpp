// Multi-byte and stateful code pages (932, 936, 949, 950, EUC, ISO-2022, GB18030,
// ISCII, UTF-7) through ICU converters leased from a pool.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include "nls/codec.h"
#include <unicode/ucnv_cb.h>
#include "nls/icu_util.h"

namespace qv::nls {
namespace {

// Converts text both ways through ICU for code pages whose characters can take several bytes or
// depend on shift state. MakeIcuCodec opens a probe converter, from which the constructor reads
// the character size and lead bytes, while each conversion leases its own converter from the
// codec's pool. Both directions run ICU over a stack chunk until it stops reporting overflow,
// storing what fits and counting everything, so a null destination yields the size needed.
// FromWide passes OnUnmappable a Substitution on its own stack, through which it learns whether a
// replacement was needed.
constexpr int32_t kChunk = 2048;

struct Substitution {
  const char *bytes;
  int32_t len;
  bool strict;
  bool used = false;
};

// Writes the replacement for what the code page cannot represent, and notes it.
void U_CALLCONV OnUnmappable(const void *context, UConverterFromUnicodeArgs *args, const UChar *, int32_t, UChar32,
                             UConverterCallbackReason reason, UErrorCode *err) {
  // Returning here also keeps the context untouched on these notices, when the Substitution of an
  // earlier FromWide may be gone.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  auto *sub = static_cast<Substitution *>(const_cast<void *>(context));
  // Set before the strict check, so FromWide reports used_default even when a strict conversion
  // fails.
  sub->used = true;
  if (sub->strict) return;  // leave the error: conversion stops
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, sub->bytes, sub->len, 0, err);
}

class IcuCodec final : public Codec {
 public:
  IcuCodec(UINT code_page, const char *name, UConverter *probe) : code_page_(code_page), pool_(name) {
    max_char_size_ = std::min<UINT>(ucnv_getMaxCharSize(probe), 5);
    if (code_page == CP_UTF7) max_char_size_ = 5;
    const UConverterType type = ucnv_getType(probe);
    // Pages with longer characters or shift states keep lead_ all zero, so Describe lists no lead
    // bytes for them.
    if ((type == UCNV_DBCS || type == UCNV_MBCS) && max_char_size_ == 2) {
      UBool starters[256];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_getStarters(probe, starters, &err);
      if (U_SUCCESS(err)) CollectLeadRanges(starters);
    }
  }

  ptrdiff_t ToWide(const uint8_t *src, size_t n, char16_t *dst, size_t cap, bool strict) const override {
    ConverterLease conv(pool_);
    if (!conv.get()) return kInvalid;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), strict ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr,
                        nullptr, nullptr, &err);
    const char *s = reinterpret_cast<const char *>(src);
    const char *end = s + n;
    size_t count = 0;
    UChar chunk[kChunk];
    for (;;) {
      UChar *t = chunk;
      err = U_ZERO_ERROR;
      // The whole source is passed at once, hence flush is true: a sequence cut off at the end
      // counts as malformed instead of being held back.
      ucnv_toUnicode(conv.get(), &t, chunk + kChunk, &s, end, nullptr, true, &err);
      const size_t got = static_cast<size_t>(t - chunk);
      if (dst && count < cap) std::copy_n(chunk, std::min(got, cap - count), dst + count);
      count += got;
      // ICU has advanced s and keeps any pending output, so the next pass resumes there: 5000
      // units arrive as 2048, 2048 and 904.
      if (err == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(err)) return kInvalid;
      return static_cast<ptrdiff_t>(count);
    }
  }

  ptrdiff_t FromWide(const char16_t *src, size_t n, char *dst, size_t cap, FromWideOptions &opt) const override {
    ConverterLease conv(pool_);
    if (!conv.get()) return kInvalid;
    Substitution sub{"?", 1, opt.strict};
    if (opt.default_char && opt.default_char[0]) {
      sub.bytes = opt.default_char;
      // A second replacement byte is taken only where the page has multi-byte characters.
      sub.len = max_char_size_ >= 2 && opt.default_char[1] ? 2 : 1;
    }
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFallback(conv.get(), opt.best_fit);
    ucnv_setFromUCallBack(conv.get(), OnUnmappable, &sub, nullptr, nullptr, &err);
    const UChar *s = src;
    const UChar *end = src + n;
    size_t count = 0;
    char chunk[kChunk];
    for (bool first = true;; first = false) {
      char *t = chunk;
      err = U_ZERO_ERROR;
      ucnv_fromUnicode(conv.get(), &t, chunk + kChunk, &s, end, nullptr, true, &err);
      // Only the first chunk can hold the opening switch; later ones are copied whole.
      const size_t skip = first ? OwnScriptSwitch(chunk, t) : 0;
      const size_t got = static_cast<size_t>(t - chunk) - skip;
      if (dst && count < cap) std::copy_n(chunk + skip, std::min(got, cap - count), dst + count);
      count += got;
      if (err == U_BUFFER_OVERFLOW_ERROR) continue;
      opt.used_default = opt.used_default || sub.used;
      if (U_FAILURE(err)) return kInvalid;
      return static_cast<ptrdiff_t>(count);
    }
  }

  void Describe(CPINFO &info) const override {
    info.MaxCharSize = max_char_size_;
    info.DefaultChar[0] = '?';
    std::copy(std::begin(lead_), std::end(lead_), info.LeadByte);
  }

  char16_t UnicodeDefaultChar() const override { return code_page_ == 932 ? u'\x30FB' : u'?'; }

 private:
  // ICU's ISCII output opens with a switch to the script the code page starts in anyway.
  size_t OwnScriptSwitch(const char *begin, const char *end) const {
    if (code_page_ < 57002 || code_page_ > 57011 || end - begin < 2) return 0;
    // 57002 gives 0x42 and 57011 gives 0x4B. A switch to another script is kept.
    const char own = static_cast<char>(0x42 + (code_page_ - 57002));
    return begin[0] == '\xEF' && begin[1] == own ? 2 : 0;
  }

  // Folds starter flags into first/last pairs: 0x81..0x9F and 0xE0..0xFC become the four bytes 81
  // 9F E0 FC.
  void CollectLeadRanges(const UBool (&starters)[256]) {
    int slot = 0;
    for (int b = 0x80; b < 256; ++b) {
      if (!starters[b]) continue;
      int last = b;
      while (last + 1 < 256 && starters[last + 1]) ++last;
      if (slot + 2 > MAX_LEADBYTES - 2) break;  // keep the closing 0,0 pair
      lead_[slot++] = static_cast<BYTE>(b);
      lead_[slot++] = static_cast<BYTE>(last);
      b = last;
    }
  }

  UINT code_page_;
  UINT max_char_size_ = 1;
  BYTE lead_[MAX_LEADBYTES] = {};
  // Mutable because the const conversions lease from it.
  mutable ConverterPool pool_;
};

}  // namespace

// Returns null if no converter opens under the name. The probe is needed only during construction.
const Codec *MakeIcuCodec(UINT code_page, const char *icu_name) {
  ConverterPtr probe = OpenConverter(icu_name);
  if (!probe) return nullptr;
  return new IcuCodec(code_page, icu_name, probe.get());
}

}  // namespace qv::nls
