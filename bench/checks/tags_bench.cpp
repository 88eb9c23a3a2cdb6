// Tag check benchmark. End to end: the XLIFF file opened through the XLIFF filter, every
// segment read and classified by the language objects, then the tag check's
// ProcessSegment over every segment; printed as units/s. Check only: ProcessSegment over
// the segments already read, as segments/s. Best of three rounds each.
//   tags_bench FILE text   tags as text: tag_check_ut_only 0, every report switch on
//   tags_bench FILE ph     tags as inline codes: default settings (check only)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "plugin.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "texts.h"
#include "xlifffilter.h"

namespace {

// data holds raw pointers into the strings and vectors of the same object, so a filled Segment
// must stay where it is: a copy's data would still point into the original's buffers.
struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

// Fills classes with one word per character: the language's class words first, then the filter's
// marks merged into them.
void Classify(IParseTable *language, IMalloc *heap, const WCHAR *text, const DWORD *marks, std::vector<DWORD> &classes,
              size_t length) {
  // Zeroing comes first, so characters the language leaves unclassified have class 0; the four
  // extra words leave zeros past the end, and an empty text still gets a real array.
  classes.assign(length + 4, 0);
  DWORD *words = nullptr;
  ULONG count = 0;
  if (length && language->ClassifyText(text, static_cast<int>(length), heap, &words, &count) == S_OK && words) {
    // Bounded by both lengths, since count comes from the language object and may differ from the
    // text's length.
    for (ULONG i = 0; i < count && i < length; ++i) classes[i] = words[i];
    heap->Free(words);
  }
  // OR keeps the language's bits beside the marks, and marks apply even when classification
  // failed; the array must hold at least length entries.
  if (marks)
    for (size_t i = 0; i < length; ++i) classes[i] |= marks[i];
}

// The file read through the filter and classified; false when it cannot be opened.
bool ReadSegments(const std::u16string &path, IParseTable *source, IParseTable *target, IMalloc *heap,
                  std::vector<Segment> &segments) {
  auto *filter = new iQVXliffFilter;
  IImportFilter *import = static_cast<IImportFilter *>(filter);
  if (import->Open(path.c_str(), nullptr) != S_OK) {
    filter->Release();
    return false;
  }
  ULONG count = 0;
  import->GetSegmentCount(&count);
  // Replaces the previous round's segments and sets the final size before any pointer is taken, so
  // no later growth can move the elements.
  segments.assign(count, Segment{});
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    // A segment that cannot be read keeps its zeroed entry, so positions in the vector still match
    // the filter's indexes.
    if (import->GetSegment(i, heap, &s, &sm, &t, &tm) != S_OK) continue;
    Segment &seg = segments[i];
    seg.source = s ? s : u"";
    seg.target = t ? t : u"";
    Classify(source, heap, seg.source.c_str(), sm, seg.sourceClasses, seg.source.size());
    Classify(target, heap, seg.target.c_str(), tm, seg.targetClasses, seg.target.size());
    // The texts are copied and the marks merged by now, so the blocks allocated from heap can go
    // back to it.
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm), static_cast<void *>(tm)})
      if (block) heap->Free(block);
    seg.data.size = sizeof(SEGMENT_DATA);
    seg.data.index = i;
    // Pointers are taken only once the strings and class vectors have their final content, because
    // assigning to them may reallocate.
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

// Runs the check over the segments as one file and returns the number of findings; a new list per
// call makes every round count from zero.
size_t CheckAll(iQVPlugIn *check, std::vector<Segment> &segments) {
  auto *list = new qvbench::CCountingList;
  check->BeginFile(list, nullptr);
  for (Segment &seg : segments) check->ProcessSegment(&seg.data);
  check->EndFile(nullptr);
  // Read before Release, which may destroy the list.
  size_t findings = list->count;
  list->Release();
  return findings;
}

}  // namespace

int main(int argc, char **argv) {
  bool text = argc >= 3 && std::strcmp(argv[2], "text") == 0;
  if (argc < 3 || (!text && std::strcmp(argv[2], "ph") != 0)) {
    std::fprintf(stderr, "usage: tags_bench FILE text|ph\n");
    return 2;
  }
  HMODULE languageModule = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(languageModule, "DllGetClassObject"));
  IResolveLanguage *db = nullptr;
  IInitParser *init = nullptr;
  // The chain stops at the first failure, so db is used only after get has succeeded in filling
  // it.
  if (!get || get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) != S_OK ||
      db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init)) != S_OK) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  IParseTable *english = nullptr, *german = nullptr;
  init->CreateParser(1033, nullptr, &english);
  init->CreateParser(1031, nullptr, &german);
  MarkupTexts().Bind(LoadLibraryW(u"QVMarkupCheck.dll"));

  auto *check = new iQVPlugIn;
  TAG_SETTINGS &s = check->Settings();
  s.options = 0;  // every document checked
  if (text) {
    s.utOnly = 0;
    s.checkOrder = s.checkMatch = s.checkMissing = s.checkNames = 1;
  }
  check->SetLanguages(english, german);

  std::u16string path = qv::FromUtf8(argv[1]);
  auto *heap = new iMallocHeap;
  std::vector<Segment> segments;
  // Start values far above any real time, so the first round always replaces them.
  double bestEnd = 1e30, bestCheck = 1e30;
  size_t findings = 0;
  for (int round = 0; round < 3; ++round) {
    double ms = qvbench::TimeMs([&] {
      // A failed open returns before the vector is touched; in the first round it is then still
      // empty, which the test after the timing catches.
      if (!ReadSegments(path, english, german, heap, segments)) return;
      findings = CheckAll(check, segments);
    });
    if (segments.empty()) {
      std::fprintf(stderr, "cannot open %s\n", argv[1]);
      return 1;
    }
    bestEnd = std::min(bestEnd, ms);
  }
  // Works on the segments left by the last reading round, so opening, reading and classifying stay
  // out of this figure.
  for (int round = 0; round < 3; ++round)
    bestCheck = std::min(bestCheck, qvbench::TimeMs([&] { findings = CheckAll(check, segments); }));
  double units = static_cast<double>(segments.size());
  std::printf("units %zu, tags as %s, findings %zu\n", segments.size(), text ? "text" : "inline codes", findings);
  // Times are in milliseconds, hence the division by 1000: 2000 units in 50 ms give 40000 units/s.
  // With inline codes the end-to-end time is measured but not printed.
  if (text) std::printf("end to end %9.2f ms %12.0f units/s\n", bestEnd, units / (bestEnd / 1000));
  std::printf("check only %9.2f ms %12.0f segments/s\n", bestCheck, units / (bestCheck / 1000));
  check->Release();
  heap->Release();
  english->Release();
  german->Release();
  init->Release();
  db->Release();
  return 0;
}
