// XML building benchmark: one element with N children (each with an attribute and a
// text child, as a report's finding list), built through CreateElement and saved to a
// file, as the desktop program writes its findings.
//   xmldom_build_bench CHILDREN OUTFILE
// Prints: children build_ms save_ms peak_rss_kb
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <win32/wstring.h>
#include "document.h"
#include "streams/streamfile.h"
#include "support/timing.h"

namespace {
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CHILDREN OUTFILE\n", argv[0]);
    return 1;
  }
  long children = std::atol(argv[1]);
  std::u16string target = qv::FromUtf8(argv[2]);
  auto *doc = new iQVXmlDocument(nullptr);
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  auto t0 = qvbench::Clock::now();
  IQVXmlNode *list = nullptr;
  if (doc->CreateElement(u"findings", root, &list) != S_OK) return 2;
  for (long i = 0; i < children; ++i) {
    IQVXmlNode *item = nullptr, *text = nullptr;
    if (doc->CreateElement(u"finding", list, &item) != S_OK) return 3;
    WCHAR number[32];
    WcsFormat(number, 32, u"%li", i);
    item->SetAttribute(u"segment", number, -1);
    if (doc->CreateElement(u"text", item, &text) != S_OK) return 3;
    text->SetText(u"A finding's message text", -1);
    text->Release();
    item->Release();
  }
  auto t1 = qvbench::Clock::now();
  auto *out = new iStreamFile(nullptr, false);
  if (out->Create(target.c_str(), GENERIC_WRITE, 0) != 0) return 4;
  HRESULT hr = doc->Save(out);
  out->Close();
  out->Release();
  auto t2 = qvbench::Clock::now();
  if (FAILED(hr)) return 5;
  list->Release();
  root->Release();
  doc->Release();
  std::printf("%ld %.1f %.1f %ld\n", children, qvbench::Ms(t0, t1), qvbench::Ms(t1, t2), PeakKb());
  return 0;
}
