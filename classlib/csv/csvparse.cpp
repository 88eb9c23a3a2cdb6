// Reading CSV text: encoding of the bytes, separator detection and the record parser
// that closes every field with a zero inside the one text block.
#include <climits>
#include <cstring>
#include <win32/error.h>
#include <win32/nls.h>
#include "csv/csvio.h"
#include "csv/csvscan.h"

namespace {
constexpr WCHAR kQuote = '"';

// The text of a block: where it starts and how many characters it has. `owner` is the
// block to free later (the given one, or a new one holding the converted text).
struct CDecoded {
  void *owner = nullptr;
  WCHAR *text = nullptr;
  size_t length = 0;
  bool oddByte = false;  // UTF-16 with a last byte that makes no character
  CsvTextEncoding encoding = kCsvUtf16Le;
};

void SwapBytes(WCHAR *text, size_t n) {
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<WCHAR>((text[i] >> 8) | (text[i] << 8));
}

// 8-bit text into a new block: UTF-8 when the bytes are well-formed UTF-8 (or marked so),
// else the ANSI code page.
HRESULT Widen(vAlloc *allocator, const BYTE *bytes, size_t n, bool markedUtf8, CDecoded &out) {
  if (n > INT_MAX / 2) return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
  auto *wide = static_cast<WCHAR *>(allocator->Realloc(nullptr, (n + 1) * sizeof(WCHAR)));
  if (!wide) return E_OUTOFMEMORY;
  const char *src = reinterpret_cast<const char *>(bytes);
  int length = 0;
  if (n) {
    int in = static_cast<int>(n), room = static_cast<int>(n);
    length = MultiByteToWideChar(CP_UTF8, markedUtf8 ? 0 : MB_ERR_INVALID_CHARS, src, in, wide, room);
    if (length == 0 && !markedUtf8) {
      length = MultiByteToWideChar(CP_ACP, 0, src, in, wide, room);
      out.encoding = kCsvAnsi;
    }
    if (length == 0) {
      allocator->Free(wide);
      return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    }
  }
  wide[length] = 0;
  out.owner = wide;
  out.text = wide;
  out.length = static_cast<size_t>(length);
  return S_OK;
}

// The block has two bytes of room behind `bytes`, so that UTF-16 text can be closed in place.
HRESULT Decode(vAlloc *allocator, BYTE *block, size_t bytes, CDecoded &out) {
  bool le = bytes >= 2 && block[0] == 0xFF && block[1] == 0xFE;
  bool be = bytes >= 2 && block[0] == 0xFE && block[1] == 0xFF;
  if (le || be) {
    out.owner = block;
    out.text = reinterpret_cast<WCHAR *>(block + 2);  // allocator blocks are aligned
    out.length = (bytes - 2) / 2;
    out.oddByte = (bytes - 2) % 2 != 0;
    out.encoding = be ? kCsvUtf16Be : kCsvUtf16Le;
    out.text[out.length] = 0;
    if (be) SwapBytes(out.text, out.length);
    return S_OK;
  }
  bool utf8Bom = bytes >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF;
  size_t skip = utf8Bom ? 3 : 0;
  out.encoding = utf8Bom ? kCsvUtf8Bom : kCsvUtf8;
  HRESULT hr = Widen(allocator, block + skip, bytes - skip, utf8Bom, out);
  allocator->Free(block);
  return hr;
}
}  // namespace

// Splits records in place, between the text's start and its closing zero (`end`).
class CCsvParser {
 public:
  CCsvParser(const WCHAR *lineEnd, WCHAR *end) : lineEnd(lineEnd), end(end) {
    quoteOrEnd.Add(0);
    quoteOrEnd.Add(kQuote);
    special = quoteOrEnd;
    for (const WCHAR *p = lineEnd; *p; ++p) fits = fits && special.Add(*p);
  }

  // False when the line end has too many different characters to be told apart.
  bool Fits() const { return fits; }
  // True once a record passed text over: a quote that was never closed, text before an
  // opening quote or after a closing one. The table then does not hold all of the text.
  bool Lost() const { return lost; }

  // The separator of the first line, counting only characters outside quotes.
  WCHAR DetectSeparator(const WCHAR *p, WCHAR current) const {
    size_t semicolon = 0, tab = 0, comma = 0, colon = 0;
    bool quoted = false;
    for (; *p; ++p) {
      WCHAR c = *p;
      if (c == kQuote) quoted = !quoted;
      if (quoted) continue;
      if (IsLineEnd(c)) break;
      semicolon += c == ';';
      tab += c == '\t';
      comma += c == ',';
      colon += c == ':';
    }
    size_t top = semicolon > tab ? semicolon : tab;
    if (colon > (comma > top ? comma : top)) return ':';
    if (comma > top) return ',';
    if (tab > semicolon) return '\t';
    return semicolon ? ';' : current;
  }

  bool SetSeparator(WCHAR c) {
    separator = c;
    return special.Add(c);
  }

