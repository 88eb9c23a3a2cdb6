// The number word validator.
#include "named.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "objects/words.h"
#include "texts.h"

namespace {

// Finds words that stand for numbers and converts between them and their values with a word table.
// SetLanguage has to run first: it copies the table into rows and builds the lower-cased index and
// the ASCII filters that Lookup reads. ParseAt cuts out a run of letters and accepts it when
// Lookup knows it; ParseValue looks the same text up again and reads the value beside the word.
// FormatValue goes the other way and walks the rows in table order until a value equals the
// number.
constexpr DWORD kLetterClasses = iNVnamed::kLetters;

WCHAR Lower(WCHAR c) { return ToLowerChar(c); }
WCHAR Upper(WCHAR c) { return ToUpperChar(c); }

std::u16string Lowered(const WCHAR *text, size_t length) {
  std::u16string out(text, length);
  for (WCHAR &c : out) c = Lower(c);
  return out;
}

// The decimal text of column 1 read as the C library reads a double.
double ValueOf(const std::u16string &text) {
  // A character outside ASCII becomes '?', at which strtod stops, so the digits before it still
  // count. Text that begins with no number gives 0.
  std::string narrow;
  for (WCHAR c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return std::strtod(narrow.c_str(), nullptr);
}

}  // namespace

iNVnamed::~iNVnamed() {
  if (table) table->Release();
}

HRESULT iNVnamed::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(203), buffer, length); }

HRESULT iNVnamed::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVnamed;
  return S_OK;
}

// The old table and what was read from it are dropped before the first return, so without a usable
// language or table the index stays empty and Lookup answers -1. A missing table is not reported
// as a failure: hr goes back unchanged.
HRESULT iNVnamed::SetLanguage(IParseTable *next, BOOL sourceSide) try {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  if (table) table->Release();
  table = nullptr;
  rows.clear();
  index.clear();
  shortest = longest = 0;
  for (WCHAR c = 0; c < 128; ++c) lowerAscii[c] = Lower(c);
  lengthsByFirst.fill(0);
  for (std::bitset<128> &seconds : secondsByFirst) seconds.reset();
  if (hr != S_OK || !language) return hr;
  if (FAILED(language->QueryTable(kNumberWords, IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table) {
    table = nullptr;
    return hr;
  }
  int columns = 0, count = 0;
  if (FAILED(table->GetSize(&columns, &count)) || count < 1 || columns < 2) return hr;
  rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    const WCHAR *word = table->GetText(0, row);
    const WCHAR *value = table->GetText(1, row);
    // Rows without a word are stored too, because the index holds row numbers and rows must keep
    // the table's numbering.
    rows.push_back({word ? word : u"", value ? value : u""});
    const std::u16string &w = rows.back().word;
    if (w.empty()) continue;
    const std::u16string key = Lowered(w.data(), w.size());
    if (key[0] < 0x80) {
      // One bit for each length: a word of 5 characters sets bit 5. Lengths from 63 up share bit
      // 63, since a shift by 64 or more is undefined; Lookup has to cap the length in the same
      // way.
      lengthsByFirst[key[0]] |= uint64_t{1} << std::min<size_t>(key.size(), 63);
      if (key.size() >= 2 && key[1] < 0x80) secondsByFirst[key[0]].set(key[1]);
    }
    // emplace leaves an existing key alone, so of two rows with the same lower-cased word the
    // first one counts.
    index.emplace(key, row);
    shortest = shortest ? std::min(shortest, w.size()) : w.size();
    longest = std::max(longest, w.size());
  }
  return hr;
} catch (...) {
  rows.clear();
  index.clear();
  return E_OUTOFMEMORY;
}

HRESULT iNVnamed::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  options = static_cast<DWORD>(ReadDecimal(node, u"options", 0)) & ~0x02u;
  return S_OK;
}

HRESULT iNVnamed::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  return WriteDecimal(document, node, u"options", options);
}

WCHAR iNVnamed::LowerAsIndexed(WCHAR c) const { return c < 0x80 ? lowerAscii[c] : Lower(c); }

// The cheap tests on length and on the first two characters come before the key is built, so most
// of the work is spared for words that cannot match. They can refuse a word but never accept one;
// the map decides.
int iNVnamed::Lookup(const WCHAR *text, int length) const {
  if (!text || length <= 0 || index.empty()) return -1;
  // Lower-casing keeps the length: a word of another length is none of the table's.
  if (static_cast<size_t>(length) < shortest || static_cast<size_t>(length) > longest) return -1;
  // No word begins with this ASCII character, this length and this ASCII second character.
  const WCHAR first = LowerAsIndexed(text[0]);
  if (first < 0x80) {
    if (!(lengthsByFirst[first] & (uint64_t{1} << std::min(length, 63)))) return -1;
    if (length >= 2) {
      const WCHAR second = LowerAsIndexed(text[1]);
      if (second < 0x80 && !secondsByFirst[first].test(second)) return -1;
    }
  }
  try {
    std::u16string key(text, static_cast<size_t>(length));
    for (WCHAR &c : key) c = LowerAsIndexed(c);
    auto at = index.find(key);
    return at == index.end() ? -1 : at->second;
  } catch (...) {
    // A key that cannot be allocated counts as a word not found, so no exception leaves this
    // function.
    return -1;
  }
}

