// The connection text of an Access database source: writing and reading the quoted parts.
#include "connect.h"

namespace {

void AppendQuoted(std::u16string &out, const std::u16string &part) {
  out += u'"';
  for (char16_t c : part) {
    switch (c) {
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default: out += c;
    }
  }
  out += u'"';
}

// One quoted text from `at`: an opening quote is skipped; the text ends at the next quote that
// is not escaped (the position moves past it) or at the end. A backslash with a character
// other than the known escapes drops both.
std::u16string ReadQuoted(std::u16string_view text, size_t &at) {
  std::u16string part;
  if (at < text.size() && text[at] == u'"') ++at;
  while (at < text.size()) {
    char16_t c = text[at++];
    if (c == u'"') return part;
    if (c != u'\\') {
      part += c;
      continue;
    }
    if (at >= text.size()) break;
    switch (text[at++]) {
      case u'"': part += u'"'; break;
      case u'\\': part += u'\\'; break;
      case u'n': part += u'\n'; break;
      case u'r': part += u'\r'; break;
      case u't': part += u'\t'; break;
      default: break;
    }
  }
  return part;
}

}  // namespace

std::u16string BuildConnectionText(const CConnectionParts &parts) {
  std::u16string out;
  out.reserve(parts.database.size() + parts.sql.size() + 5);
  AppendQuoted(out, parts.database);
  out += u',';
  AppendQuoted(out, parts.sql);
  return out;
}

bool ParseConnectionText(std::u16string_view text, CConnectionParts *parts) {
  size_t at = 0;
  CConnectionParts read;
  read.database = ReadQuoted(text, at);
  std::u16string *following[] = {&read.sql, &read.user, &read.password};
  bool sql = false;
  for (std::u16string *part : following) {
    if (at >= text.size() || text[at] != u',') break;
    ++at;
    *part = ReadQuoted(text, at);
    sql = true;
  }
  *parts = std::move(read);
  return sql;
}
