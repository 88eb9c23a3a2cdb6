// Fuzz target: the Transit filter. The bytes are split (at the first byte's share of the
// rest) into two language files of one name in a temporary folder: scored, tested as a
// pair, opened, prefetched, every segment read, and partners searched with and without
// host languages.
#include <unistd.h>

#include <cstdio>
#include <string>
#include "objects/alloc.h"
#include "transitplugin.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_transit_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

std::u16string WriteFile(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = Folder() + "/" + name;
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return std::u16string(path.begin(), path.end());
}

void Partners(transit::iQVPlugIn *filter, const std::u16string &path) {
  iMallocHeap heap;
  for (ULONG i = 0; i < 3; ++i) {
    WCHAR *partner = nullptr;
    ULONG length = 0;
    if (filter->FindPartner(i, path.c_str(), &heap, &partner, &length) == S_OK) heap.Free(partner);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t split = (size - 1) * data[0] / 255;
  const std::u16string source = WriteFile("Manual.DEU", data + 1, split);
  const std::u16string target = WriteFile("Manual.ENU", data + 1 + split, size - 1 - split);
  auto *filter = new transit::iQVPlugIn;
  auto *import = static_cast<IImportFilter *>(filter);
  iMallocHeap heap;
  LONG score = 0;
  import->CanOpen(source.c_str(), &score);
  import->CanOpen(target.c_str(), &score);
  filter->IsPair(source.c_str(), target.c_str(), &score);
  filter->Prefetch(5, source.c_str());
  filter->Prefetch(6, target.c_str());
  const bool opened = (data[0] & 1) ? filter->OpenPair(source.c_str(), target.c_str(), nullptr) == S_OK
                                    : import->Open(source.c_str(), nullptr) == S_OK;
  if (opened) {
    ULONG count = 0;
    import->GetSegmentCount(&count);
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      if (import->GetSegment(i, &heap, &s, nullptr, &t, nullptr) == S_OK) {
        heap.Free(s);
        heap.Free(t);
      }
    }
    LCID sourceLcid = 0, targetLcid = 0;
    import->GetLanguages(nullptr, &sourceLcid, &targetLcid);
  }
  Partners(filter, source);
  import->SetLanguages(1031, 1033);
  Partners(filter, target);
  import->Close();
  filter->Release();
  return 0;
}
