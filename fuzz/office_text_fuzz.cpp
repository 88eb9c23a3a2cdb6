// The word processor stand-in's text documents: decoded (BOM, UTF-8, ANSI), saved as read, an
// edit spliced in by position and the saved text read back; then languages put on ranges and
// an edit over them, the language runs compared with a language kept per unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vector>

#include "document.h"
#include "state.h"

namespace {

// Languages on ranges given by the input's bytes, then an edit; the runs must answer as a
// language kept for every unit does.
void LanguageRanges(const qv::word::Document &model, const uint8_t *data, size_t size) {
  using namespace qv::word;
  Doc doc;
  doc.model = model;
  int32_t length = doc.model.Length();
  std::vector<LCID> units(size_t(length), 0);
  auto same = [&] {
    for (int32_t p = 0; p < length; ++p)
      if (doc.languages.At(p) != units[size_t(p)]) std::abort();
  };
  static const LCID kLanguages[] = {0, 1031, 1033, 1030};
  size_t k = 0;
  for (; k + 3 <= size && k < 24; k += 3) {
    int32_t s = int32_t(data[k]) % length;
    int32_t e = s + int32_t(data[k + 1]) % (length - s + 1);
    LCID language = kLanguages[data[k + 2] % 4];
    doc.languages.Set(s, e, language);
    for (int32_t p = s; p < e; ++p) units[size_t(p)] = language;
    same();
    LCID of = doc.languages.Of(s, e);
    bool mixed = false;
    for (int32_t p = s + 1; p < e; ++p) mixed = mixed || units[size_t(p)] != units[size_t(s)];
    if (e > s && of != (mixed ? LanguageRuns::kMixed : units[size_t(s)])) std::abort();
  }
  if (k + 2 > size) return;
  int32_t limit = length - 1;
  int32_t s = int32_t(data[k]) % (limit + 1);
  int32_t e = s + int32_t(data[k + 1]) % (limit - s + 1);
  LCID placed = e > s ? units[size_t(s)] : units[size_t(s > 0 ? s - 1 : 0)];
  Span span{s, e};
  try {
    doc.Edit(span, u"Wort\r\nx");
  } catch (...) {
    return;  // refused: nothing changed
  }
  int32_t inserted = span.end - span.start;
  units.erase(units.begin() + s, units.begin() + e);
  units.insert(units.begin() + s, size_t(inserted), placed);
  length = doc.model.Length();
  if (size_t(length) != units.size()) std::abort();
  if (doc.languages.Empty()) {  // no language was put: everything is the default
    for (LCID l : units)
      if (l != 0) std::abort();
    return;
  }
  same();
}

}  // namespace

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
  LanguageRanges(doc, data, size);
  return 0;
}
