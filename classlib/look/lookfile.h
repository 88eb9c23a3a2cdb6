// The look file: an optional INI beside the module that overrides colours, metrics,
// factors and the fixed font, read key by key through per-section caches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/gdi.h>

// A cache of one section: items kept sorted by key, found by binary search.
template <class V>
class tMap {
 public:
  // The cached value of a key: true and `out` set when the key was read before.
  bool Find(int32_t key, V *out) const;
  // Adds or replaces a key; an allocation failure leaves the key uncached.
  void Set(int32_t key, V value);
  void Clear() { items.clear(); }
  size_t Count() const { return items.size(); }

 private:
  struct Item {
    int32_t key;
    V value;
  };
  std::vector<Item> items;
};

// Limits of numbers the look file may give; anything outside counts as absent.
struct NumberRange {
  double low;   // exclusive
  double high;  // inclusive
};
constexpr NumberRange kFactorRange{0.0, 100.0};
constexpr NumberRange kMetricRange{-1e6 - 1e-9, 1e6};

// Reading of the values. Both answer false for text that is no value of the kind.
// Colours: "0x" and hexadecimal digits, or decimal digits, within 32 bits; the unsigned
// value -1 counts as absent. Numbers: decimal floating-point text, finite, not 0 and
// within the range.
bool ParseLookColor(const std::u16string &text, COLORREF *out);
bool ParseLookNumber(const std::u16string &text, NumberRange range, double *out);

// The sections and their caches, for one object.
class tLookFile {
 public:
  // Fixes the path: the module's file name with the extension "ini" when that file
  // exists now; no file (and no reading, ever) otherwise.
  void Locate(HMODULE module);
  void SetPath(const std::u16string &file) { path = file; }
  bool Exists() const { return !path.empty(); }
  const std::u16string &Path() const { return path; }

  // "dfcc" (look colours) and "sysc" (system colours).
  bool LookColor(DWORD id, COLORREF *out) { return ReadColor(u"dfcc", dfcc, id, out); }
  bool SystemColor(DWORD index, COLORREF *out) { return ReadColor(u"sysc", sysc, index, out); }
  // "dfm" (metrics) and "dff" (factors).
  bool Metric(DWORD id, double *out) { return ReadNumber(u"dfm", dfm, id, kMetricRange, out); }
  bool Factor(DWORD id, double *out) { return ReadNumber(u"dff", dff, id, kFactorRange, out); }
  // "dfo": a face name; false when absent.
  bool FontFace(DWORD key, WCHAR face[LF_FACESIZE]);

  void ClearCaches();

 private:
  // The raw text of a key (the id as 8 lower-case hexadecimal digits), at most 31 characters.
  std::u16string ReadText(const char16_t *section, DWORD key) const;
  bool ReadColor(const char16_t *section, tMap<COLORREF> &cache, DWORD key, COLORREF *out);
  bool ReadNumber(const char16_t *section, tMap<double> &cache, DWORD key, NumberRange range, double *out);

  std::u16string path;
  tMap<COLORREF> dfcc, sysc;
  tMap<double> dfm, dff;
};
