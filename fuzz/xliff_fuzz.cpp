// Fuzz target: the bytes as an XLIFF file opened by the XLIFF filter, then everything the
// check run and the editor ask of it: plain and coded texts, tag views, position maps,
// properties, the reference-tag validation in both modes, target writing (the coded text
// read back, and a changed one), saving, and the export.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "xlifffilter.h"
#include "ImportFilter/ttx/support.h"

namespace {
// Makes the directory once per process, so each input overwrites the same file. mkdtemp writes the
// final name into its argument, which is why name is a writable array; if it fails, /tmp itself is
// used.
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_xliff_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// The six blocks must go back to the heap that was passed to GetCodedTarget. Zeroing the structure
// afterwards leaves no pointer to freed memory.
void FreeCoded(IMalloc *heap, CODED_SEGMENT &segment) {
  for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                      static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                      static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
    heap->Free(block);
  segment = CODED_SEGMENT{};
}

void Tag(iQVXliffFilter *filter, IMalloc *heap, int side, ULONG index, ULONG position) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  HRESULT hr = side ? edit->GetTargetTag(index, position, 1, heap, &text, &length)
                    : edit->GetSourceTag(index, position, 0, heap, &text, &length);
  // Only S_OK is taken to mean that a text was handed over and has to be freed.
  if (hr == S_OK) heap->Free(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = Folder() + "/doc.xlf";
  // Opening with "wb" truncates, so nothing of a longer earlier input remains, and an empty input
  // gives an empty file.
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::u16string widePath(path.begin(), path.end());
  // One byte from the middle of the input steers the edits and the export below; an empty input
  // gives 0.
  uint8_t seed = size ? data[size / 2] : 0;

  // The interface pointers below are casts of this one object and add no references, so the single
  // Release at the end matches the new.
  auto *filter = new iQVXliffFilter;
  auto *import = static_cast<IImportFilter *>(filter);
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  auto *transform = static_cast<IImportFilterTransform *>(filter);
  auto *info = static_cast<IImportSegmentInfo *>(filter);
  iMallocHeap heap;
  if (import->Open(widePath.c_str(), nullptr) == S_OK) {
    ULONG count = 0;
    import->GetSegmentCount(&count);
    auto *list = new ttxtest::CRecordingList;
    // Two complete runs, with the second setting true and then false. The run begun after the loop
    // keeps the false setting and stays open until every segment has been handled.
    for (int mode = 0; mode < 2; ++mode) {
      filter->SetRefTagSettings(true, mode == 0);
      import->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
      import->EndProcessing(nullptr);
    }
    import->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
    LCID source = 0, target = 0;
    import->GetLanguages(nullptr, &source, &target);
    // Runs one past the last index on purpose, so the calls also meet an index that does not
    // exist.
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      ULONG plainLength = 0;
      if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        // Counts the source up to its null. If GetSegment fails the length stays 0 and only
        // positions 0 and 1 are mapped.
        for (const WCHAR *p = s; *p; ++p) ++plainLength;
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
      for (DWORD id : {2u, 3u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        int32_t value = 0;
        // Passed by address, so it is set again for every property.
        ULONG bytes = 4;
        info->GetProperty(i, id, &value, &bytes);
      }
      CODED_SEGMENT segment{};
      if (edit->GetCodedTarget(i, &heap, &segment) != S_OK) continue;
      std::vector<ULONG> positions;
      // Covers the end and one position beyond it: a length of 3 gives 0, 1, 2, 3 and 4. The same
      // list, measured on the source, is used for the target too.
      for (ULONG p = 0; p <= plainLength + 1; ++p) positions.push_back(p);
      std::vector<ULONG> mapped(positions.size());
      transform->MapSourcePositions(i, positions.data(), mapped.data(), static_cast<ULONG>(positions.size()));
      transform->MapTargetPositions(i, positions.data(), mapped.data(), static_cast<ULONG>(positions.size()));
      for (ULONG p : {0u, segment.sourceLength / 2, segment.sourceLength}) Tag(filter, &heap, 0, i, p);
      // Unlike the source positions, the last one here lies one past the end of the text.
      for (ULONG p : {0u, segment.targetLength / 2, segment.targetLength + 1}) Tag(filter, &heap, 1, i, p);
      // The target as read, then a changed one: a text inserted, a mark dropped.
      std::u16string text(segment.targetText, segment.targetLength);
      // Four more words than characters are copied. The edits below add and remove words together
      // with characters, so this surplus of four stays constant.
      std::vector<DWORD> words(segment.targetMarks, segment.targetMarks + segment.targetLength + 4);
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      // The position may equal the length, which appends. With seed 7, segment 1 and 5 characters
      // it is 8 % 6 = 2.
      size_t at = text.empty() ? 0 : (seed + i) % (text.size() + 1);
      text.insert(at, u"x\u25BAy");
      // Three words for the three inserted characters; the low seed bit decides whether the middle
      // one is marked.
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), {0, (seed & 1) ? 0x000A0000u : 0u, 0});
      if (text.size() > 4 && (seed & 2)) {
        // Any character can go, including one just inserted. Its word goes with it, or all later
        // words would shift by one against the text.
        size_t drop = (seed + 3 * i) % text.size();
        text.erase(drop, 1);
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(drop));
      }
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      FreeCoded(&heap, segment);
    }
    import->EndProcessing(nullptr);
    list->Release();
    auto *stream = new iStreamMem(&heap, nullptr);
    static_cast<IImportSave *>(filter)->SaveTo(stream, 0, 0);
    stream->Release();
  }
  // The export over what was read.
  auto *exporter = static_cast<IExportFilter *>(filter);
  // Outside the block above, so the export is also tried when the file could not be opened.
  if (exporter->BeginExport() == S_OK) {
    exporter->SetExportLanguage(0, u"en", 0);
    // With an even seed this sets index 0 a second time instead of index 1.
    exporter->SetExportLanguage(seed & 1, u"de", 0);
    std::u16string text(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + (size > 64 ? 64 : size));
    // The first argument runs 0, 1, 0, 1 and the second 0, 0, 1, 1, or 4, 4, 5, 5 when bit 2 of
    // the seed is set.
    for (ULONG k = 0; k < 4; ++k) exporter->AddExportText(k & 1, static_cast<LONG>(k / 2 + (seed & 4)), text.c_str(), -1);
    import->Open(widePath.c_str(), nullptr);
    exporter->EndExport();
    auto *stream = new iStreamMem(&heap, nullptr);
    exporter->SaveExport(stream, 0);
    stream->Release();
  }
  filter->Release();
  return 0;
}
