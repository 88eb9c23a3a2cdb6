// The digit-string validators and the line number validator.
#include "digits.h"

#include <algorithm>
#include <cstring>
#include "texts.h"

namespace {

// Turns stretches of digits into comparable text values in three ways that share one pattern.
// ParseAt walks from the clip's position and records a match, Evaluate turns that match into a
// result, and the comparison works on the digits, so leading zeros count. Evaluated strings are
// kept in the validator and the results point at them, so a result's text must not be read after
// ResetSegment. Line results also own a heap array of format words, which ReleaseResult frees and
// CopyResult duplicates.
bool IsDigitSeparator(WCHAR c) { return c == u' ' || c == u',' || c == u'.' || c == 0x00A0; }
bool IsUserSeparator(WCHAR c) { return c == u' ' || c == u',' || c == u'-' || c == u'.' || c == u'/'; }

// The entry of the numeric-value table for a character, or null.
const NUMERIC_VALUE *NumericEntry(WCHAR c) {
  const NUMERIC_VALUE *end = kNumericValues + kNumericValueCount;
  // The binary search needs kNumericValues sorted by ascending character; an entry out of order
  // could be missed.
  const NUMERIC_VALUE *at =
      std::lower_bound(kNumericValues, end, c, [](const NUMERIC_VALUE &e, WCHAR x) { return e.character < x; });
  // lower_bound gives the first entry not below c, which may be a different character or the end,
  // so both are tested.
  return at != end && at->character == c ? at : nullptr;
}

// The value a line number compares for a character with an entry (whole numbers their
// value, other entries the character itself); false without an entry.
bool ComparedValue(WCHAR c, double &value) {
  if (c >= u'0' && c <= u'9') {
    value = c - u'0';
    return true;
  }
  if (c < 0xB2 && c != u'%') return false;  // below the superscript two only the digits and '%' have entries
  const NUMERIC_VALUE *e = NumericEntry(c);
  if (!e) return false;
  // An entry of another type has no whole value to offer, so its character code takes part in the
  // comparison instead.
  value = e->type == 1 ? e->value : c;
  return true;
}

}  // namespace

// ---- digits only ----

HRESULT iNVdigitsonly::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(216), buffer, length); }
// The caller's side flag is ignored: this method passes TRUE to the base and SetSourceLanguage
// passes FALSE, so the method called decides the side.
HRESULT iNVdigitsonly::SetLanguage(IParseTable *next, BOOL) { return iNumValidate::SetLanguage(next, TRUE); }
HRESULT iNVdigitsonly::SetSourceLanguage(IParseTable *next, BOOL) { return iNumValidate::SetLanguage(next, FALSE); }

HRESULT iNVdigitsonly::ResetSegment() {
  texts.clear();
  return S_OK;
}

// Reading 0 is the whole stretch and reading k is its k-th digit run. For "12 34" at position 0,
// readings becomes 3: "12 34", "12" and "34".
HRESULT iNVdigitsonly::ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  const WCHAR *text = clip->text;
  const DWORD *classes = clip->classes;
  const int position = clip->position, length = clip->length;
  // 1 is S_FALSE, a success code meaning no match here, so callers must compare with S_OK rather
  // than use SUCCEEDED().
  if (position < 0 || position >= length) return 1;
  // The runs of the whole walk: where each begins and ends (separators after it left out).
  int runs = 0, wanted = -1, wantedEnd = -1, lastDigitEnd = position;
  // Starts true so that the first digit opens run 1. Since runs is at least 1 whenever it is
  // compared, reading 0 never sets wanted.
  bool afterSeparator = true;
  int i = position;
  for (; i < length; ++i) {
    if (IsClassDigit(text, classes, i)) {
      if (afterSeparator) {
        ++runs;
        if (static_cast<unsigned>(runs) == reading) wanted = i;
      }
      afterSeparator = false;
      lastDigitEnd = i + 1;
      if (static_cast<unsigned>(runs) == reading) wantedEnd = i + 1;
    } else if (IsDigitSeparator(text[i])) {
      afterSeparator = true;
    } else {
      break;
    }
  }
  // A single run is the same match as the whole stretch, so it is not offered twice. The count is
  // stored even when this reading finds nothing.
  if (readings) *readings = static_cast<unsigned>(runs > 1 ? runs + 1 : runs);
  // lastDigitEnd moves only on digits, so separators after the last digit stay outside the match;
  // without a digit it equals position and the match is refused below.
  int start = position, end = lastDigitEnd;
  if (reading > 0) {
    if (wanted < 0) return 1;
    start = wanted;
    end = wantedEnd;
  }
  if (end <= start) return 1;
  SetMatch(clip, start, end - start, nullptr);
  return S_OK;
}

