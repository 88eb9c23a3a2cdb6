// Windows wide-format printf over char16_t: one formatting core and the swprintf family on it.
#include <win32/wstring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "kernel/crtlocale.h"
#include "kernel/utf8.h"

namespace {

// Where formatted text goes: a bounded buffer that keeps counting past its end, so
// every form learns the full length from one pass.
class Sink {
 public:
  // A null buffer forces the capacity to 0, so every write below is skipped and the sink only
  // measures.
  Sink(char16_t *buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  // used_ grows by the full n even when the copy is cut short, so it can pass capacity_; the test
  // before the copy keeps capacity_ - used_ from wrapping. With capacity 4 and 3 units used,
  // putting 5 more copies one unit and leaves used_ at 8. No terminator is written here; that is
  // left to the callers.
  void Put(const char16_t *s, size_t n) {
    if (used_ < capacity_) memcpy(buffer_ + used_, s, std::min(n, capacity_ - used_) * sizeof(char16_t));
    used_ += n;
  }
  void Put(char16_t c) { Put(&c, 1); }
  // The loop stops at the capacity, so a huge width costs no more than the buffer's size while the
  // length still counts all of it.
  void Fill(char16_t c, size_t n) {
    for (size_t i = used_; i < capacity_ && i < used_ + n; ++i) buffer_[i] = c;
    used_ += n;
  }
  // Going through unsigned char keeps a byte above 0x7F from sign-extending into a 0xFFxx unit.
  void PutAscii(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(static_cast<char16_t>(static_cast<unsigned char>(s[i])));
  }
  size_t Length() const { return used_; }

 private:
  char16_t *buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// Argument sizes; "l" is 32-bit as on Windows, I/z/j/t are pointer-sized.
enum class Size { kNone, kChar, kShort, kLong, kWide, k32, k64, kLongDouble };

// ReadSpec fills one fresh Spec per conversion, and the defaults stand for parts the format leaves
// out. No precision (-1) must stay distinct from 0: for the value 0, "%d" prints "0" but "%.0d"
// prints nothing.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  size_t width = 0;
  int precision = -1;  // none
  Size size = Size::kNone;
  char16_t conversion = 0;
};

// The text around a conversion's body: sign and radix prefix, then padding to the width
// as the CRT pads every conversion: spaces before, '0's after the prefix, or spaces after.
template <class Body>
void Pad(Sink &out, const Spec &spec, const char *prefix, size_t body_length, Body body) {
  const size_t prefix_length = strlen(prefix);
  const size_t used = prefix_length + body_length;
  // The comparison avoids an unsigned wrap when the text is already wider than the field. For
  // "%06d" of -42 the prefix is "-", the body 2 units and the padding 3, which gives "-00042".
  const size_t padding = spec.width > used ? spec.width - used : 0;
  // '-' beats '0': with left set, neither leading fill runs and the spaces go after the body.
  if (!spec.left && !spec.zero) out.Fill(u' ', padding);
  out.PutAscii(prefix, prefix_length);
  if (!spec.left && spec.zero) out.Fill(u'0', padding);
  // The body must emit exactly body_length units, because the padding was worked out from that
  // number before anything was written.
  body();
  if (spec.left) out.Fill(u' ', padding);
}

bool IsSigned(char16_t c) { return c == u'd' || c == u'i'; }

// Fetches the next integer as a magnitude plus a sign flag. The va_list comes by pointer so that
// the argument consumed here stays consumed for the conversions that follow in Core.
unsigned long long IntegerArgument(const Spec &spec, va_list *ap, bool &negative) {
  negative = false;
  if (IsSigned(spec.conversion)) {
    long long v;
    switch (spec.size) {
      // Small types arrive promoted to int, and the cast cuts them back to their own width: "%hhd"
      // of 200 shows -56.
      case Size::kChar: v = static_cast<signed char>(va_arg(*ap, int)); break;
      case Size::kShort: v = static_cast<short>(va_arg(*ap, int)); break;
      case Size::k64: v = va_arg(*ap, long long); break;
      // No prefix, "l" and "I32" all land here as 32-bit values.
      default: v = va_arg(*ap, int); break;
    }
    negative = v < 0;
    // Negating in unsigned arithmetic gives LLONG_MIN its magnitude of 2^63 without signed
    // overflow.
    return negative ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  }
  switch (spec.size) {
    case Size::kChar: return static_cast<unsigned char>(va_arg(*ap, unsigned));
    case Size::kShort: return static_cast<unsigned short>(va_arg(*ap, unsigned));
    case Size::k64: return va_arg(*ap, unsigned long long);
    default: return va_arg(*ap, unsigned);
  }
}

// Takes the Spec by value because it rewrites the size, precision and zero flag before handing it
// to Pad.
void PutInteger(Sink &out, Spec spec, va_list *ap) {
  if (spec.conversion == u'p') {
    // Windows prints pointers as all 16 upper-case hex digits, without "0x".
    spec.size = Size::k64;
    spec.precision = 2 * sizeof(void *);
  }
  bool negative;
  unsigned long long value = IntegerArgument(spec, ap, negative);
  const char16_t c = spec.conversion;
  const unsigned base = (c == u'o') ? 8 : (c == u'x' || c == u'X' || c == u'p') ? 16 : 10;
  const char *letters = (c == u'x') ? "0123456789abcdef" : "0123456789ABCDEF";
  const bool is_zero = value == 0;
  // The longest case is a 64-bit value in octal, which takes 22 digits.
  char16_t digits[24];
  size_t n = 0;
  // Digits are stored lowest first and written out from the end. A zero value stores none, so the
  // next step has to supply its "0".
  for (; value; value /= base) digits[n++] = static_cast<char16_t>(letters[value % base]);
  if (spec.precision < 0 && is_zero) digits[n++] = u'0';
  // An explicit precision switches off zero padding: "%08.3d" of 5 gives five spaces and "005".
  if (spec.precision >= 0) spec.zero = false;
  // The cast keeps the comparison signed; as an unsigned value, a precision of -1 would look
  // enormous. Precision 5 with the value 42 gives 3 zeros.
  size_t zeros = spec.precision > static_cast<int>(n) ? spec.precision - n : 0;
  // '#' promises octal a leading 0, added only when neither the precision nor the digits provide
  // one: 8 becomes "010", a plain 0 stays "0", and "%#.0o" of 0 prints "0" instead of nothing.
  if (c == u'o' && spec.alt && zeros == 0 && (n == 0 || digits[n - 1] != u'0')) zeros = 1;
  const char *prefix = "";
  // Only signed conversions can set negative, so a sign and a radix prefix never meet. '+' takes
  // precedence over a space.
  if (negative) prefix = "-";
  else if (IsSigned(c) && spec.plus) prefix = "+";
  else if (IsSigned(c) && spec.space) prefix = " ";
  else if (spec.alt && !is_zero && c == u'x') prefix = "0x";
  else if (spec.alt && !is_zero && (c == u'X' || c == u'p')) prefix = "0X";
  // The length zeros + n is passed before the body runs, since the body counts n down to 0.
  Pad(out, spec, prefix, zeros + n, [&] {
    out.Fill(u'0', zeros);
    while (n) out.Put(digits[--n]);
  });
}

// Walks UTF-8 text, handing each decoded character to `emit`; returns the UTF-16 length.
template <class Emit>
size_t WalkUtf8(const unsigned char *p, size_t n, Emit emit) {
  size_t length = 0;
  // Decode returns the number of bytes it consumed, which has to be at least 1 for this loop to
  // end.
  for (size_t i = 0; i < n;) {
    char16_t units[2];
    size_t count;
    i += qv::utf8::Decode(p + i, n - i, units, count);
    emit(units, count);
    length += count;
  }
  return length;
}

// Bytes of 8-bit text to show: up to `precision` bytes, never ending inside a sequence.
size_t Utf8Extent(const unsigned char *p, int precision) {
  if (precision < 0) return strlen(reinterpret_cast<const char *>(p));
  // strnlen reads at most `precision` bytes, so text under a precision needs no terminator.
  const size_t n = strnlen(reinterpret_cast<const char *>(p), static_cast<size_t>(precision));
  // The string ended before the limit, so nothing was cut and no sequence needs checking.
  if (n < static_cast<size_t>(precision)) return n;
  // Looks back for the lead byte of the last sequence and drops that sequence if the cut split it.
  // For the bytes C3 A9, precision 1 finds C3, which needs 2 bytes but has 1, so 0 bytes are kept;
  // precision 2 finds it complete and keeps both.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char b = p[n - back];
    if ((b & 0xC0) == 0x80) continue;
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  // A complete four-byte sequence ends in three continuation bytes, so the loop passes over them
  // without finding a lead and everything is kept.
  return n;
}

// Tells 16-bit arguments from 8-bit ones. A size prefix decides first; without one, lower-case 's'
// and 'c' are wide and upper-case 'S' and 'C' are 8-bit, as in the Windows wide printf family.
bool WideText(const Spec &spec) {
  if (spec.size == Size::kShort) return false;
  if (spec.size == Size::kLong || spec.size == Size::kWide) return true;
  return spec.conversion == u's' || spec.conversion == u'c';
}

void PutText(Sink &out, const Spec &spec, va_list *ap) {
  if (WideText(spec)) {
    const char16_t *s = va_arg(*ap, const char16_t *);
    if (!s) s = u"(null)";
    // The precision counts UTF-16 units here but bytes in the 8-bit branch below. It also bounds
    // the read, so a string given with a precision may lack a terminator.
    const size_t n = spec.precision < 0 ? wcslen(s) : wcsnlen(s, static_cast<size_t>(spec.precision));
    Pad(out, spec, "", n, [&] { out.Put(s, n); });
    return;
  }
  const char *s = va_arg(*ap, const char *);
  if (!s) s = "(null)";
  const auto *bytes = reinterpret_cast<const unsigned char *>(s);
  const size_t n = Utf8Extent(bytes, spec.precision);
  // Pad needs the length in UTF-16 units before the body is written, so the text is walked once to
  // count and again to emit. Both walks must cover the same n bytes for the padding to be right.
  const size_t length = WalkUtf8(bytes, n, [](const char16_t *, size_t) {});
  Pad(out, spec, "", length, [&] { WalkUtf8(bytes, n, [&](const char16_t *u, size_t k) { out.Put(u, k); }); });
}

void PutChar(Sink &out, const Spec &spec, va_list *ap) {
  const int value = va_arg(*ap, int);
  char16_t c = static_cast<char16_t>(value);
  // A lone 8-bit byte above ASCII is no UTF-8 character.
  if (!WideText(spec)) c = static_cast<unsigned char>(value) < 0x80 ? static_cast<unsigned char>(value) : u'\xFFFD';
  // The length is 1 even for a null character, which goes into the text and is counted.
  Pad(out, spec, "", 1, [&] { out.Put(c); });
}

bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }

// Infinity and NaN spelled as the Windows CRT does: "inf", "nan", "nan(ind)" for the
// default NaN of invalid operations, "nan(snan)" for a signalling one.
const char *NonFinite(double v, bool upper) {
  // Infinity has to be ruled out first: its mantissa is 0, so the quiet-bit test below would call
  // it signalling.
  if (std::isinf(v)) return upper ? "INF" : "inf";
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  const uint64_t mantissa = bits & 0xFFFFFFFFFFFFFull, quiet = 0x8000000000000ull;
  if (!(mantissa & quiet)) return upper ? "NAN(SNAN)" : "nan(snan)";
  // Only the exact pattern of a set sign and the quiet bit alone counts as the default NaN.
  // PutFloat adds the '-', giving "-nan(ind)".
  if (std::signbit(v) && mantissa == quiet) return upper ? "NAN(IND)" : "nan(ind)";
  return upper ? "NAN" : "nan";
}

bool PutFloat(Sink &out, const Spec &spec, va_list *ap) {
  // A long double must be fetched as its own type to keep the argument list in step, and is then
  // narrowed to double.
  const double v = spec.size == Size::kLongDouble ? static_cast<double>(va_arg(*ap, long double)) : va_arg(*ap, double);
  // signbit also sees the sign of -0.0 and of a NaN, which a comparison with 0 would miss.
  const char *sign = std::signbit(v) ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  if (!std::isfinite(v)) {
    const char *body = NonFinite(v, IsUpper(spec.conversion));
    // The zero flag applies here too, so "%05f" of infinity gives "00inf".
    Pad(out, spec, sign, strlen(body), [&] { out.PutAscii(body, strlen(body)); });
    return true;
  }
  const bool hex = spec.conversion == u'a' || spec.conversion == u'A';
  // Windows shows every mantissa digit of %a unless told otherwise.
  const int precision = spec.precision >= 0 ? spec.precision : hex ? 13 : 6;
  // Builds at most "%#.*" and the conversion letter. The rest of the array is already zero, which
  // terminates the string.
  char format[8] = "%";
  size_t f = 1;
  if (spec.alt) format[f++] = '#';
  format[f++] = '.';
  format[f++] = '*';
  format[f++] = static_cast<char>(spec.conversion);
  // The digits come from the C library in the "C" locale; the sign is ours.
  qv::kernel::CLocaleScope c_locale;
  char small[128];
  char *text = small;
  // fabs drops the sign because the prefix carries it. The return value is the full length, so a
  // long result such as "%f" of 1e300, over 300 characters, is noticed and printed again into the
  // heap.
  const int n = snprintf(small, sizeof small, format, precision, std::fabs(v));
  if (n < 0) return false;
  // n equal to the buffer size is already too long, as the terminator needs a place.
  if (static_cast<size_t>(n) >= sizeof small) {
    text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (!text) return false;
    snprintf(text, static_cast<size_t>(n) + 1, format, precision, std::fabs(v));
  }
  const size_t radix_prefix = hex ? 2 : 0;  // "0x" goes before any zero padding
  char prefix[4] = {};
  const size_t sign_length = strlen(sign);  // at most one character
  memcpy(prefix, sign, sign_length);
  // Moves the "0x" or "0X" from the front of the digits into the prefix, so zero padding lands
  // after it. With "%a", -1.0 gets the prefix "-0x" and a body starting at "1.". The four places
  // hold a sign, two characters and a terminator.
  memcpy(prefix + sign_length, text, radix_prefix);
  Pad(out, spec, prefix, static_cast<size_t>(n) - radix_prefix,
      [&] { out.PutAscii(text + radix_prefix, static_cast<size_t>(n) - radix_prefix); });
  // Freed only after Pad, whose body still reads the text.
  if (text != small) free(text);
  return true;
}

// A width or precision in digits; false when it does not fit an int.
bool ReadNumber(const char16_t *&p, int &value) {
  // No digits at all counts as 0, so "%d" has width 0 and "%.f" has precision 0.
  value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    // Tests before multiplying, so value never overflows. At 214748364, the digit 7 passes and
    // makes INT_MAX, while 8 lowers the bound to 214748363 and fails.
    if (value > (INT_MAX - (*p - u'0')) / 10) return false;
    value = value * 10 + (*p - u'0');
  }
  return true;
}

