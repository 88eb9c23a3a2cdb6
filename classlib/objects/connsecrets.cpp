// Password values of connection texts: one reading of the parts for removing and masking.
#include "objects/connsecrets.h"

#include <optional>

#include "objects/connecttext.h"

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

struct Span {
  size_t start, end;
};

enum class QuotedForm { kSqlServer, kOther };

// The password field of the exchange modules' quoted forms (the text begins with a double
// quote): fields in double quotes, a backslash taking the next character into the field. The
// SQL Server form ends its fifth field, the password, with ';' (option fields follow); the
// MySQL form is five fields, the password last; the Access form four, its user and password
// last. Nothing for a text of another shape (the look-up module's, for one, whose fifth field
// is the user): it is left as it is.
std::optional<Span> QuotedPassword(std::u16string_view text, QuotedForm *form = nullptr) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size() || text[at] != u'"') return std::nullopt;
  Span fields[5]{};
  size_t count = 0;
  while (at < text.size()) {
    if (text[at] != u'"') {
      if (text[at] != u',' && !IsBlank(text[at])) return std::nullopt;  // no field list
      ++at;
      continue;
    }
    const size_t start = ++at;
    while (at < text.size() && text[at] != u'"') at += text[at] == u'\\' ? 2 : 1;
    if (at > text.size()) at = text.size();
    if (count < 5) fields[count] = Span{start, at};
    ++count;
    if (at < text.size()) ++at;  // past the closing quote
    if (count == 5 && at < text.size() && text[at] == u';') {
      if (form) *form = QuotedForm::kSqlServer;
      return fields[4];
    }
  }
  if (form) *form = QuotedForm::kOther;
  if (count == 5) return fields[4];
  if (count == 4) return fields[3];
  return std::nullopt;
}

// Calls f(value start, value end) for the password of a quoted form, or for each password
// value of a "key=value" text.
template <class F>
void EachSecret(std::u16string_view text, F f) {
  if (std::optional<Span> field = QuotedPassword(text)) {
    if (field->end > field->start) f(field->start, field->end);
    return;
  }
  EachPassword(text, f);
}

// The text with `change` applied to its plain form: a stored SQL Server text ("+" and the
// scrambled form) is changed in the clear and scrambled again.
template <class Change>
std::u16string InTheClear(std::u16string_view text, Change change) {
  if (text.empty() || text[0] != u'+') return change(text);
  const std::u16string plain = UnscrambleConnectText(text.substr(1));
  QuotedForm form = QuotedForm::kOther;
  if (!QuotedPassword(plain, &form) || form != QuotedForm::kSqlServer) return change(text);
  return u"+" + ScrambleConnectText(change(plain));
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
  return InTheClear(text, [](std::u16string_view plain) {
    std::u16string out;
    size_t kept = 0;
    EachSecret(plain, [&](size_t start, size_t end) {
      out.append(plain.substr(kept, start - kept));
      kept = end;
    });
    out.append(plain.substr(kept));
    return out;
  });
}

std::u16string MaskConnectionPasswords(std::u16string_view text) {
  return InTheClear(text, [](std::u16string_view plain) {
    std::u16string out(plain);
    EachSecret(plain, [&](size_t start, size_t end) {
      for (size_t i = start; i < end; ++i) out[i] = u'*';
    });
    return out;
  });
}
