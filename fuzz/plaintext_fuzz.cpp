// Fuzz target: the plain-text filter. The first three bytes choose the field and record
// separators, the parentheses and the options; the rest is the file: opened, every segment
// read as plain and coded text, saved unedited (which must give the file back), one target
// set, saved and read again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "streams/textfile.h"
#include "textplugin.h"

namespace {
// The folder is made on the first call and kept for the whole process, so later inputs overwrite
// the same files in it. If mkdtemp fails, /tmp itself is used.
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_plaintext_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// The path is widened byte by byte, which is right because the folder and the names passed in are
// plain ASCII.
std::u16string WriteFile(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = Folder() + "/" + name;
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return std::u16string(path.begin(), path.end());
}

// A failed save comes back as an empty string, so the caller cannot tell it from an empty file.
// The bytes are copied out before the stream is released.
std::string Save(IImportSave *save) {
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  std::string out;
  if (save->SaveTo(stream, 0, 0) == S_OK) {
    ULONG size = 0;
    BYTE *bytes = stream->GetBuffer(&size);
    out.assign(reinterpret_cast<const char *>(bytes), size);
  }
  stream->Release();
  return out;
}

void ReadAll(IImportFilter *import, IImportFilterEdit *edit) {
  iMallocHeap heap;
  ULONG count = 0;
  import->GetSegmentCount(&count);
  // The loop runs one past the last index, so the filter is also asked for a segment beyond its
  // count; with no segments it is still asked for index 0.
  for (ULONG i = 0; i <= count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
      heap.Free(s);
      heap.Free(t);
    }
    CODED_SEGMENT coded{};
    if (edit->GetCodedTarget(i, &heap, &coded) == S_OK)
      for (void *b : {static_cast<void *>(coded.sourceText), static_cast<void *>(coded.sourceMarks),
                      static_cast<void *>(coded.sourceStyles), static_cast<void *>(coded.targetText),
                      static_cast<void *>(coded.targetMarks), static_cast<void *>(coded.targetStyles)})
        heap.Free(b);
  }
}

// The backslashes are doubled, so the filter receives the escape as typed, a backslash and a
// letter, and not the control character. Each table has eight entries to match the three-bit
// indexes.
const char16_t *const kFields[] = {u"\\t", u";", u",", u"\\r", u"--", u"\\n", u"|", u"ab"};
const char16_t *const kRecords[] = {u"\\r\\n", u"\\n", u";", u"\\t\\n", u"\\r", u"b", u"||", u"\\\\"};
const char16_t *const kParentheses[] = {u"", u"]", u"\"", u"|", u"\\t", u"]]", u"x", u""};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint8_t choice[3] = {data[0], data[1], data[2]};
  data += 3;
  size -= 3;
  // Every decoded text maps back to the bytes it came from.
  CTextFile decoded;
  decoded.Decode(data, size);
  std::vector<uint64_t> offsets;
  if (!plaintext::ByteOffsetsOf(std::vector<BYTE>(data, data + size), decoded.GetEncoding(), decoded.GetMark(),
                                decoded.Length(), {0, decoded.Length()}, offsets))
    std::abort();
  const std::u16string path = WriteFile("text.txt", data, size);
  auto *filter = new plaintext::iQVPlugIn;
  plaintext::TEXT_SETTINGS &settings = filter->Settings();
  // Bits 0 to 2 pick a separator and bits 3 to 5 a parenthesis: a first byte of 0x0A gives field
  // 2, a comma, and right source parenthesis 1, "]".
  settings.field = kFields[choice[0] & 7];
  settings.record = kRecords[choice[1] & 7];
  settings.sourceRight = kParentheses[(choice[0] >> 3) & 7];
  settings.targetRight = kParentheses[(choice[1] >> 3) & 7];
  settings.sourceLeft = kParentheses[(choice[2] >> 3) & 7];
  settings.options = choice[2] & 3;
  // These are three views of one object and take no reference of their own, so the single Release
  // at the end covers them.
  auto *import = static_cast<IImportFilter *>(filter);
  auto *edit = static_cast<IImportFilterEdit *>(filter);
  auto *save = static_cast<IImportSave *>(filter);
  if (import->Open(path.c_str(), nullptr) == S_OK) {
    ReadAll(import, edit);
    const std::string unedited = Save(save);
    // A failed save aborts here too, unless the file was empty.
    if (unedited != std::string(reinterpret_cast<const char *>(data), size)) std::abort();
    ULONG count = 0;
    import->GetSegmentCount(&count);
    if (count) {
      // The third byte serves again as the segment choice: 13 with five segments edits index 3.
      const ULONG index = choice[2] % count;
      edit->SetTarget(index, u"Neu\u00E4", nullptr, 4);
      const std::string edited = Save(save);
      const std::u16string again = WriteFile("again.txt", reinterpret_cast<const uint8_t *>(edited.data()),
                                             edited.size());
      // The edited file may be refused, and its texts are not compared with what was set.
      if (import->Open(again.c_str(), nullptr) == S_OK) ReadAll(import, edit);
    }
  }
  filter->Release();
  return 0;
}
