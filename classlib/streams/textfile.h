// Whole text files read into one wide text, and texts cut into lines.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>
#include "objects/arr.h"

// Reads the whole file into bytes (share: the sharing mode it is opened with). 0 when
// it cannot be opened or read, else 1.
int ReadFileBytes(const WCHAR *path, DWORD share, tArr<BYTE> &bytes, size_t *size);
// Decodes bytes as ReadTextFile does.
void DecodeText(const BYTE *bytes, size_t n, String &text);

// Reads the file (shared for reading and writing) whole into text, closed by a zero:
// UTF-16 little or big endian or UTF-8 after their byte-order marks, otherwise UTF-8
// when the bytes are valid UTF-8 and the ANSI code page when not. The byte-order mark
// is not part of the text. 0 when the file cannot be opened or read, else 1.
int ReadTextFile(String &text, const WCHAR *path);

// The length of the separator that stands at text[at] (0 for none).
typedef UINT (*PFN_LINE_SEPARATOR)(const WCHAR *text, UINT at, UINT length, void *user);
// CR LF, CR or LF.
UINT LineBreakAt(const WCHAR *text, UINT at, UINT length, void *user);

// Cuts the text in place: the first character of each separator becomes a zero and the
// next line starts behind the separator. The start of every line, the last one (text
// behind the last separator, possibly empty) included, goes into lines; their number.
UINT SplitTextLines(WCHAR *text, UINT length, tArr<WCHAR *> &lines, PFN_LINE_SEPARATOR separator, void *user);
// The same over bytes.
typedef UINT (*PFN_BYTE_SEPARATOR)(const char *bytes, UINT at, UINT length, void *user);
UINT SplitBuffer(char *bytes, UINT length, tArr<char *> &parts, PFN_BYTE_SEPARATOR separator, void *user);

// UTF-8 to one byte per character: bytes below 0xC0 are copied; a well-formed two-byte
// sequence, or three-byte one with a lead below 0xF0, gives the low 8 bits of its last
// two bytes' bits (second << 6 | last & 0x3F); any other lead byte is copied alone. Reads
// no byte at or past count. The number of bytes written (at most count).
UINT NarrowUtf8(const unsigned char *source, UINT count, unsigned char *destination);

// CTextFile: a text file (or its start) as UTF-16 text whatever its encoding (a UTF-16 or
// UTF-8 byte-order mark, unmarked UTF-8, else the ANSI code page): the loader of the
// core's chosen documents, the editor and the import filters. UTF-8 is taken without a
// mark when the bytes hold at least one well-formed multi-byte sequence, and read as
// Utf8StepAt reads it (objects/strings.h): each ill-formed part becomes one U+FFFD.
class CTextFile {
 public:
  enum Encoding : int { kAnsi = 0, kUtf8 = 1, kUtf16 = 2 };
  enum Mark : int { kNoMark = 0, kUtf8Mark = 1, kUtf16Mark = 2 };

  // Reads the file (the first `limit` bytes, all of it for -1). 1 when it could be opened
  // and read, also when it is empty; 0 otherwise (the text is then empty).
  int Load(const WCHAR *path, long long limit);
  // Reads the stream from its current position (the first `limit` bytes, all of it for
  // -1): whole when it tells its size, else in blocks until it gives no more. 1 when
  // everything asked for was read, 0 on a read failure or a null stream (the text is
  // then empty). The path is left alone.
  int Read(IStream *stream, long long limit);
  // Reads the stream (from its start when it can seek, else from where it stands) with at
  // most maxBytes bytes, 0xFFFFFFFF for no limit, and decodes only the bytes it gave. 1 when
  // it was read, 0 on a read failure or a null stream (the text is then empty).
  int ReadStream(IStream *stream, UINT maxBytes);
  // The bytes as read (the file's start) decoded into the text.
  void Decode(const BYTE *bytes, size_t count);

  const std::u16string &Path() const { return path; }
  const std::vector<BYTE> &Bytes() const { return bytes; }
  // The text, zero-terminated; its length in characters.
  const WCHAR *Text() const { return text.c_str(); }
  ULONG Length() const { return static_cast<ULONG>(text.size()); }
  int GetMark() const { return mark; }
  int GetEncoding() const { return encoding; }

  static constexpr DWORD kBlock = 4096;

 private:
  void Reset();
  void FromUtf8(const BYTE *data, size_t count);
  void FromAnsi(const BYTE *data, size_t count);
  void FromMultiByte(UINT codePage, const BYTE *data, size_t count);

  std::u16string path;
  std::vector<BYTE> bytes;
  std::u16string text;
  int mark = kNoMark;
  int encoding = kAnsi;
};
