// The CSV report's file writer.
#include "csvwriter.h"

#include <cstring>
#include <win32/nls.h>
#include "objects/strings.h"

// ---- BufferedFile ----

void BufferedFile::Put(const BYTE *bytes, ULONG count) {
  if (FAILED(result) || !count) return;
  ULONG written = 0;
  // A stream can report success and still take fewer bytes than offered. Such a short write is
  // kept as STG_E_MEDIUMFULL, so a cut file does not end with S_OK.
  HRESULT hr = stream ? stream->Write(bytes, count, &written) : E_POINTER;
  if (FAILED(hr)) result = hr;
  else if (written != count) result = STG_E_MEDIUMFULL;
}

void BufferedFile::Write(const void *data, ULONG count) {
  const BYTE *bytes = static_cast<const BYTE *>(data);
  while (count && SUCCEEDED(result)) {
    // With an empty buffer, 10000 bytes send 8192 straight to the stream, and the remaining 1808
    // are copied into the buffer. The buffer must be empty here, or these bytes would overtake
    // older ones.
    if (!used && count >= kBlock) {
      ULONG whole = count - count % kBlock;
      Put(bytes, whole);
      bytes += whole;
      count -= whole;
      continue;
    }
    // A full buffer is emptied at once, so there is room for at least one byte here and the loop
    // moves on. With 4000 bytes held and 300 arriving, 96 complete the block and 204 start the
    // next one.
    ULONG take = kBlock - used < count ? kBlock - used : count;
    std::memcpy(buffer + used, bytes, take);
    used += take;
    bytes += take;
    count -= take;
    if (used == kBlock) {
      Put(buffer, used);
      used = 0;
    }
  }
}

HRESULT BufferedFile::Flush() {
  // Must be called after the last write: the class has no destructor that would write the partly
  // filled block. The return value also reports a failure kept from an earlier write.
  if (used) Put(buffer, used);
  used = 0;
  return result;
}

// ---- CsvWriter ----

void CsvWriter::SetDefaults() {
  separator = u';';
  quote = u'"';
  std::memset(record, 0, sizeof(record));
  record[0] = u'\r';
  record[1] = u'\n';
  encoding = -1;
  byteOrderMark = false;
  separator8 = 0;
  quote8 = 0;
  std::memset(record8, 0, sizeof(record8));
  record8Length = 0;
}

// At most seven of the eight places are filled after clearing, so the record end stays closed by a
// zero. Null leaves it empty, which Configure refuses. The text must not point into record itself,
// because that is cleared before the text is read.
void CsvWriter::SetRecordEnd(const WCHAR *text, int length) {
  std::memset(record, 0, sizeof(record));
  if (!text) return;
  if (length < 0) length = static_cast<int>(WcsLen(text));
  if (length > kRecordRoom) length = kRecordRoom;
  for (int i = 0; i < length && text[i]; ++i) record[i] = text[i];
}

int CsvWriter::RecordEndLength() const { return static_cast<int>(WcsLen(record)); }

// Call it after the separator, quote and record end are set. The 8-bit copies are made only here,
// so a later change of style would not reach an ANSI or UTF-8 file.
bool CsvWriter::Configure(int encodingNumber, bool withByteOrderMark) {
  if (!separator || !record[0]) {
    SetDefaults();
    return false;
  }
  encoding = encodingNumber == CSV_ANSI || encodingNumber == CSV_UTF8 || encodingNumber == CSV_UTF16 ? encodingNumber
                                                                                                       : -1;
  byteOrderMark = withByteOrderMark && (encoding == CSV_UTF8 || encoding == CSV_UTF16);
  separator8 = static_cast<BYTE>(separator & 0xFF);
  quote8 = static_cast<BYTE>(quote & 0xFF);
  record8Length = 0;
  if (encoding == CSV_ANSI || encoding == CSV_UTF8) {
    char bytes[64];
    // The length leaves out the closing zero, so record8 is not a closed string and record8Length
    // must go with it. CR LF gives two bytes.
    int n = WideCharToMultiByte(encoding == CSV_UTF8 ? CP_UTF8 : CP_ACP, 0, record, RecordEndLength(), bytes,
                                sizeof(bytes), nullptr, nullptr);
    if (n < 0) n = 0;
    if (n > kRecordRoom) n = kRecordRoom;
    std::memcpy(record8, bytes, static_cast<size_t>(n));
    record8Length = n;
  }
  return true;
}

void CsvWriter::WriteByteOrderMark(BufferedFile &file) const {
  static const BYTE utf8[] = {0xEF, 0xBB, 0xBF};
  static const BYTE utf16[] = {0xFF, 0xFE};
  if (!byteOrderMark) return;
  if (encoding == CSV_UTF8) file.Write(utf8, sizeof(utf8));
  else if (encoding == CSV_UTF16) file.Write(utf16, sizeof(utf16));
}

