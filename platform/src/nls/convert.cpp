// MultiByteToWideChar and WideCharToMultiByte: argument rules of Windows over the codecs.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <win32/error.h>
#include "nls/codec.h"
#include "nls/output.h"

namespace {
using qv::nls::Fail;


using qv::nls::Codec;
using qv::nls::kInvalid;

// Code pages that take no flags at all (stateful encodings and the symbol page).
bool TakesNoFlags(UINT cp) {
  // Range ends are inclusive. For these pages both Allowed functions return 0, so any flag at all
  // ends in ERROR_INVALID_FLAGS.
  return cp == CP_UTF7 || cp == CP_SYMBOL || (cp >= 50220 && cp <= 50229) || cp == 52936 ||
         (cp >= 57002 && cp <= 57011);
}

// These pages accept only the flag that makes invalid input an error. The Allowed functions test
// this before TakesNoFlags.
bool IsUnicodeLike(UINT cp) { return cp == CP_UTF8 || cp == 54936; }

// The final count: 0 with ERROR_INSUFFICIENT_BUFFER when it did not fit.
int Finish(ptrdiff_t needed, int capacity) {
  // The sentinel has to be tested before needed is treated as a count. A capacity of 0 is a size
  // query and skips the fit test: needed 5 with capacity 4 fails, with capacity 0 it returns 5.
  if (needed == kInvalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (needed > INT_MAX) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  if (capacity && needed > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(needed);
}

const icu::Normalizer2 *Normalizer(bool compose) {
  UErrorCode err = U_ZERO_ERROR;
  // ICU owns these shared instances; callers must not delete them.
  const icu::Normalizer2 *n = compose ? icu::Normalizer2::getNFCInstance(err) : icu::Normalizer2::getNFDInstance(err);
  return U_SUCCESS(err) ? n : nullptr;
}

std::u16string Normalize(const char16_t *text, size_t n, bool compose) {
  const icu::Normalizer2 *norm = Normalizer(compose);
  // When ICU cannot supply or run the normalizer, the text comes back unchanged and the conversion
  // goes on.
  if (!norm) return std::u16string(text, n);
  UErrorCode err = U_ZERO_ERROR;
  // This constructor aliases the caller's buffer instead of copying it, and false says that no
  // terminator follows. The buffer must stay alive and unchanged during the call.
  icu::UnicodeString out = norm->normalize(icu::UnicodeString(false, text, static_cast<int32_t>(n)), err);
  if (U_FAILURE(err)) return std::u16string(text, n);
  return std::u16string(out.getBuffer(), static_cast<size_t>(out.length()));
}

int ToWideDecomposed(const Codec &codec, const uint8_t *src, size_t n, LPWSTR dst, int dst_len, bool strict) {
  // The codec runs once to measure and once to fill a temporary, because the final length is known
  // only after decomposition: one byte for é becomes one unit, then two, 'e' and U+0301. Strict
  // errors already surface in the measuring run.
  const ptrdiff_t len = codec.ToWide(src, n, nullptr, 0, strict);
  if (len == kInvalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  std::u16string wide(static_cast<size_t>(len), u'\0');
  codec.ToWide(src, n, wide.data(), wide.size(), strict);
  const std::u16string out = Normalize(wide.data(), wide.size(), false);
  // A buffer that is too small still receives the part that fits before Finish reports the error.
  // With dst_len 0 the pointer may be null, so nothing is copied.
  if (dst_len) std::memcpy(dst, out.data(), std::min<size_t>(out.size(), dst_len) * sizeof(char16_t));
  return Finish(static_cast<ptrdiff_t>(out.size()), dst_len);
}

DWORD AllowedToWideFlags(UINT cp) {
  if (IsUnicodeLike(cp)) return MB_ERR_INVALID_CHARS;
  if (TakesNoFlags(cp)) return 0;
  return MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
}

DWORD AllowedFromWideFlags(UINT cp) {
  if (IsUnicodeLike(cp)) return WC_ERR_INVALID_CHARS;
  if (TakesNoFlags(cp)) return 0;
  return WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
}

// WC_COMPOSITECHECK: compose first; WC_DISCARDNS drops the marks that stay alone.
std::u16string Composed(const char16_t *src, size_t n, DWORD flags) {
  std::u16string text = Normalize(src, n, true);
  // Composition must come first. 'e' with U+0301 has become é and survives, while 'q' with U+0301
  // has no composed form and loses its mark; dropping marks earlier would strip both.
  if (flags & WC_DISCARDNS)
    std::erase_if(text, [](char16_t c) { return u_charType(c) == U_NON_SPACING_MARK; });
  return text;
}

int FromWide(UINT cp, DWORD flags, const char16_t *src, size_t n, LPSTR dst, int dst_len, LPCSTR default_char,
             LPBOOL used_default) {
  const Codec *codec = qv::nls::FindCodec(cp);
  if (!codec) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~AllowedFromWideFlags(cp)) return Fail(ERROR_INVALID_FLAGS);
  qv::nls::FromWideOptions opt;
  opt.strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  opt.best_fit = !(flags & WC_NO_BEST_FIT_CHARS);
  opt.default_char = default_char;
  // Declared outside the block because src may point into it until the codec has finished.
  std::u16string composed;
  if (flags & WC_COMPOSITECHECK) {
    composed = Composed(src, n, flags);
    src = composed.data();
    n = composed.size();
  }
  const ptrdiff_t needed = codec->FromWide(src, n, dst_len ? dst : nullptr, static_cast<size_t>(dst_len), opt);
  // Written before Finish, so the caller gets the answer even when the buffer was too small or the
  // text invalid.
  if (used_default) *used_default = opt.used_default ? TRUE : FALSE;
  return Finish(needed, dst_len);
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst, int dst_len) {
  // Only -1 asks for the length to be measured; an explicit 0 is an error here, not an empty
  // conversion.
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len && !dst) ||
      (dst_len && static_cast<const void *>(src) == static_cast<const void *>(dst)))
    return Fail(ERROR_INVALID_PARAMETER);
  try {
    const UINT cp = qv::nls::ResolveCodePage(code_page);
    const Codec *codec = qv::nls::FindCodec(cp);
    if (!codec) return Fail(ERROR_INVALID_PARAMETER);
    // The two composition flags contradict each other, so the pair is refused even on pages that
    // allow each alone.
    if ((flags & ~AllowedToWideFlags(cp)) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE)))
      return Fail(ERROR_INVALID_FLAGS);
    // With -1 the terminator is converted and counted too: "abc" gives 4, and the output is
    // terminated. With an explicit length, no terminator is added.
    const size_t n = src_len == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
    const auto *bytes = reinterpret_cast<const uint8_t *>(src);
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    if (flags & MB_COMPOSITE) return ToWideDecomposed(*codec, bytes, n, dst, dst_len, strict);
    return Finish(codec->ToWide(bytes, n, dst_len ? dst : nullptr, static_cast<size_t>(dst_len), strict), dst_len);
  } catch (const std::bad_alloc &) {
    // This handler must stay ahead of the general one, which would report an allocation failure as
    // a bad parameter.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len,
                        LPCSTR default_char, LPBOOL used_default_char) {
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len && !dst) ||
      (dst_len && static_cast<const void *>(src) == static_cast<const void *>(dst)))
    return Fail(ERROR_INVALID_PARAMETER);
  const UINT cp = qv::nls::ResolveCodePage(code_page);
  // Tested on the resolved page, so an alias that resolves to UTF-8 is refused as well. Even
  // asking whether a default was used is an error for these two.
  if ((cp == CP_UTF8 || cp == CP_UTF7) && (default_char || used_default_char)) return Fail(ERROR_INVALID_PARAMETER);
  try {
    const size_t n = src_len == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(src_len);
    return FromWide(cp, flags, src, n, dst, dst_len, default_char, used_default_char);
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
}