// Moves p past the prefix it recognises and leaves it alone when there is none, so ReadSpec then
// finds the conversion letter at p.
Size ReadSize(const char16_t *&p) {
  switch (*p) {
    case u'h': return *++p == u'h' ? (++p, Size::kChar) : Size::kShort;
    case u'l': return *++p == u'l' ? (++p, Size::k64) : Size::kLong;
    case u'w': return ++p, Size::kWide;
    case u'L': return ++p, Size::kLongDouble;
    case u'z':
    case u'j':
    case u't': return ++p, Size::k64;
    case u'I':
      ++p;
      // The characters are tested left to right, so a format ending after the 'I' is not read
      // beyond its terminator.
      if (p[0] == u'6' && p[1] == u'4') return p += 2, Size::k64;
      if (p[0] == u'3' && p[1] == u'2') return p += 2, Size::k32;
      return Size::k64;
    default: return Size::kNone;
  }
}

// 'p' is left out, so Valid accepts it only without a size prefix.
bool IsIntegerConversion(char16_t c) {
  return c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'o';
}
bool IsFloatConversion(char16_t c) {
  return c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G' || c == u'a' || c == u'A';
}
bool IsTextConversion(char16_t c) { return c == u's' || c == u'S' || c == u'c' || c == u'C'; }

