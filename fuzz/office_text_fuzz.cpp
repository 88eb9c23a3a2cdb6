// The word processor stand-in's text documents: decoded (BOM, UTF-8, ANSI), saved as read, an
// edit spliced in by position and the saved text read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::word;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  Document doc;
  ReadTextDocument(bytes, &doc);
  if (doc.story.empty() || doc.story.back() != u'\r') std::abort();
  std::string saved;
  std::u16string why;
  bool stored = DocumentBytes(doc, &saved, &why);
  // UTF-8 comes back byte for byte; UTF-16 too unless it had an odd byte.
  bool odd = (doc.encoding == TextEncoding::Utf16Le || doc.encoding == TextEncoding::Utf16Be) && size % 2;
  bool exact = doc.encoding == TextEncoding::Utf8 || ((doc.encoding == TextEncoding::Utf16Le || doc.encoding == TextEncoding::Utf16Be) && !odd);
  if (stored && exact && saved != bytes) std::abort();
  int32_t length = doc.Length();
  int32_t start = size ? int32_t(data[size - 1]) % length : 0;
  Replace(doc, start, start + 2, u"ab\r\n");
  if (doc.story.substr(size_t(std::min(start, length - 1)), 4) != u"ab\r\n") std::abort();
  if (DocumentBytes(doc, &saved, &why)) {
    Document again;
    ReadTextDocument(saved, &again);
    if (doc.encoding != TextEncoding::Ansi && again.story != doc.story) std::abort();
  }
  return 0;
}
