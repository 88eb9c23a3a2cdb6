// Connections of the Excel source.
#include "connect.h"

#include <climits>
#include "objects/paths.h"
#include "objects/strings.h"
#include "texts.h"

namespace {
bool SameIgnoringAsciiCase(const WCHAR *a, const WCHAR *b) {
  auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // True only if both texts end together: xls against xlsx stops at the last x and differs.
  return *a == *b;
}
}  // namespace

bool IsWorkbookName(const WCHAR *path) {
  if (!path) return false;
  String extension;
  CopyExtension(path, extension);
  const WCHAR *text = extension.Text();
  if (!text || !text[0]) return false;
  return SameIgnoringAsciiCase(text, XlsText(IDS_XLS_EXTENSION)) || SameIgnoringAsciiCase(text, XlsText(IDS_XLS_EXTENSION_X));
}

// ---- CConnectXLS ----
int CConnectXLS::GetNumber(const WCHAR *name, int absent) const {
  const WCHAR *text = GetValue(name);
  if (!text || !text[0]) return absent;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  // A missing, empty or non-numeric value gives absent; digits are read up to the first other
  // character, so 12abc gives 12.
  if (*text < u'0' || *text > u'9') return absent;
  long long n = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    n = n * 10 + (*text - u'0');
    // Tested at each digit, so n cannot overflow however long the text is. Values from -2147483647
    // to 2147483647 pass.
    if (n > INT_MAX) return absent;
  }
  return int(negative ? -n : n);
}

bool CConnectXLS::SetNumber(const WCHAR *name, int n) {
  std::u16string text;
  // Negated as unsigned, because the smallest int has no positive int counterpart. For -120 the
  // loop puts 0, then 2, then 1 in front, and the sign follows; 0 still gives one digit.
  unsigned long long magnitude = n < 0 ? 0ull - (unsigned long long)(long long)n : (unsigned long long)n;
  do {
    text.insert(text.begin(), WCHAR(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (n < 0) text.insert(text.begin(), u'-');
  return SetValue(name, text.c_str()) > 0;
}

// The order of the parts does not count. Each side's parts are looked up in the other, as one pass
// would miss a part that only the other has.
bool CConnectXLS::Equals(const CConnectURI &other) const {
  if (HasMainText() != other.HasMainText()) return false;
  if (std::u16string_view(GetMainText()) != std::u16string_view(other.GetMainText())) return false;
  for (size_t k = 0; k < PartCount(); ++k)
    if (PartValue(k) != other.GetValue(PartName(k).c_str())) return false;
  for (size_t k = 0; k < other.PartCount(); ++k)
    if (other.PartValue(k) != GetValue(other.PartName(k).c_str())) return false;
  return true;
}

// ---- CXlsCommandData ----
void CXlsCommandData::SetSourceColumn(int column) {
  sourceColumn = column;
  value5.clear();
}

void CXlsCommandData::SetTargetColumn(int column) {
  targetColumn = column;
  value6.clear();
}

void CXlsCommandData::SetSourceColumnName(const WCHAR *name) {
  sourceName = name ? name : u"";
  value5.clear();
}

void CXlsCommandData::SetTargetColumnName(const WCHAR *name) {
  targetName = name ? name : u"";
  value6.clear();
}

// Only the first character counts; null or an empty text means no separator. The answer tells
// whether it changed.
bool CXlsCommandData::SetSeparator(const WCHAR *text) {
  WCHAR c = text ? text[0] : 0;
  bool changed = c != separator[0];
  separator[0] = c;
  separator[1] = 0;
  return changed;
}

// Replaces both names by those of the column numbers; a column without a name gets an empty one.
void CXlsCommandData::UpdateColumnNames(vXlsCommandDataInfo *names) {
  if (!names) return;
  const WCHAR *source = names->GetColumnName(sourceColumn);
  sourceName = source ? source : u"";
  const WCHAR *target = names->GetColumnName(targetColumn);
  targetName = target ? target : u"";
}

void CXlsCommandData::OnParsed() {
  const WCHAR *sep = GetValue(u"sep");
  separator[0] = sep ? sep[0] : 0;
  separator[1] = 0;
}

// Writes back what OnParsed reads; without a separator the length given is 0.
void CXlsCommandData::OnFormat() { SetValue(u"sep", separator, separator[0] ? 1 : 0); }
