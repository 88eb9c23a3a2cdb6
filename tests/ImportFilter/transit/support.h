// Helpers of the Transit filter tests: a filter with the module's texts, language files
// written into folders of their own under the test home, texts as UTF-8.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "support/test_env.h"
#include "transitplugin.h"

namespace pairtest {

using transit::iQVPlugIn;

inline constexpr char16_t F = 0xF8FF, O = 0xEFFF, C = 0xEF00;

inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x800)
      out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::u16string Wide(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline std::u16string PathText(const std::filesystem::path &p) { return Wide(p.string()); }

// A fresh folder under the test home.
inline std::filesystem::path Folder(const std::string &name) {
  std::filesystem::path p = qvtest::HomeFolder("transit") / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// A language file in UTF-16 LE with its mark.
inline std::filesystem::path WriteLanguageFile(const std::filesystem::path &folder, const std::string &name,
                                               const std::u16string &text) {
  std::filesystem::path p = folder / name;
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Segments of a language file: the first opened by U+F8FF, later ones by U+EFFF.
inline std::u16string Segments(std::initializer_list<std::u16string> texts) {
  std::u16string out = u"<Header>\r\n";
  bool first = true;
  for (const std::u16string &t : texts) {
    out += first ? F : O;
    out += t;
    out += C;
    out += u"\r\n";
    first = false;
  }
  return out;
}

inline HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVPairFilter.dll");
  return module;
}

inline iQVPlugIn *NewFilter() {
  static bool bound = [] {
    transit::PairTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

struct FilterHolder {
  FilterHolder() : filter(NewFilter()) {}
  ~FilterHolder() { filter->Release(); }
  iQVPlugIn *operator->() const { return filter; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  IImportFilterPair *Pair() const { return static_cast<IImportFilterPair *>(filter); }
  iQVPlugIn *filter;
};

// Every segment as "source|target", joined by ";".
inline std::string AllSegments(IImportFilter *filter) {
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  std::string out;
  iMallocHeap heap;
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sw = reinterpret_cast<DWORD *>(1), *tw = nullptr;
    if (filter->GetSegment(i, &heap, &s, &sw, &t, &tw) != S_OK) return out + "<failed>";
    if (i) out += ';';
    out += Narrow(s) + "|" + Narrow(t);
    heap.Free(s);
    heap.Free(t);
  }
  return out;
}

}  // namespace pairtest
