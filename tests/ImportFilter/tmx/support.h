// Helpers of the TMX filter tests: filters built in-process with the module's texts and small
// documents written under the test home; the texts a filter hands out, spelled as UTF-8 with
// the tag marks as [ ] and *, come from the shared helpers (../common/filtertexts.h).
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/module.h>
#include "../common/filtertexts.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "support/test_env.h"
#include "tmxfilter.h"
#include "tmxwalk.h"

using tmx::kMarkAlone;
using tmx::kMarkClose;
using tmx::kMarkOpen;
inline constexpr DWORD kTagAttribute = tmx::kPlaceholderWord;

namespace tmxtest {

using namespace filtertest;
static_assert(kMarkOpen == kSpellOpen && kMarkClose == kSpellClose && kMarkAlone == kSpellAlone &&
              kTagAttribute == kSpellTagAttribute);

// A file of this name under the test home holding the bytes.
inline std::filesystem::path WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("tmx") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

inline HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVTmxFilter.dll");
  return module;
}

// A filter object with the module's texts, its one reference the caller's.
inline iQVPlugInTMX *NewFilter() {
  static bool bound = [] {
    TmxTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugInTMX;
}

struct FilterHolder {
  FilterHolder() : filter(NewFilter()) {}
  ~FilterHolder() { filter->Release(); }
  iQVPlugInTMX *operator->() const { return filter; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  IImportFilterEdit *Edit() const { return static_cast<IImportFilterEdit *>(filter); }
  iQVPlugInTMX *filter;
};

// Opens the document written from the bytes; the open's result.
inline HRESULT OpenBytes(FilterHolder &f, const std::string &name, const std::string &bytes) {
  return f.Import()->Open(PathText(WriteFile(name, bytes)).c_str(), nullptr);
}

// A TMX document whose body is given, with the header's datatype.
inline std::string Tmx(const std::string &body, const std::string &dataType = "plaintext") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tmx version=\"1.4\"><header srclang=\"en-US\" datatype=\"" +
         dataType + "\"/><body>" + body + "</body></tmx>";
}
// One tu of two tuv.
inline std::string Unit(const std::string &source, const std::string &target, const std::string &sourceLang = "en-US",
                        const std::string &targetLang = "de-DE") {
  return "<tu><tuv xml:lang=\"" + sourceLang + "\"><seg>" + source + "</seg></tuv><tuv xml:lang=\"" + targetLang +
         "\"><seg>" + target + "</seg></tuv></tu>";
}

}  // namespace tmxtest
