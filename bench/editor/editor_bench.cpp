// Editor document benchmark: every row of one TTX file read through the document's
// GetSegmentFull (coded texts with document styles, under the document lock) against the
// TTX filter's own GetCodedTarget loop over the same opened file, in the same process,
// alternating, best of the given number of rounds. The document is read twice: each call
// taking the lock on its own, and with the caller holding it around the rows, as the grid's
// layout worker reads.
//   editor_bench FILE [rounds]
// Prints: mode ms segments, one line per mode, then the ratio.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <win32/module.h>
#include "document/document.h"
#include "document/segrecord.h"
#include "objects/alloc.h"
#include "support/timing.h"

namespace {
std::u16string Widen(const char *text) {
  std::u16string out;
  for (const char *p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// The folder of this program (where the filter modules are).
std::u16string OwnFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, n);
  size_t cut = folder.find_last_of(u"/\\");
  return cut == std::u16string::npos ? u"." : folder.substr(0, cut);
}

size_t FilterLoop(IImportFilterEdit *edit, ULONG count, IMalloc *malloc, size_t *chars) {
  for (ULONG i = 0; i < count; ++i) {
    CODED_SEGMENT coded{};
    if (FAILED(edit->GetCodedTarget(i, malloc, &coded))) continue;
    *chars += coded.sourceLength + coded.targetLength;
    SEGMENT_FULL full{};
    std::memcpy(&full.sourceText, &coded, sizeof(coded));
    FreeSegmentRecord(malloc, &full);
  }
  return count;
}

size_t DocumentLoop(iDocument *doc, UINT rows, IMalloc *malloc, size_t *chars) {
  for (UINT r = 0; r < rows; ++r) {
    SEGMENT_FULL full{};
    if (doc->GetSegmentFull(r, malloc, &full) != S_OK) continue;
    *chars += full.sourceLength + full.targetLength;
    FreeSegmentRecord(malloc, &full);
  }
  return rows;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_bench FILE [rounds]\n");
    return 2;
  }
  std::u16string path = Widen(argv[1]);
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  auto *modules = new CFilterModules;
  if (FAILED(AddModule(modules, (OwnFolder() + u"/QVTtxFilter.dll").c_str()))) {
    std::fprintf(stderr, "QVTtxFilter.dll not found beside the program\n");
    return 1;
  }
  IUnknown *filter = nullptr;
  if (FAILED(ChooseImportFilter(modules, path.c_str(), u"", nullptr, IID_IUnknown, reinterpret_cast<void **>(&filter)))) {
    std::fprintf(stderr, "no filter for the file\n");
    return 1;
  }
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->AddFileWithFilter(path.c_str(), u"", nullptr, filter);
  if (doc->OpenFiles() != 0) {
    std::fprintf(stderr, "the file did not open\n");
    return 1;
  }
  doc->Rebuild();
  UINT rows = 0;
  doc->GetSegmentCount(&rows);
  IImportFilterEdit *edit = nullptr;
  filter->QueryInterface(IID_IImportFilterEdit, reinterpret_cast<void **>(&edit));
  iMallocHeap malloc;
  double best[3] = {1e300, 1e300, 1e300};
  size_t chars[3] = {};
  for (int round = 0; round < rounds; ++round) {
    chars[0] = chars[1] = chars[2] = 0;
    best[0] = std::min(best[0], qvbench::TimeMs([&] { FilterLoop(edit, rows, &malloc, &chars[0]); }));
    best[1] = std::min(best[1], qvbench::TimeMs([&] { DocumentLoop(doc, rows, &malloc, &chars[1]); }));
    best[2] = std::min(best[2], qvbench::TimeMs([&] {
      doc->Lock();
      DocumentLoop(doc, rows, &malloc, &chars[2]);
      doc->Unlock();
    }));
  }
  std::printf("filter   %10.1f ms %8u segments %10zu characters\n", best[0], rows, chars[0]);
  std::printf("document %10.1f ms %8u segments %10zu characters (each call locks)\n", best[1], rows, chars[1]);
  std::printf("held     %10.1f ms %8u segments %10zu characters (the lock held around the rows)\n", best[2], rows,
              chars[2]);
  std::printf("GetSegmentFull / GetCodedTarget: %.2f each call locking, %.2f under a held lock (goal 1.30 or less)\n",
              best[1] / best[0], best[2] / best[0]);
  edit->Release();
  doc->Release();
  filter->Release();
  modules->Release();
  return chars[0] == chars[1] && chars[0] == chars[2] ? 0 : 1;
}