// Which size prefixes each conversion takes; anything else is an invalid format.
bool Valid(const Spec &spec) {
  const char16_t c = spec.conversion;
  switch (spec.size) {
    case Size::kNone: return IsIntegerConversion(c) || IsFloatConversion(c) || IsTextConversion(c) || c == u'p';
    case Size::kChar:
    case Size::k32:
    case Size::k64: return IsIntegerConversion(c);
    case Size::kShort: return IsIntegerConversion(c) || IsTextConversion(c);
    case Size::kLong: return IsIntegerConversion(c) || IsTextConversion(c) || IsFloatConversion(c);
    case Size::kWide: return IsTextConversion(c);
    case Size::kLongDouble: return IsFloatConversion(c);
  }
  return false;
}

// Reads flags, width, precision, size and conversion after a '%'.
bool ReadSpec(const char16_t *&p, va_list *ap, Spec &spec) {
  // Flags may come in any order and repeat. A leading '0' is taken here, so "%010d" means the zero
  // flag and width 10.
  for (;; ++p) {
    if (*p == u'-') spec.left = true;
    else if (*p == u'+') spec.plus = true;
    else if (*p == u' ') spec.space = true;
    else if (*p == u'#') spec.alt = true;
    else if (*p == u'0') spec.zero = true;
    else break;
  }
  int width = 0;
  if (*p == u'*') {
    ++p;
    width = va_arg(*ap, int);
    if (width < 0) spec.left = true;
    // A negative '*' width means left alignment with its magnitude. Negating as size_t turns
    // INT_MIN into 2147483648 without overflow.
    spec.width = width < 0 ? 0 - static_cast<size_t>(static_cast<long long>(width)) : static_cast<size_t>(width);
  } else {
    if (!ReadNumber(p, width)) return false;
    spec.width = static_cast<size_t>(width);
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      ++p;
      const int precision = va_arg(*ap, int);
      // A negative '*' precision counts as none given.
      spec.precision = precision < 0 ? -1 : precision;
    } else if (!ReadNumber(p, spec.precision)) {
      return false;
    }
  }
  spec.size = ReadSize(p);
  spec.conversion = *p;
  // Tested before p moves on, so a format that ends inside a conversion fails without p passing
  // the terminator.
  if (!*p) return false;
  ++p;
  // The conversion is checked before Convert fetches its value, so an unsupported one never reads
  // an argument of a guessed type.
  return Valid(spec);
}

