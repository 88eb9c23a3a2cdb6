// Conversion of an XML file image to UTF-16 by its byte-order mark and declared encoding.
#include <cstring>
#include <strings.h>

#include "xml.h"

namespace srx {
namespace {

// Turns the raw bytes of an XML file into UTF-16 text. A UTF-16 byte-order mark settles the matter
// at once; otherwise the declared name may pick a fixed single-byte mapping, and whatever is left
// is read as UTF-8. Bytes that form no valid UTF-8 sequence go one at a time through the same
// table as declared Windows-1252 text, so a mislabelled file still yields text and the conversion
// reports no error.
const WCHAR kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

WCHAR Cp1252(BYTE b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// The encoding named in a leading XML declaration, lower-cased; empty when none.
std::string DeclaredEncoding(const BYTE *data, size_t size) {
  // Just the first 1024 bytes are searched, so a declaration whose "?>" lies beyond them counts as
  // none.
  size_t limit = std::min<size_t>(size, 1024);
  std::string head(reinterpret_cast<const char *>(data), limit);
  size_t start = head.find("<?xml");
  size_t close = head.find("?>");
  if (start == std::string::npos || close == std::string::npos || close < start) return {};
  head = head.substr(start, close - start);
  size_t key = head.find("encoding");
  if (key == std::string::npos) return {};
  size_t open = head.find_first_of("\"'", key);
  if (open == std::string::npos) return {};
  size_t end = head.find(head[open], open + 1);
  if (end == std::string::npos) return {};
  std::string name = head.substr(open + 1, end - open - 1);
  for (char &c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return name;
}

// One UTF-8 sequence at data[i]; 0 when the bytes there are not one.
size_t Utf8Sequence(const BYTE *data, size_t size, size_t i, uint32_t *value) {
  BYTE lead = data[i];
  // Leads 0x80 to 0xC1 get length 0; 0xF5 and above pass the three-byte test here and are cleared
  // by the next line.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (lead >= 0xF5) length = 0;
  if (!length || size - i < length) return 0;
  uint32_t v = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((data[i + k] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (data[i + k] & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms are refused too: 0xE0 0x80 0x80 has the right shape but gives 0, below the
  // 0x800 that a three-byte sequence must reach.
  if (v < kLeast[length] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *value = v;
  return length;
}

void AppendUtf8(const BYTE *data, size_t size, std::u16string &out) {
  size_t i = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (i < size) {
    uint32_t v = 0;
    size_t length = data[i] < 0x80 ? 0 : Utf8Sequence(data, size, i, &v);
    if (!length) {
      // After a failed sequence just one byte is consumed, so decoding resumes at the very next
      // one: 0xE9 followed by "a" gives U+00E9, then "a".
      out.push_back(Cp1252(data[i++]));
      continue;
    }
    i += length;
    if (v < 0x10000) {
      out.push_back(static_cast<WCHAR>(v));
    } else {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      v -= 0x10000;
      out.push_back(static_cast<WCHAR>(0xD800 + (v >> 10)));
      out.push_back(static_cast<WCHAR>(0xDC00 + (v & 0x3FF)));
    }
  }
}

}  // namespace

std::u16string XmlBytesToText(const BYTE *data, size_t size) {
  std::u16string out;
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    bool little = data[0] == 0xFF;
    out.reserve(size / 2);
    // An odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < size; i += 2)
      out.push_back(static_cast<WCHAR>(little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]));
    return out;
  }
  out.reserve(size);
  std::string declared = DeclaredEncoding(data, size);
  if (declared == "iso-8859-1" || declared == "latin1") {
    for (size_t i = 0; i < size; ++i) out.push_back(data[i]);
  } else if (declared == "windows-1252" || declared == "cp1252") {
    for (size_t i = 0; i < size; ++i) out.push_back(Cp1252(data[i]));
  } else {
    AppendUtf8(data, size, out);
  }
  return out;
}

}  // namespace srx
