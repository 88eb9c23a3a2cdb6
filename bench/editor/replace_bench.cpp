// Replace-all benchmark: a document of in-memory segments (the editor tests' filter, so
// that the file's own writing costs nothing), two matches of a word in every target, each
// match an entry of one replacement (a longer text), which is run (replace), run again
// (undo) and once more (redo), as the editor's undo list runs it.
//   replace_bench HITS
// Prints: hits replace_ms undo_ms redo_ms, then the targets after the undo against before
// (they must agree).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "document/dochits.h"
#include "document/document.h"
#include "fakes.h"
#include "objects/alloc.h"
#include "support/timing.h"

namespace {
std::u16string Targets(iDocument *doc, UINT rows, IMalloc *malloc) {
  std::u16string all;
  for (UINT r = 0; r < rows; ++r) {
    WCHAR *text = nullptr;
    int length = 0;
    if (doc->GetTargetText(r, malloc, &text, &length) != S_OK || !text) continue;
    all.append(text, static_cast<size_t>(length));
    all += u'\n';
    malloc->Free(text);
  }
  return all;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: replace_bench HITS\n");
    return 2;
  }
  const UINT hits = static_cast<UINT>(std::atol(argv[1]));
  const UINT segments = (hits + 1) / 2;
  std::vector<edtest::FakeSegment> contents;
  contents.reserve(segments);
  for (UINT i = 0; i < segments; ++i)
    contents.emplace_back(u"Source text of a segment", u"ab the target cd ab " + std::u16string(1, char16_t(u'a' + i % 26)));
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  auto *file = new edtest::FakeFilter(std::move(contents));
  doc->AddFileWithFilter(u"/data/f0", u"", nullptr, static_cast<IImportFilter *>(file));
  if (doc->OpenFiles() != 0) return 1;
  doc->Rebuild();
  UINT rows = 0;
  doc->GetSegmentCount(&rows);
  iMallocHeap malloc;
  std::vector<REPLACE_ENTRY> entries;
  for (UINT r = 0; r < rows && entries.size() < hits; ++r) {
    HIT_RECORD hit{};
    if (doc->MakeSegmentHit(r, &hit) != S_OK) return 1;
    for (int32_t at : {0, 17})
      if (entries.size() < hits)
        entries.push_back(REPLACE_ENTRY{hit.file, hit.indexInFile, hit.position, 1, at, 2, 1, u"ABAB"});
  }
  const std::u16string before = Targets(doc, rows, &malloc);
  iDo_Replace *item = CreateReplacement(doc, entries.data(), static_cast<UINT>(entries.size()));
  if (!item) return 3;
  double ms[3];
  for (double &m : ms) m = qvbench::TimeMs([&] { item->Execute(nullptr); });
  const std::u16string replaced = Targets(doc, rows, &malloc);
  item->Execute(nullptr);  // undone again, to compare
  const std::u16string after = Targets(doc, rows, &malloc);
  std::printf("%u %.1f %.1f %.1f\n", item->Count(), ms[0], ms[1], ms[2]);
  const bool changed = replaced != before && replaced.find(u"ABAB the target cd ABAB") != std::u16string::npos;
  std::printf("targets %s after the undo, %s by the replacement\n", before == after ? "the same" : "DIFFERENT",
              changed ? "changed" : "NOT CHANGED");
  item->Release();
  doc->Release();
  file->Release();
  modules->Release();
  return before == after && changed ? 0 : 1;
}
