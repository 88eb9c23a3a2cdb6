// The hexadecimal number and the IP address validators.
#include "hexip.h"

#include <win32/commctrl.h>
#include <win32/win32.h>

#include <cstdio>
#include <cstring>
#include "texts.h"

namespace {

// Recognises prefixed hexadecimal numbers and four-part IP addresses, converts them to result
// values and writes them back as text. For both kinds ParseAt marks the range in the text,
// ParseValue reads a text into a result, and FormatValue prints it. Hexadecimal values up to 2^53
// become reals; larger ones stay digit strings that the validator owns until ResetSegment and that
// CompareValues orders. Prefix and separator come from LoadSettings or the settings page and steer
// both parsing steps, so they must not change between ParseAt and ParseValue.
bool IsHexDigit(const WCHAR *text, const DWORD *classes, int i) {
  WCHAR c = text[i];
  return IsClassDigit(text, classes, i) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Copies ASCII text into a caller buffer; E_FAIL when it does not fit.
HRESULT CopyAscii(const char *text, int n, WCHAR *buffer, int *length) {
  if (n < 0 || n >= *length) return E_FAIL;
  for (int i = 0; i < n; ++i) buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  buffer[n] = 0;
  *length = n;
  return S_OK;
}

// Native digits are mapped to ASCII through the flags; without flags, ASCII digits alone count. -1
// means no digit.
int DecimalDigit(const iNumberFlags *flags, WCHAR c) {
  WCHAR a = flags ? flags->NativeToAscii(c) : c;
  return a >= u'0' && a <= u'9' ? a - u'0' : -1;
}

}  // namespace

// ---- hexadecimal numbers ----

iNVhexnumber::iNVhexnumber() = default;

HRESULT iNVhexnumber::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(209), buffer, length); }

HRESULT iNVhexnumber::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVhexnumber;
  return S_OK;
}

// Cuts the text to the capacity less the terminator; null gives an empty prefix. prefixLength has
// to follow each change because the parsers compare exactly that many characters.
void iNVhexnumber::SetPrefix(const WCHAR *text) {
  int n = 0;
  if (text)
    for (; n < kPrefixCapacity - 1 && text[n]; ++n) prefix[n] = text[n];
  prefix[n] = 0;
  prefixLength = n;
  RuleChanged();
}

HRESULT iNVhexnumber::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  WCHAR text[kPrefixCapacity];
  SetPrefix(ReadValue(node, u"hex_prefix", text, kPrefixCapacity) == S_OK ? text : u"0x");
  ignoreCase = static_cast<int>(ReadDecimal(node, u"ignorecase", 0));
  return S_OK;
}

HRESULT iNVhexnumber::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteValue(document, node, u"hex_prefix", prefix))) return hr;
  return WriteDecimal(document, node, u"ignorecase", ignoreCase);
}

// Results of kind NK_TEXTVALUE point into digitTexts, so they must be done with before this call.
HRESULT iNVhexnumber::ResetSegment() {
  digitTexts.clear();
  return S_OK;
}

// Accepts a position on the prefix or directly behind it: in "0x1F" positions 0 and 2 both give
// the match from 0 with length 4. With an empty prefix the first test holds everywhere, so a
// hexadecimal digit alone begins a number. A position without a number returns 1, a missing
// language E_FAIL.
HRESULT iNVhexnumber::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int position = clip->position, length = clip->length;
  if (position < 0 || position >= length) return 1;
  int start = -1, digits = -1;
  // Looking back for the prefix stops at lowerBound, so the match does not reach into text before
  // it.
  if (length - position >= prefixLength &&
      std::char_traits<char16_t>::compare(text + position, prefix, static_cast<size_t>(prefixLength)) == 0) {
    start = position;
    digits = position + prefixLength;
  } else if (prefixLength <= position && position - prefixLength >= clip->lowerBound &&
             std::char_traits<char16_t>::compare(text + position - prefixLength, prefix,
                                                 static_cast<size_t>(prefixLength)) == 0) {
    start = position - prefixLength;
    digits = position;
  } else {
    return 1;
  }
  int end = digits;
  while (end < length && IsHexDigit(text, clip->classes, end)) ++end;
  // A prefix without digits is no number.
  if (end == digits) return 1;
  SetMatch(clip, start, end - start, nullptr);
  return S_OK;
}