// Relies on Valid having turned away other letters: whatever is not text or floating point is
// taken as an integer or 'p'. Only PutFloat can fail.
bool Convert(Sink &out, const Spec &spec, va_list *ap) {
  const char16_t c = spec.conversion;
  if (c == u'c' || c == u'C') PutChar(out, spec, ap);
  else if (c == u's' || c == u'S') PutText(out, spec, ap);
  else if (IsFloatConversion(c)) return PutFloat(out, spec, ap);
  else PutInteger(out, spec, ap);
  return true;
}

// The formatting core every form is built on. Returns the full length of the text,
// or -1 for an invalid format (%n among them) or a length beyond INT_MAX.
int Core(Sink &out, const char16_t *format, va_list args) {
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  va_list ap;
  // Works on a copy, so the caller's list stays at its start and can be passed again, as FormatV
  // does for its second pass.
  va_copy(ap, args);
  bool ok = true;
  for (const char16_t *p = format; ok && *p;) {
    const char16_t *literal = p;
    while (*p && *p != u'%') ++p;
    out.Put(literal, static_cast<size_t>(p - literal));
    if (!*p) break;
    ++p;
    // Only a '%' directly after the first is a literal; "%5%" goes through ReadSpec and is
    // rejected.
    if (*p == u'%') {
      out.Put(*p++);
      continue;
    }
    Spec spec;
    // A failed read skips Convert, and ok then ends the loop. Text already sent to the sink stays
    // there, so callers must deal with the buffer on failure.
    ok = ReadSpec(p, &ap, spec) && Convert(out, spec, &ap);
  }
  va_end(ap);
  // Widths can add up past int without much text: two conversions of width 2147483647 give a
  // length of 4294967294.
  if (!ok || out.Length() > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(out.Length());
}

}  // namespace

int vswprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args) {
  if (!buffer || count == 0) {
    errno = EINVAL;
    return -1;
  }
  Sink out(buffer, count);
  const int length = Core(out, format, args);
  if (length < 0) {
    buffer[0] = 0;
    return -1;
  }
  // Text that does not fit with its terminator is cut, terminated and reported as -1. With count
  // 4, "abcd" leaves "abc".
  if (static_cast<size_t>(length) >= count) {
    buffer[count - 1] = 0;
    return -1;
  }
  buffer[length] = 0;
  return length;
}

int swprintf(char16_t *buffer, size_t count, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vswprintf(buffer, count, format, args);
  va_end(args);
  return length;
}

// Unlike swprintf, it keeps no partial text: any failure with a usable buffer leaves an empty
// string and ERANGE.
int swprintf_s(char16_t *buffer, size_t count, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vswprintf(buffer, count, format, args);
  va_end(args);
  if (length < 0 && buffer && count) {
    buffer[0] = 0;
    errno = ERANGE;
  }
  return length;
}

int _vsnwprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args) {
  if (!buffer && count) {
    errno = EINVAL;
    return -1;
  }
  Sink out(buffer, count);
  const int length = Core(out, format, args);
  if (!buffer) return length;  // the length a buffer would need
  if (length < 0) {
    buffer[0] = 0;
    return -1;
  }
  // The terminator is written only if there is room for it. With count 3, "ab" is terminated and
  // returns 2, "abc" fills the buffer unterminated and returns 3, and "abcd" leaves "abc"
  // unterminated and returns -1.
  if (static_cast<size_t>(length) > count) return -1;
  if (static_cast<size_t>(length) < count) buffer[length] = 0;
  return length;
}

