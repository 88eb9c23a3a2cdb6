// The document parser's edits (replacements and bookmarks written into the same bytes), the
// conversion of text into RTF, and the searches for group ends and whole control words.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include "rtfclass.h"
#include "rtfparser.h"
#include "scanner.h"

namespace rtfkit {

// Pads a stream read into memory, gathers edits against document bytes and writes those bytes out
// with the edits worked in. AddReplacement finds byte ranges by scanning for character positions,
// InsertBookmark takes byte offsets as given, and both append to the edits list without touching
// the data. WriteWithEdits then sorts the edits and copies the stretches between them, so edit
// offsets count in the unedited document. TextToRtf gives escaped text closed by a NUL, the form
// AddReplacement takes, while FindGroupEnd and FindKeyword search raw bytes on their own.
HRESULT WriteAll(IStream *stream, const void *bytes, size_t count) {
  const BYTE *p = static_cast<const BYTE *>(bytes);
  while (count) {
    ULONG step = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
    ULONG written = 0;
    HRESULT hr = stream->Write(p, step, &written);
    if (FAILED(hr)) return hr;
    if (written == 0 || written > step) return STG_E_WRITEFAULT;
    p += written;
    count -= written;
  }
  return S_OK;
}

// The size comes from seeking to the end; where that fails, the stream is read in steps until a
// read gives nothing. Either way 16 zero bytes follow the data, not counted in length, so that
// looking slightly past the end stays inside the buffer.
bool ReadWholeStream(IStream *stream, std::unique_ptr<BYTE[]> &data, UINT &length) {
  data.reset();
  length = 0;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{};
  if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &size))) {
    if (size.QuadPart >= kMaxDocumentLength) return false;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
    UINT total = static_cast<UINT>(size.QuadPart);
    data.reset(new (std::nothrow) BYTE[static_cast<size_t>(total) + 16]);
    if (!data) return false;
    UINT got = 0;
    while (got < total) {
      ULONG read = 0;
      HRESULT hr = stream->Read(data.get() + got, total - got, &read);
      if (FAILED(hr)) return false;
      // A stream that ends before its stated size is no failure: length becomes the number of
      // bytes that came.
      if (read == 0) break;
      got += read > total - got ? total - got : read;
    }
    std::memset(data.get() + got, 0, 16);
    length = got;
    return true;
  }
  // A stream without a size: read to its end in 4096-byte steps.
  std::vector<BYTE> bytes;
  for (;;) {
    size_t old = bytes.size();
    if (old + 4096 >= kMaxDocumentLength) return false;
    bytes.resize(old + 4096);
    ULONG read = 0;
    HRESULT hr = stream->Read(bytes.data() + old, 4096, &read);
    if (FAILED(hr)) return false;
    bytes.resize(old + (read > 4096 ? 4096 : read));
    if (read == 0) break;
  }
  data.reset(new (std::nothrow) BYTE[bytes.size() + 16]);
  if (!data) return false;
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  std::memset(data.get() + bytes.size(), 0, 16);
  length = static_cast<UINT>(bytes.size());
  return true;
}

namespace {

// The bytes of the spans one after the other, as a side is read, with the way back from an
// offset in them to a document offset.
struct CONCAT {
  std::vector<BYTE> bytes;
  std::vector<UINT> starts;  // offset in bytes of each span
};

void Concatenate(const BYTE *data, UINT length, const RTF_TEXTMAP &map, CONCAT &out) {
  for (UINT k = 0; k < map.count; ++k) {
    UINT start = map.spans[k].start, n = map.spans[k].length;
    if (start > length) start = length;
    // Comparing with what is left after start avoids the sum start + n, which could overflow a
    // UINT.
    if (n > length - start) n = length - start;
    // A span cut down to nothing still gets its entry, because MapBack looks up starts by the
    // span's index.
    out.starts.push_back(static_cast<UINT>(out.bytes.size()));
    out.bytes.insert(out.bytes.end(), data + start, data + start + n);
  }
}

// An offset of the concatenation in the document: at a border between spans a start belongs
// to the later span and an end to the earlier one.
UINT MapBack(const RTF_TEXTMAP &map, const CONCAT &c, UINT offset, bool isEnd) {
  if (!map.count) return 0;
  for (UINT k = 0; k < map.count; ++k) {
    UINT from = c.starts[k];
    UINT to = k + 1 < map.count ? c.starts[k + 1] : static_cast<UINT>(c.bytes.size());
    // With spans of 5 bytes at 10 and at 30, starts holds 0 and 5. Offset 5 as a start is in the
    // second span and gives 30; as an end it belongs to the first and gives 15.
    bool inside = isEnd ? (offset > from && offset <= to) : (offset >= from && offset < to);
    if (inside) return map.spans[k].start + (offset - from);
  }
  // Reached when no span holds the offset, as for a start at the very end of the bytes: that one
  // goes to the end of the last span.
  return isEnd || offset ? map.spans[map.count - 1].start + map.spans[map.count - 1].length : map.spans[0].start;
}

// Counts characters as the side was read: its code page and code-page source.
class CSideScanner {
 public:
  CSideScanner(const RTF_TEXTMAP &map) : map(map) {
    scanner.SetShowHidden(true);
    scanner.SetCodePageSource(map.codePages);
  }
  UINT Offset(const BYTE *p, UINT n, UINT index) {
    CEmitGetPos e(CEmitGetPos::kPosition, index);
    scanner.Scan(p, n, e, map.codePage, 0);
    return e.Result();
  }
  UINT Length(const BYTE *p, UINT n, UINT count) {
    CEmitGetPos e(CEmitGetPos::kLength, count);
    scanner.Scan(p, n, e, map.codePage, 0);
    return e.Result();
  }

