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

// Texts in the output encoding of a kind (ANSI: the system code page; UTF-16 little-endian
// units as they are): S_OK, or the failure of EncodeTextAs with the characters the encoding
// lacks in *missing.
HRESULT EncodeText(int kind, std::u16string_view text, std::string &out, std::u16string *missing = nullptr);

class CDelimitedWriter {
 public:
  CDelimitedWriter(int kind, std::u16string_view field, std::u16string_view record, std::u16string_view quote);

  // Each: S_OK, or the failure of the stream (a short write is STG_E_MEDIUMFULL) or of the
  // encoding (a text the file's encoding cannot hold: nothing written of it).
  HRESULT WriteMark(IStream *stream);
  HRESULT WriteRecord(IStream *stream, const char16_t *const *texts, const uint32_t *lengths, uint32_t count);
  HRESULT WriteField(IStream *stream, std::u16string_view text);
  HRESULT WriteFieldSeparator(IStream *stream);
  HRESULT WriteBytes(IStream *stream, std::string_view bytes);
  // Cuts the stream at its current position.
  HRESULT Truncate(IStream *stream);

  // Whether the text could be written; its characters that the encoding lacks are added to
  // Missing() (each once).
  bool Holds(std::u16string_view text);
  bool HoldsSeparators(bool field, bool record) {
    const bool fieldHeld = !field || Holds(fieldText);
    return (!record || Holds(recordText)) && fieldHeld;
  }
  const std::u16string &Missing() const { return missing; }

 private:
  HRESULT Separator(IStream *stream, const std::u16string &text);

  int kind;
  std::u16string fieldText, recordText;
  std::string buffer;
  std::u16string missing;
};

// Byte offsets of text positions in the bytes read (the import-filter base's).
using ::ByteOffsetsOf;

}  // namespace plaintext
