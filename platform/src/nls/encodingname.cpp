// Conversions by the name of an encoding as documents declare it, over ICU's converters.
#include <climits>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <win32/error.h>
#include <win32/nls.h>
#include "nls/icu_util.h"
#include "nls/output.h"

namespace {
using qv::nls::ConverterPtr;
using qv::nls::Fail;

// The converter of the name (ASCII letters, digits and "-_.:()+" only); null when ICU has
// none of that name or alias.
ConverterPtr ConverterOf(LPCWSTR name) {
  // A missing or empty name is refused here, before ICU is asked.
  if (!name || !*name) return nullptr;
  std::string ascii;
  for (LPCWSTR p = name; *p; ++p) {
    const WCHAR c = *p;
    // The comma and the equals sign are left out on purpose of the accepted set: ICU reads them as
    // converter options after the name, and a declared name must not carry any.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == ':' || c == '(' || c == ')' || c == '+';
    // A name of 64 characters passes and the 65th makes it invalid; nothing is truncated, which
    // could turn it into another name.
    if (!plain || ascii.size() >= 64) return nullptr;
    ascii += static_cast<char>(c);
  }
  return qv::nls::OpenConverter(ascii.c_str());
}
}  // namespace

// Valid means that ICU can open it; the converter is closed again at once.
BOOL IsValidEncodingName(LPCWSTR name) { return ConverterOf(name) ? TRUE : FALSE; }

int EncodingToWideChar(LPCWSTR name, LPCSTR src, int src_len, LPWSTR dst, int dst_len) {
  // Unlike MultiByteToWideChar, -1 is not accepted for a terminated string, while a length of 0
  // is.
  if (!src || src_len < 0 || dst_len < 0 || (dst_len && !dst)) return Fail(ERROR_INVALID_PARAMETER);
  ConverterPtr conv = ConverterOf(name);
  if (!conv) return Fail(ERROR_INVALID_PARAMETER);
  UErrorCode err = U_ZERO_ERROR;
  // Bytes the encoding does not define stop the conversion: nothing is guessed.
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return Fail(ERROR_INVALID_PARAMETER);
  // With no buffer ICU only counts, and reports the full length together with an overflow error.
  const int32_t n = ucnv_toUChars(conv.get(), dst_len ? dst : nullptr, dst_len, src, src_len, &err);
  // Overflow is a failure code too, so it must be picked out before the general test. Output that
  // fills the buffer exactly gives only a warning and passes as success.
  if (err == U_BUFFER_OVERFLOW_ERROR) return dst_len ? Fail(ERROR_INSUFFICIENT_BUFFER) : n;
  if (U_FAILURE(err)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return n;
}

int WideCharToEncoding(LPCWSTR name, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len) {
  if (!src || src_len < 0 || dst_len < 0 || (dst_len && !dst)) return Fail(ERROR_INVALID_PARAMETER);
  ConverterPtr conv = ConverterOf(name);
  if (!conv) return Fail(ERROR_INVALID_PARAMETER);
  UErrorCode err = U_ZERO_ERROR;
  // With the flag, a character the encoding lacks is written as a reference, U+20AC as "&#x20AC;",
  // and the count includes those bytes. Without it, such a character fails the call.
  if (flags & ENC_XML_REFERENCES)
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_HEX, nullptr, nullptr, &err);
  else
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return Fail(ERROR_INVALID_PARAMETER);
  const int32_t n = ucnv_fromUChars(conv.get(), dst_len ? dst : nullptr, dst_len, src, src_len, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) return dst_len ? Fail(ERROR_INSUFFICIENT_BUFFER) : n;
  if (U_FAILURE(err)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return n;
}
