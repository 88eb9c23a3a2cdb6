// CConnectURI: parsing, formatting and changing the parts of a connection text.
#include "csv/connecturi.h"

#include "windows/cmdui.h"

namespace {

// The lenient digit value of the old escapes: "1"-"9", "A"-"F", "a"-"f"; everything else 0.
unsigned LenientDigit(char16_t c) {
  if (c >= u'1' && c <= u'9') return unsigned(c - u'0');
  if (c >= u'A' && c <= u'F') return unsigned(c - u'A' + 10);
  if (c >= u'a' && c <= u'f') return unsigned(c - u'a' + 10);
  return 0;
}

// Unlike LenientDigit, this tells a bad digit (-1) from "0", so that Decode can turn down a broken
// "%u" escape.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

const char16_t kHex[] = u"0123456789ABCDEF";

// Null text counts as 0 whatever the length says, so the callers' view over the empty literal
// never reaches past it.
size_t Length(const WCHAR *text, int length) {
  if (!text) return 0;
  if (length >= 0) return size_t(length);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

std::u16string CConnectURI::Decode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    // "%uXXXX": a unit above U+00FF as the formatting writes it.
    if (i + 5 < text.size() && text[i + 1] == u'u') {
      // "%u20AC" gives the digits 2, 0, 10 and 12 and so the single unit 0x20AC. One bad digit
      // drops the text through to the two-character escape below.
      int a = HexDigit(text[i + 2]), b = HexDigit(text[i + 3]), d = HexDigit(text[i + 4]), e = HexDigit(text[i + 5]);
      if (a >= 0 && b >= 0 && d >= 0 && e >= 0) {
        out += char16_t((a << 12) | (b << 8) | (d << 4) | e);
        i += 5;
        continue;
      }
    }
    // An escape whose two characters lie beyond the text is text.
    if (i + 2 >= text.size()) {
      out += c;
      continue;
    }
    // "%4G" gives 16 * 4 + 0 = 0x40: a bad digit counts 0 but is still consumed.
    out += char16_t(16 * LenientDigit(text[i + 1]) + LenientDigit(text[i + 2]));
    i += 2;
  }
  return out;
}

std::u16string CConnectURI::Encode(std::u16string_view text) const {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0xFF) {
      out += u"%u";
      // The highest digit goes first: for 0x20AC the shifts 12, 8, 4 and 0 write "20AC". Decode
      // needs exactly four digits.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      continue;
    }
    bool escaped = c <= 0x20 || c >= 0x80 || c == u'%' || c == u'&' || c == u'=' || c == u'?' ||
                   (pairSeparator && c == pairSeparator);
    if (!escaped) {
      out += c;
      continue;
    }
    out += u'%';
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
  }
  return out;
}

void CConnectURI::Parse(const WCHAR *text, int length) {
  main.clear();
  parts.clear();
  changes = 0;
  hasMain = false;
  size_t n = Length(text, length);
  // A zero ends the text as the length does.
  for (size_t i = 0; i < n; ++i)
    if (!text[i]) n = i;
  std::u16string_view all(text ? text : u"", n);
  size_t at = all.find(u'?');
  main = Decode(all.substr(0, at == std::u16string_view::npos ? n : at));
  // A path ends at a zero (an escape of two zero digits); the rest is no part of it.
  if (size_t zero = main.find(u'\0'); zero != std::u16string::npos) main.resize(zero);
  hasMain = true;
  at = at == std::u16string_view::npos ? n : at;
  while (at < n && all[at] == u'?') ++at;
  auto endsValue = [&](char16_t c) { return c == u'&' || (pairSeparator && c == pairSeparator); };
  while (at < n) {
    // Only "=" ends a name, so "a&b=1" is one part named "a&b". Without a further "=" the name
    // takes the rest of the text and its value is empty.
    size_t nameEnd = all.find(u'=', at);
    if (nameEnd == std::u16string_view::npos) nameEnd = n;
    std::u16string name = Decode(all.substr(at, nameEnd - at));
    at = nameEnd;
    while (at < n && all[at] == u'=') ++at;
    size_t valueEnd = at;
    while (valueEnd < n && !endsValue(all[valueEnd])) ++valueEnd;
    std::u16string value = Decode(all.substr(at, valueEnd - at));
    // A run of separators counts as one: "a=1&&b=2" gives two parts.
    at = valueEnd;
    while (at < n && endsValue(all[at])) ++at;
    // GetValue hands values out as zero-terminated strings, which an embedded zero would cut
    // short, so such a part is dropped whole.
    if (name.find(u'\0') != std::u16string::npos || value.find(u'\0') != std::u16string::npos) continue;
    parts.emplace_back(std::move(name), std::move(value));
  }
  changes = 0;
  // The hook runs last, with the parts complete and the count at 0, so changes made by an override
  // are counted.
  OnParsed();
}

size_t CConnectURI::Format(std::u16string &out) {
  out.clear();
  // Runs before the main part and the parts are read, so an override can still bring them up to
  // date for this text.
  OnFormat();
  if (hasMain) out += main;
  bool first = true;
  for (const auto &[name, value] : parts) {
    // Such a part stays in the list but not in the text, so setting a value to empty takes its
    // pair out of the output. The flag `first`, not the index, therefore decides who gets the "?".
    if (name.empty() || value.empty()) continue;
    out += first ? u'?' : (pairSeparator ? pairSeparator : u'&');
    first = false;
    out += Encode(name);
    out += u'=';
    out += Encode(value);
  }
  return out.size();
}

int CConnectURI::SetMainText(const WCHAR *text) {
  std::u16string_view now(text ? text : u"");
  if (hasMain && now == main) return 0;
  main.assign(now);
  hasMain = true;
  ++changes;
  return 1;
}

// The pointer reaches into the stored part, so a later SetValue, Parse or Copy may invalidate it.
const WCHAR *CConnectURI::GetValue(const WCHAR *name) const {
  if (!name) return u"";
  std::u16string_view wanted(name);
  for (const auto &part : parts)
    if (part.first == wanted) return part.second.c_str();
  return u"";
}

int CConnectURI::SetValue(const WCHAR *name, const WCHAR *text, int length) {
  if (!name) return 0;
  std::u16string_view value(text ? text : u"", Length(text, length));
  std::u16string_view wanted(name);
  for (auto &part : parts) {
    if (part.first != wanted) continue;
    if (part.second == value) return 0;
    part.second.assign(value);
    ++changes;
    return 1;
  }
  // Both strings are built before the vector grows, so text that points into an existing part is
  // still copied intact.
  parts.emplace_back(std::u16string(wanted), std::u16string(value));
  if (value.empty()) return 0;
  ++changes;
  return 1;
}

void CConnectURI::Copy(CConnectURI &from) {
  if (&from == this) return;
  // This hook is why the source is not const. The pair separator is not taken over: this object
  // goes on formatting with its own.
  from.OnFormat();
  hasMain = from.hasMain;
  main = from.main;
  parts = from.parts;
  changes = from.changes;
  OnParsed();
}

int CConnectURI::ExchangeMainText(vEx *exchange) {
  if (!exchange) return 0;
  if (exchange->flags & CMDUI_WRITE) {
    exchange->SetText(GetMainText());
    return 0;
  }
  return SetMainText(exchange->GetText());
}
