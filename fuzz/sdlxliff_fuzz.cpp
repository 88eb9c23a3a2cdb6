// Fuzz target: the bytes as an SDL XLIFF file: recognition from its first bytes, then
// opening, every segment's plain and coded texts and tag texts, the tag check in both
// modes, target writing, saving and the rebuilt original of both sides.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include "ImportFilter/ttx/support.h"
#include "objects/alloc.h"
#include "sdlfilter.h"
#include "streams/streammem.h"

namespace {
// The lambda initialises a static, so one temporary folder is made per process and later calls
// return the same path; if mkdtemp fails, /tmp itself is used.
std::string Folder() {
  static std::string folder = [] {
    // Must be a writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/qv_sdlxliff_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// Asks for one tag text, from the target when side is nonzero and otherwise from the source; the
// text belongs to the caller only on S_OK and goes back to the same heap.
void Tag(IImportFilterEdit *edit, IMalloc *heap, int side, ULONG index, ULONG position, ULONG length) {
  WCHAR *text = nullptr;
  ULONG n = 0;
  HRESULT hr = side ? edit->GetTargetTag(index, position, length, heap, &text, &n)
                    : edit->GetSourceTag(index, position, length, heap, &text, &n);
  if (hr == S_OK) heap->Free(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Each input reuses this path, and "wb" truncates it, so no bytes of a longer earlier input
  // remain.
  std::string path = Folder() + "/doc.sdlxliff";
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  // Widening char by char is enough because the path is plain ASCII.
  std::u16string widePath(path.begin(), path.end());
  uint8_t seed = size ? data[size / 2] : 0;

  auto *filter = new iQVSdlXliffFilter;
  auto *import = static_cast<IImportFilter *>(filter);
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  iMallocHeap heap;
  LONG score = 0;
  import->CanOpen(widePath.c_str(), &score);
  if (import->Open(widePath.c_str(), nullptr) == S_OK) {
    ULONG count = 0;
    import->GetSegmentCount(&count);
    auto *list = new ttxtest::CRecordingList;
    for (int mode = 0; mode < 2; ++mode) {
      filter->SetRefTagSettings(true, mode == 0);
      import->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
      import->EndProcessing(nullptr);
    }
    // Runs one past the last segment on purpose, so an index equal to count is tried too.
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
      int32_t value = 0;
      ULONG bytes = 4;
      static_cast<IImportSegmentInfo *>(filter)->GetProperty(i, 18, &value, &bytes);
      CODED_SEGMENT segment{};
      if (edit->GetCodedTarget(i, &heap, &segment) != S_OK) continue;
      // Positions include the end of the text, and the length alternates 0 and 1: with
      // sourceLength 3, the last call asks for length 1 at position 3.
      for (ULONG p = 0; p <= segment.sourceLength; ++p) Tag(edit, &heap, 0, i, p, p & 1);
      for (ULONG p = 0; p <= segment.targetLength; ++p) Tag(edit, &heap, 1, i, p, 0);
      std::u16string text(segment.targetText, segment.targetLength);
      // Copies four words beyond the text length, so the marks block must hold at least
      // targetLength + 4 entries.
      std::vector<DWORD> words(segment.targetMarks, segment.targetMarks + segment.targetLength + 4);
      // The insertion point may be the very end: seed 7, segment 2 and four characters give 9 % 5
      // = 4.
      size_t at = text.empty() ? 0 : (seed + i) % (text.size() + 1);
      text.insert(at, u"z");
      // A zero word goes in at the same index, keeping each mark aligned with its character.
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), 0);
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                          static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                          static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
        heap.Free(block);
    }
    list->Release();
    auto *restore = static_cast<IImportRestore *>(filter);
    RESTORE_INFO info{};
    info.size = sizeof info;
    info.flags = RESTORE_EXTENSION | RESTORE_DOCUMENT;
    restore->GetRestoreInfo(&info);
    // Saving comes after the edits above, with a new stream for each output so that they don't
    // mix.
    for (int side = 0; side < 3; ++side) {
      auto *stream = new iStreamMem(&heap, nullptr);
      if (side == 0) static_cast<IImportSave *>(filter)->SaveTo(stream, 0, 0);
      if (side == 1) restore->SaveAsSource(stream);
      if (side == 2) restore->SaveAsTarget(stream);
      stream->Release();
    }
  }
  filter->Release();
  return 0;
}
