// Fuzz target: arbitrary bytes as a TBX document, loaded through QVXmlDom with the file check
// of the TBX source, then built into term tables in modes 4 and 13 with and without the ID
// column, built with a script filter factory of empty expressions (inputs up to 8 KB), searched for term entries,
// enumerated for term properties and edited in a property table that is saved back. The
// input's first line is also a connection text: formatting what Parse read, and formatting
// again what that text parses into, must give the same text. The input is also the file of
// a TBX source object: every record read, every column searched for its first cells' texts,
// and the records of both languages with their descriptive fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>
#include <win32/oledrag.h>
#include <win32/win32.h>
#include <interfaces/scriptfilter.h>

#include "connect.h"
#include "exchange.h"
#include "language.h"
#include "load.h"
#include "modobj.h"
#include "objects/alloc.h"
#include "properties.h"

namespace {

void CheckConnection(const uint8_t *data, size_t size) {
  size_t end = 0;
  while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
  std::u16string line;
  for (size_t i = 0; i < end; ++i) line += char16_t(data[i] == 0 ? 1 : data[i]);
  CConnectTBX first;
  first.Parse(line.c_str());
  std::u16string once = first.Format();
  CConnectTBX second;
  second.Parse(once.c_str());
  if (second.Format() != once) std::abort();
}

IQVScriptFilterFactory *Factory() {
  static IQVScriptFilterFactory *factory = [] {
    IQVScriptFilterFactory *made = nullptr;
    if (FAILED(CreateModuleObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&made)))) made = nullptr;
    return made;
  }();
  return factory;
}

iDataTable *Build(CWalkBuildArray *walker, IQVXmlNode *root, std::vector<const WCHAR *> *languages) {
  walker->Walk(root, TBX_DOCUMENT);
  iDataTable *table = nullptr;
  walker->GetResult(&table, languages);
  walker->Release();
  if (!table) std::abort();
  // Every column has a cell for every row.
  for (int c = 0; c < table->ColumnCount(); ++c)
    if (int(table->GetColumn(c)->size()) < table->RowCount()) std::abort();
  return table;
}

int AcceptAll(const WCHAR *, const WCHAR *, void *) { return 0; }

// The records of one language: every record, every field, the table view alike.
void ReadLanguage(iExchangeTBX *source, const WCHAR *language, IMalloc *heap) {
  IQVXmlDocument *doc = nullptr;
  if (source->GetDocument(&doc) != S_OK) return;
  auto *set = new iRecordSetTBXtree(doc, language);
  doc->Release();
  ULONG count = 0;
  set->GetRecordCount(&count);
  int columns = 0, rows = 0;
  set->GetSize(&columns, &rows);
  if (ULONG(rows) != count) std::abort();
  IRecordQV *record = nullptr;
  for (ULONG i = 0; i < count && i < 256; ++i) {
    if (set->GetNextRecord(&record) != S_OK) std::abort();
    for (LONG f = 0; f < 64; ++f) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(f, heap, &text, &length) != S_OK) break;
      heap->Free(text);
    }
    record->Release();
    for (int c = 0; c < columns && c < 64; ++c) set->GetText(c, int(i));
  }
  set->Release();
}

