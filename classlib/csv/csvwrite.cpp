// Writing a dbcsvIO table as CSV (UTF-16LE, or the encoding its owner keeps), and saving
// it safely.
#include <bit>
#include <cstring>
#include <string>
#include <win32/nls.h>
#include "csv/csvio.h"
#include "streams/safesave.h"

static_assert(std::endian::native == std::endian::little, "lines are written as they lie in memory");

namespace {
constexpr WCHAR kQuote = '"';
}  // namespace

// Gathers lines in a buffer of about 64 KB and hands it to the stream whole, so that a
// file stream writes large blocks. The first failure of the stream (an error or a
// short write) ends the save and is its result.
class CCsvWriter {
 public:
  static constexpr UINT kFlushAt = 32768;  // characters

  CCsvWriter(ISequentialStream *stream, WCHAR separator, const WCHAR *lineEnd, CsvTextEncoding encoding)
      : stream(stream), separator(separator), lineEnd(lineEnd), quoteAll(separator != 0), encoding(encoding) {
    out.SetSize(4096);  // grows up to about kFlushAt with the lines
  }

  void Prepare(WCHAR tableSeparator) {
    if (!separator) separator = tableSeparator;
    // Besides what must be quoted, any character that separator detection counts is
    // quoted too, so that a file read back finds this separator again.
    for (WCHAR c : {kQuote, WCHAR('\r'), WCHAR('\n'), separator, WCHAR(';'), WCHAR('\t'), WCHAR(','), WCHAR(':')})
      Mark(c);
    for (const WCHAR *p = lineEnd; *p; ++p) Mark(*p);
  }

  // FF FE in little-endian order; FE FF and EF BB BF in the other marked encodings.
  void Bom() {
    if (encoding != kCsvUtf8 && encoding != kCsvAnsi) Put(0xFEFF);
  }

  bool Line(const WCHAR *const *values, UINT n) {
    for (UINT i = 0; i < n; ++i) {
      if (i) Put(separator);
      Field(values[i] ? values[i] : u"");
    }
    for (const WCHAR *p = lineEnd; *p; ++p) Put(*p);
    return used < kFlushAt || Flush() == S_OK;
  }

  HRESULT Flush() {
    if (used && SUCCEEDED(failure)) {
      const void *data = out.Items();
      ULONG bytes = used * static_cast<ULONG>(sizeof(WCHAR)), done = 0;
      // The buffer ends after a whole line, so no character is cut in two here.
      if (encoding == kCsvUtf16Be) {
        narrow.resize(bytes);
        for (UINT i = 0; i < used; ++i) {
          narrow[2 * i] = static_cast<char>(out[i] >> 8);
          narrow[2 * i + 1] = static_cast<char>(out[i] & 0xFF);
        }
        data = narrow.data();
      } else if (encoding != kCsvUtf16Le) {
        const UINT page = encoding == kCsvAnsi ? CP_ACP : CP_UTF8;
        const int n = WideCharToMultiByte(page, 0, out.Items(), static_cast<int>(used), nullptr, 0, nullptr, nullptr);
        narrow.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0) WideCharToMultiByte(page, 0, out.Items(), static_cast<int>(used), narrow.data(), n, nullptr, nullptr);
        data = narrow.data();
        bytes = static_cast<ULONG>(narrow.size());
      }
      HRESULT hr = stream->Write(data, bytes, &done);
      if (FAILED(hr))
        failure = hr;
      else if (done < bytes)
        failure = STG_E_MEDIUMFULL;
    }
    used = 0;
    return failure;
  }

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

  void Room(size_t n) {
    if (used + n > out.Count()) out.SetSize(static_cast<UINT>(used + n + out.Count() / 2));
  }
  void Put(WCHAR c) {
    Room(1);
    out[used++] = c;
  }

  void Field(const WCHAR *value) {
    size_t n = 0;
    bool quote = quoteAll;
    for (; value[n]; ++n)
      if (IsSpecial(value[n])) quote = true;
    Room(n);
    if (!quote) {
      std::memcpy(out.Items() + used, value, n * sizeof(WCHAR));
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

  ISequentialStream *stream;
  WCHAR separator;
  const WCHAR *lineEnd;
  bool quoteAll;
  CsvTextEncoding encoding;
  std::string narrow;  // the bytes of the other encodings
  unsigned char special[256] = {};
  tArr<WCHAR> out;
  UINT used = 0;
  HRESULT failure = S_OK;
};

HRESULT dbcsvIO::Save(ISequentialStream *stream, WCHAR givenSeparator, const WCHAR *givenLineEnd,
                      PFN_CSVROWFILTER filter, void *context) {
  if (!stream) return E_POINTER;
  lineEnd = givenLineEnd && *givenLineEnd ? givenLineEnd : u"\r\n";
  lineEndLength = static_cast<UINT>(StrLenW(lineEnd));
  UINT rows = RowCount(), n = count;
  SetRowCountOnly(rows);
  CsvTextEncoding encoding = writeEncoding;
  if (encoding == kCsvAnsi && !FitsCodePage()) encoding = kCsvUtf16Le;
  CCsvWriter writer(stream, givenSeparator, lineEnd, encoding);
  writer.Prepare(separator);
  writer.Bom();
  if (!writer.Line(items, n)) return writer.Flush();
  tArr<const WCHAR *> values;
  values.SetSize(n);
  for (UINT r = 0; r < rows; ++r) {
    for (UINT i = 0; i < n; ++i) values[i] = (*columns[i])[r];
    if (filter && filter(values.Items(), n, context)) continue;
    if (!writer.Line(values.Items(), n)) break;
  }
  return writer.Flush();
}

namespace {
bool FitsAnsi(const WCHAR *text) {
  if (!text || !*text) return true;
  BOOL lost = FALSE;
  const int n = static_cast<int>(StrLenW(text));
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, n, nullptr, 0, nullptr, &lost) <= 0) return false;
  return !lost;
}
}  // namespace

bool dbcsvIO::FitsCodePage() const {
  for (UINT i = 0; i < count; ++i)
    if (!FitsAnsi(items[i])) return false;
  for (UINT i = 0; i < columns.Count(); ++i)
    for (UINT r = 0; r < columns[i]->Count(); ++r)
      if (!FitsAnsi((*columns[i])[r])) return false;
  return true;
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