 private:
  const RTF_TEXTMAP &map;
  CRTFScanner scanner;
};

}  // namespace

// With a usable map the characters count through the joined spans and baseOffset is ignored;
// without one they count from baseOffset. A toChar not above fromChar asks for a count of 0, so
// that the text is inserted instead of replacing something.
void CRTFParser::AddReplacement(const char *rtfText, UINT baseOffset, int fromChar, int toChar,
                                const RTF_TEXTMAP *map) {
  if (!data || toChar == -1 || !rtfText) return;
  if (fromChar < 0) fromChar = 0;
  UINT start = 0, replaced = 0;
  if (map && map->spans && map->count) {
    CONCAT c;
    Concatenate(data.get(), length, *map, c);
    CSideScanner side(*map);
    UINT n = static_cast<UINT>(c.bytes.size());
    UINT s = side.Offset(c.bytes.data(), n, static_cast<UINT>(fromChar));
    if (s > n) s = n;
    UINT count = toChar > fromChar ? static_cast<UINT>(toChar - fromChar) : 0;
    UINT e = s + side.Length(c.bytes.data() + s, n - s, count);
    start = MapBack(*map, c, s, false);
    UINT end = e > s ? MapBack(*map, c, e, true) : start;
    // The range is measured in the document, so it also takes in the bytes between two spans. With
    // spans of 5 bytes at 10 and 30, joined offsets 3 to 7 become 13 to 32, which is 19 bytes.
    replaced = end > start ? end - start : 0;
  } else {
    if (baseOffset > length) baseOffset = length;
    CRTFScanner scanner;
    scanner.SetShowHidden(true);
    UINT rest = length - baseOffset;
    start = baseOffset + scanner.CharToByteOffset(data.get() + baseOffset, rest, static_cast<UINT>(fromChar));
    if (start > length) start = length;
    // Both sides are compared as 64-bit signed numbers, so a negative toChar stays below fromChar
    // instead of turning into a huge unsigned one. With fromChar 4, toChar 9 and 6 bytes left,
    // upTo is 6 and the count 2.
    int64_t upTo = std::min<int64_t>(rest, toChar);
    UINT count = upTo > fromChar ? static_cast<UINT>(upTo - fromChar) : 0;
    replaced = scanner.CharCountToByteLength(data.get() + start, length - start, count);
  }
  UINT textLength = static_cast<UINT>(std::strlen(rtfText));
  edits.push_back({start, textLength, replaced, std::string(rtfText, textLength)});
}

void CRTFParser::InsertBookmark(const char *name, UINT startOffset, UINT endOffset) {
  if (!data || !name) return;
  std::string open = std::string("{\\*\\bkmkstart ") + name + "}";
  std::string close = std::string("{\\*\\bkmkend ") + name + "}";
  // The start mark must be added before the end mark: for an empty bookmark both have the same
  // position and no replaced bytes, and the stable sort in WriteWithEdits then keeps the order of
  // adding.
  edits.push_back({startOffset, static_cast<UINT>(open.size()), 0, open});
  edits.push_back({endOffset, static_cast<UINT>(close.size()), 0, close});
}

