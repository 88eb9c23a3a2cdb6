// Password values of connection texts: one reading of the parts for removing and masking.
#include "objects/connsecrets.h"

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the value that starts at `at` ends: at the ';' that closes its part, or the end.
size_t ValueEnd(std::u16string_view text, size_t at) {
  size_t i = at;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == u'{' || text[i] == u'"' || text[i] == u'\'')) {
    const char16_t close = text[i] == u'{' ? u'}' : text[i];
    for (++i; i < text.size(); ++i) {
      if (text[i] != close) continue;
      if (i + 1 < text.size() && text[i + 1] == close) {
        ++i;  // doubled: part of the value
        continue;
      }
      break;
    }
    if (i >= text.size()) return text.size();
  }
  const size_t end = text.find(u';', i);
  return end == std::u16string_view::npos ? text.size() : end;
}

// Calls f(value start, value end) for each password value; a part without '=' has no key.
template <class F>
void EachPassword(std::u16string_view text, F f) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t semicolon = text.find(u';', at);
    const size_t equals = text.find(u'=', at);
    if (equals == std::u16string_view::npos || (semicolon != std::u16string_view::npos && semicolon < equals)) {
      if (semicolon == std::u16string_view::npos) return;
      at = semicolon + 1;
      continue;
    }
    const size_t end = ValueEnd(text, equals + 1);
    if (IsPasswordKey(text.substr(at, equals - at))) f(equals + 1, end);
    at = end + 1;
  }
}

}  // namespace

bool IsPasswordKey(std::u16string_view key) {
  while (!key.empty() && IsBlank(key.front())) key.remove_prefix(1);
  while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
  std::u16string lowered;
  for (char16_t c : key) lowered += LowerAscii(c);
  return lowered == u"pwd" || lowered.find(u"password") != std::u16string::npos;
}

std::u16string ConnectionWithoutPasswords(std::u16string_view text) {
  std::u16string out;
  size_t kept = 0;
  EachPassword(text, [&](size_t start, size_t end) {
    out.append(text.substr(kept, start - kept));
    kept = end;
  });
  out.append(text.substr(kept));
  return out;
}

std::u16string MaskConnectionPasswords(std::u16string_view text) {
  std::u16string out(text);
  EachPassword(text, [&](size_t start, size_t end) {
    for (size_t i = start; i < end; ++i) out[i] = u'*';
  });
  return out;
}
