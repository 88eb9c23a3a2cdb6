// The segments of an XLIFF file read once through the XLIFF filter and classified by the
// language objects (English source, German target), ready to be handed to a check.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "objects/module.h"
#include "xlifffilter.h"

namespace qvbench {

struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

inline IParseTable *Language(IInitParser *init, LCID lcid) {
  IParseTable *parser = nullptr;
  if (init) init->CreateParser(lcid, nullptr, &parser);
  return parser;
}

// The language module's parser factory; null when the module is missing. The module's
// resolver stays alive for the whole run, as the parsers it makes rely on it.
inline IInitParser *LanguageInit() {
  HMODULE languageModule = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(languageModule, "DllGetClassObject"));
  IResolveLanguage *db = nullptr;
  IInitParser *init = nullptr;
  if (!get || get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) != S_OK) return nullptr;
  if (db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init)) != S_OK) init = nullptr;
  return init;
}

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
  for (size_t i = 0; i < text.size(); ++i) classes[i] |= marks ? marks[i] : 0;
}

// Every segment of the file; false when it cannot be opened.
inline bool ReadSegments(const char *file, IParseTable *source, IParseTable *target, std::vector<Segment> &segments) {
  std::u16string path = qv::FromUtf8(file);
  auto *filter = new iQVXliffFilter;
  IImportFilter *import = static_cast<IImportFilter *>(filter);
  if (import->Open(path.c_str(), nullptr) != S_OK) {
    filter->Release();
    return false;
  }
  ULONG count = 0;
  import->GetSegmentCount(&count);
  segments.assign(count, Segment{});
  auto *heap = new iMallocHeap;
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, heap, &s, &sm, &t, &tm) != S_OK) continue;
    Segment &seg = segments[i];
    seg.source = s;
    seg.target = t;
    Classify(source, heap, seg.source, sm, seg.sourceClasses);
    Classify(target, heap, seg.target, tm, seg.targetClasses);
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm), static_cast<void *>(tm)})
      heap->Free(block);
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
  heap->Release();
  return true;
}

}  // namespace qvbench
