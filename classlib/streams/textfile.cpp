// Whole text files read into one wide text, and texts cut into lines.
#include "streams/textfile.h"

#include <algorithm>
#include <climits>
#include <win32/file.h>
#include <win32/nls.h>
#include "objects/strings.h"
#include "streams/streamfile.h"

namespace {
// Closes the handle on every path.
struct CFileHandle {
  HANDLE h;
  ~CFileHandle() {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that is the value that
    // must not be closed.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

// Tries the byte-order marks first, then strict UTF-8, then the ANSI code page. In each case the
// array gets one element more than the text has units, for the closing zero.
void DecodeText(const BYTE *bytes, size_t n, String &text) {
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // The two mark bytes are left out and an odd last byte is dropped: 7 bytes give (7 - 2) / 2 =
    // 2 units.
    size_t units = (n - 2) / 2;
    text.SetSize(static_cast<UINT>(units + 1));
    WCHAR *to = text.Items();
    for (size_t i = 0; i < units; ++i) to[i] = static_cast<WCHAR>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    to[units] = 0;
    return;
  }
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    size_t units = (n - 2) / 2;
    text.SetSize(static_cast<UINT>(units + 1));
    WCHAR *to = text.Items();
    // The same loop with the high byte first: 0x00 0x41 becomes 0x0041.
    for (size_t i = 0; i < units; ++i) to[i] = static_cast<WCHAR>((bytes[2 + 2 * i] << 8) | bytes[3 + 2 * i]);
    to[units] = 0;
    return;
  }
  size_t skip = IsUtf8Bom(bytes, n) ? 3 : 0;
  const char *from = reinterpret_cast<const char *>(bytes + skip);
  int length = static_cast<int>(n - skip);
  UINT codePage = CP_UTF8;
  // With this flag the sizing call fails on ill-formed UTF-8 instead of substituting characters,
  // and that failure is what selects the ANSI code page below.
  DWORD flags = MB_ERR_INVALID_CHARS;
  // MultiByteToWideChar treats a length of 0 as an error, so empty input skips the call and must
  // not be taken for invalid UTF-8.
  int units = length ? MultiByteToWideChar(codePage, flags, from, length, nullptr, 0) : 0;
  if (length && units <= 0) {
    codePage = CP_ACP;
    flags = 0;
    units = MultiByteToWideChar(codePage, flags, from, length, nullptr, 0);
    if (units < 0) units = 0;
  }
  text.SetSize(static_cast<UINT>(units + 1));
  if (units) MultiByteToWideChar(codePage, flags, from, length, text.Items(), units);
  text[static_cast<UINT>(units)] = 0;
}

int ReadFileBytes(const WCHAR *path, DWORD share, tArr<BYTE> &bytes, size_t *size) {
  *size = 0;
  if (!path || !*path) return 0;
  CFileHandle file{CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER length{};
  // The limit keeps n + 1 within a DWORD, and the length within the int that DecodeText hands to
  // MultiByteToWideChar.
  if (!GetFileSizeEx(file.h, &length) || length.QuadPart < 0 || length.QuadPart > 0x7FFFFFF0) return 0;
  DWORD n = static_cast<DWORD>(length.QuadPart);
  // One spare element, so that an empty file also gets a non-empty array. It is not counted in
  // *size.
  bytes.SetSize(n + 1);
  DWORD read = 0;
  // Fewer bytes than the size just asked for, as when the file shrinks in between, counts as
  // failure; *size is then still 0.
  if (n && (!ReadFile(file.h, bytes.Items(), n, &read, nullptr) || read != n)) return 0;
  *size = n;
  return 1;
}

int ReadTextFile(String &text, const WCHAR *path) {
  tArr<BYTE> bytes;
  size_t n = 0;
  if (!ReadFileBytes(path, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &n)) return 0;
  DecodeText(bytes.Items(), n, text);
  return 1;
}

UINT LineBreakAt(const WCHAR *text, UINT at, UINT length, void *) {
  // Looks ahead only within length, so a CR as the last character is a separator of 1. CR LF is
  // one break of 2, while LF CR counts as two breaks.
  if (text[at] == '\r') return at + 1 < length && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

namespace {
// The pointers stored in lines point into the caller's text, which must outlive them. "a\r\nb"
// with length 4 is cut at index 1, the next part starts at 3, and the result is "a" and "b", count
// 2.
template <class C, class F>
UINT SplitParts(C *text, UINT length, tArr<C *> &lines, F separator, void *user) {
  lines.RemoveAll();
  if (!text) return 0;
  UINT start = 0;
  // No step in the loop header: a separator moves i by its own length, any other character by 1.
  for (UINT i = 0; i < length;) {
    UINT n = separator(text, i, length, user);
    if (!n) {
      ++i;
      continue;
    }
    text[i] = 0;
    lines.Add(text + start);
    i += n;
    start = i;
  }
  // The last part is not closed here; it ends at whatever zero stands at or behind text[length],
  // so the caller provides one. Empty text still gives one empty part.
  lines.Add(text + start);
  return lines.Count();
}
}  // namespace

UINT SplitTextLines(WCHAR *text, UINT length, tArr<WCHAR *> &lines, PFN_LINE_SEPARATOR separator, void *user) {
  return SplitParts(text, length, lines, separator, user);
}

UINT SplitBuffer(char *bytes, UINT length, tArr<char *> &parts, PFN_BYTE_SEPARATOR separator, void *user) {
  return SplitParts(bytes, length, parts, separator, user);
}

UINT NarrowUtf8(const unsigned char *source, UINT count, unsigned char *destination) {
  // Checks the bound before the byte, so a sequence cut off by the end fails the test and its lead
  // is copied alone.
  auto continuation = [&](UINT at) { return at < count && (source[at] & 0xC0) == 0x80; };
  UINT out = 0;
  for (UINT i = 0; i < count;) {
    const unsigned char lead = source[i];
    if (lead >= 0xC0 && lead < 0xE0 && continuation(i + 1)) {
      // The cast keeps the low 8 bits: 0xC3 0xA9 gives 0x30C0 | 0x29 = 0x30E9, stored as 0xE9.
      destination[out++] = static_cast<unsigned char>((lead << 6) | (source[i + 1] & 0x3F));
      i += 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
      // The lead adds only bits above the low 8, so it is not used: 0xE2 0x82 0xAC gives 0x2080 |
      // 0x2C = 0x20AC, stored as 0xAC.
      destination[out++] = static_cast<unsigned char>((source[i + 1] << 6) | (source[i + 2] & 0x3F));
      i += 3;
    } else {
      destination[out++] = lead;
      ++i;
    }
  }
  return out;
}

// The path stays, because Load records it before calling this and Read has no path to put in its
// place.
void CTextFile::Reset() {
  bytes.clear();
  text.clear();
  mark = kNoMark;
  encoding = kAnsi;
}

int CTextFile::Load(const WCHAR *filePath, long long limit) {
  path = filePath ? filePath : u"";
  Reset();
  if (!filePath || !*filePath) return 0;
  iStreamFile *file = nullptr;
  try {
    file = new iStreamFile(nullptr, false);
  } catch (...) {
    return 0;
  }
  int result = 0;
  if (file->Open(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
    result = Read(static_cast<IStream *>(file), limit);
  // The stream is reference-counted, so it is released rather than deleted, whether or not the
  // file opened.
  file->Release();
  return result;
}

int CTextFile::Read(IStream *stream, long long limit) {
  Reset();
  if (!stream) return 0;
  // The -1 for "all" becomes the largest value, so the loop needs only one bound. A limit of 0
  // skips the loop and succeeds with empty text.
  unsigned long long wanted = limit < 0 ? ULLONG_MAX : static_cast<unsigned long long>(limit);
  // A stream that tells its size is read whole in one go (still up to the limit); blocks
  // follow until the stream gives no more, so a stream that grew or lied is read to its end.
  STATSTG stat{};
  if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK) {
    ULARGE_INTEGER here{};
    LARGE_INTEGER zero{};
    if (stream->Seek(zero, STREAM_SEEK_CUR, &here) == S_OK && stat.cbSize.QuadPart > here.QuadPart) {
      unsigned long long left = stat.cbSize.QuadPart - here.QuadPart;
      // Only reserves; the loop sizes its first read by the capacity. With 10000 bytes left, at
      // least 14096 are reserved, one read can take everything, and the next one returns 0 and
      // ends the loop.
      if (left < wanted && left < 0x7FFFFFF0ull) bytes.reserve(static_cast<size_t>(left) + kBlock);
    }
  }
  try {
    while (bytes.size() < wanted) {
      unsigned long long room = std::min<unsigned long long>(wanted - bytes.size(),
                                                             std::max<size_t>(kBlock, bytes.capacity() - bytes.size()));
      room = std::min<unsigned long long>(room, 0x7FFFFFF0ull);
      size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(room));
      ULONG read = 0;
      HRESULT hr = stream->Read(bytes.data() + at, static_cast<ULONG>(room), &read);
      // A count above what was asked for is treated as a failure; trimming to it would enlarge the
      // vector with bytes that were not read.
      if (FAILED(hr) || read > room) {
        Reset();
        return 0;
      }
      bytes.resize(at + read);
      // Only a read of 0 bytes ends the stream. A short read is followed by another.
      if (read == 0) break;
    }
  } catch (...) {
    Reset();
    return 0;
  }
  Decode(bytes.data(), bytes.size());
  return 1;
}

int CTextFile::ReadStream(IStream *stream, UINT maxBytes) {
  Reset();
  if (!stream) return 0;
  // A stream that can seek is read from its start; one that cannot, from where it stands.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // Reaching the end shows that the stream can seek. It then has to come back to the start, or
  // everything would be read from the end as empty.
  if (stream->Seek(zero, STREAM_SEEK_END, &end) == S_OK && stream->Seek(zero, STREAM_SEEK_SET, nullptr) != S_OK)
    return 0;
  return Read(stream, maxBytes == 0xFFFFFFFFu ? -1 : static_cast<long long>(maxBytes));
}

// Sets mark and encoding along with the text, and leaves the member bytes alone. Clearing first
// means that null or empty input leaves empty text, no mark and kAnsi.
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
  // Without a mark the sequence count decides, so plain ASCII, which holds no multi-byte sequence,
  // is reported as kAnsi.
  if (CountUtf8Sequences(data, probe) != 0) {
    encoding = kUtf8;
    FromUtf8(data, count);
  } else {
    encoding = kAnsi;
    FromAnsi(data, count);
  }
}

// The system's one reading of UTF-8 (Utf8StepAt): each ill-formed part is one U+FFFD, so
// that the text maps onto its bytes as the filters' writers count them.
void CTextFile::FromUtf8(const BYTE *data, size_t count) {
  text.clear();
  if (!count || count > INT_MAX) return;
  // One unit per byte is always enough: sequences of one to three bytes give one unit and four
  // bytes give two. The second resize trims to the units written.
  text.resize(count);
  text.resize(static_cast<size_t>(Utf8ToUtf16(data, static_cast<int>(count), text.data())));
}

void CTextFile::FromAnsi(const BYTE *data, size_t count) { FromMultiByte(CP_ACP, data, count); }

void CTextFile::FromMultiByte(UINT codePage, const BYTE *data, size_t count) {
  text.clear();
  if (!count || count > INT_MAX) return;
  const char *source = reinterpret_cast<const char *>(data);
  int n = static_cast<int>(count);
  // The first call only measures and the second converts. Without MB_ERR_INVALID_CHARS, bytes the
  // code page cannot map do not make it fail.
  int needed = MultiByteToWideChar(codePage, 0, source, n, nullptr, 0);
  if (needed <= 0) return;
  text.resize(static_cast<size_t>(needed));
  int written = MultiByteToWideChar(codePage, 0, source, n, text.data(), needed);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
}
