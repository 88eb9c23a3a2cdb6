// TMX filter benchmark: one file read as a check run reads it through the TMX filter (Open,
// GetLanguages through a resolver of the two codes, GetSegment of every row, Close), or, as
// the reference, loaded plainly by QVXmlDom and walked (name and text of every node), or
// loaded keeping every byte, as the filter loads it, and walked. One mode per process so that
// peak memory is its own.
//   tmx_bench FILE filter|dom|keep
// Prints: mode ms segments peak_rss_kb base_rss_kb
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <interfaces/language.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "streams/streamfile.h"
#include "support/timing.h"
#include "tmxfilter.h"
#include "xml/xmldocument.h"

namespace {
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The two languages of the generated file.
class CResolver final : public bUnk, public IResolveLanguage {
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
    std::u16string_view code(name ? name : u"");
    *lcid = code == u"en-US" ? 0x409 : code == u"de-DE" ? 0x407 : 0;
    return *lcid ? S_OK : S_FALSE;
  }
};

// Every node's name and text, as a plain reader of the document would take them.
class CReadWalk final : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    auto *x = static_cast<IQVXmlNode *>(node);  // every node of the document is one
    ULONG size = 256;
    if (x->GetName(name, &size) == S_OK) chars += size;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (x->GetText(&heap, &text, &length) == S_OK && text) {
      chars += length;
      heap.Free(text);
    }
    if (name[0] == 't' && name[1] == 'u' && name[2] == 0) ++units;
    return 0;
  }
  HRESULT Leave(INode *) override { return 0; }
  iMallocHeap heap;
  WCHAR name[256];
  size_t chars = 0, units = 0;
};

size_t RunFilter(const std::u16string &path) {
  auto *filter = new iQVPlugInTMX;
  auto *import = static_cast<IImportFilter *>(filter);
  auto start = qvbench::Clock::now();
  if (import->Open(path.c_str(), nullptr) != S_OK) std::exit(2);
  auto opened = qvbench::Clock::now();
  auto *resolver = new CResolver;
  LCID source = 0, target = 0;
  if (import->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target) != S_OK || source != 0x409 ||
      target != 0x407)
    std::exit(3);
  resolver->Release();
  iMallocHeap heap;
  size_t segments = 0, chars = 0, tagged = 0;
  for (ULONG i = 0;; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) != S_OK) break;
    for (size_t k = 0; s[k]; ++k, ++chars) tagged += (sm[k] & 0x20000) != 0;
    for (size_t k = 0; t[k]; ++k, ++chars) tagged += (tm[k] & 0x20000) != 0;
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                        static_cast<void *>(tm)})
      heap.Free(block);
    ++segments;
  }
  auto read = qvbench::Clock::now();
  import->Close();
  auto end = qvbench::Clock::now();
  std::fprintf(stderr, "characters %zu (tag text %zu); open %.1f ms, segments %.1f ms, close %.1f ms\n", chars, tagged,
               qvbench::Ms(start, opened), qvbench::Ms(opened, read), qvbench::Ms(read, end));
  filter->Release();
  return segments;
}

size_t RunDom(const std::u16string &path, DWORD options) {
  IQVXmlDocument *doc = nullptr;
  if (NewXmlDocument(&doc) != S_OK) std::exit(2);
  auto *in = new iStreamFile(nullptr, false);
  if (in->Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ) != 0) std::exit(2);
  if (doc->Load(in, options) != S_OK) std::exit(3);
  in->Release();
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  auto *walk = new CReadWalk;
  root->Walk(walk);
  size_t units = walk->units;
  walk->Release();
  root->Release();
  doc->Release();
  return units;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 ||
      (std::strcmp(argv[2], "filter") != 0 && std::strcmp(argv[2], "dom") != 0 && std::strcmp(argv[2], "keep") != 0)) {
    std::fprintf(stderr, "usage: tmx_bench FILE filter|dom|keep\n");
    return 1;
  }
  std::u16string path = qv::FromUtf8(argv[1]);
  bool filter = std::strcmp(argv[2], "filter") == 0;
  long base = PeakKb();
  size_t segments = 0;
  // keep: the filter's load options (whole documents, layout and bytes kept).
  DWORD options = std::strcmp(argv[2], "keep") == 0 ? 0x6A | QVXML_KEEP_BYTES : 0;
  double ms = qvbench::TimeMs([&] { segments = filter ? RunFilter(path) : RunDom(path, options); });
  std::printf("%s %.1f %zu %ld %ld\n", argv[2], ms, segments, PeakKb(), base);
  return 0;
}
