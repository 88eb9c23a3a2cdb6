// Fuzz target: the input split into two Transit NXT language files (X.DEU and X.ENU, the
// first two bytes give the first file's length share) in a folder of their own, scored,
// opened as a pair, every segment, coded text and tag text read, each target written
// back unchanged and mutated (markers added and dropped), and both files saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "nxtplugin.h"
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_nxt_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// The text with every third character replaced by a marker and two markers more at the end.
std::u16string Mutated(const std::u16string &text) {
  std::u16string out = text;
  for (size_t i = 0; i < out.size(); i += 3) out[i] = out[i] == 0x2666 ? u'x' : char16_t(0x2666);
  out += u"\u2666y\u2666";
  return out;
}

void ReadAndWrite(iQVNxtFilter *filter, ULONG i, IMalloc *heap) {
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sm = nullptr, *tm = nullptr;
  std::u16string target;
  if (filter->GetSegment(i, heap, &s, &sm, &t, &tm) == S_OK) {
    target = t;
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                        static_cast<void *>(tm)})
      heap->Free(block);
  }
  CODED_SEGMENT coded{};
  if (filter->GetCodedTarget(i, heap, &coded) == S_OK) {
    for (void *block : {static_cast<void *>(coded.sourceText), static_cast<void *>(coded.sourceMarks),
                        static_cast<void *>(coded.sourceStyles), static_cast<void *>(coded.targetText),
                        static_cast<void *>(coded.targetMarks), static_cast<void *>(coded.targetStyles)})
      heap->Free(block);
  }
  for (ULONG position = 0; position < 4; ++position) {
    WCHAR *tag = nullptr;
    ULONG length = 0;
    if (filter->GetSourceTag(i, position, 2, heap, &tag, &length) == S_OK) heap->Free(tag);
    if (filter->GetTargetTag(i, position, 1, heap, &tag, &length) == S_OK) heap->Free(tag);
  }
  const DWORD words[1] = {};
  filter->SetTarget(i, target.c_str(), words, static_cast<ULONG>(target.size()));
  std::u16string changed = Mutated(target);
  filter->SetTarget(i, changed.c_str(), words, static_cast<ULONG>(changed.size()));
  if (filter->GetSegment(i, heap, &s, &sm, &t, &tm) == S_OK) {
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                        static_cast<void *>(tm)})
      heap->Free(block);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t split = size;
  if (size >= 2) {
    split = ((static_cast<size_t>(data[0]) << 8) | data[1]) % (size - 1);
    data += 2;
    size -= 2;
    if (split > size) split = size;
  }
  const std::string first = Folder() + "/X.DEU", second = Folder() + "/X.ENU";
  WriteFile(first, data, split);
  WriteFile(second, data + split, size - split);
  const std::u16string source = Wide(first), target = Wide(second);

  auto *filter = new iQVNxtFilter;
  iMallocHeap heap;
  LONG score = 0;
  filter->CanOpen(source.c_str(), &score);
  if (filter->OpenPair(source.c_str(), target.c_str(), nullptr) == S_OK) {
    ULONG count = 0;
    filter->GetSegmentCount(&count);
    for (ULONG i = 0; i <= count && i < 2000; ++i) ReadAndWrite(filter, i, &heap);
    for (ULONG part = 0; part < 2; ++part) {
      IStream *stream = nullptr;
      if (CreateStreamOnMemory(nullptr, &stream) == S_OK && stream) {
        filter->SaveTo(part, stream, 0);
        stream->Release();
      }
    }
  }
  filter->Close();
  static_cast<IImportFilter *>(filter)->Release();
  return 0;
}
