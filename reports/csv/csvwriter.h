// The CSV report's file writer: a buffered file over the save stream, and the record
// style (separator, quote character, record end) with the routines of one encoding.
#pragma once
#include <win32/com.h>
#include "objects/arr.h"

// Bytes gathered into 4096-byte blocks before they go to the stream; a run of at least a
// block arriving while the buffer is empty goes straight through in whole blocks. The
// first failure of the stream is kept, and nothing more is written after it.
class BufferedFile {
 public:
  static constexpr ULONG kBlock = 4096;

  explicit BufferedFile(ISequentialStream *stream) : stream(stream) {}
  BufferedFile(const BufferedFile &) = delete;
  BufferedFile &operator=(const BufferedFile &) = delete;

  void Write(const void *bytes, ULONG count);
  // Writes what the buffer holds; the first failure of the file, else S_OK.
  HRESULT Flush();
  HRESULT Result() const { return result; }

 private:
  void Put(const BYTE *bytes, ULONG count);

  ISequentialStream *stream;
  BYTE buffer[kBlock];
  ULONG used = 0;
  HRESULT result = S_OK;
};

// Encodings of the report file.
enum : int { CSV_ANSI = 0, CSV_UTF8 = 1, CSV_UTF16 = 2 };

// The record style and what Configure derived from it for one file.
struct CSV_WRITER {
  static constexpr int kRecordRoom = 7;
  WCHAR separator;
  WCHAR quote;
  WCHAR record[kRecordRoom + 1];  // closed by a zero
  // Chosen by Configure: -1 writes nothing.
  int encoding;
  bool byteOrderMark;
  // The 8-bit copies: separator and quote as their low 8 bits, the record end in the
  // file's encoding.
  BYTE separator8;
  BYTE quote8;
  BYTE record8[kRecordRoom];
  int record8Length;
};

class CsvWriter : public CSV_WRITER {
 public:
  CsvWriter() { SetDefaults(); }

  // ";" separator, U+0022 quote, CR LF record end, no byte-order mark, nothing written.
  void SetDefaults();
  // Chooses the routines for the encoding (CSV_*); false with the defaults, writing
  // nothing, when the separator is 0 or the record end empty. An unknown encoding writes
  // nothing either.
  bool Configure(int encodingNumber, bool withByteOrderMark);
  void SetRecordEnd(const WCHAR *text, int length = -1);
  int RecordEndLength() const;

  void WriteByteOrderMark(BufferedFile &file) const;
  void WriteSeparator(BufferedFile &file) const;
  void WriteRecordEnd(BufferedFile &file) const;
  // One field: enclosed in the quote character (quotes doubled, CRs left out) when the
  // quote is above U+0020, or when the text holds the quote, a CR or a character of the
  // record end; otherwise as it is. A quote character of 0 never reaches the file.
  void WriteField(BufferedFile &file, const WCHAR *text, int length = -1) const;

 private:
  bool NeedsEnclosing(const WCHAR *text, int length) const;
  void WriteField16(BufferedFile &file, const WCHAR *text, int length) const;
  void WriteField8(BufferedFile &file, const WCHAR *text, int length) const;
  mutable tArr<char> scratch;
};
