// The HTML text encoder: '&', '<' and '>' as named references, every character from 128
// up as a decimal reference of its code point, everything else one byte; and the table of
// named character references.
#pragma once
#include <string>
#include <win32/types.h>

// One named character reference: the character and the name written between '&' and ';'.
struct HTML_ENTITY {
  WCHAR code;
  const char *name;
};
constexpr UINT kHtmlEntityCount = 254;
extern const HTML_ENTITY kHtmlEntities[kHtmlEntityCount];
// The name of a character's reference; null when the table has none.
const char *HtmlEntityName(WCHAR c);

// Appends "&#N;" for the character starting at text[i] and answers the units it took: a
// surrogate pair is one reference of its code point, a lone surrogate U+FFFD.
int AppendCharReference(const WCHAR *text, int i, int count, std::string &out);
// '&', '<' and '>' as named references, every character from 128 up as a decimal
// reference, everything else one byte.
void AppendEscapedHtml(const WCHAR *text, int count, std::string &out);
// Markup as bytes: each UTF-16 unit as its low 8 bits.
void AppendMarkupBytes(const WCHAR *text, int count, std::string &out);