int _snwprintf(char16_t *buffer, size_t count, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return length;
}

// Returns the length without the terminator, so a buffer for the text needs one unit more.
int _vscwprintf(const char16_t *format, va_list args) {
  Sink out(nullptr, 0);
  return Core(out, format, args);
}

int _scwprintf(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = _vscwprintf(format, args);
  va_end(args);
  return length;
}

namespace qv {

std::u16string FormatV(const char16_t *format, va_list args) {
  // Short texts take one pass through a stack buffer; longer ones a second pass.
  char16_t small[256];
  Sink first(small, std::size(small));
  const int length = Core(first, format, args);
  // A failed format gives an empty string, which looks the same as an empty result except for
  // errno.
  if (length < 0) return {};
  try {
    // The stack text has no terminator and needs none, since the length is passed along; a text of
    // exactly 256 units still fits.
    if (static_cast<size_t>(length) <= std::size(small)) return std::u16string(small, static_cast<size_t>(length));
    std::u16string text(static_cast<size_t>(length), u'\0');
    // Writes straight into the string's storage, already sized to the length from the first pass.
    Sink second(text.data(), text.size());
    Core(second, format, args);
    return text;
  } catch (const std::bad_alloc &) {
    return {};
  }
}

std::u16string Format(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatV(format, args);
  va_end(args);
  return text;
}

}  // namespace qv
