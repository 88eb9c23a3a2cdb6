// UTF-16 text and the UTF-8 pango lays out: conversion and the maps between positions.
#include <algorithm>

#include <glib.h>

#include "dwrite/internal.h"
#include "kernel/utf8.h"

namespace qv::dwrite {
namespace {

// The code point at the start of `text` (a lone surrogate as itself).
uint32_t NextCodePoint(const char16_t *text, UINT32 left) {
  uint32_t c = text[0];
  if (c >= 0xD800 && c < 0xDC00 && left > 1 && text[1] >= 0xDC00 && text[1] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00u);
  return c;
}

// Whether a character joins the cluster before it: a combining mark or a zero-width (non-)joiner.
bool ExtendsCluster(uint32_t c) { return c == 0x200D || c == 0x200C || g_unichar_ismark(gunichar(c)); }

}  // namespace

void TextMap::Build(const char16_t *text, UINT32 length, const std::vector<Span> &objects) {
  utf8.clear();
  byte_of.assign(size_t(length) + 1, 0);
  pos_of.clear();
  char_start.clear();
  utf8.reserve(length);
  pos_of.reserve(size_t(length) + 1);
  size_t next_object = 0;
  UINT32 i = 0;
  while (i < length) {
    UINT32 start = i;
    uint32_t c;
    if (next_object < objects.size() && objects[next_object].start == i) {
      c = 0xFFFC;
      i = std::min(objects[next_object].end, length);
      ++next_object;
    } else {
      c = text[i++];
      if (c >= 0xD800 && c < 0xE000) {
        if (c < 0xDC00 && i < length && text[i] >= 0xDC00 && text[i] < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00u);
          ++i;
        } else {
          c = 0xFFFD;
        }
      }
      if (c == 0) c = ' ';
      // A space that carries combining marks or a joiner (one cluster with it) is laid out as a
      // no-break space: pango's line breaking fails an assertion (and aborts) on such a cluster
      // that does not fit the width (at a paragraph's start, or after a character no font has
      // and before a letter of a joining script). Both draw alike.
      if (c == ' ' && i < length && ExtendsCluster(NextCodePoint(text + i, length - i))) c = 0xA0;
    }
    int byte = int(utf8.size());
    char_start.push_back(byte);
    for (UINT32 p = start; p < i; ++p) byte_of[p] = byte;
    qv::utf8::Append(utf8, c);
    pos_of.resize(utf8.size(), start);
  }
  byte_of[length] = int(utf8.size());
  char_start.push_back(int(utf8.size()));
  pos_of.push_back(length);
}

int TextMap::CharAt(int byte) const {
  auto it = std::upper_bound(char_start.begin(), char_start.end(), byte);
  return it == char_start.begin() ? 0 : int(it - char_start.begin()) - 1;
}

}  // namespace qv::dwrite
