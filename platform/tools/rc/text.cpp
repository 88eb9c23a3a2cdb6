// Files, code pages and string literals of .rc sources.
#include "text.h"

#include <fstream>
#include <iterator>

namespace qv::rc {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the same code point.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Converts source text between UTF-8, UTF-16 and Windows-1252 and decodes string literals. The
// helpers handle one code point at a time: DecodeUtf8 and NextUtf8 read it, PutUtf8 and PutUtf16
// append it, and the public functions loop over them. DecodeLiteral uses the same helpers to fill
// a StrLit, which holds either bytes in a code page or UTF-16 units, and StrLit's own methods
// convert and join such values.
char16_t From1252(uint8_t b) { return b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : b; }

// Reverses From1252 by searching its table, so U+20AC gives 0x80. Characters the code page lacks
// become '?'.
int To1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == c) return 0x80 + i;
  }
  return '?';
}

void PutUtf8(std::string *out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // The lead byte carries the high bits and each following byte six more: U+00E9 becomes C3 A9.
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point of UTF-8 text; false (nothing consumed) for ill-formed input.
bool DecodeUtf8(std::string_view s, size_t *i, char32_t *out) {
  auto b = static_cast<uint8_t>(s[*i]);
  if (b < 0x80) {
    *out = b;
    ++*i;
    return true;
  }
  // The top bits of the lead byte give the number of bytes to follow: 110 means one, 1110 two,
  // 11110 three. A continuation byte in this place, or F8 and above, gives -1.
  int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  // *i + extra is the index of the last byte needed, so a sequence cut off by the end of the text
  // is refused before it is read.
  if (extra < 0 || *i + extra >= s.size()) return false;
  // The mask keeps the payload of the lead byte. For E2 82 AC it leaves 2, and the loop makes that
  // 0x82 and then 0x20AC.
  char32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto n = static_cast<uint8_t>(s[*i + k]);
    if ((n & 0xC0) != 0x80) return false;
    c = (c << 6) | (n & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Refuses values written with more bytes than needed (C0 80 for zero), surrogates, and anything
  // above U+10FFFF. *i is still unchanged here.
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *i += extra + 1;
  *out = c;
  return true;
}

// Next code point; U+FFFD (one byte consumed) for ill-formed input.
char32_t NextUtf8(std::string_view s, size_t *i) {
  char32_t c;
  if (DecodeUtf8(s, i, &c)) return c;
  // Skipping just one byte keeps a good character after a broken one: E2 41 gives U+FFFD and then
  // "A". It also guarantees that the callers' loops advance.
  ++*i;
  return 0xFFFD;
}

void PutUtf16(std::u16string *out, char32_t c) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // The remaining 20 bits are split into two halves: U+1F600 leaves 0xF600, giving D83D and
    // DE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Replaces whatever the vector held; when the file cannot be opened the vector is left alone.
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string DecodeSource(const std::vector<uint8_t> &bytes, bool *unicode) {
  *unicode = false;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    *unicode = true;
    return std::string(bytes.begin() + 3, bytes.end());
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    *unicode = true;
    std::u16string units;
    // Starts after the mark and takes the low byte first, so 41 00 is "A". The i + 1 bound keeps
    // the read inside the data when the byte count is odd.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) units.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return Utf16ToUtf8(units);
  }
  return std::string(bytes.begin(), bytes.end());
}

bool ValidUtf8(std::string_view text) {
  char32_t c;
  for (size_t i = 0; i < text.size();) {
    // DecodeUtf8 moves i on success, so the loop ends; empty text is valid.
    if (!DecodeUtf8(text, &i, &c)) return false;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) PutUtf8(&out, From1252(static_cast<uint8_t>(b)));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) PutUtf16(&out, NextUtf8(text, &i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. ++i moves to
      // the low half and the loop then steps past it.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no UTF-8 form.
      c = 0xFFFD;
    }
    PutUtf8(&out, c);
  }
  return out;
}

std::u16string StrLit::Text() const {
  if (wide) return units;
  if (codePage == kUtf8) return Utf8ToUtf16(bytes);
  std::u16string out;
  // Any code page other than UTF-8 is read as Windows-1252.
  for (char b : bytes) out.push_back(From1252(static_cast<uint8_t>(b)));
  return out;
}

void StrLit::Append(const StrLit &next) {
  if (wide || next.wide) {
    // Mixing narrow and wide makes the result wide. Text() has to run before wide is set and bytes
    // is cleared, or the narrow part would be lost.
    units = Text() + next.Text();
    wide = true;
    bytes.clear();
  } else {
    bytes += next.bytes;
  }
}

StrLit DecodeLiteral(std::string_view body, bool wide, int codePage) {
  StrLit lit;
  lit.wide = wide;
  lit.codePage = codePage;
  // putChar converts a source character to the literal's encoding, whereas putUnit below stores an
  // escape's number as one unit without conversion.
  auto putChar = [&](char32_t c) {
    if (wide) {
      PutUtf16(&lit.units, c);
    } else if (codePage == kUtf8) {
      PutUtf8(&lit.bytes, c);
    } else {
      lit.bytes.push_back(static_cast<char>(To1252(c)));
    }
  };
  auto putUnit = [&](uint32_t v) {  // a value written by an escape
    if (wide) {
      lit.units.push_back(static_cast<char16_t>(v));
    } else {
      lit.bytes.push_back(static_cast<char>(v));
    }
  };
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    // A doubled quote stands for one quote character.
    if (c == '"' && i + 1 < body.size() && body[i + 1] == '"') {
      putUnit('"');
      i += 2;
      continue;
    }
    // A backslash that ends the body has nothing to escape and is kept as a character.
    if (c != '\\' || i + 1 >= body.size()) {
      putChar(NextUtf8(body, &i));
      continue;
    }
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'n': putUnit('\n'); break;
      case 't': putUnit('\t'); break;
      case 'r': putUnit('\r'); break;
      case 'a': putUnit(0x08); break;  // rc's right-alignment mark in menu texts
      case '\\': putUnit('\\'); break;
      case '"': putUnit('"'); break;
      case 'x':
      case 'X': {
        uint32_t v = 0;
        // The digit limit makes the value fit one unit. Narrow "\x414" is therefore 0x41 followed
        // by "4", while the wide form is the single unit 0x414.
        size_t digits = 0, most = wide ? 4 : 2;
        while (digits < most && i < body.size() && HexDigit(body[i]) >= 0) v = v * 16 + HexDigit(body[i++]), ++digits;
        // Without a hex digit it is no escape, so the backslash and the letter are kept.
        if (digits == 0) {
          putUnit('\\');
          putUnit(static_cast<uint8_t>(e));
        } else {
          putUnit(v);
        }
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          uint32_t v = e - '0';
          // Takes up to two more digits after the first: "\101" is 65.
          for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k) v = v * 8 + (body[i++] - '0');
          putUnit(v);
        } else {
          // Unknown escapes stay as written, as rc keeps them.
          putUnit('\\');
          // e may be just the first byte of a longer UTF-8 character, so step back and read it
          // whole.
          i -= 1;
          putChar(NextUtf8(body, &i));
        }
    }
  }
  return lit;
}

}  // namespace qv::rc
