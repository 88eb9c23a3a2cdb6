// The body shared by the fuzz targets of the filters that recognise their files by a
// root mark and read unit states: the bytes written as a file of the filter's
// extension, recognised from their first 64 KB, opened, every segment's texts and
// properties read in every width, each target rewritten, and the document saved.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "statefilter.h"
#include "streams/streammem.h"

namespace statefuzz {

inline std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_xliffstate_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

inline void Run(bXLIFFStateFilter *filter, const char *fileName, const uint8_t *data, size_t size) {
  std::string path = Folder() + "/" + fileName;
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::u16string widePath(path.begin(), path.end());
  auto *import = static_cast<IImportFilter *>(filter);
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  auto *info = static_cast<IImportSegmentInfo *>(filter);
  iMallocHeap heap;
  LONG score = 0;
  import->CanOpen(widePath.c_str(), &score);
  if (import->Open(widePath.c_str(), nullptr) == S_OK) {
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
      for (DWORD id : {2u, 3u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        for (ULONG width : {1u, 2u, 4u, 8u}) {
          uint8_t value[8] = {};
          ULONG bytes = width;
          info->GetProperty(i, id, value, &bytes);
        }
      }
      CODED_SEGMENT segment{};
      if (edit->GetCodedTarget(i, &heap, &segment) != S_OK) continue;
      std::u16string text(segment.targetText, segment.targetLength);
      std::vector<DWORD> words(segment.targetMarks, segment.targetMarks + segment.targetLength + 4);
      text.insert(0, u"z");
      words.insert(words.begin(), 0);
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                          static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                          static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
        heap.Free(block);
    }
    auto *stream = new iStreamMem(&heap, nullptr);
    static_cast<IImportSave *>(filter)->SaveTo(stream, 0, 0);
    stream->Release();
  }
  filter->Release();
}

}  // namespace statefuzz
