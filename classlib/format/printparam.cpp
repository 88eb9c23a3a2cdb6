// The message parameter list and the placeholder formatter (FormatParams, WriteParam).
#include "format/printparam.h"

#include <climits>
#include <win32/wstring.h>

// ---- the parameter list ----
CPrintParam &CPrintParam::Push(const PARAM &param) {
  UINT grown = used + 1;
  // Grows by half the present size and 8 more, so that not every call has to resize: with 8 places
  // all used the new size is 8 + 4 + 8 = 20.
  if (count < grown) SetSize(used + count / 2 + 8);
  items[used] = param;
  used = grown;
  return *this;
}

CPrintParam &CPrintParam::AddString(const WCHAR *text) {
  PARAM p{PARAM::kText, {}};
  p.text = text;
  return Push(p);
}

CPrintParam &CPrintParam::AddStringA(const char *text) {
  PARAM p{PARAM::kTextA, {}};
  p.textA = text;
  return Push(p);
}

CPrintParam &CPrintParam::AddInt(INT value) {
  PARAM p{PARAM::kInt, {}};
  p.i = value;
  return Push(p);
}

CPrintParam &CPrintParam::AddUInt(UINT value) {
  PARAM p{PARAM::kUInt, {}};
  p.u = value;
  return Push(p);
}

CPrintParam &CPrintParam::AddChar(WCHAR c) {
  PARAM p{PARAM::kChar, {}};
  p.c = c;
  return Push(p);
}

// The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
// extended to 0xFFE9.
CPrintParam &CPrintParam::AddCharA(char c) { return AddChar(static_cast<WCHAR>(static_cast<unsigned char>(c))); }

CPrintParam &CPrintParam::AddDouble(double value) {
  PARAM p{PARAM::kDouble, {}};
  p.d = value;
  return Push(p);
}

// ---- placeholders ----
namespace {
bool IsOneOf(WCHAR c, const char16_t *set) {
  for (; *set; ++set)
    if (c == *set) return true;
  return false;
}

// Gives the first position from k on whose character is not in the set, or length; k itself when
// nothing is skipped.
int SkipOf(const WCHAR *text, int k, int length, const char16_t *set) {
  while (k < length && IsOneOf(text[k], set)) ++k;
  return k;
}

// "%" flags width [.precision] [size] letter; the flags and sizes are not used (the
// parameter is written in its default form), but requiring this shape keeps ordinary
// text such as "100% done" from being taken as a placeholder.
int ParsePercent(const WCHAR *text, int length, PLACEHOLDER_STATE &state) {
  // In "%5.2f" the width ends at 2, the precision at 4, and the letter there makes 5 characters
  // taken. In "% done" the blank passes as a flag, but 'd' is not an accepted letter, so the
  // result is 0.
  int k = SkipOf(text, 1, length, u"-+ #0");
  k = SkipOf(text, k, length, u"0123456789");
  if (k < length && text[k] == u'.') k = SkipOf(text, k + 1, length, u"0123456789");
  k = SkipOf(text, k, length, u"hlLIjztw");
  if (k < length && text[k] == u'I') k = SkipOf(text, k, length, u"I3264");
  if (k >= length || !IsOneOf(text[k], u"EGXcefgisux")) return 0;
  // The state changes only once the whole shape has matched, so rejected text uses up no parameter
  // number.
  state.number = ++state.sequence;
  state.format = nullptr;
  return k + 1;
}

// Decimal digits from `from` to the first other character, saturating (a number this
// large names no parameter anyway).
UINT ReadNumber(const WCHAR *text, int from, int to) {
  UINT n = 0;
  for (int k = from; k < to && text[k] >= u'0' && text[k] <= u'9'; ++k) {
    UINT digit = static_cast<UINT>(text[k] - u'0');
    // Tests before multiplying, so n cannot wrap: after 429496729 the digit 5 still gives
    // 4294967295, while 6 returns UINT_MAX.
    if (n > (UINT_MAX - digit) / 10) return UINT_MAX;
    n = n * 10 + digit;
  }
  return n;
}

int ParseBrace(const WCHAR *text, int length, PLACEHOLDER_STATE &state, tArr<WCHAR> &scratch) {
  // For "{2:x}" close is 4 and colon 2, which gives parameter 2, format "x" and 5 characters
  // taken. A brace that is never closed takes the rest of the text.
  int close = 1;
  while (close < length && text[close] != u'}') ++close;
  int colon = 1;
  while (colon < close && text[colon] != u':') ++colon;
  // Braces advance the sequence as well, though they name their parameter themselves: in "{1} %i"
  // the "%i" takes parameter 2.
  ++state.sequence;
  state.number = ReadNumber(text, 1, colon);
  state.format = nullptr;
  if (colon < close) {
    scratch.Assign(text + colon + 1, close - colon - 1);
    scratch.Add(0);
    // Points into scratch, so the format holds only until the next brace with a format refills it.
    state.format = scratch.Items();
  }
  return close < length ? close + 1 : length;
}
}  // namespace