HRESULT iNVhexnumber::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) try {
  if (!result) return E_POINTER;
  ResetResult(result);
  result->ev = kValidValue;
  if (!text || length < prefixLength ||
      std::char_traits<char16_t>::compare(text, prefix, static_cast<size_t>(prefixLength)) != 0) {
    result->value.kind = NK_NONE;
    result->certainty = 0.0;
    return E_FAIL;
  }
  int end = prefixLength;
  while (end < length && HexValue(text[end]) >= 0) ++end;
  // Finds the first lower-case digit, unless case is ignored. The search starts behind the prefix,
  // so the "x" of "0x" doesn't count.
  int lower = -1;
  if (!ignoreCase)
    for (int i = prefixLength; i < end; ++i)
      if (text[i] >= u'a' && text[i] <= u'f') {
        lower = i;
        break;
      }
  // The value exactly: its digits without leading zeros, in upper case, and as a number
  // while it fits 64 bits.
  std::u16string digits;
  unsigned long long value = 0;
  for (int i = prefixLength; i < end; ++i) {
    int v = HexValue(text[i]);
    // Leading zeros are dropped so that digit count and comparison depend on the value alone:
    // "0x00FF" gives "FF" and 255.
    if (digits.empty() && v == 0) continue;
    digits += static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + v - 10);
    value = (value << 4) | static_cast<unsigned>(v);
  }
  if (digits.empty() && end > prefixLength) digits = u"0";
  // Beyond 16 digits the shifts have pushed bits out of value, so the digit count is tested as
  // well. Up to 2^53 a double represents every whole number exactly.
  if (digits.size() <= 16 && value <= (1ULL << 53)) {
    // A real holds it exactly; the comparison of two of them is exact (CompareResults).
    result->value.kind = NK_REAL;
    result->value.real = static_cast<double>(value);
    result->detail64[0] = static_cast<int64_t>(value);
  } else {
    // Longer ones compare by their digits.
    digitTexts.push_back(std::move(digits));
    result->value.kind = NK_TEXTVALUE;
    result->value.tv.first = kTypeId;
    result->value.tv.second = 0;
    result->value.tv.text = digitTexts.back().c_str();
    result->detail64[0] = -1;
  }
  // Keeps the number of digits as written, up to the first lower-case one, as the width for
  // FormatValue. "0x00FF" stores 4 and is printed with its zeros again. "0xABcd" with case
  // respected stores 2, gets certainty 4/6 and the code 101, for which GetErrorText has a text.
  result->detail32[0] = static_cast<DWORD>((lower < 0 ? end : lower) - prefixLength);
  result->certainty = lower < 0 ? 1.0 : static_cast<double>(lower) / length;
  result->typeName = NumberText(304);
  result->formatFlags = 3;
  result->ev = lower < 0 ? kValidValue : 101;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// Orders by the two numbers first, then by text, with a missing text before a present one. For
// equal lengths character order is numeric order, because the digits are upper case and "0" to "9"
// come before "A" to "F". "FFF" is smaller than "1000" by length alone.
int iNVhexnumber::CompareValues(const void *a, const void *b, INumValidate *) {
  const auto *x = static_cast<const TEXT_VALUE *>(a);
  const auto *y = static_cast<const TEXT_VALUE *>(b);
  if (x->first != y->first) return x->first - y->first;
  if (x->second != y->second) return x->second - y->second;
  if (!x->text) return y->text ? -1 : 0;
  if (!y->text) return 1;
  size_t na = std::char_traits<char16_t>::length(x->text), nb = std::char_traits<char16_t>::length(y->text);
  if (na != nb) return na < nb ? -1 : 1;  // without leading zeros: the longer is the larger
  int c = std::char_traits<char16_t>::compare(x->text, y->text, na);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

HRESULT iNVhexnumber::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  // The two codes lead to the texts 1900 and 1901.
  if (code != 100 && code != 101) return E_INVALIDARG;
  return CopyName(NumberText(1800 + code), buffer, length);
}

