// Writing segment pairs as delimited text: the writer of one save (marks, fields and
// separators in the encoding of the file that was read), and the byte offsets of text
// positions in the bytes a text was decoded from, so that a save writes the file's own
// bytes around the targets it changes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <win32/com.h>
#include "textbytes.h"

struct IStream;

namespace plaintext {

// The form in which pairs are saved: the encodings of the file read.
enum WriterKind : int { kWriteAnsi = 1, kWriteUtf8 = 3, kWriteUtf16 = 5 };

// Texts in the output encoding of a kind (ANSI: the system code page, characters it cannot
// represent as its default character; UTF-16 little-endian units as they are).
std::string EncodeText(int kind, std::u16string_view text);

class CDelimitedWriter {
 public:
  CDelimitedWriter(int kind, std::u16string_view field, std::u16string_view record, std::u16string_view quote);

  // Each: S_OK, or the failure of the stream (a short write is STG_E_MEDIUMFULL).
  HRESULT WriteMark(IStream *stream);
  HRESULT WriteRecord(IStream *stream, const char16_t *const *texts, const uint32_t *lengths, uint32_t count);
  HRESULT WriteField(IStream *stream, std::u16string_view text);
  HRESULT WriteFieldSeparator(IStream *stream) { return WriteBytes(stream, field); }
  HRESULT WriteBytes(IStream *stream, std::string_view bytes);
  // Cuts the stream at its current position.
  HRESULT Truncate(IStream *stream);

 private:
  int kind;
  std::string field, record, quote;
  std::string buffer;
};

// Byte offsets of text positions in the bytes read (the import-filter base's).
using ::ByteOffsetsOf;

}  // namespace plaintext
