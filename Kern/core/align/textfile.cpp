// CTextFile: a file's start as UTF-16 text.
#include "align/textfile.h"

#include <algorithm>
#include <climits>
#include <win32/file.h>
#include <win32/nls.h>
#include "objects/strings.h"

// Loads the start of a file block by block and turns the bytes into UTF-16 text, remembering which
// mark and encoding it found. Load clears the results of an earlier call before anything can fail,
// keeps the raw bytes and passes them to Decode, which also works alone on bytes from elsewhere.
// Decode tries the UTF-16 mark, the UTF-8 mark and then a probe for UTF-8 sequences, with the ANSI
// code page as the last resort.
int CTextFile::Load(const WCHAR *filePath, long long limit) {
  path = filePath ? filePath : u"";
  bytes.clear();
  text.clear();
  mark = kNoMark;
  encoding = kAnsi;
  if (!filePath || !*filePath) return 0;
  HANDLE file = CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Blocks until the limit or the end: the same for files whose size is known and for
  // those (pipes, special files) whose size is not.
  unsigned long long wanted = limit < 0 ? ULLONG_MAX : static_cast<unsigned long long>(limit);
  bool ok = true;
  while (bytes.size() < wanted) {
    // With a limit of 5000 the first round asks for 4096 bytes and the second for the remaining
    // 904.
    DWORD room = static_cast<DWORD>(std::min<unsigned long long>(kBlock, wanted - bytes.size()));
    size_t at = bytes.size();
    bytes.resize(at + room);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + at, room, &read, nullptr)) {
      bytes.resize(at);
      ok = false;
      break;
    }
    // A read may deliver less than was asked for, so the unfilled tail is cut off before the next
    // round appends.
    bytes.resize(at + read);
    if (read == 0) break;
  }
  CloseHandle(file);
  if (!ok) {
    bytes.clear();
    return 0;
  }
  Decode(bytes.data(), bytes.size());
  return 1;
}

void CTextFile::Decode(const BYTE *data, size_t count) {
  text.clear();
  mark = kNoMark;
  encoding = kAnsi;
  if (!data || !count) return;
  if (IsUtf16LeBom(data, count)) {
    mark = kUtf16Mark;
    encoding = kUtf16;
    // An odd last byte is no character.
    size_t characters = (count - 2) / 2;
    // Seven bytes, for example, leave five after the mark and so give two characters.
    text.resize(characters);
    for (size_t i = 0; i < characters; ++i)
      text[i] = static_cast<WCHAR>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    return;
  }
  if (IsUtf8Bom(data, count)) {
    mark = kUtf8Mark;
    encoding = kUtf8;
    FromUtf8(data + 3, count - 3);
    return;
  }
  int probe = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  if (CountUtf8Sequences(data, probe) != 0) {
    encoding = kUtf8;
    FromUtf8(data, count);
  } else {
    encoding = kAnsi;
    FromAnsi(data, count);
  }
}

void CTextFile::FromUtf8(const BYTE *data, size_t count) { FromMultiByte(CP_UTF8, data, count); }

void CTextFile::FromAnsi(const BYTE *data, size_t count) { FromMultiByte(CP_ACP, data, count); }

void CTextFile::FromMultiByte(UINT codePage, const BYTE *data, size_t count) {
  text.clear();
  // The conversion takes its length as an int, so a larger input gives an empty text.
  if (!count || count > INT_MAX) return;
  const char *source = reinterpret_cast<const char *>(data);
  int n = static_cast<int>(count);
  int needed = MultiByteToWideChar(codePage, 0, source, n, nullptr, 0);
  if (needed <= 0) return;
  text.resize(static_cast<size_t>(needed));
  int written = MultiByteToWideChar(codePage, 0, source, n, text.data(), needed);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
}