HRESULT iNVhexnumber::FormatValue(_RESULT_NUMBER *result, WCHAR *buffer, int *length) try {
  if (!result || !buffer || !length) return E_POINTER;
  std::u16string digits;
  if (result->value.kind == NK_REAL || result->value.kind == NK_INTEGER) {
    // The range is checked before the conversion because a double outside the target type has no
    // defined result; 1.8e19 lies just below 2^64. Integers pass through unsigned int, so -1
    // prints as FFFFFFFF.
    unsigned long long value = result->value.kind == NK_REAL
                                   ? (result->value.real > 0 && result->value.real < 1.8e19
                                          ? static_cast<unsigned long long>(result->value.real)
                                          : 0)
                                   : static_cast<unsigned int>(result->value.integer);
    char temp[24];
    std::snprintf(temp, sizeof temp, "%llX", value);
    for (const char *p = temp; *p; ++p) digits += static_cast<char16_t>(*p);
  } else if (result->value.kind == NK_TEXTVALUE && result->value.tv.first == kTypeId && result->value.tv.text) {
    digits = result->value.tv.text;
  } else {
    return E_INVALIDARG;
  }
  // A stored width of 0 falls back to 8 digits. Zeros are filled in up to the width, and longer
  // numbers are not cut.
  size_t width = result->detail32[0] ? result->detail32[0] : 8;
  std::u16string out(prefix, static_cast<size_t>(prefixLength));
  if (digits.size() < width) out.append(width - digits.size(), u'0');
  out += digits;
  // Tested before anything is written, so a buffer that is too small stays untouched. The equal
  // case fails as well, because the terminator needs a place.
  if (static_cast<int>(out.size()) >= *length) return E_FAIL;
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  *length = static_cast<int>(out.size());
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- IP addresses ----

HRESULT iNVipaddress::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(207), buffer, length); }

HRESULT iNVipaddress::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVipaddress;
  return S_OK;
}

// Keeps up to seven characters, but ParseAt and ParseValue use the first alone.
void iNVipaddress::SetSeparator(const WCHAR *text) {
  int n = 0;
  if (text)
    for (; n < 7 && text[n]; ++n) separator[n] = text[n];
  separator[n] = 0;
}

HRESULT iNVipaddress::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  WCHAR text[8];
  SetSeparator(ReadValue(node, u"group_sep", text, 8) == S_OK ? text : u".");
  options = static_cast<DWORD>(ReadDecimal(node, u"options", 0));
  return S_OK;
}

HRESULT iNVipaddress::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteValue(document, node, u"group_sep", separator))) return hr;
  return WriteDecimal(document, node, u"options", options);
}

// Walks over digits and separators until another character and accepts exactly four groups of one
// to three digits with values up to 255.
HRESULT iNVipaddress::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const DWORD *classes = clip->classes;
  const int position = clip->position, length = clip->length;
  const WCHAR sep = separator[0];
  if (position < 0 || position >= length) return E_FAIL;
  // An address may not begin inside a longer run: a sign, a character of the tested classes or a
  // separator directly before it refuses the position. In "1.2.3.4.5" position 2 is therefore no
  // start.
  if (position > 0) {
    WCHAR before = text[position - 1];
    bool sign = clip->numberFlags && (clip->numberFlags->Flags(before) & NF_SIGN);
    bool word = classes ? (classes[position - 1] & 0x104) != 0 : IsClassDigit(text, nullptr, position - 1);
    if (sign || word || (sep && before == sep)) return E_FAIL;
  }
  int groups = 0, groupStart = position, value = 0, i = position;
  for (; i < length; ++i) {
    if (IsClassDigit(text, classes, i)) {
      // A group is counted at its first digit, so a separator at the end adds none.
      if (i == groupStart) ++groups, value = 0;
      int d = DecimalDigit(clip->numberFlags, text[i]);
      // Stops growing once it is past 255, so a long run of digits can't overflow: "2561234" stays
      // at 256 and is refused.
      if (value <= 255) value = value * 10 + (d < 0 ? 0 : d);
    } else if (sep && text[i] == sep) {
      int n = i - groupStart;
      if (n < 1 || n > 3 || value > 255) return E_FAIL;
      groupStart = i + 1;
      value = 0;
    } else {
      break;
    }
  }
  int last = i - groupStart;
  if (groups != 4 || last > 3 || (last > 0 && value > 255)) return E_FAIL;
  // A separator behind the fourth group is left out of the match, as with the full stop in
  // "10.0.0.1." at the end of a sentence. A second separator there finds an empty group and
  // refuses the whole.
  int end = last == 0 ? i - 1 : i;
  SetMatch(clip, position, end - position, nullptr);
  return S_OK;
}