int ParseFormatPlaceholder(const WCHAR *text, int length, PLACEHOLDER_STATE &state, tArr<WCHAR> &scratch) {
  // Returning 0 tells the caller to keep the character as ordinary text.
  if (!text || length < 2 || text[1] == text[0]) return 0;
  if (text[0] == u'%') return ParsePercent(text, length, state);
  if (text[0] == u'{') return ParseBrace(text, length, state, scratch);
  return 0;
}

// ---- printf conversions ----
namespace {
int MakeFormat(WCHAR *buffer, int capacity, const WCHAR *spec, const WCHAR *defaults, const char16_t *letters) {
  if (!buffer || capacity <= 0) return 0;
  int k = 0;
  auto put = [&](WCHAR c) {
    // The last place is kept for the closing zero; characters beyond the capacity are dropped.
    if (k < capacity - 1) buffer[k++] = c;
  };
  put(u'%');
  bool hasLetter = false;
  for (const WCHAR *s = spec; s && *s; ++s) {
    hasLetter = hasLetter || IsOneOf(*s, letters);
    put(*s);
  }
  // The default letters are added only when the spec names none of the given letters: "08" with
  // the default "i" becomes "%08i", while "x" stays "%x".
  if (!hasLetter)
    for (const WCHAR *s = defaults; s && *s; ++s) put(*s);
  buffer[k] = 0;
  return k;
}

// The format comes from a translatable text: only a conversion that takes exactly one
// argument of the parameter's type may reach the formatter ("%s", "%n", "*" or a
// 64-bit size with a 32-bit value would read what was never passed).
bool IsSafeConversion(const WCHAR *conversion, const char16_t *letters) {
  int length = static_cast<int>(StrLenW(conversion));
  if (length < 2 || conversion[0] != u'%') return false;
  int k = SkipOf(conversion, 1, length, u"-+ #0");
  int digits = SkipOf(conversion, k, length, u"0123456789");
  // Width and precision are held to three digits each.
  if (digits - k > 3) return false;
  k = digits;
  if (k < length && conversion[k] == u'.') {
    digits = SkipOf(conversion, k + 1, length, u"0123456789");
    if (digits - k - 1 > 3) return false;
    k = digits;
  }
  // The letter must come directly after width and precision, which turns away "*" and every size
  // prefix, such as the one in "%lx".
  if (k >= length || !IsOneOf(conversion[k], letters)) return false;
  // Plain text may follow the letter, but a further '%' could ask for a second argument.
  for (++k; k < length; ++k)
    if (conversion[k] == u'%') return false;
  return true;
}

constexpr int kValueRoom = 32;  // characters a formatted number may take

template <class V>
int FormatValue(tArr<WCHAR> &a, int i, const WCHAR *conversion, V value) {
  // Measures first: a negative length means the conversion failed, and the position is returned
  // with nothing written.
  int length = _scwprintf(conversion, value);
  if (length < 0) return i;
  a.Reserve(i, kValueRoom + 1);
  swprintf(a.Items() + i, kValueRoom + 1, conversion, value);  // cut at the room when longer
  // The position moves by what fits: a width of 100 advances it by 32 only.
  return i + (length < kValueRoom ? length : kValueRoom);
}

template <class V>
int WriteNumber(tArr<WCHAR> &a, int i, const WCHAR *spec, V value, const WCHAR *defaults, bool real) {
  const char16_t *triggers = real ? u"EGeg" : u"Xiux";
  const char16_t *accepted = real ? u"eEfFgGaA" : u"diouxX";
  WCHAR conversion[64];
  MakeFormat(conversion, 64, spec, defaults, triggers);
  // A rejected spec is dropped as a whole, width included: "5s" for an integer becomes "%5si",
  // fails on the 's', and the value is written with "%i".
  if (!IsSafeConversion(conversion, accepted)) MakeFormat(conversion, 64, nullptr, defaults, triggers);
  return FormatValue(a, i, conversion, value);
}
}  // namespace

