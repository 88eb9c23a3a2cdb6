// The word processor stand-in's RTF documents: read, every bookmark and paragraph queried, one
// edit spliced in, the bytes read again; what the edit put in must be in the story read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::word;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  Document doc;
  if (!ReadRtfDocument(bytes, &doc, nullptr)) return 0;
  if (doc.story.empty() || doc.story.back() != u'\r' || doc.charBegin.size() + 1 != doc.story.size() ||
      doc.charEnd.size() != doc.charBegin.size())
    std::abort();
  for (size_t i = 0; i < doc.charBegin.size(); ++i)
    if (doc.charBegin[i] > doc.charEnd[i] || doc.charEnd[i] > doc.bytes.size()) std::abort();
  for (const auto &b : doc.bookmarks) {
    if (b.start < 0 || b.start > b.end || b.end > doc.Length()) std::abort();
    if (doc.FindBookmark(b.name) == nullptr) std::abort();
  }
  for (const auto &p : doc.paragraphs)
    if (p.start < 0 || p.start > p.end || p.end > doc.Length()) std::abort();
  int32_t length = doc.Length();
  int32_t start = size ? int32_t(data[0]) % length : 0;
  int32_t end = start + (size > 1 ? int32_t(data[1]) % 8 : 1);
  int32_t inserted = 0;
  if (!Replace(doc, start, end, u"{x}\u00e9\r\n", &inserted)) return 0;
  // CR LF is one paragraph break.
  if (inserted != 5 || doc.story.compare(size_t(std::min(start, length - 1)), 5, u"{x}\u00e9\r") != 0) std::abort();
  std::string saved;
  if (!DocumentBytes(doc, &saved, nullptr)) std::abort();
  Document again;
  if (!ReadRtfDocument(saved, &again, nullptr) || again.story != doc.story) std::abort();
  return 0;
}
