// Writing a dbcsvIO table as UTF-16LE CSV through the write cache, and saving it safely.
#include <bit>
#include <cstring>
#include "csv/csvio.h"
#include "streams/lightstream.h"
#include "streams/safesave.h"

static_assert(std::endian::native == std::endian::little, "lines are written as they lie in memory");

namespace {
constexpr WCHAR kQuote = '"';
}  // namespace

// Builds each line in one growing buffer and hands it to the cache.
class CCsvWriter {
 public:
  CCsvWriter(ISequentialStream *stream, WCHAR separator, const WCHAR *lineEnd)
      : cache(stream), separator(separator), lineEnd(lineEnd), quoteAll(separator != 0) {}

  void Prepare(WCHAR tableSeparator) {
    if (!separator) separator = tableSeparator;
    // Besides what must be quoted, any character that separator detection counts is
    // quoted too, so that a file read back finds this separator again.
    for (WCHAR c : {kQuote, WCHAR('\r'), WCHAR('\n'), separator, WCHAR(';'), WCHAR('\t'), WCHAR(','), WCHAR(':')})
      Mark(c);
    for (const WCHAR *p = lineEnd; *p; ++p) Mark(*p);
  }

  bool Bom() {
    static const BYTE kBom[2] = {0xFF, 0xFE};
    return cache.Write(kBom, 2) == 2;
  }

  bool Line(const WCHAR *const *values, UINT n) {
    used = 0;
    for (UINT i = 0; i < n; ++i) {
      if (i) Put(separator);
      Field(values[i] ? values[i] : u"");
    }
    for (const WCHAR *p = lineEnd; *p; ++p) Put(*p);
    ULONG bytes = used * static_cast<ULONG>(sizeof(WCHAR));
    return cache.Write(line.Items(), bytes) == bytes;
  }

  HRESULT Finish() { return cache.Flush(); }
  HRESULT Failure() const { return cache.Failure(); }

 private:
  void Mark(WCHAR c) { special[c & 0xFF] = 1; }
  bool IsSpecial(WCHAR c) const {
    if (!special[c & 0xFF]) return false;
    if (c == kQuote || c == '\r' || c == '\n' || c == separator || c == ';' || c == '\t' || c == ',' || c == ':')
      return true;
    for (const WCHAR *p = lineEnd; *p; ++p)
      if (*p == c) return true;
    return false;
  }

  void Put(WCHAR c) {
    if (used == line.Count()) line.SetSize(line.Count() + 256 + line.Count() / 2);
    line[used++] = c;
  }

  void Field(const WCHAR *value) {
    bool quote = quoteAll;
    size_t n = 0;
    for (; value[n]; ++n) quote = quote || IsSpecial(value[n]);
    if (!quote) {
      if (used + n > line.Count()) line.SetSize(static_cast<UINT>(used + n + 256 + line.Count() / 2));
      std::memcpy(line.Items() + used, value, n * sizeof(WCHAR));
      used += static_cast<UINT>(n);
      return;
    }
    Put(kQuote);
    for (size_t i = 0; i < n; ++i) {
      if (value[i] == kQuote) Put(kQuote);
      Put(value[i]);
    }
    Put(kQuote);
  }

  CWriteStreamCache cache;
  WCHAR separator;
  const WCHAR *lineEnd;
  bool quoteAll;
  unsigned char special[256] = {};
  tArr<WCHAR> line;
  UINT used = 0;
};

HRESULT dbcsvIO::Save(ISequentialStream *stream, WCHAR givenSeparator, const WCHAR *givenLineEnd,
                      PFN_CSVROWFILTER filter, void *context) {
  if (!stream) return E_POINTER;
  lineEnd = givenLineEnd && *givenLineEnd ? givenLineEnd : u"\r\n";
  lineEndLength = static_cast<UINT>(StrLenW(lineEnd));
  UINT rows = RowCount(), n = count;
  SetRowCountOnly(rows);
  CCsvWriter writer(stream, givenSeparator, lineEnd);
  writer.Prepare(separator);
  if (!writer.Bom() || !writer.Line(items, n)) return writer.Finish();
  tArr<const WCHAR *> values;
  values.SetSize(n);
  for (UINT r = 0; r < rows; ++r) {
    for (UINT i = 0; i < n; ++i) values[i] = (*columns[i])[r];
    if (filter && filter(values.Items(), n, context)) continue;
    if (!writer.Line(values.Items(), n)) break;
  }
  return writer.Finish();
}

void dbcsvIO::SetRowCountOnly(UINT rows) {
  const WCHAR *empty = Empty();
  for (UINT i = 0; i < columns.Count(); ++i) {
    CCsvColumn *column = columns[i];
    UINT old = column->Count();
    if (old == rows) continue;
    column->SetSize(rows);
    for (UINT r = old; r < rows; ++r) (*column)[r] = empty;
  }
}

namespace {
struct CSaveArgs {
  dbcsvIO *table;
  WCHAR separator;
  const WCHAR *lineEnd;
  PFN_CSVROWFILTER filter;
  void *context;
};

HRESULT WriteTable(ISequentialStream *stream, void *context) {
  auto *a = static_cast<CSaveArgs *>(context);
  return a->table->Save(stream, a->separator, a->lineEnd, a->filter, a->context);
}
}  // namespace

HRESULT dbcsvIO::SaveFile(const WCHAR *path, WCHAR givenSeparator, const WCHAR *givenLineEnd,
                          PFN_CSVROWFILTER filter, void *context) {
  CSaveArgs args{this, givenSeparator, givenLineEnd, filter, context};
  return SaveFileSafely(path, WriteTable, &args);
}
