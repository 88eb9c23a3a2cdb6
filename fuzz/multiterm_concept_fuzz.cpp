// Fuzz target of the MultiTerm module's concept texts: the bytes (UTF-16 units) are one concept
// text from a termbase. It goes into two term tables (languages "en" and "de"; every language)
// through AddConcept, and into a concept document whose language properties are walked for
// "en" and for "German"; a document that loads is saved.
// Every cell the tables made is read, and every row of a table has a cell in every column.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <interfaces/xmldom.h>

#include "bigtable.h"
#include "concept.h"
#include "objects/alloc.h"
#include "resources.h"

namespace {

// A broken expectation names its line before the run stops.
#define Check(ok) Expect((ok), __LINE__)
void Expect(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "multiterm_concept_fuzz: check at line %d failed\n", line);
  std::abort();
}

IQVXmlDocument *Document() {
  static IQVXmlDocument *document = [] {
    IQVXmlDocument *made = nullptr;
    if (CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&made)) != S_OK || !made) std::abort();
    return made;
  }();
  return document;
}

void ReadTable(CBigTable &table) {
  size_t total = 0;
  for (int c = 0; c < table.ColumnArrays(); ++c) {
    total += std::u16string_view(table.ColumnName(c)).size();
    for (ULONG r = 0; r < table.Rows(); ++r) total += std::u16string_view(table.Cell(c, LONG(r))).size();
  }
  Check(std::u16string_view(table.Cell(table.ColumnArrays(), 0)).empty());
  Check(std::u16string_view(table.Cell(0, LONG(table.Rows()))).empty());
  (void)total;
}

void WalkProperties(IQVXmlDocument *document, const WCHAR *language, IMalloc *heap) {
  auto *properties = new iConceptProperties(language, u"", 0, document);
  // Bounded by the nodes collected.
  for (HRESULT hr = properties->Reset(); hr == S_OK; hr = properties->Next()) {
    WCHAR *name = nullptr;
    ULONG n = 0;
    if (properties->GetCurrent(heap, &name, &n) == S_OK && name) {
      WCHAR *value = nullptr;
      ULONG m = 0;
      if (n && properties->GetByName(name, heap, &value, &m) == S_OK) heap->Free(value);
    }
    if (name) heap->Free(name);
  }
  properties->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));

  CBigTable some, every;
  some.SetLanguages(u"en", u"de");
  some.AddConcept(Document(), text.data(), text.size());
  ReadTable(some);
  every.AddConcept(Document(), text.data(), text.size());
  ReadTable(every);

  iMallocHeap *heap = new iMallocHeap;
  CConceptDocument entry;
  if (entry.LoadXml(text.data(), int(text.size())) == S_OK) {
    Check(entry.Document() != nullptr);
    WalkProperties(entry.Document(), u"en", heap);
    WalkProperties(entry.Document(), u"German", heap);
    std::u16string saved;
    Check(entry.SaveXml(saved) == S_OK);
    // The saved text loads again only as far as the document module reads back what it wrote
    // from a lenient load; that is the document module's matter, not looked at here.
  } else {
    Check(entry.Document() == nullptr);
  }
  heap->Release();
  return 0;
}
