// The condition compiler: field names, field types, casts, comparisons and the text and
// check-box operations.
#include "condcompiler.h"

#include <climits>
#include <string_view>

#include "fieldvalues.h"
#include "objects/strings.h"

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// The decimal number at the text (at least one digit), kept in 16 bits; false without a digit.
bool ReadNumber(const WCHAR *&p, WORD *out) {
  if (!IsDigit(*p)) return false;
  unsigned value = 0;
  // Masking after every digit makes a long number wrap instead of overflowing: 65537 is read as 1.
  // The pointer is left on the first character that is no digit.
  for (; IsDigit(*p); ++p) value = (value * 10 + static_cast<unsigned>(*p - u'0')) & 0xFFFFu;
  *out = static_cast<WORD>(value);
  return true;
}

// Negative, 0 or positive as a is before, equal to or after b, unit by unit.
int CompareTexts(const WCHAR *a, const WCHAR *b) {
  // Null counts as the empty text, so the two compare as equal.
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    // Case matters, as "Z" (90) comes before "a" (97). At the end of the shorter text its closing
    // zero is the smaller unit, so "ab" comes before "abc".
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// a - b, kept within int.
int Difference(INT a, INT b) {
  // The 64-bit subtraction keeps the sign right where int would overflow: INT_MIN minus 1 answers
  // INT_MIN, still negative.
  LONGLONG d = static_cast<LONGLONG>(a) - static_cast<LONGLONG>(b);
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

}  // namespace

// The count is set only once the whole text has been accepted: "24.12.2023 18:30" gives the parts
// 24, 12, 2023, 18, 30, 0 and the count 5. A separator at the end, as in "24.12.", fails because a
// number must follow it.
ConditionCompiler::DATE ConditionCompiler::ParseDate(const WCHAR *text) {
  DATE date{0, {0, 0, 0, 0, 0, 0}};
  if (!text) return date;
  const WCHAR *p = text;
  int n = 0;
  for (;;) {
    if (!ReadNumber(p, &date.parts[n])) return DATE{0, {0, 0, 0, 0, 0, 0}};
    ++n;
    if (!*p) break;
    if (n < 3) {
      if (*p != u'.') return DATE{0, {0, 0, 0, 0, 0, 0}};
      ++p;
    } else if (n == 3) {
      while (*p == u' ') ++p;
      if (!*p) break;
    } else if (n < 6 && *p == u':') {
      ++p;
    } else {
      // With six numbers read, anything left over ends here, so n never indexes past the last
      // part.
      return DATE{0, {0, 0, 0, 0, 0, 0}};
    }
  }
  date.count = n;
  return date;
}

ConditionCompiler::ConditionCompiler(const CIndividualFieldValues *fieldValues) : join(fieldValues) {}

ConditionCompiler::~ConditionCompiler() = default;

void ConditionCompiler::ParseLiteral(const WCHAR *text, OPERAND *out) {
  // The flag marks raw text with quotes and escapes. Both texts set below are without them, so
  // LiteralText must not unescape them again.
  out->flags = 0;
  out->value.raw = 0;
  if (const RECORD_FIELDVALUES *row = join ? join->FindName(text) : nullptr) {
    // A known name becomes an operand of its field's type, for example field type 2 becomes
    // kFieldNumber (6), and carries the name as its text. Any other literal stays a string, which
    // Cast can turn into a field type later.
    out->kind = static_cast<UINT>(row->type) + 4;
    out->value.text = texts.Add(row->name);
    return;
  }
  out->kind = kString;
  out->value.text = text;
}

bool ConditionCompiler::Cast(UINT type, const OPERAND &operand, OPERAND *out) {
  // The base types are passed through unconverted: the copy keeps the operand's own kind, whatever
  // type was asked for.
  if (type < 4) {
    *out = operand;
    return true;
  }
  // Only strings convert, so an operand that names a field never changes into another field type.
  if (operand.kind != kString) return false;
  const WCHAR *text = LiteralText(operand);
  OPERAND cast{type, operand.start, operand.end, 0, {}};
  switch (type) {
    case kFieldText:
    case kFieldList: cast.value.text = texts.Add(text); break;
    case kFieldNumber:
    case kFieldBoolean: cast.value.number = WStrToInt(text); break;
    case kFieldDate:
      // The parse only tests the text here. The operand keeps the text itself, and Compare parses
      // it again.
      if (!ParseDate(text).count) return false;
      cast.value.text = texts.Add(text);
      break;
    default: return false;  // "NULL", "Bild" and types of no field
  }
  *out = cast;
  return true;
}

int ConditionCompiler::Compare(const OPERAND &left, const OPERAND &right) {
  // Both operands must have the same kind beforehand, because 0 for unlike kinds cannot be told
  // from equality.
  if (left.kind != right.kind) return 0;
  switch (left.kind) {
    case kFieldText:
    case kFieldList: return CompareTexts(left.value.text, right.value.text);
    case kFieldNumber:
    case kFieldBoolean: return Difference(left.value.number, right.value.number);
    case kFieldDate: {
      const DATE a = ParseDate(left.value.text), b = ParseDate(right.value.text);
      // The counts are not compared and absent parts are 0, so "5.3" equals "5.3.0".
      for (int i = 0; i < 6; ++i)
        if (a.parts[i] != b.parts[i]) return static_cast<int>(a.parts[i]) - static_cast<int>(b.parts[i]);
      return 0;
    }
    default: return 0;
  }
}

const WCHAR *ConditionCompiler::TypeName(UINT type) {
  switch (type) {
    case kFieldNull: return u"NULL";
    case kFieldText: return u"Text";
    case kFieldNumber: return u"Zahl";
    case kFieldBoolean: return u"Boolean";
    case kFieldDate: return u"Datum";
    case kFieldList: return u"List";
    case kFieldPicture: return u"Bild";
    default: return CCompiler::TypeName(type);
  }
}

bool ConditionCompiler::SupportsOperator(UINT type, UINT code) {
  switch (type) {
    case kFieldText:
      // The range tests here and below rely on the order of the operator codes: 8 to 11 are the
      // text operations, 2 to 7 the comparisons.
      if (code == kEqual || code == kNotEqual || (code >= kBegins && code <= kNotContains)) return true;
      break;
    // Dates are ordered as numbers are: the condition page offers the six comparisons for them.
    case kFieldNumber:
    case kFieldDate:
      if (code >= kEqual && code <= kGreaterEqual) return true;
      break;
    case kFieldBoolean:
      if (code == kChecked || code == kNotChecked) return true;
      break;
    case kFieldList:
      if (code == kEqual || code == kNotEqual) return true;
      break;
    default: break;
  }
  // A code not accepted above is not yet refused, as the base still decides on it.
  return CCompiler::SupportsOperator(type, code);
}

bool ConditionCompiler::Operate(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) {
  if (left.kind != right.kind) return false;
  BOOL truth = FALSE;
  if (left.kind == kFieldText) {
    const std::u16string_view a(left.value.text ? left.value.text : u""), b(right.value.text ? right.value.text : u"");
    switch (code) {
      // An empty right text makes begins, ends and contains true for every left text. Upper and
      // lower case differ.
      case kBegins: truth = a.starts_with(b); break;
      case kEnds: truth = a.ends_with(b); break;
      case kContains: truth = a.find(b) != std::u16string_view::npos; break;
      case kNotContains: truth = a.find(b) == std::u16string_view::npos; break;
      default: return false;
    }
  } else if (left.kind == kFieldBoolean) {
    // The raw member covers the whole union, so the test works for a named field, which holds a
    // text pointer, and for a cast value, which holds a number.
    const bool both = left.value.raw != 0 && right.value.raw != 0;
    switch (code) {
      case kChecked: truth = both; break;
      case kNotChecked: truth = !both; break;
      default: return false;
    }
  } else {
    return false;
  }
  out->kind = kBool;
  out->flags = 0;
  // The truth value fills only part of the union, so the rest is cleared first.
  out->value.raw = 0;
  out->value.truth = truth;
  return true;
}
