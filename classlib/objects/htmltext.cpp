// The HTML text encoder and the look-up of named references.
#include "htmltext.h"

#include <cstdio>

namespace {

bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// For each low byte of a character: the first table entry with it and how many there are.
struct ENTITY_INDEX {
  unsigned short first[256];
  unsigned char count[256];
  ENTITY_INDEX() : first{}, count{} {
    // The table is ordered by code point, so entries of one low byte are not adjacent:
    // a second, byte-ordered list is kept and the index points into it.
    UINT k = 0;
    for (UINT b = 0; b < 256; ++b) {
      first[b] = static_cast<unsigned short>(k);
      for (UINT i = 0; i < kHtmlEntityCount; ++i)
        if ((kHtmlEntities[i].code & 0xFF) == b) byByte[k++] = static_cast<unsigned short>(i);
      count[b] = static_cast<unsigned char>(k - first[b]);
    }
  }
  unsigned short byByte[kHtmlEntityCount]{};
};

const ENTITY_INDEX &EntityIndex() {
  static const ENTITY_INDEX index;
  return index;
}

}  // namespace

const char *HtmlEntityName(WCHAR c) {
  const ENTITY_INDEX &index = EntityIndex();
  const UINT b = c & 0xFF;
  for (UINT k = index.first[b], end = k + index.count[b]; k < end; ++k) {
    const HTML_ENTITY &e = kHtmlEntities[index.byByte[k]];
    if (e.code == c) return e.name;
  }
  return nullptr;
}

int AppendCharReference(const WCHAR *text, int i, int count, std::string &out) {
  unsigned value = text[i];
  int used = 1;
  if (IsHigh(text[i]) && i + 1 < count && IsLow(text[i + 1])) {
    value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    used = 2;
  } else if (IsHigh(text[i]) || IsLow(text[i])) {
    value = 0xFFFD;
  }
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "&#%u;", value);
  out.append(buffer, static_cast<size_t>(n));
  return used;
}

void AppendEscapedHtml(const WCHAR *text, int count, std::string &out) {
  for (int i = 0; i < count;) {
    const WCHAR c = text[i];
    if (c == u'&')
      out += "&amp;";
    else if (c == u'<')
      out += "&lt;";
    else if (c == u'>')
      out += "&gt;";
    else if (c >= 128) {
      i += AppendCharReference(text, i, count, out);
      continue;
    } else
      out += static_cast<char>(c);
    ++i;
  }
}

void AppendMarkupBytes(const WCHAR *text, int count, std::string &out) {
  for (int i = 0; i < count; ++i) out += static_cast<char>(text[i] & 0xFF);
}