// Does not check groups or ranges again but relies on ParseAt for that; a group of 300 would be
// stored as 44. Characters that are neither digit nor separator are skipped.
HRESULT iNVipaddress::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) {
  if (!result) return E_POINTER;
  ResetResult(result);
  result->value.kind = NK_IP4;
  const WCHAR sep = separator[0];
  int filled = 0, value = 0;
  bool any = false;
  for (int i = 0; text && i < length; ++i) {
    if (sep && text[i] == sep) {
      if (filled < 4) result->value.ip4[filled++] = static_cast<BYTE>(value & 0xFF);
      value = 0;
      any = false;
    } else {
      int d = DecimalDigit(numberFlags, text[i]);
      if (d >= 0) value = (value * 10 + d) & 0xFFFF, any = true;
    }
  }
  // The last group has no separator behind it and is stored here. The flag keeps a text ending in
  // a separator from adding another group.
  if (any && filled < 4) result->value.ip4[filled] = static_cast<BYTE>(value & 0xFF);
  result->certainty = 100.0;
  result->typeName = NumberText(207);
  DWORD format = 0x2001;
  // The separator's own character flags decide whether the format is marked as using a decimal or
  // a grouping character.
  if (numberFlags && sep) {
    DWORD f = numberFlags->Flags(sep);
    if (f & NF_DECIMAL) format |= NFF_DECIMAL;
    if (f & NF_GROUP) format |= NFF_GROUP;
  }
  result->formatFlags = format;
  result->ev = kValidValue;
  return S_OK;
}

HRESULT iNVipaddress::FormatValue(_RESULT_NUMBER *result, WCHAR *buffer, int *length) {
  if (!result || !buffer || !length) return E_FAIL;
  char temp[64];
  int n;
  const NUMBER_VALUE &v = result->value;
  // The parts are joined with full stops whatever separator is set.
  if (v.kind == NK_IP4)
    n = std::snprintf(temp, sizeof temp, "%u.%u.%u.%u", v.ip4[0], v.ip4[1], v.ip4[2], v.ip4[3]);
  else if (v.kind == NK_IP6)
    n = std::snprintf(temp, sizeof temp, "%04X:%04X:%04X:%04X:%04X:%04X", v.ip6[0], v.ip6[1], v.ip6[2], v.ip6[3],
                      v.ip6[4], v.ip6[5]);
  else
    return E_FAIL;
  // The length written is returned: the callers take that many characters.
  return CopyAscii(temp, n, buffer, length);
}

// ---- the settings pages ----

HRESULT iNVhexnumber::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  // Noted before CreatePage so that the fields of an existing page, perhaps already edited, are
  // not overwritten.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  SetDlgItemTextW(page, kPrefixEdit, prefix);
  // The limit equals what SetPrefix keeps, so typed text isn't cut unnoticed.
  SendDlgItemMessageW(page, kPrefixEdit, EM_LIMITTEXT, kPrefixCapacity - 1, 0);
  // The box shows the opposite of ignoreCase, and Apply turns it round again.
  CheckDlgButton(page, kCaseSensitive, ignoreCase == 0 ? BST_CHECKED : BST_UNCHECKED);
  return S_OK;
}

// Without a page the settings stay as they are and the call succeeds.
HRESULT iNVhexnumber::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  SetPrefix(ItemText(page, kPrefixEdit).c_str());
  ignoreCase = IsDlgButtonChecked(page, kCaseSensitive) == BST_CHECKED ? 0 : 1;
  return S_OK;
}

HRESULT iNVipaddress::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  SetDlgItemTextW(page, kSeparatorEdit, separator);
  // One character is enough, since parsing reads just the first one of the separator.
  SendDlgItemMessageW(page, kSeparatorEdit, EM_LIMITTEXT, 1, 0);
  CheckDlgButton(page, kMergeZeros, (options & 0x01) ? BST_CHECKED : BST_UNCHECKED);
  return S_OK;
}

HRESULT iNVipaddress::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  SetSeparator(ItemText(page, kSeparatorEdit).c_str());
  // Replaces bit 0x01 alone, so other bits loaded from the settings are kept for saving: 0x05 with
  // the box cleared becomes 0x04.
  options = (options & ~DWORD(0x01)) | (IsDlgButtonChecked(page, kMergeZeros) == BST_CHECKED ? 0x01u : 0u);
  return S_OK;
}
