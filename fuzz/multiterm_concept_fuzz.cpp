// Fuzz target of the MultiTerm module's concept texts: the bytes (UTF-16 units) are one concept
// text from a termbase. It goes into two term tables (languages "en" and "de"; every language)
// through AddConcept, and into a concept document whose language properties are walked for
// "en" and for "German"; a document that loads is saved.
// Every cell the tables made is read, and every row of a table has a cell in every column.
// A document that loads is then edited as the concept editor's panes edit it: the property
// table of a term (the one the text names first, and none) for "German" is walked and read,
// its placeholder made real, its first description deleted, a term group added, the term
// renamed and its term groups deleted; the edited document is saved.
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
#include "termedit.h"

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

// The text of the first "<t>" of the input, or the empty text.
std::u16string FirstTerm(const std::u16string &text) {
  const size_t start = text.find(u"<t>");
  if (start == std::u16string::npos) return std::u16string();
  const size_t end = text.find(u"</t>", start + 3);
  return end == std::u16string::npos ? std::u16string() : text.substr(start + 3, end - start - 3);
}

void EditTerm(IQVXmlDocument *document, const std::u16string &term) {
  auto *pool = new CSharedStrPool;
  auto *factory = new iTableFactory(nullptr, nullptr);
  auto *table = new iPropertiesOfTerm(u"German", u"de-DE", term.c_str(), factory, pool, document, nullptr);
  int columns = 0, rows = 0;
  Check(table->GetSize(&columns, &rows) == S_OK && columns == 2);
  Check(rows == table->RowCount());
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c < 3; ++c) Check(table->GetText(c, r) != nullptr);
  if (rows > 0) {
    table->SetText(1, rows - 1, u"value");
    table->SetText(0, rows - 1, u"Note");
    table->DeleteDescription(0);
    Check(table->RowCount() <= rows);
  }
  const LONG highest = table->HighestId();
  if (table->CreateTermGroup(u"added") == S_OK) Check(table->HighestId() > highest);
  table->ModifyTerm(term.c_str(), u"renamed");
  table->DeleteTermGroups(u"renamed");
  table->SetSize(2, table->RowCount() + 1);
  table->Drop();
  table->Release();
  factory->Release();
  pool->Release();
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
    EditTerm(entry.Document(), FirstTerm(text));
    EditTerm(entry.Document(), std::u16string());
    Check(entry.SaveXml(saved) == S_OK);
    // The saved text loads again only as far as the document module reads back what it wrote
    // from a lenient load; that is the document module's matter, not looked at here.
  } else {
    Check(entry.Document() == nullptr);
  }
  heap->Release();
  return 0;
}