HRESULT CRTFParser::WriteWithEdits(IStream *stream) const {
  if (!data || !length || !stream) return E_FAIL;
  std::vector<const EDIT *> order;
  order.reserve(edits.size());
  for (const EDIT &e : edits) order.push_back(&e);
  // At one position insertions come before a replacement. The other way round, the replacement
  // would move written past the position and the insertion would be dropped.
  std::stable_sort(order.begin(), order.end(), [](const EDIT *a, const EDIT *b) {
    return a->position != b->position ? a->position < b->position : a->replaced < b->replaced;
  });
  UINT written = 0;
  for (const EDIT *e : order) {
    // After a replacement of 5 bytes at 10, written is 15: an edit at 12 is dropped, one at 15 is
    // still applied.
    if (e->position < written || e->position > length) continue;  // inside a range already replaced
    HRESULT hr = WriteAll(stream, data.get() + written, e->position - written);
    if (SUCCEEDED(hr)) hr = WriteAll(stream, e->text.data(), e->text.size());
    if (FAILED(hr)) return hr;
    // The replaced length is cut to the bytes left after the position, which keeps the final
    // length - written from wrapping round.
    UINT end = e->position + (e->replaced > length - e->position ? length - e->position : e->replaced);
    written = end;
  }
  return WriteAll(stream, data.get() + written, length - written);
}

void CRTFParser::TextToRtf(const WCHAR *units, UINT count, std::vector<char> &buffer) {
  buffer.clear();
  buffer.reserve(static_cast<size_t>(count) * 2 + 1);
  char escape[16];
  for (UINT i = 0; i < count; ++i) {
    WCHAR u = units[i];
    if (u == '\\' || u == '{' || u == '}') {
      buffer.push_back('\\');
      buffer.push_back(static_cast<char>(u));
    } else if (u < 0x80) {
      buffer.push_back(static_cast<char>(u));
    } else if (u <= 0xFF) {
      int n = std::snprintf(escape, sizeof(escape), "\\'%02x", static_cast<unsigned>(u));
      buffer.insert(buffer.end(), escape, escape + n);
    } else {
      int n = std::snprintf(escape, sizeof(escape), "\\u%i?", static_cast<int>(u));
      buffer.insert(buffer.end(), escape, escape + n);
    }
  }
  // The closing NUL lets the buffer serve as a C string, so its size is one more than the length
  // of the RTF text.
  buffer.push_back(0);
}

UINT CRTFParser::FindGroupEnd(const BYTE *data, UINT length, UINT offset) {
  // The search starts inside the group, after its opening brace. For {a{b}c} and offset 1 the
  // depth goes to 2, 1 and 0, and the result is 7, just past the last brace; a group that never
  // closes gives length.
  int depth = 1;
  for (UINT i = offset; i < length; ++i) {
    BYTE c = data[i];
    if (c != '{' && c != '}') continue;
    // A brace after an odd number of backslashes (counted from offset on) is text.
    UINT k = i;
    while (k > offset && data[k - 1] == '\\') --k;
    if ((i - k) % 2) continue;
    depth += c == '{' ? 1 : -1;
    if (depth == 0) return i + 1;
  }
  return length;
}

UINT CRTFParser::FindKeyword(RTF_KEYWORD_CACHE &cache, const BYTE *data, UINT length, const char *keyword,
                             UINT startOffset, UINT index) {
  if (!data || !keyword || !*keyword) return 0;
  // The list of hits is kept for the same buffer address, length and keyword. startOffset takes
  // part just when the list is built, so a caller that needs another start, or has changed the
  // bytes in place, must use a fresh cache.
  if (cache.data != data || cache.length != length || cache.keyword != keyword) {
    cache.data = data;
    cache.length = length;
    cache.keyword = keyword;
    cache.offsets.clear();
    UINT n = static_cast<UINT>(cache.keyword.size());
    const BYTE *k = reinterpret_cast<const BYTE *>(cache.keyword.data());
    for (UINT i = startOffset; i < length && length - i >= n;) {
      const void *hit = memmem(data + i, length - i, k, n);
      if (!hit) break;
      i = static_cast<UINT>(static_cast<const BYTE *>(hit) - data);
      BYTE after = i + n < length ? data[i + n] : 0;
      // A following letter or digit means a longer word or a parameter: a search for \par passes
      // over \pard and \par0. The scan then moves on by one byte, not by the whole keyword.
      if (!IsRtfLetter(after) && !(after >= '0' && after <= '9')) {
        cache.offsets.push_back(i);
        i += n;
      } else {
        ++i;
      }
    }
  }
  // An index past the last hit gives 0, the same value as a hit at offset 0.
  return index < cache.offsets.size() ? cache.offsets[index] : 0;
}

}  // namespace rtfkit