HRESULT iNVdigitsonly::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!span || !span->text || !result) return E_POINTER;
  ResetResult(result);
  std::u16string digits;
  const WCHAR *text = span->text + span->match.start;
  for (int i = 0; i < span->match.length; ++i) {
    // Separators leave no trace in the value: "12,34" and "12 34" both become "1234".
    if (IsDigitSeparator(text[i])) continue;
    digits += numberFlags ? numberFlags->NativeToAscii(text[i]) : text[i];
  }
  // The string is stored before its pointer is taken, because the result refers to this stored
  // copy and not to the local one.
  texts.push_back(std::move(digits));
  result->value.kind = NK_TEXT;
  result->value.text = texts.back().c_str();
  result->typeName = NumberText(214);
  result->formatFlags = 0x01;
  result->ev = 0;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- user-defined digit groups ----

HRESULT iNVuserdefined::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(214), buffer, length); }
HRESULT iNVuserdefined::SetLanguage(IParseTable *next, BOOL) { return iNumValidate::SetLanguage(next, TRUE); }
HRESULT iNVuserdefined::SetSourceLanguage(IParseTable *next, BOOL) { return iNumValidate::SetLanguage(next, FALSE); }

HRESULT iNVuserdefined::ResetSegment() {
  texts.clear();
  return S_OK;
}

// Matches digit groups with exactly one separator between them, always as a single reading.
// "12-34--5" gives "12-34", since the second hyphen in a row ends the walk.
HRESULT iNVuserdefined::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int position = clip->position, length = clip->length;
  if (position < 0 || position >= length) return 1;
  int end = position;
  bool previousDigit = false;
  for (int i = position; i < length; ++i) {
    if (IsClassDigit(text, clip->classes, i)) {
      end = i + 1;
      previousDigit = true;
    } else if (IsUserSeparator(text[i]) && previousDigit) {
      // Cleared so that a digit must follow before another separator is accepted. end is left
      // alone, which keeps a trailing separator out of the match.
      previousDigit = false;
    } else {
      break;
    }
  }
  if (end == position) return 1;
  SetMatch(clip, position, end - position, nullptr);
  return S_OK;
}

HRESULT iNVuserdefined::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!span || !span->text || !result) return E_FAIL;
  ResetResult(result);
  std::u16string digits;
  bool separated = false;
  for (int i = span->match.start; i < span->match.End() && i < span->length; ++i) {
    // Digits are kept as written, without the conversion to ASCII that iNVdigitsonly makes. Any
    // other character in the match only sets the flag.
    if (IsClassDigit(span->text, span->classes, i)) digits += span->text[i];
    else separated = true;
  }
  texts.push_back(std::move(digits));
  result->value.kind = NK_TEXTVALUE;
  result->value.tv.first = 214;
  result->value.tv.second = 22;
  result->value.tv.text = texts.back().c_str();
  result->typeName = NumberText(214);
  // The format flags remember what the digit text has lost: "12-34" gives 0x05 and "1234" gives
  // 0x01, with the same text.
  result->formatFlags = separated ? 0x05 : 0x01;
  result->ev = kValidValue;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// A missing value sorts below a present one and two missing ones are equal. After that the two
// numbers in the value decide, and the text only when both agree.
int iNVuserdefined::CompareValues(const void *a, const void *b, INumValidate *) {
  const auto *x = static_cast<const TEXT_VALUE *>(a);
  const auto *y = static_cast<const TEXT_VALUE *>(b);
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  if (x->first != y->first) return x->first - y->first;
  if (x->second != y->second) return x->second - y->second;
  if (!x->text) return -1;
  if (!y->text) return 1;
  std::u16string_view p(x->text), q(y->text);
  // Compares character by character, not by amount: "10" sorts below "9", and "007" differs from
  // "7".
  int c = p.compare(q);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- line numbers ----

iNVline::~iNVline() = default;

HRESULT iNVline::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(213), buffer, length); }