// The text comes from the caller's allocator: first the lower-case initials, then the same
// initials in upper case. The words "one" and "two" give "otOT" and a count of 4, the end not
// counted. Repeated initials are not merged.
HRESULT iNVnamed::GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) {
  if (!allocator || !chars || !count) return E_FAIL;
  *count = 0;
  *chars = nullptr;
  if (rows.empty()) return E_FAIL;
  size_t words = 0;
  for (const ROW &row : rows) words += row.word.empty() ? 0 : 1;
  *chars = static_cast<WCHAR *>(allocator->Alloc((rows.size() * 2 + 2) * sizeof(WCHAR)));
  if (!*chars) return E_OUTOFMEMORY;
  size_t n = 0;
  for (const ROW &row : rows)
    if (!row.word.empty()) (*chars)[n++] = Lower(row.word[0]);
  for (size_t i = 0; i < words; ++i) (*chars)[words + i] = Upper((*chars)[i]);
  (*chars)[words * 2] = 0;
  *count = static_cast<unsigned>(words * 2);
  return S_OK;
}

HRESULT iNVnamed::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const DWORD *classes = clip->classes;
  const int position = clip->position, length = clip->length;
  if (position < 0 || position >= length) return E_FAIL;
  auto letter = [&](int i) {
    return classes ? (classes[i] & kLetterClasses) != 0 : IsLetter(text[i]);
  };
  if (position > 0 && letter(position - 1)) return E_FAIL;  // not a word start
  int end = position;
  while (end < length && letter(end)) ++end;
  // The whole run of letters has to be in the table: with "one" listed, "ones" is refused rather
  // than matched in part.
  if (end == position || Lookup(text + position, end - position) < 0) return E_FAIL;
  SetMatch(clip, position, end - position, nullptr);
  return S_OK;
}

HRESULT iNVnamed::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) try {
  if (!result) return E_POINTER;
  ResetResult(result);
  if (!language) return E_FAIL;
  int row = Lookup(text, length);
  if (row < 0) return E_FAIL;
  double value = ValueOf(rows[static_cast<size_t>(row)].value);
  char digits[400];
  // The length of the printed value becomes its digit count: 12 prints as "12" and gives 2. The
  // largest double needs 309 digits, so 400 characters are enough.
  int n = std::snprintf(digits, sizeof digits, "%.0f", value);
  result->value.kind = NK_REAL;
  result->value.real = value;
  result->detail32[0] = static_cast<DWORD>(n > 0 ? n : 0);
  result->certainty = 100.0;
  result->formatFlags = 0x400;
  result->ev = kValidValue;
  result->typeName = NumberText(307);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iNVnamed::FormatValue(_RESULT_NUMBER *result, WCHAR *buffer, int *length) {
  if (!result || !buffer || !length || *length <= 0) return E_POINTER;
  if (!table) return E_FAIL;
  long long number;
  if (result->value.kind == NK_REAL) {
    double r = result->value.real;
    // Written as a negated comparison so that NaN is refused as well. The bound lies below the
    // largest long long, about 9.22e18, which keeps the cast defined; the cast drops a fraction.
    if (!(std::fabs(r) < 9e18)) return E_INVALIDARG;
    number = static_cast<long long>(r);
  } else if (result->value.kind == NK_INTEGER) {
    number = result->value.integer;
  } else {
    return E_INVALIDARG;
  }
  if (rows.empty()) return E_INVALIDARG;
  for (const ROW &row : rows) {
    // Column 1 read as a decimal integer.
    const std::u16string &v = row.value;
    size_t i = 0;
    while (i < v.size() && (v[i] == u' ' || v[i] == u'\t')) ++i;
    bool negative = i < v.size() && v[i] == u'-';
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) ++i;
    if (i >= v.size() || v[i] < u'0' || v[i] > u'9') continue;
    // A further digit is taken while x is below 10^17, so x stays below 10^18 and cannot overflow.
    long long x = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i)
      if (x < 100000000000000000LL) x = x * 10 + (v[i] - u'0');
    if (negative) x = -x;
    if (x != number) continue;
    // The first row with the value decides: if its word is empty, later rows are not tried.
    if (row.word.empty()) return E_INVALIDARG;
    int n = static_cast<int>(row.word.size());
    // A word too long for the buffer is cut to leave room for the end, and *length then holds the
    // shortened count.
    if (n > *length - 1) n = *length - 1;
    std::copy(row.word.begin(), row.word.begin() + n, buffer);
    buffer[n] = 0;
    *length = n;
    return S_OK;
  }
  return E_INVALIDARG;
}
