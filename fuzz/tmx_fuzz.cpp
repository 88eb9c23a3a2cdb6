// Fuzz target: the bytes as a TMX file: opened, its languages asked, every segment's texts
// and coded target read, each target written back as read and once changed, and saved.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "streams/streammem.h"
#include "tmxfilter.h"

namespace {

std::string Folder() {
  // One folder for the process; each input overwrites the same file in it.
  static std::string folder = [] {
    char name[] = "/tmp/qv_tmx_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// A stand-alone language lookup for GetLanguages: names starting with a lower-case "e" resolve to
// 1033, all others, null included, to 0 with S_FALSE. That exercises both outcomes.
class Resolver final : public bUnk, public IResolveLanguage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IResolveLanguage)) {
      *ppv = static_cast<IResolveLanguage *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override {
    *lcid = name && name[0] == 'e' ? 1033 : 0;
    return *lcid ? S_OK : S_FALSE;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = Folder() + "/memory.tmx";
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::u16string widePath(path.begin(), path.end());
  auto *filter = new iQVPlugInTMX;
  auto *import = static_cast<IImportFilter *>(filter);
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  iMallocHeap heap;
  if (import->Open(widePath.c_str(), nullptr) == S_OK) {
    auto *resolver = new Resolver;
    LCID source = 0, target = 0;
    import->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target);
    // Gives up the reference from new; the filter needs its own if it keeps the resolver.
    resolver->Release();
    ULONG count = 0;
    import->GetSegmentCount(&count);
    // Runs one past the last index on purpose: with a count of 2 it asks for 0, 1 and 2, so the
    // out-of-range answer is tested too.
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
      CODED_SEGMENT segment{};
      // Nothing is freed on this path, so the blocks are taken to exist just when the call
      // succeeds.
      if (edit->GetCodedTarget(i, &heap, &segment) != S_OK) continue;
      std::u16string text(segment.targetText, segment.targetLength);
      // The marks carry four words beyond the text, and these are copied along: a text of 2
      // characters comes with 6 words.
      std::vector<DWORD> words(segment.targetMarks, segment.targetMarks + segment.targetLength + 4);
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      // Changed: a letter in front, and the first placeholder dropped.
      text.insert(0, u"z");
      // Text and words must shift together, so that words[k] still describes text[k]; the 2 and 6
      // become 3 and 7.
      words.insert(words.begin(), 0);
      for (size_t k = 0; k < text.size(); ++k) {
        if (words[k] & 0x80000) {
          text.erase(k, 1);
          words.erase(words.begin() + static_cast<long>(k));
          // Stops after one removal, since erasing moves the later entries down.
          break;
        }
      }
      edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size()));
      // The six arrays belong to the caller. Text and words are copies, but they were made from
      // these blocks, so the freeing comes last.
      for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                          static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                          static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
        heap.Free(block);
    }
    // Saving follows the edits of all segments, so it works on the targets as SetTarget left them.
    auto *stream = new iStreamMem(&heap, nullptr);
    static_cast<IImportSave *>(filter)->SaveTo(stream, 0, 0);
    stream->Release();
  }
  // The import and edit pointers are views of this one object, so a single Release ends all three.
  filter->Release();
  return 0;
}