HRESULT iNVline::SetParameter(int, const WCHAR *text) try {
  // The string is a set of single characters, not one separator sequence. Null empties it, and a
  // match is then one unbroken run of digits.
  if (text) separators = text;
  else separators.clear();
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iNVline::ResetSegment() {
  texts.clear();
  return S_OK;
}

DWORD iNVline::ScriptAttribute(WCHAR c) {
  // Superscript one, two and three lie in Latin-1, apart from the other superscript digits, so
  // they are tested one by one.
  if (c == 0x00B2 || c == 0x00B3 || c == 0x00B9 || (c >= 0x2070 && c <= 0x2079)) return 0x20;
  if (c >= 0x2080 && c <= 0x2089) return 0x10;
  return 0;
}

HRESULT iNVline::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int position = clip->position, length = clip->length;
  if (position < 0 || position >= length) return 1;
  // A character counts as a digit if either the clip's classes or its optional flag table says so.
  auto digit = [&](int i) {
    return IsClassDigit(text, clip->classes, i) || (clip->numberFlags && (clip->numberFlags->Flags(text[i]) & NF_DIGIT));
  };
  WORD marks[8] = {};
  int markCount = 0, end = position;
  bool previousDigit = false;
  for (int i = position; i < length; ++i) {
    if (digit(i)) {
      end = i + 1;
      previousDigit = true;
    } else if (previousDigit && separators.find(text[i]) != std::u16string::npos) {
      // Noted before it is known whether a digit follows, so the last mark may lie beyond the
      // match. Marks after the eighth are dropped, but the walk goes on.
      if (markCount < 8) marks[markCount++] = text[i];
      previousDigit = false;
    } else {
      break;
    }
  }
  if (end == position) return 1;
  clip->match.start = position;
  clip->match.length = end - position;
  // Only the separators inside the match are its marks.
  int inside = 0;
  // With "." as separator, "1.2." collects two marks but ends after the 2; one separator is
  // counted inside, so the second mark is cleared.
  for (int i = position; i < end && inside < 8; ++i)
    if (!digit(i)) ++inside;
  for (int k = 0; k < 8; ++k) clip->match.marks[k] = k < inside ? marks[k] : 0;
  return S_OK;
}

bool iNVline::IsLineValue(const _RESULT_NUMBER *result) const {
  return result->value.kind == NK_TEXTVALUE && result->value.tv.first == kTypeId;
}

HRESULT iNVline::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!result) return E_POINTER;
  if (!span || !span->text) return E_POINTER;
  ResetResult(result);
  const int start = span->match.start, n = span->match.length;
  // The match must lie within the span, because the text and the format words are both read by
  // these offsets.
  if (start < 0 || n < 0 || start + n > span->length) return E_INVALIDARG;
  texts.emplace_back(span->text + start, static_cast<size_t>(n));
  auto *words = static_cast<DWORD *>(heap->Alloc((static_cast<size_t>(n) + 1) * sizeof(DWORD)));
  if (!words) {
    // Takes back the text just stored, since no result will refer to it.
    texts.pop_back();
    return E_OUTOFMEMORY;
  }
  for (int i = 0; i < n; ++i) {
    WCHAR c = span->text[start + i];
    // A numeric character that is not a class digit, such as a superscript, takes its word from
    // the character itself; the others take the span's format, or 0 without formats.
    const NUMERIC_VALUE *entry = IsClassDigit(span->text, span->classes, start + i) ? nullptr : NumericEntry(c);
    if (entry && entry->type == 1)
      words[i] = ScriptAttribute(c);
    else
      words[i] = span->formats ? span->formats[start + i] : 0;
  }
  words[n] = 0;
  // The owner mark lets ReleaseResult and CopyResult recognise results made by this very object;
  // the result holds a reference to it.
  result->owner = static_cast<INumberResult *>(this);
  AddRef();
  result->value.kind = NK_TEXTVALUE;
  result->value.tv.first = kTypeId;
  result->value.tv.second = 0;
  result->value.tv.text = texts.back().c_str();
  // This is a plain DWORD array carried in an interface pointer. It must go back through
  // heap->Free, and calling Release on it would be invalid.
  result->value.tv.object = reinterpret_cast<IUnknown *>(words);
  result->typeName = NumberText(315);
  result->formatFlags = 0x01 | FormatFlagsOf(numberFlags, span->text + start, n);
  result->ev = 0;
  result->certainty = 0;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// Compares value by value from the left, so "1.10" sorts below "1.9". Characters without a numeric