void CsvWriter::WriteSeparator(BufferedFile &file) const {
  if (encoding == CSV_ANSI || encoding == CSV_UTF8) file.Write(&separator8, 1);
  else if (encoding == CSV_UTF16) file.Write(&separator, sizeof(WCHAR));
}

void CsvWriter::WriteRecordEnd(BufferedFile &file) const {
  if (encoding == CSV_ANSI || encoding == CSV_UTF8) file.Write(record8, static_cast<ULONG>(record8Length));
  else if (encoding == CSV_UTF16) file.Write(record, static_cast<ULONG>(RecordEndLength()) * sizeof(WCHAR));
}

bool CsvWriter::NeedsEnclosing(const WCHAR *text, int length) const {
  // The default quote U+0022 ends the test here, so even an empty field is enclosed. The scan
  // below matters only for a quote of 0 or one up to U+0020.
  if (quote > 0x20) return true;
  for (int i = 0; i < length; ++i) {
    WCHAR c = text[i];
    if (c == u'\r' || (quote && c == quote)) return true;
    for (int k = 0; k < kRecordRoom && record[k]; ++k)
      if (c == record[k]) return true;
  }
  return false;
}

void CsvWriter::WriteField(BufferedFile &file, const WCHAR *text, int length) const {
  // Null is treated as an empty text, so with the default quote it still appears as a pair of
  // quotes.
  if (!text) text = u"";
  if (length < 0) length = static_cast<int>(WcsLen(text));
  if (encoding == CSV_UTF16) WriteField16(file, text, length);
  else if (encoding == CSV_ANSI || encoding == CSV_UTF8) WriteField8(file, text, length);
}

void CsvWriter::WriteField16(BufferedFile &file, const WCHAR *text, int length) const {
  if (!NeedsEnclosing(text, length)) {
    file.Write(text, static_cast<ULONG>(length) * sizeof(WCHAR));
    return;
  }
  if (quote) file.Write(&quote, sizeof(WCHAR));
  int run = 0;  // start of the run not yet written
  // Runs are written in one piece up to a character that needs care. For a"b the loop writes a"
  // and restarts the run at the quote, so the tail "b follows and the field holds a""b. A CR ends
  // the run and is skipped.
  for (int i = 0; i < length; ++i) {
    if (text[i] == u'\r') {
      file.Write(text + run, static_cast<ULONG>(i - run) * sizeof(WCHAR));
      run = i + 1;
    } else if (quote && text[i] == quote) {
      file.Write(text + run, static_cast<ULONG>(i + 1 - run) * sizeof(WCHAR));
      run = i;  // the quote is written again with the next run
    }
  }
  file.Write(text + run, static_cast<ULONG>(length - run) * sizeof(WCHAR));
  if (quote) file.Write(&quote, sizeof(WCHAR));
}

void CsvWriter::WriteField8(BufferedFile &file, const WCHAR *text, int length) const {
  // WideCharToMultiByte fails for a length of 0, so the empty field is dealt with before the
  // conversion.
  if (!length) {
    if (NeedsEnclosing(text, 0) && quote) {
      file.Write(&quote8, 1);
      file.Write(&quote8, 1);
    }
    return;
  }
  UINT codePage = encoding == CSV_UTF8 ? CP_UTF8 : CP_ACP;
  // The first call only measures, the second converts into scratch. That buffer is a member reused
  // from field to field, so one writer must not serve two threads at once.
  int n = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  scratch.SetSize(static_cast<UINT>(n));
  n = WideCharToMultiByte(codePage, 0, text, length, scratch.Items(), n, nullptr, nullptr);
  if (n <= 0) return;
  const BYTE *bytes = reinterpret_cast<const BYTE *>(scratch.Items());
  if (!NeedsEnclosing(text, length)) {
    file.Write(bytes, static_cast<ULONG>(n));
    return;
  }
  if (quote) file.Write(&quote8, 1);
  int run = 0;
  for (int i = 0; i < n; ++i) {
    // The search runs over converted bytes. In UTF-8 the bytes of a multi-byte character are all
    // 0x80 or above, so 0x0D can only be a real CR.
    if (bytes[i] == 0x0D) {
      file.Write(bytes + run, static_cast<ULONG>(i - run));
      run = i + 1;
    } else if (quote && bytes[i] == quote8) {
      file.Write(bytes + run, static_cast<ULONG>(i + 1 - run));
      run = i;
    }
  }
  file.Write(bytes + run, static_cast<ULONG>(n - run));
  if (quote) file.Write(&quote8, 1);
}