int MakeIntFormat(WCHAR *buffer, int capacity, const WCHAR *spec, const WCHAR *defaultLetters) {
  return MakeFormat(buffer, capacity, spec, defaultLetters, u"Xiux");
}

int MakeFloatFormat(WCHAR *buffer, int capacity, const WCHAR *spec, const WCHAR *defaultLetters) {
  return MakeFormat(buffer, capacity, spec, defaultLetters, u"EGeg");
}

// ---- the formatter ----
int tArrText<WCHAR>::WriteParam(A &a, int i, const PLACEHOLDER_STATE &state, const PRINT_PARAM &param) {
  switch (param.kind) {
    case PRINT_PARAM::kText:
      // Texts and characters ignore the placeholder's format; only the number kinds use it.
      return a.PutText(i, param.text, -1);
    case PRINT_PARAM::kTextA:
      return a.PutNarrowText(i, param.textA, -1);
    case PRINT_PARAM::kChar:
      return a.WriteChar(i, param.c);
    case PRINT_PARAM::kInt:
      return WriteNumber(a, i, state.format, param.i, u"i", false);
    case PRINT_PARAM::kUInt:
      return WriteNumber(a, i, state.format, param.u, u"u", false);
    case PRINT_PARAM::kDouble:
      return WriteNumber(a, i, state.format, param.d, u"e", true);
    default:
      // An unknown kind writes nothing, so its placeholder simply disappears.
      return i;
  }
}

int tArrText<WCHAR>::FormatParams(A &a, const WCHAR *format, const CPrintParam &params) {
  int n = static_cast<int>(StrLenW(format));
  PLACEHOLDER_STATE state;
  tArr<WCHAR> scratch;
  // out is the write position in the result, and literal the start of format text not yet copied.
  // For "a{1}b" with the number 7, the brace at 1 first flushes "a", literal moves to 4, "7" is
  // written, and "b" follows after the loop.
  int out = 0, literal = 0;
  for (int k = 0; k < n;) {
    WCHAR c = format[k];
    if (c != u'%' && c != u'{') {
      ++k;
      continue;
    }
    if (k + 1 < n && format[k + 1] == c) {  // "%%", "{{": the character once
      // The copy includes the first character of the pair: "5%%" writes "5%", and literal moves to
      // 3, behind the second one.
      out = a.PutText(out, format + literal, k + 1 - literal);
      literal = k += 2;
      continue;
    }
    int taken = ParseFormatPlaceholder(format + k, n - k, state, scratch);
    // literal stays where it is, so the character goes out with the text around it.
    if (!taken) {
      ++k;
      continue;
    }
    out = a.PutText(out, format + literal, k - literal);
    literal = k += taken;
    // A number without a parameter leaves no trace in the result, because its placeholder has
    // already been skipped.
    if (const PRINT_PARAM *p = params.Param(state.number)) out = WriteParam(a, out, state, *p);
  }
  // Writes the text behind the last placeholder, or the whole format when it has none.
  return a.PutText(out, format + literal, n - literal);
}