// The input as the file of a source object's connection.
void ReadAsSource(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_tbx_source." + std::to_string(getpid()) + ".tbx";
  }();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    if (!out) return;
  }
  std::u16string connection(path.begin(), path.end());
  connection += u"?o=2,atn=de,asn=en";
  auto *source = new iExchangeTBX;
  if (source->SetConnection(connection.c_str()) != S_OK) std::abort();  // the file exists
  auto *heap = new iMallocHeap;
  ULONG count = 0;
  source->GetRecordCount(&count);
  int columns = 0, rows = 0;
  if (source->GetSize(&columns, &rows) == S_OK && ULONG(rows) != count) std::abort();
  for (ULONG i = 0; i < count && i < 512; ++i) {
    IRecordQV *record = nullptr;
    if (source->MoveTo(i) != S_OK || source->GetRecord(&record) != S_OK) std::abort();
    for (LONG f = 0; f < columns; ++f) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(f, heap, &text, &length) != S_OK) std::abort();
      heap->Free(text);
    }
    record->Release();
  }
  for (int c = 0; c < columns && c < 16; ++c) {
    for (int r = 0; r < rows && r < 4; ++r) {
      std::u16string cell = source->GetText(c, r);
      IRecordSetQV *found = nullptr;
      // The cell's own text is always found.
      if (source->FindRecord(c, cell.c_str(), AcceptAll, nullptr, &found) != S_OK || !found) std::abort();
      IRecordQV *record = nullptr;
      while (found->GetNextRecord(&record) == S_OK) {
        WCHAR *text = nullptr;
        ULONG length = 0;
        if (record->GetValue(c, heap, &text, &length) != S_OK || cell != std::u16string(text, length)) std::abort();
        heap->Free(text);
        record->Release();
      }
      found->Release();
    }
  }
  ReadLanguage(source, u"en", heap);
  ReadLanguage(source, u"de", heap);
  heap->Release();
  source->Release();
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CheckConnection(data, size);
  ReadAsSource(data, size);
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  stream->Write(data, ULONG(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  IQVXmlDocument *doc = nullptr;
  TBX_LOAD_RESULT result;
  HRESULT hr = LoadTbxDocument(stream, 0, &doc, &result);
  stream->Release();
  if (FAILED(hr)) {
    if (doc || result.problem == TBX_LOAD_OK) std::abort();
    return 0;
  }
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);

  // The languages met give the pair the other walks use.
  std::vector<const WCHAR *> languages;
  iDataTable *first = Build(new CWalkBuildArray(4, u"en", nullptr, u"de", nullptr), root, &languages);
  std::u16string source = languages.size() > 0 ? languages[0] : u"en";
  std::u16string target = languages.size() > 1 ? languages[1] : u"de";
  std::u16string field = first->PropertyCount() ? first->GetPropertyValue(0) : u"";
  first->Release();
  for (DWORD mode : {4u, 6u, 13u, 15u}) {
    iDataTable *table = Build(new CWalkBuildArray(mode, source.c_str(), field.c_str(), target.c_str(), field.c_str()),
                              root, nullptr);
    table->Release();
  }
  // Each evaluation starts the script engine afresh: the filtered build runs on small inputs.
  IQVScriptFilterFactory *factory = size <= 8192 ? Factory() : nullptr;
  if (factory) {
    iDataTable *table = Build(new CWalkBuildArrayFilter(factory, 4, source.c_str(), nullptr, target.c_str(), nullptr),
                              root, nullptr);
    table->Release();
  }

  // A term of the source language, if the file has one, for the entry search and the properties.
  iDataTable *table = Build(new CWalkBuildArray(4, source.c_str(), nullptr, target.c_str(), nullptr), root, nullptr);
  int column = table->FindColumn(source.c_str(), false);
  std::u16string term = column >= 0 && table->RowCount() ? table->GetCell(column, 0) : u"term";
  table->Release();
  std::vector<IQVXmlNode *> entries;
  ULONG count = 0;
  auto *finder = new CWalkFindTermNodes(&entries, &count, source.c_str(), term.c_str(), target.c_str(), term.c_str());
  finder->Walk(root, TBX_DOCUMENT);
  finder->Release();
  if (count != entries.size()) std::abort();

  auto *pairs = new iTBXPropertyENUMP(source.c_str(), term.c_str(), entries.data(), ULONG(entries.size()));
  auto *heap = new iMallocHeap;
  for (int i = 0; i < 64; ++i) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (pairs->GetCurrent(heap, &text, &length) != S_OK) break;
    WCHAR *value = nullptr;
    ULONG valueLength = 0;
    if (pairs->GetByName(text, heap, &value, &valueLength) == S_OK) heap->Free(value);
    heap->Free(text);
    pairs->Next();
  }
  pairs->Release();
  heap->Release();

  auto *fields = new iTBXProperties(nullptr, source.c_str(), term.c_str(), entries.data(), ULONG(entries.size()));
  int columns = 0, rows = 0;
  fields->GetSize(&columns, &rows);
  if (rows < 1) std::abort();
  fields->SetText(1, 0, u"edited");
  fields->SetSize(2, rows + 1);
  fields->SetText(0, rows, u"note");
  fields->SetText(1, rows, u"added");
  if (rows > 1) fields->DeleteRow(0);
  if (!entries.empty()) fields->Save(doc, entries[0]);
  fields->Release();
  for (IQVXmlNode *entry : entries) entry->Release();

  IStream *out = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &out);
  doc->Save(out);
  out->Release();
  root->Release();
  doc->Release();
  return 0;
}
