// Text formats converted through the code page of CF_LOCALE (the ANSI code page when
// there is none) and the OEM code page; data ends at its first null or its size.
#include "user/clipboard/synth.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <win32/clipboard.h>
#include <win32/nls.h>

namespace qv::user::clip {
namespace {

// Works out which text formats can be offered beside those present and makes their bytes on
// request. SynthesizedFormats looks only at format numbers, so it can offer a format whose source
// is still delayed; Synthesize needs real bytes and fails without them. Each conversion goes
// through UTF-16: SourceText picks the best source and decodes it, then the wanted format is
// encoded from that.
bool Has(const std::vector<UINT> &formats, UINT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); }

const Item *Find(const std::vector<const Item *> &present, UINT format) {
  for (const Item *item : present)
    if (item->format == format && !item->delayed) return item;
  return nullptr;
}

// The locale item holds an LCID, and its code page arrives as decimal text: "1252" is built up as
// 1, 12, 125, 1252. A missing or short item, a failed lookup or a code page of 0 falls back to
// CP_ACP.
UINT AnsiCodePage(const std::vector<const Item *> &present) {
  const Item *locale = Find(present, CF_LOCALE);
  if (!locale || locale->bytes.size() < sizeof(LCID)) return CP_ACP;
  LCID lcid;
  std::memcpy(&lcid, locale->bytes.data(), sizeof lcid);
  WCHAR text[8] = {};
  if (!GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, text, 8)) return CP_ACP;
  UINT cp = 0;
  for (const WCHAR *p = text; *p >= u'0' && *p <= u'9'; ++p) cp = cp * 10 + static_cast<UINT>(*p - u'0');
  return cp ? cp : CP_ACP;
}

std::u16string WideOf(const Item &item) {
  // An odd last byte is not a whole unit and is dropped.
  size_t units = item.bytes.size() / sizeof(char16_t);
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), item.bytes.data(), units * sizeof(char16_t));
  // Without a null, find returns npos and substr keeps the whole text.
  return text.substr(0, text.find(u'\0'));
}

std::u16string FromBytes(const Item &item, UINT codePage) {
  const auto *bytes = reinterpret_cast<const char *>(item.bytes.data());
  int n = static_cast<int>(std::find(bytes, bytes + item.bytes.size(), '\0') - bytes);
  // MultiByteToWideChar treats a length of 0 as an error, so empty text returns early.
  if (n == 0) return {};
  int units = MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0);
  std::u16string text(static_cast<size_t>(std::max(units, 0)), u'\0');
  if (units > 0) MultiByteToWideChar(codePage, 0, bytes, n, text.data(), units);
  return text;
}

std::vector<BYTE> ToBytes(const std::u16string &text, UINT codePage) {
  int n = text.empty() ? 0
                       : WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
  // The extra zero byte is the terminator, which the conversion does not write because it is given
  // an explicit length. Empty or unconvertible text becomes that single byte.
  std::vector<BYTE> out(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  if (n > 0)
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<char *>(out.data()),
                        n, nullptr, nullptr);
  return out;
}

bool SourceText(const std::vector<const Item *> &present, std::u16string &text) {
  // Unicode text comes first because it needs no conversion that could lose characters.
  if (const Item *w = Find(present, CF_UNICODETEXT)) text = WideOf(*w);
  else if (const Item *a = Find(present, CF_TEXT)) text = FromBytes(*a, AnsiCodePage(present));
  else if (const Item *o = Find(present, CF_OEMTEXT)) text = FromBytes(*o, CP_OEMCP);
  else return false;
  return true;
}

}  // namespace

std::vector<UINT> SynthesizedFormats(const std::vector<UINT> &present) {
  if (!Has(present, CF_UNICODETEXT) && !Has(present, CF_TEXT) && !Has(present, CF_OEMTEXT)) return {};
  std::vector<UINT> out;
  // With only CF_UNICODETEXT present, this yields CF_LOCALE, CF_TEXT and CF_OEMTEXT, in that
  // order.
  for (UINT f : {CF_LOCALE, CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
    if (!Has(present, f)) out.push_back(f);
  return out;
}

bool Synthesize(UINT format, const std::vector<const Item *> &present, std::vector<BYTE> &out) {
  if (format == CF_LOCALE) {
    LCID lcid = GetUserDefaultLCID();
    out.assign(sizeof lcid, 0);
    std::memcpy(out.data(), &lcid, sizeof lcid);
    return true;
  }
  std::u16string text;
  if (!SourceText(present, text)) return false;
  switch (format) {
    case CF_UNICODETEXT:
      // Two characters take (2 + 1) * 2 = 6 bytes, the last two being the terminator.
      out.assign((text.size() + 1) * sizeof(char16_t), 0);
      std::memcpy(out.data(), text.data(), text.size() * sizeof(char16_t));
      return true;
    case CF_TEXT: out = ToBytes(text, AnsiCodePage(present)); return true;
    case CF_OEMTEXT: out = ToBytes(text, CP_OEMCP); return true;
  }
  return false;
}

}  // namespace qv::user::clip
