// The look file's caches and the reading of its values.
#include "lookfile.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/profile.h>

namespace {
// Finds an INI file named after a module and answers colour, number and font lookups from it.
// Locate or SetPath fixes the path; with an empty path the lookups answer false. A colour or
// number goes from its section's cache to ReadText, then through a parser and back into the cache,
// where a miss is stored as one of these marks. Changing the path leaves the caches as they are,
// so ClearCaches has to follow for new values to show.
constexpr COLORREF kAbsentColor = 0xFFFFFFFF;  // cached mark of an absent colour
constexpr double kAbsentNumber = 0.0;          // cached mark of an absent number
}  // namespace

template <class V>
bool tMap<V>::Find(int32_t key, V *out) const {
  // Keys compare as signed, so ids from 0x80000000 up sort before 0; Find and Set must use the
  // same order. lower_bound may stop at a larger key, hence the equality test.
  auto at = std::lower_bound(items.begin(), items.end(), key, [](const Item &item, int32_t k) { return item.key < k; });
  if (at == items.end() || at->key != key) return false;
  *out = at->value;
  return true;
}

template <class V>
void tMap<V>::Set(int32_t key, V value) {
  auto at = std::lower_bound(items.begin(), items.end(), key, [](const Item &item, int32_t k) { return item.key < k; });
  if (at != items.end() && at->key == key) {
    at->value = value;
    return;
  }
  try {
    items.insert(at, Item{key, value});
  } catch (const std::bad_alloc &) {
    // Uncached: the key is read from the file again next time.
  }
}

// The member bodies live in this source file, so a cache of another value type needs its own
// instantiation here.
template class tMap<COLORREF>;
template class tMap<double>;

bool ParseLookColor(const std::u16string &text, COLORREF *out) {
  size_t at = 0;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    at = 2;
    base = 16;
  }
  if (at >= text.size()) return false;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    char16_t ch = text[at];
    unsigned digit;
    if (ch >= u'0' && ch <= u'9') {
      digit = ch - u'0';
    } else if (base == 16 && ch >= u'a' && ch <= u'f') {
      digit = ch - u'a' + 10;
    } else if (base == 16 && ch >= u'A' && ch <= u'F') {
      digit = ch - u'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits.
    if (value > 0xFFFFFFFFull) return false;
  }
  if (value == kAbsentColor) return false;
  *out = static_cast<COLORREF>(value);
  return true;
}

bool ParseLookNumber(const std::u16string &text, NumberRange range, double *out) {
  // Decimal floating-point text only: sign, digits, one point, an exponent.
  std::string narrow;
  for (char16_t ch : text) {
    // This filter also keeps out forms strtod would take, such as leading spaces, hexadecimal, inf
    // and nan.
    bool allowed = (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'+' || ch == u'e' || ch == u'E';
    if (!allowed) return false;
    narrow.push_back(static_cast<char>(ch));
  }
  if (narrow.empty()) return false;
  char *end = nullptr;
  double value = std::strtod(narrow.c_str(), &end);
  // strtod stops at the first character it cannot use: "1-2" would read as 1, so text with a
  // remainder is refused.
  if (end != narrow.c_str() + narrow.size()) return false;
  if (!std::isfinite(value) || value == kAbsentNumber) return false;
  if (!(value > range.low && value <= range.high)) return false;
  *out = value;
  return true;
}

void tLookFile::Locate(HMODULE module) {
  path.clear();
  WCHAR name[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::u16string file(name, length);
  size_t slash = file.find_last_of(u"/\\");
  size_t dot = file.find_last_of(u'.');
  // A dot before the last slash belongs to a folder name, as in C:\a.b\look, so the extension is
  // then appended.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) dot = file.size();
  file = file.substr(0, dot) + u".ini";
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  path = file;
}

std::u16string tLookFile::ReadText(const char16_t *section, DWORD key) const {
  static const char16_t kHex[] = u"0123456789abcdef";
  WCHAR keyText[9];
  // The highest digit comes first: key 0x1F becomes 0000001f.
  for (int k = 0; k < 8; ++k) keyText[k] = kHex[(key >> (28 - 4 * k)) & 0xF];
  keyText[8] = 0;
  WCHAR value[32] = {};
  DWORD length = GetPrivateProfileStringW(section, keyText, u"", value, 32, path.c_str());
  return std::u16string(value, std::min<DWORD>(length, 31));
}

bool tLookFile::ReadColor(const char16_t *section, tMap<COLORREF> &cache, DWORD key, COLORREF *out) {
  if (!Exists()) return false;
  COLORREF value = kAbsentColor;
  if (!cache.Find(static_cast<int32_t>(key), &value)) {
    try {
      if (!ParseLookColor(ReadText(section, key), &value)) value = kAbsentColor;
    } catch (const std::bad_alloc &) {
      return false;  // not cached: asked again next time
    }
    // Absence is cached as well, so a missing or malformed key costs one file read, not one per
    // call.
    cache.Set(static_cast<int32_t>(key), value);
  }
  if (value == kAbsentColor) return false;
  *out = value;
  return true;
}

bool tLookFile::ReadNumber(const char16_t *section, tMap<double> &cache, DWORD key, NumberRange range, double *out) {
  if (!Exists()) return false;
  double value = kAbsentNumber;
  if (!cache.Find(static_cast<int32_t>(key), &value)) {
    try {
      // The range is applied before caching and not again on a hit, which holds because each
      // section is read with one fixed range.
      if (!ParseLookNumber(ReadText(section, key), range, &value)) value = kAbsentNumber;
    } catch (const std::bad_alloc &) {
      return false;  // not cached: asked again next time
    }
    cache.Set(static_cast<int32_t>(key), value);
  }
  if (value == kAbsentNumber) return false;
  *out = value;
  return true;
}

bool tLookFile::FontFace(DWORD key, WCHAR face[LF_FACESIZE]) {
  if (!Exists()) return false;
  std::u16string text;
  try {
    text = ReadText(u"dfo", key);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (text.empty()) return false;
  size_t n = std::min<size_t>(text.size(), LF_FACESIZE - 1);
  std::copy_n(text.data(), n, face);
  face[n] = 0;
  return true;
}

void tLookFile::ClearCaches() {
  dfcc.Clear();
  sysc.Clear();
  dfm.Clear();
  dff.Clear();
}
