// Fuzz target: the bytes as a memory text export: recognised, opened, its languages asked and
// every segment read, its corrected copy written and opened again with as many segments; the
// converter and the style-sheet reader on the raw bytes as text.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>
#include "memfilter.h"
#include "memtext.h"
#include "objects/alloc.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_tmtext_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = Folder() + "/memory.txt";
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::u16string widePath(path.begin(), path.end());
  auto *filter = new iQVPlugIn;
  auto *import = static_cast<IImportFilter *>(filter);
  iMallocHeap heap;
  LONG score = 0;
  import->CanOpen(widePath.c_str(), &score);
  if (import->Open(widePath.c_str(), nullptr) == S_OK) {
    LCID source = 0, target = 0;
    import->SetLanguages(1033, 1031);
    import->GetLanguages(nullptr, &source, &target);
    ULONG count = 0;
    import->GetSegmentCount(&count);
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
    }
    // Without corrections the copy holds the same text: it reads back with as many pairs.
    std::string copyPath = Folder() + "/copy.txt";
    std::u16string wideCopy(copyPath.begin(), copyPath.end());
    if (filter->WriteCorrectedCopy(wideCopy.c_str()) == S_OK) {
      auto *again = new iQVPlugIn;
      auto *reread = static_cast<IImportFilter *>(again);
      ULONG copied = 0;
      if (reread->Open(wideCopy.c_str(), nullptr) != S_OK || reread->GetSegmentCount(&copied) != S_OK ||
          copied != count)
        __builtin_trap();
      again->Release();
    }
  }
  filter->Release();
  std::u16string text = rtfkit::DecodeText(std::string(reinterpret_cast<const char *>(data), size), nullptr);
  rtfkit::CRTFParser converter;
  rtfkit::ParseStyleSheet(converter, {u"tw4winMark", u"tw4winExternal"}, text.data(),
                          static_cast<uint32_t>(text.size()));
  std::vector<DWORD> formats(text.size() + 4, 0);
  text.push_back(0);
  converter.Convert(text.data(), static_cast<uint32_t>(text.size() - 1), formats.data());
  return 0;
}
