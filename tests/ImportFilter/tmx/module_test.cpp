// The modules QVTmxFilter and QVMemoryFilter loaded by name and driven in the check
// driver's order on samples: scoring, languages through the language module, every segment.
#include <gtest/gtest.h>

#include <interfaces/language.h>
#include "memfilter.h"
#include "objects/module.h"
#include "support.h"

using namespace tmxtest;

namespace {

// The module's class object function is asked for the resolver interface itself, with a null class
// id and no factory step. The result is null when the export is missing; otherwise the caller owns
// the reference and must release it.
IResolveLanguage *LanguageHost() {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IResolveLanguage *host = nullptr;
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&host));
  return host;
}

// Takes the usual COM route: load the module, get its class factory, create the filter. A null
// result means that one of these steps failed, and the test asserts on it. The module handle is
// not given back, so the code behind the returned object stays loaded.
IImportFilter *FilterOf(const char16_t *moduleName, REFCLSID clsid) {
  HMODULE module = LoadLibraryW(moduleName);
  if (!module) return nullptr;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IClassFactory *factory = nullptr;
  if (!get || get(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IImportFilter *filter = nullptr;
  factory->CreateInstance(nullptr, IID_IImportFilter, reinterpret_cast<void **>(&filter));
  // The factory is needed for one object only; the filter lives on through its own reference.
  factory->Release();
  return filter;
}

struct RunCase {
  const char *name;
  const char16_t *module;
  const GUID *clsid;
  const char *file;
  LONG score;
  ULONG rows;
  LCID source, target;
  bool tagText;  // some characters carry the tag bit
};
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class CheckRun : public testing::TestWithParam<RunCase> {};

TEST_P(CheckRun, InTheDriversOrder) {
  const RunCase &c = GetParam();
  IImportFilter *filter = FilterOf(c.module, *c.clsid);
  ASSERT_NE(filter, nullptr);
  std::u16string path = Wide(std::string(QV_TEST_DATA "/") + c.file);
  LONG score = 0;
  ASSERT_EQ(filter->CanOpen(path.c_str(), &score), S_OK);
  EXPECT_EQ(score, c.score);
  // Every sample gets the same pair here, yet HtmlTestTmx expects 0x40C as its target. The check
  // on GetLanguages therefore shows that the answer comes from the file and does not just echo
  // this call.
  EXPECT_EQ(filter->SetLanguages(0x409, 0x407), S_OK);
  ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, c.rows);
  IResolveLanguage *host = LanguageHost();
  ASSERT_NE(host, nullptr);
  LCID source = 0, target = 0;
  EXPECT_EQ(filter->GetLanguages(host, &source, &target), S_OK);
  host->Release();
  EXPECT_EQ(source, c.source);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(filter->SetParsers(nullptr, nullptr), S_OK);
  EXPECT_EQ(filter->BeginProcessing(nullptr, nullptr), S_OK);
  // GetSegment allocates its four blocks from this heap, so they must go back to the same one.
  iMallocHeap heap;
  ULONG read = 0;
  bool tagged = false;
  // Runs until an index is refused instead of stopping at count. Comparing read with count
  // afterwards catches a filter that delivers fewer rows than it announced as well as one that
  // delivers more.
  for (;; ++read) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sw = nullptr, *tw = nullptr;
    if (filter->GetSegment(read, &heap, &s, &sw, &t, &tw) != S_OK) break;
    // The words run parallel to the characters, so one index serves both. One marked character in
    // any row, source or target, is enough to set the flag.
    for (size_t k = 0; s[k]; ++k) tagged = tagged || (sw[k] & 0x20000);
    for (size_t k = 0; t[k]; ++k) tagged = tagged || (tw[k] & 0x20000);
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                        static_cast<void *>(tw)})
      heap.Free(block);
  }
  EXPECT_EQ(filter->EndProcessing(nullptr), S_OK);
  EXPECT_EQ(read, count);
  EXPECT_EQ(tagged, c.tagText);
  EXPECT_EQ(filter->Close(), S_OK);
  filter->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CheckRun,
    testing::Values(RunCase{"HtmlTestTmx", u"QVTmxFilter.dll", &CLSID_QVTmxModule, "corpus/tmx/html_test.tmx", 1, 11,
                            0x409, 0x40C, true},
                    RunCase{"ParagraphTmx", u"QVTmxFilter.dll", &CLSID_QVTmxModule, "corpus/tmx/Paragraph_TM.tmx", 1,
                            7, 0x409, 0x407, true},
                    RunCase{"MemoryUtf16", u"QVMemoryFilter.dll", &CLSID_QVMemoryFilter, "tmtext/memory_utf16.txt", 2,
                            3, 0x409, 0x407, true},
                    RunCase{"Memory1252", u"QVMemoryFilter.dll", &CLSID_QVMemoryFilter, "tmtext/memory_1252.txt", 2, 3,
                            0x409, 0x407, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
