// XML benchmark: load, full walk and save of one file through QVXmlDom, pugixml or
// libxml2's tree parser, one engine per process so that peak memory is its own.
//   xmldom_bench FILE qv|pugi|libxml2 [repeat]
// Prints: engine load_ms walk_ms save_ms nodes peak_rss_kb base_rss_kb file_bytes
// With a repeat count the file is loaded, walked and saved that many times in the
// process and the best times are printed (for small files, whose single load is
// too short to time).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>
#include <win32/wstring.h>
#include "document.h"
#include "streams/streamfile.h"
#include "support/timing.h"

namespace {
using qvbench::Clock;
using qvbench::Ms;

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Result {
  double load = 0, walk = 0, save = 0;
  size_t nodes = 0;
};

// Visits every node and reads its name, as a caller walking the tree would.
class CCountWalk : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    IQVXmlNode *x = static_cast<IQVXmlNode *>(node);  // every node of the document is one
    ULONG size = 256;
    if (x->GetName(name, &size) == S_OK) chars += size;
    ++nodes;
    return 0;
  }
  HRESULT Leave(INode *) override { return 0; }
  WCHAR name[256];
  size_t nodes = 0, chars = 0;
};

Result RunQv(const char *path, const char *out) {
  Result r;
  std::u16string file = qv::FromUtf8(path), target = qv::FromUtf8(out);
  auto *doc = new iQVXmlDocument(nullptr);
  auto *in = new iStreamFile(nullptr, false);
  if (in->Open(file.c_str(), GENERIC_READ, FILE_SHARE_READ) != 0) std::exit(2);
  auto t0 = Clock::now();
  HRESULT hr = doc->Load(in, 0);
  auto t1 = Clock::now();
  in->Close();
  in->Release();
  if (FAILED(hr)) std::exit(3);
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  auto *walk = new CCountWalk;
  root->Walk(walk);
  auto t2 = Clock::now();
  r.nodes = walk->nodes;
  walk->Release();
  root->Release();
  auto *outStream = new iStreamFile(nullptr, false);
  if (outStream->Create(target.c_str(), GENERIC_WRITE, 0) != 0) std::exit(4);
  hr = doc->Save(outStream);
  outStream->Close();
  auto t3 = Clock::now();
  outStream->Release();
  if (FAILED(hr)) std::exit(5);
  r.load = Ms(t0, t1);
  r.walk = Ms(t1, t2);
  r.save = Ms(t2, t3);
  doc->Release();
  return r;
}

size_t WalkPugi(pugi::xml_node n) {
  size_t count = 0, chars = 0;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    chars += std::strlen(c.name()) + std::strlen(c.value());
    count += 1 + WalkPugi(c);
  }
  return count + (chars & 0);
}

Result RunPugi(const char *path, const char *out) {
  Result r;
  pugi::xml_document doc;
  auto t0 = Clock::now();
  if (!doc.load_file(path)) std::exit(3);
  auto t1 = Clock::now();
  r.nodes = WalkPugi(doc);
  auto t2 = Clock::now();
  doc.save_file(out, "", pugi::format_raw);
  auto t3 = Clock::now();
  r.load = Ms(t0, t1);
  r.walk = Ms(t1, t2);
  r.save = Ms(t2, t3);
  return r;
}

size_t WalkLibxml(xmlNode *n) {
  size_t count = 0, chars = 0;
  for (xmlNode *c = n->children; c; c = c->next) {
    if (c->name) chars += std::strlen(reinterpret_cast<const char *>(c->name));
    count += 1 + WalkLibxml(c);
  }
  return count + (chars & 0);
}

Result RunLibxml(const char *path, const char *out) {
  Result r;
  auto t0 = Clock::now();
  xmlDoc *doc = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  auto t1 = Clock::now();
  if (!doc) std::exit(3);
  r.nodes = WalkLibxml(reinterpret_cast<xmlNode *>(doc));
  auto t2 = Clock::now();
  xmlSaveFile(out, doc);
  auto t3 = Clock::now();
  xmlFreeDoc(doc);
  r.load = Ms(t0, t1);
  r.walk = Ms(t1, t2);
  r.save = Ms(t2, t3);
  return r;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE qv|pugi|libxml2\n", argv[0]);
    return 1;
  }
  FILE *f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  std::fseek(f, 0, SEEK_END);
  long bytes = std::ftell(f);
  std::fclose(f);
  std::string engine = argv[2];
  int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  std::string out = std::string(argv[1]) + "." + engine + ".out";
  long base = PeakKb();
  Result r;
  for (int i = 0; i < (repeat > 0 ? repeat : 1); ++i) {
    Result one = engine == "qv" ? RunQv(argv[1], out.c_str())
                 : engine == "pugi" ? RunPugi(argv[1], out.c_str())
                                    : RunLibxml(argv[1], out.c_str());
    if (i == 0 || one.load < r.load) r.load = one.load;
    if (i == 0 || one.walk < r.walk) r.walk = one.walk;
    if (i == 0 || one.save < r.save) r.save = one.save;
    r.nodes = one.nodes;
  }
  std::printf("%s %.3f %.3f %.3f %zu %ld %ld %ld\n", engine.c_str(), r.load, r.walk, r.save, r.nodes, PeakKb(), base,
              bytes);
  std::remove(out.c_str());
  return 0;
}
