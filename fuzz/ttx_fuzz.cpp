// Fuzz target: the input split into a TTX document and its ".comments" side file (both
// untrusted; the first two bytes give the document's length share), opened by the TTX
// filter, then every segment, property, attribute and node read as the check run does,
// the comments read and one added, each Tuv's coded text read, its tags fetched and the
// unchanged text written back, and the comments merged into the side-file document.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <interfaces/importfilter.h>
#include "coded.h"
#include "objects/alloc.h"
#include "ttxplugin.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_ttx_fuzz_XXXXXX";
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

void ReadComments(IEnumComments *comments, IMalloc *heap) {
  for (ULONG k = 0;; ++k) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (comments->GetComment(k, heap, &text, &length) != S_OK) break;
    heap->Free(text);
  }
  comments->AddComment(u"fuzz", 4);
}

// Coded text of one Tuv, the tag behind every placeholder, and the text written back.
void Coded(IQVXmlNode *tuv, IMalloc *heap) {
  auto *reader = new CWalkGetCodedData(heap);
  WCHAR *text = nullptr;
  DWORD *marks = nullptr, *styles = nullptr;
  ULONG length = 0;
  if (reader->Extract(tuv, &text, &marks, &styles, &length) == S_OK) {
    auto *tags = new CWalkGetCodedUT(heap);
    for (ULONG k = 0; k < length; ++k) {
      WCHAR *tag = nullptr;
      ULONG tagLength = 0;
      if (text[k] == kCodedTag && tags->GetTagText(tuv, k, 0, &tag, &tagLength) == S_OK) heap->Free(tag);
    }
    tags->Release();
    auto *writer = new CWalkSetCodedData;
    writer->Apply(nullptr, tuv, text, marks, length);
    writer->Release();
    heap->Free(text);
    heap->Free(marks);
    heap->Free(styles);
  }
  reader->Release();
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
  std::string path = Folder() + "/doc.ttx";
  WriteFile(path, data, split);
  WriteFile(path + ".comments", data + split, size - split);
  std::u16string widePath = Wide(path);

  auto *filter = new iQVTTXPlugIn;
  filter->SetOptions(iQVTTXPlugIn::kAppendExtra | iQVTTXPlugIn::kReportExtra);
  iMallocHeap heap;
  if (filter->Open(widePath.c_str(), nullptr) == S_OK) {
    ULONG count = 0;
    filter->GetSegmentCount(&count);
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      if (filter->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
      for (DWORD id = 1; id <= 11; ++id) {
        BYTE buffer[8] = {};
        ULONG bytes = 8;
        if (filter->GetProperty(i, id, buffer, &bytes) == S_OK && id == SEGINFO_COMMENTS) {
          IEnumComments *enumerator = nullptr;
          __builtin_memcpy(&enumerator, buffer, sizeof(enumerator));
          if (enumerator) {
            ReadComments(enumerator, &heap);
            enumerator->Release();
          }
        }
      }
      WCHAR value[16];
      ULONG length = 16;
      filter->GetAttribute(i, u"MatchPercent", value, &length);
      for (ULONG kind = 0; kind < 3; ++kind) {
        IUnknown *node = nullptr;
        if (filter->GetNode(kind, i, IID_IQVXmlNode, reinterpret_cast<void **>(&node)) != S_OK) continue;
        if (kind) Coded(static_cast<IQVXmlNode *>(node), &heap);
        node->Release();
      }
    }
    LCID source = 0, target = 0;
    filter->GetLanguages(nullptr, &source, &target);
    filter->MergeComments();
  }
  filter->Close();
  filter->Release();
  return 0;
}
