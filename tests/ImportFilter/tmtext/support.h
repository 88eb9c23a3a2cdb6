// Helpers of the memory text filter tests: UTF-8 and wide texts, files under the test home,
// the fixtures and a filter object with the module's texts.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "memfilter.h"
#include "support/test_env.h"

namespace memtest {

// Turns what the filter hands out into plain strings that a test can compare. Wide and Narrow
// convert between the UTF-8 of the test sources and the filter's 16-bit texts, Holder owns one
// filter, and GetPair reads a segment through both Narrow and Mask.
inline std::u16string Wide(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t code = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Strips the length bits off the lead byte: with two bytes to follow, 0x3F >> 2 = 0x0F keeps
    // its low four bits.
    if (extra) code = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += 1 + extra;
    out += static_cast<char16_t>(code);
  }
  return out;
}

inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline std::u16string WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("tmtext") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return Wide(p.string());
}

inline std::u16string Fixture(const char *name) { return Wide(std::string(QV_TEST_DATA "/tmtext/") + name); }

struct Holder {
  Holder() {
    // The static runs its initializer once, so the module's texts are bound before the first
    // filter exists and not again.
    static bool bound = [] {
      MemoryTexts().Bind(LoadLibraryW(u"QVMemoryFilter.dll"));
      return true;
    }();
    (void)bound;
    filter = new iQVPlugIn;
  }
  ~Holder() { filter->Release(); }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  iQVPlugIn *filter;
};

// A pair as UTF-8 with the tag text of each side spelled as a mask (t tag, . text).
struct Pair {
  std::string source, target, sourceMask, targetMask;
};

inline std::string Mask(const WCHAR *text, const DWORD *words) {
  std::string mask;
  // There is one word for each character, so "a<b>" with a tag gives ".ttt".
  for (size_t i = 0; text[i]; ++i) mask += words[i] & 0x20000 ? 't' : '.';
  return mask;
}

inline Pair GetPair(IImportFilter *filter, ULONG index) {
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sw = nullptr, *tw = nullptr;
  Pair out;
  // A failed call returns an empty Pair. After a good one the four arrays belong to the caller and
  // go back to the same heap.
  if (filter->GetSegment(index, &heap, &s, &sw, &t, &tw) != S_OK) return out;
  out = {Narrow(s), Narrow(t), Mask(s, sw), Mask(t, tw)};
  heap.Free(s);
  heap.Free(t);
  heap.Free(sw);
  heap.Free(tw);
  return out;
}

}  // namespace memtest