  // Parses the record at p, handing each field to emit; answers where the next record
  // starts (the closing zero when the text ended).
  template <class F>
  WCHAR *Record(WCHAR *p, F &&emit) const {
    WCHAR *field = p;
    for (;;) {
      p = special.Find(p, end);
      if (*p == kQuote) p = Quoted(p, field);
      WCHAR c = *p;
      if (c == 0) {  // a last line without a line end keeps its last field
        emit(field);
        return p;
      }
      *p = 0;
      emit(field);
      if (c == separator) {
        field = ++p;
        continue;
      }
      return SkipLineEnd(p, c);
    }
  }

 private:
  bool IsLineEnd(WCHAR c) const {
    for (const WCHAR *p = lineEnd; *p; ++p)
      if (*p == c) return true;
    return false;
  }

  // From the opening quote: the content is moved onto itself with doubled quotes made
  // single and closed with a zero; text up to the next separator or line end is passed
  // over. Answers the position of that separator, line end or closing zero.
  WCHAR *Quoted(WCHAR *p, WCHAR *&field) const {
    if (field != p) lost = true;
    WCHAR *out = ++p;
    field = out;
    for (;;) {
      WCHAR *q = quoteOrEnd.Find(p, end);
      if (out != p) std::memmove(out, p, static_cast<size_t>(q - p) * sizeof(WCHAR));
      out += q - p;
      p = q;
      if (*p == 0) {
        lost = true;  // the rest of the text went into this field
        break;
      }
      if (p[1] != kQuote) {
        ++p;
        break;
      }
      *out++ = kQuote;
      p += 2;
    }
    *out = 0;  // `out` stays behind the scan, so nothing unread is overwritten
    WCHAR *after = p;
    while (*p && *p != separator && !IsLineEnd(*p)) ++p;
    if (p != after) lost = true;
    return p;
  }

  // The characters of the line end are matched in order from the one met; a line end
  // that is cut short (a lone CR of old files) still ends the record.
  WCHAR *SkipLineEnd(WCHAR *p, WCHAR met) const {
    ++p;
    const WCHAR *l = lineEnd;
    while (*l && *l != met) ++l;
    if (*l) ++l;
    for (; *l && *p == *l; ++l) ++p;
    return p;
  }

  const WCHAR *lineEnd;
  WCHAR *end;
  WCHAR separator = 0;
  CCharSet quoteOrEnd, special;
  bool fits = true;
  mutable bool lost = false;
};

HRESULT dbcsvIO::Parse(BYTE *block, size_t bytes, const WCHAR *givenLineEnd) {
  if (!block) return E_POINTER;
  const WCHAR *newLineEnd = givenLineEnd && *givenLineEnd ? givenLineEnd : u"\r\n";
  CDecoded decoded;
  HRESULT hr = Decode(allocator, block, bytes, decoded);
  if (FAILED(hr)) return hr;
  // Values are closed by a zero, so a zero inside the text cannot be kept as a character;
  // rather than lose everything behind it, the load fails. Zeros at the very end drop nothing.
  while (decoded.length && decoded.text[decoded.length - 1] == 0) --decoded.length;
  WCHAR *end = decoded.text + decoded.length;
  CCsvParser parser(newLineEnd, end);
  WCHAR newSeparator = parser.DetectSeparator(decoded.text, separator);
  CCharSet zero;
  zero.Add(0);
  if (zero.Find(decoded.text, end) != end) hr = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  else if (!parser.SetSeparator(newSeparator) || !parser.Fits()) hr = E_INVALIDARG;
  if (FAILED(hr)) {
    allocator->Free(decoded.owner);  // the table stays as it was
    return hr;
  }

  Clear();
  textBlock = decoded.owner;
  loadedEncoding = decoded.encoding;
  lineEnd = newLineEnd;
  lineEndLength = static_cast<UINT>(StrLenW(lineEnd));
  separator = newSeparator;
  UINT names = 0;
  WCHAR *p = parser.Record(decoded.text, [&](WCHAR *name) { *Append(names) = name; });
  SetSize(names);
  if (!count || !*items[0]) {
    Clear();
    return S_FALSE;
  }
  if (decoded.oddByte) flags |= kMisread;
  UINT n = count;
  columns.SetSize(n);
  tArr<UINT> used;
  used.SetSize(n);
  for (UINT i = 0; i < n; ++i) {
    columns[i] = NewColumn(0, nullptr);
    used[i] = 0;
  }
  const WCHAR *empty = Empty();
  while (*p) {
    UINT i = 0;
    p = parser.Record(p, [&](WCHAR *value) {
      if (i < n) *columns[i]->Append(used[i]) = value;
      ++i;
    });
    for (; i < n; ++i) *columns[i]->Append(used[i]) = empty;
  }
  for (UINT i = 0; i < n; ++i) columns[i]->SetSize(used[i]);
  if (parser.Lost()) flags |= kMisread;
  return S_OK;
}
