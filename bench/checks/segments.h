// The segments of an XLIFF file as a check run hands them over: read through the XLIFF
// filter, classified by the language objects with the filter's marks in the class words.
// Shared by the check benchmarks; the reading stays outside their figures.
#pragma once
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "objects/module.h"
#include "xlifffilter.h"

namespace qvbench {

struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

inline void Classify(IParseTable *language, IMalloc *heap, const std::u16string &text, const DWORD *marks,
                     std::vector<DWORD> &classes) {
  classes.assign(text.size() + 4, 0);
  DWORD *words = nullptr;
  ULONG count = 0;
  if (!text.empty() &&
      language->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &words, &count) == S_OK && words) {
    for (ULONG i = 0; i < count && i < text.size(); ++i) classes[i] = words[i];
    heap->Free(words);
  }
  if (marks)
    for (size_t i = 0; i < text.size(); ++i) classes[i] |= marks[i];
}

// The language objects of a source and a target language from the language module.
struct CLanguagePair {
  CLanguagePair(LCID sourceLcid, LCID targetLcid) {
    HMODULE module = LoadLibraryW(u"QVLanguage.dll");
    auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!get || get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) != S_OK ||
        db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init)) != S_OK)
      return;
    init->CreateParser(sourceLcid, nullptr, &source);
    init->CreateParser(targetLcid, nullptr, &target);
  }
  ~CLanguagePair() {
    for (IUnknown *p : {static_cast<IUnknown *>(source), static_cast<IUnknown *>(target),
                        static_cast<IUnknown *>(init), static_cast<IUnknown *>(db)})
      if (p) p->Release();
  }
  CLanguagePair(const CLanguagePair &) = delete;
  CLanguagePair &operator=(const CLanguagePair &) = delete;
  bool Ok() const { return source && target; }
  IResolveLanguage *db = nullptr;
  IInitParser *init = nullptr;
  IParseTable *source = nullptr, *target = nullptr;
};

// The file read through the filter and classified; false when it cannot be opened.
inline bool ReadSegments(const std::u16string &path, IParseTable *source, IParseTable *target, IMalloc *heap,
                         std::vector<Segment> &segments) {
  auto *filter = new iQVXliffFilter;
  IImportFilter *import = static_cast<IImportFilter *>(filter);
  if (import->Open(path.c_str(), nullptr) != S_OK) {
    filter->Release();
    return false;
  }
  ULONG count = 0;
  import->GetSegmentCount(&count);
  segments.assign(count, Segment{});
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, heap, &s, &sm, &t, &tm) != S_OK) continue;
    Segment &seg = segments[i];
    seg.source = s ? s : u"";
    seg.target = t ? t : u"";
    Classify(source, heap, seg.source, sm, seg.sourceClasses);
    Classify(target, heap, seg.target, tm, seg.targetClasses);
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm), static_cast<void *>(tm)})
      if (block) heap->Free(block);
    seg.data.size = sizeof(SEGMENT_DATA);
    seg.data.index = i;
    seg.data.source = seg.source.c_str();
    seg.data.sourceClasses = seg.sourceClasses.data();
    seg.data.sourceLength = static_cast<uint32_t>(seg.source.size());
    seg.data.target = seg.target.c_str();
    seg.data.targetClasses = seg.targetClasses.data();
    seg.data.targetLength = static_cast<uint32_t>(seg.target.size());
    seg.data.matchValue = -1;
  }
  import->Close();
  filter->Release();
  return true;
}

// Reads every character and class word of the segments once: the reference loop.
inline unsigned long long PlainLoop(const std::vector<Segment> &segments) {
  unsigned long long sum = 0;
  for (const Segment &seg : segments) {
    for (uint32_t i = 0; i < seg.data.sourceLength; ++i) sum += seg.data.source[i] ^ seg.data.sourceClasses[i];
    for (uint32_t i = 0; i < seg.data.targetLength; ++i) sum += seg.data.target[i] ^ seg.data.targetClasses[i];
  }
  return sum;
}

}  // namespace qvbench
