// Fuzz target: the terminology check's term engine. From the input: the behaviour flags,
// the minimum word length, the separator, the eat characters and term records (term,
// translation, case and status texts) loaded through LoadTerms from an in-memory record
// set; then segment texts looked up through LookupSegment, FindBestTerm,
// FindAllTermsBest and both sequence searches, with the en-US and ja-JP language objects.
//
// Input: byte 0-1 flags, byte 2 minimum word length, byte 3 separator (0: none), byte 4
// bit 0 ja-JP source, bit 1 ja-JP target; then UTF-16 units (little-endian): sections
// split by U+0002 (eat characters, records, segments), records and segments split by
// U+0003, the fields of a record by U+0001.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <win32/win32.h>

#include "datasources.h"
#include "objects/alloc.h"
#include "termfakes.h"

namespace {

IInitParser *g_init = nullptr;
IParseTable *g_english = nullptr, *g_japanese = nullptr;

IParseTable *Language(LCID lcid) {
  static IInitParser *init = [] {
    IInitParser *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVLanguage.dll");
    auto get = module ? reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
                            reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")))
                      : nullptr;
    IResolveLanguage *db = nullptr;
    if (get && get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) == S_OK) {
      db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&out));
      db->Release();
    }
    g_init = out;
    return out;
  }();
  IParseTable *language = nullptr;
  if (init) init->CreateParser(lcid, nullptr, &language);
  return language;
}

IParseTable *English() { return g_english; }
IParseTable *Japanese() { return g_japanese; }

void ReleaseLanguages() {
  for (IUnknown *p : {static_cast<IUnknown *>(g_english), static_cast<IUnknown *>(g_japanese),
                      static_cast<IUnknown *>(g_init)})
    if (p) p->Release();
}

std::vector<std::u16string> Split(const std::u16string &s, char16_t at) {
  std::vector<std::u16string> out(1);
  for (char16_t c : s) {
    if (c == at) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

class CConfigs : public vGetConfig {
 public:
  CBookConfiguration *ConfigAt(UINT index) override { return index == 0 ? &common : nullptr; }
  CBookConfiguration *ConfigByCode(DWORD) override { return &common; }
  CBookConfiguration common;
};

class CNoLog : public vTermLog {
 public:
  void Message(const WCHAR *) override {}
};

const GUID kModule = {0x5EED5EED, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

}  // namespace

// The language objects are made before the first input, so that what the language module
// keeps for the process is not taken for a leak of an input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_english = Language(1033);
  g_japanese = Language(1041);
  std::atexit(&ReleaseLanguages);
  if (!g_english || !g_japanese) std::fprintf(stderr, "term_index_fuzz: language objects missing\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5 || size > 8192) return 0;
  IParseTable *sp = (data[4] & 1) ? Japanese() : English();
  IParseTable *tp = (data[4] & 2) ? Japanese() : English();
  const DWORD flags = static_cast<DWORD>(data[0] | (data[1] << 8)) & 0xFFF;
  std::u16string rest;
  for (size_t i = 5; i + 1 < size; i += 2) rest += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> sections = Split(rest, 2);
  sections.resize(3);

  CConfigs configs;
  for (CLangTermBehaviour *b : {&configs.common.source, &configs.common.target}) {
    b->SetFlags(flags);
    b->SetMinWordLen(static_cast<int>(data[2] % 8) - 1);
    b->SetEatChars(sections[0].c_str());
  }
  termtest::CRows rows{{u"term", u"translation", u"case", u"status"}};
  for (const std::u16string &record : Split(sections[1], 3)) {
    std::vector<std::u16string> fields = Split(record, 1);
    fields.resize(4);
    rows.push_back(fields);
  }
  auto *module = new termtest::CMemModule(rows);
  CExchangeList modules;
  modules.Add(module, kModule);
  module->Release();

  CDataSources table;
  auto *entry = new iDataSource;
  entry->clsid = kModule;
  entry->SetField(iDataSource::F_SRC, u"term");
  entry->SetField(iDataSource::F_DST, u"translation");
  entry->SetField(iDataSource::F_SRC_CS, u"case");
  entry->SetField(iDataSource::F_PROH, u"status");
  entry->SetField(iDataSource::F_PROHV, u"forbidden");
  const WCHAR sep[2] = {static_cast<WCHAR>(data[3]), 0};
  entry->SetSeparatorText(sep);
  table.Add(entry);

  CTermWordIndex sourceIndex, targetIndex;
  sourceIndex.SetParser(sp);
  targetIndex.SetParser(tp);
  CEnumBehaviourConfigSource sb(configs);
  CEnumBehaviourConfigTarget tb(configs);
  sourceIndex.BuildChain(sb);
  targetIndex.BuildChain(tb);
  if (sp && tp) {
    sourceIndex.LoadPrefixes(sp, sb);
    sourceIndex.LoadSuffixes(sp, sb);
    sourceIndex.LoadMorphology(sp, sb);
    targetIndex.LoadPrefixes(tp, tb);
    targetIndex.LoadSuffixes(tp, tb);
    targetIndex.LoadMorphology(tp, tb);
  }
  vHold holds;
  sourceIndex.HoldForLoading(holds, sb);
  targetIndex.HoldForLoading(holds, tb);
  CNoLog log;
  table.LoadTerms(sourceIndex, targetIndex, sp, tp, modules, configs, &log);
  delete holds.next;
  holds.next = nullptr;
  table.SortBySource();

  iMallocHeap *heap = new iMallocHeap;
  CTermVarianten exact, lower;
  tArr<_RANGE> ranges;
  tArr<CTermVarianten::MATCHPOS_ITEM> results;
  for (const std::u16string &segment : Split(sections[2], 3)) {
    std::vector<DWORD> classes(segment.size() + 4, 0);
    if (sp && !segment.empty()) {
      DWORD *words = nullptr;
      ULONG count = 0;
      if (sp->ClassifyText(segment.c_str(), static_cast<int>(segment.size()), heap, &words, &count) == S_OK && words) {
        for (ULONG i = 0; i < count && i < classes.size(); ++i) classes[i] = words[i];
        heap->Free(words);
      }
    }
    sourceIndex.LookupSegment(segment.c_str(), static_cast<UINT>(segment.size()), classes.data(), exact, lower, sb);
    UINT end = exact.EntryCount();
    for (UINT start = 0; start < end;) {
      UINT count = 0, words = 0;
      UINT p = table.LookupLongest(true, start, exact, lower, end, ranges, &count, &words);
      if (!words) break;
      for (UINT i = 0; i < count; ++i)
        if (ranges[i].first >= table.RowCount() || ranges[i].end > table.RowCount()) __builtin_trap();
      start = p + 1;
    }
    UINT count = 0, longest = 0;
    table.LookupAll(true, 0, exact, lower, end, ranges, &count, &longest);
    for (UINT r = 0; r < table.RowCount() && r < 8; ++r) {
      const PTERMWORD *w = table.SourceWords(r);
      UINT n = 0;
      while (w[n]) ++n;
      exact.FindSequence(w, n, results);
      lower.FindSequenceWithGaps(w, n, results, 2);
    }
  }
  heap->Release();
  return 0;
}
