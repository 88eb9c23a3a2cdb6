// Helpers of the TTX filter tests.
#include "support.h"

#include <win32/oledrag.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "ttxplugin.h"
#include "walkers.h"

namespace ttxtest {

// The empty u"" in front makes the whole joined literal a wide one, though the other parts are
// plain strings.
const std::u16string kCorpus = u"" QV_TEST_DATA "/corpus/";

// Each byte becomes one character. The step through unsigned char keeps bytes above 0x7F from
// being sign-extended: 0xE9 turns into 0x00E9 and not 0xFFE9.
std::u16string Path(const std::filesystem::path &p) {
  std::u16string out;
  for (char c : p.string()) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVTtxFilter.dll");
  return module;
}

// The static initialiser binds the texts once, on the first call, before any filter is constructed
// here. The caller owns the new filter's first reference.
iQVTTXPlugIn *NewFilter() {
  static bool bound = [] {
    TtxTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVTTXPlugIn;
}

IResolveLanguage *LanguageHost() {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IResolveLanguage *host = nullptr;
  // If the module or its export cannot be found, the function returns null.
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&host));
  return host;
}

// Reads on until GetSegment returns something other than S_OK, so no count is needed. There is one
// mark for each source character, which is why the source's length sets how many are copied.
std::vector<Segment> ReadAll(IImportFilter *filter) {
  std::vector<Segment> out;
  iMallocHeap heap;
  for (ULONG i = 0;; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (filter->GetSegment(i, &heap, &s, &sm, &t, &tm) != S_OK) break;
    Segment segment{s, t, {}};
    segment.sourceMarks.assign(sm, sm + segment.source.size());
    out.push_back(segment);
    // The texts and marks came from this heap and have been copied by now, so they go back to the
    // same heap.
    heap.Free(s);
    heap.Free(t);
    heap.Free(sm);
    heap.Free(tm);
  }
  return out;
}

std::string Saved(IQVXmlDocument *doc) {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  doc->Save(stream);
  std::string bytes = StreamBytes(stream);
  stream->Release();
  return bytes;
}

std::string StreamBytes(IStream *stream) {
  STATSTG stat{};
  stream->Stat(&stat, 0);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // The size comes from Stat, but reading starts at the current position, which is the end just
  // after a save; hence the step back to the start.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  return bytes;
}

std::u16string RawOf(IQVXmlNode *node) {
  iMallocHeap heap;
  auto *walker = new CWalkGetRawData(&heap);
  WCHAR *text = nullptr;
  DWORD *marks = nullptr;
  ULONG length = 0;
  std::u16string out;
  // Uses the returned length, so the text is not cut at a zero inside it. If Extract fails, the
  // result stays empty.
  if (walker->Extract(node, &text, &marks, &length) == S_OK) out.assign(text, length);
  heap.Free(text);
  heap.Free(marks);
  walker->Release();
  return out;
}

}  // namespace ttxtest
