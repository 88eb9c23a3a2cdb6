// CTextFile: the text at the start of a file, read as UTF-16 whatever its encoding (a
// UTF-16 or UTF-8 byte-order mark, unmarked UTF-8, else the ANSI code page), for the
// language guess of a chosen document.
#pragma once
#include <string>
#include <vector>
#include <win32/types.h>

class CTextFile {
 public:
  enum Encoding : int { kAnsi = 0, kUtf8 = 1, kUtf16 = 2 };
  enum Mark : int { kNoMark = 0, kUtf8Mark = 1, kUtf16Mark = 2 };

  // Reads the file (the first `limit` bytes, all of it for -1). 1 when it could be opened
  // and read, also when it is empty; 0 otherwise (the text is then empty).
  int Load(const WCHAR *path, long long limit);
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
  void FromUtf8(const BYTE *data, size_t count);
  void FromAnsi(const BYTE *data, size_t count);
  void FromMultiByte(UINT codePage, const BYTE *data, size_t count);

  std::u16string path;
  std::vector<BYTE> bytes;
  std::u16string text;
  int mark = kNoMark;
  int encoding = kAnsi;
};