// entry are skipped, which makes "1.2" equal to "12".
int iNVline::CompareValues(const void *a, const void *b, INumValidate *) {
  const auto *x = static_cast<const TEXT_VALUE *>(a);
  const auto *y = static_cast<const TEXT_VALUE *>(b);
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  if (x->first != y->first) return x->first - y->first;
  if (x->second != y->second) return x->second - y->second;
  const WCHAR *p = x->text ? x->text : u"", *q = y->text ? y->text : u"";
  // The attribute of a character: its script attribute (the word arrays give the same for
  // numeric non-digits; the characters decide it here, so a value without words compares too).
  double u = 0, v = 0;
  for (;;) {
    while (*p && !ComparedValue(*p, u)) ++p;
    while (*q && !ComparedValue(*q, v)) ++q;
    if (!*p || !*q) break;
    if (u != v) return u < v ? -1 : 1;
    // For equal values the script decides: plain (0) sorts below subscript (0x10), and that below
    // superscript (0x20). Only the sign of the returned difference matters.
    int s = static_cast<int>(ScriptAttribute(*p) & 0x30) - static_cast<int>(ScriptAttribute(*q) & 0x30);
    if (s) return s;
    ++p, ++q;
  }
  // The loops above have already skipped uncounted characters, so what is left is a real extra
  // value and the longer number sorts higher: "12" is below "123".
  if (*p) return 1;
  if (*q) return -1;
  return 0;
}

HRESULT iNVline::FormatValue(_RESULT_NUMBER *result, WCHAR *buffer, int *length) {
  if (!result || !buffer || !length || *length <= 0) return E_POINTER;
  const WCHAR *text = nullptr;
  // A non-empty text2 takes precedence over the matched text. A result that is not a line value
  // gives an empty string.
  if (IsLineValue(result)) text = result->value.tv.text2 && *result->value.tv.text2 ? result->value.tv.text2
                                                                                     : result->value.tv.text;
  int n = text ? static_cast<int>(std::char_traits<char16_t>::length(text)) : 0;
  // Leaves room for the terminator and cuts silently: with *length 4, "12.34" becomes "12." and
  // *length returns 3.
  if (n > *length - 1) n = *length - 1;
  if (n > 0) std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
}

HRESULT iNVline::ReleaseResult(_RESULT_NUMBER *result) {
  if (!result) return E_POINTER;
  // Compared as INumberResult pointers, the form Evaluate stored, since that base may have another
  // address than the object.
  if (result->owner != static_cast<INumberResult *>(this)) return E_FAIL;
  if (!IsLineValue(result)) return E_INVALIDARG;
  if (result->value.tv.object) heap->Free(result->value.tv.object);
  // Cleared so that a second release of the same result does not free the array again.
  result->value.tv.object = nullptr;
  return S_OK;
}

HRESULT iNVline::CopyResult(_RESULT_NUMBER *destination, const _RESULT_NUMBER *source) {
  if (!destination || !source) return E_POINTER;
  // Set before the checks, so that a failed copy is not taken for a result owned by this object.
  destination->owner = nullptr;
  if (source->owner != static_cast<const INumberResult *>(this)) return E_FAIL;
  if (!IsLineValue(source)) return E_INVALIDARG;
  *destination = *source;
  // The assignment has just copied the source's owner and words pointer. Both are cleared so that
  // a failed allocation cannot leave two results freeing one array.
  destination->owner = nullptr;
  destination->value.tv.object = nullptr;  // never the source's words
  // One word per character plus the closing zero, the same layout Evaluate builds. Only the words
  // are duplicated here; the text is not.
  size_t n = source->value.tv.text ? std::char_traits<char16_t>::length(source->value.tv.text) : 0;
  auto *words = static_cast<DWORD *>(heap->Alloc((n + 1) * sizeof(DWORD)));
  if (!words) return E_OUTOFMEMORY;
  if (source->value.tv.object) std::memcpy(words, source->value.tv.object, (n + 1) * sizeof(DWORD));
  else std::memset(words, 0, (n + 1) * sizeof(DWORD));
  destination->value.tv.object = reinterpret_cast<IUnknown *>(words);
  destination->owner = static_cast<INumberResult *>(this);
  AddRef();
  return S_OK;
}
