// CConnectText: quoted fields, the SQL Server form with its option section and scramble, and
// the MySQL form.
#include "objects/connecttext.h"

#include <cstdint>

namespace {

// Converts connection settings between the parts array and text made of quoted fields. Parse first
// undoes the scramble if the text starts with a plus sign, then collects fields until a semicolon
// switches it to options; BuildPlain writes that layout and Build scrambles it. ParseMySQL and
// BuildMySQL use a plain comma-separated list. Both forms share QuoteConnectField and
// ReadConnectField, which must agree on the escapes.
constexpr int kScrambleBase = 7;  // the rotation's fixed part; readers of stored texts rely on it

// Rotates within the 95 characters from 32 to 126, so the result stays in that range and the
// reverse pass treats the same positions. At position 0, 'A' (65) gives 33 + 7 = 40, which is 'H'
// (72); back, (40 - 7 + 95) % 95 = 33 gives 'A' again. Adding 95 keeps the left side of % from
// going negative.
char16_t Rotate(char16_t c, size_t position, bool forward) {
  if (c < 32 || c > 126) return c;
  const int by = int(position % 16) + kScrambleBase;
  const int at = c - 32;
  return char16_t(32 + (forward ? (at + by) % 95 : (at - by + 95) % 95));
}

std::u16string RotateAll(std::u16string_view text, bool forward) {
  std::u16string out(text);
  for (size_t k = 0; k < out.size(); ++k) out[k] = Rotate(out[k], k, forward);
  return out;
}

// A decimal number at the start of `text` (an optional sign); 0 when there is none. Stops
// before it would overflow.
long long ReadDecimal(std::u16string_view text, size_t *used = nullptr) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  // The limit is tested before each digit, so the value stays below 1000000000000; digits after
  // that are left unread.
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 100000000000LL)
    value = value * 10 + (text[i++] - u'0');
  if (used) *used = i;
  return negative ? -value : value;
}

}  // namespace

std::u16string QuoteConnectField(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size() + 2);
  out += u'"';
  for (char16_t c : value) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      default: out += c;
    }
  }
  out += u'"';
  return out;
}

// Moves `at` past the closing quote, or to the end of the text when the field is not closed, so
// the caller can look at the separator next.
std::u16string ReadConnectField(std::u16string_view text, size_t &at) {
  std::u16string value;
  if (at < text.size() && text[at] == u'"') ++at;
  while (at < text.size()) {
    const char16_t c = text[at++];
    if (c == u'"') break;
    if (c != u'\\') {
      value += c;
      continue;
    }
    if (at >= text.size()) break;  // a lone backslash at the end
    switch (text[at++]) {
      case u'"': value += u'"'; break;
      case u'\\': value += u'\\'; break;
      case u'n': value += u'\n'; break;
      case u'r': value += u'\r'; break;
      case u't': value += u'\t'; break;
      default: break;  // any other pair is dropped
    }
  }
  return value;
}

std::u16string ScrambleConnectText(std::u16string_view plain) { return RotateAll(plain, true); }
std::u16string UnscrambleConnectText(std::u16string_view scrambled) { return RotateAll(scrambled, false); }

bool CConnectText::Parse(std::u16string_view text) {
  std::u16string plain;
  if (!text.empty() && text[0] == u'+') {
    plain = UnscrambleConnectText(text.substr(1));
    // The view now points into `plain`, which is declared outside this block so that it lives as
    // long as the loop.
    text = plain;
  }
  for (auto &part : parts) part.clear();
  timeOutGiven = false;
  timeOut = 0;
  size_t fields = 0;
  bool inOptions = false;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] != u'"') {
      ++at;  // commas, blanks and anything else outside the fields
      continue;
    }
    std::u16string value = ReadConnectField(text, at);
    if (inOptions) {
      size_t used = 0;
      const long long kind = ReadDecimal(value, &used);
      // The field "0:30" reads kind 0 with one character used, then 30 as the time-out; options of
      // another kind are ignored.
      if (used < value.size() && value[used] == u':' && kind == 0) {
        const long long seconds = ReadDecimal(std::u16string_view(value).substr(used + 1));
        // Held within int before the cast.
        timeOut = seconds > INT32_MAX ? INT32_MAX : seconds < INT32_MIN ? INT32_MIN : int(seconds);
        timeOutGiven = true;
      }
    } else {
      // Fields past the last part are counted but not stored.
      if (fields < kParts) parts[fields] = std::move(value);
      ++fields;
    }
    // Only a semicolon directly after a closing quote starts the options; one inside a field was
    // already consumed by ReadConnectField.
    if (at < text.size() && text[at] == u';' && at > 0 && text[at - 1] == u'"') inOptions = true;
  }
  return fields >= 2;
}

std::u16string CConnectText::BuildPlain(bool withTimeOut, bool withPassword) const {
  std::u16string out;
  for (int i = 0; i < kParts; ++i) {
    // A withheld password is still written as an empty field, so the number of fields does not
    // change.
    out += QuoteConnectField(i == kPassword && !withPassword ? std::u16string_view() : parts[i]);
    // This semicolon is what Parse takes as the start of the options.
    out += i == kPassword ? u';' : u',';
  }
  if (withTimeOut) {
    std::string digits = std::to_string(timeOut);
    out += u"\"0:";
    out.append(digits.begin(), digits.end());
    out += u"\",";
  }
  return out;
}

std::u16string CConnectText::Build(bool withTimeOut, bool withPassword) const {
  // The plus sign stays outside the scramble, so Parse can recognise it, and positions count from
  // the character after it.
  return u"+" + ScrambleConnectText(BuildPlain(withTimeOut, withPassword));
}

bool CConnectText::ParseMySQL(std::u16string_view text) {
  for (auto &part : parts) part.clear();
  size_t at = 0;
  for (int i = 0; i < kParts; ++i) {
    parts[i] = ReadConnectField(text, at);
    // Without a comma the list ends here, and the remaining parts stay empty from the clearing
    // above.
    if (at >= text.size() || text[at] != u',') break;
    ++at;
  }
  return true;
}

std::u16string CConnectText::BuildMySQL() const {
  std::u16string out;
  for (int i = 0; i < kParts; ++i) {
    if (i) out += u',';
    out += QuoteConnectField(parts[i]);
  }
  return out;
}
