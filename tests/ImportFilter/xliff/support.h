// Helpers of the XLIFF filter tests: filters of the module built in-process with the
// module's texts and small documents written under the test home; the texts a filter hands
// out, spelled as UTF-8 with the tag marks as [ ] and *, come from the shared helpers
// (../common/filtertexts.h).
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
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "xlifffilter.h"

namespace xlftest {

using namespace filtertest;
static_assert(kMarkOpen == kSpellOpen && kMarkClose == kSpellClose && kMarkAlone == kSpellAlone &&
              kTagAttribute == kSpellTagAttribute);

// A file of this name under the test home holding the bytes.
inline std::filesystem::path WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("xliff") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// A document of one file element (en to de) whose body is given.
inline std::string Document(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file source-language=\"en\" "
         "target-language=\"de\"><body>" +
         body + "</body></file></xliff>";
}

inline HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVXliffFilter.dll");
  return module;
}

// A filter object with the module's texts, its one reference the caller's.
inline iQVXliffFilter *NewFilter() {
  static bool bound = [] {
    XliffTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVXliffFilter;
}

struct FilterHolder {
  FilterHolder() : filter(NewFilter()) {}
  ~FilterHolder() { filter->Release(); }
  iQVXliffFilter *operator->() const { return filter; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  IImportFilterEdit *Edit() const { return static_cast<IImportFilterEdit *>(filter); }
  iQVXliffFilter *filter;
};

// Opens the document written from the bytes; the open's result.
inline HRESULT OpenBytes(FilterHolder &f, const std::string &name, const std::string &bytes) {
  return f.Import()->Open(PathText(WriteFile(name, bytes)).c_str(), nullptr);
}

}  // namespace xlftest
